// The GIF writer (format 92): the blocks of a GIF87a or GIF89a file around
// LZW data that is already coded (compression 136, as the GIF reader leaves
// it); the writer codes nothing itself.
#include <algorithm>
#include <cstring>
#include <cstdio>

#include "writers/writers.h"

namespace {

// Writes a single-image GIF file in one forward pass. imgWriteGif checks the objects and opens the
// accessors; writeGif refuses unsuitable classes, compression and depths before the first byte,
// then emits header, colour table, optional transparency block, image descriptor, data and
// trailer. Everything goes through put, whose running offset in GifWrite is the only record of the
// position, so the order of the calls is the layout of the file.
constexpr std::int32_t kVersion87a = 236;
constexpr std::int64_t kBlockBytes = 255;
constexpr std::int32_t kMostBits = 8;  // GIF's largest pixel depth

struct GifWrite {
  ImgContext context;
  ImgObjectRecord* source;
  ImgObjectRecord* destination;
  ImgAccessor* reader;
  ImgAccessor* writer;
  std::int64_t offset;
};

int put(GifWrite* g, const void* bytes, std::int64_t count) {
  // The offset moves only after a successful write, and callers return at the first failure.
  if (int code = imgWriteAt(g->context, g->writer, g->offset, bytes, count)) return code;
  g->offset += count;
  return IPI_NO_ERROR;
}

// 2^bits entries of red, green, blue: the table's first ones, then black.
int colourTable(GifWrite* g, ImgObjectRecord* lut, int bits, std::uint8_t* table) {
  const std::int64_t size = std::int64_t{1} << bits;
  std::memset(table, 0, static_cast<std::size_t>(3 * size));
  const std::int64_t count = std::min<std::int64_t>(size, lut->attributes.xDimension);
  // Three bands of at most 256 values, enough because writeGif limits bits to 8. They arrive band
  // after band, count values apart, and are interleaved below.
  std::uint16_t bands[3 * 256];
  if (int code = imgReadPaletteBands(g->context, lut, count, bands)) return code;
  for (std::int64_t i = 0; i < count; ++i) {
    for (int c = 0; c < 3; ++c) table[3 * i + c] = static_cast<std::uint8_t>(bands[c * count + i]);
  }
  return IPI_NO_ERROR;
}

// The LZW bytes in sub-blocks of at most 255, each after its length byte.
int putSubBlocks(GifWrite* g) {
  std::uint8_t block[1 + kBlockBytes];
  const std::int64_t size = g->source->attributes.size;
  for (std::int64_t done = 0; done < size;) {
    const std::int64_t step = std::min(kBlockBytes, size - done);
    // The data is read in behind the first byte so that length and data go out in one write. A
    // size of 600 gives sub-blocks of 255, 255 and 90 bytes.
    if (imgReadBytes(g->context, g->reader->dataView, done, block + 1, step) != step) return Ipi003b(g->context);
    block[0] = static_cast<std::uint8_t>(step);
    if (int code = put(g, block, step + 1)) return code;
    done += step;
  }
  return IPI_NO_ERROR;
}

int writeGif(GifWrite* g) {
  const ImgAttributes& d = g->destination->attributes;
  const ImgClass cls = g->source->objectClass;
  if (cls != g->destination->objectClass || (cls != imgClass(IPI_MONOCHROME_IMAGE) && cls != imgClass(IPI_GENERIC_IMAGE))) {
    return imgFail(g->context, IPI_MISMATCH_CLASS);
  }
  if (d.compression != IPI_COMPRESSION_LZW) return imgFail(g->context, IPI_NON_PERMISSIBLE_OPTION);
  // The colour table is built for at most 256 entries: deeper pixels are refused before anything is written.
  const std::int32_t bits = d.dataPrecision;
  if (bits < 1 || bits > kMostBits) return imgFail(g->context, IPI_NON_PERMISSIBLE_OPTION);
  // Stays all zero when the destination has no GIF information, which selects version 89a, the
  // image's own size as the screen size, position 0, 0 and no transparency or interlacing.
  ImgGifInfo group{};
  if (d.fileFormat == IPI_FILE_GIF && g->destination->formatInfo) group = g->destination->formatInfo->gif;
  ImgObjectRecord* lut = imgPaletteTableOf(g->context, g->source, IPI_NONNEGATIVE);
  const bool version87a = group.version == kVersion87a;
  // GIF stores table sizes as an exponent less one: a field of 7 stands for 2^8 = 256 entries.
  const int field = (bits - 1) & 7;

  std::uint8_t header[13] = {'G', 'I', 'F', '8', version87a ? std::uint8_t{'7'} : std::uint8_t{'9'}, 'a'};
  imgPutLe16(header + 6, static_cast<std::uint32_t>(group.screenWidth ? group.screenWidth : d.xDimension));
  imgPutLe16(header + 8, static_cast<std::uint32_t>(group.screenDepth ? group.screenDepth : d.yDimension));
  // The top bit announces a global colour table, so it has to agree with the block written next.
  // Eight bits with a table give 0xF7.
  header[10] = static_cast<std::uint8_t>((lut ? 0x80 : 0) | field << 4 | field);
  if (int code = put(g, header, sizeof header)) return code;
  if (lut) {
    std::uint8_t table[3 * 256];
    if (int code = colourTable(g, lut, bits, table)) return code;
    if (int code = put(g, table, 3 * (std::int64_t{1} << bits))) return code;
  }
  // The graphic control extension exists only in GIF89a, so an 87a file drops the transparency. It
  // has to precede the image descriptor it applies to.
  if (!version87a && group.transparency) {
    const std::uint8_t control[8] = {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00,
                                     static_cast<std::uint8_t>(group.transparencyPaletteIndex), 0x00};
    if (int code = put(g, control, sizeof control)) return code;
  }
  std::uint8_t descriptor[11] = {0x2C};
  imgPutLe16(descriptor + 1, static_cast<std::uint32_t>(group.left));
  imgPutLe16(descriptor + 3, static_cast<std::uint32_t>(group.top));
  imgPutLe16(descriptor + 5, static_cast<std::uint32_t>(d.xDimension));
  imgPutLe16(descriptor + 7, static_cast<std::uint32_t>(d.yDimension));
  descriptor[9] = static_cast<std::uint8_t>(field | (group.interlacedImage ? 0x40 : 0));
  // One-bit images use 2 because GIF's LZW coding does not allow a smaller code size.
  descriptor[10] = static_cast<std::uint8_t>(bits == 1 ? 2 : bits);  // the LZW minimum code size
  if (int code = put(g, descriptor, sizeof descriptor)) return code;
  if (int code = putSubBlocks(g)) return code;
  // The zero byte is an empty sub-block that ends the image data, and 0x3B ends the file. Both are
  // written even when the source holds no data.
  const std::uint8_t trailer[2] = {0x00, 0x3B};
  return put(g, trailer, 2);
}

}  // namespace

int imgWriteGif(ImgContext context, ImgObject source, ImgObject destination) {
  ImgObjectRecord* s = imgCheckObject(context, source);
  ImgObjectRecord* d = s ? imgCheckObject(context, destination) : nullptr;
  if (!d) return Ipi003b(context);
  ImgAccessor* reader = imgOpenAccessor(context, source, "r", 1, nullptr, 0);
  // The destination is opened only once the source is readable; if either open fails, writeGif is
  // skipped and the closes below still run.
  ImgAccessor* writer = reader ? imgOpenAccessor(context, destination, "w", 0, nullptr, 0) : nullptr;
  GifWrite g{context, s, d, reader, writer, 0};
  const int code = writer ? writeGif(&g) : Ipi003b(context);
  imgCloseAccessor(context, writer);
  imgCloseAccessor(context, reader);
  return code;
}
