// The BMP reader: formats 225 (a file header of 14 bytes, then the
// information header) and 255 (the information header at offset 0). Header
// fields are decoded one by one, little-endian, at their offsets.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "interchange.h"
#include "w32base/files.h"

namespace {

// Doubles as the base offset of the information header: readLayout adds 14 for format 225 and 0
// for format 255, and the same sum sizes its stack buffer.
constexpr std::int64_t kFileHeaderBytes = 14;
constexpr std::int64_t kInfoHeaderBytes = 40;  // the least information header read
// Both the buffer size transferData allocates for run-length data and the longest step
// transferCoded takes, so the two must stay equal.
constexpr std::int64_t kCopyBlock = 65536;
constexpr std::int32_t kPixelInterleaved = 225;
constexpr std::int32_t kColourSpaceRgb = 121;
// Sizes the stack arrays in readPalette. L never exceeds it, because indexed depths stop at 8 bits
// and 1 << 8 is 256.
constexpr std::int32_t kMostColours = 256;

// What the headers say, with the offsets and lengths worked out.
struct BmpLayout {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t bits = 0;
  ImgCompression compression = IPI_COMPRESSION_NONE;
  std::int64_t paletteOffset = 0;   // right after the information header
  std::int64_t paletteEntries = 0;  // N
  std::int32_t tableEntries = 0;    // L
  std::int64_t dataOffset = 0;      // D
  // Taken from the header's image size field, or derived for run-length data when that field is
  // zero or negative. Uncompressed transfers ignore it and go by rowBytes and height.
  std::int64_t dataBytes = 0;       // S
  std::int64_t rowBytes = 0;        // R, a multiple of 4
  std::int32_t xResolution = 0;
  std::int32_t yResolution = 0;
  std::int64_t sourceBytes = -1;  // the length of the file or memory block, -1 when unknown
  std::int64_t xDimension = 0;    // the width, rounded up to bytes for byteBoundary
};

// Rows are padded to 32-bit units, so each case rounds up before multiplying back. A 24-bit row 5
// pixels wide gives (15 + 3) / 4 * 4 = 16 bytes, and a 1-bit row 10 wide gives (10 + 31) / 32 * 4
// = 4. The default case is 32 bits, as validDepth has already refused other depths. The 64-bit
// width keeps 4 * width from overflowing.
std::int64_t rowBytesOf(std::int64_t width, std::int32_t bits) {
  switch (bits) {
    case 1:
      return (width + 31) / 32 * 4;
    case 4:
      return (width + 7) / 8 * 4;
    case 8:
      return (width + 3) / 4 * 4;
    case 16:
      return (2 * width + 3) / 4 * 4;
    case 24:
      return (3 * width + 3) / 4 * 4;
    default:
      return 4 * width;
  }
}

// readLayout relies on this before it computes 1 << bits and the row length; a new depth also
// needs cases in rowBytesOf and colourSample or putIndices.
bool validDepth(std::int32_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The BMP compression field as a compression code; false for a value or a
// pairing with the depth that the format does not have.
bool compressionOf(std::uint32_t field, std::int32_t bits, ImgCompression* code) {
  // Zero goes with any valid depth. Bit-mask compression (field 3) fails the pairing test below,
  // which is why colourSample can assume a fixed 5-5-5 layout for 16 bits.
  if (field == 0) {
    *code = IPI_COMPRESSION_NONE;
    return true;
  }
  *code = IPI_COMPRESSION_BMP_RLE;
  return (field == 1 && bits == 8) || (field == 2 && bits == 4);
}

// The length of the data behind the file object: the file's size, or the
// memory block's "size" (-1 when it is not known).
bool sourceLength(ImgContext context, ImgObject source, const ImgStorage* view, std::int64_t* length) {
  // Only this branch can return false; an unknown memory size is reported as -1 with success, and
  // dataInside then applies a weaker check.
  if (view->repository == IPI_FILE) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(view->file, &size)) return false;
    *length = size.QuadPart;
    return true;
  }
  const std::intptr_t size = imgAttributeOf(context, source, "size");
  *length = size > 0 ? size : -1;
  return true;
}

// Fills the layout in dependency order: the depth is validated before it is used in shifts, the
// palette count comes before the data offset that may depend on it, and the source length comes
// before the run-length size that may fall back on it. On an error the layout is only partly
// filled and must not be used.
int readLayout(ImgContext context, ImgObject source, ImgAccessor* accessor, ImgFileFormat fileFormat,
               BmpLayout* layout) {
  const std::int64_t base = fileFormat == IPI_FILE_BMP ? kFileHeaderBytes : 0;
  std::uint8_t h[kFileHeaderBytes + kInfoHeaderBytes];
  if (imgReadBytes(context, accessor->dataView, 0, h, base + kInfoHeaderBytes) != base + kInfoHeaderBytes) {
    return Ipi003b(context);
  }
  if (base != 0 && (h[0] != 'B' || h[1] != 'M')) return imgFail(context, IPI_SYNTAX_ERROR);
  // Rebasing here lets the field offsets below serve both formats; only the fields of the file
  // header are read through h.
  const std::uint8_t* info = h + base;
  // The 12-byte core header keeps 16-bit fields at other offsets.
  const std::uint32_t headerSize = imgGetLe32(info);
  // Longer headers are accepted: their extra fields are not decoded, but the palette offset uses
  // the stated size and so steps over them.
  if (headerSize < kInfoHeaderBytes) return imgFail(context, IPI_SYNTAX_ERROR);
  layout->width = imgGetLeSigned32(info + 4);
  // Read as signed, so a top-down bitmap, which stores a negative height, is refused by the check
  // below. transferPlanes can therefore assume that the bottom row comes first.
  layout->height = imgGetLeSigned32(info + 8);
  layout->bits = imgGetLe16(info + 14);
  if (layout->width < 1 || layout->height < 1 || !validDepth(layout->bits) ||
      !compressionOf(imgGetLe32(info + 16), layout->bits, &layout->compression)) {
    return imgFail(context, IPI_SYNTAX_ERROR);
  }
  const std::int32_t imageSize = imgGetLeSigned32(info + 20);
  layout->xResolution = imgGetLeSigned32(info + 24);
  layout->yResolution = imgGetLeSigned32(info + 28);
  const std::uint32_t coloursUsed = imgGetLe32(info + 32);
  const bool indexed = layout->bits <= 8;
  layout->tableEntries = indexed ? 1 << layout->bits : 0;
  // The count is not capped here, since for format 255 the data starts after the whole palette.
  // With 8 bits and a zero field it is 256, which puts the data at 40 + 4 * 256 = 1064.
  // True-colour files may carry a palette too, and it is counted the same way.
  layout->paletteEntries = coloursUsed != 0 ? coloursUsed : layout->tableEntries;
  layout->paletteOffset = base + headerSize;
  layout->dataOffset = base != 0 ? static_cast<std::int64_t>(imgGetLe32(h + 10))
                                 : static_cast<std::int64_t>(headerSize) + 4 * layout->paletteEntries;
  layout->rowBytes = rowBytesOf(layout->width, layout->bits);
  if (!sourceLength(context, source, accessor->dataView, &layout->sourceBytes)) {
    return imgFail(context, IPI_SYSTEM_ERROR);
  }
  layout->dataBytes = imageSize;
  // Run-length data cannot be measured from the dimensions, so a missing size is taken as what
  // follows the data offset. The file header's own length is preferred, then the real source
  // length. With neither, the total is 0 and the result is negative, which dataInside refuses.
  if (layout->compression == IPI_COMPRESSION_BMP_RLE && imageSize <= 0) {
    const std::int32_t fileSize = base != 0 ? imgGetLeSigned32(h + 2) : 0;
    const std::int64_t total = fileSize >= 1 ? fileSize : std::max<std::int64_t>(layout->sourceBytes, 0);
    layout->dataBytes = total - layout->dataOffset;
  }
  layout->xDimension = layout->width;
  // Only bilevel rows can end inside a byte: a width of 10 becomes 16 here, while the true width
  // goes into widthByteBoundary.
  if (context->attributes.byteBoundary && layout->bits == 1) layout->xDimension = (layout->xDimension + 7) / 8 * 8;
  // Rounding can pass the 32-bit limit: a width of 2147483647 becomes 2147483648.
  if (layout->xDimension > INT32_MAX) return imgFail(context, IPI_SYNTAX_ERROR);
  return IPI_NO_ERROR;
}

bool colourDepth(const BmpLayout& layout) { return layout.bits >= 16; }

// The file object: its data as the file holds it.
int describeFile(ImgContext context, ImgObject source, const BmpLayout& layout) {
  // An attribute that does not apply gets a null name, so the array keeps one length for all
  // depths. The source is described with the file's own figures, such as 4 bands and 32 bits,
  // whereas describeDestination gives the decoded form of 3 bands of 8 bits.
  const ImgAttr geometry[] = {
      {"xDimension", static_cast<std::intptr_t>(layout.xDimension)},
      {"yDimension", layout.height},
      {"zDimension", 1},
      {"tDimension", 1},
      {"bDimension", layout.bits == 32     ? 4
                     : colourDepth(layout) ? 3
                                           : 1},
      {"dataType", layout.bits == 1 ? IPI_BOOLEAN : IPI_NONNEGATIVE},
      {"dataPrecision", layout.bits},
      {"bitOrder", IPI_MSB_FIRST},
      {"inited", 0},
      {context->attributes.byteBoundary ? "widthByteBoundary" : nullptr, layout.width},
      {colourDepth(layout) ? "colourSpace" : nullptr, kColourSpaceRgb},
  };
  return Ipi006(context, source, geometry, static_cast<int>(std::size(geometry)));
}

// Runs before the destination is changed, so a bilevel or palette file offered to a colour-only
// object fails with its attributes untouched. A generic image takes either kind.
int checkClass(ImgContext context, ImgObject destination, const BmpLayout& layout) {
  const ImgClassIndex expected = colourDepth(layout) ? IPI_COLOUR_IMAGE : IPI_MONOCHROME_IMAGE;
  if (imgObjectIs(context, destination, IPI_GENERIC_IMAGE) || imgObjectIs(context, destination, expected)) {
    return IPI_NO_ERROR;
  }
  return imgFail(context, IPI_MISMATCH_CLASS);
}

// The header's attributes on the destination; the file's resolution for 225.
int describeDestination(ImgContext context, ImgObject destination, const BmpLayout& layout, ImgFileFormat fileFormat) {
  const bool byteBoundary = context->attributes.byteBoundary != 0;
  // The size is clamped because dataBytes is 64-bit and may be far below zero when the data offset
  // exceeds the total. dataInside judges the unclamped value, so the clamp does not hide a bad
  // length from it.
  const ImgAttr header[] = {
      {"xDimension", static_cast<std::intptr_t>(layout.xDimension)},
      {"yDimension", layout.height},
      {"zDimension", 1},
      {"tDimension", 1},
      {"bDimension", colourDepth(layout) ? 3 : 1},
      {"dataType", layout.bits == 1 ? IPI_BOOLEAN : IPI_NONNEGATIVE},
      {"dataPrecision", colourDepth(layout) ? 8 : layout.bits},
      {"compression", layout.compression},
      {colourDepth(layout) ? "colourSpace" : nullptr, kColourSpaceRgb},
      {"bitOrder", IPI_MSB_FIRST},
      {"byteOrder", IPI_MSB_FIRST},
      {"size", static_cast<std::intptr_t>(std::clamp<std::int64_t>(layout.dataBytes, INT32_MIN, INT32_MAX))},
      {byteBoundary ? "widthByteBoundary" : nullptr, layout.width},
  };
  if (int code = Ipi006(context, destination, header, static_cast<int>(std::size(header)))) return code;
  if (fileFormat != IPI_FILE_BMP) return IPI_NO_ERROR;
  const ImgAttr resolution[] = {
      {"resolutionUnit", 145}, {"xResolution", layout.xResolution}, {"yResolution", layout.yResolution}};
  return Ipi006(context, destination, resolution, 3);
}

// The palette into the destination's lookup table: L red values, then L
// green, then L blue. At most 256 file entries are read and L stored.
int readPalette(ImgContext context, ImgAccessor* file, ImgObject destination, const BmpLayout& layout) {
  const auto lut = reinterpret_cast<ImgObject>(imgAttributeOf(context, destination, "lut"));
  // A missing or unsuitable lookup table is not an error: the palette is left out and the import
  // goes on. True-colour files have L = 0 and also stop here.
  if (!lut || !imgObjectIs(context, lut, IPI_LOOKUP_TABLE) || layout.tableEntries < 1) return IPI_NO_ERROR;
  const std::int32_t l = layout.tableEntries;
  const ImgAttr table[] = {
      {"bitOrder", IPI_MSB_FIRST}, {"xDimension", l}, {"bDimension", 3}, {"dataType", IPI_NONNEGATIVE}, {"inited", 0}};
  if (int code = Ipi006(context, lut, table, 5)) return code;
  if (layout.paletteEntries < 1) return IPI_NO_ERROR;
  // Bounds the read to the stack array; a header claiming 300 colours has 256 read.
  const std::int64_t read = std::min<std::int64_t>(layout.paletteEntries, kMostColours);
  std::uint8_t entries[4 * kMostColours];
  if (imgReadBytes(context, file->dataView, layout.paletteOffset, entries, 4 * read) != 4 * read) {
    return Ipi003b(context);
  }
  // Zeroed so that entries the file does not supply come out black: a 4-bit file with 10 colours
  // leaves entries 10 to 15 at 0 in each plane.
  std::uint8_t planes[3 * kMostColours] = {};
  // File entries are blue, green, red and an unused byte, while the planes run red, green, blue
  // with a stride of L. For L = 16, entry 3 goes to bytes 3, 19 and 35. The limit of L matters
  // when a 4-bit file lists more than 16 colours; red values would otherwise run into the green
  // plane.
  for (std::int64_t i = 0; i < std::min<std::int64_t>(read, l); ++i) {
    planes[i] = entries[4 * i + 2];
    planes[l + i] = entries[4 * i + 1];
    planes[2 * l + i] = entries[4 * i];
  }
  ImgAccessor* writer = imgOpenAccessor(context, lut, "w", 1, nullptr, 0);
  if (!writer) return Ipi003b(context);
  const bool written = imgWriteBytes(context, writer->dataView, 0, planes, 3 * l) == 3 * l;
  imgCloseAccessor(context, writer);
  return written ? IPI_NO_ERROR : Ipi003b(context);
}

// ---- pixel data ------------------------------------------------------------------------

struct Transfer {
  // A bundle of borrowed pointers: transferData owns the accessors and the buffer and releases
  // them after the transfer returns, and the layout must outlive this struct.
  ImgContext context;
  const BmpLayout& layout;
  ImgAccessor* file;
  ImgAccessor* destination;
  // For run-length data the same buffer holds kCopyBlock bytes instead of a row.
  std::uint8_t* row;  // one file row
};

// Repeats the top bits in the low ones so that the full range is reached: 31 becomes 248 | 7 =
// 255, 16 becomes 128 | 4 = 132, and 0 stays 0.
std::uint8_t expand5(std::uint32_t v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); }

// Band c (0 red, 1 green, 2 blue) of pixel i of a colour row.
std::uint8_t colourSample(const BmpLayout& layout, const std::uint8_t* row, std::int64_t i, int c) {
  // In a 16-bit pixel red is in bits 10 to 14, green in 5 to 9 and blue in 0 to 4, so the shift is
  // 10, 5 or 0. The word 0x7C00 gives red 255 and zero for the others.
  if (layout.bits == 16) {
    const std::uint32_t w = imgGetLe16(row + 2 * i);
    return expand5((w >> (10 - 5 * c)) & 31);
  }
  // Whole-byte pixels are stored blue first, hence 2 - c. The step is 3 or 4 bytes, and the fourth
  // byte of a 32-bit pixel is never looked at.
  return row[i * (layout.bits / 8) + 2 - c];
}

// Replaces the contents of t.row with one padded row, counted in file order. A short read counts
// as failure, so callers never see a half-filled row.
bool readRow(const Transfer& t, std::int64_t fileRow) {
  const std::int64_t offset = t.layout.dataOffset + fileRow * t.layout.rowBytes;
  return imgReadBytes(t.context, t.file->dataView, offset, t.row, t.layout.rowBytes) == t.layout.rowBytes;
}

void putBits(const Transfer& t, std::uint8_t* line, std::int64_t lineOffset, std::int64_t n) {
  const ImgAccessor* d = t.destination;
  // Whole bytes can be copied only if the bit order matches the file's, each destination row
  // starts on a byte boundary and no odd bits remain at the end. Otherwise the copy would shift
  // pixels or overwrite bits of the next row.
  if (d->bitOrder == IPI_MSB_FIRST && d->xDimension % 8 == 0 && n % 8 == 0) {
    std::memcpy(line, t.row, static_cast<std::size_t>(n / 8));
    return;
  }
  // Destination rows are packed without padding, so a row may begin inside a byte: with xDimension
  // 10, row 1 starts at element 10, which is bit 2 of its first byte.
  const std::int64_t start = lineOffset % 8;
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t bit = start + i;
    // Clearing just this bit before setting it preserves the neighbouring bits, which may belong
    // to the end of the previous row. The accessor's masks take care of the destination's bit
    // order.
    line[bit / 8] &= d->clearMasks[bit % 8];
    if (t.row[i / 8] & (0x80 >> (i % 8))) line[bit / 8] |= d->setMasks[bit % 8];
  }
}

void putIndices(const Transfer& t, std::uint8_t* line, std::int64_t n) {
  if (t.layout.bits == 8) {
    std::memcpy(line, t.row, static_cast<std::size_t>(n));
    return;
  }
  // The left pixel of a 4-bit pair is in the high half: the byte 0x3A gives indices 3 and 10, each
  // stored in a byte of its own.
  for (std::int64_t i = 0; i < n; ++i) line[i] = i % 2 == 0 ? t.row[i / 2] >> 4 : t.row[i / 2] & 0x0F;
}

// Destination row k (0 at the top) of each band from the file's row
// height - 1 - k.
int transferPlanes(const Transfer& t) {
  const ImgAccessor* d = t.destination;
  // Rows and columns are clipped to the smaller of file and destination, so a destination of
  // another size gets the overlap and nothing is written past its rows. The layout's rounded
  // bilevel width stays within t.row, because file rows are padded to 32 bits.
  const std::int64_t rows = std::min<std::int64_t>(d->yDimension, t.layout.height);
  const std::int64_t n = std::min<std::int64_t>(d->xDimension, t.layout.xDimension);
  // Bands are stored one whole plane after another, so band c begins c * planeElements elements
  // in. The first operand is widened to keep the product out of 32-bit arithmetic.
  const std::int64_t planeElements =
      static_cast<std::int64_t>(d->xDimension) * d->yDimension * d->zDimension * d->tDimension;
  const int bands = colourDepth(t.layout) ? std::min(d->bDimension, 3) : std::min(d->bDimension, 1);
  for (std::int64_t k = 0; k < rows; ++k) {
    // One read serves the bands of the row. In an image 100 rows high, destination row 0 comes
    // from file row 99.
    if (!readRow(t, t.layout.height - 1 - k)) return Ipi003b(t.context);
    for (int c = 0; c < bands; ++c) {
      const std::int64_t offset = c * planeElements + k * d->xDimension;
      std::uint8_t* line = imgLineForWrite(t.context, d->dataView, offset);
      if (!line) return Ipi003b(t.context);
      if (t.layout.bits == 1) {
        putBits(t, line, offset, n);
      } else if (!colourDepth(t.layout)) {
        putIndices(t, line, n);
      } else {
        for (std::int64_t i = 0; i < n; ++i) line[i] = colourSample(t.layout, t.row, i, c);
      }
      if (!imgCommitLine(t.context, d->dataView, offset)) return Ipi003b(t.context);
    }
  }
  return IPI_NO_ERROR;
}

// Blue, green, red per pixel, rows in file order, each to the next
// xDimension bytes of the destination.
int transferInterleaved(const Transfer& t) {
  const ImgAccessor* d = t.destination;
  // Here xDimension counts bytes, three to a pixel, so 100 pixels need at least 300; a narrower
  // destination would have its rows overlap.
  if (d->xDimension < 3 * static_cast<std::int64_t>(t.layout.width)) {
    return imgFail(t.context, IPI_OUT_OF_RANGE);
  }
  const std::int64_t rows = std::min<std::int64_t>(d->yDimension, t.layout.height);
  for (std::int64_t j = 0; j < rows; ++j) {
    if (!readRow(t, j)) return Ipi003b(t.context);
    const std::int64_t offset = j * d->xDimension;
    std::uint8_t* line = imgLineForWrite(t.context, d->dataView, offset);
    if (!line) return Ipi003b(t.context);
    for (std::int64_t i = 0; i < t.layout.width; ++i) {
      // colourSample numbers the bands red first, and 2 - c turns them round to blue, green, red.
      // This also expands 16-bit pixels to three bytes and drops the fourth byte of 32-bit ones.
      for (int c = 0; c < 3; ++c) line[3 * i + 2 - c] = colourSample(t.layout, t.row, i, c);
    }
    if (!imgCommitLine(t.context, d->dataView, offset)) return Ipi003b(t.context);
  }
  return IPI_NO_ERROR;
}

// Run-length data stays coded: S bytes from D to offset 0.
int transferCoded(const Transfer& t) {
  for (std::int64_t done = 0; done < t.layout.dataBytes;) {
    // The last step is shorter: 150000 bytes go as 65536, 65536 and 18928.
    const std::int64_t step = std::min(kCopyBlock, t.layout.dataBytes - done);
    if (imgReadBytes(t.context, t.file->dataView, t.layout.dataOffset + done, t.row, step) != step ||
        imgWriteBytes(t.context, t.destination->dataView, done, t.row, step) != step) {
      return Ipi003b(t.context);
    }
    done += step;
  }
  return IPI_NO_ERROR;
}

// The pixel data must lie inside the file or memory block, so that a
// damaged header cannot make the reader allocate or loop for data that is
// not there; run-length data must be in proportion to the pixels.
bool dataInside(const BmpLayout& layout) {
  const std::int64_t available = layout.sourceBytes;
  if (layout.compression == IPI_COMPRESSION_BMP_RLE) {
    return layout.dataBytes >= 0 && (available < 0 || layout.dataBytes <= available - layout.dataOffset) &&
           imgRunLengthFits(layout.width, layout.height, layout.dataBytes);
  }
  // With no known length the rows cannot be checked against the source, so only the size of the
  // row buffer is bounded and a missing row shows up as a failed read.
  if (available < 0) return layout.rowBytes <= IPI_MAX_DATA_BYTES;
  // Dividing avoids the product of height and rowBytes, which can exceed 64 bits signed. With 1000
  // bytes available, data at 54 and rows of 32 bytes, 946 / 32 allows 29 rows. The offset is
  // tested first so that the difference is not negative, and rowBytes is at least 4.
  return layout.dataOffset <= available && layout.height <= (available - layout.dataOffset) / layout.rowBytes;
}

// Checks the sample type and the extent of the data before it allocates or opens anything, then
// picks one of the three transfers. In data-only mode the destination's attributes are whatever
// was set on it beforehand, which is why they are read back here instead of being assumed.
int transferData(ImgContext context, ImgObject source, ImgObject destination, const BmpLayout& layout) {
  const ImgDataType fileType = layout.bits == 1 ? IPI_BOOLEAN : IPI_NONNEGATIVE;
  if (imgAttributeOf(context, destination, "dataType") != fileType) return imgFail(context, IPI_MISMATCH_DATA_TYPE);
  if (!dataInside(layout)) return imgFail(context, IPI_SYSTEM_ERROR);
  const bool coded = layout.compression == IPI_COMPRESSION_BMP_RLE;
  const bool interleaved = imgAttributeOf(context, destination, "pixelInterpretation") == kPixelInterleaved &&
                           (layout.bits == 16 || layout.bits == 32);
  // Each step is tried only if the one before succeeded, so the single test of row below covers
  // both accessors and the buffer.
  ImgAccessor* file = imgOpenAccessor(context, source, "r", 1, nullptr, 0);
  ImgAccessor* writer = file ? imgOpenAccessor(context, destination, "w", 1, nullptr, 0) : nullptr;
  const std::int64_t bufferBytes = coded ? kCopyBlock : layout.rowBytes;
  auto* row = writer ? static_cast<std::uint8_t*>(imgAlloc(context, static_cast<std::size_t>(bufferBytes))) : nullptr;
  int code = IPI_NO_ERROR;
  if (!row) {
    code = Ipi003b(context);
  } else if (!coded && writer->dataView->elementBits != (layout.bits == 1 ? 1 : 8)) {
    code = imgFail(context, IPI_MISMATCH_DATA_TYPE);  // samples of another width than the file's
  } else {
    const Transfer t{context, layout, file, writer, row};
    code = coded ? transferCoded(t) : interleaved ? transferInterleaved(t) : transferPlanes(t);
  }
  imgFree(context, row);
  imgCloseAccessor(context, writer);
  imgCloseAccessor(context, file);
  return code;
}

// Each step runs only while code is still clear, so the first error is the one returned. The
// destination is marked not inited before its attributes change. Data-only mode skips the
// destination's header attributes and palette, and header-only mode skips the pixels.
int readBmp(ImgContext context, ImgObject source, ImgObject destination, std::int32_t mode, ImgFileFormat fileFormat) {
  ImgAccessor* file = imgOpenAccessor(context, source, "r", 1, nullptr, 0);
  if (!file) return Ipi003b(context);
  BmpLayout layout;
  int code = readLayout(context, source, file, fileFormat, &layout);
  if (code == IPI_NO_ERROR) code = describeFile(context, source, layout);
  if (code == IPI_NO_ERROR) code = checkClass(context, destination, layout);
  if (code == IPI_NO_ERROR) code = Ipi006a(context, destination, "inited", 0);
  if (code == IPI_NO_ERROR && mode != IPI_IMPORT_DATA) {
    code = describeDestination(context, destination, layout, fileFormat);
    if (code == IPI_NO_ERROR) code = readPalette(context, file, destination, layout);
  }
  // The palette read was the last use of this accessor; transferData opens its own on the same
  // source.
  imgCloseAccessor(context, file);
  if (code == IPI_NO_ERROR && mode != IPI_IMPORT_HEADER) code = transferData(context, source, destination, layout);
  return code;
}

}  // namespace

int imgReadBmp(ImgContext context, ImgObject source, ImgObject destination, std::int32_t mode,
               ImgFileFormat fileFormat) {
  const int code = readBmp(context, source, destination, mode, fileFormat);
  // Both marks are set after a failure as well, and their results are dropped so that the import's
  // own code reaches the caller.
  Ipi006a(context, source, "inited", 1);
  Ipi006a(context, destination, "inited", 1);
  return code;
}
