// The BMP writer: format 225 (a BMP file), 255 (the same without its file
// header) and 271 (the header and palette alone). Header fields are encoded
// one by one, little-endian, at their offsets; rows are stored bottom-up.
#include <algorithm>
#include <cstring>

#include "interchange.h"

namespace {

// Turns a source image into BMP bytes in the destination. imgWriteBmp checks both objects and
// opens one accessor on each; writeBmp then fixes a BmpPlan and writes headers, palette and pixels
// in file order. The plan is the shared state: its bits, stride and headerBytes decide what the
// headers say and where the pixel functions write, so choosePlan has to run before the encoders,
// and headerBytes has to be set before any pixel goes out. Pixels take one of two paths, repacked
// row by row through a block buffer or, for run-length data, copied unchanged.
constexpr std::int64_t kFileHeaderBytes = 14;
constexpr std::int64_t kInfoHeaderBytes = 40;
constexpr std::int64_t kCopyBlock = 65536;
constexpr std::int32_t kPixelsPerMetre = 145;

// The first two forms interleave colour bands and carry no palette. The next three pack one band
// at the named depth and have one. RunLength replaces whichever form was chosen while
// BmpPlan::bits keeps the depth.
enum class Form { Bits32, Bits24, Bits1, Bits4, Bits8, RunLength };

// What the file will hold.
struct BmpPlan {
  Form form = Form::Bits8;
  std::int32_t bits = 8;
  std::int32_t paletteEntries = 0;
  // Bytes per stored row, padding included; it sizes the row buffer as well as the file's rows.
  std::int64_t stride = 0;
  std::int64_t imageBytes = 0;
  std::int64_t headerBytes = 0;  // file header (225), info header and palette
};

struct Objects {
  ImgContext context;
  ImgObjectRecord* source;
  ImgObjectRecord* destination;
};

bool bothColourClass(const Objects& o) {
  const ImgClass s = o.source->objectClass;
  return s == o.destination->objectClass && (s == imgClass(IPI_COLOUR_IMAGE) || s == imgClass(IPI_GENERIC_IMAGE));
}

// BMP rows end on a 4-byte boundary, so each case rounds up to whole bytes and then to a multiple
// of 4. Width 5 at 24 bits needs 15 bytes and gets 16; width 33 at 1 bit needs 5 and gets 8. At 32
// bits a row is already a multiple of 4.
std::int64_t strideOf(std::int32_t bits, std::int64_t width) {
  switch (bits) {
    case 32:
      return 4 * width;
    case 24:
      return (3 * width + 3) / 4 * 4;
    case 1:
      return ((width + 7) / 8 + 3) / 4 * 4;
    case 4:
      return ((width + 1) / 2 + 3) / 4 * 4;
    default:
      return (width + 3) / 4 * 4;
  }
}

// The pixel form and palette size by the bands and the precision.
int choosePlan(const Objects& o, BmpPlan* plan) {
  const ImgAttributes& s = o.source->attributes;
  const ImgAttributes& d = o.destination->attributes;
  const bool colour = bothColourClass(o);
  // The order of the tests matters: images with four bands would also pass the three-band test
  // below, so the wider form is tried first. Both sides need the bands, so a four-band source with
  // a three-band destination falls through to the 24-bit case.
  if (colour && s.bDimension > 3 && d.bDimension > 3) {
    plan->form = Form::Bits32;
    plan->bits = 32;
  } else if (colour && s.bDimension > 2 && d.bDimension > 2 && d.dataPrecision == 8) {
    plan->form = Form::Bits24;
    plan->bits = 24;
  } else if (colour && s.bDimension > 2 && d.bDimension > 2 && d.dataPrecision == 16) {
    return imgFail(o.context, IPI_NON_PERMISSIBLE_OPTION);
  } else if (d.dataPrecision == 1 || d.dataPrecision == 4 || d.dataPrecision == 8) {
    // The palette covers every value a pixel can take: precision 4 gives 1 << 4 = 16 entries,
    // precision 8 gives 256.
    plan->bits = d.dataPrecision;
    plan->paletteEntries = 1 << d.dataPrecision;
    plan->form = d.dataPrecision == 1 ? Form::Bits1 : d.dataPrecision == 4 ? Form::Bits4 : Form::Bits8;
  } else {
    return imgFail(o.context, IPI_NON_PERMISSIBLE_OPTION);
  }
  // This comes after the depth is chosen because run-length coding changes only the form; bits and
  // paletteEntries stay as set above and still go into the headers.
  if (d.compression == IPI_COMPRESSION_BMP_RLE) plan->form = Form::RunLength;
  plan->stride = strideOf(plan->bits, s.xDimension);
  // Coded data has no fixed row length, so its byte count comes from the source's size attribute
  // instead of stride times rows.
  plan->imageBytes = plan->form == Form::RunLength ? s.size : plan->stride * s.yDimension;
  return IPI_NO_ERROR;
}

// The samples fit the form: the pixel loop writes every row it announces.
bool formMatches(const Objects& o, const BmpPlan& plan) {
  // Checked only when pixels follow, since a header-only file reads no samples. One-bit output
  // needs boolean data on both sides because packRow tests single bits there; the other forms read
  // one byte a sample.
  const ImgAttributes& s = o.source->attributes;
  const ImgAttributes& d = o.destination->attributes;
  const bool bytes = s.dataType == IPI_NONNEGATIVE && d.dataType == IPI_NONNEGATIVE;
  switch (plan.form) {
    case Form::Bits32:
    case Form::Bits24:
    case Form::RunLength:
      return bytes;
    case Form::Bits1:
      return s.dataType == IPI_BOOLEAN && d.dataType == IPI_BOOLEAN;
    case Form::Bits4:
      return bytes && d.dataPrecision == 4;
    case Form::Bits8:
      return bytes && d.dataPrecision == 8;
  }
  return false;
}

void encodeFileHeader(std::uint8_t* h, const BmpPlan& plan) {
  // Bytes 0 and 1 hold the "BM" signature and are left alone here. The two offsets that follow are
  // the total file size and the start of the pixels, so both depend on a finished headerBytes.
  imgPutLe32(h + 2, static_cast<std::uint32_t>(plan.headerBytes + plan.imageBytes));
  imgPutLe16(h + 6, 0);
  imgPutLe16(h + 8, 0);
  imgPutLe32(h + 10, static_cast<std::uint32_t>(plan.headerBytes));
}

void encodeInfoHeader(std::uint8_t* h, const Objects& o, const BmpPlan& plan, ImgFileFormat fileFormat) {
  const ImgAttributes& s = o.source->attributes;
  const ImgAttributes& d = o.destination->attributes;
  const bool byteWidth = o.context->attributes.byteBoundary && d.dataPrecision == 1;
  std::int32_t xResolution = 0, yResolution = 0;
  // The resolution is copied only for a full BMP file whose format information uses this one unit;
  // in every other case both fields stay 0.
  if (fileFormat == IPI_FILE_BMP && d.fileFormat == IPI_FILE_BMP && o.destination->formatInfo &&
      o.destination->formatInfo->bmp.resolutionUnit == kPixelsPerMetre) {
    xResolution = o.destination->formatInfo->bmp.xResolution;
    yResolution = o.destination->formatInfo->bmp.yResolution;
  }
  const bool coded = plan.form == Form::RunLength;
  imgPutLe32(h, kInfoHeaderBytes);
  imgPutLe32(h + 4, static_cast<std::uint32_t>(byteWidth ? d.widthByteBoundary : s.xDimension));
  // A positive height tells a BMP reader that the first stored row is the bottom one, which is the
  // order writeRows produces.
  imgPutLe32(h + 8, static_cast<std::uint32_t>(s.yDimension));
  imgPutLe16(h + 12, 1);
  imgPutLe16(h + 14, static_cast<std::uint32_t>(plan.bits));
  // The BMP compression codes: 0 for plain rows, 1 for 8-bit and 2 for 4-bit run-length data. The
  // size field after it may be 0 for plain rows, but coded data has to state its length.
  imgPutLe32(h + 16, coded ? (plan.bits == 8 ? 1 : 2) : 0);
  imgPutLe32(h + 20, coded ? static_cast<std::uint32_t>(s.size) : 0);
  imgPutLe32(h + 24, static_cast<std::uint32_t>(xResolution));
  imgPutLe32(h + 28, static_cast<std::uint32_t>(yResolution));
  imgPutLe32(h + 32, static_cast<std::uint32_t>(plan.paletteEntries));
  imgPutLe32(h + 36, static_cast<std::uint32_t>(plan.paletteEntries));
}

// The source's lookup table, when it can give the palette.
ImgObjectRecord* usableTable(const Objects& o) {
  ImgObjectRecord* lut =
      imgFindObject(o.context, reinterpret_cast<ImgObject>(static_cast<std::uintptr_t>(o.source->attributes.lut)));
  if (!lut || lut->objectClass != imgClass(IPI_LOOKUP_TABLE)) return nullptr;
  const ImgAttributes& t = lut->attributes;
  const bool typed = t.dataType == IPI_NONNEGATIVE || t.dataType == IPI_SIGNED;
  // A table that fails any of these tests is not an error: the caller gets null and falls back to
  // the grey ramp.
  return t.xDimension > 0 && t.bDimension > 2 && typed && t.bitOrder == IPI_MSB_FIRST ? lut : nullptr;
}

// Band c of the table: entries values, for a 16-bit table one byte of each
// (the first stored when the source's byte order is least significant first).
bool readTableBand(const Objects& o, ImgAccessor* table, std::int64_t entries, int c, std::uint8_t* values) {
  // Bands lie one after another in the table, so entries has to be the table's full width, not the
  // number of palette entries wanted. With a width of 200, band 2 starts at element 400.
  const std::uint8_t* line = imgLineForRead(o.context, table->dataView, c * entries);
  if (!line) return false;
  const bool wide = table->dataType == IPI_SIGNED;
  const int pick = o.source->attributes.byteOrder == IPI_LSB_FIRST ? 0 : 1;
  // A 16-bit entry i occupies bytes 2i and 2i + 1, so with pick 1 entry 3 is taken from byte 7.
  for (std::int64_t i = 0; i < entries; ++i) values[i] = wide ? line[2 * i + pick] : line[i];
  return true;
}

// Entries of blue, green, red, 0: from the table, or a grey ramp.
int buildPalette(const Objects& o, const BmpPlan& plan, std::uint8_t* palette) {
  std::memset(palette, 0, 4 * static_cast<std::size_t>(plan.paletteEntries));
  ImgObjectRecord* lut = usableTable(o);
  if (!lut) {
    // The step stretches the ramp to full white at the last entry: 1 * 255, 15 * 17 and 255 * 1
    // all give 255. The memset of three bytes leaves the fourth at 0.
    const int step = plan.paletteEntries == 2 ? 255 : plan.paletteEntries == 16 ? 17 : 1;
    for (int i = 0; i < plan.paletteEntries; ++i) std::memset(palette + 4 * i, i * step, 3);
    return IPI_NO_ERROR;
  }
  const std::int64_t entries = std::min<std::int64_t>(plan.paletteEntries, lut->attributes.xDimension);
  ImgAccessor* table = imgOpenAccessor(o.context, imgHandleOf(lut), "r", 1, nullptr, 0);
  if (!table) return Ipi003b(o.context);
  std::uint8_t band[256];
  int code = IPI_NO_ERROR;
  for (int c = 0; c < 3 && code == IPI_NO_ERROR; ++c) {
    if (!readTableBand(o, table, lut->attributes.xDimension, c, band)) {
      code = Ipi003b(o.context);
      break;
    }
    // Red, band 0, lands in byte 2 and blue, band 2, in byte 0. When the table is shorter than the
    // palette, the remaining entries keep the zeros set at the start, which is black.
    for (std::int64_t i = 0; i < entries; ++i) palette[4 * i + 2 - c] = band[i];
  }
  imgCloseAccessor(o.context, table);
  return code;
}

// ---- pixels ---------------------------------------------------------------------------

struct Rows {
  const Objects& o;
  const BmpPlan& plan;
  ImgAccessor* reader;
  ImgAccessor* writer;
  std::uint8_t* row;
};

const std::uint8_t* sourceLine(const Rows& r, std::int64_t offset) {
  return imgLineForRead(r.o.context, r.reader->dataView, offset);
}

// One source row of one band in the row buffer, in the form's packing.
bool packRow(const Rows& r, std::int64_t offset, std::int64_t width) {
  const std::uint8_t* line = sourceLine(r, offset);
  if (!line) return false;
  // Clearing the row first gives zero padding bytes, and the packed forms below rely on it because
  // they only OR bits in.
  std::memset(r.row, 0, static_cast<std::size_t>(r.plan.stride));
  if (r.plan.form == Form::Bits8) {
    std::memcpy(r.row, line, static_cast<std::size_t>(width));
  } else if (r.plan.form == Form::Bits4) {
    // The left pixel of each pair goes into the high half of the byte: samples 3 and 10 become
    // 0x3A. With an odd width the last low half stays 0.
    for (std::int64_t i = 0; i < width; ++i) r.row[i / 2] |= (line[i] & 0x0F) << (i % 2 == 0 ? 4 : 0);
  } else {
    // A one-bit row can begin inside a byte. With width 10, row 1 starts at bit 10, so start is 2
    // and the first pixel is tested with setMasks[2]; the output begins at the high bit of byte 0
    // regardless.
    const std::int64_t start = offset % 8;
    for (std::int64_t i = 0; i < width; ++i) {
      const std::int64_t bit = start + i;
      if (line[bit / 8] & r.reader->setMasks[bit % 8]) r.row[i / 8] |= 0x80 >> (i % 8);
    }
  }
  return true;
}

// Bands 2, 1, 0 (and 3) of each pixel, interleaved.
bool packColourRow(const Rows& r, std::int64_t offset, std::int64_t planeElements, std::int64_t width) {
  const int bands = r.plan.form == Form::Bits32 ? 4 : 3;
  std::memset(r.row, 0, static_cast<std::size_t>(r.plan.stride));
  for (int c = 0; c < bands; ++c) {
    const std::uint8_t* line = sourceLine(r, offset + c * planeElements);
    if (!line) return false;
    // The file order is blue, green, red, so bands 0, 1, 2 go to places 2, 1, 0 and a fourth band
    // stays last.
    const int place = c < 3 ? 2 - c : 3;
    for (std::int64_t i = 0; i < width; ++i) r.row[i * bands + place] = line[i];
  }
  return true;
}

// Whole rows a write: a narrow picture of many rows is not written a few
// bytes a call.
std::int64_t rowsPerBlock(const BmpPlan& plan) {
  // A stride of 300 gives 218 rows a block. Rows longer than the block size still go out one at a
  // time, and a zero stride avoids the division.
  return plan.stride > 0 ? std::max<std::int64_t>(1, kCopyBlock / plan.stride) : 1;
}

// The rows are packed one after another into the block, which goes out
// whenever it is full; the file's rows follow one another from the header.
int writeRows(Rows r) {
  // Rows is taken by value, so moving r.row along the block leaves the caller's pointer, which it
  // frees later, untouched.
  const ImgAttributes& s = r.o.source->attributes;
  const std::int64_t x = s.xDimension, y = s.yDimension, z = s.zDimension, t = s.tDimension;
  const bool colour = r.plan.form == Form::Bits32 || r.plan.form == Form::Bits24;
  const std::int64_t bands = colour ? 1 : s.bDimension;
  const std::int64_t planeElements = x * y * z * t;
  std::uint8_t* const block = r.row;
  const std::int64_t perBlock = rowsPerBlock(r.plan);
  std::int64_t held = 0, position = r.plan.headerBytes;
  // Writes the held rows and empties the block. An empty block counts as success, so the final
  // call is harmless when the last full block has just gone out.
  const auto flush = [&] {
    const std::int64_t bytes = held * r.plan.stride;
    held = 0;
    if (bytes == 0) return true;
    position += bytes;
    return imgWriteBytes(r.o.context, r.writer->dataView, position - bytes, block, bytes) == bytes;
  };
  for (std::int64_t b = 0; b < bands; ++b) {
    for (std::int64_t plane = 0; plane < t * z; ++plane) {
      for (std::int64_t fileRow = 0; fileRow < y; ++fileRow) {
        // Counting down from y - 1 puts the picture's last row first: with x = 4 and y = 3, file
        // row 0 reads from element 8 of the plane.
        const std::int64_t offset = b * planeElements + (plane * y + (y - 1 - fileRow)) * x;
        r.row = block + held * r.plan.stride;
        const bool packed = colour ? packColourRow(r, offset, planeElements, x) : packRow(r, offset, x);
        // The row is counted before the comparison, so the block is flushed as soon as it holds
        // perBlock rows and the next row starts again at its beginning.
        if (!packed || (++held == perBlock && !flush())) return Ipi003b(r.o.context);
      }
    }
  }
  return flush() ? IPI_NO_ERROR : Ipi003b(r.o.context);
}

// Run-length data: the source's "size" bytes as they are.
int copyCoded(const Rows& r) {
  const std::int64_t size = r.o.source->attributes.size;
  for (std::int64_t done = 0; done < size;) {
    const std::int64_t step = std::min(kCopyBlock, size - done);
    if (imgReadBytes(r.o.context, r.reader->dataView, done, r.row, step) != step ||
        imgWriteBytes(r.o.context, r.writer->dataView, r.plan.headerBytes + done, r.row, step) != step) {
      return Ipi003b(r.o.context);
    }
    done += step;
  }
  return IPI_NO_ERROR;
}

int writeBmp(const Objects& o, ImgAccessor* reader, ImgAccessor* writer, ImgFileFormat fileFormat) {
  ImgContext context = o.context;
  const std::int64_t fileHeader = fileFormat == IPI_FILE_BMP ? kFileHeaderBytes : 0;
  // With a file header, the info header is encoded behind its 14 bytes. Without one it starts at
  // byte 0 and overwrites the signature, which is then not written.
  std::uint8_t header[kFileHeaderBytes + kInfoHeaderBytes] = {'B', 'M'};
  if (fileHeader && imgWriteBytes(context, writer->dataView, 0, header, 2) != 2) return Ipi003b(context);
  BmpPlan plan;
  if (int code = choosePlan(o, &plan)) return code;
  // Also the file position of the first pixel row: an 8-bit BMP file gets 14 + 40 + 4 * 256 =
  // 1078, a 24-bit one 54.
  plan.headerBytes = fileHeader + kInfoHeaderBytes + 4 * static_cast<std::int64_t>(plan.paletteEntries);
  if (fileHeader) {
    encodeFileHeader(header, plan);
    if (imgWriteBytes(context, writer->dataView, 2, header + 2, 12) != 12) return Ipi003b(context);
  }
  if (plan.form == Form::RunLength && plan.bits != 8 && plan.bits != 4) {
    return imgFail(context, IPI_NON_PERMISSIBLE_OPTION);
  }
  encodeInfoHeader(header + fileHeader, o, plan, fileFormat);
  if (imgWriteBytes(context, writer->dataView, fileHeader, header + fileHeader, kInfoHeaderBytes) != kInfoHeaderBytes) {
    return Ipi003b(context);
  }
  if (plan.paletteEntries > 0) {
    std::uint8_t palette[4 * 256];
    if (int code = buildPalette(o, plan, palette)) return code;
    const std::int64_t bytes = 4 * static_cast<std::int64_t>(plan.paletteEntries);
    if (imgWriteBytes(context, writer->dataView, fileHeader + kInfoHeaderBytes, palette, bytes) != bytes) {
      return Ipi003b(context);
    }
  }
  if (fileFormat == IPI_FILE_DIB_HEADER) return IPI_NO_ERROR;
  if (!formMatches(o, plan)) return imgFail(context, IPI_MISMATCH_DATA_TYPE);
  // Uses the same rowsPerBlock as writeRows, so the buffer holds exactly the rows gathered between
  // two flushes. Coded data needs just one copy block.
  const std::int64_t bufferBytes = plan.form == Form::RunLength ? kCopyBlock : plan.stride * rowsPerBlock(plan);
  auto* row = static_cast<std::uint8_t*>(imgAlloc(context, static_cast<std::size_t>(bufferBytes)));
  if (!row) return Ipi003b(context);
  const Rows rows{o, plan, reader, writer, row};
  const int code = plan.form == Form::RunLength ? copyCoded(rows) : writeRows(rows);
  imgFree(context, row);
  return code;
}

}  // namespace

int imgWriteBmp(ImgContext context, ImgObject source, ImgObject destination, ImgFileFormat fileFormat) {
  ImgObjectRecord* s = imgCheckObject(context, source);
  ImgObjectRecord* d = s ? imgCheckObject(context, destination) : nullptr;
  if (!d) return Ipi003b(context);
  const std::int32_t compression = d->attributes.compression;
  if (compression != IPI_COMPRESSION_NONE && compression != IPI_COMPRESSION_BMP_RLE) {
    return imgFail(context, IPI_NON_PERMISSIBLE_OPTION);
  }
  // packRow puts the leftmost pixel in the high bit, so the destination is given the matching bit
  // order before its accessor is opened.
  if (int code = Ipi006a(context, destination, "bitOrder", IPI_MSB_FIRST)) return code;
  // The file takes exactly the bytes written: a view without lines pads nothing.
  ImgAccessor* reader = imgOpenAccessor(context, source, "r", 1, nullptr, 0);
  ImgAccessor* writer = reader ? imgOpenAccessor(context, destination, "w", 0, nullptr, 0) : nullptr;
  const int code = writer ? writeBmp(Objects{context, s, d}, reader, writer, fileFormat) : Ipi003b(context);
  imgCloseAccessor(context, writer);
  imgCloseAccessor(context, reader);
  return code;
}
