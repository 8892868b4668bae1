// LoadBitmapA of the bitmap resources of this test program: packed DIBs of
// 1 and 24 bits, and one whose rows are cut short.
#include <cstring>
#include <vector>

#include "gdi_fixture.h"

using namespace gdi_test;

namespace {

struct Packed {
  BITMAPINFOHEADER header;
  RGBQUAD colours[2];
  BYTE rows[3][4];
};

// 10x3, bottom-up, with an inverted colour table (0 white, 1 black): the
// top row is 1010101010, the middle all 0, the bottom all 1.
const Packed kMono = {
    {sizeof(BITMAPINFOHEADER), 10, 3, 1, 1, BI_RGB, 0, 0, 0, 2, 0},
    {{255, 255, 255, 0}, {0, 0, 0, 0}},
    {{0xFF, 0xC0, 0, 0}, {0, 0, 0, 0}, {0xAA, 0x80, 0, 0}},
};

struct Packed24 {
  BITMAPINFOHEADER header;
  BYTE rows[2][8];
};
// 2x2, top-down: red, green / blue, grey (B, G, R order).
const Packed24 kColour = {
    {sizeof(BITMAPINFOHEADER), 2, -2, 1, 24, BI_RGB, 0, 0, 0, 0, 0},
    {{0, 0, 255, 0, 255, 0, 0, 0}, {255, 0, 0, 128, 128, 128, 0, 0}},
};

const ZunDataResource kResources[] = {
    {RT_BITMAP, MAKEINTRESOURCE(1), 1041, &kMono, sizeof kMono},
    {RT_BITMAP, "COLOUR", 1041, &kColour, sizeof kColour},
    {RT_BITMAP, MAKEINTRESOURCE(3), 1041, &kMono, sizeof kMono - 4},
};

}  // namespace

ZUN_MODULE_RESOURCES(nullptr, 0, kResources, 3);

TEST(LoadBitmap, PackedDibResourcesBecomeBitmaps) {
  HINSTANCE self = GetModuleHandleA(nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP mono = LoadBitmapA(self, MAKEINTRESOURCE(1));
  ASSERT_NE(mono, nullptr);
  BITMAP info{};
  ASSERT_EQ(GetObjectA(mono, sizeof(info), &info), int(sizeof(info)));
  EXPECT_EQ(info.bmWidth, 10);
  EXPECT_EQ(info.bmHeight, 3);
  EXPECT_EQ(info.bmBitsPixel, 1);
  HGDIOBJ old = SelectObject(dc, mono);
  for (int x = 0; x < 10; ++x) {
    EXPECT_EQ(GetPixel(dc, x, 0), x % 2 ? kWhite : kBlack) << x;
    EXPECT_EQ(GetPixel(dc, x, 1), kWhite) << x;
    EXPECT_EQ(GetPixel(dc, x, 2), kBlack) << x;
  }
  HBITMAP colour = LoadBitmapA(self, "COLOUR");
  ASSERT_NE(colour, nullptr);
  SelectObject(dc, colour);
  EXPECT_EQ(GetPixel(dc, 0, 0), kRed);
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(dc, 0, 1), kBlue);
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(128, 128, 128));
  SelectObject(dc, old);
  DeleteObject(mono);
  DeleteObject(colour);
  DeleteDC(dc);

  SetLastError(0);
  EXPECT_EQ(LoadBitmapA(self, MAKEINTRESOURCE(3)), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
  EXPECT_EQ(LoadBitmapA(self, MAKEINTRESOURCE(9)), nullptr);
  EXPECT_NE(GetLastError(), DWORD(0));
}
