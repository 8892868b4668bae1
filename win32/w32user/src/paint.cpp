// Update regions and painting. WM_PAINT is generated while a visible
// window's update region is not empty; BeginPaint hands out the window's DC
// clipped to the update region.
#include "internal.h"

namespace zun::user {

// Takes no lock itself. The queue is woken because WM_PAINT is not posted: the window's thread has
// to look at the update region again.
void invalidateWhole(Window& w, bool erase) {
  w.update.add(clientRectOf(w));
  if (erase) w.erase = true;
  if (w.queue) wakeQueue(*w.queue);
}

namespace {

void invalidate(Window& w, const RECT* rect, bool erase) {
  const RECT client = clientRectOf(w);
  if (rect) {
    // The caller's rectangle is cut to the client area, so nothing outside it enters the region. A
    // null rectangle means the whole client area.
    w.update.add(rectIntersection(*rect, client));
  } else {
    w.update.add(client);
  }
  // The flag is raised but not lowered here: a later call without erase does not cancel an erase
  // that is still pending.
  if (erase) w.erase = true;
  if (w.queue) wakeQueue(*w.queue);
}

void validate(Window& w, const RECT* rect) {
  if (rect) {
    w.update.subtract(*rect);
  } else {
    w.update.clear();
  }
  // After validating a part, the erase stays pending for what is left. It lapses once nothing
  // remains to paint.
  if (w.update.empty()) w.erase = false;
}

void invalidateTree(Window& w, const RECT* rect, bool erase, bool children) {
  invalidate(w, rect, erase);
  if (!children) return;
  // The rectangle is in the parent's client coordinates and is not passed down: the descendants
  // are invalidated whole.
  for (HWND c : w.children) {
    Window* child = findWindowQuiet(c);
    if (child) invalidateTree(*child, nullptr, erase, true);
  }
}

}  // namespace

}  // namespace zun::user

using namespace zun::user;

W32API BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
  Lock lock(state().mutex);
  if (!hWnd) {
    // Every top-level window, as when the whole screen is repainted.
    for (auto& [h, w] : state().windows) {
      // The desktop root and child windows are left out, and lpRect is ignored in this case.
      if (!isRoot(h) && !(w->style & WS_CHILD)) invalidate(*w, nullptr, bErase != FALSE);
    }
    return TRUE;
  }
  Window* w = findWindow(hWnd);
  if (!w) return FALSE;
  invalidate(*w, lpRect, bErase != FALSE);
  return TRUE;
}

W32API BOOL WINAPI ValidateRect(HWND hWnd, const RECT* lpRect) {
  Lock lock(state().mutex);
  Window* w = findWindow(hWnd);
  if (!w) return FALSE;
  validate(*w, lpRect);
  return TRUE;
}

W32API BOOL WINAPI GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase) {
  bool sendErase = false;
  bool nonEmpty = false;
  {
    Lock lock(state().mutex);
    Window* w = findWindow(hWnd);
    if (!w) return FALSE;
    // Read without changing the region, so WM_PAINT stays due after this call.
    if (lpRect) *lpRect = w->update.bounds();
    nonEmpty = !w->update.empty();
    sendErase = bErase && nonEmpty && w->erase;
    // Cleared before the message goes out, so that a following BeginPaint does not erase a second
    // time.
    if (sendErase) w->erase = false;
  }
  // The window procedure runs after the lock's scope has ended, as it may call back into this
  // layer.
  if (sendErase) {
    HDC dc = windowDC(hWnd);
    callProc(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0, false);
    if (dc) releaseWindowDC(hWnd, dc);
  }
  return nonEmpty;
}

W32API BOOL WINAPI UpdateWindow(HWND hWnd) {
  bool due = false;
  bool unicode = false;
  {
    Lock lock(state().mutex);
    Window* w = findWindow(hWnd);
    if (!w) return FALSE;
    due = !w->update.empty() && visibleChain(*w);
    unicode = w->unicode;
  }
  // Calls the procedure directly, past the message queue, so the painting is finished on return.
  // With nothing to paint or a hidden window in the chain, no message is sent and the result is
  // still TRUE.
  if (due) callProc(hWnd, WM_PAINT, 0, 0, unicode);
  return TRUE;
}

W32API BOOL WINAPI RedrawWindow(HWND hWnd, const RECT* lprcUpdate, HRGN, UINT flags) {
  {
    Lock lock(state().mutex);
    Window* w = findWindow(hWnd ? hWnd : state().desktop);
    if (!w) return FALSE;
    const bool children = (flags & RDW_ALLCHILDREN) != 0;
    // When both flags are given, the validation comes second and takes its rectangle out of what
    // was just added.
    if (flags & RDW_INVALIDATE) invalidateTree(*w, lprcUpdate, (flags & RDW_ERASE) != 0, children);
    if (flags & RDW_VALIDATE) validate(*w, lprcUpdate);
  }
  if (flags & RDW_UPDATENOW) UpdateWindow(hWnd);
  return TRUE;
}

W32API HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
  if (!lpPaint) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  *lpPaint = PAINTSTRUCT{};
  bool erase = false;
  bool unicode = false;
  std::vector<RECT> parts;
  {
    Lock lock(state().mutex);
    Window* w = findWindow(hWnd);
    if (!w) return nullptr;
    // The bounding box can cover more than is due: bands at rows 0 to 10 and 90 to 100 give
    // rcPaint rows 0 to 100, while the clip region made from parts leaves rows 10 to 90 alone.
    lpPaint->rcPaint = rectIntersection(w->update.bounds(), clientRectOf(*w));
    for (const RECT& r : w->update.rects()) parts.push_back(rectIntersection(r, clientRectOf(*w)));
    erase = w->erase;
    unicode = w->unicode;
    // The region is emptied before the painting starts. Whatever is invalidated from here on forms
    // a new region and leads to another WM_PAINT, and a procedure that draws nothing is not called
    // again for the same area.
    w->update.clear();
    w->erase = false;
  }
  // Paired with the call in EndPaint; a BeginPaint without its EndPaint leaves the caret hidden.
  hideCaretForPaint(hWnd, true);
  HDC dc = windowDC(hWnd);
  if (dc) {
    // Clipped to the update region itself (the band a scroll uncovered is
    // not its bounding box), so that painting keeps what lies outside it.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    for (const RECT& r : parts) {
      if (rectEmpty(r)) continue;
      HRGN part = CreateRectRgnIndirect(&r);
      CombineRgn(region, region, part, RGN_OR);
      DeleteObject(part);
    }
    // With no parts the region is empty and nothing can be drawn. The DC takes a copy, so the
    // region can be deleted at once.
    SelectClipRgn(dc, region);
    DeleteObject(region);
  }
  // fErase tells the procedure that the background still needs erasing.
  lpPaint->fErase =
      erase ? (callProc(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0, unicode) == 0) : FALSE;
  lpPaint->hdc = dc;
  return dc;
}

W32API BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint) {
  if (!IsWindow(hWnd) || !lpPaint) return FALSE;
  // The DC from BeginPaint is given back here and must not be used afterwards.
  if (lpPaint->hdc) releaseWindowDC(hWnd, lpPaint->hdc);
  hideCaretForPaint(hWnd, false);
  return TRUE;
}
