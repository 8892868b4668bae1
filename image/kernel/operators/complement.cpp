// Ipi130, the complement of an image, and Ipi120, an 8-bit image through a
// lookup table: element-wise operators on the frame.
#include <cstring>

#include "operators/frame.h"

namespace {

// Bit index of a boolean line (counted from the line's first byte) in the
// accessor's bit order.
inline bool bitAt(const ImgAccessor* a, const std::uint8_t* line, std::int64_t index) {
  return (line[index >> 3] & a->setMasks[index & 7]) != 0;
}

// The byte is changed through one mask, not replaced, so the other elements packed into it,
// including those the frame does not admit, keep their bits.
inline void putBit(const ImgAccessor* a, std::uint8_t* line, std::int64_t index, bool on) {
  std::uint8_t& byte = line[index >> 3];
  byte = on ? static_cast<std::uint8_t>(byte | a->setMasks[index & 7])
            : static_cast<std::uint8_t>(byte & a->clearMasks[index & 7]);
}

// Goes bit by bit through two accessors because source and destination may differ in bit order and
// bit offset.
void complementBits(const ImgOperatorFrame& frame, const ImgFrameLine& line) {
  const ImgAccessor* from = frame.sources[0];
  const ImgAccessor* to = frame.destination;
  for (std::int64_t x = line.start; x <= line.end; ++x) {
    if (!imgFrameAdmits(line, x)) continue;
    // x counts destination elements; the shift turns it into a source column and the offset into a
    // bit index. With offset 3, shift 4 and x = 10 the source bit is 9, in byte 1 under mask entry
    // 1.
    const bool bit = bitAt(from, line.sources[0], line.sourceBitOffset[0] + x - line.shift[0]);
    putBit(to, line.destination, line.destinationBitOffset + x, !bit);
  }
}

void complementBytes(const ImgFrameLine& line) {
  // Biasing the pointer by the shift lets one x index both lines: with a shift of 2, from[5] is
  // source element 3.
  const std::uint8_t* from = line.sources[0] - line.shift[0];
  if (!imgFrameMasked(line)) {
    // The operand is promoted to int before ~, so the cast keeps the low 8 bits: 15 becomes 240,
    // that is 255 - v.
    for (std::int64_t x = line.start; x <= line.end; ++x) line.destination[x] = static_cast<std::uint8_t>(~from[x]);
    return;
  }
  for (std::int64_t x = line.start; x <= line.end; ++x) {
    if (imgFrameAdmits(line, x)) line.destination[x] = static_cast<std::uint8_t>(~from[x]);
  }
}

constexpr std::int64_t kTableEntries = 256;

}  // namespace

ZUN_EXPORT int Ipi130(ImgContext context, ImgObject source, ImgObject destination) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return IPI_INVALID_HANDLE;
  ImgOperatorFrame frame;
  if (imgFrameOpen(frame, context, {source}, destination)) {
    const ImgDataType from = frame.sources[0]->dataType, to = frame.destination->dataType;
    if (from == IPI_BOOLEAN && to == IPI_BOOLEAN) {
      imgFrameRun(frame, [&frame](const ImgFrameLine& line) { complementBits(frame, line); });
    } else if (from == IPI_NONNEGATIVE && to == IPI_NONNEGATIVE) {
      imgFrameRun(frame, complementBytes);
    } else {
      imgFrameRefuse(frame, IPI_MISMATCH_DATA_TYPE);
    }
  }
  // Reached whether the open failed, the types were refused or the lines ran, so these paths share
  // one close.
  return imgFrameClose(frame);
}

ZUN_EXPORT int Ipi120(ImgContext context, ImgObject source, ImgObject destination, ImgObject table) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return IPI_INVALID_HANDLE;
  ImgOperatorFrame frame;
  if (!imgFrameOpen(frame, context, {source}, destination)) return imgFrameClose(frame);
  ImgAccessor* entries = imgOpenAccessor(context, table, "r", 1, nullptr, 0);
  const std::uint8_t* row = entries ? imgLineForRead(context, entries->dataView, 0) : nullptr;
  const ImgDataType to = frame.destination->dataType;
  // A null row stands for an accessor that did not open or a line that could not be read; testing
  // it first keeps a null entries from being dereferenced below.
  if (!row) {
    frame.result = Ipi003b(context);
  } else if (frame.sources[0]->dataType != IPI_NONNEGATIVE || entries->dataType != to ||
             (to != IPI_NONNEGATIVE && to != IPI_SIGNED)) {
    imgFrameRefuse(frame, IPI_MISMATCH_DATA_TYPE);
  } else if (entries->xDimension < kTableEntries) {
    imgFrameRefuse(frame, IPI_OUT_OF_RANGE);  // every source byte must find its entry
  } else if (to == IPI_NONNEGATIVE) {
    imgFrameRun(frame, [row](const ImgFrameLine& line) {
      const std::uint8_t* from = line.sources[0] - line.shift[0];
      for (std::int64_t x = line.start; x <= line.end; ++x) {
        if (imgFrameAdmits(line, x)) line.destination[x] = row[from[x]];
      }
    });
  } else {
    imgFrameRun(frame, [row](const ImgFrameLine& line) {
      const std::uint8_t* from = line.sources[0] - line.shift[0];
      for (std::int64_t x = line.start; x <= line.end; ++x) {
        // An entry is two bytes, copied unconverted and with no alignment demanded of either line:
        // source byte 200 takes row bytes 400 and 401.
        if (imgFrameAdmits(line, x)) std::memcpy(line.destination + 2 * x, row + 2 * from[x], 2);
      }
    });
  }
  imgCloseAccessor(context, entries);
  return imgFrameClose(frame);
}
