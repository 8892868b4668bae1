// The cairo side of the overlay renderer: figures drawn on a pagedraw
// document (the form it records, or its open page) in points, y up, with
// the overlay's origin at a given point of the drawing.
#pragma once

#include "ovlrender/ovlrender.h"
#include "pagedraw/pagedraw.h"

namespace ovlrender {

class PageCanvas : public Canvas {
 public:
  // Units of resolution dots an inch; the overlay's origin (its top left
  // corner) lands at (left, top) of the drawing; texts in face, which
  // may be -1 (texts are then passed over). ok() turns false once a
  // drawing call fails.
  PageCanvas(pagedraw::Document& document, int resolution, double left, double top, int face);
  void line(Point from, Point to, const Pen& pen) override;
  void box(Point low, Point high, const double radii[4], const Pen& pen, const Fill& fill) override;
  void ellipse(Point centre, double rx, double ry, const Pen& pen, const Fill& fill) override;
  void text(const Text& text) override;
  void image(Point a, Point b, const BYTE* bitmap, size_t size, size_t bitsAt) override;
  bool ok() const { return ok_; }

 private:
  double x(double units) const { return left_ + units * scale_; }
  double y(double units) const { return top_ - units * scale_; }
  pagedraw::LineStyle style(const Pen& pen) const;
  pagedraw::Document& document_;
  double scale_, left_, top_;
  int face_;
  bool ok_ = true;
};

}  // namespace ovlrender
