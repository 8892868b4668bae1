/*
 * Routes an asynchronous display cancel to the linked cancel library or, on request, to the web
 * library's named entry, without a status code.
 */
#include "q9tvmd01/q9tvmd01.h"
#include "q9tvmd11/q9tvmd11.h"
#include "webswitch/webswitch.h"

namespace {

webswitch::WebLibrary web("Q9TVWS00.dll");

BOOL moduleEntry(HINSTANCE, DWORD reason, LPVOID) { return web.onModuleEvent(reason); }

}  // namespace

ZUN_MODULE_ENTRY(moduleEntry)

ZUN_EXPORT LONG WINAPI DoldACancel(const void* block) {
  if (!webswitch::requested()) return DoldACancelEx(block);
  return web.call("DoldACancelWeb", LONG(-1), nullptr, block);
}
