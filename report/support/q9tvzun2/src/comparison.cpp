// Comparison of two signed zoned numbers of the same convention.
#include <algorithm>

#include "q9tvzun2/decimal.h"
#include "zoned_form.h"

using namespace zun::decimal;

namespace {

// The last byte holds the sign as well as a digit, so its digit comes from the decoded sign. In
// overpunch 'J' is 0x4A: its low nibble is 10, but its digit is 1.
struct ZonedOperand {
  const BYTE* bytes;
  DWORD digits;
  ZonedSign sign;
  bool valid = true;

  // The digit at position p from the left of a field of width digits
  // (positions before this operand's first byte are zero).
  BYTE digitAt(DWORD width, DWORD p) const {
    // width must not be below digits, since the subtraction is unsigned. With 3 digits in a width
    // of 5, positions 0 and 1 give 0 and position 2 reads bytes[0].
    if (p < width - digits) return 0;
    const DWORD i = p - (width - digits);
    return i + 1 == digits ? sign.digit : static_cast<BYTE>(bytes[i] & 0xF);
  }
};

ZonedOperand readOperand(const BYTE* bytes, DWORD digits, DWORD convention, bool validateDigits) {
  ZonedOperand operand{bytes, digits, readZonedSign(bytes[digits - 1], convention)};
  // The sign is checked even under DP_NO_VALIDATE. A convention above 2, which that flag lets
  // through, fails here and ends as DP_INVALID.
  operand.valid = operand.sign.signValid;
  if (validateDigits) {
    if (convention != DP_ZONED_OVERPUNCH && !operand.sign.digitValid) operand.valid = false;
    for (DWORD i = 0; i + 1 < digits; ++i) {
      if (!isZonedDigit(bytes[i], convention)) operand.valid = false;
    }
  }
  return operand;
}

int compareMagnitudes(const ZonedOperand& a, const ZonedOperand& b) {
  const DWORD width = std::max(a.digits, b.digits);
  for (DWORD p = 0; p < width; ++p) {
    const BYTE da = a.digitAt(width, p);
    const BYTE db = b.digitAt(width, p);
    if (da != db) return da < db ? -1 : 1;
  }
  return 0;
}

bool isZero(const ZonedOperand& operand) {
  for (DWORD p = 0; p < operand.digits; ++p) {
    if (operand.digitAt(operand.digits, p) != 0) return false;
  }
  return true;
}

}  // namespace

ZUN_EXPORT int dpczd(const BYTE* a, DWORD digitsA, const BYTE* b, DWORD digitsB, DWORD mode) {
  // This comes before the range and null checks, so a zero length on either side gives DP_EQUAL
  // whatever the other arguments are.
  if (digitsA == 0 || digitsB == 0) return DP_EQUAL;
  const DWORD convention = mode & DP_CONVENTION_MASK;
  const bool validateDigits = (mode & DP_NO_VALIDATE) == 0;
  if (digitsA > DP_MAX_DIGITS || digitsB > DP_MAX_DIGITS || a == nullptr || b == nullptr) return DP_BAD_LENGTH;
  if (validateDigits && convention > DP_ZONED_OVERPUNCH) return DP_BAD_LENGTH;
  const ZonedOperand left = readOperand(a, digitsA, convention, validateDigits);
  const ZonedOperand right = readOperand(b, digitsB, convention, validateDigits);
  if (!left.valid || !right.valid) return DP_INVALID;
  // +0 equals -0: a zero magnitude has no sign.
  const bool negativeA = left.sign.negative && !isZero(left);
  const bool negativeB = right.sign.negative && !isZero(right);
  if (negativeA != negativeB) return negativeA ? DP_LESS : DP_GREATER;
  int order = compareMagnitudes(left, right);
  // Between two negative numbers the larger magnitude is the smaller value: -5 against -3 gives
  // order 1, turned to -1, hence DP_LESS.
  if (negativeA) order = -order;
  return order == 0 ? DP_EQUAL : order > 0 ? DP_GREATER : DP_LESS;
}
