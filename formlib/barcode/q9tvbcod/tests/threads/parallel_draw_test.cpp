// Two threads draw symbols at once on DCs in scaled mapping modes of their
// own: each keeps its own extents and origins and gets the symbol a lone
// thread draws.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "q9tvbcod/q9tvbcod.h"
#include "w32gdi/resolution.h"

namespace {

struct ScaledCanvas {
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
  explicit ScaledCanvas(int scale) {
    dc = CreateCompatibleDC(nullptr);
    ZunGdiSetDeviceResolution(dc, 600, 600);
    bitmap = CreateBitmap(1200, 400, 1, 32, nullptr);
    old = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, 1200, 400, WHITENESS);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 100 * scale, 100 * scale, nullptr);
    SetViewportExtEx(dc, 100, 100, nullptr);
  }
  ~ScaledCanvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  std::vector<std::uint8_t> pixels() const {
    std::vector<std::uint8_t> out(1200 * 400 * 4);
    GetBitmapBits(bitmap, static_cast<LONG>(out.size()), out.data());
    return out;
  }
};

// Draws the symbol rounds times; false when a call fails or the DC's
// extents change.
bool drawRounds(ScaledCanvas& c, int scale, int rounds) {
  for (int i = 0; i < rounds; ++i) {
    RECT r{50 * scale, 50 * scale, 1150 * scale, 350 * scale};
    short error = 0;
    BarCodeParam p{};
    p.dwFlags = BCF_BRUSH;
    if (!FBarCodeDraw(c.dc, &r, BCT_CODE128, "Zun-1234567abc", &p, &error)) return false;
    SIZE window{};
    GetWindowExtEx(c.dc, &window);
    if (window.cx != 100 * scale || GetMapMode(c.dc) != MM_ANISOTROPIC) return false;
  }
  return true;
}

TEST(ParallelDraw, EachThreadKeepsItsOwnExtents) {
  ScaledCanvas lone2(2), lone3(3);
  ASSERT_TRUE(drawRounds(lone2, 2, 1));
  ASSERT_TRUE(drawRounds(lone3, 3, 1));
  ScaledCanvas a(2), b(3);
  bool okA = false, okB = false;
  std::thread ta([&] { okA = drawRounds(a, 2, 15); });
  std::thread tb([&] { okB = drawRounds(b, 3, 15); });
  ta.join();
  tb.join();
  EXPECT_TRUE(okA);
  EXPECT_TRUE(okB);
  EXPECT_TRUE(a.pixels() == lone2.pixels());
  EXPECT_TRUE(b.pixels() == lone3.pixels());
}

}  // namespace
