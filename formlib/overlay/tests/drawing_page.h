// Test helpers of the overlay drawing: a white monochrome page of a 600 dpi
// memory DC read back pixel by pixel, and line attributes in black.
#pragma once

#include "q9tvovl1/ruled_lines.h"
#include "w32gdi/resolution.h"

namespace ovltest {

inline constexpr COLORREF kBlack = RGB(0, 0, 0);

class DrawingPage {
 public:
  DrawingPage(int width, int height) {
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateCompatibleBitmap(dc_, width, height);
    old_ = SelectObject(dc_, bitmap_);
    ZunGdiSetDeviceResolution(dc_, 600, 600);
    PatBlt(dc_, 0, 0, width, height, WHITENESS);
  }
  ~DrawingPage() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  DrawingPage(const DrawingPage&) = delete;
  DrawingPage& operator=(const DrawingPage&) = delete;

  HDC dc() const { return dc_; }
  // x and y: logical units of the DC's mapping (device pixels in MM_TEXT).
  bool black(int x, int y) const { return GetPixel(dc_, x, y) == kBlack; }
  // Black pixels from (x0, y0) up to but not including (x1, y1).
  int count(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += black(x, y);
    return n;
  }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

// A black line of the given style, width and end style, its lengths in
// `unitsPerInch` units.
inline FoLineAttr lineAttr(LONG style, LONG width, LONG endStyle, LONG unitsPerInch = 600) {
  FoLineAttr a{};
  a.style = style;
  a.width = width;
  a.endStyle = endStyle;
  a.color = static_cast<LONG>(kBlack);
  a.unitsPerInch = unitsPerInch;
  return a;
}

}  // namespace ovltest
