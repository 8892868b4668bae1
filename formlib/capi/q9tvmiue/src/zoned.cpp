// Zoned decimal conversions. Reading is lenient (a non-digit counts as 0);
// writing renders fixed-width digits with the sign in the last character
// when a sign table applies.
#include "q9tvmiue/zoned.h"

#include <cmath>
#include <cstdint>

namespace zoned {
namespace {

// Each table maps a digit to its positive and negative sign character.
struct SignTable {
  // The index is the digit; the eleventh element is the string's terminator.
  char positive[11];
  char negative[11];
};
// Some letters stand in both tables with different values: 'R' is -2 in table A and -9 in table B,
// so the table must be known before a field is read.
constexpr SignTable kTableA = {"@ABCDEFGHI", "PQRSTUVWXY"};
constexpr SignTable kTableB = {"{ABCDEFGHI", "}JKLMNOPQR"};

// The integer conversions apply a table only for these exact attributes.
const SignTable* integerTable(WORD attribute) {
  // Extra bits switch the sign off: 0x0003 and 0x8801 get no table although bit 0 is set.
  if (attribute == 0x0001 || attribute == 0x8001) return &kTableA;
  if (attribute == 0x0801) return &kTableB;
  return nullptr;
}

// The decimal conversions pick the table by bit 11 alone.
const SignTable& decimalTable(WORD attribute) { return (attribute & ZONED_TABLE_B) ? kTableB : kTableA; }

// 0x0001 becomes 0x8001 and still selects table A, while 0x0801 becomes 0x8801 and selects none.
// 0x0800 stays as it is and selects none either.
WORD unsignedAttribute(WORD attribute) {
  return attribute == ZONED_TABLE_B ? attribute : WORD(attribute | ZONED_UNSIGNED);
}
WORD signedAttribute(WORD attribute) { return WORD(attribute | ZONED_SIGNED); }

int digitOf(char c) { return (c >= '0' && c <= '9') ? c - '0' : 0; }

// A sign character's digit and sign; false when the table has no such entry.
bool signedDigit(const SignTable& table, char c, int& digit, bool& negative) {
  // No character occurs twice within one table, so the first match is the only one. Without a
  // match, digit and negative keep the caller's values.
  for (int d = 0; d < 10; ++d) {
    if (c == table.positive[d] || c == table.negative[d]) {
      digit = d;
      negative = c == table.negative[d];
      return true;
    }
  }
  return false;
}

char signCharacter(const SignTable& table, bool negative, int digit) {
  // Catches the -1 that writeDecimal passes for a value that is not finite.
  if (digit < 0 || digit > 9) return '0';
  return negative ? table.negative[digit] : table.positive[digit];
}

// Arithmetic of the readers wraps as the 32-bit words they answer do.
std::uint32_t readInteger(WORD attribute, const char* field, int count) {
  std::uint32_t value = 0;
  // A count of 1 or less leaves only the first character to read, so field must hold at least one
  // even for count 0.
  const int last = count > 1 ? count - 1 : 0;
  for (int i = 0; i < last; ++i) value = value * 10u + std::uint32_t(digitOf(field[i]));
  const char c = field[last];
  const SignTable* table = integerTable(attribute);
  if (!table) return value * 10u + std::uint32_t(digitOf(c));
  int digit = 0;
  bool negative = false;
  // An unknown sign character counts as digit 0 and positive: "0012L" under table A gives 120.
  if (!signedDigit(*table, c, digit, negative)) return value * 10u;
  value = value * 10u + std::uint32_t(digit);
  return negative ? 0u - value : value;
}

void writeInteger(std::uint32_t magnitude, bool negative, WORD attribute, char* field, int count, int maxDigits) {
  if (!field || count < 1 || count > maxDigits) return;
  char rendering[kLongDigits];
  // Keeps the nine low-order digits, which is all the rendering can hold.
  magnitude %= 1000000000u;
  for (int i = kLongDigits - 1; i >= 0; --i, magnitude /= 10u) rendering[i] = char('0' + magnitude % 10u);
  if (const SignTable* table = integerTable(attribute)) {
    // The sign goes in before the field is cut from the right end, so it survives any accepted
    // count. For -45 the rendering is "00000004U", and count 4 takes "004U".
    rendering[kLongDigits - 1] = signCharacter(*table, negative, rendering[kLongDigits - 1] - '0');
  }
  for (int i = 0; i < count; ++i) field[i] = rendering[kLongDigits - count + i];
}

template <typename Real>
Real readDecimal(WORD attribute, const char* field, int count, int decimals, int limit) {
  // As decimals is not negative here, count < decimals also refuses a negative count.
  if (!field || decimals < 0 || count < decimals || count > limit) return Real(-1.0);
  Real value = 0;
  Real scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= Real(10);
  // Without the sign bit the last character is read as a plain digit and no table is consulted.
  if (!(attribute & ZONED_SIGNED)) {
    for (int i = 0; i < count; ++i) value = value * Real(10) + Real(digitOf(field[i]));
    return value / scale;
  }
  // A signed field of no characters has no last one to look up, so the answer is 0.
  if (count == 0) return value;
  for (int i = 0; i < count - 1; ++i) value = value * Real(10) + Real(digitOf(field[i]));
  int digit = 0;
  bool negative = false;
  if (!signedDigit(decimalTable(attribute), field[count - 1], digit, negative)) digit = 0, negative = false;
  // For "00125}" under table B with two decimals, 125 becomes 1250 here, the sign makes it -1250,
  // and the division gives -12.5.
  value = value * Real(10) + Real(digit);
  if (negative) value = -value;
  return value / scale;
}

template <typename Real>
void writeDecimal(Real value, WORD attribute, char* field, int count, int decimals, int limit) {
  if (!field || decimals < 0 || count > limit || count < decimals) return;
  const bool negative = value < 0;
  Real running = negative ? -value : value;
  for (int i = 0; i < decimals; ++i) running *= Real(10);
  // The digits below are truncated, so adding a half rounds the last one kept: 12.345 with two
  // decimals becomes about 1235.
  running += Real(0.5);
  int lastDigit = -1;
  for (int i = count - 1; i >= 0; --i) {
    const Real remainder = std::fmod(running, Real(10));
    // The remainder of an infinity or NaN is NaN, which must not be converted to int; such digits
    // are written as '0'.
    const int digit = std::isfinite(remainder) ? int(remainder) : -1;
    field[i] = digit >= 0 ? char('0' + digit) : '0';
    // The loop runs from the right, so its first pass yields the digit that may carry the sign.
    if (i == count - 1) lastDigit = digit;
    running *= Real(0.1);
  }
  if ((attribute & ZONED_SIGNED) && count > 0) {
    field[count - 1] = signCharacter(decimalTable(attribute), negative, lastDigit);
  }
}

}  // namespace

DWORD readUnsigned(WORD attribute, const char* field, int count) {
  return field ? readInteger(unsignedAttribute(attribute), field, count) : 0;
}

LONG readSigned(WORD attribute, const char* field, int count) {
  return field ? LONG(readInteger(signedAttribute(attribute), field, count)) : 0;
}

void writeUnsigned(DWORD value, WORD attribute, char* field, int count, int maxDigits) {
  writeInteger(value, false, unsignedAttribute(attribute), field, count, maxDigits);
}

void writeSigned(LONG value, WORD attribute, char* field, int count, int maxDigits) {
  const bool negative = value < 0;
  // Negating in unsigned arithmetic also works for the lowest LONG, whose magnitude 2147483648
  // does not fit a LONG.
  const std::uint32_t magnitude = negative ? 0u - std::uint32_t(value) : std::uint32_t(value);
  writeInteger(magnitude, negative, signedAttribute(attribute), field, count, maxDigits);
}

float readFloat(WORD attribute, const char* field, int count, int decimals) {
  return readDecimal<float>(attribute, field, count, decimals, kFloatDigits);
}

double readDouble(WORD attribute, const char* field, int count, int decimals) {
  return readDecimal<double>(attribute, field, count, decimals, kDoubleDigits);
}

void writeFloat(float value, WORD attribute, char* field, int count, int decimals) {
  writeDecimal<float>(value, attribute, field, count, decimals, kFloatDigits);
}

void writeDouble(double value, WORD attribute, char* field, int count, int decimals) {
  writeDecimal<double>(value, attribute, field, count, decimals, kDoubleDigits);
}

}  // namespace zoned
