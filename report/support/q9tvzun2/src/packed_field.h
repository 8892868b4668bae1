// Packed decimal fields: n digits in n / 2 + 1 bytes, two digits a byte,
// high nibble first, the sign in the low nibble of the last byte. For an even
// n the first nibble is a pad digit.
#pragma once

#include <cstdint>

#include "digits.h"
#include "w32base/types.h"

namespace zun::decimal {

inline constexpr BYTE kPlusSign = 0xC;
inline constexpr BYTE kMinusSign = 0xD;
inline constexpr BYTE kUnsignedSign = 0xF;

constexpr DWORD packedBytes(DWORD digits) { return digits / 2 + 1; }
// The digit nibbles a field holds, the pad nibble of an even length included.
constexpr int packedNibbles(DWORD digits) { return static_cast<int>(2 * packedBytes(digits) - 1); }

constexpr bool isSignNibble(BYTE nibble) { return nibble >= 0xA; }
constexpr bool isMinusSign(BYTE nibble) { return nibble == 0xB || nibble == 0xD; }

// The digit nibble at position p counted from the right (0 shares the byte
// with the sign), in a field of the given byte count.
BYTE packedDigitAt(const BYTE* field, DWORD bytes, int position);
void setPackedDigitAt(BYTE* field, DWORD bytes, int position, BYTE digit);

// A packed operand as read from its field, every nibble taken as it stands.
struct PackedValue {
  Digits magnitude;  // all digit nibbles, the pad nibble included
  BYTE sign = kPlusSign;
  bool valid = true;  // every digit nibble 0-9 and the sign nibble 0xA-0xF
  bool negative() const { return isMinusSign(sign); }
};

PackedValue readPacked(const BYTE* field, DWORD digits);
// Writes the low-order digits of magnitude that the field holds (its pad
// nibble included) and the sign nibble.
void writePacked(BYTE* field, DWORD digits, const Digits& magnitude, BYTE sign);

}  // namespace zun::decimal
