// A module whose attach entry refuses the load.
#include "w32base/w32base.h"

namespace {
BOOL entry(HINSTANCE, DWORD reason, LPVOID) { return reason == DLL_PROCESS_ATTACH ? FALSE : TRUE; }
}  // namespace

ZUN_MODULE_ENTRY(entry);

ZUN_EXPORT int RefuseValue() { return 7; }
