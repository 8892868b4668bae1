// The WBMP reader (format 275): type 0 only, one bit a pixel, rows of whole
// bytes, the first pixel in the most significant bit, copied bit for bit.
#include <algorithm>
#include <iterator>

#include "interchange.h"

namespace {

// The WBMP writer puts out at most five bytes (35 bits) for an extent; an
// extent must also fit the 32-bit dimensions.
constexpr int kLongestInteger = 5;

struct WbmpLayout {
  std::int64_t width = 0, height = 0;
  std::int64_t dataOffset = 0;
  std::int64_t rowBytes = 0;
};

// A multi-byte integer from *offset: seven bits a byte, most significant
// first, the top bit set on every byte but the last.
int readInteger(ImgContext context, ImgAccessor* file, std::int64_t* offset, std::int64_t* value) {
  std::int64_t v = 0;
  for (int i = 0; i < kLongestInteger; ++i) {
    std::uint8_t b = 0;
    if (imgReadBytes(context, file->dataView, (*offset)++, &b, 1) != 1) return imgFail(context, IPI_SYSTEM_ERROR);
    v = v << 7 | (b & 0x7F);
    if (!(b & 0x80)) {
      if (v > INT32_MAX) return imgFail(context, IPI_SYNTAX_ERROR);
      *value = v;
      return IPI_NO_ERROR;
    }
  }
  return imgFail(context, IPI_SYNTAX_ERROR);
}

int readLayout(ImgContext context, ImgAccessor* file, WbmpLayout* l) {
  std::uint8_t h[2];
  if (imgReadBytes(context, file->dataView, 0, h, 2) != 2) return imgFail(context, IPI_SYSTEM_ERROR);
  if (h[0] != 0 || h[1] != 0) return imgFail(context, IPI_SYNTAX_ERROR);
  std::int64_t offset = 2;
  if (int code = readInteger(context, file, &offset, &l->width)) return code;
  if (int code = readInteger(context, file, &offset, &l->height)) return code;
  // A width of 0 has rows of no bytes that a short file would not stop.
  if (l->width == 0) return imgFail(context, IPI_SYNTAX_ERROR);
  l->dataOffset = offset;
  l->rowBytes = (l->width + 7) / 8;
  return IPI_NO_ERROR;
}

int checkClass(ImgContext context, ImgObject destination) {
  if (imgObjectIs(context, destination, IPI_GENERIC_IMAGE) || imgObjectIs(context, destination, IPI_MONOCHROME_IMAGE)) {
    return IPI_NO_ERROR;
  }
  return imgFail(context, IPI_MISMATCH_CLASS);
}

// Black at entry 0 and white at entry 1 of each of the table's colour planes
// (at most three), when it has entries; the others stay.
int markTable(ImgContext context, ImgObject destination) {
  const auto lut = reinterpret_cast<ImgObject>(imgAttributeOf(context, destination, "lut"));
  if (!lut || !imgObjectIs(context, lut, IPI_LOOKUP_TABLE)) return IPI_NO_ERROR;
  const std::intptr_t entries = imgAttributeOf(context, lut, "entries");
  if (entries < 1 || imgAttributeOf(context, lut, "dataType") != IPI_NONNEGATIVE) return IPI_NO_ERROR;
  ImgAccessor* writer = imgOpenAccessor(context, lut, "w", 1, nullptr, 0);
  if (!writer) return Ipi003b(context);
  int code = IPI_NO_ERROR;
  const std::uint8_t black = 0, white = 255;
  const std::int64_t planes = std::min<std::intptr_t>(imgAttributeOf(context, lut, "bDimension"), 3);
  for (std::int64_t plane = 0; plane < planes && code == IPI_NO_ERROR; ++plane) {
    if (imgWriteBytes(context, writer->dataView, plane * entries, &black, 1) != 1 ||
        (entries > 1 && imgWriteBytes(context, writer->dataView, plane * entries + 1, &white, 1) != 1)) {
      code = Ipi003b(context);
    }
  }
  imgCloseAccessor(context, writer);
  return code;
}

int describeDestination(ImgContext context, ImgObject source, ImgObject destination, const WbmpLayout& l) {
  const ImgAttr header[] = {
      {"xDimension", static_cast<std::intptr_t>(l.width)},
      {"yDimension", static_cast<std::intptr_t>(l.height)},
      {"zDimension", 1},
      {"tDimension", 1},
      {"bDimension", 1},
      {"dataType", IPI_BOOLEAN},
      {"bitOrder", IPI_MSB_FIRST},
      {"byteOrder", IPI_MSB_FIRST},
      {"dataPrecision", 1},
      {"compression", IPI_COMPRESSION_NONE},
      {"colourSpace", imgAttributeOf(context, source, "colourSpace")},
  };
  if (int code = Ipi006(context, destination, header, static_cast<int>(std::size(header)))) return code;
  return markTable(context, destination);
}

// The row's n bits into the line from its bit offset; the bits in front of
// it in the first byte stay.
void putRow(const ImgAccessor* d, const std::uint8_t* row, std::uint8_t* line, std::int64_t offset, std::int64_t n) {
  const std::int64_t start = offset % 8;
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t bit = start + i;
    line[bit / 8] &= d->clearMasks[bit % 8];
    if (row[i / 8] & (0x80 >> (i % 8))) line[bit / 8] |= d->setMasks[bit % 8];
  }
}

int copyRows(ImgContext context, ImgAccessor* file, ImgAccessor* d, const WbmpLayout& l, std::uint8_t* row) {
  const std::int64_t rows = std::min<std::int64_t>(d->yDimension, l.height);
  const std::int64_t n = std::min<std::int64_t>(d->xDimension, l.width);
  for (std::int64_t y = 0; y < rows; ++y) {
    if (imgReadBytes(context, file->dataView, l.dataOffset + y * l.rowBytes, row, l.rowBytes) != l.rowBytes) {
      return imgFail(context, IPI_SYSTEM_ERROR);
    }
    const std::int64_t offset = y * d->xDimension;
    std::uint8_t* line = imgLineForWrite(context, d->dataView, offset);
    if (!line) return Ipi003b(context);
    putRow(d, row, line, offset, n);
    if (!imgCommitLine(context, d->dataView, offset)) return Ipi003b(context);
  }
  return IPI_NO_ERROR;
}

// The rows move only between two boolean objects; otherwise nothing is
// copied and the answer stays 0.
int transferData(ImgContext context, ImgObject source, ImgObject destination, ImgAccessor* file, const WbmpLayout& l) {
  if (imgAttributeOf(context, source, "dataType") != IPI_BOOLEAN ||
      imgAttributeOf(context, destination, "dataType") != IPI_BOOLEAN) {
    return IPI_NO_ERROR;
  }
  // Rows that the file cannot hold are not allocated or looped for.
  const std::int64_t length = imgSourceLength(context, source, file->dataView);
  if (length >= 0 && l.height > (length - std::min(length, l.dataOffset)) / l.rowBytes)
    return imgFail(context, IPI_SYSTEM_ERROR);
  ImgAccessor* writer = imgOpenAccessor(context, destination, "w", 1, nullptr, 0);
  auto* row = writer ? static_cast<std::uint8_t*>(
                           imgAlloc(context, static_cast<std::size_t>(std::max<std::int64_t>(l.rowBytes, 1))))
                     : nullptr;
  const int code = row ? copyRows(context, file, writer, l, row) : Ipi003b(context);
  imgFree(context, row);
  imgCloseAccessor(context, writer);
  return code;
}

int readWbmp(ImgContext context, ImgObject source, ImgObject destination, std::int32_t mode, ImgAccessor* file) {
  WbmpLayout l;
  if (int code = readLayout(context, file, &l)) return code;
  if (int code = checkClass(context, destination)) return code;
  if (mode != IPI_IMPORT_DATA) {
    if (int code = describeDestination(context, source, destination, l)) return code;
  }
  if (mode != IPI_IMPORT_HEADER) return transferData(context, source, destination, file, l);
  return IPI_NO_ERROR;
}

}  // namespace

int imgReadWbmp(ImgContext context, ImgObject source, ImgObject destination, std::int32_t mode) {
  ImgAccessor* file = imgOpenAccessor(context, source, "r", 1, nullptr, 0);
  const int code = file ? readWbmp(context, source, destination, mode, file) : Ipi003b(context);
  imgCloseAccessor(context, file);
  return code;
}
