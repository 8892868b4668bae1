// Device contexts, GDI objects and their selection, coordinates and
// clipping.
#pragma once

#include "w32gdi/gditypes.h"

// Device contexts.
W32API HDC WINAPI CreateCompatibleDC(HDC hdc);
W32API HDC WINAPI CreateDCA(LPCSTR pwszDriver, LPCSTR pwszDevice, LPCSTR pszPort, const void* pdm);
W32API HDC WINAPI CreateICA(LPCSTR pszDriver, LPCSTR pszDevice, LPCSTR pszPort, const void* pdm);
W32API BOOL WINAPI DeleteDC(HDC hdc);
W32API int WINAPI SaveDC(HDC hdc);
// A positive level names a state SaveDC returned, a negative one counts back, with -1 the latest.
// Restoring also drops the states saved after it: going back to 1 out of 3 discards 2 and 3.
W32API BOOL WINAPI RestoreDC(HDC hdc, int nSavedDC);
W32API int WINAPI GetDeviceCaps(HDC hdc, int index);

// Objects.
W32API HGDIOBJ WINAPI GetStockObject(int i);
// Answers the object it replaces, which the caller selects back before deleting its own, as a
// selected object should not be deleted. For a region the answer is a complexity code, not a
// handle.
W32API HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h);
W32API BOOL WINAPI DeleteObject(HGDIOBJ ho);
// A null buffer asks for the size needed, which matters for extended pens because their record
// length varies.
W32API int WINAPI GetObjectA(HANDLE h, int c, LPVOID pv);
W32API DWORD WINAPI GetObjectType(HGDIOBJ h);
W32API HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type);
W32API BOOL WINAPI UnrealizeObject(HGDIOBJ h);
W32API HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color);
W32API HPEN WINAPI CreatePenIndirect(const LOGPEN* plpen);
// cStyle and pstyle supply dash lengths for PS_USERSTYLE; other styles take 0 and null.
W32API HPEN WINAPI ExtCreatePen(DWORD iPenStyle, DWORD cWidth, const LOGBRUSH* plbrush, DWORD cStyle,
                                const DWORD* pstyle);
W32API HBRUSH WINAPI CreateSolidBrush(COLORREF color);
W32API HBRUSH WINAPI CreateHatchBrush(int iHatch, COLORREF color);
W32API HBRUSH WINAPI CreatePatternBrush(HBITMAP hbm);
W32API HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* plbrush);
W32API BOOL WINAPI SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
W32API BOOL WINAPI GetBrushOrgEx(HDC hdc, LPPOINT lppt);
W32API HPALETTE WINAPI CreatePalette(const LOGPALETTE* plpal);
W32API HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE hPal, BOOL bForceBkgd);
W32API UINT WINAPI RealizePalette(HDC hdc);

// Attributes.
W32API COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color);
W32API COLORREF WINAPI GetTextColor(HDC hdc);
W32API COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color);
W32API COLORREF WINAPI GetBkColor(HDC hdc);
W32API int WINAPI SetBkMode(HDC hdc, int mode);
W32API int WINAPI GetBkMode(HDC hdc);
W32API int WINAPI SetROP2(HDC hdc, int rop2);
W32API int WINAPI GetROP2(HDC hdc);
W32API int WINAPI SetPolyFillMode(HDC hdc, int mode);
W32API int WINAPI GetPolyFillMode(HDC hdc);
W32API int WINAPI SetStretchBltMode(HDC hdc, int mode);
W32API int WINAPI GetStretchBltMode(HDC hdc);
W32API COLORREF WINAPI GetNearestColor(HDC hdc, COLORREF color);

// Coordinates.
W32API int WINAPI SetMapMode(HDC hdc, int iMode);
W32API int WINAPI GetMapMode(HDC hdc);
W32API BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
W32API BOOL WINAPI GetWindowOrgEx(HDC hdc, LPPOINT lppoint);
W32API BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
W32API BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT lppoint);
// Takes effect only in MM_ISOTROPIC and MM_ANISOTROPIC. For MM_ISOTROPIC set this before the
// viewport extent, which is then shrunk to keep both axes at one scale.
W32API BOOL WINAPI SetWindowExtEx(HDC hdc, int x, int y, LPSIZE lpsz);
W32API BOOL WINAPI GetWindowExtEx(HDC hdc, LPSIZE lpsize);
W32API BOOL WINAPI SetViewportExtEx(HDC hdc, int x, int y, LPSIZE lpsz);
W32API BOOL WINAPI GetViewportExtEx(HDC hdc, LPSIZE lpsize);
W32API BOOL WINAPI OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
W32API BOOL WINAPI OffsetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
// Converts c points in place as (x - window origin) * viewport extent / window extent + viewport
// origin. With origins 10 and 5 and extents 1 and 2, x = 50 becomes 85.
W32API BOOL WINAPI LPtoDP(HDC hdc, LPPOINT lppt, int c);
W32API BOOL WINAPI DPtoLP(HDC hdc, LPPOINT lppt, int c);

// Regions and clipping (region coordinates are device coordinates).
W32API HRGN WINAPI CreateRectRgn(int x1, int y1, int x2, int y2);
W32API HRGN WINAPI CreateRectRgnIndirect(const RECT* lprect);
W32API BOOL WINAPI SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom);
// hrgnDst must already be a valid region, since its contents are replaced rather than a handle
// created; it may also be one of the sources.
W32API int WINAPI CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode);
W32API int WINAPI OffsetRgn(HRGN hrgn, int x, int y);
W32API int WINAPI GetRgnBox(HRGN hrgn, LPRECT lprc);
W32API BOOL WINAPI PtInRegion(HRGN hrgn, int x, int y);
W32API BOOL WINAPI RectInRegion(HRGN hrgn, const RECT* lprect);
W32API BOOL WINAPI EqualRgn(HRGN hrgn1, HRGN hrgn2);
// Clips with a copy, so the caller still owns hrgn and later changes to it do not reach the DC.
// Null removes the clip region.
W32API int WINAPI SelectClipRgn(HDC hdc, HRGN hrgn);
// Answers 1 when a clip region was copied, 0 when there is none and -1 on failure, not the region
// complexity codes.
W32API int WINAPI GetClipRgn(HDC hdc, HRGN hrgn);
W32API int WINAPI GetClipBox(HDC hdc, LPRECT lprect);
// Takes logical coordinates, unlike the region calls, so the mapping in force at the call decides
// which pixels remain.
W32API int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
W32API int WINAPI ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
W32API BOOL WINAPI PtVisible(HDC hdc, int x, int y);
