// One character of Shift-JIS, EUC or UTF-8, measured by its lead byte alone
// (trail bytes are not checked).
#include <cstring>

#include "q9tvchcv/char_conv.h"

namespace {

// 0 for a byte that starts no character.
int sjisLength(unsigned char lead) { return lead < 0x80 || (lead >= 0xA0 && lead <= 0xDF) ? 1 : 2; }

int eucLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  return lead == 0x8F ? 3 : 2;
}

int utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xC0) return 0;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF8) return 4;
  if (lead < 0xFC) return 5;
  if (lead < 0xFE) return 6;
  return 0;
}

int copyOne(int length, char* destination, const char* source, int room) {
  if (length == 0 || room < length) return 0;
  std::memcpy(destination, source, static_cast<size_t>(length));
  return length;
}

// A zero byte inside a character ends the text there: skipping never steps
// over the terminator of a text cut in the middle of a character.
const char* skipOne(int length, const char* text) {
  if (*text == '\0') return text;
  for (int i = 1; i < length; ++i) {
    if (text[i] == '\0') return text + i;
  }
  return text + length;
}

unsigned char lead(const char* text) { return static_cast<unsigned char>(*text); }

}  // namespace

ZUN_EXPORT int _CopyChar1Sjis(char* destination, const char* source, int room) {
  return copyOne(sjisLength(lead(source)), destination, source, room);
}

ZUN_EXPORT int _CopyChar1Euc(char* destination, const char* source, int room) {
  return copyOne(eucLength(lead(source)), destination, source, room);
}

ZUN_EXPORT int _CopyChar1Utf8(char* destination, const char* source, int room) {
  return copyOne(utf8Length(lead(source)), destination, source, room);
}

ZUN_EXPORT const char* _SkipChar1Sjis(const char* text) { return skipOne(sjisLength(lead(text)), text); }

ZUN_EXPORT const char* _SkipChar1Euc(const char* text) { return skipOne(eucLength(lead(text)), text); }

ZUN_EXPORT const char* _SkipChar1Utf8(const char* text) {
  int length = utf8Length(lead(text));
  return length == 0 ? text : skipOne(length, text);
}
