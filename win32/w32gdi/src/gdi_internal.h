// Internals of the drawing layer: the GDI object table, the raster surface,
// regions and the device-context state. Not part of the public header.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "w32gdi/w32gdi.h"

namespace zun::gdi {

// Every entry point holds this lock: GDI objects are shared by all threads
// of a process, and a drawing call must see its DC and objects unchanged.
std::recursive_mutex& gdiMutex();
using GdiLock = std::lock_guard<std::recursive_mutex>;

// ---- raster surface -------------------------------------------------------
// Pixels of a bitmap in the layout of a Windows bitmap: 1, 4, 8 or 8-bit
// indexes into a colour table, or 24/32-bit B,G,R(,X) bytes. Rows may be
// stored bottom-up (a DIB with positive height), so rows are reached through
// row(), which always counts from the top.
struct Surface {
  int width = 0;
  int height = 0;
  int bpp = 1;
  int stride = 0;         // bytes a row
  bool bottomUp = false;  // row 0 of the memory is the last row of the image
  bool monoDdb = false;   // a device-dependent monochrome bitmap (text/bk colour rules)
  std::vector<std::uint8_t> own;
  std::uint8_t* bits = nullptr;
  std::vector<RGBQUAD> palette;  // bpp <= 8

  std::uint8_t* row(int y) { return bits + static_cast<std::ptrdiff_t>(bottomUp ? height - 1 - y : y) * stride; }
  const std::uint8_t* row(int y) const {
    return bits + static_cast<std::ptrdiff_t>(bottomUp ? height - 1 - y : y) * stride;
  }
  std::uint32_t get(int x, int y) const;
  void set(int x, int y, std::uint32_t value);
  // Sets pixels x0 to x1 - 1 of row y to value (span_fill.cpp).
  void fillSpan(int y, int x0, int x1, std::uint32_t value);
  // Sets the pixels of rows y0 to y1 - 1, columns x0 to x1 - 1, to value.
  void fillRect(const RECT& r, std::uint32_t value);
  // Reads or writes the n pixel values of row y from x0 on, as get() and
  // set() do one at a time (surface_rows.cpp).
  void readRow(int y, int x0, int n, std::uint32_t* out) const;
  void writeRow(int y, int x0, int n, const std::uint32_t* in);
  // All bits of a pixel value.
  std::uint32_t valueMask() const { return bpp >= 24 ? 0xFFFFFFu : (1u << bpp) - 1u; }
  // Pixel value to COLORREF and the nearest pixel value of a COLORREF.
  COLORREF toColor(std::uint32_t value) const;
  std::uint32_t fromColor(COLORREF color) const;
};

// True unless ZunGdiUseRowPaths turned the row-at-a-time paths off.
inline std::atomic<bool> rowPathsOn{true};
inline bool rowPaths() { return rowPathsOn.load(std::memory_order_relaxed); }

// A new zeroed surface; rowAlign is 2 for device bitmaps and 4 for DIBs.
std::shared_ptr<Surface> makeSurface(int width, int height, int bpp, int rowAlign);
// The colour table a surface of bpp bits gets when none is given.
std::vector<RGBQUAD> defaultPalette(int bpp);
inline bool samePalette(const std::vector<RGBQUAD>& a, const std::vector<RGBQUAD>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(RGBQUAD)) == 0);
}
inline std::uint32_t rgbValue(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// ---- regions --------------------------------------------------------------
// The box around rectangles (right and bottom excluded); empty for none.
RECT boxAround(const std::vector<RECT>& rects);

// A set of pixels as disjoint rectangles (right and bottom excluded), kept in
// bands: sorted by top, then left.
struct Region {
  std::vector<RECT> rects;
  bool contains(int x, int y) const;
  RECT box() const { return boxAround(rects); }
  int complexity() const { return rects.empty() ? NULLREGION : rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION; }
  void offset(int dx, int dy);
  static Region fromRect(const RECT& r);
  // The region of pixels where pick(in a, in b) is true.
  static Region combine(const Region& a, const Region& b, int mode);
};

// ---- GDI objects ----------------------------------------------------------
struct GdiObject {
  explicit GdiObject(DWORD t) : type(t) {}
  virtual ~GdiObject() = default;
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  DWORD type;
  bool stock = false;
};

struct PenObject : GdiObject {
  PenObject() : GdiObject(OBJ_PEN) {}
  DWORD style = PS_SOLID;  // the whole style word (type, caps, joins, dash)
  int width = 1;
  COLORREF color = 0;
  bool extended = false;
  LOGBRUSH brush{};
  std::vector<DWORD> userStyle;
  int dash() const { return static_cast<int>(style & PS_STYLE_MASK); }
};

struct BitmapObject;
struct BrushObject : GdiObject {
  BrushObject() : GdiObject(OBJ_BRUSH) {}
  UINT style = BS_SOLID;
  COLORREF color = 0;
  ULONG_PTR hatch = 0;
  HBITMAP patternHandle = nullptr;
  std::shared_ptr<Surface> pattern;  // a private copy of the pattern bitmap
};

struct BitmapObject : GdiObject {
  BitmapObject() : GdiObject(OBJ_BITMAP) {}
  std::shared_ptr<Surface> surface;
  bool dibSection = false;
  BITMAPINFOHEADER dibHeader{};
  HDC selectedInto = nullptr;
};

struct RegionObject : GdiObject {
  RegionObject() : GdiObject(OBJ_REGION) {}
  Region region;
};

struct PaletteObject : GdiObject {
  PaletteObject() : GdiObject(OBJ_PAL) {}
  std::vector<PALETTEENTRY> entries;
};

struct FontObject : GdiObject {
  FontObject() : GdiObject(OBJ_FONT) {}
  LOGFONTA logfont{};
};

// Printer and metafile DCs draw through a vector device instead of a raster.
enum class DcKind { Memory, Display, Information, Printer, Metafile };
class VectorDevice;

// What SaveDC keeps and RestoreDC puts back.
struct DcState {
  HGDIOBJ penHandle = nullptr, brushHandle = nullptr, fontHandle = nullptr, bitmapHandle = nullptr,
          paletteHandle = nullptr;
  std::shared_ptr<PenObject> pen;
  std::shared_ptr<BrushObject> brush;
  std::shared_ptr<FontObject> font;
  std::shared_ptr<BitmapObject> bitmap;
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  int rop2 = R2_COPYPEN;
  int polyFillMode = ALTERNATE;
  int stretchMode = BLACKONWHITE;
  int arcDirection = AD_COUNTERCLOCKWISE;
  UINT textAlign = TA_LEFT | TA_TOP;
  int mapMode = MM_TEXT;
  POINT windowOrg{0, 0}, viewportOrg{0, 0};
  SIZE windowExt{1, 1}, viewportExt{1, 1};
  POINT brushOrg{0, 0};
  POINT position{0, 0};
  std::optional<Region> clip;  // device coordinates; none: the whole surface
};

struct DcObject : GdiObject {
  explicit DcObject(DcKind k)
      : GdiObject(k == DcKind::Memory     ? OBJ_MEMDC
                  : k == DcKind::Metafile ? OBJ_ENHMETADC
                                          : OBJ_DC),
        kind(k) {}
  // Printer pages and metafile records; null for raster DCs.
  std::shared_ptr<VectorDevice> vector;
  DcKind kind;
  DcState state;
  std::vector<DcState> saved;
  std::shared_ptr<Surface> screen;  // the display surface of a display DC
  int styleCarry = 0;               // position in the dash pattern across LineTo calls
  int dpiX = 0, dpiY = 0;           // pixels an inch set for the DC; 0: the display's
  Surface* surface() {
    return kind == DcKind::Display ? screen.get() : state.bitmap ? state.bitmap->surface.get() : nullptr;
  }
};

// Handle numbers fit in 32 bits and are multiples of 4.
HGDIOBJ insertObject(std::shared_ptr<GdiObject> object);
std::shared_ptr<GdiObject> lookupObject(HGDIOBJ h);
bool removeObject(HGDIOBJ h);
template <class T>
std::shared_ptr<T> lookupAs(HGDIOBJ h) {
  auto object = std::dynamic_pointer_cast<T>(lookupObject(h));
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}
std::shared_ptr<DcObject> lookupDc(HDC hdc);
// Runs f on the DC under the lock; failure for a handle that is no DC.
template <class T, class F>
T withDc(HDC hdc, T failure, F&& f) {
  GdiLock lock(gdiMutex());
  auto dc = lookupDc(hdc);
  if (!dc) return failure;
  return f(*dc);
}
// Puts value in slot and answers what was there: the Set* calls of DC attributes.
template <class T>
T swapValue(T& slot, T value) {
  T old = slot;
  slot = value;
  return old;
}
// The default 1x1 monochrome bitmap of every new memory DC.
HBITMAP defaultBitmapHandle();
// Puts the stock pen, brush, font, bitmap and palette into a new DC.
void initialiseDcState(DcObject& dc);
// The shared screen raster of display DCs.
std::shared_ptr<Surface> screenSurface();

// ---- whole files and byte buffers (file_bytes.cpp) ---------------------------
// Reads the file a Windows path names, if it holds at most maxSize bytes;
// ERROR_INVALID_DATA for one that opens but cannot be read whole.
bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, DWORD maxSize);
// Writes bytes as the whole file; a file not written whole is removed.
bool writeWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
// Hands an object's bytes to a caller's buffer of size bytes: their size when
// data is null, 0 and ERROR_INSUFFICIENT_BUFFER when they do not fit.
UINT copyBytesOut(const std::vector<std::uint8_t>& bytes, UINT size, void* data);

// ---- CP932 text (text.cpp) ---------------------------------------------------
// Appends one UTF-16 unit as CP932, "?" for one CP932 cannot hold; answers
// how many bytes it took.
int appendCp932Unit(std::string& out, WCHAR unit);

// ---- coordinates ------------------------------------------------------------
// Values counted wide (a mapped point, a far corner, a sum of advances)
// come back to the int range by saturating there instead of wrapping; a
// double is rounded half away from zero first, NaN as 0.
int saturateInt(long long v);
int saturateInt(double v);
int sumSaturated(int a, int b);
// The extent from a to b, saturating.
int extentBetween(int a, int b);
POINT toDevice(const DcState& s, POINT p);
POINT toLogical(const DcState& s, POINT p);
// A logical width on the x axis in device pixels (at least 1 for non-zero).
int deviceWidth(const DcState& s, int w);
// A device length in logical units on the x or y axis, without sign: the
// measure of text extents, widths and heights.
LONG logicalX(const DcState& s, long long device);
LONG logicalY(const DcState& s, long long device);
// A logical rectangle to device coordinates, ordered left < right.
RECT toDeviceRect(const DcState& s, int l, int t, int r, int b);

// ---- painting ---------------------------------------------------------------
// A brush made ready for one surface: each of the 8x8 cells holds a pixel
// value, or nothing where a hatch's background stays transparent.
struct RealBrush {
  bool none = true;
  bool single = false;  // made from one colour: every cell paints value[0]
  std::array<std::uint32_t, 64> value{};
  std::array<bool, 64> paint{};
  // The brush origin's phase, 0 to 7 on each axis: all that an 8x8 cell
  // pattern needs of it, and small enough that a pixel position minus it
  // cannot overflow whatever origin a caller set.
  POINT origin{0, 0};
  bool at(int x, int y, std::uint32_t& v) const;
  // True when row y paints one value everywhere, with that value.
  bool solidRow(int y, std::uint32_t& v) const;
  // True when every cell paints one value, with that value.
  bool uniform(std::uint32_t& v) const;
};
RealBrush realizeBrush(const DcState& s, const BrushObject* brush, const Surface& target);
// True when the brush realizes as one colour in every cell (its colour).
bool paintsOneColour(const BrushObject* brush);
// Fills the visible part of a device rectangle of a raster DC with one
// colour: what a one-colour brush paints, without realizing it.
void fillOneColour(DcObject& dc, const RECT& r, COLORREF color);

// Applies a two-operand raster mode to pixel values.
std::uint32_t applyRop2(int rop2, std::uint32_t pen, std::uint32_t dst, std::uint32_t mask);
// Applies the truth table of a ternary raster operation (its byte 2).
std::uint32_t applyRop3(std::uint8_t code, std::uint32_t pat, std::uint32_t src, std::uint32_t dst, std::uint32_t mask);
// Whether a ternary raster operation's result depends on the pattern.
inline bool usesPattern(std::uint8_t code) { return ((code >> 4) & 0x0F) != (code & 0x0F); }

// Writes pixels into a DC's surface inside its clip region.
class Painter {
 public:
  explicit Painter(DcObject& dc);
  bool ready() const { return surface_ != nullptr; }
  Surface& surface() { return *surface_; }
  // Paints [x0, x1) of row y with a fixed value through the DC's ROP2 mode.
  void spanValue(int y, int x0, int x1, std::uint32_t value, int rop2);
  // Paints [x0, x1) of row y with a brush through the ROP2 mode.
  void spanBrush(int y, int x0, int x1, const RealBrush& brush, int rop2);
  void pixel(int x, int y, std::uint32_t value, int rop2) { spanValue(y, x, x + 1, value, rop2); }
  // Paints the visible part of a device rectangle with a brush in the copy
  // mode: a uniform brush as one fill for each clip rectangle it meets.
  void fillBrush(const RECT& r, const RealBrush& brush);
  // Paints the visible part of a device rectangle with a fixed value in the
  // copy mode, one fill for each clip rectangle it meets.
  void fillValue(const RECT& r, std::uint32_t value);
  // Calls f(x0, x1) for the visible parts of [x0, x1) on row y.
  template <class F>
  void visibleParts(int y, int x0, int x1, F&& f) const;
  bool visible(int x, int y) const;
  // Narrows the clip to a device rectangle for the rest of this painter.
  void restrict(const RECT& r);
  // The box around every pixel the painter may change (empty when none):
  // the work and memory of a drawing call stay within it.
  RECT bounds() const;

 private:
  Surface* surface_ = nullptr;
  std::vector<RECT> clip_;  // device rectangles, already inside the surface
};

template <class F>
void Painter::visibleParts(int y, int x0, int x1, F&& f) const {
  for (const RECT& r : clip_) {
    if (y < r.top || y >= r.bottom) continue;
    const int a = x0 > r.left ? x0 : r.left;
    const int b = x1 < r.right ? x1 : r.right;
    if (a < b) f(a, b);
  }
}

// The common part of two rectangles (right and bottom excluded); an empty
// result has right <= left or bottom <= top.
inline RECT intersectRects(const RECT& a, const RECT& b) {
  return RECT{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top, a.right < b.right ? a.right : b.right,
              a.bottom < b.bottom ? a.bottom : b.bottom};
}
// A rectangle with its edges moved, saturating at the int range.
RECT moveEdges(const RECT& r, long long dl, long long dt, long long dr, long long db);
inline RECT growRect(const RECT& r, int n) { return moveEdges(r, -n, -n, n, n); }

// A set of pixels of one drawing call, so that overlapping parts of a shape
// are painted once. Callers size it to the part of the shape a painter can
// reach, never to the shape's whole box.
struct Mask {
  int x0 = 0, y0 = 0, w = 0, h = 0;
  std::vector<std::uint8_t> bits;
  Mask(int left, int top, int right, int bottom);
  explicit Mask(const RECT& r) : Mask(r.left, r.top, r.right, r.bottom) {}
  RECT area() const { return RECT{x0, y0, x0 + w, y0 + h}; }
  bool test(int x, int y) const {
    return x >= x0 && y >= y0 && x < x0 + w && y < y0 + h && bits[static_cast<size_t>(y - y0) * w + (x - x0)];
  }
  void put(int x, int y, bool on = true) {
    if (x >= x0 && y >= y0 && x < x0 + w && y < y0 + h) bits[static_cast<size_t>(y - y0) * w + (x - x0)] = on;
  }
  void paintValue(Painter& p, std::uint32_t value, int rop2) const;
  void paintBrush(Painter& p, const RealBrush& brush, int rop2) const;
};

// Copies a rectangle between surfaces with a ternary raster operation and
// GDI's colour conversion rules; source coordinates are scaled when sizes
// differ (negative sizes mirror).
struct BlitSource {
  const Surface* surface = nullptr;
  COLORREF bkColor = RGB(255, 255, 255);  // of the source DC (colour to mono)
};
// Turns the negative extents of a block transfer's two boxes positive and
// answers which axes the image is mirrored on: a negative extent covers the
// pixels from its start down to start + extent + 1, so that (w - 1, -w)
// mirrors a bitmap onto its own place, and a negative extent on one side
// only flips the image.
struct BlitFlip {
  bool x = false, y = false;
};
BlitFlip normaliseBlitExtents(int& dx, int& dy, int& dw, int& dh, int& sx, int& sy, int& sw, int& sh);
bool blit(DcObject& dst, int dx, int dy, int dw, int dh, const BlitSource& src, int sx, int sy, int sw, int sh,
          DWORD rop);

}  // namespace zun::gdi
