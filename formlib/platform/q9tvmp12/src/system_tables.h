// The system code (code page 932) as tables for the one-pass converters,
// built on first use from the Windows conversions themselves
// (MultiByteToWideChar and WideCharToMultiByte with no flags, as the
// two-step paths call them), so that a converter reading them writes what
// those calls write.
#pragma once

#include <vector>

#include "q9tvmp12/q9tvmp12.h"

namespace mp12 {

struct SystemDecodeTable {
  // The character of a byte read on its own: a byte that leads no pair, or
  // a lead byte without a second byte after it.
  WORD alone[256] = {};
  BYTE row[256] = {};  // the row of a lead byte in pairs, 0 for other bytes
  // 256 characters a row, by the second byte: one for every second byte
  // (0x40 to 0xFC but 0x7F), 0 elsewhere, where the two bytes are no pair
  // (the lead byte then reads alone, the byte after it on its own).
  std::vector<WORD> pairs;
};

struct SystemEncodeTable {
  // The code of each UTF-16 unit from 0x80 on: below 0x100 one byte, else
  // lead << 8 | second byte; 0 for a unit without a code and for surrogates
  // (both left to the Windows conversion, which substitutes them).
  std::vector<WORD> code;
};

// Null while the conversions fail (nothing is kept; the next call tries again).
const SystemDecodeTable* systemDecodeTable();
const SystemEncodeTable* systemEncodeTable();

}  // namespace mp12
