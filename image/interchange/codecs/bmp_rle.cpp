// The run-length coding of BMP files (compression 234): RLE8 for 8-bit and
// RLE4 for 4-bit pixels, chosen by the plain side's "dataPrecision" (the
// coded object's when encoding). Rows are coded bottom row first.
//
// Pairs of the stream: n v (n > 0) a run of n pixels; 00 00 end of row;
// 00 01 end of image; 00 02 dx dy a move; 00 n (n >= 3) n literal pixels,
// padded to an even byte count.
#include <algorithm>
#include <cstring>

#include "interchange.h"

namespace {

constexpr std::int64_t kWindowBytes = 16318;
constexpr std::int64_t kOutputBytes = 32767;
constexpr std::int64_t kFlushAbove = 32500;
constexpr std::int64_t kLongestRun = 254;
constexpr std::int32_t kBottomUp = 225;

// ---- decoding --------------------------------------------------------------------------

struct ImgBmpRleReader {
  ImgContext context;
  ImgAccessor* source;
  ImgAccessor* destination;
  std::int64_t sourceX;
  std::int64_t planeOffset;  // element offset of the current plane
  ImgSteps steps;            // of the destination
  ImgRanges range;
  std::uint8_t* window;
  std::int64_t nextRead;  // byte offset of the next read from the source
  std::int64_t count, position;
  std::int64_t size;
  bool endOfData;
};

// At least need bytes in the window, else false (the stream ends; with
// *code set when a read failed).
bool ensure(ImgBmpRleReader* r, std::int64_t need, int* code) {
  if (r->count - r->position >= need) return true;
  if (r->nextRead >= r->size) {
    r->endOfData = true;
    return false;
  }
  const std::int64_t kept = r->count - r->position;
  std::memmove(r->window, r->window + r->position, static_cast<std::size_t>(kept));
  const std::int64_t n = std::min(kWindowBytes - kept, r->size - r->nextRead);
  if (imgReadBytes(r->context, r->source->dataView, r->nextRead, r->window + kept, n) != n) {
    *code = Ipi003b(r->context);
    return false;
  }
  r->nextRead += n;
  r->count = kept + n;
  r->position = 0;
  if (r->count >= need) return true;
  r->endOfData = true;
  return false;
}

// Where decoded pixels go: one byte per pixel, or two per byte (bottom-up
// RLE4 into a pixel-interleaved destination).
struct Row {
  std::uint8_t* line = nullptr;
  std::int64_t offset = 0;
  bool packed = false;
  void put(std::int64_t x, std::uint8_t v) const {
    if (!packed) {
      line[x] = v;
      return;
    }
    std::uint8_t& byte = line[x >> 1];
    byte = (x & 1) ? static_cast<std::uint8_t>((byte & 0xF0) | v) : static_cast<std::uint8_t>((byte & 0x0F) | v << 4);
  }
};

struct Worker {
  bool nibbles;   // RLE4
  bool bottomUp;  // the first coded row is the first line
};

std::int64_t lineOf(const ImgBmpRleReader* r, const Worker& w, std::int64_t row) {
  return w.bottomUp ? row : r->range.y - 1 - row;
}

bool fetchRow(ImgBmpRleReader* r, const Worker& w, std::int64_t row, Row* out) {
  const bool packed = w.bottomUp && w.nibbles;
  out->packed = packed;
  out->offset = r->planeOffset + lineOf(r, w, row) * r->steps.line;
  out->line = imgLineForWrite(r->context, r->destination->dataView, out->offset);
  return out->line != nullptr;
}

bool commitRow(ImgBmpRleReader* r, const Row& row) {
  return imgCommitLine(r->context, r->destination->dataView, row.offset) != nullptr;
}

// Literal pixels: n of them from the window, high nibble first for RLE4.
void copyLiteral(ImgBmpRleReader* r, const Worker& w, const Row& row, std::int64_t x, std::int64_t n) {
  const std::uint8_t* p = r->window + r->position;
  const std::int64_t last = std::min(x + n, r->range.x);
  for (std::int64_t i = std::max<std::int64_t>(x, 0); i < last; ++i) {
    const std::int64_t k = i - x;
    row.put(i, w.nibbles ? static_cast<std::uint8_t>(k & 1 ? p[k >> 1] & 0x0F : p[k >> 1] >> 4) : p[k]);
  }
}

void fillRun(ImgBmpRleReader* r, const Worker& w, const Row& row, std::int64_t x, std::int64_t n, std::uint8_t v) {
  const std::int64_t last = std::min(x + n, r->range.x);
  if (!w.nibbles && !row.packed && x < last) {
    std::memset(row.line + x, v, static_cast<std::size_t>(last - x));
    return;
  }
  const std::uint8_t high = v >> 4, low = v & 0x0F;
  for (std::int64_t i = x; i < last; ++i) row.put(i, w.nibbles ? ((i - x) & 1 ? low : high) : v);
}

// Decodes one plane's rows. Rows a move skips and rows after the end of
// image keep their contents; after the data ends, the remaining rows are
// committed unchanged.
int decodePlane(ImgBmpRleReader* r, const Worker& w) {
  int code = IPI_NO_ERROR;
  Row row;
  std::int64_t y = 0;
  if (r->range.x <= 0 || r->range.y <= 0) return IPI_NO_ERROR;
  if (!fetchRow(r, w, y, &row)) return Ipi003b(r->context);
  std::int64_t x = 0;
  while (true) {
    if (!ensure(r, 2, &code)) break;
    const std::uint8_t n = r->window[r->position], v = r->window[r->position + 1];
    r->position += 2;
    if (n != 0) {
      fillRun(r, w, row, x, n, v);
      x += n;
      continue;
    }
    if (v == 0 || v == 1) {  // end of row, end of image
      if (!commitRow(r, row)) return Ipi003b(r->context);
      if (v == 1 || ++y >= r->range.y) return IPI_NO_ERROR;
      if (!fetchRow(r, w, y, &row)) return Ipi003b(r->context);
      x = 0;
      continue;
    }
    if (v == 2) {  // move dx right and dy rows on
      if (!ensure(r, 2, &code)) break;
      const std::uint8_t dx = r->window[r->position], dy = r->window[r->position + 1];
      r->position += 2;
      x += dx;
      if (dy == 0) continue;
      if (!commitRow(r, row)) return Ipi003b(r->context);
      y += dy;
      if (y >= r->range.y) return IPI_NO_ERROR;
      if (!fetchRow(r, w, y, &row)) return Ipi003b(r->context);
      continue;
    }
    const std::int64_t bytes = w.nibbles ? (v + 1) / 2 : v;
    const std::int64_t padded = bytes + (bytes & 1);
    if (!ensure(r, padded, &code)) break;
    copyLiteral(r, w, row, x, v);
    r->position += padded;
    x += v;
  }
  if (code != IPI_NO_ERROR) return code;
  // The data ended without an end of image.
  if (!commitRow(r, row)) return Ipi003b(r->context);
  while (++y < r->range.y) {
    if (!fetchRow(r, w, y, &row) || !commitRow(r, row)) return Ipi003b(r->context);
  }
  return IPI_NO_ERROR;
}

int decodeRows(ImgBmpRleReader* r, const Worker& w) {
  for (std::int64_t b = 0; b < r->range.b; ++b) {
    for (std::int64_t t = 0; t < r->range.t; ++t) {
      for (std::int64_t z = 0; z < r->range.z; ++z) {
        r->planeOffset = b * r->steps.b + t * r->steps.t + z * r->steps.z;
        if (int code = decodePlane(r, w)) return code;
      }
    }
  }
  return IPI_NO_ERROR;
}

// The rows every plane decodes from the one stream, saturated.
std::int64_t rowsOfAllPlanes(const ImgRanges& range) {
  std::int64_t rows = range.y;
  for (std::int64_t planes : {range.z, range.t, range.b})
    if (__builtin_mul_overflow(rows, std::max<std::int64_t>(planes, 1), &rows)) return INT64_MAX;
  return rows;
}

int imgBmpRle8DecodeRows(ImgBmpRleReader* r) { return decodeRows(r, {false, false}); }
int imgBmpRle4DecodeRows(ImgBmpRleReader* r) { return decodeRows(r, {true, false}); }
int imgBmpRle8DecodeRowsBottomUp(ImgBmpRleReader* r) { return decodeRows(r, {false, true}); }
int imgBmpRle4DecodeRowsBottomUp(ImgBmpRleReader* r) { return decodeRows(r, {true, true}); }

// ---- encoding --------------------------------------------------------------------------

struct Encoder {
  ImgContext context;
  ImgAccessor* source;
  ImgAccessor* destination;
  std::uint8_t* block;
  std::int64_t held;
  std::int64_t written;
};

int flush(Encoder* e) {
  if (e->held == 0) return IPI_NO_ERROR;
  ImgStorage* view = e->destination->dataView;
  // A destination in memory is never written past what it holds.
  if (imgIsMemoryView(view) && e->written + e->held > view->capacity) return imgFail(e->context, IPI_INSUFFICIENT_SIZE);
  if (imgWriteBytes(e->context, view, e->written, e->block, e->held) != e->held) return Ipi003b(e->context);
  e->written += e->held;
  e->held = 0;
  return IPI_NO_ERROR;
}

// Room for one more piece (at most 258 bytes): the block goes out when full.
int room(Encoder* e) { return e->held > kFlushAbove ? flush(e) : IPI_NO_ERROR; }

void put2(Encoder* e, std::uint8_t a, std::uint8_t b) {
  e->block[e->held++] = a;
  e->block[e->held++] = b;
}

void putBytes(Encoder* e, const std::uint8_t* p, std::int64_t n) {
  std::memcpy(e->block + e->held, p, static_cast<std::size_t>(n));
  e->held += n;
}

// Length of the run of equal units from i (at most to n).
std::int64_t runFrom(const std::uint8_t* p, std::int64_t i, std::int64_t n) {
  std::int64_t k = i + 1;
  while (k < n && p[k] == p[i]) ++k;
  return k - i;
}

// End of the literal from i: the next pair of equal units, or n.
std::int64_t literalEnd(const std::uint8_t* p, std::int64_t i, std::int64_t n) {
  std::int64_t k = i;
  while (k < n && !(k + 1 < n && p[k] == p[k + 1])) ++k;
  return k;
}

// One row over its units: pixels for RLE8, packed bytes of two pixels for
// RLE4. Counts in the stream are pixels, so an RLE4 unit counts two.
int codeRow(Encoder* e, const std::uint8_t* p, std::int64_t n, bool nibbles) {
  const std::int64_t perUnit = nibbles ? 2 : 1;
  const std::int64_t longest = kLongestRun / perUnit;  // units in one run of 254 pixels
  auto pixels = [perUnit](std::int64_t units) { return static_cast<std::uint8_t>(units * perUnit); };
  for (std::int64_t i = 0; i < n;) {
    if (int code = room(e)) return code;
    if (i == n - 1) {  // the last unit alone
      put2(e, pixels(1), p[i++]);
    } else if (p[i] == p[i + 1]) {  // equal units, in runs of 254 pixels and a rest
      std::int64_t left = runFrom(p, i, n);
      i += left;
      for (; left > 0; left -= std::min(left, longest)) {
        if (int code = room(e)) return code;
        put2(e, pixels(std::min(left, longest)), p[i - 1]);
      }
    } else {  // a literal up to the next pair of equal units
      const std::int64_t end = literalEnd(p, i, n);
      for (; end - i >= longest; i += longest) {
        if (int code = room(e)) return code;
        put2(e, 0, kLongestRun);
        putBytes(e, p + i, longest);
        if (longest & 1) e->block[e->held++] = 0;
      }
      const std::int64_t m = end - i;
      if (int code = room(e)) return code;
      if (m * perUnit >= 3) {
        put2(e, 0, pixels(m));
        putBytes(e, p + i, m);
        if (m & 1) e->block[e->held++] = 0;
      } else {  // one or two pixels: encoded runs of one unit
        for (std::int64_t k = 0; k < m; ++k) put2(e, pixels(1), p[i + k]);
      }
      i = end;
    }
  }
  return IPI_NO_ERROR;
}

// Zero pixels that fill the row's bytes to a multiple of four, then the end
// of the row or of the image.
void endRow(Encoder* e, std::int64_t rowBytes, bool nibbles, bool last) {
  const std::int64_t rest = rowBytes % 4;
  if (rest != 0) put2(e, static_cast<std::uint8_t>((4 - rest) * (nibbles ? 2 : 1)), 0);
  put2(e, 0, last ? 1 : 0);
}

int encodeRows(Encoder* e, bool nibbles, ImgObject destination) {
  const ImgAccessor* s = e->source;
  const ImgRanges range = imgCommonRanges(e->source, e->destination);
  const ImgSteps steps = imgStepsOf(s, s->xDimension);
  const std::int64_t rowBytes = nibbles ? (range.x + 1) / 2 : range.x;
  auto* packed =
      nibbles ? static_cast<std::uint8_t*>(imgAlloc(e->context, static_cast<std::size_t>(rowBytes + 1))) : nullptr;
  if (nibbles && !packed) return Ipi003b(e->context);
  int code = IPI_NO_ERROR;
  const bool empty = range.x <= 0 || range.y <= 0 || range.z <= 0 || range.t <= 0 || range.b <= 0;
  for (std::int64_t b = 0; b < range.b && !empty && code == IPI_NO_ERROR; ++b) {
    for (std::int64_t t = 0; t < range.t && code == IPI_NO_ERROR; ++t) {
      for (std::int64_t z = 0; z < range.z && code == IPI_NO_ERROR; ++z) {
        const bool lastPlane = b == range.b - 1 && t == range.t - 1 && z == range.z - 1;
        for (std::int64_t i = 0; i < range.y && code == IPI_NO_ERROR; ++i) {
          const std::int64_t offset = b * steps.b + t * steps.t + z * steps.z + (s->yDimension - 1 - i) * steps.line;
          const std::uint8_t* line = imgLineForRead(e->context, s->dataView, offset);
          if (!line) {
            code = Ipi003b(e->context);
            break;
          }
          if (nibbles) {
            std::memset(packed, 0, static_cast<std::size_t>(rowBytes));
            for (std::int64_t x = 0; x < range.x; ++x) packed[x >> 1] |= (line[x] & 0x0F) << ((x & 1) ? 0 : 4);
            code = codeRow(e, packed, rowBytes, true);
          } else {
            code = codeRow(e, line, range.x, false);
          }
          if (code == IPI_NO_ERROR) code = room(e);
          if (code == IPI_NO_ERROR) {
            endRow(e, rowBytes, nibbles, lastPlane && i == range.y - 1);
            code = flush(e);
          }
        }
      }
    }
  }
  imgFree(e->context, packed);
  if (code == IPI_NO_ERROR) code = Ipi006a(e->context, destination, "size", static_cast<std::intptr_t>(e->written));
  return code;
}

}  // namespace

int imgBmpRleCompress(ImgContext context, ImgObject source, ImgObject destination) {
  ImgAccessor* reader = imgOpenAccessor(context, source, "r", 1, nullptr, 0);
  // The coded bytes are exactly what is written: a view without lines pads nothing.
  ImgAccessor* writer = reader ? imgOpenAccessor(context, destination, "w", 0, nullptr, 0) : nullptr;
  int code = IPI_NO_ERROR;
  std::uint8_t* block = nullptr;
  if (!writer) {
    code = Ipi003b(context);
  } else if (reader->dataType != IPI_NONNEGATIVE || writer->dataType != IPI_NONNEGATIVE) {
    code = imgFail(context, IPI_MISMATCH_DATA_TYPE);
  } else if (writer->precision != 8 && writer->precision != 4) {
    code = Ipi006a(context, destination, "size", 0);  // nothing to code in another precision
  } else if (!(block = static_cast<std::uint8_t*>(imgAlloc(context, kOutputBytes)))) {
    code = Ipi003b(context);
  } else {
    Encoder e{context, reader, writer, block, 0, 0};
    code = encodeRows(&e, writer->precision == 4, destination);
  }
  imgFree(context, block);
  imgCloseAccessor(context, writer);
  imgCloseAccessor(context, reader);
  return code;
}

int imgBmpRleDecompress(ImgContext context, ImgObject source, ImgObject destination) {
  ImgAccessor* reader = imgOpenAccessor(context, source, "r", 1, nullptr, 0);
  ImgAccessor* writer = reader ? imgOpenAccessor(context, destination, "w", 1, nullptr, 0) : nullptr;
  if (!writer) {
    imgCloseAccessor(context, reader);
    return Ipi003b(context);
  }
  ImgBmpRleReader r{};
  r.context = context;
  r.source = reader;
  r.destination = writer;
  r.sourceX = reader->xDimension;
  r.range = imgCommonRanges(reader, writer);
  r.size = imgAttributeOf(context, source, "size");
  const bool bottomUp = imgAttributeOf(context, destination, "pixelInterpretation") == kBottomUp;
  const std::int32_t precision = writer->precision;
  // Two pixels a byte in a bottom-up RLE4 destination: its lines are half as long.
  r.steps = imgStepsOf(writer, bottomUp && precision == 4 ? (writer->xDimension + 1) / 2 : writer->xDimension);
  int code = IPI_NO_ERROR;
  if (r.size <= 1) {
    code = imgFail(context, IPI_SYNTAX_ERROR);
  } else if (!imgRunLengthFits(r.range.x, rowsOfAllPlanes(r.range), r.size)) {
    code = imgFail(context, IPI_OUT_OF_RANGE);
  } else if (reader->dataType != IPI_NONNEGATIVE || writer->dataType != IPI_NONNEGATIVE) {
    code = imgFail(context, IPI_MISMATCH_DATA_TYPE);
  } else if (precision == 8 || precision == 4) {
    r.window = static_cast<std::uint8_t*>(imgAlloc(context, kWindowBytes));
    if (!r.window) {
      code = Ipi003b(context);
    } else if (precision == 8) {
      code = bottomUp ? imgBmpRle8DecodeRowsBottomUp(&r) : imgBmpRle8DecodeRows(&r);
    } else {
      code = bottomUp ? imgBmpRle4DecodeRowsBottomUp(&r) : imgBmpRle4DecodeRows(&r);
    }
  }
  imgFree(context, r.window);
  imgCloseAccessor(context, writer);
  imgCloseAccessor(context, reader);
  return code;
}
