// Attach and detach of the library: the table lock is made at process
// attach; detach frees the table, closes the lock and frees the download
// library when it was bound. Files left open by a caller are not closed.
#include "handle_table.h"
#include "url_library.h"
#include "w32base/module_abi.h"

namespace {

BOOL moduleEntry(HINSTANCE /*module*/, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) return ura::createHandleTableLock() ? TRUE : FALSE;
  if (reason == DLL_PROCESS_DETACH) {
    ura::unbindUrlLibrary();
    ura::destroyHandleTable();
  }
  return TRUE;
}

}  // namespace

ZUN_MODULE_ENTRY(moduleEntry)
