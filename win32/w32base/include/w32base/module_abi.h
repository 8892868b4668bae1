// What a module of the system tells the layer about itself: its export table
// (name, ordinal, address), its attach and detach entry, its string and data
// resources and its version block. The build generates the descriptor of
// every module; a module adds its entry and resources with the macros below.
#pragma once

#include "w32base/types.h"

#define ZUN_MODULE_ABI 1u
#define ZUN_MODULE_LIBRARY 1
#define ZUN_MODULE_PROGRAM 2
// Flags of a module: a program that runs in a console.
#define ZUN_MODULE_CONSOLE 0x1u

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

extern "C" {

typedef BOOL (*ZunModuleEntry)(HINSTANCE module, DWORD reason, LPVOID reserved);

struct ZunExportEntry {
  const char* name;
  WORD ordinal;  // 0: reachable by name only
  void* address;
};

// A string resource: its id and its text in code page 932.
struct ZunStringResource {
  UINT id;
  const char* text;
};

// A data resource. type and name are either texts or MAKEINTRESOURCE ids.
struct ZunDataResource {
  const char* type;
  const char* name;
  WORD language;
  const void* data;
  DWORD size;
};

struct ZunResourceTables {
  const ZunStringResource* strings;
  size_t stringCount;
  const ZunDataResource* data;
  size_t dataCount;
};

struct ZunModuleDescriptor {
  unsigned abi;
  int kind;                   // ZUN_MODULE_LIBRARY or ZUN_MODULE_PROGRAM
  const char* name;           // the deliverable's name, case kept
  const char* fileName;       // its Windows file name (Q9TVMD10.DLL)
  const ZunExportEntry* exports;
  size_t exportCount;
  const ZunModuleEntry* entry;          // null when the module has none
  const ZunResourceTables* resources;  // null when the module has none
  const char* versionBlock;
  unsigned flags;  // ZUN_MODULE_CONSOLE
};

// Called by the descriptor's constructor and destructor.
W32API void ZunRegisterModule(const ZunModuleDescriptor* descriptor);
W32API void ZunUnregisterModule(const ZunModuleDescriptor* descriptor);
}

// Marks a function or variable as an export of its module. The build hides
// every other symbol, and the export table names what GetProcAddress finds;
// a module linked at load time reaches only what is marked so.
#define ZUN_EXPORT extern "C" __attribute__((visibility("default")))

// Declares the module's attach and detach entry (DllMain's role).
#define ZUN_MODULE_ENTRY(fn)                                                         \
  extern "C" {                                                                       \
  __attribute__((visibility("hidden"))) extern const ZunModuleEntry zun_module_entry; \
  const ZunModuleEntry zun_module_entry = (fn);                                       \
  }

// Declares the module's resource tables (arrays of ZunStringResource and
// ZunDataResource; pass nullptr, 0 for a kind the module has not).
#define ZUN_MODULE_RESOURCES(strings, stringCount, data, dataCount)                        \
  extern "C" {                                                                             \
  __attribute__((visibility("hidden"))) extern const ZunResourceTables zun_module_resources; \
  const ZunResourceTables zun_module_resources = {                                         \
      (strings), (stringCount), (data), (dataCount)};                                       \
  }
