// Ipi106: two images combined element by element into a third by one of
// fourteen arithmetic, logical and order operations. 8-bit and boolean
// paths; boolean elements are addressed most significant bit first whatever
// the objects' "bitOrder". An operation that a path does not have leaves the
// destination as it is.
#include <cstdlib>

#include "operators/frame.h"

namespace {

enum Operation : std::int32_t {
  kAbsoluteDifference = 5,
  kSaturatedSum = 7,
  kMean = 8,
  kQuotient = 47,
  kAnd = 126,
  kNand = 127,
  kNor = 128,
  kOr = 130,
  kXor = 131,
  kMaximum = 141,
  kMinimum = 146,
  kSaturatedProduct = 151,
  kSaturatedDifference = 185,
  kHalfDifference = 190,
};

// The 8-bit result of a and b; false when the element keeps its value.
template <std::int32_t code>
inline bool combineBytes(int a, int b, std::uint8_t* out) {
  int r = 0;
  switch (code) {
    case kAbsoluteDifference:
      r = std::abs(a - b);
      break;
    case kSaturatedSum:
      r = a + b > 255 ? 255 : a + b;
      break;
    case kMean:
      r = (a + b) / 2;
      break;
    case kQuotient:
      if (b == 0) return false;  // division by zero keeps the element
      r = a / b;
      break;
    case kAnd:
      r = a & b;
      break;
    case kNand:
      r = ~(a & b);
      break;
    case kNor:
      r = ~(a | b);
      break;
    case kOr:
      r = a | b;
      break;
    case kXor:
      r = a ^ b;
      break;
    case kMaximum:
      r = a > b ? a : b;
      break;
    case kMinimum:
      r = a < b ? a : b;
      break;
    case kSaturatedProduct:
      r = a * b > 255 ? 255 : a * b;
      break;
    case kSaturatedDifference:
      r = a - b < 0 ? 0 : a - b;
      break;
    case kHalfDifference:
      r = (a - b) >> 1;  // toward minus infinity
      if (r < 0) r = 0;
      break;
  }
  *out = static_cast<std::uint8_t>(r);
  return true;
}

template <std::int32_t code>
void byteLine(const ImgFrameLine& line) {
  const std::uint8_t* a = line.sources[0] - line.shift[0];
  const std::uint8_t* b = line.sources[1] - line.shift[1];
  std::uint8_t* d = line.destination;
  if (!imgFrameMasked(line)) {
    for (std::int64_t x = line.start; x <= line.end; ++x) combineBytes<code>(a[x], b[x], &d[x]);
    return;
  }
  for (std::int64_t x = line.start; x <= line.end; ++x) {
    if (imgFrameAdmits(line, x)) combineBytes<code>(a[x], b[x], &d[x]);
  }
}

inline bool bitAt(const std::uint8_t* line, std::int64_t p) { return (line[p >> 3] & (0x80 >> (p & 7))) != 0; }

template <std::int32_t code>
void bitLine(const ImgFrameLine& line) {
  const std::int64_t pa = line.sourceBitOffset[0] - line.shift[0];
  const std::int64_t pb = line.sourceBitOffset[1] - line.shift[1];
  for (std::int64_t x = line.start; x <= line.end; ++x) {
    if (!imgFrameAdmits(line, x)) continue;
    const bool a = bitAt(line.sources[0], pa + x), b = bitAt(line.sources[1], pb + x);
    bool r = false;
    switch (code) {
      case kAnd:
        r = a && b;
        break;
      case kNand:
        r = !(a && b);
        break;
      case kNor:
        r = !(a || b);
        break;
      case kOr:
        r = a || b;
        break;
      default:  // kXor
        r = a != b;
        break;
    }
    const std::int64_t p = line.destinationBitOffset + x;
    std::uint8_t& byte = line.destination[p >> 3];
    const auto mask = static_cast<std::uint8_t>(0x80 >> (p & 7));
    byte = r ? static_cast<std::uint8_t>(byte | mask) : static_cast<std::uint8_t>(byte & ~mask);
  }
}

using LineWorker = void (*)(const ImgFrameLine&);

LineWorker byteWorker(std::int32_t code) {
  switch (code) {
    case kAbsoluteDifference:
      return byteLine<kAbsoluteDifference>;
    case kSaturatedSum:
      return byteLine<kSaturatedSum>;
    case kMean:
      return byteLine<kMean>;
    case kQuotient:
      return byteLine<kQuotient>;
    case kAnd:
      return byteLine<kAnd>;
    case kNand:
      return byteLine<kNand>;
    case kNor:
      return byteLine<kNor>;
    case kOr:
      return byteLine<kOr>;
    case kXor:
      return byteLine<kXor>;
    case kMaximum:
      return byteLine<kMaximum>;
    case kMinimum:
      return byteLine<kMinimum>;
    case kSaturatedProduct:
      return byteLine<kSaturatedProduct>;
    case kSaturatedDifference:
      return byteLine<kSaturatedDifference>;
    case kHalfDifference:
      return byteLine<kHalfDifference>;
    default:
      return nullptr;
  }
}

// The boolean path has the five logical operations only.
LineWorker bitWorker(std::int32_t code) {
  switch (code) {
    case kAnd:
      return bitLine<kAnd>;
    case kNand:
      return bitLine<kNand>;
    case kNor:
      return bitLine<kNor>;
    case kOr:
      return bitLine<kOr>;
    case kXor:
      return bitLine<kXor>;
    default:
      return nullptr;
  }
}

}  // namespace

ZUN_EXPORT int Ipi106(ImgContext context, ImgObject first, ImgObject second, ImgObject destination, std::int32_t code) {
  ImgOperatorFrame frame;
  if (imgFrameOpen(frame, context, {first, second}, destination)) {
    const ImgDataType a = frame.sources[0]->dataType, b = frame.sources[1]->dataType;
    const ImgDataType d = frame.destination->dataType;
    // The second source is read in the first one's element format: it must have its type.
    if (a != d || b != a || (a != IPI_BOOLEAN && a != IPI_NONNEGATIVE)) {
      imgFrameRefuse(frame, IPI_MISMATCH_DATA_TYPE);
    } else if (LineWorker worker = a == IPI_BOOLEAN ? bitWorker(code) : byteWorker(code)) {
      imgFrameRun(frame, worker);
    }
  }
  return imgFrameClose(frame);
}
