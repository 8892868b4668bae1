// Text output and extents from CP932 text: each character is drawn by
// FreeType as a monochrome glyph in the text colour at its advance.
#include <ft2build.h>
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <vector>

#include "vector_device.h"

using namespace zun::gdi;

namespace {

// One character of CP932 text: its code point and how many bytes it took.
struct TextChar {
  char32_t code;
  int bytes;
};

std::vector<TextChar> splitCp932(const char* text, int length) {
  std::vector<TextChar> out;
  for (int i = 0; i < length;) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    const int n = (IsDBCSLeadByteEx(932, b) && i + 1 < length) ? 2 : 1;
    WCHAR w[2] = {0, 0};
    const int got = MultiByteToWideChar(932, 0, text + i, n, w, 2);
    out.push_back({got > 0 ? char32_t(w[0]) : U'?', n});
    i += n;
  }
  return out;
}

// Device advances: from the caller's array (one entry a byte, summed over a
// double-byte character) or from the font.
std::vector<int> advancesOf(const DcState& s, const RealFont& font, const std::vector<TextChar>& chars, const INT* dx) {
  std::vector<int> out;
  size_t byte = 0;
  for (const TextChar& c : chars) {
    if (dx) {
      long logical = 0;
      for (int k = 0; k < c.bytes; ++k) logical += dx[byte + k];
      out.push_back(static_cast<int>(std::lround(logical * double(s.viewportExt.cx) / s.windowExt.cx)));
    } else {
      out.push_back(font.advance(c.code));
    }
    byte += c.bytes;
  }
  return out;
}

// Renders one glyph at pen position (x, baseline) in value, synthesising
// bold and italic on the outline.
void drawGlyph(Painter& p, const RealFont& font, char32_t code, int x, int baseline, std::uint32_t value) {
  FT_Face f = font.face;
  FT_Set_Pixel_Sizes(f, static_cast<FT_UInt>(font.emX), static_cast<FT_UInt>(font.em));
  if (FT_Load_Char(f, code, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) != 0) return;
  if (f->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    if (font.weight >= 600) FT_Outline_Embolden(&f->glyph->outline, std::max<FT_Pos>(64, font.em * 2));
    if (font.italic) {
      FT_Matrix shear{0x10000, 0x3800, 0, 0x10000};  // about 12 degrees
      FT_Outline_Transform(&f->glyph->outline, &shear);
    }
  }
  if (FT_Render_Glyph(f->glyph, FT_RENDER_MODE_MONO) != 0) return;
  const FT_Bitmap& bm = f->glyph->bitmap;
  const int left = x + f->glyph->bitmap_left;
  const int top = baseline - f->glyph->bitmap_top;
  for (unsigned row = 0; row < bm.rows; ++row) {
    const unsigned char* bits = bm.buffer + static_cast<long>(row) * bm.pitch;
    for (unsigned col = 0; col < bm.width; ++col)
      if (bits[col >> 3] & (0x80 >> (col & 7)))
        p.pixel(left + static_cast<int>(col), top + static_cast<int>(row), value, R2_COPYPEN);
  }
}

void fillDevice(Painter& p, const RECT& rect, std::uint32_t value) {
  const RECT r = intersectRects(rect, p.bounds());
  for (int y = r.top; y < r.bottom; ++y) p.spanValue(y, r.left, r.right, value, R2_COPYPEN);
}

BOOL extTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, const char* text, int length, const INT* dx) {
  GdiLock lock(gdiMutex());
  auto dc = lookupDc(hdc);
  if (!dc || (length > 0 && !text) || length < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DcState& s = dc->state;
  RealFont font;
  if (!realizeFont(s, font)) return FALSE;
  const RECT clipRect = rect ? toDeviceRect(s, rect->left, rect->top, rect->right, rect->bottom) : RECT{};
  const std::vector<TextChar> chars = splitCp932(text, length);
  const std::vector<int> advances = advancesOf(s, font, chars, dx);
  int total = 0;
  for (int a : advances) total += a;
  const bool updateCp = s.textAlign & TA_UPDATECP;
  const POINT ref = toDevice(s, updateCp ? s.position : POINT{x, y});
  int start = ref.x;
  switch (s.textAlign & TA_CENTER) {
    case TA_RIGHT:
      start -= total;
      break;
    case TA_CENTER:
      start -= total / 2;
      break;
    default:
      break;
  }
  int baseline = ref.y + font.ascent;
  if ((s.textAlign & TA_BASELINE) == TA_BASELINE)
    baseline = ref.y;
  else if (s.textAlign & TA_BOTTOM)
    baseline = ref.y - font.descent;
  if (updateCp) {
    // The current position moves past the text, in logical units.
    const POINT endDevice{(s.textAlign & TA_CENTER) == TA_RIGHT ? start : start + total, ref.y};
    s.position.x = toLogical(s, endDevice).x;
  }
  if (auto* v = vectorOf(*dc)) {
    TextRun run{&font, {}, advances, start, baseline, options & (ETO_OPAQUE | ETO_CLIPPED), std::nullopt};
    for (const TextChar& c : chars) run.chars.push_back(c.code);
    if (rect) run.rect = clipRect;
    return BOOL(v->text(s, run));
  }
  Painter p(*dc);
  if (!p.ready()) return TRUE;
  if (rect && (options & ETO_OPAQUE)) fillDevice(p, clipRect, p.surface().fromColor(s.bkColor));
  if (rect && (options & ETO_CLIPPED)) p.restrict(clipRect);
  // The cell background, unless the opaque rectangle already painted it.
  if (s.bkMode == OPAQUE && !(rect && (options & ETO_OPAQUE)))
    fillDevice(p, RECT{start, baseline - font.ascent, start + total, baseline + font.descent},
               p.surface().fromColor(s.bkColor));
  const std::uint32_t ink = p.surface().fromColor(s.textColor);
  int pen = start;
  for (size_t i = 0; i < chars.size(); ++i) {
    drawGlyph(p, font, chars[i].code, pen, baseline, ink);
    pen += advances[i];
  }
  const int thickness = std::max(1, font.em / 20);
  if (font.underline) fillDevice(p, RECT{start, baseline + 1, start + total, baseline + 1 + thickness}, ink);
  if (font.strikeOut) {
    const int mid = baseline - font.ascent / 3;
    fillDevice(p, RECT{start, mid, start + total, mid + thickness}, ink);
  }
  return TRUE;
}

}  // namespace

W32API BOOL WINAPI ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT c,
                               const INT* dx) {
  return extTextOut(hdc, x, y, options, rect, text, static_cast<int>(c), dx);
}

W32API BOOL WINAPI TextOutA(HDC hdc, int x, int y, LPCSTR text, int c) {
  return extTextOut(hdc, x, y, 0, nullptr, text, c, nullptr);
}

W32API BOOL WINAPI GetTextExtentPoint32A(HDC hdc, LPCSTR text, int c, LPSIZE size) {
  GdiLock lock(gdiMutex());
  auto dc = lookupDc(hdc);
  if (!dc || !size || c < 0 || (c > 0 && !text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RealFont font;
  if (!realizeFont(dc->state, font)) return FALSE;
  int total = 0;
  for (int a : advancesOf(dc->state, font, splitCp932(text, c), nullptr)) total += a;
  const DcState& s = dc->state;
  size->cx = static_cast<LONG>(std::lround(std::fabs(double(total) * s.windowExt.cx / s.viewportExt.cx)));
  size->cy =
      static_cast<LONG>(std::lround(std::fabs(double(font.ascent + font.descent) * s.windowExt.cy / s.viewportExt.cy)));
  return TRUE;
}

W32API BOOL WINAPI GetTextExtentPointA(HDC hdc, LPCSTR text, int c, LPSIZE size) {
  return GetTextExtentPoint32A(hdc, text, c, size);
}

W32API UINT WINAPI SetTextAlign(HDC hdc, UINT align) {
  GdiLock lock(gdiMutex());
  auto dc = lookupDc(hdc);
  if (!dc) return GDI_ERROR;
  const UINT old = dc->state.textAlign;
  dc->state.textAlign = align;
  return old;
}

W32API UINT WINAPI GetTextAlign(HDC hdc) {
  GdiLock lock(gdiMutex());
  auto dc = lookupDc(hdc);
  return dc ? dc->state.textAlign : GDI_ERROR;
}

namespace {

// UTF-16 text as CP932 for the A calls; each character's advance goes to its
// first byte and 0 to a trail byte, so that the sums per character hold.
BOOL extTextOutWide(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, int count, const INT* dx) {
  if (count < 0 || (count > 0 && !text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string bytes;
  std::vector<INT> byteDx;
  for (int i = 0; i < count; ++i) {
    char mb[4];
    int n = WideCharToMultiByte(932, 0, text + i, 1, mb, sizeof(mb), nullptr, nullptr);
    if (n <= 0) {
      mb[0] = '?';
      n = 1;
    }
    bytes.append(mb, static_cast<size_t>(n));
    if (dx) {
      byteDx.push_back(dx[i]);
      byteDx.resize(byteDx.size() + static_cast<size_t>(n - 1), 0);
    }
  }
  return extTextOut(hdc, x, y, options, rect, bytes.data(), static_cast<int>(bytes.size()),
                    dx ? byteDx.data() : nullptr);
}

}  // namespace

W32API BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT c,
                               const INT* dx) {
  return extTextOutWide(hdc, x, y, options, rect, text, static_cast<int>(c), dx);
}

W32API BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR text, int c) {
  return extTextOutWide(hdc, x, y, 0, nullptr, text, c, nullptr);
}

// Extents of every prefix, one entry a byte: both bytes of a double-byte
// character carry the extent up to its end. The count that fits is in bytes
// of whole characters whose extent stays within maxExtent.
W32API BOOL WINAPI GetTextExtentExPointA(HDC hdc, LPCSTR text, int c, int maxExtent, LPINT fit, LPINT dx, LPSIZE size) {
  GdiLock lock(gdiMutex());
  auto dc = lookupDc(hdc);
  if (!dc || !size || c < 0 || (c > 0 && !text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RealFont font;
  if (!realizeFont(dc->state, font)) return FALSE;
  const DcState& s = dc->state;
  const std::vector<TextChar> chars = splitCp932(text, c);
  const std::vector<int> advances = advancesOf(s, font, chars, nullptr);
  auto logicalX = [&](int device) {
    return static_cast<int>(std::lround(std::fabs(double(device) * s.windowExt.cx / s.viewportExt.cx)));
  };
  int device = 0, bytes = 0, fitting = 0;
  for (size_t i = 0; i < chars.size(); ++i) {
    device += advances[i];
    const int extent = logicalX(device);
    for (int k = 0; k < chars[i].bytes; ++k)
      if (dx) dx[bytes + k] = extent;
    bytes += chars[i].bytes;
    if (extent <= maxExtent && fitting == bytes - chars[i].bytes) fitting = bytes;
  }
  if (fit) *fit = fitting;
  size->cx = logicalX(device);
  size->cy =
      static_cast<LONG>(std::lround(std::fabs(double(font.ascent + font.descent) * s.windowExt.cy / s.viewportExt.cy)));
  return TRUE;
}

W32API BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int c, LPSIZE size) {
  if (c < 0 || (c > 0 && !text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string bytes(static_cast<size_t>(c) * 2 + 1, '\0');
  const int n =
      c ? WideCharToMultiByte(932, 0, text, c, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr) : 0;
  return GetTextExtentPoint32A(hdc, bytes.data(), std::max(n, 0), size);
}

namespace {

// The placement of characters (codes, one an entry) in logical units: each
// caret position is the extent before the character and each advance the
// step to the next caret, both from device sums, so that rounding does not
// drift along the text. Fills what the caller asked for and answers the
// extent as MAKELONG(width, height), 0 on failure.
template <class Results, class OutChar>
DWORD characterPlacement(HDC hdc, const std::vector<TextChar>& chars, const OutChar* text, size_t textUnits,
                         int maxExtent, Results* results, DWORD flags) {
  GdiLock lock(gdiMutex());
  auto dc = lookupDc(hdc);
  if (!dc) return 0;
  RealFont font;
  if (!realizeFont(dc->state, font)) return 0;
  const DcState& s = dc->state;
  size_t count = chars.size();
  if (results && results->nGlyphs < count) count = results->nGlyphs;
  const std::vector<int> advances = advancesOf(s, font, chars, nullptr);
  auto logicalX = [&](long long device) {
    return static_cast<int>(std::lround(std::fabs(double(device) * s.windowExt.cx / s.viewportExt.cx)));
  };
  long long device = 0;
  size_t fit = 0;
  for (size_t i = 0; i < count; ++i) {
    const int caret = logicalX(device);
    device += advances[i];
    const int end = logicalX(device);
    if (!results) continue;
    if (results->lpDx) results->lpDx[i] = end - caret;
    if (results->lpCaretPos) results->lpCaretPos[i] = caret;
    if (results->lpOrder) results->lpOrder[i] = static_cast<UINT>(i);
    if (results->lpGlyphs) results->lpGlyphs[i] = static_cast<WCHAR>(FT_Get_Char_Index(font.face, chars[i].code));
    if (!(flags & GCP_MAXEXTENT) || end <= maxExtent) fit = fit == i ? i + 1 : fit;
  }
  if (results) {
    if (results->lpOutString) std::copy(text, text + textUnits, results->lpOutString);
    results->nGlyphs = static_cast<UINT>(count);
    results->nMaxFit = static_cast<int>(fit);
  }
  const int height =
      static_cast<int>(std::lround(std::fabs(double(font.ascent + font.descent) * s.windowExt.cy / s.viewportExt.cy)));
  return static_cast<DWORD>((logicalX(device) & 0xFFFF) | ((height & 0xFFFF) << 16));
}

}  // namespace

W32API DWORD WINAPI GetCharacterPlacementA(HDC hdc, LPCSTR text, int count, int maxExtent, LPGCP_RESULTSA results,
                                           DWORD flags) {
  if (count < 0 || (count > 0 && !text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return characterPlacement(hdc, splitCp932(text, count), text, static_cast<size_t>(count), maxExtent, results, flags);
}

W32API DWORD WINAPI GetCharacterPlacementW(HDC hdc, LPCWSTR text, int count, int maxExtent, LPGCP_RESULTSW results,
                                           DWORD flags) {
  if (count < 0 || (count > 0 && !text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::vector<TextChar> chars;
  for (int i = 0; i < count; ++i) chars.push_back({char32_t(text[i]), 1});
  return characterPlacement(hdc, chars, text, static_cast<size_t>(count), maxExtent, results, flags);
}
