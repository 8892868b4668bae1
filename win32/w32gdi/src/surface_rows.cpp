// Whole runs of a row read and written at once, for the block transfers'
// row paths: each pixel is read and written as get() and set() do it.
#include <bit>
#include <cstring>

#include "gdi_internal.h"
#include "w32gdi/raster_paths.h"

namespace zun::gdi {

// Moves runs of neighbouring pixels between a row and an array with one 32-bit value a pixel,
// choosing the depth once a run instead of once a pixel. The 32-bit cases copy whole words, so the
// stored order blue, green, red, fourth byte gives 0xRRGGBB only where the lowest byte comes
// first, which this assertion ensures.
static_assert(std::endian::native == std::endian::little, "32-bit pixels are read as little-endian words");

// The pixels x0 to x0 + n - 1 must lie within the row, and out needs room for n values.
void Surface::readRow(int y, int x0, int n, std::uint32_t* out) const {
  const std::uint8_t* r = row(y);
  switch (bpp) {
    case 1:
      for (int i = 0; i < n; ++i) {
        const int x = x0 + i;
        out[i] = (r[x >> 3] >> (7 - (x & 7))) & 1u;
      }
      return;
    case 4:
      for (int i = 0; i < n; ++i) {
        const int x = x0 + i;
        out[i] = (x & 1) ? (r[x >> 1] & 0x0Fu) : (r[x >> 1] >> 4);
      }
      return;
    case 8:
      for (int i = 0; i < n; ++i) out[i] = r[x0 + i];
      return;
    case 24: {
      const std::uint8_t* p = r + static_cast<std::ptrdiff_t>(x0) * 3;
      for (int i = 0; i < n; ++i, p += 3) out[i] = p[0] | (p[1] << 8) | (p[2] << 16);
      return;
    }
    default:
      std::memcpy(out, r + static_cast<std::ptrdiff_t>(x0) * 4, static_cast<size_t>(n) * 4);
      // The fourth byte may hold anything; clearing it keeps values equal to those of get().
      for (int i = 0; i < n; ++i) out[i] &= 0xFFFFFFu;
      return;
  }
}

void Surface::writeRow(int y, int x0, int n, const std::uint32_t* in) {
  std::uint8_t* r = row(y);
  switch (bpp) {
    case 1:
      for (int i = 0; i < n; ++i) {
        const int x = x0 + i;
        const std::uint8_t bit = static_cast<std::uint8_t>(0x80u >> (x & 7));
        // Changes one bit at a time, so pixels sharing the run's first or last byte survive.
        r[x >> 3] = (in[i] & 1u) ? (r[x >> 3] | bit) : (r[x >> 3] & ~bit);
      }
      return;
    case 4:
      for (int i = 0; i < n; ++i) {
        const int x = x0 + i;
        std::uint8_t& b = r[x >> 1];
        b = (x & 1) ? ((b & 0xF0) | (in[i] & 0x0F)) : ((b & 0x0F) | ((in[i] & 0x0F) << 4));
      }
      return;
    case 8:
      for (int i = 0; i < n; ++i) r[x0 + i] = static_cast<std::uint8_t>(in[i]);
      return;
    case 24: {
      std::uint8_t* p = r + static_cast<std::ptrdiff_t>(x0) * 3;
      for (int i = 0; i < n; ++i, p += 3) {
        p[0] = in[i] & 0xFF;
        p[1] = (in[i] >> 8) & 0xFF;
        p[2] = (in[i] >> 16) & 0xFF;
      }
      return;
    }
    default: {
      // Blue, green, red and a zero fourth byte.
      std::uint8_t* p = r + static_cast<std::ptrdiff_t>(x0) * 4;
      for (int i = 0; i < n; ++i, p += 4) {
        const std::uint32_t v = in[i] & 0xFFFFFFu;
        // Copied as bytes because the row need not be aligned for 32-bit access.
        std::memcpy(p, &v, 4);
      }
      return;
    }
  }
}

}  // namespace zun::gdi

// Any nonzero value counts as on. Relaxed order makes the flag itself atomic but orders no other
// data between threads.
W32API void WINAPI ZunGdiUseRowPaths(BOOL on) { zun::gdi::rowPathsOn.store(on != FALSE, std::memory_order_relaxed); }
