// Zoned numbers: the sign of a zoned number is the zone of its last
// character (an overpunch letter), in one of two letter conventions.
#include <cstdint>

#include "cell_operations.h"

namespace {

constexpr char kPositive[2][11] = {"@ABCDEFGHI", "{ABCDEFGHI"};
constexpr char kNegative[2][11] = {"PQRSTUVWXY", "}JKLMNOPQR"};

// The digit of c in a zone table, or -1.
int digitIn(const char* table, char c) {
  for (int d = 0; d < 10; ++d)
    if (table[d] == c) return d;
  return -1;
}

}  // namespace

int MdfNormaliseZonedSign(char* last, int convention) {
  const int style = convention == 1 ? 1 : 0;
  if (const int d = digitIn(kPositive[style], *last); d >= 0) {
    *last = static_cast<char>('0' + d);
    return 1;
  }
  if (const int d = digitIn(kNegative[style], *last); d >= 0) {
    *last = static_cast<char>('0' + d);
    return -1;
  }
  return 0;
}

LONG MdfZonedToInt(const char* digits, int count, int style) {
  if (count < 1) return 0;
  char last = digits[count - 1];
  const int sign = MdfNormaliseZonedSign(&last, style);
  // Computed unsigned: a number too long for 32 bits wraps instead of
  // overflowing.
  uint32_t value = 0;
  for (int i = 0; i < count - 1; ++i) value = value * 10u + (static_cast<BYTE>(digits[i]) & 0x0F);
  value = value * 10u + (static_cast<BYTE>(last) & 0x0F);
  if (sign < 0) value = 0u - value;
  return static_cast<LONG>(value);
}

void MdfIntToZoned(LONG value, char* buffer, int width, int style, int isSigned) {
  if (width < 1) return;
  const bool negative = value < 0;
  uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  for (int i = width - 1; i >= 0; --i) {
    buffer[i] = static_cast<char>('0' + magnitude % 10u);
    magnitude /= 10u;
  }
  if (isSigned) {
    const int s = style == 1 ? 1 : 0;
    const int d = buffer[width - 1] - '0';
    buffer[width - 1] = negative ? kNegative[s][d] : kPositive[s][d];
  }
}
