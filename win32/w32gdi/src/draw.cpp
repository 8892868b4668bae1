// Lines and shapes with GDI's pixel rules: a line leaves out its last pixel,
// a rectangle or ellipse leaves out its right and bottom edges, a shape's
// border is drawn with the pen and its inside with the brush.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <functional>

#include "vector_device.h"

using namespace zun::gdi;

namespace zun::gdi {

// ---- pens ---------------------------------------------------------------------

// Dash patterns of thin pens, in pixels: on, off, on, off ...
std::vector<int> dashPattern(const PenObject& pen) {
  switch (pen.dash()) {
    case PS_DASH:
      return {18, 6};
    case PS_DOT:
      return {3, 3};
    case PS_DASHDOT:
      return {9, 6, 3, 6};
    case PS_DASHDOTDOT:
      return {9, 3, 3, 3, 3, 3};
    case PS_ALTERNATE:
      return {1, 1};
    case PS_USERSTYLE: {
      std::vector<int> v;
      for (DWORD e : pen.userStyle) v.push_back(std::max<int>(1, static_cast<int>(e)));
      return v;
    }
    default:
      return {};
  }
}

bool drawsLines(const PenObject* pen) { return pen && pen->dash() != PS_NULL; }

int penDeviceWidth(const DcState& s) {
  if (!s.pen) return 0;
  // Cosmetic pens are always one pixel wide.
  if (s.pen->extended && (s.pen->style & PS_TYPE_MASK) == PS_COSMETIC) return 1;
  // Wider than any surface already covers it whole; held there so that the
  // shape's box plus the width stays inside the int range.
  constexpr int kWidest = 1 << 24;
  return std::clamp(deviceWidth(s, s.pen->width), 1, kWidest);
}

}  // namespace zun::gdi

namespace {

// The pixels of a one-pixel line from a to b, b left out (Bresenham), as far
// as they lie in window; plot(x, y, step) gets each pixel's step along the
// line, so that dash patterns stay where they would be on the whole line.
// The walk starts at the first step inside the window, so the work is
// bounded by the window however long the line is.
template <class F>
void linePixels(POINT a, POINT b, const RECT& window, F&& plot) {
  const long long dx = std::llabs(static_cast<long long>(b.x) - a.x);
  const long long dy = std::llabs(static_cast<long long>(b.y) - a.y);
  const bool xMajor = dx >= dy;
  // u is the major axis, v the minor one.
  const long long du = xMajor ? dx : dy, dv = xMajor ? dy : dx;
  if (du == 0) return;
  const long long u0 = xMajor ? a.x : a.y, v0 = xMajor ? a.y : a.x;
  const int su = (xMajor ? a.x < b.x : a.y < b.y) ? 1 : -1;
  const int sv = (xMajor ? a.y < b.y : a.x < b.x) ? 1 : -1;
  const long long uLo = xMajor ? window.left : window.top, uHi = xMajor ? window.right : window.bottom;
  const long long vLo = xMajor ? window.top : window.left, vHi = xMajor ? window.bottom : window.right;
  // A tie of the error term steps the minor axis when the line runs
  // backwards, so that a line and its reverse cover the same pixels.
  const bool tie = su < 0;
  long long first = su > 0 ? uLo - u0 : u0 - uHi + 1;
  long long last = su > 0 ? uHi - u0 : u0 - uLo + 1;  // one past
  first = std::max(first, 0LL);
  last = std::min(last, du);
  if (first >= last) return;
  // Minor steps taken before step i: floor((2 dv i + du - c) / 2 du), c = 0
  // on ties that step and 1 otherwise; the error term follows from it.
  const __int128 numerator = static_cast<__int128>(2 * dv) * first + du - (tie ? 0 : 1);
  long long k = static_cast<long long>(numerator / (2 * du));
  long long err =
      static_cast<long long>(static_cast<__int128>(2 * dv) * (first + 1) - du - static_cast<__int128>(2 * du) * k);
  for (long long i = first; i < last; ++i) {
    const long long u = u0 + su * i, v = v0 + sv * k;
    if (v >= vLo && v < vHi) {
      if (xMajor)
        plot(static_cast<int>(u), static_cast<int>(v), i);
      else
        plot(static_cast<int>(v), static_cast<int>(u), i);
    }
    if (err > 0 || (err == 0 && tie)) {
      ++k;
      err -= 2 * du;
    }
    err += 2 * dv;
  }
}

// The number of pixels of the line from a to b (b left out).
long long lineLength(POINT a, POINT b) {
  return std::max(std::llabs(static_cast<long long>(b.x) - a.x), std::llabs(static_cast<long long>(b.y) - a.y));
}

// A thin line in the pen's dash pattern; gaps take the background colour
// in OPAQUE mode. The pattern runs on across the segments of one figure.
void thinLine(DcObject& dc, Painter& p, POINT a, POINT b) {
  const DcState& s = dc.state;
  const std::uint32_t fore = p.surface().fromColor(s.pen->color);
  const std::uint32_t back = p.surface().fromColor(s.bkColor);
  const std::vector<int> dashes = dashPattern(*s.pen);
  long long period = 0;
  for (int d : dashes) period += d;
  const int carry = dc.styleCarry;
  if (period == 0 && a.y == b.y && rowPaths()) {
    // A solid horizontal line: its pixels (b left out) as one span.
    const RECT w = p.bounds();
    const bool forward = a.x < b.x;
    const long long from = forward ? a.x : static_cast<long long>(b.x) + 1;
    const long long to = forward ? b.x : static_cast<long long>(a.x) + 1;
    const long long x0 = std::max<long long>(from, w.left), x1 = std::min<long long>(to, w.right);
    if (a.y >= w.top && a.y < w.bottom && x0 < x1)
      p.spanValue(a.y, static_cast<int>(x0), static_cast<int>(x1), fore, s.rop2);
    return;
  }
  linePixels(a, b, p.bounds(), [&](int x, int y, long long step) {
    if (period == 0) {
      p.pixel(x, y, fore, s.rop2);
      return;
    }
    long long pos = (carry + step) % period;
    size_t k = 0;
    while (pos >= dashes[k]) pos -= dashes[k++];
    if (k % 2 == 0)
      p.pixel(x, y, fore, s.rop2);
    else if (s.bkMode == OPAQUE)
      p.pixel(x, y, back, s.rop2);
  });
  if (period > 0) dc.styleCarry = static_cast<int>((carry + lineLength(a, b)) % period);
}

// The pixels of a pen of the given width along segment a-b (pixel centres),
// with the pen's end caps. Across the segment the band is half open, so that
// a pen of width w covers exactly w pixels, as Windows paints wide pens, and
// not w + 1 where both edges would fall on pixel centres.
void wideSegment(Mask& m, POINT a, POINT b, int width, DWORD cap) {
  const double r = width / 2.0;
  const double ax = a.x + 0.5, ay = a.y + 0.5, bx = b.x + 0.5, by = b.y + 0.5;
  const double vx = bx - ax, vy = by - ay;
  const double len = std::sqrt(vx * vx + vy * vy);
  auto inside = [&](int x, int y) {
    const double px = x + 0.5 - ax, py = y + 0.5 - ay;
    if (len == 0) return cap == PS_ENDCAP_ROUND ? px * px + py * py <= r * r : std::fabs(px) <= r && std::fabs(py) <= r;
    const double t = (px * vx + py * vy) / len;  // along the segment
    const double d = (py * vx - px * vy) / len;  // across it, signed
    const bool band = d >= -r && d < r;
    if (cap == PS_ENDCAP_FLAT) return t >= 0 && t < len && band;
    if (cap == PS_ENDCAP_SQUARE) return t >= -r && t < len + r && band;
    if (t >= 0 && t <= len) return band;
    const double c = std::clamp(t, 0.0, len);
    const double ex = px - c * vx / len, ey = py - c * vy / len;
    return ex * ex + ey * ey < r * r;
  };
  // Only the part of the segment's box that the mask holds is looked at.
  const RECT reach = intersectRects(
      growRect(RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)}, width + 1),
      m.area());
  // Along a level or upright segment, the pixels more than width + 1 from
  // both ends are in the band or out of it whatever their place along: a
  // level segment's middle of each row is set at once, an upright one's
  // middle rows take the pixels of the first of them.
  const bool level = rowPaths() && a.y == b.y && a.x != b.x;
  const bool upright = rowPaths() && a.x == b.x && a.y != b.y;
  const long long from = static_cast<long long>(level ? std::min(a.x, b.x) : std::min(a.y, b.y)) + width + 2;
  const long long to = static_cast<long long>(level ? std::max(a.x, b.x) : std::max(a.y, b.y)) - width - 1;
  std::vector<int> middleRow;
  bool middleKnown = false;
  for (int y = reach.top; y < reach.bottom; ++y) {
    if (upright && y > from && y < to && middleKnown) {
      for (int x : middleRow) m.put(x, y);
      continue;
    }
    for (int x = reach.left; x < reach.right; ++x) {
      if (level && x >= from && x < to) {
        const int last = static_cast<int>(std::min<long long>(to, reach.right));
        if (inside(x, y)) std::memset(&m.bits[static_cast<size_t>(y - m.y0) * m.w + (x - m.x0)], 1, last - x);
        x = last - 1;
        continue;
      }
      if (!inside(x, y)) continue;
      m.put(x, y);
      if (upright && y == from) middleRow.push_back(x);
    }
    if (upright && y == from) middleKnown = true;
  }
}

// Draws the open figure through device points pts with the DC's pen.
void strokeDevice(DcObject& dc, const std::vector<POINT>& pts) {
  if (pts.size() < 2 || !drawsLines(dc.state.pen.get())) return;
  if (auto* v = vectorOf(dc)) {
    v->polyline(dc.state, pts);
    return;
  }
  Painter p(dc);
  if (!p.ready()) return;
  const int width = penDeviceWidth(dc.state);
  if (width <= 1) {
    for (size_t i = 0; i + 1 < pts.size(); ++i) thinLine(dc, p, pts[i], pts[i + 1]);
    return;
  }
  RECT box{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
  for (const POINT& q : pts) {
    box.left = std::min(box.left, q.x);
    box.top = std::min(box.top, q.y);
    box.right = std::max(box.right, q.x);
    box.bottom = std::max(box.bottom, q.y);
  }
  Mask m(intersectRects(growRect(box, width + 1), p.bounds()));
  const DWORD cap = dc.state.pen->extended ? (dc.state.pen->style & PS_ENDCAP_MASK) : PS_ENDCAP_ROUND;
  for (size_t i = 0; i + 1 < pts.size(); ++i) wideSegment(m, pts[i], pts[i + 1], width, cap);
  m.paintValue(p, p.surface().fromColor(dc.state.pen->color), dc.state.rop2);
}

std::vector<POINT> toDevicePoints(const DcState& s, const POINT* pts, size_t n) {
  std::vector<POINT> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = toDevice(s, pts[i]);
  return out;
}

// ---- shapes -----------------------------------------------------------------------

// Tells whether a pixel centre (x + 0.5, y + 0.5) lies inside a shape
// fitted to a device box.
using Inside = std::function<bool(const RECT& box, double x, double y)>;

bool insideRect(const RECT& box, double x, double y) {
  return x > box.left && x < box.right && y > box.top && y < box.bottom;
}

// Boxes may span the whole int range, so sizes and centres are doubles.
double widthOf(const RECT& box) { return double(box.right) - double(box.left); }
double heightOf(const RECT& box) { return double(box.bottom) - double(box.top); }

bool insideEllipse(const RECT& box, double x, double y) {
  const double rx = widthOf(box) / 2.0, ry = heightOf(box) / 2.0;
  if (rx <= 0 || ry <= 0) return false;
  const double u = (x - (double(box.left) + box.right) / 2.0) / rx, v = (y - (double(box.top) + box.bottom) / 2.0) / ry;
  return u * u + v * v <= 1.0;
}

Inside insideRoundRect(int cornerWidth, int cornerHeight) {
  return [=](const RECT& box, double x, double y) {
    if (!insideRect(box, x, y)) return false;
    const double ew = std::min<double>(cornerWidth, widthOf(box));
    const double eh = std::min<double>(cornerHeight, heightOf(box));
    if (ew <= 0 || eh <= 0) return true;
    const double cx = x < box.left + ew / 2 ? box.left + ew / 2 : x > box.right - ew / 2 ? box.right - ew / 2 : x;
    const double cy = y < box.top + eh / 2 ? box.top + eh / 2 : y > box.bottom - eh / 2 ? box.bottom - eh / 2 : y;
    const double u = (x - cx) / (ew / 2), v = (y - cy) / (eh / 2);
    return u * u + v * v <= 1.0;
  };
}

// The pixels of bounds whose centres lie inside the shape fitted to box.
// True for the rectangle's test, whose pixels are known without testing each.
bool isRectangle(const Inside& inside) {
  const auto* test = inside.target<bool (*)(const RECT&, double, double)>();
  return rowPaths() && test && *test == insideRect;
}

Mask shapeMask(const RECT& box, const Inside& inside, const RECT& bounds) {
  Mask m(bounds);
  if (isRectangle(inside)) {
    // The pixel centres inside a box are its pixels: [left, right) by
    // [top, bottom), set a row at a time.
    const RECT r = intersectRects(box, bounds);
    if (r.right > r.left)
      for (int y = r.top; y < r.bottom; ++y)
        std::memset(m.bits.data() + static_cast<size_t>(y - m.y0) * m.w + (r.left - m.x0), 1,
                    static_cast<size_t>(r.right - r.left));
    return m;
  }
  for (int y = bounds.top; y < bounds.bottom; ++y)
    for (int x = bounds.left; x < bounds.right; ++x)
      if (inside(box, x + 0.5, y + 0.5)) m.put(x, y);
  return m;
}

// Border and inside of a shape in device box: a one-pixel border is the
// shape's pixels that touch the outside; a wider border is the band between
// the shape grown and shrunk by the pen width (inside the box for
// PS_INSIDEFRAME). Without a pen the inside loses the right and bottom
// pixel, as in Windows.
//
// Masks cover only the part of the shape the painter can reach (the clip
// and the bitmap); the one-pixel border looks one pixel further, so that a
// shape cut by the edge has the same pixels there as the whole shape.
struct ShapePixels {
  Mask border, fill;
};

// The border and inside of a shape drawn with the DC's pen, within reach.
ShapePixels shapePixels(const DcState& s, const RECT& box, const Inside& inside, const RECT& reach) {
  const int w = penDeviceWidth(s);
  if (w <= 1) {
    const RECT area = intersectRects(box, reach);
    const Mask all = shapeMask(box, inside, intersectRects(box, growRect(area, 1)));
    ShapePixels out{Mask(area), Mask(area)};
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x) {
        if (!all.test(x, y)) continue;
        const bool edge = !all.test(x - 1, y) || !all.test(x + 1, y) || !all.test(x, y - 1) || !all.test(x, y + 1);
        (edge ? out.border : out.fill).put(x, y);
      }
    return out;
  }
  RECT outer = box, inner;
  if (s.pen->dash() == PS_INSIDEFRAME) {
    inner = growRect(box, -w);
  } else {
    outer = moveEdges(box, -(w - 1) / 2, -(w - 1) / 2, w / 2, w / 2);
    inner = moveEdges(box, w / 2 + 1, w / 2 + 1, -1 - (w - 1) / 2, -1 - (w - 1) / 2);
  }
  const RECT area = intersectRects(outer, reach);
  ShapePixels out{shapeMask(outer, inside, area), shapeMask(inner, inside, area)};
  for (size_t i = 0; i < out.border.bits.size(); ++i)
    if (out.fill.bits[i]) out.border.bits[i] = 0;
  return out;
}

// The rectangles of a rectangle's border and inside as shapePixels makes
// them: the inside is inner, the border the rest of outer.
void borderBoxes(const DcState& s, const RECT& box, RECT& outer, RECT& inner) {
  const int w = penDeviceWidth(s);
  outer = box;
  if (w <= 1) {
    inner = growRect(box, -1);  // the pixels with a neighbour outside form the border
  } else if (s.pen->dash() == PS_INSIDEFRAME) {
    inner = growRect(box, -w);
  } else {
    outer = moveEdges(box, -(w - 1) / 2, -(w - 1) / 2, w / 2, w / 2);
    inner = moveEdges(box, w / 2 + 1, w / 2 + 1, -1 - (w - 1) / 2, -1 - (w - 1) / 2);
  }
}

// A rectangle painted a row at a time: the same pixels as its masks, each
// once, without making them.
void drawRectangle(Painter& p, const DcState& s, const RECT& box, const RealBrush& brush) {
  if (!drawsLines(s.pen.get())) {
    const RECT area = intersectRects(moveEdges(box, 0, 0, -1, -1), p.bounds());
    for (int y = area.top; y < area.bottom; ++y) p.spanBrush(y, area.left, area.right, brush, s.rop2);
    return;
  }
  RECT outer, inner;
  borderBoxes(s, box, outer, inner);
  const RECT area = intersectRects(outer, p.bounds());
  RECT in = intersectRects(inner, area);
  if (in.left >= in.right || in.top >= in.bottom) in = RECT{area.left, area.top, area.left, area.top};
  const std::uint32_t pen = p.surface().fromColor(s.pen->color);
  for (int y = area.top; y < area.bottom; ++y) {
    if (y >= in.top && y < in.bottom) {
      p.spanBrush(y, in.left, in.right, brush, s.rop2);
      p.spanValue(y, area.left, in.left, pen, s.rop2);
      p.spanValue(y, in.right, area.right, pen, s.rop2);
    } else {
      p.spanValue(y, area.left, area.right, pen, s.rop2);
    }
  }
}

void drawShape(DcObject& dc, RECT box, const Inside& inside) {
  Painter p(dc);
  if (!p.ready()) return;
  const DcState& s = dc.state;
  const RECT reach = p.bounds();
  const RealBrush brush = realizeBrush(s, s.brush.get(), p.surface());
  if (isRectangle(inside)) return drawRectangle(p, s, box, brush);
  if (!drawsLines(s.pen.get())) {
    const RECT smaller = moveEdges(box, 0, 0, -1, -1);
    shapeMask(smaller, inside, intersectRects(smaller, reach)).paintBrush(p, brush, s.rop2);
    return;
  }
  const ShapePixels shape = shapePixels(s, box, inside, reach);
  shape.fill.paintBrush(p, brush, s.rop2);
  shape.border.paintValue(p, p.surface().fromColor(s.pen->color), s.rop2);
}

// ---- arcs -------------------------------------------------------------------------

// The part of an ellipse between two rays from its centre, swept
// counterclockwise on the device (y down) from the start ray to the end
// ray; equal rays sweep the whole ellipse. Angles are measured with y up.
struct Sweep {
  double cx = 0, cy = 0, rx = 0, ry = 0;
  double start = 0, span = 0;
  POINT startRay{}, endRay{};

  Sweep(const RECT& box, POINT from, POINT to)
      : cx((double(box.left) + box.right) / 2),
        cy((double(box.top) + box.bottom) / 2),
        rx(widthOf(box) / 2),
        ry(heightOf(box) / 2),
        startRay(from),
        endRay(to) {
    start = angleOf(from.x, from.y);
    span = normalised(angleOf(to.x, to.y) - start);
    if (span == 0) span = 2 * M_PI;
  }
  static double normalised(double a) {
    a = std::fmod(a, 2 * M_PI);
    return a < 0 ? a + 2 * M_PI : a;
  }
  double angleOf(double x, double y) const { return std::atan2(cy - y, x - cx); }
  bool contains(double x, double y) const { return normalised(angleOf(x, y) - start) <= span; }
  // Where the ray at angle a leaves the ellipse, in device coordinates.
  std::array<double, 2> onEllipse(double a) const {
    const double c = std::cos(a), sn = std::sin(a);
    const double r = 1.0 / std::sqrt((c / rx) * (c / rx) + (sn / ry) * (sn / ry));
    return {cx + r * c, cy - r * sn};
  }
  // The arc as a polyline through points of the ellipse, for vector devices.
  std::vector<POINT> polyline() const {
    const int steps = static_cast<int>(std::clamp(span * std::max(rx, ry) / 2, 8.0, 2000.0));
    std::vector<POINT> pts;
    for (int i = 0; i <= steps; ++i) {
      const auto q = onEllipse(start + span * i / steps);
      pts.push_back(POINT{static_cast<LONG>(std::lround(q[0])), static_cast<LONG>(std::lround(q[1]))});
    }
    return pts;
  }
};

// A pie: the ellipse's pixels between the two rays.
Inside insidePie(const Sweep& sweep) {
  return [sweep](const RECT& box, double x, double y) { return insideEllipse(box, x, y) && sweep.contains(x, y); };
}

// A chord: the ellipse's pixels on the arc's side of the line joining the
// arc's ends.
Inside insideChord(const Sweep& sweep) {
  const auto p = sweep.onEllipse(sweep.start), q = sweep.onEllipse(sweep.start + sweep.span);
  return [sweep, p, q](const RECT& box, double x, double y) {
    if (!insideEllipse(box, x, y)) return false;
    if (sweep.span >= 2 * M_PI) return true;
    // With y down, the counterclockwise arc lies where this cross product
    // of (q - p) and the point less p is positive.
    const double cross = (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0]);
    return cross >= 0;
  };
}

// An arc: the border pixels of the ellipse between the two rays, with the pen.
void drawArc(DcObject& dc, const RECT& box, const Sweep& sweep) {
  if (!drawsLines(dc.state.pen.get())) return;
  Painter p(dc);
  if (!p.ready()) return;
  ShapePixels shape = shapePixels(dc.state, box, insideEllipse, p.bounds());
  Mask& border = shape.border;
  for (int y = border.y0; y < border.y0 + border.h; ++y)
    for (int x = border.x0; x < border.x0 + border.w; ++x)
      if (border.test(x, y) && !sweep.contains(x + 0.5, y + 0.5)) border.put(x, y, false);
  border.paintValue(p, p.surface().fromColor(dc.state.pen->color), dc.state.rop2);
}

// ---- polygons ---------------------------------------------------------------------

// The pixels of reach whose centres lie inside the figures (even-odd or
// non-zero winding rule). Rows are scanned with a list of the edges that
// cross them, so that the work follows the rows of reach and the edges
// there, not the size of the figures.
Mask polygonMask(const std::vector<std::vector<POINT>>& figures, int fillMode, const RECT& reach) {
  struct Edge {
    double top, bottom;  // the rows whose centres lie in [top, bottom) cross it
    POINT a, c;
    int dir;
  };
  std::vector<Edge> edges;
  RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const auto& f : figures)
    for (size_t i = 0; i < f.size(); ++i) {
      const POINT a = f[i], c = f[(i + 1) % f.size()];
      box = RECT{std::min(box.left, a.x), std::min(box.top, a.y), std::max(box.right, a.x), std::max(box.bottom, a.y)};
      if (a.y != c.y)
        edges.push_back({double(std::min(a.y, c.y)), double(std::max(a.y, c.y)), a, c, c.y > a.y ? 1 : -1});
    }
  if (box.left > box.right) return Mask(0, 0, 0, 0);
  const RECT area = intersectRects(moveEdges(box, 0, 0, 1, 1), reach);
  Mask m(area);
  if (m.w == 0 || m.h == 0) return m;
  std::sort(edges.begin(), edges.end(), [](const Edge& p, const Edge& q) { return p.top < q.top; });
  struct Crossing {
    double x;
    int dir;
  };
  std::vector<Crossing> xs;
  std::vector<const Edge*> active;
  size_t next = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    const double yc = y + 0.5;
    while (next < edges.size() && edges[next].top <= yc) active.push_back(&edges[next++]);
    std::erase_if(active, [&](const Edge* e) { return yc >= e->bottom; });
    xs.clear();
    for (const Edge* e : active)
      xs.push_back({e->a.x + (yc - e->a.y) * (double(e->c.x) - e->a.x) / (double(e->c.y) - e->a.y), e->dir});
    std::sort(xs.begin(), xs.end(), [](const Crossing& p, const Crossing& q) { return p.x < q.x; });
    int winding = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
      winding += xs[i].dir;
      const bool in = fillMode == WINDING ? winding != 0 : (i % 2) == 0;
      if (!in) continue;
      // Pixel centres in [x0, x1), kept inside the mask.
      const double x0 = std::clamp(std::ceil(xs[i].x - 0.5), double(area.left), double(area.right));
      const double x1 = std::clamp(std::ceil(xs[i + 1].x - 0.5), double(area.left), double(area.right));
      for (int x = static_cast<int>(x0); x < static_cast<int>(x1); ++x) m.put(x, y);
    }
  }
  return m;
}

void fillAndStrokePolygons(DcObject& dc, const std::vector<std::vector<POINT>>& figures) {
  if (auto* v = vectorOf(dc)) {
    v->polyPolygon(dc.state, figures);
    return;
  }
  Painter p(dc);
  if (!p.ready()) return;
  const DcState& s = dc.state;
  Mask fill = polygonMask(figures, s.polyFillMode, p.bounds());
  // The border is drawn over the inside, so the inside leaves it out.
  if (drawsLines(s.pen.get()) && penDeviceWidth(s) <= 1) {
    for (const auto& f : figures) {
      POINT prev = f.back();
      for (const POINT& q : f) {
        linePixels(prev, q, fill.area(), [&](int x, int y, long long) { fill.put(x, y, false); });
        prev = q;
      }
    }
  }
  fill.paintBrush(p, realizeBrush(s, s.brush.get(), p.surface()), s.rop2);
  for (const auto& f : figures) {
    std::vector<POINT> closed = f;
    closed.push_back(f.front());
    dc.styleCarry = 0;
    strokeDevice(dc, closed);
  }
}

template <class F>
BOOL onDc(HDC hdc, F&& f) {
  return withDc(hdc, FALSE, std::forward<F>(f));
}

RECT deviceRectOf(const DcState& s, const RECT& r) { return toDeviceRect(s, r.left, r.top, r.right, r.bottom); }

// Fills a device rectangle with a brush, ignoring the ROP2 mode.
void fillDeviceRect(DcObject& dc, const RECT& r, const BrushObject* brush) {
  if (auto* v = vectorOf(dc)) {
    v->fillRect(dc.state, r, brush);
    return;
  }
  if (rowPaths() && paintsOneColour(brush)) return fillOneColour(dc, r, brush->color);
  Painter p(dc);
  if (!p.ready()) return;
  p.fillBrush(r, realizeBrush(dc.state, brush, p.surface()));
}

}  // namespace

W32API BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
  return onDc(hdc, [&](DcObject& dc) {
    if (old) *old = dc.state.position;
    dc.state.position = POINT{x, y};
    dc.styleCarry = 0;
    return TRUE;
  });
}

W32API BOOL WINAPI GetCurrentPositionEx(HDC hdc, LPPOINT pt) {
  return onDc(hdc, [&](DcObject& dc) { return pt ? (*pt = dc.state.position, TRUE) : FALSE; });
}

W32API BOOL WINAPI LineTo(HDC hdc, int x, int y) {
  return onDc(hdc, [&](DcObject& dc) {
    strokeDevice(dc, {toDevice(dc.state, dc.state.position), toDevice(dc.state, POINT{x, y})});
    dc.state.position = POINT{x, y};
    return TRUE;
  });
}

W32API BOOL WINAPI Polyline(HDC hdc, const POINT* apt, int cpt) {
  if (!apt || cpt < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return onDc(hdc, [&](DcObject& dc) {
    dc.styleCarry = 0;
    strokeDevice(dc, toDevicePoints(dc.state, apt, static_cast<size_t>(cpt)));
    return TRUE;
  });
}

W32API BOOL WINAPI PolyPolyline(HDC hdc, const POINT* apt, const DWORD* asz, DWORD csz) {
  if (!apt || !asz) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (DWORD i = 0; i < csz; ++i)
    if (asz[i] < 2) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  return onDc(hdc, [&](DcObject& dc) {
    for (DWORD i = 0; i < csz; ++i) {
      dc.styleCarry = 0;
      strokeDevice(dc, toDevicePoints(dc.state, apt, asz[i]));
      apt += asz[i];
    }
    return TRUE;
  });
}

W32API BOOL WINAPI PolyPolygon(HDC hdc, const POINT* apt, const INT* asz, int csz) {
  if (!apt || !asz || csz < 1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (int i = 0; i < csz; ++i)
    if (asz[i] < 2) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  return onDc(hdc, [&](DcObject& dc) {
    std::vector<std::vector<POINT>> figures;
    for (int i = 0; i < csz; ++i) {
      figures.push_back(toDevicePoints(dc.state, apt, static_cast<size_t>(asz[i])));
      apt += asz[i];
    }
    fillAndStrokePolygons(dc, figures);
    return TRUE;
  });
}

W32API BOOL WINAPI Polygon(HDC hdc, const POINT* apt, int cpt) {
  const INT count = cpt;
  return PolyPolygon(hdc, apt, &count, 1);
}

W32API BOOL WINAPI Rectangle(HDC hdc, int l, int t, int r, int b) {
  return onDc(hdc, [&](DcObject& dc) {
    const RECT box = toDeviceRect(dc.state, l, t, r, b);
    if (auto* v = vectorOf(dc)) return BOOL(v->shape(dc.state, ShapeKind::Rectangle, box, SIZE{}));
    drawShape(dc, box, insideRect);
    return TRUE;
  });
}

W32API BOOL WINAPI Ellipse(HDC hdc, int l, int t, int r, int b) {
  return onDc(hdc, [&](DcObject& dc) {
    const RECT box = toDeviceRect(dc.state, l, t, r, b);
    if (auto* v = vectorOf(dc)) return BOOL(v->shape(dc.state, ShapeKind::Ellipse, box, SIZE{}));
    drawShape(dc, box, insideEllipse);
    return TRUE;
  });
}

W32API BOOL WINAPI RoundRect(HDC hdc, int l, int t, int r, int b, int w, int h) {
  return onDc(hdc, [&](DcObject& dc) {
    const int cw = std::abs(deviceWidth(dc.state, w));
    const POINT o = toDevice(dc.state, POINT{0, 0}), c = toDevice(dc.state, POINT{0, h});
    const int ch = static_cast<int>(std::min<long long>(std::llabs(static_cast<long long>(c.y) - o.y), INT32_MAX));
    const RECT box = toDeviceRect(dc.state, l, t, r, b);
    if (auto* v = vectorOf(dc)) return BOOL(v->shape(dc.state, ShapeKind::RoundRect, box, SIZE{cw, ch}));
    drawShape(dc, box, insideRoundRect(cw, ch));
    return TRUE;
  });
}

namespace {

enum class ArcKind { Arc, Pie, Chord };

// Arc, Pie and Chord: the rays run from the centre of the box through the
// two points. Vector devices take the figures as lines and polygons.
BOOL arcFigure(HDC hdc, ArcKind kind, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return onDc(hdc, [&](DcObject& dc) {
    const RECT box = toDeviceRect(dc.state, l, t, r, b);
    if (widthOf(box) < 2 || heightOf(box) < 2) return TRUE;
    POINT from = toDevice(dc.state, POINT{xs, ys}), to = toDevice(dc.state, POINT{xe, ye});
    // Clockwise from the start ray to the end ray is counterclockwise back.
    if (dc.state.arcDirection == AD_CLOCKWISE) std::swap(from, to);
    const Sweep sweep(box, from, to);
    if (auto* v = vectorOf(dc)) {
      std::vector<POINT> pts = sweep.polyline();
      if (kind == ArcKind::Arc) return BOOL(v->polyline(dc.state, pts));
      if (kind == ArcKind::Pie && sweep.span < 2 * M_PI)
        pts.push_back(POINT{static_cast<LONG>(std::lround(sweep.cx)), static_cast<LONG>(std::lround(sweep.cy))});
      return BOOL(v->polyPolygon(dc.state, {pts}));
    }
    if (kind == ArcKind::Arc)
      drawArc(dc, box, sweep);
    else
      drawShape(dc, box, kind == ArcKind::Pie ? insidePie(sweep) : insideChord(sweep));
    return TRUE;
  });
}

}  // namespace

W32API BOOL WINAPI Arc(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return arcFigure(hdc, ArcKind::Arc, l, t, r, b, xs, ys, xe, ye);
}

W32API BOOL WINAPI Pie(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return arcFigure(hdc, ArcKind::Pie, l, t, r, b, xs, ys, xe, ye);
}

W32API BOOL WINAPI Chord(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return arcFigure(hdc, ArcKind::Chord, l, t, r, b, xs, ys, xe, ye);
}

W32API int WINAPI FillRect(HDC hdc, const RECT* rc, HBRUSH hbr) {
  if (!rc) return FALSE;
  return onDc(hdc, [&](DcObject& dc) {
    auto brush = lookupAs<BrushObject>(hbr);
    if (!brush) return FALSE;
    fillDeviceRect(dc, deviceRectOf(dc.state, *rc), brush.get());
    return TRUE;
  });
}

// A border one device pixel wide just inside the rectangle.
W32API int WINAPI FrameRect(HDC hdc, const RECT* rc, HBRUSH hbr) {
  if (!rc) return FALSE;
  return onDc(hdc, [&](DcObject& dc) {
    auto brush = lookupAs<BrushObject>(hbr);
    if (!brush) return FALSE;
    const RECT r = deviceRectOf(dc.state, *rc);
    if (r.right <= r.left || r.bottom <= r.top) return TRUE;
    fillDeviceRect(dc, RECT{r.left, r.top, r.right, r.top + 1}, brush.get());
    fillDeviceRect(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, brush.get());
    fillDeviceRect(dc, RECT{r.left, r.top + 1, r.left + 1, r.bottom - 1}, brush.get());
    fillDeviceRect(dc, RECT{r.right - 1, r.top + 1, r.right, r.bottom - 1}, brush.get());
    return TRUE;
  });
}

W32API BOOL WINAPI InvertRect(HDC hdc, const RECT* rc) {
  if (!rc) return FALSE;
  return onDc(hdc, [&](DcObject& dc) {
    if (auto* v = vectorOf(dc)) return BOOL(v->invertRect(dc.state, deviceRectOf(dc.state, *rc)));
    Painter p(dc);
    if (!p.ready()) return TRUE;
    const RECT r = intersectRects(deviceRectOf(dc.state, *rc), p.bounds());
    for (int y = r.top; y < r.bottom; ++y) p.spanValue(y, r.left, r.right, 0, R2_NOT);
    return TRUE;
  });
}

W32API BOOL WINAPI FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr) {
  return onDc(hdc, [&](DcObject& dc) {
    auto rgn = lookupAs<RegionObject>(hrgn);
    auto brush = lookupAs<BrushObject>(hbr);
    if (!rgn || !brush) return FALSE;
    for (const RECT& r : rgn->region.rects) fillDeviceRect(dc, r, brush.get());
    return TRUE;
  });
}

W32API COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color) {
  GdiLock lock(gdiMutex());
  auto dc = lookupDc(hdc);
  if (!dc) return CLR_INVALID;
  const POINT d = toDevice(dc->state, POINT{x, y});
  if (auto* v = vectorOf(*dc)) return v->setPixel(dc->state, d, color & 0xFFFFFF) ? color & 0xFFFFFF : CLR_INVALID;
  Painter p(*dc);
  if (!p.ready() || !p.visible(d.x, d.y)) return CLR_INVALID;
  const std::uint32_t v = p.surface().fromColor(color);
  p.pixel(d.x, d.y, v, R2_COPYPEN);
  return p.surface().toColor(v);
}

W32API COLORREF WINAPI GetPixel(HDC hdc, int x, int y) {
  GdiLock lock(gdiMutex());
  auto dc = lookupDc(hdc);
  if (!dc) return CLR_INVALID;
  Painter p(*dc);
  const POINT d = toDevice(dc->state, POINT{x, y});
  if (!p.ready() || !p.visible(d.x, d.y)) return CLR_INVALID;
  return p.surface().toColor(p.surface().get(d.x, d.y));
}

W32API int WINAPI SetArcDirection(HDC hdc, int dir) {
  return withDc(hdc, 0, [&](DcObject& dc) {
    if (dir != AD_COUNTERCLOCKWISE && dir != AD_CLOCKWISE) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    return swapValue(dc.state.arcDirection, dir);
  });
}

W32API int WINAPI GetArcDirection(HDC hdc) {
  return withDc(hdc, 0, [](DcObject& dc) { return dc.state.arcDirection; });
}
