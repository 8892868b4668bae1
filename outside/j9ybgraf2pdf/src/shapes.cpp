// The writer library's lines, rectangles and paths, and the quarter arcs
// that callers turn into Bezier curves for rounded corners.
#include <cmath>
#include <vector>

#include "document_object.h"
#include "j9ybgraf2pdf/j9ybgraf2pdf.h"
#include "pagedraw/pagedraw.h"

namespace graf2pdf {
namespace {

// The control points of a cubic Bezier curve that follows a quarter circle
// lie this fraction of the radius along the tangents at its ends.
const double kQuarterArc = 4.0 / 3.0 * (std::sqrt(2.0) - 1.0);

// Both limits are inclusive: a pattern of 64 dashes passes and 65 is refused, and 1 << 20 allows
// 1,048,576 points.
constexpr LONG kMostDashes = 64;
constexpr LONG kMostPoints = 1 << 20;

// A null attribute fails here, so every shape needs a line style, while its fill may be left out.
// Any negative width becomes -1, so -0.5 and -7 end up the same. On failure out is left untouched.
bool lineStyleOf(const Graf2PdfLineAttr* a, pagedraw::LineStyle* out) {
  if (!a || a->dashCount < 0 || a->dashCount > kMostDashes || (a->dashCount && !a->dashes)) return false;
  out->width = a->width < 0 ? -1 : a->width;
  out->cap = a->cap;
  out->join = a->join;
  // A null dashes pointer gets this far only with a count of 0, which gives an empty range and so
  // an empty pattern.
  out->dashes.assign(a->dashes, a->dashes + a->dashCount);
  for (int i = 0; i < 3; ++i) out->rgb[i] = a->rgb[i];
  return true;
}

// Null yields the default FillStyle, which is how GRAF2PDF_lnes draws without passing a fill.
pagedraw::FillStyle fillStyleOf(const Graf2PdfFillAttr* a) {
  pagedraw::FillStyle fill;
  if (!a) return fill;
  fill.pattern = a->pattern < 0 ? -1 : a->pattern;
  for (int i = 0; i < 3; ++i) fill.rgb[i] = a->rgb[i];
  return fill;
}

// The shared last step of the three drawing entries. An unknown document, a bad line attribute and
// a path refused by drawPath all give the same GRAF2PDF_BAD_CALL.
int draw(Graf2PdfDoc* doc, const std::vector<pagedraw::PathPoint>& path, const Graf2PdfLineAttr* line,
         const Graf2PdfFillAttr* fill) {
  DocumentObject* object = documentOf(doc);
  pagedraw::LineStyle style;
  if (!object || !lineStyleOf(line, &style)) return GRAF2PDF_BAD_CALL;
  return object->pages.drawPath(path, style, fillStyleOf(fill)) ? GRAF2PDF_OK : GRAF2PDF_BAD_CALL;
}

}  // namespace
}  // namespace graf2pdf

using namespace graf2pdf;
using pagedraw::PathPoint;

// Reads 2 * count doubles as x, y pairs. A count of 3 reads points[0] to points[5] and gives one
// move and two lines; the path is not closed.
int GRAF2PDF_lnes(Graf2PdfDoc* doc, const Graf2PdfLineAttr* line, LONG count, const double* points) {
  if (count < 2 || count > kMostPoints || !points) return GRAF2PDF_BAD_CALL;
  std::vector<PathPoint> path;
  // The cast relies on the count check above, since a negative count would turn into a huge size.
  path.reserve(static_cast<size_t>(count));
  for (LONG i = 0; i < count; ++i) {
    path.push_back({i == 0 ? PathPoint::kMove : PathPoint::kLine, points[2 * i], points[2 * i + 1]});
  }
  return draw(doc, path, line, nullptr);
}

int GRAF2PDF_rect(Graf2PdfDoc* doc, const Graf2PdfLineAttr* line, const Graf2PdfFillAttr* fill, const double corner[2],
                  const double opposite[2]) {
  if (!corner || !opposite) return GRAF2PDF_BAD_CALL;
  // Two opposite corners fix the other two: (10, 20) and (110, 70) give (10, 20), (110, 20), (110,
  // 70), (10, 70), then the close.
  const std::vector<PathPoint> path = {{PathPoint::kMove, corner[0], corner[1]},
                                       {PathPoint::kLine, opposite[0], corner[1]},
                                       {PathPoint::kLine, opposite[0], opposite[1]},
                                       {PathPoint::kLine, corner[0], opposite[1]},
                                       {PathPoint::kClose, 0, 0}};
  return draw(doc, path, line, fill);
}

int GRAF2PDF_path(Graf2PdfDoc* doc, const Graf2PdfLineAttr* line, const Graf2PdfFillAttr* fill, LONG, LONG count,
                  const Graf2PdfPathElement* elements) {
  if (count < 1 || count > kMostPoints || !elements) return GRAF2PDF_BAD_CALL;
  std::vector<PathPoint> path;
  path.reserve(static_cast<size_t>(count));
  for (LONG i = 0; i < count; ++i) {
    const LONG op = elements[i].operation;
    // The cast below needs PathPoint::Operation to number its values like the GRAF2PDF_ constants.
    // One bad element refuses the whole path before anything is drawn.
    if (op < GRAF2PDF_MOVE || op > GRAF2PDF_CLOSE) return GRAF2PDF_BAD_CALL;
    path.push_back({static_cast<PathPoint::Operation>(op), elements[i].x, elements[i].y});
  }
  return draw(doc, path, line, fill);
}

// Success returns 4, the number of points written, not GRAF2PDF_OK. Centre (0, 0), start (10, 0)
// and end (0, 10) give (10, 0), (10, 5.52), (5.52, 10), (0, 10).
int GRAF2PDF_arctocurve(double points[8], const double centre[2], const double start[2], const double end[2],
                        double radius, LONG arcs) {
  // Written as !(radius > 0) so that NaN is refused too. The radius is only checked; the size of
  // the curve comes from the points.
  if (!points || !centre || !start || !end || arcs != 1 || !(radius > 0)) return GRAF2PDF_BAD_CALL;
  // The tangent at the start runs parallel to the radius of the end, and
  // the other way round.
  const double k = kQuarterArc;
  points[0] = start[0];
  points[1] = start[1];
  points[2] = start[0] + k * (end[0] - centre[0]);
  points[3] = start[1] + k * (end[1] - centre[1]);
  points[4] = end[0] + k * (start[0] - centre[0]);
  points[5] = end[1] + k * (start[1] - centre[1]);
  points[6] = end[0];
  points[7] = end[1];
  return 4;
}
