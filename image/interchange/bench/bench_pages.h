// The pictures the image benchmarks code and decode, made the same way for
// every benchmark and its peer.
#pragma once

#include <cstddef>
#include <vector>

namespace bench_pages {

using Bytes = std::vector<unsigned char>;

// Gradients, edges and some noise, as a scanned form has; interleaved RGB.
inline Bytes scannedPicture(int width, int height) {
  Bytes p(static_cast<std::size_t>(width) * height * 3);
  unsigned noise = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      noise = noise * 1103515245u + 12345u;
      const int n = static_cast<int>((noise >> 16) & 15);
      unsigned char* px = &p[(static_cast<std::size_t>(y) * width + x) * 3];
      const bool ink = (x / 40 + y / 30) % 7 == 0;
      px[0] = static_cast<unsigned char>(ink ? 20 + n : (x * 255 / width + n) & 255);
      px[1] = static_cast<unsigned char>(ink ? 30 + n : (y * 255 / height + n) & 255);
      px[2] = static_cast<unsigned char>(ink ? 90 : ((x + y) / 16 + n) & 255);
    }
  }
  return p;
}

// A page of text lines: words of glyph-sized strokes with ruled lines
// between the blocks, as a business form (sent by fax) has; one bit a
// pixel, most significant bit first, 1 for ink.
inline Bytes textPage(int width, int height) {
  const int rowBytes = width / 8;
  Bytes bits(static_cast<std::size_t>(rowBytes) * height, 0);
  unsigned noise = 2024;
  auto ink = [&](int x, int y) { bits[static_cast<std::size_t>(y) * rowBytes + x / 8] |= 0x80 >> (x % 8); };
  for (int y = 0; y < height; ++y) {
    if (y % 400 == 120) {
      for (int x = 80; x < width - 80; ++x) ink(x, y);
      continue;
    }
    const int line = y % 40;
    if (line < 8 || line > 30) continue;
    for (int x = 100; x < width - 100; x += 14) {
      noise = noise * 1103515245u + 12345u;
      const unsigned glyph = (noise >> 8) + static_cast<unsigned>(x / 14);
      if ((x / 14) % 9 == 0) continue;  // the gap between words
      for (int k = 0; k < 10; ++k) {
        if ((glyph >> ((k + line) % 24)) & 1) ink(x + k, y);
      }
    }
  }
  return bits;
}

}  // namespace bench_pages
