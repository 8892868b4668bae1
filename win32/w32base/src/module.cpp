// Modules: the registry of loaded module descriptors.
#include <mutex>
#include <vector>

#include "internal.h"

namespace {

// Registering appends a descriptor pointer and unregistering erases it by address, both under one
// mutex.
struct ModuleList {
  std::mutex mutex;
  std::vector<const ZunModuleDescriptor*> loaded;
};

ModuleList& modules() {
  // Never deleted, so modules can still unregister while static destructors run at exit.
  static ModuleList* list = new ModuleList;
  return *list;
}

}  // namespace

W32API void ZunRegisterModule(const ZunModuleDescriptor* descriptor) {
  ModuleList& list = modules();
  std::lock_guard lock(list.mutex);
  list.loaded.push_back(descriptor);
}

W32API void ZunUnregisterModule(const ZunModuleDescriptor* descriptor) {
  ModuleList& list = modules();
  std::lock_guard lock(list.mutex);
  // Erases every equal pointer, so a descriptor registered twice goes at once; an unknown one
  // changes nothing.
  std::erase(list.loaded, descriptor);
}
