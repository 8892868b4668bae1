// The overlay's figures on a pagedraw document: outlines as paths in
// black, rounded corners and ellipses as cubic Bezier curves.
#include "ovlrender/page_canvas.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ovlrender {
namespace {

using pagedraw::PathPoint;

// The control points of a cubic Bezier curve that follows a quarter circle
// lie this fraction of the radius along the tangents at its ends.
const double kQuarterArc = 4.0 / 3.0 * (std::sqrt(2.0) - 1.0);

void curve(std::vector<PathPoint>& path, double x1, double y1, double x2, double y2, double x3, double y3) {
  path.push_back({PathPoint::kCurve, x1, y1});
  path.push_back({PathPoint::kCurve, x2, y2});
  path.push_back({PathPoint::kCurve, x3, y3});
}

// A fill on the page: solid, or the shading pattern nearest its density
// (patterns 1 to 9 for tenths of ink).
pagedraw::FillStyle fillStyle(const Fill& fill) {
  pagedraw::FillStyle f;
  if (fill.density <= 0) return f;
  f.pattern = fill.density >= 1000 ? 0 : std::clamp((fill.density + 50) / 100, 1, 9);
  return f;
}

}  // namespace

PageCanvas::PageCanvas(pagedraw::Document& document, int resolution, double left, double top, int face)
    : document_(document), scale_(72.0 / resolution), left_(left), top_(top), face_(face) {}

pagedraw::LineStyle PageCanvas::style(const Pen& pen) const {
  pagedraw::LineStyle s;
  s.width = std::max(pen.width, 1.0) * scale_;
  for (double d : pen.dashes) s.dashes.push_back(d * scale_);
  return s;
}

void PageCanvas::line(Point from, Point to, const Pen& pen) {
  const std::vector<PathPoint> path = {{PathPoint::kMove, x(from.x), y(from.y)}, {PathPoint::kLine, x(to.x), y(to.y)}};
  ok_ = document_.drawPath(path, style(pen), {}) && ok_;
}

// Clockwise from the top left corner's end on the top side; each radius
// at most half the shorter side.
void PageCanvas::box(Point low, Point high, const double radii[4], const Pen& pen, const Fill& fill) {
  const double l = x(std::min(low.x, high.x)), r = x(std::max(low.x, high.x));
  const double t = y(std::min(low.y, high.y)), b = y(std::max(low.y, high.y));
  const double most = std::min(r - l, t - b) / 2;
  double rad[4];
  for (int i = 0; i < 4; ++i) rad[i] = std::clamp(radii[i] * scale_, 0.0, most);
  const double k = kQuarterArc;
  std::vector<PathPoint> path;
  path.push_back({PathPoint::kMove, l + rad[0], t});
  path.push_back({PathPoint::kLine, r - rad[1], t});
  if (rad[1] > 0) curve(path, r - rad[1] + k * rad[1], t, r, t - rad[1] + k * rad[1], r, t - rad[1]);
  path.push_back({PathPoint::kLine, r, b + rad[2]});
  if (rad[2] > 0) curve(path, r, b + rad[2] - k * rad[2], r - rad[2] + k * rad[2], b, r - rad[2], b);
  path.push_back({PathPoint::kLine, l + rad[3], b});
  if (rad[3] > 0) curve(path, l + rad[3] - k * rad[3], b, l, b + rad[3] - k * rad[3], l, b + rad[3]);
  path.push_back({PathPoint::kLine, l, t - rad[0]});
  if (rad[0] > 0) curve(path, l, t - rad[0] + k * rad[0], l + rad[0] - k * rad[0], t, l + rad[0], t);
  path.push_back({PathPoint::kClose, 0, 0});
  ok_ = document_.drawPath(path, style(pen), fillStyle(fill)) && ok_;
}

void PageCanvas::ellipse(Point centre, double rx, double ry, const Pen& pen, const Fill& fill) {
  const double cx = x(centre.x), cy = y(centre.y), a = rx * scale_, b = ry * scale_;
  const double ka = kQuarterArc * a, kb = kQuarterArc * b;
  std::vector<PathPoint> path;
  path.push_back({PathPoint::kMove, cx + a, cy});
  curve(path, cx + a, cy + kb, cx + ka, cy + b, cx, cy + b);
  curve(path, cx - ka, cy + b, cx - a, cy + kb, cx - a, cy);
  curve(path, cx - a, cy - kb, cx - ka, cy - b, cx, cy - b);
  curve(path, cx + ka, cy - b, cx + a, cy - kb, cx + a, cy);
  path.push_back({PathPoint::kClose, 0, 0});
  ok_ = document_.drawPath(path, style(pen), fillStyle(fill)) && ok_;
}

void PageCanvas::text(const Text& t) {
  if (face_ < 0) return;
  static const double kTurns[4][4] = {{1, 0, 0, 1}, {0, 1, -1, 0}, {-1, 0, 0, -1}, {0, -1, 1, 0}};
  pagedraw::TextStyle s;
  s.size = t.size;
  std::copy(kTurns[t.quarterTurns & 3], kTurns[t.quarterTurns & 3] + 4, s.matrix);
  ok_ = document_.drawText(face_, s, x(t.start.x), y(t.start.y), t.utf8) && ok_;
}

// The bitmap as the BMP file that pagedraw's checked reader reads.
void PageCanvas::image(Point a, Point b, const BYTE* bitmap, size_t size, size_t bitsAt) {
  std::vector<unsigned char> file(14 + size);
  const auto put32 = [&](size_t at, size_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, file.size());
  put32(10, 14 + bitsAt);
  std::copy(bitmap, bitmap + size, file.begin() + 14);
  pagedraw::Picture picture;
  if (!pagedraw::readBmp(file.data(), file.size(), &picture)) return;
  const double l = x(std::min(a.x, b.x)), r = x(std::max(a.x, b.x));
  const double t = y(std::min(a.y, b.y)), bottom = y(std::max(a.y, b.y));
  const pagedraw::Area place{l, bottom, r - l, t - bottom};
  ok_ = document_.drawPicture(picture, place, place) && ok_;
}

}  // namespace ovlrender
