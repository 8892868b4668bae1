// Device contexts: creation, the selected objects, attributes, SaveDC and
// RestoreDC, device capabilities and clipping.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "vector_device.h"

namespace zun::gdi {

namespace {

// The display that display and memory DCs report: 1024 x 768 pixels of 32
// bits at 96 pixels an inch.
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr int kScreenDpi = 96;

}  // namespace

// Built once, on the first call, and shared from then on: whatever one display DC draws is seen by
// the others. Setting each byte to 0xFF makes the 32-bit surface start out white.
std::shared_ptr<Surface> screenSurface() {
  static std::shared_ptr<Surface> screen = [] {
    auto s = makeSurface(kScreenWidth, kScreenHeight, 32, 4);
    std::memset(s->bits, 0xFF, s->own.size());
    return s;
  }();
  return screen;
}

}  // namespace zun::gdi

using namespace zun::gdi;

namespace {

// Common end of the DC creators, which hold gdiMutex when they call it. Only a Display DC is given
// the shared screen surface. The state is filled in before the object gets its handle, and the
// initial bitmap can be linked back only afterwards, because selectedInto stores that handle.
HDC newDc(DcKind kind) {
  auto dc = std::make_shared<DcObject>(kind);
  if (kind == DcKind::Display) dc->screen = screenSurface();
  initialiseDcState(*dc);
  HDC h = reinterpret_cast<HDC>(insertObject(dc));
  if (dc->state.bitmap) dc->state.bitmap->selectedInto = h;
  return h;
}

// Display, or a printer (not yet served by this layer).
bool isDisplayName(LPCSTR driver, LPCSTR device) {
  // The driver name decides when it is neither null nor empty; the device name is looked at only
  // otherwise. If that is null too, the answer is false.
  const char* name = driver && *driver ? driver : device;
  return name && strcasecmp(name, "DISPLAY") == 0;
}

template <class T>
std::shared_ptr<T> selectable(HGDIOBJ h) {
  // Null when h names an object of another type. SelectObject switches on the type first, so there
  // the cast matches the case it is used in.
  return std::dynamic_pointer_cast<T>(lookupObject(h));
}

}  // namespace

W32API HDC WINAPI CreateCompatibleDC(HDC hdc) {
  GdiLock lock(gdiMutex());
  // Null is accepted and a given handle is only checked: the new memory DC takes no settings from
  // hdc.
  if (hdc && !lookupDc(hdc)) return nullptr;
  return newDc(DcKind::Memory);
}

W32API HDC WINAPI CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR, const void* devmode) {
  if (ZunTestCallFails("CreateDCA")) return nullptr;
  GdiLock lock(gdiMutex());
  if (!isDisplayName(driver, device)) return createPrinterDcByName(device, devmode, false);
  return newDc(DcKind::Display);
}

W32API HDC WINAPI CreateICA(LPCSTR driver, LPCSTR device, LPCSTR, const void* devmode) {
  GdiLock lock(gdiMutex());
  // The last argument is the one difference from CreateDCA's printer path: true here, false there.
  if (!isDisplayName(driver, device)) return createPrinterDcByName(device, devmode, true);
  return newDc(DcKind::Information);
}

W32API BOOL WINAPI DeleteDC(HDC hdc) {
  GdiLock lock(gdiMutex());
  auto dc = lookupDc(hdc);
  if (!dc) return FALSE;
  // The bitmap must be let go before the DC disappears. With selectedInto still set, DeleteObject
  // would go on refusing the bitmap and SelectObject would not take it into another DC.
  if (dc->state.bitmap) dc->state.bitmap->selectedInto = nullptr;
  return removeObject(reinterpret_cast<HGDIOBJ>(hdc));
}

// Each slot of the state keeps two things: a shared pointer, which keeps the object alive while it
// is selected, and the handle, which is what the next selection answers as the old object. Both
// must change together.
W32API HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
  GdiLock lock(gdiMutex());
  auto dc = lookupDc(hdc);
  auto o = lookupObject(h);
  if (!dc || !o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  DcState& s = dc->state;
  HGDIOBJ old = nullptr;
  switch (o->type) {
    case OBJ_PEN:
      old = s.penHandle;
      s.pen = selectable<PenObject>(h);
      s.penHandle = h;
      return old;
    case OBJ_BRUSH:
      old = s.brushHandle;
      s.brush = selectable<BrushObject>(h);
      s.brushHandle = h;
      return old;
    case OBJ_FONT:
      old = s.fontHandle;
      s.font = selectable<FontObject>(h);
      s.fontHandle = h;
      return old;
    case OBJ_BITMAP: {
      // A stock bitmap is exempt from the one-DC rule below, so several memory DCs can have it
      // selected at once.
      auto bm = selectable<BitmapObject>(h);
      // A bitmap lives in one memory DC at a time.
      if (dc->kind != DcKind::Memory || (bm->selectedInto && bm->selectedInto != hdc && !bm->stock)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      old = s.bitmapHandle;
      // Clear the old link before setting the new one. When the bitmap already selected is
      // selected again, both lines touch the same object, and the reverse order would leave it
      // marked as free.
      if (s.bitmap) s.bitmap->selectedInto = nullptr;
      s.bitmap = bm;
      s.bitmapHandle = h;
      bm->selectedInto = hdc;
      return old;
    }
    case OBJ_REGION:
      // For a region the result is the complexity code of SelectClipRgn in the guise of a handle,
      // not the previous object. The call takes gdiMutex a second time on this thread, so the
      // mutex has to be recursive.
      return reinterpret_cast<HGDIOBJ>(static_cast<std::intptr_t>(SelectClipRgn(hdc, static_cast<HRGN>(h))));
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

W32API BOOL WINAPI DeleteObject(HGDIOBJ h) {
  GdiLock lock(gdiMutex());
  auto o = lookupObject(h);
  // DCs are turned away here because DeleteDC also has to release the selected bitmap.
  if (!o || o->type == OBJ_DC || o->type == OBJ_MEMDC) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Deleting a stock object reports success and leaves it in place.
  if (o->stock) return TRUE;
  // A bitmap selected into a DC stays there; Windows refuses to delete it.
  if (auto bm = std::dynamic_pointer_cast<BitmapObject>(o); bm && bm->selectedInto) return FALSE;
  // Pens, brushes and fonts still selected keep working: the DC holds them.
  return removeObject(h);
}

W32API HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type) {
  GdiLock lock(gdiMutex());
  auto dc = lookupDc(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN:
    // Both pen types share one slot, so either query gives the same handle.
    case OBJ_EXTPEN:
      return dc->state.penHandle;
    case OBJ_BRUSH:
      return dc->state.brushHandle;
    case OBJ_FONT:
      return dc->state.fontHandle;
    case OBJ_BITMAP:
      return dc->state.bitmapHandle;
    case OBJ_PAL:
      return dc->state.paletteHandle;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

W32API int WINAPI SaveDC(HDC hdc) {
  GdiLock lock(gdiMutex());
  auto dc = lookupDc(hdc);
  if (!dc) return 0;
  // Pushes a copy of the whole state, sharing the selected objects. The level returned counts from
  // 1, so the first save answers 1 and lives at saved[0].
  dc->saved.push_back(dc->state);
  return static_cast<int>(dc->saved.size());
}

// A positive level names a SaveDC result, a negative one counts back from
// the latest save; the states above it are dropped.
W32API BOOL WINAPI RestoreDC(HDC hdc, int level) {
  GdiLock lock(gdiMutex());
  auto dc = lookupDc(hdc);
  if (!dc) return FALSE;
  const int count = static_cast<int>(dc->saved.size());
  // With three saves, -1 gives 3 + -1 + 1 = 3, the latest, and -3 gives 1, the oldest; -4 gives 0
  // and is rejected below.
  const int target = level < 0 ? count + level + 1 : level;
  if (level == 0 || target < 1 || target > count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Copied out first, since the resize drops this entry as well as those above it. Restoring level
  // 2 of 3 takes saved[1] and leaves one save, so the next SaveDC answers 2 again.
  DcState restored = dc->saved[target - 1];
  dc->saved.resize(target - 1);
  // The back links follow the bitmap while both states are still at hand; after the move below,
  // the outgoing bitmap could no longer be reached from the DC.
  if (restored.bitmap != dc->state.bitmap) {
    if (dc->state.bitmap) dc->state.bitmap->selectedInto = nullptr;
    if (restored.bitmap) restored.bitmap->selectedInto = hdc;
  }
  dc->state = std::move(restored);
  return TRUE;
}

W32API int WINAPI GetDeviceCaps(HDC hdc, int index) {
  GdiLock lock(gdiMutex());
  auto dc = lookupDc(hdc);
  if (!dc) return 0;
  // A vector device answers first; an index it gives no value for falls through to the display
  // figures below.
  if (dc->vector)
    if (const auto own = dc->vector->deviceCaps(index)) return *own;
  const int mm10 = 254;  // tenths of a millimetre an inch
  switch (index) {
    case DRIVERVERSION:
      return 0x4000;
    case TECHNOLOGY:
      return DT_RASDISPLAY;
    case HORZSIZE:
      // Worked in tenths of a millimetre and rounded: 1024 * 254 / 96 = 2709, plus 5, over 10 is
      // 271 mm. The height comes to 2032 tenths, or 203 mm.
      return (kScreenWidth * mm10 / kScreenDpi + 5) / 10;
    case VERTSIZE:
      return (kScreenHeight * mm10 / kScreenDpi + 5) / 10;
    case HORZRES:
      return kScreenWidth;
    case VERTRES:
      return kScreenHeight;
    case LOGPIXELSX:
      // A resolution set on the DC itself wins; zero or less means the screen's 96.
      return dc->dpiX > 0 ? dc->dpiX : kScreenDpi;
    case LOGPIXELSY:
      return dc->dpiY > 0 ? dc->dpiY : kScreenDpi;
    case BITSPIXEL:
      return 32;
    case PLANES:
      return 1;
    case NUMBRUSHES:
    case NUMPENS:
    case NUMCOLORS:
      return -1;
    case NUMMARKERS:
    case NUMFONTS:
      return 0;
    case PDEVICESIZE:
      return 0;
    case ASPECTX:
    case ASPECTY:
      return 36;
    case ASPECTXY:
      // The diagonal of the 36 by 36 aspect above: the square root of 2592 is about 50.9.
      return 51;
    case CLIPCAPS:
      return CP_RECTANGLE;
    case SIZEPALETTE:
      return 0;
    case NUMRESERVED:
      return 20;
    case COLORRES:
      return 24;
    case PHYSICALWIDTH:
    case PHYSICALHEIGHT:
    case PHYSICALOFFSETX:
    case PHYSICALOFFSETY:
    case SCALINGFACTORX:
    case SCALINGFACTORY:
      return 0;  // not a printer
    case RASTERCAPS:
      // RC_PALETTE is absent, in keeping with a SIZEPALETTE of 0 and palettes that change no
      // pixel.
      return RC_BITBLT | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB |
             RC_FLOODFILL;
    case CURVECAPS:
      return 0x01FF;  // circles, pies, chords, ellipses, wide, styled, wide-styled, interiors, round rects
    case LINECAPS:
      return 0x00FE;  // polylines, markers, wide, styled, wide-styled, interiors
    case POLYGONALCAPS:
      return 0x00FF;  // polygons both ways, rectangles, scanlines, wide, styled, interiors
    case TEXTCAPS:
      return 0x7807;  // character and stroke output precision, rotation, scaling, underline, strike-out
    default:
      return 0;
  }
}

// ---- attributes -------------------------------------------------------------

W32API COLORREF WINAPI SetTextColor(HDC hdc, COLORREF c) {
  // Dropping the top byte keeps the stored colour distinct from CLR_INVALID, which has all bits
  // set, so a caller can tell failure from an old colour.
  return withDc(hdc, CLR_INVALID, [&](DcObject& dc) { return swapValue(dc.state.textColor, c & 0x00FFFFFF); });
}
W32API COLORREF WINAPI GetTextColor(HDC hdc) {
  return withDc(hdc, CLR_INVALID, [](DcObject& dc) { return dc.state.textColor; });
}
W32API COLORREF WINAPI SetBkColor(HDC hdc, COLORREF c) {
  return withDc(hdc, CLR_INVALID, [&](DcObject& dc) { return swapValue(dc.state.bkColor, c & 0x00FFFFFF); });
}
W32API COLORREF WINAPI GetBkColor(HDC hdc) {
  return withDc(hdc, CLR_INVALID, [](DcObject& dc) { return dc.state.bkColor; });
}

namespace {

// Shared by the integer attributes. Both bounds are allowed values, and slot must return a
// reference to the field so that the swap reaches the DC. Zero can stand for failure because the
// lowest mode of each caller is 1.
template <class F>
int setMode(HDC hdc, int value, int low, int high, F&& slot) {
  if (value < low || value > high) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return withDc(hdc, 0, [&](DcObject& dc) { return swapValue(slot(dc), value); });
}

}  // namespace

W32API int WINAPI SetBkMode(HDC hdc, int mode) {
  return setMode(hdc, mode, TRANSPARENT, OPAQUE, [](DcObject& dc) -> int& { return dc.state.bkMode; });
}
W32API int WINAPI GetBkMode(HDC hdc) {
  return withDc(hdc, 0, [](DcObject& dc) { return dc.state.bkMode; });
}
W32API int WINAPI SetROP2(HDC hdc, int rop2) {
  return setMode(hdc, rop2, R2_BLACK, R2_WHITE, [](DcObject& dc) -> int& { return dc.state.rop2; });
}
W32API int WINAPI GetROP2(HDC hdc) {
  return withDc(hdc, 0, [](DcObject& dc) { return dc.state.rop2; });
}
W32API int WINAPI SetPolyFillMode(HDC hdc, int mode) {
  return setMode(hdc, mode, ALTERNATE, WINDING, [](DcObject& dc) -> int& { return dc.state.polyFillMode; });
}
W32API int WINAPI GetPolyFillMode(HDC hdc) {
  return withDc(hdc, 0, [](DcObject& dc) { return dc.state.polyFillMode; });
}
W32API int WINAPI SetStretchBltMode(HDC hdc, int mode) {
  return setMode(hdc, mode, BLACKONWHITE, HALFTONE, [](DcObject& dc) -> int& { return dc.state.stretchMode; });
}
W32API int WINAPI GetStretchBltMode(HDC hdc) {
  return withDc(hdc, 0, [](DcObject& dc) { return dc.state.stretchMode; });
}

W32API COLORREF WINAPI GetNearestColor(HDC hdc, COLORREF color) {
  return withDc(hdc, CLR_INVALID, [&](DcObject& dc) {
    // A round trip through the surface's pixel format gives the colour that a pixel would really
    // show. With no surface, the colour comes back with just its top byte cleared.
    Surface* s = dc.surface();
    return s ? s->toColor(s->fromColor(color)) : color & 0x00FFFFFF;
  });
}

W32API BOOL WINAPI SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  return withDc(hdc, FALSE, [&](DcObject& dc) {
    if (old) *old = dc.state.brushOrg;
    dc.state.brushOrg = POINT{x, y};
    return TRUE;
  });
}
W32API BOOL WINAPI GetBrushOrgEx(HDC hdc, LPPOINT pt) {
  return withDc(hdc, FALSE, [&](DcObject& dc) {
    if (!pt) return FALSE;
    *pt = dc.state.brushOrg;
    return TRUE;
  });
}

// Colour is direct on every surface of this layer: palettes are kept and
// answered but change no pixel.
W32API HPALETTE WINAPI CreatePalette(const LOGPALETTE* lp) {
  if (!lp || lp->palVersion != 0x300) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto p = std::make_shared<PaletteObject>();
  // palPalEntry is declared with one element but runs on for palNumEntries, so the caller's block
  // must really be that long. The entries are copied, and the block may be freed afterwards.
  p->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
  return static_cast<HPALETTE>(insertObject(p));
}
W32API HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE pal, BOOL) {
  GdiLock lock(gdiMutex());
  auto dc = lookupDc(hdc);
  if (!dc || !lookupAs<PaletteObject>(pal)) return nullptr;
  return static_cast<HPALETTE>(swapValue(dc->state.paletteHandle, static_cast<HGDIOBJ>(pal)));
}
W32API UINT WINAPI RealizePalette(HDC hdc) {
  // No entries are ever mapped, hence 0; GDI_ERROR marks a bad handle.
  return withDc(hdc, GDI_ERROR, [](DcObject&) { return 0u; });
}

// ---- clipping -------------------------------------------------------------------

namespace {

// The drawable area in device coordinates, starting at 0,0. A DC with neither a vector device nor
// a surface gets an empty region, so nothing in it counts as visible.
Region surfaceRegion(DcObject& dc) {
  if (dc.vector) return Region::fromRect(RECT{0, 0, dc.vector->size().cx, dc.vector->size().cy});
  Surface* s = dc.surface();
  return Region::fromRect(s ? RECT{0, 0, s->width, s->height} : RECT{0, 0, 0, 0});
}

// An unset clip means the whole surface, which differs from a clip that is set but empty and hides
// everything.
Region currentClip(DcObject& dc) { return dc.state.clip ? *dc.state.clip : surfaceRegion(dc); }

// Judges the visible part, not the stored clip: a region wholly off the surface is kept as given
// but reported as empty.
int clipComplexity(DcObject& dc) { return Region::combine(currentClip(dc), surfaceRegion(dc), RGN_AND).complexity(); }

}  // namespace

W32API int WINAPI SelectClipRgn(HDC hdc, HRGN hrgn) {
  GdiLock lock(gdiMutex());
  auto dc = lookupDc(hdc);
  if (!dc) return ERROR;
  if (!hrgn) {
    dc->state.clip.reset();
  } else {
    auto r = lookupAs<RegionObject>(hrgn);
    if (!r) return ERROR;
    // Taken by value and in device units, with no mapping applied. Changing or deleting hrgn later
    // does not alter the DC's clip.
    dc->state.clip = r->region;
  }
  return clipComplexity(*dc);
}

W32API int WINAPI GetClipRgn(HDC hdc, HRGN hrgn) {
  GdiLock lock(gdiMutex());
  auto dc = lookupDc(hdc);
  auto r = lookupAs<RegionObject>(hrgn);
  // Three outcomes: -1 for a bad handle, 0 for no clip set, with hrgn left untouched, and 1 when
  // hrgn has received the clip.
  if (!dc || !r) return -1;
  if (!dc->state.clip) return 0;
  r->region = *dc->state.clip;
  return 1;
}

W32API int WINAPI GetClipBox(HDC hdc, LPRECT rc) {
  GdiLock lock(gdiMutex());
  auto dc = lookupDc(hdc);
  if (!dc || !rc) return ERROR;
  Region visible = Region::combine(currentClip(*dc), surfaceRegion(*dc), RGN_AND);
  const RECT b = visible.box();
  // Mapping back can swap the corners, so they are sorted afterwards. In MM_LOENGLISH with zero
  // origins, device y 0 and 96 become 0 and -100, which puts the device bottom at the smaller
  // logical y.
  const POINT a = toLogical(dc->state, POINT{b.left, b.top});
  const POINT c = toLogical(dc->state, POINT{b.right, b.bottom});
  *rc = RECT{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
  return visible.complexity();
}

namespace {

// The rectangle comes in logical units and is mapped and sorted before it meets the clip, which is
// in device units. With no clip set, the combination starts from the whole surface: excluding
// 0,0,100,768 from a 1024 x 768 screen in MM_TEXT leaves x from 100 on. From then on the DC has an
// explicit clip.
int changeClip(HDC hdc, int l, int t, int r, int b, int mode) {
  GdiLock lock(gdiMutex());
  auto dc = lookupDc(hdc);
  if (!dc) return ERROR;
  const Region rect = Region::fromRect(toDeviceRect(dc->state, l, t, r, b));
  dc->state.clip = Region::combine(currentClip(*dc), rect, mode);
  return clipComplexity(*dc);
}

}  // namespace

W32API int WINAPI IntersectClipRect(HDC hdc, int l, int t, int r, int b) {
  return changeClip(hdc, l, t, r, b, RGN_AND);
}
W32API int WINAPI ExcludeClipRect(HDC hdc, int l, int t, int r, int b) { return changeClip(hdc, l, t, r, b, RGN_DIFF); }

W32API BOOL WINAPI PtVisible(HDC hdc, int x, int y) {
  GdiLock lock(gdiMutex());
  auto dc = lookupDc(hdc);
  // A bad handle gives -1, which is non-zero too, so a caller has to compare with TRUE to tell it
  // from a visible point.
  if (!dc) return -1;
  const POINT p = toDevice(dc->state, POINT{x, y});
  // Both tests are needed, because SelectClipRgn stores regions that may reach beyond the surface.
  return currentClip(*dc).contains(p.x, p.y) && surfaceRegion(*dc).contains(p.x, p.y);
}
