// Lines and shapes with GDI's pixel rules: a line leaves out its last pixel,
// a rectangle or ellipse leaves out its right and bottom edges, a shape's
// border is drawn with the pen and its inside with the brush.
#include <algorithm>
#include <cmath>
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
  return std::max(1, deviceWidth(s, s.pen->width));
}

}  // namespace zun::gdi

namespace {

// The pixels of a one-pixel line from a to b, b left out (Bresenham).
template <class F>
void linePixels(POINT a, POINT b, F&& plot) {
  const int dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y);
  const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  int x = a.x, y = a.y;
  if (dx >= dy) {
    int err = 2 * dy - dx;
    for (int i = 0; i < dx; ++i) {
      plot(x, y);
      if (err > 0 || (err == 0 && sx < 0)) {
        y += sy;
        err -= 2 * dx;
      }
      err += 2 * dy;
      x += sx;
    }
  } else {
    int err = 2 * dx - dy;
    for (int i = 0; i < dy; ++i) {
      plot(x, y);
      if (err > 0 || (err == 0 && sy < 0)) {
        x += sx;
        err -= 2 * dy;
      }
      err += 2 * dx;
      y += sy;
    }
  }
}

// A thin line in the pen's dash pattern; gaps take the background colour
// in OPAQUE mode. The pattern runs on across the segments of one figure.
void thinLine(DcObject& dc, Painter& p, POINT a, POINT b) {
  const DcState& s = dc.state;
  const std::uint32_t fore = p.surface().fromColor(s.pen->color);
  const std::uint32_t back = p.surface().fromColor(s.bkColor);
  const std::vector<int> dashes = dashPattern(*s.pen);
  int period = 0;
  for (int d : dashes) period += d;
  linePixels(a, b, [&](int x, int y) {
    if (period == 0) {
      p.pixel(x, y, fore, s.rop2);
      return;
    }
    int pos = dc.styleCarry++ % period;
    size_t k = 0;
    while (pos >= dashes[k]) pos -= dashes[k++];
    if (k % 2 == 0)
      p.pixel(x, y, fore, s.rop2);
    else if (s.bkMode == OPAQUE)
      p.pixel(x, y, back, s.rop2);
  });
}

// The pixels within half the pen width of segment a-b (pixel centres), with
// the pen's end caps.
void wideSegment(Mask& m, POINT a, POINT b, int width, DWORD cap) {
  const double r = width / 2.0;
  const double ax = a.x + 0.5, ay = a.y + 0.5, bx = b.x + 0.5, by = b.y + 0.5;
  const double vx = bx - ax, vy = by - ay;
  const double len = std::sqrt(vx * vx + vy * vy);
  const int left = std::min(a.x, b.x) - width, right = std::max(a.x, b.x) + width;
  const int top = std::min(a.y, b.y) - width, bottom = std::max(a.y, b.y) + width;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      const double px = x + 0.5 - ax, py = y + 0.5 - ay;
      bool in;
      if (len == 0) {
        in = cap == PS_ENDCAP_ROUND ? px * px + py * py <= r * r : std::fabs(px) <= r && std::fabs(py) <= r;
      } else {
        const double t = (px * vx + py * vy) / len;           // along the segment
        const double d = std::fabs(px * vy - py * vx) / len;  // across it
        if (cap == PS_ENDCAP_FLAT)
          in = t >= 0 && t < len && d <= r;
        else if (cap == PS_ENDCAP_SQUARE)
          in = t >= -r && t < len + r && d <= r;
        else {
          const double c = std::clamp(t, 0.0, len);
          const double ex = px - c * vx / len, ey = py - c * vy / len;
          in = ex * ex + ey * ey <= r * r;
        }
      }
      if (in) m.put(x, y);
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
  int l = pts[0].x, t = pts[0].y, r = l, b = t;
  for (const POINT& q : pts) {
    l = std::min<int>(l, q.x);
    t = std::min<int>(t, q.y);
    r = std::max<int>(r, q.x);
    b = std::max<int>(b, q.y);
  }
  Mask m(l - width, t - width, r + width + 1, b + width + 1);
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

bool insideEllipse(const RECT& box, double x, double y) {
  const double rx = (box.right - box.left) / 2.0, ry = (box.bottom - box.top) / 2.0;
  if (rx <= 0 || ry <= 0) return false;
  const double u = (x - (box.left + box.right) / 2.0) / rx, v = (y - (box.top + box.bottom) / 2.0) / ry;
  return u * u + v * v <= 1.0;
}

Inside insideRoundRect(int cornerWidth, int cornerHeight) {
  return [=](const RECT& box, double x, double y) {
    if (!insideRect(box, x, y)) return false;
    const double ew = std::min<double>(cornerWidth, box.right - box.left);
    const double eh = std::min<double>(cornerHeight, box.bottom - box.top);
    if (ew <= 0 || eh <= 0) return true;
    const double cx = x < box.left + ew / 2 ? box.left + ew / 2 : x > box.right - ew / 2 ? box.right - ew / 2 : x;
    const double cy = y < box.top + eh / 2 ? box.top + eh / 2 : y > box.bottom - eh / 2 ? box.bottom - eh / 2 : y;
    const double u = (x - cx) / (ew / 2), v = (y - cy) / (eh / 2);
    return u * u + v * v <= 1.0;
  };
}

Mask shapeMask(const RECT& box, const Inside& inside, const RECT& bounds) {
  Mask m(bounds.left, bounds.top, bounds.right, bounds.bottom);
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
void drawShape(DcObject& dc, RECT box, const Inside& inside) {
  Painter p(dc);
  if (!p.ready()) return;
  const DcState& s = dc.state;
  const RealBrush brush = realizeBrush(s, s.brush.get(), p.surface());
  if (!drawsLines(s.pen.get())) {
    RECT inner{box.left, box.top, box.right - 1, box.bottom - 1};
    shapeMask(inner, inside, inner).paintBrush(p, brush, s.rop2);
    return;
  }
  const int w = penDeviceWidth(s);
  const std::uint32_t pen = p.surface().fromColor(s.pen->color);
  if (w <= 1) {
    Mask all = shapeMask(box, inside, box);
    Mask border(box.left, box.top, box.right, box.bottom);
    Mask fill(box.left, box.top, box.right, box.bottom);
    for (int y = box.top; y < box.bottom; ++y)
      for (int x = box.left; x < box.right; ++x) {
        if (!all.test(x, y)) continue;
        const bool edge = !all.test(x - 1, y) || !all.test(x + 1, y) || !all.test(x, y - 1) || !all.test(x, y + 1);
        (edge ? border : fill).put(x, y);
      }
    fill.paintBrush(p, brush, s.rop2);
    border.paintValue(p, pen, s.rop2);
    return;
  }
  RECT outer = box, inner;
  if (s.pen->dash() == PS_INSIDEFRAME) {
    inner = RECT{box.left + w, box.top + w, box.right - w, box.bottom - w};
  } else {
    outer = RECT{box.left - (w - 1) / 2, box.top - (w - 1) / 2, box.right + w / 2, box.bottom + w / 2};
    inner = RECT{box.left + w / 2 + 1, box.top + w / 2 + 1, box.right - 1 - (w - 1) / 2, box.bottom - 1 - (w - 1) / 2};
  }
  Mask fill = shapeMask(inner, inside, outer);
  Mask border = shapeMask(outer, inside, outer);
  for (size_t i = 0; i < border.bits.size(); ++i)
    if (fill.bits[i]) border.bits[i] = 0;
  fill.paintBrush(p, brush, s.rop2);
  border.paintValue(p, pen, s.rop2);
}

// ---- polygons ---------------------------------------------------------------------

// The pixels whose centres lie inside the figures (even-odd or non-zero
// winding rule).
Mask polygonMask(const std::vector<std::vector<POINT>>& figures, int fillMode) {
  int l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
  for (const auto& f : figures)
    for (const POINT& q : f) {
      l = std::min<int>(l, q.x);
      t = std::min<int>(t, q.y);
      r = std::max<int>(r, q.x);
      b = std::max<int>(b, q.y);
    }
  if (l > r) return Mask(0, 0, 0, 0);
  Mask m(l, t, r + 1, b + 1);
  struct Crossing {
    double x;
    int dir;
  };
  std::vector<Crossing> xs;
  for (int y = t; y <= b; ++y) {
    const double yc = y + 0.5;
    xs.clear();
    for (const auto& f : figures)
      for (size_t i = 0; i < f.size(); ++i) {
        const POINT a = f[i], c = f[(i + 1) % f.size()];
        if (a.y == c.y) continue;
        const double y0 = std::min(a.y, c.y), y1 = std::max(a.y, c.y);
        if (yc < y0 || yc >= y1) continue;
        xs.push_back({a.x + (yc - a.y) * double(c.x - a.x) / double(c.y - a.y), c.y > a.y ? 1 : -1});
      }
    std::sort(xs.begin(), xs.end(), [](const Crossing& p, const Crossing& q) { return p.x < q.x; });
    int winding = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
      winding += xs[i].dir;
      const bool in = fillMode == WINDING ? winding != 0 : (i % 2) == 0;
      if (!in) continue;
      const int x0 = static_cast<int>(std::ceil(xs[i].x - 0.5));
      const int x1 = static_cast<int>(std::ceil(xs[i + 1].x - 0.5));
      for (int x = x0; x < x1; ++x) m.put(x, y);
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
  Mask fill = polygonMask(figures, s.polyFillMode);
  // The border is drawn over the inside, so the inside leaves it out.
  if (drawsLines(s.pen.get()) && penDeviceWidth(s) <= 1) {
    for (const auto& f : figures) {
      POINT prev = f.back();
      for (const POINT& q : f) {
        linePixels(prev, q, [&](int x, int y) { fill.put(x, y, false); });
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
  GdiLock lock(gdiMutex());
  auto dc = lookupDc(hdc);
  if (!dc) return FALSE;
  return f(*dc);
}

RECT deviceRectOf(const DcState& s, const RECT& r) { return toDeviceRect(s, r.left, r.top, r.right, r.bottom); }

// Fills a device rectangle with a brush, ignoring the ROP2 mode.
void fillDeviceRect(DcObject& dc, const RECT& r, const BrushObject* brush) {
  if (auto* v = vectorOf(dc)) {
    v->fillRect(dc.state, r, brush);
    return;
  }
  Painter p(dc);
  if (!p.ready()) return;
  const RealBrush real = realizeBrush(dc.state, brush, p.surface());
  for (int y = r.top; y < r.bottom; ++y) p.spanBrush(y, r.left, r.right, real, R2_COPYPEN);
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
    const int ch = std::abs(c.y - o.y);
    const RECT box = toDeviceRect(dc.state, l, t, r, b);
    if (auto* v = vectorOf(dc)) return BOOL(v->shape(dc.state, ShapeKind::RoundRect, box, SIZE{cw, ch}));
    drawShape(dc, box, insideRoundRect(cw, ch));
    return TRUE;
  });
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
    const RECT r = deviceRectOf(dc.state, *rc);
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
