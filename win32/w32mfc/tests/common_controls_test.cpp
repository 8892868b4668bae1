// Common control objects on real controls: a list view's columns and texts
// (a text longer than the first buffer), the progress bar's range and
// positions, and an animation that has nothing to open.
#include <gtest/gtest.h>

#include <string>

#include "w32mfc/w32mfc.h"

namespace {

// A parent window and one child of the class, bound to the object.
class Children : public testing::Test {
 protected:
  Children() {
    parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  }
  ~Children() override { DestroyWindow(parent); }
  void make(CWnd& control, const char* className, DWORD style, int id) {
    ASSERT_TRUE(control.Attach(CreateWindowExA(0, className, "", WS_CHILD | style, 0, 0, 300, 200, parent,
                                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr)));
  }
  HWND parent = nullptr;
};

TEST_F(Children, ListViewColumnsRowsAndTexts) {
  CListCtrl list;
  make(list, "SysListView32", LVS_REPORT, 1);
  EXPECT_EQ(list.InsertColumn(0, "one", LVCFMT_LEFT, 120), 0);
  EXPECT_EQ(list.InsertColumn(1, "two"), 1);
  EXPECT_EQ(list.GetColumnWidth(0), 120);
  EXPECT_EQ(list.GetColumnWidth(1), 60);  // the control's own width
  EXPECT_EQ(list.InsertItem(0, "first"), 0);
  EXPECT_EQ(list.InsertItem(1, "second"), 1);
  const std::string longText(1000, 'x');
  EXPECT_TRUE(list.SetItemText(1, 1, longText.c_str()));
  EXPECT_EQ(list.GetItemCount(), 2);
  EXPECT_EQ(list.GetItemText(0, 0), "first");
  EXPECT_EQ(list.GetItemText(1, 1), longText);
  EXPECT_EQ(list.GetItemText(0, 1), "");
  EXPECT_TRUE(list.DeleteAllItems());
  EXPECT_EQ(list.GetItemCount(), 0);
  list.Detach();
}

TEST_F(Children, ProgressBarRangeAndPositions) {
  CProgressCtrl bar;
  make(bar, "msctls_progress32", 0, 2);
  bar.SetRange32(0, 220);
  int lower = -1, upper = -1;
  bar.GetRange(lower, upper);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 220);
  EXPECT_EQ(bar.SetPos(10), 0);
  EXPECT_EQ(bar.SetPos(200), 10);
  EXPECT_EQ(bar.GetPos(), 200);
  EXPECT_EQ(bar.SetPos(500), 200);
  EXPECT_EQ(bar.GetPos(), 220);  // kept in the range
  bar.Detach();
}

TEST_F(Children, AnimationWithoutAClip) {
  CAnimateCtrl animation;
  make(animation, "SysAnimate32", 0, 3);
  EXPECT_FALSE(animation.Open(4242u));  // no such resource
  EXPECT_FALSE(animation.Open("/nonexistent/clip.avi"));
  EXPECT_FALSE(animation.Play(0, 0xFFFF, 1));
  EXPECT_FALSE(animation.IsPlaying());
  animation.Detach();
}

}  // namespace
