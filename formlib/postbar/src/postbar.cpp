// The exported entries: the symbol drawn through a memory DC in device dots
// and stretched onto the target in its logical units, and the extent query.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "customer_code.h"
#include "text_image.h"

namespace pbar {

namespace {

// The work block holds the prepared data, then the code characters and the
// bar sequence.
constexpr SIZE_T kWorkBlockSize = 144;
constexpr std::size_t kDataAt = 0, kCodesAt = 24, kBarsAt = 48;
static_assert(kBarsAt + kBars <= kWorkBlockSize);

void setError(LONG* error, LONG code) {
  if (error) *error = code;
}

bool validAngle(LONG angle) { return angle == 0 || angle == 90 || angle == 270; }

// The symbol's dimensions in device dots for the DC's resolution.
struct Layout {
  BarGeometry bars;
  TextGeometry text;
  SIZE barExtent{};   // bars only
  SIZE fullExtent{};  // with the text line when asked for
};

Layout layoutFor(HDC hdc, LONG size, LONG angle, bool withText) {
  const int dpiX = GetDeviceCaps(hdc, LOGPIXELSX), dpiY = GetDeviceCaps(hdc, LOGPIXELSY);
  const bool upright = angle == 0;
  const int along = upright ? dpiX : dpiY, across = upright ? dpiY : dpiX;
  Layout l;
  l.bars = barGeometry(along, across, size);
  l.text = textGeometry(across, size, l.bars.pitch);
  l.barExtent = upright ? SIZE{l.bars.along(), l.bars.longBar} : SIZE{l.bars.longBar, l.bars.along()};
  l.fullExtent = l.barExtent;
  if (withText) (upright ? l.fullExtent.cy : l.fullExtent.cx) += l.text.height + l.text.gap;
  return l;
}

// The target rectangle in device dots, left above right and top above bottom.
RECT deviceRect(HDC hdc, const PostBarCodeParam& p) {
  POINT corners[2] = {{p.left, p.top}, {p.right, p.bottom}};
  LPtoDP(hdc, corners, 2);
  return RECT{std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
              std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)};
}

// Copies a device-dot image from the source DC to (x, y) in device dots of
// the target, whatever its mapping mode.
void copyToDevice(HDC target, int x, int y, int width, int height, HDC source) {
  POINT corners[2] = {{x, y}, {x + width, y + height}};
  DPtoLP(target, corners, 2);
  StretchBlt(target, corners[0].x, corners[0].y, corners[1].x - corners[0].x, corners[1].y - corners[0].y, source, 0, 0,
             width, height, SRCCOPY);
}

// Movable memory for the data and the bars; freed on every way out.
class WorkBlock {
 public:
  WorkBlock() : handle_(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kWorkBlockSize)) {}
  ~WorkBlock() {
    if (handle_) GlobalFree(handle_);
  }
  WorkBlock(const WorkBlock&) = delete;
  WorkBlock& operator=(const WorkBlock&) = delete;
  explicit operator bool() const { return handle_ != nullptr; }
  std::uint8_t* lock() { return static_cast<std::uint8_t*>(GlobalLock(handle_)); }
  void unlock() { GlobalUnlock(handle_); }

 private:
  HGLOBAL handle_;
};

// Prepares, encodes and sequences the data in the work block, one locked
// stage at a time. 0 or the error code.
LONG buildBars(WorkBlock& block, const char* data, Codes& codes, Bars& bars) {
  std::uint8_t* at = block.lock();
  if (!at) return PBE_COPY;
  const std::string prepared = prepareData(data);
  std::memcpy(at + kDataAt, prepared.c_str(), prepared.size() + 1);
  block.unlock();

  if (!(at = block.lock())) return PBE_LOCK_ENCODE;
  codes = encode(reinterpret_cast<const char*>(at + kDataAt));
  std::memcpy(at + kCodesAt, codes.data(), codes.size());
  block.unlock();

  if (!(at = block.lock())) return PBE_LOCK_SEQUENCE;
  bars = barSequence(codes);
  std::memcpy(at + kBarsAt, bars.data(), bars.size());
  block.unlock();
  return 0;
}

// Paints bar i of the sequence black in the bar bitmap.
void paintBar(HDC dc, const BarGeometry& g, LONG angle, int i, std::uint8_t bar) {
  const int c = g.offset();
  const int from = bar & kAscender ? 0 : c;
  const int to = bar & kDescender ? g.longBar : c + g.timing;
  if (angle == 0) {
    PatBlt(dc, i * g.pitch, from, g.width, to - from, BLACKNESS);
  } else if (angle == 270) {  // read upwards, the ascenders to the left
    PatBlt(dc, from, (kBars - 1 - i) * g.pitch, to - from, g.width, BLACKNESS);
  } else {  // 90: read downwards, the ascenders to the right
    PatBlt(dc, g.longBar - to, i * g.pitch, to - from, g.width, BLACKNESS);
  }
}

// Where the bars go in device dots.
POINT barsOrigin(const Layout& l, const RECT& r, LONG angle, bool withText) {
  if (angle == 90) {
    if (r.right - r.left >= l.fullExtent.cx) return POINT{r.right - l.barExtent.cx, r.top};
    // The text stands at the left edge: the bars keep their place beside it.
    return POINT{r.left + (withText ? l.fullExtent.cx - l.barExtent.cx : 0), r.top};
  }
  if (angle == 270) return POINT{r.left, l.fullExtent.cy < r.bottom - r.top ? r.bottom - l.fullExtent.cy : r.top};
  return POINT{r.left, r.top};
}

LONG drawBars(HDC hdc, WorkBlock& block, const Layout& l, const RECT& r, LONG angle, bool withText) {
  HDC memory = CreateCompatibleDC(hdc);
  if (!memory) return PBE_MEMORY_DC;
  HBITMAP bitmap = CreateCompatibleBitmap(hdc, l.barExtent.cx, l.barExtent.cy);
  LONG error = 0;
  HGDIOBJ old = nullptr;
  BITMAP info{};
  const std::uint8_t* bars = nullptr;
  if (!bitmap)
    error = PBE_BITMAP;
  else if (!(old = SelectObject(memory, bitmap)))
    error = PBE_SELECT;
  else if (GetObjectA(bitmap, sizeof info, &info) == 0)
    error = PBE_BITMAP_SIZE;
  else if (!(bars = block.lock()))
    error = PBE_LOCK_DRAW;
  if (error == 0) {
    PatBlt(memory, 0, 0, info.bmWidth, info.bmHeight, WHITENESS);
    for (int i = 0; i < kBars; ++i) paintBar(memory, l.bars, angle, i, bars[kBarsAt + i]);
    block.unlock();
    const POINT at = barsOrigin(l, r, angle, withText);
    copyToDevice(hdc, at.x, at.y, info.bmWidth, info.bmHeight, memory);
  }
  if (old) SelectObject(memory, old);
  if (bitmap) DeleteObject(bitmap);
  DeleteDC(memory);
  return error;
}

POINT textOrigin(const Layout& l, const RECT& r, LONG angle, const bartext::BitImage& image) {
  const BarGeometry& g = l.bars;
  if (angle == 0)
    return POINT{r.left + 2 * g.pitch + (g.along() - 4 * g.pitch - image.width) / 2, r.top + g.longBar + l.text.gap};
  const int centred = 2 * g.pitch + (l.barExtent.cy - 4 * g.pitch - image.height) / 2;
  if (angle == 90) return POINT{r.left, r.top + centred};
  const int top = l.barExtent.cy < r.bottom - r.top ? r.bottom - l.barExtent.cy + 1 : r.top;
  return POINT{r.left + l.barExtent.cx + l.text.gap, top + centred};
}

// The text line on a white ground; a failure here leaves the bars as drawn.
void drawText(HDC hdc, const Layout& l, const RECT& r, LONG angle, const std::string& text) {
  bartext::BitImage image;
  if (!renderText(text, l.text, angle, image)) return;
  HBITMAP mono = CreateBitmap(image.width, image.height, 1, 1, image.bits.data());
  HBITMAP colour = CreateCompatibleBitmap(hdc, image.width, image.height);
  HDC monoDc = CreateCompatibleDC(hdc);
  HDC colourDc = CreateCompatibleDC(hdc);
  if (mono && colour && monoDc && colourDc) {
    HGDIOBJ oldMono = SelectObject(monoDc, mono);
    HGDIOBJ oldColour = SelectObject(colourDc, colour);
    PatBlt(colourDc, 0, 0, image.width, image.height, WHITENESS);
    SetTextColor(colourDc, RGB(0, 0, 0));
    SetBkColor(colourDc, RGB(255, 255, 255));
    BitBlt(colourDc, 0, 0, image.width, image.height, monoDc, 0, 0, SRCCOPY);
    const POINT at = textOrigin(l, r, angle, image);
    copyToDevice(hdc, at.x, at.y, image.width, image.height, colourDc);
    SelectObject(monoDc, oldMono);
    SelectObject(colourDc, oldColour);
  }
  if (monoDc) DeleteDC(monoDc);
  if (colourDc) DeleteDC(colourDc);
  if (colour) DeleteObject(colour);
  if (mono) DeleteObject(mono);
}

}  // namespace

}  // namespace pbar

using namespace pbar;

ZUN_EXPORT BOOL WINAPI FDrawPostBarCode(HDC hdc, PostBarCodeParam* param, LONG* error) {
  if (const LONG invalid = validate(param)) return setError(error, invalid), FALSE;
  WorkBlock block;
  if (!block) return setError(error, PBE_ALLOC), FALSE;
  Codes codes{};
  Bars bars{};
  if (const LONG failed = buildBars(block, param->data, codes, bars)) return setError(error, failed), FALSE;
  const bool withText = param->text != 0;
  const Layout layout = layoutFor(hdc, param->size, param->angle, withText);
  const RECT rect = deviceRect(hdc, *param);
  if (const LONG failed = drawBars(hdc, block, layout, rect, param->angle, withText))
    return setError(error, failed), FALSE;
  if (withText) drawText(hdc, layout, rect, param->angle, textLine(prepareData(param->data), codes[kCodePositions]));
  return TRUE;
}

ZUN_EXPORT BOOL WINAPI FGetSizePostBarCode(HDC hdc, PostBarCodeParam* param, SIZE* extent, LONG* error) {
  // A missing block is refused rather than read.
  if (!param) return setError(error, PBE_NO_PARAM), FALSE;
  if (!validAngle(param->angle)) return setError(error, PBE_SIZE_ANGLE), FALSE;
  const Layout layout = layoutFor(hdc, param->size, param->angle, param->text != 0);
  POINT corners[2] = {{0, 0}, {layout.fullExtent.cx, layout.fullExtent.cy}};
  DPtoLP(hdc, corners, 2);
  if (extent) *extent = SIZE{std::abs(corners[1].x - corners[0].x), std::abs(corners[1].y - corners[0].y)};
  return TRUE;
}
