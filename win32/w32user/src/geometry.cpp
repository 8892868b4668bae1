// Window rectangles, coordinate mapping, showing, moving and z-order,
// enabling. The non-client frame follows the headless frame geometry of
// GetSystemMetrics.
#include <algorithm>
#include <cstdint>

#include "internal.h"
#include "w32user/presentation.h"

namespace zun::user {

// Picks one base border, the first match among thick frame, dialog frame and plain border, then
// adds the edges, and finally the caption, menu and scroll bars on their own sides. If the thick
// frame were 4 wide, the client edge 2 and the caption 20, a window with all three would get 6 on
// the left, right and bottom and 26 on top.
RECT frameInsets(DWORD style, DWORD exStyle, bool menu) {
  int border = 0;
  if (style & WS_THICKFRAME) {
    border = GetSystemMetrics(SM_CXFRAME);
  } else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) {
    border = GetSystemMetrics(SM_CXDLGFRAME);
  } else if (style & WS_BORDER) {
    border = GetSystemMetrics(SM_CXBORDER);
  }
  if (exStyle & WS_EX_CLIENTEDGE) border += GetSystemMetrics(SM_CXEDGE);
  if (exStyle & WS_EX_STATICEDGE) border += GetSystemMetrics(SM_CXBORDER);
  RECT insets{border, border, border, border};
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared; a
  // plain test would give a title bar to a window that has just a border.
  if ((style & WS_CAPTION) == WS_CAPTION) {
    insets.top += GetSystemMetrics((exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
  }
  if (menu) insets.top += GetSystemMetrics(SM_CYMENU);
  if (style & WS_VSCROLL) insets.right += GetSystemMetrics(SM_CXVSCROLL);
  if (style & WS_HSCROLL) insets.bottom += GetSystemMetrics(SM_CYHSCROLL);
  return insets;
}

// On Windows the menu argument of a child window is its identifier, so a non-null value there does
// not mean a menu bar.
bool hasMenuBar(const Window& w) { return w.menu != nullptr && !(w.style & WS_CHILD); }

// A child's rectangle is relative to its parent's client area, so the origins are summed up the
// parent chain; a top-level rectangle is already in screen coordinates. A top-level window at
// (100, 50) with insets 4 and 24 has its origin at (104, 74), and a frameless child at (10, 10) in
// it has (114, 84). Parents are looked up on the way, so the caller holds the lock.
POINT clientOriginOnScreen(const Window& w) {
  if (isRoot(w.handle)) return {0, 0};
  POINT origin{w.rect.left + w.insets.left, w.rect.top + w.insets.top};
  if (w.style & WS_CHILD) {
    if (Window* p = findWindowQuiet(w.parent)) {
      const POINT up = clientOriginOnScreen(*p);
      // Added in 64 bits and clamped at each level, so deep nesting with extreme positions cannot
      // overflow a LONG.
      origin = POINT{windowCoordinate(static_cast<long long>(origin.x) + up.x),
                     windowCoordinate(static_cast<long long>(origin.y) + up.y)};
    }
  }
  return origin;
}

// Shifts a child's rectangle by its parent's client origin. The window's own insets play no part,
// because the frame belongs to the window rectangle.
RECT windowRectOnScreen(const Window& w) {
  RECT r = w.rect;
  if ((w.style & WS_CHILD) && !isRoot(w.handle)) {
    if (Window* p = findWindowQuiet(w.parent)) {
      const POINT up = clientOriginOnScreen(*p);
      r = RECT{windowCoordinate(static_cast<long long>(r.left) + up.x),
               windowCoordinate(static_cast<long long>(r.top) + up.y),
               windowCoordinate(static_cast<long long>(r.right) + up.x),
               windowCoordinate(static_cast<long long>(r.bottom) + up.y)};
    }
  }
  return r;
}

// The result starts at (0, 0), in the window's own client coordinates. A window smaller than its
// frame gets an empty client area and not a negative one: width 6 with insets of 4 on both sides
// gives -2, raised to 0.
RECT clientRectOf(const Window& w) {
  const LONG cx = (w.rect.right - w.rect.left) - w.insets.left - w.insets.right;
  const LONG cy = (w.rect.bottom - w.rect.top) - w.insets.top - w.insets.bottom;
  return {0, 0, std::max<LONG>(cx, 0), std::max<LONG>(cy, 0)};
}

// Climbs from the window to its root, and one hidden ancestor is enough to end with false.
// Reaching a root other than the desktop also counts as not visible.
bool visibleChain(const Window& w) {
  for (const Window* up = &w; up; up = findWindowQuiet(up->parent)) {
    if (!(up->style & WS_VISIBLE)) return false;
    if (isRoot(up->handle)) return up->handle == state().desktop;
  }
  return true;
}

namespace {

// The window's procedure form, for messages the system itself sends.
bool formOf(HWND hwnd) {
  Lock lock(state().mutex);
  Window* w = findWindowQuiet(hwnd);
  return w && w->unicode;
}

// The front of the parent's child list is the top of the z-order. The window is removed before its
// new place is sought, so it is never listed twice and cannot be found as its own neighbour.
void moveInZOrder(Window& w, HWND after) {
  Window* parent = findWindowQuiet(w.parent);
  if (!parent) return;
  auto& list = parent->children;
  std::erase(list, w.handle);
  if (after == HWND_TOP || after == HWND_TOPMOST) {
    list.insert(list.begin(), w.handle);
  } else if (after == HWND_BOTTOM) {
    list.push_back(w.handle);
  } else if (after == HWND_NOTOPMOST) {
    // The place is just below the leading topmost windows: with A and B topmost in A, B, C, the
    // window lands between B and C. A handle without a window also ends the search.
    auto it = std::find_if(list.begin(), list.end(), [](HWND h) {
      Window* o = findWindowQuiet(h);
      return !o || !(o->exStyle & WS_EX_TOPMOST);
    });
    list.insert(it, w.handle);
  } else {
    auto it = std::find(list.begin(), list.end(), after);
    // The window goes directly below the given sibling; if that handle is not in the list, it goes
    // to the bottom.
    list.insert(it == list.end() ? list.end() : it + 1, w.handle);
  }
  // The topmost bit changes for these two special values alone; other placements leave it as it
  // was.
  if (after == HWND_TOPMOST) w.exStyle |= WS_EX_TOPMOST;
  if (after == HWND_NOTOPMOST) w.exStyle &= ~WS_EX_TOPMOST;
}

// A window without a known parent, or whose parent lists no children, counts as being on top, as
// there is nothing to move it above.
bool isTopOfZOrder(const Window& w) {
  Window* parent = findWindowQuiet(w.parent);
  return !parent || parent->children.empty() || parent->children.front() == w.handle;
}

}  // namespace

// Limits a coordinate to 2^30 either side of zero before narrowing it, so a value such as
// 2,000,000,000 becomes 1,073,741,824 instead of running on toward the end of LONG.
LONG windowCoordinate(long long v) { return static_cast<LONG>(std::clamp<long long>(v, -(1LL << 30), 1LL << 30)); }

RECT windowRect(long long x, long long y, long long cx, long long cy) {
  const LONG left = windowCoordinate(x), top = windowCoordinate(y);
  // The far edges are measured from the clamped corner, so a position cut off on the negative side
  // keeps its size: x of -2^30 - 500 with cx 100 gives left -2^30 and right -2^30 + 100. At the
  // positive limit the width shrinks instead.
  return RECT{left, top, windowCoordinate(left + cx), windowCoordinate(top + cy)};
}

// Strips requests that change nothing, lets the window amend the rest in WM_WINDOWPOSCHANGING,
// applies the result, and reports it with WM_WINDOWPOSCHANGED. The lock is dropped around the
// calls into the window procedure, which may destroy the window, so it is looked up again
// afterwards and a missing one ends the call with FALSE.
BOOL setWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
  WINDOWPOS pos{};
  bool unicode = false;
  bool wasVisible = false;
  bool topLevel = false;
  RECT oldRect{};
  {
    Lock lock(state().mutex);
    Window* w = findWindow(hwnd);
    if (!w) return FALSE;
    if (isRoot(hwnd)) return SetLastError(ERROR_ACCESS_DENIED), FALSE;
    unicode = w->unicode;
    wasVisible = (w->style & WS_VISIBLE) != 0;
    topLevel = !(w->style & WS_CHILD);
    oldRect = w->rect;
    // Showing a visible window or hiding a hidden one is no change; dropping the flag lets the
    // call reach the early return below and keeps the activation steps at the end from running for
    // it.
    if ((flags & SWP_SHOWWINDOW) && wasVisible) flags &= ~SWP_SHOWWINDOW;
    if ((flags & SWP_HIDEWINDOW) && !wasVisible) flags &= ~SWP_HIDEWINDOW;
    // Only HWND_TOP can be dropped like this. HWND_TOPMOST and HWND_NOTOPMOST must go through even
    // for the first window, because they also change its topmost bit.
    if (!(flags & SWP_NOZORDER) && isTopOfZOrder(*w) && (after == HWND_TOP)) flags |= SWP_NOZORDER;
    if (!(flags & SWP_NOMOVE) && x == oldRect.left && y == oldRect.top) flags |= SWP_NOMOVE;
    if (!(flags & SWP_NOSIZE) && cx == oldRect.right - oldRect.left && cy == oldRect.bottom - oldRect.top) {
      flags |= SWP_NOSIZE;
    }
  }
  pos.hwnd = hwnd;
  pos.hwndInsertAfter = after;
  // Parts that do not change are filled with the current values, so handlers see the real geometry
  // and not the unused arguments, such as the zeros from BringWindowToTop.
  pos.x = (flags & SWP_NOMOVE) ? oldRect.left : x;
  pos.y = (flags & SWP_NOMOVE) ? oldRect.top : y;
  pos.cx = (flags & SWP_NOSIZE) ? oldRect.right - oldRect.left : std::max(cx, 0);
  pos.cy = (flags & SWP_NOSIZE) ? oldRect.bottom - oldRect.top : std::max(cy, 0);
  pos.flags = flags;
  const UINT changes = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER;
  // SWP_FRAMECHANGED keeps the call going even with an unchanged rectangle, since the client area
  // has to be worked out anew.
  if ((flags & changes) == changes && !(flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW | SWP_FRAMECHANGED))) {
    // Nothing changes; an activation may still be asked for.
    if (topLevel && !(flags & SWP_NOACTIVATE)) activateWindow(hwnd, WA_ACTIVE);
    return TRUE;
  }
  if (!(flags & SWP_NOSENDCHANGING)) {
    // The handler gets a pointer to pos and may rewrite it, so from here on pos and pos.flags
    // decide, not the arguments.
    callProc(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos), unicode);
  }
  bool resized = false;
  {
    Lock lock(state().mutex);
    Window* w = findWindowQuiet(hwnd);
    if (!w) return FALSE;
    const long long oldWidth = static_cast<long long>(w->rect.right) - w->rect.left;
    const long long oldHeight = static_cast<long long>(w->rect.bottom) - w->rect.top;
    // Unchanged parts come from the window's present rectangle and not from pos, as the handler
    // may have moved or resized the window in a nested call. The size is raised to zero again
    // because the handler may have written a negative one.
    const RECT r =
        windowRect((pos.flags & SWP_NOMOVE) ? w->rect.left : pos.x, (pos.flags & SWP_NOMOVE) ? w->rect.top : pos.y,
                   (pos.flags & SWP_NOSIZE) ? oldWidth : std::max(pos.cx, 0),
                   (pos.flags & SWP_NOSIZE) ? oldHeight : std::max(pos.cy, 0));
    // Compared after clamping, so this reflects the size the window really gets. A pure move
    // leaves it false.
    resized =
        static_cast<long long>(r.right) - r.left != oldWidth || static_cast<long long>(r.bottom) - r.top != oldHeight;
    w->rect = r;
    if (!(pos.flags & SWP_NOZORDER)) moveInZOrder(*w, pos.hwndInsertAfter);
    if (pos.flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    if (pos.flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
  }
  // Has to follow the store of the new rectangle and style, which the client area depends on. A
  // pure move keeps the size and skips it.
  if (resized || (pos.flags & SWP_FRAMECHANGED)) recalcClient(hwnd, unicode);
  {
    Lock lock(state().mutex);
    Window* w = findWindowQuiet(hwnd);
    if (!w) return FALSE;
    const bool nowVisible = (w->style & WS_VISIBLE) != 0;
    // Moving or reordering alone does not invalidate the window; a new size or becoming visible
    // does, unless SWP_NOREDRAW is given.
    if (!(pos.flags & SWP_NOREDRAW) && nowVisible && (resized || (pos.flags & SWP_SHOWWINDOW))) {
      invalidateWhole(*w, true);
    }
    // A hidden window has nothing to paint, so its pending update area is dropped.
    if (!nowVisible) w->update.clear();
  }
  callProc(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos), unicode);
  presentNotify(ZUN_PRESENT_PLACED, hwnd);
  // Activation waits until the window is visible, placed and informed, so its activation handlers
  // see the final state.
  if (topLevel && (pos.flags & SWP_SHOWWINDOW) && !(pos.flags & SWP_NOACTIVATE)) activateWindow(hwnd, WA_ACTIVE);
  if (pos.flags & SWP_HIDEWINDOW) {
    bool wasActive = false;
    {
      Lock lock(state().mutex);
      Window* w = findWindowQuiet(hwnd);
      if (w && w->queue) {
        wasActive = w->queue->in->active == hwnd;
        // Focus cannot stay in a hidden window.
        HWND focus = w->queue->in->focus;
        // Climbs from the focus window through its child levels to find out whether the focus lies
        // in the hidden window or below it. The climb ends at the first window that is not a
        // child.
        while (focus && focus != hwnd) {
          Window* f = findWindowQuiet(focus);
          focus = (f && (f->style & WS_CHILD)) ? f->parent : nullptr;
        }
        // If the hidden window was active, the focus is left alone here, because activateWindow
        // below moves the activation on and sends the messages that go with it.
        if (focus == hwnd && !wasActive) w->queue->in->focus = nullptr;
      }
    }
    if (wasActive) activateWindow(nullptr, WA_INACTIVE);
  }
  return TRUE;
}

}  // namespace zun::user

using namespace zun::user;

W32API BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
  if (!lpRect) return SetLastError(ERROR_NOACCESS), FALSE;
  Lock lock(state().mutex);
  Window* w = findWindowQuiet(hWnd);
  if (!w) {
    // A handle not found in this state is passed on to remoteRects, with the lock released first
    // so that it is not held during that call.
    lock.unlock();
    return remoteRects(hWnd, lpRect, nullptr);
  }
  *lpRect = isRoot(hWnd) ? w->rect : clientRectOf(*w);
  return TRUE;
}

W32API BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
  if (!lpRect) return SetLastError(ERROR_NOACCESS), FALSE;
  Lock lock(state().mutex);
  Window* w = findWindowQuiet(hWnd);
  if (!w) {
    lock.unlock();
    // Same route as in GetClientRect, with the other output pointer set, which selects the window
    // rectangle.
    return remoteRects(hWnd, nullptr, lpRect);
  }
  *lpRect = windowRectOnScreen(*w);
  return TRUE;
}

W32API BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
  if (!lpPoint) return FALSE;
  Lock lock(state().mutex);
  Window* w = findWindow(hWnd);
  if (!w) return FALSE;
  // For a root window the origin is (0, 0), so the point comes back unchanged.
  const POINT origin = clientOriginOnScreen(*w);
  lpPoint->x += origin.x;
  lpPoint->y += origin.y;
  return TRUE;
}

W32API BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
  if (!lpPoint) return FALSE;
  Lock lock(state().mutex);
  Window* w = findWindow(hWnd);
  if (!w) return FALSE;
  const POINT origin = clientOriginOnScreen(*w);
  lpPoint->x -= origin.x;
  lpPoint->y -= origin.y;
  return TRUE;
}

// Shifts the points by the distance between the two client origins; a null handle means the
// screen, whose origin is (0, 0). From origin (104, 74) to origin (14, 24) the shift is (90, 50),
// so (5, 5) becomes (95, 55).
W32API int WINAPI MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints) {
  Lock lock(state().mutex);
  POINT from{0, 0};
  POINT to{0, 0};
  if (hWndFrom) {
    Window* w = findWindow(hWndFrom);
    if (!w) return 0;
    from = clientOriginOnScreen(*w);
  }
  if (hWndTo) {
    Window* w = findWindow(hWndTo);
    if (!w) return 0;
    to = clientOriginOnScreen(*w);
  }
  const LONG dx = from.x - to.x;  // origins within 2^30: the difference fits
  const LONG dy = from.y - to.y;
  auto moved = [](LONG v, LONG d) {
    // The points come from the caller and may hold any value, so the sum is formed in 64 bits and
    // limited to the LONG range instead of wrapping.
    return static_cast<LONG>(std::clamp<long long>(static_cast<long long>(v) + d, INT32_MIN, INT32_MAX));
  };
  for (UINT i = 0; lpPoints && i < cPoints; ++i) {
    lpPoints[i].x = moved(lpPoints[i].x, dx);
    lpPoints[i].y = moved(lpPoints[i].y, dy);
  }
  // Zero is also a valid result, when both origins coincide. Clearing the last error lets the
  // caller tell that from a failed lookup.
  SetLastError(0);
  // Each half holds the low 16 bits of a shift, so -1 appears as 0xFFFF and larger shifts are cut
  // off. The points themselves got the full shift.
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

W32API BOOL WINAPI AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL bMenu, DWORD dwExStyle) {
  if (!lpRect) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  // Scroll bars are left out, as on Windows, where the caller has to add their size. With insets
  // of 4 and a top of 24, a client rectangle of (0, 0, 100, 100) grows to (-4, -24, 104, 104).
  const RECT insets = frameInsets(dwStyle & ~(WS_VSCROLL | WS_HSCROLL), dwExStyle, bMenu != FALSE);
  lpRect->left -= insets.left;
  lpRect->top -= insets.top;
  lpRect->right += insets.right;
  lpRect->bottom += insets.bottom;
  return TRUE;
}

W32API BOOL WINAPI AdjustWindowRect(LPRECT lpRect, DWORD dwStyle, BOOL bMenu) {
  return AdjustWindowRectEx(lpRect, dwStyle, bMenu, 0);
}

namespace {

// The deepest visible, enabled window under the screen point among hwnd's
// children, or hwnd itself.
HWND deepestAt(HWND hwnd, POINT screen) {
  Window* w = findWindowQuiet(hwnd);
  if (!w) return nullptr;
  // Children are clipped to the client area: over the frame, the scroll
  // bars or the menu row the point is this window's.
  if (!isRoot(hwnd)) {
    const POINT origin = clientOriginOnScreen(*w);
    RECT client = clientRectOf(*w);
    // The client rectangle starts at (0, 0), so it is moved to its place on the screen before the
    // test against a screen point.
    OffsetRect(&client, origin.x, origin.y);
    if (!PtInRect(&client, screen)) return hwnd;
  }
  for (HWND c : w->children) {
    Window* child = findWindowQuiet(c);
    // Hidden and disabled windows let the point through to what lies below.
    if (!child || !(child->style & WS_VISIBLE) || (child->style & WS_DISABLED)) continue;
    const RECT r = windowRectOnScreen(*child);
    // Children are listed from top to bottom, so the first hit covers the ones behind it and the
    // search never returns to them.
    if (PtInRect(&r, screen)) return deepestAt(c, screen);
  }
  return hwnd;
}

}  // namespace

W32API HWND WINAPI WindowFromPoint(POINT Point) {
  Lock lock(state().mutex);
  HWND found = deepestAt(state().desktop, Point);
  // Ending at the desktop means that no other window lies under the point, which is reported as
  // null.
  return found == state().desktop ? nullptr : found;
}

// Looks at direct children alone and, unlike deepestAt, also returns hidden and disabled ones. The
// point is in the parent's client coordinates: outside that area the result is null, and inside it
// but over no child it is the parent itself.
W32API HWND WINAPI ChildWindowFromPoint(HWND hWndParent, POINT Point) {
  Lock lock(state().mutex);
  Window* w = findWindow(hWndParent);
  if (!w) return nullptr;
  const RECT client = clientRectOf(*w);
  if (!PtInRect(&client, Point)) return nullptr;
  const POINT origin = clientOriginOnScreen(*w);
  const POINT screen{Point.x + origin.x, Point.y + origin.y};
  for (HWND c : w->children) {
    Window* child = findWindowQuiet(c);
    if (!child) continue;
    const RECT r = windowRectOnScreen(*child);
    if (PtInRect(&r, screen)) return c;
  }
  return hWndParent;
}

W32API BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
  return setWindowPos(hWnd, hWndInsertAfter, X, Y, cx, cy, uFlags);
}

W32API BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
  // An empty answer from remoteMove counts as failure.
  if (foreignHandleBlock(hWnd)) return remoteMove(hWnd, X, Y, nWidth, nHeight, bRepaint != FALSE).value_or(FALSE);
  // The null passed as the window to insert after equals HWND_TOP, and SWP_NOZORDER is what keeps
  // it from raising the window.
  return setWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight,
                      SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0u : static_cast<UINT>(SWP_NOREDRAW)));
}

W32API BOOL WINAPI BringWindowToTop(HWND hWnd) {
  return setWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

namespace {

// The batch behind an HDWP handle. It lives on the heap from BeginDeferWindowPos until
// EndDeferWindowPos frees it, or until a DeferWindowPos with an invalid window does so.
struct DeferredPositions {
  struct Entry {
    HWND hwnd, after;
    int x, y, cx, cy;
    UINT flags;
  };
  std::vector<Entry> entries;
};

}  // namespace

W32API HDWP WINAPI BeginDeferWindowPos(int nNumWindows) {
  if (nNumWindows < 0) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  auto* d = new DeferredPositions;
  // The count is just a hint for the allocation; more windows than announced may be added.
  d->entries.reserve(static_cast<size_t>(nNumWindows));
  return reinterpret_cast<HDWP>(d);
}

W32API HDWP WINAPI DeferWindowPos(HDWP hWinPosInfo, HWND hWnd, HWND hWndInsertAfter, int x, int y, int cx, int cy,
                                  UINT uFlags) {
  auto* d = reinterpret_cast<DeferredPositions*>(hWinPosInfo);
  if (!d) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  // After this failure the old handle points to freed memory, so the caller must go on with the
  // returned null and must not pass the old one to EndDeferWindowPos.
  if (!IsWindow(hWnd)) {
    // As on Windows, a failed DeferWindowPos ends the whole batch.
    delete d;
    return SetLastError(ERROR_INVALID_WINDOW_HANDLE), nullptr;
  }
  d->entries.push_back({hWnd, hWndInsertAfter, x, y, cx, cy, uFlags});
  return hWinPosInfo;
}

W32API BOOL WINAPI EndDeferWindowPos(HDWP hWinPosInfo) {
  auto* d = reinterpret_cast<DeferredPositions*>(hWinPosInfo);
  if (!d) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  BOOL ok = TRUE;
  // The entries are applied one by one in the order they were added. A failing one turns the
  // result to FALSE, but those after it are still carried out.
  for (const auto& e : d->entries) {
    if (!setWindowPos(e.hwnd, e.after, e.x, e.y, e.cx, e.cy, e.flags)) ok = FALSE;
  }
  delete d;
  return ok;
}

// Turns the show command into a state change and a set of flags, and leaves the placing, showing
// and activating to setWindowPos. The result tells whether the window was visible before, not
// whether the call succeeded.
W32API BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
  DWORD style = 0;
  RECT restore{};
  RECT rect{};
  {
    Lock lock(state().mutex);
    Window* w = findWindow(hWnd);
    if (!w) return FALSE;
    style = w->style;
    restore = w->restore;
    rect = w->rect;
  }
  const bool wasVisible = (style & WS_VISIBLE) != 0;
  const bool child = (style & WS_CHILD) != 0;
  const bool unicode = formOf(hWnd);
  const bool show = nCmdShow != SW_HIDE;
  // Sent before the style changes, and just when the visibility is about to change.
  if (show != wasVisible) callProc(hWnd, WM_SHOWWINDOW, show, 0, unicode);
  UINT flags = show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW;
  flags |= SWP_NOZORDER | SWP_NOSIZE | SWP_NOMOVE;
  // Child windows are never activated by being shown, and these commands ask for a change without
  // activation.
  const bool noActivate = child || nCmdShow == SW_SHOWNA || nCmdShow == SW_SHOWNOACTIVATE ||
                          nCmdShow == SW_SHOWMINNOACTIVE || nCmdShow == SW_HIDE || nCmdShow == SW_MINIMIZE;
  if (noActivate) flags |= SWP_NOACTIVATE;
  RECT target = rect;
  DWORD newState = style & ~(WS_MINIMIZE | WS_MAXIMIZE);
  // Stays -1 for commands that do not change the minimised, maximised or normal state.
  int sizeKind = -1;
  switch (nCmdShow) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
      newState |= WS_MINIMIZE;
      // Minimised windows lie off the screen, as with a task bar.
      target = {-32000, -32000, -32000 + GetSystemMetrics(SM_CXMINIMIZED), -32000 + GetSystemMetrics(SM_CYMINIMIZED)};
      sizeKind = SIZE_MINIMIZED;
      break;
    case SW_SHOWMAXIMIZED: {
      newState |= WS_MAXIMIZE;
      const int frame = GetSystemMetrics(SM_CXFRAME);
      // The frame is pushed past the screen's edges. With a frame of 4 on a 1920 by 1080 screen
      // this gives left and top -4, right 1924 and bottom 1080 - 30 + 4 = 1054.
      target = {-frame, -frame, GetSystemMetrics(SM_CXSCREEN) + frame, GetSystemMetrics(SM_CYSCREEN) - 30 + frame};
      sizeKind = SIZE_MAXIMIZED;
      break;
    }
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
      // A window in its normal state has nothing to restore; it is just shown where it is.
      if (style & (WS_MINIMIZE | WS_MAXIMIZE)) {
        target = restore;
        sizeKind = SIZE_RESTORED;
      }
      break;
    default:
      newState = style;
      break;
  }
  // The test includes zero because SIZE_RESTORED is 0.
  if (sizeKind >= 0) {
    {
      Lock lock(state().mutex);
      Window* w = findWindowQuiet(hWnd);
      if (!w) return wasVisible;
      // The rectangle is saved only when leaving the normal state. Going from minimised to
      // maximised must not overwrite it, or a later restore would bring back the off-screen
      // position.
      if (!(style & (WS_MINIMIZE | WS_MAXIMIZE))) w->restore = w->rect;
      // Just the two state bits are taken over, since the WM_SHOWWINDOW handler may have changed
      // other style bits after style was read.
      w->style = (w->style & ~(WS_MINIMIZE | WS_MAXIMIZE)) | (newState & (WS_MINIMIZE | WS_MAXIMIZE));
    }
    // The new state has its own rectangle, so moving and sizing are allowed again and the frame is
    // recomputed even if the size happens to match.
    flags &= ~(SWP_NOSIZE | SWP_NOMOVE);
    flags |= SWP_FRAMECHANGED;
  }
  setWindowPos(hWnd, HWND_TOP, target.left, target.top, target.right - target.left, target.bottom - target.top, flags);
  return wasVisible;
}

W32API BOOL WINAPI IsWindowVisible(HWND hWnd) {
  Lock lock(state().mutex);
  Window* w = findWindowQuiet(hWnd);
  // Visible here means the whole chain up to the desktop: a window with WS_VISIBLE set inside a
  // hidden parent gives FALSE.
  return w && visibleChain(*w);
}

W32API BOOL WINAPI IsIconic(HWND hWnd) {
  Lock lock(state().mutex);
  Window* w = findWindowQuiet(hWnd);
  return w && (w->style & WS_MINIMIZE);
}

W32API BOOL WINAPI IsZoomed(HWND hWnd) {
  Lock lock(state().mutex);
  Window* w = findWindowQuiet(hWnd);
  return w && (w->style & WS_MAXIMIZE);
}

// The result tells whether the window was disabled before, so FALSE can mean that it was enabled
// as well as that the handle was invalid.
W32API BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable) {
  bool wasDisabled = false;
  bool unicode = false;
  bool loseFocus = false;
  {
    Lock lock(state().mutex);
    Window* w = findWindow(hWnd);
    if (!w) return FALSE;
    wasDisabled = (w->style & WS_DISABLED) != 0;
    unicode = w->unicode;
    // The window is already in the wanted state, so no style changes and no WM_ENABLE is sent.
    if (wasDisabled == !bEnable) return wasDisabled;
    if (bEnable) {
      w->style &= ~WS_DISABLED;
    } else {
      w->style |= WS_DISABLED;
      loseFocus = w->queue && w->queue->in->focus == hWnd;
    }
  }
  // A disabled window keeps no focus.
  if (loseFocus) SetFocus(nullptr);
  // Sent once the style is changed and the lock released, so a handler that calls IsWindowEnabled
  // sees the new state.
  callProc(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0, unicode);
  return wasDisabled;
}

W32API BOOL WINAPI IsWindowEnabled(HWND hWnd) {
  Lock lock(state().mutex);
  Window* w = findWindowQuiet(hWnd);
  return w && !(w->style & WS_DISABLED);
}
