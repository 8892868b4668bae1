// Window and thread timers. They fall due on the tick count, which the
// base library's test clock moves; a due timer is one WM_TIMER however late
// it is.
#include <algorithm>

#include "internal.h"

namespace {

constexpr UINT kMinimumElapse = 10;          // USER_TIMER_MINIMUM
constexpr UINT kMaximumElapse = 0x7FFFFFFF;  // USER_TIMER_MAXIMUM

}  // namespace

using namespace zun::user;

W32API UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
  State& s = state();
  Lock lock(s.mutex);
  std::shared_ptr<Queue> q;
  if (hWnd) {
    Window* w = findWindow(hWnd);
    if (!w) return 0;
    if (!w->queue) return SetLastError(ERROR_ACCESS_DENIED), 0;
    q = w->queue;
  } else {
    q = currentQueueLocked();
  }
  const UINT elapse = std::clamp(uElapse, kMinimumElapse, kMaximumElapse);
  UINT_PTR id = nIDEvent;
  auto same = [&](const Timer& t) { return t.hwnd == hWnd && t.id == id; };
  if (!hWnd && (id == 0 || std::none_of(q->timers.begin(), q->timers.end(), same))) {
    // Thread timers get an id of their own, unused on this thread.
    static UINT_PTR next = 0x7FF0;
    do {
      id = ++next;
    } while (std::any_of(q->timers.begin(), q->timers.end(), same));
  }
  Timer timer{hWnd, id, elapse, lpTimerFunc, static_cast<unsigned long long>(tickCount()) + elapse};
  timer.due = static_cast<DWORD>(timer.due);
  auto it = std::find_if(q->timers.begin(), q->timers.end(), same);
  if (it != q->timers.end()) {
    *it = timer;
  } else {
    q->timers.push_back(timer);
  }
  wakeQueue(*q);
  return hWnd && id == 0 ? 1 : id;
}

W32API BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
  State& s = state();
  Lock lock(s.mutex);
  std::shared_ptr<Queue> q;
  if (hWnd) {
    Window* w = findWindow(hWnd);
    if (!w || !w->queue) return FALSE;
    q = w->queue;
  } else {
    q = currentQueueLocked();
  }
  const size_t removed = std::erase_if(q->timers, [&](const Timer& t) { return t.hwnd == hWnd && t.id == uIDEvent; });
  if (!removed) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  return TRUE;
}
