/*
 * Does schoolbook arithmetic on unsigned digit arrays, working from the lowest digit up, except
 * for comparison and division, which start at the top. Operands may differ in count, as positions
 * past the end read as zero. Signs are left to the caller, who must order the operands of a
 * subtraction by comparing them first. Division builds on the same comparison and in-place
 * subtraction.
 */
#include "digits.h"

#include <algorithm>

namespace zun::decimal {

bool Digits::isZero() const { return fitsIn(0); }

bool Digits::fitsIn(int n) const {
  for (int i = std::max(n, 0); i < count; ++i) {
    if (at[i] != 0) return false;
  }
  return true;
}

void normalize(Digits& value) {
  int carry = 0;
  // The loop runs past count while a carry remains, so the number can grow: a single digit 15
  // becomes 5 with a carry of 1, and count rises to 2.
  for (int i = 0; i < value.count || (carry != 0 && i < kMaxDigits); ++i) {
    const int sum = value.at[i] + carry;
    value.at[i] = static_cast<std::uint8_t>(sum % 10);
    carry = sum / 10;
    if (i >= value.count) value.count = i + 1;
  }
}

namespace {

// The number of digits up to and including the highest nonzero one.
int significantDigits(const Digits& value) {
  int n = value.count;
  while (n > 0 && value.at[n - 1] == 0) --n;
  return n;
}

void subtractInPlace(Digits& larger, const Digits& smaller) {
  int borrow = 0;
  for (int i = 0; i < larger.count; ++i) {
    // A negative digit borrows ten from the next position: for 52 - 7, 2 - 7 = -5 is stored as 5,
    // then 5 - 1 = 4, giving 45.
    int digit = larger.at[i] - borrow - (i < smaller.count ? smaller.at[i] : 0);
    borrow = digit < 0 ? 1 : 0;
    larger.at[i] = static_cast<std::uint8_t>(digit + 10 * borrow);
  }
}

// value = value * 10 + digit.
void shiftInDigit(Digits& value, std::uint8_t digit) {
  // Dropping leading zeros first keeps count from growing with each digit shifted in during a long
  // division.
  value.count = significantDigits(value);
  for (int i = value.count; i > 0; --i) value.at[i] = value.at[i - 1];
  value.at[0] = digit;
  ++value.count;
}

}  // namespace

int compareMagnitudes(const Digits& a, const Digits& b) {
  const int top = std::max(a.count, b.count);
  for (int i = top - 1; i >= 0; --i) {
    const int da = i < a.count ? a.at[i] : 0;
    const int db = i < b.count ? b.at[i] : 0;
    if (da != db) return da < db ? -1 : 1;
  }
  return 0;
}

Digits addMagnitudes(const Digits& a, const Digits& b) {
  Digits sum;
  // One extra position takes the final carry, as in 99 + 1 = 100.
  sum.count = std::min(std::max(a.count, b.count) + 1, kMaxDigits);
  int carry = 0;
  for (int i = 0; i < sum.count; ++i) {
    const int digit = (i < a.count ? a.at[i] : 0) + (i < b.count ? b.at[i] : 0) + carry;
    sum.at[i] = static_cast<std::uint8_t>(digit % 10);
    carry = digit / 10;
  }
  return sum;
}

Digits subtractMagnitudes(const Digits& larger, const Digits& smaller) {
  Digits difference = larger;
  subtractInPlace(difference, smaller);
  return difference;
}

Digits multiplyMagnitudes(const Digits& a, const Digits& b) {
  Digits product;
  const int na = significantDigits(a);
  const int nb = significantDigits(b);
  product.count = std::min(na + nb, kMaxDigits);
  std::array<std::uint32_t, kMaxDigits> columns{};
  for (int i = 0; i < na; ++i) {
    // Products gather per column and carries wait until later. For 12 * 34 the columns are 8, 10
    // and 3, which carry out to 408.
    for (int j = 0; j < nb && i + j < kMaxDigits; ++j) columns[i + j] += std::uint32_t{a.at[i]} * b.at[j];
  }
  std::uint32_t carry = 0;
  for (int i = 0; i < product.count; ++i) {
    const std::uint32_t column = columns[i] + carry;
    product.at[i] = static_cast<std::uint8_t>(column % 10);
    carry = column / 10;
  }
  return product;
}

// Both outputs are cleared before the dividend is read, so neither may be the same object as an
// input. For 157 / 12 the remainder runs 1, 15 and 37, giving quotient digits 0, 1, 3 and a final
// remainder of 1.
void divideMagnitudes(const Digits& dividend, const Digits& divisor, Digits& quotient, Digits& remainder) {
  quotient = Digits{};
  quotient.count = dividend.count;
  remainder = Digits{};
  for (int i = dividend.count - 1; i >= 0; --i) {
    shiftInDigit(remainder, dividend.at[i]);
    std::uint8_t digit = 0;
    // The remainder is below the divisor before each shift, so with dividend digits 0-9 this
    // subtracts at most nine times. A zero divisor would loop forever.
    while (compareMagnitudes(remainder, divisor) >= 0) {
      subtractInPlace(remainder, divisor);
      ++digit;
    }
    quotient.at[i] = digit;
  }
}

}  // namespace zun::decimal
