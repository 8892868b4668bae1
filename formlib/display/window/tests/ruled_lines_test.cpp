// Ruled lines and boxes on a real I/O window (W = 8, H = 16, S = 3): each
// line is judged by ImageMagick against the window's earlier raster with
// the line the formulas give drawn in, the rounded corners and the dashes
// by their pixels.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "raster_fixture.h"

namespace {

using md10_test::FrameSession;
using md10_test::savedPng;
using md10_test::shell;

// Draws lines and boxes on a real window and compares saved PNGs pixel by pixel. SetUp creates the
// window and saves it once, untouched, as before_; expected() paints the rectangles a test works
// out onto a copy of that picture, and differing() counts the pixels in which two pictures
// disagree. A test that draws several times must call restore() in between, or the earlier ink
// counts as a difference. Rounded corners and dashes are read from the decoded raster instead, at
// chosen points.
constexpr BYTE kLineColour = 1;  // a colour slot other than the background's

class RuledLines : public testing::Test {
 protected:
  void SetUp() override {
    md10_test::EngineEnvironment::installRecorders();
    session_.setPlace(MD_WIN_SIZEX, 300);
    session_.setPlace(MD_WIN_SIZEY, 200);
    ASSERT_EQ(session_.create(), 0);
    // Makes a row 16 + 3 = 19 pixels high. The expected y values below are built on that pitch,
    // and prepare() gives the window's own block the same spacing.
    session_->lineSpacing = 3;
    ShowWindow(session_->frameWindow, SW_SHOWNORMAL);
    prepare(io_, "PCT ", MD_PCT_IO_WINDOW);
    io_.position = RECT{0, 0, 160, 100};
    ASSERT_EQ(MdwCreateIoWindow(session_.get(), &io_), 0);
    MdwShowChildWindow(&io_);
    // Forces the pending paint now, so that before_ shows the finished background and a late
    // repaint cannot wipe a line drawn by a test.
    UpdateWindow(io_.window);
    before_ = png("before");
  }
  void TearDown() override {
    // The block window goes first, since it has io_ as its owner. In tests that create no block
    // window the call gets a block that is still zeroed.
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
  // The files of each test have names of its own: the tests run at once.
  static std::string fileName(const std::string& name) {
    return std::string("md10_rules_") + testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
  }
  std::string png(const std::string& name, HWND window = nullptr) {
    // Without a window the I/O window is saved; the block window test passes its own.
    return savedPng(window ? window : io_.window, fileName(name));
  }
  static long differing(const std::string& a, const std::string& b) {
    // The count is written to the error stream, hence the redirection into the captured output.
    const std::string out = shell("compare -metric AE '" + a + "' '" + b + "' null: 2>&1");
    // Text that does not start with a digit, such as an error message, gives -1. That fails both a
    // check for 0 and a check for more than 0, so a broken comparison cannot pass as a match.
    return !out.empty() && std::isdigit(static_cast<unsigned char>(out[0])) ? std::atol(out.c_str()) : -1;
  }
  std::string colourText(BYTE index) {
    const COLORREF c = MdwColour(session_.get(), index);
    return "rgb(" + std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," +
           std::to_string(GetBValue(c)) + ")";
  }
  // The earlier raster with pixel rectangles (inclusive corners) drawn in.
  std::string expected(const std::vector<RECT>& pixels, const std::string& name, BYTE colour = kLineColour) {
    // One -draw for each rectangle, all in the one colour. Antialiasing is turned off below,
    // because blended edge pixels would count as differences.
    std::string draw;
    for (const RECT& r : pixels)
      draw += " -draw 'rectangle " + std::to_string(r.left) + "," + std::to_string(r.top) + " " +
              std::to_string(r.right) + "," + std::to_string(r.bottom) + "'";
    const std::string out = std::string(ZUN_TEST_OUT_DIR) + "/" + fileName(name) + "_expected.png";
    shell("convert '" + before_ + "' +antialias -fill '" + colourText(colour) + "'" + draw + " '" + out + "'");
    return out;
  }
  // Draws the lines as the window's table, always redrawn.
  LONG drawLines(std::vector<MdLineRecord> lines, BYTE edge = 0) {
    // The table points into the vector, which lives as a parameter until the call returns. The
    // edge value shifts where horizontal lines start: 0 centres them in the cell, 1 puts them on
    // its left edge.
    MdLineTable table{static_cast<WORD>(lines.size()), edge, lines.data(), 0};
    return MdwDrawWindowLines(session_.get(), &io_, &table, nullptr);
  }
  void restore() {
    // Has the window paint its background again at once, bringing it back to the state saved in
    // before_.
    InvalidateRect(io_.window, nullptr, TRUE);
    UpdateWindow(io_.window);
  }

  // Declared first and so destroyed last, after the two blocks that hold a pointer to the session.
  FrameSession session_;
  PCT io_{};
  PCT block_{};
  std::string before_;
};

MdLineRecord lineOf(BYTE position, WORD c1, WORD r1, WORD c2, WORD r2, BYTE options = MD_LINE_ALWAYS) {
  MdLineRecord l{};
  l.position = position;
  l.colour = kLineColour;
  l.options = options;
  l.c1 = c1;
  l.r1 = r1;
  l.c2 = c2;
  l.r2 = r2;
  // With every mask bit set the line suits any block mask that is not zero. Tests of the mask put
  // a narrower value in its place.
  l.blockMask = 0xFFFF;
  return l;
}

TEST_F(RuledLines, EachPositionKindStandsWhereTheFormulasPutIt) {
  // Every y one pixel lower for S mod 2.
  const struct {
    const char* name;
    // For a horizontal line c1 is its length in columns, c2 its start column and r2 its row.
    // top_centred starts at (3 - 1) * 8 + 4 = 20 and covers 4 * 8 = 32 pixels, so it ends at 51;
    // its y is (2 - 1) * 19 + 1 = 20. For a vertical line c1 is the length in rows: 2 * 19 = 38
    // pixels, from 1 to 38. A two-point line takes both pairs as end points, here with the right
    // one first.
    MdLineRecord line;
    BYTE edge;
    RECT pixels;
  } cases[] = {
      {"top_centred", lineOf(MD_LINE_TOP, 4, 0, 3, 2), 0, {20, 20, 51, 20}},
      {"top_edge", lineOf(MD_LINE_TOP, 4, 0, 3, 2), 1, {16, 20, 47, 20}},
      {"bottom", lineOf(MD_LINE_BOTTOM, 4, 0, 3, 2), 1, {16, 38, 47, 38}},
      {"bottom_row0", lineOf(MD_LINE_BOTTOM, 4, 0, 3, 0), 1, {16, 1, 47, 1}},
      {"top_row1", lineOf(MD_LINE_TOP, 4, 0, 3, 1), 1, {16, 1, 47, 1}},
      {"middle", lineOf(MD_LINE_MIDDLE, 2, 0, 3, 1), 0, {20, 1, 20, 38}},
      {"right", lineOf(MD_LINE_RIGHT, 2, 0, 3, 1), 0, {23, 1, 23, 38}},
      {"two_point", lineOf(0, 6, 1, 2, 1, MD_LINE_ALWAYS | MD_LINE_TWO_POINT), 0, {8, 17, 39, 17}},
      {"two_point_row0", lineOf(0, 6, 0, 2, 0, MD_LINE_ALWAYS | MD_LINE_TWO_POINT), 0, {9, 1, 38, 1}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(drawLines({c.line}, c.edge), 0);
    EXPECT_EQ(differing(png(c.name), expected({c.pixels}, c.name)), 0) << c.name;
    restore();
  }
}

TEST_F(RuledLines, AThickDashedLineIsTwoDashedStrokesOnePixelApart) {
  // Twelve columns from column 1 at the left edge cover x 0 to 95, the range of the loop below.
  ASSERT_EQ(drawLines({lineOf(MD_LINE_TOP | MD_LINE_THICK | 3, 12, 0, 1, 2)}, 1), 0);
  const md10_test::Raster r = md10_test::windowRaster(io_.window, fileName("thick"));
  // windowRaster answers an empty raster when decoding fails, and at() does not check its index,
  // so the width is tested before a pixel is read.
  ASSERT_GT(r.width, 96);
  const COLORREF ink = MdwColour(session_.get(), kLineColour);
  int inked = 0, gaps = 0;
  for (int x = 0; x < 96; ++x) {
    // The thick line moves one pixel down: strokes on rows 21 and 20.
    EXPECT_EQ(r.at(x, 20), r.at(x, 21)) << x;
    (r.at(x, 21) == ink ? inked : gaps)++;
    EXPECT_NE(r.at(x, 19), ink);
    EXPECT_NE(r.at(x, 22), ink);
  }
  // Equal rows alone would also hold for a missing line or a solid one. Both counts must be above
  // 0 for the line to be dashed.
  EXPECT_GT(inked, 0);
  EXPECT_GT(gaps, 0);
}

TEST_F(RuledLines, TheTableChoosesItsLines) {
  // Drawn without a repaint request only when always redrawn; the
  // suppress switch skips the marked lines.
  const MdLineRecord plain = lineOf(MD_LINE_TOP, 4, 0, 3, 2, 0);
  // Null here does not mean the same as the null that drawLines passes on: the line is wanted in
  // this call, yet the drawing below leaves it out.
  EXPECT_EQ(MdwLineWanted(nullptr, &plain), 1);
  const RECT area{0, 0, 10, 10};
  EXPECT_EQ(MdwLineWanted(&area, &plain), 0);
  ASSERT_EQ(drawLines({plain}), 0);
  EXPECT_EQ(differing(png("not_wanted"), before_), 0);
  const MdLineRecord marked = lineOf(MD_LINE_TOP, 4, 0, 3, 2, MD_LINE_ALWAYS | MD_LINE_SUPPRESSIBLE);
  // Each switch is set back before the next case, so that a line left out can be put down to one
  // cause alone.
  session_->rules.suppressMarked = 1;
  ASSERT_EQ(drawLines({marked}), 0);
  EXPECT_EQ(differing(png("suppressed"), before_), 0);
  session_->rules.suppressMarked = 0;
  session_->rules.linesOff = 1;
  ASSERT_EQ(drawLines({lineOf(MD_LINE_TOP, 4, 0, 3, 2)}), 0);
  EXPECT_EQ(differing(png("lines_off"), before_), 0);
  session_->rules.linesOff = 0;
  // Another page's line is left out.
  io_.currentPage = 2;
  MdLineRecord other = lineOf(MD_LINE_TOP, 4, 0, 3, 2);
  other.page = 1;
  ASSERT_EQ(drawLines({other}), 0);
  EXPECT_EQ(differing(png("other_page"), before_), 0);
  io_.currentPage = 0;
}

TEST_F(RuledLines, ABlockWindowDrawsOnlyTheLinesOfItsMaskAndCells) {
  prepare(block_, "SBW ", MD_PCT_BLOCK_WINDOW);
  block_.owner = &io_;
  block_.position = RECT{0, 0, 120, 80};
  // The mask 0x0002 shares no bit with 0x0004, so the first line is left out. The second passes
  // the mask but stands on row 5, beyond the block's three lines.
  block_.blockMask = 0x0002;
  block_.cellLeft = 1;
  block_.cellTop = 1;
  block_.cellWidthCount = 10;
  block_.cellHeightCount = 3;
  ASSERT_EQ(MdwCreateBlockWindow(&block_), 0);
  UpdateWindow(block_.window);
  const std::string before = png("block_before", block_.window);
  MdLineRecord theirs = lineOf(MD_LINE_TOP, 4, 0, 3, 2);
  theirs.blockMask = 0x0004;
  MdLineRecord outside = lineOf(MD_LINE_TOP, 4, 0, 3, 5);
  std::vector<MdLineRecord> lines{theirs, outside};
  MdLineTable table{2, 1, lines.data(), 0};
  ASSERT_EQ(MdwDrawWindowLines(session_.get(), &block_, &table, nullptr), 0);
  EXPECT_EQ(differing(png("block_none", block_.window), before), 0);
  lines.push_back(lineOf(MD_LINE_TOP, 4, 0, 3, 2));
  table.count = 3;
  // push_back may have moved the vector's storage, so the table needs the new address as well as
  // the new count.
  table.lines = lines.data();
  ASSERT_EQ(MdwDrawWindowLines(session_.get(), &block_, &table, nullptr), 0);
  EXPECT_GT(differing(png("block_one", block_.window), before), 0);
}

MdBoxRecord boxOf(BYTE kind) {
  MdBoxRecord b{};
  b.kind = kind;
  b.options = MD_LINE_ALWAYS;
  b.blockMask = 0xFFFF;
  b.frameColour = kLineColour;
  b.fillColour = kLineColour;
  b.c1 = 2;
  b.r1 = 1;
  b.c2 = 10;
  b.r2 = 4;
  return b;
}

TEST_F(RuledLines, ASquareBoxIsFramedAlongItsRowBoundaries) {
  // Left 12, right 76 (centred), top 18, bottom 75.
  MdBoxRecord box = boxOf(MD_BOX_FRAME);
  const RECT r = MdwBoxRectangle(&io_, &box, 0);
  EXPECT_EQ(r.left, 12);
  EXPECT_EQ(r.right, 76);
  EXPECT_EQ(r.top, 18);
  EXPECT_EQ(r.bottom, 75);
  // The table holds a pointer to the box, so changing box.kind later also changes what the same
  // table draws.
  MdBoxTable table{1, &box};
  ASSERT_EQ(MdwDrawWindowBoxes(session_.get(), &io_, &table, nullptr), 0);
  EXPECT_EQ(differing(png("square"), expected({{12, 18, 76, 18}, {12, 75, 76, 75}, {12, 18, 12, 75}, {76, 18, 76, 75}},
                                              "square")),
            0);
  restore();
  // Filled solid inside the frame.
  box.kind = MD_BOX_FILL;
  ASSERT_EQ(MdwDrawWindowBoxes(session_.get(), &io_, &table, nullptr), 0);
  // The fill is the frame's rectangle less one pixel on each side, and no frame is drawn around
  // it: 12 to 76 becomes 13 to 75, and 18 to 75 becomes 19 to 74.
  EXPECT_EQ(differing(png("filled"), expected({{13, 19, 75, 74}}, "filled")), 0);
}

TEST_F(RuledLines, RoundedCornersArePiesAndArcsOfTheCellHeight) {
  MdBoxRecord box = boxOf(MD_BOX_FILL | MD_BOX_ROUNDED);
  MdBoxTable table{1, &box};
  ASSERT_EQ(MdwDrawWindowBoxes(session_.get(), &io_, &table, nullptr), 0);
  md10_test::Raster r = md10_test::windowRaster(io_.window, fileName("rounded_fill"));
  const COLORREF ink = MdwColour(session_.get(), kLineColour);
  // The top-left pie fills the 16 x 16 square from (13, 19): its corner
  // stays empty, the middles of its edges are filled, and so is the middle
  // band from W on.
  EXPECT_NE(r.at(13, 19), ink);
  EXPECT_NE(r.at(76, 75), ink);
  // Half of the 16-pixel pie is 8, so it touches the left edge at y 19 + 8 = 27 and the top edge
  // at x 13 + 8 = 21.
  EXPECT_EQ(r.at(13, 27), ink);
  EXPECT_EQ(r.at(21, 19), ink);
  EXPECT_EQ(r.at(20, 19), ink);
  EXPECT_EQ(r.at(40, 20), ink);
  // Lies between the upper and the lower pies, so it shows that the sides are filled there as
  // well.
  EXPECT_EQ(r.at(14, 50), ink);
  restore();
  box.kind = MD_BOX_FRAME | MD_BOX_ROUNDED;
  ASSERT_EQ(MdwDrawWindowBoxes(session_.get(), &io_, &table, nullptr), 0);
  r = md10_test::windowRaster(io_.window, fileName("rounded_frame"));
  // Straight edges stop W short of the corners: from 20 to 67 on top.
  for (int x = 20; x < 68; ++x) EXPECT_EQ(r.at(x, 18), ink) << x;
  EXPECT_NE(r.at(12, 18), ink);
  EXPECT_NE(r.at(13, 18), ink);
  // The same rule down the side, where the arcs take 8 pixels at each end: 18 + 8 = 26 is the
  // first straight pixel and 75 - 8 = 67 the first one past them.
  for (int y = 26; y < 67; ++y) EXPECT_EQ(r.at(12, y), ink) << y;
  EXPECT_NE(r.at(12, 19), ink);
}

}  // namespace
