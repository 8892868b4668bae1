// Test helpers: a 600 dpi canvas, reading bars back from it, and zint's
// Japanese postal code as the outside judge of the bar pattern.
#pragma once

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "j9mrpbar/j9mrpbar.h"
#include "w32gdi/resolution.h"

namespace pbtest {

// Black (1) or not (0) for each device dot, row by row.
struct Dots {
  int width = 0, height = 0;
  std::vector<std::uint8_t> dots;
  bool black(int x, int y) const { return dots[static_cast<std::size_t>(y) * width + x] != 0; }
  // The bounding box of the black dots (right 0 when there are none).
  RECT inkBox() const {
    RECT box{width, height, 0, 0};
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (black(x, y)) {
          box.left = std::min<LONG>(box.left, x);
          box.top = std::min<LONG>(box.top, y);
          box.right = std::max<LONG>(box.right, x + 1);
          box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    return box;
  }
};

struct Canvas {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  int width, height;
  Canvas(int w, int h, int dpiX = 600, int dpiY = 600) : width(w), height(h) {
    dc = CreateCompatibleDC(nullptr);
    ZunGdiSetDeviceResolution(dc, dpiX, dpiY);
    bitmap = CreateBitmap(w, h, 1, 32, nullptr);
    old = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, w, h, WHITENESS);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  // The device dots as they are now, whatever the mapping mode.
  struct Dots read() const;
};

inline Dots Canvas::read() const {
  std::vector<std::uint8_t> bgrx(static_cast<std::size_t>(width) * height * 4);
  GetBitmapBits(bitmap, static_cast<LONG>(bgrx.size()), bgrx.data());
  Dots d{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
  for (std::size_t i = 0; i < d.dots.size(); ++i)
    d.dots[i] = bgrx[4 * i] == 0 && bgrx[4 * i + 1] == 0 && bgrx[4 * i + 2] == 0 ? 1 : 0;
  return d;
}

inline std::string run(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  std::array<char, 512> buffer;
  while (fgets(buffer.data(), buffer.size(), pipe.get())) out += buffer.data();
  return out;
}

// zint's bars of the data as a string of bar kinds '0'-'3' (bit 0 ascender,
// bit 1 descender); empty when zint refuses the data. Its dump has three
// rows (ascender, timing, descender), one module a bar and one a space.
inline std::string zintBars(const std::string& data) {
  std::istringstream dump(run("zint -b JAPANPOST --dump -d '" + data + "' 2>/dev/null"));
  std::vector<std::string> rows;
  std::string line;
  while (std::getline(dump, line)) {
    std::string bits;
    std::istringstream bytes(line);
    std::string hex;
    while (bytes >> hex) {
      const int value = std::stoi(hex, nullptr, 16);
      for (int b = 7; b >= 0; --b) bits += (value >> b) & 1 ? '1' : '0';
    }
    rows.push_back(bits);
  }
  if (rows.size() != 3) return "";
  std::string bars;
  for (std::size_t m = 0; m < rows[1].size(); m += 2) {
    if (rows[1][m] != '1') break;
    bars += static_cast<char>('0' + (rows[0][m] == '1' ? 1 : 0) + (rows[2][m] == '1' ? 2 : 0));
  }
  return bars;
}

// The bars drawn at angle 0 with the top left at (left, top): the timing
// part must be black, and dots a little inside the long bar's ends tell the
// ascender and the descender.
inline std::string drawnBars(const Dots& c, int left, int top, int pitch, int width, int longBar, int timing) {
  const int offset = (longBar - timing) / 2;
  std::string bars;
  for (int i = 0; i < 67; ++i) {
    const int x = left + i * pitch + width / 2;
    if (!c.black(x, top + offset + timing / 2)) return bars + "?";
    bars += static_cast<char>('0' + (c.black(x, top + 3) ? 1 : 0) + (c.black(x, top + longBar - 4) ? 2 : 0));
  }
  return bars;
}

inline PostBarCodeParam block(const char* data, LONG size = 100, LONG angle = 0, LONG text = 0,
                              RECT r = RECT{100, 100, 2300, 500}) {
  PostBarCodeParam p{};
  p.left = r.left;
  p.top = r.top;
  p.right = r.right;
  p.bottom = r.bottom;
  p.data = data;
  p.size = size;
  p.angle = angle;
  p.text = text;
  return p;
}

}  // namespace pbtest
