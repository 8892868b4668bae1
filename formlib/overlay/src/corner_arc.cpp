// Rounded box corners: quarter arcs walked by angle with the dash pattern of
// the box outline, so a dash cut at a corner continues on the next side.
#include <algorithm>
#include <cmath>
#include <vector>

#include "line_internal.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kMaxArcSteps = 32;

struct ArcFrame {
  HDC hdc;
  int cx, cy, sx, sy;
  POINT at(double angle, double radius) const {
    return {cx + RoundHalfAway(std::cos(angle) * radius) * sx, cy - RoundHalfAway(std::sin(angle) * radius) * sy};
  }
};

// The angles from `from` down to `to` in steps of step (at most 32), then `to`.
std::vector<double> anglesDown(double from, double to, double step) {
  std::vector<double> out;
  double a = from;
  for (int k = 0; k < kMaxArcSteps && a > to; ++k, a -= step) out.push_back(a);
  out.push_back(to);
  return out;
}

// A dash of a thin or solid-pen arc: a polyline on the radius, its points on
// device pixels.
void strokeDash(const ArcFrame& arc, double from, double to, double step, double radius, int width, int pix,
                COLORREF color, FoObjectCache* cache) {
  std::vector<POINT> points;
  for (double a : anglesDown(from, to, step)) {
    POINT p = arc.at(a, radius);
    RoundLinePosition(arc.hdc, &p);
    if (points.empty() || points.back().x != p.x || points.back().y != p.y) points.push_back(p);
  }
  if (points.size() == 1) points.push_back({points[0].x + pix * arc.sx, points[0].y});
  StrokeObjects objects(arc.hdc, cache);
  objects.pen(PS_SOLID, width + (pix >= 2 ? 1 : 0), color);
  Polyline(arc.hdc, points.data(), static_cast<int>(points.size()));
}

// A dash of a wide arc: the band between the inner and the outer radius.
void fillDash(const ArcFrame& arc, double from, double to, double step, double inner, double outer, COLORREF color,
              FoObjectCache* cache) {
  const std::vector<double> angles = anglesDown(from, to, step);
  std::vector<POINT> points;
  for (double a : angles) points.push_back(arc.at(a, outer));
  for (auto it = angles.rbegin(); it != angles.rend(); ++it) points.push_back(arc.at(*it, inner));
  StrokeObjects objects(arc.hdc, cache);
  objects.pen(PS_NULL, 1, 0);
  objects.brush(color);
  Polygon(arc.hdc, points.data(), static_cast<int>(points.size()));
}

}  // namespace

int foDrawCornerArc(HDC hdc, int cx, int cy, int r, int quadrant, FoLineAttr* attr, FoObjectCache* cache) {
  FoLineAttr& a = *attr;
  if (a.style == FO_STYLE_NONE) return 1;
  if (r <= 0 || quadrant < 1 || quadrant > 4) return 0;
  const int pix = GetPixToLog(hdc);
  const int w = a.width, h = w / 2;
  if ((a.dashIndex & 1) && w >= r) return 1;  // a gap over an arc inside the pen
  int endStyle = a.endStyle;
  if (w <= pix) endStyle = 3;
  const double ri = r - h, ro = r + (w - h);
  if (ro <= ri + pix) endStyle = 3;
  const bool pen = endStyle == 3;

  int sign[2];
  GetAxisSign(hdc, sign);
  ArcFrame arc{hdc, cx, cy, sign[0], sign[1]};
  static constexpr double kFrom[5] = {0, kPi, kPi / 2, 2 * kPi, 3 * kPi / 2};
  double start = kFrom[quadrant], end = start - kPi / 2;
  // An odd width is one unit wider on one side; the centre moves with it.
  if ((w & 1) && !pen) {
    if (quadrant == 1) arc.cx += arc.sx, arc.cy += arc.sy;
    if (quadrant == 2) arc.cy += arc.sy;
    if (quadrant == 4) arc.cx += arc.sx;
  }

  const bool solid = a.style == FO_STYLE_SOLID || a.dashCount <= 1;
  const int count = solid ? 1 : std::max<int>(a.dashCount, 1);
  auto entry = [&](int i) -> double { return solid ? std::trunc(r * kPi / 2) : a.dash[i % count]; };
  double remain = w < ro ? a.dashRemain : std::trunc(ro * kPi / 2);
  int index = solid ? 0 : a.dashIndex % count;
  const double step = GetArcStep(hdc, static_cast<int>(ro));

  const double half = pen ? (static_cast<double>(w) / r) / 2 : 0;
  if (pen) {
    if (remain == 0) {
      start -= half;
    } else if (index % 2 == 0) {
      const double drawn = entry(index) - remain;
      if (drawn < w / 2.0) {
        start += (w / 2.0 - drawn) / r;
      } else {
        start -= half;
        remain += w;
      }
    } else {
      start += remain / r;
      remain = 0;
      index = (index + 1) % count;
    }
    end += half;
  }

  double overshoot = 0;
  while (start > end) {
    const double length = remain > 0 ? remain : std::max(entry(index), 1.0);
    remain = 0;
    double next = start - length / r;
    if (next <= end || solid) {
      overshoot = end + half - next;
      next = end;
    }
    if (index % 2 == 0) {
      if (pen)
        strokeDash(arc, start - half, next + half, step, r, w, pix, static_cast<COLORREF>(a.color), cache);
      else
        fillDash(arc, start, next, step, std::max(ri, 0.0), ro, static_cast<COLORREF>(a.color), cache);
    }
    index = (index + 1) % count;
    start = next;
  }

  // The phase out: what is left of the entry cut at the arc's end.
  int out = 0;
  if (overshoot > 0 && !solid) {
    out = std::max(RoundHalfAway(r * overshoot), 1);
    index = (index + count - 1) % count;
  }
  if (w < ro) {
    a.dashRemain = out;
  } else {
    const int quarter = static_cast<int>(std::trunc(ro * kPi / 2));
    a.dashRemain = quarter + (w - ro) < a.dashRemain ? a.dashRemain - quarter : static_cast<int>(w - ro);
  }
  a.dashIndex = solid ? 0 : index;
  return 1;
}
