// The symbol drawn on 600 dpi memory DCs: bars judged by zint, extents,
// angles, the text line, mapping modes and the error codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"
#include "w32base/testapi.h"

namespace {

using namespace pbtest;

// 600 dpi, size 100.
constexpr int kL = 85, kT = 28, kP = 28, kW = 14, kAlong = 1862;
constexpr int kTextHeight = 96, kGap = 59, kGlyphHeight = 95;

struct ZintCase {
  const char* data;      // as the caller passes it
  const char* prepared;  // what zint is given: the postal code's hyphens taken out
};

class AgainstZint : public ::testing::TestWithParam<ZintCase> {};

TEST_P(AgainstZint, BarsEqualZintsJapanesePostalCode) {
  const ZintCase& c = GetParam();
  const std::string expected = zintBars(c.prepared);
  ASSERT_EQ(expected.size(), 67u) << "zint refused " << c.prepared;
  Canvas canvas(2100, 300);
  PostBarCodeParam p = block(c.data);
  LONG error = 0;
  ASSERT_TRUE(FDrawPostBarCode(canvas.dc, &p, &error)) << std::hex << error;
  EXPECT_EQ(drawnBars(canvas.read(), 100, 100, kP, kW, kL, kT), expected);
}

INSTANTIATE_TEST_SUITE_P(Addresses, AgainstZint,
                         ::testing::Values(ZintCase{"1234567", "1234567"}, ZintCase{"123-4567", "1234567"},
                                           ZintCase{"1234567ABC", "1234567ABC"},
                                           ZintCase{"9876543Z1-2-3", "9876543Z1-2-3"},
                                           ZintCase{"064-0941-3-503", "06409413-503"},
                                           ZintCase{"1000004T5", "1000004T5"},
                                           ZintCase{"123-4567-KLMNO", "1234567KLMNO"},
                                           ZintCase{"12345678901234567890", "12345678901234567890"}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// Data that zint refuses: the bars are worked out from the code table.
TEST(BeyondZint, LetterInTheLastPositionAndTruncatedData) {
  ASSERT_EQ(zintBars("1234567890123456789A"), "");
  ASSERT_EQ(zintBars("1234567890123456789012"), "");
  const std::string nineteen = zintBars("1234567890123456789");
  ASSERT_EQ(nineteen.size(), 67u);
  struct {
    const char* data;
    std::string bars;
  } cases[] = {
      // 19 digits, CC1 (2 1 0) without its digit, check CC3 (1 2 0), stop.
      {"1234567890123456789A", nineteen.substr(0, 2 + 19 * 3) + "210" + "120" + "23"},
      // Only the first 20 characters are encoded.
      {"1234567890123456789012", zintBars("12345678901234567890")},
  };
  for (const auto& c : cases) {
    Canvas canvas(2100, 300);
    PostBarCodeParam p = block(c.data);
    LONG error = 0;
    ASSERT_TRUE(FDrawPostBarCode(canvas.dc, &p, &error)) << c.data;
    EXPECT_EQ(drawnBars(canvas.read(), 100, 100, kP, kW, kL, kT), c.bars) << c.data;
  }
}

TEST(CoarseDevice, BarAndGapShareThePitch) {
  // 96 dpi, size 80: P 4, W 2, L 10, T 3.
  Canvas canvas(400, 100, 96, 96);
  PostBarCodeParam p = block("123-4567", 80, 0, 0, RECT{10, 10, 390, 90});
  LONG error = 0;
  ASSERT_TRUE(FDrawPostBarCode(canvas.dc, &p, &error));
  const int timingRow = 10 + (10 - 3) / 2 + 1;
  const Dots dots = canvas.read();
  for (int i = 0; i < 67; ++i) {
    EXPECT_TRUE(dots.black(10 + 4 * i, timingRow) && dots.black(11 + 4 * i, timingRow)) << i;
    EXPECT_FALSE(dots.black(12 + 4 * i, timingRow) || dots.black(13 + 4 * i, timingRow)) << i;
  }
  SIZE extent{};
  ASSERT_TRUE(FGetSizePostBarCode(canvas.dc, &p, &extent, &error));
  EXPECT_EQ(extent.cx, 266);
  EXPECT_EQ(extent.cy, 10);
}

struct ExtentCase {
  LONG angle;
  LONG text;
  SIZE extent;
};

class Extent : public ::testing::TestWithParam<ExtentCase> {};

// The query's extent is where the drawing goes: the bars fill it exactly,
// the text line stays inside it.
TEST_P(Extent, QueryEqualsTheDrawnSymbol) {
  const ExtentCase& c = GetParam();
  Canvas canvas(c.extent.cx + 200, c.extent.cy + 200);
  PostBarCodeParam p = block("123-4567", 100, c.angle, c.text);
  SIZE extent{};
  LONG error = 0;
  ASSERT_TRUE(FGetSizePostBarCode(canvas.dc, &p, &extent, &error));
  EXPECT_EQ(extent.cx, c.extent.cx);
  EXPECT_EQ(extent.cy, c.extent.cy);
  p.right = p.left + extent.cx;
  p.bottom = p.top + extent.cy;
  ASSERT_TRUE(FDrawPostBarCode(canvas.dc, &p, &error));
  const RECT ink = canvas.read().inkBox();
  if (!c.text) {
    EXPECT_EQ(ink.left, p.left);
    EXPECT_EQ(ink.top, p.top);
    EXPECT_EQ(ink.right, p.right);
    EXPECT_EQ(ink.bottom, p.bottom);
  } else {
    EXPECT_GE(ink.left, p.left);
    EXPECT_GE(ink.top, p.top);
    EXPECT_LE(ink.right, p.right);
    EXPECT_LE(ink.bottom, p.bottom);
    // The text reaches well beyond the bars and the gap.
    const int across = c.angle == 0 ? ink.bottom - ink.top : ink.right - ink.left;
    EXPECT_GT(across, kL + kGap + kGlyphHeight / 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Angles, Extent,
                         ::testing::Values(ExtentCase{0, 0, {kAlong, kL}}, ExtentCase{90, 0, {kL, kAlong}},
                                           ExtentCase{270, 0, {kL, kAlong}},
                                           ExtentCase{0, 1, {kAlong, kL + kTextHeight + kGap}},
                                           ExtentCase{90, 1, {kL + kTextHeight + kGap, kAlong}},
                                           ExtentCase{270, 1, {kL + kTextHeight + kGap, kAlong}}),
                         [](const auto& info) {
                           return "angle" + std::to_string(info.param.angle) + (info.param.text ? "_text" : "");
                         });

// A black-and-white picture of part of a canvas.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> dots;
  bool operator==(const Picture&) const = default;
};

Picture crop(const Dots& c, RECT r) {
  Picture p{r.right - r.left, r.bottom - r.top, {}};
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) p.dots.push_back(c.black(x, y) ? 1 : 0);
  return p;
}

// Turned clockwise by 90 degrees (clockwise = true) or anticlockwise.
Picture turned(const Picture& p, bool clockwise) {
  Picture out{p.height, p.width, std::vector<std::uint8_t>(p.dots.size())};
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const int nx = clockwise ? p.height - 1 - y : y, ny = clockwise ? x : p.width - 1 - x;
      out.dots[static_cast<std::size_t>(ny) * out.width + nx] = p.dots[static_cast<std::size_t>(y) * p.width + x];
    }
  return out;
}

// The ink of a canvas within a rectangle, cropped to its bounding box.
Picture inkIn(const Dots& c, RECT r) {
  RECT box{r.right, r.bottom, r.left, r.top};
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (c.black(x, y)) {
        box.left = std::min<LONG>(box.left, x);
        box.top = std::min<LONG>(box.top, y);
        box.right = std::max<LONG>(box.right, x + 1);
        box.bottom = std::max<LONG>(box.bottom, y + 1);
      }
  return box.left < box.right ? crop(c, box) : Picture{};
}

// At 90 degrees the symbol reads downwards, at 270 upwards: the bars and the
// text are the upright ones turned clockwise and anticlockwise.
TEST(Angles, TurnedSymbolsAreTheUprightOneTurned) {
  const int full = kL + kTextHeight + kGap;
  Canvas upright(kAlong + 200, full + 200);
  PostBarCodeParam p = block("1234567ABC", 100, 0, 1, RECT{100, 100, 100 + kAlong, 100 + full});
  LONG error = 0;
  ASSERT_TRUE(FDrawPostBarCode(upright.dc, &p, &error));
  const Dots uprightDots = upright.read();
  const Picture bars = crop(uprightDots, RECT{100, 100, 100 + kAlong, 100 + kL});
  const Picture text = inkIn(uprightDots, RECT{100, 100 + kL, 100 + kAlong, 100 + full});
  ASSERT_FALSE(text.dots.empty());
  for (LONG angle : {90, 270}) {
    SCOPED_TRACE(angle);
    Canvas side(full + 200, kAlong + 200);
    p = block("1234567ABC", 100, angle, 1, RECT{100, 100, 100 + full, 100 + kAlong});
    ASSERT_TRUE(FDrawPostBarCode(side.dc, &p, &error));
    // At 90 the text stands left of the bars, at 270 right of them.
    const Dots sideDots = side.read();
    const int barsLeft = angle == 90 ? 100 + full - kL : 100;
    const int textLeft = angle == 90 ? 100 : 100 + kL;
    EXPECT_TRUE(crop(sideDots, RECT{barsLeft, 100, barsLeft + kL, 100 + kAlong}) == turned(bars, angle == 90));
    EXPECT_TRUE(inkIn(sideDots, RECT{textLeft, 100, textLeft + full - kL, 100 + kAlong}) == turned(text, angle == 90));
  }
}

// A rectangle narrower than the symbol with its text (the print engine makes
// it one dot narrower) keeps the bars beside the text instead of over it.
TEST(Angles, NarrowRectangleAtNinetyKeepsBarsBesideTheText) {
  const int full = kL + kTextHeight + kGap;
  Canvas wide(full + 200, kAlong + 200), narrow(full + 200, kAlong + 200);
  PostBarCodeParam p = block("1234567ABC", 100, 90, 1, RECT{100, 100, 100 + full, 100 + kAlong});
  LONG error = 0;
  ASSERT_TRUE(FDrawPostBarCode(wide.dc, &p, &error));
  p.right -= 1;
  p.bottom -= 1;
  ASSERT_TRUE(FDrawPostBarCode(narrow.dc, &p, &error));
  EXPECT_TRUE(narrow.read().dots == wide.read().dots);
  // Without text the bars start at the left edge of a narrow rectangle.
  Canvas bare(full + 200, kAlong + 200);
  p = block("1234567ABC", 100, 90, 0, RECT{100, 100, 100 + kL - 1, 100 + kAlong});
  ASSERT_TRUE(FDrawPostBarCode(bare.dc, &p, &error));
  EXPECT_EQ(bare.read().inkBox().left, 100);
}

// The text line: one glyph a cell of 3 x P, centred under the data part,
// the same glyph for the same character.
TEST(TextLine, CellsUnderTheDataPart) {
  const int full = kL + kTextHeight + kGap;
  Canvas canvas(kAlong + 200, full + 200);
  PostBarCodeParam p = block("123-4567", 100, 0, 1, RECT{100, 100, 100 + kAlong, 100 + full});
  LONG error = 0;
  ASSERT_TRUE(FDrawPostBarCode(canvas.dc, &p, &error));
  const Dots dots = canvas.read();
  // "1234567" and 14 asterisks: 21 cells over the 63 bars of the data part.
  const int cell = 3 * kP, first = 100 + 2 * kP + ((kAlong - 4 * kP) - 21 * cell) / 2;
  const int textTop = 100 + kL + kGap;
  EXPECT_TRUE(inkIn(dots, RECT{100, 100 + kL, 100 + kAlong, textTop}).dots.empty());
  EXPECT_TRUE(inkIn(dots, RECT{100, 100 + kL, first, 100 + full}).dots.empty());
  EXPECT_TRUE(inkIn(dots, RECT{first + 21 * cell, 100 + kL, 100 + kAlong, 100 + full}).dots.empty());
  std::vector<Picture> cells;
  for (int i = 0; i < 21; ++i)
    cells.push_back(crop(dots, RECT{first + i * cell, textTop, first + (i + 1) * cell, textTop + kGlyphHeight}));
  for (int i = 0; i < 21; ++i) {
    EXPECT_NE(std::count(cells[i].dots.begin(), cells[i].dots.end(), 1), 0) << i;
    for (int j = 0; j < i; ++j) EXPECT_EQ(cells[i] == cells[j], i >= 7 && j >= 7) << i << " " << j;
  }
}

// Drawn in other mapping modes, the symbol lands on the same device dots.
TEST(MappingModes, SameDotsAsInDeviceUnits) {
  const RECT device{100, 100, 100 + kAlong, 100 + kL + kTextHeight + kGap};
  Canvas reference(2100, 400);
  PostBarCodeParam p = block("9876543Z1-2-3", 100, 0, 1, device);
  LONG error = 0;
  ASSERT_TRUE(FDrawPostBarCode(reference.dc, &p, &error));

  // Two logical units a dot, y upwards.
  Canvas scaled(2100, 400);
  SetMapMode(scaled.dc, MM_ANISOTROPIC);
  SetWindowExtEx(scaled.dc, 2, 2, nullptr);
  SetViewportExtEx(scaled.dc, 1, -1, nullptr);
  SetViewportOrgEx(scaled.dc, 0, 400, nullptr);
  POINT corners[2] = {{device.left, device.top}, {device.right, device.bottom}};
  DPtoLP(scaled.dc, corners, 2);
  p = block("9876543Z1-2-3", 100, 0, 1, RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y});
  ASSERT_TRUE(FDrawPostBarCode(scaled.dc, &p, &error));
  EXPECT_TRUE(scaled.read().dots == reference.read().dots);
  SIZE extent{};
  ASSERT_TRUE(FGetSizePostBarCode(scaled.dc, &p, &extent, &error));
  EXPECT_EQ(extent.cx, 2 * kAlong);
  EXPECT_EQ(extent.cy, 2 * (kL + kTextHeight + kGap));

  // Tenths of a millimetre, y upwards: the rectangle's corners and the copies
  // are rounded through a unit that is not a whole number of dots.
  Canvas metric(2100, 400);
  SetMapMode(metric.dc, MM_LOMETRIC);
  corners[0] = POINT{device.left, device.top};
  corners[1] = POINT{device.right, device.bottom};
  DPtoLP(metric.dc, corners, 2);
  p = block("9876543Z1-2-3", 100, 0, 1, RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y});
  ASSERT_TRUE(FDrawPostBarCode(metric.dc, &p, &error));
  POINT origin{p.left, p.top};
  LPtoDP(metric.dc, &origin, 1);
  EXPECT_EQ(drawnBars(metric.read(), origin.x, origin.y, kP, kW, kL, kT), zintBars("9876543Z1-2-3"));
  ASSERT_TRUE(FGetSizePostBarCode(metric.dc, &p, &extent, &error));
  POINT back[2] = {{0, 0}, {extent.cx, -extent.cy}};
  LPtoDP(metric.dc, back, 2);
  EXPECT_NEAR(back[1].x - back[0].x, kAlong, 1);
  EXPECT_NEAR(back[1].y - back[0].y, kL + kTextHeight + kGap, 1);
}

struct ErrorCase {
  const char* name;
  bool withBlock;
  const char* data;
  LONG size, angle;
  LONG error;
};

class Refused : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(Refused, GivesItsCodeAndDrawsNothing) {
  const ErrorCase& c = GetParam();
  Canvas canvas(2100, 300);
  PostBarCodeParam p = block(c.data, c.size, c.angle, 1);
  LONG error = 0;
  EXPECT_FALSE(FDrawPostBarCode(canvas.dc, c.withBlock ? &p : nullptr, &error));
  EXPECT_EQ(error, c.error) << std::hex << error;
  EXPECT_EQ(canvas.read().inkBox().right, 0);
  EXPECT_FALSE(FDrawPostBarCode(canvas.dc, c.withBlock ? &p : nullptr, nullptr));
}

INSTANTIATE_TEST_SUITE_P(BadInput, Refused,
                         ::testing::Values(ErrorCase{"no_block", false, "1234567", 100, 0, PBE_NO_PARAM},
                                           ErrorCase{"no_data", true, nullptr, 100, 0, PBE_NO_DATA},
                                           ErrorCase{"lower_case", true, "1234567abc", 100, 0, PBE_DATA_CHAR},
                                           ErrorCase{"blank", true, "1234567 1", 100, 0, PBE_DATA_CHAR},
                                           ErrorCase{"five", true, "12345", 100, 0, PBE_SHORT_DATA},
                                           ErrorCase{"six", true, "123-45", 100, 0, PBE_SHORT_DATA},
                                           ErrorCase{"empty", true, "", 100, 0, PBE_SHORT_DATA},
                                           // The data is judged before the size, the size before the angle.
                                           ErrorCase{"short_and_small", true, "12345", 79, 45, PBE_SHORT_DATA},
                                           ErrorCase{"size79", true, "1234567", 79, 0, PBE_SIZE},
                                           ErrorCase{"size116", true, "1234567", 116, 45, PBE_SIZE},
                                           ErrorCase{"angle180", true, "1234567", 100, 180, PBE_ANGLE},
                                           ErrorCase{"angle_minus90", true, "1234567", 100, -90, PBE_ANGLE}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Limits, SizesEightyAndOneHundredFifteenAndSevenCharactersDraw) {
  for (LONG size : {80, 115}) {
    Canvas canvas(2500, 300);
    PostBarCodeParam p = block("1234567", size, 0, 1, RECT{10, 10, 2490, 290});
    LONG error = 0;
    EXPECT_TRUE(FDrawPostBarCode(canvas.dc, &p, &error)) << size;
    EXPECT_NE(canvas.read().inkBox().right, 0);
  }
}

TEST(SizeQuery, RefusesWhatItCannotMeasure) {
  Canvas canvas(10, 10);
  SIZE extent{-5, -5};
  LONG error = 0;
  // A missing block is refused, not read.
  EXPECT_FALSE(FGetSizePostBarCode(canvas.dc, nullptr, &extent, &error));
  EXPECT_EQ(error, PBE_NO_PARAM);
  PostBarCodeParam p = block(nullptr, 100, 180);
  EXPECT_FALSE(FGetSizePostBarCode(canvas.dc, &p, &extent, &error));
  EXPECT_EQ(error, PBE_SIZE_ANGLE);
  EXPECT_EQ(extent.cx, -5);
  // Data and size are not judged by the query.
  p.angle = 0;
  p.size = 200;
  EXPECT_TRUE(FGetSizePostBarCode(canvas.dc, &p, &extent, &error));
  EXPECT_EQ(extent.cx, 66 * (600 * 12 * 200 / 25400) + 600 * 6 * 200 / 25400);
}

struct FailureCase {
  const char* function;
  int call;
  LONG error;
};

class ResourceFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ResourceFailure, GivesItsCodeAndLeavesTheTarget) {
  const FailureCase& c = GetParam();
  Canvas canvas(2100, 300);
  PostBarCodeParam p = block("123-4567", 100, 0, 1);
  ZunTestFailCall(c.function, c.call, 8);
  LONG error = 0;
  EXPECT_FALSE(FDrawPostBarCode(canvas.dc, &p, &error));
  ZunTestClearFailures();
  EXPECT_EQ(error, c.error) << std::hex << error;
  EXPECT_EQ(canvas.read().inkBox().right, 0);
  EXPECT_TRUE(FDrawPostBarCode(canvas.dc, &p, &error));
}

INSTANTIATE_TEST_SUITE_P(WorkBlock, ResourceFailure,
                         ::testing::Values(FailureCase{"GlobalAlloc", 1, PBE_ALLOC},
                                           FailureCase{"GlobalLock", 1, PBE_COPY},
                                           FailureCase{"GlobalLock", 2, PBE_LOCK_ENCODE},
                                           FailureCase{"GlobalLock", 3, PBE_LOCK_SEQUENCE},
                                           FailureCase{"GlobalLock", 4, PBE_LOCK_DRAW}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
