// The Global and Local memory families: one allocator, as on NT. A fixed
// block's handle is its address; a movable block's handle is a number of its
// own that fits in 32 bits and stays stable while the block moves. Every
// handle given out is recorded, so that a freed or never-made one is refused
// with ERROR_INVALID_HANDLE instead of being followed. The bytes themselves
// are ordinary malloc'd memory of the exact size asked for, and a block that
// moves really moves, so that memory checkers see overruns and stale pointers.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "internal.h"

namespace {

// The error for locking a movable block whose memory was discarded.
constexpr DWORD kErrorDiscarded = 157;
// The largest block: a 32-bit process could never get more in one piece.
constexpr SIZE_T kMaxBlock = 0x7FFFFFFF;
// Flags GlobalAlloc accepts.
constexpr UINT kAllocFlags = 0x7F72;
// Movable handles: 4 modulo 8, so never a malloc'd (8-aligned) address.
constexpr std::uint32_t kFirstMovable = 0x40000004;
constexpr std::uint32_t kLastMovable = 0xFFFFFFF4;

struct Movable {
  void* data = nullptr;  // null once discarded (or made with size 0)
  SIZE_T size = 0;
  std::uint32_t locks = 0;
  bool discardable = false;
};

struct Allocator {
  std::mutex mutex;
  std::unordered_map<std::uint32_t, Movable> movable;
  std::unordered_map<const void*, std::uint32_t> movableByData;
  std::unordered_map<const void*, SIZE_T> fixed;
  std::uint32_t next = kFirstMovable;

  Movable* findMovable(HGLOBAL h) {
    auto value = reinterpret_cast<ULONG_PTR>(h);
    if (value > 0xFFFFFFFFu) return nullptr;
    auto it = movable.find(static_cast<std::uint32_t>(value));
    return it == movable.end() ? nullptr : &it->second;
  }
  SIZE_T* findFixed(HGLOBAL h) {
    auto it = fixed.find(h);
    return it == fixed.end() ? nullptr : &it->second;
  }
  HGLOBAL addMovable(Movable block) {
    for (;;) {
      std::uint32_t number = next;
      next = next >= kLastMovable ? kFirstMovable : next + 8;
      if (movable.count(number)) continue;
      if (block.data) movableByData[block.data] = number;
      movable.emplace(number, block);
      return reinterpret_cast<HGLOBAL>(static_cast<ULONG_PTR>(number));
    }
  }
};

Allocator& allocator() {
  static Allocator* a = new Allocator;  // kept until exit: modules free late
  return *a;
}

void* allocateBytes(SIZE_T bytes, bool zero) {
  const SIZE_T n = bytes ? bytes : 1;
  return zero ? std::calloc(1, n) : std::malloc(n);
}

// A copy of old's first bytes in a new block of the new size; the grown part
// is zeroed when asked. Null (old untouched) when memory runs out.
void* moveBytes(void* old, SIZE_T oldSize, SIZE_T newSize, bool zero) {
  void* data = allocateBytes(newSize, false);
  if (!data) return nullptr;
  const SIZE_T kept = oldSize < newSize ? oldSize : newSize;
  if (kept) std::memcpy(data, old, kept);
  if (zero && newSize > kept) std::memset(static_cast<char*>(data) + kept, 0, newSize - kept);
  std::free(old);
  return data;
}

HGLOBAL invalidHandle() {
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

HGLOBAL outOfMemory() {
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}

}  // namespace

// ---- the shared allocator ---------------------------------------------------------

namespace zun::memory {

HGLOBAL allocate(UINT flags, SIZE_T bytes) {
  if (flags & ~kAllocFlags) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (bytes > kMaxBlock) return outOfMemory();
  const bool zero = (flags & GMEM_ZEROINIT) != 0;
  Allocator& a = allocator();
  if (!(flags & GMEM_MOVEABLE)) {
    void* data = allocateBytes(bytes, zero);
    if (!data) return outOfMemory();
    std::lock_guard lock(a.mutex);
    a.fixed[data] = bytes;
    return data;
  }
  Movable block;
  block.size = bytes;
  block.discardable = (flags & GMEM_DISCARDABLE) != 0;
  if (bytes) {  // a movable block of size 0 starts out discarded
    block.data = allocateBytes(bytes, zero);
    if (!block.data) return outOfMemory();
  }
  std::lock_guard lock(a.mutex);
  return a.addMovable(block);
}

HGLOBAL free(HGLOBAL h) {
  if (!h) return nullptr;
  Allocator& a = allocator();
  std::lock_guard lock(a.mutex);
  if (Movable* block = a.findMovable(h)) {
    if (block->data) {
      a.movableByData.erase(block->data);
      std::free(block->data);
    }
    a.movable.erase(static_cast<std::uint32_t>(reinterpret_cast<ULONG_PTR>(h)));
    return nullptr;
  }
  if (a.findFixed(h)) {
    a.fixed.erase(h);
    std::free(h);
    return nullptr;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return h;
}

LPVOID lock(HGLOBAL h) {
  Allocator& a = allocator();
  std::lock_guard guard(a.mutex);
  if (Movable* block = a.findMovable(h)) {
    if (!block->data) {
      SetLastError(kErrorDiscarded);
      return nullptr;
    }
    ++block->locks;
    return block->data;
  }
  if (a.findFixed(h)) return h;
  return invalidHandle();
}

BOOL unlock(HGLOBAL h) {
  Allocator& a = allocator();
  std::lock_guard guard(a.mutex);
  if (Movable* block = a.findMovable(h)) {
    if (block->locks == 0) {
      SetLastError(ERROR_NOT_LOCKED);
      return FALSE;
    }
    if (--block->locks == 0) {
      SetLastError(NO_ERROR);  // unlocked now: FALSE, but no failure
      return FALSE;
    }
    return TRUE;
  }
  if (a.findFixed(h)) return TRUE;  // fixed blocks have no lock count
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

SIZE_T size(HGLOBAL h) {
  Allocator& a = allocator();
  std::lock_guard guard(a.mutex);
  if (Movable* block = a.findMovable(h)) return block->data ? block->size : 0;
  if (SIZE_T* bytes = a.findFixed(h)) return *bytes;
  SetLastError(ERROR_INVALID_HANDLE);
  return 0;
}

HGLOBAL handleOf(LPCVOID p) {
  if (!p) return invalidHandle();
  Allocator& a = allocator();
  std::lock_guard guard(a.mutex);
  if (auto it = a.movableByData.find(p); it != a.movableByData.end()) {
    return reinterpret_cast<HGLOBAL>(static_cast<ULONG_PTR>(it->second));
  }
  if (a.fixed.count(p)) return const_cast<LPVOID>(p);
  return invalidHandle();
}

// Lock count (saturated at 255) and the discardable and discarded bits.
UINT flagsOf(HGLOBAL h) {
  Allocator& a = allocator();
  std::lock_guard guard(a.mutex);
  if (Movable* block = a.findMovable(h)) {
    UINT flags = block->locks > GMEM_LOCKCOUNT ? GMEM_LOCKCOUNT : block->locks;
    if (block->discardable) flags |= GMEM_DISCARDABLE;
    if (!block->data) flags |= GMEM_DISCARDED;
    return flags;
  }
  if (a.findFixed(h)) return 0;
  SetLastError(ERROR_INVALID_HANDLE);
  return GMEM_INVALID_HANDLE;
}

namespace {

// GMEM_MODIFY: the discardable bit of a movable block, or a fixed block made
// movable (it then gets a handle of its own).
HGLOBAL modify(Allocator& a, HGLOBAL h, UINT flags) {
  if (Movable* block = a.findMovable(h)) {
    block->discardable = (flags & GMEM_DISCARDABLE) != 0;
    return h;
  }
  SIZE_T* bytes = a.findFixed(h);
  if (!bytes) return invalidHandle();
  if (!(flags & GMEM_MOVEABLE)) return h;
  Movable block;
  block.data = h;
  block.size = *bytes;
  block.discardable = (flags & GMEM_DISCARDABLE) != 0;
  a.fixed.erase(h);
  return a.addMovable(block);
}

HGLOBAL resizeFixed(Allocator& a, HGLOBAL h, SIZE_T& recorded, SIZE_T bytes, UINT flags) {
  if (bytes == recorded) return h;
  if (!(flags & GMEM_MOVEABLE)) {
    // A fixed block may not move: it can only shrink where it is.
    if (bytes > recorded) return outOfMemory();
    recorded = bytes;
    return h;
  }
  void* data = moveBytes(h, recorded, bytes, (flags & GMEM_ZEROINIT) != 0);
  if (!data) return outOfMemory();
  a.fixed.erase(h);
  a.fixed[data] = bytes;
  return data;
}

HGLOBAL resizeMovable(Allocator& a, HGLOBAL h, Movable& block, SIZE_T bytes, UINT flags) {
  const bool zero = (flags & GMEM_ZEROINIT) != 0;
  if (bytes == 0) {
    if (block.locks > 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    if (block.data) {  // discards the memory; the handle stays valid
      a.movableByData.erase(block.data);
      std::free(block.data);
      block.data = nullptr;
    }
    block.size = 0;
    return h;
  }
  if (!block.data) {
    void* data = allocateBytes(bytes, zero);
    if (!data) return outOfMemory();
    block.data = data;
    block.size = bytes;
    a.movableByData[data] = static_cast<std::uint32_t>(reinterpret_cast<ULONG_PTR>(h));
    return h;
  }
  if (bytes == block.size) return h;
  // A locked block stays where its users' pointers are unless the caller
  // allows it to move.
  if (block.locks > 0 && !(flags & GMEM_MOVEABLE)) {
    if (bytes > block.size) return outOfMemory();
    block.size = bytes;
    return h;
  }
  void* data = moveBytes(block.data, block.size, bytes, zero);
  if (!data) return outOfMemory();
  a.movableByData.erase(block.data);
  block.data = data;
  block.size = bytes;
  a.movableByData[data] = static_cast<std::uint32_t>(reinterpret_cast<ULONG_PTR>(h));
  return h;
}

}  // namespace

HGLOBAL reallocate(HGLOBAL h, SIZE_T bytes, UINT flags) {
  Allocator& a = allocator();
  std::lock_guard guard(a.mutex);
  if (flags & GMEM_MODIFY) return modify(a, h, flags);
  if (bytes > kMaxBlock) {
    if (!a.findMovable(h) && !a.findFixed(h)) return invalidHandle();
    return outOfMemory();
  }
  if (Movable* block = a.findMovable(h)) return resizeMovable(a, h, *block, bytes, flags);
  if (SIZE_T* recorded = a.findFixed(h)) return resizeFixed(a, h, *recorded, bytes, flags);
  return invalidHandle();
}

SIZE_T largestFree() {
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return kMaxBlock;
  const auto total = static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize);
  return total > kMaxBlock ? kMaxBlock : static_cast<SIZE_T>(total);
}

}  // namespace zun::memory

// ---- the Global family ----------------------------------------------------------------

W32API HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
  if (zun::injectedFailure("GlobalAlloc")) return nullptr;
  return zun::memory::allocate(uFlags, dwBytes);
}

W32API HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
  if (zun::injectedFailure("GlobalReAlloc")) return nullptr;
  return zun::memory::reallocate(hMem, dwBytes, uFlags);
}

W32API HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) {
  if (zun::injectedFailure("GlobalFree")) return hMem;
  return zun::memory::free(hMem);
}

W32API LPVOID WINAPI GlobalLock(HGLOBAL hMem) {
  if (zun::injectedFailure("GlobalLock")) return nullptr;
  return zun::memory::lock(hMem);
}

W32API BOOL WINAPI GlobalUnlock(HGLOBAL hMem) { return zun::memory::unlock(hMem); }
W32API SIZE_T WINAPI GlobalSize(HGLOBAL hMem) { return zun::memory::size(hMem); }
W32API HGLOBAL WINAPI GlobalHandle(LPCVOID pMem) { return zun::memory::handleOf(pMem); }
W32API UINT WINAPI GlobalFlags(HGLOBAL hMem) { return zun::memory::flagsOf(hMem); }
W32API SIZE_T WINAPI GlobalCompact(DWORD) { return zun::memory::largestFree(); }

// ---- the Local family: the same blocks, with LMEM_DISCARDABLE spelt 0x0F00 -----------

namespace {

constexpr UINT kLocalFlags = 0x0F72 | LMEM_MODIFY;

bool localFlagsToGlobal(UINT local, UINT& global) {
  if (local & ~kLocalFlags) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  global = local & ~LMEM_DISCARDABLE;
  if (local & LMEM_DISCARDABLE) global |= GMEM_DISCARDABLE;
  return true;
}

}  // namespace

W32API HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) {
  if (zun::injectedFailure("LocalAlloc")) return nullptr;
  UINT flags = 0;
  if (!localFlagsToGlobal(uFlags & ~LMEM_MODIFY, flags)) return nullptr;
  if (uFlags & LMEM_MODIFY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return zun::memory::allocate(flags, uBytes);
}

W32API HLOCAL WINAPI LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags) {
  if (zun::injectedFailure("LocalReAlloc")) return nullptr;
  UINT flags = 0;
  if (!localFlagsToGlobal(uFlags, flags)) return nullptr;
  return zun::memory::reallocate(hMem, uBytes, flags);
}

W32API HLOCAL WINAPI LocalFree(HLOCAL hMem) {
  if (zun::injectedFailure("LocalFree")) return hMem;
  return zun::memory::free(hMem);
}

W32API LPVOID WINAPI LocalLock(HLOCAL hMem) {
  if (zun::injectedFailure("LocalLock")) return nullptr;
  return zun::memory::lock(hMem);
}

W32API BOOL WINAPI LocalUnlock(HLOCAL hMem) { return zun::memory::unlock(hMem); }
W32API SIZE_T WINAPI LocalSize(HLOCAL hMem) { return zun::memory::size(hMem); }
W32API HLOCAL WINAPI LocalHandle(LPCVOID pMem) { return zun::memory::handleOf(pMem); }

W32API UINT WINAPI LocalFlags(HLOCAL hMem) {
  UINT flags = zun::memory::flagsOf(hMem);
  if (flags == GMEM_INVALID_HANDLE) return LMEM_INVALID_HANDLE;
  if (flags & GMEM_DISCARDABLE) flags = (flags & ~GMEM_DISCARDABLE) | LMEM_DISCARDABLE;
  return flags;
}

W32API SIZE_T WINAPI LocalCompact(UINT) { return zun::memory::largestFree(); }
