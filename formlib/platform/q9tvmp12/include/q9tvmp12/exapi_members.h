// The table of the exported ExApi_* wrappers. Each row names the wrapper's
// lock class, its retry rule, its result type, its name (ExApi_ + name), the
// Windows call it makes, the call's parameters and the arguments it passes.
//
// Lock classes: G takes lock 1 only while the GDI serialisation flag is set
// (Windows 95, 98 and Me), A always, N never.
// Retry rules: a failed attempt whose error word is 8 is repeated, up to 61
// attempts 500 ms apart; the failure test is the rule's:
//   None        no retry
//   Zero        the result is 0 (or null)
//   NotOne      the result is not 1
//   AllBits     the result has all bits set (-1, CLR_INVALID, GDI_ERROR)
//   ZeroOrLess  the result is 0 or below
//   NotZero     a registry status other than 0 (with error word 8)
//   CreateDc    the result is 0 and the error word is 2, 8 or 122
//   BelowZero   the result is below 0
//
// ExApi_ResetDC and ExApi_CreateDialogParam follow rules of their own and
// are written out in win32_wrappers.cpp.
#pragma once

#include "w32base/w32base.h"
#include "w32gdi/w32gdi.h"
#include "w32spool/w32spool.h"
#include "w32user/w32user.h"

// The TransparentBlt entry that the caller bound from its library.
typedef BOOL (*ExApiTransparentBltEntry)(HDC dest, int xDest, int yDest, int wDest, int hDest, HDC source, int xSource,
                                         int ySource, int wSource, int hSource, UINT transparent);

// clang-format off
#define EXAPI_EXPORTED_MEMBERS(X) \
  /* class G: drawing calls */ \
  X(G, None, HMETAFILE, CloseMetaFile, CloseMetaFile, (HDC dc), (dc)) \
  X(G, None, int, Escape, Escape, (HDC dc, int escape, int inSize, LPCSTR in, LPVOID out), \
    (dc, escape, inSize, in, out)) \
  X(G, Zero, HDC, CreateMetaFile, CreateMetaFileA, (LPCSTR file), (file)) \
  X(G, Zero, HMETAFILE, SetMetaFileBitsEx, SetMetaFileBitsEx, (UINT size, const BYTE* data), (size, data)) \
  X(G, NotOne, BOOL, DeleteMetaFile, DeleteMetaFile, (HMETAFILE metafile), (metafile)) \
  X(G, NotOne, BOOL, PlayMetaFile, PlayMetaFile, (HDC dc, HMETAFILE metafile), (dc, metafile)) \
  X(G, AllBits, int, SetAbortProc, SetAbortProc, (HDC dc, ABORTPROC procedure), (dc, procedure)) \
  X(G, None, int, GetDeviceCaps, GetDeviceCaps, (HDC dc, int index), (dc, index)) \
  X(G, None, int, SelectClipRgn, SelectClipRgn, (HDC dc, HRGN region), (dc, region)) \
  X(G, None, HGDIOBJ, SelectObject, SelectObject, (HDC dc, HGDIOBJ object), (dc, object)) \
  X(G, None, int, SetBkMode, SetBkMode, (HDC dc, int mode), (dc, mode)) \
  X(G, None, int, SetMapMode, SetMapMode, (HDC dc, int mode), (dc, mode)) \
  X(G, None, BOOL, CloseHandle, CloseHandle, (HANDLE object), (object)) \
  X(G, None, HENHMETAFILE, CloseEnhMetaFile, CloseEnhMetaFile, (HDC dc), (dc)) \
  X(G, Zero, HDC, CreateEnhMetaFile, CreateEnhMetaFileA, \
    (HDC reference, LPCSTR file, const RECT* bounds, LPCSTR description), (reference, file, bounds, description)) \
  X(G, Zero, HENHMETAFILE, GetEnhMetaFile, GetEnhMetaFileA, (LPCSTR file), (file)) \
  X(G, Zero, UINT, GetEnhMetaFileHeader, GetEnhMetaFileHeader, \
    (HENHMETAFILE metafile, UINT size, LPENHMETAHEADER header), (metafile, size, header)) \
  X(G, NotOne, BOOL, DeleteEnhMetaFile, DeleteEnhMetaFile, (HENHMETAFILE metafile), (metafile)) \
  X(G, NotOne, BOOL, PlayEnhMetaFile, PlayEnhMetaFile, (HDC dc, HENHMETAFILE metafile, const RECT* bounds), \
    (dc, metafile, bounds)) \
  X(G, AllBits, int, AbortDoc, AbortDoc, (HDC dc), (dc)) \
  X(G, ZeroOrLess, int, EndDoc, EndDoc, (HDC dc), (dc)) \
  X(G, ZeroOrLess, int, EndPage, EndPage, (HDC dc), (dc)) \
  X(G, ZeroOrLess, int, StartDoc, StartDocA, (HDC dc, const DOCINFOA* document), (dc, document)) \
  X(G, ZeroOrLess, int, StartPage, StartPage, (HDC dc), (dc)) \
  X(G, Zero, HBITMAP, CreateBitmap, CreateBitmap, \
    (int width, int height, UINT planes, UINT bitCount, const void* bits), (width, height, planes, bitCount, bits)) \
  X(G, Zero, HBITMAP, CreateCompatibleBitmap, CreateCompatibleBitmap, (HDC dc, int width, int height), \
    (dc, width, height)) \
  X(G, Zero, HDC, CreateCompatibleDC, CreateCompatibleDC, (HDC dc), (dc)) \
  X(G, CreateDc, HDC, CreateDC, CreateDCA, (LPCSTR driver, LPCSTR device, LPCSTR port, const void* devMode), \
    (driver, device, port, devMode)) \
  X(G, Zero, HBITMAP, CreateDIBitmap, CreateDIBitmap, \
    (HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info, UINT usage), \
    (dc, header, init, bits, info, usage)) \
  X(G, Zero, HFONT, CreateFontIndirect, CreateFontIndirectA, (const LOGFONTA* font), (font)) \
  X(G, Zero, HPALETTE, CreatePalette, CreatePalette, (const LOGPALETTE* palette), (palette)) \
  X(G, Zero, HBRUSH, CreatePatternBrush, CreatePatternBrush, (HBITMAP bitmap), (bitmap)) \
  X(G, Zero, HPEN, CreatePen, CreatePen, (int style, int width, COLORREF color), (style, width, color)) \
  X(G, Zero, HRGN, CreateRectRgn, CreateRectRgn, (int left, int top, int right, int bottom), \
    (left, top, right, bottom)) \
  X(G, Zero, HBRUSH, CreateSolidBrush, CreateSolidBrush, (COLORREF color), (color)) \
  X(G, Zero, int, GetObject, GetObjectA, (HANDLE object, int size, LPVOID buffer), (object, size, buffer)) \
  X(G, Zero, HGDIOBJ, GetStockObject, GetStockObject, (int index), (index)) \
  X(G, Zero, int, GetTextFace, GetTextFaceA, (HDC dc, int size, LPSTR face), (dc, size, face)) \
  X(G, Zero, int, SaveDC, SaveDC, (HDC dc), (dc)) \
  X(G, Zero, HPALETTE, SelectPalette, SelectPalette, (HDC dc, HPALETTE palette, BOOL background), \
    (dc, palette, background)) \
  X(G, Zero, int, SetStretchBltMode, SetStretchBltMode, (HDC dc, int mode), (dc, mode)) \
  X(G, NotOne, BOOL, BitBlt, BitBlt, \
    (HDC dc, int x, int y, int width, int height, HDC source, int xSource, int ySource, DWORD rop), \
    (dc, x, y, width, height, source, xSource, ySource, rop)) \
  X(G, NotOne, BOOL, DeleteDC, DeleteDC, (HDC dc), (dc)) \
  X(G, NotOne, BOOL, DeleteObject, DeleteObject, (HGDIOBJ object), (object)) \
  X(G, NotOne, BOOL, ExtTextOut, ExtTextOutA, \
    (HDC dc, int x, int y, UINT options, const RECT* clip, LPCSTR text, UINT count, const INT* dx), \
    (dc, x, y, options, clip, text, count, dx)) \
  X(G, NotOne, BOOL, GetCharWidth, GetCharWidthA, (HDC dc, UINT first, UINT last, LPINT widths), \
    (dc, first, last, widths)) \
  X(G, NotOne, BOOL, GetCharWidth32, GetCharWidth32A, (HDC dc, UINT first, UINT last, LPINT widths), \
    (dc, first, last, widths)) \
  X(G, NotOne, BOOL, GetTextMetrics, GetTextMetricsA, (HDC dc, LPTEXTMETRICA metrics), (dc, metrics)) \
  X(G, NotOne, BOOL, LineTo, LineTo, (HDC dc, int x, int y), (dc, x, y)) \
  X(G, NotOne, BOOL, LPtoDP, LPtoDP, (HDC dc, LPPOINT points, int count), (dc, points, count)) \
  X(G, NotOne, BOOL, MoveToEx, MoveToEx, (HDC dc, int x, int y, LPPOINT previous), (dc, x, y, previous)) \
  X(G, NotOne, BOOL, PatBlt, PatBlt, (HDC dc, int x, int y, int width, int height, DWORD rop), \
    (dc, x, y, width, height, rop)) \
  X(G, NotOne, BOOL, Rectangle, Rectangle, (HDC dc, int left, int top, int right, int bottom), \
    (dc, left, top, right, bottom)) \
  X(G, NotOne, BOOL, RestoreDC, RestoreDC, (HDC dc, int saved), (dc, saved)) \
  X(G, NotOne, BOOL, SetViewportExtEx, SetViewportExtEx, (HDC dc, int x, int y, LPSIZE previous), \
    (dc, x, y, previous)) \
  X(G, NotOne, BOOL, SetViewportOrgEx, SetViewportOrgEx, (HDC dc, int x, int y, LPPOINT previous), \
    (dc, x, y, previous)) \
  X(G, NotOne, BOOL, SetWindowExtEx, SetWindowExtEx, (HDC dc, int x, int y, LPSIZE previous), (dc, x, y, previous)) \
  X(G, NotOne, BOOL, SetWindowOrgEx, SetWindowOrgEx, (HDC dc, int x, int y, LPPOINT previous), \
    (dc, x, y, previous)) \
  X(G, NotOne, BOOL, TransparentBlt, entry, \
    (HDC dest, int xDest, int yDest, int wDest, int hDest, HDC source, int xSource, int ySource, int wSource, \
     int hSource, UINT transparent, ExApiTransparentBltEntry entry), \
    (dest, xDest, yDest, wDest, hDest, source, xSource, ySource, wSource, hSource, transparent)) \
  X(G, AllBits, UINT, GetTextAlign, GetTextAlign, (HDC dc), (dc)) \
  X(G, AllBits, UINT, RealizePalette, RealizePalette, (HDC dc), (dc)) \
  X(G, AllBits, COLORREF, SetBkColor, SetBkColor, (HDC dc, COLORREF color), (dc, color)) \
  X(G, AllBits, UINT, SetTextAlign, SetTextAlign, (HDC dc, UINT align), (dc, align)) \
  X(G, AllBits, COLORREF, SetTextColor, SetTextColor, (HDC dc, COLORREF color), (dc, color)) \
  X(G, AllBits, int, StretchDIBits, StretchDIBits, \
    (HDC dc, int xDest, int yDest, int wDest, int hDest, int xSource, int ySource, int wSource, int hSource, \
     const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop), \
    (dc, xDest, yDest, wDest, hDest, xSource, ySource, wSource, hSource, bits, info, usage, rop)) \
  /* class A: process, file, profile, registry and module calls */ \
  X(A, None, HANDLE, GetCurrentProcess, GetCurrentProcess, (), ()) \
  X(A, None, DWORD, GetCurrentProcessId, GetCurrentProcessId, (), ()) \
  X(A, None, HANDLE, GetCurrentThread, GetCurrentThread, (), ()) \
  X(A, None, DWORD, GetCurrentThreadId, GetCurrentThreadId, (), ()) \
  X(A, None, void, GetLocalTime, GetLocalTime, (LPSYSTEMTIME time), (time)) \
  X(A, None, HMODULE, GetModuleHandle, GetModuleHandleA, (LPCSTR name), (name)) \
  X(A, None, DWORD, GetPrivateProfileString, GetPrivateProfileStringA, \
    (LPCSTR section, LPCSTR key, LPCSTR fallback, LPSTR buffer, DWORD size, LPCSTR file), \
    (section, key, fallback, buffer, size, file)) \
  X(A, None, DWORD, GetProfileString, GetProfileStringA, \
    (LPCSTR section, LPCSTR key, LPCSTR fallback, LPSTR buffer, DWORD size), (section, key, fallback, buffer, size)) \
  X(A, None, UINT, GetTempFileName, GetTempFileNameA, (LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR name), \
    (folder, prefix, unique, name)) \
  X(A, None, LONG, RegCloseKey, RegCloseKey, (HKEY key), (key)) \
  X(A, None, UINT, SetErrorMode, SetErrorMode, (UINT mode), (mode)) \
  X(A, None, BOOL, VerQueryValue, VerQueryValueA, (LPCVOID block, LPCSTR subBlock, LPVOID* buffer, PUINT length), \
    (block, subBlock, buffer, length)) \
  X(A, Zero, HANDLE, CreateFileMapping, CreateFileMappingA, \
    (HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protect, DWORD sizeHigh, DWORD sizeLow, LPCSTR name), \
    (file, security, protect, sizeHigh, sizeLow, name)) \
  X(A, Zero, DWORD, GetCurrentDirectory, GetCurrentDirectoryA, (DWORD size, LPSTR buffer), (size, buffer)) \
  X(A, Zero, DWORD, GetFileVersionInfoSize, GetFileVersionInfoSizeA, (LPCSTR file, LPDWORD handle), (file, handle)) \
  X(A, Zero, DWORD, GetModuleFileName, GetModuleFileNameA, (HMODULE module, LPSTR buffer, DWORD size), \
    (module, buffer, size)) \
  X(A, Zero, DWORD, GetTempPath, GetTempPathA, (DWORD size, LPSTR buffer), (size, buffer)) \
  X(A, Zero, LPVOID, MapViewOfFile, MapViewOfFile, \
    (HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes), \
    (mapping, access, offsetHigh, offsetLow, bytes)) \
  X(A, NotOne, BOOL, GetFileVersionInfo, GetFileVersionInfoA, (LPCSTR file, DWORD handle, DWORD size, LPVOID data), \
    (file, handle, size, data)) \
  X(A, NotOne, BOOL, WriteFile, WriteFile, \
    (HANDLE file, LPCVOID buffer, DWORD bytes, LPDWORD written, LPOVERLAPPED overlapped), \
    (file, buffer, bytes, written, overlapped)) \
  X(A, AllBits, HANDLE, CreateFile, CreateFileA, \
    (LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags, \
     HANDLE templateFile), \
    (name, access, share, security, disposition, flags, templateFile)) \
  X(A, AllBits, DWORD, GetFileAttributes, GetFileAttributesA, (LPCSTR name), (name)) \
  X(A, AllBits, DWORD, SetFilePointer, SetFilePointer, (HANDLE file, LONG distance, PLONG distanceHigh, DWORD method), \
    (file, distance, distanceHigh, method)) \
  X(A, NotZero, LONG, RegOpenKey, RegOpenKeyA, (HKEY key, LPCSTR subKey, PHKEY result), (key, subKey, result)) \
  X(A, NotZero, LONG, RegOpenKeyEx, RegOpenKeyExA, \
    (HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result), (key, subKey, options, access, result)) \
  X(A, NotZero, LONG, RegQueryValueEx, RegQueryValueExA, \
    (HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size), \
    (key, name, reserved, type, data, size)) \
  /* class N: resources, waits and the event log */ \
  X(N, None, int, LoadString, LoadStringA, (HINSTANCE instance, UINT id, LPSTR buffer, int size), \
    (instance, id, buffer, size)) \
  X(N, None, BOOL, UnmapViewOfFile, UnmapViewOfFile, (LPCVOID address), (address)) \
  X(N, None, DWORD, WaitForSingleObject, WaitForSingleObject, (HANDLE object, DWORD milliseconds), \
    (object, milliseconds)) \
  X(N, Zero, HANDLE, RegisterEventSource, RegisterEventSourceA, (LPCSTR source), (nullptr, source)) \
  X(N, Zero, BOOL, ReportEvent, ReportEventA, \
    (HANDLE log, WORD type, WORD category, DWORD id, PVOID user, WORD stringCount, DWORD dataSize, LPCSTR* strings, \
     LPVOID data), \
    (log, type, category, id, user, stringCount, dataSize, strings, data)) \
  X(N, Zero, BOOL, DeregisterEventSource, DeregisterEventSource, (HANDLE log), (log))
// clang-format on

// The spooler members. DeviceCapabilities is a spooler call but of class G.
// clang-format off
#define EXAPI_SPOOLER_MEMBERS(X) \
  X(G, AllBits, int, DeviceCapabilities, DeviceCapabilitiesA, \
    (LPCSTR device, LPCSTR port, WORD capability, LPSTR output, const DEVMODEA* devMode), \
    (device, port, capability, output, devMode)) \
  X(A, None, BOOL, ClosePrinter, ClosePrinter, (HANDLE printer), (printer)) \
  X(A, None, BOOL, EnumPrinters, EnumPrintersA, \
    (DWORD flags, LPSTR name, DWORD level, LPBYTE printers, DWORD size, LPDWORD needed, LPDWORD returned), \
    (flags, name, level, printers, size, needed, returned)) \
  X(A, NotOne, BOOL, EnumPrintProcessorDatatypes, EnumPrintProcessorDatatypesA, \
    (LPSTR server, LPSTR processor, DWORD level, LPBYTE datatypes, DWORD size, LPDWORD needed, LPDWORD returned), \
    (server, processor, level, datatypes, size, needed, returned)) \
  X(A, NotOne, BOOL, GetPrinter, GetPrinterA, \
    (HANDLE printer, DWORD level, LPBYTE information, DWORD size, LPDWORD needed), \
    (printer, level, information, size, needed)) \
  X(A, NotOne, BOOL, GetPrinterDriver, GetPrinterDriverA, \
    (HANDLE printer, LPSTR environment, DWORD level, LPBYTE information, DWORD size, LPDWORD needed), \
    (printer, environment, level, information, size, needed)) \
  X(A, NotOne, BOOL, OpenPrinter, OpenPrinterA, (LPSTR name, LPHANDLE printer, LPPRINTER_DEFAULTSA defaults), \
    (name, printer, defaults)) \
  X(A, BelowZero, LONG, DocumentProperties, DocumentPropertiesA, \
    (HWND window, HANDLE printer, LPSTR device, PDEVMODEA output, PDEVMODEA input, DWORD mode), \
    (window, printer, device, output, input, mode))
// clang-format on

// The character placement calls.
// clang-format off
#define EXAPI_PLACEMENT_MEMBERS(X) \
  X(G, NotOne, DWORD, GetCharacterPlacement, GetCharacterPlacementA, \
    (HDC dc, LPCSTR text, int count, int maxExtent, LPGCP_RESULTSA results, DWORD flags), \
    (dc, text, count, maxExtent, results, flags)) \
  X(G, NotOne, DWORD, GetCharacterPlacementW, GetCharacterPlacementW, \
    (HDC dc, LPCWSTR text, int count, int maxExtent, LPGCP_RESULTSW results, DWORD flags), \
    (dc, text, count, maxExtent, results, flags))
// clang-format on

// The window, dialog, message and process members.
// clang-format off
#define EXAPI_WINDOW_MEMBERS(X) \
  X(A, None, BOOL, EnableWindow, EnableWindow, (HWND window, BOOL enable), (window, enable)) \
  X(A, None, HWND, GetDlgItem, GetDlgItem, (HWND dialog, int item), (dialog, item)) \
  X(A, None, BOOL, IsWindowEnabled, IsWindowEnabled, (HWND window), (window)) \
  X(A, None, int, ReleaseDC, ReleaseDC, (HWND window, HDC dc), (window, dc)) \
  X(A, None, HWND, SetActiveWindow, SetActiveWindow, (HWND window), (window)) \
  X(A, None, BOOL, ShowWindow, ShowWindow, (HWND window, int show), (window, show)) \
  X(A, None, BOOL, UnregisterClass, UnregisterClassA, (LPCSTR className, HINSTANCE instance), (className, instance)) \
  X(A, None, DWORD, WaitForInputIdle, WaitForInputIdle, (HANDLE process, DWORD milliseconds), (process, milliseconds)) \
  X(A, Zero, HWND, CreateWindow, CreateWindowExA, \
    (LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height, HWND parent, HMENU menu, \
     HINSTANCE instance, LPVOID parameter), \
    (0, className, windowName, style, x, y, width, height, parent, menu, instance, parameter)) \
  X(A, Zero, HWND, CreateWindowEx, CreateWindowExA, \
    (DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height, \
     HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter), \
    (exStyle, className, windowName, style, x, y, width, height, parent, menu, instance, parameter)) \
  X(A, Zero, HDC, GetDC, GetDC, (HWND window), (window)) \
  X(A, Zero, HCURSOR, LoadCursor, LoadCursorA, (HINSTANCE instance, LPCSTR name), (instance, name)) \
  X(A, Zero, HICON, LoadIcon, LoadIconA, (HINSTANCE instance, LPCSTR name), (instance, name)) \
  X(A, Zero, int, MessageBox, MessageBoxA, (HWND owner, LPCSTR text, LPCSTR caption, UINT type), \
    (owner, text, caption, type)) \
  X(A, Zero, ATOM, RegisterClass, RegisterClassA, (const WNDCLASSA* windowClass), (windowClass)) \
  X(A, NotOne, BOOL, CreateProcess, CreateProcessA, \
    (LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes, \
     LPSECURITY_ATTRIBUTES threadAttributes, BOOL inherit, DWORD flags, LPVOID environment, LPCSTR folder, \
     LPSTARTUPINFOA startup, LPPROCESS_INFORMATION information), \
    (application, commandLine, processAttributes, threadAttributes, inherit, flags, environment, folder, startup, \
     information)) \
  X(A, NotOne, BOOL, DestroyWindow, DestroyWindow, (HWND window), (window)) \
  X(A, NotOne, BOOL, GetExitCodeProcess, GetExitCodeProcess, (HANDLE process, LPDWORD code), (process, code)) \
  X(A, NotOne, BOOL, IsWindow, IsWindow, (HWND window), (window)) \
  X(A, NotOne, BOOL, SetWindowText, SetWindowTextA, (HWND window, LPCSTR text), (window, text)) \
  X(N, None, LRESULT, DefWindowProc, DefWindowProcA, (HWND window, UINT message, WPARAM wParam, LPARAM lParam), \
    (window, message, wParam, lParam)) \
  X(N, None, LRESULT, DispatchMessage, DispatchMessageA, (const MSG* message), (message)) \
  X(N, None, HWND, GetDesktopWindow, GetDesktopWindow, (), ()) \
  X(N, None, int, EnumFontFamilies, EnumFontFamiliesA, \
    (HDC dc, LPCSTR family, FONTENUMPROCA procedure, LPARAM parameter), (dc, family, procedure, parameter)) \
  X(N, None, BOOL, GetWindowRect, GetWindowRect, (HWND window, LPRECT rect), (window, rect)) \
  X(N, None, BOOL, IsDialogMessage, IsDialogMessageA, (HWND dialog, LPMSG message), (dialog, message)) \
  X(N, None, BOOL, PeekMessage, PeekMessageA, (LPMSG message, HWND window, UINT first, UINT last, UINT remove), \
    (message, window, first, last, remove)) \
  X(N, None, BOOL, SetDlgItemText, SetDlgItemTextA, (HWND dialog, int item, LPCSTR text), (dialog, item, text)) \
  X(N, None, BOOL, SetWindowPos, SetWindowPos, \
    (HWND window, HWND after, int x, int y, int width, int height, UINT flags), \
    (window, after, x, y, width, height, flags)) \
  X(N, None, BOOL, TranslateMessage, TranslateMessage, (const MSG* message), (message))
// clang-format on
