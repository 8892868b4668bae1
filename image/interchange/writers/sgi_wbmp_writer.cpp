// Two writers of uncoded files: the SGI image file (format 269: a 512-byte
// big-endian header, three 8-bit channels one after another, rows
// bottom-up) and the WBMP file of type 0 (format 275: multi-byte width and
// height, then packed rows top-down).
#include <algorithm>
#include <cstring>

#include "writers/writers.h"

namespace {

// Writes two simple raster formats from the source's lines, one row at a time. Both entry points
// go through withAccessors, which checks the objects, opens the accessors, calls the format's
// writer with a Pair and closes everything again. Each writer checks the image, writes its header
// at position 0 and then keeps a running file offset while it walks the common ranges of the two
// accessors. SGI lines go out as they are, while WBMP rows are first repacked into a row buffer.
constexpr std::int64_t kSgiHeaderBytes = 512;
constexpr std::uint32_t kSgiMagic = 474;

// What a format's writer gets from withAccessors. The pointers are borrowed, and the accessors are
// closed as soon as the writer returns.
struct Pair {
  ImgContext context;
  ImgObjectRecord* source;
  ImgObjectRecord* destination;
  ImgAccessor* reader;
  ImgAccessor* writer;
};

int writeSgi(const Pair& p) {
  const ImgAttributes& s = p.source->attributes;
  if (s.dataType != IPI_NONNEGATIVE || p.destination->attributes.dataType != IPI_NONNEGATIVE || s.bDimension != 3) {
    return imgFail(p.context, IPI_MISMATCH_DATA_TYPE);
  }
  const ImgRanges r = imgCommonRanges(p.reader, p.writer);
  // Zero filling supplies the fields not set below, among them the storage byte at 2, where 0
  // means uncompressed, and the smallest pixel value at 12.
  std::uint8_t header[kSgiHeaderBytes] = {};
  imgStoreU16Be(header, kSgiMagic);
  // One byte per sample, which matches the maximum of 255 stored at offset 16.
  header[3] = 1;
  imgStoreU16Be(header + 4, 3);
  imgStoreU16Be(header + 6, static_cast<std::uint32_t>(s.xDimension));
  imgStoreU16Be(header + 8, static_cast<std::uint32_t>(s.yDimension));
  imgStoreU16Be(header + 10, 3);
  imgStoreU32Be(header + 16, 255);
  if (int code = imgWriteAt(p.context, p.writer, 0, header, kSgiHeaderBytes)) return code;
  std::int64_t offset = kSgiHeaderBytes;
  // Bands form the outermost loop, so each channel is complete before the next starts. For 100 by
  // 50 pixels with single t and z ranges, the second channel starts at 512 + 100 * 50 = 5512.
  for (std::int64_t b = 0; b < r.b; ++b) {
    for (std::int64_t t = 0; t < r.t; ++t) {
      for (std::int64_t z = 0; z < r.z; ++z) {
        // Counts down because SGI puts the bottom row first.
        for (std::int64_t y = r.y - 1; y >= 0; --y) {
          const std::uint8_t* line = imgLineForRead(p.context, p.reader->dataView, imgLineOffset(p.reader, b, t, z, y));
          if (!line) return Ipi003b(p.context);
          if (int code = imgWriteAt(p.context, p.writer, offset, line, s.xDimension)) return code;
          offset += s.xDimension;
        }
      }
    }
  }
  return IPI_NO_ERROR;
}

// A multi-byte integer: 7 bits a byte, most significant group first, bit 7
// set on every byte but the last.
int putMultiByte(std::uint8_t* out, std::uint32_t value) {
  // Five groups of 7 bits hold 35 bits, enough for any 32-bit value.
  std::uint8_t groups[5];
  int n = 0;
  // The test comes last so that 0 still yields one byte.
  do {
    groups[n++] = static_cast<std::uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value);
  // The groups were gathered lowest first and are reversed here. For 300 they are 0x2C and 0x02,
  // which gives the bytes 82 2C.
  for (int i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(groups[n - 1 - i] | (i < n - 1 ? 0x80 : 0));
  return n;
}

// The row's bits from wherever its line starts, the first pixel in the
// most significant bit of the first byte.
void shiftRow(const std::uint8_t* line, std::int64_t start, std::int64_t width, const ImgAccessor* reader,
              std::uint8_t* row, std::int64_t rowBytes) {
  if (start == 0 && reader->bitOrder == IPI_MSB_FIRST) {
    std::memcpy(row, line, static_cast<std::size_t>(rowBytes));
    // Clears the padding bits copied along with the last byte. Width 10 leaves 2 pixels there, and
    // 0xFF00 >> 2 cut to a byte is the mask 0xC0.
    if (width % 8) row[rowBytes - 1] &= static_cast<std::uint8_t>(0xFF00 >> (width % 8));
    return;
  }
  // The loop below only sets bits, so the previous row must be cleared first.
  std::memset(row, 0, static_cast<std::size_t>(rowBytes));
  for (std::int64_t i = 0; i < width; ++i) {
    const std::int64_t bit = start + i;
    // The reader's masks account for its bit order. With start 3, pixel 6 is bit 9: line[1] tested
    // with mask 1, stored in row[0] as 0x02.
    if (line[bit / 8] & reader->setMasks[bit % 8]) row[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
  }
}

int writeWbmp(const Pair& p) {
  const ImgAttributes& d = p.destination->attributes;
  if (d.fileFormat != IPI_FILE_WBMP || d.compression != IPI_COMPRESSION_NONE ||
      p.source->attributes.dataType != IPI_BOOLEAN || d.dataType != IPI_BOOLEAN || d.dataPrecision != 1) {
    return imgFail(p.context, IPI_NON_PERMISSIBLE_OPTION);
  }
  const ImgRanges r = imgCommonRanges(p.reader, p.writer);
  const std::int64_t rowBytes = (static_cast<std::int64_t>(d.xDimension) + 7) / 8;
  auto* row = static_cast<std::uint8_t*>(imgAlloc(p.context, static_cast<std::size_t>(rowBytes > 0 ? rowBytes : 1)));
  if (!row) return Ipi003b(p.context);
  // Room for the zero type byte, the zero fixed-header byte and two multi-byte numbers of at most
  // 5 bytes each.
  std::uint8_t header[12] = {0, 0};
  int length = 2;
  length += putMultiByte(header + length, static_cast<std::uint32_t>(d.xDimension));
  length += putMultiByte(header + length, static_cast<std::uint32_t>(d.yDimension));
  int code = imgWriteAt(p.context, p.writer, 0, header, length);
  std::int64_t offset = length;
  const std::int64_t width = std::min<std::int64_t>(r.x, d.xDimension);
  // Every loop tests the code, since the break below leaves only the innermost one and the row
  // buffer still has to be freed at the end.
  for (std::int64_t b = 0; b < r.b && code == IPI_NO_ERROR; ++b) {
    for (std::int64_t t = 0; t < r.t && code == IPI_NO_ERROR; ++t) {
      for (std::int64_t z = 0; z < r.z && code == IPI_NO_ERROR; ++z) {
        for (std::int64_t y = 0; y < r.y && code == IPI_NO_ERROR; ++y) {
          const std::int64_t at = imgLineOffset(p.reader, b, t, z, y);
          const std::uint8_t* line = imgLineForRead(p.context, p.reader->dataView, at);
          if (!line) {
            code = Ipi003b(p.context);
            break;
          }
          // The line's offset counts bits, and its remainder modulo 8 is where the first pixel
          // sits within the first byte.
          shiftRow(line, at % 8, width, p.reader, row, rowBytes);
          code = imgWriteAt(p.context, p.writer, offset, row, rowBytes);
          offset += rowBytes;
        }
      }
    }
  }
  imgFree(p.context, row);
  return code;
}

using PairWriter = int (*)(const Pair& p);

// The writer runs only when both objects passed the check and both accessors opened; otherwise the
// result is the code from Ipi003b. Its return value is held until both accessors are closed.
int withAccessors(ImgContext context, ImgObject source, ImgObject destination, PairWriter write) {
  ImgObjectRecord* s = imgCheckObject(context, source);
  ImgObjectRecord* d = s ? imgCheckObject(context, destination) : nullptr;
  if (!d) return Ipi003b(context);
  ImgAccessor* reader = imgOpenAccessor(context, source, "r", 1, nullptr, 0);
  ImgAccessor* writer = reader ? imgOpenAccessor(context, destination, "w", 0, nullptr, 0) : nullptr;
  const int code = writer ? write(Pair{context, s, d, reader, writer}) : Ipi003b(context);
  imgCloseAccessor(context, writer);
  imgCloseAccessor(context, reader);
  return code;
}

}  // namespace

int imgWriteSgi(ImgContext context, ImgObject source, ImgObject destination) {
  return withAccessors(context, source, destination, writeSgi);
}

int imgWriteWbmp(ImgContext context, ImgObject source, ImgObject destination) {
  return withAccessors(context, source, destination, writeWbmp);
}
