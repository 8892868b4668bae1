// The run-length coding of PCX files (compression 247), scan line by scan
// line. A scan line is the image row's planes one after the other: one
// plane of packed bits for bilevel images, four bit planes (plane k holding
// bit k of each pixel) for 4-bit images, one byte plane per band for 8-bit
// images. A byte C0..FF is a run: its low six bits count the repeats of the
// next byte; any other byte stands for itself.
#include <algorithm>
#include <cstring>

#include "interchange.h"

namespace {

constexpr std::int64_t kWindowBytes = 32768;
constexpr std::int64_t kOutputBytes = 32768;
constexpr std::int64_t kLongestRun = 63;
constexpr std::int64_t kLongestCarry = 63;  // bytes a run may leave past a scan line
constexpr std::uint8_t kRunFlag = 0xC0;
constexpr std::int32_t kBottomUp = 225;

bool emptyRange(const ImgRanges& r) { return r.x <= 0 || r.y <= 0 || r.z <= 0 || r.t <= 0 || r.b <= 0; }

// Bytes of one plane of a bit-plane scan line (bilevel and 4-bit) and of a
// byte plane (8-bit): always even.
std::int64_t bitPlaneBytes(std::int64_t width) { return 2 * ((width + 15) / 16); }
std::int64_t bytePlaneBytes(std::int64_t width) { return 2 * ((width + 1) / 2); }

// Four tables spreading the four bits of a nibble over four pixel bytes,
// one table a plane: entry n of plane k sets bit k in the bytes whose pixel
// bit is set (the first pixel in the lowest byte).
struct NibbleTables {
  std::uint32_t spread[4][16];
  NibbleTables() {
    for (int k = 0; k < 4; ++k) {
      for (int n = 0; n < 16; ++n) {
        std::uint32_t v = 0;
        for (int j = 0; j < 4; ++j) {
          if (n & (8 >> j)) v |= (1u << k) << (8 * j);
        }
        spread[k][n] = v;
      }
    }
  }
};
const NibbleTables kNibbles;

// ---- decoding --------------------------------------------------------------------------

struct ImgPcxRleReader {
  ImgContext context;
  ImgAccessor* source;
  ImgAccessor* destination;
  std::int64_t tOffset, zOffset, lineOffset;
  ImgSteps steps;  // of the destination
  std::int64_t sourceX;
  ImgRanges range;
  std::uint8_t* window;
  std::int64_t windowCount, windowPosition;
  std::uint8_t* scan;
  std::int64_t scanCount;
  std::int64_t scanBytes;   // planes x "bytePerLine"
  std::int64_t planeBytes;  // "bytePerLine"
  std::int64_t nextRead;
  std::int64_t size;
};

// Fills the scan line from the coded bytes; a run may leave up to 63 bytes
// past it, which begin the next scan line. 22 when the data ends first.
int fillScanLine(ImgPcxRleReader* r) {
  while (r->scanCount < r->scanBytes) {
    if (r->windowPosition + 2 > r->windowCount && r->nextRead < r->size) {
      const std::int64_t kept = r->windowCount - r->windowPosition;
      std::memmove(r->window, r->window + r->windowPosition, static_cast<std::size_t>(kept));
      const std::int64_t n = std::min(kWindowBytes - kept, r->size - r->nextRead);
      if (imgReadBytes(r->context, r->source->dataView, r->nextRead, r->window + kept, n) != n) {
        return Ipi003b(r->context);
      }
      r->nextRead += n;
      r->windowCount = kept + n;
      r->windowPosition = 0;
    }
    const std::int64_t left = r->windowCount - r->windowPosition;
    if (left < 1) return imgFail(r->context, IPI_SYNTAX_ERROR);
    const std::uint8_t b = r->window[r->windowPosition];
    if (b < kRunFlag) {
      r->scan[r->scanCount++] = b;
      ++r->windowPosition;
      continue;
    }
    if (left < 2) return imgFail(r->context, IPI_SYNTAX_ERROR);
    const std::int64_t count = b & 0x3F;
    std::memset(r->scan + r->scanCount, r->window[r->windowPosition + 1], static_cast<std::size_t>(count));
    r->scanCount += count;
    r->windowPosition += 2;
  }
  return IPI_NO_ERROR;
}

// The bytes past the scan line move to the front for the next one.
void carryOver(ImgPcxRleReader* r) {
  const std::int64_t extra = r->scanCount - r->scanBytes;
  std::memmove(r->scan, r->scan + r->scanBytes, static_cast<std::size_t>(extra));
  r->scanCount = extra;
}

using RowStore = void (*)(const ImgPcxRleReader* r, std::uint8_t* line, std::int64_t offset, std::int64_t band);

void storeBits(const ImgPcxRleReader* r, std::uint8_t* line, std::int64_t offset, std::int64_t) {
  const ImgAccessor* d = r->destination;
  const std::int64_t start = offset % 8;
  for (std::int64_t i = 0; i < r->range.x; ++i) {
    const std::int64_t bit = start + i;
    line[bit / 8] &= d->clearMasks[bit % 8];
    if (r->scan[i / 8] & (0x80 >> (i % 8))) line[bit / 8] |= d->setMasks[bit % 8];
  }
}

void storePlanar(const ImgPcxRleReader* r, std::uint8_t* line, std::int64_t, std::int64_t) {
  const std::int64_t w = r->range.x;
  std::int64_t i = 0;
  for (std::int64_t byte = 0; i + 8 <= w; ++byte, i += 8) {
    std::uint32_t high = 0, low = 0;
    for (int k = 0; k < 4; ++k) {
      const std::uint8_t v = r->scan[k * r->planeBytes + byte];
      high |= kNibbles.spread[k][v >> 4];
      low |= kNibbles.spread[k][v & 0x0F];
    }
    for (int j = 0; j < 4; ++j) {
      line[i + j] = static_cast<std::uint8_t>(high >> (8 * j));
      line[i + 4 + j] = static_cast<std::uint8_t>(low >> (8 * j));
    }
  }
  for (; i < w; ++i) {
    std::uint8_t v = 0;
    for (int k = 0; k < 4; ++k) {
      if (r->scan[k * r->planeBytes + i / 8] & (0x80 >> (i % 8))) v |= static_cast<std::uint8_t>(1 << k);
    }
    line[i] = v;
  }
}

void storeBytes(const ImgPcxRleReader* r, std::uint8_t* line, std::int64_t, std::int64_t band) {
  std::memcpy(line, r->scan + band * r->planeBytes, static_cast<std::size_t>(r->range.x));
}

// Blue, green, red for every pixel of the source row.
void storeBgr(const ImgPcxRleReader* r, std::uint8_t* line, std::int64_t, std::int64_t) {
  for (std::int64_t i = 0; i < r->sourceX; ++i) {
    for (int c = 0; c < 3; ++c) line[3 * i + c] = r->scan[(2 - c) * r->planeBytes + i];
  }
}

struct DecodeWorker {
  RowStore store;
  bool bottomUp;
  bool perBand;  // one stored line per band of the range, else one per row
};

int storeRow(ImgPcxRleReader* r, const DecodeWorker& w, std::int64_t row) {
  const std::int64_t y = w.bottomUp ? r->range.y - 1 - row : row;
  const std::int64_t bands = w.perBand ? r->range.b : 1;
  for (std::int64_t b = 0; b < bands; ++b) {
    const std::int64_t offset = b * r->steps.b + r->tOffset + r->zOffset + y * r->steps.line;
    std::uint8_t* line = imgLineForWrite(r->context, r->destination->dataView, offset);
    if (!line) return Ipi003b(r->context);
    w.store(r, line, offset, b);
    if (!imgCommitLine(r->context, r->destination->dataView, offset)) return Ipi003b(r->context);
  }
  return IPI_NO_ERROR;
}

// Decodes every row of the current t and z plane.
int decodePlane(ImgPcxRleReader* r, const DecodeWorker& w) {
  for (std::int64_t row = 0; row < r->range.y; ++row) {
    if (int code = fillScanLine(r)) return code;
    if (int code = storeRow(r, w, row)) return code;
    carryOver(r);
  }
  return IPI_NO_ERROR;
}

int imgPcxRleDecodeBilevelRows(ImgPcxRleReader* r) { return decodePlane(r, {storeBits, false, false}); }
int imgPcxRleDecodeBilevelRowsBottomUp(ImgPcxRleReader* r) { return decodePlane(r, {storeBits, true, false}); }
int imgPcxRleDecodePlanarRows(ImgPcxRleReader* r) { return decodePlane(r, {storePlanar, false, false}); }
int imgPcxRleDecodeByteRows(ImgPcxRleReader* r) { return decodePlane(r, {storeBytes, false, true}); }
int imgPcxRleDecodeByteRowsBottomUp(ImgPcxRleReader* r) { return decodePlane(r, {storeBytes, true, false}); }
int imgPcxRleDecodeBgrRowsBottomUp(ImgPcxRleReader* r) { return decodePlane(r, {storeBgr, true, false}); }

using Decoder = int (*)(ImgPcxRleReader* r);

struct DecoderChoice {
  Decoder decode = nullptr;
  std::int64_t planes = 0;
  std::int64_t expected = 0;     // bytes a plane of the source's width needs
  std::int64_t neededWidth = 0;  // the least destination xDimension
  int error = IPI_NO_ERROR;
};

DecoderChoice chooseDecoder(const ImgAccessor* s, const ImgAccessor* d, bool bottomUp) {
  const std::int64_t xs = s->xDimension;
  if (s->dataType == IPI_BOOLEAN && d->dataType == IPI_BOOLEAN) {
    return {bottomUp ? imgPcxRleDecodeBilevelRowsBottomUp : imgPcxRleDecodeBilevelRows, 1, bitPlaneBytes(xs), xs};
  }
  if (s->dataType != IPI_NONNEGATIVE || d->dataType != IPI_NONNEGATIVE) return {.error = IPI_MISMATCH_DATA_TYPE};
  if (d->precision == 4) {
    if (bottomUp) return {.error = IPI_SEMANTIC_ERROR};
    return {imgPcxRleDecodePlanarRows, 4, bitPlaneBytes(xs), xs};
  }
  if (d->precision != 8) return {.error = IPI_MISMATCH_DATA_TYPE};
  if (!bottomUp) return {imgPcxRleDecodeByteRows, s->bDimension, bytePlaneBytes(xs), xs};
  if (s->bDimension == 1) return {imgPcxRleDecodeByteRowsBottomUp, 1, bytePlaneBytes(xs), xs};
  if (s->bDimension != 3) return {.error = IPI_MISMATCH_DATA_TYPE};
  return {imgPcxRleDecodeBgrRowsBottomUp, 3, bytePlaneBytes(xs), 3 * xs};
}

int decodeAll(ImgPcxRleReader* r, Decoder decode) {
  const ImgAccessor* d = r->destination;
  r->steps = imgStepsOf(d, d->xDimension);
  for (std::int64_t t = 0; t < r->range.t; ++t) {
    r->tOffset = t * r->steps.t;
    for (std::int64_t z = 0; z < r->range.z; ++z) {
      r->zOffset = z * r->steps.z;
      if (int code = decode(r)) return code;
    }
  }
  return IPI_NO_ERROR;
}

// ---- encoding --------------------------------------------------------------------------

struct ImgPcxRleWriter {
  ImgContext context;
  ImgAccessor* source;
  ImgAccessor* destination;
  std::int64_t tOffset, zOffset, lineOffset;
  ImgSteps steps;  // of the source
  ImgRanges range;
  std::uint8_t* scan;
  std::int64_t scanBytes;
  std::int64_t planeBytes;
  std::uint8_t* block;
  std::int64_t held;
  std::int64_t written;
  std::int64_t blockBytes;
};

int flushBlock(ImgPcxRleWriter* e) {
  if (e->held == 0) return IPI_NO_ERROR;
  if (imgWriteBytes(e->context, e->destination->dataView, e->written, e->block, e->held) != e->held) {
    return Ipi003b(e->context);
  }
  e->written += e->held;
  e->held = 0;
  return IPI_NO_ERROR;
}

// Codes the whole scan line: runs of equal bytes up to 63 long, never past
// its end; a lone byte of C0 or more goes out as a run of one.
int codeScanLine(ImgPcxRleWriter* e) {
  const std::uint8_t* p = e->scan;
  const std::int64_t n = e->scanBytes;
  for (std::int64_t i = 0; i < n;) {
    if (e->held + 2 > e->blockBytes) {
      if (int code = flushBlock(e)) return code;
    }
    std::int64_t k = i + 1;
    while (k < n && k - i < kLongestRun && p[k] == p[i]) ++k;
    if (k - i > 1 || p[i] >= kRunFlag) {
      e->block[e->held++] = static_cast<std::uint8_t>(kRunFlag | (k - i));
      e->block[e->held++] = p[i];
    } else {
      e->block[e->held++] = p[i];
    }
    i = k;
  }
  return IPI_NO_ERROR;
}

const std::uint8_t* sourceLine(ImgPcxRleWriter* e, std::int64_t band, std::int64_t y, std::int64_t* offset) {
  *offset = band * e->steps.b + e->tOffset + e->zOffset + y * e->steps.line;
  return imgLineForRead(e->context, e->source->dataView, *offset);
}

// The line's pixels from their bit offset, packed from a byte boundary.
int packBilevel(ImgPcxRleWriter* e, std::int64_t y) {
  std::int64_t offset = 0;
  const std::uint8_t* line = sourceLine(e, 0, y, &offset);
  if (!line) return Ipi003b(e->context);
  const ImgAccessor* s = e->source;
  const std::int64_t start = offset % 8;
  for (std::int64_t i = 0; i < e->range.x; ++i) {
    const std::int64_t bit = start + i;
    if (line[bit / 8] & s->setMasks[bit % 8]) e->scan[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
  }
  return IPI_NO_ERROR;
}

// Bit k of pixel j becomes bit 7 - j mod 8 of byte j div 8 of plane k.
int packNibbles(ImgPcxRleWriter* e, std::int64_t y) {
  std::int64_t offset = 0;
  const std::uint8_t* line = sourceLine(e, 0, y, &offset);
  if (!line) return Ipi003b(e->context);
  for (std::int64_t i = 0; i < e->range.x; ++i) {
    for (int k = 0; k < 4; ++k) {
      if (line[i] & (1 << k)) e->scan[k * e->planeBytes + i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
    }
  }
  return IPI_NO_ERROR;
}

int copyBands(ImgPcxRleWriter* e, std::int64_t y) {
  for (std::int64_t b = 0; b < e->range.b; ++b) {
    std::int64_t offset = 0;
    const std::uint8_t* line = sourceLine(e, b, y, &offset);
    if (!line) return Ipi003b(e->context);
    std::memcpy(e->scan + b * e->planeBytes, line, static_cast<std::size_t>(e->range.x));
  }
  return IPI_NO_ERROR;
}

using ScanBuilder = int (*)(ImgPcxRleWriter* e, std::int64_t y);

int codeRows(ImgPcxRleWriter* e, ScanBuilder build) {
  for (std::int64_t y = 0; y < e->range.y; ++y) {
    std::memset(e->scan, 0, static_cast<std::size_t>(e->scanBytes));
    if (int code = build(e, y)) return code;
    if (int code = codeScanLine(e)) return code;
  }
  return IPI_NO_ERROR;
}

int imgPcxRleCodeBilevelRows(ImgPcxRleWriter* e) { return codeRows(e, packBilevel); }
int imgPcxRleCodeNibbleRows(ImgPcxRleWriter* e) { return codeRows(e, packNibbles); }
int imgPcxRleCodeByteRows(ImgPcxRleWriter* e) { return codeRows(e, copyBands); }

int encode(ImgPcxRleWriter* e, ImgObject destination) {
  const ImgAccessor* s = e->source;
  const ImgAccessor* d = e->destination;
  int (*worker)(ImgPcxRleWriter*) = nullptr;
  std::int64_t planes = 1;
  if (s->dataType == IPI_BOOLEAN && d->dataType == IPI_BOOLEAN) {
    worker = imgPcxRleCodeBilevelRows;
    e->planeBytes = bitPlaneBytes(e->range.x);
  } else if (s->dataType == IPI_NONNEGATIVE && d->dataType == IPI_NONNEGATIVE && s->precision == 4) {
    worker = imgPcxRleCodeNibbleRows;
    planes = 4;
    e->planeBytes = bitPlaneBytes(e->range.x);
  } else if (s->dataType == IPI_NONNEGATIVE && d->dataType == IPI_NONNEGATIVE && s->precision == 8) {
    worker = imgPcxRleCodeByteRows;
    planes = e->range.b;
    e->planeBytes = bytePlaneBytes(e->range.x);
  } else {
    return imgFail(e->context, IPI_MISMATCH_DATA_TYPE);
  }
  e->scanBytes = planes * e->planeBytes;
  e->steps = imgStepsOf(s, s->xDimension);
  e->blockBytes = kOutputBytes;
  int code = IPI_NO_ERROR;
  if (!emptyRange(e->range)) {
    e->scan = static_cast<std::uint8_t*>(imgAlloc(e->context, static_cast<std::size_t>(e->scanBytes)));
    e->block =
        e->scan ? static_cast<std::uint8_t*>(imgAlloc(e->context, static_cast<std::size_t>(e->blockBytes))) : nullptr;
    if (!e->block) code = Ipi003b(e->context);
    for (std::int64_t t = 0; t < e->range.t && code == IPI_NO_ERROR; ++t) {
      e->tOffset = t * e->steps.t;
      for (std::int64_t z = 0; z < e->range.z && code == IPI_NO_ERROR; ++z) {
        e->zOffset = z * e->steps.z;
        code = worker(e);
      }
    }
    if (code == IPI_NO_ERROR) code = flushBlock(e);
  }
  imgFree(e->context, e->block);
  imgFree(e->context, e->scan);
  if (code == IPI_NO_ERROR) code = Ipi006a(e->context, destination, "size", static_cast<std::intptr_t>(e->written));
  return code;
}

}  // namespace

int imgPcxRleCompress(ImgContext context, ImgObject source, ImgObject destination) {
  ImgAccessor* reader = imgOpenAccessor(context, source, "r", 1, nullptr, 0);
  // The coded bytes are exactly what is written: a view without lines pads nothing.
  ImgAccessor* writer = reader ? imgOpenAccessor(context, destination, "w", 0, nullptr, 0) : nullptr;
  int code = IPI_NO_ERROR;
  if (!writer) {
    code = Ipi003b(context);
  } else {
    ImgPcxRleWriter e{};
    e.context = context;
    e.source = reader;
    e.destination = writer;
    e.range = imgCommonRanges(reader, writer);
    code = encode(&e, destination);
  }
  imgCloseAccessor(context, writer);
  imgCloseAccessor(context, reader);
  return code;
}

int imgPcxRleDecompress(ImgContext context, ImgObject source, ImgObject destination) {
  ImgAccessor* reader = imgOpenAccessor(context, source, "r", 1, nullptr, 0);
  ImgAccessor* writer = reader ? imgOpenAccessor(context, destination, "w", 1, nullptr, 0) : nullptr;
  if (!writer) {
    imgCloseAccessor(context, reader);
    return Ipi003b(context);
  }
  ImgPcxRleReader r{};
  r.context = context;
  r.source = reader;
  r.destination = writer;
  r.sourceX = reader->xDimension;
  r.range = imgCommonRanges(reader, writer);
  r.size = imgAttributeOf(context, source, "size");
  r.planeBytes = imgAttributeOf(context, source, "bytePerLine");
  const bool bottomUp = imgAttributeOf(context, destination, "pixelInterpretation") == kBottomUp;
  const DecoderChoice choice = chooseDecoder(reader, writer, bottomUp);
  int code = IPI_NO_ERROR;
  if (choice.error != IPI_NO_ERROR) {
    code = imgFail(context, choice.error);
  } else if (choice.expected != (r.planeBytes + 1) / 2 * 2) {
    code = imgFail(context, IPI_SYNTAX_ERROR);
  } else if (writer->xDimension < choice.neededWidth) {
    // Every worker writes the source's full width: a narrower line would overflow.
    code = imgFail(context, IPI_OUT_OF_RANGE);
  } else if (!emptyRange(r.range)) {
    r.scanBytes = choice.planes * r.planeBytes;
    r.window = static_cast<std::uint8_t*>(imgAlloc(context, kWindowBytes));
    r.scan = r.window
                 ? static_cast<std::uint8_t*>(imgAlloc(context, static_cast<std::size_t>(r.scanBytes + kLongestCarry)))
                 : nullptr;
    if (r.scan) std::memset(r.scan, 0, static_cast<std::size_t>(r.scanBytes + kLongestCarry));
    code = r.scan ? decodeAll(&r, choice.decode) : Ipi003b(context);
  }
  imgFree(context, r.scan);
  imgFree(context, r.window);
  imgCloseAccessor(context, writer);
  imgCloseAccessor(context, reader);
  return code;
}
