// Filling a run of pixels of one row with one value: the common case of
// solid brushes and pens in the copy mode, written a row at a time instead of
// pixel by pixel.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "gdi_internal.h"

namespace zun::gdi {

namespace {

// Spans up to this many pixels are written pixel by pixel: shorter than the
// calls that the doubling copy makes.
constexpr size_t kShortSpan = 16;

// The first unit bytes at p are one pixel; repeats them up to total bytes,
// doubling the written part with each copy.
void repeatPixel(std::uint8_t* p, size_t unit, size_t total) {
  for (size_t done = unit; done < total;) {
    const size_t n = std::min(done, total - done);
    std::memcpy(p + done, p, n);
    done += n;
  }
}

// Writes n 32-bit pixels: through the C library's wide-character fill, a
// store-only loop, where the row is aligned for it; else by doubling copies.
void fillWords(std::uint8_t* p, std::uint32_t pixel, size_t n) {
  static_assert(sizeof(wchar_t) == 4, "a wide character holds one 32-bit pixel");
  if (reinterpret_cast<std::uintptr_t>(p) % alignof(wchar_t) == 0) {
    std::wmemset(reinterpret_cast<wchar_t*>(p), static_cast<wchar_t>(pixel), n);
    return;
  }
  std::memcpy(p, &pixel, 4);
  repeatPixel(p, 4, n * 4);
}

// Sets bits x0 to x1 - 1 of a 1-bit row: whole bytes at once, the edges bit
// by bit.
void fillBits(std::uint8_t* r, int x0, int x1, bool on) {
  auto setBit = [&](int x) {
    const std::uint8_t bit = static_cast<std::uint8_t>(0x80u >> (x & 7));
    r[x >> 3] = on ? (r[x >> 3] | bit) : (r[x >> 3] & ~bit);
  };
  int x = x0;
  for (; x < x1 && (x & 7); ++x) setBit(x);
  const int whole = (x1 - x) / 8;
  if (whole > 0) {
    std::memset(r + (x >> 3), on ? 0xFF : 0x00, static_cast<size_t>(whole));
    x += whole * 8;
  }
  for (; x < x1; ++x) setBit(x);
}

}  // namespace

void Surface::fillSpan(int y, int x0, int x1, std::uint32_t value) {
  if (x1 <= x0) return;
  std::uint8_t* r = row(y);
  const size_t n = static_cast<size_t>(x1 - x0);
  if (!rowPaths()) {
    for (int x = x0; x < x1; ++x) set(x, y, value);
    return;
  }
  switch (bpp) {
    case 1:
      fillBits(r, x0, x1, value & 1u);
      return;
    case 8:
      std::memset(r + x0, static_cast<int>(value & 0xFFu), n);
      return;
    case 24: {
      std::uint8_t* p = r + static_cast<std::ptrdiff_t>(x0) * 3;
      p[0] = value & 0xFF;
      p[1] = (value >> 8) & 0xFF;
      p[2] = (value >> 16) & 0xFF;
      repeatPixel(p, 3, n * 3);
      return;
    }
    case 32: {
      // Blue, green, red and a zero fourth byte, as set() writes them.
      const std::uint32_t pixel = value & 0xFFFFFFu;
      std::uint8_t* p = r + static_cast<std::ptrdiff_t>(x0) * 4;
      if (n <= kShortSpan) {
        for (size_t i = 0; i < n; ++i) std::memcpy(p + 4 * i, &pixel, 4);
        return;
      }
      fillWords(p, pixel, n);
      return;
    }
    default:
      for (int x = x0; x < x1; ++x) set(x, y, value);
      return;
  }
}

void Surface::fillRect(const RECT& r, std::uint32_t value) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  fillSpan(r.top, r.left, r.right, value);
  if (!rowPaths() || (bpp != 8 && bpp != 24 && bpp != 32)) {
    for (int y = r.top + 1; y < r.bottom; ++y) fillSpan(y, r.left, r.right, value);
    return;
  }
  if (bpp == 32) {  // stores only: each row filled as the first, stepping through the rows
    const std::uint32_t pixel = value & 0xFFFFFFu;
    const size_t n = static_cast<size_t>(r.right - r.left);
    if (r.left == 0 && r.right == width && stride == width * 4 && r.bottom - r.top > 1) {
      // Whole rows without padding lie end to end: the rows after the first
      // are one fill of the block, which the C library writes without
      // reading it first when it is large.
      const int lowest = bottomUp ? r.bottom - 1 : r.top + 1;
      fillWords(row(lowest), pixel, n * static_cast<size_t>(r.bottom - r.top - 1));
      return;
    }
    const std::ptrdiff_t step = bottomUp ? -static_cast<std::ptrdiff_t>(stride) : stride;
    std::uint8_t* p = row(r.top) + static_cast<std::ptrdiff_t>(r.left) * 4;
    for (int y = r.top + 1; y < r.bottom; ++y) {
      p += step;
      if (n <= kShortSpan)
        for (size_t i = 0; i < n; ++i) std::memcpy(p + 4 * i, &pixel, 4);
      else
        fillWords(p, pixel, n);
    }
    return;
  }
  // Whole bytes a pixel: the first row, copied onto the others.
  const int bytes = bpp / 8;
  const size_t size = static_cast<size_t>(r.right - r.left) * bytes;
  const std::uint8_t* first = row(r.top) + static_cast<std::ptrdiff_t>(r.left) * bytes;
  for (int y = r.top + 1; y < r.bottom; ++y)
    std::memcpy(row(y) + static_cast<std::ptrdiff_t>(r.left) * bytes, first, size);
}

bool RealBrush::uniform(std::uint32_t& v) const {
  v = value[0];
  if (single) return true;
  for (int i = 0; i < 64; ++i)
    if (!paint[i] || value[i] != v) return false;
  return true;
}

bool RealBrush::solidRow(int y, std::uint32_t& v) const {
  const int base = ((y - origin.y) % 8 + 8) % 8 * 8;
  v = value[base];
  for (int i = base; i < base + 8; ++i)
    if (!paint[i] || value[i] != v) return false;
  return true;
}

}  // namespace zun::gdi
