// Pens, brushes and GetObjectA.
#include <algorithm>
#include <cstring>

#include "gdi_internal.h"

using namespace zun::gdi;

namespace {

// Turns the arguments of the creation calls into PenObject and BrushObject records, hands them to
// insertObject and returns the handle it gives; GetObjectA goes the other way, from a handle back
// to a structure the caller supplies. CreatePenIndirect and CreateBrushIndirect unpack their
// structure and mostly go through the direct calls, so those checks sit in one place. Pens and
// brushes own copies of what they need, dash lengths and pattern pixels included.
// CreatePatternBrush and GetObjectA hold the GDI lock while they read an object's contents.
bool validDash(int dash) { return dash >= PS_SOLID && dash <= PS_ALTERNATE; }

HBRUSH newBrush(UINT style, COLORREF color, ULONG_PTR hatch) {
  auto b = std::make_shared<BrushObject>();
  b->style = style;
  // Keeps red, green and blue and drops the top byte: 0x02102030 is stored as 0x00102030.
  b->color = color & 0x00FFFFFF;
  b->hatch = hatch;
  return static_cast<HBRUSH>(insertObject(b));
}

template <class T>
int copyRecord(const T& record, int c, LPVOID pv) {
  // A null buffer asks for the size needed, whatever c says.
  if (!pv) return sizeof(T);
  // The cast keeps the comparison signed, so a negative c is refused; as unsigned it would pass
  // for a huge buffer.
  if (c < static_cast<int>(sizeof(T))) return 0;
  std::memcpy(pv, &record, sizeof(T));
  return sizeof(T);
}

}  // namespace

W32API HPEN WINAPI CreatePen(int style, int width, COLORREF color) {
  // A user style is refused because this call has no parameter for the dash lengths; ExtCreatePen
  // takes them.
  if (!validDash(style & PS_STYLE_MASK) || (style & PS_STYLE_MASK) == PS_USERSTYLE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto p = std::make_shared<PenObject>();
  // Only the dash style is kept; end cap, join and type bits are dropped.
  p->style = static_cast<DWORD>(style) & PS_STYLE_MASK;
  p->width = std::max(0, width);
  // Dashed styles exist only for thin pens; a wide dashed pen is solid.
  if (p->width > 1 && p->dash() >= PS_DASH && p->dash() <= PS_DASHDOTDOT) p->style = PS_SOLID;
  p->color = color & 0x00FFFFFF;
  return static_cast<HPEN>(insertObject(p));
}

W32API HPEN WINAPI CreatePenIndirect(const LOGPEN* lp) {
  if (!lp) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Only the x part of the width counts; y is ignored.
  return CreatePen(static_cast<int>(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor);
}

W32API HPEN WINAPI ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* lb, DWORD count, const DWORD* entries) {
  const int dash = static_cast<int>(style & PS_STYLE_MASK);
  const bool geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
  const bool userStyle = dash == PS_USERSTYLE;
  // A pen that is not geometric must be 1 wide, and PS_ALTERNATE is only for such pens. Entries
  // and PS_USERSTYLE must come together, 1 to 16 of them: PS_USERSTYLE with a count of 0 fails,
  // and so does PS_SOLID with a count of 2.
  if (!lb || !validDash(dash) || (!geometric && width != 1) || (userStyle != (count > 0)) ||
      (userStyle && (!entries || count > 16)) || (dash == PS_ALTERNATE && geometric)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto p = std::make_shared<PenObject>();
  p->extended = true;
  // Unlike CreatePen, this keeps the whole style word, so type, cap and join bits survive for
  // GetObjectA.
  p->style = style;
  p->width = static_cast<int>(width);
  p->brush = *lb;
  p->color = lb->lbColor & 0x00FFFFFF;
  // A null brush makes a null pen: only the dash bits change, the others stay.
  if (lb->lbStyle == BS_NULL) p->style = (style & ~PS_STYLE_MASK) | PS_NULL;
  if (userStyle) p->userStyle.assign(entries, entries + count);
  return static_cast<HPEN>(insertObject(p));
}

W32API HBRUSH WINAPI CreateSolidBrush(COLORREF color) { return newBrush(BS_SOLID, color, 0); }

W32API HBRUSH WINAPI CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return newBrush(BS_HATCHED, color, static_cast<ULONG_PTR>(hatch));
}

// The brush keeps a copy of the bitmap's top-left 8x8 pixels, so that the
// bitmap may be deleted or drawn on afterwards.
W32API HBRUSH WINAPI CreatePatternBrush(HBITMAP hbm) {
  GdiLock lock(gdiMutex());
  auto bm = lookupAs<BitmapObject>(hbm);
  if (!bm) return nullptr;
  const Surface& src = *bm->surface;
  // A smaller bitmap gives a smaller pattern: 5x20 pixels become 5x8.
  const int w = std::min(src.width, 8);
  const int h = std::min(src.height, 8);
  auto copy = makeSurface(w, h, src.bpp, 4);
  // get and set move raw pixel values, which may be palette indices, so the copy needs the
  // source's palette to mean the same colours.
  copy->palette = src.palette;
  copy->monoDdb = src.monoDdb;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) copy->set(x, y, src.get(x, y));
  auto b = std::make_shared<BrushObject>();
  b->style = BS_PATTERN;
  // Kept so that GetObjectA can report it as lbHatch; the pixels themselves are in the copy.
  b->patternHandle = hbm;
  b->pattern = copy;
  return static_cast<HBRUSH>(insertObject(b));
}

W32API HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  switch (lb->lbStyle) {
    case BS_SOLID:
      return CreateSolidBrush(lb->lbColor);
    case BS_NULL:
      return newBrush(BS_NULL, 0, 0);
    case BS_HATCHED:
      return CreateHatchBrush(static_cast<int>(lb->lbHatch), lb->lbColor);
    case BS_PATTERN:
    // For both styles lbHatch carries a bitmap handle. The brush is stored as BS_PATTERN, which is
    // what GetObjectA then reports.
    case BS_PATTERN8X8:
      return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

// The brush origin is read at each drawing call, so there is nothing to
// reset; the call only checks its handle.
W32API BOOL WINAPI UnrealizeObject(HGDIOBJ h) { return lookupObject(h) != nullptr; }

W32API int WINAPI GetObjectA(HANDLE h, int c, LPVOID pv) {
  GdiLock lock(gdiMutex());
  auto o = lookupObject(h);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (auto pen = std::dynamic_pointer_cast<PenObject>(o)) {
    if (pen->extended) {
      // The structure ends in a variable array with room for at least one entry: no entries and
      // one entry both add 4 bytes, three add 12.
      const int size = static_cast<int>(offsetof(EXTLOGPEN, elpStyleEntry) +
                                        std::max<size_t>(1, pen->userStyle.size()) * sizeof(DWORD));
      if (!pv) return size;
      if (c < size) return 0;
      auto* e = static_cast<EXTLOGPEN*>(pv);
      e->elpPenStyle = pen->style;
      e->elpWidth = static_cast<DWORD>(pen->width);
      e->elpBrushStyle = pen->brush.lbStyle;
      e->elpColor = pen->color;
      e->elpHatch = pen->brush.lbHatch;
      e->elpNumEntries = static_cast<DWORD>(pen->userStyle.size());
      // Gives the first entry a defined value when the pen has none; it must come before the copy,
      // which overwrites it otherwise.
      e->elpStyleEntry[0] = 0;
      std::copy(pen->userStyle.begin(), pen->userStyle.end(), e->elpStyleEntry);
      return size;
    }
    LOGPEN lp{pen->style, POINT{pen->width, 0}, pen->color};
    return copyRecord(lp, c, pv);
  }
  if (auto brush = std::dynamic_pointer_cast<BrushObject>(o)) {
    LOGBRUSH lb{brush->style, brush->color,
                brush->style == BS_PATTERN ? reinterpret_cast<ULONG_PTR>(brush->patternHandle) : brush->hatch};
    return copyRecord(lb, c, pv);
  }
  if (auto font = std::dynamic_pointer_cast<FontObject>(o)) return copyRecord(font->logfont, c, pv);
  // For a palette only the number of entries is returned, as a WORD.
  if (auto pal = std::dynamic_pointer_cast<PaletteObject>(o)) {
    const WORD n = static_cast<WORD>(pal->entries.size());
    return copyRecord(n, c, pv);
  }
  if (auto bm = std::dynamic_pointer_cast<BitmapObject>(o)) {
    Surface& s = *bm->surface;
    BITMAP b{0, s.width, s.height, s.stride, 1, static_cast<WORD>(s.bpp), bm->dibSection ? s.bits : nullptr};
    // A DIB section answers a size query with the DIBSECTION size; a buffer too small for that can
    // still get the plain BITMAP.
    if (bm->dibSection && (c >= static_cast<int>(sizeof(DIBSECTION)) || !pv)) {
      DIBSECTION ds{};
      ds.dsBm = b;
      ds.dsBmih = bm->dibHeader;
      ds.dsBmih.biSizeImage = static_cast<DWORD>(s.own.size());
      return copyRecord(ds, c, pv);
    }
    return copyRecord(b, c, pv);
  }
  // Reached by a valid handle of another kind, such as a device context.
  SetLastError(ERROR_INVALID_HANDLE);
  return 0;
}
