// The PCX reader (format 246): the 128-byte header checked, the run-length
// data measured by walking it, the palette into the lookup table, and the
// coded bytes copied unchanged (compression 247) for the decoder.
#include <algorithm>
#include <iterator>

#include "interchange.h"

namespace {

// Takes one PCX image from a source object into a destination object without decoding its rows.
// The header becomes a PcxLayout, and a walk over the run-length codes adds the coded length to
// it. The palette's place, the destination's size and the copy all rest on that length, so the
// walk comes first in every import mode. One 16384-byte block serves the walk as its read buffer
// and then the copy. Errors travel back as an int code to the outer function, which releases the
// block and the accessor.
constexpr std::int64_t kHeaderBytes = 128;
constexpr std::int64_t kBlockBytes = 16384;
constexpr std::int32_t kColourSpaceRgb = 121;
constexpr std::int64_t kHeaderPaletteOffset = 16;

// What the header says.
struct PcxLayout {
  std::int32_t version = 0;
  std::int32_t kind = 0;  // 1 bilevel, 2 sixteen colours in bit planes, 3 256 colours, 4 24-bit
  std::int32_t width = 0, height = 0;
  std::int32_t xResolution = 0, yResolution = 0;
  std::int32_t planes = 0;
  std::int32_t bytePerLine = 0;
  std::int32_t paletteInformation = 0;
  // Filled in by measure, not by readHeader; 0 until then.
  std::int64_t codedBytes = 0;
  // Filled in by readPcx: 121 for 24-bit images, otherwise the value the source object carries.
  std::intptr_t colourSpace = 0;
};

// A pair of depth and plane count outside these four gives 0, which readHeader turns into a syntax
// error.
int kindOf(std::int32_t bits, std::int32_t planes) {
  if (bits == 1 && planes == 1) return 1;
  if (bits == 1 && planes == 4) return 2;
  if (bits == 8 && planes == 1) return 3;
  if (bits == 8 && planes == 3) return 4;
  return 0;
}

// Sixteen colours come as four planes of one bit, so a pixel has 4 bits although the header's
// depth is 1.
std::int32_t precisionOf(const PcxLayout& l) { return l.kind == 1 ? 1 : l.kind == 2 ? 4 : 8; }
std::int32_t bandsOf(const PcxLayout& l) { return l.kind == 4 ? 3 : 1; }
ImgDataType dataTypeOf(const PcxLayout& l) { return l.kind == 1 ? IPI_BOOLEAN : IPI_NONNEGATIVE; }

std::int32_t paletteEntriesOf(const PcxLayout& l) {
  switch (l.kind) {
    case 1:
      return 2;
    case 2:
      return 16;
    case 3:
      // Without the value 1 here the table gets 0 entries, and readPalette stops after setting its
      // attributes.
      return l.paletteInformation == 1 ? 256 : 0;
    default:
      return 0;
  }
}

int readHeader(ImgContext context, ImgAccessor* file, PcxLayout* l) {
  std::uint8_t h[kHeaderBytes];
  if (imgReadBytes(context, file->dataView, 0, h, kHeaderBytes) != kHeaderBytes) return Ipi003b(context);
  l->version = h[1];
  const bool version = l->version == 0 || l->version == 2 || l->version == 3 || l->version == 5;
  if (h[0] != 10 || h[2] != 1 || !version) return imgFail(context, IPI_SYNTAX_ERROR);
  // Tested before kindOf, which would return 0 for this depth and so give a syntax error instead
  // of the semantic one.
  if (h[3] == 4) return imgFail(context, IPI_SEMANTIC_ERROR);
  l->planes = h[65];
  l->kind = kindOf(h[3], l->planes);
  if (l->kind == 0) return imgFail(context, IPI_SYNTAX_ERROR);
  // Both bounds belong to the image, hence the + 1: bounds of 0 and 639 give a width of 640.
  l->width = imgGetLe16(h + 8) - imgGetLe16(h + 4) + 1;
  l->height = imgGetLe16(h + 10) - imgGetLe16(h + 6) + 1;
  l->xResolution = imgGetLe16(h + 12);
  l->yResolution = imgGetLe16(h + 14);
  l->bytePerLine = imgGetLe16(h + 66);
  l->paletteInformation = imgGetLe16(h + 68);
  return IPI_NO_ERROR;
}

// The source's bytes from offset 128 in blocks: the length known, or read
// one byte at a time until a read comes up short.
struct ByteSource {
  ImgContext context;
  ImgAccessor* file;
  std::int64_t length;  // -1 when unknown
  std::uint8_t* block;
  std::int64_t blockStart = kHeaderBytes, blockCount = 0;

  // The byte at offset, false when the source ends before it.
  bool at(std::int64_t offset, std::uint8_t* byte) {
    // Only the upper end is tested, so the offsets asked for must not fall below blockStart;
    // measure only moves forward. blockCount starts at 0, which makes the first call load a block.
    if (offset >= blockStart + blockCount) {
      if (length >= 0 && offset >= length) return false;
      // With the length unknown, a larger read near the end would come up short and look like the
      // end of the source, although some of its bytes were there.
      const std::int64_t n = length < 0 ? 1 : std::min(kBlockBytes, length - offset);
      if (imgReadBytes(context, file->dataView, offset, block, n) != n) return false;
      blockStart = offset;
      blockCount = n;
    }
    *byte = block[offset - blockStart];
    return true;
  }
};

// Counts the coded bytes of planes x height scan lines of bytePerLine bytes
// each; a run that passes a line's end carries into the next line.
int measure(ImgContext context, ByteSource* in, PcxLayout* l) {
  const std::int64_t lineBytes = l->bytePerLine;
  // Bounds in reverse order can make the height negative; it then counts as no lines, and
  // codedBytes becomes 0.
  const std::int64_t lines = static_cast<std::int64_t>(l->planes) * std::max(l->height, 0);
  std::int64_t offset = kHeaderBytes, inLine = 0, counted = 0;
  while (counted < lines) {
    std::uint8_t b = 0;
    if (!in->at(offset, &b)) return imgFail(context, IPI_SYSTEM_ERROR);
    // Two set top bits mark a run, with its length in the low six bits and its value in the next
    // byte. C5 07 takes two coded bytes and adds 5 to the line. The value is fetched only to make
    // sure that it exists.
    if (b >= 0xC0) {
      std::uint8_t value = 0;
      if (!in->at(offset + 1, &value)) return imgFail(context, IPI_SYSTEM_ERROR);
      inLine += b & 0x3F;
      offset += 2;
    } else {
      inLine += 1;
      offset += 1;
    }
    // A line of 0 bytes is counted at once, so that the walk ends.
    while (counted < lines && inLine >= lineBytes) {
      // With 100 bytes a line, two runs of 63 make 126: one line is counted and 26 bytes carry
      // over. With 20 bytes a line, a single run of 63 completes three lines and leaves 3.
      inLine -= lineBytes;
      ++counted;
      if (lineBytes == 0) counted = lines;
    }
  }
  l->codedBytes = offset - kHeaderBytes;
  return IPI_NO_ERROR;
}

int checkClass(ImgContext context, ImgObject destination, const PcxLayout& l) {
  // Images with 16 or 256 colours count as monochrome, since their single band holds palette
  // indexes.
  const ImgClassIndex fitting = l.kind == 4 ? IPI_COLOUR_IMAGE : IPI_MONOCHROME_IMAGE;
  if (imgObjectIs(context, destination, IPI_GENERIC_IMAGE) || imgObjectIs(context, destination, fitting)) {
    return IPI_NO_ERROR;
  }
  return imgFail(context, IPI_MISMATCH_CLASS);
}

// The palette as three planes (all reds, all greens, all blues).
int readPalette(ImgContext context, ImgAccessor* file, ImgObject destination, const PcxLayout& l) {
  const auto lut = reinterpret_cast<ImgObject>(imgAttributeOf(context, destination, "lut"));
  // A destination without a lookup table is no error; the image is then imported without its
  // palette.
  if (!lut || !imgObjectIs(context, lut, IPI_LOOKUP_TABLE)) return IPI_NO_ERROR;
  const std::int32_t entries = paletteEntriesOf(l);
  const ImgAttr table[] = {
      {"bitOrder", IPI_MSB_FIRST}, {"dataType", IPI_NONNEGATIVE}, {"entries", entries}, {"bDimension", 3}};
  if (int code = Ipi006(context, lut, table, static_cast<int>(std::size(table)))) return code;
  if (entries == 0) return IPI_NO_ERROR;
  // The 256-colour palette lies behind the coded data, one byte further on: 5000 coded bytes put
  // it at 128 + 5000 + 1 = 5129. This is why measure must have run. The smaller palettes sit
  // inside the header.
  const std::int64_t at = l.kind == 3 ? kHeaderBytes + l.codedBytes + 1 : kHeaderPaletteOffset;
  std::uint8_t triplets[3 * 256];
  std::uint8_t planes[3 * 256];
  if (imgReadBytes(context, file->dataView, at, triplets, 3 * entries) != 3 * entries) return Ipi003b(context);
  for (std::int32_t i = 0; i < entries; ++i) {
    // With 16 entries, the green of entry 5 moves from triplets[16] to planes[21].
    for (int c = 0; c < 3; ++c) planes[c * entries + i] = triplets[3 * i + c];
  }
  ImgAccessor* writer = imgOpenAccessor(context, lut, "w", 1, nullptr, 0);
  if (!writer) return Ipi003b(context);
  const bool written = imgWriteBytes(context, writer->dataView, 0, planes, 3 * entries) == 3 * entries;
  imgCloseAccessor(context, writer);
  return written ? IPI_NO_ERROR : Ipi003b(context);
}

// The size given is the coded length, not one worked out from width and height, because the
// destination keeps the run-length data as it is.
int describeDestination(ImgContext context, ImgObject destination, const PcxLayout& l) {
  const ImgAttr header[] = {
      {"xDimension", l.width},
      {"yDimension", l.height},
      {"zDimension", 1},
      {"tDimension", 1},
      {"bDimension", bandsOf(l)},
      {"dataType", dataTypeOf(l)},
      {"bitOrder", IPI_MSB_FIRST},
      {"byteOrder", IPI_MSB_FIRST},
      {"dataPrecision", precisionOf(l)},
      {"compression", IPI_COMPRESSION_PCX_RLE},
      {"size", static_cast<std::intptr_t>(l.codedBytes)},
      {"colourSpace", l.colourSpace},
  };
  if (int code = Ipi006(context, destination, header, static_cast<int>(std::size(header)))) return code;
  if (imgAttributeOf(context, destination, "fileFormat") != IPI_FILE_PCX) return IPI_NO_ERROR;
  const ImgAttr group[] = {{"versionNumber", l.version},
                           {"horizontalResolution", l.xResolution},
                           {"verticalResolution", l.yResolution},
                           {"bytePerLine", l.bytePerLine}};
  return Ipi006(context, destination, group, static_cast<int>(std::size(group)));
}

// The coded bytes from offset 128 to the start of the destination's data.
int copyCoded(ImgContext context, ImgAccessor* file, ImgObject destination, const PcxLayout& l, std::uint8_t* block) {
  ImgAccessor* writer = imgOpenAccessor(context, destination, "w", 1, nullptr, 0);
  if (!writer) return Ipi003b(context);
  int code = IPI_NO_ERROR;
  // A failure ends the loop through its condition rather than a return, so that the writer is
  // still closed.
  for (std::int64_t done = 0; done < l.codedBytes && code == IPI_NO_ERROR;) {
    const std::int64_t step = std::min(kBlockBytes, l.codedBytes - done);
    if (imgReadBytes(context, file->dataView, kHeaderBytes + done, block, step) != step ||
        imgWriteBytes(context, writer->dataView, done, block, step) != step) {
      code = Ipi003b(context);
    }
    done += step;
  }
  imgCloseAccessor(context, writer);
  return code;
}

int readPcx(ImgContext context, ImgObject source, ImgObject destination, std::int32_t mode, ImgAccessor* file,
            std::uint8_t* block) {
  PcxLayout l;
  if (int code = readHeader(context, file, &l)) return code;
  l.colourSpace = l.kind == 4 ? kColourSpaceRgb : imgAttributeOf(context, source, "colourSpace");
  if (int code = checkClass(context, destination, l)) return code;
  ByteSource in{context, file, imgSourceLength(context, source, file->dataView), block};
  // A file must have a known length; other repositories may go on with -1 and be read byte by
  // byte.
  if (file->dataView->repository == IPI_FILE && in.length < 0) return imgFail(context, IPI_SYSTEM_ERROR);
  if (int code = measure(context, &in, &l)) return code;
  if (mode != IPI_IMPORT_DATA) {
    if (int code = readPalette(context, file, destination, l)) return code;
    if (int code = describeDestination(context, destination, l)) return code;
  }
  // The walk is over by now, so its block can be overwritten by the copy.
  if (mode != IPI_IMPORT_HEADER) return copyCoded(context, file, destination, l, block);
  return IPI_NO_ERROR;
}

}  // namespace

int imgReadPcx(ImgContext context, ImgObject source, ImgObject destination, std::int32_t mode) {
  ImgAccessor* file = imgOpenAccessor(context, source, "r", 1, nullptr, 0);
  // A failed open leaves block null too, so the one test below covers both failures.
  auto* block = file ? static_cast<std::uint8_t*>(imgAlloc(context, kBlockBytes)) : nullptr;
  const int code = block ? readPcx(context, source, destination, mode, file, block) : Ipi003b(context);
  imgFree(context, block);
  imgCloseAccessor(context, file);
  return code;
}
