// PackBits (compression 156): byte runs coded row by row, for bilevel,
// 4-bit and 8-bit images of one band or three bands, interleaved or in
// separate planes. The coded object's "fileFormat" says how its bytes lie:
// 0 as they are, 207 (TIFF) in its planar configuration and fill order, 241
// inverted.
#include <algorithm>
#include <cstring>

#include "interchange.h"

namespace {

// Turns byte-run coded data into image rows and back, holding one row in a buffer at a time.
// Decompression picks a row size and a writer once, then for each plane decodeRow fills the row
// buffer from a window of source bytes and storeRow places it in the destination. The window and
// its position live in the reader and carry on across rows and planes, so planes have to be
// decoded in stored order. Compression runs the other way: buildRow gathers a row, codeRow codes
// it, and put collects the output in a block that flushBlock writes. The coded size is recorded
// only after the last flush has succeeded.
constexpr std::int64_t kWindowBytes = 16384;
constexpr std::int64_t kOutputBlock = 65536;
// A count byte can express no more than this: 81 is -127, which means 1 + 127 = 128 copies, and 7F
// means 128 literals.
constexpr std::int64_t kLongestRun = 128;
constexpr std::int32_t kBottomUp = 225;
constexpr std::int32_t kSeparatePlanes = 249;
// Size of the strip count array in encode, and so the most bands that can be coded as separate
// planes.
constexpr int kCountedBands = 4;

struct Settings {
  bool separate = false;  // one band's rows after another's
  bool reversed = false;  // coded bytes stored least significant bit first
  // XOR mask for the data bytes: 0 leaves them alone, FF flips every bit. Count bytes are never
  // masked, in either direction.
  std::uint8_t invert = 0;
};

// The layout of the coded object's bytes; planes of a TIFF object follow
// the plain object's planar configuration.
int settingsOf(ImgContext context, ImgObject coded, ImgObject plain, bool decoding, Settings* s) {
  switch (imgAttributeOf(context, coded, "fileFormat")) {
    case IPI_FILE_RAW:
      return IPI_NO_ERROR;
    case IPI_FILE_PREPARED_576X720:
      s->invert = 0xFF;
      return IPI_NO_ERROR;
    case IPI_FILE_TIFF: {
      // Starting from 0 means that only an explicit 249 selects separate planes; any other value
      // counts as interleaved.
      std::intptr_t planar = 0;
      const ImgAttr get{"planarConfiguration", reinterpret_cast<std::intptr_t>(&planar)};
      if (int code = Ipi005(context, decoding ? plain : coded, &get, 1)) return code;
      s->separate = planar == kSeparatePlanes;
      // Computed for decoding alone, because refill is the one place that reverses bytes.
      s->reversed = decoding && imgAttributeOf(context, coded, "bitOrder") == IPI_LSB_FIRST;
      return IPI_NO_ERROR;
    }
    default:
      return imgFail(context, IPI_NON_PERMISSIBLE_OPTION);
  }
}

// Mirrors the byte by swapping its halves, then the pairs in each half, then the neighbours in
// each pair: 16 becomes 61, then 94, then 68.
std::uint8_t reverseBits(std::uint8_t v) {
  v = static_cast<std::uint8_t>((v & 0xF0) >> 4 | (v & 0x0F) << 4);
  v = static_cast<std::uint8_t>((v & 0xCC) >> 2 | (v & 0x33) << 2);
  return static_cast<std::uint8_t>((v & 0xAA) >> 1 | (v & 0x55) << 1);
}

// Rounds up to whole bytes: 9 bits give 16 / 8 = 2, and 0 bits give 0.
std::int64_t ceilBytes(std::int64_t bits) { return (bits + 7) / 8; }

// ---- decoding --------------------------------------------------------------------------

enum class RowWriter { Bilevel, Nibble, Packed, Rgb, Bgr, Bytes };

struct ImgPackBitsReader {
  ImgContext context;
  ImgAccessor* source;
  ImgAccessor* destination;
  ImgRanges range;
  // Normally the destination's width; chooseRows replaces it for packed 4-bit rows, which take
  // half as many bytes.
  std::int64_t stride;        // elements from one line to the next
  std::int64_t planeOffset;   // element offset of the current plane
  std::int64_t bandElements;  // element step of a band of the destination
  bool bottomUp;
  Settings settings;
  RowWriter writer;
  // Source bytes not yet consumed lie from windowPosition up to windowCount. Bits are already
  // reversed here where the file needs it.
  std::uint8_t* window;
  std::int64_t windowCount, windowPosition;
  std::uint8_t* row;
  // Decoded length of one coded row. It decides where decodeRow stops, so a wrong value would
  // shift every row that follows.
  std::int64_t rowBytes;
  // nextRead is the source offset of the next window, and size is the end of the coded data.
  std::int64_t nextRead, size;
};

// Loads the next window over the old one, so it may be called only when the old one is used up.
// Needing a byte once size is reached is a syntax error: the data ended inside a row.
int refill(ImgPackBitsReader* r) {
  if (r->nextRead >= r->size) return imgFail(r->context, IPI_SYNTAX_ERROR);
  const std::int64_t n = std::min(r->size - r->nextRead, kWindowBytes);
  if (imgReadBytes(r->context, r->source->dataView, r->nextRead, r->window, n) != n) return Ipi003b(r->context);
  // Reversal covers the whole window, so count bytes are put right as well as data bytes before
  // decodeRow reads them.
  if (r->settings.reversed) {
    for (std::int64_t i = 0; i < n; ++i) r->window[i] = reverseBits(r->window[i]);
  }
  r->windowCount = n;
  r->windowPosition = 0;
  r->nextRead += n;
  return IPI_NO_ERROR;
}

// The zeroed reader has windowCount 0, so the first call loads the first window; no separate
// priming is needed.
int nextByte(ImgPackBitsReader* r, std::uint8_t* byte) {
  if (r->windowPosition >= r->windowCount) {
    if (int code = refill(r)) return code;
  }
  *byte = r->window[r->windowPosition++];
  return IPI_NO_ERROR;
}

// Fills the row buffer; *end tells that a count byte 80 ended the plane.
int decodeRow(ImgPackBitsReader* r, bool* end) {
  for (std::int64_t held = 0; held < r->rowBytes;) {
    std::uint8_t count = 0;
    if (int code = nextByte(r, &count)) return code;
    // The count is read as signed: 0 to 127 announces that many plus one literals, -1 to -127 a
    // repeat, and -128 the end marker.
    const auto n = static_cast<std::int8_t>(count);
    if (n == -128) {
      *end = true;
      return IPI_NO_ERROR;
    }
    if (n < 0) {
      std::uint8_t value = 0;
      if (int code = nextByte(r, &value)) return code;
      // FE is -2 and so gives 1 + 2 = 3 copies. A run longer than the space left is cut at the
      // row's end, and its surplus does not start the next row.
      const std::int64_t run = std::min<std::int64_t>(1 - n, r->rowBytes - held);
      std::memset(r->row + held, value ^ r->settings.invert, static_cast<std::size_t>(run));
      held += run;
      continue;
    }
    // The loop reads all n + 1 literals even when the row is already full; stopping early would
    // leave the next count byte to be taken from the middle of the literals.
    for (int i = 0; i <= n; ++i) {  // bytes past the row's end are dropped
      std::uint8_t value = 0;
      if (int code = nextByte(r, &value)) return code;
      if (held < r->rowBytes) r->row[held++] = value ^ r->settings.invert;
    }
  }
  return IPI_NO_ERROR;
}

// Writes the row buffer to one destination line at an element offset, then commits the line. The
// band matters only to the Rgb writer, which picks that band's byte out of each pixel.
int putLine(ImgPackBitsReader* r, std::int64_t offset, int band) {
  ImgStorage* view = r->destination->dataView;
  std::uint8_t* line = imgLineForWrite(r->context, view, offset);
  if (!line) return Ipi003b(r->context);
  const std::int64_t x = r->range.x;
  switch (r->writer) {
    case RowWriter::Bilevel: {
      // Offsets of bilevel lines count bits, and lines are not padded to bytes, so a line can
      // begin inside a byte.
      const std::int64_t start = offset % 8;
      if (start == 0) {  // a line from a byte's first bit: whole bytes, then the last one's leading bits
        std::memcpy(line, r->row, static_cast<std::size_t>(x / 8));
        if (x % 8) {
          // For x = 10, one whole byte is copied and keep is 3F: the top two bits come from the
          // row, and the lower six, which belong to whatever follows the line, stay as they were.
          const auto keep = static_cast<std::uint8_t>(0xFF >> (x % 8));
          line[x / 8] = static_cast<std::uint8_t>((line[x / 8] & keep) | (r->row[x / 8] & ~keep));
        }
        break;
      }
      for (std::int64_t i = 0; i < x; ++i) {
        const std::int64_t bit = start + i;
        // Each bit is cleared before it may be set, so old contents vanish while neighbouring
        // pixels in the same byte survive. With start 3, the row's first bit lands on bit 3 of the
        // line.
        line[bit / 8] &= r->destination->clearMasks[bit % 8];
        if (r->row[i / 8] & (0x80 >> (i % 8))) line[bit / 8] |= r->destination->setMasks[bit % 8];
      }
      break;
    }
    case RowWriter::Nibble:
      // The first pixel of a pair sits in the high half: byte 5A becomes pixels 05 and 0A.
      for (std::int64_t i = 0; i < x; ++i) line[i] = i % 2 == 0 ? r->row[i / 2] >> 4 : r->row[i / 2] & 0x0F;
      break;
    case RowWriter::Packed:
      // These rows stay two pixels to a byte; the smaller of the two lengths keeps the copy within
      // both the row buffer and the line.
      std::memcpy(line, r->row, static_cast<std::size_t>(std::min(r->rowBytes, view->lineBytes)));
      break;
    case RowWriter::Rgb:
      for (std::int64_t i = 0; i < x; ++i) line[i] = r->row[i * 3 + band];
      break;
    default:
      std::memcpy(line, r->row, static_cast<std::size_t>(x));
      break;
  }
  return imgCommitLine(r->context, view, offset) ? IPI_NO_ERROR : Ipi003b(r->context);
}

// Sends one decoded row to its place: three planes for Rgb, a single write of swapped pixels for
// Bgr, one line otherwise.
int storeRow(ImgPackBitsReader* r, std::int64_t lineOffset) {
  if (r->writer == RowWriter::Rgb) {
    for (int band = 0; band < 3; ++band) {
      if (int code = putLine(r, lineOffset + band * r->bandElements, band)) return code;
    }
    return IPI_NO_ERROR;
  }
  if (r->writer == RowWriter::Bgr) {
    // Red and blue trade places inside the row buffer itself, which is harmless as the next
    // decodeRow refills it.
    for (std::int64_t i = 0; i + 2 < r->rowBytes; i += 3) std::swap(r->row[i], r->row[i + 2]);
    ImgStorage* view = r->destination->dataView;
    // The write is limited to what remains of the destination's data; if nothing remains, the row
    // is skipped without an error.
    const std::int64_t bytes = std::min(r->rowBytes, view->dataSize - imgByteOffset(view, lineOffset));
    if (bytes > 0 && imgWriteBytes(r->context, view, imgByteOffset(view, lineOffset), r->row, bytes) != bytes) {
      return Ipi003b(r->context);
    }
    return IPI_NO_ERROR;
  }
  return putLine(r, lineOffset, 0);
}

int imgPackBitsDecodeRows(ImgPackBitsReader* r) {
  for (std::int64_t y = 0; y < r->range.y; ++y) {
    const std::int64_t line = r->planeOffset + (r->bottomUp ? r->range.y - 1 - y : y) * r->stride;
    bool end = false;
    if (int code = decodeRow(r, &end)) return code;
    // A row cut short by the marker is not stored either. The window position stays just past the
    // marker, where the next plane begins.
    if (end) return IPI_NO_ERROR;  // the plane's remaining rows keep their contents
    if (int code = storeRow(r, line)) return code;
  }
  return IPI_NO_ERROR;
}

// The row byte count and writer by the data types and the layout.
int chooseRows(ImgContext context, ImgPackBitsReader* r) {
  const ImgAccessor* s = r->source;
  const ImgAccessor* d = r->destination;
  const std::int64_t xd = d->xDimension, xs = s->xDimension, bands = s->bDimension, precision = d->precision;
  if (s->dataType == IPI_BOOLEAN && d->dataType == IPI_BOOLEAN) {
    r->writer = RowWriter::Bilevel;
    r->rowBytes = r->bottomUp ? ceilBytes(bands * xs * precision) : ceilBytes(xd);
  } else if (s->dataType != IPI_NONNEGATIVE || d->dataType != IPI_NONNEGATIVE) {
    return imgFail(context, IPI_MISMATCH_DATA_TYPE);
  } else if (precision == 4) {
    r->writer = r->bottomUp ? RowWriter::Packed : RowWriter::Nibble;
    // An odd width still takes a whole last byte: 5 pixels need (5 + 1) / 2 = 3.
    r->rowBytes = r->bottomUp ? ceilBytes(bands * xs * 4) : (xd + 1) / 2;
    if (r->bottomUp) r->stride = (xd + 1) / 2;
  } else if (bands == 3 && !r->settings.separate) {
    r->writer = r->bottomUp ? RowWriter::Bgr : RowWriter::Rgb;
    r->rowBytes = r->bottomUp ? ceilBytes(xs * precision * 3) : 3 * xd;
  } else {
    r->writer = RowWriter::Bytes;
    r->rowBytes = r->bottomUp ? ceilBytes(xs * bands * precision) : xd;
  }
  return IPI_NO_ERROR;
}

// Walks the planes in coded order, with bands outermost. Interleaved data makes a single band
// pass, since storeRow spreads the bands itself. For a 10 by 4 image with z = 2 and t = 1, a plane
// is 40 elements and a band 80, so band 2 starts at 160.
int decode(ImgPackBitsReader* r) {
  const ImgAccessor* d = r->destination;
  const std::int64_t zStep = static_cast<std::int64_t>(d->xDimension) * d->yDimension;
  const std::int64_t tStep = zStep * d->zDimension;
  r->bandElements = tStep * d->tDimension;
  const std::int64_t bands = r->settings.separate ? r->range.b : 1;
  for (std::int64_t b = 0; b < bands; ++b) {
    for (std::int64_t t = 0; t < r->range.t; ++t) {
      for (std::int64_t z = 0; z < r->range.z; ++z) {
        r->planeOffset = b * r->bandElements + t * tStep + z * zStep;
        if (int code = imgPackBitsDecodeRows(r)) return code;
      }
    }
  }
  return IPI_NO_ERROR;
}

// ---- encoding --------------------------------------------------------------------------

struct Encoder {
  ImgContext context;
  ImgAccessor* source;
  ImgAccessor* destination;
  std::uint8_t invert;
  std::uint8_t* block;
  std::int64_t held;     // bytes in the block
  std::int64_t written;  // bytes written before the block
};

// Writes the block after the bytes already written and empties it; an empty block is a success.
// For memory views the room is checked first, so an overflow is reported as insufficient size
// before anything of this block is written.
int flushBlock(Encoder* e) {
  ImgStorage* view = e->destination->dataView;
  if (e->held == 0) return IPI_NO_ERROR;
  if (imgIsMemoryView(view) && e->written + e->held > view->dataSize) {
    return imgFail(e->context, IPI_INSUFFICIENT_SIZE);
  }
  if (imgWriteBytes(e->context, view, e->written, e->block, e->held) != e->held) return Ipi003b(e->context);
  e->written += e->held;
  e->held = 0;
  return IPI_NO_ERROR;
}

// Flushes only when another byte arrives at a full block, so up to a whole block can be pending
// afterwards and the caller must flush at the end.
int put(Encoder* e, std::uint8_t byte) {
  if (e->held == kOutputBlock) {
    if (int code = flushBlock(e)) return code;
  }
  e->block[e->held++] = byte;
  return IPI_NO_ERROR;
}

// Codes one row: replicate runs of equal bytes, literals of the others.
int codeRow(Encoder* e, const std::uint8_t* b, std::int64_t n) {
  for (std::int64_t i = 0; i < n;) {
    std::int64_t length = 1;
    if (i + 1 < n && b[i] == b[i + 1]) {
      while (i + length < n && b[i + length] == b[i] && length < kLongestRun) ++length;
      // Lengths run from 2 to 128, giving FF down to 81, so the end marker 80 is never produced.
      if (int code = put(e, static_cast<std::uint8_t>(1 - length))) return code;
      if (int code = put(e, b[i] ^ e->invert)) return code;
    } else {
      if (i + 1 < n) {
        // The first comparison is already known to differ, so length reaches at least 1 and the
        // outer loop always advances.
        length = 0;
        while (i + length < n - 1 && b[i + length] != b[i + length + 1] && length < kLongestRun) ++length;
      }
      if (int code = put(e, static_cast<std::uint8_t>(length - 1))) return code;
      for (std::int64_t k = 0; k < length; ++k) {
        if (int code = put(e, b[i + k] ^ e->invert)) return code;
      }
    }
    i += length;
  }
  return IPI_NO_ERROR;
}

// One row of the source in the coded layout: bits from the line's bit
// offset, nibble pairs, or the bands of each pixel interleaved.
bool buildRow(Encoder* e, std::int64_t lineOffset, std::int64_t bandStep, std::int64_t bands, std::int64_t x,
              std::uint8_t* row, std::int64_t rowBytes) {
  // Bits and nibbles are ORed in below, so leftovers of the previous row must go. This also zeroes
  // the padding: 4-bit pixels 5, A, 3 give 5A 30.
  std::memset(row, 0, static_cast<std::size_t>(rowBytes));
  const ImgAccessor* s = e->source;
  for (std::int64_t c = 0; c < bands; ++c) {
    const std::uint8_t* line = imgLineForRead(e->context, s->dataView, lineOffset + c * bandStep);
    if (!line) return false;
    if (s->dataType == IPI_BOOLEAN) {
      // The band step can be left out here because encode passes a single band for bilevel images.
      const std::int64_t start = lineOffset % 8;
      for (std::int64_t i = 0; i < x; ++i) {
        if (line[(start + i) / 8] & s->setMasks[(start + i) % 8]) row[i / 8] |= 0x80 >> (i % 8);
      }
    } else if (s->precision == 4) {
      for (std::int64_t i = 0; i < x; ++i) row[i / 2] |= (line[i] & 0x0F) << (i % 2 == 0 ? 4 : 0);
    } else {
      for (std::int64_t i = 0; i < x; ++i) row[i * bands + c] = line[i];
    }
  }
  return true;
}

// Codes every row of the common range, then records the size and, for separate planes, the strip
// counts. Each row is coded on its own, which decodeRow relies on, as it cuts runs at the row's
// end.
int encode(Encoder* e, const Settings& settings, ImgObject destination) {
  const ImgAccessor* s = e->source;
  const ImgRanges range = imgCommonRanges(e->source, e->destination);
  const bool bilevel = s->dataType == IPI_BOOLEAN;
  const std::int64_t interleaved = settings.separate || bilevel ? 1 : range.b;
  const std::int64_t rowBytes =
      bilevel ? ceilBytes(range.x) : (s->precision == 4 ? (range.x + 1) / 2 : range.x) * interleaved;
  auto* row = static_cast<std::uint8_t*>(imgAlloc(e->context, static_cast<std::size_t>(rowBytes)));
  if (!row) return Ipi003b(e->context);
  const std::int64_t zStep = static_cast<std::int64_t>(s->xDimension) * s->yDimension;
  const std::int64_t tStep = zStep * s->zDimension, bandStep = tStep * s->tDimension;
  // The cap keeps b inside counts. More bands than that fail below before any row is coded, but
  // still pass through the release of the row buffer.
  const std::int64_t passes = settings.separate ? std::min<std::int64_t>(range.b, kCountedBands) : 1;
  std::int32_t counts[kCountedBands] = {};
  int code = settings.separate && range.b > kCountedBands ? imgFail(e->context, IPI_NON_PERMISSIBLE_OPTION) : 0;
  for (std::int64_t b = 0; b < passes && code == IPI_NO_ERROR; ++b) {
    // Bytes still waiting in the block count too, since bands do not begin with a flush: 65536
    // written and 100 held give position 65636.
    const std::int64_t before = e->written + e->held;
    for (std::int64_t t = 0; t < range.t && code == IPI_NO_ERROR; ++t) {
      for (std::int64_t z = 0; z < range.z && code == IPI_NO_ERROR; ++z) {
        for (std::int64_t y = 0; y < range.y && code == IPI_NO_ERROR; ++y) {
          const std::int64_t line = b * bandStep + t * tStep + z * zStep + y * s->xDimension;
          code = buildRow(e, line, bandStep, interleaved, range.x, row, rowBytes) ? codeRow(e, row, rowBytes)
                                                                                  : Ipi003b(e->context);
        }
      }
    }
    counts[b] = static_cast<std::int32_t>(e->written + e->held - before);
  }
  imgFree(e->context, row);
  // The last bytes are still in the block; only after this flush does written hold the full coded
  // size.
  if (code == IPI_NO_ERROR) code = flushBlock(e);
  if (code == IPI_NO_ERROR) code = Ipi006a(e->context, destination, "size", static_cast<std::intptr_t>(e->written));
  if (code == IPI_NO_ERROR && settings.separate) {
    const ImgAttr strips[] = {{"stripsPerImage", static_cast<std::intptr_t>(passes)},
                              {"stripByteCounts", reinterpret_cast<std::intptr_t>(counts)}};
    code = Ipi006(e->context, destination, strips, 2);
  }
  return code;
}

}  // namespace

int imgPackBitsDecompress(ImgContext context, ImgObject source, ImgObject destination) {
  Settings settings;
  if (int code = settingsOf(context, source, destination, true, &settings)) return code;
  // The decoded rows are most significant bit first, whatever order the file kept.
  if (int code = Ipi006a(context, destination, "bitOrder", IPI_MSB_FIRST)) return code;
  ImgAccessor* reader = imgOpenAccessor(context, source, "r", 1, nullptr, 0);
  ImgAccessor* writer = reader ? imgOpenAccessor(context, destination, "w", 1, nullptr, 0) : nullptr;
  if (!writer) {
    imgCloseAccessor(context, reader);
    return Ipi003b(context);
  }
  // Zeroing leaves both buffers null and the window empty, which the cleanup and the first
  // nextByte depend on.
  ImgPackBitsReader r{};
  r.context = context;
  r.source = reader;
  r.destination = writer;
  r.range = imgCommonRanges(reader, writer);
  r.stride = writer->xDimension;
  r.bottomUp = imgAttributeOf(context, destination, "pixelInterpretation") == kBottomUp;
  r.settings = settings;
  r.size = imgAttributeOf(context, source, "size");
  // Must come after the fields above are set and before the row buffer is allocated, as it yields
  // rowBytes.
  int code = chooseRows(context, &r);
  if (code == IPI_NO_ERROR) {
    r.window = static_cast<std::uint8_t*>(imgAlloc(context, kWindowBytes));
    r.row = r.window ? static_cast<std::uint8_t*>(imgAlloc(context, static_cast<std::size_t>(r.rowBytes + kLongestRun)))
                     : nullptr;
    code = r.row ? decode(&r) : Ipi003b(context);
  }
  imgFree(context, r.row);
  imgFree(context, r.window);
  imgCloseAccessor(context, writer);
  imgCloseAccessor(context, reader);
  return code;
}

// Checks the layout and types before opening anything, so those early returns have nothing to
// release. The coded object is the destination here, hence the swapped arguments to settingsOf.
int imgPackBitsCompress(ImgContext context, ImgObject source, ImgObject destination) {
  Settings settings;
  if (int code = settingsOf(context, destination, source, false, &settings)) return code;
  const std::intptr_t sourceType = imgAttributeOf(context, source, "dataType");
  if ((sourceType != IPI_BOOLEAN && sourceType != IPI_NONNEGATIVE) ||
      sourceType != imgAttributeOf(context, destination, "dataType")) {
    return imgFail(context, IPI_MISMATCH_DATA_TYPE);
  }
  ImgAccessor* reader = imgOpenAccessor(context, source, "r", 1, nullptr, 0);
  // The coded bytes are exactly what is written: a view without lines pads nothing.
  ImgAccessor* writer = reader ? imgOpenAccessor(context, destination, "w", 0, nullptr, 0) : nullptr;
  auto* block = writer ? static_cast<std::uint8_t*>(imgAlloc(context, kOutputBlock)) : nullptr;
  int code = IPI_NO_ERROR;
  // A null block stands for a failure of either accessor or of the allocation, so one test covers
  // all three.
  if (!block) {
    code = Ipi003b(context);
  } else {
    Encoder e{context, reader, writer, settings.invert, block, 0, 0};
    code = encode(&e, settings, destination);
  }
  imgFree(context, block);
  imgCloseAccessor(context, writer);
  imgCloseAccessor(context, reader);
  return code;
}
