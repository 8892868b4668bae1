// Shapes, lines and blits far larger than the bitmap, or far outside it:
// they draw exactly the pixels that the same figure draws on a bitmap big
// enough to hold it, and their memory and work follow the visible area
// (a mask the size of the figure would exhaust memory under ASan here).
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "gdi_fixture.h"

using namespace gdi_test;

namespace {

constexpr int kSmallW = 64, kSmallH = 48;
constexpr int kBigW = 480, kBigH = 360;
constexpr POINT kOffset{200, 150};  // where the small bitmap's origin lies on the big one

struct Figure {
  const char* name;
  std::function<void(HDC)> draw;
};

// Selects a pen and a red brush for the drawing, then puts the stock ones back.
void withPenAndBrush(HDC dc, int style, int width, const std::function<void()>& draw) {
  HPEN pen = CreatePen(style, width, kBlue);
  HBRUSH brush = CreateSolidBrush(kRed);
  HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, brush);
  draw();
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
}

Figure shape(const char* name, int style, int width, std::function<void(HDC)> draw) {
  return {name, [=](HDC dc) { withPenAndBrush(dc, style, width, [&] { draw(dc); }); }};
}

}  // namespace

// Figures that run off a small bitmap on every side, drawn once there and
// once on a big bitmap that holds them whole: the small bitmap must show
// the big one's pixels under it, edges of the bitmap and of a clip included.
TEST(BoundedDrawing, FiguresCutByTheBitmapMatchTheWholeFigure) {
  const POINT star[] = {{30, -120}, {90, 100}, {-110, -30}, {170, -30}, {-40, 100}};
  const std::vector<Figure> figures = {
      shape("ellipse", PS_SOLID, 1, [](HDC dc) { Ellipse(dc, -150, -100, 200, 160); }),
      shape("rectangle", PS_SOLID, 1, [](HDC dc) { Rectangle(dc, 5, 5, 300, 200); }),
      shape("rectangle, no pen", PS_NULL, 1, [](HDC dc) { Rectangle(dc, -30, 7, 40, 120); }),
      shape("round rect", PS_SOLID, 1, [](HDC dc) { RoundRect(dc, -100, -80, 150, 120, 90, 60); }),
      shape("wide ellipse", PS_SOLID, 7, [](HDC dc) { Ellipse(dc, -50, -30, 120, 90); }),
      shape("inside frame", PS_INSIDEFRAME, 5, [](HDC dc) { Ellipse(dc, -20, 10, 63, 150); }),
      shape("star, winding", PS_SOLID, 1,
            [&](HDC dc) {
              SetPolyFillMode(dc, WINDING);
              Polygon(dc, star, 5);
            }),
      shape("star, alternate", PS_SOLID, 1, [&](HDC dc) { Polygon(dc, star, 5); }),
      shape("dashed lines", PS_DASHDOT, 1,
            [](HDC dc) {
              const POINT pts[] = {{-120, -50}, {250, 170}, {20, -90}, {47, 200}, {-80, 30}};
              Polyline(dc, pts, 5);
            }),
      shape("reversed lines", PS_DOT, 1,
            [](HDC dc) {
              MoveToEx(dc, 250, 170, nullptr);
              LineTo(dc, -120, -50);
              LineTo(dc, -120 + 173, 200);
              LineTo(dc, 300, -101);
            }),
      shape("wide line", PS_SOLID, 9,
            [](HDC dc) {
              MoveToEx(dc, -100, 70, nullptr);
              LineTo(dc, 140, -20);
            }),
      shape("clipped ellipse", PS_SOLID, 1,
            [](HDC dc) {
              IntersectClipRect(dc, 10, 5, 41, 30);
              Ellipse(dc, -150, -100, 200, 160);
              Rectangle(dc, 20, 20, 900, 900);
            }),
  };
  for (const Figure& f : figures) {
    SCOPED_TRACE(f.name);
    Canvas small(kSmallW, kSmallH), big(kBigW, kBigH);
    f.draw(small.dc);
    SetViewportOrgEx(big.dc, kOffset.x, kOffset.y, nullptr);
    f.draw(big.dc);
    int differing = 0;
    for (int y = 0; y < kSmallH; ++y)
      for (int x = 0; x < kSmallW; ++x) differing += small.raw(x, y) != big.raw(x + kOffset.x, y + kOffset.y);
    EXPECT_EQ(differing, 0);
    EXPECT_NE(small.count(kWhite), kSmallW * kSmallH) << "the figure reaches the small bitmap";
  }
}

// Coordinates near the ends of the int range: the visible part follows the
// geometry, and figures wholly outside draw nothing.
TEST(BoundedDrawing, HugeCoordinatesDrawTheVisiblePartOnly) {
  constexpr int kFar = 1000000000;
  struct Case {
    const char* name;
    std::function<void(HDC)> draw;
    std::function<COLORREF(int x, int y)> expected;
  };
  const std::vector<Case> cases = {
      {"rectangle over everything", [](HDC dc) { Rectangle(dc, -kFar, -kFar, kFar, kFar); },
       [](int, int) { return kRed; }},
      {"ellipse over everything", [](HDC dc) { Ellipse(dc, -2 * kFar, -2 * kFar, 2 * kFar, 2 * kFar); },
       [](int, int) { return kRed; }},
      {"rectangle from inside", [](HDC dc) { Rectangle(dc, 10, 20, kFar, kFar); },
       [](int x, int y) {
         if (x < 10 || y < 20) return kWhite;
         return x == 10 || y == 20 ? kBlue : kRed;
       }},
      {"far-off shapes",
       [](HDC dc) {
         Ellipse(dc, 2 * kFar, 2 * kFar, 2 * kFar + 1000, 2 * kFar + 1000);
         Rectangle(dc, -2 * kFar, 100, 2 * kFar, 2 * kFar);
         RoundRect(dc, -2 * kFar, -2 * kFar, -kFar, -kFar, kFar, kFar);
       },
       [](int, int) { return kWhite; }},
      // The border runs along x == y; pixel centres left of it are inside.
      {"triangle across the bitmap",
       [](HDC dc) {
         const POINT t[] = {{-kFar, -kFar}, {kFar, kFar}, {-kFar, kFar}};
         Polygon(dc, t, 3);
       },
       [](int x, int y) { return x == y  ? kBlue
                                 : x < y ? kRed
                                         : kWhite; }},
      {"diagonal line",
       [](HDC dc) {
         MoveToEx(dc, -2 * kFar, -2 * kFar, nullptr);
         LineTo(dc, 2 * kFar, 2 * kFar);
       },
       [](int x, int y) { return x == y ? kBlue : kWhite; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(kSmallW, kSmallH);
    withPenAndBrush(canvas.dc, PS_SOLID, 1, [&] { c.draw(canvas.dc); });
    int wrong = 0;
    for (int y = 0; y < kSmallH; ++y)
      for (int x = 0; x < kSmallW; ++x) wrong += canvas.at(x, y) != c.expected(x, y);
    EXPECT_EQ(wrong, 0);
  }
}

// A line of slope 1/2 from far outside: one pixel a column, within half a
// pixel of the ideal line; a wide pen's huge segment covers the pixels
// within half its width.
TEST(BoundedDrawing, HugeLinesStayOnTheirGeometry) {
  Canvas c(kSmallW, kSmallH);
  withPenAndBrush(c.dc, PS_SOLID, 1, [&] {
    MoveToEx(c.dc, -2000000000, -1000000000 + 10, nullptr);
    LineTo(c.dc, 2000000000, 1000000000 + 10);
  });
  for (int x = 0; x < kSmallW; ++x) {
    int inColumn = 0;
    for (int y = 0; y < kSmallH; ++y) {
      if (c.at(x, y) != kBlue) continue;
      ++inColumn;
      EXPECT_LE(std::fabs(10 + (x + 2000000000.0) / 2 - 1000000000.0 - y), 0.5) << x << "," << y;
    }
    EXPECT_EQ(inColumn, 1) << x;
  }
  Canvas wide(kSmallW, kSmallH);
  withPenAndBrush(wide.dc, PS_SOLID, 11, [&] {
    MoveToEx(wide.dc, -2000000000, 20, nullptr);
    LineTo(wide.dc, 2000000000, 20);
  });
  for (int y = 0; y < kSmallH; ++y) EXPECT_EQ(wide.at(30, y), std::fabs(y - 20.0) <= 5.5 ? kBlue : kWhite) << y;
}

// Huge destination and source extents of StretchBlt: the work follows the
// visible destination, and shrinking joins only the source's own pixels.
TEST(BoundedDrawing, HugeStretchBltExtents) {
  Canvas source(16, 16);
  SetPixel(source.dc, 3, 3, kBlack);
  SetPixel(source.dc, 8, 8, kRed);
  Canvas grown(kSmallW, kSmallH);
  ASSERT_TRUE(StretchBlt(grown.dc, -1000000000, -1000000000, 2000000000, 2000000000, source.dc, 0, 0, 16, 16, SRCCOPY));
  // The bitmap sits inside the stretched source pixel (8, 8).
  EXPECT_EQ(grown.count(kRed), kSmallW * kSmallH);
  Canvas shrunk(kSmallW, kSmallH);
  SetStretchBltMode(shrunk.dc, BLACKONWHITE);
  ASSERT_TRUE(StretchBlt(shrunk.dc, 0, 0, 8, 8, source.dc, 0, 0, 2000000000, 2000000000, SRCCOPY));
  EXPECT_EQ(shrunk.at(0, 0), kBlack);  // the AND of every source pixel
  EXPECT_EQ(shrunk.count(kWhite), kSmallW * kSmallH - 1);
}

// Values at the ends of the int range: a far corner, a mapped point or a
// run of advances that does not fit saturates at the range instead of
// wrapping round to the other side of the bitmap.
TEST(BoundedDrawing, ExtremeValuesSaturate) {
  constexpr int kMax = INT32_MAX, kMin = INT32_MIN;
  Canvas filled(kSmallW, kSmallH);
  ASSERT_TRUE(PatBlt(filled.dc, -10, -10, kMax, kMax, BLACKNESS));  // the corner saturates
  EXPECT_EQ(filled.count(kBlack), kSmallW * kSmallH);
  Canvas left(kSmallW, kSmallH);
  ASSERT_TRUE(PatBlt(left.dc, kMax - 5, 0, kMax, kSmallH, BLACKNESS));  // wholly to the right
  EXPECT_EQ(left.count(kWhite), kSmallW * kSmallH);

  // Scaled by 4 from a window origin far off, the points map past the int
  // range: the line saturates to the bitmap's right and bottom.
  Canvas mapped(kSmallW, kSmallH);
  SetMapMode(mapped.dc, MM_ANISOTROPIC);
  SetWindowExtEx(mapped.dc, 1, 1, nullptr);
  SetViewportExtEx(mapped.dc, 4, 4, nullptr);
  SetWindowOrgEx(mapped.dc, kMin, kMin, nullptr);
  const POINT line[] = {{kMax, kMax}, {kMax - 1, kMax}};
  withPenAndBrush(mapped.dc, PS_SOLID, 1, [&] { EXPECT_TRUE(Polyline(mapped.dc, line, 2)); });
  EXPECT_EQ(mapped.count(kWhite), kSmallW * kSmallH);

  // A DIB stretched from source rectangles at the ends of the range.
  struct {
    BITMAPINFOHEADER header;
    std::uint32_t pixels[4];
  } dib{{sizeof(BITMAPINFOHEADER), 2, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0}, {0, 0, 0, 0}};
  Canvas stretched(kSmallW, kSmallH);
  const auto* info = reinterpret_cast<const BITMAPINFO*>(&dib.header);
  EXPECT_EQ(StretchDIBits(stretched.dc, 0, 0, kSmallW, kSmallH, kMin, kMax, kMax, kMin, dib.pixels, info,
                          DIB_RGB_COLORS, SRCCOPY),
            kMax);
  EXPECT_EQ(stretched.count(kWhite), kSmallW * kSmallH);  // nothing of the source lies there
  // Unscaled, from a source column so far left that the destination's
  // offset to it passes the int range: nothing of the source lies there.
  StretchDIBits(stretched.dc, 10, 0, 2, 2, kMin + 5, 0, 2, 2, dib.pixels, info, DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(stretched.count(kWhite), kSmallW * kSmallH);

  // Advances adding up past the int range, right-aligned so that the sum
  // places the text.
  Canvas text(kSmallW, kSmallH);
  SetTextAlign(text.dc, TA_RIGHT | TA_TOP);
  const INT dx[] = {kMax, kMax, kMax};
  EXPECT_TRUE(ExtTextOutA(text.dc, 10, 10, 0, nullptr, "abc", 3, dx));

  // A hatch aligned to a brush origin at the ends of the range paints as
  // the origin's place in the 8x8 pattern does (the minimum lies on 0 of
  // it, the maximum on 7), in the pattern path and in the span path.
  for (const int rop2 : {R2_COPYPEN, R2_MASKPEN}) {
    SCOPED_TRACE(rop2);
    for (const POINT origin : {POINT{kMin, kMin}, POINT{kMax, kMax}, POINT{kMin, kMax}}) {
      Canvas far(kSmallW, kSmallH), near(kSmallW, kSmallH);
      const POINT phase{origin.x & 7, origin.y & 7};
      for (auto [canvas, at] : {std::pair{&far, origin}, std::pair{&near, phase}}) {
        HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, kRed);
        SetBrushOrgEx(canvas->dc, at.x, at.y, nullptr);
        SetROP2(canvas->dc, rop2);
        HGDIOBJ oldBrush = SelectObject(canvas->dc, hatch);
        Ellipse(canvas->dc, -20, -20, kSmallW + 20, kSmallH + 20);
        SelectObject(canvas->dc, oldBrush);
        DeleteObject(hatch);
      }
      EXPECT_EQ(differingPixels(far, near), 0);
      EXPECT_GT(far.count(kRed), 0);
    }
  }
}
