// Addition, subtraction, multiplication and division of packed numbers.
// Each operation reads both operands completely before it writes, so an
// operand may share bytes with the result.
#include <cstdint>

#include "digits.h"
#include "packed_field.h"
#include "q9tvzun2/decimal.h"

namespace zun::decimal {
namespace {

struct SignedValue {
  Digits magnitude;
  bool negative = false;
};

// The exact sum of two signed magnitudes; a zero result is plus whatever
// the operands' signs.
SignedValue addSigned(const Digits& a, bool negativeA, const Digits& b, bool negativeB) {
  SignedValue sum;
  if (negativeA == negativeB) {
    sum.magnitude = addMagnitudes(a, b);
    sum.negative = negativeA;
  } else if (compareMagnitudes(a, b) >= 0) {
    sum.magnitude = subtractMagnitudes(a, b);
    sum.negative = negativeA;
  } else {
    sum.magnitude = subtractMagnitudes(b, a);
    sum.negative = negativeB;
  }
  if (sum.magnitude.isZero()) sum.negative = false;
  return sum;
}

// Checks shared by the four operations: 0 returns at once without a write,
// a length above the limit or a missing operand gives DP_BAD_LENGTH.
bool hasNothingToDo(DWORD digits1, DWORD digits2) { return digits1 == 0 || digits2 == 0; }

bool operandsOutOfRange(const BYTE* op1, DWORD digits1, const BYTE* op2, DWORD digits2, DWORD limit) {
  return digits1 > limit || digits2 > limit || op1 == nullptr || op2 == nullptr;
}

BYTE signNibble(bool negative) { return negative ? kMinusSign : kPlusSign; }

// Stores value into op1's field, keeping the low-order digits it holds. A
// value with more digits than the field's length gives DP_TRUNCATED, also
// when the extra digit still fits into the pad nibble of an even length.
int storeResult(BYTE* op1, DWORD digits1, const SignedValue& value) {
  writePacked(op1, digits1, value.magnitude, signNibble(value.negative));
  return value.magnitude.fitsIn(static_cast<int>(digits1)) ? DP_OK : DP_TRUNCATED;
}

// Fields of up to 37 nibbles (the engine's 36-digit accumulators) fit a
// 128-bit integer: the sum goes without digit arrays.
using Wide = unsigned __int128;
constexpr int kWideNibbles = 37;

Wide powerOfTen(int n) {
  Wide p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

// The field's nibbles as a number; false for a nibble that is no digit or
// sign.
bool readWide(const BYTE* field, DWORD digits, Wide* magnitude, BYTE* sign) {
  const DWORD bytes = packedBytes(digits);
  Wide v = 0;
  for (DWORD i = 0; i + 1 < bytes; ++i) {
    const BYTE hi = field[i] >> 4, lo = field[i] & 0xF;
    if (hi > 9 || lo > 9) return false;
    v = v * 100 + hi * 10 + lo;
  }
  const BYTE last = field[bytes - 1] >> 4;
  *sign = field[bytes - 1] & 0xF;
  if (last > 9 || !isSignNibble(*sign)) return false;
  *magnitude = v * 10 + last;
  return true;
}

void writeWide(BYTE* field, DWORD digits, Wide magnitude, BYTE sign) {
  // Two 64-bit halves of 19 digits each, so that no 128-bit division runs
  // per digit.
  constexpr std::uint64_t kHalf = 10000000000000000000ull;
  BYTE nibble[2 * 19];
  std::uint64_t parts[2] = {static_cast<std::uint64_t>(magnitude % kHalf),
                            static_cast<std::uint64_t>(magnitude / kHalf)};
  for (int half = 0; half < 2; ++half)
    for (int k = 0; k < 19; ++k) {
      nibble[half * 19 + k] = static_cast<BYTE>(parts[half] % 10);
      parts[half] /= 10;
    }
  const DWORD bytes = packedBytes(digits);
  field[bytes - 1] = static_cast<BYTE>((nibble[0] << 4) | sign);
  int p = 1;
  for (DWORD i = bytes - 1; i-- > 0; p += 2) field[i] = static_cast<BYTE>((nibble[p + 1] << 4) | nibble[p]);
}

int addOrSubtractWide(BYTE* op1, DWORD digits1, const BYTE* op2, DWORD digits2, bool subtract) {
  Wide a = 0, b = 0;
  BYTE signA = 0, signB = 0;
  if (!readWide(op1, digits1, &a, &signA) || !readWide(op2, digits2, &b, &signB)) return DP_INVALID;
  const bool negativeA = isMinusSign(signA) && a != 0;
  const bool negativeB = isMinusSign(signB) != subtract && b != 0;
  Wide sum;
  bool negative;
  if (negativeA == negativeB) {
    sum = a + b;
    negative = negativeA;
  } else if (a >= b) {
    sum = a - b;
    negative = negativeA;
  } else {
    sum = b - a;
    negative = negativeB;
  }
  if (sum == 0) negative = false;
  const bool fits = sum < powerOfTen(static_cast<int>(digits1));
  writeWide(op1, digits1, sum % powerOfTen(packedNibbles(digits1)), signNibble(negative));
  return fits ? DP_OK : DP_TRUNCATED;
}

int addOrSubtract(BYTE* op1, DWORD digits1, const BYTE* op2, DWORD digits2, bool subtract) {
  if (hasNothingToDo(digits1, digits2)) return DP_OK;
  if (operandsOutOfRange(op1, digits1, op2, digits2, DP_MAX_DIGITS)) return DP_BAD_LENGTH;
  if (packedNibbles(digits1) <= kWideNibbles && packedNibbles(digits2) <= kWideNibbles)
    return addOrSubtractWide(op1, digits1, op2, digits2, subtract);
  const PackedValue a = readPacked(op1, digits1);
  const PackedValue b = readPacked(op2, digits2);
  if (!a.valid || !b.valid) return DP_INVALID;
  // -0 counts as +0, so a subtracted zero stays plus as well.
  const bool negativeA = a.negative() && !a.magnitude.isZero();
  const bool negativeB = b.negative() != subtract && !b.magnitude.isZero();
  return storeResult(op1, digits1, addSigned(a.magnitude, negativeA, b.magnitude, negativeB));
}

// Operands of multiplication and division: bad nibbles are reported but
// still take part with their nibble values.
Digits workingMagnitude(const PackedValue& value) {
  Digits magnitude = value.magnitude;
  normalize(magnitude);
  return magnitude;
}

}  // namespace
}  // namespace zun::decimal

using namespace zun::decimal;

ZUN_EXPORT int dpad(BYTE* op1, DWORD digits1, const BYTE* op2, DWORD digits2) {
  return addOrSubtract(op1, digits1, op2, digits2, false);
}

ZUN_EXPORT int dpsd(BYTE* op1, DWORD digits1, const BYTE* op2, DWORD digits2) {
  return addOrSubtract(op1, digits1, op2, digits2, true);
}

// A product that does not fit op1's field keeps its low-order digits and is
// reported as truncated, as a sum is, rather than passing silently.
ZUN_EXPORT int dpmd(BYTE* op1, DWORD digits1, const BYTE* op2, DWORD digits2) {
  if (hasNothingToDo(digits1, digits2)) return DP_OK;
  if (operandsOutOfRange(op1, digits1, op2, digits2, DP_MAX_MULTIPLY_DIGITS)) return DP_BAD_LENGTH;
  const PackedValue a = readPacked(op1, digits1);
  const PackedValue b = readPacked(op2, digits2);
  const int validity = a.valid && b.valid ? DP_OK : DP_INVALID;
  // The sign follows the operands' signs even for a zero product.
  const SignedValue product{multiplyMagnitudes(workingMagnitude(a), workingMagnitude(b)), a.negative() != b.negative()};
  return validity | storeResult(op1, digits1, product);
}

ZUN_EXPORT int dpdd(BYTE* op1, DWORD digits1, const BYTE* op2, DWORD digits2) {
  if (hasNothingToDo(digits1, digits2)) return DP_OK;
  if (operandsOutOfRange(op1, digits1, op2, digits2, DP_MAX_DIVIDE_DIGITS)) return DP_BAD_LENGTH;
  const PackedValue a = readPacked(op1, digits1);
  const PackedValue b = readPacked(op2, digits2);
  const int validity = a.valid && b.valid ? DP_OK : DP_INVALID;
  const DWORD bytes1 = packedBytes(digits1);
  const Digits divisor = workingMagnitude(b);
  if (divisor.isZero()) {
    op1[bytes1 - 1] = static_cast<BYTE>((op1[bytes1 - 1] & 0xF0) | kPlusSign);
    return validity | DP_DIVIDE_BY_ZERO;
  }
  Digits quotient;
  Digits remainder;
  divideMagnitudes(workingMagnitude(a), divisor, quotient, remainder);
  BYTE* result = op1 - packedBytes(digits2);
  writePacked(result, digits1, quotient, signNibble(a.negative() != b.negative()));
  writePacked(result + bytes1, digits2, remainder, signNibble(a.negative()));
  return validity;
}
