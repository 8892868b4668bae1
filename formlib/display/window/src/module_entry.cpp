// The engine module's attach and detach entry.
#include "window_layer.h"

namespace {

BOOL engineEntry(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) return MdwAttach(module);
  if (reason == DLL_PROCESS_DETACH) return MdwDetach();
  return TRUE;
}

}  // namespace

ZUN_MODULE_ENTRY(engineEntry)
