// The fonts the drawing layer knows by face name: the alias table (a
// registry setting with built-in defaults, published under the Windows
// fonts keys), fonts added from files, and the EUDC fonts linked to faces.
// Face names here are UTF-8.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <string>
#include <vector>

#include "gdi_internal.h"

namespace zun::gdi {

struct AliasRow {
  std::string face;
  std::string family;  // a fontconfig family
  bool fixedPitch = false;
  BYTE familyBits = FF_DONTCARE;
};

// The rows of HKLM\SOFTWARE\ZUN\Fonts\Aliases, then the built-in rows of
// the faces the setting does not name. The first call publishes the table under the fonts
// keys.
const std::vector<AliasRow>& aliasTable();

// The FreeType face of the file fontconfig picks for a family (Linux path).
FT_Face faceOfFamily(const std::string& family);
// The face of a font added with AddFontResource... under that name.
FT_Face addedFace(const std::string& face);
// The EUDC font linked to a face (its name without "@"), else the system
// default link; null when none or when EUDC is disabled.
FT_Face eudcFace(const std::string& face);
// The first code and last code of the EUDC area (U+E000 .. U+E757).
constexpr char32_t kEudcFirst = 0xE000, kEudcLast = 0xE757;

// The faces font enumeration lists, in order, with their face: opened, or
// (the system's families) the file and index to open it from.
struct KnownFace {
  std::string face;
  FT_Face ft = nullptr;
  std::string path;
  int index = 0;
};
// The FreeType face of a listed face, opened on first use; null when its
// file does not open.
FT_Face openedFace(const KnownFace& known);
std::vector<KnownFace> enumerableFaces();
// A number that moves on whenever the faces enumerableFaces lists may have
// changed, in this process or (through the registry) another.
std::uint64_t catalogGeneration();
// The same, moving on also when what realising a font looks up besides the
// faces changes: the EUDC links (the user's keys) and EnableEUDC.
std::uint64_t fontSettingsGeneration();

// UTF-8 to CP932 and back.
std::string cp932Of(const std::string& utf8);
std::string utf8OfCp932(const std::string& cp932);

}  // namespace zun::gdi
