// The task allocator: one per process, the shell's (SHGetMalloc), so that a
// block from either side may be freed by the other.
#include "com_internal.h"

namespace {

IMalloc& taskAllocator() {
  static IMalloc* const allocator = [] {
    IMalloc* m = nullptr;
    SHGetMalloc(&m);
    return m;
  }();
  return *allocator;
}

}  // namespace

W32API HRESULT WINAPI CoGetMalloc(DWORD dwMemContext, LPMALLOC* ppMalloc) {
  if (!ppMalloc) return E_INVALIDARG;
  if (dwMemContext != MEMCTX_TASK) {  // the only context of in-process COM
    *ppMalloc = nullptr;
    return E_INVALIDARG;
  }
  *ppMalloc = &taskAllocator();
  (*ppMalloc)->AddRef();
  return S_OK;
}

W32API LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb) { return taskAllocator().Alloc(cb); }
W32API LPVOID WINAPI CoTaskMemRealloc(LPVOID pv, SIZE_T cb) { return taskAllocator().Realloc(pv, cb); }
W32API void WINAPI CoTaskMemFree(LPVOID pv) { taskAllocator().Free(pv); }
