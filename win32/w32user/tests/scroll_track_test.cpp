// The user's work on the standard scroll bars, driven headless with the
// test API's mouse on the window's own thread.
#include <gtest/gtest.h>

#include "recorder.h"
#include "w32base/w32base.h"
#include "w32user/w32user.h"

namespace {

// Drives the mouse over a window's vertical scroll bar and checks which WM_VSCROLL codes the
// window is sent. Each test gets a new window and the bar's place on the screen; press and release
// feed in the mouse, and scrolls pumps the queue and empties the recorder's log, so a call returns
// only what came since the one before. The window just logs its scroll messages and never moves
// the thumb, so the thumb stays at 0 while arrows and track are clicked.
class ScrollTrack : public testing::Test {
 protected:
  void SetUp() override {
    ZunTestResetInput();
    window_ = rec::make("bar", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 100, 50, 300, 250);
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 0, 0};
    // The window style has no WS_VSCROLL, so setting a range is what brings up the bar. The client
    // rectangle must be read after this, when its right edge marks the bar's left side.
    SetScrollInfo(window_, SB_VERT, &si, TRUE);
    rec::pump();
    rec::clear();
    RECT c;
    GetClientRect(window_, &c);
    POINT o{0, 0};
    ClientToScreen(window_, &o);
    // The vertical bar's column and its ends on the screen.
    barX_ = o.x + c.right + GetSystemMetrics(SM_CXVSCROLL) / 2;
    top_ = o.y;
    bottom_ = o.y + c.bottom;
  }
  void TearDown() override {
    ZunTestRealClock();
    DestroyWindow(window_);
    rec::pump();
    rec::clear();
  }

  // The codes (and positions) of the WM_VSCROLL messages logged since the
  // last call.
  std::vector<std::pair<UINT, int>> scrolls() {
    rec::pump();
    std::vector<std::pair<UINT, int>> out;
    for (const auto& e : rec::only(rec::take(), {WM_VSCROLL})) {
      out.emplace_back(LOWORD(e.wp), static_cast<short>(HIWORD(e.wp)));
    }
    return out;
  }

  void press(int y) {
    ZunTestMouse(WM_LBUTTONDOWN, barX_, y);
    rec::pump();
  }
  // Does not pump; the next scrolls call handles the release.
  void release(int y) { ZunTestMouse(WM_LBUTTONUP, barX_, y); }

  HWND window_ = nullptr;
  int barX_ = 0, top_ = 0, bottom_ = 0;
};

TEST_F(ScrollTrack, ArrowsAndTrackGiveLinesAndPagesThenTheEnd) {
  struct Case {
    int y;
    UINT code;
  };
  const int arrow = GetSystemMetrics(SM_CXVSCROLL);
  // The thumb sits at the top of the track (position 0).
  const Case cases[] = {
      {bottom_ - arrow / 2, SB_LINEDOWN},
      {top_ + arrow / 2, SB_LINEUP},
      {bottom_ - arrow - 4, SB_PAGEDOWN},
  };
  for (const Case& c : cases) {
    press(c.y);
    EXPECT_EQ(GetCapture(), window_);
    release(c.y);
    const auto got = scrolls();
    ASSERT_EQ(got.size(), 2u) << c.code;
    EXPECT_EQ(got[0].first, c.code);
    EXPECT_EQ(got[1].first, static_cast<UINT>(SB_ENDSCROLL));
    EXPECT_EQ(GetCapture(), nullptr);
  }
}

TEST_F(ScrollTrack, AHeldArrowRepeatsOnTheClock) {
  ZunTestSetClock(1700000000000LL);
  const int y = bottom_ - GetSystemMetrics(SM_CXVSCROLL) / 2;
  press(y);
  EXPECT_EQ(scrolls().size(), 1u);
  for (int i = 0; i < 3; ++i) {
    // The first repeat is expected 400 after the press and the others 50 apart, so the steps reach
    // 400, 450 and 500. Pumping at each step lets one repeat through before the next is due.
    ZunTestAdvanceClock(i == 0 ? 400 : 50);
    rec::pump();
  }
  const auto held = scrolls();
  ASSERT_EQ(held.size(), 3u);
  for (const auto& s : held) EXPECT_EQ(s.first, static_cast<UINT>(SB_LINEDOWN));
  release(y);
  const auto end = scrolls();
  ASSERT_EQ(end.size(), 1u);
  EXPECT_EQ(end[0].first, static_cast<UINT>(SB_ENDSCROLL));
  ZunTestAdvanceClock(500);
  EXPECT_TRUE(scrolls().empty());
}

TEST_F(ScrollTrack, AThumbDragTracksEachMoveAndEndsWithItsPosition) {
  const int arrow = GetSystemMetrics(SM_CXVSCROLL);
  press(top_ + arrow + 2);
  EXPECT_TRUE(scrolls().empty());
  const int track = bottom_ - top_ - 2 * arrow;
  ZunTestMouse(WM_MOUSEMOVE, barX_, top_ + arrow + 2 + track / 4);
  // Here the pointer is 40 pixels to the side of the bar's middle, and the drag must still go on.
  // The release uses the same height, so the final position equals the last one tracked.
  ZunTestMouse(WM_MOUSEMOVE, barX_ + 40, top_ + arrow + 2 + track / 2);
  release(top_ + arrow + 2 + track / 2);
  const auto got = scrolls();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].first, static_cast<UINT>(SB_THUMBTRACK));
  EXPECT_EQ(got[1].first, static_cast<UINT>(SB_THUMBTRACK));
  EXPECT_GT(got[0].second, 0);
  EXPECT_GT(got[1].second, got[0].second);
  EXPECT_EQ(got[2].first, static_cast<UINT>(SB_THUMBPOSITION));
  EXPECT_EQ(got[2].second, got[1].second);
  EXPECT_EQ(got[3].first, static_cast<UINT>(SB_ENDSCROLL));
  // The capture ends with the release.
  EXPECT_EQ(GetCapture(), nullptr);
}

}  // namespace
