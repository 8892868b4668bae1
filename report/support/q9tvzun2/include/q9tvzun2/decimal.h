// Decimal arithmetic in the mainframe manner: signed numbers of up to 255
// digits held as packed decimal (two digits a byte, the sign in the last
// nibble) or zoned decimal (one digit a byte, in one of three conventions).
// Every call works in place on the caller's buffers, allocates nothing and
// keeps no state, so any thread may call it.
//
// Lengths are digit counts. A packed number of n digits takes n / 2 + 1
// bytes; for an even n its first nibble is a pad digit. A zoned number of n
// digits takes n bytes.
#pragma once

#include "w32base/module_abi.h"
#include "w32base/types.h"

// Result codes. The conversions may combine DP_INVALID and DP_TRUNCATED.
inline constexpr int DP_OK = 0;
inline constexpr int DP_BAD_LENGTH = 1;      // a length above the limit, a mode above 2, or a missing buffer
inline constexpr int DP_INVALID = 2;         // an invalid digit, zone or sign
inline constexpr int DP_TRUNCATED = 4;       // the value did not fit and lost high-order digits
inline constexpr int DP_DIVIDE_BY_ZERO = 8;  // dpdd: the divisor is zero

// Results of dpczd besides DP_BAD_LENGTH and DP_INVALID.
inline constexpr int DP_EQUAL = 0;
inline constexpr int DP_GREATER = 0x100;  // a is greater than b
inline constexpr int DP_LESS = 0x300;     // a is less than b

// Mode word of dppack, dpunpk and dpczd: the low four bits name the zoned
// convention, the other bits modify it.
inline constexpr DWORD DP_ZONED_EBCDIC = 0;     // digits 0xF0-0xF9, sign zone 0xC / 0xD / 0xF
inline constexpr DWORD DP_ZONED_ASCII = 1;      // digits '0'-'9', last byte 0x40+d plus, 0x50+d minus
inline constexpr DWORD DP_ZONED_OVERPUNCH = 2;  // last byte '{' 'A'-'I' plus, '}' 'J'-'R' minus
inline constexpr DWORD DP_CONVENTION_MASK = 0xF;
inline constexpr DWORD DP_NO_VALIDATE = 0x100;    // dpczd: do not check the digits
inline constexpr DWORD DP_KEEP_UNSIGNED = 0x200;  // unsigned zoned <-> packed sign 0xF

// Limits of the digit counts.
inline constexpr DWORD DP_MAX_DIGITS = 255;
inline constexpr DWORD DP_MAX_MULTIPLY_DIGITS = 72;
inline constexpr DWORD DP_MAX_DIVIDE_DIGITS = 36;

// Zoned (in, inDigits) to packed (out, outDigits).
ZUN_EXPORT int dppack(BYTE* out, DWORD outDigits, const BYTE* in, DWORD inDigits, DWORD mode);

// Packed (in, inDigits) to zoned (out, outDigits).
ZUN_EXPORT int dpunpk(BYTE* out, DWORD outDigits, const BYTE* in, DWORD inDigits, DWORD mode);

// op1 = op1 + op2 and op1 = op1 - op2, both packed.
ZUN_EXPORT int dpad(BYTE* op1, DWORD digits1, const BYTE* op2, DWORD digits2);
ZUN_EXPORT int dpsd(BYTE* op1, DWORD digits1, const BYTE* op2, DWORD digits2);

// op1 = op1 * op2, both packed; op1's field keeps the low-order digits.
ZUN_EXPORT int dpmd(BYTE* op1, DWORD digits1, const BYTE* op2, DWORD digits2);

// op1 / op2, both packed. With b1 = digits1 / 2 + 1 and b2 = digits2 / 2 + 1
// the result fills the b1 + b2 bytes from op1 - b2: the quotient (digits1
// digits) in the first b1 bytes, the remainder (digits2 digits, the
// dividend's sign) in the last b2. The caller owns the b2 bytes before op1
// and zeroes them.
ZUN_EXPORT int dpdd(BYTE* op1, DWORD digits1, const BYTE* op2, DWORD digits2);

// Compares two zoned numbers: DP_EQUAL, DP_GREATER or DP_LESS (a against b).
ZUN_EXPORT int dpczd(const BYTE* a, DWORD digitsA, const BYTE* b, DWORD digitsB, DWORD mode);

// Writes *value as exactly seven ASCII digits with leading zeros (no NUL).
ZUN_EXPORT int ZUNbintodec(char* out, const LONG* value);
