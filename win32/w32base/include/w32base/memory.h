// Movable and fixed memory blocks with lock counts (Global and Local
// families, which are one allocator as on NT) and private heaps.
#pragma once

#include <cstring>

#include "w32base/types.h"

#define GMEM_FIXED 0x0000u
// A movable block is known by a handle that GlobalLock turns into a pointer, while a fixed block's
// handle is the pointer itself. GMEM_FIXED is 0, so it cannot be tested with &.
#define GMEM_MOVEABLE 0x0002u
#define GMEM_NOCOMPACT 0x0010u
#define GMEM_NODISCARD 0x0020u
#define GMEM_ZEROINIT 0x0040u
#define GMEM_MODIFY 0x0080u
#define GMEM_DISCARDABLE 0x0100u
#define GMEM_NOT_BANKED 0x1000u
#define GMEM_SHARE 0x2000u
#define GMEM_DDESHARE 0x2000u
// Masks the lock count out of a GlobalFlags result, whose low byte is not allocation flags: 0x4002
// is a discarded block locked twice, not a movable one.
#define GMEM_LOCKCOUNT 0x00FFu
#define GMEM_DISCARDED 0x4000u
#define GMEM_INVALID_HANDLE 0x8000u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

#define LMEM_FIXED 0x0000u
#define LMEM_MOVEABLE 0x0002u
#define LMEM_NOCOMPACT 0x0010u
#define LMEM_NODISCARD 0x0020u
#define LMEM_ZEROINIT 0x0040u
#define LMEM_MODIFY 0x0080u
// Four bits here but one in GMEM_DISCARDABLE, so the two families' flags are not all
// interchangeable.
#define LMEM_DISCARDABLE 0x0F00u
#define LMEM_LOCKCOUNT 0x00FFu
#define LMEM_DISCARDED 0x4000u
#define LMEM_INVALID_HANDLE 0x8000u
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

#define HEAP_NO_SERIALIZE 0x00000001u
#define HEAP_GROWABLE 0x00000002u
#define HEAP_GENERATE_EXCEPTIONS 0x00000004u
#define HEAP_ZERO_MEMORY 0x00000008u
#define HEAP_REALLOC_IN_PLACE_ONLY 0x00000010u

W32API HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// Store the result in a second variable: on failure it is null and the old block still exists, so
// overwriting the only handle leaks it.
W32API HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
// Null means success; a failure returns hMem itself.
W32API HGLOBAL WINAPI GlobalFree(HGLOBAL hMem);
W32API LPVOID WINAPI GlobalLock(HGLOBAL hMem);
// FALSE also comes back when the last lock is released, so only GetLastError tells that from an
// error.
W32API BOOL WINAPI GlobalUnlock(HGLOBAL hMem);
W32API SIZE_T WINAPI GlobalSize(HGLOBAL hMem);
W32API HGLOBAL WINAPI GlobalHandle(LPCVOID pMem);
W32API UINT WINAPI GlobalFlags(HGLOBAL hMem);
W32API SIZE_T WINAPI GlobalCompact(DWORD dwMinFree);

W32API HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes);
W32API HLOCAL WINAPI LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags);
W32API HLOCAL WINAPI LocalFree(HLOCAL hMem);
W32API LPVOID WINAPI LocalLock(HLOCAL hMem);
W32API BOOL WINAPI LocalUnlock(HLOCAL hMem);
W32API SIZE_T WINAPI LocalSize(HLOCAL hMem);
W32API HLOCAL WINAPI LocalHandle(LPCVOID pMem);
W32API UINT WINAPI LocalFlags(HLOCAL hMem);
W32API SIZE_T WINAPI LocalCompact(UINT uMinFree);

W32API HANDLE WINAPI HeapCreate(DWORD flOptions, SIZE_T dwInitialSize, SIZE_T dwMaximumSize);
W32API BOOL WINAPI HeapDestroy(HANDLE hHeap);
W32API LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
W32API LPVOID WINAPI HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes);
W32API BOOL WINAPI HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);
W32API SIZE_T WINAPI HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem);
W32API HANDLE WINAPI GetProcessHeap(void);

#define CopyMemory(d, s, n) std::memcpy((d), (s), (n))
#define MoveMemory(d, s, n) std::memmove((d), (s), (n))
// The length comes before the value, the reverse of memset: FillMemory(p, 16, 0xFF) becomes
// memset(p, 0xFF, 16).
#define FillMemory(d, n, v) std::memset((d), (v), (n))
#define ZeroMemory(d, n) std::memset((d), 0, (n))
