// Pixel rules of lines, shapes, brushes and raster operations, with the
// expected pixels computed from the geometry of each case.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "gdi_fixture.h"

using namespace gdi_test;

namespace {

struct Segment {
  int x0, y0, x1, y1;
};

}  // namespace

// The cases run level, upright, diagonal, shallow and steep lines in both directions, and end with
// a zero-length one. Both directions matter because the end that is left out changes with the
// direction.
TEST(Lines, LeaveOutTheLastPixelAndStayOnTheLine) {
  const std::vector<Segment> cases = {{2, 2, 30, 2},   {30, 5, 2, 5},   {3, 3, 3, 28},   {5, 28, 5, 3},
                                      {1, 1, 29, 29},  {29, 1, 1, 29},  {2, 10, 30, 17}, {30, 20, 2, 13},
                                      {10, 2, 17, 30}, {20, 30, 13, 2}, {8, 8, 8, 8}};
  for (const Segment& s : cases) {
    SCOPED_TRACE(testing::Message() << s.x0 << "," << s.y0 << " -> " << s.x1 << "," << s.y1);
    Canvas c(32, 32);
    MoveToEx(c.dc, s.x0, s.y0, nullptr);
    ASSERT_TRUE(LineTo(c.dc, s.x1, s.y1));
    const int dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    // One pixel for each step along the longer axis, with the last left out: (2,10) to (30,17)
    // gives 28, and (8,8) to (8,8) gives 0.
    EXPECT_EQ(c.count(kBlack), std::max(std::abs(dx), std::abs(dy)));
    // A zero-length line draws nothing, so its start is not black; as it is also the end point,
    // the check below expects it to be white.
    if (dx || dy) {
      EXPECT_EQ(c.at(s.x0, s.y0), kBlack);
    }
    EXPECT_EQ(c.at(s.x1, s.y1), kWhite);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        if (c.at(x, y) != kBlack) continue;
        // Along the major axis every pixel is within half a pixel of the line.
        if (std::abs(dx) >= std::abs(dy)) {
          // dx cannot be 0 here: a line with dx and dy both 0 has no black pixel and never gets
          // past the continue. From (2,10) to (30,17) the line is at 10.5 for x = 4, so the bound
          // accepts row 10 as well as row 11.
          EXPECT_LE(std::fabs(s.y0 + double(x - s.x0) * dy / dx - y), 0.5);
        } else {
          EXPECT_LE(std::fabs(s.x0 + double(y - s.y0) * dx / dy - x), 0.5);
        }
      }
    POINT pos{};
    // The current position moves to the end point although that pixel is not drawn, so a following
    // LineTo would start on it.
    GetCurrentPositionEx(c.dc, &pos);
    EXPECT_EQ(pos.x, s.x1);
  }
}

TEST(Lines, DashedPensAlternateAndOpaqueGapsTakeTheBackground) {
  Canvas c(40, 4);
  HPEN dot = CreatePen(PS_DOT, 1, kBlack);
  SelectObject(c.dc, dot);
  // A new DC has the OPAQUE background mode, so the gaps of the first line are painted in this
  // colour.
  SetBkColor(c.dc, kRed);
  MoveToEx(c.dc, 0, 1, nullptr);
  LineTo(c.dc, 36, 1);
  // The dotted pen draws three pixels and skips three: x = 0 to 2 is black, 3 to 5 is red, and x =
  // 7 gives 7 / 3 = 2, even, so black again.
  for (int x = 0; x < 36; ++x) EXPECT_EQ(c.at(x, 1), (x / 3) % 2 == 0 ? kBlack : kRed) << x;
  // Transparent gaps leave the pixels alone. The line moves to row 2, which is still white, so no
  // red from the first line can show.
  SetBkMode(c.dc, TRANSPARENT);
  MoveToEx(c.dc, 0, 2, nullptr);
  LineTo(c.dc, 36, 2);
  for (int x = 0; x < 36; ++x) EXPECT_EQ(c.at(x, 2), (x / 3) % 2 == 0 ? kBlack : kWhite) << x;
  // This also takes the dotted pen out of the DC before it is deleted below.
  SelectObject(c.dc, GetStockObject(NULL_PEN));
  MoveToEx(c.dc, 0, 3, nullptr);
  LineTo(c.dc, 36, 3);
  EXPECT_EQ(c.at(0, 3), kWhite);
  DeleteObject(dot);
}

TEST(Lines, WidePenCoversHalfItsWidthEachSide) {
  Canvas c(40, 40);
  HPEN wide = CreatePen(PS_SOLID, 7, kBlack);
  SelectObject(c.dc, wide);
  MoveToEx(c.dc, 10, 20, nullptr);
  LineTo(c.dc, 30, 20);
  // Seven rows are the centre row and three on each side, 17 to 23. Column 20 is midway along the
  // line, away from the caps.
  for (int y = 10; y < 30; ++y) EXPECT_EQ(c.at(20, y), std::abs(y - 20) <= 3 ? kBlack : kWhite) << y;
  // Round caps reach half the width beyond each end.
  EXPECT_EQ(c.at(7, 20), kBlack);
  EXPECT_EQ(c.at(5, 20), kWhite);
  DeleteObject(wide);
}

// A pen of width w covers exactly w rows across a horizontal line and w
// columns across a vertical one, even widths as well as odd ones.
TEST(Lines, WidePensCoverExactlyTheirWidth) {
  for (int width = 2; width <= 6; ++width) {
    SCOPED_TRACE(width);
    Canvas c(40, 40);
    HPEN pen = CreatePen(PS_SOLID, width, kBlack);
    SelectObject(c.dc, pen);
    // The two lines are placed so that each count crosses only one of them: column 20 is far from
    // the upright line at x = 5, and row 10 is above the level line, whose widest pen stays within
    // a few rows of y = 20. Both counts are taken away from the round caps.
    MoveToEx(c.dc, 10, 20, nullptr);
    LineTo(c.dc, 30, 20);
    MoveToEx(c.dc, 5, 5, nullptr);
    LineTo(c.dc, 5, 15);
    int rows = 0, columns = 0;
    for (int y = 0; y < 40; ++y) rows += c.at(20, y) == kBlack;
    for (int x = 0; x < 20; ++x) columns += c.at(x, 10) == kBlack;
    EXPECT_EQ(rows, width);
    EXPECT_EQ(columns, width);
    // The pen has to leave the DC before it is deleted; each width makes a new one.
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
  }
}

TEST(Shapes, RectangleAndFillRectLeaveOutRightAndBottom) {
  Canvas c(30, 30);
  HBRUSH blue = CreateSolidBrush(kBlue);
  SelectObject(c.dc, blue);
  // The box covers x = 2 to 11 and y = 3 to 8, ten by six pixels. The border takes one pixel on
  // each side and leaves eight by four for the brush.
  Rectangle(c.dc, 2, 3, 12, 9);  // border black, inside blue
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) {
      const bool in = x >= 2 && x < 12 && y >= 3 && y < 9;
      const bool border = in && (x == 2 || x == 11 || y == 3 || y == 8);
      EXPECT_EQ(c.at(x, y), border ? kBlack : in ? kBlue : kWhite) << x << "," << y;
    }
  RECT r{15, 15, 20, 25};
  FillRect(c.dc, &r, blue);
  // FillRect has no border, so all 5 * 10 pixels of its rectangle are blue; with the 32 inside the
  // first shape that makes 82.
  EXPECT_EQ(c.count(kBlue), 8 * 4 + 5 * 10);
  // Without a pen the filled area loses one pixel on the right and bottom.
  Canvas d(30, 30);
  SelectObject(d.dc, GetStockObject(NULL_PEN));
  SelectObject(d.dc, blue);
  Rectangle(d.dc, 0, 0, 10, 10);
  // Nine by nine: column 9 and row 9, which the border would have covered, stay white.
  EXPECT_EQ(d.count(kBlue), 81);
  // The brush is selected into both DCs, so both must let go of it before it is deleted.
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(blue);
}

TEST(Shapes, EllipsesAndRoundRectsFitTheirBox) {
  struct Box {
    int l, t, r, b;
  };
  // The boxes have even and odd sides, one fills the whole canvas, and the last is five by five,
  // smaller than the 8 by 6 corner ellipse that RoundRect is given, so the corners have to be cut
  // down to fit.
  for (const Box& box : {Box{2, 2, 30, 20}, Box{5, 1, 16, 31}, Box{0, 0, 32, 32}, Box{4, 4, 9, 9}}) {
    for (int kind = 0; kind < 2; ++kind) {
      SCOPED_TRACE(testing::Message() << box.l << "," << box.t << "," << box.r << "," << box.b << " kind " << kind);
      Canvas c(32, 32);
      HBRUSH red = CreateSolidBrush(kRed);
      SelectObject(c.dc, red);
      if (kind == 0)
        Ellipse(c.dc, box.l, box.t, box.r, box.b);
      else
        RoundRect(c.dc, box.l, box.t, box.r, box.b, 8, 6);
      // The minima start above and the maxima below every coordinate, so a shape that draws
      // nothing fails the edge checks instead of passing them.
      int minX = 99, minY = 99, maxX = -1, maxY = -1;
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
          if (c.at(x, y) == kWhite) continue;
          minX = std::min(minX, x), maxX = std::max(maxX, x);
          minY = std::min(minY, y), maxY = std::max(maxY, y);
          // Symmetric about the box centre.
          EXPECT_NE(c.at(box.l + box.r - 1 - x, y), kWhite);
          // Mirroring uses the last covered row, b - 1: with t = 2 and b = 20, row 2 pairs with
          // row 19. Only drawn against white is compared, not border against inside.
          EXPECT_NE(c.at(x, box.t + box.b - 1 - y), kWhite);
        }
      EXPECT_EQ(minX, box.l);
      EXPECT_EQ(maxX, box.r - 1);
      EXPECT_EQ(minY, box.t);
      EXPECT_EQ(maxY, box.b - 1);
      EXPECT_EQ(c.at((box.l + box.r) / 2, (box.t + box.b) / 2), kRed);
      EXPECT_EQ(c.at((box.l + box.r) / 2, box.t), kBlack);
      // Corners of the box stay outside.
      EXPECT_EQ(c.at(box.l, box.t), kWhite);
      SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
      DeleteObject(red);
    }
  }
}

TEST(Shapes, PolygonFillModes) {
  // A five-pointed star: its centre is inside only with the winding rule.
  const POINT star[] = {{16, 1}, {25, 30}, {1, 12}, {31, 12}, {7, 30}};
  // The vertices are listed two points apart, so the edges cross and go round the centre twice.
  // Two is even, which ALTERNATE counts as outside, and not zero, which WINDING counts as inside.
  // The tips are enclosed once and filled in both modes.
  for (int mode : {ALTERNATE, WINDING}) {
    Canvas c(32, 32);
    SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
    // Without a pen only the fill colours pixels, so the checks see the fill rule alone.
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    SetPolyFillMode(c.dc, mode);
    Polygon(c.dc, star, 5);
    EXPECT_EQ(c.at(16, 17), mode == WINDING ? kBlack : kWhite);
    EXPECT_EQ(c.at(16, 6), kBlack);  // a point of the star
    EXPECT_EQ(c.at(2, 28), kWhite);
  }
  // A triangle's pen border includes every vertex.
  Canvas c(32, 32);
  const POINT tri[] = {{2, 2}, {20, 2}, {2, 20}};
  Polygon(c.dc, tri, 3);
  // The edge from (2,20) back to (2,2) is not in the list; Polygon closes the outline itself.
  for (const POINT& p : tri) EXPECT_EQ(c.at(p.x, p.y), kBlack);
}

TEST(Rop2, EveryModeCombinesPenAndDestinationBits) {
  // A COLORREF keeps red in its low byte, while the raw pixels compared below have red in the high
  // one. P and D are the same two colours written red first.
  const COLORREF pen = RGB(0xF0, 0x3C, 0x55), dst = RGB(0xCC, 0xAA, 0x0F);
  // Each colour byte of P and D holds all four pairs of pen and destination bits, so any two modes
  // give different results. For red, 0xF0 over 0xCC runs through 11, 10, 01 and 00; R2_XORPEN
  // gives 0x3C965A in all.
  const std::uint32_t P = 0xF03C55, D = 0xCCAA0F, M = 0xFFFFFF;
  const std::vector<std::pair<int, std::uint32_t>> cases = {{R2_BLACK, 0},
                                                            {R2_NOTMERGEPEN, ~(P | D)},
                                                            {R2_MASKNOTPEN, ~P & D},
                                                            {R2_NOTCOPYPEN, ~P},
                                                            {R2_MASKPENNOT, P & ~D},
                                                            {R2_NOT, ~D},
                                                            {R2_XORPEN, P ^ D},
                                                            {R2_NOTMASKPEN, ~(P & D)},
                                                            {R2_MASKPEN, P & D},
                                                            {R2_NOTXORPEN, ~(P ^ D)},
                                                            {R2_NOP, D},
                                                            {R2_MERGENOTPEN, ~P | D},
                                                            {R2_COPYPEN, P},
                                                            {R2_MERGEPENNOT, P | ~D},
                                                            {R2_MERGEPEN, P | D},
                                                            {R2_WHITE, M}};
  for (const auto& [mode, expected] : cases) {
    Canvas c(4, 4);
    HBRUSH fill = CreateSolidBrush(dst);
    RECT all{0, 0, 4, 4};
    FillRect(c.dc, &all, fill);
    HPEN hp = CreatePen(PS_SOLID, 1, pen);
    SelectObject(c.dc, hp);
    SetROP2(c.dc, mode);
    MoveToEx(c.dc, 0, 1, nullptr);
    // The end x = 4 lies just off the canvas; as the last pixel is left out, the line fills row 1
    // from 0 to 3.
    LineTo(c.dc, 4, 1);
    // The mask drops the top byte, which ~ has set in the inverted cases.
    EXPECT_EQ(c.raw(2, 1), expected & M) << "mode " << mode;
    // Row 2 is beside the line and must keep the fill whatever the mode.
    EXPECT_EQ(c.raw(2, 2), D) << "mode " << mode;
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    DeleteObject(hp);
    DeleteObject(fill);
  }
}

namespace {

// Whether the hatch has a line at pattern cell (x, y), from its geometry.
bool hatchAt(int style, int x, int y) {
  // x and y must already be reduced to 0 to 7, as the pattern repeats every eight pixels; mod8
  // does that for the caller.
  switch (style) {
    case HS_HORIZONTAL:
      return y == 7;
    case HS_VERTICAL:
      return x == 7;
    case HS_FDIAGONAL:
      return x == y;
    case HS_BDIAGONAL:
      return x + y == 7;
    case HS_CROSS:
      return x == 7 || y == 7;
    // HS_DIAGCROSS, the one style left: both diagonals together.
    default:
      return x == y || x + y == 7;
  }
}

// In C++ the remainder takes the sign of the dividend, so -2 % 8 is -2; adding 8 and reducing
// again gives 6. This happens for pixels left of or above the brush origin, such as x = 1 with
// origin 3.
int mod8(int v) { return ((v % 8) + 8) % 8; }

}  // namespace

TEST(Brushes, HatchesFollowTheBrushOriginIncludingNegativeOnes) {
  for (int style = HS_HORIZONTAL; style <= HS_DIAGCROSS; ++style)
    for (POINT org : {POINT{0, 0}, POINT{3, 5}, POINT{-2, -7}}) {
      SCOPED_TRACE(testing::Message() << "hatch " << style << " origin " << org.x << "," << org.y);
      Canvas c(20, 20);
      HBRUSH h = CreateHatchBrush(style, kBlue);
      SetBkColor(c.dc, kRed);
      SetBrushOrgEx(c.dc, org.x, org.y, nullptr);
      RECT r{1, 2, 19, 18};
      FillRect(c.dc, &r, h);
      // Cells count from the brush origin, not from the corner of the rectangle: with origin
      // (-2,-7), pixel (1,2) reads cell (3,1). In the default opaque mode the gaps are red.
      for (int y = 2; y < 18; ++y)
        for (int x = 1; x < 19; ++x)
          ASSERT_EQ(c.at(x, y), hatchAt(style, mod8(x - org.x), mod8(y - org.y)) ? kBlue : kRed) << x << "," << y;
      // Transparent mode leaves the background between the lines.
      SetBkMode(c.dc, TRANSPARENT);
      // Whitens the canvas first, as the red gaps of the opaque fill would otherwise still be
      // counted below.
      PatBlt(c.dc, 0, 0, 20, 20, WHITENESS);
      SelectObject(c.dc, h);
      PatBlt(c.dc, 0, 0, 8, 8, PATCOPY);
      EXPECT_EQ(c.count(kRed), 0);
      SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
      DeleteObject(h);
    }
}

TEST(Brushes, MonochromePatternTakesTextAndBackgroundColours) {
  // Rows alternate 0xAA and 0x55: a checkerboard whose 1 bits start at x = 0 on even rows.
  const BYTE rows[16] = {0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0};
  HBITMAP bm = CreateBitmap(8, 8, 1, 1, rows);
  HBRUSH pattern = CreatePatternBrush(bm);
  DeleteObject(bm);  // the brush keeps its own copy
  Canvas c(16, 16);
  SetTextColor(c.dc, kBlue);
  SetBkColor(c.dc, kRed);
  // Moves the pattern one pixel to the left, so that pixel x reads cell x + 1.
  SetBrushOrgEx(c.dc, -1, 0, nullptr);
  RECT r{0, 0, 16, 16};
  FillRect(c.dc, &r, pattern);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // 1 bits take the background colour and 0 bits the text colour. Pixel (0,0) reads cell 1 of
      // 0xAA, a 0 bit, so it is blue; (1,0) reads cell 2 and is red.
      const bool one = ((x + 1) + y) % 2 == 0;
      ASSERT_EQ(c.at(x, y), one ? kRed : kBlue) << x << "," << y;
    }
  DeleteObject(pattern);
}

TEST(Blits, RasterOperationsCombinePatternSourceAndDestination) {
  // Written red first, as raw pixels are. The red bytes 0x33, 0x0F and 0x5A run through all eight
  // combinations of source, destination and pattern bits, so an operation that gets one
  // combination wrong shows there. SRCERASE, for one, gives 0x30C005.
  const std::uint32_t S = 0x33CC55, D = 0x0F0FF0, P = 0x5A5AA5, M = 0xFFFFFF;
  const std::vector<std::pair<DWORD, std::uint32_t>> cases = {
      {SRCCOPY, S},        {SRCAND, S & D},    {SRCPAINT, S | D},     {SRCINVERT, S ^ D}, {NOTSRCCOPY, ~S & M},
      {PATCOPY, P},        {PATINVERT, P ^ D}, {DSTINVERT, ~D & M},   {BLACKNESS, 0},     {WHITENESS, M},
      {0x00A000C9, P & D}, {MERGECOPY, P & S}, {SRCERASE, S & ~D & M}};
  auto colour = [](std::uint32_t v) { return RGB(v >> 16, (v >> 8) & 0xFF, v & 0xFF); };
  for (const auto& [rop, expected] : cases) {
    Canvas src(4, 4), dst(4, 4);
    RECT all{0, 0, 4, 4};
    HBRUSH sb = CreateSolidBrush(colour(S)), db = CreateSolidBrush(colour(D)), pb = CreateSolidBrush(colour(P));
    FillRect(src.dc, &all, sb);
    FillRect(dst.dc, &all, db);
    // The pattern of a raster operation is the brush of the destination DC, not of the source.
    SelectObject(dst.dc, pb);
    // Only pixels 1 and 2 on each axis are written, so (3,3) must still hold the destination
    // colour afterwards.
    ASSERT_TRUE(BitBlt(dst.dc, 1, 1, 2, 2, src.dc, 0, 0, rop)) << std::hex << rop;
    EXPECT_EQ(dst.raw(1, 1), expected) << std::hex << rop;
    EXPECT_EQ(dst.raw(3, 3), D) << std::hex << rop;
    SelectObject(dst.dc, GetStockObject(WHITE_BRUSH));
    for (HBRUSH b : {sb, db, pb}) DeleteObject(b);
  }
}

TEST(Blits, MonochromeAndColourConversion) {
  // Mono to colour: 0 bits take the destination's text colour, 1 bits its background colour.
  HDC monoDc = CreateCompatibleDC(nullptr);
  const BYTE rows[4] = {0x80, 0, 0x40, 0};  // word-aligned rows: (0,0) and (1,1) set
  HBITMAP mono = CreateBitmap(2, 2, 1, 1, rows);
  HGDIOBJ old = SelectObject(monoDc, mono);
  Canvas colour(2, 2);
  SetTextColor(colour.dc, kBlue);
  SetBkColor(colour.dc, kRed);
  BitBlt(colour.dc, 0, 0, 2, 2, monoDc, 0, 0, SRCCOPY);
  // The highest bit of a byte is the leftmost pixel: 0x80 sets x = 0 in row 0 and 0x40 sets x = 1
  // in row 1.
  EXPECT_EQ(colour.at(0, 0), kRed);
  EXPECT_EQ(colour.at(1, 1), kRed);
  EXPECT_EQ(colour.at(1, 0), kBlue);
  EXPECT_EQ(colour.at(0, 1), kBlue);
  // Colour to mono: pixels of the source's background colour become 1 (white), others 0.
  SetPixel(colour.dc, 0, 0, RGB(10, 20, 30));
  SetBkColor(colour.dc, RGB(10, 20, 30));
  // The test is for an exact match with the background colour, not for brightness: only (0,0) has
  // that colour, so the red and blue pixels both become black.
  BitBlt(monoDc, 0, 0, 2, 2, colour.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(monoDc, 0, 0), kWhite);
  EXPECT_EQ(GetPixel(monoDc, 1, 1), kBlack);
  EXPECT_EQ(GetPixel(monoDc, 1, 0), kBlack);
  // The bitmap must leave the DC before it can be deleted.
  SelectObject(monoDc, old);
  DeleteObject(mono);
  DeleteDC(monoDc);
}

TEST(Blits, StretchScalesAndMirrors) {
  Canvas src(2, 1), dst(8, 4);
  SetPixel(src.dc, 0, 0, kRed);
  SetPixel(src.dc, 1, 0, kBlue);
  // This mode repeats or drops whole pixels and never blends them, so the stretched colours can be
  // compared exactly.
  SetStretchBltMode(dst.dc, COLORONCOLOR);
  StretchBlt(dst.dc, 0, 0, 8, 2, src.dc, 0, 0, 2, 1, SRCCOPY);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(dst.at(x, 1), x < 4 ? kRed : kBlue);
  StretchBlt(dst.dc, 7, 2, -8, 2, src.dc, 0, 0, 2, 1, SRCCOPY);  // mirrored: from x = 7 down to 0
  // The red source column comes first and so lands on x = 7 to 4, the blue one on 3 to 0.
  for (int x = 0; x < 8; ++x) EXPECT_EQ(dst.at(x, 3), x < 4 ? kBlue : kRed) << x;
}

TEST(Clipping, RegionsCombineAndLimitDrawing) {
  // The squares overlap in the 25 pixels from 5 to 9 on each axis. CombineRgn needs an existing
  // region for its result, so out starts empty and has its shape replaced by each call.
  HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), out = CreateRectRgn(0, 0, 0, 0);
  struct Case {
    int mode, complexity;
    POINT in, outside;
  };
  // Each case has one point that must be inside the result and one outside. RGN_AND leaves a
  // single square, and RGN_COPY takes a alone, whose right and bottom edges are left out, so
  // (10,10) is outside. The other results need more than one rectangle.
  for (const Case& k : {Case{RGN_AND, SIMPLEREGION, {7, 7}, {2, 2}}, Case{RGN_OR, COMPLEXREGION, {12, 12}, {12, 2}},
                        Case{RGN_XOR, COMPLEXREGION, {2, 2}, {7, 7}}, Case{RGN_DIFF, COMPLEXREGION, {2, 8}, {7, 7}},
                        Case{RGN_COPY, SIMPLEREGION, {9, 9}, {10, 10}}}) {
    EXPECT_EQ(CombineRgn(out, a, b, k.mode), k.complexity) << k.mode;
    EXPECT_TRUE(PtInRegion(out, k.in.x, k.in.y)) << k.mode;
    EXPECT_FALSE(PtInRegion(out, k.outside.x, k.outside.y)) << k.mode;
  }
  HRGN c = CreateRectRgn(20, 20, 30, 30);
  EXPECT_EQ(CombineRgn(out, a, c, RGN_AND), NULLREGION);
  Canvas canvas(20, 20);
  CombineRgn(out, a, b, RGN_XOR);
  EXPECT_EQ(SelectClipRgn(canvas.dc, out), COMPLEXREGION);
  PatBlt(canvas.dc, 0, 0, 20, 20, BLACKNESS);
  // XOR drops the overlap from both squares, which leaves 150 pixels.
  EXPECT_EQ(canvas.count(kBlack), 100 + 100 - 2 * 25);
  // The raw pixel can be read outside the clip and shows that the fill left it white.
  EXPECT_EQ(canvas.raw(7, 7), 0xFFFFFFu);
  EXPECT_EQ(canvas.at(7, 7), CLR_INVALID);  // outside the clip
  HRGN got = CreateRectRgn(0, 0, 0, 0);
  // GetClipRgn returns 1 when a clip region is set and 0 when there is none. It fills in a region
  // the caller already owns.
  EXPECT_EQ(GetClipRgn(canvas.dc, got), 1);
  EXPECT_TRUE(EqualRgn(got, out));
  SelectClipRgn(canvas.dc, nullptr);
  EXPECT_EQ(GetClipRgn(canvas.dc, got), 0);
  IntersectClipRect(canvas.dc, 2, 2, 4, 4);
  PatBlt(canvas.dc, 0, 0, 20, 20, WHITENESS);
  // The new clip is two by two pixels, all black from the earlier fill, so four turn white. The
  // other 146 lie outside this clip and must still be counted.
  EXPECT_EQ(canvas.count(kBlack), 150 - 4);
  for (HRGN r : {a, b, c, out, got}) DeleteObject(r);
}

TEST(Mapping, ModesConvertLogicalToDevicePoints) {
  struct Case {
    int mode;
    POINT logical, device;
  };
  // 96 pixels an inch: 254 tenths of a millimetre, 1440 twips, 100 hundredths of an inch.
  const std::vector<Case> cases = {{MM_TEXT, {10, 20}, {10, 20}},          {MM_LOMETRIC, {254, -508}, {96, 192}},
                                   {MM_HIMETRIC, {2540, 1270}, {96, -48}}, {MM_LOENGLISH, {100, -50}, {96, 48}},
                                   {MM_HIENGLISH, {500, 0}, {48, 0}},      {MM_TWIPS, {1440, -720}, {96, 48}}};
  // In the metric, English and twips modes y grows upwards, so its sign turns: -508 tenths of a
  // millimetre is two inches down, 192 pixels. Each value converts to whole pixels, which lets
  // DPtoLP give back exactly the same point.
  for (const Case& k : cases) {
    Canvas c(4, 4);
    SetMapMode(c.dc, k.mode);
    POINT p = k.logical;
    ASSERT_TRUE(LPtoDP(c.dc, &p, 1));
    EXPECT_EQ(p.x, k.device.x) << k.mode;
    EXPECT_EQ(p.y, k.device.y) << k.mode;
    ASSERT_TRUE(DPtoLP(c.dc, &p, 1));
    EXPECT_EQ(p.x, k.logical.x) << k.mode;
    EXPECT_EQ(p.y, k.logical.y) << k.mode;
  }
  Canvas c(100, 100);
  SetMapMode(c.dc, MM_ANISOTROPIC);
  SetWindowOrgEx(c.dc, 10, 10, nullptr);
  SetWindowExtEx(c.dc, 100, 100, nullptr);
  SetViewportOrgEx(c.dc, 5, 5, nullptr);
  SetViewportExtEx(c.dc, 50, 200, nullptr);
  // Take off the window origin, scale by viewport over window extent, add the viewport origin: x
  // is 20 * 50 / 100 + 5 = 15 and y is 20 * 200 / 100 + 5 = 45.
  POINT p{30, 30};
  LPtoDP(c.dc, &p, 1);
  EXPECT_EQ(p.x, 5 + 10);
  EXPECT_EQ(p.y, 5 + 40);
  // Isotropic: the smaller scale wins on both axes.
  SetMapMode(c.dc, MM_ISOTROPIC);
  SetWindowOrgEx(c.dc, 0, 0, nullptr);
  SetViewportOrgEx(c.dc, 0, 0, nullptr);
  SetWindowExtEx(c.dc, 100, 100, nullptr);
  // The window extent has to be set before this call, which shrinks the viewport to keep the
  // scales equal. The scales asked for are 0.5 and 2, so the height is cut from 200 to 50.
  SetViewportExtEx(c.dc, 50, 200, nullptr);
  SIZE vp{};
  GetViewportExtEx(c.dc, &vp);
  EXPECT_EQ(vp.cx, 50);
  EXPECT_EQ(vp.cy, 50);
  // Drawing goes through the mapping: a rectangle in tenths of a millimetre.
  Canvas m(100, 100);
  SetMapMode(m.dc, MM_LOMETRIC);
  SelectObject(m.dc, GetStockObject(BLACK_BRUSH));
  // The bottom is negative because y grows upwards in this mode. 254 tenths of a millimetre are 96
  // pixels, and the black pen and brush together fill the whole square.
  Rectangle(m.dc, 0, 0, 254, -254);
  EXPECT_EQ(m.count(kBlack), 96 * 96);
}

TEST(Shapes, FrameRectAndInvertRect) {
  Canvas c(20, 20);
  HBRUSH red = CreateSolidBrush(kRed);
  RECT r{3, 4, 13, 10};
  // The frame is one pixel wide, lies inside the rectangle and is drawn with the brush, so the
  // inside stays white.
  ASSERT_TRUE(FrameRect(c.dc, &r, red));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const bool in = x >= 3 && x < 13 && y >= 4 && y < 10;
      const bool edge = in && (x == 3 || x == 12 || y == 4 || y == 9);
      ASSERT_EQ(c.at(x, y), edge ? kRed : kWhite) << x << "," << y;
    }
  // Inverts border and inside alike, but not the right and bottom edges, so (13,10) stays white.
  ASSERT_TRUE(InvertRect(c.dc, &r));
  EXPECT_EQ(c.at(3, 4), RGB(0, 255, 255));  // red inverted
  EXPECT_EQ(c.at(5, 6), kBlack);            // white inverted
  EXPECT_EQ(c.at(13, 10), kWhite);
  DeleteObject(red);
}
