// Single bytes between EBCDIC and JIS X 0201 (ASCII and half-width kana):
// the kana table for EBCDIC with kana, the lower-case table for the two
// alphabetic forms. A byte without a mapping gives "?" of the target code.
#include <cstdint>

#include "kanji/code_tables.h"
#include "w32base/w32base.h"

namespace {

constexpr BYTE kNoMapping = 0xFF;
constexpr BYTE kAsciiQuestion = 0x3F, kEbcdicQuestion = 0x6F;

// The table selector of a variant: 0 kana, 1 and 2 the alphabetic forms.
int selectorOf(int variant) { return variant == 1 ? 2 : variant == 2 ? 3 : 1; }

BYTE lookUp(const std::uint8_t* table, BYTE byte, BYTE otherwise) {
  const BYTE mapped = table ? table[byte] : kNoMapping;
  return mapped == kNoMapping ? otherwise : mapped;
}

}  // namespace

// Mode 1: the EBCDIC byte as JIS X 0201; other modes answer the byte.
ZUN_EXPORT BYTE ChkEbcd(int mode, BYTE character, int variant) {
  if (mode != 1) return character;
  return lookUp(smdakanji::forwardTable(selectorOf(variant)), character, kAsciiQuestion);
}

ZUN_EXPORT BYTE CnvAscEbk(BYTE character) { return lookUp(smdakanji::reverseTable(1), character, kEbcdicQuestion); }
ZUN_EXPORT BYTE CnvAscEbs(BYTE character) { return lookUp(smdakanji::reverseTable(2), character, kEbcdicQuestion); }
ZUN_EXPORT BYTE CnvAscEba(BYTE character) { return lookUp(smdakanji::reverseTable(3), character, kEbcdicQuestion); }
