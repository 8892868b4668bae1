// What the file writers share: the source's lookup table as a palette,
// whole writes at an offset, and coded bytes copied from one object's data
// into a file's.
#pragma once

#include <cstdint>

#include "interchange.h"

// The source's "lut" when it is a lookup table of at least one entry and
// three bands whose samples are of one of the given data types (one or two
// bytes) stored most significant bit first; else null.
ImgObjectRecord* imgPaletteTableOf(ImgContext context, const ImgObjectRecord* source, ImgDataType type,
                                   ImgDataType otherType = IPI_NONNEGATIVE);

// The first count entries of bands 0, 1 and 2 of table (red, green, blue):
// values[c * count + i]. 16-bit samples are read in the machine's order.
int imgReadPaletteBands(ImgContext context, ImgObjectRecord* table, std::int64_t count, std::uint16_t* values);

// Writes count bytes at offset of the writer's data; a short write returns
// the code the kernel recorded.
int imgWriteAt(ImgContext context, ImgAccessor* writer, std::int64_t offset, const void* bytes, std::int64_t count);

// Copies size bytes from offset 0 of the reader's data to offset at of the
// writer's, in pieces of at most bufferBytes through buffer.
int imgCopyCodedBytes(ImgContext context, ImgAccessor* reader, ImgAccessor* writer, std::int64_t at,
                      std::int64_t size, std::uint8_t* buffer, std::int64_t bufferBytes);

// Big-endian fields of the PNG, SGI and JPEG layouts.
inline void imgStoreU32Be(std::uint8_t* buffer, std::uint32_t value) {
  buffer[0] = static_cast<std::uint8_t>(value >> 24);
  buffer[1] = static_cast<std::uint8_t>(value >> 16);
  buffer[2] = static_cast<std::uint8_t>(value >> 8);
  buffer[3] = static_cast<std::uint8_t>(value);
}
inline void imgStoreU16Be(std::uint8_t* buffer, std::uint32_t value) {
  buffer[0] = static_cast<std::uint8_t>(value >> 8);
  buffer[1] = static_cast<std::uint8_t>(value);
}

// Per band, t plane and z plane, the element offset of line y of an
// object of the accessor's extents.
inline std::int64_t imgLineOffset(const ImgAccessor* a, std::int64_t b, std::int64_t t, std::int64_t z,
                                  std::int64_t y) {
  return (((b * a->tDimension + t) * a->zDimension + z) * a->yDimension + y) * a->xDimension;
}
