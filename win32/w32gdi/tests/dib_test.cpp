// Device-independent bitmaps in and out of bitmaps and DCs, and PNG output.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "gdi_fixture.h"

using namespace gdi_test;

namespace {

struct DibInfo {
  BITMAPINFOHEADER header;
  RGBQUAD colours[256];
};

DibInfo describe(int w, int h, int bpp) {
  DibInfo info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = w;
  info.header.biHeight = h;
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(bpp);
  return info;
}

COLORREF patternColour(int x, int y) { return (x + 2 * y) % 3 == 0 ? kRed : (x + y) % 2 ? kBlue : kWhite; }

}  // namespace

// A drawing read out with GetDIBits in each depth and layout and put back
// with SetDIBitsToDevice and StretchDIBits gives the same pixels (the three
// colours are in every default colour table; 1 bit keeps black and white).
TEST(Dibs, RoundTripInEveryDepthAndLayout) {
  const int w = 13, h = 7;
  for (int bpp : {1, 4, 8, 24, 32})
    for (int sign : {1, -1}) {
      SCOPED_TRACE(testing::Message() << bpp << " bits, height sign " << sign);
      Canvas src(w, h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          SetPixel(src.dc, x, y, bpp == 1 && patternColour(x, y) != kWhite ? kBlack : patternColour(x, y));
      DibInfo info = describe(w, sign * h, bpp);
      const int stride = (w * bpp + 31) / 32 * 4;
      std::vector<BYTE> bits(static_cast<size_t>(stride) * h);
      SelectObject(src.dc, src.oldBitmap);
      ASSERT_EQ(GetDIBits(src.dc, src.bitmap, 0, h, bits.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS),
                h);
      SelectObject(src.dc, src.bitmap);
      EXPECT_EQ(info.header.biSizeImage, DWORD(stride * h));
      Canvas a(w, h), b(w, h);
      EXPECT_EQ(SetDIBitsToDevice(a.dc, 0, 0, w, h, 0, 0, 0, h, bits.data(), reinterpret_cast<BITMAPINFO*>(&info),
                                  DIB_RGB_COLORS),
                h);
      EXPECT_EQ(StretchDIBits(b.dc, 0, 0, w, h, 0, 0, w, h, bits.data(), reinterpret_cast<BITMAPINFO*>(&info),
                              DIB_RGB_COLORS, SRCCOPY),
                h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          ASSERT_EQ(a.at(x, y), src.at(x, y)) << x << "," << y;
          ASSERT_EQ(b.at(x, y), src.at(x, y)) << x << "," << y;
        }
    }
}

TEST(Dibs, PartialScansAndSourceRectanglesOfBottomUpDibs) {
  // A 24-bit bottom-up DIB, 2 x 4: scan 0 (the bottom row) red, the rest blue.
  DibInfo info = describe(2, 4, 24);
  std::vector<BYTE> bits(8 * 4, 0);
  for (int x = 0; x < 2; ++x) bits[x * 3 + 2] = 255;
  for (int s = 1; s < 4; ++s)
    for (int x = 0; x < 2; ++x) bits[s * 8 + x * 3] = 255;
  Canvas c(2, 4);
  // Only scans 0 and 1 given: they land on the bottom two rows.
  SetDIBitsToDevice(c.dc, 0, 0, 2, 4, 0, 0, 0, 2, bits.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  EXPECT_EQ(c.at(0, 3), kRed);
  EXPECT_EQ(c.at(0, 2), kBlue);
  EXPECT_EQ(c.at(0, 1), kWhite);
  // StretchDIBits counts its source rectangle from the bottom too: (0,0,2,1) is the red row.
  Canvas d(4, 2);
  StretchDIBits(d.dc, 0, 0, 4, 2, 0, 0, 2, 1, bits.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                SRCCOPY);
  EXPECT_EQ(d.count(kRed), 8);
}

TEST(Dibs, DescribeAndRejectUnreadableFormats) {
  HBITMAP bm = CreateBitmap(9, 5, 1, 1, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  DibInfo info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  ASSERT_NE(GetDIBits(dc, bm, 0, 5, nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS), 0);
  EXPECT_EQ(info.header.biWidth, 9);
  EXPECT_EQ(info.header.biHeight, 5);
  EXPECT_EQ(info.header.biBitCount, 1);
  DibInfo rle = describe(4, 4, 8);
  rle.header.biCompression = BI_RLE8;
  void* bits = nullptr;
  EXPECT_EQ(CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&rle), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
  DibInfo huge = describe(1 << 20, 1 << 20, 32);
  EXPECT_EQ(CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&huge), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  DibInfo ok = describe(4, -4, 8);
  ok.header.biClrUsed = 2;
  ok.colours[1] = RGBQUAD{0, 0, 255, 0};  // red
  HBITMAP dib = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&ok), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  static_cast<BYTE*>(bits)[1] = 1;  // top row, x = 1
  HGDIOBJ old = SelectObject(dc, dib);
  EXPECT_EQ(GetPixel(dc, 1, 0), kRed);
  EXPECT_EQ(GetPixel(dc, 0, 0), kBlack);
  DIBSECTION ds{};
  EXPECT_EQ(GetObjectA(dib, sizeof(ds), &ds), int(sizeof(ds)));
  EXPECT_EQ(ds.dsBm.bmBits, bits);
  EXPECT_EQ(ds.dsBmih.biHeight, -4);
  SelectObject(dc, old);
  DeleteObject(dib);
  DeleteObject(bm);
  DeleteDC(dc);
}

// Run-length coded and 16-bit DIBs, hand-coded as the BMP format lays them
// out, reach the device through both transfers with the pixels Windows
// gives: runs, literals with their padding, moves (skipped pixels keep
// index 0), data that ends early; 5-5-5 and 5-6-5 pixels widened to 8 bits by
// repeating their top bits. Layouts Windows refuses are refused.
TEST(Dibs, RunLengthCodedAndSixteenBitSources) {
  // Indexes: K black, R red, B blue, W white; pixels top row first.
  const std::map<char, COLORREF> named = {{'K', kBlack}, {'R', kRed}, {'B', kBlue}, {'W', kWhite}};
  const COLORREF teal = RGB(0, 132, 132), teal565 = RGB(0, 130, 132), green = RGB(0, 255, 0);
  const struct Case {
    const char* what;
    int width, height, bpp;
    DWORD compression;
    std::vector<DWORD> masks;
    std::vector<BYTE> data;
    std::vector<std::string> rows;  // by index name, or
    std::vector<COLORREF> colours;  // by colour, top row first
  } cases[] = {
      {"rle8 runs, literal, move",
       4,
       3,
       8,
       BI_RLE8,
       {},
       {3, 1, 1, 2, 0, 0, /**/ 0, 3, 2, 1, 3, 0, 1, 1, 0, 0, /**/ 0, 2, 1, 0, 2, 2, 0, 1},
       {"KBBK", "BRWR", "RRRB"},
       {}},
      {"rle4 runs of two indexes, literal",
       5,
       2,
       4,
       BI_RLE4,
       {},
       {5, 0x12, 0, 0, /**/ 0, 3, 0x23, 0x10, 2, 0x33, 0, 1},
       {"BWRWW", "RBRBR"},
       {}},
      {"rle8 cut short", 3, 2, 8, BI_RLE8, {}, {2, 1, 0, 3, 2}, {"KKK", "RRK"}, {}},
      {"rle8 move below the bitmap", 2, 2, 8, BI_RLE8, {}, {1, 3, 0, 2, 0, 9, 1, 1}, {"KK", "WK"}, {}},
      {"16 bits 5-5-5", 2, 1, 16, BI_RGB, {}, {0x00, 0x7C, 0x10, 0x02, 0, 0}, {}, {kRed, teal}},
      {"16 bits 5-6-5",
       2,
       1,
       16,
       BI_BITFIELDS,
       {0xF800, 0x07E0, 0x001F},
       {0x00, 0xF8, 0x10, 0x04, 0, 0},
       {},
       {kRed, teal565}},
      {"16 bits top-down", 1, -2, 16, BI_RGB, {}, {0x1F, 0, 0, 0, 0xE0, 0x03, 0, 0}, {}, {kBlue, green}},
      {"refused: rle8 of 4 bits", 2, 1, 4, BI_RLE8, {}, {2, 1, 0, 1}, {}, {}},
      {"refused: rle4 top-down", 2, -1, 4, BI_RLE4, {}, {2, 0x11, 0, 1}, {}, {}},
      {"refused: overlapping masks", 1, 1, 16, BI_BITFIELDS, {0xF800, 0x0FE0, 0x001F}, {0, 0, 0, 0}, {}, {}},
      {"refused: split mask", 1, 1, 16, BI_BITFIELDS, {0xF100, 0x07E0, 0x001F}, {0, 0, 0, 0}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    struct {
      BITMAPINFOHEADER header;
      DWORD table[256];
    } info{};
    info.header = describe(c.width, c.height, c.bpp).header;
    info.header.biCompression = c.compression;
    info.header.biSizeImage = DWORD(c.data.size());
    if (!c.masks.empty()) {
      std::copy(c.masks.begin(), c.masks.end(), info.table);
    } else if (c.bpp <= 8) {
      info.header.biClrUsed = 4;
      const DWORD table[] = {0x000000, 0xFF0000, 0x0000FF, 0xFFFFFF};  // K R B W
      std::copy(std::begin(table), std::end(table), info.table);
    }
    const auto* bmi = reinterpret_cast<const BITMAPINFO*>(&info);
    const int w = c.width, h = std::abs(c.height);
    Canvas a(w, h), b(w, h);
    const int setLines = SetDIBitsToDevice(a.dc, 0, 0, w, h, 0, 0, 0, h, c.data.data(), bmi, DIB_RGB_COLORS);
    const int stretched = StretchDIBits(b.dc, 0, 0, w, h, 0, 0, w, h, c.data.data(), bmi, DIB_RGB_COLORS, SRCCOPY);
    if (c.rows.empty() && c.colours.empty()) {
      EXPECT_EQ(setLines, 0);
      EXPECT_EQ(stretched, 0);
      continue;
    }
    EXPECT_EQ(setLines, h);
    EXPECT_EQ(stretched, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const COLORREF want = c.rows.empty() ? c.colours[size_t(y * w + x)] : named.at(c.rows[size_t(y)][size_t(x)]);
        EXPECT_EQ(a.at(x, y), want) << "SetDIBitsToDevice " << x << "," << y;
        EXPECT_EQ(b.at(x, y), want) << "StretchDIBits " << x << "," << y;
      }
  }
}

TEST(Png, PngcheckAcceptsTheOutput) {
  Canvas c(37, 11);
  SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
  Ellipse(c.dc, 2, 2, 30, 10);
  const std::string path = std::string(ZUN_TEST_OUT_DIR) + "/w32gdi_png_" + std::to_string(getpid()) + ".png";
  ASSERT_TRUE(ZunGdiSaveBitmapPng(c.bitmap, path.c_str()));
  const std::string command = "pngcheck -q " + path + " > /dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_TRUE(ZunGdiSaveBitmapPng(c.dc, path.c_str()));
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::remove(path.c_str());
  EXPECT_FALSE(ZunGdiSaveBitmapPng(c.bitmap, "/nonexistent-folder/x.png"));
}
