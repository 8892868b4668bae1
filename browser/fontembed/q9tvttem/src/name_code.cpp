// Face names between a font's UTF-16 name records and the system's
// Shift_JIS text, through the built-in table.
#include <cstring>

#include "tt_analyze.h"

namespace {

// A name is cut as soon as this many bytes are written (a double-byte
// character may take it to 62).
constexpr size_t kNameCutBytes = 61;
constexpr int kNewNameCharacters = 31;

bool isSjisLeadByte(BYTE b) { return (b >= 0x80 && b <= 0x9F) || b >= 0xE0; }

}  // namespace

int unicodeNameToSjis(const BYTE* utf16, size_t size, FontName& name) {
  name.fill(0);
  size_t written = 0;
  for (size_t i = 0; i + 1 < size && written < kNameCutBytes; i += 2) {
    const WCHAR c = static_cast<WCHAR>(utf16[i] << 8 | utf16[i + 1]);
    if (const WORD code = TtemUnicodeToSjis(c)) {
      name[written++] = static_cast<char>(code >> 8);
      name[written++] = static_cast<char>(code & 0xFF);
    } else if (c >= 0x20 && c <= 0x7F) {
      name[written++] = static_cast<char>(c);
    } else if (c >= 0xFF60 && c <= 0xFF9F) {
      name[written++] = static_cast<char>((c & 0xFF) + 0x40);
    } else {
      name.fill(0);
      return TTEM_NAME_NOT_SJIS;
    }
  }
  return 0;
}

int sjisNameToUnicode(LPCSTR sjis, changeFontNameInfo& change) {
  const BYTE* p = reinterpret_cast<const BYTE*>(sjis);
  change.newName = sjis;
  change.sjisLength = 0;
  change.unicodeLength = 0;
  for (int characters = 0; *p && characters < kNewNameCharacters; ++characters) {
    WCHAR c = 0;
    int bytes = 1;
    if (*p >= 0x20 && *p <= 0x7F) {
      c = *p;
    } else if (*p >= 0xA0 && *p <= 0xDF) {
      c = static_cast<WCHAR>(*p + 0xFEC0);
    } else if (isSjisLeadByte(*p) && p[1]) {
      c = TtemSjisToUnicode(static_cast<WORD>(p[0] << 8 | p[1]));
      bytes = 2;
    }
    if (c == 0) return TTEM_NEW_NAME_NOT_SJIS;
    std::memcpy(change.sjisName + change.sjisLength, p, static_cast<size_t>(bytes));
    change.sjisLength += bytes;
    change.unicodeName[change.unicodeLength++] = static_cast<BYTE>(c >> 8);
    change.unicodeName[change.unicodeLength++] = static_cast<BYTE>(c & 0xFF);
    p += bytes;
  }
  return 0;
}
