// Any bytes as face alias rows and a font file: the lines up to a line
// "--" are rows "face=family;fixed;roman..." of the alias setting, the rest
// is a font file added for this process. The faces are then listed, and
// each alias face and each face the file added draws and measures text on
// a small memory DC (the system's own faces, the same for every input,
// are drawn once, by the first input).
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "w32base/w32base.h"
#include "w32gdi/w32gdi.h"

namespace {

constexpr char kAliasKey[] = "SOFTWARE\\ZUN\\Fonts\\Aliases";

// The alias rows into the setting, unless they are the previous input's
// (then the setting holds them already); the faces they name either way.
void setAliases(const std::string& rows, std::vector<std::string>& faces) {
  static std::string previous;
  static bool written = false;
  const bool unchanged = written && rows == previous;
  HKEY key = nullptr;
  if (!unchanged) {
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kAliasKey);
    if (RegCreateKeyA(HKEY_LOCAL_MACHINE, kAliasKey, &key) != ERROR_SUCCESS) return;
    previous = rows;
    written = true;
  }
  for (size_t at = 0; at < rows.size();) {
    size_t end = rows.find('\n', at);
    if (end == std::string::npos) end = rows.size();
    const std::string line = rows.substr(at, end - at);
    const size_t eq = line.find('=');
    if (eq != std::string::npos && line.find('\0') == std::string::npos) {
      const std::string face = line.substr(0, eq), family = line.substr(eq + 1);
      if (key)
        RegSetValueExA(key, face.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(family.c_str()),
                       static_cast<DWORD>(family.size() + 1));
      faces.push_back(face);
    }
    at = end + 1;
  }
  if (!key) return;
  RegCloseKey(key);
  ZunTestReloadFontSettings();
}

int CALLBACK listFace(const LOGFONTA* lf, const TEXTMETRICA*, DWORD, LPARAM param) {
  auto* faces = reinterpret_cast<std::set<std::string>*>(param);
  faces->emplace(lf->lfFaceName, strnlen(lf->lfFaceName, LF_FACESIZE));
  return 1;
}

std::set<std::string> listedFaces(HDC dc) {
  LOGFONTA all{};
  all.lfCharSet = DEFAULT_CHARSET;
  std::set<std::string> faces;
  EnumFontFamiliesExA(dc, &all, listFace, reinterpret_cast<LPARAM>(&faces), 0);
  return faces;
}

void drawWith(HDC dc, const std::string& face, int height) {
  LOGFONTA lf{};
  lf.lfHeight = height;
  lf.lfCharSet = SHIFTJIS_CHARSET;
  std::strncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  HFONT font = CreateFontIndirectA(&lf);
  if (!font) return;
  HGDIOBJ old = SelectObject(dc, font);
  const char text[] = "Ag\x93\xfa\x96\x7b\x8c\xea 1";
  TextOutA(dc, 2, 2, text, sizeof text - 1);
  SIZE extent;
  GetTextExtentPoint32A(dc, text, sizeof text - 1, &extent);
  TEXTMETRICA tm;
  GetTextMetricsA(dc, &tm);
  char name[LF_FACESIZE];
  GetTextFaceA(dc, sizeof name, name);
  SelectObject(dc, old);
  DeleteObject(font);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The faces before any input's aliases and font: drawn by the first
  // input only.
  static const std::set<std::string> systemFaces = [] {
    HDC probe = CreateCompatibleDC(nullptr);
    std::set<std::string> faces = listedFaces(probe);
    DeleteDC(probe);
    return faces;
  }();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find("\n--\n");
  std::vector<std::string> faces;
  setAliases(input.substr(0, split), faces);
  const std::string file = zun_fuzz::home() + "/fuzz-font.ttf";
  const std::string fontBytes = split == std::string::npos ? std::string() : input.substr(split + 4);
  zun_fuzz::replaceFile(file, fontBytes.data(), fontBytes.size());
  const std::string name = "Z:" + file;
  const int added = AddFontResourceExA(name.c_str(), FR_PRIVATE, nullptr);

  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(dc, 64, 48);
  HGDIOBJ old = SelectObject(dc, bm);
  static bool systemDrawn = false;
  const std::set<std::string> listed = listedFaces(dc);
  for (const std::string& face : listed) {
    if (faces.size() >= 16) break;
    if (!systemFaces.count(face) || !systemDrawn) faces.push_back(face);
  }
  systemDrawn = true;
  for (const std::string& face : faces) {
    drawWith(dc, face, -12);
    drawWith(dc, "@" + face, 20);
  }
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
  if (added) RemoveFontResourceExA(name.c_str(), FR_PRIVATE, nullptr);
  return 0;
}

// Debian's fontconfig loses two small blocks while it parses its own
// configuration files at FcInit; everything else is still checked.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
