// Windows' code page 932 as tables: glibc's CP932 conversion with the
// differences that Windows has on top of it. Not part of the public header.
#pragma once

#include <cstdint>

namespace zun::cp932 {

// What an unassigned double-byte code or a stray lead byte decodes to.
constexpr char16_t kUnicodeDefault = 0x30FB;

struct Table {
  // False when the C library offers no CP932 conversion to build from; code
  // page 932 is then not available.
  bool available = false;
  // The character of each single byte; lead bytes hold 0.
  char16_t single[256] = {};
  // The character of each double-byte code (lead << 8 | trail); 0 for an
  // unassigned code.
  char16_t pair[0x10000] = {};
  // The code of each UTF-16 unit: below 0x100 a single byte, else a
  // double-byte code; 0 when the character has none (except U+0000 itself).
  std::uint16_t encode[0x10000] = {};
};

// The table, built on first use (thread-safe).
const Table& table();

// Second bytes of a double-byte character.
constexpr bool isTrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// True for a character that encodes to a code that decodes to another
// character (Windows' best fit, e.g. U+00A5 YEN SIGN to 0x5C).
bool isBestFit(char16_t c);

}  // namespace zun::cp932
