// Activation, focus and capture, per thread as on Windows, with Windows'
// message order: the window losing activation hears WM_NCACTIVATE and
// WM_ACTIVATE first, then the one gaining it; the default handling of
// WM_ACTIVATE moves the focus, which sends WM_KILLFOCUS and WM_SETFOCUS.
#include <algorithm>
#include <cstring>

#include "internal.h"
#include "w32user/presentation.h"

namespace zun::user {

namespace {

// Under the lock: the next top-level window of q to activate when the
// active one goes: the first visible, enabled one in z-order.
HWND nextToActivate(Queue& q, HWND leaving) {
  Window* desktop = findWindowQuiet(state().desktop);
  if (!desktop) return nullptr;
  for (HWND h : desktop->children) {
    Window* w = findWindowQuiet(h);
    // The leaving window is excluded by handle because it may still be visible and enabled, as
    // when SetActiveWindow(nullptr) takes the activation away from it.
    if (!w || h == leaving || w->queue.get() != &q || w->destroying) continue;
    if ((w->style & WS_VISIBLE) && !(w->style & WS_DISABLED)) return h;
  }
  return nullptr;
}

// Collects the queue's top-level windows under the lock and sends to them after releasing it. The
// handlers may create, destroy or reorder windows, so the loop runs over a copy of the handles and
// not over the desktop's child list.
void sendAppActivation(const std::shared_ptr<Queue>& q, bool active, DWORD otherThread) {
  std::vector<HWND> windows;
  {
    Lock lock(state().mutex);
    Window* desktop = findWindowQuiet(state().desktop);
    if (!desktop) return;
    for (HWND h : desktop->children) {
      Window* w = findWindowQuiet(h);
      if (w && w->queue == q && !w->destroying) windows.push_back(h);
    }
  }
  for (HWND h : windows) sendMessage(h, WM_ACTIVATEAPP, active, otherThread, false, 0, INFINITE, nullptr);
}

}  // namespace

// Works in two phases: the active window, the foreground window and the z-order change under the
// lock, then the messages go out with the lock released. A null hwnd passes the activation to the
// queue's next eligible window, or to none. An unknown window, one without a queue or one being
// destroyed leaves everything as it was.
void activateWindow(HWND hwnd, int how) {
  std::shared_ptr<Queue> q;
  HWND old = nullptr;
  bool oldMinimized = false;
  bool newMinimized = false;
  {
    State& s = state();
    Lock lock(s.mutex);
    if (hwnd) {
      Window* w = findWindowQuiet(hwnd);
      if (!w || !w->queue || w->destroying) return;
      q = w->queue;
    } else {
      q = currentQueueLocked();
    }
    old = q->in->active;
    if (!hwnd) {
      // The next window takes over the activation.
      hwnd = nextToActivate(*q, old);
      // Callers that pass null also pass WA_INACTIVE, but the window found here gains the
      // activation, so its WM_ACTIVATE has to carry WA_ACTIVE.
      how = WA_ACTIVE;
    }
    // Also ends the case where nothing was active and no successor exists, as both handles are
    // then null.
    if (hwnd == old) return;
    // Stored before any message goes out, so a handler that activates the same window again
    // returns at the check above instead of recursing.
    q->in->active = hwnd;
    if (hwnd) {
      s.foreground = hwnd;
      Window* w = findWindowQuiet(hwnd);
      newMinimized = w && (w->style & WS_MINIMIZE);
      if (Window* parent = w ? findWindowQuiet(w->parent) : nullptr) {
        // The activated window comes to the top of its siblings.
        auto& list = parent->children;
        // Removed before the insert position is sought: the handle stays listed once, and erasing
        // later would invalidate the iterator.
        std::erase(list, hwnd);
        auto it = list.begin();
        // An ordinary window goes behind the leading topmost ones. With A and B topmost in the
        // order A, B, C, D, activating D gives A, B, D, C. A topmost window goes straight to the
        // front.
        if (!(w->exStyle & WS_EX_TOPMOST)) {
          while (it != list.end() && findWindowQuiet(*it) && (findWindowQuiet(*it)->exStyle & WS_EX_TOPMOST)) ++it;
        }
        list.insert(it, hwnd);
      }
    } else if (s.foreground == old) {
      // The foreground is cleared only if it was the window that lost the activation; a foreground
      // window of another thread stays.
      s.foreground = nullptr;
    }
    // If the old window no longer exists, the switch counts as one from no active window: it is
    // sent nothing, and the new window gets null as its counterpart.
    Window* o = findWindowQuiet(old);
    oldMinimized = o && (o->style & WS_MINIMIZE);
    if (!o) old = nullptr;
  }
  const DWORD thread = q->threadId;
  if (old) {
    sendMessage(old, WM_NCACTIVATE, FALSE, 0, false, 0, INFINITE, nullptr);
    sendMessage(old, WM_ACTIVATE, MAKELONG(WA_INACTIVE, oldMinimized), reinterpret_cast<LPARAM>(hwnd), false, 0,
                INFINITE, nullptr);
  }
  // WM_ACTIVATEAPP goes out when the thread had no active window before. A switch between two
  // existing windows skips it.
  if (!old && hwnd) sendAppActivation(q, true, thread);
  if (hwnd) {
    sendMessage(hwnd, WM_NCACTIVATE, TRUE, 0, false, 0, INFINITE, nullptr);
    // The low word says how the window was activated and the high word whether it is minimised:
    // WA_ACTIVE (1) on a minimised window gives 0x00010001.
    sendMessage(hwnd, WM_ACTIVATE, MAKELONG(how, newMinimized), reinterpret_cast<LPARAM>(old), false, 0, INFINITE,
                nullptr);
  } else {
    sendAppActivation(q, false, thread);
    // Without an active window no window keeps the focus.
    HWND focus = nullptr;
    {
      Lock lock(state().mutex);
      // Taken and cleared in one locked step, so the message below goes to the window that really
      // held the focus, and a handler that asks for the focus no longer finds it there.
      focus = q->in->focus;
      q->in->focus = nullptr;
    }
    if (focus) sendMessage(focus, WM_KILLFOCUS, 0, 0, false, 0, INFINITE, nullptr);
  }
}

// Removes a vanished window from the input state without sending messages. It takes no lock
// itself, so the caller has to hold it. The three roles are tested separately, since the focus may
// be in a child while its top-level window is active.
void onWindowGone(Queue& q, HWND hwnd) {
  if (q.in->focus == hwnd) q.in->focus = nullptr;
  if (q.in->capture == hwnd) q.in->capture = nullptr;
  if (q.in->active == hwnd) q.in->active = nullptr;
  caretWindowGone(q, hwnd);
}

}  // namespace zun::user

using namespace zun::user;

// Runs in steps with the lock dropped in between, because the activation and focus messages run
// window procedures that may move the focus themselves. State read in one step is therefore read
// again in the next. The result is the focus window found on entry; null stands for a failure as
// well as for no earlier focus.
W32API HWND WINAPI SetFocus(HWND hWnd) {
  std::shared_ptr<Queue> q;
  HWND old = nullptr;
  HWND top = nullptr;
  {
    Lock lock(state().mutex);
    q = currentQueueLocked();
    old = q->in->focus;
    if (hWnd) {
      Window* w = findWindow(hWnd);
      if (!w) return nullptr;
      // Input states are compared, not queues, so threads joined by AttachThreadInput may focus
      // each other's windows.
      if (!w->queue || w->queue->in != q->in) return SetLastError(ERROR_ACCESS_DENIED), nullptr;
      if (w->style & WS_DISABLED) return SetLastError(ERROR_ACCESS_DENIED), nullptr;
      if (hWnd == old) return old;
      // Activation belongs to top-level windows while the focus may sit in a child, so the child's
      // top-level ancestor is what gets activated.
      top = topLevelOf(hWnd);
    }
  }
  if (!hWnd) {
    {
      Lock lock(state().mutex);
      q->in->focus = nullptr;
    }
    if (old) sendMessage(old, WM_KILLFOCUS, 0, 0, false, 0, INFINITE, nullptr);
    return old;
  }
  bool activeAlready = false;
  {
    Lock lock(state().mutex);
    activeAlready = q->in->active == top;
  }
  if (!activeAlready) activateWindow(top, WA_ACTIVE);
  HWND losing = nullptr;
  {
    Lock lock(state().mutex);
    // The activation may have destroyed hWnd or already focused it. In the second case its
    // messages have been sent and must not be repeated.
    if (!findWindowQuiet(hWnd) || q->in->focus == hWnd) return old;
    // Read afresh instead of using old: handling WM_ACTIVATE may have focused the top-level
    // window, which is then the one to hear WM_KILLFOCUS.
    losing = q->in->focus;
    q->in->focus = hWnd;
  }
  if (losing) sendMessage(losing, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0, false, 0, INFINITE, nullptr);
  bool stillFocused = false;
  {
    Lock lock(state().mutex);
    // The handler of WM_KILLFOCUS may have set the focus elsewhere; hWnd must not be told of a
    // focus it no longer has.
    stillFocused = q->in->focus == hWnd;
  }
  if (stillFocused) {
    sendMessage(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(losing), 0, false, 0, INFINITE, nullptr);
  }
  return old;
}

W32API HWND WINAPI GetFocus(void) {
  Lock lock(state().mutex);
  return currentQueueLocked()->in->focus;
}

// A child stands for its top-level ancestor. Null does not necessarily leave the thread without an
// active window, as activateWindow looks for a successor.
W32API HWND WINAPI SetActiveWindow(HWND hWnd) {
  HWND old = nullptr;
  {
    Lock lock(state().mutex);
    auto q = currentQueueLocked();
    old = q->in->active;
    if (hWnd) {
      Window* w = findWindow(hWnd);
      if (!w) return nullptr;
      if (!w->queue || w->queue->in != q->in) return SetLastError(ERROR_ACCESS_DENIED), nullptr;
      hWnd = topLevelOf(hWnd);
    }
  }
  if (hWnd) {
    activateWindow(hWnd, WA_ACTIVE);
  } else if (old) {
    activateWindow(nullptr, WA_INACTIVE);
  }
  return old;
}

W32API HWND WINAPI GetActiveWindow(void) {
  Lock lock(state().mutex);
  return currentQueueLocked()->in->active;
}

// Unlike SetActiveWindow, this does not compare input states: activateWindow works on the window's
// own queue, so a window of another thread can be brought forward.
W32API BOOL WINAPI SetForegroundWindow(HWND hWnd) {
  {
    Lock lock(state().mutex);
    if (!findWindow(hWnd)) return FALSE;
    hWnd = topLevelOf(hWnd);
  }
  activateWindow(hWnd, WA_ACTIVE);
  Lock lock(state().mutex);
  // Needed because activateWindow returns early for a window already active in its queue, without
  // touching the foreground that another thread may hold.
  state().foreground = hWnd;
  return TRUE;
}

W32API HWND WINAPI GetForegroundWindow(void) {
  Lock lock(state().mutex);
  // There is one foreground window for the whole state, whereas focus, activation and capture
  // belong to an input state.
  return state().foreground;
}

W32API HWND WINAPI SetCapture(HWND hWnd) {
  HWND old = nullptr;
  {
    Lock lock(state().mutex);
    auto q = currentQueueLocked();
    if (hWnd) {
      Window* w = findWindow(hWnd);
      if (!w) return nullptr;
      if (!w->queue || w->queue->in != q->in) return SetLastError(ERROR_ACCESS_DENIED), nullptr;
    }
    old = q->in->capture;
    q->in->capture = hWnd;
  }
  presentNotify(ZUN_PRESENT_CAPTURE, hWnd);
  // A window that captures again while holding the capture hears nothing. Otherwise the loser is
  // told after the change, with the new holder in lParam.
  if (old && old != hWnd) {
    sendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd), false, 0, INFINITE, nullptr);
  }
  return old;
}

W32API HWND WINAPI GetCapture(void) {
  Lock lock(state().mutex);
  return currentQueueLocked()->in->capture;
}

// Succeeds even when nothing was captured; then no window gets a message, but the presentation
// side is still notified.
W32API BOOL WINAPI ReleaseCapture(void) {
  HWND old = nullptr;
  {
    Lock lock(state().mutex);
    auto q = currentQueueLocked();
    old = q->in->capture;
    q->in->capture = nullptr;
  }
  presentNotify(ZUN_PRESENT_CAPTURE, nullptr);
  if (old) sendMessage(old, WM_CAPTURECHANGED, 0, 0, false, 0, INFINITE, nullptr);
  return TRUE;
}

W32API BOOL WINAPI AttachThreadInput(DWORD idAttach, DWORD idAttachTo, BOOL fAttach) {
  State& s = state();
  Lock lock(s.mutex);
  auto from = s.queues.find(idAttach);
  auto to = s.queues.find(idAttachTo);
  if (idAttach == idAttachTo || from == s.queues.end() || to == s.queues.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Queue& q = *from->second;
  if (fAttach) {
    // The attached thread takes the other's input state; its own focus and
    // activation end, as the shared state's hold.
    q.in = to->second->in;
    return TRUE;
  }
  // Sharing the same InputState is what marks two threads as attached, so detaching threads that
  // do not share one is an error.
  if (q.in != to->second->in) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  // Detached, the thread gets a state of its own with the key state and
  // whatever of the shared state was its own windows'.
  auto own = std::make_shared<InputState>();
  std::memcpy(own->keys, q.in->keys, sizeof own->keys);
  // Moves a handle out of the shared state if its window belongs to the detaching queue, and
  // otherwise leaves it and yields null. If the shared focus is in this thread's window and the
  // active window is the other's, this thread leaves with the focus and no active window.
  auto mine = [&](HWND& h) {
    Window* w = findWindowQuiet(h);
    if (w && w->queue.get() == &q) {
      HWND taken = h;
      h = nullptr;
      return taken;
    }
    return static_cast<HWND>(nullptr);
  };
  own->focus = mine(q.in->focus);
  own->active = mine(q.in->active);
  own->capture = mine(q.in->capture);
  if (q.in->caret.owner && findWindowQuiet(q.in->caret.owner) &&
      findWindowQuiet(q.in->caret.owner)->queue.get() == &q) {
    own->caret = q.in->caret;
    q.in->caret = Caret{};
  }
  // Replaced last, since the steps above still read and clear the shared state through q.in.
  q.in = own;
  return TRUE;
}
