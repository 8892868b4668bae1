// Fonts: faces resolved through the font catalogue,
// FreeType faces, font objects and their metrics.
#include "fonts.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>
#include <unordered_map>

#include "font_catalog.h"
#include FT_TRUETYPE_TABLES_H

using namespace zun::gdi;

namespace {

// CP932 to UTF-8 through the base layer's code page 932.
std::string utf8Of(const std::string& cp932) {
  if (cp932.empty()) return {};
  const int n = MultiByteToWideChar(932, 0, cp932.data(), static_cast<int>(cp932.size()), nullptr, 0);
  std::u16string wide(static_cast<size_t>(std::max(n, 0)), u'\0');
  MultiByteToWideChar(932, 0, cp932.data(), static_cast<int>(cp932.size()), wide.data(), n);
  const int m = WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(std::max(m, 0)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, out.data(), m, nullptr, nullptr);
  return out;
}

LONG scaled(long units, int em, int unitsPerEm) {
  return static_cast<LONG>(std::lround(double(units) * em / unitsPerEm));
}

// An em in whole pixels, from 1 up to the 16 bits FreeType keeps for a
// size's pixels per em.
int emPixels(double pixels) {
  if (!(pixels >= 1)) return 1;
  return static_cast<int>(std::lround(std::min(pixels, double(0xFFFF))));
}

std::string faceOf(const LOGFONTA& lf) { return std::string(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE)); }

}  // namespace

namespace zun::gdi {

FaceAlias resolveFace(const std::string& faceCp932) {
  FaceAlias a;
  std::string face = utf8Of(faceCp932);
  if (!face.empty() && face[0] == '@') {
    a.vertical = true;
    face.erase(0, 1);
  }
  if (face.empty()) face = "ＭＳ 明朝";
  a.face = face;
  for (const AliasRow& row : aliasTable())
    if (strcasecmp(row.face.c_str(), face.c_str()) == 0) {
      a.family = row.family;
      a.fixedPitch = row.fixedPitch;
      a.familyBits = row.familyBits;
      return a;
    }
  a.family = face;
  return a;
}

FT_Face RealFont::faceFor(char32_t c) const {
  if (eudc && c >= kEudcFirst && c <= kEudcLast && FT_Get_Char_Index(eudc, c)) return eudc;
  return face;
}

// Width tables ask for the same advances page after page: a loaded glyph's
// advance is kept by face, size and character (a face lives as long as the
// process), up to kKeptAdvances of them.
constexpr size_t kKeptAdvances = 1 << 18;

struct AdvanceKey {
  FT_Face face;
  int emX, em;
  char32_t c;
  bool operator==(const AdvanceKey&) const = default;
};
struct AdvanceHash {
  size_t operator()(const AdvanceKey& k) const {
    size_t h = std::hash<const void*>()(k.face);
    for (std::uint64_t part : {std::uint64_t(k.emX), std::uint64_t(k.em), std::uint64_t(k.c)})
      h = (h ^ part) * 0x100000001b3ull;
    return h;
  }
};

int RealFont::advance(char32_t c) const {
  FT_Face f = faceFor(c);
  GdiLock lock(gdiMutex());
  static std::unordered_map<AdvanceKey, int, AdvanceHash> kept;
  const AdvanceKey key{f, emX, em, c};
  if (auto it = kept.find(key); it != kept.end()) return it->second;
  FT_Set_Pixel_Sizes(f, static_cast<FT_UInt>(emX), static_cast<FT_UInt>(em));
  if (FT_Load_Char(f, c, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return 0;
  const int advance = static_cast<int>(std::lround(f->glyph->linearHoriAdvance / 65536.0));
  if (kept.size() >= kKeptAdvances) kept.clear();
  kept.emplace(key, advance);
  return advance;
}

// The alias and FreeType face of a face name. A font added under the
// face's name comes first, then the alias table's family, then fontconfig's
// choice for the name itself. Every text call realises its font, so the
// answers are kept until the catalogue changes.
static bool findFace(const std::string& faceCp932, FaceAlias& alias, FT_Face& face) {
  GdiLock lock(gdiMutex());
  static std::map<std::string, std::pair<FaceAlias, FT_Face>> found;
  static std::uint64_t foundFor = 0;
  const std::uint64_t generation = catalogGeneration();
  if (generation != foundFor) {
    found.clear();
    foundFor = generation;
  }
  if (auto it = found.find(faceCp932); it != found.end()) {
    alias = it->second.first;
    face = it->second.second;
    return face != nullptr;
  }
  alias = resolveFace(faceCp932);
  face = addedFace(alias.face);
  if (!face) face = faceOfFamily(alias.family);
  if (catalogGeneration() == generation) found.emplace(faceCp932, std::make_pair(alias, face));
  return face != nullptr;
}

// Height: negative is the em size, positive the cell height (ascent plus
// descent), zero a 12-point default; all in logical units of the DC.
// Every text call realises the DC's font: what a font and the DC's scale
// realise is kept until the font settings change, up to kKeptFonts of them.
constexpr size_t kKeptFonts = 256;

struct RealisedKey {
  LOGFONTA lf;
  SIZE windowExt, viewportExt;
  bool operator==(const RealisedKey& k) const {
    return std::memcmp(&lf, &k.lf, sizeof lf) == 0 && windowExt.cx == k.windowExt.cx &&
           windowExt.cy == k.windowExt.cy && viewportExt.cx == k.viewportExt.cx && viewportExt.cy == k.viewportExt.cy;
  }
};

static bool realizeFontAfresh(const DcState& s, RealFont& out);

bool realizeFont(const DcState& s, RealFont& out) {
  GdiLock lock(gdiMutex());
  static std::vector<std::pair<RealisedKey, RealFont>> kept;
  static std::uint64_t keptFor = 0;
  RealisedKey key{s.font ? s.font->logfont : LOGFONTA{}, s.windowExt, s.viewportExt};
  const std::uint64_t generation = fontSettingsGeneration();
  if (generation != keptFor) {
    kept.clear();
    keptFor = generation;
  }
  for (const auto& [k, font] : kept)
    if (k == key) {
      out = font;
      return true;
    }
  if (!realizeFontAfresh(s, out)) return false;
  if (kept.size() >= kKeptFonts) kept.clear();
  if (fontSettingsGeneration() == generation) kept.emplace_back(key, out);
  return true;
}

static bool realizeFontAfresh(const DcState& s, RealFont& out) {
  const LOGFONTA lf = s.font ? s.font->logfont : LOGFONTA{};
  if (!findFace(faceOf(lf), out.alias, out.face)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  out.eudc = eudcFace(out.alias.face);
  FT_Face f = out.face;
  const int upem = f->units_per_EM ? f->units_per_EM : 1000;
  const TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
  const long winAscent = os2 ? os2->usWinAscent : f->ascender;
  const long winDescent = os2 ? os2->usWinDescent : -f->descender;
  const double yScale = std::fabs(double(s.viewportExt.cy) / s.windowExt.cy);
  const double xScale = std::fabs(double(s.viewportExt.cx) / s.windowExt.cx);
  if (lf.lfHeight < 0)
    out.em = emPixels(-double(lf.lfHeight) * yScale);
  else if (lf.lfHeight > 0)
    out.em = emPixels(lf.lfHeight * yScale * upem / double(winAscent + winDescent));
  else
    out.em = 16;
  const long avgUnits = os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : upem / 2;
  const int naturalAverage = std::max<int>(1, scaled(avgUnits, out.em, upem));
  // A width asks for that average character width: the em stretches.
  out.emX = lf.lfWidth > 0 ? emPixels(double(out.em) * lf.lfWidth * xScale / naturalAverage) : out.em;
  out.ascent = scaled(winAscent, out.em, upem);
  out.descent = scaled(winDescent, out.em, upem);
  out.aveCharWidth = scaled(avgUnits, out.emX, upem);
  out.maxCharWidth = scaled(f->max_advance_width, out.emX, upem);
  out.weight = lf.lfWeight == FW_DONTCARE ? FW_NORMAL : static_cast<int>(lf.lfWeight);
  out.italic = lf.lfItalic != 0;
  out.underline = lf.lfUnderline != 0;
  out.strikeOut = lf.lfStrikeOut != 0;
  out.angle = (lf.lfEscapement % 3600) * M_PI / 1800.0;
  if (!out.alias.fixedPitch && out.alias.familyBits == FF_DONTCARE) out.alias.fixedPitch = FT_IS_FIXED_WIDTH(f);
  out.charSet = lf.lfCharSet == ANSI_CHARSET ? ANSI_CHARSET : SHIFTJIS_CHARSET;
  return true;
}

}  // namespace zun::gdi

namespace {

bool withFont(HDC hdc, std::shared_ptr<DcObject>& dc, RealFont& font) {
  dc = lookupDc(hdc);
  return dc && realizeFont(dc->state, font);
}

// The character of a GetCharWidthA code: one byte, or a lead and a trail byte.
char32_t charOfCode(UINT code) {
  char bytes[2];
  int n = 0;
  if (code > 0xFF) bytes[n++] = static_cast<char>(code >> 8);
  bytes[n++] = static_cast<char>(code & 0xFF);
  WCHAR w[2] = {0, 0};
  if (MultiByteToWideChar(932, 0, bytes, n, w, 2) < 1) return U'?';
  return w[0];
}

// Advances in logical units of the characters of codes first to last, each
// code turned into its character by charOf.
template <class F>
BOOL charWidths(HDC hdc, UINT first, UINT last, LPINT widths, F&& charOf) {
  GdiLock lock(gdiMutex());
  std::shared_ptr<DcObject> dc;
  RealFont font;
  if (!widths || first > last || last > 0xFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!withFont(hdc, dc, font)) return FALSE;
  for (UINT code = first; code <= last; ++code) widths[code - first] = logicalX(dc->state, font.advance(charOf(code)));
  return TRUE;
}

}  // namespace

W32API HFONT WINAPI CreateFontIndirectA(const LOGFONTA* lf) {
  if (!lf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto f = std::make_shared<FontObject>();
  f->logfont = *lf;
  f->logfont.lfFaceName[LF_FACESIZE - 1] = '\0';
  return static_cast<HFONT>(insertObject(f));
}

W32API HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lf) {
  if (!lf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  LOGFONTA a{};
  std::memcpy(&a, lf, offsetof(LOGFONTA, lfFaceName));
  int n = 0;
  while (n < LF_FACESIZE && lf->lfFaceName[n]) ++n;
  const int m = WideCharToMultiByte(932, 0, lf->lfFaceName, n, a.lfFaceName, LF_FACESIZE - 1, nullptr, nullptr);
  a.lfFaceName[std::clamp(m, 0, LF_FACESIZE - 1)] = '\0';
  return CreateFontIndirectA(&a);
}

W32API HFONT WINAPI CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                                DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                                DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR face) {
  LOGFONTA lf{height,
              width,
              escapement,
              orientation,
              weight,
              static_cast<BYTE>(italic),
              static_cast<BYTE>(underline),
              static_cast<BYTE>(strikeOut),
              static_cast<BYTE>(charSet),
              static_cast<BYTE>(outPrecision),
              static_cast<BYTE>(clipPrecision),
              static_cast<BYTE>(quality),
              static_cast<BYTE>(pitchAndFamily),
              {}};
  if (face) std::snprintf(lf.lfFaceName, LF_FACESIZE, "%s", face);
  return CreateFontIndirectA(&lf);
}

W32API BOOL WINAPI GetTextMetricsA(HDC hdc, LPTEXTMETRICA tm) {
  GdiLock lock(gdiMutex());
  std::shared_ptr<DcObject> dc;
  RealFont font;
  if (!tm || !withFont(hdc, dc, font)) return FALSE;
  const DcState& s = dc->state;
  *tm = TEXTMETRICA{};
  tm->tmAscent = logicalY(s, font.ascent);
  tm->tmDescent = logicalY(s, font.descent);
  tm->tmHeight = tm->tmAscent + tm->tmDescent;
  tm->tmInternalLeading = std::max<LONG>(0, tm->tmHeight - logicalY(s, font.em));
  tm->tmExternalLeading = 0;
  tm->tmAveCharWidth = logicalX(s, font.aveCharWidth);
  tm->tmMaxCharWidth = logicalX(s, font.maxCharWidth);
  tm->tmWeight = font.weight;
  tm->tmDigitizedAspectX = GetDeviceCaps(hdc, LOGPIXELSX);
  tm->tmDigitizedAspectY = GetDeviceCaps(hdc, LOGPIXELSY);
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFC;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
  tm->tmItalic = font.italic ? 0xFF : 0;
  tm->tmUnderlined = font.underline ? 0xFF : 0;
  tm->tmStruckOut = font.strikeOut ? 0xFF : 0;
  // Windows sets TMPF_FIXED_PITCH for a font that is NOT fixed-pitch.
  tm->tmPitchAndFamily = static_cast<BYTE>((font.alias.fixedPitch ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR |
                                           TMPF_TRUETYPE | font.alias.familyBits);
  tm->tmCharSet = font.charSet;
  return TRUE;
}

W32API BOOL WINAPI GetCharWidth32A(HDC hdc, UINT first, UINT last, LPINT widths) {
  if (ZunTestCallFails("GetCharWidth32A")) return FALSE;
  return charWidths(hdc, first, last, widths, charOfCode);
}

W32API BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW tm) {
  TEXTMETRICA narrow;
  if (!tm || !GetTextMetricsA(hdc, &narrow)) return FALSE;
  std::memcpy(tm, &narrow, offsetof(TEXTMETRICA, tmFirstChar));
  // Codes in UCS-2: the whole plane the widths can be asked for.
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFFFF;
  tm->tmDefaultChar = narrow.tmDefaultChar;
  tm->tmBreakChar = 0x20;
  tm->tmItalic = narrow.tmItalic;
  tm->tmUnderlined = narrow.tmUnderlined;
  tm->tmStruckOut = narrow.tmStruckOut;
  tm->tmPitchAndFamily = narrow.tmPitchAndFamily;
  tm->tmCharSet = narrow.tmCharSet;
  return TRUE;
}

W32API BOOL WINAPI GetCharWidth32W(HDC hdc, UINT first, UINT last, LPINT widths) {
  return charWidths(hdc, first, last, widths, [](UINT code) { return static_cast<char32_t>(code); });
}

W32API BOOL WINAPI GetCharWidthA(HDC hdc, UINT first, UINT last, LPINT widths) {
  return GetCharWidth32A(hdc, first, last, widths);
}

W32API int WINAPI GetTextFaceA(HDC hdc, int c, LPSTR name) {
  GdiLock lock(gdiMutex());
  auto dc = lookupDc(hdc);
  if (!dc) return 0;
  const std::string face = dc->state.font ? faceOf(dc->state.font->logfont) : std::string();
  if (!name) return static_cast<int>(face.size()) + 1;
  if (c <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const size_t n = std::min(face.size(), static_cast<size_t>(c - 1));
  std::memcpy(name, face.data(), n);
  name[n] = '\0';
  return static_cast<int>(n) + 1;
}
