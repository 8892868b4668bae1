// The layer's table of loaded modules, shared by module loading and the
// resource calls.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "internal.h"

namespace zun {

struct Module {
  ULONG_PTR handle = 0;
  const ZunModuleDescriptor* descriptor = nullptr;  // null for a library that is not one of ours
  std::string linuxPath;                            // the file it was loaded from
  std::string fileName;                             // its Windows file name (Q9TVMD10.DLL)
  void* dl = nullptr;                               // dlopen handle; null when linked at load time
  int refs = 0;                                     // LoadLibraryA references
  bool loadTime = false;                            // linked at load time: never unloaded by FreeLibrary
  bool attached = false;                            // its attach entry ran and said yes
};

// Held while modules load and unload, like a loader lock: attach and detach
// entries may call back into the loader.
struct ModuleTable {
  std::recursive_mutex mutex;
  std::vector<std::unique_ptr<Module>> modules;
  ULONG_PTR librariesMade = 0;
};

ModuleTable& moduleTable();
// The module of handle (null: the program), or null. Call with the lock held.
Module* findModule(HMODULE handle);
// The Linux path of the module file that name stands for, searched as
// LoadLibraryA searches, or empty.
std::string locateModuleFile(const std::string& name);
// The folder of the layer's own modules (build/bin of an installation).
std::string moduleFolder();

}  // namespace zun
