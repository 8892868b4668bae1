// The three zoned conventions: how a digit byte looks and how the last byte
// carries the sign.
#pragma once

#include "w32base/types.h"

namespace zun::decimal {

// The convention's digit byte: zone 0xF (EBCDIC) or 0x3 (ASCII, overpunch)
// and a digit 0-9. A convention above 2 has no digit bytes.
bool isZonedDigit(BYTE byte, DWORD convention);
BYTE zonedDigit(BYTE digit, DWORD convention);

// The last byte of a zoned number, decoded.
struct ZonedSign {
  BYTE digit = 0;
  bool negative = false;
  bool unsignedForm = false;  // the plain digit form, no sign given
  bool signValid = true;      // a zone or character the convention knows
  bool digitValid = true;     // the digit part is 0-9
};

ZonedSign readZonedSign(BYTE byte, DWORD convention);
// The last byte for a digit and sign; unsignedForm writes the plain digit.
// A digit above 9 (a bad nibble carried through) keeps its nibble in the
// low four bits, so that reading the byte back reports it again.
BYTE zonedSignByte(BYTE digit, bool negative, bool unsignedForm, DWORD convention);

}  // namespace zun::decimal
