// The kernel-object handle table. Handle numbers are multiples of 4 from
// 0x104 up and fit in 32 bits, so that a handle survives a trip through a
// 32-bit word; numbers are reused only after the 32-bit range wraps.
#include <mutex>
#include <unordered_map>

#include "internal.h"

namespace {

struct HandleTable {
  std::mutex mutex;
  std::unordered_map<std::uint32_t, std::shared_ptr<zun::KernelObject>> objects;
  std::uint32_t next = 0x104;
};

HandleTable& table() {
  static HandleTable* t = new HandleTable;  // kept until exit: modules close handles late
  return *t;
}

bool isPseudoHandle(HANDLE h) {
  auto value = reinterpret_cast<LONG_PTR>(h);
  return value == -1 || value == -2;  // the current process and thread
}

}  // namespace

namespace zun {

HANDLE insertHandle(std::shared_ptr<KernelObject> object) {
  HandleTable& t = table();
  std::lock_guard lock(t.mutex);
  for (;;) {
    std::uint32_t number = t.next;
    t.next = t.next >= 0xFFFFFFF0u ? 0x104 : t.next + 4;
    if (t.objects.find(number) == t.objects.end()) {
      t.objects.emplace(number, std::move(object));
      return reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(number));
    }
  }
}

HANDLE insertKeepingError(std::shared_ptr<KernelObject> object) {
  const DWORD error = GetLastError();
  HANDLE handle = insertHandle(std::move(object));
  SetLastError(error);
  return handle;
}

std::shared_ptr<KernelObject> lookupHandle(HANDLE h) {
  auto value = reinterpret_cast<ULONG_PTR>(h);
  if (value > 0xFFFFFFFFu) return nullptr;
  HandleTable& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.objects.find(static_cast<std::uint32_t>(value));
  return it == t.objects.end() ? nullptr : it->second;
}

bool removeHandle(HANDLE h) {
  auto value = reinterpret_cast<ULONG_PTR>(h);
  if (value > 0xFFFFFFFFu) return false;
  std::shared_ptr<KernelObject> doomed;  // destroyed outside the lock
  HandleTable& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.objects.find(static_cast<std::uint32_t>(value));
  if (it == t.objects.end()) return false;
  doomed = std::move(it->second);
  t.objects.erase(it);
  return true;
}

}  // namespace zun

W32API BOOL WINAPI CloseHandle(HANDLE hObject) {
  if (zun::injectedFailure("CloseHandle")) return FALSE;
  if (isPseudoHandle(hObject)) return TRUE;
  std::shared_ptr<zun::KernelObject> object = zun::lookupHandle(hObject);
  if (!object || object->kind() == zun::ObjectKind::Find) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  zun::removeHandle(hObject);
  return TRUE;
}
