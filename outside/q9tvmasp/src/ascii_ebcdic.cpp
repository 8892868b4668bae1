// The ASCII/EBCDIC library: single bytes between EBCDIC and JIS X 0201
// through the EBCDIC tables of a variant (0 kana, 1 and 2 lower case).
#include "kanji/code_tables.h"
#include "w32base/w32base.h"

namespace {

constexpr std::uint8_t kNoMapping = 0xFF;
// ChkEbcd mode 0's answer for a byte its table does not map.
constexpr int kUnmapped = 0x60;
constexpr int kClassControl = 0;
constexpr int kClassGraphic = 1;
constexpr int kUnmappedByte = 0x20;

int selectorOf(int table) { return table >= 0 && table <= 2 ? table + 1 : 0; }

int toEbcdic(int selector, int byte) {
  const std::uint8_t* table = smdakanji::reverseTable(selector);
  if (!table || byte < 0 || byte > 0xFF) return 0;
  return table[byte] == kNoMapping ? 0 : table[byte];
}

}  // namespace

extern "C" {

// Mode 0: the class of an EBCDIC byte (0 control, 1 graphic), or 0x60 when
// the variant's table does not map it. Mode 1: the byte in JIS X 0201, or a
// space when it has no mapping.
ZUN_EXPORT int ChkEbcd(int mode, int byte, int table) {
  const std::uint8_t* forward = smdakanji::forwardTable(selectorOf(table));
  const bool mapped = forward && byte >= 0 && byte <= 0xFF && forward[byte] != kNoMapping;
  if (mode == 0) {
    if (!mapped) return kUnmapped;
    const int jis = forward[byte];
    return jis < 0x20 || jis == 0x7F ? kClassControl : kClassGraphic;
  }
  return mapped ? forward[byte] : kUnmappedByte;
}

// A JIS X 0201 byte in EBCDIC of the kana, lower-case and alphabetic
// variants; 0 when the table has no EBCDIC byte for it.
ZUN_EXPORT int CnvAscEbk(int byte) { return toEbcdic(1, byte); }
ZUN_EXPORT int CnvAscEbs(int byte) { return toEbcdic(2, byte); }
ZUN_EXPORT int CnvAscEba(int byte) { return toEbcdic(3, byte); }
}
