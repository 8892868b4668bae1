// Ruled lines on the Windows printer. Horizontal and vertical lines of the
// four basic kinds are drawn by the back-end itself, pixel row by pixel row
// with square, flat or round ends; slanted lines, kinds 5 to 10 and every
// line when the print environment asks for it go to the overlay drawing
// module's foExtLine.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "device_commands.h"
#include "winprinter.h"

namespace {

constexpr BYTE kEndRound = 0, kEndFlat = 2;
constexpr WORD kCancelDetail = 0x12A1, kFailDetail = 0x02B1;

struct Rule {
  BYTE kind, colour, ends;
  DWORD width;
  LONG x1, y1, x2, y2;
};

Rule ruleOf(const BYTE* r) {
  return {r[0], r[1], r[8], DWORD(mpLe32(r + 4)), mpLe32(r + 48), mpLe32(r + 52), mpLe32(r + 56), mpLe32(r + 60)};
}

bool canBitBlt(const DITBL* d) { return d->printer->functionFlags & 0x20; }

LONG toPixels(LONG position, LONG offset, WORD dpi) { return LONG((int64_t(position) + offset) * dpi / 7200); }

// The square root of r^2 - i^2 in single precision, rounded half up; the
// platform's floating-point calls run under its lock 1.
int roundEndReach(int r, int i) {
  ExMpModLockThread(1);
  const float reach = float(ExClib_sqrt(ExClib_pow(r, 2) - ExClib_pow(i, 2)));
  ExMpModUnlockThread(1);
  int whole = int(reach);
  if (reach - float(whole) >= 0.5f) ++whole;
  return whole;
}

int penStyleOf(BYTE kind) {
  switch (kind) {
    case 2:
      return PS_DOT;
    case 3:
      return PS_DASHDOT;
    case 4:
      return PS_DASH;
    default:
      return PS_SOLID;
  }
}

// One pixel row (or column) of a line along its axis: `along` runs from
// `from` to `to`, `across` is the row. Horizontal lines draw x along.
struct Stroker {
  HDC dc;
  bool horizontal;
  void stroke(int from, int to, int across) const {
    DWORD error = 0;
    if (horizontal) {
      ExApi_MoveToEx(dc, from, across, nullptr, &error);
      ExApi_LineTo(dc, to, across, &error);
    } else {
      ExApi_MoveToEx(dc, across, from, nullptr, &error);
      ExApi_LineTo(dc, across, to, &error);
    }
  }
};

// The rows of a line of w pixels from `first` to `second` along its axis
// with the centre row at `centre`: centre, -1, +1, -2, +2 ...
void drawRows(const Stroker& s, HPEN pen, HPEN white, BYTE kind, BYTE ends, int first, int second, int centre, int w,
              int half) {
  DWORD error = 0;
  for (int n = 0; n < w; ++n) {
    const int i = n == 0 ? 0 : (n % 2 ? -(n + 1) / 2 : n / 2);
    const int across = centre + i;
    if (ends != kEndRound) {
      ExApi_SelectObject(s.dc, pen, &error);
      s.stroke(first, second, across);
      continue;
    }
    const int reach = roundEndReach(half, std::abs(i));
    const int nearEnd = first + half - reach, farEnd = second - half + reach;
    ExApi_SelectObject(s.dc, pen, &error);
    if (kind == 1) {
      const int middle = first + (second - first) / 2;
      s.stroke(middle, nearEnd, across);
      s.stroke(middle, farEnd, across);
    } else {
      // The whole row from the first endpoint, then its start blanked with
      // the same dash pattern, so that every row's dashes start alike.
      s.stroke(first, farEnd, across);
      ExApi_SelectObject(s.dc, white, &error);
      s.stroke(first, nearEnd, across);
    }
  }
}

// The kind and the order of the endpoints (ascending along the axis).
int checkLine(MpStatusContext* s, BYTE kind, bool horizontal, LONG& x1, LONG& y1, LONG& x2, LONG& y2) {
  if (kind < 1 || kind > 4) {
    mpWinStatus(s, "09", kFailDetail, 0);
    MP_TRACE(s, "mpfvd02B_chkksn", nullptr, kind);
    return -1;
  }
  if (horizontal && x1 > x2) std::swap(x1, x2);
  if (!horizontal && y1 > y2) std::swap(y1, y2);
  return 0;
}

}  // namespace

COLORREF mpColourOf(const DITBL* d, BYTE index) {
  if (!d->colours) return RGB(0, 0, 0);
  const MpColour& c = d->colours[index % MP_COLOURS];
  return RGB(c.c[0], c.c[1], c.c[2]);
}

int mpLinePixels(DWORD width, WORD dpi) {
  const DWORD t = DWORD(uint64_t(width) * dpi / 72);
  DWORD w = t / 100 + (t % 100 >= 50 ? 1 : 0);
  if (w % 2 == 0) ++w;
  return int(w);
}

void mpFillLineAttr(const DITBL* d, const BYTE* f, FoLineAttr* a) {
  std::memset(a, 0, sizeof *a);
  const BYTE kind = f[0];
  const LONG width = LONG(DWORD(mpLe32(f + 4)) / 5);
  a->width = int64_t(width) * d->printer->resolutionX < 1440 ? 0 : width;
  a->style = kind == 3 ? 4 : kind == 4 ? 3 : kind;
  const BYTE ends = f[8];
  a->endStyle = ends == 0 ? 3 : ends == 1 ? 2 : ends == 2 ? 1 : 0;
  a->color = LONG(mpColourOf(d, f[1]));
  if (kind == 8) {
    for (int i = 0; i < 6; ++i) a->dash[i] = LONG(DWORD(mpLe32(f + 20 + 4 * i)) / 5);
    a->dashCount = f[16];
  }
  if (kind == 10) a->waveSize = LONG(DWORD(mpLe32(f + 12)) / 5);
  if (d->winFigures.lineOutline) a->flags |= 1;
}

int mpfvd02B_ksn(MpStatusContext* s, DITBL* d, DEVTBL* b, const BYTE* record) {
  if (mpfwr_cancelcheck(s, d, b, kCancelDetail) < 0) return -1;
  const Rule r = ruleOf(record);
  const WORD dpiX = d->printer->resolutionX, dpiY = d->printer->resolutionY;
  LONG x1 = toPixels(r.x1, b->head.originX, dpiX), y1 = toPixels(r.y1, b->head.originY, dpiY);
  LONG x2 = toPixels(r.x2, b->head.originX, dpiX), y2 = toPixels(r.y2, b->head.originY, dpiY);
  const int w = mpLinePixels(r.width, dpiY);
  const int half = r.ends == kEndFlat ? 0 : w / 2;
  const bool horizontal = y1 == y2;
  if (checkLine(s, r.kind, horizontal, x1, y1, x2, y2) < 0) {
    MP_TRACE(s, "mpfvd02B_ksn", "mpfvd02B_chkksn", 0);
    return -1;
  }
  // Extended after the ordering, so that a line given right to left (under
  // text turned by 180 degrees) grows like any other.
  if (horizontal) {
    x1 -= half;
    x2 += half;
  } else {
    y1 -= half;
    y2 += half;
  }
  DWORD error = 0;
  const COLORREF colour = mpColourOf(d, r.colour);
  const int style = penStyleOf(r.kind);
  HPEN pen = ExApi_CreatePen(style, 1, colour, &error);
  HPEN white = ExApi_CreatePen(style, 1, RGB(255, 255, 255), &error);
  HDC page = b->drawing;
  const bool viaBitmap = r.ends == kEndRound && canBitBlt(d);
  const int length = horizontal ? x2 - x1 : y2 - y1;
  if (viaBitmap) {
    HDC memory = ExApi_CreateCompatibleDC(page, &error);
    HBITMAP bitmap = ExApi_CreateCompatibleBitmap(page, horizontal ? length : w, horizontal ? w : length, &error);
    HGDIOBJ oldBitmap = ExApi_SelectObject(memory, bitmap, &error);
    ExApi_SetMapMode(memory, MM_TEXT, &error);
    ExApi_PatBlt(memory, 0, 0, horizontal ? length : w, horizontal ? w : length, WHITENESS, &error);
    HGDIOBJ oldPen = ExApi_SelectObject(memory, pen, &error);
    drawRows({memory, horizontal}, pen, white, r.kind, r.ends, 0, length, w / 2, w, half);
    ExApi_SelectObject(memory, oldPen, &error);
    // The centre row lands on the line's row, as on the direct route.
    const int saved = ExApi_SaveDC(page, &error);
    ExApi_SetMapMode(page, MM_TEXT, &error);
    if (horizontal)
      ExApi_BitBlt(page, x1, y1 - half, length, w, memory, 0, 0, SRCAND, &error);
    else
      ExApi_BitBlt(page, x1 - half, y1, w, length, memory, 0, 0, SRCAND, &error);
    ExApi_RestoreDC(page, saved, &error);
    ExApi_SelectObject(memory, oldBitmap, &error);
    ExApi_DeleteDC(memory, &error);
    ExApi_DeleteObject(bitmap, &error);
  } else {
    const int saved = ExApi_SaveDC(page, &error);
    ExApi_SetMapMode(page, MM_TEXT, &error);
    HGDIOBJ oldPen = ExApi_SelectObject(page, pen, &error);
    if (horizontal)
      drawRows({page, true}, pen, white, r.kind, r.ends, x1, x2, y1, w, half);
    else
      drawRows({page, false}, pen, white, r.kind, r.ends, y1, y2, x1, w, half);
    ExApi_SelectObject(page, oldPen, &error);
    ExApi_RestoreDC(page, saved, &error);
  }
  ExApi_DeleteObject(pen, &error);
  ExApi_DeleteObject(white, &error);
  return 0;
}

int mpfvd021_ksn(MpStatusContext* s, DITBL* d, DEVTBL* b, const BYTE* record) {
  b->drawingDone = 1;
  const Rule r = ruleOf(record);
  if (r.kind == 0) return 0;
  const bool straight = r.x1 == r.x2 || r.y1 == r.y2;
  if (!d->winFigures.lineModule && r.kind <= 4 && straight) {
    if (mpfvd02B_ksn(s, d, b, record) == 0) return 0;
    MP_TRACE(s, "mpfvd021_ksn", "mpfvd02B_ksn", 0);
    return -1;
  }
  if (mpfwr_cancelcheck(s, d, b, kCancelDetail) < 0) return -1;
  if (mpfvd024_loadoverlaylib(s, d, b) < 0) {
    MP_TRACE(s, "mpfvd021_ksn", "mpfvd024_loadoverlaylib", 0);
    return -1;
  }
  FoLineAttr attr;
  mpFillLineAttr(d, record, &attr);
  const LONG ox = b->head.originX, oy = b->head.originY;
  const int drawn = b->figures.extLine(b->drawing, (r.x1 + ox) / 5, (r.y1 + oy) / 5, (r.x2 + ox) / 5, (r.y2 + oy) / 5,
                                       &attr, nullptr);
  if (drawn != 0) return 0;
  mpWinStatus(s, "09", kFailDetail, 0);
  MP_TRACE(s, "mpfvd021_ksn", "Fodrawline", 0);
  return -1;
}
