/*
 * Decides whether calls go to the web library, and holds that library from attach to detach for
 * the entry lookups between them.
 */
#include "webswitch/webswitch.h"

#include "w32base/w32base.h"

namespace webswitch {

// With no buffer the call returns the size needed including the terminating zero, so an empty
// value gives 1 and still counts.
bool requested() { return GetEnvironmentVariableA("_QW_ID", nullptr, 0) > 0; }

void WebLibrary::attach() {
  if (requested()) module_.store(LoadLibraryA(fileName_));
}

void WebLibrary::detach() {
  // The exchange leaves null behind, so a repeated detach frees nothing twice.
  if (HMODULE module = module_.exchange(nullptr)) FreeLibrary(module);
}

void* WebLibrary::entry(const char* name) const {
  HMODULE module = module_.load();
  return module ? reinterpret_cast<void*>(GetProcAddress(module, name)) : nullptr;
}

void markUnavailable(char* returnCode) {
  if (!returnCode) return;
  returnCode[0] = 'N';
  returnCode[1] = '9';
}

}  // namespace webswitch
