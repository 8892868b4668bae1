// The binary window definition of an open turned into window-information
// text: items of a type byte, a 16-bit length that counts its own two
// bytes, and the value, after a 16-bit total length that counts itself.
#include <cstdio>
#include <cstring>
#include <string>

#include "display_api.h"

namespace {

WORD littleWord(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
SHORT bigWord(const BYTE* p) { return static_cast<SHORT>((p[0] << 8) | p[1]); }

// Five characters, right-aligned and space-filled; the digits come from the
// right until the value is 0, at most five.
std::string number(SHORT value) {
  char field[6] = "     ";
  const bool negative = value < 0;
  int v = negative ? -static_cast<int>(value) : value;
  int at = 4;
  do {
    field[at--] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0 && at >= 0);
  if (negative && at >= 0) field[at] = '-';
  return field;
}

void line(std::string& text, const char* keyword, const std::string& value) {
  text += keyword;
  text += ' ';
  text += value;
  text += "\r\n";
}

void pair(std::string& text, const char* first, const char* second, const BYTE* value, WORD size) {
  if (size < 4) return;
  line(text, first, number(bigWord(value)));
  line(text, second, number(bigWord(value + 2)));
}

void windowBars(std::string& text, BYTE kind) {
  static const char* const kRows[4] = {"YYYY", "YNNY", "NNNY", "NNNN"};
  const char* row = kind < 4 ? kRows[kind] : kRows[0];
  static const char* const kWords[4] = {"TTLBAR", "VSCRLBAR", "HSCRLBAR", "SIZEB"};
  for (int i = 0; i < 4; ++i) line(text, kWords[i], std::string(1, row[i]));
}

void item(std::string& text, BYTE type, const BYTE* value, WORD size) {
  switch (type) {
    case 3: {
      const size_t n = size < MD_WINFO_TITLE_CHARS ? size : MD_WINFO_TITLE_CHARS;
      line(text, "TITLE", "\"" + std::string(reinterpret_cast<const char*>(value), n) + "\"");
      break;
    }
    case 4:
      pair(text, "WINPOSX", "WINPOSY", value, size);
      break;
    case 5:
      pair(text, "WINSIZEX", "WINSIZEY", value, size);
      break;
    case 30:
      pair(text, "WINPOSCX", "WINPOSCY", value, size);
      break;
    case 31:
      pair(text, "WINSIZECX", "WINSIZECY", value, size);
      break;
    case 6:
      if (size >= 1) line(text, "WINOPEN", std::string(1, value[0] == 1 ? 'M' : value[0] == 2 ? 'H' : 'N'));
      break;
    case 7:
      if (size >= 1) windowBars(text, value[0]);
      break;
    case 12:
      if (size >= 1) line(text, "WINBC", std::string(1, value[0] <= 8 ? "SAGRYBTPW"[value[0]] : 'S'));
      break;
    default:
      break;
  }
}

bool known(BYTE type) {
  return type == 3 || type == 4 || type == 5 || type == 6 || type == 7 || type == 12 || type == 30 || type == 31;
}

}  // namespace

DWORD MdfConvertWindowDef(const BYTE* definition, char* out) {
  if (!definition) return 0;
  const WORD total = littleWord(definition);
  std::string text;
  bool seen[256] = {};
  // An item that runs past the definition's total length ends the
  // conversion.
  for (DWORD at = 2; at + 3 <= total;) {
    const BYTE type = definition[at];
    const WORD length = littleWord(definition + at + 1);
    if (length < 2 || at + 1 + length > total) break;
    if (known(type) && !seen[type]) {
      seen[type] = true;
      item(text, type, definition + at + 3, static_cast<WORD>(length - 2));
    }
    at += 1 + length;
  }
  if (text.empty()) return 0;
  text += '\x1A';
  // Every item is bounded (the title at 128 characters), so the text
  // always fits.
  static_assert(2 + 128 + 9 + 4 * 16 + 4 * 12 + 11 + 4 * 12 + 10 < MD_WINDOW_DEF_TEXT);
  std::memcpy(out, text.data(), text.size());
  return static_cast<DWORD>(text.size());
}
