// The caret's life and the scroll bars: positions kept inside the range and
// page, bars that come and go with the client area, and scrolling that
// moves children and invalidates what it uncovers.
#include <gtest/gtest.h>

#include "recorder.h"
#include "w32gdi/w32gdi.h"
#include "w32user/w32user.h"

namespace {

// Takes one caret through its whole life on one window. Each step relies on the show count left by
// the step before, so the calls can't be reordered freely.
TEST(Caret, CreatedHiddenShownByCountsHiddenWhilePaintingGoneWithItsWindow) {
  HWND w = rec::make("caret", WS_POPUP | WS_VISIBLE, nullptr, 0, 0, 100, 100);
  rec::pump();
  EXPECT_FALSE(SetCaretPos(1, 1));  // no caret yet
  ASSERT_TRUE(CreateCaret(w, nullptr, 0, 16));
  HWND owner = nullptr;
  RECT r;
  BOOL visible = TRUE;
  int kind = -1;
  ASSERT_TRUE(ZunTestGetCaret(&owner, &r, &visible, &kind));
  EXPECT_EQ(owner, w);
  EXPECT_FALSE(visible);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXBORDER));  // width 0: the border width
  EXPECT_EQ(r.bottom - r.top, 16);

  ShowCaret(w);
  ShowCaret(w);  // more shows than hides do nothing more
  SetCaretPos(10, 20);
  POINT p;
  ASSERT_TRUE(GetCaretPos(&p));
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, 20);
  ZunTestGetCaret(nullptr, nullptr, &visible, nullptr);
  EXPECT_TRUE(visible);
  // The caret is visible here, so two hides need two shows. After one ShowCaret a hide is still
  // outstanding; the next one brings the caret back, as the paint check below needs.
  HideCaret(w);
  HideCaret(w);
  ShowCaret(w);
  ZunTestGetCaret(nullptr, nullptr, &visible, nullptr);
  EXPECT_FALSE(visible);  // hidden twice, shown once
  ShowCaret(w);

  // The caret has to be visible before BeginPaint, or the check after EndPaint could not tell a
  // restored caret from one that was never hidden.
  InvalidateRect(w, nullptr, FALSE);
  PAINTSTRUCT ps;
  BeginPaint(w, &ps);
  ZunTestGetCaret(nullptr, nullptr, &visible, nullptr);
  EXPECT_FALSE(visible);
  EndPaint(w, &ps);
  ZunTestGetCaret(nullptr, nullptr, &visible, nullptr);
  EXPECT_TRUE(visible);

  // The handle value 1 asks for a grey caret and is no real bitmap. The new caret starts hidden
  // although the old one was showing.
  ASSERT_TRUE(CreateCaret(w, reinterpret_cast<HBITMAP>(1), 2, 10));  // grey, replaces the first
  ZunTestGetCaret(nullptr, nullptr, &visible, &kind);
  EXPECT_EQ(kind, 1);
  EXPECT_FALSE(visible);
  EXPECT_EQ(GetCaretBlinkTime(), 530u);
  DestroyWindow(w);
  EXPECT_FALSE(ZunTestGetCaret(nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(DestroyCaret());
}

TEST(ScrollBars, PositionsStayInRangeAndBarsComeAndGo) {
  HWND w = rec::make("scroll", WS_POPUP | WS_VISIBLE, nullptr, 0, 0, 200, 100);
  rec::pump();
  RECT client;
  GetClientRect(w, &client);
  ASSERT_EQ(client.right, 200);

  // Position 500 is cut to the last one that still shows a full page: 99 - 10 + 1 = 90.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 500, 0};
  EXPECT_EQ(SetScrollInfo(w, SB_VERT, &si, TRUE), 90);  // the page leaves 90 as the last position
  EXPECT_TRUE(GetWindowLongA(w, GWL_STYLE) & WS_VSCROLL);
  GetClientRect(w, &client);
  EXPECT_EQ(client.right, 200 - GetSystemMetrics(SM_CXVSCROLL));
  // SetScrollPos returns the position before the call, hence 90, while -5 itself is raised to the
  // minimum 0.
  EXPECT_EQ(SetScrollPos(w, SB_VERT, -5, TRUE), 90);
  EXPECT_EQ(GetScrollPos(w, SB_VERT), 0);
  int lo = -1, hi = -1;
  ASSERT_TRUE(GetScrollRange(w, SB_VERT, &lo, &hi));
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 99);

  // A page as large as the range leaves nothing to scroll: the bar goes.
  si = {sizeof si, SIF_PAGE, 0, 0, 1000, 0, 0};
  // The page of 1000 is cut to the size of the range, 99 - 0 + 1 = 100 positions, so no position
  // but the first is left.
  SetScrollInfo(w, SB_VERT, &si, TRUE);
  EXPECT_FALSE(GetWindowLongA(w, GWL_STYLE) & WS_VSCROLL);
  SCROLLINFO out{sizeof out, SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(w, SB_VERT, &out);
  EXPECT_EQ(out.nPage, 100u);  // never more than the range
  // A range alone brings the horizontal bar, and an empty range 0 to 0 takes it away again.
  SetScrollRange(w, SB_HORZ, 0, 50, TRUE);
  GetClientRect(w, &client);
  EXPECT_EQ(client.bottom, 100 - GetSystemMetrics(SM_CYHSCROLL));
  SetScrollRange(w, SB_HORZ, 0, 0, TRUE);
  GetClientRect(w, &client);
  EXPECT_EQ(client.bottom, 100);
  DestroyWindow(w);
}

TEST(ScrollBars, ScrollWindowMovesChildrenAndInvalidatesWhatItUncovers) {
  HWND w = rec::make("scrolled", WS_POPUP | WS_VISIBLE, nullptr, 0, 0, 200, 100);
  HWND child = rec::make("inside", WS_CHILD | WS_VISIBLE, w, 10, 50, 20, 20);
  rec::pump();
  // Nothing may be waiting for paint here, or the update rectangle read below would cover more
  // than the uncovered strip.
  ASSERT_FALSE(GetUpdateRect(w, nullptr, FALSE));
  // Moving the contents up by 30 takes the child from y 50 to 20 and uncovers the rows from 100 -
  // 30 = 70 down to 100.
  ASSERT_TRUE(ScrollWindow(w, 0, -30, nullptr, nullptr));
  RECT update;
  ASSERT_TRUE(GetUpdateRect(w, &update, FALSE));
  const RECT strip{0, 70, 200, 100};
  EXPECT_TRUE(EqualRect(&update, &strip));
  POINT p{0, 0};
  MapWindowPoints(child, w, &p, 1);
  EXPECT_EQ(p.y, 20);
  DestroyWindow(w);
}

}  // namespace

namespace {

TEST(ScrollBars, ScrollWindowMovesWhatWasPainted) {
  HWND w = rec::make("scrolled pixels", WS_POPUP | WS_VISIBLE, nullptr, 0, 0, 100, 80);
  rec::pump();
  HDC dc = GetDC(w);
  // FillRect leaves out the right and bottom edges, so the black pixels run from 40 to 49. Moved
  // by (-16, -20) they cover x 24 to 33 and y 20 to 29, which makes (33, 29) the last black pixel
  // and (34, 30) white.
  RECT all{0, 0, 100, 80}, square{40, 40, 50, 50};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  FillRect(dc, &square, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(w, dc);
  ASSERT_TRUE(ScrollWindow(w, -16, -20, nullptr, nullptr));
  dc = GetDC(w);
  EXPECT_EQ(GetPixel(dc, 24, 20), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 33, 29), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 34, 30), RGB(255, 255, 255));
  // The square's old corner now shows what was at (56, 60), which is white.
  EXPECT_EQ(GetPixel(dc, 40, 40), RGB(255, 255, 255));
  ReleaseDC(w, dc);
  DestroyWindow(w);
}

}  // namespace
