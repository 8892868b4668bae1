// Boxes and hatch fills at 600 dpi on a memory DC.
#include <gtest/gtest.h>

#include <vector>

#include "q9tvovl1/ruled_lines.h"
#include "w32gdi/resolution.h"

namespace {

constexpr int kSize = 400;
constexpr COLORREF kBlack = RGB(0, 0, 0);

class Sheet {
 public:
  Sheet() {
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateCompatibleBitmap(dc_, kSize, kSize);
    old_ = SelectObject(dc_, bitmap_);
    ZunGdiSetDeviceResolution(dc_, 600, 600);
    PatBlt(dc_, 0, 0, kSize, kSize, WHITENESS);
  }
  ~Sheet() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  bool black(int x, int y) const { return GetPixel(dc_, x, y) == kBlack; }
  int count(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += black(x, y);
    return n;
  }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

FoLineAttr line(LONG style, LONG width, LONG endStyle) {
  FoLineAttr a{};
  a.style = style;
  a.width = width;
  a.endStyle = endStyle;
  a.color = static_cast<LONG>(kBlack);
  a.unitsPerInch = 600;
  return a;
}

TEST(HatchFill, TilesHaveTheirDarkPixelCounts) {
  const struct {
    int density, dark;
  } cases[] = {{50, 2},   {100, 4},  {125, 4},  {200, 8},  {250, 16}, {300, 24}, {375, 28}, {400, 30}, {500, 32},
               {600, 40}, {625, 40}, {700, 48}, {750, 56}, {800, 60}, {875, 60}, {900, 62}, {1000, 64}};
  for (const auto& c : cases) {
    Sheet sheet;
    FoLineAttr none = line(FO_STYLE_NONE, 1, 1);
    FoBoxShape shape{};
    ASSERT_EQ(foExtRectangle(sheet.dc(), 0, 0, 64, 64, c.density, 0, &none, &shape, nullptr), 1) << c.density;
    // Every 8 x 8 tile of the fill carries the pattern.
    EXPECT_EQ(sheet.count(8, 8, 16, 16), c.dark) << c.density;
    EXPECT_EQ(sheet.count(0, 0, 64, 64), c.dark * 64) << c.density;
    EXPECT_EQ(sheet.count(64, 0, 72, 72), 0) << c.density;
  }
  EXPECT_EQ(foGetHatchBrush(0), GetStockObject(NULL_BRUSH));
  EXPECT_EQ(foGetHatchBrush(999), nullptr);
}

TEST(HatchFill, TransparentFillKeepsWhatIsBelow) {
  Sheet sheet;
  PatBlt(sheet.dc(), 0, 0, 32, 64, BLACKNESS);  // the left half already dark
  FoLineAttr none = line(FO_STYLE_NONE, 1, 1);
  FoBoxShape shape{};
  ASSERT_EQ(foExtRectangle(sheet.dc(), 0, 0, 64, 64, 500, 1, &none, &shape, nullptr), 1);
  EXPECT_EQ(sheet.count(0, 0, 32, 64), 32 * 64);   // nothing lightened
  EXPECT_EQ(sheet.count(32, 0, 64, 64), 32 * 32);  // half of the pattern painted
}

TEST(Boxes, ClosedBoxSidesMeetForEveryEndStyle) {
  for (LONG endStyle : {1, 2, 3}) {
    Sheet sheet;
    FoLineAttr a = line(FO_STYLE_SOLID, 4, endStyle);
    FoBoxShape shape{};
    ASSERT_EQ(foExtRectangle(sheet.dc(), 300, 250, 100, 50, 0, 0, &a, &shape, nullptr), 1) << endStyle;
    // No gap along any edge, corners included.
    for (int x = 100; x <= 300; ++x) EXPECT_TRUE(sheet.black(x, 50) && sheet.black(x, 250)) << endStyle << " x " << x;
    for (int y = 50; y <= 250; ++y) EXPECT_TRUE(sheet.black(100, y) && sheet.black(300, y)) << endStyle << " y " << y;
    EXPECT_EQ(sheet.count(104, 54, 297, 247), 0);
    if (endStyle == 3) continue;  // the wide pen's ends are the device's own
    // Filled sides: the band 2 pixels out and in of each edge, square corners.
    for (int x = 98; x < 302; ++x)
      EXPECT_TRUE(sheet.black(x, 48) && sheet.black(x, 51) && sheet.black(x, 248) && sheet.black(x, 251))
          << endStyle << " x " << x;
    for (int y = 48; y < 252; ++y) EXPECT_TRUE(sheet.black(98, y) && sheet.black(301, y)) << endStyle << " y " << y;
    EXPECT_EQ(sheet.count(102, 52, 298, 248), 0);
    EXPECT_FALSE(sheet.black(97, 47));
  }
}

TEST(Boxes, OpenSides) {
  Sheet sheet;
  FoLineAttr a = line(FO_STYLE_SOLID, 4, 1);
  FoBoxShape shape{};
  shape.openSides = 0x21;  // top and right open: bottom and left drawn
  ASSERT_EQ(foExtRectangle(sheet.dc(), 100, 50, 300, 250, 0, 0, &a, &shape, nullptr), 1);
  EXPECT_TRUE(sheet.black(200, 250));
  EXPECT_TRUE(sheet.black(100, 150));
  EXPECT_FALSE(sheet.black(200, 50));
  EXPECT_FALSE(sheet.black(300, 150));
  // An invalid value fails after the fill.
  Sheet other;
  shape.openSides = 0x15;
  EXPECT_EQ(foExtRectangle(other.dc(), 100, 50, 300, 250, 1000, 0, &a, &shape, nullptr), 0);
  EXPECT_TRUE(other.black(200, 150));
  EXPECT_FALSE(other.black(310, 150));
}

TEST(Boxes, DoubleBoxOutlinesLieAThirdOutsideAndInside) {
  Sheet sheet;
  FoLineAttr a = line(FO_STYLE_DOUBLE, 30, 1);
  FoBoxShape shape{};
  ASSERT_EQ(foExtRectangle(sheet.dc(), 100, 100, 300, 300, 0, 0, &a, &shape, nullptr), 1);
  // Along the top edge's middle column: outer stroke around y 90, inner around y 110.
  std::vector<int> dark;
  for (int y = 70; y < 130; ++y)
    if (sheet.black(200, y)) dark.push_back(y);
  ASSERT_EQ(dark.size(), 20u);
  EXPECT_EQ(dark.front(), 85);
  EXPECT_EQ(dark.back(), 114);
  EXPECT_FALSE(sheet.black(200, 100));  // the given edge lies between the two
  EXPECT_EQ(sheet.count(120, 120, 280, 280), 0);
}

TEST(Boxes, BadArguments) {
  Sheet sheet;
  FoLineAttr a = line(FO_STYLE_SOLID, 4, 1);
  FoBoxShape shape{};
  EXPECT_EQ(foExtRectangle(nullptr, 0, 0, 10, 10, 0, 0, &a, &shape, nullptr), 0);
  EXPECT_EQ(foExtRectangle(sheet.dc(), 0, 0, 10, 10, 0, 0, nullptr, &shape, nullptr), 0);
  EXPECT_EQ(foExtRectangle(sheet.dc(), 0, 0, 10, 10, 0, 0, &a, nullptr, nullptr), 0);
  FoLineAttr user = line(FO_STYLE_USER, 4, 1);
  user.dashCount = 3;
  EXPECT_EQ(foExtRectangle(sheet.dc(), 0, 0, 10, 10, 0, 0, &user, &shape, nullptr), 0);
}

}  // namespace
