// Ellipses at 600 dpi on a memory DC.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "drawing_page.h"
#include "q9tvovl1/ruled_lines.h"

namespace {

using namespace ovltest;

constexpr int kSize = 400;

class Canvas : public DrawingPage {
 public:
  Canvas() : DrawingPage(kSize, kSize) {}
  // Black runs along row y from x0 to x1.
  int runs(int y, int x0, int x1) const {
    int n = 0;
    for (int x = x0; x < x1; ++x) n += black(x, y) && !black(x - 1, y);
    return n;
  }
};

TEST(Ellipses, SolidOutlineAndFill) {
  Canvas c;
  FoLineAttr a = lineAttr(FO_STYLE_SOLID, 1, 3);
  ASSERT_EQ(foExtEllipse(c.dc(), 200, 200, 100, 50, 0, 0, &a, nullptr), 1);
  EXPECT_FALSE(c.black(200, 200));
  EXPECT_TRUE(c.black(200, 150) || c.black(200, 151));
  EXPECT_TRUE(c.black(100, 200) || c.black(101, 200));
  EXPECT_FALSE(c.black(200, 140));
  EXPECT_FALSE(c.black(310, 200));
  // An opaque full fill covers the ellipse's area.
  Canvas filled;
  FoLineAttr none = lineAttr(FO_STYLE_NONE, 1, 3);
  ASSERT_EQ(foExtEllipse(filled.dc(), 200, 200, 100, 50, 1000, 0, &none, nullptr), 1);
  EXPECT_NEAR(filled.count(0, 0, kSize, kSize), 3.14159265 * 100 * 50, 3.14159265 * 100 * 50 * 0.03);
}

TEST(Ellipses, DashedAndDoubleOutlines) {
  Canvas c;
  FoLineAttr a = lineAttr(FO_STYLE_DASH, 5, 1);
  ASSERT_EQ(foExtEllipse(c.dc(), 200, 200, 150, 150, 0, 0, &a, nullptr), 1);
  // Walk the circle: dashes and gaps both show.
  int on = 0, off = 0;
  for (int k = 0; k < 720; ++k) {
    const double t = k * 3.14159265358979 / 360;
    const bool b = c.black(200 + static_cast<int>(std::lround(150 * std::cos(t))),
                           200 + static_cast<int>(std::lround(150 * std::sin(t))));
    (b ? on : off)++;
  }
  EXPECT_GT(on, 400);
  EXPECT_GT(off, 100);
  EXPECT_EQ(a.dashRemain, 0);
  // A double outline: two rings a third of the width either side of the given one.
  Canvas d;
  FoLineAttr dbl = lineAttr(FO_STYLE_DOUBLE, 30, 1);
  ASSERT_EQ(foExtEllipse(d.dc(), 200, 200, 100, 100, 0, 0, &dbl, nullptr), 1);
  EXPECT_EQ(d.runs(200, 250, 330), 2);
  EXPECT_FALSE(d.black(300, 200));
  EXPECT_TRUE(d.black(310, 200));
  EXPECT_TRUE(d.black(290, 200));
}

TEST(Ellipses, SemiAxesMustFollowTheAxes) {
  Canvas c;
  FoLineAttr a = lineAttr(FO_STYLE_SOLID, 1, 3);
  EXPECT_EQ(foExtEllipse(c.dc(), 200, 200, 100, -50, 0, 0, &a, nullptr), 0);
  EXPECT_EQ(foExtEllipse(c.dc(), 200, 200, 0, 50, 0, 0, &a, nullptr), 0);
  EXPECT_EQ(foExtEllipse(c.dc(), 200, 200, 100, 50, 0, 0, nullptr, nullptr), 0);
  // In a mapping whose y axis points up, a positive ry is the wrong sign.
  SetMapMode(c.dc(), MM_LOMETRIC);
  EXPECT_EQ(foExtEllipse(c.dc(), 200, -200, 100, 50, 0, 0, &a, nullptr), 0);
  EXPECT_EQ(foExtEllipse(c.dc(), 200, -200, 100, -50, 0, 0, &a, nullptr), 1);
  SetMapMode(c.dc(), MM_TEXT);
  EXPECT_EQ(c.count(0, 0, kSize, kSize) > 0, true);
}

}  // namespace
