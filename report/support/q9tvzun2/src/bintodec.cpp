// Binary to seven ASCII digits, for page-number fields.
#include <cstdint>
#include <cstdlib>

#include "q9tvzun2/decimal.h"

namespace {
constexpr int kWidth = 7;
constexpr std::int64_t kLimit = 10'000'000;
}  // namespace

// A value outside 0 to 9,999,999 writes the low seven digits of its
// magnitude and reports DP_TRUNCATED, so the field never overflows.
ZUN_EXPORT int ZUNbintodec(char* out, const LONG* value) {
  if (out == nullptr || value == nullptr) return DP_BAD_LENGTH;
  const std::int64_t number = *value;
  std::int64_t rest = std::llabs(number) % kLimit;
  for (int i = kWidth - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  }
  return number >= 0 && number < kLimit ? DP_OK : DP_TRUNCATED;
}
