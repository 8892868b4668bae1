// Mouse input from the test API: hit-tested to the window under the point
// (or the capture window), activation by a click, and double clicks for
// windows of CS_DBLCLKS classes.
#include <cstdlib>

#include "internal.h"

namespace zun::user {

namespace {

constexpr DWORD kDoubleClickTime = 500;

// The last press that can still become the first half of a double click. The point is in screen
// coordinates; a null hwnd matches no window, so a reset record starts afresh.
struct LastClick {
  HWND hwnd = nullptr;
  UINT msg = 0;
  POINT pt{};
  DWORD time = 0;
};

LastClick lastClick;  // guarded by the state lock

bool isButtonDown(UINT msg) { return msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN; }

// Gives -1 for moves and anything else without a button, which callers test with key >= 0.
int buttonKey(UINT msg) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      return VK_LBUTTON;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      return VK_RBUTTON;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      return VK_MBUTTON;
    default:
      return -1;
  }
}

WPARAM mouseKeys(const BYTE* keys) {
  WPARAM wp = 0;
  if (keys[VK_LBUTTON] & 0x80) wp |= MK_LBUTTON;
  if (keys[VK_RBUTTON] & 0x80) wp |= MK_RBUTTON;
  if (keys[VK_MBUTTON] & 0x80) wp |= MK_MBUTTON;
  if (keys[VK_SHIFT] & 0x80) wp |= MK_SHIFT;
  if (keys[VK_CONTROL] & 0x80) wp |= MK_CONTROL;
  return wp;
}

// The double click that a press makes, if it is one.
UINT withDoubleClick(HWND hwnd, UINT msg, POINT pt, DWORD now) {
  // Releases and moves pass through without touching lastClick; otherwise the release between two
  // presses would break every double click. The caller holds the state lock.
  if (!isButtonDown(msg)) return msg;
  // The unsigned difference stays right when the tick count wraps around. The metric is the full
  // width of the zone, so the second press may lie 4 / 2 = 2 pixels away on either side.
  const bool again = lastClick.hwnd == hwnd && lastClick.msg == msg && now - lastClick.time <= kDoubleClickTime &&
                     std::abs(pt.x - lastClick.pt.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                     std::abs(pt.y - lastClick.pt.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
  Window* w = findWindowQuiet(hwnd);
  if (again && w && (w->cls->style & CS_DBLCLKS)) {
    // Forgetting the pair makes a third quick press a plain one, so four presses give down,
    // double, down, double.
    lastClick = {};
    return msg + 2;  // WM_xBUTTONDBLCLK
  }
  lastClick = {hwnd, msg, pt, now};
  return msg;
}

}  // namespace

}  // namespace zun::user

using namespace zun::user;

W32API BOOL ZunTestMouse(UINT msg, int x, int y) {
  if (msg < WM_MOUSEFIRST || msg > WM_MBUTTONUP) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  const POINT pt{x, y};
  HWND target = nullptr;
  bool captured = false;
  {
    State& s = state();
    Lock lock(s.mutex);
    s.cursor = pt;
    if (const int key = buttonKey(msg); key >= 0) applyKeyToState(s.asyncKeys, key, isButtonDown(msg));
    Window* fg = findWindowQuiet(s.foreground);
    // Capture is taken from the queue of the foreground window. It skips the hit test below and
    // leaves hit at HTCLIENT.
    if (fg && fg->queue && fg->queue->in->capture) {
      target = fg->queue->in->capture;
      captured = true;
    }
  }
  if (!target) target = WindowFromPoint(pt);
  if (!target) return TRUE;
  LRESULT hit = HTCLIENT;
  while (!captured && target) {
    // Sent without the state lock, since the window procedure may call back into functions that
    // take it.
    hit = sendMessage(target, WM_NCHITTEST, 0, MAKELONG(x, y), false, 0, INFINITE, nullptr);
    if (hit != HTTRANSPARENT) break;
    // A transparent window (a group box) leaves the point to its parent.
    Lock lock(state().mutex);
    Window* w = findWindowQuiet(target);
    target = (w && (w->style & WS_CHILD)) ? w->parent : nullptr;
  }
  // Reached when a transparent window has no parent to pass the point to. TRUE means that the
  // input was accepted, not that a window received it.
  if (!target) return TRUE;
  HWND top = nullptr;
  bool activate = false;
  {
    Lock lock(state().mutex);
    top = topLevelOf(target);
    activate = isButtonDown(msg) && top != state().foreground;
  }
  if (activate) {
    const LRESULT answer = sendMessage(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                                       MAKELONG(static_cast<WORD>(hit), msg), false, 0, INFINITE, nullptr);
    if (answer == MA_ACTIVATE || answer == MA_ACTIVATEANDEAT) activateWindow(top, WA_CLICKACTIVE);
    // The two "eat" answers drop the click, with or without activation, but the cursor and key
    // state set above remain.
    if (answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT) return TRUE;
  }
  State& s = state();
  Lock lock(s.mutex);
  // Looked up again because the window may have been destroyed while it handled the messages sent
  // above.
  Window* w = findWindowQuiet(target);
  if (!w || !w->queue) return TRUE;
  const DWORD now = tickCount();
  QueuedMessage m;
  // Client messages get client coordinates: x 110 with the origin at 100 gives 10. Outside, the
  // message is shifted to its non-client twin, WM_LBUTTONDOWN 0x201 to 0xA1, and no double click
  // is formed.
  if (hit == HTCLIENT || captured) {
    const POINT origin = clientOriginOnScreen(*w);
    const UINT kind = withDoubleClick(target, msg, pt, now);
    m.msg = {target, kind, mouseKeys(s.asyncKeys), MAKELONG(x - origin.x, y - origin.y), now, pt};
  } else {
    // Outside the client area: the non-client form, with screen coordinates.
    m.msg = {target, msg - WM_MOUSEMOVE + WM_NCMOUSEMOVE, static_cast<WPARAM>(hit), MAKELONG(x, y), now, pt};
  }
  if (const int key = buttonKey(msg); key >= 0) {
    m.keyVk = key;
    m.keyDown = isButtonDown(msg);
  }
  w->queue->input.push_back(m);
  wakeQueue(*w->queue);
  return TRUE;
}
