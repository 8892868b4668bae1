// The standard scroll bars of a window: range, page and position, kept
// consistent; a bar appears (WS_HSCROLL / WS_VSCROLL, with the client area
// shrinking) when its range allows scrolling and goes when it does not.
// ScrollWindow moves the window's raster and its children and invalidates
// what it uncovers.
#include <algorithm>

#include "internal.h"
#include "w32user/presentation.h"

namespace zun::user {

namespace {

// Any value other than SB_HORZ yields the vertical bit, so callers first pass nBar through
// validBar or use a constant.
DWORD styleBit(int bar) { return bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL; }

// The position limits that the page leaves.
void clampBar(ScrollBar& b) {
  // An inverted range collapses to the single position min. The page is then cut to the number of
  // positions in the range, so the limit computed from it can't fall below min.
  if (b.max < b.min) b.max = b.min;
  const UINT span = static_cast<UINT>(b.max - b.min) + 1;
  b.page = std::min(b.page, span);
  // The last position still shows a full page: range 0..99 with page 10 gives 99 - 9 = 90. Pages 0
  // and 1 both leave max itself reachable.
  const int last = b.max - std::max<int>(static_cast<int>(b.page) - 1, 0);
  b.pos = std::clamp(b.pos, b.min, std::max(last, b.min));
}

// With range 0..99, a page of 99 still scrolls between 0 and 1, while a page of 100 covers
// everything and the bar isn't needed.
bool scrolls(const ScrollBar& b) { return b.max > b.min && b.page <= static_cast<UINT>(b.max - b.min); }

// Shows or hides the bar; the frame changes with it.
void showBar(HWND hwnd, int bar, bool show) {
  bool changed = false;
  {
    Lock lock(state().mutex);
    Window* w = findWindowQuiet(hwnd);
    if (!w) return;
    // Only the style bit is changed under the lock. The frame is recalculated after the lock's
    // scope ends, and only if the bit really changed, so repeated calls cost no frame change.
    const DWORD bit = styleBit(bar);
    const DWORD next = show ? (w->style | bit) : (w->style & ~bit);
    changed = next != w->style;
    w->style = next;
  }
  if (changed)
    setWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

bool validBar(int bar) { return bar == SB_HORZ || bar == SB_VERT; }

}  // namespace

}  // namespace zun::user

using namespace zun::user;

W32API int WINAPI SetScrollInfo(HWND hwnd, int nBar, LPCSCROLLINFO lpsi, BOOL) {
  if (!lpsi || !validBar(nBar)) return SetLastError(ERROR_INVALID_PARAMETER), 0;
  bool show = false;
  int pos = 0;
  {
    Lock lock(state().mutex);
    Window* w = findWindow(hwnd);
    if (!w) return 0;
    ScrollBar& b = w->scroll[nBar];
    if (lpsi->fMask & SIF_RANGE) {
      b.min = lpsi->nMin;
      b.max = lpsi->nMax;
    }
    if (lpsi->fMask & SIF_PAGE) b.page = lpsi->nPage;
    if (lpsi->fMask & SIF_POS) b.pos = lpsi->nPos;
    // Clamping waits until every requested field is stored, so a new position is judged against
    // the new range and page, not the old ones.
    clampBar(b);
    show = scrolls(b) || (lpsi->fMask & SIF_DISABLENOSCROLL);
    pos = b.pos;
  }
  // A call that sets only the position leaves visibility alone, so a bar hidden through
  // ShowScrollBar stays hidden until a range or page is set.
  if (lpsi->fMask & (SIF_RANGE | SIF_PAGE)) showBar(hwnd, nBar, show);
  presentNotify(ZUN_PRESENT_SCROLL, hwnd);
  return pos;
}

W32API BOOL WINAPI GetScrollInfo(HWND hwnd, int nBar, LPSCROLLINFO lpsi) {
  if (!lpsi || !validBar(nBar)) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  Lock lock(state().mutex);
  Window* w = findWindow(hwnd);
  if (!w) return FALSE;
  const ScrollBar& b = w->scroll[nBar];
  if (lpsi->fMask & SIF_RANGE) {
    lpsi->nMin = b.min;
    lpsi->nMax = b.max;
  }
  if (lpsi->fMask & SIF_PAGE) lpsi->nPage = b.page;
  if (lpsi->fMask & SIF_POS) lpsi->nPos = b.pos;
  if (lpsi->fMask & SIF_TRACKPOS) lpsi->nTrackPos = b.pos;
  return TRUE;
}

W32API int WINAPI SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL) {
  if (!validBar(nBar)) return SetLastError(ERROR_INVALID_PARAMETER), 0;
  Lock lock(state().mutex);
  Window* w = findWindow(hWnd);
  if (!w) return 0;
  ScrollBar& b = w->scroll[nBar];
  // The old position is the result. Zero is also returned on failure, so only the last error can
  // tell the two apart.
  const int old = b.pos;
  b.pos = nPos;
  clampBar(b);
  presentNotify(ZUN_PRESENT_SCROLL, hWnd);
  return old;
}

W32API int WINAPI GetScrollPos(HWND hWnd, int nBar) {
  if (!validBar(nBar)) return SetLastError(ERROR_INVALID_PARAMETER), 0;
  Lock lock(state().mutex);
  Window* w = findWindow(hWnd);
  return w ? w->scroll[nBar].pos : 0;
}

W32API BOOL WINAPI SetScrollRange(HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL bRedraw) {
  // With SIF_RANGE alone the zeros for page and position are ignored. The stored ones stay, though
  // clamping may lower them: position 50 becomes 20 under range 0..20 with no page.
  SCROLLINFO si{sizeof si, SIF_RANGE, nMinPos, nMaxPos, 0, 0, 0};
  // Checked here because SetScrollInfo returns a position, from which failure can't be read.
  if (!IsWindow(hWnd)) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), FALSE;
  SetScrollInfo(hWnd, nBar, &si, bRedraw);
  return validBar(nBar);
}

W32API BOOL WINAPI GetScrollRange(HWND hWnd, int nBar, LPINT lpMinPos, LPINT lpMaxPos) {
  // A local structure takes the values, so either output pointer may be null and neither target is
  // touched on failure.
  SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(hWnd, nBar, &si)) return FALSE;
  if (lpMinPos) *lpMinPos = si.nMin;
  if (lpMaxPos) *lpMaxPos = si.nMax;
  return TRUE;
}

W32API BOOL WINAPI ShowScrollBar(HWND hWnd, int wBar, BOOL bShow) {
  if (!IsWindow(hWnd)) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), FALSE;
  // SB_BOTH has to be handled before validBar, which accepts only the two single bars.
  if (wBar == SB_BOTH) {
    showBar(hWnd, SB_HORZ, bShow);
    showBar(hWnd, SB_VERT, bShow);
    return TRUE;
  }
  if (!validBar(wBar)) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  showBar(hWnd, wBar, bShow);
  return TRUE;
}

namespace {

// The painted pixels of the area move along on the window's raster (through
// a copy, as the two rectangles may overlap).
void moveRaster(HWND hwnd, const RECT& area, int dx, int dy) {
  RECT kept = area;
  OffsetRect(&kept, dx, dy);
  // What remains is the destination. For an area 0..100 wide and dx = -30 it is 0..70, and the
  // source, found by subtracting dx again, is 30..100. A shift as large as the area leaves nothing
  // to copy.
  kept = rectIntersection(kept, area);
  const int width = kept.right - kept.left, height = kept.bottom - kept.top;
  if (width <= 0 || height <= 0) return;
  HDC dc = windowDC(hwnd);
  if (!dc) return;
  HDC copy = CreateCompatibleDC(dc);
  HBITMAP bitmap = copy ? CreateCompatibleBitmap(dc, width, height) : nullptr;
  if (bitmap) {
    HGDIOBJ old = SelectObject(copy, bitmap);
    BitBlt(copy, 0, 0, width, height, dc, kept.left - dx, kept.top - dy, SRCCOPY);
    BitBlt(dc, kept.left, kept.top, width, height, copy, 0, 0, SRCCOPY);
    // The bitmap must be deselected before DeleteObject, since GDI doesn't delete one that is
    // still selected into a device context.
    SelectObject(copy, old);
    DeleteObject(bitmap);
  }
  if (copy) DeleteDC(copy);
  releaseWindowDC(hwnd, dc);
}

}  // namespace

W32API BOOL WINAPI ScrollWindow(HWND hWnd, int XAmount, int YAmount, const RECT* lpRect, const RECT*) {
  // Child positions are gathered under the lock and applied after it is released, once the raster
  // has moved.
  std::vector<std::pair<HWND, POINT>> moves;
  RECT area{};
  {
    Lock lock(state().mutex);
    Window* w = findWindow(hWnd);
    if (!w) return FALSE;
    const RECT client = clientRectOf(*w);
    area = lpRect ? rectIntersection(*lpRect, client) : client;
    // What was painted moves along; what it uncovers needs painting.
    Region moved;
    for (const RECT& r : w->update.rects()) {
      RECT shifted = r;
      OffsetRect(&shifted, XAmount, YAmount);
      moved.add(rectIntersection(shifted, client));
    }
    w->update = moved;
    RECT kept = area;
    OffsetRect(&kept, XAmount, YAmount);
    Region uncovered;
    uncovered.add(area);
    // An area 0..100 high scrolled by -30 keeps 0..70, so the strip 70..100 is uncovered. It is
    // added after the pending region was shifted, so it isn't shifted itself.
    uncovered.subtract(rectIntersection(kept, area));
    for (const RECT& r : uncovered.rects()) w->update.add(r);
    // An erase already pending is kept even when this scroll uncovers nothing.
    w->erase = w->erase || !uncovered.empty();
    if (!uncovered.empty() && w->queue) wakeQueue(*w->queue);
    if (!lpRect) {
      for (HWND c : w->children) {
        Window* child = findWindowQuiet(c);
        if (child)
          moves.emplace_back(c, POINT{windowCoordinate(static_cast<long long>(child->rect.left) + XAmount),
                                      windowCoordinate(static_cast<long long>(child->rect.top) + YAmount)});
      }
    }
  }
  moveRaster(hWnd, area, XAmount, YAmount);
  presentNotify(ZUN_PRESENT_RASTER, hWnd);
  // Without a rectangle the children move with the contents.
  for (const auto& [child, to] : moves) {
    setWindowPos(child, nullptr, to.x, to.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  }
  return TRUE;
}
