// Copies of object data with type conversion (Ipi601), plane placement
// (Ipi600, Ipi603) and copies to and from caller memory (Ipi605, Ipi609).
#include <cmath>
#include <cstring>

#include "operators/frame.h"

namespace {

// Copies the elements of one image object into another, converting the data type where needed.
// Ipi601 does the work: it opens an operator frame, checks the pair of types and runs copyLine on
// the lines, which moves whole bytes if copyRun can and otherwise goes element by element through
// readElement and writeElement. Ipi600 and Ipi603 wrap Ipi601 in a temporary change of match
// points, which are shared state and must be put back afterwards. Ipi605 and Ipi609 wrap it in a
// temporary object that stands for the caller's memory.
bool convertible(ImgDataType type) {
  return type == IPI_BOOLEAN || type == IPI_NONNEGATIVE || type == IPI_SIGNED || type == IPI_REAL ||
         type == IPI_INTEGER32;
}

// The pairs the conversion table admits.
bool pairAdmitted(ImgDataType from, ImgDataType to) {
  switch (from) {
    case IPI_BOOLEAN:
    case IPI_NONNEGATIVE:
    case IPI_SIGNED:
      // Real is left out as a target here. writeElement depends on that, because its real case
      // stores the raw word, which readElement does not fill for these three types.
      return to == IPI_BOOLEAN || to == IPI_NONNEGATIVE || to == IPI_SIGNED;
    case IPI_REAL:
      return to == IPI_BOOLEAN || to == IPI_NONNEGATIVE || to == IPI_SIGNED || to == IPI_REAL;
    case IPI_INTEGER32:
      return to == IPI_INTEGER32;
    default:
      return false;
  }
}

// A real truncated toward zero and clamped to lo ... hi; not a number is 0.
std::int32_t truncateClamped(float value, std::int32_t lo, std::int32_t hi) {
  // This test has to come first: comparisons with not a number are false, so the value would reach
  // the cast, where the result is undefined.
  if (std::isnan(value)) return 0;
  // Both bounds are tested before the cast, since casting a float outside the integer range is
  // undefined. With 0 ... 255, 254.9 gives 254, 300.0 gives 255 and -3.0 gives 0.
  if (value <= static_cast<float>(lo)) return lo;
  if (value >= static_cast<float>(hi)) return hi;
  return static_cast<std::int32_t>(value);
}

std::int32_t clamp(std::int32_t value, std::int32_t lo, std::int32_t hi) {
  return value < lo ? lo : value > hi ? hi : value;
}

// The facts that stay the same for all lines of one copy. The accessors are borrowed from the
// frame.
struct CopyState {
  const ImgAccessor* from;
  const ImgAccessor* to;
  bool swapBytes;  // 174 to 174 between byte orders
};

bool bitAt(const ImgAccessor* a, const std::uint8_t* line, int bitOffset, std::int64_t index) {
  // Bits are counted from the start of the line. Offset 3 and index 7 give bit 10, which is byte 1
  // and mask 2. The sum must not be negative, because division and remainder would then pick a
  // wrong byte and a negative mask index.
  const std::int64_t bit = bitOffset + index;
  return line[bit / 8] & a->setMasks[bit % 8];
}

void putBitAt(const ImgAccessor* a, std::uint8_t* line, int bitOffset, std::int64_t index, bool on) {
  const std::int64_t bit = bitOffset + index;
  if (on) {
    line[bit / 8] |= a->setMasks[bit % 8];
  } else {
    // The whole byte is read and written back, so the masks decide which of its bits survive.
    line[bit / 8] &= a->clearMasks[bit % 8];
  }
}

template <class T>
T load(const std::uint8_t* line, std::int64_t index) {
  T value;
  // memcpy puts no alignment demand on the line, which a cast pointer would.
  std::memcpy(&value, line + index * static_cast<std::int64_t>(sizeof(T)), sizeof(T));
  return value;
}

template <class T>
void store(std::uint8_t* line, std::int64_t index, T value) {
  std::memcpy(line + index * static_cast<std::int64_t>(sizeof(T)), &value, sizeof(T));
}

// Source element i as the table reads it: a nonzero test, an integer value,
// and for reals the value itself.
struct Element {
  bool nonzero;
  // Filled for nonnegative and signed sources only.
  std::int32_t integer;
  float real;
  // The raw 32 bits of a real or 32-bit integer source, for copies that must not alter them.
  std::uint32_t word;
};

Element readElement(const CopyState& s, const std::uint8_t* line, int bitOffset, std::int64_t i) {
  // Fields that the source type does not fill stay zero.
  Element e{};
  switch (s.from->dataType) {
    case IPI_BOOLEAN:
      e.nonzero = bitAt(s.from, line, bitOffset, i);
      break;
    case IPI_NONNEGATIVE:
      e.integer = line[i];
      e.nonzero = e.integer != 0;
      break;
    case IPI_SIGNED: {
      std::uint16_t raw = load<std::uint16_t>(line, i);
      // The swap is done on the unsigned value, before the sign is read: 0x0100 becomes 0x0001.
      // writeElement stores without swapping, so in a signed to signed copy this is the only
      // reversal.
      if (s.swapBytes) raw = static_cast<std::uint16_t>((raw >> 8) | (raw << 8));
      e.integer = static_cast<std::int16_t>(raw);
      e.nonzero = e.integer != 0;
      break;
    }
    case IPI_REAL:
      e.real = load<float>(line, i);
      e.word = load<std::uint32_t>(line, i);
      // Negative zero counts as zero, while not a number counts as nonzero. Such a real therefore
      // sets a bit in a boolean destination but becomes 0 in an integer one.
      e.nonzero = e.real != 0.0f;
      break;
    default:
      e.word = load<std::uint32_t>(line, i);
      break;
  }
  return e;
}

void writeElement(const CopyState& s, std::uint8_t* line, int bitOffset, std::int64_t i, const Element& e) {
  const ImgDataType from = s.from->dataType;
  switch (s.to->dataType) {
    case IPI_BOOLEAN:
      putBitAt(s.to, line, bitOffset, i, e.nonzero);
      break;
    case IPI_NONNEGATIVE:
      // The source type chooses the field, since readElement fills different ones. A true bit
      // becomes 255, a real 99.7 becomes 99, and signed values 300 and -5 become 255 and 0.
      line[i] = static_cast<std::uint8_t>(from == IPI_BOOLEAN ? (e.nonzero ? 255 : 0)
                                          : from == IPI_REAL  ? truncateClamped(e.real, 0, 255)
                                                              : clamp(e.integer, 0, 255));
      break;
    case IPI_SIGNED:
      // Integer sources need no clamp, because 0 ... 255 and the 16-bit signed range both fit.
      store<std::int16_t>(line, i,
                          static_cast<std::int16_t>(from == IPI_BOOLEAN ? (e.nonzero ? 32767 : 0)
                                                    : from == IPI_REAL  ? truncateClamped(e.real, -32768, 32767)
                                                                        : e.integer));
      break;
    case IPI_REAL:  // only from reals: the 32 bits as they are
      store<std::uint32_t>(line, i, e.word);
      break;
    default:
      store<std::uint32_t>(line, i, e.word);
      break;
  }
}

// Whole runs of bytes where the copy is a plain move.
bool copyRun(const CopyState& s, const ImgFrameLine& line) {
  const ImgDataType from = s.from->dataType, to = s.to->dataType;
  // The end of a line is inclusive, hence the + 1.
  const std::int64_t count = line.end - line.start + 1;
  // Positions run in destination coordinates, and the shift leads back to the source: start 10
  // with shift 4 reads from source element 6.
  const std::int64_t first = line.start - line.shift[0];
  // A plain move cannot convert or swap, so such lines are left to the element loop. Returning
  // false means that nothing has been written.
  if (from != to || (from == IPI_SIGNED && s.swapBytes)) return false;
  if (from == IPI_BOOLEAN) {
    const std::int64_t sourceBit = line.sourceBitOffset[0] + first,
                       destinationBit = line.destinationBitOffset + line.start;
    // Bits can be moved as bytes only if both ends start on a byte boundary and the length is
    // whole bytes. A run of 20 bits fails, since 20 % 8 is 4, and goes bit by bit.
    if (s.from->bitOrder != s.to->bitOrder || s.from->xDimension % 8 || s.to->xDimension % 8 || sourceBit % 8 ||
        destinationBit % 8 || count % 8) {
      return false;
    }
    // memmove, unlike memcpy, allows the two ranges to overlap.
    std::memmove(line.destination + destinationBit / 8, line.sources[0] + sourceBit / 8, count / 8);
    return true;
  }
  // Since the types are equal, one element size serves both sides. With 16-bit elements, start 10
  // lies at byte 20.
  const std::int64_t bytes = s.from->dataView->elementBits / 8;
  std::memmove(line.destination + line.start * bytes, line.sources[0] + first * bytes, count * bytes);
  return true;
}

void copyLine(const ImgFrameLine& line, const CopyState& s) {
  // copyRun does not ask imgFrameAdmits, so it may be used only on lines without a mask.
  if (!imgFrameMasked(line) && copyRun(s, line)) return;
  for (std::int64_t x = line.start; x <= line.end; ++x) {
    if (!imgFrameAdmits(line, x)) continue;
    const Element e = readElement(s, line.sources[0], line.sourceBitOffset[0], x - line.shift[0]);
    writeElement(s, line.destination, line.destinationBitOffset, x, e);
  }
}

struct MatchPoints {
  std::intptr_t values[5];
};

// The order is relied upon by index: 0 and 1 are x and y, and 2 to 4 are z, t and b.
const char* const kMatchPointNames[5] = {"xMatchPoint", "yMatchPoint", "zMatchPoint", "tMatchPoint", "bMatchPoint"};

int readMatchPoints(ImgContext context, ImgObject object, MatchPoints* points) {
  ImgAttr pairs[5];
  for (int i = 0; i < 5; ++i) pairs[i] = {kMatchPointNames[i], reinterpret_cast<std::intptr_t>(&points->values[i])};
  return Ipi005(context, object, pairs, 5);
}

int writeMatchPoints(ImgContext context, ImgObject object, const std::intptr_t* values, int first, int count) {
  ImgAttr pairs[5];
  // first + count must not exceed 5. First 2 with count 3 covers z, t and b.
  for (int i = 0; i < count; ++i) pairs[i] = {kMatchPointNames[first + i], values[i]};
  return Ipi006(context, object, pairs, count);
}

// Ipi600 and Ipi603: the copy with the z, t and b match points of placed
// (the destination or the source) set to the plane; the context's state and
// every match point are restored on every path.
int copyPlane(ImgContext context, ImgObject source, ImgObject destination, ImgObject placed, std::int32_t z,
              std::int32_t t, std::int32_t b) {
  std::int32_t state = 0;
  const ImgAttr stateRead{"matchPointState", reinterpret_cast<std::intptr_t>(&state)};
  MatchPoints sourcePoints{}, destinationPoints{};
  int result = Ipi007(context, &stateRead, 1);
  if (result == 0) result = readMatchPoints(context, source, &sourcePoints);
  if (result == 0) result = readMatchPoints(context, destination, &destinationPoints);
  // Up to here nothing has been changed, so there is nothing to restore.
  if (result != 0) return result;
  // If the state was 0, it is switched on and x and y are set to 0 in both objects for this copy.
  // If it was already on, the caller's x and y stay as they are.
  if (state == 0) {
    const std::intptr_t origin[2] = {0, 0};
    result = Ipi008a(context, "matchPointState", 1);
    if (result == 0) result = writeMatchPoints(context, source, origin, 0, 2);
    if (result == 0) result = writeMatchPoints(context, destination, origin, 0, 2);
  }
  const std::intptr_t plane[3] = {z, t, b};
  // Only the placed object gets the plane; the other keeps its own z, t and b.
  if (result == 0) result = writeMatchPoints(context, placed, plane, 2, 3);
  if (result == 0) result = Ipi601(context, source, destination);
  // From here on the steps run even if an earlier one failed, because part of the changes may
  // already be in place.
  int restored = Ipi008a(context, "matchPointState", state);
  if (int r = writeMatchPoints(context, source, sourcePoints.values, 0, 5)) restored = r;
  if (int r = writeMatchPoints(context, destination, destinationPoints.values, 0, 5)) restored = r;
  // A failed restore outranks the result of the copy. If several restores fail, the last failure
  // is returned.
  return restored != 0 ? restored : result;
}

// A temporary child of object that describes the caller's memory at address.
ImgObject describeCallerMemory(ImgContext context, ImgObject object, const void* address, const ImgAttr* attributes,
                               int count) {
  // A negative count is treated as no attributes. Two more slots are allocated for the pairs added
  // below.
  const int n = count > 0 ? count : 0;
  auto* pairs = static_cast<ImgAttr*>(imgHeapAlloc(static_cast<std::size_t>(n + 2) * sizeof(ImgAttr)));
  if (!pairs) {
    imgReportError(context, IPI_SYSTEM_ERROR);
    return nullptr;
  }
  if (n > 0) std::memcpy(pairs, attributes, static_cast<std::size_t>(n) * sizeof(ImgAttr));
  pairs[n] = {"repository", IPI_CALLER_MEMORY};
  pairs[n + 1] = {"applicationAddressSpace", reinterpret_cast<std::intptr_t>(address)};
  ImgObject temporary = Ipi000(context, nullptr, Ipi097(context, object), object, pairs, n + 2);
  // The array is needed only during the Ipi000 call and is released whether or not an object was
  // made.
  imgHeapFree(pairs);
  return temporary;
}

}  // namespace

ZUN_EXPORT int Ipi601(ImgContext context, ImgObject source, ImgObject destination) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return IPI_INVALID_HANDLE;
  const auto sourceType = static_cast<ImgDataType>(Ipi005a(context, source, "dataType"));
  if (!convertible(sourceType)) {
    imgReportError(context, IPI_MISMATCH_DATA_TYPE);
    return IPI_MISMATCH_DATA_TYPE;
  }
  ImgOperatorFrame frame;
  // If the open fails, the block is skipped and imgFrameClose still supplies the result.
  if (imgFrameOpen(frame, context, {source}, destination)) {
    const ImgAccessor* from = frame.sources[0];
    const ImgAccessor* to = frame.destination;
    if (!pairAdmitted(from->dataType, to->dataType)) {
      // The refusal is noted in the frame, so this path also leaves through imgFrameClose.
      imgFrameRefuse(frame, IPI_MISMATCH_DATA_TYPE);
    } else {
      const CopyState state{from, to, from->dataType == IPI_SIGNED && from->byteOrder != to->byteOrder};
      imgFrameRun(frame, [&](const ImgFrameLine& line) { copyLine(line, state); });
    }
  }
  return imgFrameClose(frame);
}

ZUN_EXPORT int Ipi600(ImgContext context, ImgObject source, ImgObject destination, std::int32_t z, std::int32_t t,
                      std::int32_t b) {
  // The destination is the placed object: the source is written into its plane z, t, b.
  return copyPlane(context, source, destination, destination, z, t, b);
}

ZUN_EXPORT int Ipi603(ImgContext context, ImgObject source, ImgObject destination, std::int32_t z, std::int32_t t,
                      std::int32_t b) {
  // Here the source is the placed object, so z, t and b choose the plane that is read.
  return copyPlane(context, source, destination, source, z, t, b);
}

namespace {

// Ipi605 and Ipi609: the copy between object and the caller's memory.
int copyWithCallerMemory(ImgContext context, ImgObject object, const void* address, const ImgAttr* attributes,
                         int count, bool toCaller) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return IPI_INVALID_HANDLE;
  ImgObject temporary = describeCallerMemory(context, object, address, attributes, count);
  // No temporary exists at this point, so there is nothing to destroy, and the code comes from the
  // context.
  if (!temporary) return Ipi003b(context);
  const int result = toCaller ? Ipi601(context, object, temporary) : Ipi601(context, temporary, object);
  // The temporary is destroyed whether or not the copy succeeded, and the result of the copy is
  // what the caller sees.
  Ipi002(context, temporary);
  return result;
}

}  // namespace

ZUN_EXPORT int Ipi605(ImgContext context, ImgObject object, void* address, const ImgAttr* attributes, int count) {
  // The memory at address is written in this direction, although the helper takes it as a pointer
  // to const.
  return copyWithCallerMemory(context, object, address, attributes, count, true);
}

ZUN_EXPORT int Ipi609(ImgContext context, const void* address, ImgObject object, const ImgAttr* attributes, int count) {
  return copyWithCallerMemory(context, object, address, attributes, count, false);
}
