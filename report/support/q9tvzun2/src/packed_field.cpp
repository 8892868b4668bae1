/*
 * Moves digits between packed bytes and the least-significant-first arrays used for arithmetic.
 * Reading reports bad nibbles but keeps their values, leaving the decision to the caller.
 */
#include "packed_field.h"

namespace zun::decimal {

BYTE packedDigitAt(const BYTE* field, DWORD bytes, int position) {
  // In 12 34 5C, position 0 is the 5 beside the sign; positions 1 and 2 are the 4 and 3 of the
  // middle byte.
  const BYTE byte = field[bytes - 1 - static_cast<DWORD>((position + 1) / 2)];
  return position % 2 == 0 ? static_cast<BYTE>(byte >> 4) : static_cast<BYTE>(byte & 0xF);
}

void setPackedDigitAt(BYTE* field, DWORD bytes, int position, BYTE digit) {
  BYTE& byte = field[bytes - 1 - static_cast<DWORD>((position + 1) / 2)];
  if (position % 2 == 0) {
    byte = static_cast<BYTE>((byte & 0x0F) | (digit << 4));
  } else {
    // The other nibble is kept, so digits can be set in any order without disturbing a neighbour
    // or the sign.
    byte = static_cast<BYTE>((byte & 0xF0) | (digit & 0x0F));
  }
}

PackedValue readPacked(const BYTE* field, DWORD digits) {
  PackedValue value;
  const DWORD bytes = packedBytes(digits);
  Digits& magnitude = value.magnitude;
  magnitude.at[0] = field[bytes - 1] >> 4;
  value.sign = field[bytes - 1] & 0xF;
  int p = 1;
  for (DWORD i = bytes - 1; i-- > 0;) {
    magnitude.at[p++] = field[i] & 0xF;
    magnitude.at[p++] = field[i] >> 4;
  }
  magnitude.count = p;
  bool digitsValid = true;
  for (int i = 0; i < p; ++i) digitsValid &= magnitude.at[i] <= 9;
  value.valid = digitsValid && isSignNibble(value.sign);
  return value;
}

// Digits beyond the field are dropped without a report, so callers that care must test fitsIn
// themselves.
void writePacked(BYTE* field, DWORD digits, const Digits& magnitude, BYTE sign) {
  const DWORD bytes = packedBytes(digits);
  auto digitAt = [&magnitude](int p) { return p < magnitude.count ? magnitude.at[p] : 0; };
  field[bytes - 1] = static_cast<BYTE>((digitAt(0) << 4) | sign);
  int p = 1;
  for (DWORD i = bytes - 1; i-- > 0; p += 2) {
    field[i] = static_cast<BYTE>((digitAt(p + 1) << 4) | (digitAt(p) & 0xF));
  }
}

}  // namespace zun::decimal
