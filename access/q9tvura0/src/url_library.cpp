// Binding of the URL download library.
#include "url_library.h"

#include <atomic>
#include <mutex>

#include "w32base/errors.h"
#include "w32base/module.h"

namespace ura {
namespace {

// Loads the download library at the first request that needs it and publishes its entry pointers
// through one atomic flag. Binding and unbinding hold the mutex, while readers test only the flag,
// so the table must be complete before the flag turns true. A failed attempt leaves the flag
// false.
constexpr const char* kLibraryName = "q9tvura1.dll";

std::mutex bindLock;
std::atomic<bool> bound{false};
HMODULE libraryModule = nullptr;
UrlLibrary library{};

template <class Fn>
bool lookUp(HMODULE module, const char* name, Fn& entry) {
  // Through the generic function type, which may be cast to any other.
  entry = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
  return entry != nullptr;
}

// Looks up all six entries; fills entries only when every one is found.
bool lookUpEntries(HMODULE module, UrlLibrary& entries) {
  UrlLibrary found{};
  if (!lookUp(module, "UraUrlCreateFile", found.createFile) || !lookUp(module, "UraUrlReadFile", found.readFile) ||
      !lookUp(module, "UraUrlCloseHandle", found.closeHandle) ||
      !lookUp(module, "UraUrlSetFilePointer", found.setFilePointer) ||
      !lookUp(module, "UraUrlGetFileSize", found.getFileSize) ||
      !lookUp(module, "UraUrlSearchPath", found.searchPath)) {
    return false;
  }
  entries = found;
  return true;
}

}  // namespace

const UrlLibrary* bindUrlLibrary() {
  if (bound.load(std::memory_order_acquire)) return &library;
  std::lock_guard<std::mutex> lock(bindLock);
  // Another thread may have finished binding while this one waited for the lock; loading again
  // would take a module reference that unbinding never gives back.
  if (bound.load(std::memory_order_relaxed)) return &library;
  HMODULE module = LoadLibraryA(kLibraryName);
  if (!module) return nullptr;
  if (!lookUpEntries(module, library)) {
    FreeLibrary(module);
    return nullptr;
  }
  libraryModule = module;
  // Stored last, with release order, so that a thread that loads true also sees the filled table.
  bound.store(true, std::memory_order_release);
  return &library;
}

const UrlLibrary* boundUrlLibrary() { return bound.load(std::memory_order_acquire) ? &library : nullptr; }

void unbindUrlLibrary() {
  std::lock_guard<std::mutex> lock(bindLock);
  if (!bound.load(std::memory_order_relaxed)) return;
  // Cleared before the module goes, so later callers get null; calls through pointers handed out
  // earlier must have ended.
  bound.store(false, std::memory_order_release);
  FreeLibrary(libraryModule);
  libraryModule = nullptr;
  library = UrlLibrary{};
}

}  // namespace ura
