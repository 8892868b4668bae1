// The TIFF image data writer: the samples of an image at the place the
// TIFF writer reserved for them, in the file's layout: planes interleaved
// into pixels, 4-bit samples packed, 16-bit colour packed into words,
// bilevel rows in the file's bit order, coded data copied unchanged, and
// separate planes strip by strip padded to 4 bytes.
#include <algorithm>
#include <cstring>

#include "codecs/fax_codes.h"
#include "w32base/memory.h"
#include "writers/writers.h"

namespace {

// Also the least buffer size for a coded file in imgTiffWriteData. Raising the piece size there
// without the buffer would make copyCoded read past its end.
constexpr std::int64_t kCodedPiece = 65536;
constexpr std::int32_t kSeparate = 249;
constexpr std::int32_t kPhotometricCmyk = 33;

// The state of one data write. The accessors and the row buffer belong to imgTiffWriteData, which
// releases them; put alone moves the file position on, and writeData and writeStrips set it.
struct DataWrite {
  ImgContext context;
  ImgObjectRecord* image;
  ImgObjectRecord* file;
  ImgAccessor* reader;
  ImgAccessor* writer;
  ImgRanges r;
  std::uint8_t* row;
  std::int64_t at;  // the next byte of the file
};

// Both objects must be of the same class. Band counts are compared only for generic images, so the
// CMYK choice in writeData also tests the common band range.
bool colourClasses(const DataWrite& w, int planes) {
  const ImgClass s = w.image->objectClass;
  return s == w.file->objectClass &&
         (s == imgClass(IPI_COLOUR_IMAGE) ||
          (s == imgClass(IPI_GENERIC_IMAGE) && w.image->attributes.bDimension >= planes &&
           w.file->attributes.bDimension >= planes));
}

// Null when the line can't be had; each caller tests for it before reading samples.
const std::uint8_t* line(DataWrite& w, std::int64_t b, std::int64_t t, std::int64_t z, std::int64_t y) {
  return imgLineForRead(w.context, w.reader->dataView, imgLineOffset(w.reader, b, t, z, y));
}

// The position moves only after a successful write, so consecutive calls lay their bytes end to
// end with no gap.
int put(DataWrite& w, std::int64_t bytes) {
  if (int code = imgWriteAt(w.context, w.writer, w.at, w.row, bytes)) return code;
  w.at += bytes;
  return IPI_NO_ERROR;
}

// The row layouts that writeData chooses from, once per image. Cmyk and Colour share one loop and
// differ only in the number of planes, 4 or 3.
enum class Rows { Cmyk, Colour, Colour16, NibblesHigh, NibblesLow, Bytes, Bits };

// One file row of the image's line y of plane (t, z) in w.row; its length.
std::int64_t buildRow(DataWrite& w, Rows kind, std::int64_t t, std::int64_t z, std::int64_t y) {
  const std::int64_t x = w.r.x;
  switch (kind) {
    case Rows::Cmyk:
    case Rows::Colour: {
      const int planes = kind == Rows::Cmyk ? 4 : 3;
      // Each pass fills every planes-th byte, so the file row is complete only after the last
      // plane. With 3 planes, pixel 2 of plane 1 lands in byte 3 * 2 + 1 = 7.
      for (int c = 0; c < planes; ++c) {
        const std::uint8_t* in = line(w, c, t, z, y);
        if (!in) return -1;
        for (std::int64_t i = 0; i < x; ++i) w.row[planes * i + c] = in[i];
      }
      return planes * x;
    }
    case Rows::Colour16: {
      const std::uint8_t* p0 = line(w, 0, t, z, y);
      // A failed line makes the later pointers null too, so the single test of p2 covers all
      // three.
      const std::uint8_t* p1 = p0 ? line(w, 1, t, z, y) : nullptr;
      const std::uint8_t* p2 = p1 ? line(w, 2, t, z, y) : nullptr;
      if (!p2) return -1;
      for (std::int64_t i = 0; i < x; ++i) {
        imgPutLe16(w.row + 2 * i, static_cast<std::uint32_t>((p0[i] >> 3) << 5 | (p1[i] >> 3) << 10 | (p2[i] >> 3)));
      }
      return 2 * x;
    }
    case Rows::NibblesHigh:
    case Rows::NibblesLow: {
      const std::uint8_t* in = line(w, 0, t, z, y);
      if (!in) return -1;
      const std::int64_t bytes = (x + 1) / 2;
      // The nibbles are ORed in, so the old row has to be cleared first. With x = 5 the row takes
      // 3 bytes and the unused nibble of the last one stays 0.
      std::memset(w.row, 0, static_cast<std::size_t>(bytes));
      const std::uint8_t* reversed = imgFaxReversedBytes();
      for (std::int64_t i = 0; i < x; ++i) {
        // Only the low four bits are kept; a sample of 0x1F goes out as 0x0F.
        const std::uint8_t v = in[i] & 0x0F;
        if (kind == Rows::NibblesHigh) {
          w.row[i / 2] |= static_cast<std::uint8_t>(i % 2 ? v : v << 4);
        } else {  // the first pixel in the low nibble, each nibble's bits reversed
          // The table reverses a whole byte, which leaves the reversed nibble in the high half:
          // 0x01 becomes 0x80, and the shift brings it down to 0x08.
          const std::uint8_t r = static_cast<std::uint8_t>(reversed[v] >> 4);
          w.row[i / 2] |= static_cast<std::uint8_t>(i % 2 ? r << 4 : r);
        }
      }
      return bytes;
    }
    case Rows::Bytes: {
      const std::uint8_t* in = line(w, 0, t, z, y);
      if (!in) return -1;
      std::memcpy(w.row, in, static_cast<std::size_t>(x));
      return x;
    }
    case Rows::Bits: {
      // Offsets of bilevel lines count bits, so a row may begin inside a byte; start is the
      // position of its first pixel there, 0 to 7.
      const std::int64_t offset = imgLineOffset(w.reader, 0, t, z, y), start = offset % 8;
      const std::uint8_t* in = imgLineForRead(w.context, w.reader->dataView, offset);
      if (!in) return -1;
      const std::int64_t bytes = (x + 7) / 8;
      // A plain copy is right only if both sides number bits alike and the row starts and ends on
      // byte boundaries. Otherwise neighbouring source bits would end up in the file's row.
      if (w.reader->bitOrder == w.writer->bitOrder && x % 8 == 0 && start == 0) {
        std::memcpy(w.row, in, static_cast<std::size_t>(bytes));
        return bytes;
      }
      std::memset(w.row, 0, static_cast<std::size_t>(bytes));
      for (std::int64_t i = 0; i < x; ++i) {
        const std::int64_t bit = start + i;
        // Each side uses its own masks, which is where the bit order is converted. With start = 3,
        // pixel 6 is read from bit 9, that is byte 1, position 1, and set in byte 0, position 6.
        // Only set pixels are written, relying on the cleared row.
        if (in[bit / 8] & w.reader->setMasks[bit % 8]) w.row[i / 8] |= w.writer->setMasks[i % 8];
      }
      return bytes;
    }
  }
  return -1;
}

// Rows follow one another without padding, line by line, then plane by plane, from the position
// set by the caller. A negative length from buildRow stops the write.
int writeRows(DataWrite& w, Rows kind) {
  for (std::int64_t t = 0; t < w.r.t; ++t) {
    for (std::int64_t z = 0; z < w.r.z; ++z) {
      for (std::int64_t y = 0; y < w.r.y; ++y) {
        const std::int64_t bytes = buildRow(w, kind, t, z, y);
        if (bytes < 0) return Ipi003b(w.context);
        if (int code = put(w, bytes)) return code;
      }
    }
  }
  return IPI_NO_ERROR;
}

// The source offset is counted from the start of the reader's data. The piece must not exceed the
// row buffer, a short read counts as a failure, and a size of 0 writes nothing.
int copyCoded(DataWrite& w, std::int64_t from, std::int64_t size, std::int64_t piece) {
  for (std::int64_t done = 0; done < size;) {
    const std::int64_t step = std::min(piece, size - done);
    if (imgReadBytes(w.context, w.reader->dataView, from + done, w.row, step) != step) return Ipi003b(w.context);
    if (int code = put(w, step)) return code;
    done += step;
  }
  return IPI_NO_ERROR;
}

int padToFour(DataWrite& w, std::int64_t bytes) {
  // The outer remainder turns a pad of 4 into 0: 10 bytes need 2 more, 8 bytes need none. The
  // zeros overwrite the start of the row buffer, so the row must already be written.
  const std::int64_t pad = (4 - bytes % 4) % 4;
  if (pad == 0) return IPI_NO_ERROR;
  std::memset(w.row, 0, static_cast<std::size_t>(pad));
  return put(w, pad);
}

int writeStrips(DataWrite& w, const ImgTiffInfo& g, const std::int32_t* offsets, std::int64_t rowBytes) {
  const ImgAttributes& f = w.file->attributes;
  const bool coded = f.compression != IPI_COMPRESSION_NONE;
  const bool bytes = f.dataPrecision == 8 && w.reader->dataType == IPI_NONNEGATIVE;
  // Coded strips stand back to back in the source but are padded in the file, so the two positions
  // are kept apart. Strips of 10 and 7 bytes are read at 0 and 10, yet the second is written 12
  // bytes after the first.
  std::int64_t consumed = 0;
  for (std::int64_t k = 0; k < g.stripsPerImage; ++k) {
    w.at = offsets[k];
    std::int64_t written = 0;
    if (coded) {
      written = g.stripByteCounts[k];
      if (int code = copyCoded(w, consumed, written, rowBytes)) return code;
      consumed += written;
    } else if (bytes && k < w.r.b) {
      for (std::int64_t y = 0; y < w.r.y; ++y) {
        const std::uint8_t* in = line(w, k, 0, 0, y);
        if (!in) return Ipi003b(w.context);
        std::memcpy(w.row, in, static_cast<std::size_t>(w.r.x));
        if (int code = put(w, w.r.x)) return code;
      }
      written = w.r.x * w.r.y;
    } else {
      return IPI_NO_ERROR;
    }
    if (int code = padToFour(w, written)) return code;
  }
  return IPI_NO_ERROR;
}

// Picks the layout from the file's attributes and the group. The separate planes are handled first
// because they are the only case that uses the strip offsets; the rest starts at the data offset.
int writeData(DataWrite& w, std::int64_t dataOffset, const std::int32_t* offsets) {
  const ImgAttributes& f = w.file->attributes;
  const ImgTiffInfo* g = w.file->formatInfo ? &w.file->formatInfo->tiff : nullptr;
  const bool coded = f.compression != IPI_COMPRESSION_NONE;
  const bool bytes = w.reader->dataType == IPI_NONNEGATIVE;
  w.at = dataOffset;
  if (g && g->planarConfiguration == kSeparate && g->stripsPerImage >= 3) {
    return writeStrips(w, *g, offsets, (w.r.x + 3) / 4 * 4);
  }
  const std::int32_t p = f.dataPrecision;
  if (!coded && bytes && p == 8 && g && g->photometricInterpretation == kPhotometricCmyk && colourClasses(w, 4) &&
      w.r.b >= 4) {
    return writeRows(w, Rows::Cmyk);
  }
  // An image with four bands passes this test as well, so the CMYK case has to come before it, and
  // the single-band Bytes case after it.
  if (!coded && bytes && p == 8 && colourClasses(w, 3)) return writeRows(w, Rows::Colour);
  if (!coded && bytes && p == 16 && colourClasses(w, 3)) return writeRows(w, Rows::Colour16);
  if (!coded && bytes && p == 4) return writeRows(w, f.bitOrder == IPI_LSB_FIRST ? Rows::NibblesLow : Rows::NibblesHigh);
  if (!coded && bytes && p == 8) return writeRows(w, Rows::Bytes);
  if (coded) return copyCoded(w, 0, w.image->attributes.size, kCodedPiece);
  if (p == 1) return writeRows(w, Rows::Bits);
  return IPI_NO_ERROR;
}

}  // namespace

// The strip offsets are read only for separate planes, one for each strip in the group. Every
// failure after the accessors are requested falls through to the common release at the end.
int imgTiffWriteData(ImgContext context, ImgObject image, ImgObject file, std::int64_t dataOffset,
                     const std::int32_t* stripOffsets) {
  ImgObjectRecord* s = imgCheckObject(context, image);
  ImgObjectRecord* d = s ? imgCheckObject(context, file) : nullptr;
  if (!d) return Ipi003b(context);
  ImgAccessor* reader = imgOpenAccessor(context, image, "r", 1, nullptr, 0);
  ImgAccessor* writer = reader ? imgOpenAccessor(context, file, "w", 0, nullptr, 0) : nullptr;
  int code = writer ? IPI_NO_ERROR : Ipi003b(context);
  // Bits go only to bits and samples only to samples. buildRow converts neither into the other, so
  // mixed pairs are refused before a buffer is allocated.
  if (code == IPI_NO_ERROR && !((reader->dataType == IPI_BOOLEAN && writer->dataType == IPI_BOOLEAN) ||
                                (reader->dataType == IPI_NONNEGATIVE && writer->dataType == IPI_NONNEGATIVE))) {
    code = imgFail(context, IPI_MISMATCH_DATA_TYPE);
  }
  HGLOBAL block = nullptr;
  std::uint8_t* buffer = nullptr;
  if (code == IPI_NO_ERROR) {
    const ImgRanges r = imgCommonRanges(reader, writer);
    const std::int64_t planes = std::max<std::int64_t>(4, d->attributes.bDimension);
    // A coded file needs room for the largest copy piece, a plain one for the widest interleaved
    // row. At least 4 planes are counted, so x = 100 with 3 bands gives 100 * 4 + 4 = 404 bytes,
    // enough for a CMYK row of 400.
    const std::int64_t bytes = d->attributes.compression != IPI_COMPRESSION_NONE
                                   ? std::max<std::int64_t>(kCodedPiece, (r.x + 3) / 4 * 4)
                                   : std::max<std::int64_t>(r.x, d->attributes.xDimension) * planes + 4;
    block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(bytes));
    buffer = block ? static_cast<std::uint8_t*>(GlobalLock(block)) : nullptr;
    if (!buffer) {
      code = imgFail(context, IPI_SYSTEM_ERROR);
    } else {
      DataWrite w{context, s, d, reader, writer, r, buffer, dataOffset};
      code = writeData(w, dataOffset, stripOffsets);
    }
  }
  if (buffer) GlobalUnlock(block);
  if (block) GlobalFree(block);
  imgCloseAccessor(context, writer);
  imgCloseAccessor(context, reader);
  return code;
}
