// The locks, the GDI serialisation flag, the instance handle and the
// library's attach and detach.
#include "platform_state.h"

#include "exapi_internal.h"

#include <atomic>

#include "w32base/module_abi.h"

namespace mp12 {
namespace {

// Usable only between createLocks and deleteLocks.
CRITICAL_SECTION locks[3];
std::atomic<bool> gdiFlag{false};
std::atomic<HINSTANCE> ownInstance{nullptr};

// Null for a number outside 0 to 2, which makes the exported lock and unlock calls do nothing.
CRITICAL_SECTION* lockNumbered(int number) { return number >= 0 && number <= 2 ? &locks[number] : nullptr; }

// Made at attach in the order 0, 1, 2 and deleted at detach.
void createLocks() {
  for (CRITICAL_SECTION& lock : locks) InitializeCriticalSection(&lock);
}

void deleteLocks() {
  for (CRITICAL_SECTION& lock : locks) DeleteCriticalSection(&lock);
}

BOOL moduleEntry(HINSTANCE module, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) {
    // Instance and locks are ready before the window class is registered; detach removes the class
    // before the locks.
    keepInstance(module);
    createLocks();
    registerHiddenWindowClass(module);
  } else if (reason == DLL_PROCESS_DETACH) {
    unregisterHiddenWindowClass(module);
    deleteLocks();
  }
  return TRUE;
}

}  // namespace

// Relaxed order is enough because the flag publishes no other data.
bool gdiSerialised() { return gdiFlag.load(std::memory_order_relaxed); }
void setGdiSerialised() { gdiFlag.store(true, std::memory_order_relaxed); }

void keepInstance(HINSTANCE instance) { ownInstance.store(instance); }

HINSTANCE instance() {
  HINSTANCE kept = ownInstance.load();
  // Before attach has stored the handle, the address of a function in this library serves to find
  // it.
  return kept ? kept : ZunModuleOfAddress(reinterpret_cast<const void*>(&moduleEntry));
}

}  // namespace mp12

ZUN_MODULE_ENTRY(mp12::moduleEntry)

ZUN_EXPORT void ExMpModLockThread(int lock) {
  // A thread may enter the same lock repeatedly, but must leave it as many times.
  if (CRITICAL_SECTION* section = mp12::lockNumbered(lock)) EnterCriticalSection(section);
}

ZUN_EXPORT void ExMpModUnlockThread(int lock) {
  if (CRITICAL_SECTION* section = mp12::lockNumbered(lock)) LeaveCriticalSection(section);
}
