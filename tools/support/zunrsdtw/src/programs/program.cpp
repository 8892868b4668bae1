// The tool's program: the administrator edition (ZUNRSdtW), or the user
// edition (ZUNRSUsrW) when built with ZUNRSDT_USER_EDITION.
#include "zunrsdt/zunrsdt.h"

namespace {

#ifdef ZUNRSDT_USER_EDITION
CPVRSdtApp theApp(TRUE, "ZUNRSUsrW");
#else
CPVRSdtApp theApp(FALSE, "ZUNRSdtW");
#endif

}  // namespace

ZUN_PROGRAM_APPLICATION(theApp)
