// Messages on one thread: re-entrant sends, posting and retrieval with
// filters, the retrieval order, quitting, painting from update regions,
// timers on the test clock, subclassing, focus, activation and capture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recorder.h"
#include "w32gdi/w32gdi.h"
#include "w32user/w32user.h"

namespace {

using rec::Entry;

// The tests post, send and retrieve on their own thread and compare what the window procedures
// logged or what the queue handed out. Windows come from make, which remembers them so that
// TearDown can destroy those still alive. The queue and the log are emptied on both sides of a
// test, because a leftover message would shift the exact sequences expected here. Tests that set
// the test clock return to the real one at their end, and some swap a window's procedure after
// creation so that its creation messages stay out of the picture.
class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rec::registerClasses();
    rec::pump();
    rec::clear();
  }
  void TearDown() override {
    // A test may already have destroyed a window, or it may have gone with its parent, as the edit
    // child does in the focus test.
    for (HWND h : made_) {
      if (IsWindow(h)) DestroyWindow(h);
    }
    rec::pump();
    rec::clear();
  }
  HWND make(const std::string& n, DWORD style = WS_OVERLAPPEDWINDOW, HWND parent = nullptr, int x = 100, int y = 50,
            int cx = 300, int cy = 200, const char* cls = "RecA") {
    HWND h = rec::make(n, style, parent, x, y, cx, cy, cls);
    made_.push_back(h);
    return h;
  }
  std::vector<HWND> made_;
};

// A procedure that, on WM_USER, sends WM_USER + 1 to itself: the nested
// call runs inside the outer one.
LRESULT CALLBACK reentrant(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  rec::note(hwnd, msg, wp, lp);
  if (msg == WM_USER) {
    // The nested send returns 41 before the next line runs, so the notes come in the order
    // WM_USER, WM_USER + 1, WM_USER + 2, and the outer result is 42.
    const LRESULT inner = SendMessageA(hwnd, WM_USER + 1, 0, 0);
    rec::note(hwnd, WM_USER + 2, 0, inner);
    return inner + 1;
  }
  if (msg == WM_USER + 1) return 41;
  return DefWindowProcA(hwnd, msg, wp, lp);
}

TEST_F(MessagesTest, SendOnTheOwningThreadIsADirectReentrantCall) {
  HWND w = make("w", WS_POPUP);
  SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(reentrant));
  rec::clear();
  EXPECT_EQ(SendMessageA(w, WM_USER, 0, 0), 42);
  // The zeros do not describe the parameters: the third entry was noted with 41 as its lParam.
  // What the comparison pins down is the window and the order of the messages.
  const std::vector<Entry> expected{{"w", WM_USER, 0, 0}, {"w", WM_USER + 1, 0, 0}, {"w", WM_USER + 2, 0, 0}};
  EXPECT_EQ(rec::take(), expected);
  EXPECT_FALSE(InSendMessage());
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));  // nothing went through the queue
}

TEST_F(MessagesTest, PostedMessagesComeOutInOrderThroughTheFilters) {
  HWND a = make("a", WS_POPUP);
  HWND b = make("b", WS_POPUP);
  // The queue now holds + 1 for a, + 2 for b, + 3 for the thread and + 4 for a; the cases below
  // take it apart.
  ASSERT_TRUE(PostMessageA(a, WM_USER + 1, 1, 0));
  ASSERT_TRUE(PostMessageA(b, WM_USER + 2, 2, 0));
  ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_USER + 3, 3, 0));
  ASSERT_TRUE(PostMessageA(a, WM_USER + 4, 4, 0));

  struct Case {
    HWND filter;
    UINT first, last;
    UINT flags;
    bool found;
    UINT msg;
  };
  // A window handle of -1 restricts retrieval to messages posted to the thread itself.
  const auto threadOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));
  // The cases run on one queue and depend on their order. The first leaves its message in place,
  // the second takes + 3 from behind two older messages, which is why the third finds nothing, and
  // the rest then come out as + 1, + 2 and + 4.
  const Case cases[] = {
      {b, 0, 0, PM_NOREMOVE, true, WM_USER + 2},                          // by window, left in the queue
      {nullptr, WM_USER + 3, WM_USER + 4, PM_REMOVE, true, WM_USER + 3},  // by range
      {threadOnly, 0, 0, PM_REMOVE, false, 0},                            // no thread message is left
      {a, 0, 0, PM_REMOVE, true, WM_USER + 1},
      {nullptr, 0, 0, PM_REMOVE, true, WM_USER + 2},
      {nullptr, 0, 0, PM_REMOVE, true, WM_USER + 4},
      {nullptr, 0, 0, PM_REMOVE, false, 0},
  };
  for (const Case& c : cases) {
    MSG m{};
    EXPECT_EQ(PeekMessageA(&m, c.filter, c.first, c.last, c.flags) != FALSE, c.found) << c.msg;
    if (c.found) {
      EXPECT_EQ(m.message, c.msg);
    }
  }
  EXPECT_EQ(PeekMessageA(nullptr, reinterpret_cast<HWND>(0x1234), 0, 0, PM_REMOVE), FALSE);
  MSG m;
  // An invalid window gives -1, which differs from both a message and the 0 of WM_QUIT; a loop
  // that tests only for nonzero would go on running.
  EXPECT_EQ(GetMessageA(&m, reinterpret_cast<HWND>(0x1234), 0, 0), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(0x1234), WM_USER, 0, 0));
  EXPECT_FALSE(PostThreadMessageA(0x7FFFFFF0u, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
}

TEST_F(MessagesTest, RetrievalOrderIsPostedThenQuitThenPaintThenTimer) {
  HWND w = make("order", WS_POPUP | WS_VISIBLE, nullptr, 0, 0, 50, 50);
  rec::pump();  // the paint of its showing
  ZunTestSetClock(1700000000000LL);
  // The four sources are set up in the reverse of the order expected below, so the result cannot
  // come from which was first. The clock step equals the timer's interval, which makes it due
  // before anything is retrieved.
  SetTimer(w, 1, 100, nullptr);
  ZunTestAdvanceClock(100);
  InvalidateRect(w, nullptr, FALSE);
  PostQuitMessage(3);
  PostMessageA(w, WM_USER, 0, 0);
  std::vector<UINT> order;
  MSG m;
  for (int i = 0; i < 4 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
    order.push_back(m.message);
    if (m.message == WM_QUIT) {
      EXPECT_EQ(m.wParam, 3u);
    }
    // Dispatching matters for WM_PAINT: the default procedure validates the window, and without
    // that the paint would come again and keep the timer waiting.
    DispatchMessageA(&m);
  }
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_QUIT, WM_PAINT, WM_TIMER}));
  KillTimer(w, 1);
  ZunTestRealClock();
}

// The loop ends on 0, and the exit code travels in wParam.
TEST_F(MessagesTest, GetMessageReturnsZeroForQuit) {
  PostQuitMessage(7);
  MSG m;
  EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), 0);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 7u);
}

TEST_F(MessagesTest, PaintingFollowsTheUpdateRegion) {
  // A class of its own gives the window a background brush.
  WNDCLASSA wc{};
  wc.lpfnWndProc = rec::procA;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_WINDOW + 1));
  wc.lpszClassName = "Painted";
  RegisterClassA(&wc);
  HWND w = make("p", WS_POPUP | WS_VISIBLE, nullptr, 0, 0, 100, 80, "Painted");
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, w, WM_PAINT, WM_PAINT, PM_REMOVE));  // shown: all of it is invalid
  RECT update;
  // Taking WM_PAINT from the queue does not validate anything; the region stays whole until the
  // message is dispatched.
  ASSERT_TRUE(GetUpdateRect(w, &update, FALSE));
  EXPECT_EQ(update.right, 100);
  EXPECT_EQ(update.bottom, 80);
  rec::clear();
  DispatchMessageA(&m);  // the default procedure paints and validates
  // The erase is sent from inside the handling of WM_PAINT, when painting begins, and so is logged
  // after it.
  EXPECT_EQ(rec::only(rec::take(), {WM_PAINT, WM_ERASEBKGND}),
            (std::vector<Entry>{{"p", WM_PAINT, 0, 0}, {"p", WM_ERASEBKGND, 0, 0}}));
  EXPECT_FALSE(PeekMessageA(&m, w, WM_PAINT, WM_PAINT, PM_NOREMOVE));

  const RECT a{10, 10, 20, 20};
  const RECT b{50, 40, 70, 60};
  InvalidateRect(w, &a, FALSE);
  InvalidateRect(w, &b, FALSE);
  // Taking the first rectangle out again leaves exactly the second. Had it stayed, the bounds
  // would run from (10, 10) to (70, 60).
  ValidateRect(w, &a);
  ASSERT_TRUE(GetUpdateRect(w, &update, FALSE));
  EXPECT_TRUE(EqualRect(&update, &b));
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  ASSERT_NE(dc, nullptr);
  EXPECT_TRUE(EqualRect(&ps.rcPaint, &b));
  RECT clip{};
  GetClipBox(dc, &clip);  // drawing reaches the update bounds only
  EXPECT_TRUE(EqualRect(&clip, &b));
  // Both rectangles were invalidated without asking for an erase.
  EXPECT_FALSE(ps.fErase);
  EndPaint(w, &ps);
  EXPECT_FALSE(GetUpdateRect(w, &update, FALSE));

  // A rectangle outside the client area invalidates nothing.
  const RECT outside{200, 200, 300, 300};
  InvalidateRect(w, &outside, TRUE);
  EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));
  // UpdateWindow paints at once, without the queue.
  InvalidateRect(w, nullptr, TRUE);
  rec::clear();
  // The message is sent straight to the procedure, so it is logged although nothing was retrieved,
  // and none is left to find.
  UpdateWindow(w);
  EXPECT_EQ(rec::only(rec::take(), {WM_PAINT}).size(), 1u);
  EXPECT_FALSE(PeekMessageA(&m, w, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  // A hidden window gets no WM_PAINT.
  ShowWindow(w, SW_HIDE);
  InvalidateRect(w, nullptr, TRUE);
  EXPECT_FALSE(PeekMessageA(&m, w, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

// The list lives as long as the process, so a test has to clear it before counting.
std::vector<std::pair<HWND, UINT_PTR>>& timerCalls() {
  static std::vector<std::pair<HWND, UINT_PTR>> calls;
  return calls;
}

void CALLBACK onTimer(HWND hwnd, UINT, UINT_PTR id, DWORD) { timerCalls().emplace_back(hwnd, id); }

// Fails the test if it ever runs; its address goes into a WM_TIMER that no SetTimer call stands
// behind.
void CALLBACK neverCalled(HWND, UINT, UINT_PTR, DWORD) { ADD_FAILURE() << "called through a posted WM_TIMER"; }

TEST_F(MessagesTest, TimersFallDueOnTheTestClockOnceHoweverLate) {
  HWND w = make("t", WS_POPUP);
  timerCalls().clear();  // an earlier run's calls
  ZunTestSetClock(1700000000000LL);
  ASSERT_EQ(SetTimer(w, 5, 1000, nullptr), 5u);
  // Without a window the id passed in is ignored and a new one is returned, which later calls must
  // use.
  const UINT_PTR threadTimer = SetTimer(nullptr, 0, 300, onTimer);
  ASSERT_NE(threadTimer, 0u);
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));

  // 3500 ms cover three intervals of the window timer and eleven of the thread timer, yet each
  // gives a single message.
  ZunTestAdvanceClock(3500);
  std::vector<UINT_PTR> ids;
  while (PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) {
    ids.push_back(m.wParam);
    // The thread timer's message carries its callback, which the dispatch calls with a null
    // window. The window timer has no callback and goes to the window's procedure.
    DispatchMessageA(&m);
  }
  EXPECT_EQ(ids, (std::vector<UINT_PTR>{5, threadTimer}));  // one each, not one per interval
  ASSERT_EQ(timerCalls().size(), 1u);
  EXPECT_EQ(timerCalls()[0], std::make_pair(static_cast<HWND>(nullptr), threadTimer));

  // The test clock also runs on in real time, so the steps keep a margin
  // that a slow machine cannot eat up.
  ZunTestAdvanceClock(700);
  // After 700 ms the thread timer's 300 have passed again. The window timer is not due: its
  // interval counts from the late firing at 3500, so it waits until 4500. Counted from its start
  // it would have been due at 4000, before the 4200 reached here.
  EXPECT_TRUE(PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));  // the thread timer
  EXPECT_EQ(m.wParam, threadTimer);
  EXPECT_FALSE(PeekMessageA(&m, w, WM_TIMER, WM_TIMER, PM_REMOVE));
  ZunTestAdvanceClock(300);
  EXPECT_TRUE(PeekMessageA(&m, w, WM_TIMER, WM_TIMER, PM_REMOVE));

  EXPECT_TRUE(KillTimer(w, 5));
  EXPECT_TRUE(KillTimer(nullptr, threadTimer));
  // The timer was removed two lines earlier, so a second removal fails.
  EXPECT_FALSE(KillTimer(w, 5));
  ZunTestAdvanceClock(5000);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));

  // A posted WM_TIMER whose callback no timer registered calls nothing.
  const MSG forged{nullptr, WM_TIMER, 99, reinterpret_cast<LPARAM>(neverCalled), 0, {0, 0}};
  DispatchMessageA(&forged);
  ZunTestRealClock();
}

// The subclass procedure has no parameter for the procedure it replaced, so the test leaves it
// here. It must be set before the window gets its next message.
WNDPROC previousProc = nullptr;

LRESULT CALLBACK subclassW(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_SETTEXT) {
    // The subclass takes W text although the window's class is an A class.
    rec::note(hwnd, WM_USER + 9, std::u16string(reinterpret_cast<LPCWSTR>(lp)) == u"漢字", 0);
  }
  // The call translates for the procedure it is given: W text is turned back into code page 932
  // before the old A procedure sees it.
  return CallWindowProcW(previousProc, hwnd, msg, wp, lp);
}

TEST_F(MessagesTest, SubclassingThroughTheProcedureWord) {
  HWND w = make("sub", WS_POPUP);
  // Setting the procedure through the W call makes this a Unicode window, whatever its class was
  // registered as.
  previousProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclassW)));
  EXPECT_EQ(previousProc, rec::procA);
  EXPECT_TRUE(IsWindowUnicode(w));
  rec::clear();
  // The text changes form twice on its way: code page 932 from the caller, UTF-16 in the subclass,
  // and code page 932 again in the old procedure.
  ASSERT_TRUE(SetWindowTextA(w, "\x8A\xBF\x8E\x9A"));  // 漢字
  const auto log = rec::take();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].msg, static_cast<UINT>(WM_USER + 9));
  // The note holds the result of comparing the text, so 1 means the subclass saw the right UTF-16
  // characters.
  EXPECT_EQ(log[0].wp, 1u);
  EXPECT_EQ(log[1].msg, static_cast<UINT>(WM_SETTEXT));  // the old A procedure, through CallWindowProc
  EXPECT_STREQ(reinterpret_cast<const char*>(log[1].lp), "\x8A\xBF\x8E\x9A");
  char text[8];
  GetWindowTextA(w, text, sizeof text);
  EXPECT_STREQ(text, "\x8A\xBF\x8E\x9A");
}

TEST_F(MessagesTest, FocusAndActivationSequence) {
  HWND a = make("A", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  // Created hidden, so the activation stays with the first window until the focus moves.
  HWND b = make("B", WS_OVERLAPPEDWINDOW);
  HWND edit = make("edit", WS_CHILD | WS_VISIBLE, b, 0, 0, 50, 20);
  ASSERT_EQ(GetActiveWindow(), a);
  ASSERT_EQ(GetFocus(), a);
  ASSERT_EQ(GetForegroundWindow(), a);
  rec::clear();
  // Giving a child the focus first activates its top-level window. The result is the previous
  // focus, not the child.
  EXPECT_EQ(SetFocus(edit), a);
  const auto log = rec::only(rec::take(), {WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS, WM_ACTIVATEAPP});
  // A is deactivated before B is activated. B's default handling of the activation takes the focus
  // for itself, and only then does it pass to the child, hence the two focus changes.
  // WM_ACTIVATEAPP is let through the filter and does not appear, since both windows belong to one
  // application. The parameters that matter are checked below.
  const std::vector<Entry> expected{{"A", WM_NCACTIVATE, 0, 0}, {"A", WM_ACTIVATE, 0, 0},   {"B", WM_NCACTIVATE, 0, 0},
                                    {"B", WM_ACTIVATE, 0, 0},   {"A", WM_KILLFOCUS, 0, 0},  {"B", WM_SETFOCUS, 0, 0},
                                    {"B", WM_KILLFOCUS, 0, 0},  {"edit", WM_SETFOCUS, 0, 0}};
  EXPECT_EQ(log, expected);
  // The high word of wParam tells whether the window is minimized, so just the low word is
  // compared.
  EXPECT_EQ(LOWORD(log[1].wp), WA_INACTIVE);
  EXPECT_EQ(log[1].lp, reinterpret_cast<LPARAM>(b));
  EXPECT_EQ(LOWORD(log[3].wp), WA_ACTIVE);
  EXPECT_EQ(log[3].lp, reinterpret_cast<LPARAM>(a));
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(GetForegroundWindow(), b);

  // Destroying the active window activates the next one.
  rec::clear();
  DestroyWindow(b);
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), a);
  EXPECT_FALSE(IsWindow(edit));
}

// Answers the question with no but leaves WM_ENDSESSION to the default procedure, so the outcome
// can still be logged.
LRESULT CALLBACK refusesToEnd(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  rec::note(hwnd, msg, wp, lp);
  if (msg == WM_QUERYENDSESSION) return FALSE;
  return DefWindowProcA(hwnd, msg, wp, lp);
}

TEST_F(MessagesTest, TheSessionEndsWhenEveryWindowAgrees) {
  HWND first = make("first", WS_POPUP);
  HWND second = make("second", WS_POPUP);  // on top: asked first
  rec::clear();
  EXPECT_TRUE(ZunTestEndSession(ENDSESSION_LOGOFF));
  auto log = rec::only(rec::take(), {WM_QUERYENDSESSION, WM_ENDSESSION});
  // Other top-level windows may be asked as well, so the sequence is taken from these two alone.
  std::vector<Entry> mine;
  for (const auto& e : log) {
    if (e.window == "first" || e.window == "second") mine.push_back(e);
  }
  // Both windows are asked before either is told that the session ends.
  const std::vector<Entry> expected{{"second", WM_QUERYENDSESSION, 0, 0},
                                    {"first", WM_QUERYENDSESSION, 0, 0},
                                    {"second", WM_ENDSESSION, 0, 0},
                                    {"first", WM_ENDSESSION, 0, 0}};
  EXPECT_EQ(mine, expected);
  EXPECT_EQ(mine[0].lp, static_cast<LPARAM>(ENDSESSION_LOGOFF));
  EXPECT_EQ(mine[2].wp, static_cast<WPARAM>(TRUE));

  SetWindowLongPtrA(second, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(refusesToEnd));
  rec::clear();
  EXPECT_FALSE(ZunTestEndSession(0));
  log = rec::only(rec::take(), {WM_QUERYENDSESSION, WM_ENDSESSION});
  // The two entries are the question to the refusing window and the news, with FALSE, that the
  // session goes on. The window below it is neither asked nor told.
  ASSERT_EQ(log.size(), 2u);  // the refusal stops the asking
  EXPECT_EQ(log[1].window, "second");
  EXPECT_EQ(log[1].msg, static_cast<UINT>(WM_ENDSESSION));
  EXPECT_EQ(log[1].wp, static_cast<WPARAM>(FALSE));
  (void)first;
}

TEST_F(MessagesTest, CaptureChangesAreAnnounced) {
  HWND a = make("capA", WS_POPUP);
  HWND b = make("capB", WS_POPUP);
  EXPECT_EQ(SetCapture(a), nullptr);
  EXPECT_EQ(SetCapture(b), a);
  EXPECT_EQ(GetCapture(), b);
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);
  // The first SetCapture takes the mouse from no one, so there are two messages for three changes.
  // The window that loses the capture is told, and lParam names the one that gained it, or is 0
  // after a release.
  const auto log = rec::only(rec::take(), {WM_CAPTURECHANGED});
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].window, "capA");
  EXPECT_EQ(log[0].lp, reinterpret_cast<LPARAM>(b));
  EXPECT_EQ(log[1].window, "capB");
  EXPECT_EQ(log[1].lp, 0);
}

}  // namespace
