// Block transfers: PatBlt, BitBlt and StretchBlt with ternary raster
// operations, and GDI's colour rules between monochrome and colour bitmaps.
#include <algorithm>
#include <cstdlib>

#include "vector_device.h"

namespace zun::gdi {

namespace {

bool usesSource(std::uint8_t code) { return ((code >> 2) & 0x33) != (code & 0x33); }
bool usesPattern(std::uint8_t code) { return ((code >> 4) & 0x0F) != (code & 0x0F); }

// Converts source pixel values to destination values: a monochrome bitmap's
// 0 bits become the destination DC's text colour and its 1 bits the
// background colour; into a monochrome bitmap a source pixel of the source
// DC's background colour becomes 1 and every other pixel 0.
struct Converter {
  const Surface& src;
  const Surface& dst;
  std::uint32_t zero = 0, one = 0, srcBk = 0;
  enum class Mode { Same, MonoToColour, ColourToMono, ByColour } mode = Mode::ByColour;

  Converter(const Surface& s, const Surface& d, const DcState& dstState, COLORREF srcBkColor) : src(s), dst(d) {
    if (s.monoDdb && d.monoDdb) {
      mode = Mode::Same;
    } else if (s.monoDdb) {
      mode = Mode::MonoToColour;
      zero = d.fromColor(dstState.textColor);
      one = d.fromColor(dstState.bkColor);
    } else if (d.monoDdb) {
      mode = Mode::ColourToMono;
      srcBk = s.fromColor(srcBkColor);
    } else if (s.bpp == d.bpp && (s.bpp >= 24 || samePalette(s.palette, d.palette))) {
      mode = Mode::Same;
    }
  }
  std::uint32_t operator()(std::uint32_t v) const {
    switch (mode) {
      case Mode::Same:
        return v;
      case Mode::MonoToColour:
        return v ? one : zero;
      case Mode::ColourToMono:
        return v == srcBk ? 1u : 0u;
      default:
        return dst.fromColor(src.toColor(v));
    }
  }
};

// The source pixel values that shrinking folds into one destination pixel
// are joined by AND (BLACKONWHITE) or OR (WHITEONBLACK); other modes take
// one of them.
std::uint32_t sampleSource(const Surface& s, const Converter& conv, int mode, int sx0, int sx1, int sy0, int sy1) {
  if ((mode != BLACKONWHITE && mode != WHITEONBLACK) || (sx1 - sx0 <= 1 && sy1 - sy0 <= 1))
    return conv(s.get(std::clamp(sx0, 0, s.width - 1), std::clamp(sy0, 0, s.height - 1)));
  // Folded pixels outside the source repeat its edge, which AND and OR
  // leave alone, so only the part inside the source is read.
  sx0 = std::clamp(sx0, 0, s.width - 1);
  sy0 = std::clamp(sy0, 0, s.height - 1);
  sx1 = std::clamp(sx1, sx0 + 1, s.width);
  sy1 = std::clamp(sy1, sy0 + 1, s.height);
  std::uint32_t acc = mode == BLACKONWHITE ? 0xFFFFFFFFu : 0u;
  for (int y = sy0; y < sy1; ++y)
    for (int x = sx0; x < sx1; ++x) {
      const std::uint32_t v = conv(s.get(x, y));
      acc = mode == BLACKONWHITE ? acc & v : acc | v;
    }
  return acc;
}

// The source pixel that destination step i of n reads, at most the int
// range away (sx0 + 1 must still fit).
int sourceAt(int start, int i, int extent, int n) {
  return saturateInt(std::min<long long>(start + static_cast<long long>(i) * extent / n, INT32_MAX - 1));
}

}  // namespace

BlitFlip normaliseBlitExtents(int& dx, int& dy, int& dw, int& dh, int& sx, int& sy, int& sw, int& sh) {
  const BlitFlip flip{(dw < 0) != (sw < 0), (dh < 0) != (sh < 0)};
  auto normalise = [](int& pos, int& extent) {
    if (extent < 0) {
      pos = saturateInt(static_cast<long long>(pos) + extent + 1);
      extent = saturateInt(-static_cast<long long>(extent));
    }
  };
  normalise(dx, dw);
  normalise(dy, dh);
  normalise(sx, sw);
  normalise(sy, sh);
  return flip;
}

bool blit(DcObject& dstDc, int dx, int dy, int dw, int dh, const BlitSource& source, int sx, int sy, int sw, int sh,
          DWORD rop) {
  const std::uint8_t code = static_cast<std::uint8_t>(rop >> 16);
  const bool needSource = usesSource(code);
  if (needSource && !source.surface) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (auto* v = vectorOf(dstDc))
    return v->blit(dstDc.state, prepareBlitImage(dstDc.state, dx, dy, dw, dh, needSource ? source.surface : nullptr, sx,
                                                 sy, sw, sh, rop));
  Painter p(dstDc);
  if (!p.ready()) return true;
  Surface& dst = p.surface();
  // Plain copies, not a structured binding: the row loop's lambda captures them.
  const BlitFlip flip = normaliseBlitExtents(dx, dy, dw, dh, sx, sy, sw, sh);
  const bool flipX = flip.x, flipY = flip.y;
  if (dw == 0 || dh == 0) return true;
  const RealBrush brush = usesPattern(code) ? realizeBrush(dstDc.state, dstDc.state.brush.get(), dst) : RealBrush{};
  const std::uint32_t mask = dst.valueMask();
  std::optional<Converter> conv;
  if (needSource) conv.emplace(*source.surface, dst, dstDc.state, source.bkColor);
  const int mode = dstDc.state.stretchMode;
  // Only the rows the painter can reach are visited.
  const RECT reach = p.bounds();
  const int firstRow = static_cast<int>(std::clamp<long long>(static_cast<long long>(reach.top) - dy, 0, dh));
  const int lastRow = static_cast<int>(std::clamp<long long>(static_cast<long long>(reach.bottom) - dy, 0, dh));
  for (int y = firstRow; y < lastRow; ++y) {
    const int ty = dy + y;
    const int ry = flipY ? dh - 1 - y : y;
    const int sy0 = sourceAt(sy, ry, sh, dh), sy1 = std::max(sy0 + 1, sourceAt(sy, ry + 1, sh, dh));
    p.visibleParts(
        ty, dx, static_cast<int>(std::min<long long>(static_cast<long long>(dx) + dw, INT32_MAX)), [&](int a, int b) {
          for (int x = a; x < b; ++x) {
            std::uint32_t s = 0, pat = 0;
            if (needSource) {
              const int rx = flipX ? dw - 1 - (x - dx) : x - dx;
              const int sx0 = sourceAt(sx, rx, sw, dw), sx1 = std::max(sx0 + 1, sourceAt(sx, rx + 1, sw, dw));
              // Pixels outside the source leave the destination alone.
              if (sx0 < 0 || sy0 < 0 || sx0 >= source.surface->width || sy0 >= source.surface->height) continue;
              s = sampleSource(*source.surface, *conv, mode, sx0, sx1, sy0, sy1);
            }
            if (!brush.none && !brush.at(x, ty, pat)) pat = dst.get(x, ty);  // transparent hatch background
            dst.set(x, ty, applyRop3(code, pat, s, dst.get(x, ty), mask));
          }
        });
  }
  return true;
}

}  // namespace zun::gdi

using namespace zun::gdi;

namespace {

BlitSource sourceOf(HDC hdc, bool& ok) {
  BlitSource src;
  ok = true;
  if (!hdc) return src;
  auto dc = lookupDc(hdc);
  if (!dc) {
    ok = false;
    return src;
  }
  src.surface = dc->surface();
  src.bkColor = dc->state.bkColor;
  return src;
}

}  // namespace

W32API BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  GdiLock lock(gdiMutex());
  auto dc = lookupDc(hdc);
  if (!dc) return FALSE;
  if (usesSource(static_cast<std::uint8_t>(rop >> 16))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const RECT r = toDeviceRect(dc->state, x, y, sumSaturated(x, w), sumSaturated(y, h));
  return blit(*dc, r.left, r.top, extentBetween(r.left, r.right), extentBetween(r.top, r.bottom), BlitSource{}, 0, 0, 0,
              0, rop);
}

W32API BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                              int wSrc, int hSrc, DWORD rop) {
  GdiLock lock(gdiMutex());
  auto dc = lookupDc(hdcDest);
  bool ok = false;
  BlitSource src = sourceOf(hdcSrc, ok);
  if (!dc || !ok) return FALSE;
  const POINT d0 = toDevice(dc->state, POINT{xDest, yDest});
  const POINT d1 = toDevice(dc->state, POINT{sumSaturated(xDest, wDest), sumSaturated(yDest, hDest)});
  POINT s0{xSrc, ySrc}, s1{sumSaturated(xSrc, wSrc), sumSaturated(ySrc, hSrc)};
  if (hdcSrc) {
    auto sdc = lookupDc(hdcSrc);
    s0 = toDevice(sdc->state, s0);
    s1 = toDevice(sdc->state, s1);
  }
  return blit(*dc, d0.x, d0.y, extentBetween(d0.x, d1.x), extentBetween(d0.y, d1.y), src, s0.x, s0.y,
              extentBetween(s0.x, s1.x), extentBetween(s0.y, s1.y), rop);
}

W32API BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
  GdiLock lock(gdiMutex());
  // Without scaling, the source size follows the destination's in device units.
  auto dc = lookupDc(hdc);
  if (!dc) return FALSE;
  const POINT d0 = toDevice(dc->state, POINT{x, y});
  const POINT d1 = toDevice(dc->state, POINT{sumSaturated(x, cx), sumSaturated(y, cy)});
  bool ok = false;
  BlitSource src = sourceOf(hdcSrc, ok);
  if (!ok) return FALSE;
  POINT s0{x1, y1};
  if (hdcSrc) s0 = toDevice(lookupDc(hdcSrc)->state, s0);
  const int w = extentBetween(d0.x, d1.x), h = extentBetween(d0.y, d1.y);
  return blit(*dc, d0.x, d0.y, w, h, src, s0.x, s0.y, w, h, rop);
}
