// Wrappers that the platform layer keeps for its own use: the same rules as
// the exported family, reached only from inside the library.
#pragma once

#include "q9tvmp12/q9tvmp12.h"

// clang-format off
#define EXAPI_INTERNAL_MEMBERS(X) \
  X(N, None, HGLOBAL, GlobalAlloc, GlobalAlloc, (UINT flags, SIZE_T bytes), (flags, bytes)) \
  X(N, None, HGLOBAL, GlobalFree, GlobalFree, (HGLOBAL memory), (memory)) \
  X(N, None, BOOL, HeapDestroy, HeapDestroy, (HANDLE heap), (heap)) \
  X(N, None, BOOL, HeapFree, HeapFree, (HANDLE heap, DWORD flags, LPVOID block), (heap, flags, block)) \
  X(N, Zero, HANDLE, HeapCreate, HeapCreate, (DWORD options, SIZE_T initialSize, SIZE_T maximumSize), \
    (options, initialSize, maximumSize)) \
  X(N, Zero, LPVOID, HeapAlloc, HeapAlloc, (HANDLE heap, DWORD flags, SIZE_T bytes), (heap, flags, bytes)) \
  X(N, Zero, LPVOID, HeapReAlloc, HeapReAlloc, (HANDLE heap, DWORD flags, LPVOID block, SIZE_T bytes), \
    (heap, flags, block, bytes)) \
  X(A, None, int, WideCharToMultiByte, WideCharToMultiByte, \
    (UINT codePage, DWORD flags, LPCWCH wide, int wideCount, LPSTR narrow, int narrowSize, LPCCH fallback, \
     LPBOOL fallbackUsed), \
    (codePage, flags, wide, wideCount, narrow, narrowSize, fallback, fallbackUsed)) \
  X(A, None, int, MultiByteToWideChar, MultiByteToWideChar, \
    (UINT codePage, DWORD flags, LPCCH narrow, int narrowCount, LPWSTR wide, int wideSize), \
    (codePage, flags, narrow, narrowCount, wide, wideSize)) \
  X(A, None, BOOL, GetVersionEx, GetVersionExA, (LPOSVERSIONINFOA version), (version)) \
  X(G, Zero, BOOL, GetTextExtentExPoint, GetTextExtentExPointA, \
    (HDC dc, LPCSTR text, int count, int maxExtent, LPINT fit, LPINT dx, LPSIZE size), \
    (dc, text, count, maxExtent, fit, dx, size)) \
  X(G, NotOne, BOOL, ExtTextOutW, ExtTextOutW, \
    (HDC dc, int x, int y, UINT options, const RECT* clip, LPCWSTR text, UINT count, const INT* dx), \
    (dc, x, y, options, clip, text, count, dx)) \
  X(G, NotOne, BOOL, GetCharWidth32W, GetCharWidth32W, (HDC dc, UINT first, UINT last, LPINT widths), \
    (dc, first, last, widths)) \
  X(G, NotOne, BOOL, GetCharWidthW, GetCharWidthW, (HDC dc, UINT first, UINT last, LPINT widths), \
    (dc, first, last, widths)) \
  X(G, Zero, BOOL, GetTextExtentExPointW, GetTextExtentExPointW, \
    (HDC dc, LPCWSTR text, int count, int maxExtent, LPINT fit, LPINT dx, LPSIZE size), \
    (dc, text, count, maxExtent, fit, dx, size))
// clang-format on

#define EXAPI_DECLARE_INTERNAL(lockClass, rule, type, name, call, params, args) \
  type ExApi_##name(EXAPI_PARAMS_WITH_ERROR params);
EXAPI_INTERNAL_MEMBERS(EXAPI_DECLARE_INTERNAL)
#undef EXAPI_DECLARE_INTERNAL

// GetDefaultPrinterA of the spooler module, found at run time: 0 when the
// module or the entry is missing.
BOOL ExApi_GetDefaultPrinter(LPSTR buffer, LPDWORD size, LPDWORD errorWord);

// PrintDlgExA of the common-dialog module, found at run time: its result,
// or -1 when the module or the entry is missing; the step name buffer names
// the failing step.
HRESULT ExApi_PrintDlgEx(LPPRINTDLGEXA dialog, LPDWORD errorWord, LPSTR stepName);

namespace mp12 {
// The foreground step before a dialog of the owner window.
void foregroundStep(HWND owner);
// The hidden owner window's class, from the library's load to its unload.
void registerHiddenWindowClass(HINSTANCE module);
void unregisterHiddenWindowClass(HINSTANCE module);
}  // namespace mp12
