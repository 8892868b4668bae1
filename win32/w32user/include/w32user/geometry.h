// The rectangle helpers of the windows library; the records themselves
// (RECT, POINT, SIZE) belong to the drawing library.
#pragma once

#include "w32base/types.h"

// The drawing library declares the records and the brush handle.
#include "w32gdi/gditypes.h"

W32API BOOL WINAPI SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom);
W32API BOOL WINAPI SetRectEmpty(LPRECT lprc);
W32API BOOL WINAPI CopyRect(LPRECT lprcDst, const RECT* lprcSrc);
W32API BOOL WINAPI IsRectEmpty(const RECT* lprc);
W32API BOOL WINAPI PtInRect(const RECT* lprc, POINT pt);
W32API BOOL WINAPI OffsetRect(LPRECT lprc, int dx, int dy);
W32API BOOL WINAPI InflateRect(LPRECT lprc, int dx, int dy);
W32API BOOL WINAPI IntersectRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2);
W32API BOOL WINAPI UnionRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2);
W32API BOOL WINAPI EqualRect(const RECT* lprc1, const RECT* lprc2);
