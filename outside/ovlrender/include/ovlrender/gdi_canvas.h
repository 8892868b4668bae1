// The GDI side of the overlay renderer: figures drawn on a device context
// in its logical units (the caller walks at the resolution those units
// have), lines, boxes and ellipses with the overlay library's ruled-line
// calls, texts with ExtTextOutA in a Mincho or Gothic face, bitmaps with
// StretchDIBits.
#pragma once

#include "ovlrender/ovlrender.h"
#include "w32gdi/w32gdi.h"

namespace ovlrender {

class GdiCanvas : public Canvas {
 public:
  // Units of resolution dots an inch on dc.
  GdiCanvas(HDC dc, int resolution);
  void line(Point from, Point to, const Pen& pen) override;
  void box(Point low, Point high, const double radii[4], const Pen& pen, const Fill& fill) override;
  void ellipse(Point centre, double rx, double ry, const Pen& pen, const Fill& fill) override;
  void text(const Text& text) override;
  void image(Point a, Point b, const BYTE* bitmap, size_t size, size_t bitsAt) override;

 private:
  HDC dc_;
  int resolution_;
};

}  // namespace ovlrender
