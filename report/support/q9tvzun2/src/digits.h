// Unsigned decimal magnitudes as digit arrays, the working form of every
// operation. The library's limits (255-digit sums, 72-digit products,
// 36-digit quotients) keep every intermediate value well inside kMaxDigits.
#pragma once

#include <array>
#include <cstdint>

namespace zun::decimal {

inline constexpr int kMaxDigits = 260;

// Digits least significant first; positions at and above count are zero.
// A digit may hold 10 to 15 when it came from a bad nibble; normalize()
// carries such digits into the next position.
struct Digits {
  std::array<std::uint8_t, kMaxDigits> at{};
  int count = 0;

  bool isZero() const;
  // True when no nonzero digit stands at position n or above.
  bool fitsIn(int n) const;
};

void normalize(Digits& value);
// -1, 0 or 1 as a is less than, equal to or greater than b.
int compareMagnitudes(const Digits& a, const Digits& b);
Digits addMagnitudes(const Digits& a, const Digits& b);
// larger - smaller; larger must not be less than smaller.
Digits subtractMagnitudes(const Digits& larger, const Digits& smaller);
Digits multiplyMagnitudes(const Digits& a, const Digits& b);
// Long division by repeated subtraction of the aligned divisor, one quotient
// digit at a time. The divisor must not be zero.
void divideMagnitudes(const Digits& dividend, const Digits& divisor, Digits& quotient, Digits& remainder);

}  // namespace zun::decimal
