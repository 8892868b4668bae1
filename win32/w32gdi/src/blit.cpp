// Block transfers: PatBlt, BitBlt and StretchBlt with ternary raster
// operations, and GDI's colour rules between monochrome and colour bitmaps.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vector_device.h"

namespace zun::gdi {

namespace {

bool usesSource(std::uint8_t code) { return ((code >> 2) & 0x33) != (code & 0x33); }
bool usesDestination(std::uint8_t code) { return ((code >> 1) & 0x55) != (code & 0x55); }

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
  // The same for n values in place; runs of one colour are looked up once.
  void convertRow(std::uint32_t* v, int n) const {
    switch (mode) {
      case Mode::Same:
        return;
      case Mode::MonoToColour:
        for (int i = 0; i < n; ++i) v[i] = v[i] ? one : zero;
        return;
      case Mode::ColourToMono:
        for (int i = 0; i < n; ++i) v[i] = v[i] == srcBk ? 1u : 0u;
        return;
      default: {
        std::uint32_t from = 0, to = 0;
        bool known = false;
        for (int i = 0; i < n; ++i) {
          if (!known || v[i] != from) {
            from = v[i];
            to = (*this)(from);
            known = true;
          }
          v[i] = to;
        }
        return;
      }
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

// Combines n pixels of a row by the raster operation: the common codes as
// one expression each, the rest through the truth table. pat is the pattern
// row, or null for the one value patValue.
void combineRow(std::uint8_t code, const std::uint32_t* pat, std::uint32_t patValue, const std::uint32_t* s,
                const std::uint32_t* d, std::uint32_t* out, int n, std::uint32_t mask) {
  auto each = [&](auto f) {
    for (int i = 0; i < n; ++i) out[i] = f(i) & mask;
  };
  auto p = [&](int i) { return pat ? pat[i] : patValue; };
  switch (code) {
    case 0xCC:  // SRCCOPY
      return each([&](int i) { return s[i]; });
    case 0x33:  // NOTSRCCOPY
      return each([&](int i) { return ~s[i]; });
    case 0x88:  // SRCAND
      return each([&](int i) { return s[i] & d[i]; });
    case 0xEE:  // SRCPAINT
      return each([&](int i) { return s[i] | d[i]; });
    case 0x66:  // SRCINVERT
      return each([&](int i) { return s[i] ^ d[i]; });
    case 0x44:  // SRCERASE
      return each([&](int i) { return s[i] & ~d[i]; });
    case 0x22:  // the mask's background kept: ~S & D
      return each([&](int i) { return ~s[i] & d[i]; });
    case 0xBB:  // MERGEPAINT
      return each([&](int i) { return ~s[i] | d[i]; });
    case 0xC0:  // MERGECOPY
      return each([&](int i) { return p(i) & s[i]; });
    case 0xB8:  // the pattern where the source is 0, the destination where it is 1
      return each([&](int i) { return (s[i] & d[i]) | (~s[i] & p(i)); });
    case 0xE2:  // the pattern where the source is 1, the destination where it is 0
      return each([&](int i) { return (s[i] & p(i)) | (~s[i] & d[i]); });
    case 0x5A:  // PATINVERT
      return each([&](int i) { return p(i) ^ d[i]; });
    case 0xA0:
      return each([&](int i) { return p(i) & d[i]; });
    case 0xFA:
      return each([&](int i) { return p(i) | d[i]; });
    case 0x55:  // DSTINVERT
      return each([&](int i) { return ~d[i]; });
    default:
      return each([&](int i) { return applyRop3(code, p(i), s ? s[i] : 0, d ? d[i] : 0, mask); });
  }
}

// A block transfer without scaling or mirroring, onto a surface other than
// its source, done a visible run of a row at a time: the source run read and
// converted at once, the pattern taken as one value where its row is solid,
// and fills for the operations that give one value. Pixel for pixel what
// the general path gives.
class RowBlit {
 public:
  RowBlit(Surface& dst, const Surface* src, const Converter* conv, const RealBrush& brush, std::uint8_t code, int width)
      : dst_(dst), src_(src), conv_(conv), brush_(brush), code_(code), mask_(dst.valueMask()) {
    const size_t n = static_cast<size_t>(width);
    if (src_) s_.resize(n);
    d_.resize(n);
    out_.resize(n);
    if (usesPattern(code_) && !brush_.none) p_.resize(n);
    if (code_ == 0xCC && expandsMono()) buildNibbleTable();
  }

  // Pixels [a, b) of destination row y from source row sy, column sxa on.
  void run(int y, int a, int b, int sy, int sxa) {
    const int n = b - a;
    const bool withPattern = usesPattern(code_) && !brush_.none;
    std::uint32_t patValue = 0;
    const bool solid = !withPattern || brush_.solidRow(y, patValue);
    const bool withDst = usesDestination(code_) || !solid;
    if (!src_ && !withDst) {
      // BLACKNESS, WHITENESS and a solid PATCOPY: one value for the run.
      dst_.fillSpan(y, a, b, applyRop3(code_, patValue, 0, 0, mask_));
      return;
    }
    if (code_ == 0xCC && src_) {
      copySourceRow(y, a, n, sy, sxa);
      return;
    }
    if (src_) {
      src_->readRow(sy, sxa, n, s_.data());
      conv_->convertRow(s_.data(), n);
    }
    if (withDst) dst_.readRow(y, a, n, d_.data());
    if (!solid)
      for (int i = 0; i < n; ++i) {
        std::uint32_t v;
        p_[i] = brush_.at(a + i, y, v) ? v : d_[i];  // a transparent hatch background takes the destination
      }
    combineRow(code_, solid ? nullptr : p_.data(), patValue, src_ ? s_.data() : nullptr, withDst ? d_.data() : nullptr,
               out_.data(), n, mask_);
    dst_.writeRow(y, a, n, out_.data());
  }

 private:
  // A monochrome source onto a 32-bit destination: the text bitmaps of
  // barcodes and forms.
  bool expandsMono() const {
    return src_ && src_->bpp == 1 && dst_.bpp == 32 && conv_->mode == Converter::Mode::MonoToColour;
  }
  // SRCCOPY: the converted source as it stands. A run that copies the same
  // source pixels to the same columns as the run before it (a source row
  // repeated by an enlargement in height, or a monochrome row whose bits
  // equal the last one's, as down the bars of a barcode) is the bytes that
  // run wrote.
  void copySourceRow(int y, int a, int n, int sy, int sxa) {
    const bool whole = dst_.bpp >= 8 && dst_.bpp % 8 == 0;
    const Run run{a, n, sy, sxa};
    if (whole && last_.valid && (last_.run == run || monoBitsRepeat(run))) {
      const size_t bytes = static_cast<size_t>(n) * static_cast<size_t>(dst_.bpp / 8);
      const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(a) * (dst_.bpp / 8);
      std::memcpy(dst_.row(y) + at, dst_.row(last_.y) + at, bytes);
    } else if (expandsMono()) {
      copyMonoRow(y, a, n, sy, sxa);
    } else {
      src_->readRow(sy, sxa, n, s_.data());
      conv_->convertRow(s_.data(), n);
      dst_.writeRow(y, a, n, s_.data());
    }
    last_ = LastRun{whole, y, run};
  }
  // The four pixels of each source nibble, so that a source byte becomes
  // eight pixels in two copies instead of eight tests.
  void buildNibbleTable() {
    const std::uint32_t one = conv_->one & 0xFFFFFFu, zero = conv_->zero & 0xFFFFFFu;
    for (unsigned nibble = 0; nibble < 16; ++nibble)
      for (unsigned k = 0; k < 4; ++k) nibbles_[nibble][k] = ((nibble >> (3 - k)) & 1u) ? one : zero;
  }
  // Copies the bits in one pass, each as the background or text colour: a
  // source byte at a time where the run is aligned to one.
  void copyMonoRow(int y, int a, int n, int sy, int sxa) {
    const std::uint8_t* bits = src_->row(sy);
    std::uint8_t* out = dst_.row(y) + static_cast<std::ptrdiff_t>(a) * 4;
    auto single = [&](int i) {
      const int x = sxa + i;
      const unsigned bit = (bits[x >> 3] >> (7 - (x & 7))) & 1u;
      std::memcpy(out + static_cast<std::ptrdiff_t>(i) * 4, &nibbles_[bit][3], 4);
    };
    int i = 0;
    for (; i < n && ((sxa + i) & 7); ++i) single(i);
    for (; i + 8 <= n; i += 8) {
      const std::uint8_t byte = bits[(sxa + i) >> 3];
      std::uint8_t* o = out + static_cast<std::ptrdiff_t>(i) * 4;
      std::memcpy(o, nibbles_[byte >> 4], 16);
      std::memcpy(o + 16, nibbles_[byte & 15], 16);
    }
    for (; i < n; ++i) single(i);
  }

  Surface& dst_;
  const Surface* src_;
  const Converter* conv_;
  const RealBrush& brush_;
  std::uint8_t code_;
  std::uint32_t mask_;
  std::vector<std::uint32_t> s_, d_, p_, out_;
  std::uint32_t nibbles_[16][4] = {};
  struct Run {
    int a, n, sy, sxa;
    bool operator==(const Run&) const = default;
  };
  struct LastRun {
    bool valid = false;
    int y = 0;
    Run run{};
  } last_;

  // Whether a monochrome run reads the bytes the last run read, from
  // another source row over the same columns.
  bool monoBitsRepeat(const Run& run) const {
    if (!expandsMono() || last_.run.a != run.a || last_.run.n != run.n || last_.run.sxa != run.sxa) return false;
    const std::size_t from = static_cast<std::size_t>(run.sxa) >> 3;
    const std::size_t to = (static_cast<std::size_t>(run.sxa) + static_cast<std::size_t>(run.n) - 1) / 8 + 1;
    return std::memcmp(src_->row(run.sy) + from, src_->row(last_.run.sy) + from, to - from) == 0;
  }
};

// Whether the operation writes one value everywhere, whatever the
// destination holds: no source, no destination, a pattern of one colour
// (or none). value is that value.
bool fillsOneValue(std::uint8_t code, bool needSource, const RealBrush& brush, std::uint32_t mask,
                   std::uint32_t& value) {
  if (needSource || usesDestination(code)) return false;
  std::uint32_t pattern = 0;
  const bool withPattern = usesPattern(code) && !brush.none;
  if (withPattern && !brush.uniform(pattern)) return false;
  value = applyRop3(code, withPattern ? pattern : 0, 0, 0, mask);
  return true;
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
  const long long endX = std::min<long long>(static_cast<long long>(dx) + dw, INT32_MAX);
  // Rows go the row path when no column is scaled and no row is folded:
  // an enlargement in height repeats whole source rows.
  const bool rowsOnly = !needSource || (sw == dw && sh <= dh && source.surface != &dst);
  std::uint32_t blockValue = 0;
  if (rowPaths() && fillsOneValue(code, needSource, brush, mask, blockValue)) {
    // BLACKNESS, WHITENESS and a solid PATCOPY: one fill of the block.
    p.fillValue(RECT{dx, static_cast<int>(dy + firstRow), static_cast<int>(endX), static_cast<int>(dy + lastRow)},
                blockValue);
    return true;
  }
  if (rowPaths() && !flipX && !flipY && rowsOnly) {
    const long long reachWidth = static_cast<long long>(reach.right) - reach.left;
    RowBlit rows(dst, needSource ? source.surface : nullptr, conv ? &*conv : nullptr, brush, code,
                 static_cast<int>(std::clamp<long long>(std::min<long long>(dw, reachWidth), 0, dw)));
    // Columns whose source pixel lies inside the source; the rest stay alone.
    const long long srcFrom = needSource ? static_cast<long long>(dx) - sx : LLONG_MIN;
    const long long srcTo = needSource ? srcFrom + source.surface->width : LLONG_MAX;
    for (int y = firstRow; y < lastRow; ++y) {
      const long long syRow = needSource ? sourceAt(sy, y, sh, dh) : static_cast<long long>(sy) + y;
      if (needSource && (syRow < 0 || syRow >= source.surface->height)) continue;
      p.visibleParts(dy + y, dx, static_cast<int>(endX), [&](int a, int b) {
        // Compared wide: a source far to the left puts srcFrom past the
        // int range; a run that remains lies within [a, b).
        const long long from = std::max<long long>(a, srcFrom);
        const long long to = std::min<long long>(b, srcTo);
        if (from < to)
          rows.run(dy + y, static_cast<int>(from), static_cast<int>(to), static_cast<int>(syRow),
                   static_cast<int>(sx + (from - dx)));
      });
    }
    return true;
  }
  for (int y = firstRow; y < lastRow; ++y) {
    const int ty = dy + y;
    const int ry = flipY ? dh - 1 - y : y;
    const int sy0 = sourceAt(sy, ry, sh, dh), sy1 = std::max(sy0 + 1, sourceAt(sy, ry + 1, sh, dh));
    p.visibleParts(
        ty, dx, static_cast<int>(endX), [&](int a, int b) {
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
