// The caret, one per thread: made hidden, shown and hidden by counts,
// hidden while its window paints, gone with its window.
#include "internal.h"
#include "w32user/presentation.h"
#include "w32gdi/objects.h"

namespace zun::user {

namespace {

// One value for all threads, unlike the caret itself.
UINT blinkTime = 530;  // guarded by the state lock

}  // namespace

// Takes no lock itself, whereas the other functions here touch the caret under the state lock. A
// caret that belongs to another window is left alone.
void caretWindowGone(Queue& q, HWND hwnd) {
  if (q.in->caret.owner == hwnd) q.in->caret = Caret{};
}

void hideCaretForPaint(HWND hwnd, bool hide) {
  Lock lock(state().mutex);
  Window* w = findWindowQuiet(hwnd);
  if (!w || !w->queue || w->queue->in->caret.owner != hwnd) return;
  // Uses the same count as HideCaret and ShowCaret, so painting cannot reveal a caret that the
  // program has hidden. There is no lower limit here: each call with hide needs exactly one
  // without.
  w->queue->in->caret.hideCount += hide ? 1 : -1;
}

}  // namespace zun::user

using namespace zun::user;

W32API BOOL WINAPI CreateCaret(HWND hWnd, HBITMAP hBitmap, int nWidth, int nHeight) {
  Lock lock(state().mutex);
  Window* w = findWindow(hWnd);
  if (!w) return FALSE;
  auto q = currentQueueLocked();
  // Only the thread that owns the window may give it a caret, as the caret is kept with that
  // thread's queue.
  if (w->queue != q) return SetLastError(ERROR_ACCESS_DENIED), FALSE;
  Caret c;
  c.owner = hWnd;
  // No bitmap gives kind 0, the special handle value 1 gives kind 1, and a real bitmap gives kind
  // 2. Only the last is kept as a handle.
  c.kind = !hBitmap ? 0 : (hBitmap == reinterpret_cast<HBITMAP>(static_cast<ULONG_PTR>(1)) ? 1 : 2);
  c.bitmap = c.kind == 2 ? hBitmap : nullptr;
  // A zero width or height means the system's border size, so 0 by 16 gives a thin bar 16 high.
  c.size = {nWidth ? nWidth : GetSystemMetrics(SM_CXBORDER), nHeight ? nHeight : GetSystemMetrics(SM_CYBORDER)};
  if (c.kind == 2) {
    // A bitmap caret has the bitmap's size.
    BITMAP bm{};
    // The state lock is not held during the call into GDI. If the call fails, the size worked out
    // above stays.
    lock.unlock();
    if (GetObjectA(hBitmap, sizeof bm, &bm) == sizeof bm) c.size = {bm.bmWidth, bm.bmHeight};
    lock.lock();
  }
  // Replaces any caret the thread had, its position and hide count included.
  q->in->caret = c;
  return TRUE;
}

W32API BOOL WINAPI DestroyCaret(void) {
  Lock lock(state().mutex);
  auto q = currentQueueLocked();
  if (!q->in->caret.owner) return SetLastError(ERROR_ACCESS_DENIED), FALSE;
  q->in->caret = Caret{};
  return TRUE;
}

W32API BOOL WINAPI SetCaretPos(int X, int Y) {
  Lock lock(state().mutex);
  auto q = currentQueueLocked();
  if (!q->in->caret.owner) return SetLastError(ERROR_ACCESS_DENIED), FALSE;
  q->in->caret.pos = {X, Y};
  presentNotify(ZUN_PRESENT_CARET, q->in->caret.owner);
  return TRUE;
}

W32API BOOL WINAPI GetCaretPos(LPPOINT lpPoint) {
  if (!lpPoint) return SetLastError(ERROR_NOACCESS), FALSE;
  Lock lock(state().mutex);
  auto q = currentQueueLocked();
  if (!q->in->caret.owner) return SetLastError(ERROR_ACCESS_DENIED), FALSE;
  *lpPoint = q->in->caret.pos;
  return TRUE;
}

W32API BOOL WINAPI ShowCaret(HWND hWnd) {
  Lock lock(state().mutex);
  auto q = currentQueueLocked();
  Caret& c = q->in->caret;
  // A null window means whichever window owns the caret; any other window is refused.
  if (!c.owner || (hWnd && hWnd != c.owner)) return SetLastError(ERROR_ACCESS_DENIED), FALSE;
  // Showing more often than hiding does nothing more.
  if (c.hideCount > 0) --c.hideCount;
  presentNotify(ZUN_PRESENT_CARET, c.owner);
  return TRUE;
}

W32API BOOL WINAPI HideCaret(HWND hWnd) {
  Lock lock(state().mutex);
  auto q = currentQueueLocked();
  Caret& c = q->in->caret;
  if (!c.owner || (hWnd && hWnd != c.owner)) return SetLastError(ERROR_ACCESS_DENIED), FALSE;
  // Hides add up: after two calls the count has to come down twice before the caret shows.
  ++c.hideCount;
  presentNotify(ZUN_PRESENT_CARET, c.owner);
  return TRUE;
}

W32API UINT WINAPI GetCaretBlinkTime(void) {
  Lock lock(state().mutex);
  return blinkTime;
}

W32API BOOL WINAPI SetCaretBlinkTime(UINT uMSeconds) {
  Lock lock(state().mutex);
  blinkTime = uMSeconds;
  return TRUE;
}

W32API BOOL ZunTestGetCaret(HWND* owner, RECT* rect, BOOL* visible, int* kind) {
  Lock lock(state().mutex);
  const Caret& c = currentQueueLocked()->in->caret;
  if (!c.owner) return FALSE;
  if (owner) *owner = c.owner;
  // Right and bottom are exclusive: a 2 by 16 caret at (10, 20) gives 10, 20, 12, 36.
  if (rect) *rect = {c.pos.x, c.pos.y, c.pos.x + c.size.cx, c.pos.y + c.size.cy};
  if (visible) *visible = c.hideCount == 0;
  if (kind) *kind = c.kind;
  return TRUE;
}
