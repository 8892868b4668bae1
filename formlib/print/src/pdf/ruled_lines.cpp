// Ruled lines and boxes of PDF outputs: straight lines as polylines, boxes
// as rectangles, polylines or single sides, shaded boxes as filled
// rectangles, and boxes with rounded corners as paths whose quarter arcs
// the writer library turns into Bezier curves.
#include <algorithm>
#include <cstring>

#include "device_commands.h"
#include "engine.h"
#include "pdf/pdf_backend.h"

namespace {

// Function flags of PRINF: the special line styles and rounded corners.
constexpr WORD kStyleNine = 0x0008;
// The style flags and the rounded-corner flag are tested against the printer record's
// functionFlags; without a printer record all three count as off.
constexpr WORD kStyleTen = 0x0080;
constexpr WORD kRoundedCorners = 0x0200;

// The record's line attribute.
constexpr int kLineKind = 0, kLineColour = 1, kLineWidth = 4, kLineEnd = 8, kDashCount = 16, kDashLengths = 20;
// A ruled-line record has its coordinates right after these 48 bytes, and in a box record the
// attribute at 16 ends exactly where the fill code begins, 16 + 48 = 64.
constexpr int kLineAttributeSize = 48;
// The box record.
constexpr int kBoxAttribute = 16, kFillCode = 64, kFillColour = 65, kGrey = 66, kOutlineKind = 68, kBoxCorners = 72;

// The order is clockwise on the page and must stay so: path building steps through it with + 1 and
// % 4, and Box::radius is indexed by it. It differs from the corner order in the box record.
enum Corner { kTopLeft, kTopRight, kBottomRight, kBottomLeft };

// Positions and radii stay in 1/100 point with y downwards; they become library points through
// pdfPoint (radii by / 100) just before a library call.
struct Box {
  LONG left, top, right, bottom;
  LONG radius[4];  // by Corner
};

// Used when an entry pointer is null. The locations separate the two failures: 0x0Exx means the
// entry was not bound, 0x4Exx that the call itself failed.
void failNotBound(MpStatusContext* s, WORD location, const char* routine, const char* callee) {
  mpStatus(s, pdfStatus("9H", location));
  MP_TRACE(s, routine, callee, 0);
}

void failCall(MpStatusContext* s, int result, WORD location, const char* routine, const char* callee) {
  mpStatus(s, pdfLibraryStatus(result, location), result);
  MP_TRACE(s, routine, callee, DWORD(result));
}

// The dash pattern of a line kind in units of the width w (at least 1).
int dashesOfKind(BYTE kind, double w, double* out) {
  // Dash and gap alternate, starting with a dash. Row 0 belongs to kind 2, so kind 3 with w = 2
  // gives 12, 4, 4, 4 points.
  static const double kPatterns[][6] = {{2, 2}, {6, 2, 2, 2}, {6, 2}, {8, 3}, {8, 3, 3, 3}, {8, 3, 3, 3, 3, 3}};
  static const int kCounts[] = {2, 4, 2, 2, 4, 6};
  // Other kinds leave out untouched and yield no dashes, so they draw as an unbroken line.
  if (kind < 2 || kind > 7) return 0;
  const int n = kCounts[kind - 2];
  for (int i = 0; i < n; ++i) out[i] = kPatterns[kind - 2][i] * w;
  return n;
}

// Kind 8: the first two user lengths, the next two from a count of 3, the
// last two from 5.
int userDashes(const BYTE* a, double* out) {
  // The cap of 6 keeps the copy within PdfLineAttr::dashes, whatever the count byte holds.
  const int count = std::min<int>(a[kDashCount], 6);
  // An odd count is rounded up so that each dash has its gap: a count of 3 reads four lengths from
  // the record, a count of 5 reads six.
  const int n = count == 0 ? 0 : count <= 2 ? 2 : count <= 4 ? 4 : 6;
  for (int i = 0; i < n; ++i) out[i] = mpLe32(a + kDashLengths + 4 * i) / 100.0;
  return n;
}

// Expects points already in library coordinates, as x, y pairs, with count being the number of
// points and not of doubles. Returns 0, or -1 once the status is set.
int libraryLines(MpStatusContext* s, PdfDevice* pdf, const Graf2PdfLineAttr* line, const double* points, LONG count,
                 const char* routine) {
  if (!pdf->entries.lines) {
    failNotBound(s, 0x0EF0, routine, "GRAF2PDF_lnes");
    return -1;
  }
  const int result = pdfLocked(pdf, pdf->entries.lines, &pdf->doc, line, count, points);
  if (result != 0) {
    failCall(s, result, 0x4EF0, routine, "GRAF2PDF_lnes");
    return -1;
  }
  return 0;
}

// Unlike libraryLines and libraryPath this takes page positions and converts them itself, so
// callers must not run the box through pdfPoint first.
int libraryRectangle(MpStatusContext* s, PdfDevice* pdf, const Graf2PdfLineAttr* line, const Graf2PdfFillAttr* fill,
                     const Box& b, const char* routine) {
  if (!pdf->entries.rectangle) {
    failNotBound(s, 0x0EF1, routine, "GRAF2PDF_rect");
    return -1;
  }
  double corner[2], opposite[2];
  pdfPoint(pdf, b.left, b.top, corner);
  pdfPoint(pdf, b.right, b.bottom, opposite);
  const int result = pdfLocked(pdf, pdf->entries.rectangle, &pdf->doc, line, fill, static_cast<const double*>(corner),
                               static_cast<const double*>(opposite));
  if (result != 0) {
    failCall(s, result, 0x4EF1, routine, "GRAF2PDF_rect");
    return -1;
  }
  return 0;
}

int libraryPath(MpStatusContext* s, PdfDevice* pdf, const Graf2PdfLineAttr* line, const Graf2PdfFillAttr* fill,
                const Graf2PdfPathElement* elements, LONG count, const char* routine) {
  if (!pdf->entries.path) {
    failNotBound(s, 0x0EF1, routine, "GRAF2PDF_path");
    return -1;
  }
  const int result = pdfLocked(pdf, pdf->entries.path, &pdf->doc, line, fill, LONG(0), count, elements);
  if (result != 0) {
    failCall(s, result, 0x4EF1, routine, "GRAF2PDF_path");
    return -1;
  }
  return 0;
}

// The corner's own point on the page.
void cornerPoint(const Box& b, int corner, double out[2]) {
  out[0] = corner == kTopLeft || corner == kBottomLeft ? b.left : b.right;
  out[1] = corner == kTopLeft || corner == kTopRight ? b.top : b.bottom;
}

// The page points of a corner's arc: centre, start and end, clockwise on
// the page.
void arcOf(const Box& b, int corner, double centre[2], double start[2], double end[2]) {
  // With left 100, top 200 and r 50, the top left arc has its centre at (150, 250), starts at
  // (100, 250) on the left side and ends at (150, 200) on the top side. Each arc ends on the side
  // that leads to the next corner, so a plain line can join them.
  const double r = b.radius[corner];
  switch (corner) {
    case kTopLeft:
      centre[0] = b.left + r, centre[1] = b.top + r;
      start[0] = b.left, start[1] = b.top + r;
      end[0] = b.left + r, end[1] = b.top;
      break;
    case kTopRight:
      centre[0] = b.right - r, centre[1] = b.top + r;
      start[0] = b.right - r, start[1] = b.top;
      end[0] = b.right, end[1] = b.top + r;
      break;
    case kBottomRight:
      centre[0] = b.right - r, centre[1] = b.bottom - r;
      start[0] = b.right, start[1] = b.bottom - r;
      end[0] = b.right - r, end[1] = b.bottom;
      break;
    default:
      centre[0] = b.left + r, centre[1] = b.bottom - r;
      start[0] = b.left + r, start[1] = b.bottom;
      end[0] = b.left, end[1] = b.bottom - r;
      break;
  }
}

// Appends a corner: a move (first) or a line to its arc's start and the
// arc's three curve points, or the corner itself when its radius is 0.
int appendCorner(MpStatusContext* s, PdfDevice* pdf, const Box& b, int corner, bool first,
                 Graf2PdfPathElement* elements, LONG* count) {
  const LONG join = first ? GRAF2PDF_MOVE : GRAF2PDF_LINE;
  // A sharp corner takes one element and no arc call, so a path with only sharp corners would not
  // need the arc entry at all.
  if (b.radius[corner] == 0) {
    double page[2], point[2];
    cornerPoint(b, corner, page);
    pdfPoint(pdf, page[0], page[1], point);
    elements[(*count)++] = {join, {}, point[0], point[1]};
    return 0;
  }
  if (!pdf->entries.arcToCurve) {
    failNotBound(s, 0x0EF1, "mppdf_setpath", "GRAF2PDF_arctocurve");
    return -1;
  }
  double centre[2], start[2], end[2], c[2], a[2], e[2];
  arcOf(b, corner, centre, start, end);
  pdfPoint(pdf, centre[0], centre[1], c);
  pdfPoint(pdf, start[0], start[1], a);
  pdfPoint(pdf, end[0], end[1], e);
  double points[8];
  // The points are converted before the call, so the radius has to be in points too. The eight
  // doubles returned are the arc's start followed by the three points of one Bezier curve.
  const int result =
      pdfLocked(pdf, pdf->entries.arcToCurve, points, static_cast<const double*>(c), static_cast<const double*>(a),
                static_cast<const double*>(e), b.radius[corner] / 100.0, LONG(1));
  // Only a negative result is a failure here, whereas the drawing calls treat any nonzero result
  // as one.
  if (result < 0) {
    failCall(s, result, 0x4EF1, "mppdf_setpath", "GRAF2PDF_arctocurve");
    return -1;
  }
  elements[(*count)++] = {join, {}, points[0], points[1]};
  for (int i = 1; i < 4; ++i) elements[(*count)++] = {GRAF2PDF_CURVE, {}, points[2 * i], points[2 * i + 1]};
  return 0;
}

// The closed rounded rectangle: corners clockwise from the top left.
int mppdf_setpath(MpStatusContext* s, PdfDevice* pdf, const Box& b, Graf2PdfPathElement* elements, LONG* count) {
  *count = 0;
  // The top left corner opens the path with a move and the others join by lines. The result is at
  // most 4 x 4 elements and the close, 17 in all, which is the size of the callers' arrays.
  for (int corner = kTopLeft; corner <= kBottomLeft; ++corner) {
    if (appendCorner(s, pdf, b, corner, corner == kTopLeft, elements, count) != 0) return -1;
  }
  elements[(*count)++] = {GRAF2PDF_CLOSE, {}, 0, 0};
  return 0;
}

// The straight figures of outline kinds 3 to 10 as a run of corners,
// clockwise: the first corner and how many follow.
bool figureOf(int outlineKind, int* first, int* corners) {
  // Kinds 3 to 6 run over four corners and leave one side open: bottom, top, right, left. Kinds 7
  // to 10 run over three corners and draw two sides: left and top, bottom and left, top and right,
  // right and bottom. The corner count includes the first one.
  static const int kFirst[] = {kBottomLeft, kTopRight,    kBottomRight, kTopLeft,
                               kBottomLeft, kBottomRight, kTopLeft,     kTopRight};
  if (outlineKind < 3 || outlineKind > 10) return false;
  *first = kFirst[outlineKind - 3];
  *corners = outlineKind <= 6 ? 4 : 3;
  return true;
}

// The open rounded figure of an outline kind from 3 to 10.
int mppdf_setpath2(MpStatusContext* s, PdfDevice* pdf, const Box& b, int outlineKind, Graf2PdfPathElement* elements,
                   LONG* count) {
  int first = 0, corners = 0;
  // The result can go unchecked because mppdf_linecirbox turns away kinds without a figure before
  // it calls this.
  figureOf(outlineKind, &first, &corners);
  *count = 0;
  // The remainder wraps from bottom left to top left: kind 3 visits corners 3, 0, 1, 2. No close
  // element follows, so the missing side stays open; the two end corners still get their arcs.
  for (int i = 0; i < corners; ++i) {
    if (appendCorner(s, pdf, b, (first + i) % 4, i == 0, elements, count) != 0) return -1;
  }
  return 0;
}

// One line of the page with a line attribute.
int drawLine(MpStatusContext* s, PdfDevice* pdf, const Graf2PdfLineAttr* line, double x1, double y1, double x2,
             double y2, const char* routine) {
  double points[4];
  pdfPoint(pdf, x1, y1, points);
  pdfPoint(pdf, x2, y2, points + 2);
  return libraryLines(s, pdf, line, points, 2, routine);
}

// Kinds 11 to 16: single sides, left, top, right, bottom in that order.
int mppdf_lnOne(MpStatusContext* s, PdfDevice* pdf, const Graf2PdfLineAttr* line, const Box& b, int outlineKind) {
  // Kind 11 is left and right, 12 top and bottom, and 13 to 16 are left, top, right and bottom
  // alone.
  static const BYTE kSides[] = {0x5, 0xA, 0x1, 0x2, 0x4, 0x8};  // bit 0 left, 1 top, 2 right, 3 bottom
  // The kind must be from 11 to 16, or the index leaves the table; both callers test this first.
  const BYTE sides = kSides[outlineKind - 11];
  const LONG ends[4][4] = {{b.left, b.top, b.left, b.bottom},
                           {b.left, b.top, b.right, b.top},
                           {b.right, b.top, b.right, b.bottom},
                           {b.left, b.bottom, b.right, b.bottom}};
  for (int side = 0; side < 4; ++side) {
    if (!(sides & (1 << side))) continue;
    const LONG* e = ends[side];
    // Each side is a library call of its own, so after a failure the sides already drawn remain on
    // the page.
    if (drawLine(s, pdf, line, e[0], e[1], e[2], e[3], "mppdf_lnOne") != 0) return -1;
  }
  return 0;
}

int mppdf_linebox(MpStatusContext* s, PdfDevice* pdf, const Graf2PdfLineAttr* line, const Box& b, int outlineKind) {
  if (outlineKind == 1) {
    Graf2PdfFillAttr none{};
    // The rectangle call takes a fill as well as a line, so a bare outline passes a fill record
    // that says no fill.
    none.pattern = GRAF2PDF_NO_FILL;
    none.colourSpace = 3;
    return libraryRectangle(s, pdf, line, &none, b, "mppdf_lnRect");
  }
  int first = 0, corners = 0;
  if (figureOf(outlineKind, &first, &corners)) {
    double points[8];
    for (int i = 0; i < corners; ++i) {
      double page[2];
      cornerPoint(b, (first + i) % 4, page);
      pdfPoint(pdf, page[0], page[1], points + 2 * i);
    }
    // One polyline of three or four points, rather than separate lines, lets the line attribute's
    // join apply at the corners between them.
    return libraryLines(s, pdf, line, points, corners, "mppdf_lnAnyline");
  }
  if (outlineKind >= 11 && outlineKind <= 16) return mppdf_lnOne(s, pdf, line, b, outlineKind);
  return 0;  // no figure of its own: nothing is drawn
}

int mppdf_linecirbox(MpStatusContext* s, PdfDevice* pdf, const Graf2PdfLineAttr* line, const Box& b, int outlineKind) {
  // Single sides stay straight, as a straight box draws them.
  if (outlineKind >= 11 && outlineKind <= 16) return mppdf_lnOne(s, pdf, line, b, outlineKind);
  int first = 0, corners = 0;
  // A kind without a figure is not an error: nothing is drawn and the caller sees success, as in
  // mppdf_linebox.
  if (outlineKind != 1 && !figureOf(outlineKind, &first, &corners)) return 0;
  Graf2PdfPathElement elements[17];
  LONG count = 0;
  const int built = outlineKind == 1 ? mppdf_setpath(s, pdf, b, elements, &count)
                                     : mppdf_setpath2(s, pdf, b, outlineKind, elements, &count);
  if (built != 0) return -1;
  Graf2PdfFillAttr none{};
  none.pattern = GRAF2PDF_NO_FILL;
  none.colourSpace = 3;
  return libraryPath(s, pdf, line, &none, elements, count, "mppdf_linecirbox");
}

// The line attribute of a fill alone: no outline.
Graf2PdfLineAttr noOutline() {
  Graf2PdfLineAttr line{};
  line.width = -1.0;
  return line;
}

int mppdf_filbox(MpStatusContext* s, PdfDevice* pdf, const Graf2PdfFillAttr& fill, const Box& b) {
  // Returning before the library call means an empty fill succeeds even when the rectangle entry
  // is not bound.
  if (fill.pattern == GRAF2PDF_NO_FILL) return 0;
  const Graf2PdfLineAttr line = noOutline();
  return libraryRectangle(s, pdf, &line, &fill, b, "mppdf_filbox");
}

int mppdf_filcirbox(MpStatusContext* s, PdfDevice* pdf, const Graf2PdfFillAttr& fill, const Box& b) {
  if (fill.pattern == GRAF2PDF_NO_FILL) return 0;
  Graf2PdfPathElement elements[17];
  LONG count = 0;
  // Shading covers the whole closed shape; the outline kind plays no part in it.
  if (mppdf_setpath(s, pdf, b, elements, &count) != 0) return -1;
  const Graf2PdfLineAttr line = noOutline();
  return libraryPath(s, pdf, &line, &fill, elements, count, "mppdf_filcirbox");
}

// The grey percentage as a shading pattern number.
LONG greyPattern(BYTE g) {
  // The first step whose limit is not below the percentage wins: 20 passes 8, 11 and 16 and stops
  // at 23, giving pattern 4. From 89 up the fill is solid. Zero would give pattern 1, so
  // mppdf_fillattr handles it beforehand.
  static const struct {
    BYTE upTo;
    LONG pattern;
  } kSteps[] = {{8, 1}, {11, 2}, {16, 3}, {23, 4}, {28, 5}, {34, 6}, {44, 7}, {63, 8}, {88, 9}};
  for (const auto& step : kSteps) {
    if (g <= step.upTo) return step.pattern;
  }
  return GRAF2PDF_SOLID;
}

}  // namespace

void pdfPaletteColour(const DITBL* device, BYTE index, double rgb[3]) {
  // A missing colour table is treated like an index outside it, so the caller gets black and no
  // error.
  const bool known = device->colours && index < MP_COLOURS;
  for (int i = 0; i < 3; ++i) rgb[i] = known ? device->colours[index].c[i] / 255.0 : 0.0;
}

// With a scaledHeight of 84200, the page position (7200, 7200) becomes (72, 770). Only y depends
// on the page, so scaledHeight must already be set for the current page when anything is drawn.
void pdfPoint(const PdfDevice* pdf, double x, double y, double out[2]) {
  out[0] = x / 100.0;
  out[1] = (pdf->scaledHeight - y) / 100.0;
}

// Fills the whole record, which then points into out itself; out must therefore outlive the
// library call that uses it.
void mppdf_lineattr(const DITBL* device, const BYTE* a, PdfLineAttr* out) {
  Graf2PdfLineAttr& r = out->record;
  std::memset(&r, 0, sizeof r);
  const BYTE kind = a[kLineKind];
  const BYTE end = a[kLineEnd];
  const WORD flags = device->printer ? device->printer->functionFlags : 0;
  r.cap = end == 0 ? 1 : end == 1 ? 2 : 0;
  r.join = end == 0 ? 1 : 0;
  // Kinds 9 and 10 have no dash pattern, so without their function flag they come out as plain
  // lines.
  r.style = kind == 9 && (flags & kStyleNine) ? 1 : kind == 10 && (flags & kStyleTen) ? 2 : 0;
  const double trueWidth = mpLe32(a + kLineWidth) / 100.0;
  // Only the dash pattern uses the width raised to 1 point, which keeps the dashes of hairlines
  // visible; the line itself keeps its true width. A width of 50 draws at 0.5 point, yet kind 2
  // still starts from dashes of 2 points.
  const double w = std::max(trueWidth, 1.0);
  // User lengths are absolute and do not grow with the line width.
  const int count = kind == 8 ? userDashes(a, out->dashes) : dashesOfKind(kind, w, out->dashes);
  // Round and square ends reach half the width past each dash's end.
  if (count > 0 && end != 2) {
    // Dashes (even index) lose the width and gaps (odd index) gain it, so the drawn pattern keeps
    // its look and period: 6 and 2 at width 1 become 5 and 3. A dash no longer than the width,
    // possible only with user lengths, shrinks to 0.001, which stays positive and leaves little
    // more than the two line ends.
    for (int i = 0; i < count; ++i) {
      double& d = out->dashes[i];
      d = i % 2 == 1 ? d + trueWidth : d > trueWidth ? d - trueWidth : 0.001;
    }
  }
  r.dashCount = count;
  r.dashes = out->dashes;
  r.width = trueWidth;
  r.colourSpace = 3;
  pdfPaletteColour(device, a[kLineColour], r.rgb);
}

void mppdf_fillattr(const DITBL* device, BYTE fillCode, BYTE grey, BYTE colour, Graf2PdfFillAttr* out) {
  std::memset(out, 0, sizeof *out);
  out->colourSpace = 3;
  pdfPaletteColour(device, colour, out->rgb);
  // Code 0xFF selects shading by the grey percentage; any other code ignores grey.
  if (fillCode == 0xFF) {
    if (grey == 0) {
      out->pattern = GRAF2PDF_NO_FILL;
    } else if (device->pdf.hatchSwitch) {
      // With hatching the colour stays at full strength and the pattern alone carries the
      // percentage.
      out->pattern = greyPattern(grey);
    } else {
      out->pattern = GRAF2PDF_SOLID;
      // Mixes the colour with white: at 25 percent, red (1, 0, 0) becomes (1, 0.75, 0.75), and at
      // 100 percent the colour is unchanged.
      for (double& k : out->rgb) k = 1 - (1 - k) * grey / 100.0;
    }
  } else {
    // Codes other than 0 and 10 go to the library as its own pattern numbers.
    out->pattern = fillCode == 0 ? GRAF2PDF_NO_FILL : fillCode == 10 ? GRAF2PDF_SOLID : fillCode;
  }
}

int mppdf_ksn(MpStatusContext* s, DITBL* device, MpDeviceHead* block, const BYTE* rule) {
  PdfDevice* pdf = pdfOf(block);
  PdfLineAttr line;
  mppdf_lineattr(device, rule, &line);
  const BYTE* p = rule + kLineAttributeSize;
  // drawLine has already set the status on failure, so only the trace is added here.
  if (drawLine(s, pdf, &line.record, mpLe32(p), mpLe32(p + 4), mpLe32(p + 8), mpLe32(p + 12), "mppdf_ksn") != 0) {
    MP_TRACE(s, "mppdf_ksn", "mppdf_func_lnes", 0);
    return -1;
  }
  return 0;
}

int mppdf_box(MpStatusContext* s, DITBL* device, MpDeviceHead* block, const BYTE* box) {
  PdfDevice* pdf = pdfOf(block);
  Box b{};
  const BYTE* c = box + kBoxCorners;
  b.left = mpLe32(c), b.top = mpLe32(c + 4), b.right = mpLe32(c + 8), b.bottom = mpLe32(c + 12);
  // The record gives top left, bottom left, top right, bottom right.
  b.radius[kTopLeft] = mpLe32(box);
  // The record goes down the left side and then down the right, while Corner runs clockwise, so
  // the radii are assigned by name and cannot be copied as a block.
  b.radius[kBottomLeft] = mpLe32(box + 4);
  b.radius[kTopRight] = mpLe32(box + 8);
  b.radius[kBottomRight] = mpLe32(box + 12);
  // One nonzero radius is enough to take the path route, where corners with radius 0 stay sharp.
  const bool anyRadius = b.radius[0] || b.radius[1] || b.radius[2] || b.radius[3];
  // Without the printer's flag the radii are ignored and the box is drawn straight.
  const bool rounded = anyRadius && device->printer && (device->printer->functionFlags & kRoundedCorners);
  const BYTE* attribute = box + kBoxAttribute;
  // The kind is read as signed, so 0xFFFF becomes -1, matches no figure and draws no outline.
  const int outlineKind = SHORT(mpLe16(box + kOutlineKind));
  int result = 0;
  // A record draws either its outline or its shading, never both: line kind 0 means shading, and
  // any other kind leaves the fill fields unread.
  if (attribute[kLineKind] != 0) {
    PdfLineAttr line;
    mppdf_lineattr(device, attribute, &line);
    result = rounded ? mppdf_linecirbox(s, pdf, &line.record, b, outlineKind)
                     : mppdf_linebox(s, pdf, &line.record, b, outlineKind);
  } else {
    Graf2PdfFillAttr fill;
    mppdf_fillattr(device, box[kFillCode], box[kGrey], box[kFillColour], &fill);
    result = rounded ? mppdf_filcirbox(s, pdf, fill, b) : mppdf_filbox(s, pdf, fill, b);
  }
  if (result != 0) MP_TRACE(s, "mppdf_box", nullptr, 0);
  return result;
}
