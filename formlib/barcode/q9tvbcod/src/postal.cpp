// POSTNET bars and FIM marks: sizes in inches through the device's
// resolution, drawn upright in device pixels.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine.h"

namespace bcod {

namespace {

// Draws POSTNET codes and FIM marks and reports the logical size they need. The exported functions
// turn an option word or a parameter record into a by-value record, so the caller's copy is never
// changed. settleSizes first brings the sizes to device pixels, which must happen while the
// caller's map mode is still active. placeSymbol then checks the room, aligns the symbol and
// switches to MM_TEXT; from there on each exit has to restore the old mode. The size functions
// share the settling and the extent formulas with the drawing, so both agree.
constexpr const char* kPostnet[10] = {"11000", "00011", "00101", "00110", "01001",
                                      "01010", "01100", "10001", "10010", "10100"};
// Nine positions one pitch apart, '1' for a bar; fimDraw picks the row with pattern - 1.
constexpr const char* kFim[3] = {"110010011", "101101101", "110101011"};

void setError(short* error, short code) {
  if (error) *error = code;
}

// Adding 500 rounds to the nearest pixel: 20 thousandths at 300 dpi give (6000 + 500) / 1000 = 6.
int inches(HDC hdc, int index, int thousandths) { return (GetDeviceCaps(hdc, index) * thousandths + 500) / 1000; }

struct Range {
  int index, low, high, fallback;  // thousandths of an inch; low 0: no range
};

// Settles the four sizes (device pixels) by their nibble states.
short settleSizes(HDC hdc, UspBarCodeParam& p, const Range (&ranges)[4]) {
  LONG* values[4] = {&p.lBarWidth, &p.lPitch, &p.lBarHeight, &p.lShortBarHeight};
  const int shifts[4] = {12, 8, 4, 0};
  for (int i = 0; i < 4; ++i) {
    // Each size has a nibble: 0 takes the default, an odd value marks a logical length to convert,
    // and other even values mean device pixels, which pass unchanged and unchecked.
    const int state = (p.dwFlags >> shifts[i]) & 0xF;
    if (state != 0 && (state & 1)) {
      // Converting two points and taking their distance cancels the window and viewport origins.
      POINT pts[2] = {{0, 0}, {*values[i], *values[i]}};
      LPtoDP(hdc, pts, 2);
      *values[i] = ranges[i].index == LOGPIXELSX ? std::abs(pts[1].x - pts[0].x) : std::abs(pts[1].y - pts[0].y);
      // Flag 0x00040000 lifts the range check. Both limits are allowed values: at 300 dpi a
      // POSTNET bar width may be 5 to 8 pixels.
      if (!(p.dwFlags & 0x00040000u) && ranges[i].low > 0 &&
          (*values[i] < inches(hdc, ranges[i].index, ranges[i].low) ||
           *values[i] > inches(hdc, ranges[i].index, ranges[i].high)))
        return BCE_SIZE_RANGE;
    }
    if (state == 0) *values[i] = inches(hdc, ranges[i].index, ranges[i].fallback);
    // State 2 records that the value is now in pixels, so settling the record again would not
    // convert it twice.
    if (state == 0 || (state & 1)) p.dwFlags = (p.dwFlags & ~(0xFu << shifts[i])) | (2u << shifts[i]);
  }
  return 0;
}

// The tall-bar range of POSTNET is 0.115 to 0.135 inch around its default.
constexpr Range kPostnetRanges[4] = {
    {LOGPIXELSX, 15, 25, 20}, {LOGPIXELSX, 41, 50, 45}, {LOGPIXELSY, 115, 135, 125}, {LOGPIXELSY, 40, 60, 50}};
// A FIM has no short bar, so its last entry settles to 0; only the bar width and height have a
// range.
constexpr Range kFimRanges[4] = {
    {LOGPIXELSX, 30, 32, 31}, {LOGPIXELSX, 0, 0, 62}, {LOGPIXELSY, 613, 637, 625}, {LOGPIXELSY, 0, 0, 0}};

// Offset of the symbol in the spare room by an alignment nibble; -1 if bad.
int align(int nibble, int spare, bool vertical) {
  // Nibbles 0 and 8 both centre, so an option word without alignment bits centres as well.
  switch (nibble) {
    case 0:
    case 8:
      return spare / 2;
    case 4:
      return 0;
    case 2:
      return spare;
    default:
      (void)vertical;
      return -1;
  }
}

void paintBar(HDC hdc, const RECT& r, bool brush) {
  if (brush) {
    FillRect(hdc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    return;
  }
  // The pen path draws one-pixel columns. LineTo leaves out its end point, so the bottom row stays
  // free just as with FillRect.
  HGDIOBJ old = SelectObject(hdc, GetStockObject(BLACK_PEN));
  for (int x = r.left; x < r.right; ++x) {
    MoveToEx(hdc, x, r.top, nullptr);
    LineTo(hdc, x, r.bottom);
  }
  SelectObject(hdc, old);
}

void clearWhite(HDC hdc, const RECT& r) { FillRect(hdc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))); }

// The device rectangle and the symbol's place in it; 0 or an error.
short placeSymbol(HDC hdc, const RECT* rect, int w, int h, DWORD flags, bool vertical, RECT& out, int& oldMode) {
  POINT pts[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
  LPtoDP(hdc, pts, 2);
  // Sorting the corners makes flipped axes and swapped rectangle corners work alike.
  const int l = std::min(pts[0].x, pts[1].x), r = std::max(pts[0].x, pts[1].x);
  const int t = std::min(pts[0].y, pts[1].y), b = std::max(pts[0].y, pts[1].y);
  if (r - l + 1 < w || b - t + 1 < h) return BCE_RECT_SMALL;
  const int x = align(static_cast<int>(flags >> 28), r - l - w, false);
  // Without vertical placement the symbol sits at the top edge and the vertical nibble is not
  // looked at.
  const int y = vertical ? align(static_cast<int>((flags >> 24) & 0xF), b - t - h, true) : 0;
  if (x < 0 || y < 0) return BCE_PARAM;
  // The mode changes only after the checks have passed, so a caller that gets an error has nothing
  // to restore.
  oldMode = SetMapMode(hdc, MM_TEXT);
  POINT origin[1] = {{l + x, t + y}};
  // MM_TEXT still applies the window and viewport origins, so the device point has to be converted
  // back.
  DPtoLP(hdc, origin, 1);
  out = RECT{origin[0].x, origin[0].y, origin[0].x + w, origin[0].y + h};
  return 0;
}

// Logical size of a device extent (w, h).
void logicalSize(HDC hdc, int w, int h, int size[2]) {
  POINT p[2] = {{0, 0}, {w, h}};
  DPtoLP(hdc, p, 2);
  int lw = std::abs(p[1].x - p[0].x), lh = std::abs(p[1].y - p[0].y);
  // With a y axis pointing up, a device extent downwards is negative in logical units; dir puts
  // that sign back on the absolute height.
  const int dir = p[1].y >= p[0].y ? 1 : -1;
  // Rounding in DPtoLP can give a size that covers too few pixels. The width, and then the height,
  // grows by single units until it covers the request, with at most 1000 steps each.
  for (int i = 0; i < 1000; ++i) {
    POINT q[2] = {{0, 0}, {lw, 0}};
    LPtoDP(hdc, q, 2);
    if (std::abs(q[1].x - q[0].x) >= w) break;
    ++lw;
  }
  for (int i = 0; i < 1000; ++i) {
    POINT q[2] = {{0, 0}, {0, dir * lh}};
    LPtoDP(hdc, q, 2);
    if (std::abs(q[1].y - q[0].y) >= h) break;
    ++lh;
  }
  size[0] = lw;
  size[1] = lh;
}

// There are 5(n + 1) + 2 bars, hence 5n + 6 pitches plus the last bar's width. For n = 5 at 300
// dpi that is 31 * 14 + 6 = 440 pixels.
int postnetWidth(const UspBarCodeParam& p, int n) { return p.lPitch * (5 * n + 6) + p.lBarWidth; }
int postnetHeight(const UspBarCodeParam& p) {
  // With the digit line, half a short bar of space and a text line as high as a tall bar come
  // below.
  return p.dwFlags & 0x00080000u ? p.lBarHeight + p.lShortBarHeight / 2 + p.lBarHeight : p.lBarHeight;
}

}  // namespace

BOOL postnetDraw(HDC hdc, const RECT* rect, const char* digits, UspBarCodeParam p, short* error) {
  if (!hdc || !rect || !digits) return setError(error, BCE_PARAM), FALSE;
  const int n = static_cast<int>(std::strlen(digits));
  if (n != 5 && n != 9 && n != 11) return setError(error, BCE_LENGTH), FALSE;
  if (short e = settleSizes(hdc, p, kPostnetRanges)) return setError(error, e), FALSE;
  const int w = postnetWidth(p, n), h = postnetHeight(p);
  RECT sym;
  int oldMode = 0;
  if (short e = placeSymbol(hdc, rect, w, h, p.dwFlags, true, sym, oldMode)) return setError(error, e), FALSE;
  clearWhite(hdc, sym);
  int sum = 0;
  for (int i = 0; i < n; ++i) {
    if (digits[i] < '0' || digits[i] > '9') {
      // The symbol's area is already cleared and MM_TEXT active, so the mode goes back before the
      // error return.
      SetMapMode(hdc, oldMode);
      return setError(error, BCE_CHAR), FALSE;
    }
    sum += digits[i] - '0';
  }
  std::string bars = "1";
  for (int i = 0; i < n; ++i) bars += kPostnet[digits[i] - '0'];
  // The check digit brings the digit sum to a multiple of ten: 12345 sums to 15 and gets 5. The
  // outer remainder turns 10 into 0.
  bars += kPostnet[(10 - sum % 10) % 10];
  bars += "1";
  const bool brush = p.dwFlags & 0x00010000u;
  const int bottom = sym.top + p.lBarHeight;
  for (size_t i = 0; i < bars.size(); ++i) {
    const int x = sym.left + static_cast<int>(i) * p.lPitch;
    // Short bars share the bottom line with the tall ones and differ only in where they start.
    const int top = bars[i] == '1' ? sym.top : bottom - p.lShortBarHeight;
    paintBar(hdc, RECT{x, top, x + p.lBarWidth, bottom}, brush);
  }
  if (p.dwFlags & 0x00080000u) {
    std::string text(digits);
    text += static_cast<char>('0' + (10 - sum % 10) % 10);
    const int cw = static_cast<int>(bartext::TextWidthForHeight(static_cast<unsigned>(p.lBarHeight)));
    // Character plus gap equals five pitches, so each character advances with the five bars of its
    // digit.
    const int gap = 5 * p.lPitch - cw;
    // The first digit's bars start at pitches 1 to 5; this offset puts the character's centre at
    // pitch 3, its middle bar.
    const int x = sym.left + (gap + p.lPitch) / 2, y = bottom + p.lShortBarHeight / 2;
    const int width = static_cast<int>(text.size()) * (cw + gap) - gap;
    const Frame f{0, 0, 0, 0, 0};
    TextItem item{text, 0, cw, gap, FrameRect{x, y, x + width, y + p.lBarHeight}};
    drawTextBitmap(hdc, f, item, brush ? BCF_BRUSH : 0);  // digits are a courtesy: not reported
  }
  SetMapMode(hdc, oldMode);
  return TRUE;
}

BOOL postnetSize(HDC hdc, int n, int size[2], UspBarCodeParam p, short* error) {
  if (!hdc || !size) return setError(error, BCE_PARAM), FALSE;
  if (n != 5 && n != 9 && n != 11) return setError(error, BCE_LENGTH), FALSE;
  if (short e = settleSizes(hdc, p, kPostnetRanges)) return setError(error, e), FALSE;
  logicalSize(hdc, postnetWidth(p, n), postnetHeight(p), size);
  return TRUE;
}

BOOL fimDraw(HDC hdc, const RECT* rect, int pattern, UspBarCodeParam p, short* error) {
  if (!hdc || !rect || pattern < 1 || pattern > 3) return setError(error, BCE_PARAM), FALSE;
  if (short e = settleSizes(hdc, p, kFimRanges)) return setError(error, e), FALSE;
  // Nine positions span eight pitches plus one bar: at 300 dpi 8 * 19 + 9 = 161 pixels.
  const int w = p.lBarWidth + 8 * p.lPitch, h = p.lBarHeight;
  RECT sym;
  int oldMode = 0;
  if (short e = placeSymbol(hdc, rect, w, h, p.dwFlags, false, sym, oldMode)) return setError(error, e), FALSE;
  clearWhite(hdc, sym);
  for (int i = 0; i < 9; ++i)
    if (kFim[pattern - 1][i] == '1') {
      const int x = sym.left + i * p.lPitch;
      paintBar(hdc, RECT{x, sym.top, x + p.lBarWidth, sym.top + h}, p.dwFlags & 0x00010000u);
    }
  SetMapMode(hdc, oldMode);
  return TRUE;
}

BOOL fimSize(HDC hdc, int size[2], UspBarCodeParam p, short* error) {
  if (!hdc || !size) return setError(error, BCE_PARAM), FALSE;
  if (short e = settleSizes(hdc, p, kFimRanges)) return setError(error, e), FALSE;
  logicalSize(hdc, p.lBarWidth + 8 * p.lPitch, p.lBarHeight, size);
  return TRUE;
}

}  // namespace bcod

using namespace bcod;

namespace {

UspBarCodeParam fromOptions(const DWORD* options, DWORD keep, DWORD fallback) {
  UspBarCodeParam p{};
  // The mask keep drops option bits before they reach settleSizes. For POSTNET it clears the four
  // size nibbles, so the plain functions use default sizes.
  p.dwFlags = options ? (*options & keep) : fallback;
  return p;
}

}  // namespace

ZUN_EXPORT BOOL WINAPI FUspBarCodeDraw(HDC hdc, RECT* rect, const char* digits, DWORD* options, short* error) {
  return postnetDraw(hdc, rect, digits, fromOptions(options, 0xFFFF0000u, 0x88000000u), error);
}
ZUN_EXPORT BOOL WINAPI FUspBarCodeDrawEx(HDC hdc, RECT* rect, const char* digits, UspBarCodeParam* param,
                                         short* error) {
  return postnetDraw(hdc, rect, digits, param ? *param : fromOptions(nullptr, 0, 0x88000000u), error);
}
ZUN_EXPORT BOOL WINAPI FGetUspBarCodeSize(HDC hdc, int digitCount, int size[2], DWORD* options, short* error) {
  return postnetSize(hdc, digitCount, size, fromOptions(options, 0xFFFF0000u, 0x88000000u), error);
}
ZUN_EXPORT BOOL WINAPI FGetUspBarCodeSizeEx(HDC hdc, int digitCount, UspBarCodeParam* param, int size[2],
                                            short* error) {
  return postnetSize(hdc, digitCount, size, param ? *param : fromOptions(nullptr, 0, 0x88000000u), error);
}
ZUN_EXPORT BOOL WINAPI FFIMDraw(HDC hdc, RECT* rect, int pattern, DWORD* options, short* error) {
  return fimDraw(hdc, rect, pattern, fromOptions(options, 0xFFFF000Fu, 0x80000000u), error);
}
ZUN_EXPORT BOOL WINAPI FFIMDrawEx(HDC hdc, RECT* rect, int pattern, UspBarCodeParam* param, short* error) {
  return fimDraw(hdc, rect, pattern, param ? *param : fromOptions(nullptr, 0, 0x80000000u), error);
}
ZUN_EXPORT BOOL WINAPI FGetFIMSize(HDC hdc, int size[2], short* error) {
  return fimSize(hdc, size, fromOptions(nullptr, 0, 0x80000000u), error);
}
ZUN_EXPORT BOOL WINAPI FGetFIMSizeEx(HDC hdc, UspBarCodeParam* param, int size[2], short* error) {
  return fimSize(hdc, size, param ? *param : fromOptions(nullptr, 0, 0x80000000u), error);
}
