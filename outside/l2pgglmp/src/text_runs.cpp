// Text runs: the attribute list's state and the request's characters drawn
// at the baseline point, one pitch apart when the list gives a pitch, in
// the single-byte face or the double-byte face by character. Cells stay
// fixed whatever the font's advance: the spacing of each piece makes up
// the difference.
#include <cstring>

#include "pages.h"
#include "text.h"

namespace l2pg {
namespace {

WORD word(const BYTE* v, size_t at) { return WORD(v[at] | v[at + 1] << 8); }

// How many 16-bit values follow each code; code 15's two addresses count
// as their bytes.
int valueCount(WORD code) {
  switch (code) {
    case QK_TEXT_SIZE:
    case QK_TEXT_PERCENT:
    case QK_TEXT_PITCH:
      return 2;
    case QK_TEXT_RGB:
      return 3;
    case QK_TEXT_FACES:
      return int(2 * sizeof(const char*) / 2);
    case QK_TEXT_FORM:
    case QK_TEXT_SHAPE:
    case QK_TEXT_COLOUR:
    case QK_TEXT_BOLD:
    case QK_TEXT_ITALIC:
    case QK_TEXT_VERTICAL:
      return 1;
    default:
      return -1;
  }
}

std::string faceName(const BYTE* address) {
  const char* name = nullptr;
  std::memcpy(&name, address, sizeof name);
  return name ? std::string(name, strnlen(name, 64)) : std::string();
}

// The palette entry that a library colour number stands for.
int paletteIndex(int colour) {
  static constexpr int kIndex[8] = {0, 2, 4, 3, 15, 1, 6, 5};
  return colour >= 0 && colour < 8 ? kIndex[colour] : 0;
}

}  // namespace

bool readTextAttributes(const BYTE* list, Stream* s) {
  const WORD total = word(list, 0), count = word(list, 2);
  TextState t;
  size_t at = 4;
  for (WORD i = 0; i < count; ++i) {
    if (at + 2 > total) return false;
    const WORD code = word(list, at);
    const int values = valueCount(code);
    if (values < 0 || at + 2 + size_t(values) * 2 > total) return false;
    const BYTE* v = list + at + 2;
    switch (code) {
      case QK_TEXT_SIZE:
        t.size = word(v, 0) == 4 ? word(v, 2) / 5.0 : word(v, 2);
        break;
      case QK_TEXT_FACES:
        t.faces[0] = faceName(v);
        t.faces[1] = faceName(v + sizeof(const char*));
        break;
      case QK_TEXT_FORM:
        t.form = word(v, 0);
        break;
      case QK_TEXT_SHAPE:
        t.shape = word(v, 0);
        break;
      case QK_TEXT_PERCENT:
        if (word(v, 0) && word(v, 2)) t.percent[0] = word(v, 0), t.percent[1] = word(v, 2);
        break;
      case QK_TEXT_PITCH:
        t.pitch = word(v, 0) == 4 ? word(v, 2) / 5.0 : word(v, 2);
        break;
      case QK_TEXT_COLOUR:
        t.colour = word(v, 0);
        break;
      case QK_TEXT_RGB:
        for (int c = 0; c < 3; ++c) t.rgb[c] = word(v, 2 * c);
        break;
      case QK_TEXT_BOLD:
        t.bold = word(v, 0) != 0;
        break;
      case QK_TEXT_ITALIC:
        t.italic = word(v, 0) != 0;
        break;
      case QK_TEXT_VERTICAL:
        t.vertical = word(v, 0) != 0;
        break;
    }
    at += 2 + size_t(values) * 2;
  }
  s->text = t;
  return true;
}

LONG drawTextRequest(Stream* s, const BYTE* request) {
  QkTextRequest head;
  std::memcpy(&head, request, offsetof(QkTextRequest, codes));
  if (head.count > QK_TEXT_MAX_BYTES) return QK_ERROR_BAD_CALL;
  std::vector<Character> characters;
  if (!decodeText(request + offsetof(QkTextRequest, codes), head.count, s->ucs2, &characters)) return QK_ERROR_TEXT;
  const TextState& t = s->text;
  // The cell: size and widening from the form, shape and percent codes.
  double size = t.size / 20, widen = 100, rise = 0;
  if (t.form == 5) widen = 200;
  if (t.form == 6) size *= 2, widen = 50;
  if (t.form == 2) size *= 2;
  if (t.shape == 1) widen /= 2;
  if (t.shape == 2 || t.shape == 3) {
    rise = t.shape == 2 ? size * 0.2 : -size * 0.4;  // page units run down
    size *= 0.6;
  }
  if (t.percent[0] != 100 || t.percent[1] != 100) {
    widen *= t.percent[0] / t.percent[1];
    size *= t.percent[1] / 100;
  }
  pagedraw::TextStyle style;
  style.size = size;
  style.horizontalScale = widen;
  const int palette = paletteIndex(t.colour);
  for (int c = 0; c < 3; ++c) style.rgb[c] = (t.colour == 8 ? t.rgb[c] : s->colours[palette][c]) / 255.0;
  int faces[2] = {-1, -1};
  FaceChoice choices[2];
  for (int kind = 0; kind < 2; ++kind) {
    if (!chooseFont(t.faces[kind], &choices[kind])) return QK_ERROR_FONT;
    faces[kind] = s->document->face(choices[kind].file, {t.bold, t.italic, choices[kind].vertical || t.vertical});
    if (faces[kind] < 0) return QK_ERROR_FONT;
  }
  // Without a pitch a character takes its cell: a full em, half for a
  // single-byte character.
  auto stepOf = [&](bool doubleByte) {
    return t.pitch > 0 ? t.pitch : size * 20 * (t.vertical ? 1 : widen / 100) * (doubleByte ? 1 : 0.5);
  };
  double x = head.x, y = head.y + rise * 20;
  for (size_t i = 0; i < characters.size();) {
    // Characters of one face and one advance go in one call, spaced to
    // their cells; vertical runs go one character at a time.
    const bool doubleByte = characters[i].doubleByte;
    const int advance = advanceOf(choices[doubleByte].file, characters[i].code);
    size_t j = i + 1;
    while (!t.vertical && advance >= 0 && j < characters.size() && characters[j].doubleByte == doubleByte &&
           advanceOf(choices[doubleByte].file, characters[j].code) == advance)
      ++j;
    const double step = stepOf(doubleByte);
    pagedraw::TextStyle piece = style;
    if (advance >= 0) piece.spacing = step / 20 / (widen / 100) - advance * size / 1000;
    std::string utf8;
    for (size_t k = i; k < j; ++k) appendUtf8(&utf8, characters[k].code);
    if (!s->document->drawText(faces[doubleByte], piece, s->drawX(x), s->drawY(y), utf8)) return QK_ERROR_NO_MEMORY;
    (t.vertical ? y : x) += step * double(j - i);
    i = j;
  }
  return 0;
}

}  // namespace l2pg
