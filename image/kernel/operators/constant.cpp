// Ipi121 combines every element of an image with one constant by an
// arithmetic, comparison or logical operation code (boolean, 8-bit, 16-bit
// and real images); Ipi122 thresholds an 8-bit image into two values, 8-bit
// or boolean. Boolean elements are taken most significant bit first
// whatever the objects' "bitOrder".
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <type_traits>

#include "operators/frame.h"
#include "operators/numeric.h"

namespace {

// Codes 260 to 263 are accepted for real images and refused for 8-bit and 16-bit ones; the other
// arithmetic codes serve all three.
enum Code : std::int32_t {
  kSum = 7,
  kHalfSum = 8,
  kQuotient = 48,
  kInverseQuotient = 49,
  kMaximum = 141,
  kMinimum = 146,
  kProduct = 151,
  kDifference = 186,
  kHalfDifference = 187,
  kReverseDifference = 188,
  kHalfReverseDifference = 189,
  kRealDifference = 262,
  kRealSum = 263,
  kLowerCurve = 260,
  kRaiseCurve = 261,
  kAnd = 126,
  kNand = 127,
  kNor = 128,
  kOr = 130,
  kXor = 131,
};

bool logical(std::int32_t code) { return code == kAnd || code == kNand || code == kNor || code == kOr || code == kXor; }

// Has to name the same codes as arithmetic(), whose default branch computes
// kHalfReverseDifference: a code added here alone would pass the check in Ipi121 and be computed
// as that.
bool integerArithmetic(std::int32_t code) {
  switch (code) {
    case kSum:
    case kHalfSum:
    case kQuotient:
    case kInverseQuotient:
    case kMaximum:
    case kMinimum:
    case kProduct:
    case kDifference:
    case kHalfDifference:
    case kReverseDifference:
    case kHalfReverseDifference:
      return true;
    default:
      return false;
  }
}

bool realArithmetic(std::int32_t code) {
  return integerArithmetic(code) || code == kRealDifference || code == kRealSum || code == kLowerCurve ||
         code == kRaiseCurve;
}

// The integer result of an arithmetic code in 64 bits (s and K are 32-bit
// at most, so nothing overflows before the clamping); false when the
// element keeps its value (a zero divisor).
inline bool arithmetic(std::int32_t code, std::int64_t s, std::int64_t K, std::int64_t* r) {
  switch (code) {
    case kSum:
      *r = s + K;
      return true;
    // The shift rounds toward minus infinity, whereas the quotients below truncate toward zero: a
    // sum of -3 halves to -2, while -3 / 2 gives -1.
    case kHalfSum:
      *r = (s + K) >> 1;
      return true;
    case kQuotient:
      if (K == 0) return false;
      *r = s / K;
      return true;
    case kInverseQuotient:
      if (s == 0) return false;
      *r = K / s;
      return true;
    case kMaximum:
      *r = std::max(s, K);
      return true;
    case kMinimum:
      *r = std::min(s, K);
      return true;
    case kProduct:
      *r = s * K;
      return true;
    case kDifference:
      *r = s - K;
      return true;
    case kHalfDifference:
      *r = (s - K) >> 1;
      return true;
    case kReverseDifference:
      *r = K - s;
      return true;
    default:  // kHalfReverseDifference
      *r = (K - s) >> 1;
      return true;
  }
}

// Works on all 64 bits, so the inverting codes can set bits above the element; callers cut the
// result to the element's width. The default branch is kXor, reached only after logical() has
// accepted the code.
inline std::int64_t bitwise(std::int32_t code, std::int64_t s, std::int64_t k) {
  switch (code) {
    case kAnd:
      return s & k;
    case kNand:
      return ~(s & k);
    case kNor:
      return ~(s | k);
    case kOr:
      return s | k;
    default:
      return s ^ k;
  }
}

const double kLargestChroma = 2 / std::sqrt(6.0);

// Unlike in arithmetic(), halves keep their fraction: a sum of 3 gives 1.5, not 1. Returning false
// likewise leaves the destination element unwritten.
inline bool realResult(std::int32_t code, double s, double K, double* r) {
  switch (code) {
    case kHalfSum:
      *r = (s + K) * 0.5;
      return true;
    case kQuotient:
      if (K == 0) return false;
      *r = s / K;
      return true;
    case kInverseQuotient:
      if (s == 0) return false;
      *r = K / s;
      return true;
    case kHalfDifference:
      *r = (s - K) * 0.5;
      return true;
    case kHalfReverseDifference:
      *r = (K - s) * 0.5;
      return true;
    case kSum:
    case kRealSum:
      *r = s + K;
      return true;
    case kDifference:
    case kRealDifference:
      *r = s - K;
      return true;
    case kReverseDifference:
      *r = K - s;
      return true;
    case kMaximum:
      *r = std::max(s, K);
      return true;
    case kMinimum:
      *r = std::min(s, K);
      return true;
    case kProduct:
      *r = s * K;
      return true;
    case kLowerCurve:
      // K = 1 needs this branch because the exponent below would be 0 and give 1. For K under 1
      // the exponent is 1 / (1 - K), so K = 0.5 squares s and 0.5 becomes 0.25; for K above 1 a
      // nonzero s gives 1.
      if (s == 0 || K == 1) {
        *r = 0;
      } else {
        *r = std::pow(s, K < 1 ? 1 / (1 - K) : 0.0);
        // A negative s can come out negative, as -0.5 does with K = 0, where the exponent is 1; it
        // is raised to 0.
        if (*r < 0) *r = 0;
      }
      return true;
    default:  // kRaiseCurve
      // Zero is settled first: for K above 1.5 the exponent is negative, pow would return infinity
      // and the cap below would turn 0 into kLargestChroma.
      if (s == 0) {
        *r = 0;
      } else if (s == kLargestChroma) {
        *r = kLargestChroma;
      } else {
        *r = kLargestChroma * std::pow(s, 1 - 2 * K / 3);
        // Caps the result at about 0.8165: with K = 0 the exponent is 1, so s = 2 gives about
        // 1.633 and is cut.
        if (*r > kLargestChroma) *r = kLargestChroma;
      }
      return true;
  }
}

// A double stored as a 32-bit real: beyond the float range it is infinite.
inline float toFloat(double v) {
  // The range is tested before the cast because converting a double outside the float range is
  // undefined. Not-a-number fails both tests and stays not-a-number.
  if (v > FLT_MAX) return HUGE_VALF;
  if (v < -FLT_MAX) return -HUGE_VALF;
  return static_cast<float>(v);
}

inline bool bitAt(const std::uint8_t* line, std::int64_t p) { return (line[p >> 3] & (0x80 >> (p & 7))) != 0; }

inline void putBit(std::uint8_t* line, std::int64_t p, bool on) {
  const auto mask = static_cast<std::uint8_t>(0x80 >> (p & 7));
  line[p >> 3] = on ? static_cast<std::uint8_t>(line[p >> 3] | mask) : static_cast<std::uint8_t>(line[p >> 3] & ~mask);
}

// The integer paths: 8-bit (T = std::uint8_t) and 16-bit elements.
template <class T>
void integerLine(const ImgFrameLine& line, std::int32_t code, std::int64_t K) {
  const std::int64_t low = std::is_same_v<T, std::uint8_t> ? 0 : -32768;
  const std::int64_t high = std::is_same_v<T, std::uint8_t> ? 255 : 32767;
  const std::int64_t mask = std::is_same_v<T, std::uint8_t> ? 0xFF : 0xFFFF;
  const bool bits = logical(code);
  for (std::int64_t x = line.start; x <= line.end; ++x) {
    if (!imgFrameAdmits(line, x)) continue;
    const std::int64_t s = imgLoad<T>(line.sources[0], x - line.shift[0]);
    std::int64_t r = 0;
    if (bits) {
      // Logical results are cut to the element's width, not clamped: with 8 bits, kNand of 0xF0
      // and 0x3C gives 0xCF. The constant is masked first, so its higher bits have no effect.
      r = bitwise(code, s, K & mask) & mask;
      // Passing through 16 unsigned bits brings the pattern back to a signed element: 0xFFFF is
      // stored as -1.
      imgStore<T>(line.destination, x, static_cast<T>(static_cast<std::uint16_t>(r)));
    } else if (arithmetic(code, s, K, &r)) {
      // Arithmetic saturates: for 8-bit elements 200 + 100 stores 255 and 5 - 9 stores 0.
      imgStore<T>(line.destination, x, static_cast<T>(std::clamp(r, low, high)));
    }
  }
}

void realLine(const ImgFrameLine& line, std::int32_t code, double K) {
  for (std::int64_t x = line.start; x <= line.end; ++x) {
    if (!imgFrameAdmits(line, x)) continue;
    double r = 0;
    if (realResult(code, imgLoad<float>(line.sources[0], x - line.shift[0]), K, &r)) {
      imgStore<float>(line.destination, x, toFloat(r));
    }
  }
}

void bitLine(const ImgFrameLine& line, std::int32_t code, bool k) {
  const std::int64_t from = line.sourceBitOffset[0] - line.shift[0];
  for (std::int64_t x = line.start; x <= line.end; ++x) {
    if (!imgFrameAdmits(line, x)) continue;
    const bool b = bitAt(line.sources[0], from + x);
    // The mask keeps the one meaningful bit: kNand of 1 and 1 is ~1, or -2, whose lowest bit is 0.
    putBit(line.destination, line.destinationBitOffset + x, bitwise(code, b, k) & 1);
  }
}

// An ImgTypedValue as an integer: reals truncated toward zero, clamped to
// the 32-bit range, not-a-number as 0.
std::int64_t integerOf(const ImgTypedValue& v) {
  return v.dataType == IPI_REAL ? imgTruncToInt32(v.value.real) : v.value.integer;
}

double realOf(const ImgTypedValue& v) { return v.dataType == IPI_REAL ? v.value.real : v.value.integer; }

// The low 8 bits of a number truncated toward zero (reals clamped to the
// 64-bit range first).
std::uint8_t lowByteOf(const ImgTypedValue& v) {
  // Wraps instead of clamping: 300 becomes 44 and -1 becomes 255, so a threshold of 256 acts as 0
  // and puts every element at or above it.
  return static_cast<std::uint8_t>(v.dataType == IPI_REAL ? imgTruncToInt64(v.value.real) : v.value.integer);
}

}  // namespace

ZUN_EXPORT int Ipi121(ImgContext context, ImgObject source, ImgObject destination, std::int32_t code,
                      ImgTypedValue constant) {
  ImgOperatorFrame frame;
  if (imgFrameOpen(frame, context, {source}, destination)) {
    const ImgDataType from = frame.sources[0]->dataType, to = frame.destination->dataType;
    const bool known =
        from == IPI_REAL ? realArithmetic(code) || logical(code) : integerArithmetic(code) || logical(code);
    if (from != to || (from != IPI_BOOLEAN && from != IPI_NONNEGATIVE && from != IPI_SIGNED && from != IPI_REAL)) {
      imgFrameRefuse(frame, IPI_MISMATCH_DATA_TYPE);
    } else if (from == IPI_BOOLEAN) {
      // Only the logical codes act on bits; any other code writes nothing.
      const bool k = integerOf(constant) != 0;
      // The constant was truncated before its test against 0, so a real 0.5 counts as false.
      if (logical(code)) imgFrameRun(frame, [=](const ImgFrameLine& line) { bitLine(line, code, k); });
    } else if (!known) {
      imgFrameRefuse(frame, IPI_NON_PERMISSIBLE_OPTION);
    } else if (from == IPI_REAL) {
      const double K = realOf(constant);  // the logical codes write nothing on reals
      if (!logical(code)) imgFrameRun(frame, [=](const ImgFrameLine& line) { realLine(line, code, K); });
    } else {
      // A real constant loses its fraction before the operation, so a product with 2.9 doubles. It
      // is not brought into the element's range: kDifference with K = 300 takes an 8-bit 255 to
      // -45, stored as 0.
      const std::int64_t K = integerOf(constant);
      if (from == IPI_NONNEGATIVE) {
        imgFrameRun(frame, [=](const ImgFrameLine& line) { integerLine<std::uint8_t>(line, code, K); });
      } else {
        imgFrameRun(frame, [=](const ImgFrameLine& line) { integerLine<std::int16_t>(line, code, K); });
      }
    }
  }
  return imgFrameClose(frame);
}

ZUN_EXPORT int Ipi122(ImgContext context, ImgObject source, ImgObject destination, ImgTypedValue threshold,
                      ImgTypedValue below, ImgTypedValue atOrAbove) {
  ImgOperatorFrame frame;
  if (imgFrameOpen(frame, context, {source}, destination)) {
    const std::uint8_t t = lowByteOf(threshold), a = lowByteOf(below), b = lowByteOf(atOrAbove);
    const ImgDataType to = frame.destination->dataType;
    if (frame.sources[0]->dataType != IPI_NONNEGATIVE || (to != IPI_NONNEGATIVE && to != IPI_BOOLEAN)) {
      imgFrameRefuse(frame, IPI_MISMATCH_DATA_TYPE);
    } else if (to == IPI_NONNEGATIVE) {
      imgFrameRun(frame, [=](const ImgFrameLine& line) {
        const std::uint8_t* s = line.sources[0] - line.shift[0];
        for (std::int64_t x = line.start; x <= line.end; ++x) {
          // An element equal to the threshold takes b: with t = 128, 127 gives a and 128 gives b.
          if (imgFrameAdmits(line, x)) line.destination[x] = s[x] < t ? a : b;
        }
      });
    } else {
      imgFrameRun(frame, [=](const ImgFrameLine& line) {
        const std::uint8_t* s = line.sources[0] - line.shift[0];
        for (std::int64_t x = line.start; x <= line.end; ++x) {
          // The chosen byte sets the bit when it is nonzero, after lowByteOf has cut it: a value
          // of 256 therefore clears the bit.
          if (imgFrameAdmits(line, x)) putBit(line.destination, line.destinationBitOffset + x, (s[x] < t ? a : b) != 0);
        }
      });
    }
  }
  return imgFrameClose(frame);
}
