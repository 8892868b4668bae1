// The double-width tables of the module context: one bit per UCS-2 code
// point, most significant bit first, a set bit meaning double width.
#pragma once

#include "q9tvmp12/q9tvmp12.h"

namespace mp12 {

constexpr DWORD kWidthTableBytes = 8192;

// The two built-in tables: 1, the Japanese fonts' repertoire; 2, East Asian
// Width W, F and A with the ideographs, Hangul and private use.
const BYTE* defaultWidthTable1();
const BYTE* defaultWidthTable2();

inline bool tableBit(const BYTE* table, unsigned codePoint) {
  return (table[(codePoint & 0xFFFF) / 8] & (0x80 >> (codePoint % 8))) != 0;
}

// At module open: the common table starts as table 1 and is current.
void installWidthTables(EXMPTBL* context);

// Double width by the context's current table; up to 0x7F never.
bool isDoubleWidth(EXMPTBL* context, unsigned codePoint);

// Applies the registered width information table's entry for the face (or
// its common entry) to the current table.
void applyWidthInformation(EXMPTBL* context, LPCSTR faceName);

}  // namespace mp12
