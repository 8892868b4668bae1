// The I/O-window and block-window procedures with a recording I/O-window
// dispatcher, on windows of classes 3 and 4 inside a real session window:
// the message table and its fields, mouse messages by hand and by the
// user, button commands and control colours, painting, and the input
// method's result strings as runs.
#include <cstring>
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "raster_fixture.h"
#include "w32base/testapi.h"

namespace {

using md10_test::dispatched;
using md10_test::Dispatched;
using md10_test::FrameSession;

// A session window with an I/O window (class 3) at (10, 10) and a block
// window (class 4) at (40, 30) inside it.
class IoWindows {
 public:
  // Builds the session window first, as the others are its descendants. If that fails it returns
  // early with null window handles, so a test must check created() before it uses either record.
  explicit IoWindows(bool unicode = false) {
    session_.setPlace(MD_WIN_SIZEX, 300);
    session_.setPlace(MD_WIN_SIZEY, 200);
    // Set before the session is created; the painting test relies on this letter giving pure green
    // as the background.
    session_.info()->windowBackColour = 'G';
    if (unicode) session_->codeKind = MD_CODE_KIND_UNICODE;
    created_ = session_.create() == 0;
    if (!created_) return;
    ShowWindow(session_->frameWindow, SW_SHOWNORMAL);
    UpdateWindow(session_->frameWindow);
    io_ = record("PCT ", MD_PCT_IO_WINDOW, nullptr);
    io_.window = CreateWindowExA(0, MdwState().classNames[2], "", WS_CHILD | WS_VISIBLE, 10, 10, 200, 120,
                                 session_->clientWindow, nullptr, MdwState().instance, nullptr);
    // The record's address goes into the window's extra bytes after creation, so messages sent
    // during CreateWindowExA find no record and are not routed to it.
    SetWindowLongPtrA(io_.window, 0, reinterpret_cast<LONG_PTR>(&io_));
    io_.draw.window = io_.window;
    // The block window's record names the I/O record as its owner, matching the parent window it
    // is created in below.
    block_ = record("SBW ", MD_PCT_BLOCK_WINDOW, &io_);
    block_.window = CreateWindowExA(0, MdwState().classNames[3], "", WS_CHILD | WS_VISIBLE, 40, 30, 80, 50, io_.window,
                                    nullptr, MdwState().instance, nullptr);
    SetWindowLongPtrA(block_.window, 0, reinterpret_cast<LONG_PTR>(&block_));
    block_.draw.window = block_.window;
  }
  // The block window goes before its parent, which would otherwise take it along. The IsWindow
  // checks cover a failed constructor and windows a test has already destroyed. The session is
  // destroyed afterwards, as a member.
  ~IoWindows() {
    if (IsWindow(block_.window)) DestroyWindow(block_.window);
    if (IsWindow(io_.window)) DestroyWindow(io_.window);
  }
  // The windows hold the addresses of io_ and block_. A copy would leave them pointing into the
  // first object, and both objects would destroy the same windows.
  IoWindows(const IoWindows&) = delete;
  IoWindows& operator=(const IoWindows&) = delete;

  bool created() const { return created_; }
  FrameSession& session() { return session_; }
  PCT& io() { return io_; }
  PCT& block() { return block_; }

 private:
  // Returns a zeroed record with tag, kind, owner and session filled in. The window handles are
  // added by the constructor, once the windows exist.
  PCT record(const char* tag, BYTE kind, PCT* owner) {
    PCT r{};
    std::memcpy(r.links.tag, tag, 4);
    r.kind = kind;
    r.owner = owner;
    r.session = session_.get();
    return r;
  }

  FrameSession session_;
  bool created_ = false;
  PCT io_{};
  PCT block_{};
};

class IoProcedure : public testing::Test {
 protected:
  // Dispatches and simulated input outlast a single test, so both are reset at either end. A key
  // left down would otherwise show up as a modifier or a button state in the next test.
  void SetUp() override {
    md10_test::EngineEnvironment::installRecorders();
    dispatched().clear();
    ZunTestResetInput();
  }
  void TearDown() override {
    ZunTestResetInput();
    dispatched().clear();
  }
  // Picks the dispatches of one code in the order they arrived. They are copies, so a test may
  // clear the recorded list and still look at the result.
  static std::vector<Dispatched> routed(WORD code) {
    std::vector<Dispatched> found;
    for (const Dispatched& d : dispatched())
      if (d.code == code) found.push_back(d);
    return found;
  }
  // Simulated mouse and key input waits in the queue until this runs; messages passed with
  // SendMessageA arrive at once and do not need it.
  static void pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  static POINT screenPoint(HWND window, int x, int y) {
    POINT p{x, y};
    ClientToScreen(window, &p);
    return p;
  }
};

TEST_F(IoProcedure, TheMessageTableRoutesItsCodesWithTheirFields) {
  IoWindows w;
  ASSERT_TRUE(w.created());
  WCT* s = w.session().get();
  PCT& io = w.io();
  // With both scroll bars present the size event reports the area including them: the width plus
  // 17 goes into length and the height plus 15 into modifiers. A client area of 200 by 120 would
  // give 217 and 135.
  io.flags = MD_PCT_VSCROLL | MD_PCT_HSCROLL;
  s->verticalScrollBarWidth = 17;
  s->horizontalScrollBarHeight = 15;
  RECT client{};
  GetClientRect(io.window, &client);
  // Creating and showing the windows may already have routed events, so the list is emptied before
  // the message whose dispatches are counted.
  dispatched().clear();
  SendMessageA(io.window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  auto sizes = routed(MD_CODE_SIZE);
  ASSERT_EQ(sizes.size(), 1u);
  const MdEventFields& size = sizes[0].copy.body.event;
  EXPECT_EQ(size.kind(), 1);
  EXPECT_EQ(size.length, client.right + 17);
  EXPECT_EQ(size.modifiers, client.bottom + 15);
  EXPECT_EQ(size.x, 4);
  EXPECT_EQ(sizes[0].block, &io);
  EXPECT_EQ(sizes[0].session, s);
  EXPECT_EQ(s->savedMessage, static_cast<UINT>(WM_SIZE));

  dispatched().clear();
  SendMessageA(io.window, WM_SETFOCUS, 0, 0);
  SendMessageA(io.window, WM_KILLFOCUS, 0, 0);
  auto focus = routed(MD_CODE_FOCUS);
  ASSERT_EQ(focus.size(), 2u);
  EXPECT_EQ(focus[0].copy.body.event.kind(), 1);
  EXPECT_EQ(focus[1].copy.body.event.kind(), 2);

  dispatched().clear();
  // The blink timer is handled inside the procedure and produces no event. Another timer's number,
  // here 77, is passed on in the event word.
  EXPECT_EQ(SendMessageA(io.window, WM_TIMER, MD_BLINK_TIMER, 0), 0);
  EXPECT_TRUE(dispatched().empty());
  SendMessageA(io.window, WM_TIMER, 77, 0);
  auto timers = routed(MD_CODE_TIMER);
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(timers[0].copy.body.event.eventWord, 77);

  dispatched().clear();
  // Nodes are taken and given back under the library's lock. It is released before the check,
  // since a failed ASSERT leaves the function at once and would otherwise keep the lock held.
  MdwEnterLock();
  MdRequestNode* node = MdfGetNode(s);
  MdwLeaveLock();
  ASSERT_NE(node, nullptr);
  SendMessageA(io.window, MD_MSG_REQUEST, 0, reinterpret_cast<LPARAM>(node));
  auto requests = routed(MD_CODE_REQUEST);
  ASSERT_EQ(requests.size(), 1u);
  // The dispatcher receives the very node that was sent, not a copy. It is still the test's own
  // afterwards, and is returned to the session below.
  EXPECT_EQ(requests[0].node, node);
  MdwEnterLock();
  MdfFreeNode(s, node);
  MdwLeaveLock();

  // The 16-bit control-colour message is kept and left to the default
  // procedure; an unlisted one is not even kept.
  dispatched().clear();
  EXPECT_EQ(SendMessageA(io.window, WM_CTLCOLOR, 0, 0), 0);
  SendMessageA(io.window, WM_NCMOUSEMOVE, 0, 0);
  EXPECT_TRUE(dispatched().empty());
  // The saved message is still the control-colour one, although the unlisted mouse message came
  // after it.
  EXPECT_EQ(s->savedMessage, static_cast<UINT>(WM_CTLCOLOR));
}

TEST_F(IoProcedure, ABlockWindowRoutesForItsOwnRecordAndAWindowWithoutOneGetsDefaultHandling) {
  IoWindows w;
  ASSERT_TRUE(w.created());
  SendMessageA(w.block().window, WM_SETFOCUS, 0, 0);
  auto focus = routed(MD_CODE_FOCUS);
  ASSERT_EQ(focus.size(), 1u);
  // The event belongs to the block window's own record and not to its owner's, while the session
  // is the same for both.
  EXPECT_EQ(focus[0].block, &w.block());
  EXPECT_EQ(focus[0].session, w.session().get());

  dispatched().clear();
  // A window of class 3 whose extra bytes are never filled in: focus and mouse messages reach its
  // procedure but must not be dispatched.
  HWND bare = CreateWindowExA(0, MdwState().classNames[2], "", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20,
                              w.session()->clientWindow, nullptr, MdwState().instance, nullptr);
  SendMessageA(bare, WM_SETFOCUS, 0, 0);
  SendMessageA(bare, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  EXPECT_TRUE(dispatched().empty());
  DestroyWindow(bare);
}

TEST_F(IoProcedure, MouseMessagesCarryTheirEventWordButtonsPositionAndModifiers) {
  IoWindows w;
  ASSERT_TRUE(w.created());
  HWND io = w.io().window;
  // Event words are 1 for a press, 2 for a release, 4 for a double click and 8 for a move. Buttons
  // are bits: left 1, middle 2, right 4, so a move with left and right held gives 5. Shift adds 2
  // and Control adds 4 to the modifiers.
  const struct {
    UINT message;
    WPARAM keys;
    WORD eventWord;
    BYTE button;
    BYTE modifiers;
  } cases[] = {
      {WM_LBUTTONDOWN, MK_LBUTTON, 1, 1, 0},
      {WM_LBUTTONUP, MK_SHIFT, 2, 1, 2},
      {WM_LBUTTONDBLCLK, MK_LBUTTON | MK_CONTROL, 4, 1, 4},
      {WM_RBUTTONDOWN, MK_RBUTTON, 1, 4, 0},
      {WM_RBUTTONUP, 0, 2, 4, 0},
      {WM_RBUTTONDBLCLK, MK_RBUTTON | MK_SHIFT | MK_CONTROL, 4, 4, 6},
      {WM_MBUTTONDOWN, MK_MBUTTON, 1, 2, 0},
      {WM_MBUTTONUP, 0, 2, 2, 0},
      {WM_MBUTTONDBLCLK, MK_MBUTTON, 4, 2, 0},
      {WM_MOUSEMOVE, MK_LBUTTON | MK_RBUTTON, 8, 5, 0},
      {WM_MOUSEMOVE, MK_MBUTTON, 8, 2, 0},
  };
  for (const auto& c : cases) {
    dispatched().clear();
    // Negative positions arrive while the mouse is captured.
    EXPECT_EQ(SendMessageA(io, c.message, c.keys, MAKELPARAM(-5, 30)), 0);
    auto mouse = routed(MD_CODE_MOUSE);
    ASSERT_EQ(mouse.size(), 1u) << std::hex << c.message;
    const MdEventFields& e = mouse[0].copy.body.event;
    EXPECT_EQ(e.eventWord, c.eventWord) << std::hex << c.message;
    EXPECT_EQ(e.detail, c.button) << std::hex << c.message;
    // A release arrives without its own button in the key flags, so the button has to come from
    // the message: WM_RBUTTONUP with flags 0 still gives 4 in both members.
    EXPECT_EQ(e.held, c.button) << std::hex << c.message;
    EXPECT_EQ(e.modifiers, c.modifiers) << std::hex << c.message;
    // The position is packed into 16 bits, where -5 is 0xFFFB. It has to be read as a signed
    // number, or it would come out as 65531.
    EXPECT_EQ(e.x, -5);
    EXPECT_EQ(e.y, 30);
  }
  // Alt comes from the keyboard state.
  SetForegroundWindow(w.session()->frameWindow);
  SetFocus(io);
  // The mouse message's key flags have no bit for Alt. The key press must be pumped first, because
  // the thread's keyboard state changes as its key messages are taken from the queue.
  ZunTestKeyDown(VK_MENU);
  pump();
  dispatched().clear();
  SendMessageA(io, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  // Alt is released before the assertions, so a failure does not leave it held.
  ZunTestKeyUp(VK_MENU);
  pump();
  auto mouse = routed(MD_CODE_MOUSE);
  ASSERT_EQ(mouse.size(), 1u);
  EXPECT_EQ(mouse[0].copy.body.event.modifiers, 1);
}

// Windows turns the second press into a double-click message only for window classes registered to
// receive them, so this checks the registration of both classes as well as their procedures.
TEST_F(IoProcedure, TwoPressesOfTheUserBecomeADoubleClickOnBothClasses) {
  IoWindows w;
  ASSERT_TRUE(w.created());
  for (PCT* target : {&w.io(), &w.block()}) {
    dispatched().clear();
    // A point of the I/O window outside the block window, or the block's.
    const POINT p = screenPoint(target->window, 5, 5);
    for (int press = 0; press < 2; ++press) {
      ZunTestMouse(WM_LBUTTONDOWN, p.x, p.y);
      ZunTestMouse(WM_LBUTTONUP, p.x, p.y);
    }
    pump();
    std::vector<WORD> words;
    for (const Dispatched& d : routed(MD_CODE_MOUSE)) {
      EXPECT_EQ(d.block, target);
      // Moves, event word 8, may come between the clicks and are left out. What remains is press,
      // release, double click, release: 1, 2, 4, 2.
      if (d.copy.body.event.eventWord != 8) words.push_back(d.copy.body.event.eventWord);
    }
    EXPECT_EQ(words, (std::vector<WORD>{1, 2, 4, 2})) << target->links.tag;
    Sleep(0);
    ZunTestResetInput();
  }
}

TEST_F(IoProcedure, ACheckBoxClickRoutesItsNumberAndTheSpaceBarOnlyMarksItsEntry) {
  IoWindows w;
  ASSERT_TRUE(w.created());
  PCT& io = w.io();
  HWND box = CreateWindowExA(0, "BUTTON", "box", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 150, 5, 40, 16, io.window,
                             reinterpret_cast<HMENU>(103), MdwState().instance, nullptr);
  // The entry and its table live on the stack and the record only points to them, so the pointer
  // has to be taken back before the test ends.
  MdControlEntry entry{box, 3, 0, {0, 0}};
  MdControlTable table{1, &entry};
  io.controlTable = &table;
  const POINT p = screenPoint(box, 5, 5);
  ZunTestMouse(WM_LBUTTONDOWN, p.x, p.y);
  ZunTestMouse(WM_LBUTTONUP, p.x, p.y);
  pump();
  auto buttons = routed(MD_CODE_BUTTON);
  ASSERT_EQ(buttons.size(), 1u);
  // The event carries the entry's number, 3, and not the control's identifier, 103. A mouse click
  // leaves the entry's mark alone.
  EXPECT_EQ(buttons[0].copy.body.event.eventWord, 3);
  EXPECT_EQ(buttons[0].copy.body.event.detail, 1);
  EXPECT_EQ(entry.mark, 0);

  // The keyboard's change: the space bar is down.
  dispatched().clear();
  SetForegroundWindow(w.session()->frameWindow);
  SetFocus(box);
  // The space bar being held is what marks the change as the keyboard's. From here on a click
  // notice updates the entry's mark and routes nothing.
  ZunTestKeyDown(VK_SPACE);
  pump();
  // The check state is set by hand and the notice sent by hand, so the mark can be seen to follow
  // the box in both directions.
  SendMessageA(box, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageA(io.window, WM_COMMAND, MAKEWPARAM(103, BN_CLICKED), reinterpret_cast<LPARAM>(box));
  EXPECT_EQ(entry.mark & MD_CONTROL_CHECKED, MD_CONTROL_CHECKED);
  SendMessageA(box, BM_SETCHECK, BST_UNCHECKED, 0);
  SendMessageA(io.window, WM_COMMAND, MAKEWPARAM(103, BN_CLICKED), reinterpret_cast<LPARAM>(box));
  EXPECT_EQ(entry.mark & MD_CONTROL_CHECKED, 0);
  // Looked at before the space bar is released, because a button reports a click of its own on
  // that release.
  EXPECT_TRUE(routed(MD_CODE_BUTTON).empty());
  ZunTestKeyUp(VK_SPACE);
  pump();
  io.controlTable = nullptr;
  DestroyWindow(box);
}

TEST_F(IoProcedure, ControlColoursComeFromTheFieldsAttributePairAndReplaceTheLastBrush) {
  IoWindows w;
  ASSERT_TRUE(w.created());
  WCT* s = w.session().get();
  PCT& io = w.io();
  HWND box = CreateWindowExA(0, "BUTTON", "box", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 150, 5, 40, 16, io.window,
                             reinterpret_cast<HMENU>(101), MdwState().instance, nullptr);
  HWND own = CreateWindowExA(0, "STATIC", "own", WS_CHILD | WS_VISIBLE, 150, 40, 40, 16, io.window, nullptr,
                             MdwState().instance, nullptr);
  // The slots are the low hex digits of the pair: 0x32 gives text slot 2 and 0x15 gives background
  // slot 5.
  MdControlEntry entry{box, 1, 0, {0x32, 0x15}};  // text slot 2, background slot 5
  MdControlTable table{1, &entry};
  io.controlTable = &table;
  HDC dc = GetDC(box);
  // Reads a brush's colour through its description. This works only while the brush exists, so
  // each brush is examined before the next colour message.
  auto brushColour = [](LRESULT brush) {
    LOGBRUSH lb{};
    EXPECT_EQ(GetObjectA(reinterpret_cast<HBRUSH>(brush), sizeof lb, &lb), static_cast<int>(sizeof lb));
    return lb.lbColor;
  };
  const LRESULT first =
      SendMessageA(io.window, WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(box));
  ASSERT_NE(first, 0);
  EXPECT_EQ(brushColour(first), MdwColour(s, 5));
  EXPECT_EQ(GetTextColor(dc), MdwColour(s, 2));
  // Transparent text lets the returned brush show behind the letters instead of a box in the
  // device context's own background colour.
  EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
  // The font set is a global block that must be locked to be read. The control's device context
  // should have the field-height font selected, not the default one.
  auto* fonts = static_cast<MdFontRecord*>(GlobalLock(s->fontSet));
  ASSERT_NE(fonts, nullptr);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), fonts->fonts[MD_FONT_FIELD_HEIGHT]);
  GlobalUnlock(s->fontSet);
  // A static control of the application's own: the session's defaults.
  const LRESULT second =
      SendMessageA(io.window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(own));
  // A type of 0 means the handle is no longer a valid object: the first brush was deleted when the
  // second was made, so the brushes do not pile up with each colour message.
  EXPECT_EQ(GetObjectType(reinterpret_cast<HGDIOBJ>(first)), 0u);
  EXPECT_EQ(brushColour(second), MdwColour(s, MD_INDEX_BACKGROUND));
  EXPECT_EQ(GetTextColor(dc), MdwColour(s, MD_INDEX_FOREGROUND));
  ReleaseDC(box, dc);
  io.controlTable = nullptr;
  DestroyWindow(own);
  DestroyWindow(box);
}

TEST_F(IoProcedure, APaintedCheckBoxShowsItsFieldsColours) {
  IoWindows w;
  ASSERT_TRUE(w.created());
  WCT* s = w.session().get();
  PCT& io = w.io();
  HWND box = CreateWindowExA(0, "BUTTON", "box", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 100, 5, 60, 20, io.window,
                             reinterpret_cast<HMENU>(101), MdwState().instance, nullptr);
  MdControlEntry entry{box, 1, 0, {0x32, 0x15}};  // text slot 2, background slot 5
  MdControlTable table{1, &entry};
  io.controlTable = &table;
  // Checked before it is painted, so the box draws its mark as well as its label.
  SendMessageA(box, BM_SETCHECK, BST_CHECKED, 0);
  InvalidateRect(box, nullptr, TRUE);
  UpdateWindow(box);
  const md10_test::Raster r = md10_test::windowRaster(box, "md10_io_check_box");
  ASSERT_EQ(r.width, 60);
  // The upper right corner lies clear of the box and its short label, so it shows the plain
  // background.
  EXPECT_EQ(r.at(59, 0), MdwColour(s, 5));
  int ink = 0;
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x) ink += r.at(x, y) == MdwColour(s, 2);
  // Counts pixels of exactly the text colour. A lower bound is used because the precise shapes
  // depend on the font; blended edge pixels are not counted.
  EXPECT_GT(ink, 20);
  io.controlTable = nullptr;
  DestroyWindow(box);
}

TEST_F(IoProcedure, PaintingFillsTheUpdateAreaWithTheSessionBackground) {
  IoWindows w;
  ASSERT_TRUE(w.created());
  HWND io = w.io().window;
  InvalidateRect(io, nullptr, TRUE);
  UpdateWindow(io);
  const md10_test::Raster r = md10_test::windowRaster(io, "md10_io_paint");
  ASSERT_GT(r.width, 0);
  // Green comes from the background letter set in IoWindows. Both points lie outside the block
  // window, which covers 40 to 120 across and 30 to 80 down.
  EXPECT_EQ(r.at(2, 2), RGB(0, 255, 0));
  EXPECT_EQ(r.at(r.width - 1, r.height - 1), RGB(0, 255, 0));
  // The record holds a device context only while it is painting, and the member is null again
  // afterwards.
  EXPECT_EQ(w.io().draw.dc, nullptr);
}

TEST_F(IoProcedure, AnUpdateRectangleBecomesTheCellsItTouchesFromTheScrollOrigin) {
  WCT session{};
  // A cell is 8 wide and 16 + 4 = 20 high, since line spacing counts towards the height.
  session.cellWidth = 8;
  session.cellHeight = 16;
  session.lineSpacing = 4;
  PCT block{};
  const struct {
    RECT update;
    WORD originColumn, originLine;
    RECT cells;
  } cases[] = {
      {{0, 0, 8, 20}, 0, 0, {0, 0, 1, 1}},
      {{0, 0, 9, 21}, 0, 0, {0, 0, 2, 2}},
      {{7, 19, 17, 41}, 0, 0, {0, 0, 3, 3}},
      {{16, 40, 24, 60}, 10, 5, {12, 7, 13, 8}},
  };
  for (const auto& c : cases) {
    block.originColumn = c.originColumn;
    block.originLine = c.originLine;
    const RECT got = MdwCellRangeOf(c.update, &session, &block);
    EXPECT_EQ(got.left, c.cells.left);
    EXPECT_EQ(got.top, c.cells.top);
    EXPECT_EQ(got.right, c.cells.right);
    EXPECT_EQ(got.bottom, c.cells.bottom);
  }
}

// The input method of the window's thread open while it lives.
class ImeOpen {
 public:
  explicit ImeOpen(HWND window) : window_(window), context_(ImmGetContext(window)) { ImmSetOpenStatus(context_, TRUE); }
  // Closes the input method before giving the context back, so an early return from a test helper
  // cannot leave it open.
  ~ImeOpen() {
    ImmSetOpenStatus(context_, FALSE);
    ImmReleaseContext(window_, context_);
  }
  // A second object with the same context would release it twice.
  ImeOpen(const ImeOpen&) = delete;
  ImeOpen& operator=(const ImeOpen&) = delete;

 private:
  HWND window_;
  HIMC context_;
};

struct StringRun {
  BYTE cls;
  // Counts characters, not bytes: three double-byte characters have length 3 and six bytes of
  // text.
  WORD length;
  BYTE detail;
  std::string text;  // the run's bytes
};

// Turns the recorded key events into runs and frees the text each event carries. It may therefore
// be called once per set of recorded events; a second call would read and free the same memory
// again.
std::vector<StringRun> stringRuns(bool unicode) {
  std::vector<StringRun> runs;
  for (const Dispatched& d : dispatched()) {
    if (d.code != MD_CODE_KEY) continue;
    const MdEventFields& e = d.copy.body.event;
    EXPECT_EQ(e.kind(), 2);
    const auto* text = static_cast<const char*>(e.data());
    // An ANSI run's length is no byte count, so its size is taken from its terminator. Wide text
    // has zero bytes inside it, so there the size is two bytes per unit.
    const size_t bytes = unicode ? e.length * 2u : std::strlen(text);
    runs.push_back({e.eventClass(), e.length, e.detail, std::string(text, bytes)});
    MdwHeapFree(e.data());
  }
  return runs;
}

// The user confirms "ABあいう12" in the I/O window's input method.
bool confirmMixedResult(IoWindows& w) {
  SetForegroundWindow(w.session()->frameWindow);
  SetFocus(w.io().window);
  ImeOpen open(w.io().window);
  // The literal is split because a hex escape takes every hex digit that follows it: written in
  // one piece, the digits 12 would become part of the last escape.
  if (!ZunTestImeResult("AB\x82\xA0\x82\xA2\x82\xA4"
                        "12"))
    return false;
  // The result arrives through the queue, and it is dispatched while the input method is still
  // open; the ImeOpen object closes it on return.
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  return true;
}

TEST_F(IoProcedure, AnAnsiResultStringArrivesAsRunsOfOneWidthInOrder) {
  IoWindows w;
  ASSERT_TRUE(w.created());
  ASSERT_TRUE(confirmMixedResult(w));
  const std::vector<StringRun> runs = stringRuns(false);
  ASSERT_EQ(runs.size(), 3u);
  // A change of width ends a run, so narrow text on both sides of the wide text gives two separate
  // runs of class 1 and not one joined run.
  const StringRun expected[] = {{1, 2, 0, "AB"}, {2, 3, 0, "\x82\xA0\x82\xA2\x82\xA4"}, {1, 2, 0, "12"}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(runs[i].cls, expected[i].cls) << i;
    EXPECT_EQ(runs[i].length, expected[i].length) << i;
    EXPECT_EQ(runs[i].detail, 0) << i;
    EXPECT_EQ(runs[i].text, expected[i].text) << i;
  }
}

TEST_F(IoProcedure, AUnicodeResultStringFollowsTheWidthClassesOfTheSessionFont) {
  IoWindows w(true);
  ASSERT_TRUE(w.created());
  ASSERT_TRUE(confirmMixedResult(w));
  const std::vector<StringRun> runs = stringRuns(true);
  const std::u16string text = u"ABあいう12";
  // The expected runs from the session's own width classes.
  std::vector<std::pair<BYTE, std::u16string>> expected;
  for (char16_t c : text) {
    // Widths depend on the session's font, so the expectation is worked out by asking the library
    // for each character. Class 2 counts as wide and every other class as 1; neighbours of equal
    // class share a run.
    const MdCharWidthRequest request{w.session().get(), static_cast<WCHAR>(c)};
    const BYTE cls = MdwCharWidthClass(&request) == 2 ? 2 : 1;
    if (expected.empty() || expected.back().first != cls) expected.push_back({cls, {}});
    expected.back().second += c;
  }
  // Fatal on a mismatch, because the loop below indexes both lists together.
  ASSERT_EQ(runs.size(), expected.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].cls, expected[i].first) << i;
    EXPECT_EQ(runs[i].length, expected[i].second.size()) << i;
    EXPECT_EQ(runs[i].text,
              std::string(reinterpret_cast<const char*>(expected[i].second.data()), expected[i].second.size() * 2))
        << i;
  }
}

}  // namespace

namespace {

TEST_F(IoProcedure, AResultBlockWithoutItsEndMarkIsReadOnlyToItsEnd) {
  FrameSession s;
  PCT block{};
  std::memcpy(block.links.tag, "PCT ", 4);
  block.session = s.get();
  // Both codes run through the same steps. The recorded list is emptied each time, since the text
  // of the earlier runs has already been freed by stringRuns.
  for (bool unicode : {false, true}) {
    dispatched().clear();
    s->codeKind = unicode ? MD_CODE_KIND_UNICODE : 0;
    // "AB" in the session's code, filling its block exactly.
    const char ansi[] = {'A', 'B'};
    const char wide[] = {'A', 0, 'B', 0};
    // Two bytes in ANSI, four in Unicode, with no terminator in either. The receiver has to stop
    // at the size of the block.
    const size_t size = unicode ? sizeof wide : sizeof ansi;
    HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, size);
    ASSERT_NE(text, nullptr);
    std::memcpy(GlobalLock(text), unicode ? wide : ansi, size);
    GlobalUnlock(text);
    // The library's lock is held around the direct call and released before the runs are examined.
    MdwEnterLock();
    EXPECT_EQ(MdwSendImeResult(s.get(), &block, text), 1);
    MdwLeaveLock();
    // The block remains the caller's to free. The runs are read after that, so they must hold
    // copies of the text and not point into it.
    GlobalFree(text);
    const std::vector<StringRun> runs = stringRuns(unicode);
    ASSERT_EQ(runs.size(), 1u) << unicode;
    EXPECT_EQ(runs[0].length, 2) << unicode;
  }
}

}  // namespace

namespace {

TEST_F(IoProcedure, TheCursorStaysOrGoesOnePixelBeyondTheChosenEdge) {
  IoWindows w;
  ASSERT_TRUE(w.created());
  HWND io = w.io().window;
  RECT client{};
  GetClientRect(io, &client);
  SetCursorPos(3, 4);
  // The point (10, 10) is inside the client area, so the cursor stays where it was, even with an
  // edge named.
  MdwClampCursor(&w.io().window, 10, 10, MD_EDGE_ABOVE);
  POINT p{};
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 3);
  EXPECT_EQ(p.y, 4);
  const POINT origin = screenPoint(io, 0, 0);
  // Row by row, -1 is the last pixel before the client area and client.right or client.bottom the
  // first one after it. With no edge given, the cursor goes to the middle.
  const struct {
    int edges;
    POINT at;  // client coordinates
  } cases[] = {
      {MD_EDGE_ABOVE, {20, -1}},           {MD_EDGE_BELOW, {20, client.bottom}},       {MD_EDGE_LEFT, {-1, 30}},
      {MD_EDGE_RIGHT, {client.right, 30}}, {0, {client.right / 2, client.bottom / 2}},
  };
  for (const auto& c : cases) {
    // The side edges are tried with the point (-50, 30), the others with (20, -50). The below row
    // has its point above the window, yet the cursor lands at the bottom: the edge argument
    // decides, not the side on which the point lies.
    MdwClampCursor(&w.io().window, c.edges & (MD_EDGE_LEFT | MD_EDGE_RIGHT) ? -50 : 20,
                   c.edges & (MD_EDGE_LEFT | MD_EDGE_RIGHT) ? 30 : -50, c.edges);
    GetCursorPos(&p);
    // The cursor position is in screen coordinates, so the expected client position is moved by
    // the window's origin.
    EXPECT_EQ(p.x, origin.x + c.at.x) << c.edges;
    EXPECT_EQ(p.y, origin.y + c.at.y) << c.edges;
  }
}

TEST_F(IoProcedure, ReleasingTheCaptureAlsoReleasesTheCursorClip) {
  IoWindows w;
  ASSERT_TRUE(w.created());
  MdwCaptureMouse(&w.io(), 1);
  EXPECT_EQ(GetCapture(), w.io().window);
  RECT clip{10, 10, 60, 60};
  // The clip is set behind the library's back, after the capture, so the release has to lift it
  // without having set it itself.
  ClipCursor(&clip);
  MdwCaptureMouse(&w.io(), 0);
  EXPECT_EQ(GetCapture(), nullptr);
  RECT now{};
  GetClipCursor(&now);
  // Checks only that the test's own rectangle is gone, because the unrestricted area depends on
  // the screen size.
  EXPECT_FALSE(EqualRect(&now, &clip));
}

}  // namespace
