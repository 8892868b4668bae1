// Line code 217 of the bilevel rasters (formats 215 and 250): every line
// one byte-aligned segment, opened by 7F (raw pixels) or 7E (coded against
// the line before), its bits with a zero inserted after five ones, so that
// neither marker occurs inside a segment.
#include <algorithm>
#include <cstring>
#include <vector>

#include "interchange.h"

namespace {

constexpr std::uint8_t kCoded = 0x7E, kRaw = 0x7F;
constexpr int kCopies = 4;                 // copies of the width after a list's last element
constexpr std::int32_t kRawEntries = 372;  // a line with this many entries goes raw
constexpr std::int32_t kDecodedElements = 744;
constexpr std::int32_t kLeastSegmentBits = 3552;
constexpr int kLongestRun = 14;  // one bits before the zero of a run code

// ---- lines and their changing elements ----------------------------------------------------

bool pixelAt(const std::uint8_t* line, std::int64_t bit) { return (line[bit >> 3] >> (7 - (bit & 7))) & 1; }

// The changing elements of the w pixels from bit start of line, the element
// beyond the line (w) and four more copies of w; the count up to and
// including the closing element.
std::int32_t changesOf(const std::uint8_t* line, std::int64_t start, std::int32_t w, std::int32_t* list) {
  std::int32_t n = 0;
  bool black = false;
  for (std::int32_t x = 0; x < w; ++x) {
    if (pixelAt(line, start + x) != black) {
      list[n++] = x;
      black = !black;
    }
  }
  list[n++] = w;
  for (int k = 0; k < kCopies; ++k) list[n + k] = w;
  return n;
}

void paint(std::uint8_t* line, std::int64_t from, std::int64_t to, bool black) {
  for (std::int64_t b = from; b < to; ++b) {
    const auto mask = static_cast<std::uint8_t>(0x80 >> (b & 7));
    line[b >> 3] =
        black ? static_cast<std::uint8_t>(line[b >> 3] | mask) : static_cast<std::uint8_t>(line[b >> 3] & ~mask);
  }
}

// ---- encoding -----------------------------------------------------------------------------

// The bits of the coded data in output blocks of n bytes.
struct Output {
  ImgContext context;
  ImgStorage* view;
  bool bounded;           // not a file: the capacity holds
  std::int64_t capacity;  // bits
  std::int64_t n;
  std::uint8_t* block;    // n + 4 bytes
  std::int64_t position;  // bits from the block's start
  std::int64_t written;   // bytes before the block
  int ones;               // the run of one bits of the current segment
};

int writeOut(Output& o, std::int64_t bytes) {
  if (o.bounded && (o.written + bytes) * 8 >= o.capacity) return imgFail(o.context, IPI_INSUFFICIENT_SIZE);
  if (bytes > 0 && imgWriteBytes(o.context, o.view, o.written, o.block, bytes) != bytes) return Ipi003b(o.context);
  o.written += bytes;
  return IPI_NO_ERROR;
}

int putBit(Output& o, bool one) {
  if (one) o.block[o.position >> 3] |= static_cast<std::uint8_t>(0x80 >> (o.position & 7));
  if (++o.position == 8 * o.n) {
    if (int code = writeOut(o, o.n)) return code;
    std::memmove(o.block, o.block + o.n, 4);
    std::memset(o.block + 4, 0, static_cast<std::size_t>(o.n));
    o.position = 0;
  }
  return IPI_NO_ERROR;
}

// A bit of a segment, with a zero after every five ones.
int putStuffed(Output& o, bool one) {
  if (int code = putBit(o, one)) return code;
  o.ones = one ? o.ones + 1 : 0;
  if (o.ones == 5) {
    o.ones = 0;
    return putBit(o, false);
  }
  return IPI_NO_ERROR;
}

int putByte(Output& o, std::uint8_t byte) {
  for (int b = 7; b >= 0; --b) {
    if (int code = putBit(o, (byte >> b) & 1)) return code;
  }
  return IPI_NO_ERROR;
}

int padToByte(Output& o) {
  while (o.position & 7) {
    if (int code = putBit(o, false)) return code;
  }
  return IPI_NO_ERROR;
}

// The byte position that the page end pads from: in the block, or, when
// blocks are shorter than 8 bytes (images narrower than 8 pixels), in the
// data, since a position in such a block never comes 4 past a multiple of 8.
std::int64_t pagePosition(const Output& o) { return (o.position >> 3) + (o.n < 8 ? o.written : 0); }

// The page end: zero bytes to a multiple of 4, 7F 7F, zero bytes to 4 past
// a multiple of 8; then the partial block.
int pageEnd(Output& o) {
  while (pagePosition(o) % 4 != 0) {
    if (int code = putByte(o, 0)) return code;
  }
  if (int code = putByte(o, kRaw)) return code;
  if (int code = putByte(o, kRaw)) return code;
  while (pagePosition(o) % 8 != 4) {
    if (int code = putByte(o, 0)) return code;
  }
  const std::int64_t bytes = (o.position + 7) / 8;
  if (int code = writeOut(o, bytes)) return code;
  std::memset(o.block, 0, static_cast<std::size_t>(o.n + 4));
  o.position = 0;
  return IPI_NO_ERROR;
}

// The bits of a line's code before zero-bit insertion, at most limit.
struct Code {
  std::vector<std::uint8_t> bits;
  std::int64_t limit;
  bool full = false;
  void put(std::uint32_t value, int n) {
    for (int b = n - 1; b >= 0; --b) {
      if (static_cast<std::int64_t>(bits.size()) >= limit) {
        full = true;
        return;
      }
      bits.push_back(static_cast<std::uint8_t>((value >> b) & 1));
    }
  }
};

// The run code of r: k ones, a zero and k + 2 bits of r - (2^(k+2) - 4);
// its length, or 0 when r is beyond the longest code.
int runCodeLength(std::int64_t r) {
  for (int k = 0; k <= kLongestRun; ++k) {
    if (r <= (std::int64_t{1} << (k + 3)) - 5) return 2 * k + 3;
  }
  return 0;
}

bool putRun(Code& c, std::int64_t r) {
  const int length = runCodeLength(r);
  if (length == 0) return false;
  const int k = (length - 3) / 2;
  c.put((1u << k) - 1, k);
  c.put(0, 1);
  c.put(static_cast<std::uint32_t>(r - ((std::int64_t{1} << (k + 2)) - 4)), k + 2);
  return true;
}

enum class Previous { Pass, Vertical0, Plus1, Minus1, PlusLong, MinusLong, Horizontal };

// The code of line against reference; false when the line goes raw (the
// code reaches the limit, or a run has no code).
bool codeLine(const std::int32_t* line, const std::int32_t* reference, std::int32_t w, Code& c) {
  std::int64_t a0 = -1;
  std::int32_t i = 0, j = 0;
  Previous previous = Previous::Pass;
  std::int64_t previousB2 = -2;
  while (a0 < w - 1) {
    while (reference[j] <= a0 && j + 2 <= kRawEntries) j += 2;
    const std::int64_t b1 = reference[j], b2 = reference[j + 1];
    const std::int64_t a1 = line[i], a2 = line[i + 1];
    const std::int64_t r1 = a1 - std::max<std::int64_t>(a0, 0);
    const bool after = (previous == Previous::Plus1 || previous == Previous::PlusLong) && a0 == previousB2;
    const std::int64_t d = a1 - b1;
    enum { Horizontal, Pass, Vertical } kind = Vertical;
    if (after) {
      kind = Horizontal;
    } else if (b2 < a1) {
      kind = Pass;
    } else if ((d >= 2 || d <= -2) && runCodeLength(r1) != 0 && runCodeLength(r1) <= (d < 0 ? -d : d) - 1) {
      kind = Horizontal;
    }
    if (kind == Horizontal) {
      c.put(0xF, 4);
      if (!putRun(c, r1) || !putRun(c, a2 - a1)) return false;
      a0 = a2;
      i += 2;
      previous = Previous::Horizontal;
    } else if (kind == Pass) {
      c.put(0xE, 4);
      a0 = b2;
      j += 2;
      previous = Previous::Pass;
    } else {
      if (d == 0) {
        c.put(0, 1);
        previous = Previous::Vertical0;
      } else if (d == 1 || d == -1) {
        c.put(d == 1 ? 0x4 : 0x5, 3);
        previous = d == 1 ? Previous::Plus1 : Previous::Minus1;
      } else {
        c.put(d > 0 ? 0xC : 0xD, 4);
        for (std::int64_t z = 0; z < (d < 0 ? -d : d) - 2 && !c.full; ++z) c.put(0, 1);
        c.put(1, 1);
        previous = d > 0 ? Previous::PlusLong : Previous::MinusLong;
      }
      a0 = a1;
      ++i;
      if (reference[j] < w) ++j;  // past the line every entry is the width: b1 stays there
    }
    previousB2 = b2;
    if (c.full) return false;
  }
  return true;
}

struct Encoder {
  ImgContext context;
  ImgAccessor* reader;
  Output out;
  std::int32_t w;
  std::int32_t* line;
  std::int32_t* reference;
  bool first;
};

int encodeLine(Encoder& e, const std::uint8_t* bytes, std::int64_t start) {
  const std::int32_t entries = changesOf(bytes, start, e.w, e.line);
  Code code;
  code.limit = e.out.n;
  bool raw = e.first || entries >= kRawEntries;
  if (!raw) raw = !codeLine(e.line, e.reference, e.w, code);
  e.first = false;
  Output& o = e.out;
  if (int rc = putByte(o, raw ? kRaw : kCoded)) return rc;
  o.ones = 0;
  if (raw) {
    for (std::int32_t x = 0; x < e.w; ++x) {
      if (int rc = putStuffed(o, pixelAt(bytes, start + x))) return rc;
    }
    // After a raw line the reference is the empty line.
    e.reference[0] = e.w;
    for (int k = 1; k <= kCopies; ++k) e.reference[k] = e.w;
  } else {
    for (std::uint8_t bit : code.bits) {
      if (int rc = putStuffed(o, bit)) return rc;
    }
    std::swap(e.line, e.reference);
  }
  return padToByte(o);
}

}  // namespace

int imgCode217Compress(ImgContext context, ImgObject source, ImgObject destination) {
  if (imgAttributeOf(context, source, "dataType") != IPI_BOOLEAN ||
      imgAttributeOf(context, destination, "dataType") != IPI_BOOLEAN) {
    return imgFail(context, IPI_MISMATCH_DATA_TYPE);
  }
  ImgAccessor* reader = imgOpenAccessor(context, source, "r", 1, nullptr, 0);
  ImgAccessor* writer = reader ? imgOpenAccessor(context, destination, "w", 1, nullptr, 0) : nullptr;
  if (!writer) {
    imgCloseAccessor(context, reader);
    return Ipi003b(context);
  }
  const ImgRanges range = imgCommonRanges(reader, writer);
  const std::int64_t n = reader->xDimension;
  int code = n > 0 && range.x > 0 ? IPI_NO_ERROR : imgFail(context, IPI_OUT_OF_RANGE);
  Encoder e{};
  e.context = context;
  e.reader = reader;
  e.w = static_cast<std::int32_t>(range.x);
  e.first = true;
  if (code == IPI_NO_ERROR) {
    const std::size_t listBytes = sizeof(std::int32_t) * (static_cast<std::size_t>(e.w) + kCopies + 2);
    e.out.block = static_cast<std::uint8_t*>(imgAlloc(context, static_cast<std::size_t>(n) + 4));
    e.line = static_cast<std::int32_t*>(imgAlloc(context, listBytes));
    e.reference = static_cast<std::int32_t*>(imgAlloc(context, listBytes));
    if (!e.out.block || !e.line || !e.reference) code = Ipi003b(context);
  }
  if (code == IPI_NO_ERROR) {
    Output& o = e.out;
    o.context = context;
    o.view = writer->dataView;
    o.bounded = writer->dataView->repository != IPI_FILE;
    o.capacity = 1;
    for (std::int64_t extent :
         {writer->xDimension, writer->yDimension, writer->zDimension, writer->tDimension, writer->bDimension}) {
      o.capacity *= extent;
    }
    o.n = n;
    for (int k = 0; k <= kCopies; ++k) e.reference[k] = e.w;
    const ImgSteps steps = imgStepsOf(reader, reader->xDimension);
    for (std::int64_t b = 0; b < range.b && code == IPI_NO_ERROR; ++b) {
      for (std::int64_t t = 0; t < range.t && code == IPI_NO_ERROR; ++t) {
        for (std::int64_t z = 0; z < range.z && code == IPI_NO_ERROR; ++z) {
          for (std::int64_t y = 0; y < range.y && code == IPI_NO_ERROR; ++y) {
            const std::int64_t offset = b * steps.b + t * steps.t + z * steps.z + y * steps.line;
            const std::uint8_t* bytes = imgLineForRead(context, reader->dataView, offset);
            code = bytes ? encodeLine(e, bytes, offset % 8) : Ipi003b(context);
          }
          if (code == IPI_NO_ERROR) code = pageEnd(o);
        }
      }
    }
  }
  imgFree(context, e.reference);
  imgFree(context, e.line);
  imgFree(context, e.out.block);
  imgCloseAccessor(context, writer);
  imgCloseAccessor(context, reader);
  if (code == IPI_NO_ERROR) code = Ipi006a(context, destination, "size", static_cast<std::intptr_t>(e.out.written));
  return code;
}

// ---- decoding -----------------------------------------------------------------------------

namespace {

struct Input {
  ImgContext context;
  ImgStorage* view;
  std::int64_t size, read;
  std::uint8_t* buffer;
  std::int64_t n, at, held;
};

// The next byte; false at the end of the data.
bool nextByte(Input& in, std::uint8_t* byte, int* code) {
  if (in.at == in.held) {
    const std::int64_t want = std::min(in.n, in.size - in.read);
    if (want <= 0) return false;
    if (imgReadBytes(in.context, in.view, in.read, in.buffer, want) != want) {
      *code = Ipi003b(in.context);
      return false;
    }
    in.read += want;
    in.held = want;
    in.at = 0;
  }
  *byte = in.buffer[in.at++];
  return true;
}

struct Segment {
  std::uint8_t* bits;  // one byte a bit
  std::int64_t capacity, count, fromZeros;
};

// The bits of one segment, zero bits dropped after five ones, up to the
// closing marker (into *closer); false at the end of the data.
bool readSegment(Input& in, Segment& s, std::uint8_t* closer, int* code) {
  s.count = 0;
  s.fromZeros = 0;
  int ones = 0;
  for (;;) {
    std::uint8_t byte = 0;
    if (!nextByte(in, &byte, code)) return false;
    if (byte == kCoded || byte == kRaw) {
      *closer = byte;
      return true;
    }
    if (byte == 0) {
      const std::int64_t added = std::min<std::int64_t>(8, s.capacity - s.count);
      std::memset(s.bits + s.count, 0, static_cast<std::size_t>(added));
      s.count += added;
      s.fromZeros += added;
      if (ones >= 5 && added > 0) {  // the first of these zeros was inserted
        --s.count;
        --s.fromZeros;
      }
      ones = 0;
      continue;
    }
    for (int b = 7; b >= 0 && s.count < s.capacity; --b) {
      if ((byte >> b) & 1) {
        s.bits[s.count++] = 1;
        ++ones;
      } else {
        if (ones < 5) s.bits[s.count++] = 0;
        ones = 0;
      }
    }
  }
}

struct BitCursor {
  const Segment& s;
  std::int64_t at = 0;
  int next() { return at < s.count ? s.bits[at++] : (++at, 0); }
  bool past() const { return at > s.count; }
};

int readRun(BitCursor& c, std::int64_t* run) {
  int k = 0;
  while (k <= kLongestRun && c.next() == 1) ++k;
  if (k > kLongestRun || c.past()) return IPI_SYNTAX_ERROR;
  std::int64_t v = 0;
  for (int b = 0; b < k + 2; ++b) v = v << 1 | c.next();
  if (c.past()) return IPI_SYNTAX_ERROR;
  *run = ((std::int64_t{1} << (k + 2)) - 4) + v;
  return IPI_NO_ERROR;
}

// A coded line against reference into list; bits past the segment read as
// zero, so a line whose code ends early continues as its reference.
int decodeLine(const Segment& s, const std::int32_t* reference, std::int32_t w, std::int32_t* list) {
  BitCursor c{s};
  std::int64_t a0 = -1;
  std::int32_t j = 0, n = 0;
  auto append = [&](std::int64_t a) {
    list[n++] = static_cast<std::int32_t>(std::clamp<std::int64_t>(a, -1, INT32_MAX / 2));
  };
  while (a0 <= w - 1 && n < kDecodedElements) {
    while (reference[j] <= a0 && j + 2 <= kDecodedElements - 1) j += 2;
    const std::int64_t b1 = reference[j], b2 = reference[j + 1];
    int ones = 0;
    while (ones < 4 && c.next() == 1) ++ones;
    std::int64_t a1 = b1;
    if (ones == 1) {
      a1 = c.next() == 0 ? b1 + 1 : b1 - 1;
    } else if (ones == 2) {
      const int sign = c.next();
      std::int64_t m = 0;
      while (c.next() == 0 && !c.past()) ++m;
      a1 = sign == 0 ? b1 + (m + 2) : b1 - (m + 2);
    } else if (ones == 3) {
      a0 = b2;
      continue;
    } else if (ones == 4) {
      std::int64_t r1 = 0, r2 = 0;
      if (readRun(c, &r1) || readRun(c, &r2)) return IPI_SYNTAX_ERROR;
      a1 = std::max<std::int64_t>(a0, 0) + r1;
      append(a1);
      if (n < kDecodedElements) append(a1 + r2);
      a0 = a1 + r2;
      continue;
    }
    append(a1);
    a0 = a1;
    if (reference[j] < w) ++j;
  }
  for (int k = 0; k < kCopies; ++k) list[n + k] = w;
  list[n + kCopies] = w;
  return IPI_NO_ERROR;
}

// The line buffer from a list: black from each even-indexed element to the next.
void drawLine(const std::int32_t* list, std::int32_t w, std::uint8_t* line) {
  std::memset(line, 0, static_cast<std::size_t>(w + 7) / 8);
  for (std::int32_t k = 0; list[k] < w; k += 2) {
    const std::int64_t from = std::max(list[k], 0), to = std::min(list[k + 1], w);
    if (to > from) paint(line, from, to, true);
    if (list[k + 1] >= w) break;
  }
}

struct Decoder {
  ImgContext context;
  ImgAccessor* writer;
  ImgRanges range;
  std::int32_t w;
  std::uint8_t* line;  // w pixels, most significant bit first
  std::int32_t* reference;
  std::int32_t* list;
};

int writeLine(Decoder& d, std::int64_t planeOffset, std::int64_t y, const std::uint8_t* pixels) {
  ImgStorage* view = d.writer->dataView;
  const std::int64_t offset = planeOffset + y * d.writer->xDimension;
  std::uint8_t* bytes = imgLineForWrite(d.context, view, offset);
  if (!bytes) return Ipi003b(d.context);
  const int start = static_cast<int>(offset % 8);
  // Whole bytes of the line buffer eight bits at a time, the rest bit by bit;
  // the bits around the line stay.
  const std::int32_t whole = d.w / 8;
  for (std::int32_t i = 0; i < whole; ++i) {
    const std::uint32_t v = pixels[i];
    if (start == 0) {
      bytes[i] = static_cast<std::uint8_t>(v);
    } else {
      bytes[i] = static_cast<std::uint8_t>((bytes[i] & (0xFF00u >> start)) | (v >> start));
      bytes[i + 1] = static_cast<std::uint8_t>((bytes[i + 1] & (0xFFu >> start)) | (v << (8 - start)));
    }
  }
  for (std::int32_t x = 8 * whole; x < d.w; ++x) paint(bytes, start + x, start + x + 1, pixelAt(pixels, x));
  return imgCommitLine(d.context, view, offset) ? IPI_NO_ERROR : Ipi003b(d.context);
}

void emptyList(std::int32_t* list, std::int32_t w) {
  for (int k = 0; k <= kCopies; ++k) list[k] = w;
}

// One plane: segments up to the page end, then white lines to the range's end.
int decodePlane(Decoder& d, Input& in, Segment& s, std::int64_t planeOffset, std::uint8_t* white) {
  int code = IPI_NO_ERROR;
  std::uint8_t opener = 0;
  bool ended = false;
  int result = IPI_NO_ERROR;
  do {  // the zero bytes of a page end before the opener
    if (!nextByte(in, &opener, &code)) {
      if (code) return code;
      result = imgFail(d.context, IPI_SYNTAX_ERROR);  // no page at all
      ended = true;
    }
  } while (!ended && opener == 0);
  // The line before is the reference, which runs on from the plane before:
  // a repeat of it in the first segment repeats that line.
  drawLine(d.reference, d.w, d.line);
  std::int64_t y = 0;
  while (!ended) {
    std::uint8_t closer = 0;
    if (!readSegment(in, s, &closer, &code)) {
      if (code) return code;
      result = imgFail(d.context, IPI_SYNTAX_ERROR);  // the data ends before the page end
      break;
    }
    const bool pageEnd = opener == kRaw && s.count == 0;
    if (opener == kRaw && !pageEnd) {
      std::memset(d.line, 0, static_cast<std::size_t>(d.w + 7) / 8);
      for (std::int64_t x = 0; x < std::min<std::int64_t>(d.w, s.count); ++x) {
        if (s.bits[x]) paint(d.line, x, x + 1, true);
      }
      emptyList(d.reference, d.w);
    } else if (opener != kRaw && s.count != s.fromZeros) {
      if (int rc = decodeLine(s, d.reference, d.w, d.list)) return imgFail(d.context, rc);
      std::swap(d.list, d.reference);
      drawLine(d.reference, d.w, d.line);
    }  // else a 7E segment of 00 bytes only: the line before repeats
    if (y < d.range.y) {
      if (int rc = writeLine(d, planeOffset, y, d.line)) return rc;
      ++y;
    }
    if (opener == kRaw) std::memset(d.line, 0, static_cast<std::size_t>(d.w + 7) / 8);
    ended = pageEnd;
    opener = closer;
  }
  for (; y < d.range.y; ++y) {
    if (int rc = writeLine(d, planeOffset, y, white)) return rc;
  }
  return result;
}

}  // namespace

int imgCode217Decompress(ImgContext context, ImgObject source, ImgObject destination) {
  std::intptr_t size = 0;
  const ImgAttr get{"size", reinterpret_cast<std::intptr_t>(&size)};
  if (int code = Ipi005(context, source, &get, 1)) return code;
  if (imgAttributeOf(context, source, "dataType") != IPI_BOOLEAN ||
      imgAttributeOf(context, destination, "dataType") != IPI_BOOLEAN) {
    return imgFail(context, IPI_MISMATCH_DATA_TYPE);
  }
  ImgAccessor* reader = imgOpenAccessor(context, source, "r", 1, nullptr, 0);
  ImgAccessor* writer = reader ? imgOpenAccessor(context, destination, "w", 1, nullptr, 0) : nullptr;
  if (!writer) {
    imgCloseAccessor(context, reader);
    return Ipi003b(context);
  }
  const ImgRanges range = imgCommonRanges(reader, writer);
  const std::int64_t n = reader->xDimension;
  int code = n > 0 && range.x > 0 ? IPI_NO_ERROR : imgFail(context, IPI_OUT_OF_RANGE);
  Decoder d{context, writer, range, static_cast<std::int32_t>(range.x), nullptr, nullptr, nullptr};
  Segment s{};
  Input in{context, reader->dataView, size, 0, nullptr, n, 0, 0};
  std::uint8_t* white = nullptr;
  if (code == IPI_NO_ERROR) {
    s.capacity = std::max<std::int64_t>(d.w, kLeastSegmentBits);
    const std::size_t lineBytes = static_cast<std::size_t>(d.w + 7) / 8 + 1;
    const std::size_t listBytes = sizeof(std::int32_t) * (kDecodedElements + kCopies + 1);
    s.bits = static_cast<std::uint8_t*>(imgAlloc(context, static_cast<std::size_t>(s.capacity)));
    d.line = static_cast<std::uint8_t*>(imgAlloc(context, lineBytes));
    white = static_cast<std::uint8_t*>(imgAlloc(context, lineBytes));
    d.reference = static_cast<std::int32_t*>(imgAlloc(context, listBytes));
    d.list = static_cast<std::int32_t*>(imgAlloc(context, listBytes));
    in.buffer = static_cast<std::uint8_t*>(imgAlloc(context, static_cast<std::size_t>(n)));
    if (!s.bits || !d.line || !white || !d.reference || !d.list || !in.buffer) code = Ipi003b(context);
  }
  if (code == IPI_NO_ERROR) {
    emptyList(d.reference, d.w);
    const ImgSteps steps = imgStepsOf(writer, writer->xDimension);
    for (std::int64_t b = 0; b < range.b && code == IPI_NO_ERROR; ++b) {
      for (std::int64_t t = 0; t < range.t && code == IPI_NO_ERROR; ++t) {
        for (std::int64_t z = 0; z < range.z && code == IPI_NO_ERROR; ++z) {
          code = decodePlane(d, in, s, b * steps.b + t * steps.t + z * steps.z, white);
        }
      }
    }
  }
  imgFree(context, in.buffer);
  imgFree(context, d.list);
  imgFree(context, d.reference);
  imgFree(context, white);
  imgFree(context, d.line);
  imgFree(context, s.bits);
  imgCloseAccessor(context, writer);
  imgCloseAccessor(context, reader);
  return code;
}
