// Finding font files through fontconfig and measuring them with FreeType.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <sys/stat.h>

#include <cmath>
#include <mutex>

#include "pagedraw/pagedraw.h"

namespace pagedraw {
namespace {

// Looks fonts up and measures them in two separate steps. resolveFont turns a file path or a
// fontconfig pattern into a FontFile, and measureFont opens that file with FreeType to fill the
// metrics and code widths. The one mutex returned here is held for the whole fontconfig part of
// resolveFont; measureFont shares nothing and takes no lock. Both report failure by false and
// leave their outputs as they were.
std::mutex& fontconfigLock() {
  static std::mutex lock;
  return lock;
}

bool isFile(const std::string& path) {
  struct stat s {};
  return stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

// fontconfig answers its best match for any family; a match counts only
// when the family asked for is among the matched font's families.
bool familyMatches(FcPattern* asked, FcPattern* found) {
  // A pattern that names no family leaves nothing to compare, so the match is accepted.
  FcChar8* want = nullptr;
  if (FcPatternGetString(asked, FC_FAMILY, 0, &want) != FcResultMatch) return true;
  FcChar8* have = nullptr;
  for (int i = 0; FcPatternGetString(found, FC_FAMILY, i, &have) == FcResultMatch; ++i) {
    if (FcStrCmpIgnoreCase(want, have) == 0) return true;
  }
  return false;
}

// Font units to thousandths of the em, rounded to nearest: 1229 of 2048 gives 600, and a descender
// of -434 gives -212.
int toThousand(long value, int unitsPerEm) {
  return static_cast<int>(std::lround(static_cast<double>(value) * 1000.0 / unitsPerEm));
}

}  // namespace

// An existing regular file wins over a pattern of the same text and needs no lock.
bool resolveFont(const std::string& fileOrPattern, FontFile* out) {
  if (fileOrPattern.empty()) return false;
  if (isFile(fileOrPattern)) {
    *out = FontFile{fileOrPattern, 0};
    return true;
  }
  std::lock_guard<std::mutex> hold(fontconfigLock());
  FcPattern* asked = FcNameParse(reinterpret_cast<const FcChar8*>(fileOrPattern.c_str()));
  if (!asked) return false;
  FcConfigSubstitute(nullptr, asked, FcMatchPattern);
  FcDefaultSubstitute(asked);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(nullptr, asked, &result);
  bool ok = false;
  if (found && familyMatches(asked, found)) {
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) {
      // The index picks a face inside a collection; it stays 0 when the pattern carries none.
      FcPatternGetInteger(found, FC_INDEX, 0, &index);
      *out = FontFile{reinterpret_cast<const char*>(file), index};
      ok = true;
    }
  }
  // The family and file strings belong to the patterns, so these are destroyed only after the last
  // use.
  if (found) FcPatternDestroy(found);
  FcPatternDestroy(asked);
  return ok;
}

bool measureFont(const FontFile& file, FontMetrics* metrics, std::vector<CodeWidth>* widths) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return false;
  FT_Face face = nullptr;
  // A face without an em size, such as a pure bitmap font, is refused, since toThousand divides by
  // it.
  bool ok = FT_New_Face(library, file.path.c_str(), file.index, &face) == 0 && face->units_per_EM > 0;
  if (ok) {
    const int em = face->units_per_EM;
    metrics->ascent = toThousand(face->ascender, em);
    metrics->descent = toThousand(face->descender, em);
    widths->clear();
    FT_UInt glyph = 0;
    for (FT_ULong code = FT_Get_First_Char(face, &glyph); glyph != 0; code = FT_Get_Next_Char(face, code, &glyph)) {
      // FreeType gives the codes in ascending order, so the first one above 0xFFFF ends the walk.
      if (code > 0xFFFF) break;
      // Unscaled loading leaves the advance in font units, as toThousand expects; a glyph that
      // fails to load gets no entry.
      if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) != 0) continue;
      widths->push_back({static_cast<char32_t>(code), toThousand(face->glyph->advance.x, em)});
    }
    metrics->defaultWidth = toThousand(face->max_advance_width, em);
  }
  if (face) FT_Done_Face(face);
  FT_Done_FreeType(library);
  return ok;
}

}  // namespace pagedraw
