// Small text helpers of the definition script parser and its tables.
#pragma once

#include <cstddef>

namespace zunscript {

// Characters inside the quotes of a literal.
inline constexpr size_t kLiteralRoom = 64;
// Digits of a number.
inline constexpr int kNumberDigits = 18;

inline bool isBlank(char c) { return c == ' ' || c == '\t'; }
inline void skipBlanks(char*& p) {
  while (isBlank(*p)) ++p;
}
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool startsNumber(char c) { return c == '+' || c == '-' || c == '.' || isDigit(c); }

// A number at p up to a character for which ends() holds: at most 18
// digits, a sign only first, at most one point, at least one digit.
template <typename Ends>
bool copyNumber(char*& p, char* out, Ends ends) {
  size_t n = 0;
  int digits = 0;
  bool point = false;
  while (!ends(*p)) {
    const char c = *p;
    if (c == '+' || c == '-') {
      if (n != 0) return false;
    } else if (c == '.') {
      if (point) return false;
      point = true;
    } else if (isDigit(c)) {
      if (++digits > kNumberDigits) return false;
    } else {
      return false;
    }
    out[n++] = c;
    ++p;
  }
  out[n] = '\0';
  return digits > 0;
}

}  // namespace zunscript
