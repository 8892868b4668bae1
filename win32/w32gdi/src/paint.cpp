// Painting into a DC's surface: raster operations, realized brushes, the
// clip, and masks of shapes.
#include <algorithm>
#include <cstring>

#include "gdi_internal.h"

namespace zun::gdi {

// The ROP2 code less one is a truth table over (pen bit, destination bit):
// bit (pen << 1 | dst) gives the result.
std::uint32_t applyRop2(int rop2, std::uint32_t p, std::uint32_t d, std::uint32_t mask) {
  switch (rop2) {
    case R2_COPYPEN:
      return p & mask;
    case R2_NOP:
      return d;
    default:
      break;
  }
  const unsigned table = static_cast<unsigned>(rop2 - 1) & 0x0F;
  std::uint32_t r = 0;
  if (table & 1) r |= ~p & ~d;
  if (table & 2) r |= ~p & d;
  if (table & 4) r |= p & ~d;
  if (table & 8) r |= p & d;
  return r & mask;
}

// Bit (pattern << 2 | source << 1 | destination) of the code gives the result.
std::uint32_t applyRop3(std::uint8_t code, std::uint32_t p, std::uint32_t s, std::uint32_t d, std::uint32_t mask) {
  switch (code) {
    case 0xCC:
      return s & mask;
    case 0xF0:
      return p & mask;
    default:
      break;
  }
  std::uint32_t r = 0;
  for (int i = 0; i < 8; ++i) {
    if (!(code & (1u << i))) continue;
    r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return r & mask;
}

namespace {

// The 8x8 hatch patterns, one byte a row, most significant bit leftmost.
constexpr std::array<std::array<std::uint8_t, 8>, 6> kHatches = {{
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF},  // HS_HORIZONTAL: the last row
    {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01},  // HS_VERTICAL: the last column
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // HS_FDIAGONAL: down to the right, x == y
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // HS_BDIAGONAL: up to the right, x + y == 7
    {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xFF},  // HS_CROSS
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // HS_DIAGCROSS
}};

int positiveModulo(int a, int m) {
  const int r = a % m;
  return r < 0 ? r + m : r;
}

// A pattern bitmap's pixel as a value of the target: a monochrome pattern
// takes the DC's text colour for 0 and background colour for 1.
std::uint32_t patternValue(const DcState& s, const Surface& pattern, int x, int y, const Surface& target) {
  const std::uint32_t v = pattern.get(x, y);
  if (pattern.monoDdb && !target.monoDdb) return target.fromColor(v ? s.bkColor : s.textColor);
  if (pattern.monoDdb && target.monoDdb) return v;
  return target.fromColor(pattern.toColor(v));
}

}  // namespace

bool RealBrush::at(int x, int y, std::uint32_t& v) const {
  const int i = positiveModulo(y - origin.y, 8) * 8 + positiveModulo(x - origin.x, 8);
  v = value[i];
  return paint[i];
}

RealBrush realizeBrush(const DcState& s, const BrushObject* brush, const Surface& target) {
  RealBrush r;
  r.origin = POINT{s.brushOrg.x & 7, s.brushOrg.y & 7};
  if (!brush || brush->style == BS_NULL) return r;
  r.none = false;
  switch (brush->style) {
    case BS_HATCHED: {
      const auto& rows = kHatches[brush->hatch < kHatches.size() ? brush->hatch : 0];
      const std::uint32_t fore = target.fromColor(brush->color);
      const std::uint32_t back = target.fromColor(s.bkColor);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
          const bool line = (rows[y] >> (7 - x)) & 1;
          r.value[y * 8 + x] = line ? fore : back;
          r.paint[y * 8 + x] = line || s.bkMode == OPAQUE;
        }
      break;
    }
    case BS_PATTERN:
    case BS_DIBPATTERN:
    case BS_PATTERN8X8:
      if (brush->pattern && brush->pattern->width > 0 && brush->pattern->height > 0) {
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 8; ++x) {
            r.value[y * 8 + x] =
                patternValue(s, *brush->pattern, x % brush->pattern->width, y % brush->pattern->height, target);
            r.paint[y * 8 + x] = true;
          }
        break;
      }
      [[fallthrough]];
    default:
      r.value.fill(target.fromColor(brush->color));
      r.paint.fill(true);
      r.single = true;
      break;
  }
  return r;
}

bool paintsOneColour(const BrushObject* brush) {
  if (!brush) return false;
  switch (brush->style) {
    case BS_NULL:
    case BS_HATCHED:
      return false;
    case BS_PATTERN:
    case BS_DIBPATTERN:
    case BS_PATTERN8X8:
      return !(brush->pattern && brush->pattern->width > 0 && brush->pattern->height > 0);
    default:
      return true;
  }
}

void fillOneColour(DcObject& dc, const RECT& r, COLORREF color) {
  Surface* s = dc.surface();
  if (!s) return;
  const std::uint32_t value = s->fromColor(color) & s->valueMask();
  const RECT bounds{0, 0, s->width, s->height};
  const RECT area = intersectRects(r, bounds);
  if (!dc.state.clip) return s->fillRect(area, value);
  // The clip's rectangles are disjoint: each part is filled once.
  for (const RECT& c : dc.state.clip->rects) s->fillRect(intersectRects(c, area), value);
}

Painter::Painter(DcObject& dc) : surface_(dc.surface()) {
  if (!surface_) return;
  const RECT bounds{0, 0, surface_->width, surface_->height};
  if (dc.state.clip && dc.state.clip->rects.size() == 1) {  // a clip rectangle: its part inside the surface
    const RECT r = intersectRects(dc.state.clip->rects.front(), bounds);
    if (r.left < r.right && r.top < r.bottom) clip_.push_back(r);
    return;
  }
  const Region visible =
      dc.state.clip ? Region::combine(*dc.state.clip, Region::fromRect(bounds), RGN_AND) : Region::fromRect(bounds);
  clip_ = visible.rects;
}

void Painter::restrict(const RECT& r) {
  Region current;
  current.rects = clip_;
  clip_ = Region::combine(current, Region::fromRect(r), RGN_AND).rects;
}

RECT Painter::bounds() const { return boxAround(clip_); }

RECT moveEdges(const RECT& r, long long dl, long long dt, long long dr, long long db) {
  auto move = [](LONG v, long long d) { return static_cast<LONG>(std::clamp<long long>(v + d, INT32_MIN, INT32_MAX)); };
  return RECT{move(r.left, dl), move(r.top, dt), move(r.right, dr), move(r.bottom, db)};
}

bool Painter::visible(int x, int y) const {
  for (const RECT& r : clip_)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

void Painter::spanValue(int y, int x0, int x1, std::uint32_t value, int rop2) {
  const std::uint32_t mask = surface_->valueMask();
  visibleParts(y, x0, x1, [&](int a, int b) {
    if (rop2 == R2_NOP) return;
    if (rop2 == R2_COPYPEN) return surface_->fillSpan(y, a, b, value & mask);
    for (int x = a; x < b; ++x) surface_->set(x, y, applyRop2(rop2, value, surface_->get(x, y), mask));
  });
}

void Painter::spanBrush(int y, int x0, int x1, const RealBrush& brush, int rop2) {
  if (brush.none) return;
  const std::uint32_t mask = surface_->valueMask();
  std::uint32_t solid = 0;
  const bool fill = rop2 == R2_COPYPEN && brush.solidRow(y, solid);
  // A row that paints every cell in the copy mode (an opaque hatch, a
  // pattern) is written in chunks of its repeating values.
  const int base = positiveModulo(y - brush.origin.y, 8) * 8;
  const bool opaque = !fill && rop2 == R2_COPYPEN && rowPaths() &&
                      std::all_of(brush.paint.begin() + base, brush.paint.begin() + base + 8, [](bool b) { return b; });
  visibleParts(y, x0, x1, [&](int a, int b) {
    if (fill) return surface_->fillSpan(y, a, b, solid & mask);
    if (opaque) {
      std::uint32_t chunk[64];
      for (int x = a; x < b; x += 64) {
        const int n = std::min(64, b - x);
        const int phase = positiveModulo(x - brush.origin.x, 8);
        for (int i = 0; i < n; ++i) chunk[i] = brush.value[base + ((phase + i) & 7)] & mask;
        surface_->writeRow(y, x, n, chunk);
      }
      return;
    }
    for (int x = a; x < b; ++x) {
      std::uint32_t v;
      if (brush.at(x, y, v)) surface_->set(x, y, applyRop2(rop2, v, surface_->get(x, y), mask));
    }
  });
}

void Painter::fillValue(const RECT& r, std::uint32_t value) {
  // The clip rectangles are disjoint: each part is filled once.
  const std::uint32_t v = value & surface_->valueMask();
  for (const RECT& c : clip_) surface_->fillRect(intersectRects(c, r), v);
}

void Painter::fillBrush(const RECT& r, const RealBrush& brush) {
  if (brush.none) return;
  std::uint32_t v = 0;
  if (!rowPaths() || !brush.uniform(v)) {
    const RECT area = intersectRects(r, bounds());
    for (int y = area.top; y < area.bottom; ++y) spanBrush(y, area.left, area.right, brush, R2_COPYPEN);
    return;
  }
  // The clip rectangles are disjoint: each part is filled once.
  const std::uint32_t value = v & surface_->valueMask();
  for (const RECT& c : clip_) surface_->fillRect(intersectRects(c, r), value);
}

Mask::Mask(int left, int top, int right, int bottom)
    : x0(left),
      y0(top),
      w(right > left ? right - left : 0),
      h(bottom > top ? bottom - top : 0),
      bits(static_cast<size_t>(w) * h, 0) {}

namespace {

// Calls f(y, x0, x1) for every run of set pixels.
template <class F>
void forRuns(const Mask& m, F&& f) {
  for (int y = 0; y < m.h; ++y) {
    const std::uint8_t* row = m.bits.data() + static_cast<size_t>(y) * m.w;
    int x = 0;
    while (x < m.w) {
      while (x < m.w && !row[x]) ++x;
      const int start = x;
      while (x < m.w && row[x]) ++x;
      if (x > start) f(m.y0 + y, m.x0 + start, m.x0 + x);
    }
  }
}

}  // namespace

void Mask::paintValue(Painter& p, std::uint32_t value, int rop2) const {
  if (rop2 != R2_COPYPEN || !rowPaths() || w == 0) {
    forRuns(*this, [&](int y, int a, int b) { p.spanValue(y, a, b, value, rop2); });
    return;
  }
  // In the copy mode a band of rows alike (the length of a straight wide
  // line) is painted run by run as rectangles, not row by row.
  for (int y = 0; y < h;) {
    const std::uint8_t* row = bits.data() + static_cast<size_t>(y) * w;
    int end = y + 1;
    while (end < h && std::memcmp(row, row + static_cast<size_t>(end - y) * w, static_cast<size_t>(w)) == 0) ++end;
    for (int x = 0; x < w;) {
      while (x < w && !row[x]) ++x;
      const int start = x;
      while (x < w && row[x]) ++x;
      if (x > start) p.fillValue(RECT{x0 + start, y0 + y, x0 + x, y0 + end}, value);
    }
    y = end;
  }
}

void Mask::paintBrush(Painter& p, const RealBrush& brush, int rop2) const {
  if (brush.none) return;  // a null brush paints no run
  forRuns(*this, [&](int y, int a, int b) { p.spanBrush(y, a, b, brush, rop2); });
}

}  // namespace zun::gdi
