// What the vector devices share: raster operations split into a constant and
// a destination mask, brushes as colours, and source pixels of block
// transfers read with GDI's colour rules.
#include <algorithm>

#include "vector_device.h"

namespace zun::gdi {

namespace {

constexpr std::uint32_t kAllBits = 0xFFFFFF;

// A 32-bit surface of one pixel: its pixel values are 0x00RRGGBB colours.
const Surface& colourSurface() {
  static const std::shared_ptr<Surface> s = makeSurface(1, 1, 32, 4);
  return *s;
}

RopSplit splitOf(std::uint32_t f0, std::uint32_t f1) { return RopSplit{(f0 ^ f1) & kAllBits, f0 & kAllBits}; }

}  // namespace

RopSplit splitRop2(int rop2, std::uint32_t pen) {
  return splitOf(applyRop2(rop2, pen, 0, kAllBits), applyRop2(rop2, pen, kAllBits, kAllBits));
}

RopSplit splitRop3(std::uint8_t code, std::uint32_t pat, std::uint32_t src) {
  return splitOf(applyRop3(code, pat, src, 0, kAllBits), applyRop3(code, pat, src, kAllBits, kAllBits));
}

RealBrush realizeColourBrush(const DcState& s, const BrushObject* brush) {
  return realizeBrush(s, brush, colourSurface());
}

BlitImage prepareBlitImage(const DcState& dst, int dx, int dy, int dw, int dh, const Surface* src, int sx, int sy,
                           int sw, int sh, DWORD rop) {
  BlitImage image;
  image.rop = rop;
  const auto [flipX, flipY] = normaliseBlitExtents(dx, dy, dw, dh, sx, sy, sw, sh);
  image.dst = RECT{dx, dy, dx + dw, dy + dh};
  if (!src || sw == 0 || sh == 0) {
    image.width = dw;
    image.height = dh;
    return image;
  }
  image.hasSource = true;
  image.width = sw;
  image.height = sh;
  image.pixels.assign(static_cast<size_t>(sw) * sh, 0);
  const COLORREF zero = dst.textColor, one = dst.bkColor;
  // A source row read at once; a value like the one before it (most of a
  // picture) takes that one's colour.
  std::vector<std::uint32_t> row(static_cast<size_t>(src->width));
  std::uint32_t lastValue = 0, lastPixel = 0;
  bool known = false;
  for (int y = 0; y < sh; ++y) {
    const int py = sy + (flipY ? sh - 1 - y : y);
    if (py < 0 || py >= src->height) continue;
    if (src->width > 0) src->readRow(py, 0, src->width, row.data());
    for (int x = 0; x < sw; ++x) {
      const int px = sx + (flipX ? sw - 1 - x : x);
      if (px < 0 || px >= src->width) continue;
      const std::uint32_t v = row[static_cast<size_t>(px)];
      if (!known || v != lastValue) {
        const COLORREF c = src->monoDdb ? (v ? one : zero) : src->toColor(v);
        lastValue = v;
        lastPixel = 0xFF000000u | rgbValue(c);
        known = true;
      }
      image.pixels[static_cast<size_t>(y) * sw + x] = lastPixel;
    }
  }
  return image;
}

}  // namespace zun::gdi
