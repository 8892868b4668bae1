// TransparentBlt: a scaled copy that leaves out the pixels of one source
// colour. Raster destinations take the kept pixels directly; vector devices
// get the same picture as a mask ANDed in and the kept pixels ORed over it,
// which their raster operations reproduce exactly.
#include "vector_device.h"

using namespace zun::gdi;

namespace {

// The colour a source pixel paints with GDI's rule for monochrome device
// bitmaps (0 bits the destination's text colour, 1 bits its background).
COLORREF paintedColour(const Surface& src, std::uint32_t value, const DcState& dst) {
  if (src.monoDdb) return value ? dst.bkColor : dst.textColor;
  return src.toColor(value);
}

struct Transfer {
  RECT dst;  // device pixels of the destination
  RECT src;  // device pixels of the source
  COLORREF transparent;
  // The source pixel that destination pixel (x, y) samples (nearest).
  POINT sample(int x, int y) const {
    const long long dw = dst.right - dst.left, dh = dst.bottom - dst.top;
    const long long sw = src.right - src.left, sh = src.bottom - src.top;
    return POINT{static_cast<LONG>(src.left + (x - dst.left) * sw / dw),
                 static_cast<LONG>(src.top + (y - dst.top) * sh / dh)};
  }
};

void rasterTransfer(DcObject& dc, const Surface& src, const Transfer& t) {
  Painter p(dc);
  if (!p.ready()) return;
  const RECT visible = intersectRects(t.dst, p.bounds());
  for (int y = visible.top; y < visible.bottom; ++y)
    p.visibleParts(y, visible.left, visible.right, [&](int a, int b) {
      for (int x = a; x < b; ++x) {
        const POINT s = t.sample(x, y);
        const std::uint32_t v = src.get(s.x, s.y);
        if (src.toColor(v) == t.transparent) continue;
        p.surface().set(x, y, p.surface().fromColor(paintedColour(src, v, dc.state)));
      }
    });
}

bool vectorTransfer(VectorDevice& v, const DcState& s, const Surface& src, const Transfer& t) {
  BlitImage mask, kept;
  mask.dst = kept.dst = t.dst;
  mask.width = kept.width = t.src.right - t.src.left;
  mask.height = kept.height = t.src.bottom - t.src.top;
  mask.hasSource = kept.hasSource = true;
  mask.rop = SRCAND;
  kept.rop = SRCPAINT;
  for (int y = t.src.top; y < t.src.bottom; ++y)
    for (int x = t.src.left; x < t.src.right; ++x) {
      const std::uint32_t value = src.get(x, y);
      const bool clear = src.toColor(value) == t.transparent;
      mask.pixels.push_back(0xFF000000u | (clear ? 0xFFFFFFu : 0u));
      kept.pixels.push_back(0xFF000000u | (clear ? 0u : rgbValue(paintedColour(src, value, s))));
    }
  return v.blit(s, mask) && v.blit(s, kept);
}

}  // namespace

// Both rectangles must have positive sizes and the source must lie within
// its bitmap (ERROR_INVALID_PARAMETER otherwise), as no mirroring or
// outside pixels have a meaning here.
W32API BOOL WINAPI TransparentBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc,
                                  int ySrc, int wSrc, int hSrc, UINT crTransparent) {
  GdiLock lock(gdiMutex());
  auto dc = lookupDc(hdcDest);
  auto sdc = lookupDc(hdcSrc);
  if (!dc || !sdc) return FALSE;
  const Surface* src = sdc->surface();
  const Transfer t{toDeviceRect(dc->state, xDest, yDest, sumSaturated(xDest, wDest), sumSaturated(yDest, hDest)),
                   toDeviceRect(sdc->state, xSrc, ySrc, sumSaturated(xSrc, wSrc), sumSaturated(ySrc, hSrc)),
                   crTransparent & 0xFFFFFF};
  if (!src || wDest <= 0 || hDest <= 0 || wSrc <= 0 || hSrc <= 0 || t.dst.right <= t.dst.left ||
      t.dst.bottom <= t.dst.top || t.src.right <= t.src.left || t.src.bottom <= t.src.top || t.src.left < 0 ||
      t.src.top < 0 || t.src.right > src->width || t.src.bottom > src->height) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (auto* v = vectorOf(*dc)) return BOOL(vectorTransfer(*v, dc->state, *src, t));
  rasterTransfer(*dc, *src, t);
  return TRUE;
}
