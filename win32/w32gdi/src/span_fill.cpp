// Filling a run of pixels of one row with one value: the common case of
// solid brushes and pens in the copy mode, written a row at a time instead of
// pixel by pixel.
#include <algorithm>
#include <cstring>

#include "gdi_internal.h"

namespace zun::gdi {

void Surface::fillSpan(int y, int x0, int x1, std::uint32_t value) {
  if (x1 <= x0) return;
  std::uint8_t* r = row(y);
  switch (bpp) {
    case 8:
      std::memset(r + x0, static_cast<int>(value & 0xFFu), static_cast<size_t>(x1 - x0));
      return;
    case 32: {
      // Blue, green, red and a zero fourth byte, as set() writes them.
      const std::uint32_t pixel = (value & 0xFFu) | (value & 0xFF00u) | (value & 0xFF0000u);
      std::uint8_t bytes[4] = {static_cast<std::uint8_t>(pixel), static_cast<std::uint8_t>(pixel >> 8),
                               static_cast<std::uint8_t>(pixel >> 16), 0};
      std::uint8_t* p = r + static_cast<std::ptrdiff_t>(x0) * 4;
      for (int x = x0; x < x1; ++x, p += 4) std::memcpy(p, bytes, 4);
      return;
    }
    default:
      for (int x = x0; x < x1; ++x) set(x, y, value);
      return;
  }
}

bool RealBrush::solidRow(int y, std::uint32_t& v) const {
  const int base = ((y - origin.y) % 8 + 8) % 8 * 8;
  v = value[base];
  for (int i = base; i < base + 8; ++i)
    if (!paint[i] || value[i] != v) return false;
  return true;
}

}  // namespace zun::gdi
