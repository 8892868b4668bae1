// Block layout, scroll limits and the rectangle clamp of I/O windows.
#include <gtest/gtest.h>

#include <vector>

#include "block_layout.h"
#include "frame_fixture.h"
#include "window_layer.h"

namespace {

struct Want {
  BYTE dock;
  WORD order, width, height, option1, option2;
};
struct Got {
  WORD column, row, width, height;
  int x, y, pixelWidth, pixelHeight;
};

// Cells of 8 x 16 pixels, no spacing or insets; a form of 40 x 10.
std::vector<MdBlockPlace> layout(int columns, int lines, std::vector<Want> wants) {
  const MdLayoutFrame frame{columns * 8, lines * 16, 0, 0, 0, 8, 16, 0, 40, 10};
  std::vector<MdBlockPlace> blocks;
  for (const Want& w : wants) {
    MdBlockPlace b{};
    b.dock = w.dock;
    b.order = w.order;
    b.wantWidth = w.width;
    b.wantHeight = w.height;
    b.option1 = w.option1;
    b.option2 = w.option2;
    blocks.push_back(b);
  }
  MdfLayoutBlocks(frame, blocks.data(), static_cast<int>(blocks.size()));
  return blocks;
}

void expectPlaces(const std::vector<MdBlockPlace>& blocks, const std::vector<Got>& expected) {
  ASSERT_EQ(blocks.size(), expected.size());
  for (size_t i = 0; i < blocks.size(); ++i) {
    const MdBlockPlace& b = blocks[i];
    const Got& e = expected[i];
    SCOPED_TRACE(testing::Message() << "block " << i << " dock " << int(b.dock));
    EXPECT_EQ(b.column, e.column);
    EXPECT_EQ(b.row, e.row);
    EXPECT_EQ(b.width, e.width);
    EXPECT_EQ(b.height, e.height);
    if (e.pixelWidth) {
      EXPECT_EQ(b.x, e.x);
      EXPECT_EQ(b.y, e.y);
      EXPECT_EQ(b.pixelWidth, e.pixelWidth);
      EXPECT_EQ(b.pixelHeight, e.pixelHeight);
    }
  }
}

TEST(BlockLayout, EveryDockCodeInItsPlace) {
  // Corner, top bar, left column, lower left, main area, bottom bar.
  const auto blocks = layout(40, 10, {{0xA0, 1, 10, 2, 0, 0}, {0x80, 2, 30, 2, 0, 0}, {0x20, 3, 10, 6, 0, 0},
                                      {0x60, 4, 10, 2, 0, 0}, {0x00, 5, 30, 6, 0, 0}, {0x40, 6, 30, 2, 0, 0}});
  expectPlaces(blocks, {{1, 1, 10, 2, 1, 1, 80, 32},
                        {11, 1, 30, 2, 81, 1, 240, 32},
                        {1, 3, 10, 6, 1, 33, 80, 96},
                        {1, 9, 10, 2, 1, 129, 80, 32},
                        {11, 3, 30, 6, 81, 33, 240, 96},
                        {11, 9, 30, 2, 81, 129, 240, 32}});
}

TEST(BlockLayout, FullSizeBlocksAndALoneMainArea) {
  // A lone main area that wants the form's full size and fits gets it, at
  // column 1, row 1; 0xC0 and 0xE0 are main areas too.
  for (BYTE dock : {0x00, 0xC0, 0xE0}) {
    SCOPED_TRACE(int(dock));
    expectPlaces(layout(50, 12, {{dock, 1, 40, 10, 0, 0}}), {{1, 1, 40, 10, 1, 1, 320, 160}});
  }
  // Too small a window limits it.
  expectPlaces(layout(30, 8, {{0x00, 1, 40, 10, 0, 0}}), {{1, 1, 30, 8, 1, 1, 240, 128}});
}

TEST(BlockLayout, WidthRulesOfBarAndMainGroups) {
  struct Case {
    const char* what;
    int columns;
    std::vector<Want> wants;
    std::vector<WORD> widths;
  } cases[] = {
      // The main group leads: the left column gets what the main area leaves.
      {"main leads", 40, {{0x00, 1, 30, 10, 0, 0}, {0x20, 2, 10, 10, 0, 0}}, {30, 10}},
      {"main leads, narrow", 36, {{0x00, 1, 30, 10, 0, 0}, {0x20, 2, 10, 10, 0, 0}}, {30, 6}},
      {"main full width", 36, {{0x00, 1, 40, 10, 0, 0}, {0x20, 2, 10, 10, 0, 0}}, {36, 10}},
      // The bar group leads: a bar that fits keeps its width, the main area
      // gets the rest or, when the bar does not fit, nothing.
      {"bar leads", 40, {{0x20, 1, 10, 10, 0, 0}, {0x00, 2, 35, 10, 0, 0}}, {10, 30}},
      {"bar too wide", 40, {{0x20, 1, 50, 10, 0, 0}, {0x00, 2, 35, 10, 0, 0}}, {40, 0}},
      {"bar too wide, main full", 40, {{0x20, 1, 50, 10, 0, 0}, {0x00, 2, 40, 10, 0, 0}}, {40, 40}},
      // The first block whose width differs from the form's decides.
      {"first differing is a bar", 40, {{0x00, 1, 40, 10, 0, 0}, {0x20, 2, 12, 10, 0, 0}}, {40, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto blocks = layout(c.columns, 10, c.wants);
    for (size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(blocks[i].width, c.widths[i]) << i;
  }
}

TEST(BlockLayout, HeightsWithTwoBarGroups) {
  // Top bar, left column, main area, bottom bar in 12 lines: the bars get
  // their heights, the main group 4; the 4 lines left over go to the first
  // bar group (the top bar).
  const auto blocks = layout(40, 12, {{0x80, 1, 40, 2, 0, 0}, {0x20, 2, 10, 4, 0, 0}, {0x00, 3, 30, 4, 0, 0},
                                      {0x40, 4, 40, 2, 0, 0}});
  expectPlaces(blocks, {{11, 1, 40, 6}, {1, 7, 10, 4}, {11, 7, 30, 4}, {11, 11, 40, 2}});
  // Without a left column nothing is shared out; a bottom bar that does not
  // fit in what remains takes the rest.
  const auto two = layout(40, 7, {{0x80, 1, 40, 2, 0, 0}, {0x00, 2, 40, 4, 0, 0}, {0x40, 3, 40, 2, 0, 0}});
  expectPlaces(two, {{1, 1, 40, 2}, {1, 3, 40, 4}, {1, 7, 40, 1}});
}

TEST(BlockLayout, PlacementOptionsWithoutACorner) {
  // The top bar's first option puts it at column 1 over the left column;
  // the left column's second option puts it at row 1.
  const auto over = layout(40, 10, {{0x80, 1, 40, 2, 1, 0}, {0x20, 2, 10, 8, 0, 0}, {0x00, 3, 30, 8, 0, 0}});
  EXPECT_EQ(over[0].column, 1);
  EXPECT_EQ(over[1].row, 3);
  const auto beside = layout(40, 10, {{0x80, 1, 30, 2, 0, 0}, {0x20, 2, 10, 10, 0, 1}, {0x00, 3, 30, 8, 0, 0}});
  EXPECT_EQ(beside[0].column, 11);
  EXPECT_EQ(beside[1].row, 1);
  // The bottom bar's first option puts it at column 1.
  const auto bottom = layout(40, 10, {{0x20, 1, 10, 8, 0, 0}, {0x00, 2, 30, 8, 0, 0}, {0x40, 3, 40, 2, 1, 0}});
  EXPECT_EQ(bottom[2].column, 1);
  EXPECT_EQ(bottom[2].row, 9);
}

TEST(ScrollLimit, PerDirectionAtAndBeforeTheFormsEdges) {
  PCT window{};
  window.formColumns = 80;
  window.formLines = 24;
  window.visibleColumns = 40;
  window.visibleLines = 10;
  struct Case {
    WORD column, line, amount;
    int direction;
    WORD allowed;
  } cases[] = {
      {1, 1, 3, MD_SCROLL_UP, 0},      {1, 1, 3, MD_SCROLL_DOWN, 3},     {1, 1, 20, MD_SCROLL_DOWN, 14},
      {1, 1, 5, MD_SCROLL_LEFT, 0},    {1, 1, 50, MD_SCROLL_RIGHT, 40},  {1, 1, 10, MD_SCROLL_RIGHT, 10},
      {41, 15, 5, MD_SCROLL_RIGHT, 0}, {41, 15, 5, MD_SCROLL_DOWN, 0},   {41, 15, 20, MD_SCROLL_UP, 14},
      {41, 15, 100, MD_SCROLL_LEFT, 40}, {41, 15, 100, 3, 0},
  };
  for (const Case& c : cases) {
    window.originColumn = c.column;
    window.originLine = c.line;
    EXPECT_EQ(MdfScrollLimit(&window, c.amount, c.direction), c.allowed)
        << c.column << ',' << c.line << " by " << c.amount << " in " << c.direction;
  }
  // No scrollable extent: the view shows the whole width.
  window.originColumn = 1;
  window.visibleColumns = 100;
  EXPECT_EQ(MdfScrollLimit(&window, 5, MD_SCROLL_RIGHT), 0);
  // A block scrolls in its I/O window's form with its own view.
  PCT block{};
  block.kind = MD_PCT_BLOCK_WINDOW;
  block.owner = &window;
  block.originColumn = block.originLine = 1;
  block.visibleColumns = 20;
  block.visibleLines = 5;
  EXPECT_EQ(MdfScrollLimit(&block, 30, MD_SCROLL_DOWN), 19);
  EXPECT_EQ(MdfScrollLimit(&block, 30, MD_SCROLL_RIGHT), 30);
}

TEST(ClampRect, InsideStaysOutsideMovesBack) {
  const MdCellRect outer{1, 1, 80, 24};
  struct Case {
    MdCellRect inner, expected;
    int moved;
  } cases[] = {
      {{10, 5, 20, 5}, {10, 5, 20, 5}, 0},
      {{61, 20, 20, 5}, {61, 20, 20, 5}, 0},  // touching both edges
      {{70, 22, 20, 5}, {61, 20, 20, 5}, 1},
      {{70, 3, 20, 5}, {61, 3, 20, 5}, 1},
      {{1, 1, 100, 5}, {1, 1, 100, 5}, 0},  // wider than the outer: stays at its left edge
  };
  for (const Case& c : cases) {
    MdCellRect inner = c.inner;
    EXPECT_EQ(MdfClampRect(&outer, &inner), c.moved);
    EXPECT_EQ(inner.column, c.expected.column);
    EXPECT_EQ(inner.row, c.expected.row);
    EXPECT_EQ(inner.width, c.expected.width);
  }
}

// A window's own bars, then the client bars of the scroll target or the
// current I/O window, unless the window information turns both off; each
// range ends where the form does beyond the window's visible size.
TEST(ScrollBarNeeds, OwnBarsThenTheClientBarsOfTheTarget) {
  struct Case {
    char hBar, vBar;
    bool target;
    int clientHigh;  // the client's horizontal range end; 0 untouched
  } cases[] = {{'Y', 'Y', false, 21}, {'Y', 'Y', true, 11}, {'N', 'Y', false, 0}, {'N', 'N', false, 0}};
  for (const Case& c : cases) {
    md10_test::FrameSession s;
    ASSERT_EQ(s.create(), 0);
    s.setSwitch(MD_SW_HSCRLBAR, c.hBar);
    s.setSwitch(MD_SW_VSCRLBAR, c.vBar);
    auto window = [&](WORD columns, WORD visible, DWORD style) {
      PCT p{};
      std::memcpy(p.links.tag, "PCT ", 4);
      p.session = s.get();
      p.formColumns = columns;
      p.firstVisibleColumn = 1;
      p.visibleColumns = visible;
      p.formLines = 10;
      p.firstVisibleLine = 1;
      p.visibleLines = 10;
      p.window = CreateWindowExA(0, MdwState().classNames[2], "", WS_CHILD | style, 0, 0, 200, 100, s->clientWindow,
                                 nullptr, MdwState().instance, nullptr);
      return p;
    };
    PCT own = window(60, 40, WS_HSCROLL), current = window(100, 80, 0), target = window(50, 40, 0);
    own.flags = MD_PCT_HSCROLL;
    s->activeIoWindow = &current;
    if (c.target) {
      s->scrollTargetOn = 1;
      s->scrollTargetWindow = &target;
    }
    SetScrollRange(s->clientWindow, SB_HORZ, 0, 0, FALSE);
    EXPECT_EQ(MdfNeedsScrollBars(&own), 0);
    int low = 0, high = 0;
    GetScrollRange(own.window, SB_HORZ, &low, &high);
    EXPECT_EQ(high, 21);  // 60 columns, 40 shown
    GetScrollRange(s->clientWindow, SB_HORZ, &low, &high);
    EXPECT_EQ(high, c.clientHigh) << c.hBar << c.vBar << c.target;
    s->activeIoWindow = nullptr;
    s->scrollTargetWindow = nullptr;
    for (PCT* p : {&own, &current, &target}) DestroyWindow(p->window);
  }
}

}  // namespace
