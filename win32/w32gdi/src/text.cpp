// Text output and extents from CP932 and UTF-16 text: each character is
// drawn by FreeType as a monochrome glyph in the text colour at its advance.
#include <algorithm>
#include <cmath>
#include <vector>

#include "vector_device.h"

using namespace zun::gdi;

int zun::gdi::appendCp932Unit(std::string& out, WCHAR unit) {
  char mb[4];
  int n = WideCharToMultiByte(932, 0, &unit, 1, mb, sizeof(mb), nullptr, nullptr);
  if (n <= 0) {
    mb[0] = '?';
    n = 1;
  }
  out.append(mb, static_cast<size_t>(n));
  return n;
}

namespace {

// One character of a text: its code point, how many units of the input it
// took (bytes of CP932 text, UTF-16 units of wide text) and whether it is a
// full-width character.
struct TextChar {
  char32_t code;
  int bytes;
  bool full;
};

std::vector<TextChar> splitCp932(const char* text, int length) {
  std::vector<TextChar> out;
  for (int i = 0; i < length;) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    const int n = (IsDBCSLeadByteEx(932, b) && i + 1 < length) ? 2 : 1;
    WCHAR w[2] = {0, 0};
    const int got = MultiByteToWideChar(932, 0, text + i, n, w, 2);
    out.push_back({got > 0 ? char32_t(w[0]) : U'?', n, n == 2});
    i += n;
  }
  return out;
}

// Whether a character of wide text is full width: two bytes in CP932; a
// character CP932 lacks counts as full width from U+1100 (Hangul and the
// East Asian blocks) on.
bool fullWidth(char32_t code) {
  if (code > 0xFFFF) return true;
  const WCHAR unit = static_cast<WCHAR>(code);
  char mb[4];
  BOOL lost = FALSE;
  const int n = WideCharToMultiByte(932, 0, &unit, 1, mb, sizeof(mb), nullptr, &lost);
  return n > 0 && !lost ? n == 2 : code >= 0x1100;
}

// UTF-16 text as its characters, drawn by their own code points: a
// surrogate pair is one character of two units, a lone surrogate U+FFFD.
std::vector<TextChar> splitUtf16(const WCHAR* text, int count) {
  std::vector<TextChar> out;
  for (int i = 0; i < count;) {
    const char32_t u = text[i];
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      const char32_t code = 0x10000 + ((u - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
      out.push_back({code, 2, true});
      i += 2;
      continue;
    }
    const char32_t code = (u >= 0xD800 && u < 0xE000) ? U'\uFFFD' : u;
    out.push_back({code, 1, fullWidth(code)});
    ++i;
  }
  return out;
}

// Device advances: from the caller's array (one entry an input unit, summed
// over a character's units) or from the font.
std::vector<int> advancesOf(const DcState& s, const RealFont& font, const std::vector<TextChar>& chars, const INT* dx) {
  std::vector<int> out;
  size_t byte = 0;
  for (const TextChar& c : chars) {
    if (dx) {
      long logical = 0;
      for (int k = 0; k < c.bytes; ++k) logical += dx[byte + k];
      out.push_back(saturateInt(logical * double(s.viewportExt.cx) / s.windowExt.cx));
    } else {
      out.push_back(font.advance(c.code));
    }
    byte += c.bytes;
  }
  return out;
}

// The pen start on the baseline for the reference point and the alignment,
// along the run's direction.
RunFrame frameOf(const DcState& s, const RealFont& font, POINT ref, int total) {
  RunFrame f;
  f.angle = font.angle;
  double along = 0, up = -font.ascent;
  switch (s.textAlign & TA_CENTER) {
    case TA_RIGHT:
      along = -total;
      break;
    case TA_CENTER:
      along = -(total / 2);
      break;
    default:
      break;
  }
  if ((s.textAlign & TA_BASELINE) == TA_BASELINE)
    up = 0;
  else if (s.textAlign & TA_BOTTOM)
    up = font.descent;
  f.ox = ref.x;
  f.oy = ref.y;
  f.toDevice(along, up, f.ox, f.oy);
  return f;
}

void fillDevice(Painter& p, const RECT& rect, std::uint32_t value) {
  const RECT r = intersectRects(rect, p.bounds());
  for (int y = r.top; y < r.bottom; ++y) p.spanValue(y, r.left, r.right, value, R2_COPYPEN);
}

void drawRun(Painter& p, const DcState& s, const TextRun& run) {
  const RealFont& font = *run.font;
  const int total = run.total();
  const bool opaqueRect = run.rect && (run.options & ETO_OPAQUE);
  if (opaqueRect) fillDevice(p, *run.rect, p.surface().fromColor(s.bkColor));
  if (run.rect && (run.options & ETO_CLIPPED)) p.restrict(*run.rect);
  // The cell background, unless the opaque rectangle already painted it.
  if (s.bkMode == OPAQUE && !opaqueRect)
    fillRunRect(p, run.frame, 0, -font.descent, total, font.ascent, p.surface().fromColor(s.bkColor));
  const std::uint32_t ink = p.surface().fromColor(s.textColor);
  for (const PlacedGlyph& g : run.glyphs) renderGlyph(p, font, run.frame, g, ink);
  const int thickness = std::max(1, font.em / 20);
  if (font.underline) fillRunRect(p, run.frame, 0, -1 - thickness, total, -1, ink);
  if (font.strikeOut) fillRunRect(p, run.frame, 0, font.ascent / 3 - thickness, total, font.ascent / 3, ink);
}

// Draws the characters of a text; dx has one entry an input unit.
BOOL extTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, const std::vector<TextChar>& chars,
                const INT* dx) {
  GdiLock lock(gdiMutex());
  auto dc = lookupDc(hdc);
  if (!dc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DcState& s = dc->state;
  RealFont font;
  if (!realizeFont(s, font)) return FALSE;
  TextRun run;
  run.font = &font;
  run.advances = advancesOf(s, font, chars, dx);
  std::vector<RunChar> laid;
  for (size_t i = 0; i < chars.size(); ++i) {
    run.chars.push_back(chars[i].code);
    laid.push_back(RunChar{chars[i].code, chars[i].full, run.advances[i]});
  }
  run.glyphs = placeGlyphs(font, laid);
  const int total = run.total();
  const bool updateCp = s.textAlign & TA_UPDATECP;
  run.frame = frameOf(s, font, toDevice(s, updateCp ? s.position : POINT{x, y}), total);
  if (updateCp) {
    // The current position moves past the text along the baseline, in
    // logical units (to the start of right-aligned text).
    const double along = (s.textAlign & TA_CENTER) == TA_RIGHT    ? -total
                         : (s.textAlign & TA_CENTER) == TA_CENTER ? total - total / 2
                                                                  : total;
    const POINT ref = toDevice(s, s.position);
    const POINT end{saturateInt(ref.x + along * run.frame.dirX()), saturateInt(ref.y + along * run.frame.dirY())};
    const POINT logical = toLogical(s, end);
    s.position.x = logical.x;
    if (font.angle != 0) s.position.y = logical.y;
  }
  run.options = options & (ETO_OPAQUE | ETO_CLIPPED);
  if (rect) run.rect = toDeviceRect(s, rect->left, rect->top, rect->right, rect->bottom);
  if (auto* v = vectorOf(*dc)) return BOOL(v->text(s, run));
  Painter p(*dc);
  if (p.ready()) drawRun(p, s, run);
  return TRUE;
}

}  // namespace

namespace {

BOOL extTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, int length, const INT* dx) {
  if (length < 0 || (length > 0 && !text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return extTextOut(hdc, x, y, options, rect, splitCp932(text, length), dx);
}

}  // namespace

W32API BOOL WINAPI ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT c,
                               const INT* dx) {
  if (ZunTestCallFails("ExtTextOutA")) return FALSE;
  return extTextOutA(hdc, x, y, options, rect, text, static_cast<int>(c), dx);
}

W32API BOOL WINAPI TextOutA(HDC hdc, int x, int y, LPCSTR text, int c) {
  return extTextOutA(hdc, x, y, 0, nullptr, text, c, nullptr);
}

// The extent of the whole text: the last of its prefix extents.
W32API BOOL WINAPI GetTextExtentPoint32A(HDC hdc, LPCSTR text, int c, LPSIZE size) {
  return GetTextExtentExPointA(hdc, text, c, 0, nullptr, nullptr, size);
}

W32API BOOL WINAPI GetTextExtentPointA(HDC hdc, LPCSTR text, int c, LPSIZE size) {
  return GetTextExtentPoint32A(hdc, text, c, size);
}

W32API UINT WINAPI SetTextAlign(HDC hdc, UINT align) {
  return withDc(hdc, UINT(GDI_ERROR), [&](DcObject& dc) { return swapValue(dc.state.textAlign, align); });
}

W32API UINT WINAPI GetTextAlign(HDC hdc) {
  return withDc(hdc, UINT(GDI_ERROR), [](DcObject& dc) { return dc.state.textAlign; });
}

namespace {

// UTF-16 text drawn by its own code points (characters CP932 lacks too);
// dx has one entry a unit.
BOOL extTextOutWide(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, int count, const INT* dx) {
  if (count < 0 || (count > 0 && !text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return extTextOut(hdc, x, y, options, rect, splitUtf16(text, count), dx);
}

}  // namespace

W32API BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT c,
                               const INT* dx) {
  return extTextOutWide(hdc, x, y, options, rect, text, static_cast<int>(c), dx);
}

W32API BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR text, int c) {
  return extTextOutWide(hdc, x, y, 0, nullptr, text, c, nullptr);
}

namespace {

// Extents of every prefix, one entry an input unit: every unit of a
// character carries the extent up to its end. The count that fits is in
// units of whole characters whose extent stays within maxExtent.
BOOL textExtents(HDC hdc, const std::vector<TextChar>& chars, int maxExtent, LPINT fit, LPINT dx, LPSIZE size) {
  GdiLock lock(gdiMutex());
  auto dc = lookupDc(hdc);
  if (!dc || !size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RealFont font;
  if (!realizeFont(dc->state, font)) return FALSE;
  const DcState& s = dc->state;
  const std::vector<int> advances = advancesOf(s, font, chars, nullptr);
  int device = 0, units = 0, fitting = 0;
  for (size_t i = 0; i < chars.size(); ++i) {
    device += advances[i];
    const int extent = logicalX(s, device);
    for (int k = 0; k < chars[i].bytes; ++k)
      if (dx) dx[units + k] = extent;
    units += chars[i].bytes;
    if (extent <= maxExtent && fitting == units - chars[i].bytes) fitting = units;
  }
  if (fit) *fit = fitting;
  size->cx = logicalX(s, device);
  size->cy = logicalY(s, font.ascent + font.descent);
  return TRUE;
}

}  // namespace

W32API BOOL WINAPI GetTextExtentExPointA(HDC hdc, LPCSTR text, int c, int maxExtent, LPINT fit, LPINT dx, LPSIZE size) {
  if (ZunTestCallFails("GetTextExtentExPointA")) return FALSE;
  if (c < 0 || (c > 0 && !text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return textExtents(hdc, splitCp932(text, c), maxExtent, fit, dx, size);
}

// The wide form: one extent a UTF-16 unit and the count of units that fit.
W32API BOOL WINAPI GetTextExtentExPointW(HDC hdc, LPCWSTR text, int c, int maxExtent, LPINT fit, LPINT dx,
                                         LPSIZE size) {
  if (c < 0 || (c > 0 && !text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return textExtents(hdc, splitUtf16(text, c), maxExtent, fit, dx, size);
}

W32API BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int c, LPSIZE size) {
  return GetTextExtentExPointW(hdc, text, c, 0, nullptr, nullptr, size);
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
  long long device = 0;
  size_t fit = 0;
  for (size_t i = 0; i < count; ++i) {
    const int caret = logicalX(s, device);
    device += advances[i];
    const int end = logicalX(s, device);
    if (!results) continue;
    if (results->lpDx) results->lpDx[i] = end - caret;
    if (results->lpCaretPos) results->lpCaretPos[i] = caret;
    if (results->lpOrder) results->lpOrder[i] = static_cast<UINT>(i);
    if (results->lpGlyphs) {
      // "@" faces answer the vertical forms of full-width characters.
      const bool vertical = font.alias.vertical && chars[i].full;
      results->lpGlyphs[i] = static_cast<WCHAR>(vertical ? verticalGlyph(font.face, chars[i].code)
                                                         : FT_Get_Char_Index(font.face, chars[i].code));
    }
    if (!(flags & GCP_MAXEXTENT) || end <= maxExtent) fit = fit == i ? i + 1 : fit;
  }
  if (results) {
    if (results->lpOutString) std::copy(text, text + textUnits, results->lpOutString);
    results->nGlyphs = static_cast<UINT>(count);
    results->nMaxFit = static_cast<int>(fit);
  }
  const int height = logicalY(s, font.ascent + font.descent);
  return static_cast<DWORD>((logicalX(s, device) & 0xFFFF) | ((height & 0xFFFF) << 16));
}

}  // namespace

W32API DWORD WINAPI GetCharacterPlacementA(HDC hdc, LPCSTR text, int count, int maxExtent, LPGCP_RESULTSA results,
                                           DWORD flags) {
  if (ZunTestCallFails("GetCharacterPlacementA")) return 0;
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
  for (int i = 0; i < count; ++i) chars.push_back({char32_t(text[i]), 1, fullWidth(text[i])});
  return characterPlacement(hdc, chars, text, static_cast<size_t>(count), maxExtent, results, flags);
}
