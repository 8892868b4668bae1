// Lines, shapes, fills and block transfers on a device context.
#pragma once

#include "w32gdi/gditypes.h"

W32API BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
W32API BOOL WINAPI GetCurrentPositionEx(HDC hdc, LPPOINT lppt);
W32API BOOL WINAPI LineTo(HDC hdc, int x, int y);
W32API BOOL WINAPI Polyline(HDC hdc, const POINT* apt, int cpt);
W32API BOOL WINAPI PolyPolyline(HDC hdc, const POINT* apt, const DWORD* asz, DWORD csz);
W32API BOOL WINAPI Polygon(HDC hdc, const POINT* apt, int cpt);
W32API BOOL WINAPI PolyPolygon(HDC hdc, const POINT* apt, const INT* asz, int csz);
W32API BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom);
W32API BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom);
W32API BOOL WINAPI RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height);
W32API BOOL WINAPI Arc(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
W32API BOOL WINAPI Pie(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
W32API BOOL WINAPI Chord(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
// The direction arcs, pies and chords sweep from the start ray to the end
// ray, on the device; answers the previous direction (0 on failure).
W32API int WINAPI SetArcDirection(HDC hdc, int dir);
W32API int WINAPI GetArcDirection(HDC hdc);
W32API int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
W32API int WINAPI FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
W32API BOOL WINAPI InvertRect(HDC hDC, const RECT* lprc);
W32API BOOL WINAPI FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr);
W32API COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color);
W32API COLORREF WINAPI GetPixel(HDC hdc, int x, int y);
W32API BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
W32API BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
W32API BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                              int wSrc, int hSrc, DWORD rop);
// Copies a source rectangle onto a destination rectangle (scaled to the
// nearest pixel), leaving out source pixels of the colour crTransparent.
W32API BOOL WINAPI TransparentBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc,
                                  int ySrc, int wSrc, int hSrc, UINT crTransparent);
