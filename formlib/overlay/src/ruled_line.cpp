// Ruled lines: axis-parallel and slanted strokes walked dash by dash, and
// double lines made of two thinner strokes.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "line_internal.h"

namespace {

// The phase of a dash walk, carried between lines in the attribute block.
struct Phase {
  // Length still to be walked of an entry that the end of a line cut off; 0 means the next line
  // begins with a whole entry.
  int remain;
  // Position in the dash list. Even entries are drawn and odd ones are gaps.
  int index;
  // Set while the current entry is only part of a dash, which lets the strokes drop a piece too
  // short to show.
  bool cut;
};

Phase startPhase(const FoLineAttr& a, int pix) {
  Phase ph{a.dashRemain, a.dashIndex, false};
  // The index may come from a line with a longer pattern, so one outside the current list starts
  // again at 0.
  if (ph.index < 0 || ph.index >= std::max<LONG>(a.dashCount, 1)) ph.index = 0;
  if (ph.remain < 0) ph.remain = 0;
  // The rest of a drawn dash is raised to one pixel so that it does not vanish at the start of the
  // new line.
  if (ph.index % 2 == 0 && a.dashCount > 1 && ph.remain > 0 && ph.remain < pix) ph.remain = pix;
  ph.cut = ph.remain != 0;
  return ph;
}

void storePhase(FoLineAttr& a, Phase ph) {
  if (a.dashCount <= 1) ph.remain = 0, ph.index = 0;
  // The walk has already moved to the following entry when it ends, so a cut entry is found one
  // step back, wrapping from 0 to the last.
  if (ph.remain) ph.index = ph.index == 0 ? a.dashCount - 1 : ph.index - 1;
  a.dashRemain = ph.remain;
  a.dashIndex = ph.index;
}

int travelSign(int from, int to) { return from <= to ? 1 : -1; }

// One axis-parallel stroke (solid or dashed).
int axisStroke(HDC hdc, int x1, int y1, int x2, int y2, FoLineAttr& a, FoObjectCache* cache) {
  const bool vertical = x1 == x2 && y1 != y2;
  int sign[2];
  GetAxisSign(hdc, sign);
  const int along = vertical ? sign[1] : sign[0];   // axis sign along the line
  const int across = vertical ? sign[0] : sign[1];  // and across it
  const int a1 = vertical ? y1 : x1, a2 = vertical ? y2 : x2;
  const int c = vertical ? x1 : y1;
  const int pix = GetPixToLog(hdc);
  const int w = RoundLineWidth(hdc, a.width);
  // An odd width is split unevenly, 5 into 2 and 3, so the halves still add up to the full width.
  const int h = w / 2, r = w - h;
  int endStyle = a.endStyle;
  // A line of one pixel or less is drawn with the pen, whatever its end style.
  if (w <= pix) endStyle = 3;

  // The start's extension is h when it lies toward smaller device coordinates.
  const bool startLow = a1 * along <= a2 * along;
  const int t = travelSign(a1, a2);
  // Style 1 ends exactly at the given points; the others reach half a width beyond them.
  const int extS = endStyle == 1 ? 0 : startLow ? h : r;
  const int extE = endStyle == 1 ? 0 : startLow ? r : h;
  const int s = a1 - t * extS, e = a2 + t * extE;
  const int length = std::abs(e - s);

  StrokeObjects objects(hdc, cache);
  if (endStyle == 3) {
    objects.pen(PS_SOLID, pix >= 2 ? w + 1 : w, static_cast<COLORREF>(a.color));
  } else {
    objects.brush(static_cast<COLORREF>(a.color));
    if (a.flags & 1)
      objects.pen(PS_SOLID, 1, static_cast<COLORREF>(a.color));
    else
      objects.pen(PS_NULL, 1, 0);
  }
  // Across the line the side toward smaller device coordinates gets h.
  const int lowC = across > 0 ? c - h : c - r, highC = across > 0 ? c + r : c + h;
  auto point = [&](int along, int cross) { return vertical ? POINT{cross, along} : POINT{along, cross}; };

  Phase ph = startPhase(a, pix);
  const int count = std::max<LONG>(a.dashCount, 1);
  for (int pos = 0; pos < length;) {
    int entry = count == 1 ? length : a.dash[ph.index];
    // What is left from the previous line takes the place of the first entry once; the entries
    // after it have their full length.
    if (ph.remain) entry = ph.remain, ph.remain = 0;
    int advance = entry;
    if (pos + entry > length) {
      ph.remain = pos + entry - length;
      entry = length - pos;
      ph.cut = true;
    }
    if (ph.index % 2 == 1) {
      // Bars drawn as rectangles need a gap of at least their width plus a pixel to remain visibly
      // apart.
      if (endStyle != 3) advance = std::max(advance, w + pix);
    } else if (endStyle == 3) {
      // The pen paints beyond its end points, so the dash is drawn shorter by the extensions at
      // both ends to cover its intended length.
      const int from = s + t * (pos + extS);
      int to = s + t * (pos + entry - extE);
      const int drawn = entry - extS - extE;
      // A cut piece shorter than its two ends is left out, while a whole dash that short is still
      // drawn one pixel long.
      if (!(ph.cut && drawn < 0)) {
        if (drawn < pix) to = from + t * pix;
        const POINT line[2] = {point(from, c), point(to, c)};
        Polyline(hdc, line, 2);
      }
    } else {
      const int from = s + t * pos, to = s + t * (pos + entry);
      if (a.flags & 1) {
        // The hairline along the edge stops 8 units short of both ends of the bar.
        const int inFrom = from + t * 8, inTo = to - t * 8;
        const int edge = across > 0 ? lowC : highC;
        const POINT hair[2] = {point(inFrom, edge), point(inTo, edge)};
        Polyline(hdc, hair, 2);
      }
      const POINT p1 = point(std::min(from, to), lowC), p2 = point(std::max(from, to), highC);
      const RECT rect{std::min(p1.x, p2.x), std::min(p1.y, p2.y), std::max(p1.x, p2.x), std::max(p1.y, p2.y)};
      FillRect(hdc, &rect, static_cast<HBRUSH>(GetCurrentObject(hdc, OBJ_BRUSH)));
    }
    ph.cut = false;
    // Rounds each new position to whole pixels so that dashes do not drift in size: with a pixel
    // of 4, an advance of 10 from 0 ends at 12. This needs a pixel size of at least 1.
    pos = (pix / 2 + pos + advance) / pix * pix;
    ph.index = (ph.index + 1) % count;
  }
  storePhase(a, ph);
  return 1;
}

// A stroke that keeps the block's pattern but is drawn solid.
int solidStroke(HDC hdc, POINT from, POINT to, int width, FoLineAttr& a, FoObjectCache* cache, bool slanted) {
  // Drawn from a copy, so the caller's width and style are still there for the second stroke. With
  // a dash count of 1 the walk stores a cleared phase, and that is what goes back into the block.
  FoLineAttr stroke = a;
  stroke.style = FO_STYLE_SOLID;
  stroke.width = width;
  stroke.dashCount = 1;
  const int rc = slanted ? foDrawSlantLine(hdc, from.x, from.y, to.x, to.y, &stroke, cache)
                         : axisStroke(hdc, from.x, from.y, to.x, to.y, stroke, cache);
  a.dashRemain = stroke.dashRemain;
  a.dashIndex = stroke.dashIndex;
  return rc;
}

// One slanted stroke (solid or dashed).
int slantStroke(HDC hdc, int x1, int y1, int x2, int y2, FoLineAttr& a, FoObjectCache* cache) {
  // A line parallel to an axis would make the sine or cosine 0, and the divisions for end style 1
  // rely on neither being 0.
  if (x1 == x2 || y1 == y2) return 0;
  int sign[2];
  GetAxisSign(hdc, sign);
  const int tx = travelSign(x1, x2), ty = travelSign(y1, y2);
  const int pix = GetPixToLog(hdc);
  const int w = RoundLineWidth(hdc, a.width);
  const double dX = std::abs(x2 - x1), dY = std::abs(y2 - y1);
  const double len = std::sqrt(dX * dX + dY * dY);
  const double sinA = dY / len, cosA = dX / len;
  int wy = static_cast<int>(w * sinA), wx = static_cast<int>(w * cosA);
  int hy = static_cast<int>(w * sinA / 2), hx = static_cast<int>(w * cosA / 2);
  int ry = wy - hy, rx = wx - hx;
  if (tx * sign[0] < 0) std::swap(hy, ry);
  if (ty * sign[1] < 0) std::swap(hx, rx);
  int endStyle = a.endStyle;
  if (w <= pix) endStyle = 3;
  const bool flat = dY < dX;
  int T = 0;
  POINT s{x1, y1}, e{x2, y2};
  if (endStyle == 1) {
    // With style 1 the ends are cut parallel to an axis, so the thickness is measured along that
    // axis: in the same example 10 / 0.8, cut to 12.
    T = static_cast<int>(flat ? w / cosA : w / sinA);
    wx = wy = T;
    hx = hy = T / 2;
    rx = ry = T - T / 2;
  } else {
    s = {x1 - hx * tx, y1 - hy * ty};
    e = {x2 + rx * tx, y2 + ry * ty};
  }
  const double sdx = e.x - s.x, sdy = e.y - s.y;
  // The root is cut to an int, and the added 1 keeps the walk from stopping short of the end.
  const int length = static_cast<int>(std::sqrt(sdx * sdx + sdy * sdy)) + 1;

  StrokeObjects objects(hdc, cache);
  if (endStyle == 3) {
    objects.pen(PS_SOLID, pix >= 2 ? w + 1 : w, static_cast<COLORREF>(a.color));
  } else {
    objects.brush(static_cast<COLORREF>(a.color));
    objects.pen(PS_NULL, 1, 0);
  }
  auto at = [&](int p) { return POINT{s.x + static_cast<int>(p * cosA * tx), s.y + static_cast<int>(p * sinA * ty)}; };
  auto shifted = [](POINT p, int dx, int dy) { return POINT{p.x + dx, p.y + dy}; };

  Phase ph = startPhase(a, pix);
  const int count = std::max<LONG>(a.dashCount, 1);
  for (int pos = 0; pos < length;) {
    int entry = a.style == FO_STYLE_SOLID || count == 1 ? length : a.dash[ph.index];
    if (ph.remain) entry = ph.remain, ph.remain = 0;
    const int advance = entry;
    const bool wasCut = ph.cut;
    if (pos + entry > length) {
      ph.remain = pos + entry - length;
      entry = length - pos;
      ph.cut = true;
    }
    if (ph.index % 2 == 0) {
      const POINT p0 = at(pos), p1 = at(pos + entry);
      if (endStyle == 1) {
        POINT q[4];
        if (flat) {
          const int off = -(T / 2) * sign[1];
          q[0] = shifted(p0, 0, off), q[1] = shifted(p1, 0, off);
          q[2] = shifted(q[1], 0, T * sign[1]), q[3] = shifted(q[0], 0, T * sign[1]);
        } else {
          const int off = -(T / 2) * sign[0];
          q[0] = shifted(p0, off, 0), q[1] = shifted(p1, off, 0);
          q[2] = shifted(q[1], T * sign[0], 0), q[3] = shifted(q[0], T * sign[0], 0);
        }
        Polygon(hdc, q, 4);
      } else if (endStyle == 2) {
        POINT q[4];
        // The offset (hy, -hx) is perpendicular to the direction of travel, which gives square
        // ends; q[2] and q[3] lie the full width away on the other side.
        q[0] = shifted(p0, hy * tx, -hx * ty), q[1] = shifted(p1, hy * tx, -hx * ty);
        q[2] = shifted(q[1], -wy * tx, wx * ty), q[3] = shifted(q[0], -wy * tx, wx * ty);
        Polygon(hdc, q, 4);
      } else {
        const POINT from = shifted(p0, hx * tx, hy * ty), to = shifted(p1, -rx * tx, -ry * ty);
        // The points have passed each other once the ends were taken off. A cut dash is then
        // dropped, since it would be drawn backwards.
        const bool behind = (to.x - from.x) * tx < 0 || (to.y - from.y) * ty < 0;
        if (!((ph.cut || wasCut) && behind)) {
          const POINT line[2] = {from, to};
          Polyline(hdc, line, 2);
        }
      }
    }
    ph.cut = false;
    pos += advance;
    ph.index = (ph.index + 1) % count;
  }
  storePhase(a, ph);
  return 1;
}

// A wave line: a trapezoid zigzag of 45-degree strokes of the wave's height
// with flat runs of one step on alternating edges, built in device pixels.
int waveLine(HDC hdc, int x1, int y1, int x2, int y2, const FoLineAttr& a, FoObjectCache* cache) {
  // A wave follows the longer axis, and its end point is moved to lie level with its start.
  const bool vertical = std::abs(x2 - x1) < std::abs(y2 - y1);
  if (vertical)
    x2 = x1;
  else
    y2 = y1;
  int px = 1, py = 1;
  GetPixelSize(hdc, &px, &py, nullptr);
  const int step = std::max<int>(a.waveSize / 6, vertical ? py : px);
  const int height = deviceLengthAlong(hdc, a.waveSize, vertical);
  const int s = deviceLengthAlong(hdc, step, !vertical);
  const int pix = GetPixToLog(hdc);
  const int w = RoundLineWidth(hdc, a.width);
  StrokeObjects objects(hdc, cache);
  objects.pen(PS_SOLID, pix >= 2 ? w + 1 : w, static_cast<COLORREF>(a.color));
  MoveToEx(hdc, x1, y1, nullptr);
  if (height < 1) {
    LineTo(hdc, x2, y2);
    return 1;
  }
  int sign[2];
  GetAxisSign(hdc, sign);
  const int crossSign = vertical ? sign[0] : sign[1];
  POINT d[2] = {{x1, y1}, {x2, y2}};
  LPtoDP(hdc, d, 2);
  int along = vertical ? d[0].y : d[0].x;
  const int end = vertical ? d[1].y : d[1].x;
  const int forward = travelSign(along, end);
  const int centre = vertical ? d[0].x : d[0].y;
  // The base edge lies half the height toward smaller logical coordinates.
  const int base = centre - height / 2 * crossSign;
  int cross = centre;
  // The states run in a cycle: -1 slopes to the base edge, 0 runs flat along it, 1 slopes to the
  // opposite edge and -2 runs flat there before -1 comes again. The first slope starts on the
  // centre line, so k = 2 halves it: height 12 around 100 goes from 100 to 94, then between 94 and
  // 106.
  int state = -1, k = 2;
  for (;;) {
    int next = 0;
    if (state == -1) {
      along += forward * (height / k);
      cross = base;
      next = 0;
    } else if (state == 1) {
      along += forward * (height / k);
      cross = base + height / k * crossSign;
      next = -2;
    } else {
      along += forward * s;
      next = state + 1;
    }
    k = 1;
    const int overshoot = (along - end) * forward;
    if (overshoot > 0) {
      next = -(next + 1);
      // A slope that runs past the end is taken back by the same amount across, which keeps it at
      // 45 degrees: 4 too far on the way down to 94 stops at 98. Flat runs give -2 or 0 here and
      // keep their edge.
      if (next == -1 || next == 1) cross -= overshoot * next * crossSign;
      along = end;
    }
    POINT p = vertical ? POINT{cross, along} : POINT{along, cross};
    // The zigzag is built in device pixels, but LineTo expects logical coordinates.
    DPtoLP(hdc, &p, 1);
    LineTo(hdc, p.x, p.y);
    if (overshoot >= 0 && along == end) break;
    state = next;
  }
  return 1;
}

// For a line too thin to split into three strokes of a pixel or more: a
// double line becomes one solid line, other styles stay as they are.
void solidIfDouble(FoLineAttr& a) {
  if (a.style != FO_STYLE_DOUBLE) return;
  a.style = FO_STYLE_SOLID;
  a.dashCount = 1;
}

}  // namespace

int foDrawAxisLine(HDC hdc, int x1, int y1, int x2, int y2, FoLineAttr* attr, FoObjectCache* cache) {
  FoLineAttr& a = *attr;
  const bool vertical = x1 == x2 && y1 != y2;
  const int d = a.style == FO_STYLE_DOUBLE ? deviceLengthAlong(hdc, a.width, vertical) : 0;
  // Under 3 device pixels there is no room for two strokes and a gap.
  if (d / 3 == 0) {
    solidIfDouble(a);
    return axisStroke(hdc, x1, y1, x2, y2, a, cache);
  }
  // Two strokes a third of the width each, a third apart, in device pixels.
  POINT p[2] = {{x1, y1}, {x2, y2}};
  LPtoDP(hdc, p, 2);
  const int third = d / 3;
  // Each thin stroke adds half of its own width at the ends, so only the difference to half the
  // full width is added here. For d = 12 that is 6 - 2 = 4, and the strokes, 4 wide, lie 4 to
  // either side of the centre with a gap of 4.
  const int extend = a.endStyle == 1 ? 0 : d / 2 - d / 6;
  int* along0 = vertical ? &p[0].y : &p[0].x;
  int* along1 = vertical ? &p[1].y : &p[1].x;
  const int t = travelSign(*along0, *along1);
  *along0 -= t * extend;
  *along1 += t * extend;
  const int width = logicalLengthOf(hdc, third);
  int rc = 1;
  for (int offset : {-third, -third + 2 * third}) {
    POINT q[2] = {p[0], p[1]};
    for (POINT& pt : q) (vertical ? pt.x : pt.y) += offset;
    DPtoLP(hdc, q, 2);
    rc = solidStroke(hdc, q[0], q[1], width, a, cache, false);
  }
  return rc;
}

int foDrawSlantLine(HDC hdc, int x1, int y1, int x2, int y2, FoLineAttr* attr, FoObjectCache* cache) {
  FoLineAttr& a = *attr;
  const int d = a.style == FO_STYLE_DOUBLE ? deviceLengthAlong(hdc, a.width, true) : 0;
  if (d / 3 == 0) {
    solidIfDouble(a);
    return slantStroke(hdc, x1, y1, x2, y2, a, cache);
  }
  // Checked before the divisions by sine or cosine below; foExtLine sends such lines to
  // foDrawAxisLine.
  if (x1 == x2 || y1 == y2) return 0;
  const double dX = std::abs(x2 - x1), dY = std::abs(y2 - y1);
  const double len = std::sqrt(dX * dX + dY * dY);
  const double sinA = dY / len, cosA = dX / len;
  POINT p[2] = {{x1, y1}, {x2, y2}};
  LPtoDP(hdc, p, 2);
  const int width = logicalLengthOf(hdc, d / 3);
  POINT first[2], second[2];
  if (a.endStyle == 1) {
    // The ends stay on the lines through the given end points.
    const bool flat = dY < dX;
    // The full width measured along the axis on which the ends are cut. With d = 12 and a cosine
    // of 0.8 it is 15, so the strokes start 5 to either side of the given point.
    const double T = flat ? d / cosA : d / sinA;
    const int o1 = -RoundHalfAway(T / 3), o2 = o1 + RoundHalfAway(2 * T / 3);
    POINT s1 = p[0], s2 = p[0];
    (flat ? s1.y : s1.x) += o1;
    (flat ? s2.y : s2.x) += o2;
    DPtoLP(hdc, &s1, 1);
    DPtoLP(hdc, &s2, 1);
    // Both ends use the logical difference of the original line, so rounding cannot tilt one
    // stroke against the other.
    first[0] = s1, first[1] = {s1.x + (x2 - x1), s1.y + (y2 - y1)};
    second[0] = s2, second[1] = {s2.x + (x2 - x1), s2.y + (y2 - y1)};
  } else {
    const int tx = travelSign(p[0].x, p[1].x), ty = travelSign(p[0].y, p[1].y);
    const double e = d / 2 - d / 6;
    // Moves the start back along the line by e and sideways by a third of the width; the second
    // stroke then lies two thirds of the width to the other side.
    first[0] = {p[0].x - RoundHalfAway(e * cosA - d * sinA / 3) * tx,
                p[0].y - RoundHalfAway(d * cosA / 3 + e * sinA) * ty};
    first[1] = {p[1].x + RoundHalfAway(d * sinA / 3 + e * cosA) * tx,
                p[1].y + RoundHalfAway(e * sinA - d * cosA / 3) * ty};
    for (int k = 0; k < 2; ++k)
      second[k] = {first[k].x - RoundHalfAway(2 * d * sinA / 3) * tx,
                   first[k].y + RoundHalfAway(2 * d * cosA / 3) * ty};
    DPtoLP(hdc, first, 2);
    DPtoLP(hdc, second, 2);
  }
  // This comes back into foDrawSlantLine with a solid style, which goes straight to slantStroke,
  // so the recursion is one level deep.
  solidStroke(hdc, first[0], first[1], width, a, cache, true);
  return solidStroke(hdc, second[0], second[1], width, a, cache, true);
}

// Draws from a copy of the attributes and hands back only the dash phase, and that only after
// success, so consecutive calls with the same block continue the pattern across joined lines.
// Returns 0 for a null block or when foGetLineStyle gives a negative count.
ZUN_EXPORT int foExtLine(HDC hdc, int x1, int y1, int x2, int y2, FoLineAttr* attr, FoObjectCache* cache) {
  if (!attr) return 0;
  FoLineAttr a = *attr;
  const int count = foGetLineStyle(hdc, a.style, a.width, reinterpret_cast<const int*>(a.dash), a.dashCount,
                                   reinterpret_cast<int*>(a.dash), 6, a.unitsPerInch);
  if (count < 0) return 0;
  a.dashCount = count;
  if (a.style == FO_STYLE_NONE) return 1;  // no outline: nothing to draw
  // A wave has no dash walk, so the caller's phase stays as it was.
  if (a.style == FO_STYLE_WAVE && waveLine(hdc, x1, y1, x2, y2, a, cache) == 1) return 1;
  const int rc = x1 == x2 || y1 == y2 ? foDrawAxisLine(hdc, x1, y1, x2, y2, &a, cache)
                                      : foDrawSlantLine(hdc, x1, y1, x2, y2, &a, cache);
  if (rc == 1) {
    attr->dashRemain = a.dashRemain;
    attr->dashIndex = a.dashIndex;
  }
  return rc;
}
