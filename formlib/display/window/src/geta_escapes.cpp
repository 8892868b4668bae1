// The geta-mark escapes through which the maker's input method passes
// characters outside the display code: the geta mark 0x81 0xAC, the code's
// four upper-case hexadecimal digits, and a check digit (the sum of the
// decimal digits among the four, modulo 10).
#include "window_layer.h"

namespace {

constexpr BYTE kGetaFirst = 0x81;
constexpr BYTE kGetaSecond = 0xAC;
constexpr LONG kEscapeBytes = 7;
constexpr char kHexDigits[] = "0123456789ABCDEF";

int hexValue(BYTE c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

BYTE checkDigit(const BYTE digits[4]) {
  int sum = 0;
  for (int i = 0; i < 4; ++i)
    if (digits[i] <= '9') sum += digits[i] - '0';
  return static_cast<BYTE>('0' + sum % 10);
}

// The code of the escape at text, or -1 when it is none.
int escapeCode(const BYTE* text) {
  if (text[0] != kGetaFirst || text[1] != kGetaSecond) return -1;
  int code = 0;
  for (int i = 0; i < 4; ++i) {
    const int value = hexValue(text[2 + i]);
    if (value < 0) return -1;
    code = code << 4 | value;
  }
  return text[6] == checkDigit(text + 2) ? code : -1;
}

}  // namespace

LONG MdwEncodeGetaEscape(WORD pair, BYTE* output) {
  output[0] = kGetaFirst;
  output[1] = kGetaSecond;
  for (int i = 0; i < 4; ++i) output[2 + i] = static_cast<BYTE>(kHexDigits[(pair >> (12 - 4 * i)) & 0x0F]);
  output[6] = checkDigit(output + 2);
  return kEscapeBytes;
}

// The text ends in a zero, which no escape holds, so the check of each byte
// stops at the end before reading past it.
LONG MdwDecodeGetaEscapes(const BYTE* text, BYTE* output) {
  LONG consumed = 0;
  for (;;) {
    const BYTE* at = text + consumed;
    bool complete = true;
    for (LONG i = 0; i < kEscapeBytes; ++i)
      if (!at[i]) {
        complete = false;
        break;
      }
    if (!complete) return consumed;
    const int code = escapeCode(at);
    if (code < 0) return consumed;
    *output++ = static_cast<BYTE>(code >> 8);
    *output++ = static_cast<BYTE>(code & 0xFF);
    consumed += kEscapeBytes;
  }
}

int MdwIsToggleKey(UINT key) {
  switch (key) {
    case 20:
    case 21:
    case 25:
    case 144:
    case 145:
    case 245:
    case 246:
      return 1;
    default:
      return 0;
  }
}
