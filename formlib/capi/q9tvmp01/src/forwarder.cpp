// DolpEnvOpen loads the library, binds the five entries and forwards; a
// library that cannot be loaded or lacks an entry is freed again and the
// open answers 0. The other calls go to the bound entries (-1 while no open
// bound them); DolpEnvClose frees the library after the library's close.
#include <mutex>

#include "q9tvmp01/q9tvmp01.h"
#include "w32base/w32base.h"

#ifndef MP01_LIBRARY_NAME
#define MP01_LIBRARY_NAME "q9tvmp11.dll"
#endif

namespace {

const ZunStringResource kStrings[] = {{MP01_LIBRARY_NAME_ID, MP01_LIBRARY_NAME}};

struct Bound {
  HMODULE module = nullptr;
  decltype(&DolpEnvOpen) open = nullptr;
  decltype(&DolpEnvConv) conv = nullptr;
  decltype(&DolpEnvRead) read = nullptr;
  decltype(&DolpEnvWrite) write = nullptr;
  decltype(&DolpEnvClose) close = nullptr;
};

std::mutex mutex;
HINSTANCE instance = nullptr;
Bound bound;
int opens = 0;  // opens not yet closed: each holds one load of the library

template <typename Function>
Function entry(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Loads the named library and binds all five entries, or leaves nothing loaded.
bool loadLibrary(Bound& b) {
  char name[521] = {};
  if (LoadStringA(instance, MP01_LIBRARY_NAME_ID, name, sizeof name) <= 0) return false;
  HMODULE module = LoadLibraryA(name);
  if (!module) return false;
  Bound next;
  next.module = module;
  next.open = entry<decltype(next.open)>(module, "DolpEnvOpen");
  next.conv = entry<decltype(next.conv)>(module, "DolpEnvConv");
  next.read = entry<decltype(next.read)>(module, "DolpEnvRead");
  next.write = entry<decltype(next.write)>(module, "DolpEnvWrite");
  next.close = entry<decltype(next.close)>(module, "DolpEnvClose");
  if (!next.open || !next.conv || !next.read || !next.write || !next.close) {
    FreeLibrary(module);
    return false;
  }
  b = next;
  return true;
}

Bound current() {
  std::lock_guard lock(mutex);
  return bound;
}

BOOL moduleEntry(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) instance = module;
  return TRUE;
}

}  // namespace

ZUN_MODULE_ENTRY(moduleEntry)
ZUN_MODULE_RESOURCES(kStrings, sizeof kStrings / sizeof kStrings[0], nullptr, 0)

ZUN_EXPORT DolpEnvRecord* DolpEnvOpen(void* reserved1, void* reserved2, LPCSTR fileName, void* reserved4,
                                      void* reserved5, int readSwitch, LPDWORD detail, void* reserved8) {
  Bound b;
  {
    std::lock_guard lock(mutex);
    if (!loadLibrary(bound)) return nullptr;
    ++opens;
    b = bound;
  }
  return b.open(reserved1, reserved2, fileName, reserved4, reserved5, readSwitch, detail, reserved8);
}

ZUN_EXPORT int DolpEnvConv(DolpEnvRecord* record, void* reserved, const void* table, void* reserved4, LPDWORD detail) {
  const Bound b = current();
  return b.conv ? b.conv(record, reserved, table, reserved4, detail) : -1;
}

ZUN_EXPORT int DolpEnvRead(DolpEnvRecord* record, LPCSTR key, const void** value, LPDWORD count, LPDWORD detail) {
  const Bound b = current();
  return b.read ? b.read(record, key, value, count, detail) : -1;
}

ZUN_EXPORT int DolpEnvWrite(DolpEnvRecord* record, LPCSTR key, LPCSTR value, DWORD length, LPDWORD detail) {
  const Bound b = current();
  return b.write ? b.write(record, key, value, length, detail) : -1;
}

ZUN_EXPORT int DolpEnvClose(DolpEnvRecord* record, void* reserved, LPDWORD detail) {
  Bound b;
  {
    std::lock_guard lock(mutex);
    if (opens == 0) return -1;
    b = bound;
    if (--opens == 0) bound = Bound{};
  }
  const int result = b.close(record, reserved, detail);
  FreeLibrary(b.module);
  return result;
}
