// The hidden windows' procedure and the waits. The display engine posts
// each completion to the hidden window of the thread that made the
// request; the procedure turns it into a ps event: keyed with the engine
// handle for a synchronous session (ps_wait and ps_check report it), or
// posted on to the application window of an asynchronous session
// (ps_get_messageID takes it). The procedure also answers the end-session
// queries with the sessions' callbacks.
#include <cstring>
#include <vector>

#include "interface.h"

using namespace mi;

namespace {

// Each hidden window's record, from WM_NCCREATE to WM_NCDESTROY: the last
// end-session message's words, for the callbacks.
struct WindowRecord {
  HWND window;
  WPARAM wParam;
  LPARAM lParam;
};

constexpr char kFatalText[] = "GetMessage==-1";
constexpr char kFatalCaption[] = "Dolm-I";
constexpr int kFatalExitCode = 1;

bool isAsynchronous(const Session* s) { return s->mode == PS_OPEN_ASYNCHRONOUS; }

// A report's result: 1 unless the code is "00".
int resultOf(const char* code) { return code[0] == '0' && code[1] == '0' ? 0 : 1; }

// Caller holds the lock for all of these.
Session* sessionOfEngine(const void* engine) {
  if (!engine) return nullptr;
  for (Session* s = state().sessions.head; s; s = s->next) {
    if (s->engineHandle == engine && s->kind == MI_SESSION_DISPLAY) return s;
  }
  return nullptr;
}

// The window is ready once the ps_open that made it listed its session.
bool ready(HWND window) {
  for (Session* s = state().sessions.head; s; s = s->next) {
    if (s->hiddenWindow == window) return true;
  }
  return false;
}

// The target whose request key the completion carries, or null.
Target* targetOfCompletion(Session* s, const DoldCompletion& c) {
  if (!c.feedbackArea) return nullptr;
  for (Target* t = s->targets.head; t; t = t->next) {
    if (t->requestKey == c.callerWord) return t;
  }
  return nullptr;
}

// The handle that a completion reports: its target, or the session when
// that target is the session's only one or none is found.
void* handleOfCompletion(Session* s, const DoldCompletion& c) {
  Target* t = targetOfCompletion(s, c);
  if (!t || s->targets.count == 1) return s;
  return t;
}

UINT messageOfKind(WORD kind, UINT own) {
  static const UINT kMessages[] = {PS_MSG_READ_DONE,     PS_MSG_WRITE_DONE,   PS_MSG_CLOSE_FROM_OUTSIDE,
                                   PS_MSG_CLOSE_BY_MENU, PS_MSG_SIZE_CHANGED, PS_MSG_REDRAW,
                                   PS_MSG_ACTIVATED,     PS_MSG_DEACTIVATED,  PS_MSG_FOCUS_MOVED};
  return kind >= 1 && kind <= 9 ? kMessages[kind - 1] : own;
}

// Copies a completion's status into its request's target: a read's full
// status, a write's code, a menu close's full code. The area is read only
// while its request is listed: a request freed by an earlier report has
// left its status in the target already.
Request* copyStatus(Session* s, const DoldCompletion& c) {
  Request* q = findRequest(s, c.feedbackArea);
  if (!q) return nullptr;
  Target* t = q->target;
  if (c.kind == MD_COMPLETION_WRITE) {
    copyCode(t->returnCode, q->area->returnCode);
  } else {
    const WORD field = t->lastFieldNumber;
    copyFullStatus(t, q->area);
    if (c.kind != MD_COMPLETION_READ) t->lastFieldNumber = field;
  }
  return q;
}

// The window procedure's delivery of a completion (steps for a listed
// session): the event is queued, keyed for the waits or posted on.
void deliver(Session* s, Event* e, UINT message) {
  s->lastCompletion = &e->completion;
  state().events.append(e);
  if (!isAsynchronous(s)) {
    e->key = reinterpret_cast<ULONG_PTR>(s->engineHandle);
    return;
  }
  const DoldCompletion& c = e->completion;
  e->message = messageOfKind(c.kind, message);
  LPARAM lParam = reinterpret_cast<LPARAM>(s);
  if (c.kind == MD_COMPLETION_READ || c.kind == MD_COMPLETION_WRITE) {
    lParam = reinterpret_cast<LPARAM>(handleOfCompletion(s, c));
    if (Request* q = copyStatus(s, c)) endRequest(q);
  }
  e->key = reinterpret_cast<ULONG_PTR>(s->applicationWindow);
  PostMessageA(s->applicationWindow, e->message, 0, lParam);
}

struct Callback {
  Session* session;
  PsSessionCallback proc;
  LONG user;
};

// The sessions of the calling thread with the chosen callback.
std::vector<Callback> callbacksOfThread(bool query) {
  std::vector<Callback> found;
  Locked lock;
  const DWORD thread = GetCurrentThreadId();
  for (Session* s = state().sessions.head; s; s = s->next) {
    if (s->windowThread != thread) continue;
    if (query && s->queryEndProc) found.push_back({s, s->queryEndProc, s->queryEndUser});
    if (!query && s->endProc && s->endQueried) found.push_back({s, s->endProc, s->endUser});
  }
  return found;
}

bool stillListed(const Session* session) {
  for (Session* s = state().sessions.head; s; s = s->next) {
    if (s == session) return true;
  }
  return false;
}

LRESULT queryEndSession(HWND window, WPARAM wParam, LPARAM lParam) {
  for (const Callback& c : callbacksOfThread(true)) {
    {
      Locked lock;
      if (!stillListed(c.session)) continue;
      c.session->endQueried = 1;
    }
    if (c.proc(handleNumber(window), 2, DWORD(wParam), LONG(lParam), c.user) == 0) return 0;
  }
  return 1;
}

LRESULT endSession(HWND window, WPARAM wParam, LPARAM lParam) {
  for (const Callback& c : callbacksOfThread(false)) {
    {
      Locked lock;
      if (!stillListed(c.session)) continue;
    }
    c.proc(handleNumber(window), 1, wParam ? 1 : 0, LONG(lParam), c.user);
  }
  return 0;
}

LRESULT otherMessage(WindowRecord* record, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_QUERYENDSESSION || message == WM_ENDSESSION) {
    record->wParam = wParam;
    record->lParam = lParam;
  }
  if (message == WM_DESTROY) return 0;
  if (message == WM_QUERYENDSESSION) return queryEndSession(window, wParam, lParam);
  if (message == WM_ENDSESSION) return endSession(window, wParam, lParam);
  return DefWindowProcA(window, message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Waiting. Caller holds the lock.

// The oldest event that a wait of only's session (or, without one, of any
// synchronous session of the calling thread) may report; events of
// sessions no longer listed are dropped on the way.
Event* firstEvent(const Session* only) {
  Event* e = state().events.head;
  while (e) {
    Event* next = e->next;
    Session* s = sessionOfEngine(e->completion.session);
    if (!s) {
      freeEvent(e);
    } else if (!isAsynchronous(s) && e->key == reinterpret_cast<ULONG_PTR>(s->engineHandle) &&
               (only ? s == only : s->ownerThread == GetCurrentThreadId())) {
      return e;
    }
    e = next;
  }
  return nullptr;
}

// Reports an event: false for the kinds that waits drop.
bool report(Session* s, const DoldCompletion& c, int& result, void*& reported) {
  switch (c.kind) {
    case MD_COMPLETION_READ:
    case MD_COMPLETION_WRITE:
    case MD_COMPLETION_CLOSE_BY_MENU: {
      reported = handleOfCompletion(s, c);
      if (Request* q = copyStatus(s, c)) {
        q->flags |= MI_REQUEST_COMPLETED;
        if (q->flags & MI_REQUEST_FREE_ON_COMPLETION) endRequest(q);
      }
      result = resultOf(s->targets.head ? s->targets.head->returnCode : s->returnCode);
      return true;
    }
    case MD_COMPLETION_CLOSE_FROM_OUTSIDE:
      reported = handleOfCompletion(s, c);
      result = -1;
      return true;
    default:
      return false;
  }
}

[[noreturn]] void endAfterFailedFetch() {
  MessageBoxA(nullptr, kFatalText, kFatalCaption, MB_OK | MB_ICONSTOP);
  ExitProcess(kFatalExitCode);
  __builtin_unreachable();  // the layer's ExitProcess ends the process
}

}  // namespace

namespace mi {

void freeEvent(Event* event) {
  for (Session* s = state().sessions.head; s; s = s->next) {
    if (s->lastCompletion == &event->completion) s->lastCompletion = nullptr;
  }
  state().events.remove(event);
  release(event);
}

int waitFor(void* handle, void** handleOut, bool onePass, bool removes) {
  State& st = state();
  Locked lock;
  if (handleOut) *handleOut = nullptr;
  for (;;) {
    Session* only = nullptr;
    if (handle) {
      const Resolved r = resolve(handle);
      if (!r) return MI_WRONG_SESSION;
      only = r.session;
    }
    while (Event* e = firstEvent(only)) {
      int result = 0;
      void* reported = nullptr;
      const DoldCompletion completion = e->completion;
      if (report(sessionOfEngine(completion.session), completion, result, reported)) {
        if (handleOut) *handleOut = reported;
        if (removes) freeEvent(e);
        return result;
      }
      freeEvent(e);
    }
    if (st.failed) {
      if (handle) setResultCode(resolve(handle), '2', '1');
      return 1;
    }
    // Completions come only through the hidden window: once it is gone
    // (destroyed by a close from outside), nothing the wait waits for can
    // arrive, and the wait ends with "F3" as a completion that could not be
    // posted.
    if (only && !IsWindow(only->hiddenWindow)) {
      setResultCode(resolve(handle), 'F', '3');
      return 1;
    }
    LeaveCriticalSection(&st.lock);
    MSG msg{};
    BOOL got;
    if (onePass) {
      got = PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    } else {
      DoldTrace(0);
      got = GetMessageA(&msg, nullptr, 0, 0);
    }
    if (got == -1) endAfterFailedFetch();
    if (got) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    EnterCriticalSection(&st.lock);
    if (onePass || got == 0) return 0;
  }
}

}  // namespace mi

ZUN_EXPORT LRESULT WINAPI MiWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* record = reinterpret_cast<WindowRecord*>(GetWindowLongPtrA(window, 0));
  if (!record) {
    if (message == WM_NCCREATE) {
      if (!(record = allocate<WindowRecord>())) {
        state().failed = true;
        return FALSE;
      }
      record->window = window;
      SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(record));
    }
    return DefWindowProcA(window, message, wParam, lParam);
  }
  if (message == WM_NCDESTROY) {
    release(reinterpret_cast<void*>(SetWindowLongPtrA(window, 0, 0)));
    return DefWindowProcA(window, message, wParam, lParam);
  }
  {
    Locked lock;
    if (!ready(window)) return DefWindowProcA(window, message, wParam, lParam);
  }
  Event* e = allocate<Event>();
  if (!e) {
    state().failed = true;
    return 0;
  }
  if (DoldJudge(window, message, wParam, lParam, &e->completion) == 0) {
    Locked lock;
    if (Session* s = sessionOfEngine(e->completion.session)) {
      deliver(s, e, message);
      return 0;
    }
  }
  release(e);
  return otherMessage(record, window, message, wParam, lParam);
}

ZUN_EXPORT int WINAPI ps_wait(void* handle, void** handleOut) { return waitFor(handle, handleOut, false, true); }

ZUN_EXPORT int WINAPI ps_check(void* handle, void** handleOut, int mode) {
  return waitFor(handle, handleOut, true, mode == 1);
}

ZUN_EXPORT int WINAPI ps_get_messageID(void* handle, DWORD* messageOut) {
  Locked lock;
  const Resolved r = resolve(handle);
  if (!r) return MI_WRONG_SESSION;
  Session* s = r.session;
  const ULONG_PTR key = reinterpret_cast<ULONG_PTR>(s->applicationWindow);
  // Only asynchronous sessions' events carry a message number.
  Event* e = state().events.head;
  while (e && !(e->message && e->key == key)) e = e->next;
  if (!e) return MI_WRONG_SESSION;
  const DoldCompletion& c = e->completion;
  if (messageOut) *messageOut = e->message;
  if (c.kind == MD_COMPLETION_SIZE) {
    s->sizeChange[0] = SHORT(c.columns());
    s->sizeChange[1] = SHORT(c.lines());
  } else if (c.kind == MD_COMPLETION_VIEW_SIZE) {
    s->redraw[0] = SHORT(c.columns());
    s->redraw[1] = SHORT(c.lines());
    s->redraw[2] = SHORT(c.previousColumns());
    s->redraw[3] = SHORT(c.previousLines());
  }
  const WORD kind = c.kind;
  freeEvent(e);
  if (kind != MD_COMPLETION_READ && kind != MD_COMPLETION_WRITE) return 0;
  return resultOf(r.target ? r.target->returnCode : s->returnCode);
}

ZUN_EXPORT int WINAPI ps_get_redrawsize(void* handle, SHORT* out) {
  Locked lock;
  const Resolved r = resolve(handle);
  if (!r) return MI_WRONG_SESSION;
  if (out) std::memcpy(out, r.session->redraw, sizeof r.session->redraw);
  return 0;
}

ZUN_EXPORT int WINAPI ps_get_sizechanged(void* handle, SHORT* out) {
  Locked lock;
  const Resolved r = resolve(handle);
  if (!r) return MI_WRONG_SESSION;
  if (out) std::memcpy(out, r.session->sizeChange, sizeof r.session->sizeChange);
  return 0;
}
