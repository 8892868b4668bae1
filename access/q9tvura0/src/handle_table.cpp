// The handle table: an array of entries from the layer's local heap, made at
// the first open with 100 zeroed entries and grown by 100 when full; it
// never shrinks.
#include "handle_table.h"

#include <cstring>

#include "w32base/errors.h"
#include "w32base/memory.h"
#include "w32base/sync.h"

namespace ura {
namespace {

constexpr size_t kGrowth = 100;

HANDLE tableLock = nullptr;
HandleEntry* entries = nullptr;
size_t entryCount = 0;

// Holds the table lock for its lifetime.
class TableLock {
 public:
  TableLock() { WaitForSingleObject(tableLock, INFINITE); }
  ~TableLock() { ReleaseSemaphore(tableLock, 1, nullptr); }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;
};

// Replaces the array by one 100 entries longer; false when it cannot be had.
bool growTable() {
  const size_t count = entryCount + kGrowth;
  // Handles must stay positive 32-bit numbers.
  if (count > static_cast<size_t>(0x7FFFFFFF - URA_FIRST_HANDLE)) return false;
  auto* grown = static_cast<HandleEntry*>(LocalAlloc(LPTR, count * sizeof(HandleEntry)));
  if (!grown) return false;
  if (entries) {
    std::memcpy(grown, entries, entryCount * sizeof(HandleEntry));
    LocalFree(entries);
  }
  entries = grown;
  entryCount = count;
  return true;
}

// The entry of a handle that is in use, or null. Called under the lock.
HandleEntry* entryOf(UraHandle handle) {
  if (handle < URA_FIRST_HANDLE) return nullptr;
  const size_t index = static_cast<size_t>(handle - URA_FIRST_HANDLE);
  if (index >= entryCount || !entries[index].inUse) return nullptr;
  return &entries[index];
}

}  // namespace

bool createHandleTableLock() {
  tableLock = CreateSemaphoreA(nullptr, 1, 1, nullptr);
  return tableLock != nullptr;
}

void destroyHandleTable() {
  if (entries) LocalFree(entries);
  entries = nullptr;
  entryCount = 0;
  if (tableLock) CloseHandle(tableLock);
  tableLock = nullptr;
}

UraHandle takeEntry(INT_PTR object, bool isUrl) {
  // The allocation's last error must not replace the open's.
  const DWORD kept = GetLastError();
  TableLock lock;
  size_t index = 0;
  while (index < entryCount && entries[index].inUse) ++index;
  if (index == entryCount && !growTable()) {
    SetLastError(kept);
    return URA_HANDLE_REFUSED;
  }
  entries[index] = HandleEntry{object, static_cast<BYTE>(isUrl ? 1 : 0), 1};
  SetLastError(kept);
  return static_cast<UraHandle>(URA_FIRST_HANDLE + index);
}

bool findEntry(UraHandle handle, HandleEntry& entry) {
  TableLock lock;
  const HandleEntry* found = entryOf(handle);
  if (!found) return false;
  entry = *found;
  return true;
}

bool freeEntry(UraHandle handle, HandleEntry& entry) {
  TableLock lock;
  HandleEntry* found = entryOf(handle);
  if (!found) return false;
  entry = *found;
  *found = HandleEntry{};
  return true;
}

}  // namespace ura
