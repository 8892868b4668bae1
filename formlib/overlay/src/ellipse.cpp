// Ellipses: fills, a solid outline with the pen, and dashed or wide
// outlines walked by angle (the pattern starts at angle 0 on every ellipse).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "line_internal.h"

namespace {

// Draws an ellipse as a fill and then an outline, in logical coordinates whose axes may run either
// way. foExtEllipse checks the radii, rounds the geometry to pixels and hands it to
// drawEllipseBody, once for a plain line or separately for the fill and each outline of a double
// one. drawEllipseBody fills first so that the stroke lies on top, then uses GDI's Ellipse for a
// solid line or steps round by angle for a pattern, with arcPoints supplying the vertices. Radii
// carry the sign of their axis throughout.
constexpr double kTwoPi = 6.28318530717958647692;

// Points of an arc of the ellipse with semi-axes (ax, ay) from angle a0 to
// a1 in steps, at most limit plus the end point; repeated points dropped.
void arcPoints(std::vector<POINT>& out, int cx, int cy, double ax, double ay, double a0, double a1, double step,
               int limit) {
  auto add = [&](double a) {
    const POINT p{cx + RoundHalfAway(std::cos(a) * ax), cy + RoundHalfAway(std::sin(a) * ay)};
    if (out.empty() || out.back().x != p.x || out.back().y != p.y) out.push_back(p);
  };
  const bool forward = a1 >= a0;
  int n = 0;
  for (double a = a0; (forward ? a < a1 : a > a1) && n < limit; a += forward ? step : -step, ++n) add(a);
  // Added apart from the steps, so the arc ends exactly at a1 even if the limit cut it short.
  add(a1);
}

int drawEllipseBody(HDC hdc, int cx, int cy, int rx, int ry, int density, int flags, FoLineAttr& a,
                    FoObjectCache* cache) {
  int sign[2];
  GetAxisSign(hdc, sign);
  const int sx = sign[0], sy = sign[1];
  // a.dash is both input and output, which works because foGetLineStyle copies user entries before
  // writing. A negative count draws nothing, not even the fill.
  const int count = foGetLineStyle(hdc, a.style, a.width, reinterpret_cast<const int*>(a.dash), a.dashCount,
                                   reinterpret_cast<int*>(a.dash), 6, a.unitsPerInch);
  if (count < 0) return 0;
  const int pix = GetPixToLog(hdc);
  const int w = RoundLineWidth(hdc, a.width);
  const int h = w / 2;
  int endStyle = a.endStyle;
  if (w <= pix || a.style == FO_STYLE_SOLID) endStyle = 3;
  // Mean radius and band edges: radii 100 and 60 with w = 10 give rm 80, ri 75 and ro 85.
  const int rm = std::max(1, (rx * sx + ry * sy) / 2);
  const int ri = rm - h, ro = ri + w;
  if (ro <= ri + pix) endStyle = 3;

  if (density != FO_FILL_NONE) {
    HGDIOBJ oldPen = nullptr, oldBrush = nullptr;
    HBRUSH brush = nullptr;
    if (cache) {
      foSelectPen(hdc, PS_NULL, 1, 1, 0, nullptr, cache);
    } else {
      oldPen = SelectObject(hdc, GetStockObject(NULL_PEN));
      if (density != FO_FILL_SELECTED && (brush = foGetHatchBrush(density))) oldBrush = SelectObject(hdc, brush);
    }
    bool transparent = flags & 1;
    if (density == FO_FILL_SELECTED && brushIsSolid(hdc)) transparent = false;
    // One extra pixel, as GDI leaves out the right and bottom edges of the box in its compatible
    // graphics mode.
    const int l = cx - rx * sx, t = cy - ry * sy, r = cx + rx * sx + pix * sx, b = cy + ry * sy + pix * sy;
    if (!transparent || density == 1000) {
      Ellipse(hdc, l, t, r, b);
    } else {
      const int ex = 5 * pix * sx, ey = 5 * pix * sy;
      fillTransparent(hdc, RECT{l - ex, t - ey, r + ex, b + ey}, [&] { Ellipse(hdc, l, t, r, b); });
    }
    // The brush must leave the DC before it is deleted.
    if (oldBrush) SelectObject(hdc, oldBrush);
    if (brush) DeleteObject(brush);
    if (oldPen) SelectObject(hdc, oldPen);
  }
  // foExtEllipse relies on this exit to get a fill without a stroke.
  if (a.style == FO_STYLE_NONE) return 1;

  StrokeObjects objects(hdc, cache);
  const COLORREF color = static_cast<COLORREF>(a.color);
  if (a.style == FO_STYLE_SOLID && endStyle == 3) {
    objects.pen(PS_SOLID, pix >= 2 ? w + 1 : w, color);
    HGDIOBJ oldBrush = SelectObject(hdc, GetStockObject(NULL_BRUSH));
    Ellipse(hdc, cx - rx * sx, cy - ry * sy, cx + rx * sx, cy + ry * sy);
    SelectObject(hdc, oldBrush);
    return 1;
  }
  const double ax = rx, ay = ry;  // signed like their axes
  // Wide pens have round caps, so each dash is shortened by half the pen width at both ends: w = 8
  // on rm = 80 trims 0.05 radians.
  const double half = endStyle == 3 ? (static_cast<double>(w) / rm) / 2 : 0;
  const double step = GetArcStep(hdc, rm + h);
  if (endStyle == 3) {
    objects.pen(PS_SOLID, pix >= 2 ? w + 1 : w, color);
  } else {
    objects.brush(color);
    objects.pen(PS_NULL, 1, 0);
  }
  const int entries = std::max(count, 1);
  int index = 0;
  for (double angle = 0; angle < kTwoPi;) {
    // A single-entry style gets one dash longer than the circumference: rm = 80 gives 503, and 503
    // / 80 exceeds a full turn.
    const int entry = count <= 1 ? static_cast<int>(kTwoPi * rm) + 1 : a.dash[index];
    // Lengths are measured along the mean radius, so 20 on rm = 80 spans 0.25 radians. Entries of
    // a pixel or less become two pixels.
    const double next = std::min(kTwoPi, angle + (entry <= pix ? 2.0 * pix : entry) / rm);
    if (index % 2 == 0) {
      std::vector<POINT> pts;
      if (endStyle == 3) {
        // The max stops a dash shorter than the pen from running backwards; it shrinks to a dot.
        arcPoints(pts, cx, cy, ax, ay, angle + half, std::max(angle + half, next - half), step, 268);
        // Polyline needs two points, so a dot gets a neighbour one pixel away.
        if (pts.size() == 1) pts.push_back({pts[0].x + pix * sx, pts[0].y});
        Polyline(hdc, pts.data(), static_cast<int>(pts.size()));
      } else {
        // The outer edge runs forward and the inner edge back, which closes the dash into one
        // band.
        arcPoints(pts, cx, cy, ax * ro / rm, ay * ro / rm, angle, next, step, 134);
        std::vector<POINT> inner;
        arcPoints(inner, cx, cy, ax * ri / rm, ay * ri / rm, next, angle, step, 134);
        pts.insert(pts.end(), inner.begin(), inner.end());
        Polygon(hdc, pts.data(), static_cast<int>(pts.size()));
      }
    }
    angle = next;
    index = (index + 1) % entries;
  }
  return 1;
}

}  // namespace

ZUN_EXPORT int foExtEllipse(HDC hdc, int cx, int cy, int rx, int ry, int fillDensity, int fillFlags, FoLineAttr* attr,
                            FoObjectCache* cache) {
  if (!hdc || !attr) return 0;
  int sign[2];
  GetAxisSign(hdc, sign);
  if (rx * sign[0] < 1 || ry * sign[1] < 1) return 0;
  POINT centre{cx, cy}, axes{rx, ry};
  RoundLinePosition(hdc, &centre);
  RoundLinePosition(hdc, &axes);
  // Work on a copy, since drawing overwrites the dash entries.
  FoLineAttr a = *attr;
  const int d = a.style == FO_STYLE_DOUBLE ? deviceLengthAlong(hdc, a.width, true) : 0;
  // Under three device pixels there is no room for two lines and a gap, so a double line becomes
  // solid.
  if (d / 3 == 0) {
    if (a.style == FO_STYLE_DOUBLE) a.style = FO_STYLE_SOLID;
    return drawEllipseBody(hdc, centre.x, centre.y, axes.x, axes.y, fillDensity, fillFlags, a, cache);
  }
  // Two outlines a third of the width each: the outer a third outside the
  // given ellipse, the inner a third inside.
  POINT dev[2] = {{0, 0}, axes};
  LPtoDP(hdc, dev, 2);
  const int third = d / 3;
  const int dx = std::abs(dev[1].x - dev[0].x), dy = std::abs(dev[1].y - dev[0].y);
  // Worked out in device pixels: width 9 and radius 100 give radii of 103 and 97.
  POINT outer[2] = {{0, 0}, {dx + third, dy + third}}, inner[2] = {{0, 0}, {dx - third, dy - third}};
  DPtoLP(hdc, outer, 2);
  DPtoLP(hdc, inner, 2);
  auto semi = [&](const POINT* p, bool x) { return std::abs(x ? p[1].x - p[0].x : p[1].y - p[0].y); };
  if (fillDensity != FO_FILL_NONE) {
    FoLineAttr fill = a;
    fill.style = FO_STYLE_NONE;
    if (!drawEllipseBody(hdc, centre.x, centre.y, axes.x, axes.y, fillDensity, fillFlags, fill, cache)) return 0;
  }
  FoLineAttr line = a;
  line.style = FO_STYLE_SOLID;
  line.width = logicalLengthOf(hdc, third);
  if (!drawEllipseBody(hdc, centre.x, centre.y, semi(outer, true) * sign[0], semi(outer, false) * sign[1], 0, 0, line,
                       cache))
    return 0;
  const int ix = semi(inner, true), iy = semi(inner, false);
  if (ix < 1 || iy < 1) return 1;
  return drawEllipseBody(hdc, centre.x, centre.y, ix * sign[0], iy * sign[1], 0, 0, line, cache);
}
