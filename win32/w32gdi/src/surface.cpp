// The raster surface: pixel access in Windows bitmap layouts, colour tables
// and the nearest-colour rule.
#include <climits>

#include "gdi_internal.h"

namespace zun::gdi {

// Reads and writes single pixels of a bitmap held as packed rows, and translates between those raw
// values and COLORREF. A value is a colour table index up to 8 bits a pixel and 0xRRGGBB from 24
// bits on, so copying between surfaces goes through toColor() of the source and fromColor() of the
// destination. New surfaces start zeroed, with a table for their depth. Coordinates must already
// lie within the surface.
std::uint32_t Surface::get(int x, int y) const {
  const std::uint8_t* r = row(y);
  switch (bpp) {
    case 1:
      return (r[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4:
      return (x & 1) ? (r[x >> 1] & 0x0Fu) : (r[x >> 1] >> 4);
    case 8:
      return r[x];
    case 24: {
      const std::uint8_t* p = r + x * 3;
      return p[0] | (p[1] << 8) | (p[2] << 16);
    }
    default: {
      const std::uint8_t* p = r + x * 4;
      return p[0] | (p[1] << 8) | (p[2] << 16);
    }
  }
}

void Surface::set(int x, int y, std::uint32_t v) {
  std::uint8_t* r = row(y);
  switch (bpp) {
    case 1: {
      // The leftmost pixel is the top bit: x = 10 lies in byte 1 under mask 0x20. The other seven
      // pixels of the byte keep their values.
      const std::uint8_t bit = static_cast<std::uint8_t>(0x80u >> (x & 7));
      r[x >> 3] = (v & 1u) ? (r[x >> 3] | bit) : (r[x >> 3] & ~bit);
      break;
    }
    case 4: {
      std::uint8_t& b = r[x >> 1];
      b = (x & 1) ? ((b & 0xF0) | (v & 0x0F)) : ((b & 0x0F) | ((v & 0x0F) << 4));
      break;
    }
    case 8:
      r[x] = static_cast<std::uint8_t>(v);
      break;
    case 24: {
      std::uint8_t* p = r + x * 3;
      p[0] = v & 0xFF;
      p[1] = (v >> 8) & 0xFF;
      p[2] = (v >> 16) & 0xFF;
      break;
    }
    default: {
      std::uint8_t* p = r + x * 4;
      p[0] = v & 0xFF;
      p[1] = (v >> 8) & 0xFF;
      p[2] = (v >> 16) & 0xFF;
      p[3] = 0;
      break;
    }
  }
}

COLORREF Surface::toColor(std::uint32_t v) const {
  if (bpp >= 24) return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  // An index past the table, or any index with an empty table, reads as black.
  if (v >= palette.size()) return RGB(0, 0, 0);
  const RGBQUAD& q = palette[v];
  return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

std::uint32_t Surface::fromColor(COLORREF c) const {
  if (bpp >= 24) return rgbValue(c);
  // Nearest entry of the colour table; the first of equally near ones.
  std::uint32_t best = 0;
  long bestDistance = LONG_MAX;
  for (std::uint32_t i = 0; i < palette.size(); ++i) {
    const long dr = long(palette[i].rgbRed) - GetRValue(c);
    const long dg = long(palette[i].rgbGreen) - GetGValue(c);
    const long db = long(palette[i].rgbBlue) - GetBValue(c);
    const long d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
      // An exact match ends the search, as no later entry can be nearer.
      if (d == 0) break;
    }
  }
  return best;
}

std::vector<RGBQUAD> defaultPalette(int bpp) {
  auto q = [](int r, int g, int b) {
    return RGBQUAD{static_cast<BYTE>(b), static_cast<BYTE>(g), static_cast<BYTE>(r), 0};
  };
  if (bpp == 1) return {q(0, 0, 0), q(255, 255, 255)};
  // The 16 colours of the standard VGA palette, black first and white last.
  std::vector<RGBQUAD> vga = {q(0, 0, 0),       q(128, 0, 0),   q(0, 128, 0),   q(128, 128, 0),
                              q(0, 0, 128),     q(128, 0, 128), q(0, 128, 128), q(192, 192, 192),
                              q(128, 128, 128), q(255, 0, 0),   q(0, 255, 0),   q(255, 255, 0),
                              q(0, 0, 255),     q(255, 0, 255), q(0, 255, 255), q(255, 255, 255)};
  if (bpp == 4) return vga;
  if (bpp != 8) return {};
  // 8 bits: the first 8 VGA colours, a 6x6x6 colour cube, a grey ramp, the
  // last 8 VGA colours, so that index 255 is white like the other tables.
  std::vector<RGBQUAD> p(vga.begin(), vga.begin() + 8);
  // Blue runs fastest, so a cube colour sits at 8 + 36r + 6g + b.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) p.push_back(q(r * 51, g * 51, b * 51));
  while (p.size() < 248) {
    // The ramp fills entries 224 to 247: 224 gives 0, 225 gives 11 and 247 gives 255.
    const int level = static_cast<int>((p.size() - 224) * 255 / 23);
    p.push_back(q(level, level, level));
  }
  p.insert(p.end(), vga.begin() + 8, vga.end());
  return p;
}

std::shared_ptr<Surface> makeSurface(int width, int height, int bpp, int rowAlign) {
  auto s = std::make_shared<Surface>();
  s->width = width;
  s->height = height;
  s->bpp = bpp;
  const int rowBits = width * bpp;
  const int alignBits = rowAlign * 8;
  // Rounds the row up to whole alignment units: 10 pixels of 24 bits with rowAlign 4 are 240 bits,
  // 8 units, 32 bytes.
  s->stride = (rowBits + alignBits - 1) / alignBits * rowAlign;
  s->own.assign(static_cast<size_t>(s->stride) * height, 0);
  // Points into own, which must not be reallocated while bits is in use.
  s->bits = s->own.data();
  s->palette = defaultPalette(bpp);
  return s;
}

}  // namespace zun::gdi
