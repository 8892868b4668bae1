// Cell geometry, selection inversion and the caret on a real I/O window
// (W = 8, H = 16, S = 3): the pixels are judged by ImageMagick against an
// expected image made from the formulas (the window's earlier raster with
// the rectangle negated), the system carets through the windows library.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame_fixture.h"
#include "raster_fixture.h"
#include "w32user/imm.h"

namespace {

using md10_test::FrameSession;
using md10_test::savedPng;
using md10_test::shell;

TEST(CellGeometry, CellsAndPixelsByTheFormulas) {
  const MdCellMetrics m{8, 16, 3};
  const struct {
    int row, column, x, y;
  } cells[] = {{1, 1, 0, 2}, {2, 3, 16, 21}, {3, 1, 0, 40}};
  for (const auto& c : cells) {
    const POINT p = MdwCellToPixel(m, c.row, c.column);
    EXPECT_EQ(p.x, c.x) << c.row << "," << c.column;
    EXPECT_EQ(p.y, c.y) << c.row << "," << c.column;
  }
  // An even spacing has no odd pixel: S = 4 puts row 1 at y = 2.
  EXPECT_EQ(MdwCellToPixel(MdCellMetrics{8, 16, 4}, 1, 1).y, 2);
  for (int y = 0; y < 19; ++y) {
    for (int x = 0; x < 8; ++x) {
      const MdCellPosition c = MdwPixelToCell(m, POINT{x, y});
      EXPECT_EQ(c.row, 1);
      EXPECT_EQ(c.column, 1);
    }
  }
  const MdCellPosition c = MdwPixelToCell(m, POINT{16, 19});
  EXPECT_EQ(c.row, 2);
  EXPECT_EQ(c.column, 3);
  // A block window takes its I/O window's metrics.
  PCT io{};
  io.cellWidth = 10;
  io.cellHeight = 20;
  io.lineSpacing = 2;
  PCT block{};
  block.kind = MD_PCT_BLOCK_WINDOW;
  block.owner = &io;
  const MdCellMetrics got = MdwCellMetricsOf(&block);
  EXPECT_EQ(got.width, 10);
  EXPECT_EQ(got.height, 20);
  EXPECT_EQ(got.spacing, 2);
}

// A shown I/O window of 160 x 100 pixels painted in the session
// background, with W = 8, H = 16, S = 3 and the origin at (1, 1).
class CellWindow : public testing::Test {
 protected:
  void SetUp() override {
    md10_test::EngineEnvironment::installRecorders();
    session_.setPlace(MD_WIN_SIZEX, 300);
    session_.setPlace(MD_WIN_SIZEY, 200);
    session_.info()->horizontalCaret = 3;
    session_.info()->verticalCaret = 2;
    ASSERT_EQ(session_.create(), 0);
    // The I/O window takes the session's line spacing.
    session_->lineSpacing = 3;
    ShowWindow(session_->frameWindow, SW_SHOWNORMAL);
    prepare(io_, "PCT ", MD_PCT_IO_WINDOW);
    io_.position = RECT{0, 0, 160, 100};
    ASSERT_EQ(MdwCreateIoWindow(session_.get(), &io_), 0);
    MdwShowChildWindow(&io_);
    UpdateWindow(io_.window);
    SetForegroundWindow(session_->frameWindow);
    SetFocus(io_.window);
  }
  void TearDown() override {
    DestroyCaret();
    MdwDestroyChildWindow(&block_);
    MdwDestroyChildWindow(&io_);
  }
  void prepare(PCT& p, const char* tag, BYTE kind) {
    std::memcpy(p.links.tag, tag, 4);
    p.kind = kind;
    p.session = session_.get();
    p.cellWidth = 8;
    p.cellHeight = 16;
    p.lineSpacing = 3;
    p.originColumn = 1;
    p.originLine = 1;
  }
  std::string png(const std::string& name) { return savedPng(io_.window, "md10_caret_" + name); }
  // The number of pixels in which two PNGs differ (-1 when ImageMagick
  // could not compare them).
  static long differing(const std::string& a, const std::string& b) {
    const std::string out = shell("compare -metric AE '" + a + "' '" + b + "' null: 2>&1");
    return !out.empty() && std::isdigit(static_cast<unsigned char>(out[0])) ? std::atol(out.c_str()) : -1;
  }
  // The PNG with one rectangle negated, as ImageMagick draws it.
  static std::string negated(const std::string& png, const RECT& r, const std::string& name) {
    const std::string out = std::string(ZUN_TEST_OUT_DIR) + "/md10_caret_" + name + "_expected.png";
    const std::string region = std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + "+" +
                               std::to_string(r.left) + "+" + std::to_string(r.top);
    shell("convert '" + png + "' -region " + region + " -negate '" + out + "'");
    return out;
  }

  FrameSession session_;
  PCT io_{};
  PCT block_{};
};

MdSelectionNode node(WORD startColumn, WORD startRow, WORD endColumn, WORD endRow) {
  MdSelectionNode n{};
  std::memcpy(n.links.tag, "SEL ", 4);
  n.startColumn = startColumn;
  n.startRow = startRow;
  n.endColumn = endColumn;
  n.endRow = endRow;
  return n;
}

TEST_F(CellWindow, ASelectionInvertsItsWholeCellsWhicheverWayItWasDragged) {
  const std::string before = png("selection_before");
  // (1, 1) to (1, 2): the rectangle (0, 1) to (16, 20).
  MdSelectionNode one = node(1, 1, 2, 1);
  ASSERT_EQ(MdwInvertOneSelection(&io_, &one), 0);
  EXPECT_EQ(differing(png("selection_one"), negated(before, RECT{0, 1, 16, 20}, "selection_one")), 0);
  MdwInvertSelection(&io_, &one);
  EXPECT_EQ(differing(png("selection_twice"), before), 0);
  // Columns 2 to 5, rows 2 to 4: (8, 20) to (40, 77).
  const RECT wanted{8, 20, 40, 77};
  const std::string expected = negated(before, wanted, "selection_block");
  const MdSelectionNode drags[] = {node(2, 2, 5, 4), node(5, 4, 2, 2), node(5, 2, 2, 4), node(2, 4, 5, 2)};
  for (const MdSelectionNode& d : drags) {
    MdSelectionNode n = d;
    MdwInvertSelection(&io_, &n);
    EXPECT_EQ(differing(png("selection_drag"), expected), 0) << d.startColumn << "," << d.startRow;
    MdwInvertSelection(&io_, &n);
  }
  // Leftwards on one row and upwards in one column.
  const std::string row = negated(before, RECT{8, 20, 40, 39}, "selection_row");
  MdSelectionNode left = node(5, 2, 2, 2);
  MdwInvertSelection(&io_, &left);
  EXPECT_EQ(differing(png("selection_left"), row), 0);
  MdwInvertSelection(&io_, &left);
  const std::string column = negated(before, RECT{16, 1, 24, 77}, "selection_column");
  MdSelectionNode up = node(3, 4, 3, 1);
  MdwInvertSelection(&io_, &up);
  EXPECT_EQ(differing(png("selection_up"), column), 0);
  MdwInvertSelection(&io_, &up);
  // The whole first list, twice: the window as it was.
  MdSelectionNode a = node(1, 1, 2, 2), b = node(6, 3, 8, 4);
  MdfListAppend(&io_.selections[0], &a.links);
  MdfListAppend(&io_.selections[0], &b.links);
  MdwInvertAllSelections(&io_);
  EXPECT_GT(differing(png("selection_all"), before), 0);
  MdwInvertAllSelections(&io_);
  EXPECT_EQ(differing(png("selection_all_twice"), before), 0);
  io_.selections[0] = MdListHead{};
}

TEST_F(CellWindow, ABlockWindowInvertsOnlyANodeWithBothCornersInIt) {
  prepare(block_, "SBW ", MD_PCT_BLOCK_WINDOW);
  block_.owner = &io_;
  block_.position = RECT{40, 20, 120, 80};
  ASSERT_EQ(MdwCreateBlockWindow(&block_), 0);
  MdfListAppend(&io_.blocks, &block_.links);
  UpdateWindow(block_.window);
  const std::string before = savedPng(block_.window, "md10_caret_block_before");
  MdSelectionNode outside = node(1, 1, 2, 1);
  outside.startBlock = &block_;
  outside.endBlock = &io_;
  MdwInvertSelection(&io_, &outside);
  EXPECT_EQ(differing(savedPng(block_.window, "md10_caret_block_outside"), before), 0);
  MdSelectionNode inside = node(2, 1, 1, 1);
  inside.startBlock = inside.endBlock = &block_;
  MdwInvertSelection(&io_, &inside);
  EXPECT_EQ(differing(savedPng(block_.window, "md10_caret_block_inside"),
                      negated(before, RECT{0, 1, 16, 20}, "block_inside")),
            0);
  io_.blocks = MdListHead{};
}

TEST_F(CellWindow, TheSystemCaretsOfKindsZeroToFour) {
  // Column 3, line 2: the cell at (16, 21), the caret one pixel right.
  const struct {
    BYTE kind;
    RECT rect;
    int shape;  // ZunTestGetCaret: 0 solid, 1 grey, 2 bitmap
  } cases[] = {
      {MD_CARET_SOLID, {17, 21, 24, 37}, 0},
      {MD_CARET_BOX, {17, 21, 25, 37}, 2},
      {MD_CARET_GREY, {17, 21, 24, 37}, 1},
      {MD_CARET_NARROW, {17, 21, 19, 37}, 0},
      {MD_CARET_LOW, {17, 35, 24, 37}, 0},
      {MD_CARET_NARROW | MD_CARET_RIGHT, {22, 21, 24, 37}, 0},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(MdwCreateCaret(session_.get(), &io_, 3, 2, c.kind), 0) << int(c.kind);
    ASSERT_EQ(MdwShowCaret(session_.get(), &io_, 3, 2, c.kind), 0);
    HWND owner = nullptr;
    RECT r{};
    BOOL visible = FALSE;
    int shape = -1;
    ASSERT_TRUE(ZunTestGetCaret(&owner, &r, &visible, &shape));
    EXPECT_EQ(owner, io_.window);
    EXPECT_EQ(r.left, c.rect.left) << int(c.kind);
    EXPECT_EQ(r.top, c.rect.top) << int(c.kind);
    EXPECT_EQ(r.right, c.rect.right) << int(c.kind);
    EXPECT_EQ(r.bottom, c.rect.bottom) << int(c.kind);
    EXPECT_TRUE(visible);
    EXPECT_EQ(shape, c.shape) << int(c.kind);
    EXPECT_EQ(io_.draw.caretShown, 1);
    // The composition window follows (kind 4 at its cell's top).
    HIMC context = ImmGetContext(io_.window);
    COMPOSITIONFORM form{};
    ASSERT_TRUE(ImmGetCompositionWindow(context, &form));
    ImmReleaseContext(io_.window, context);
    EXPECT_EQ(form.ptCurrentPos.x, c.rect.left) << int(c.kind);
    EXPECT_EQ(form.ptCurrentPos.y, 21) << int(c.kind);
    EXPECT_EQ(form.rcArea.right, 160);
    // Moving takes the caret to the next cell; hiding leaves it made.
    ASSERT_EQ(MdwMoveCaret(session_.get(), &io_, 4, 2, c.kind), 0);
    ASSERT_TRUE(ZunTestGetCaret(&owner, &r, &visible, &shape));
    EXPECT_EQ(r.left, c.rect.left + 8);
    ASSERT_EQ(MdwHideCaret(&io_, c.kind), 0);
    ASSERT_TRUE(ZunTestGetCaret(&owner, &r, &visible, &shape));
    EXPECT_FALSE(visible);
    EXPECT_EQ(io_.draw.caretShown, 0);
    ASSERT_EQ(MdwDestroyCaret(&io_, 4, 2, c.kind), 0);
    EXPECT_FALSE(ZunTestGetCaret(&owner, &r, &visible, &shape));
  }
  EXPECT_EQ(MdwState().caretBits, nullptr);
}

TEST(BoxCaret, RowsOfTwoBytesWithTheEdgesSet) {
  HBITMAP bitmap = MdwMakeBoxCaretBitmap(10, 16);
  ASSERT_NE(bitmap, nullptr);
  BYTE bits[32] = {};
  ASSERT_EQ(GetBitmapBits(bitmap, sizeof bits, bits), 32);
  for (int row = 0; row < 16; ++row) {
    const int word = bits[row * 2] << 8 | bits[row * 2 + 1];
    const int wanted = (row == 0 || row == 15) ? 0xFFC0 : 0x8040;  // bits 0 to 9, or bits 0 and 9
    EXPECT_EQ(word, wanted) << row;
  }
  EXPECT_NE(MdwState().caretBits, nullptr);
  DeleteObject(bitmap);
  MdwState().caretBitmap = nullptr;
  std::free(MdwState().caretBits);
  MdwState().caretBits = nullptr;
}

TEST_F(CellWindow, SelfDrawnCaretsInvertOnceAndAreHiddenWhereTheyWereDrawn) {
  const std::string before = png("self_before");
  // Kind 5: the whole cell at (16, 21), shown twice.
  ASSERT_EQ(MdwCreateCaret(session_.get(), &io_, 3, 2, MD_CARET_CELL), 0);
  ASSERT_EQ(MdwShowCaret(session_.get(), &io_, 3, 2, MD_CARET_CELL), 0);
  ASSERT_EQ(MdwShowCaret(session_.get(), &io_, 3, 2, MD_CARET_CELL), 0);
  EXPECT_EQ(differing(png("self_cell"), negated(before, RECT{16, 21, 24, 37}, "self_cell")), 0);
  ASSERT_EQ(MdwHideCaret(&io_, MD_CARET_CELL), 0);
  ASSERT_EQ(MdwHideCaret(&io_, MD_CARET_CELL), 0);
  EXPECT_EQ(differing(png("self_hidden"), before), 0);
  // Kind 6 right-aligned with caret width 2 (HCARET 2): the two rightmost
  // pixel columns of the cell.
  session_.info()->horizontalCaret = 2;
  const BYTE bar = MD_CARET_BAR | MD_CARET_RIGHT;
  ASSERT_EQ(MdwCreateCaret(session_.get(), &io_, 3, 2, bar), 0);
  ASSERT_EQ(MdwShowCaret(session_.get(), &io_, 3, 2, bar), 0);
  EXPECT_EQ(differing(png("self_bar"), negated(before, RECT{22, 21, 24, 37}, "self_bar")), 0);
  // Moved: the old place restored, the new one inverted.
  ASSERT_EQ(MdwMoveCaret(session_.get(), &io_, 1, 1, bar), 0);
  EXPECT_EQ(differing(png("self_moved"), negated(before, RECT{6, 2, 8, 18}, "self_moved")), 0);
  // Kind 7 (VCARET 2) at the bottom of its cell; after a scroll it is
  // hidden where it was drawn.
  MdwHideCaret(&io_, bar);
  ASSERT_EQ(MdwCreateCaret(session_.get(), &io_, 3, 2, MD_CARET_UNDERBAR), 0);
  ASSERT_EQ(MdwShowCaret(session_.get(), &io_, 3, 2, MD_CARET_UNDERBAR), 0);
  EXPECT_EQ(differing(png("self_under"), negated(before, RECT{16, 35, 24, 37}, "self_under")), 0);
  io_.originColumn = 2;
  ASSERT_EQ(MdwDestroyCaret(&io_, 3, 2, MD_CARET_UNDERBAR), 0);
  EXPECT_EQ(differing(png("self_scrolled"), before), 0);
  EXPECT_EQ(io_.draw.caretShown, 0);
}

TEST_F(CellWindow, APaintKeepsAShownSelfDrawnCaret) {
  const std::string before = png("paint_before");
  ASSERT_EQ(MdwShowCaret(session_.get(), &io_, 2, 1, MD_CARET_CELL), 0);
  const std::string expected = negated(before, RECT{8, 2, 16, 18}, "paint");
  InvalidateRect(io_.window, nullptr, TRUE);
  UpdateWindow(io_.window);
  EXPECT_EQ(differing(png("paint_after"), expected), 0);
  EXPECT_EQ(io_.draw.caretShown, 1);
}

}  // namespace
