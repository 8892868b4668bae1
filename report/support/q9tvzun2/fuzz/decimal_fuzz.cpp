// Any bytes as decimal fields: a zoned convention, two digit counts and the
// bytes of a zoned number a and a packed number b, each in a buffer of
// exactly its size. A zoned number that packs must unpack to one that
// compares equal and packs to the same bytes; a + b - b must give a back
// whenever neither step reports a fault; every call is tried on them.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "q9tvzun2/decimal.h"

namespace {

DWORD packedBytes(DWORD digits) { return digits / 2 + 1; }

std::vector<BYTE> take(const uint8_t*& at, const uint8_t* end, size_t n) {
  std::vector<BYTE> out(n, 0);
  const size_t have = std::min<size_t>(n, static_cast<size_t>(end - at));
  std::memcpy(out.data(), at, have);
  at += have;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const DWORD mode = (data[0] % 3) | (data[0] & 0x80 ? DP_KEEP_UNSIGNED : 0);
  const DWORD digitsA = 1 + data[1] % DP_MAX_DIGITS, digitsB = 1 + data[2] % DP_MAX_DIGITS;
  const uint8_t* at = data + 3;
  const uint8_t* end = data + size;
  const std::vector<BYTE> zonedA = take(at, end, digitsA);
  const std::vector<BYTE> packedB = take(at, end, packedBytes(digitsB));

  std::vector<BYTE> packedA(packedBytes(digitsA));
  if (dppack(packedA.data(), digitsA, zonedA.data(), digitsA, mode) == DP_OK) {
    std::vector<BYTE> zoned(digitsA), again(packedA.size());
    if (dpunpk(zoned.data(), digitsA, packedA.data(), digitsA, mode) != DP_OK) std::abort();
    if (dpczd(zoned.data(), digitsA, zonedA.data(), digitsA, mode) != DP_EQUAL) std::abort();
    if (dppack(again.data(), digitsA, zoned.data(), digitsA, mode) != DP_OK || again != packedA) std::abort();

    std::vector<BYTE> sum = packedA;
    if (dpad(sum.data(), digitsA, packedB.data(), digitsB) == DP_OK &&
        dpsd(sum.data(), digitsA, packedB.data(), digitsB) == DP_OK) {
      std::vector<BYTE> back(digitsA);
      if (dpunpk(back.data(), digitsA, sum.data(), digitsA, mode) != DP_OK ||
          dpczd(back.data(), digitsA, zonedA.data(), digitsA, mode) != DP_EQUAL)
        std::abort();
    }
  }

  // The other calls, each on fields of exactly their sizes.
  std::vector<BYTE> zonedB(digitsB);
  dpunpk(zonedB.data(), digitsB, packedB.data(), digitsB, mode);
  dpczd(zonedA.data(), digitsA, zonedB.data(), digitsB, mode);
  dpczd(zonedA.data(), digitsA, zonedB.data(), digitsB, mode | DP_NO_VALIDATE);
  std::vector<BYTE> product = packedA;
  dpmd(product.data(), digitsA, packedB.data(), digitsB);
  const DWORD b2 = packedBytes(digitsB);
  std::vector<BYTE> division(b2 + packedA.size(), 0);
  std::memcpy(division.data() + b2, packedA.data(), packedA.size());
  dpdd(division.data() + b2, digitsA, packedB.data(), digitsB);
  LONG value = 0;
  std::memcpy(&value, packedB.data(), std::min<size_t>(sizeof value, packedB.size()));
  char seven[7];
  ZUNbintodec(seven, &value);
  return 0;
}
