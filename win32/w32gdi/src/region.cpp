// Rectangle regions and their combinations.
#include <algorithm>

#include "gdi_internal.h"

namespace zun::gdi {

// Left and top edges are inside, right and bottom edges outside, so a point on the border shared
// by two adjacent rectangles belongs to just one of them.
bool Region::contains(int x, int y) const {
  for (const RECT& r : rects)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

// An empty list gives the all-zero box; otherwise the box starts as the first rectangle and grows
// to take in the rest.
RECT boxAround(const std::vector<RECT>& rects) {
  if (rects.empty()) return RECT{0, 0, 0, 0};
  RECT b = rects.front();
  for (const RECT& r : rects) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

void Region::offset(int dx, int dy) {
  for (RECT& r : rects) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  }
}

// Corners may come in either order: (10, 10, 0, 0) becomes (0, 0, 10, 10). A rectangle without
// width or height adds nothing, so an empty region is one with no rectangles.
Region Region::fromRect(const RECT& r) {
  Region g;
  RECT n{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
  if (n.left < n.right && n.top < n.bottom) g.rects.push_back(n);
  return g;
}

namespace {

// RGN_COPY lands in the default case and keeps the first region's cells.
bool pick(int mode, bool a, bool b) {
  switch (mode) {
    case RGN_AND:
      return a && b;
    case RGN_OR:
      return a || b;
    case RGN_XOR:
      return a != b;
    case RGN_DIFF:
      return a && !b;
    default:
      return a;
  }
}

// Looks for one rectangle that covers the whole cell. That is enough because the caller cuts at
// every edge of both regions, so no rectangle covers a cell only in part.
bool cellIn(const Region& g, LONG x0, LONG x1, LONG y0, LONG y1) {
  for (const RECT& r : g.rects)
    if (r.left <= x0 && r.right >= x1 && r.top <= y0 && r.bottom >= y1) return true;
  return false;
}

}  // namespace

// Splits the plane along every edge of both regions, keeps the cells the
// mode picks, joins cells of a band into rows and equal rows of adjacent
// bands into one rectangle.
Region Region::combine(const Region& a, const Region& b, int mode) {
  std::vector<LONG> xs, ys;
  for (const Region* g : {&a, &b})
    for (const RECT& r : g->rects) {
      xs.insert(xs.end(), {r.left, r.right});
      ys.insert(ys.end(), {r.top, r.bottom});
    }
  std::sort(xs.begin(), xs.end());
  // Repeated edges would make cells of zero width, which cellIn can accept and which would end up
  // as empty rectangles in the result.
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  Region out;
  std::vector<RECT> previousBand;
  // Written as j + 1 < size because size() - 1 would wrap around when both regions are empty.
  for (size_t j = 0; j + 1 < ys.size(); ++j) {
    std::vector<RECT> band;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
      // For XOR of (0, 0, 10, 10) and (5, 0, 15, 10) the columns are 0-5, 5-10 and 10-15; the
      // middle one lies in both and drops out, leaving two rectangles.
      const bool in =
          pick(mode, cellIn(a, xs[i], xs[i + 1], ys[j], ys[j + 1]), cellIn(b, xs[i], xs[i + 1], ys[j], ys[j + 1]));
      if (!in) continue;
      if (!band.empty() && band.back().right == xs[i])
        band.back().right = xs[i + 1];
      else
        band.push_back(RECT{xs[i], ys[j], xs[i + 1], ys[j + 1]});
    }
    // A band with the same columns as the one above it extends it.
    const bool sameColumns =
        !band.empty() && band.size() == previousBand.size() && previousBand.front().bottom == ys[j] &&
        std::equal(band.begin(), band.end(), previousBand.begin(),
                   [](const RECT& p, const RECT& q) { return p.left == q.left && p.right == q.right; });
    if (sameColumns) {
      // The rectangles of the previous band are the last ones in out, so they are reached by
      // counting back from its end.
      for (size_t k = 0; k < band.size(); ++k) out.rects[out.rects.size() - band.size() + k].bottom = ys[j + 1];
      // Keeps previousBand level with out, so a third band can still join: OR of (0, 0, 10, 10)
      // and (0, 5, 10, 20) has bands 0-5, 5-10 and 10-20 and ends as the single rectangle (0, 0,
      // 10, 20).
      for (RECT& r : previousBand) r.bottom = ys[j + 1];
    } else {
      out.rects.insert(out.rects.end(), band.begin(), band.end());
      // An empty band is stored too, so rows on either side of a gap are never joined.
      previousBand = band;
    }
  }
  return out;
}

}  // namespace zun::gdi

using namespace zun::gdi;

namespace {

HRGN newRegion(Region g) {
  auto o = std::make_shared<RegionObject>();
  o->region = std::move(g);
  return static_cast<HRGN>(insertObject(o));
}

std::shared_ptr<RegionObject> regionOf(HRGN h) { return lookupAs<RegionObject>(h); }

}  // namespace

W32API HRGN WINAPI CreateRectRgn(int x1, int y1, int x2, int y2) {
  return newRegion(Region::fromRect(RECT{x1, y1, x2, y2}));
}

W32API HRGN WINAPI CreateRectRgnIndirect(const RECT* r) {
  if (!r) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateRectRgn(r->left, r->top, r->right, r->bottom);
}

W32API BOOL WINAPI SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom) {
  GdiLock lock(gdiMutex());
  auto o = regionOf(hrgn);
  if (!o) return FALSE;
  o->region = Region::fromRect(RECT{left, top, right, bottom});
  return TRUE;
}

W32API int WINAPI CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode) {
  GdiLock lock(gdiMutex());
  if (mode < RGN_AND || mode > RGN_COPY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR;
  }
  auto d = regionOf(dst);
  auto a = regionOf(src1);
  // A copy ignores src2, which may then be null; the first source stands in for it.
  auto b = mode == RGN_COPY ? a : regionOf(src2);
  if (!d || !a || !b) return ERROR;
  // combine builds a separate result before the assignment, so dst may also be one of the sources.
  d->region = Region::combine(a->region, b->region, mode);
  return d->region.complexity();
}

W32API int WINAPI OffsetRgn(HRGN hrgn, int x, int y) {
  GdiLock lock(gdiMutex());
  auto o = regionOf(hrgn);
  if (!o) return ERROR;
  o->region.offset(x, y);
  return o->region.complexity();
}

W32API int WINAPI GetRgnBox(HRGN hrgn, LPRECT lprc) {
  GdiLock lock(gdiMutex());
  auto o = regionOf(hrgn);
  if (!o || !lprc) return ERROR;
  *lprc = o->region.box();
  return o->region.complexity();
}

W32API BOOL WINAPI PtInRegion(HRGN hrgn, int x, int y) {
  GdiLock lock(gdiMutex());
  auto o = regionOf(hrgn);
  return o && o->region.contains(x, y);
}

W32API BOOL WINAPI RectInRegion(HRGN hrgn, const RECT* r) {
  GdiLock lock(gdiMutex());
  auto o = regionOf(hrgn);
  if (!o || !r) return FALSE;
  // Merely touching is no overlap: 0-10 and 10-20 share no cell of any width.
  return Region::combine(o->region, Region::fromRect(*r), RGN_AND).complexity() != NULLREGION;
}

W32API BOOL WINAPI EqualRgn(HRGN h1, HRGN h2) {
  GdiLock lock(gdiMutex());
  auto a = regionOf(h1);
  auto b = regionOf(h2);
  if (!a || !b) return ERROR;
  // Compares the area covered, not the rectangle lists, so two regions split differently over the
  // same area are equal.
  return Region::combine(a->region, b->region, RGN_XOR).complexity() == NULLREGION;
}
