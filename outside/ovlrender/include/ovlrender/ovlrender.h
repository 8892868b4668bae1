// The overlay renderer: walks the drawing records of an overlay file and
// hands each figure, in the units of the resolution it walks at, to a
// canvas. A canvas is one output's side of the drawing (cairo pages
// through pagedraw, outside/ovlrender/page_canvas.h), so that one overlay
// looks the same on every output.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "w32base/types.h"

namespace ovlrender {

// A point of the overlay: x right and y down from its origin, in units of
// the walk's resolution.
struct Point {
  double x = 0, y = 0;
};

// How a line is stroked: its width and dash lengths (dash, gap ...) in
// units; no dashes is solid.
struct Pen {
  double width = 1;
  std::vector<double> dashes;
};

// How a closed figure is filled: a density per mille (0 no fill, 1000
// solid, the others the overlay library's hatch patterns), in black.
struct Fill {
  int density = 0;
};

// One text: the start of its baseline, its size in points, its direction
// in quarter turns counter-clockwise, its characters in UTF-8 and in
// Shift-JIS, and whether its font is a Gothic face (else a Mincho face).
struct Text {
  Point start;
  double size = 10.5;
  int quarterTurns = 0;
  std::string utf8;
  std::string sjis;
  bool gothic = false;
};

class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void line(Point from, Point to, const Pen& pen) = 0;
  // A box between two corners, with the radii of its corners (top left,
  // top right, bottom right, bottom left; 0 square).
  virtual void box(Point low, Point high, const double radii[4], const Pen& pen, const Fill& fill) = 0;
  virtual void ellipse(Point centre, double rx, double ry, const Pen& pen, const Fill& fill) = 0;
  virtual void text(const Text& text) = 0;
  // A device-independent bitmap (its header, colours and bits: size
  // bytes, the bits from bitsAt) stretched between two corners.
  virtual void image(Point a, Point b, const BYTE* bitmap, size_t size, size_t bitsAt) = 0;
};

// Reads an overlay file (path or URL) as the overlay reader lays it out:
// the header, then the data stream. 0, or the reader's error.
int readOverlay(const char* path, std::vector<BYTE>* data);

// Walks the drawing records of an overlay that readOverlay read, at
// resolution dots an inch, every position moved by origin (in units): 0;
// -1 a malformed record (what came before it is drawn); -2 no data stream
// or a resolution outside 1 to 14,400.
int walkOverlay(const BYTE* data, size_t size, int resolution, Canvas& canvas, Point origin = {});

// A canvas that draws nothing and keeps the rightmost and lowest point the
// figures reach (a text counts its start only).
class ExtentCanvas : public Canvas {
 public:
  void line(Point from, Point to, const Pen& pen) override;
  void box(Point low, Point high, const double radii[4], const Pen& pen, const Fill& fill) override;
  void ellipse(Point centre, double rx, double ry, const Pen& pen, const Fill& fill) override;
  void text(const Text& text) override;
  void image(Point a, Point b, const BYTE* bitmap, size_t size, size_t bitsAt) override;
  double right() const { return right_; }
  double bottom() const { return bottom_; }

 private:
  void reach(double x, double y);
  double right_ = 0, bottom_ = 0;
};

}  // namespace ovlrender
