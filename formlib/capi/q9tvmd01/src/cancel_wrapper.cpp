#include "q9tvmd01/q9tvmd01.h"
#include "q9tvmd11/q9tvmd11.h"
#include "webswitch/webswitch.h"

namespace {

webswitch::WebLibrary web("Q9TVWS00.dll");

BOOL moduleEntry(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) web.attach();
  if (reason == DLL_PROCESS_DETACH) web.detach();
  return TRUE;
}

}  // namespace

ZUN_MODULE_ENTRY(moduleEntry)

ZUN_EXPORT LONG WINAPI DoldACancel(const void* block) {
  if (!webswitch::requested()) return DoldACancelEx(block);
  auto cancel = web.bind<LONG (*)(const void*)>("DoldACancelWeb");
  return cancel ? cancel(block) : -1;
}
