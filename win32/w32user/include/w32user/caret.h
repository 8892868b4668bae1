// The caret (one per thread, headless: its shape, place and visibility are
// kept for the painting to come) and the scroll bars of windows.
#pragma once

#include "w32base/types.h"
#include "w32user/geometry.h"

#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_BOTH 3

#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8

#define SIF_RANGE 0x0001u
#define SIF_PAGE 0x0002u
#define SIF_POS 0x0004u
#define SIF_DISABLENOSCROLL 0x0008u
#define SIF_TRACKPOS 0x0010u
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)

#define SW_SCROLLCHILDREN 0x0001u
#define SW_INVALIDATE 0x0002u
#define SW_ERASE 0x0004u

typedef struct tagSCROLLINFO {
  UINT cbSize;
  UINT fMask;
  int nMin;
  int nMax;
  UINT nPage;
  int nPos;
  int nTrackPos;
} SCROLLINFO, *LPSCROLLINFO;
typedef const SCROLLINFO* LPCSCROLLINFO;

W32API BOOL WINAPI CreateCaret(HWND hWnd, HBITMAP hBitmap, int nWidth, int nHeight);
W32API BOOL WINAPI DestroyCaret(void);
W32API BOOL WINAPI SetCaretPos(int X, int Y);
W32API BOOL WINAPI GetCaretPos(LPPOINT lpPoint);
W32API BOOL WINAPI ShowCaret(HWND hWnd);
W32API BOOL WINAPI HideCaret(HWND hWnd);
W32API UINT WINAPI GetCaretBlinkTime(void);
W32API BOOL WINAPI SetCaretBlinkTime(UINT uMSeconds);

W32API int WINAPI SetScrollInfo(HWND hwnd, int nBar, LPCSCROLLINFO lpsi, BOOL redraw);
W32API BOOL WINAPI GetScrollInfo(HWND hwnd, int nBar, LPSCROLLINFO lpsi);
W32API int WINAPI SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw);
W32API int WINAPI GetScrollPos(HWND hWnd, int nBar);
W32API BOOL WINAPI SetScrollRange(HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL bRedraw);
W32API BOOL WINAPI GetScrollRange(HWND hWnd, int nBar, LPINT lpMinPos, LPINT lpMaxPos);
W32API BOOL WINAPI ShowScrollBar(HWND hWnd, int wBar, BOOL bShow);
W32API BOOL WINAPI ScrollWindow(HWND hWnd, int XAmount, int YAmount, const RECT* lpRect, const RECT* lpClipRect);

// The test API: the caret of the calling thread. kind is 0 solid, 1 grey,
// 2 a bitmap. FALSE when the thread has no caret.
W32API BOOL ZunTestGetCaret(HWND* owner, RECT* rect, BOOL* visible, int* kind);
