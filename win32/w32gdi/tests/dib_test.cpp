// Device-independent bitmaps in and out of bitmaps and DCs, and PNG output.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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
