// The frame and client window procedures with recording dispatchers:
// sizing, the size lock, closing by key, by menu and from outside, menu
// commands, focus events and their pairing, timer 1030, the request
// messages, the client window hidden on restore, child sessions that follow
// their owner, and the painting of the client window.
#include <algorithm>
#include <atomic>
#include <thread>

#include "frame_fixture.h"
#include "raster_fixture.h"
#include "w32base/testapi.h"

namespace {

using md10_test::clientSize;
using md10_test::dispatched;
using md10_test::Dispatched;
using md10_test::FrameSession;

// The tests send messages, input and sizing calls to real frame and client windows and judge the
// result by window state and by the log that the recording dispatchers fill. That log is one list
// shared by all the tests, so SetUp and TearDown empty it, and many tests empty it again after
// create() so that events of the creation do not count. routed picks the calls of one code from
// it. Sent messages run the window procedure directly, while posted messages and timers need pump.
// Calls from outside go through fromOtherThread, which keeps this thread answering.
class Procedures : public testing::Test {
 protected:
  void SetUp() override {
    // Installed anew for each test, because another test can leave a dispatcher of its own in the
    // engine state, as the Threads test does with frameDispatch.
    md10_test::EngineEnvironment::installRecorders();
    dispatched().clear();
  }
  void TearDown() override { dispatched().clear(); }
  // Returns copies in the order of dispatch, so a result outlives a later clear of the log, and
  // callers can take the last entry or compare a sequence.
  static std::vector<Dispatched> routed(WORD code) {
    std::vector<Dispatched> found;
    for (const Dispatched& d : dispatched())
      if (d.code == code) found.push_back(d);
    return found;
  }
  // Runs work on another thread (as another program would) while this
  // thread serves the messages it sends.
  template <class Work>
  static void fromOtherThread(Work work) {
    std::atomic<bool> done{false};
    std::thread other([&] {
      work();
      done = true;
    });
    MSG msg;
    // A message sent to a window of this thread blocks its sender until this thread looks at its
    // queue. Joining at once would therefore deadlock: the loop has to peek until the work is
    // done, and only then join.
    while (!done) {
      // Sent messages are served by any peek; posted ones stay queued.
      PeekMessageA(&msg, nullptr, 0x7FFE, 0x7FFE, PM_NOREMOVE);
      Sleep(1);
    }
    other.join();
  }
  // Runs the second program on the window while this thread serves the
  // messages it sends; its printed result.
  static std::string fromOtherProgram(HWND window, const std::string& action) {
    char handle[32];
    // The peer reads its first argument in base 16, so the handle is printed in hexadecimal
    // without a prefix.
    std::snprintf(handle, sizeof handle, "%llx", static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(window)));
    const std::string command = std::string(ZUN_TEST_OUT_DIR) + "/md10_window_peer " + handle + " " + action;
    std::string out;
    // Capturing out by reference holds because fromOtherThread joins the thread before it returns.
    fromOtherThread([&] { out = md10_test::shell(command); });
    return out;
  }
  // Serves the messages of every window of this thread until none is left, including timers that
  // are due.
  static void pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
};

TEST_F(Procedures, SizingRoutesTheSizeKindAndTheClientSize) {
  FrameSession s;
  ASSERT_EQ(s.create(), 0);
  // The low byte of x has a numbering of its own: WM_SIZE counts minimized as 1 and maximized as
  // 2, the event the other way round. Each row leaves the state the row before it set, so each
  // call changes the size.
  const struct {
    int show;
    LONG_PTR kind;
  } cases[] = {{SW_MINIMIZE, 2}, {SW_MAXIMIZE, 1}, {SW_RESTORE, 4}};
  for (const auto& c : cases) {
    dispatched().clear();
    ShowWindow(s->frameWindow, c.show);
    const auto sizes = routed(MD_CODE_SIZE);
    ASSERT_FALSE(sizes.empty()) << c.show;
    // One ShowWindow may route several size events; the last one tells the final size.
    const MdEventFields& e = sizes.back().copy.body.event;
    EXPECT_EQ(e.kind(), 1);
    EXPECT_EQ(e.x & 0xFF, c.kind) << c.show;
    // A minimized frame reports 0 by 0, whatever size its client window has.
    const SIZE client = c.kind == 2 ? SIZE{0, 0} : clientSize(s->clientWindow);
    EXPECT_EQ(e.length, client.cx) << c.show;
    EXPECT_EQ(e.modifiers, client.cy) << c.show;
  }
  // The client window fills the frame's client area above the status line.
  RECT frame{}, client{};
  GetClientRect(s->frameWindow, &frame);
  GetWindowRect(s->clientWindow, &client);
  EXPECT_EQ(client.right - client.left, frame.right);
  EXPECT_EQ(client.bottom - client.top, frame.bottom - s->drawing.statusLineHeight);
}

TEST_F(Procedures, ASizeLockedFrameAnswersClientOnItsBordersAndKeepsItsSize) {
  FrameSession s;
  s.setSwitch(MD_SW_FIXSIZE, 'Y');
  s.setPlace(MD_WIN_POSX, 100);
  s.setPlace(MD_WIN_POSY, 100);
  s.setPlace(MD_WIN_SIZEX, 300);
  s.setPlace(MD_WIN_SIZEY, 200);
  ASSERT_EQ(s.create(), 0);
  EXPECT_TRUE(GetMenuState(GetSystemMenu(s->frameWindow, FALSE), SC_SIZE, MF_BYCOMMAND) & MF_GRAYED);
  RECT r{};
  GetWindowRect(s->frameWindow, &r);
  // Both points lie one pixel inside the window rectangle, whose right and bottom edges are
  // exclusive. Answering HTCLIENT there, not a border code, keeps the default procedure from
  // starting a sizing drag; the caption still answers HTCAPTION, so the user can move the window.
  const LPARAM leftBorder = MAKELPARAM(r.left + 1, (r.top + r.bottom) / 2);
  const LPARAM bottomRight = MAKELPARAM(r.right - 1, r.bottom - 1);
  EXPECT_EQ(SendMessageA(s->frameWindow, WM_NCHITTEST, 0, leftBorder), HTCLIENT);
  EXPECT_EQ(SendMessageA(s->frameWindow, WM_NCHITTEST, 0, bottomRight), HTCLIENT);
  EXPECT_EQ(SendMessageA(s->frameWindow, WM_NCHITTEST, 0, MAKELPARAM(r.left + 60, r.top + 10)), HTCAPTION);
  // Another program asks for a new size and place.
  EXPECT_EQ(fromOtherProgram(s->frameWindow, "move 20 30 600 500"), "1\n");
  RECT after{};
  GetWindowRect(s->frameWindow, &after);
  // The peer asked for place 20, 30 and size 600 by 500: the place is taken, the size is refused.
  EXPECT_EQ(after.right - after.left, r.right - r.left);
  EXPECT_EQ(after.bottom - after.top, r.bottom - r.top);
  EXPECT_EQ(after.left, 20);
}

TEST_F(Procedures, AltF4RoutesCloseAndTheWindowStays) {
  FrameSession s;
  ASSERT_EQ(s.create(), 0);
  SetForegroundWindow(s->frameWindow);
  SetFocus(s->frameWindow);
  ZunTestResetInput();
  // Alt has to be down before F4, since only then does F4 arrive as a system key, which the
  // default procedure turns into a close command.
  ZunTestKeyDown(VK_MENU);
  ZunTestKeyDown(VK_F4);
  ZunTestKeyUp(VK_F4);
  ZunTestKeyUp(VK_MENU);
  pump();
  EXPECT_EQ(routed(MD_CODE_CLOSE).size(), 1u);
  EXPECT_TRUE(IsWindow(s->frameWindow));
}

TEST_F(Procedures, WmCloseFromOutsidePostsCompletionKind3WithTheFrame) {
  FrameSession s;
  ASSERT_EQ(s.create(), 0);
  // Completions go to the notify window; naming the frame here puts the message where the peek
  // below looks for it.
  s->notifyWindow = s->frameWindow;
  HWND frame = s->frameWindow;
  EXPECT_EQ(fromOtherProgram(frame, "close"), "0\n");
  MSG msg{};
  ASSERT_TRUE(PeekMessageA(&msg, frame, MD_MSG_COMPLETION, MD_MSG_COMPLETION, PM_REMOVE));
  // The message carries the node itself in lParam. Whoever takes the message owns the node and has
  // to give it back to the session, as the last line does.
  const auto* node = reinterpret_cast<const MdRequestNode*>(msg.lParam);
  EXPECT_EQ(node->kind, MD_NODE_COMPLETION);
  EXPECT_EQ(node->completion.kind, MD_COMPLETION_CLOSE_FROM_OUTSIDE);
  EXPECT_EQ(node->completion.frameWindow(), frame);
  EXPECT_EQ(node->completion.session, s.get());
  EXPECT_TRUE(IsWindow(frame));
  // Unlike Alt+F4, a close from outside reaches the program only as a completion, not through the
  // dispatcher.
  EXPECT_TRUE(routed(MD_CODE_CLOSE).empty());
  MdfFreeNode(s.get(), const_cast<MdRequestNode*>(node));
}

TEST_F(Procedures, MenuCommandsAndRequestMessagesRoute) {
  FrameSession s;
  ASSERT_EQ(s.create(), 0);
  dispatched().clear();
  // Command 0 names no menu item and is dropped; command 7 below arrives as the event word.
  SendMessageA(s->frameWindow, WM_COMMAND, 0, 0);
  EXPECT_TRUE(dispatched().empty());
  SendMessageA(s->frameWindow, WM_COMMAND, MAKEWPARAM(7, 0), 0);
  ASSERT_EQ(routed(MD_CODE_MENU).size(), 1u);
  EXPECT_EQ(routed(MD_CODE_MENU)[0].copy.body.event.eventWord, 7);
  MdRequestNode request{};
  std::memcpy(request.links.tag, "RPB ", 4);
  SendMessageA(s->frameWindow, MD_MSG_REQUEST, 0, reinterpret_cast<LPARAM>(&request));
  SendMessageA(s->frameWindow, MD_MSG_CANCEL, 0, 0);
  SendMessageA(s->frameWindow, MD_MSG_BARCODE, 0, 0);  // no reader open: nothing
  const auto requests = routed(MD_CODE_REQUEST);
  ASSERT_EQ(requests.size(), 2u);
  // The dispatcher receives the sender's own node, not a copy. The cancel message brings no node,
  // yet it is routed as a request with class 0 and blank routing and operation.
  EXPECT_EQ(requests[0].node, &request);
  const MdRequestKey& cancel = requests[1].copy.body.key;
  EXPECT_EQ(cancel.requestClass, 0);
  EXPECT_EQ(cancel.routing, ' ');
  EXPECT_EQ(cancel.op.operation, ' ');
  // One menu event and two requests; command 0 and the barcode message added nothing. The saved
  // message shows that the barcode message did reach the procedure.
  EXPECT_EQ(dispatched().size(), 3u);
  EXPECT_EQ(s->savedMessage, MD_MSG_BARCODE);
}

TEST_F(Procedures, AFocusLostEventFollowsOnlyARoutedFocusGainedWithInputPending) {
  FrameSession s;
  ASSERT_EQ(s.create(), 0);
  dispatched().clear();
  // Creating the window may have recorded a gained focus; without this reset the first
  // deactivation could count as its counterpart.
  s->focusNotified = 0;
  SendMessageA(s->frameWindow, WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_TRUE(routed(MD_CODE_ACTIVATION).empty());
  SendMessageA(s->frameWindow, WM_ACTIVATE, WA_ACTIVE, 0);
  SendMessageA(s->frameWindow, WM_ACTIVATE, WA_INACTIVE, 0);  // no input pending
  s->pendingInput = 1;
  SendMessageA(s->frameWindow, WM_ACTIVATE, WA_ACTIVE, 0);
  SendMessageA(s->frameWindow, WM_ACTIVATE, WA_INACTIVE, 0);
  SendMessageA(s->frameWindow, WM_ACTIVATE, WA_INACTIVE, 0);
  std::vector<int> kinds;
  for (const Dispatched& d : routed(MD_CODE_ACTIVATION)) kinds.push_back(d.copy.body.event.kind());
  // The first loss has no gain before it, the second has no input pending, and the last finds its
  // gain already answered. That leaves gain, gain, loss: 1, 1, 2.
  EXPECT_EQ(kinds, (std::vector<int>{1, 1, 2}));
}

TEST_F(Procedures, Timer1030RestoresTheSavedInputModeOnceAndIsKilled) {
  FrameSession s;
  s.info()->shiftTimer = 50;
  ASSERT_EQ(s.create(), 0);
  ZunTestResetInput();
  // With the clock held still, the timer can run out only when the test advances it. The checks up
  // to ZunTestRealClock are EXPECTs, which do not leave the test early, so the real clock comes
  // back even after a failure.
  ZunTestSetClock(1'800'000'000'000LL);
  s->stateFlags |= MD_WCT_RESTORE_MODE_ON_TIMER;
  s->savedKeyboardState = 0x40000;  // Caps Lock on
  dispatched().clear();
  SendMessageA(s->frameWindow, WM_SETFOCUS, 0, 0);
  EXPECT_EQ(routed(MD_CODE_ACTIVATION).size(), 1u);
  EXPECT_FALSE(GetKeyState(VK_CAPITAL) & 1);
  // 60 goes past the timer's 50; before this step the mode must still be unchanged.
  ZunTestAdvanceClock(60);
  pump();
  EXPECT_TRUE(GetKeyState(VK_CAPITAL) & 1);
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  // Caps Lock is switched off by hand and the clock moved by 200, four times the timer's period. A
  // timer still alive would switch it on again.
  keys[VK_CAPITAL] = 0;
  SetKeyboardState(keys);
  ZunTestAdvanceClock(200);
  pump();
  EXPECT_FALSE(GetKeyState(VK_CAPITAL) & 1);
  ZunTestRealClock();
}

TEST_F(Procedures, QueryOpenHidesTheClientWindow) {
  FrameSession s;
  ASSERT_EQ(s.create(), 0);
  EXPECT_TRUE(IsWindowVisible(s->clientWindow));
  // The answer 1 permits the restore; 0 would refuse it.
  EXPECT_EQ(SendMessageA(s->frameWindow, WM_QUERYOPEN, 0, 0), 1);
  EXPECT_FALSE(IsWindowVisible(s->clientWindow));
}

TEST_F(Procedures, ChildSessionsThatFollowTheirOwnerKeepTheirPlaceInItsClientArea) {
  FrameSession owner;
  owner.setPlace(MD_WIN_POSX, 50);
  owner.setPlace(MD_WIN_POSY, 60);
  owner.setPlace(MD_WIN_SIZEX, 500);
  owner.setPlace(MD_WIN_SIZEY, 400);
  ASSERT_EQ(owner.create(), 0);
  FrameSession first, second, loose;
  const int places[3][2] = {{10, 20}, {120, 40}, {200, 200}};
  FrameSession* children[3] = {&first, &second, &loose};
  for (int i = 0; i < 3; ++i) {
    FrameSession& c = *children[i];
    c->openFlags = DOLD_OPEN_OWNER;
    c->ownerWindow = owner->frameWindow;
    if (i < 2) c.setSwitch(MD_SW_SYNCPOS, 'Y');
    c.setPlace(MD_WIN_POSX, static_cast<WORD>(places[i][0]));
    c.setPlace(MD_WIN_POSY, static_cast<WORD>(places[i][1]));
    c.setPlace(MD_WIN_SIZEX, 100);
    c.setPlace(MD_WIN_SIZEY, 60);
    ASSERT_EQ(c.create(), 0) << i;
  }
  RECT before[3];
  for (int i = 0; i < 3; ++i) GetWindowRect(children[i]->get()->frameWindow, &before[i]);
  RECT ownerRect{};
  GetWindowRect(owner->frameWindow, &ownerRect);
  // The owner moves by 40 and 30 and keeps its size, so any change in a child's place comes from
  // following.
  MoveWindow(owner->frameWindow, ownerRect.left + 40, ownerRect.top + 30, ownerRect.right - ownerRect.left,
             ownerRect.bottom - ownerRect.top, TRUE);
  // Only the two children with the MD_SW_SYNCPOS switch count as followers; the third must stay
  // where it was on the screen.
  EXPECT_EQ(owner->drawing.followerCount, 2);
  for (int i = 0; i < 3; ++i) {
    RECT after{};
    GetWindowRect(children[i]->get()->frameWindow, &after);
    const int dx = i < 2 ? 40 : 0, dy = i < 2 ? 30 : 0;
    EXPECT_EQ(after.left, before[i].left + dx) << i;
    EXPECT_EQ(after.top, before[i].top + dy) << i;
    EXPECT_EQ(after.right - after.left, before[i].right - before[i].left) << i;
  }
  for (FrameSession* c : children) MdwDestroyFrameWindow(c->get());
}

TEST_F(Procedures, TheClientWindowPaintsTheBackgroundOfTheWindowInformation) {
  FrameSession s;
  s.info()->windowBackColour = 'K';
  s.setPlace(MD_WIN_SIZEX, 200);
  s.setPlace(MD_WIN_SIZEY, 100);
  ASSERT_EQ(s.create(), 0);
  InvalidateRect(s->clientWindow, nullptr, TRUE);
  UpdateWindow(s->clientWindow);
  const md10_test::Raster r = md10_test::windowRaster(s->clientWindow, "md10_proc_background");
  ASSERT_GT(r.width, 100);
  // Two opposite corners and the centre, so that a background filling only part of the window is
  // noticed.
  for (const auto& p : {std::pair{0, 0}, std::pair{r.width - 1, r.height - 1}, std::pair{r.width / 2, r.height / 2}})
    EXPECT_EQ(r.at(p.first, p.second), RGB(0, 0, 128));
}

TEST_F(Procedures, RepaintingABlockRunsItsWindowsPaintAtOnce) {
  FrameSession s;
  s.info()->windowBackColour = 'G';
  s.setPlace(MD_WIN_SIZEX, 120);
  s.setPlace(MD_WIN_SIZEY, 80);
  ASSERT_EQ(s.create(), 0);
  // Finishes any paint still pending; otherwise that paint, not MdwRepaint, could bring the
  // background back.
  UpdateWindow(s->clientWindow);
  PCT block{};
  std::memcpy(block.links.tag, "PCT ", 4);
  block.session = s.get();
  block.draw.window = s->clientWindow;
  ASSERT_EQ(MdwBeginDraw(&block), 0);
  // The fill takes the text colour, so the block turns black over the green background.
  MdwSetTextColour(&block.draw, RGB(0, 0, 0));
  MdwFillRect(&block.draw, 0, 0, 120, 80);
  MdwEndDraw(&block);
  EXPECT_EQ(md10_test::windowRaster(s->clientWindow, "md10_proc_black").at(10, 10), RGB(0, 0, 0));
  // No message is pumped between this call and the raster, so the green can only come from a paint
  // that ran inside the call.
  MdwRepaint(&block);
  EXPECT_EQ(md10_test::windowRaster(s->clientWindow, "md10_proc_repainted").at(10, 10), RGB(0, 255, 0));
}

TEST_F(Procedures, TheClientWindowSetsTheCursorOfTheBusyIndex) {
  FrameSession s;
  ASSERT_EQ(s.create(), 0);
  SendMessageA(s->clientWindow, WM_MOUSEMOVE, 0, 0);
  // Loading a system cursor again gives the same shared handle, so handles can be compared.
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
  s->drawing.busyIndex = 1;
  SendMessageA(s->clientWindow, WM_MOUSEMOVE, 0, 0);
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_WAIT));
}

}  // namespace
