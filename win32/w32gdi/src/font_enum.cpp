// Font enumeration: the faces of the catalogue with the metrics the layer
// gives them at the default height, once a character set they cover.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "font_catalog.h"
#include FT_FONT_FORMATS_H
#include FT_TRUETYPE_TABLES_H

using namespace zun::gdi;

namespace {

// What one callback receives, in its A form.
struct Entry {
  ENUMLOGFONTEXA logfont{};
  NEWTEXTMETRICEXA metric{};
};

// The character sets a face covers: Shift-JIS for a face with kana (which
// also carry Latin letters), ANSI for a face with Latin letters.
std::vector<BYTE> charsetsOf(FT_Face face) {
  std::vector<BYTE> out;
  if (FT_Get_Char_Index(face, U'あ')) out.push_back(SHIFTJIS_CHARSET);
  if (FT_Get_Char_Index(face, U'A')) out.push_back(ANSI_CHARSET);
  return out;
}

void copyName(BYTE* to, size_t size, const std::string& text) {
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(to, text.data(), n);
  to[n] = 0;
}

// The metrics of the face at the default height, through the layer's own
// calls on a memory DC, and the design sizes of its file.
bool entryOf(const KnownFace& known, BYTE charset, Entry& e) {
  const std::string face = cp932Of(known.face);
  LOGFONTA lf{};
  lf.lfCharSet = charset;
  copyName(reinterpret_cast<BYTE*>(lf.lfFaceName), LF_FACESIZE, face);
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = CreateFontIndirectA(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA tm{};
  const bool ok = GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  if (!ok) return false;
  tm.tmCharSet = charset;
  lf.lfHeight = tm.tmHeight;
  lf.lfWidth = tm.tmAveCharWidth;
  lf.lfWeight = tm.tmWeight;
  lf.lfOutPrecision = OUT_STROKE_PRECIS;
  lf.lfClipPrecision = CLIP_STROKE_PRECIS;
  lf.lfQuality = DRAFT_QUALITY;
  // The pitch bits of a LOGFONT are not inverted.
  lf.lfPitchAndFamily = static_cast<BYTE>(((tm.tmPitchAndFamily & TMPF_FIXED_PITCH) ? VARIABLE_PITCH : FIXED_PITCH) |
                                          (tm.tmPitchAndFamily & 0xF0));
  e.logfont.elfLogFont = lf;
  copyName(e.logfont.elfFullName, LF_FULLFACESIZE, face);
  copyName(e.logfont.elfStyle, LF_FACESIZE, "Regular");
  // "日本語" and "欧文" as the Japanese system names the scripts.
  copyName(e.logfont.elfScript, LF_FACESIZE, charset == SHIFTJIS_CHARSET ? "\x93\xfa\x96\x7b\x8c\xea" : "\x89\xa2\x95\xb6");
  static_cast<TEXTMETRICA&>(e.metric.ntmTm) = tm;
  FT_Face f = openedFace(known);
  const TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
  e.metric.ntmTm.ntmFlags = NTM_REGULAR;
  if (std::strcmp(FT_Get_Font_Format(f), "CFF") == 0) e.metric.ntmTm.ntmFlags |= NTM_TT_OPENTYPE;
  e.metric.ntmTm.ntmSizeEM = f->units_per_EM;
  e.metric.ntmTm.ntmCellHeight = os2 ? os2->usWinAscent + os2->usWinDescent : static_cast<UINT>(f->height);
  e.metric.ntmTm.ntmAvgWidth = os2 && os2->xAvgCharWidth > 0 ? static_cast<UINT>(os2->xAvgCharWidth) : f->units_per_EM / 2;
  if (os2) {
    e.metric.ntmFontSig.fsUsb[0] = static_cast<DWORD>(os2->ulUnicodeRange1);
    e.metric.ntmFontSig.fsUsb[1] = static_cast<DWORD>(os2->ulUnicodeRange2);
    e.metric.ntmFontSig.fsUsb[2] = static_cast<DWORD>(os2->ulUnicodeRange3);
    e.metric.ntmFontSig.fsUsb[3] = static_cast<DWORD>(os2->ulUnicodeRange4);
    e.metric.ntmFontSig.fsCsb[0] = static_cast<DWORD>(os2->ulCodePageRange1);
    e.metric.ntmFontSig.fsCsb[1] = static_cast<DWORD>(os2->ulCodePageRange2);
  }
  return true;
}

// The entries of a face, one a character set it covers. Making one
// realises the face on a DC of its own, so they are kept until the
// catalogue changes.
std::vector<Entry> entriesOf(const KnownFace& known) {
  GdiLock lock(gdiMutex());
  static std::map<std::string, std::vector<Entry>> kept;
  static std::uint64_t keptFor = 0;
  const std::uint64_t generation = catalogGeneration();
  if (generation != keptFor) {
    kept.clear();
    keptFor = generation;
  }
  if (auto it = kept.find(known.face); it != kept.end()) return it->second;
  std::vector<Entry> entries;
  FT_Face ft = openedFace(known);
  for (BYTE cs : ft ? charsetsOf(ft) : std::vector<BYTE>{}) {
    Entry e;
    if (entryOf(known, cs, e)) entries.push_back(e);
  }
  if (catalogGeneration() == generation) kept.emplace(known.face, entries);
  return entries;
}

// Calls each(entry) for the faces asked for (face empty: all) in the
// character set asked for (DEFAULT_CHARSET: every one the face covers;
// onePerFace: only the first), until each answers 0.
template <class F>
int enumerate(const std::string& faceCp932, BYTE charset, bool onePerFace, F&& each) {
  const std::string wanted = utf8OfCp932(faceCp932);
  int answer = 1;
  for (const KnownFace& known : enumerableFaces()) {
    if (!wanted.empty() && strcasecmp(wanted.c_str(), known.face.c_str()) != 0) continue;
    for (Entry e : entriesOf(known)) {
      if (charset != DEFAULT_CHARSET && e.logfont.elfLogFont.lfCharSet != charset) continue;
      answer = each(e);
      if (answer == 0) return 0;
      if (onePerFace) break;
    }
  }
  return answer;
}

void widen(const char* narrow, WCHAR* wide, int size) {
  const int n = MultiByteToWideChar(932, 0, narrow, -1, wide, size);
  wide[n > 0 ? std::min(n, size - 1) : 0] = 0;
}

}  // namespace

W32API int WINAPI EnumFontFamiliesExA(HDC hdc, LPLOGFONTA lf, FONTENUMPROCA proc, LPARAM lParam, DWORD) {
  if (!hdc || !lf || !proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string face(lf->lfFaceName, strnlen(lf->lfFaceName, LF_FACESIZE));
  return enumerate(face, lf->lfCharSet, false, [&](Entry& e) {
    return proc(&e.logfont.elfLogFont, &e.metric.ntmTm, TRUETYPE_FONTTYPE, lParam);
  });
}

W32API int WINAPI EnumFontFamiliesExW(HDC hdc, LPLOGFONTW lf, FONTENUMPROCW proc, LPARAM lParam, DWORD) {
  if (!hdc || !lf || !proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int n = 0;
  while (n < LF_FACESIZE && lf->lfFaceName[n]) ++n;
  char face[LF_FACESIZE * 2] = {};
  WideCharToMultiByte(932, 0, lf->lfFaceName, n, face, sizeof(face) - 1, nullptr, nullptr);
  return enumerate(face, lf->lfCharSet, false, [&](Entry& e) {
    ENUMLOGFONTEXW w{};
    std::memcpy(&w.elfLogFont, &e.logfont.elfLogFont, offsetof(LOGFONTA, lfFaceName));
    widen(e.logfont.elfLogFont.lfFaceName, w.elfLogFont.lfFaceName, LF_FACESIZE);
    widen(reinterpret_cast<char*>(e.logfont.elfFullName), w.elfFullName, LF_FULLFACESIZE);
    widen(reinterpret_cast<char*>(e.logfont.elfStyle), w.elfStyle, LF_FACESIZE);
    widen(reinterpret_cast<char*>(e.logfont.elfScript), w.elfScript, LF_FACESIZE);
    NEWTEXTMETRICEXW m{};
    const TEXTMETRICA& a = e.metric.ntmTm;
    std::memcpy(&m.ntmTm, &a, offsetof(TEXTMETRICA, tmFirstChar));
    m.ntmTm.tmFirstChar = 0x20;
    m.ntmTm.tmLastChar = 0xFFFF;
    m.ntmTm.tmDefaultChar = a.tmDefaultChar;
    m.ntmTm.tmBreakChar = a.tmBreakChar;
    m.ntmTm.tmItalic = a.tmItalic;
    m.ntmTm.tmUnderlined = a.tmUnderlined;
    m.ntmTm.tmStruckOut = a.tmStruckOut;
    m.ntmTm.tmPitchAndFamily = a.tmPitchAndFamily;
    m.ntmTm.tmCharSet = a.tmCharSet;
    m.ntmTm.ntmFlags = e.metric.ntmTm.ntmFlags;
    m.ntmTm.ntmSizeEM = e.metric.ntmTm.ntmSizeEM;
    m.ntmTm.ntmCellHeight = e.metric.ntmTm.ntmCellHeight;
    m.ntmTm.ntmAvgWidth = e.metric.ntmTm.ntmAvgWidth;
    m.ntmFontSig = e.metric.ntmFontSig;
    return proc(&w.elfLogFont, &m.ntmTm, TRUETYPE_FONTTYPE, lParam);
  });
}

W32API int WINAPI EnumFontFamiliesA(HDC hdc, LPCSTR face, FONTENUMPROCA proc, LPARAM lParam) {
  if (!hdc || !proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return enumerate(face ? face : "", DEFAULT_CHARSET, true, [&](Entry& e) {
    return proc(&e.logfont.elfLogFont, &e.metric.ntmTm, TRUETYPE_FONTTYPE, lParam);
  });
}

W32API int WINAPI EnumFontsA(HDC hdc, LPCSTR face, FONTENUMPROCA proc, LPARAM lParam) {
  return EnumFontFamiliesA(hdc, face, proc, lParam);
}
