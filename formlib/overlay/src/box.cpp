// Boxes: fills with the 17 density patterns (opaque or transparent) and
// outlines drawn side by side with the ruled-line walker, single or double.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "line_internal.h"

namespace {

// The density patterns: 8 rows, top row first, most significant bit
// leftmost; a set bit takes the background colour, a clear bit the text colour.
struct HatchPattern {
  int density;
  BYTE rows[8];
};
constexpr HatchPattern kPatterns[] = {
    {50, {0x7F, 0xFF, 0xFF, 0xFF, 0xF7, 0xFF, 0xFF, 0xFF}},   {100, {0x7F, 0xFF, 0xF7, 0xFF, 0x7F, 0xFF, 0xF7, 0xFF}},
    {125, {0x7F, 0xFF, 0xF7, 0xFF, 0x7F, 0xFF, 0xF7, 0xFF}},  {200, {0x77, 0xFF, 0xDD, 0xFF, 0x77, 0xFF, 0xDD, 0xFF}},
    {250, {0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD}},  {300, {0x55, 0xBB, 0x55, 0xEE, 0x55, 0xBB, 0x55, 0xEE}},
    {375, {0x55, 0xAA, 0x55, 0xBB, 0x55, 0xAA, 0x55, 0xBB}},  {400, {0x55, 0xAB, 0x55, 0xAA, 0x55, 0xBA, 0x55, 0xAA}},
    {500, {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA}},  {600, {0x22, 0x55, 0x88, 0x55, 0x22, 0x55, 0x88, 0x55}},
    {625, {0x22, 0x55, 0x88, 0x55, 0x22, 0x55, 0x88, 0x55}},  {700, {0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44}},
    {750, {0x00, 0x44, 0x00, 0x11, 0x00, 0x44, 0x00, 0x11}},  {800, {0x00, 0x10, 0x00, 0x01, 0x00, 0x10, 0x00, 0x01}},
    {875, {0x00, 0x40, 0x00, 0x10, 0x00, 0x04, 0x00, 0x01}},  {900, {0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x01}},
    {1000, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
};

enum Side { kTop, kRight, kBottom, kLeft };

// The sides drawn for an open-sides value, in clockwise order; false when invalid.
bool sidesOf(LONG open, Side* first, int* count) {
  switch (open) {
    case 0:
      *first = kTop, *count = 4;
      return true;
    case 1:
    case 0x10:
      *first = kRight, *count = 3;
      return true;
    case 2:
    case 0x20:
      *first = kBottom, *count = 3;
      return true;
    case 3:
    case 0x30:
      *first = kLeft, *count = 3;
      return true;
    case 4:
    case 0x40:
      *first = kTop, *count = 3;
      return true;
    case 0x12:
    case 0x21:
      *first = kBottom, *count = 2;
      return true;
    case 0x14:
    case 0x41:
      *first = kRight, *count = 2;
      return true;
    case 0x23:
    case 0x32:
      *first = kLeft, *count = 2;
      return true;
    case 0x34:
    case 0x43:
      *first = kTop, *count = 2;
      return true;
    default:
      return false;
  }
}

bool isOpen(LONG open, Side side) {
  const int number = side + 1;
  return (open & 0xF) == number || ((open >> 4) & 0xF) == number;
}

// A box with its corners ordered by device coordinates.
struct Box {
  int left, top, right, bottom;
};

Box normalise(HDC hdc, int x1, int y1, int x2, int y2) {
  POINT p[2] = {{x1, y1}, {x2, y2}};
  LPtoDP(hdc, p, 2);
  Box b;
  b.left = p[0].x <= p[1].x ? x1 : x2;
  b.right = p[0].x <= p[1].x ? x2 : x1;
  b.top = p[0].y <= p[1].y ? y1 : y2;
  b.bottom = p[0].y <= p[1].y ? y2 : y1;
  return b;
}

// Corner radii in logical units: top-left, top-right, bottom-right, bottom-left.
struct Radii {
  int r[4] = {0, 0, 0, 0};
};
enum Corner { kTopLeft, kTopRight, kBottomRight, kBottomLeft };

constexpr double kPi = 3.14159265358979323846;
constexpr int kMaxFillPoints = 270;

// The outline of the box fill: corner by corner from the bottom-right one,
// a rounded corner as points on its quarter circle. False when the polygon
// would pass its point limit.
bool fillOutline(HDC hdc, const Box& b, const Radii& radii, std::vector<POINT>* poly) {
  int sign[2];
  GetAxisSign(hdc, sign);
  const int sx = sign[0], sy = sign[1];
  struct {
    Corner corner;
    int x, y, dirX, dirY;  // the corner point and the way into the box
  } corners[] = {{kBottomRight, b.right, b.bottom, -1, -1},
                 {kBottomLeft, b.left, b.bottom, 1, -1},
                 {kTopLeft, b.left, b.top, 1, 1},
                 {kTopRight, b.right, b.top, -1, 1}};
  for (int k = 0; k < 4; ++k) {
    const int r = radii.r[corners[k].corner];
    if (r == 0) {
      poly->push_back({corners[k].x, corners[k].y});
    } else {
      const int cx = corners[k].x + corners[k].dirX * r * sx, cy = corners[k].y + corners[k].dirY * r * sy;
      const double from = k * kPi / 2, to = from + kPi / 2, step = GetArcStep(hdc, r) / 2;
      auto at = [&](double a) {
        return POINT{cx + RoundHalfAway(std::cos(a) * r) * sx, cy + RoundHalfAway(std::sin(a) * r) * sy};
      };
      for (double a = from; a < to; a += step) {
        poly->push_back(at(a));
        if (poly->size() > kMaxFillPoints) return false;
      }
      poly->push_back(at(to));
    }
    if (poly->size() > kMaxFillPoints) return false;
  }
  return true;
}

// Fills the box (with rounded corners) with the selected brush; transparent:
// only the pattern's dark pixels are painted, in the text colour.
bool fillBox(HDC hdc, const Box& b, const Radii& radii, bool transparent, FoObjectCache* cache) {
  std::vector<POINT> poly;
  if (!fillOutline(hdc, b, radii, &poly)) return false;
  const int n = static_cast<int>(poly.size());
  HGDIOBJ oldPen = nullptr;
  if (cache)
    foSelectPen(hdc, PS_NULL, 1, 1, 0, nullptr, cache);
  else
    oldPen = SelectObject(hdc, GetStockObject(NULL_PEN));
  if (!transparent || brushIsSolid(hdc)) {
    Polygon(hdc, poly.data(), n);
  } else {
    int px = 1, py = 1;
    GetPixelSize(hdc, &px, &py, nullptr);
    int sign[2];
    GetAxisSign(hdc, sign);
    const int ex = 5 * px * sign[0], ey = 5 * py * sign[1];
    fillTransparent(hdc, RECT{b.left - ex, b.top - ey, b.right + ex, b.bottom + ey},
                    [&] { Polygon(hdc, poly.data(), n); });
  }
  if (oldPen) SelectObject(hdc, oldPen);
  return true;
}

// The arc centre of a rounded corner moves half a device pixel where
// snapping its reference point moves it (toward larger device coordinates
// is "larger"): per quadrant, the direction the centre moves for a snapped
// x or y larger (+1 on, -1 back) or smaller.
struct CentreRule {
  bool referenceAtCentre;  // the reference is centre + (re·sx, re·sy), else the box corner
  bool xWhenSmaller;       // the x rule fires on a smaller snapped x
  int xMove, yMove;
};
constexpr CentreRule kCentreRules[5] = {
    {},
    {false, false, +1, +1},  // quadrant 1, left side, top-left corner
    {true, true, -1, +1},    // quadrant 2, top side, top-right corner
    {false, false, -1, -1},  // quadrant 3, right side, bottom-right corner
    {false, false, +1, -1},  // quadrant 4, bottom side, bottom-left corner
};

void adjustArcCentre(HDC hdc, int quadrant, POINT corner, int re, int sx, int sy, POINT* centre) {
  const CentreRule& rule = kCentreRules[quadrant];
  const POINT ref = rule.referenceAtCentre ? POINT{centre->x + re * sx, centre->y + re * sy} : corner;
  POINT snapped = ref;
  RoundLinePosition(hdc, &snapped);
  int px = 1, py = 1;
  GetPixelSize(hdc, &px, &py, &ref);
  const int dxDevice = (snapped.x - ref.x) * sx, dyDevice = (snapped.y - ref.y) * sy;
  if (rule.xWhenSmaller ? dxDevice < 0 : dxDevice > 0) centre->x += rule.xMove * (px / 2) * sx;
  if (dyDevice > 0) centre->y += rule.yMove * (py / 2) * sy;
}

// The corners at the start and the end of a side, clockwise.
Corner startCorner(Side side) { return static_cast<Corner>(side); }
Corner endCorner(Side side) { return static_cast<Corner>((side + 1) % 4); }

// The fill and the single outline of one box, each side followed by the
// rounded corner at its end.
int drawBoxBody(HDC hdc, Box b, int density, int flags, FoLineAttr& a, LONG open, const Radii& radii,
                FoObjectCache* cache) {
  const int pix = GetPixToLog(hdc);
  const int w = RoundLineWidth(hdc, a.width);
  const int h = w / 2;
  int endStyle = a.endStyle;
  if (w <= pix) endStyle = 3;
  const int extStart = endStyle == 3 ? 0 : h, extEnd = endStyle == 3 ? 0 : a.width - h;

  if (density != FO_FILL_NONE) {
    HBRUSH brush = nullptr;
    HGDIOBJ old = nullptr;
    if (!cache && density != FO_FILL_SELECTED && (brush = foGetHatchBrush(density))) old = SelectObject(hdc, brush);
    const bool filled = fillBox(hdc, b, radii, flags & 1, cache);
    if (old) SelectObject(hdc, old);
    if (brush) DeleteObject(brush);
    if (!filled) return 0;
  }
  if (a.style == FO_STYLE_NONE) return 1;
  Side first;
  int count = 0;
  if (!sidesOf(open, &first, &count)) return 0;

  FoLineAttr work = a;
  work.width = w;
  if (work.endStyle == 2) work.endStyle = 1;
  work.dashRemain = work.dashIndex = 0;
  work.dashCount = foGetLineStyle(hdc, work.style, work.width, reinterpret_cast<const int*>(work.dash), work.dashCount,
                                  reinterpret_cast<int*>(work.dash), 6, work.unitsPerInch);
  if (work.dashCount < 0) return 0;

  int sign[2];
  GetAxisSign(hdc, sign);
  const int sx = sign[0], sy = sign[1];
  if (endStyle == 1) {
    if (isOpen(open, kTop)) b.top += h * sy;
    if (isOpen(open, kLeft)) b.left += h * sx;
    if (isOpen(open, kRight)) b.right -= h * sx;
    if (isOpen(open, kBottom)) b.bottom -= h * sy;
  }
  const POINT cornerAt[4] = {{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}};
  const int boxWidth = std::abs(b.right - b.left), boxHeight = std::abs(b.bottom - b.top);
  for (int k = 0; k < count; ++k) {
    const Side side = static_cast<Side>((first + k) % 4);
    const Corner sc = startCorner(side), ec = endCorner(side);
    const int rs = radii.r[sc], re = radii.r[ec];
    int dx = 0, dy = 0;  // the side's logical direction
    switch (side) {
      case kTop: dx = sx; break;
      case kRight: dy = sy; break;
      case kBottom: dx = -sx; break;
      case kLeft: dy = -sy; break;
    }
    auto along = [&](POINT p, int d) { return POINT{p.x + dx * d, p.y + dy * d}; };
    POINT s = cornerAt[sc], e = cornerAt[ec];
    // Boxes too short across the side for the corner radii start and end
    // the side half a width from its corners.
    const int across = dx ? boxHeight : boxWidth;
    if (endStyle != 3) {
      if (across < radii.r[(sc + 3) % 4] - rs + a.width / 2) s = along(s, a.width / 2 - rs);
      if (across < radii.r[(ec + 1) % 4] - re + a.width / 2) e = along(e, -(a.width / 2 - re));
    }
    s = along(s, rs);
    if (rs == 0) {
      s = along(s, -extStart);
      if (work.dashRemain) work.dashRemain += a.width / 2;
    } else if (endStyle != 3) {
      s = along(s, -pix / 2);
    }
    e = along(e, -re);
    if (re == 0) e = along(e, extEnd);
    const int span = (e.x - s.x) * dx + (e.y - s.y) * dy;
    if (span > 0 && foDrawAxisLine(hdc, s.x, s.y, e.x, e.y, &work, cache) != 1) return 0;
    if (re == 0) continue;
    // The arc's centre lies re into the box across the side from its end.
    POINT centre = e;
    switch (side) {
      case kTop: centre.y += re * sy; break;
      case kRight: centre.x -= re * sx; break;
      case kBottom: centre.y -= re * sy; break;
      case kLeft: centre.x += re * sx; break;
    }
    static constexpr int kQuadrant[4] = {2, 3, 4, 1};  // by side
    adjustArcCentre(hdc, kQuadrant[side], cornerAt[ec], re, sx, sy, &centre);
    if (foDrawCornerArc(hdc, centre.x, centre.y, re, kQuadrant[side], &work, cache) != 1) return 0;
  }
  a.dashRemain = work.dashRemain;
  a.dashIndex = work.dashIndex;
  return 1;
}

Radii radiiOf(const FoBoxShape& shape) {
  Radii r;
  r.r[kTopLeft] = shape.radiusTopLeft;
  r.r[kTopRight] = shape.radiusTopRight;
  r.r[kBottomRight] = shape.radiusBottomRight;
  r.r[kBottomLeft] = shape.radiusBottomLeft;
  return r;
}

}  // namespace

bool brushIsSolid(HDC hdc) {
  LOGBRUSH lb{};
  return GetObjectA(GetCurrentObject(hdc, OBJ_BRUSH), sizeof(lb), &lb) > 0 && lb.lbStyle == BS_SOLID;
}

void fillTransparent(HDC hdc, const RECT& extended, const std::function<void()>& shape) {
  const int rop = GetROP2(hdc), stretch = GetStretchBltMode(hdc);
  SetROP2(hdc, R2_XORPEN);
  if (stretch != HALFTONE) SetStretchBltMode(hdc, HALFTONE);
  HBRUSH ink = CreateSolidBrush(GetTextColor(hdc));
  HGDIOBJ pattern = SelectObject(hdc, ink);
  Rectangle(hdc, extended.left, extended.top, extended.right, extended.bottom);
  SelectObject(hdc, pattern);
  SetROP2(hdc, R2_MASKPEN);
  const COLORREF text = SetTextColor(hdc, RGB(0, 0, 0)), back = SetBkColor(hdc, RGB(255, 255, 255));
  shape();
  SetTextColor(hdc, text);
  SetBkColor(hdc, back);
  SetROP2(hdc, R2_XORPEN);
  SelectObject(hdc, ink);
  Rectangle(hdc, extended.left, extended.top, extended.right, extended.bottom);
  SelectObject(hdc, pattern);
  DeleteObject(ink);
  SetStretchBltMode(hdc, stretch);
  SetROP2(hdc, rop);
}

ZUN_EXPORT HBRUSH foGetHatchBrush(int density) {
  if (density == 0) return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  for (const HatchPattern& p : kPatterns) {
    if (p.density != density) continue;
    BYTE bits[16] = {};
    for (int row = 0; row < 8; ++row) bits[row * 2] = p.rows[row];  // rows padded to 16 bits
    HBITMAP bitmap = CreateBitmap(8, 8, 1, 1, bits);
    if (!bitmap) return nullptr;
    HBRUSH brush = CreatePatternBrush(bitmap);
    DeleteObject(bitmap);
    return brush;
  }
  return nullptr;
}

ZUN_EXPORT int foExtRectangle(HDC hdc, int x1, int y1, int x2, int y2, int fillDensity, int fillFlags, FoLineAttr* attr,
                              FoBoxShape* shape, FoObjectCache* cache) {
  if (!hdc || !attr || !shape) return 0;
  const Box box = normalise(hdc, x1, y1, x2, y2);
  FoLineAttr a = *attr;
  const Radii radii = radiiOf(*shape);
  const int d = a.style == FO_STYLE_DOUBLE ? deviceLengthAlong(hdc, a.width, true) : 0;
  int rc = 0;
  if (d / 3 == 0) {
    if (a.style == FO_STYLE_DOUBLE) a.style = FO_STYLE_SOLID;
    rc = drawBoxBody(hdc, box, fillDensity, fillFlags, a, shape->openSides, radii, cache);
  } else {
    // Outer and inner outlines a third of the width each, a third outside
    // and inside the given edges; open sides keep both on their edge.
    POINT p[2] = {{box.left, box.top}, {box.right, box.bottom}};
    LPtoDP(hdc, p, 2);
    const int third = d / 3, shift = a.endStyle == 1 ? 0 : d / 2 - d / 6;
    const LONG open = shape->openSides;
    auto edges = [&](Side side, int given, int outward, int* outer, int* inner) {
      if (isOpen(open, side)) {
        *outer = *inner = given + outward * shift;
      } else {
        *outer = given + outward * third;
        *inner = given - outward * third;
      }
    };
    POINT outer[2], inner[2];
    edges(kLeft, p[0].x, -1, &outer[0].x, &inner[0].x);
    edges(kTop, p[0].y, -1, &outer[0].y, &inner[0].y);
    edges(kRight, p[1].x, 1, &outer[1].x, &inner[1].x);
    edges(kBottom, p[1].y, 1, &outer[1].y, &inner[1].y);
    DPtoLP(hdc, outer, 2);
    DPtoLP(hdc, inner, 2);
    rc = 1;
    if (fillDensity != FO_FILL_NONE) {
      FoLineAttr fill = a;
      fill.style = FO_STYLE_NONE;
      rc = drawBoxBody(hdc, box, fillDensity, fillFlags, fill, open, radii, cache);
    }
    FoLineAttr line = a;
    line.style = FO_STYLE_SOLID;
    line.width = logicalLengthOf(hdc, third);
    // The outer outline's radii grow by the stroke's width, the inner's shrink.
    Radii outerRadii = radii, innerRadii = radii;
    for (int k = 0; k < 4; ++k) {
      if (radii.r[k]) outerRadii.r[k] += line.width;
      innerRadii.r[k] = std::max(radii.r[k] - line.width, 0);
    }
    if (rc == 1)
      rc = drawBoxBody(hdc, {outer[0].x, outer[0].y, outer[1].x, outer[1].y}, FO_FILL_NONE, 0, line, open, outerRadii,
                       cache);
    if (rc == 1)
      rc = drawBoxBody(hdc, {inner[0].x, inner[0].y, inner[1].x, inner[1].y}, FO_FILL_NONE, 0, line, open, innerRadii,
                       cache);
    a.dashRemain = line.dashRemain;
    a.dashIndex = line.dashIndex;
  }
  if (rc == 1) {
    attr->dashRemain = a.dashRemain;
    attr->dashIndex = a.dashIndex;
  }
  return rc;
}
