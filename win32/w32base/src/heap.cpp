// Private heaps: a heap is a kernel-object handle that records its blocks, so
// that HeapDestroy frees every block still in it and a pointer from another
// heap (or none) is refused. Blocks are malloc'd memory of the exact size.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "internal.h"

namespace {

// Implements the Win32 heap calls on top of malloc, with a table of live blocks for each heap. A
// call that takes a heap handle first turns it into a shared_ptr, so the object outlives the call
// even if another thread destroys the heap meanwhile. The heap's mutex then guards the table
// together with the running total, which must equal the sum of the recorded sizes. The process
// heap is an ordinary heap object with no size limit, held by a static so that closing its handle
// does not free its blocks.
constexpr SIZE_T kMaxBlock = 0x7FFFFFFF;

class HeapObject : public zun::KernelObject {
 public:
  HeapObject(SIZE_T maximum, DWORD options)
      : KernelObject(zun::ObjectKind::Heap), maximum_(maximum), options_(options) {}
  // Also frees blocks that a thread added after HeapDestroy had emptied the table, since that
  // thread may have looked the heap up earlier.
  ~HeapObject() override { freeAll(); }

  void freeAll() {
    std::lock_guard lock(mutex_);
    for (auto& [block, size] : blocks_) std::free(block);
    blocks_.clear();
    used_ = 0;
  }

  // A request for 0 bytes still gets one real byte, so it returns a pointer of its own that can be
  // freed, while its recorded size is 0.
  LPVOID allocate(DWORD flags, SIZE_T bytes) {
    if (bytes > kMaxBlock) return outOfMemory();
    std::lock_guard lock(mutex_);
    if (!fits(0, bytes)) return outOfMemory();
    void* block =
        ((flags | options_) & HEAP_ZERO_MEMORY) ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
    if (!block) return outOfMemory();
    blocks_[block] = bytes;
    used_ += bytes;
    return block;
  }

  // Nothing changes until the new memory is in hand, so on failure the old block stays valid and
  // recorded. Shrinking 100 bytes to 40 copies 40; growing 40 to 100 copies 40 and zeroes the
  // other 60 if either set of flags asks for it.
  LPVOID reallocate(DWORD flags, LPVOID old, SIZE_T bytes) {
    if (bytes > kMaxBlock) return outOfMemory();
    std::lock_guard lock(mutex_);
    auto it = blocks_.find(old);
    if (it == blocks_.end()) return notOurs<LPVOID>(nullptr);
    const SIZE_T oldSize = it->second;
    if (!fits(oldSize, bytes)) return outOfMemory();
    if (flags & HEAP_REALLOC_IN_PLACE_ONLY) {
      if (bytes > oldSize) return outOfMemory();
      // Shrinking in place changes the books and not the malloc'd memory: from 100 to 40, the
      // total drops by 60 and HeapSize reports 40.
      it->second = bytes;
      used_ -= oldSize - bytes;
      return old;
    }
    void* block = std::malloc(bytes ? bytes : 1);
    if (!block) return outOfMemory();
    const SIZE_T kept = oldSize < bytes ? oldSize : bytes;
    std::memcpy(block, old, kept);
    if (((flags | options_) & HEAP_ZERO_MEMORY) && bytes > kept) {
      std::memset(static_cast<char*>(block) + kept, 0, bytes - kept);
    }
    std::free(old);
    // Erased before the insertion below, which may rehash the table and invalidate the iterator.
    blocks_.erase(it);
    blocks_[block] = bytes;
    used_ = used_ - oldSize + bytes;
    return block;
  }

  BOOL release(LPVOID block) {
    std::lock_guard lock(mutex_);
    auto it = blocks_.find(block);
    if (it == blocks_.end()) return notOurs<BOOL>(FALSE);
    used_ -= it->second;
    std::free(block);
    blocks_.erase(it);
    return TRUE;
  }

  SIZE_T sizeOf(LPCVOID block) {
    std::lock_guard lock(mutex_);
    auto it = blocks_.find(const_cast<LPVOID>(block));
    if (it == blocks_.end()) return notOurs<SIZE_T>(static_cast<SIZE_T>(-1));
    return it->second;
  }

 private:
  // A heap made with a maximum size does not grow past it.
  bool fits(SIZE_T replaced, SIZE_T bytes) const { return maximum_ == 0 || used_ - replaced + bytes <= maximum_; }
  static LPVOID outOfMemory() {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  template <class T>
  static T notOurs(T result) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return result;
  }

  std::mutex mutex_;
  std::unordered_map<void*, SIZE_T> blocks_;
  SIZE_T used_ = 0;
  const SIZE_T maximum_;
  const DWORD options_;
};

struct ProcessHeap {
  std::mutex mutex;
  std::shared_ptr<HeapObject> heap = std::make_shared<HeapObject>(0, 0);
  HANDLE handle = nullptr;
};

ProcessHeap& processHeap() {
  static ProcessHeap* heap = new ProcessHeap;  // kept until exit: modules free late
  return *heap;
}

std::shared_ptr<HeapObject> heapOf(HANDLE h) { return zun::lookupAs<HeapObject>(h); }

}  // namespace

W32API HANDLE WINAPI HeapCreate(DWORD flOptions, SIZE_T dwInitialSize, SIZE_T dwMaximumSize) {
  if (zun::injectedFailure("HeapCreate")) return nullptr;
  // The initial size is checked against the maximum and then dropped, as nothing is reserved
  // ahead. A maximum of 0 means no limit.
  if (dwMaximumSize != 0 && dwInitialSize > dwMaximumSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return zun::insertHandle(std::make_shared<HeapObject>(dwMaximumSize, flOptions));
}

W32API BOOL WINAPI HeapDestroy(HANDLE hHeap) {
  if (zun::injectedFailure("HeapDestroy")) return FALSE;
  auto heap = heapOf(hHeap);
  if (!heap) return FALSE;
  if (heap == processHeap().heap) {  // the process heap lives as long as the process
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The handle goes first, so that no later call can reach the heap through it while its blocks
  // are freed.
  zun::removeHandle(hHeap);
  heap->freeAll();  // now, even while another thread still holds the object
  return TRUE;
}

W32API LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
  if (zun::injectedFailure("HeapAlloc")) return nullptr;
  auto heap = heapOf(hHeap);
  return heap ? heap->allocate(dwFlags, dwBytes) : nullptr;
}

W32API LPVOID WINAPI HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes) {
  if (zun::injectedFailure("HeapReAlloc")) return nullptr;
  auto heap = heapOf(hHeap);
  return heap ? heap->reallocate(dwFlags, lpMem, dwBytes) : nullptr;
}

W32API BOOL WINAPI HeapFree(HANDLE hHeap, DWORD, LPVOID lpMem) {
  if (zun::injectedFailure("HeapFree")) return FALSE;
  auto heap = heapOf(hHeap);
  if (!heap) return FALSE;
  // Freeing null succeeds, but only once the heap handle has proved valid.
  return lpMem ? heap->release(lpMem) : TRUE;
}

W32API SIZE_T WINAPI HeapSize(HANDLE hHeap, DWORD, LPCVOID lpMem) {
  auto heap = heapOf(hHeap);
  return heap ? heap->sizeOf(lpMem) : static_cast<SIZE_T>(-1);
}

// The process heap's handle is put back if a caller closed it by mistake.
W32API HANDLE WINAPI GetProcessHeap(void) {
  ProcessHeap& p = processHeap();
  std::lock_guard lock(p.mutex);
  // Comparing objects also catches a handle number that now names something else. The first call
  // takes this path too, because the handle starts out null.
  if (!p.handle || zun::lookupHandle(p.handle) != p.heap) p.handle = zun::insertHandle(p.heap);
  return p.handle;
}
