// Boxes and hatch fills at 600 dpi on a memory DC.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "drawing_page.h"
#include "q9tvovl1/ruled_lines.h"

namespace {

using namespace ovltest;

constexpr int kSize = 400;

struct Sheet : DrawingPage {
  Sheet() : DrawingPage(kSize, kSize) {}
};

TEST(HatchFill, TilesHaveTheirDarkPixelCounts) {
  const struct {
    int density, dark;
  } cases[] = {{50, 2},   {100, 4},  {125, 4},  {200, 8},  {250, 16}, {300, 24}, {375, 28}, {400, 30}, {500, 32},
               {600, 40}, {625, 40}, {700, 48}, {750, 56}, {800, 60}, {875, 60}, {900, 62}, {1000, 64}};
  for (const auto& c : cases) {
    Sheet sheet;
    FoLineAttr none = lineAttr(FO_STYLE_NONE, 1, 1);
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
  FoLineAttr none = lineAttr(FO_STYLE_NONE, 1, 1);
  FoBoxShape shape{};
  ASSERT_EQ(foExtRectangle(sheet.dc(), 0, 0, 64, 64, 500, 1, &none, &shape, nullptr), 1);
  EXPECT_EQ(sheet.count(0, 0, 32, 64), 32 * 64);   // nothing lightened
  EXPECT_EQ(sheet.count(32, 0, 64, 64), 32 * 32);  // half of the pattern painted
}

TEST(Boxes, ClosedBoxSidesMeetForEveryEndStyle) {
  for (LONG endStyle : {1, 2, 3}) {
    Sheet sheet;
    FoLineAttr a = lineAttr(FO_STYLE_SOLID, 4, endStyle);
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
  FoLineAttr a = lineAttr(FO_STYLE_SOLID, 4, 1);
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
  FoLineAttr a = lineAttr(FO_STYLE_DOUBLE, 30, 1);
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

// The box (100, 50)-(300, 250) and its corners.
struct CornerCase {
  const char* name;
  int cornerX, cornerY, towardX, towardY;  // the corner and the way out of the box
};
constexpr CornerCase kCorners[4] = {
    {"top-left", 100, 50, -1, -1}, {"top-right", 300, 50, 1, -1}, {"bottom-right", 300, 250, 1, 1},
    {"bottom-left", 100, 250, -1, 1}};

// The pixel at 45 degrees on the arc of radius r (from the arc's centre,
// r inside both edges of the corner) plus offset.
POINT arcMiddle(const CornerCase& c, int r, double radius) {
  const double cx = c.cornerX - c.towardX * r, cy = c.cornerY - c.towardY * r;
  const double d = radius * std::sqrt(0.5);
  return {static_cast<LONG>(std::lround(cx + c.towardX * d)), static_cast<LONG>(std::lround(cy + c.towardY * d))};
}

FoBoxShape rounded(int tl, int tr, int br, int bl, LONG open = 0) {
  FoBoxShape shape{};
  shape.openSides = open;
  shape.radiusTopLeft = static_cast<WORD>(tl);
  shape.radiusTopRight = static_cast<WORD>(tr);
  shape.radiusBottomRight = static_cast<WORD>(br);
  shape.radiusBottomLeft = static_cast<WORD>(bl);
  return shape;
}

TEST(RoundedBoxes, EachCornerTakesItsOwnRadius) {
  const int radii[4] = {20, 40, 60, 80};
  for (LONG endStyle : {1, 3}) {
    Sheet sheet;
    FoLineAttr a = lineAttr(FO_STYLE_SOLID, endStyle == 3 ? 1 : 4, endStyle);
    FoBoxShape shape = rounded(radii[0], radii[1], radii[2], radii[3]);
    ASSERT_EQ(foExtRectangle(sheet.dc(), 100, 50, 300, 250, 0, 0, &a, &shape, nullptr), 1);
    for (int k = 0; k < 4; ++k) {
      const CornerCase& c = kCorners[k];
      const POINT on = arcMiddle(c, radii[k], radii[k]);
      int ink = 0;  // within a pixel of the arc's middle
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) ink += sheet.black(on.x + dx, on.y + dy);
      EXPECT_GT(ink, 0) << c.name << " end style " << endStyle;
      EXPECT_FALSE(sheet.black(c.cornerX, c.cornerY)) << c.name;  // the square corner is cut away
      const POINT inside = arcMiddle(c, radii[k], radii[k] - 6);
      EXPECT_FALSE(sheet.black(inside.x, inside.y)) << c.name;
    }
    // The straight parts still meet the arcs: sides are drawn between them.
    EXPECT_TRUE(sheet.black(200, 50) && sheet.black(300, 150) && sheet.black(200, 250) && sheet.black(100, 150));
    EXPECT_TRUE(sheet.black(100 + radii[0] + 2, 50) && sheet.black(300 - radii[1] - 2, 50));
    EXPECT_EQ(sheet.count(110, 140, 290, 160), 0);
  }
}

TEST(RoundedBoxes, WideArcFillsItsBand) {
  Sheet sheet;
  FoLineAttr a = lineAttr(FO_STYLE_SOLID, 8, 1);
  FoBoxShape shape = rounded(0, 60, 0, 0);
  ASSERT_EQ(foExtRectangle(sheet.dc(), 100, 50, 300, 250, 0, 0, &a, &shape, nullptr), 1);
  const CornerCase& c = kCorners[1];
  // Radius 60 - 4 to 60 + 4 around the centre (240, 110) is ink, outside not.
  for (double radius : {57.0, 60.0, 62.0}) {
    const POINT p = arcMiddle(c, 60, radius);
    EXPECT_TRUE(sheet.black(p.x, p.y)) << radius;
  }
  for (double radius : {54.0, 66.0}) {
    const POINT p = arcMiddle(c, 60, radius);
    EXPECT_FALSE(sheet.black(p.x, p.y)) << radius;
  }
  EXPECT_TRUE(sheet.black(100, 50));  // the other corners stay square
  EXPECT_TRUE(sheet.black(300, 250));
}

TEST(RoundedBoxes, OpenSidesDrawTheArcsOfTheirDrawnSides) {
  // Each drawn side is followed by the arc at its end: 0x21 draws the bottom
  // and the left side, so the bottom-left and the top-left arc.
  const struct {
    LONG open;
    bool drawn[4];  // top-left, top-right, bottom-right, bottom-left
  } cases[] = {{0x21, {true, false, false, true}},
               {0x43, {false, true, true, false}},
               {0x4, {false, true, true, true}},
               {0x0, {true, true, true, true}}};
  for (const auto& tc : cases) {
    Sheet sheet;
    FoLineAttr a = lineAttr(FO_STYLE_SOLID, 4, 1);
    FoBoxShape shape = rounded(40, 40, 40, 40, tc.open);
    ASSERT_EQ(foExtRectangle(sheet.dc(), 100, 50, 300, 250, 0, 0, &a, &shape, nullptr), 1) << tc.open;
    for (int k = 0; k < 4; ++k) {
      const POINT p = arcMiddle(kCorners[k], 40, 40);
      EXPECT_EQ(sheet.black(p.x, p.y), tc.drawn[k]) << std::hex << tc.open << " " << kCorners[k].name;
    }
  }
}

TEST(RoundedBoxes, FillFollowsTheCorners) {
  Sheet sheet;
  FoLineAttr none = lineAttr(FO_STYLE_NONE, 1, 1);
  FoBoxShape shape = rounded(50, 0, 0, 0);
  ASSERT_EQ(foExtRectangle(sheet.dc(), 100, 50, 300, 250, 1000, 0, &none, &shape, nullptr), 1);
  EXPECT_FALSE(sheet.black(102, 52));  // cut away by the rounded corner
  const POINT inside = arcMiddle(kCorners[0], 50, 46);
  EXPECT_TRUE(sheet.black(inside.x, inside.y));
  EXPECT_TRUE(sheet.black(298, 52));  // square corners fill to their corner
  EXPECT_TRUE(sheet.black(200, 150));
  const POINT outside = arcMiddle(kCorners[0], 50, 54);
  EXPECT_FALSE(sheet.black(outside.x, outside.y));
}

TEST(RoundedBoxes, DoubleBoxRadiiGrowOutsideAndShrinkInside) {
  Sheet sheet;
  FoLineAttr a = lineAttr(FO_STYLE_DOUBLE, 30, 1);
  FoBoxShape shape = rounded(0, 60, 0, 5);
  ASSERT_EQ(foExtRectangle(sheet.dc(), 100, 100, 300, 300, 0, 0, &a, &shape, nullptr), 1);
  // Strokes of 10 pixels: the outer arc of radius 70 and the inner of 50
  // share the centre (240, 160); the given edge at 60 stays blank.
  const CornerCase topRight{"top-right", 300, 100, 1, -1};
  EXPECT_TRUE(sheet.black(arcMiddle(topRight, 60, 70).x, arcMiddle(topRight, 60, 70).y));
  EXPECT_TRUE(sheet.black(arcMiddle(topRight, 60, 50).x, arcMiddle(topRight, 60, 50).y));
  EXPECT_FALSE(sheet.black(arcMiddle(topRight, 60, 60).x, arcMiddle(topRight, 60, 60).y));
  // Bottom-left radius 5 is below the stroke width: the inner corner is square.
  EXPECT_TRUE(sheet.black(111, 289));
}

TEST(RoundedBoxes, DashPhaseCarriesAroundTheCorners) {
  Sheet sheet;
  FoLineAttr a = lineAttr(FO_STYLE_DASH, 4, 1);
  FoBoxShape shape = rounded(60, 60, 60, 60);
  ASSERT_EQ(foExtRectangle(sheet.dc(), 100, 50, 300, 250, 0, 0, &a, &shape, nullptr), 1);
  // Dashes and gaps alternate on the arcs too.
  int ink = 0, gaps = 0;
  for (int deg = 1; deg < 90; ++deg) {
    const double t = deg * 3.14159265358979323846 / 180;
    const int x = static_cast<int>(std::lround(240 + 60 * std::cos(t)));
    const int y = static_cast<int>(std::lround(110 - 60 * std::sin(t)));
    (sheet.black(x, y) ? ink : gaps) += 1;
  }
  EXPECT_GT(ink, 10);
  EXPECT_GT(gaps, 10);
}

TEST(Boxes, BadArguments) {
  Sheet sheet;
  FoLineAttr a = lineAttr(FO_STYLE_SOLID, 4, 1);
  FoBoxShape shape{};
  EXPECT_EQ(foExtRectangle(nullptr, 0, 0, 10, 10, 0, 0, &a, &shape, nullptr), 0);
  EXPECT_EQ(foExtRectangle(sheet.dc(), 0, 0, 10, 10, 0, 0, nullptr, &shape, nullptr), 0);
  EXPECT_EQ(foExtRectangle(sheet.dc(), 0, 0, 10, 10, 0, 0, &a, nullptr, nullptr), 0);
  FoLineAttr user = lineAttr(FO_STYLE_USER, 4, 1);
  user.dashCount = 3;
  EXPECT_EQ(foExtRectangle(sheet.dc(), 0, 0, 10, 10, 0, 0, &user, &shape, nullptr), 0);
}

}  // namespace
