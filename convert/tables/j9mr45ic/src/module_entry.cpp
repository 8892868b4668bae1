// The library's attach entry: it records its module handle and succeeds.
#include "w32base/module_abi.h"

namespace {

HINSTANCE ownModule = nullptr;

BOOL entry(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) ownModule = module;
  return 1;
}

}  // namespace

ZUN_MODULE_ENTRY(entry)
