// The row-at-a-time paths of fills and block transfers against the
// pixel-at-a-time rules they stand for: random rectangles, clip regions,
// brushes, source and destination formats and raster operations, each drawn
// once with the row paths and once without, from the same starting bytes.
#include <algorithm>
#include <iterator>
#include <random>
#include <vector>

#include "gdi_fixture.h"
#include "w32gdi/raster_paths.h"

using namespace gdi_test;

namespace {

struct Format {
  int bpp;
  bool dib;
  bool bottomUp;
};
// Device bitmaps (the monochrome one follows the text and background colour
// rules) and DIB sections of every depth, both row orders.
constexpr Format kFormats[] = {{1, false, false}, {32, false, false}, {1, true, true},
                               {4, true, false},  {8, true, true},    {24, true, false},
                               {24, true, true},  {32, true, false},  {32, true, true}};

// Named operations and the codes that mask and overlay drawing uses.
constexpr DWORD kRops[] = {SRCCOPY,  SRCAND,     SRCPAINT,   SRCINVERT,  NOTSRCCOPY, MERGECOPY,  MERGEPAINT,
                           PATCOPY,  PATINVERT,  BLACKNESS,  WHITENESS,  DSTINVERT,  SRCERASE,   NOTSRCERASE,
                           PATPAINT, 0x00B8074A, 0x00E20746, 0x00220326, 0x00A000C9, 0x00FA0089, 0x00AA0029};

HBITMAP makeBitmap(const Format& f, int w, int h, std::mt19937& rng) {
  HBITMAP bm = nullptr;
  if (!f.dib) {
    bm = CreateBitmap(w, h, 1, static_cast<UINT>(f.bpp), nullptr);
  } else {
    // A random colour table: conversions between tables take the nearest colour.
    RGBQUAD colours[256];
    for (RGBQUAD& q : colours) q = RGBQUAD{BYTE(rng()), BYTE(rng()), BYTE(rng()), 0};
    void* bits = nullptr;
    bm = dibSection(w, h, f.bpp, f.bottomUp, colours, &bits);
  }
  BITMAP b{};
  GetObjectA(bm, sizeof(b), &b);
  std::vector<BYTE> bytes(static_cast<size_t>(b.bmWidthBytes) * b.bmHeight);
  for (BYTE& x : bytes) x = static_cast<BYTE>(rng());
  SetBitmapBits(bm, static_cast<DWORD>(bytes.size()), bytes.data());
  return bm;
}

std::vector<BYTE> bytesOf(HBITMAP bm) {
  BITMAP b{};
  GetObjectA(bm, sizeof(b), &b);
  std::vector<BYTE> bytes(static_cast<size_t>(b.bmWidthBytes) * b.bmHeight);
  GetBitmapBits(bm, static_cast<LONG>(bytes.size()), bytes.data());
  return bytes;
}

COLORREF randomColour(std::mt19937& rng) { return RGB(rng() % 256, rng() % 256, rng() % 256); }

HBRUSH randomBrush(std::mt19937& rng, HBITMAP& pattern) {
  switch (rng() % 5) {
    case 0:
      return CreateHatchBrush(static_cast<int>(rng() % 6), randomColour(rng));
    case 1: {
      const bool mono = rng() % 2;
      pattern = makeBitmap(Format{mono ? 1 : 32, false, false}, 8, 8, rng);
      return CreatePatternBrush(pattern);
    }
    case 2:
      return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    default:
      return CreateSolidBrush(randomColour(rng));
  }
}

// Clips the DC to nothing in particular, a rectangle, or two rectangles joined.
HRGN randomRect(std::mt19937& rng, int w, int h) {
  auto coordinate = [&](int size) { return static_cast<int>(rng() % (size + 4)) - 2; };
  const int x0 = coordinate(w), x1 = coordinate(w), y0 = coordinate(h), y1 = coordinate(h);
  return CreateRectRgn(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1);
}

void randomClip(HDC dc, std::mt19937& rng, int w, int h) {
  switch (rng() % 3) {
    case 0:
      SelectClipRgn(dc, nullptr);
      return;
    case 1: {
      HRGN r = randomRect(rng, w, h);
      SelectClipRgn(dc, r);
      DeleteObject(r);
      return;
    }
    default: {
      HRGN a = randomRect(rng, w, h);
      HRGN b = randomRect(rng, w, h);
      CombineRgn(a, a, b, rng() % 2 ? RGN_OR : RGN_XOR);
      SelectClipRgn(dc, a);
      DeleteObject(a);
      DeleteObject(b);
      return;
    }
  }
}

}  // namespace

TEST(RowPaths, DrawWhatThePixelRulesDraw) {
  std::mt19937 rng(20261219);
  int compared = 0;
  for (int round = 0; round < 2100; ++round) {
    const Format& df = kFormats[rng() % std::size(kFormats)];
    const Format& sf = kFormats[rng() % std::size(kFormats)];
    const int dw = 1 + static_cast<int>(rng() % 40), dh = 1 + static_cast<int>(rng() % 12);
    const int sw = 1 + static_cast<int>(rng() % 40), sh = 1 + static_cast<int>(rng() % 12);
    BitmapDc dst(makeBitmap(df, dw, dh, rng)), src(makeBitmap(sf, sw, sh, rng));
    SetTextColor(dst.dc, randomColour(rng));
    SetBkColor(dst.dc, randomColour(rng));
    SetBkMode(dst.dc, rng() % 2 ? OPAQUE : TRANSPARENT);
    SetBrushOrgEx(dst.dc, static_cast<int>(rng() % 16) - 8, static_cast<int>(rng() % 16) - 8, nullptr);
    SetBkColor(src.dc, randomColour(rng));
    HBITMAP pattern = nullptr;
    HBRUSH brush = randomBrush(rng, pattern);
    HGDIOBJ oldBrush = SelectObject(dst.dc, brush);
    randomClip(dst.dc, rng, dw, dh);
    const int x = static_cast<int>(rng() % (dw + 3)) - 3, y = static_cast<int>(rng() % (dh + 3)) - 3;
    // Now and then a negative extent, which covers the pixels before the start.
    const int cx = static_cast<int>(rng() % 50) - (rng() % 8 == 0 ? 50 : 0);
    const int cy = static_cast<int>(rng() % 16) - (rng() % 8 == 0 ? 16 : 0);
    const int sx = static_cast<int>(rng() % (sw + 3)) - 3, sy = static_cast<int>(rng() % (sh + 3)) - 3;
    const DWORD rop = rng() % 4 == 0 ? (static_cast<DWORD>(rng() % 256) << 16) : kRops[rng() % std::size(kRops)];
    const int op = static_cast<int>(rng() % 8);
    const int heightDivisor = 1 + static_cast<int>(rng() % 4);
    const LOGBRUSH penBrush{BS_SOLID, randomColour(rng), 0};
    const DWORD caps[] = {PS_ENDCAP_ROUND, PS_ENDCAP_SQUARE, PS_ENDCAP_FLAT};
    HPEN pen =
        rng() % 3 == 0
            ? ExtCreatePen(PS_GEOMETRIC | PS_SOLID | caps[rng() % 3], 1 + rng() % 6, &penBrush, 0, nullptr)
            : CreatePen(rng() % 4 == 0 ? PS_INSIDEFRAME : PS_SOLID, static_cast<int>(rng() % 7), randomColour(rng));
    HGDIOBJ oldPen = SelectObject(dst.dc, pen);
    SetROP2(dst.dc, rng() % 3 == 0 ? R2_XORPEN : R2_COPYPEN);
    const int ex = rng() % 2 ? x + cx : x;
    const POINT lineEnd{ex, ex == x ? y + cy : (rng() % 2 ? y : y + cy)};
    auto draw = [&] {
      switch (op) {
        case 0:
          return BitBlt(dst.dc, x, y, cx, cy, src.dc, sx, sy, rop);
        case 1:  // the same extents: no scaling, the row path applies
          return StretchBlt(dst.dc, x, y, cx, cy, src.dc, sx, sy, cx, cy, rop);
        case 7:  // taller than the source, as wide: the row path repeats source rows
          return StretchBlt(dst.dc, x, y, cx, cy, src.dc, sx, sy, cx, cy / heightDivisor, rop);
        case 2:  // onto its own bitmap: the pixel path, whatever the switch
          return BitBlt(dst.dc, x, y, cx, cy, dst.dc, sx, sy, rop);
        case 3: {
          const RECT r{x, y, x + cx, y + cy};
          return FillRect(dst.dc, &r, brush) != 0 ? TRUE : FALSE;
        }
        case 4:
          return PatBlt(dst.dc, x, y, cx, cy, rop);
        case 5:  // the pen's border and the brush inside
          return Rectangle(dst.dc, x, y, x + cx, y + cy);
        default:  // a line, level or upright half the time, with a pen of any end cap
          MoveToEx(dst.dc, x, y, nullptr);
          return LineTo(dst.dc, lineEnd.x, lineEnd.y);
      }
    };
    SCOPED_TRACE(testing::Message() << "round " << round << " op " << op << " rop " << std::hex << rop << std::dec
                                    << " dst " << df.bpp << (df.dib ? " DIB" : " DDB") << " src " << sf.bpp
                                    << (sf.dib ? " DIB" : " DDB") << " at " << x << "," << y << " " << cx << "x" << cy
                                    << " from " << sx << "," << sy);
    const std::vector<BYTE> before = bytesOf(dst.bitmap);
    ZunGdiUseRowPaths(TRUE);
    const BOOL rowResult = draw();
    const std::vector<BYTE> byRows = bytesOf(dst.bitmap);
    SetBitmapBits(dst.bitmap, static_cast<DWORD>(before.size()), before.data());
    ZunGdiUseRowPaths(FALSE);
    const BOOL pixelResult = draw();
    const std::vector<BYTE> byPixels = bytesOf(dst.bitmap);
    ZunGdiUseRowPaths(TRUE);
    EXPECT_EQ(rowResult, pixelResult);
    ASSERT_EQ(byRows, byPixels);
    compared += byRows != before;
    SelectObject(dst.dc, oldBrush);
    SelectObject(dst.dc, oldPen);
    DeleteObject(pen);
    DeleteObject(brush);
    if (pattern) DeleteObject(pattern);
  }
  // Most cases change some pixels, so the comparison is not of untouched bitmaps.
  EXPECT_GT(compared, 400);
}

// A monochrome source whose rows repeat (the bands of a barcode, text with
// upright strokes) onto 32 bits: a row equal to the one before it is copied
// from the pixels that row wrote, which is what the pixel rules draw, also
// where the clip cuts rows differently or the columns read differ by a few.
TEST(RowPaths, RepeatedMonochromeRowsDrawWhatThePixelRulesDraw) {
  std::mt19937 rng(20261228);
  for (int round = 0; round < 300; ++round) {
    const int w = 1 + static_cast<int>(rng() % 70), h = 1 + static_cast<int>(rng() % 12);
    BitmapDc dst(makeBitmap(Format{32, rng() % 2 == 0, false}, w, h, rng));
    HBITMAP mono = CreateBitmap(w, h, 1, 1, nullptr);
    BITMAP b{};
    GetObjectA(mono, sizeof(b), &b);
    // Two row patterns, each row one of them; now and then a bit past the
    // copied columns differs, which the copy must not mind.
    std::vector<BYTE> patterns(static_cast<size_t>(b.bmWidthBytes) * 2);
    for (BYTE& x : patterns) x = static_cast<BYTE>(rng());
    std::vector<BYTE> bits(static_cast<size_t>(b.bmWidthBytes) * h);
    for (int y = 0; y < h; ++y) {
      std::copy_n(patterns.begin() + (rng() % 3 == 0) * b.bmWidthBytes, b.bmWidthBytes,
                  bits.begin() + static_cast<std::ptrdiff_t>(y) * b.bmWidthBytes);
      if (rng() % 4 == 0) bits[static_cast<size_t>(y) * b.bmWidthBytes] ^= 0x80;
    }
    SetBitmapBits(mono, static_cast<DWORD>(bits.size()), bits.data());
    BitmapDc src(mono);
    SetTextColor(dst.dc, randomColour(rng));
    SetBkColor(dst.dc, randomColour(rng));
    randomClip(dst.dc, rng, w, h);
    const int x = static_cast<int>(rng() % 5) - 2, sx = static_cast<int>(rng() % 3);
    auto draw = [&] { return BitBlt(dst.dc, x, 0, w, h, src.dc, sx, 0, SRCCOPY); };
    SCOPED_TRACE(testing::Message() << "round " << round << " " << w << "x" << h << " at " << x << " from " << sx);
    const std::vector<BYTE> before = bytesOf(dst.bitmap);
    ZunGdiUseRowPaths(TRUE);
    draw();
    const std::vector<BYTE> byRows = bytesOf(dst.bitmap);
    SetBitmapBits(dst.bitmap, static_cast<DWORD>(before.size()), before.data());
    ZunGdiUseRowPaths(FALSE);
    draw();
    const std::vector<BYTE> byPixels = bytesOf(dst.bitmap);
    ZunGdiUseRowPaths(TRUE);
    ASSERT_EQ(byRows, byPixels);
  }
}
