// The barcode tracer: the canvas's section and the run merging.
#include "pagedraw/bar_canvas.h"

#include <cstring>
#include <map>
#include <utility>

#include "w32gdi/resolution.h"

namespace pagedraw {

// A failed step returns early and leaves its member null, so ready() tells the caller whether the
// canvas can be used.
BarCanvas::BarCanvas(int width, int height) : width_(width), height_(height) {
  dc_ = CreateCompatibleDC(nullptr);
  if (!dc_) return;
  ZunGdiSetDeviceResolution(dc_, kDpi, kDpi);
  // A top-down section: its rows are read where they are drawn.
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[2];
  } info{};
  info.header.biSize = sizeof info.header;
  info.header.biWidth = width;
  info.header.biHeight = -height;
  info.header.biPlanes = 1;
  info.header.biBitCount = 1;
  info.header.biCompression = BI_RGB;
  // Entry 0 stays black from the zeroed struct, so a set bit is white and a clear bit is ink.
  info.colours[1] = {255, 255, 255, 0};
  void* bits = nullptr;
  bitmap_ = CreateDIBSection(dc_, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap_ || !bits) return;
  bits_ = static_cast<unsigned char*>(bits);
  old_ = SelectObject(dc_, bitmap_);
  clear();
}

BarCanvas::~BarCanvas() {
  if (bitmap_) {
    // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back
    // first.
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
  }
  if (dc_) DeleteDC(dc_);
}

// Needs ready(), as it writes straight through bits_.
void BarCanvas::clear() { std::memset(bits_, 0xFF, stride() * size_t(height_)); }

std::vector<Area> BarCanvas::trace(double left, double top) const {
  const size_t stride = this->stride();
  constexpr double perPoint = kDpi / 72.0;
  // The leftmost pixel is the high bit of its byte.
  const auto black = [&](int x, int y) { return !((bits_[size_t(y) * stride + size_t(x) / 8] >> (7 - x % 8)) & 1); };
  struct Open {
    int firstRow;
    bool seen;
  };
  std::map<std::pair<int, int>, Open> open;  // by run, the rectangle growing down
  std::vector<Area> out;
  // The extra pass at height_ finds no runs and so closes the rectangles that reach the last row.
  for (int y = 0; y <= height_; ++y) {
    // A row like the one above continues every rectangle.
    if (y > 0 && y < height_ && std::memcmp(bits_ + size_t(y) * stride, bits_ + size_t(y - 1) * stride, stride) == 0)
      continue;
    for (auto& entry : open) entry.second.seen = false;
    for (int x = 0; y < height_ && x < width_;) {
      if (!black(x, y)) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < width_ && black(x, y)) ++x;
      // A run with the same two ends keeps its first row; if either end moves, a new rectangle
      // starts and the old one closes below.
      open.try_emplace({start, x}, Open{y, true}).first->second.seen = true;
    }
    for (auto it = open.begin(); it != open.end();) {
      if (it->second.seen) {
        ++it;
        continue;
      }
      // Row y is the first without the run. Columns 50 to 99 in rows 0 to 99 give x left + 3, y
      // top - 6, width 3, height 6.
      out.push_back({left + it->first.first / perPoint, top - y / perPoint,
                     (it->first.second - it->first.first) / perPoint, (y - it->second.firstRow) / perPoint});
      it = open.erase(it);
    }
  }
  return out;
}

}  // namespace pagedraw
