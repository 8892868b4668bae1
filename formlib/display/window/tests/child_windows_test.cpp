// The I/O windows and block windows of a real session window: their
// creation (size, border, scroll bars, the class by code kind, the frame of
// a window item by level), placing, centring, showing, hiding, activating
// and their destruction with word 0 cleared first.
#include <cstring>

#include "frame_fixture.h"

namespace {

using md10_test::FrameSession;
using md10_test::exStyleOf;
using md10_test::styleOf;

// Holds one shown session and the two control blocks. A test fills a block through io() or block()
// and then creates its window; the I/O window has to come first, because the block window becomes
// its child.
class ChildWindows : public testing::Test {
 protected:
  void SetUp() override {
    md10_test::EngineEnvironment::installRecorders();
    session_.setPlace(MD_WIN_SIZEX, 320);
    session_.setPlace(MD_WIN_SIZEY, 200);
    ASSERT_EQ(session_.create(), 0);
    ShowWindow(session_->frameWindow, SW_SHOWNORMAL);
    // A client rectangle starts at (0, 0), so right and bottom serve below as its width and
    // height.
    GetClientRect(session_->clientWindow, &client_);
  }
  // The block window goes before its parent, since destroying a parent window destroys its
  // children too. The level is shared state outside the fixture and would otherwise leak into
  // later tests.
  void TearDown() override {
    for (PCT* b : {&block_, &io_})
      if (b->window) MdwDestroyChildWindow(b);
    MdwState().osLevel = level_;
  }
  // Fills the member in place and leaves its window field alone. Without flags the window gets no
  // border and no scroll bars; the identifier 7 is found again as the window's ID.
  PCT& io(RECT position, DWORD flags = 0) {
    std::memcpy(io_.links.tag, "PCT ", 4);
    io_.kind = MD_PCT_IO_WINDOW;
    io_.session = session_.get();
    io_.position = position;
    io_.flags = flags;
    io_.identifier = 7;
    return io_;
  }
  // Can be called again for the same member once its window is destroyed, as the table of frames
  // does. The item number 12 becomes the window's ID.
  PCT& block(RECT position, BYTE itemFrame) {
    std::memcpy(block_.links.tag, "SBW ", 4);
    block_.kind = MD_PCT_BLOCK_WINDOW;
    block_.owner = &io_;
    block_.session = session_.get();
    block_.position = position;
    block_.itemNumber = 12;
    block_.itemFrame = itemFrame;
    return block_;
  }
  // The window's rectangle in its parent's client coordinates, the same ones a block's position
  // uses. GetWindowRect answers in screen coordinates; the mapping treats the RECT as two points,
  // hence the count of 2.
  static RECT placeOf(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  SIZE border() const {
    return SIZE{session_->drawing.metrics[MD_METRIC_BORDER_X], session_->drawing.metrics[MD_METRIC_BORDER_Y]};
  }

  FrameSession session_;
  RECT client_{};
  PCT io_{};
  PCT block_{};
  // Read when the fixture is constructed, before a test can change the level.
  WORD level_ = MdwState().osLevel;
};

TEST_F(ChildWindows, AnIoWindowOfSizeZeroFillsTheClientAreaAndStaysHidden) {
  PCT& b = io(RECT{0, 0, 0, 0}, MD_PCT_VSCROLL);
  session_->lineSpacing = 3;
  ASSERT_EQ(MdwCreateIoWindow(session_.get(), &b), 0);
  EXPECT_EQ(GetParent(b.window), session_->clientWindow);
  EXPECT_EQ(MdwBlockOfWindow(b.window), &b);
  EXPECT_EQ(b.draw.window, b.window);
  EXPECT_EQ(GetWindowLongPtrA(b.window, GWLP_ID), 7);
  // Creation alone does not show an I/O window; that takes a separate call.
  EXPECT_FALSE(IsWindowVisible(b.window));
  EXPECT_FALSE(IsWindowUnicode(b.window));
  const RECT r = placeOf(b.window);
  EXPECT_EQ(r.right - r.left, client_.right);
  EXPECT_EQ(r.bottom - r.top, client_.bottom);
  const DWORD style = styleOf(b.window);
  EXPECT_TRUE(style & WS_VSCROLL);
  EXPECT_FALSE(style & (WS_HSCROLL | WS_BORDER));
  EXPECT_TRUE(style & WS_CLIPCHILDREN);
  // Only the bar the window really has is measured: the width is set and the height stays 0.
  EXPECT_EQ(b.scrollBarWidth, GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_EQ(b.scrollBarHeight, 0);
  EXPECT_EQ(b.lineSpacing, 3);
  char name[32] = {};
  GetClassNameA(b.window, name, sizeof name);
  EXPECT_STREQ(name, MdwState().classNames[2]);
}

TEST_F(ChildWindows, ABorderedIoWindowGrowsByTwiceTheBorder) {
  PCT& b = io(RECT{10, 20, 110, 70}, MD_PCT_BORDER | MD_PCT_HSCROLL);
  ASSERT_EQ(MdwCreateIoWindow(session_.get(), &b), 0);
  const RECT r = placeOf(b.window);
  // With a border of 0 the size checks below would hold even if nothing were added.
  ASSERT_GT(border().cx, 0);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right - r.left, 100 + 2 * border().cx);
  EXPECT_EQ(r.bottom - r.top, 50 + 2 * border().cy);
  EXPECT_TRUE(styleOf(b.window) & WS_BORDER);
  EXPECT_EQ(b.scrollBarHeight, GetSystemMetrics(SM_CYHSCROLL));
  // Sizing from the block adds the border again; a move keeps the size.
  b.position = RECT{0, 0, 60, 30};
  // Only the size is taken: the block now says left 0, but the window stays at 10.
  ASSERT_EQ(MdwResizeChildWindow(session_.get(), &b, MD_RESIZE_SIZE), 0);
  RECT sized = placeOf(b.window);
  EXPECT_EQ(sized.left, 10);
  EXPECT_EQ(sized.right - sized.left, 60 + 2 * border().cx);
  EXPECT_EQ(sized.bottom - sized.top, 30 + 2 * border().cy);
  b.position = RECT{5, 6, 500, 500};
  // Only the corner is taken: the 495 by 494 pixels of the new rectangle are ignored.
  ASSERT_EQ(MdwResizeChildWindow(session_.get(), &b, MD_RESIZE_POSITION), 0);
  RECT moved = placeOf(b.window);
  EXPECT_EQ(moved.left, 5);
  EXPECT_EQ(moved.top, 6);
  EXPECT_EQ(moved.right - moved.left, sized.right - sized.left);
}

TEST_F(ChildWindows, AUnicodeSessionsWindowsAreOfTheWideClasses) {
  // Set before the windows are made, because the class is chosen at creation.
  session_->codeKind = MD_CODE_KIND_UNICODE;
  ASSERT_EQ(MdwCreateIoWindow(session_.get(), &io(RECT{0, 0, 100, 80})), 0);
  ASSERT_EQ(MdwCreateBlockWindow(&block(RECT{4, 4, 40, 40}, 0)), 0);
  EXPECT_TRUE(IsWindowUnicode(io_.window));
  EXPECT_TRUE(IsWindowUnicode(block_.window));
  session_->codeKind = 0;
}

TEST_F(ChildWindows, ABlockWindowIsShownInsideItsIoWindowWithTheFrameOfItsLevel) {
  ASSERT_EQ(MdwCreateIoWindow(session_.get(), &io(RECT{0, 0, 200, 150})), 0);
  // A block window counts as visible only while its parents are, so the I/O window must be shown
  // for the check in the loop.
  ShowWindow(io_.window, SW_SHOWNORMAL);
  // A frame needs both the session's frame3d and the item's itemFrame. It is then a client edge at
  // levels 500 and 400 and a plain border at MD_OS_LEVEL_NT351; with either switch at 0 there is
  // neither.
  const struct {
    WORD level;
    BYTE frame3d, itemFrame;
    bool clientEdge, border;
  } cases[] = {
      {500, 1, 1, true, false},  {400, 1, 1, true, false}, {MD_OS_LEVEL_NT351, 1, 1, false, true},
      {500, 0, 1, false, false}, {500, 1, 0, false, false},
  };
  for (const auto& c : cases) {
    MdwState().osLevel = c.level;
    session_->frame3d = c.frame3d;
    PCT& b = block(RECT{10, 12, 90, 62}, c.itemFrame);
    ASSERT_EQ(MdwCreateBlockWindow(&b), 0);
    EXPECT_EQ(GetParent(b.window), io_.window);
    EXPECT_EQ(MdwBlockOfWindow(b.window), &b);
    EXPECT_EQ(b.draw.window, b.window);
    EXPECT_EQ(GetWindowLongPtrA(b.window, GWLP_ID), 12);
    EXPECT_TRUE(IsWindowVisible(b.window));
    EXPECT_EQ((exStyleOf(b.window) & WS_EX_CLIENTEDGE) != 0, c.clientEdge) << c.level;
    EXPECT_EQ((styleOf(b.window) & WS_BORDER) != 0, c.border) << c.level;
    const RECT r = placeOf(b.window);
    EXPECT_EQ(r.left, 10);
    // 90 - 10 = 80 in every case: unlike a bordered I/O window, a framed block window does not
    // grow.
    EXPECT_EQ(r.right - r.left, 80);
    char name[32] = {};
    GetClassNameA(b.window, name, sizeof name);
    EXPECT_STREQ(name, MdwState().classNames[3]);
    MdwDestroyChildWindow(&b);
  }
  // A block without its I/O window's window is refused.
  PCT orphan{};
  // The owner stays null here, so there is no parent window to create the block in.
  orphan.session = session_.get();
  EXPECT_EQ(MdwCreateBlockWindow(&orphan), -1);
}

TEST_F(ChildWindows, AWindowIsCentredAtItsCellsAndCutToTheClientArea) {
  session_->cellWidth = 8;
  session_->cellHeight = 16;
  session_->lineSpacing = 4;
  ASSERT_EQ(MdwCreateIoWindow(session_.get(), &io(RECT{0, 0, 50, 50})), 0);
  // Rounded down to whole cells. A client width of 300 would give 37 columns, and 47 columns of 8
  // make 376 pixels, which is too wide.
  const int columns = client_.right / 8;
  // Wider than the client area: from x = 0, as wide as the client area.
  ASSERT_EQ(MdwCenterChildWindow(session_.get(), &io_, columns + 10, 2), 0);
  RECT r = placeOf(io_.window);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right - r.left, client_.right);
  // Two lines of 16 + 4 pixels each: the line spacing counts for every line.
  EXPECT_EQ(r.bottom - r.top, 40);
  EXPECT_EQ(r.top, (client_.bottom - 40) / 2);
  // Ten columns and lines fit and stand in the middle; a session with
  // borders gives two pixels more.
  session_.setSwitch(MD_SW_BORDER, 'Y');
  ASSERT_EQ(MdwCenterChildWindow(session_.get(), &io_, 10, 3), 0);
  r = placeOf(io_.window);
  // 10 * 8 + 2 for the borders. The height gets no such addition: 3 * 20 = 60.
  EXPECT_EQ(r.right - r.left, 82);
  EXPECT_EQ(r.left, (client_.right - 82) / 2);
  EXPECT_EQ(r.bottom - r.top, 60);
  EXPECT_EQ(r.top, (client_.bottom - 60) / 2);
}

TEST_F(ChildWindows, ShowingHidingActivatingAndTheFocus) {
  ASSERT_EQ(MdwCreateIoWindow(session_.get(), &io(RECT{0, 0, 100, 80})), 0);
  EXPECT_EQ(MdwShowChildWindow(&io_), 0);
  EXPECT_TRUE(IsWindowVisible(io_.window));
  ASSERT_EQ(MdwCreateBlockWindow(&block(RECT{0, 0, 40, 40}, 0)), 0);
  SetForegroundWindow(session_->frameWindow);
  // The second argument decides about the focus: 0 leaves it where it is, 1 gives it to the
  // window.
  EXPECT_EQ(MdwActivateChildWindow(&block_, 0), 0);
  EXPECT_NE(GetFocus(), block_.window);
  EXPECT_EQ(MdwActivateChildWindow(&block_, 1), 0);
  EXPECT_EQ(GetFocus(), block_.window);
  EXPECT_EQ(MdwSetFocus(&io_.window, 1), 0);
  EXPECT_EQ(GetFocus(), io_.window);
  // Here 0 takes the focus away altogether, so that no window of the thread has it.
  EXPECT_EQ(MdwSetFocus(&io_.window, 0), 0);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(MdwChildWindowHook(&io_, 1), 0);
  EXPECT_EQ(MdwHideChildWindow(&io_), 0);
  EXPECT_FALSE(IsWindowVisible(io_.window));
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

// What word 0 of a window held when its WM_DESTROY came.
WNDPROC g_blockProc = nullptr;
// Starts at -1 so that a 0 proves both that WM_DESTROY came and that the word was already cleared.
LONG_PTR g_wordAtDestroy = -1;
// Stands in front of the window's own procedure, notes the word and passes each message on
// unchanged, so the destruction runs as usual.
LRESULT CALLBACK watchDestroy(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) g_wordAtDestroy = GetWindowLongPtrA(window, 0);
  return CallWindowProcA(g_blockProc, window, message, wParam, lParam);
}

TEST_F(ChildWindows, DestroyingClearsWordZeroFirst) {
  ASSERT_EQ(MdwCreateIoWindow(session_.get(), &io(RECT{0, 0, 100, 80})), 0);
  ASSERT_EQ(MdwCreateBlockWindow(&block(RECT{0, 0, 40, 40}, 0)), 0);
  // Kept apart because the destruction sets the block's window field to null.
  HWND window = block_.window;
  g_blockProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&watchDestroy)));
  ASSERT_NE(g_blockProc, nullptr);
  EXPECT_EQ(MdwDestroyChildWindow(&block_), 0);
  EXPECT_EQ(g_wordAtDestroy, 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(block_.window, nullptr);
  // A window already gone is left alone.
  EXPECT_EQ(MdwDestroyChildWindow(&block_), 0);
}

}  // namespace
