// Scroll bars: the range rule, the translation of every scroll-bar code
// with and without live tracking from the client window and from an I/O
// window through its procedure, and scrolling a window by whole cells
// (pixels compared on the window's PNG with ImageMagick).
#include <cstring>

#include "frame_fixture.h"
#include "raster_fixture.h"

namespace {

using md10_test::dispatched;
using md10_test::Dispatched;
using md10_test::FrameSession;

// Checks scroll bars at three levels: the arithmetic of a bar's range, the turning of scroll-bar
// messages into request codes, and the effect on real windows. The translation tests need no
// window; they call the translators directly on zeroed session and block records and read back
// code, event fields and resend mark. The drag test sends messages to a window whose procedure
// finds its block through the window's extra data, and reads the routed requests from the shared
// dispatch list. The last test scrolls drawn pixels and measures where they went.
TEST(ScrollBars, TheRangeRuleOfOneAxis) {
  const struct {
    int origin, extent, lastVisible;
    // The minimum is the origin and the maximum lies above it by the hidden part, but by at least
    // 1. For 100 columns with 80 visible that is 1 + 20 = 21; a form that fits gets 1 + 1 = 2. The
    // two ends thus stay apart, which matters because Windows hides a standard bar whose limits
    // are equal.
    MdScrollRange range;
  } cases[] = {
      {1, 100, 80, {1, 21}},  // columns 1 to 80 of 100 visible
      {1, 80, 80, {1, 2}},    // the form fits
      {1, 40, 80, {1, 2}},    // the window is wider than the form
      {3, 50, 40, {3, 13}},   // a page list's first shown page at 3
  };
  for (const auto& c : cases) {
    const MdScrollRange r = MdwScrollRange(c.origin, c.extent, c.lastVisible);
    EXPECT_EQ(r.minimum, c.range.minimum) << c.extent << " " << c.lastVisible;
    EXPECT_EQ(r.maximum, c.range.maximum) << c.extent << " " << c.lastVisible;
  }
}

TEST(ScrollBars, ABlocksBarsFollowItsVisiblePart) {
  FrameSession s;
  ASSERT_EQ(s.create(), 0);
  PCT block{};
  std::memcpy(block.links.tag, "PCT ", 4);
  block.session = s.get();
  block.window = CreateWindowExA(0, MdwState().classNames[2], "", WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, 0, 0,
                                 200, 100, s->clientWindow, nullptr, MdwState().instance, nullptr);
  block.flags = MD_PCT_HSCROLL | MD_PCT_VSCROLL;
  block.formColumns = 100;
  // Columns 11 to 90 of 100 leave 10 beyond the last visible one, so the range runs from 1 to 1 +
  // 10 = 11. The thumb stands at 10, one less than the first visible column.
  block.firstVisibleColumn = 11;
  block.lastVisibleColumn = 90;
  block.formLines = 20;
  block.firstVisibleLine = 1;
  block.lastVisibleLine = 20;
  ASSERT_EQ(MdwSetBlockScrollBars(&block), 0);
  int low = 0, high = 0;
  GetScrollRange(block.window, SB_HORZ, &low, &high);
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 11);
  EXPECT_EQ(GetScrollPos(block.window, SB_HORZ), 10);
  GetScrollRange(block.window, SB_VERT, &low, &high);
  // All 20 lines are visible, so the vertical bar gets the smallest range, 1 to 2.
  EXPECT_EQ(high, 2);
  // Nothing changes while a thumb position is saved.
  block.lastThumbColumn = 5;
  block.firstVisibleColumn = 1;
  MdwSetBlockScrollBars(&block);
  // The first visible column is now 1, so a refresh would have moved the thumb. Still finding it
  // at 10 shows that the saved thumb position held the update back.
  EXPECT_EQ(GetScrollPos(block.window, SB_HORZ), 10);
  DestroyWindow(block.window);
}

// What one translation gave. Code 0 means that no request is to be made; the other fields are then
// not compared. The unit comes from the event's class and the position from its length field.
struct Translated {
  LONG code;
  BYTE kind, unit;
  WORD position;
};

Translated translate(bool horizontal, int source, WPARAM wParam, WCT* session, PCT* block) {
  MdRequestNode request{};
  const LONG code = horizontal ? MdwTranslateHScroll(source, wParam, 0, &request, session, block)
                               : MdwTranslateVScroll(source, wParam, 0, &request, session, block);
  const MdEventFields& e = request.body.event;
  return {code, e.kind(), e.eventClass(), e.length};
}

TEST(ScrollBars, EveryScrollBarCodeTranslatesAsTheTableSays) {
  // Zeroed and without a window; liveTracking is the one field the cases change.
  WCT session{};
  const struct {
    WORD sb;
    bool live;
    // Codes: 48 for a line, 49 for a page, 50 for the thumb. For lines and pages the kind gives
    // the direction, 4 and 8 across, 1 and 2 up and down; for the thumb it gives the axis, 1
    // across and 2 down. Exactly one of the two thumb messages makes a request: the tracking one
    // when live, the final one when not.
    Translated horizontal, vertical;
  } cases[] = {
      {SB_LINEUP, false, {48, 4, 1, 0}, {48, 1, 1, 0}},
      {SB_TOP, false, {48, 4, 1, 0}, {48, 1, 1, 0}},  // one line, not the top
      {SB_LINEDOWN, false, {48, 8, 1, 0}, {48, 2, 1, 0}},
      {SB_BOTTOM, false, {48, 8, 1, 0}, {48, 2, 1, 0}},
      {SB_PAGEUP, false, {49, 4, 2, 0}, {49, 1, 2, 0}},
      {SB_PAGEDOWN, false, {49, 8, 2, 0}, {49, 2, 2, 0}},
      {SB_THUMBTRACK, false, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {SB_THUMBPOSITION, false, {50, 1, 0, 7}, {50, 2, 0, 7}},
      {SB_THUMBTRACK, true, {50, 1, 0, 7}, {50, 2, 0, 7}},
      {SB_THUMBPOSITION, true, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {SB_ENDSCROLL, true, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {SB_ENDSCROLL, false, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    session.drawing.liveTracking = c.live;
    for (bool horizontal : {true, false}) {
      // Position 7 is sent with each code, so the zeros in the table also show that line and page
      // requests do not pick it up.
      const Translated got = translate(horizontal, 1, MAKEWPARAM(c.sb, 7), &session, nullptr);
      const Translated& want = horizontal ? c.horizontal : c.vertical;
      EXPECT_EQ(got.code, want.code) << c.sb << " " << c.live << " " << horizontal;
      if (!want.code) continue;
      EXPECT_EQ(got.kind, want.kind) << c.sb << " " << c.live << " " << horizontal;
      EXPECT_EQ(got.unit, want.unit) << c.sb << " " << c.live << " " << horizontal;
      EXPECT_EQ(got.position, want.position) << c.sb << " " << c.live << " " << horizontal;
    }
  }
}

TEST(ScrollBars, TheResendMarkGivesTheThumbAtOnceAndIsCleared) {
  WCT session{};
  session.drawing.liveTracking = 1;
  PCT block{};
  block.resendMark = 1;
  // The mark serves one message: the translator uses it and clears it. The position 9 is kept as
  // the last thumb column, the field that holds back bar updates while it is set.
  const Translated got = translate(true, 2, MAKEWPARAM(SB_THUMBTRACK, 9), &session, &block);
  EXPECT_EQ(got.code, 50);
  EXPECT_EQ(got.position, 9);
  EXPECT_EQ(block.resendMark, 0);
  EXPECT_EQ(block.lastThumbColumn, 9);
  // Without live tracking the mark is cleared and nothing is asked.
  session.drawing.liveTracking = 0;
  block.resendMark = 1;
  EXPECT_EQ(translate(false, 2, MAKEWPARAM(SB_THUMBTRACK, 9), &session, &block).code, 0);
  EXPECT_EQ(block.resendMark, 0);
}

TEST(ScrollBars, DraggingTheThumbThroughTheIoWindowRoutesOneRequestPerMovement) {
  md10_test::EngineEnvironment::installRecorders();
  FrameSession s;
  ASSERT_EQ(s.create(), 0);
  s->drawing.liveTracking = 1;
  PCT block{};
  std::memcpy(block.links.tag, "PCT ", 4);
  block.session = s.get();
  block.window = CreateWindowExA(0, MdwState().classNames[2], "", WS_CHILD | WS_VISIBLE | WS_HSCROLL, 0, 0, 200, 100,
                                 s->clientWindow, nullptr, MdwState().instance, nullptr);
  // Gives the window procedure its block; without this entry it could not tell which block the
  // message belongs to.
  SetWindowLongPtrA(block.window, 0, reinterpret_cast<LONG_PTR>(&block));
  SetScrollRange(block.window, SB_HORZ, 1, 30, FALSE);
  // Drops whatever creating the windows may have dispatched, so the loop below sees the drag
  // alone.
  dispatched().clear();
  for (WORD at : {3, 4, 6}) SendMessageA(block.window, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, at), 0);
  // Ends the drag at the place already reported. With live tracking neither this message nor the
  // end of scrolling may add a fourth request.
  SendMessageA(block.window, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 6), 0);
  SendMessageA(block.window, WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
  std::vector<WORD> positions;
  for (const Dispatched& d : dispatched()) {
    EXPECT_EQ(d.code, MD_CODE_SCROLL_THUMB);
    // Reads the copy taken at dispatch, which later use of the node cannot change.
    positions.push_back(d.copy.body.event.length);
  }
  EXPECT_EQ(positions, (std::vector<WORD>{3, 4, 6}));
  EXPECT_EQ(GetScrollPos(block.window, SB_HORZ), 6);
  dispatched().clear();
  DestroyWindow(block.window);
}

TEST(ScrollBars, ScrollingMovesTheContentsByWholeCells) {
  FrameSession s;
  ASSERT_EQ(s.create(), 0);
  ShowWindow(s->frameWindow, SW_SHOWNORMAL);
  s->cellWidth = 8;
  s->cellHeight = 16;
  s->lineSpacing = 4;
  PCT block{};
  std::memcpy(block.links.tag, "PCT ", 4);
  block.session = s.get();
  // A plain STATIC window is enough, since MdwScrollClient is called directly and not through a
  // window procedure.
  block.window = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 160, 100, s->clientWindow, nullptr,
                                 MdwState().instance, nullptr);
  // Done before drawing, so that a pending paint cannot erase the square.
  UpdateWindow(block.window);
  // A black square of 16 x 20 at (40, 40) on white.
  HDC dc = GetDC(block.window);
  RECT all{0, 0, 160, 100}, square{40, 40, 56, 60};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  FillRect(dc, &square, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(block.window, dc);
  const std::string before = md10_test::savedPng(block.window, "md10_scroll_before");
  const md10_test::Box was = md10_test::trimmedBox(before, 0, 0, 160, 100);
  EXPECT_EQ(was.x, 40);
  EXPECT_EQ(was.y, 40);
  // Two columns and one line on: the square moves 16 left and 20 up.
  MdwScrollClient(&block, 2, 1);
  const std::string after = md10_test::savedPng(block.window, "md10_scroll_after");
  // Moving 2 * 8 = 16 left and 16 + 4 = 20 up uncovers strips from x 144 and from y 80. The
  // cropped 120 x 60 area stays clear of both, so their contents cannot disturb the box. The
  // square goes from (40, 40) to (24, 20).
  const md10_test::Box now = md10_test::trimmedBox(after, 0, 0, 120, 60);
  EXPECT_EQ(now.x, 24);
  EXPECT_EQ(now.y, 20);
  EXPECT_EQ(now.width, 16);
  EXPECT_EQ(now.height, 20);
  DestroyWindow(block.window);
}

}  // namespace
