// The library wants no notice of threads starting and ending.
#include "w32base/module.h"
#include "w32base/module_abi.h"

namespace {

BOOL moduleEntry(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(reinterpret_cast<HMODULE>(module));
  return TRUE;
}

}  // namespace

ZUN_MODULE_ENTRY(moduleEntry)
