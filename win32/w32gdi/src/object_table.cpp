// The GDI object table: handles of pens, brushes, fonts, bitmaps, regions,
// palettes and DCs, and the stock objects that live for the whole process.
#include <cstdio>
#include <unordered_map>

#include "gdi_internal.h"

namespace zun::gdi {

namespace {

// GDI handles are numbers of their own, apart from kernel handles, so that a
// kernel handle and a GDI handle are never mistaken for each other.
constexpr std::uintptr_t kFirstHandle = 0x00800000;

struct ObjectTable {
  std::unordered_map<std::uintptr_t, std::shared_ptr<GdiObject>> objects;
  // The next handle number to try, not the number of objects; handles are issued in steps of 4, so
  // 0x00800000 is followed by 0x00800004.
  std::uintptr_t next = kFirstHandle;
};

ObjectTable& table() {
  static ObjectTable* t = new ObjectTable;  // outlives every static destructor
  return *t;
}

}  // namespace

// The mutex is recursive, so a thread already holding it can still call the table functions below,
// each of which locks it again. It is never destroyed, so code running during static destruction
// can still lock it.
std::recursive_mutex& gdiMutex() {
  static std::recursive_mutex* m = new std::recursive_mutex;
  return *m;
}

HGDIOBJ insertObject(std::shared_ptr<GdiObject> object) {
  GdiLock lock(gdiMutex());
  ObjectTable& t = table();
  while (t.objects.count(t.next)) t.next = t.next + 4 > 0xFFFFFFF0u ? kFirstHandle : t.next + 4;
  const std::uintptr_t h = t.next;
  t.objects.emplace(h, std::move(object));
  // Moving on even if the object is soon removed keeps its number from being reissued at once, so
  // a stale handle finds nothing rather than a newer object.
  t.next += 4;
  return reinterpret_cast<HGDIOBJ>(h);
}

// The lock covers only the search. The returned shared_ptr keeps the object alive if its handle is
// removed meanwhile, but does not guard its fields. An unknown handle gives null.
std::shared_ptr<GdiObject> lookupObject(HGDIOBJ h) {
  GdiLock lock(gdiMutex());
  auto it = table().objects.find(reinterpret_cast<std::uintptr_t>(h));
  return it == table().objects.end() ? nullptr : it->second;
}

// Drops only the table's reference: a DC state still holding the object keeps it alive. The stock
// flag is not consulted here. Returns false if the handle is unknown or already removed.
bool removeObject(HGDIOBJ h) {
  GdiLock lock(gdiMutex());
  return table().objects.erase(reinterpret_cast<std::uintptr_t>(h)) > 0;
}

std::shared_ptr<DcObject> lookupDc(HDC hdc) { return lookupAs<DcObject>(reinterpret_cast<HGDIOBJ>(hdc)); }

namespace {

struct StockObjects {
  // Indexed by stock object number; a slot that is never filled stays null.
  std::array<HGDIOBJ, DC_PEN + 1> handles{};
  // Kept apart because it has no stock number, so GetStockObject cannot return it.
  HBITMAP defaultBitmap = nullptr;
};

template <class T>
HGDIOBJ insertStock(std::shared_ptr<T> object) {
  // Set before insertion, so no other thread can find the object in the table without its flag.
  object->stock = true;
  return insertObject(std::move(object));
}

HGDIOBJ stockBrush(UINT style, COLORREF color) {
  auto b = std::make_shared<BrushObject>();
  b->style = style;
  b->color = color;
  return insertStock(b);
}

HGDIOBJ stockPen(DWORD style, COLORREF color) {
  auto p = std::make_shared<PenObject>();
  p->style = style;
  p->color = color;
  return insertStock(p);
}

HGDIOBJ stockFont(LONG height, BYTE pitch, const char* face) {
  auto f = std::make_shared<FontObject>();
  // Heights passed here are negative, which in a LOGFONT asks for a character height rather than a
  // cell height.
  f->logfont.lfHeight = height;
  f->logfont.lfWeight = FW_NORMAL;
  f->logfont.lfCharSet = SHIFTJIS_CHARSET;
  f->logfont.lfPitchAndFamily = pitch;
  std::snprintf(f->logfont.lfFaceName, LF_FACESIZE, "%s", face);
  return insertStock(f);
}

StockObjects makeStockObjects() {
  StockObjects s;
  s.handles[WHITE_BRUSH] = stockBrush(BS_SOLID, RGB(255, 255, 255));
  s.handles[LTGRAY_BRUSH] = stockBrush(BS_SOLID, RGB(192, 192, 192));
  s.handles[GRAY_BRUSH] = stockBrush(BS_SOLID, RGB(128, 128, 128));
  s.handles[DKGRAY_BRUSH] = stockBrush(BS_SOLID, RGB(64, 64, 64));
  s.handles[BLACK_BRUSH] = stockBrush(BS_SOLID, RGB(0, 0, 0));
  s.handles[NULL_BRUSH] = stockBrush(BS_NULL, 0);
  s.handles[WHITE_PEN] = stockPen(PS_SOLID, RGB(255, 255, 255));
  s.handles[BLACK_PEN] = stockPen(PS_SOLID, RGB(0, 0, 0));
  s.handles[NULL_PEN] = stockPen(PS_NULL, 0);
  // The stock fonts name Windows' own faces; the alias table maps them.
  s.handles[OEM_FIXED_FONT] = stockFont(-12, FIXED_PITCH | FF_MODERN, "Terminal");
  s.handles[ANSI_FIXED_FONT] = stockFont(-12, FIXED_PITCH | FF_MODERN, "Courier New");
  s.handles[ANSI_VAR_FONT] = stockFont(-12, VARIABLE_PITCH | FF_SWISS, "System");
  s.handles[SYSTEM_FONT] = stockFont(-16, VARIABLE_PITCH | FF_SWISS, "System");
  s.handles[DEVICE_DEFAULT_FONT] = stockFont(-16, VARIABLE_PITCH | FF_SWISS, "System");
  s.handles[SYSTEM_FIXED_FONT] = stockFont(-16, FIXED_PITCH | FF_MODERN, "FixedSys");
  s.handles[DEFAULT_GUI_FONT] = stockFont(-12, VARIABLE_PITCH | FF_SWISS, "System");
  auto pal = std::make_shared<PaletteObject>();
  for (const RGBQUAD& q : defaultPalette(4)) pal->entries.push_back({q.rgbRed, q.rgbGreen, q.rgbBlue, 0});
  s.handles[DEFAULT_PALETTE] = insertStock(pal);
  s.handles[DC_BRUSH] = stockBrush(BS_SOLID, RGB(255, 255, 255));
  s.handles[DC_PEN] = stockPen(PS_SOLID, RGB(0, 0, 0));
  auto bm = std::make_shared<BitmapObject>();
  bm->surface = makeSurface(1, 1, 1, 2);
  bm->surface->monoDdb = true;
  s.defaultBitmap = static_cast<HBITMAP>(insertStock(bm));
  return s;
}

// The first call builds the whole set and concurrent callers wait for it. makeStockObjects must
// therefore not call back into this function.
const StockObjects& stock() {
  static const StockObjects s = makeStockObjects();
  return s;
}

}  // namespace

HBITMAP defaultBitmapHandle() { return stock().defaultBitmap; }

// Most selections are stored twice, as the handle and as the object it names, so both must change
// together; the palette is kept as a handle only. dc.kind must be set beforehand, since only a
// memory DC receives the default bitmap.
void initialiseDcState(DcObject& dc) {
  DcState& s = dc.state;
  s.penHandle = stock().handles[BLACK_PEN];
  s.pen = lookupAs<PenObject>(s.penHandle);
  s.brushHandle = stock().handles[WHITE_BRUSH];
  s.brush = lookupAs<BrushObject>(s.brushHandle);
  s.fontHandle = stock().handles[SYSTEM_FONT];
  s.font = lookupAs<FontObject>(s.fontHandle);
  s.paletteHandle = stock().handles[DEFAULT_PALETTE];
  if (dc.kind == DcKind::Memory) {
    s.bitmapHandle = stock().defaultBitmap;
    s.bitmap = lookupAs<BitmapObject>(s.bitmapHandle);
  }
}

}  // namespace zun::gdi

using namespace zun::gdi;

W32API HGDIOBJ WINAPI GetStockObject(int i) {
  // Number 9 lies inside the range but names no stock object. Failure returns null without setting
  // the last error, unlike GetObjectType.
  if (i < 0 || i > DC_PEN || i == 9) return nullptr;
  return stock().handles[i];
}

W32API DWORD WINAPI GetObjectType(HGDIOBJ h) {
  auto o = lookupObject(h);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // Extended pens are PenObjects too, told apart by a flag, so they are checked before the general
  // type is returned.
  if (auto pen = std::dynamic_pointer_cast<PenObject>(o); pen && pen->extended) return OBJ_EXTPEN;
  return o->type;
}
