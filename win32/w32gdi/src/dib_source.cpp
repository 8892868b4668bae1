// Run-length coded and 16-bit DIBs made plain for the transfers.
//
// Run-length coding (BI_RLE8 for 8-bit, BI_RLE4 for 4-bit indexes) codes
// bottom-up rows as pairs of bytes: n v (n > 0) is a run of n pixels (RLE4:
// the two indexes of v taken in turn); 00 00 ends the row, 00 01 the bitmap,
// 00 02 dx dy moves right and up; 00 n (n >= 3) is n literal pixels, padded
// to an even number of bytes. Pixels the data skips or never reaches keep
// index 0.
#include "dib_source.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace zun::gdi {
namespace {

// Keeps a single bitmap below 1 GiB.
constexpr long long kMaxBitmapBytes = 1LL << 30;

bool plainDepth(int bpp) { return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32; }

// One channel mask of a 16-bit DIB: contiguous bits, at most 8 of them.
bool channelMask(DWORD mask) {
  if (mask == 0 || mask > 0xFFFF) return false;
  const DWORD shifted = mask >> std::countr_zero(mask);
  return (shifted & (shifted + 1)) == 0 && std::popcount(mask) <= 8;
}

bool readMasks(const BITMAPINFO* bmi, DibFormat& f) {
  const BITMAPINFOHEADER& h = bmi->bmiHeader;
  if (h.biCompression != BI_BITFIELDS) {
    // Uncompressed 16-bit pixels are 5-5-5.
    f.masks[0] = 0x7C00, f.masks[1] = 0x03E0, f.masks[2] = 0x001F;
    return f.bpp != 32 || h.biCompression == BI_RGB;
  }
  std::memcpy(f.masks, reinterpret_cast<const BYTE*>(bmi) + h.biSize, sizeof(f.masks));
  if (f.bpp == 32) return f.masks[0] == 0xFF0000 && f.masks[1] == 0xFF00 && f.masks[2] == 0xFF;
  for (DWORD m : f.masks)
    if (!channelMask(m)) return false;
  return (f.masks[0] & f.masks[1]) == 0 && (f.masks[0] & f.masks[2]) == 0 && (f.masks[1] & f.masks[2]) == 0;
}

bool readCompression(const BITMAPINFO* bmi, DibFormat& f, DibUse use) {
  const DWORD c = bmi->bmiHeader.biCompression;
  f.compression = c;
  if (c == BI_RLE8 || c == BI_RLE4) {
    // Coded rows are bottom-up, and their length is in biSizeImage.
    f.codedBytes = bmi->bmiHeader.biSizeImage;
    return use == DibUse::Transfer && f.bpp == (c == BI_RLE8 ? 8 : 4) && bmi->bmiHeader.biHeight > 0;
  }
  if (c != BI_RGB && c != BI_BITFIELDS) return false;
  if (f.bpp == 16) return use == DibUse::Transfer && readMasks(bmi, f);
  if (!plainDepth(f.bpp)) return false;
  return c == BI_RGB || (f.bpp == 32 && readMasks(bmi, f));
}

// ---- run-length decoding --------------------------------------------------

struct RleRows {
  const DibFormat& f;
  std::uint8_t* rows;  // plain bottom-up rows: memory row y is coded row y
  void put(int x, int y, unsigned index) const {
    if (x < 0 || x >= f.width || y < 0 || y >= f.height) return;
    std::uint8_t* row = rows + static_cast<std::ptrdiff_t>(y) * f.stride;
    if (f.bpp == 8) {
      row[x] = static_cast<std::uint8_t>(index);
      return;
    }
    std::uint8_t& byte = row[x >> 1];
    byte = x & 1 ? static_cast<std::uint8_t>((byte & 0xF0) | index)
                 : static_cast<std::uint8_t>((byte & 0x0F) | index << 4);
  }
};

// The i-th index of a literal: RLE4 takes high nibble, low nibble in turn.
unsigned nthIndex(const std::uint8_t* p, unsigned i, bool nibbles) {
  if (!nibbles) return p[i];
  const std::uint8_t b = p[i >> 1];
  return i & 1 ? b & 0x0Fu : b >> 4;
}

void decodeRle(const DibFormat& f, const std::uint8_t* p, std::size_t size, std::uint8_t* rows) {
  const RleRows out{f, rows};
  const bool nibbles = f.compression == BI_RLE4;
  const std::uint8_t* end = p + size;
  long long x = 0, y = 0;
  while (end - p >= 2 && y < f.height) {
    const unsigned n = p[0], v = p[1];
    p += 2;
    if (n > 0) {  // a run: v's index (RLE4: v's two indexes in turn)
      for (unsigned i = 0; i < n && x < f.width; ++i, ++x)
        out.put(static_cast<int>(x), static_cast<int>(y), nibbles ? (i & 1 ? v & 0x0Fu : v >> 4) : v);
      continue;
    }
    if (v == 0) {  // end of row
      x = 0;
      ++y;
    } else if (v == 1) {  // end of bitmap
      return;
    } else if (v == 2) {  // a move right and up
      if (end - p < 2) return;
      x += p[0];
      y += p[1];
      p += 2;
    } else {  // v literal indexes, padded to a whole word
      const std::size_t bytes = nibbles ? (v + 1) / 2 : v;
      const std::size_t padded = bytes + (bytes & 1);
      if (static_cast<std::size_t>(end - p) < bytes) return;
      for (unsigned i = 0; i < v && x + i < f.width; ++i)
        out.put(static_cast<int>(x + i), static_cast<int>(y), nthIndex(p, i, nibbles));
      x += v;
      p += std::min(padded, static_cast<std::size_t>(end - p));
    }
  }
}

// ---- 16-bit pixels ----------------------------------------------------------

// A channel of `bits` bits widened to 8 by repeating its bits from the top,
// so that the lowest value is 0 and the highest 255.
std::uint32_t widen(std::uint32_t value, int bits) {
  const std::uint32_t top = value << (8 - bits);
  std::uint32_t out = top;
  for (int shift = bits; shift < 8; shift += bits) out |= top >> shift;
  return out & 0xFF;
}

std::uint32_t channelOf(std::uint32_t pixel, DWORD mask) {
  return widen((pixel & mask) >> std::countr_zero(mask), std::popcount(mask));
}

void widen16(const DibFormat& f, const std::uint8_t* in, int inStride, int rows, std::uint8_t* out) {
  for (int y = 0; y < rows; ++y) {
    const std::uint8_t* src = in + static_cast<std::ptrdiff_t>(y) * inStride;
    auto* dst = reinterpret_cast<std::uint32_t*>(out + static_cast<std::ptrdiff_t>(y) * f.stride);
    for (int x = 0; x < f.width; ++x) {
      const std::uint32_t v = src[2 * x] | src[2 * x + 1] << 8;
      dst[x] = channelOf(v, f.masks[0]) << 16 | channelOf(v, f.masks[1]) << 8 | channelOf(v, f.masks[2]);
    }
  }
}

}  // namespace

bool bitmapFits(long long w, long long h, int bpp) {
  return w > 0 && h > 0 && w <= 0x7FFFFF && h <= 0x7FFFFF && (w * bpp + 31) / 32 * 4 * h <= kMaxBitmapBytes;
}

bool readFormat(const BITMAPINFO* bmi, UINT usage, DibFormat& f, DibUse use) {
  if (!bmi || bmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) || usage != DIB_RGB_COLORS) return false;
  const BITMAPINFOHEADER& h = bmi->bmiHeader;
  f.bpp = h.biBitCount;
  if (!readCompression(bmi, f, use)) return false;
  f.width = h.biWidth;
  f.bottomUp = h.biHeight > 0;
  f.height = h.biHeight > 0 ? h.biHeight : -h.biHeight;
  if (!bitmapFits(f.width, f.height, f.bpp)) return false;
  f.stride = (f.width * f.bpp + 31) / 32 * 4;
  if (f.bpp <= 8) {
    const DWORD count = h.biClrUsed ? std::min<DWORD>(h.biClrUsed, 1u << f.bpp) : 1u << f.bpp;
    const BYTE* at = reinterpret_cast<const BYTE*>(bmi) + h.biSize;
    const auto* table = reinterpret_cast<const RGBQUAD*>(at);
    f.colours.assign(table, table + count);
  }
  return true;
}

bool runLengthCoded(const DibFormat& f) { return f.compression == BI_RLE8 || f.compression == BI_RLE4; }

const void* plainRows(DibFormat& f, const void* bits, int rows, std::vector<std::uint8_t>& decoded) {
  const auto* in = static_cast<const std::uint8_t*>(bits);
  if (runLengthCoded(f)) {
    decoded.assign(static_cast<std::size_t>(f.stride) * f.height, 0);
    decodeRle(f, in, f.codedBytes, decoded.data());
    f.compression = BI_RGB;
    return decoded.data();
  }
  if (f.bpp == 16) {
    const int inStride = f.stride;
    f.bpp = 32;
    f.stride = f.width * 4;
    decoded.assign(static_cast<std::size_t>(f.stride) * rows, 0);
    widen16(f, in, inStride, rows, decoded.data());
    f.compression = BI_RGB;
    return decoded.data();
  }
  return bits;
}

}  // namespace zun::gdi
