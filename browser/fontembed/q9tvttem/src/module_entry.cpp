// The library's attach and detach entry. The library keeps no module state
// of its own: it has nothing to prepare or release.
#include "w32base/module_abi.h"

namespace {

BOOL moduleEntry(HINSTANCE, DWORD, LPVOID) { return 1; }

}  // namespace

ZUN_MODULE_ENTRY(moduleEntry)
