// The barcode tracer the writer stand-ins share: a white one-bit canvas in
// a memory DC of the layer that reports 1,200 dpi, on which the barcode
// libraries draw a symbol as a printer would, and whose black runs are
// traced into filled rectangles, so that a page carries the bars as vector
// drawing.
#pragma once

#include <vector>

#include "pagedraw/pagedraw.h"
#include "w32base/w32base.h"
#include "w32gdi/w32gdi.h"

namespace pagedraw {

class BarCanvas {
 public:
  static constexpr int kDpi = 1200;

  BarCanvas(int width, int height);
  ~BarCanvas();
  BarCanvas(const BarCanvas&) = delete;
  BarCanvas& operator=(const BarCanvas&) = delete;

  bool ready() const { return dc_ && bitmap_ && bits_; }
  bool fits(int width, int height) const { return width_ == width && height_ == height; }
  // White again: the section's bytes are the pixels.
  void clear();
  HDC dc() const { return dc_; }

  // The black runs of every row merged downwards into rectangles, in points
  // of the drawing space (y up) from the canvas's top left corner at
  // (left, top).
  std::vector<Area> trace(double left, double top) const;

 private:
  size_t stride() const { return (size_t(width_) + 31) / 32 * 4; }
  int width_, height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  unsigned char* bits_ = nullptr;
};

}  // namespace pagedraw
