// The fax decoder (compressions 80, 81, 82 and 90): T.4 one- and
// two-dimensional lines, T.6 and byte-aligned modified Huffman, from a
// coded stream or from TIFF strips back to back, into a boolean image.
#include <algorithm>
#include <cstring>
#include <vector>

#include "codecs/fax_codes.h"
#include "interchange.h"

namespace {

constexpr std::int64_t kWindowBytes = 65536;
constexpr std::int64_t kCarried = 2;
constexpr std::int64_t kPadding = 8;  // zero bytes after the data, so peeks never read stale bytes
constexpr std::int32_t kBottomUp = 225;
constexpr int kSentinels = 4;

enum class Scheme { ModifiedHuffman, OneD, TwoD, T6 };

// How a line ended, beside the error codes (positive, or -1 for system
// errors): at the width, at an EOL already read, or at the data's end.
enum : int { kLineDone = 0, kAtEol = -10, kDataEnded = -11 };

struct ImgFaxReader;
using Refill = int (*)(ImgFaxReader* r);

struct ImgFaxReader {
  ImgContext context;
  ImgAccessor* source;
  std::uint8_t* window;
  std::int32_t position;  // bit position in the window
  std::int32_t limit;     // 8 × bytes read + 16
  std::int64_t lastRead;  // bytes read into the window last time
  std::int64_t endOffset, readOffset;
  Refill refill;
};

int imgFaxRefill(ImgFaxReader* r) {
  const std::int64_t n = std::min(r->endOffset - r->readOffset, kWindowBytes);
  if (n <= 0) return IPI_NO_ERROR;  // nothing left: the window stays as it is
  std::uint8_t* w = r->window;
  w[0] = w[r->lastRead];
  w[1] = w[r->lastRead + 1];
  r->position -= static_cast<std::int32_t>(8 * r->lastRead);
  if (imgReadBytes(r->context, r->source->dataView, r->readOffset, w + kCarried, n) != n) return Ipi003b(r->context);
  std::memset(w + kCarried + n, 0, kPadding);
  r->lastRead = n;
  r->limit = static_cast<std::int32_t>(8 * n + 16);
  r->readOffset += n;
  return IPI_NO_ERROR;
}

int imgFaxRefillReversed(ImgFaxReader* r) {
  if (int code = imgFaxRefill(r)) return code;
  const std::uint8_t* reversed = imgFaxReversedBytes();
  for (std::int64_t i = 0; i < r->lastRead; ++i) r->window[kCarried + i] = reversed[r->window[kCarried + i]];
  return IPI_NO_ERROR;
}

// ---- bits ------------------------------------------------------------------------------

// Makes at least 16 bits available while data remains.
inline int ensure(ImgFaxReader* r) {
  if (r->limit - r->position < 16 && r->readOffset < r->endOffset) return r->refill(r);
  return IPI_NO_ERROR;
}

// The next n bits (n ≤ 16), most significant first; zeros past the data.
inline std::uint32_t peek(const ImgFaxReader* r, int n) {
  std::uint32_t v;
  std::memcpy(&v, r->window + (r->position >> 3), 4);
  return __builtin_bswap32(v) << (r->position & 7) >> (32 - n);
}

inline void skip(ImgFaxReader* r, int n) { r->position += n; }

// True when the bits consumed have run past the data's end.
inline bool ended(const ImgFaxReader* r) { return r->position > r->limit && r->readOffset >= r->endOffset; }

// Consumes zero bits and the one that ends them; the count of zeros.
int zerosToOne(ImgFaxReader* r, int* zeros) {
  *zeros = 0;
  for (;;) {
    if (int code = ensure(r)) return code;
    const std::uint32_t v = peek(r, 16);
    if (v != 0) {
      const int lead = __builtin_clz(v) - 16;
      skip(r, lead + 1);
      *zeros += lead;
      return ended(r) ? static_cast<int>(kDataEnded) : IPI_NO_ERROR;
    }
    skip(r, 16);
    *zeros += 16;
    if (ended(r)) return kDataEnded;
  }
}

// Discards bits up to eleven zero bits, then those, the fill and the one.
int findEol(ImgFaxReader* r) {
  for (;;) {
    if (int code = ensure(r)) return code;
    const std::uint32_t v = peek(r, 11);
    if (v == 0) break;
    skip(r, 11 - __builtin_ctz(v));
    if (ended(r)) return kDataEnded;
  }
  int zeros = 0;
  return zerosToOne(r, &zeros);
}

// ---- lines ------------------------------------------------------------------------------

struct Line {
  std::int32_t* elements;
  std::int32_t count;
};

struct Decoder {
  ImgFaxReader* r;
  Scheme scheme;
  std::int32_t width;
  Line coding, reference;
  std::int32_t eols;  // EOLs since the last code of a run or mode
  const ImgFaxRunEntry* whiteRuns;
  const ImgFaxRunEntry* blackRuns;
  const ImgFaxModeEntry* modes;
};

inline void closeLine(Line& line, std::int32_t width) {
  for (int i = 0; i < kSentinels; ++i) line.elements[line.count + i] = width;
}

// Appends a changing element, clamped into the line and never backwards.
inline bool append(Decoder& d, std::int32_t at) {
  Line& c = d.coding;
  if (c.count > d.width) return false;
  at = std::clamp(at, c.count ? c.elements[c.count - 1] : 0, d.width);
  c.elements[c.count++] = at;
  return true;
}

enum class Code { Run, Eol, NoCode };

// One run of a colour: make-up codes until a terminating code.
int readRun(Decoder& d, bool black, std::int32_t* run, Code* kind) {
  ImgFaxReader* r = d.r;
  const ImgFaxRunEntry* table = black ? d.blackRuns : d.whiteRuns;
  *run = 0;
  for (;;) {
    if (int code = ensure(r)) return code;
    const ImgFaxRunEntry e = table[peek(r, kFaxRunBits)];
    if (e.length == 0) {  // eight or more zero bits
      int zeros = 0;
      if (int code = zerosToOne(r, &zeros)) return code;
      *kind = zeros >= 11 ? Code::Eol : Code::NoCode;
      return IPI_NO_ERROR;
    }
    skip(r, e.length);
    if (ended(r)) return kDataEnded;
    d.eols = 0;
    *run += e.run;
    if (e.run < 64) {
      *kind = Code::Run;
      return IPI_NO_ERROR;
    }
  }
}

// A one-dimensional line: runs of alternating colours up to the width.
// *empty tells that an EOL came before any run (no line was coded).
int decodeOneD(Decoder& d, bool* empty) {
  std::int32_t p = 0;
  bool black = false;
  d.coding.count = 0;
  while (p < d.width) {
    std::int32_t run = 0;
    Code kind = Code::Run;
    if (int code = readRun(d, black, &run, &kind)) return code;
    if (kind == Code::Eol && d.scheme != Scheme::ModifiedHuffman) {
      ++d.eols;
      *empty = p == 0 && d.coding.count == 0;
      return kAtEol;  // the EOL read belongs to the next line
    }
    if (kind != Code::Run) {
      if (d.scheme == Scheme::ModifiedHuffman) return imgFail(d.r->context, IPI_SYNTAX_ERROR);
      d.coding.count = 0;  // no code: the line stays white and the next EOL is searched
      *empty = false;
      return kLineDone;
    }
    p += run;
    if (!append(d, p)) return imgFail(d.r->context, IPI_SYNTAX_ERROR);
    black = !black;
  }
  *empty = false;
  return kLineDone;
}

// A two-dimensional line against the reference line.
int decodeTwoD(Decoder& d, bool* empty) {
  ImgFaxReader* r = d.r;
  const std::int32_t* ref = d.reference.elements;
  const ImgFaxModeEntry* modes = d.modes;
  std::int32_t a0 = -1, i = 0;
  bool black = false;
  d.coding.count = 0;
  *empty = false;
  while (a0 < d.width) {
    // b1: the first reference element after a0 of the colour's parity.
    i = std::max(i - 1, 0);
    while (ref[i] <= a0 && i < d.reference.count) ++i;
    if ((i & 1) != static_cast<int>(black)) ++i;
    const std::int32_t b1 = ref[i], b2 = ref[i + 1];
    if (int code = ensure(r)) return code;
    const ImgFaxModeEntry m = modes[peek(r, kFaxModeBits)];
    skip(r, m.length);
    if (ended(r)) return kDataEnded;
    switch (m.mode) {
      case ImgFaxMode::Pass:
        a0 = b2;
        d.eols = 0;
        break;
      case ImgFaxMode::Vertical:
        if (!append(d, b1 + m.offset)) return imgFail(r->context, IPI_SYNTAX_ERROR);
        a0 = d.coding.elements[d.coding.count - 1];
        black = !black;
        d.eols = 0;
        break;
      case ImgFaxMode::Horizontal: {
        std::int32_t runs[2] = {};
        for (int k = 0; k < 2; ++k) {
          Code kind = Code::Run;
          if (int code = readRun(d, black != (k == 1), &runs[k], &kind)) return code;
          if (kind != Code::Run) return imgFail(r->context, IPI_SYNTAX_ERROR);
        }
        const std::int32_t a1 = std::max(a0, 0) + runs[0];
        if (!append(d, a1) || !append(d, a1 + runs[1])) return imgFail(r->context, IPI_SYNTAX_ERROR);
        a0 = d.coding.elements[d.coding.count - 1];
        break;
      }
      case ImgFaxMode::Zeros: {  // eight zero bits or more: an EOL
        int zeros = 0;
        if (int code = zerosToOne(r, &zeros)) return code;
        if (zeros < 8) return imgFail(r->context, IPI_SYNTAX_ERROR);
        ++d.eols;
        *empty = a0 < 0 && d.coding.count == 0;
        return kAtEol;
      }
      case ImgFaxMode::Extension:
        return imgFail(r->context, IPI_SYNTAX_ERROR);
    }
  }
  return kLineDone;
}

// ---- pages -----------------------------------------------------------------------------

// Sets bits [from, to) of line, most significant bit first.
void paint(std::uint8_t* line, std::int64_t from, std::int64_t to, bool black) {
  if (from >= to) return;
  std::int64_t first = from / 8, last = (to - 1) / 8;
  const std::uint8_t head = static_cast<std::uint8_t>(0xFF >> (from % 8));
  const std::uint8_t tail = static_cast<std::uint8_t>(0xFF << (7 - (to - 1) % 8));
  auto put = [&](std::int64_t at, std::uint8_t mask) {
    line[at] = black ? static_cast<std::uint8_t>(line[at] | mask) : static_cast<std::uint8_t>(line[at] & ~mask);
  };
  if (first == last) {
    put(first, head & tail);
    return;
  }
  put(first, head);
  if (last > first + 1) std::memset(line + first + 1, black ? 0xFF : 0, static_cast<std::size_t>(last - first - 1));
  put(last, tail);
}

struct Page {
  ImgContext context;
  ImgAccessor* destination;
  ImgRanges range;
  bool bottomUp;
  std::int64_t planeOffset;
};

int writeLine(const Page& page, const Line& line, std::int64_t y) {
  ImgStorage* view = page.destination->dataView;
  const std::int64_t row = page.bottomUp ? page.range.y - 1 - y : y;
  const std::int64_t offset = page.planeOffset + row * page.destination->xDimension;
  std::uint8_t* bytes = imgLineForWrite(page.context, view, offset);
  if (!bytes) return Ipi003b(page.context);
  const std::int64_t start = offset % 8, n = page.range.x;
  paint(bytes, start, start + n, false);
  for (std::int32_t k = 0; k + 1 <= line.count; k += 2) {
    const std::int64_t to = k + 1 < line.count ? std::min<std::int64_t>(line.elements[k + 1], n) : n;
    paint(bytes, start + std::min<std::int64_t>(line.elements[k], n), start + to, true);
  }
  return imgCommitLine(page.context, view, offset) ? IPI_NO_ERROR : Ipi003b(page.context);
}

struct Strips {
  std::int64_t count = 0;  // 0: one stream
  std::int64_t rows = 0;
  const std::int32_t* bytes = nullptr;
  std::int64_t size = 0;
  std::int64_t next = 0;    // the next strip's index
  std::int64_t offset = 0;  // where the next strip starts
};

// Points the reader at the next strip (or the whole stream) with an empty window.
void startStrip(ImgFaxReader* r, Strips& s) {
  const std::int64_t length = s.count == 0 ? s.size : std::max<std::int32_t>(s.bytes[s.next], 0);
  r->readOffset = s.offset;
  r->endOffset = s.size > 0 ? std::min(s.offset + length, s.size) : s.offset + length;
  r->position = 16;
  r->limit = 16;
  r->lastRead = 0;
  std::memset(r->window, 0, kCarried + kPadding);  // nothing of the strip before is read again
  s.offset += length;
  ++s.next;
}

int decodePlane(Decoder& d, const Page& page, Strips& s) {
  const std::int64_t height = page.range.y;
  std::int64_t y = 0;
  while (y < height) {
    if (s.count > 0 && s.next >= s.count) return IPI_NO_ERROR;
    if (s.count > 0 || s.next == 0) startStrip(d.r, s);
    const std::int64_t end = s.count > 0 ? std::min(height, y + s.rows) : height;
    d.reference.count = 0;
    closeLine(d.reference, d.width);
    d.eols = 0;
    bool findEnd = d.scheme == Scheme::OneD || d.scheme == Scheme::TwoD;
    while (y < end) {
      int code = IPI_NO_ERROR;
      if (findEnd) code = findEol(d.r);
      if (findEnd && code == IPI_NO_ERROR) ++d.eols;
      findEnd = d.scheme == Scheme::OneD || d.scheme == Scheme::TwoD;
      bool twoD = d.scheme == Scheme::T6, empty = false;
      if (code == IPI_NO_ERROR && d.scheme == Scheme::TwoD) {
        if ((code = ensure(d.r)) == IPI_NO_ERROR) twoD = peek(d.r, 1) == 0;
        skip(d.r, 1);
      }
      if (code == IPI_NO_ERROR) code = twoD ? decodeTwoD(d, &empty) : decodeOneD(d, &empty);
      // Data that ends before the lines do: the lines written stay.
      if (code == kDataEnded) return imgFail(page.context, IPI_SYNTAX_ERROR);
      if (code == kAtEol)
        findEnd = false;  // the next line's EOL is read already
      else if (code != kLineDone)
        return code;
      if (d.scheme == Scheme::ModifiedHuffman) skip(d.r, (8 - (d.r->position & 7)) & 7);
      const bool pageEnd = d.eols > (d.scheme == Scheme::T6 ? 1 : 5);
      if (empty) {
        if (pageEnd) return IPI_NO_ERROR;
        continue;  // an EOL without a line: part of RTC or EOFB
      }
      closeLine(d.coding, d.width);
      if (int written = writeLine(page, d.coding, y)) return written;
      std::swap(d.coding, d.reference);
      ++y;
      if (pageEnd) return IPI_NO_ERROR;
    }
  }
  return IPI_NO_ERROR;
}

int schemeOf(ImgContext context, std::intptr_t compression, Scheme* scheme) {
  switch (compression) {
    case IPI_COMPRESSION_MODIFIED_HUFFMAN:
      *scheme = Scheme::ModifiedHuffman;
      return IPI_NO_ERROR;
    case IPI_COMPRESSION_T4_1D:
      *scheme = Scheme::OneD;
      return IPI_NO_ERROR;
    case IPI_COMPRESSION_T4_2D:
      *scheme = Scheme::TwoD;
      return IPI_NO_ERROR;
    case IPI_COMPRESSION_T6:
      *scheme = Scheme::T6;
      return IPI_NO_ERROR;
    default:
      return imgFail(context, IPI_NON_PERMISSIBLE_OPTION);
  }
}

// The coded layout: one stream, or TIFF strips with their fill order.
int layoutOf(ImgContext context, ImgObject source, Scheme scheme, Strips* s, bool* reversed) {
  std::intptr_t format = 0, size = 0;
  const ImgAttr get[] = {{"fileFormat", reinterpret_cast<std::intptr_t>(&format)},
                         {"size", reinterpret_cast<std::intptr_t>(&size)}};
  if (int code = Ipi005(context, source, get, 2)) return code;
  s->size = size;
  *reversed = false;
  if (format == IPI_FILE_RAW || format == IPI_FILE_PAGE_STREAM) {
    return scheme == Scheme::ModifiedHuffman ? imgFail(context, IPI_NON_PERMISSIBLE_OPTION) : IPI_NO_ERROR;
  }
  if (format != IPI_FILE_TIFF) return imgFail(context, IPI_NON_PERMISSIBLE_OPTION);
  std::intptr_t strips = 0, rows = 0, counts = 0, order = 0;
  const ImgAttr tiff[] = {{"stripsPerImage", reinterpret_cast<std::intptr_t>(&strips)},
                          {"rowsPerStrip", reinterpret_cast<std::intptr_t>(&rows)},
                          {"stripByteCounts", reinterpret_cast<std::intptr_t>(&counts)},
                          {"bitOrder", reinterpret_cast<std::intptr_t>(&order)}};
  if (int code = Ipi005(context, source, tiff, 4)) return code;
  if (strips < 0 || (strips > 0 && (rows <= 0 || counts == 0))) return imgFail(context, IPI_NON_PERMISSIBLE_OPTION);
  s->count = strips;
  s->rows = rows;
  s->bytes = reinterpret_cast<const std::int32_t*>(counts);
  *reversed = order == IPI_LSB_FIRST;
  return IPI_NO_ERROR;
}

int decodePages(ImgContext context, ImgAccessor* reader, ImgAccessor* writer, Scheme scheme, Strips& strips,
                bool reversed, bool bottomUp) {
  const ImgRanges range = imgCommonRanges(reader, writer);
  const std::int32_t width = static_cast<std::int32_t>(range.x);
  auto* window = static_cast<std::uint8_t*>(imgAlloc(context, kWindowBytes + kCarried + kPadding));
  const std::size_t listBytes = sizeof(std::int32_t) * static_cast<std::size_t>(width + 1 + kSentinels);
  auto* first = window ? static_cast<std::int32_t*>(imgAlloc(context, listBytes)) : nullptr;
  auto* second = first ? static_cast<std::int32_t*>(imgAlloc(context, listBytes)) : nullptr;
  int code = second ? IPI_NO_ERROR : Ipi003b(context);
  if (code == IPI_NO_ERROR) {
    std::memset(window, 0, kWindowBytes + kCarried + kPadding);
    ImgFaxReader r{context, reader, window, 16, 16, 0, 0, 0, reversed ? imgFaxRefillReversed : imgFaxRefill};
    Decoder d{&r, scheme, width, {first, 0}, {second, 0}, 0, imgFaxWhiteRuns(), imgFaxBlackRuns(), imgFaxModes()};
    Page page{context, writer, range, bottomUp, 0};
    const std::int64_t zStep = static_cast<std::int64_t>(writer->xDimension) * writer->yDimension;
    const std::int64_t tStep = zStep * writer->zDimension, bStep = tStep * writer->tDimension;
    for (std::int64_t b = 0; b < range.b && code == IPI_NO_ERROR; ++b) {
      for (std::int64_t t = 0; t < range.t && code == IPI_NO_ERROR; ++t) {
        for (std::int64_t z = 0; z < range.z && code == IPI_NO_ERROR; ++z) {
          page.planeOffset = b * bStep + t * tStep + z * zStep;
          code = decodePlane(d, page, strips);
        }
      }
    }
  }
  imgFree(context, second);
  imgFree(context, first);
  imgFree(context, window);
  return code;
}

}  // namespace

int imgFaxDecompress(ImgContext context, ImgObject source, ImgObject destination) {
  std::intptr_t compression = 0, interpretation = 0;
  const ImgAttr get[] = {{"compression", reinterpret_cast<std::intptr_t>(&compression)},
                         {"pixelInterpretation", reinterpret_cast<std::intptr_t>(&interpretation)}};
  if (int code = Ipi005(context, source, get, 2)) return code;
  Scheme scheme = Scheme::T6;
  if (int code = schemeOf(context, compression, &scheme)) return code;
  Strips strips;
  bool reversed = false;
  if (int code = layoutOf(context, source, scheme, &strips, &reversed)) return code;
  if (imgAttributeOf(context, source, "dataType") != IPI_BOOLEAN ||
      imgAttributeOf(context, destination, "dataType") != IPI_BOOLEAN) {
    return imgFail(context, IPI_MISMATCH_DATA_TYPE);
  }
  // The lines are written most significant bit first.
  if (int code = Ipi006a(context, destination, "bitOrder", IPI_MSB_FIRST)) return code;
  ImgAccessor* reader = imgOpenAccessor(context, source, "r", 1, nullptr, 0);
  ImgAccessor* writer = reader ? imgOpenAccessor(context, destination, "w", 1, nullptr, 0) : nullptr;
  const int code = writer ? decodePages(context, reader, writer, scheme, strips, reversed, interpretation == kBottomUp)
                          : Ipi003b(context);
  imgCloseAccessor(context, writer);
  imgCloseAccessor(context, reader);
  return code;
}
