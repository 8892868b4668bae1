// Zoned decimal fields: a fixed number of digit characters whose last one
// may carry the sign through one of two sign tables. These are the integer
// and decimal conversions themselves, a static library that the zoned
// decimal library Q9TVMIUE exports and that the C interface links for the
// digits of its printer verbs.
#pragma once

#include "w32base/types.h"

// Attribute word bits.
#define ZONED_SIGNED 0x0001u    // the last character carries the sign
#define ZONED_TABLE_B 0x0800u   // sign table B instead of table A
#define ZONED_UNSIGNED 0x8000u  // unsigned conversion

namespace zoned {

// The field widths the writers accept: 1-4 for 16-bit values, 1-9 for
// 32-bit ones; the decimal forms take up to 7 (single) and 15 (double)
// characters.
constexpr int kShortDigits = 4;
constexpr int kLongDigits = 9;
constexpr int kFloatDigits = 7;
constexpr int kDoubleDigits = 15;

// Integer readers: the attribute as given (the unsigned readers force bit
// 15 unless it is exactly 0x800, the signed ones force bit 0).
DWORD readUnsigned(WORD attribute, const char* field, int count);
LONG readSigned(WORD attribute, const char* field, int count);

// Integer writers: the last count characters of a nine-character
// rendering; nothing when field is null or count lies outside 1..maxDigits.
void writeUnsigned(DWORD value, WORD attribute, char* field, int count, int maxDigits);
void writeSigned(LONG value, WORD attribute, char* field, int count, int maxDigits);

// Decimal readers and writers in single and double precision. The readers
// answer -1.0 for a missing field, count below decimals or above the limit.
float readFloat(WORD attribute, const char* field, int count, int decimals);
double readDouble(WORD attribute, const char* field, int count, int decimals);
void writeFloat(float value, WORD attribute, char* field, int count, int decimals);
void writeDouble(double value, WORD attribute, char* field, int count, int decimals);

}  // namespace zoned
