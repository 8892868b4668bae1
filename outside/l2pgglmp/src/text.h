// Text of the stream: character codes of a text request in the stream's
// code set, and the installed fonts that serve the faces named in the
// attribute lists.
#pragma once

#include <string>
#include <vector>

#include "pagedraw/pagedraw.h"

namespace l2pg {

struct Character {
  char32_t code;
  bool doubleByte;  // drawn in the double-byte face
};

// The characters of a request's codes: Shift-JIS (code set "2000", single
// bytes and pairs) or UCS-2 low byte first ("4002"); false when a code does
// not convert.
bool decodeText(const unsigned char* codes, size_t count, bool ucs2, std::vector<Character>* out);

// A text in the system code (Shift-JIS) in UTF-8; bytes that do not
// convert are dropped.
std::string systemToUtf8(const std::string& text);
void appendUtf8(std::string* out, char32_t c);

// The font of a face name in the system code ("@" first for a vertical
// face); false when no installed font serves it.
struct FaceChoice {
  pagedraw::FontFile file;
  bool vertical = false;
};
bool chooseFont(const std::string& faceName, FaceChoice* out);

// A character's advance in the font, in 1/1000 em; -1 when the font has
// no glyph for it.
int advanceOf(const pagedraw::FontFile& file, char32_t c);

}  // namespace l2pg
