// The deflate row decoder (Ipi701 for compression 264): inflates exactly
// one row at a time, undoes the PNG filters, spreads the Adam7 passes and
// writes the rows into the destination by data type. Interlaced sources
// are gathered in a temporary image, a child of the destination.
#include <algorithm>
#include <cstring>

#include "codecs/deflate.h"

namespace {

constexpr std::int32_t kBottomUp = 225;

int syntax(ImgContext context) { return imgFail(context, IPI_SYNTAX_ERROR); }

bool passesHandled(const ImgDeflateState* s) { return s->interlaced && (s->transformations & IPI_DEFLATE_INTERLACE); }

void setPassGeometry(ImgDeflateState* s) {
  s->passWidth = s->interlaced ? imgAdam7PassWidth(s->width, s->pass) : s->width;
  s->passRowBytes = static_cast<std::int32_t>(imgRowBytesOf(s->passWidth, s->pixelDepth) + 1);
}

int imgInflateStartRows(ImgContext context, ImgDeflateState* s) {
  const std::uint32_t bpp = (s->pixelDepth + 7u) / 8u;
  const std::size_t spread = static_cast<std::size_t>((s->width + 7) / 8) * 8 * s->pixelDepth / 8 + bpp + 1;
  s->rowBuffer = static_cast<std::uint8_t*>(imgAlloc(context, spread));
  s->previousRow = s->rowBuffer ? static_cast<std::uint8_t*>(imgAlloc(context, s->rowBytes + 1u)) : nullptr;
  if (!s->previousRow) return Ipi003b(context);
  s->rowsInPass = s->height;
  setPassGeometry(s);
  s->decoderFlags |= IPI_DEFLATE_ROWS_MADE;
  return IPI_NO_ERROR;
}

// Refills the stream's input from the compressed data at the running offset.
int refill(ImgContext context, ImgAccessor* source, ImgDeflateState* s) {
  const std::int64_t n = std::min<std::int64_t>(s->streamBufferSize, s->bytesRemaining);
  if (n <= 0) return syntax(context);  // the stream runs dry before its end
  if (imgReadBytes(context, source->dataView, s->offset, s->streamBuffer, n) != n) return Ipi003b(context);
  s->offset += n;
  s->bytesRemaining -= n;
  s->zstream->next_in = s->streamBuffer;
  s->zstream->avail_in = static_cast<uInt>(n);
  return IPI_NO_ERROR;
}

// The stream may end only where the data ends (or, before a further plane,
// where its next stream starts).
bool endAllowed(const ImgDeflateState* s) {
  return !s->lastPlane || (s->zstream->avail_in == 0 && s->bytesRemaining == 0);
}

int noteStreamEnd(ImgContext context, ImgDeflateState* s) {
  if (!endAllowed(s)) return syntax(context);
  s->decoderFlags |= IPI_DEFLATE_STREAM_ENDED;
  s->streamFlags |= IPI_DEFLATE_AFTER_IMAGE;
  return IPI_NO_ERROR;
}

int inflateRow(ImgContext context, ImgAccessor* source, ImgDeflateState* s) {
  z_stream* z = s->zstream;
  if (s->decoderFlags & IPI_DEFLATE_STREAM_ENDED) return syntax(context);  // rows after the stream's end
  z->next_out = s->rowBuffer;
  z->avail_out = static_cast<uInt>(s->passRowBytes);
  while (z->avail_out > 0) {
    if (z->avail_in == 0) {
      if (int code = refill(context, source, s)) return code;
    }
    const int result = inflate(z, Z_PARTIAL_FLUSH);
    if (result == Z_STREAM_END) {
      if (z->avail_out != 0) return syntax(context);
      return noteStreamEnd(context, s);
    }
    if (result != Z_OK) return syntax(context);
  }
  return IPI_NO_ERROR;
}

int imgUnfilterRow(ImgContext context, ImgDeflateState* s) {
  std::uint8_t* __restrict raw = s->rowBuffer + 1;
  const std::uint8_t* __restrict prior = s->previousRow + 1;
  const std::uint32_t n = static_cast<std::uint32_t>(s->passRowBytes - 1), bpp = (s->pixelDepth + 7u) / 8u;
  switch (s->rowBuffer[0]) {
    case 0:
      break;
    case 1:
      for (std::uint32_t i = bpp; i < n; ++i) raw[i] = static_cast<std::uint8_t>(raw[i] + raw[i - bpp]);
      break;
    case 2:
      for (std::uint32_t i = 0; i < n; ++i) raw[i] = static_cast<std::uint8_t>(raw[i] + prior[i]);
      break;
    case 3: {
      const std::uint32_t first = std::min(bpp, n);
      for (std::uint32_t i = 0; i < first; ++i) raw[i] = static_cast<std::uint8_t>(raw[i] + prior[i] / 2);
      for (std::uint32_t i = bpp; i < n; ++i) {
        raw[i] = static_cast<std::uint8_t>(raw[i] + (raw[i - bpp] + prior[i]) / 2);
      }
      break;
    }
    case 4: {
      const std::uint32_t first = std::min(bpp, n);
      for (std::uint32_t i = 0; i < first; ++i) raw[i] = static_cast<std::uint8_t>(raw[i] + prior[i]);
      for (std::uint32_t i = bpp; i < n; ++i) {
        raw[i] = static_cast<std::uint8_t>(raw[i] + imgPaethPredictor(raw[i - bpp], prior[i], prior[i - bpp]));
      }
      break;
    }
    default:
      return syntax(context);
  }
  std::memcpy(s->previousRow, s->rowBuffer, static_cast<std::size_t>(s->passRowBytes));
  return IPI_NO_ERROR;
}

// Copies a pixel of bytes bytes.
inline void copyPixel(const std::uint8_t* from, std::uint8_t* to, std::uint32_t bytes) {
  switch (bytes) {
    case 1:
      *to = *from;
      break;
    case 3:
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
      break;
    case 4:
      std::memcpy(to, from, 4);
      break;
    default:
      std::memcpy(to, from, bytes);
      break;
  }
}

inline std::uint32_t subPixel(const std::uint8_t* row, std::uint32_t i, std::uint32_t depth) {
  const std::uint32_t perByte = 8 / depth;
  return (row[i / perByte] >> (8 - depth - (i % perByte) * depth)) & ((1u << depth) - 1);
}

inline void putSubPixel(std::uint8_t* row, std::uint32_t j, std::uint32_t depth, std::uint32_t v) {
  const std::uint32_t perByte = 8 / depth, shift = 8 - depth - (j % perByte) * depth;
  row[j / perByte] = static_cast<std::uint8_t>((row[j / perByte] & ~(((1u << depth) - 1) << shift)) | v << shift);
}

// Every pixel of the pass's row written column-step times, from the last
// one backwards, so that pixel i covers the columns of its block.
void imgExpandInterlaceRow(ImgDeflateState* s) {
  const std::uint32_t step = kAdam7ColumnStep[s->pass], depth = s->pixelDepth, n = s->passWidth;
  std::uint8_t* row = s->rowBuffer + 1;
  if (depth >= 8) {
    const std::uint32_t bytes = depth / 8;
    for (std::uint32_t i = n; i-- > 0;) {
      for (std::uint32_t k = step; k-- > 0;) {
        if (i * step + k != i) copyPixel(row + i * bytes, row + (i * step + k) * bytes, bytes);
      }
    }
    return;
  }
  for (std::uint32_t i = n; i-- > 0;) {
    const std::uint32_t v = subPixel(row, i, depth);
    for (std::uint32_t k = step; k-- > 0;) putSubPixel(row, i * step + k, depth, v);
  }
}

// Copies the pixels of from whose bit in mask (column 0 the most
// significant, repeating every eight pixels) is set.
void imgInflateCombineRow(const ImgDeflateState* s, const std::uint8_t* from, std::uint8_t* to, std::uint8_t mask) {
  const std::uint32_t depth = s->pixelDepth, width = s->width;
  if (mask == 0xFF) {
    std::memcpy(to, from, imgRowBytesOf(width, depth));
    return;
  }
  std::uint32_t columns[8], count = 0;
  for (std::uint32_t k = 0; k < 8; ++k) {
    if (mask & (0x80 >> k)) columns[count++] = k;
  }
  for (std::uint32_t group = 0; group < width; group += 8) {
    for (std::uint32_t c = 0; c < count && group + columns[c] < width; ++c) {
      const std::uint32_t j = group + columns[c];
      if (depth >= 8) {
        copyPixel(from + j * (depth / 8), to + j * (depth / 8), depth / 8);
      } else {
        putSubPixel(to, j, depth, subPixel(from, j, depth));
      }
    }
  }
}

// The pass's pixels (the row as inflated, before any spreading) put at
// their places in the image row to, the others left as they are.
void imgScatterPassRow(const ImgDeflateState* s, std::uint8_t* to) {
  const std::uint32_t depth = s->pixelDepth, start = kAdam7ColumnStart[s->pass], step = kAdam7ColumnStep[s->pass];
  const std::uint8_t* from = s->rowBuffer + 1;
  if (step == 1) {
    std::memcpy(to, from, imgRowBytesOf(s->passWidth, depth));
    return;
  }
  for (std::uint32_t i = 0; i < s->passWidth; ++i) {
    const std::uint32_t j = start + i * step;
    if (depth >= 8) {
      copyPixel(from + i * (depth / 8), to + j * (depth / 8), depth / 8);
    } else {
      putSubPixel(to, j, depth, subPixel(from, i, depth));
    }
  }
}

// At the end of the image the stream must end with the data: read on with
// one byte of output space, which must stay free.
int finishStream(ImgContext context, ImgAccessor* source, ImgDeflateState* s) {
  z_stream* z = s->zstream;
  if (!(s->decoderFlags & IPI_DEFLATE_STREAM_ENDED)) {
    std::uint8_t spare = 0;
    for (;;) {
      z->next_out = &spare;
      z->avail_out = 1;
      if (z->avail_in == 0) {
        if (int code = refill(context, source, s)) return code;
      }
      const int result = inflate(z, Z_PARTIAL_FLUSH);
      if (result == Z_STREAM_END && z->avail_out == 1) break;
      if (result != Z_OK || z->avail_out == 0) return syntax(context);
    }
  }
  if (!endAllowed(s)) return syntax(context);
  inflateReset(z);
  s->streamFlags |= IPI_DEFLATE_AFTER_IMAGE;
  return IPI_NO_ERROR;
}

int imgInflateFinishRow(ImgContext context, ImgAccessor* source, ImgDeflateState* s) {
  if (++s->rowNumber < s->rowsInPass) return IPI_NO_ERROR;
  if (s->interlaced) {
    s->rowNumber = 0;
    std::memset(s->previousRow, 0, s->rowBytes + 1u);
    if (++s->pass < 7) {
      setPassGeometry(s);
      return IPI_NO_ERROR;
    }
  }
  if (int code = finishStream(context, source, s)) return code;
  // A further plane starts a stream of its own.
  s->decoderFlags &= ~IPI_DEFLATE_STREAM_ENDED;
  s->pass = 0;
  s->rowNumber = 0;
  std::memset(s->previousRow, 0, s->rowBytes + 1u);
  setPassGeometry(s);
  return IPI_NO_ERROR;
}

// Reads one image row: the pass's own pixels into plain (its other pixels
// kept), the pass's pixels spread over their blocks into display (either
// may be null; a run of the image gives display rows always or never).
int imgInflateReadRow(ImgContext context, ImgAccessor* source, ImgDeflateState* s, std::uint8_t* plain,
                      std::uint8_t* display) {
  if (!(s->decoderFlags & IPI_DEFLATE_ROWS_MADE)) {
    if (int code = imgInflateStartRows(context, s)) return code;
  }
  const bool passes = passesHandled(s);
  if (passes && !imgAdam7RowInPass(s, s->pass, s->rowNumber)) {
    // The rows below a decoded row of the pass show it, through its blocks.
    const int pass = s->pass;
    const bool shown = s->passWidth > 0 && (pass == 2   ? (s->rowNumber & 4) != 0
                                            : pass == 4 ? (s->rowNumber & 2) != 0
                                                        : pass != 6);
    if (display && shown) imgInflateCombineRow(s, s->rowBuffer + 1, display, kAdam7DisplayMask[pass]);
    return imgInflateFinishRow(context, source, s);
  }
  if (int code = inflateRow(context, source, s)) return code;
  if (int code = imgUnfilterRow(context, s)) return code;
  if (passes) {
    // The pass's own pixels go straight to their places; the spread row
    // serves the display and the rows below it.
    if (plain) imgScatterPassRow(s, plain);
    if (display) {  // the spread row also serves the rows below this one
      if (s->pass < 6) imgExpandInterlaceRow(s);
      imgInflateCombineRow(s, s->rowBuffer + 1, display, kAdam7DisplayMask[s->pass]);
    }
  } else {
    const std::size_t bytes = imgRowBytesOf(s->width, s->pixelDepth);
    if (display) std::memcpy(display, s->rowBuffer + 1, bytes);
    if (plain) std::memcpy(plain, s->rowBuffer + 1, bytes);
  }
  return imgInflateFinishRow(context, source, s);
}

// ---- rows into the destination -----------------------------------------------------

enum class RowCase { BitsCopied, Bits, Nibbles, Bytes, Rgb, Rgba };

struct Decoding {
  ImgContext context;
  ImgAccessor* source;
  ImgAccessor* destination;
  ImgDeflateState* state;
  RowCase rows;
  bool bottomUp;
  std::int64_t n;          // the clipped row length
  std::int64_t planeStep;  // elements of a band of the destination
  std::int64_t plane;      // element offset of the current z and t plane
};

int rowCaseOf(Decoding* d) {
  const ImgDeflateState* s = d->state;
  const ImgAccessor* from = d->source;
  const ImgAccessor* to = d->destination;
  if (from->dataType == IPI_BOOLEAN && s->bitDepth == 1 && s->channels == 1) {
    if (to->dataType != IPI_BOOLEAN) return imgFail(d->context, IPI_MISMATCH_DATA_TYPE);
    d->rows = from->bitOrder == to->bitOrder && to->xDimension % 8 == 0 && !s->interlaced ? RowCase::BitsCopied
                                                                                          : RowCase::Bits;
    return IPI_NO_ERROR;
  }
  if (from->dataType != IPI_NONNEGATIVE || to->dataType != IPI_NONNEGATIVE) {
    return imgFail(d->context, IPI_MISMATCH_DATA_TYPE);
  }
  if (s->bitDepth == 4 && s->channels == 1) {
    d->rows = RowCase::Nibbles;
  } else if (s->bitDepth == 8 && s->channels == 1) {
    d->rows = RowCase::Bytes;
  } else if (s->bitDepth == 8 && s->channels == 3) {
    d->rows = RowCase::Rgb;
  } else if (s->bitDepth == 8 && s->channels == 4) {
    d->rows = RowCase::Rgba;
    d->bottomUp = false;
  } else {
    return imgFail(d->context, IPI_MISMATCH_DATA_TYPE);
  }
  return IPI_NO_ERROR;
}

// A packed run written as it stands at row line of a bottom-up destination.
int writeRun(const Decoding& d, std::int64_t line, std::int64_t stride, std::uint8_t* row, std::int64_t bytes) {
  ImgStorage* view = d.destination->dataView;
  const std::int64_t at = imgByteOffset(view, d.plane) + line * stride;
  const std::int64_t count = std::min(bytes, view->dataSize - at);
  if (count > 0 && imgWriteBytes(d.context, view, at, row, count) != count) return Ipi003b(d.context);
  return IPI_NO_ERROR;
}

int putBand(const Decoding& d, std::int64_t line, const std::uint8_t* row, int band) {
  ImgStorage* view = d.destination->dataView;
  const std::int64_t offset = d.plane + band * d.planeStep + line * d.destination->xDimension;
  std::uint8_t* out = imgLineForWrite(d.context, view, offset);
  if (!out) return Ipi003b(d.context);
  const std::int64_t n = d.n;
  switch (d.rows) {
    case RowCase::BitsCopied:
    case RowCase::Bits: {
      const std::int64_t start = offset % 8;
      std::int64_t i = 0;
      if (d.rows == RowCase::BitsCopied && start == 0) {
        std::memcpy(out, row, static_cast<std::size_t>(n / 8));
        i = n / 8 * 8;
      }
      const std::uint8_t* fromMasks = d.source->setMasks;
      for (; i < n; ++i) {
        const std::int64_t bit = start + i;
        out[bit / 8] &= d.destination->clearMasks[bit % 8];
        if (row[i / 8] & fromMasks[i % 8]) out[bit / 8] |= d.destination->setMasks[bit % 8];
      }
      break;
    }
    case RowCase::Nibbles:
      for (std::int64_t i = 0; i < n; ++i) out[i] = i % 2 ? row[i / 2] & 0x0F : row[i / 2] >> 4;
      break;
    case RowCase::Bytes:
      std::memcpy(out, row, static_cast<std::size_t>(n));
      break;
    case RowCase::Rgb:
      imgTakeBand(row + band, 3, out, n);
      break;
    case RowCase::Rgba:
      imgTakeBand(row + band, 4, out, n);
      break;
  }
  return imgCommitLine(d.context, view, offset) ? IPI_NO_ERROR : Ipi003b(d.context);
}

// Image row y of the decoded rows into the destination.
int deliverRow(const Decoding& d, std::int64_t y, std::uint8_t* row) {
  const ImgAccessor* to = d.destination;
  if (y >= to->yDimension) return IPI_NO_ERROR;
  const std::int64_t line = d.bottomUp ? to->yDimension - 1 - y : y;
  const std::uint32_t decodedBytes = imgRowBytesOf(d.state->width, d.state->pixelDepth);
  if (d.bottomUp && d.rows == RowCase::Nibbles) {
    return writeRun(
        d, line, static_cast<std::int64_t>(4) * to->xDimension / 8, row,
        std::min<std::int64_t>(decodedBytes, (static_cast<std::int64_t>(4) * to->bDimension * to->xDimension + 7) / 8));
  }
  if (d.bottomUp && d.rows == RowCase::Rgb) {
    for (std::uint32_t i = 0; i + 2 < decodedBytes; i += 3) std::swap(row[i], row[i + 2]);
    return writeRun(d, line, to->xDimension, row,
                    std::min<std::int64_t>(decodedBytes, static_cast<std::int64_t>(to->bDimension) * to->xDimension));
  }
  const int bands = d.rows == RowCase::Rgb ? 3 : d.rows == RowCase::Rgba ? 4 : 1;
  for (int band = 0; band < std::min(bands, to->bDimension); ++band) {
    if (int code = putBand(d, line, row, band)) return code;
  }
  return IPI_NO_ERROR;
}

// ---- the paths -------------------------------------------------------------------------

int decodePlain(Decoding& d, std::uint8_t* row) {
  for (std::uint32_t y = 0; y < d.state->height; ++y) {
    if (int code = imgInflateReadRow(d.context, d.source, d.state, row, nullptr)) return code;
    if (int code = deliverRow(d, y, row)) return code;
  }
  return IPI_NO_ERROR;
}

// The temporary image: one decoded row after another in library memory.
struct Gathering {
  std::uint8_t* data;
  std::int64_t bytes;  // of a row
};

// Interlaced: every pass's own pixels put at their places in the gathered
// rows, which go to the destination in the last pass; with the progressive
// preview, the passes up to lastPass fill their blocks and the gathered
// rows go out after that pass.
int decodeInterlaced(Decoding& d, const Gathering& g, std::uint8_t* row, bool firstPlane) {
  ImgDeflateState* s = d.state;
  const auto bytes = static_cast<std::size_t>(g.bytes);
  if (!firstPlane) std::memset(g.data, 0, bytes * s->height);
  for (int pass = 0; pass <= s->lastPass; ++pass) {
    for (std::uint32_t y = 0; y < s->height; ++y) {
      std::uint8_t* line = g.data + y * bytes;
      if (s->progressive) {
        std::memset(row, 0, bytes);
        if (int code = imgInflateReadRow(d.context, d.source, s, nullptr, row)) return code;
        if (kAdam7ProgressiveRowMask[pass] & (1u << (y % 8)))
          imgInflateCombineRow(s, row, line, kAdam7DisplayMask[pass]);
        continue;
      }
      if (int code = imgInflateReadRow(d.context, d.source, s, line, nullptr)) return code;
      if (pass == 6) {
        if (int code = deliverRow(d, y, line)) return code;
      }
    }
  }
  for (std::uint32_t y = 0; s->progressive && y < s->height; ++y) {
    if (int code = deliverRow(d, y, g.data + y * bytes)) return code;
  }
  return IPI_NO_ERROR;
}

int imgInflateSetup(ImgContext context, ImgObject source, ImgDeflateState* s) {
  s->streamBufferSize = IPI_DEFLATE_BUFFER_BYTES;
  s->streamBuffer = static_cast<std::uint8_t*>(imgAlloc(context, s->streamBufferSize));
  s->zstream = s->streamBuffer ? static_cast<z_stream*>(imgAlloc(context, sizeof(z_stream))) : nullptr;
  if (!s->zstream) return Ipi003b(context);
  s->width = static_cast<std::uint32_t>(imgAttributeOf(context, source, "xDimension"));
  s->height = static_cast<std::uint32_t>(imgAttributeOf(context, source, "yDimension"));
  s->bitDepth = static_cast<std::uint8_t>(imgAttributeOf(context, source, "dataPrecision"));
  s->channels = static_cast<std::uint8_t>(imgAttributeOf(context, source, "bDimension"));
  s->pixelDepth = static_cast<std::uint8_t>(s->bitDepth * s->channels);
  s->rowBytes = imgRowBytesOf(s->width, s->pixelDepth);
  s->bytesRemaining = imgAttributeOf(context, source, "size");
  const ImgObjectRecord* r = imgFindObject(context, source);
  if (r && r->attributes.fileFormat == IPI_FILE_PNG && r->formatInfo && r->formatInfo->png.interlacedImage) {
    s->interlaced = 1;
    s->lastPass = 6;
    s->transformations |= IPI_DEFLATE_INTERLACE;
  }
  if (context->attributes.progressive) {
    const std::int32_t passes = context->attributes.interlacePass;
    if (passes < 1 || passes > 7) return imgFail(context, IPI_OUT_OF_RANGE);
    s->progressive = 1;
    // A plain source is whole after its one pass.
    if (s->interlaced) s->lastPass = static_cast<std::uint8_t>(passes - 1);
  }
  return IPI_NO_ERROR;
}

int startInflate(ImgContext context, ImgDeflateState* s) {
  const int result = inflateInit(s->zstream);
  if (result == Z_MEM_ERROR) return imgFail(context, IPI_SYSTEM_ERROR);
  if (result != Z_OK) return syntax(context);
  s->zstreamOpen = true;
  return IPI_NO_ERROR;
}

int decodePlanes(Decoding& d, const Gathering* g, std::uint8_t* row) {
  ImgDeflateState* s = d.state;
  const ImgAccessor* from = d.source;
  const ImgAccessor* to = d.destination;
  const std::int64_t zs = std::min(from->zDimension, to->zDimension), ts = std::min(from->tDimension, to->tDimension);
  const std::int64_t zStep = static_cast<std::int64_t>(to->xDimension) * to->yDimension, tStep = zStep * to->zDimension;
  d.planeStep = tStep * to->tDimension;
  for (std::int64_t t = 0; t < ts; ++t) {
    for (std::int64_t z = 0; z < zs; ++z) {
      d.plane = t * tStep + z * zStep;
      s->lastPlane = t == ts - 1 && z == zs - 1;
      if (int code = g ? decodeInterlaced(d, *g, row, t == 0 && z == 0) : decodePlain(d, row)) return code;
      // A preview of the first passes leaves the stream inside the first plane.
      if (s->interlaced && s->lastPass < 6) return IPI_NO_ERROR;
    }
  }
  return IPI_NO_ERROR;
}

ImgObject makeGathering(ImgContext context, ImgObject destination, const ImgDeflateState* s) {
  const ImgAttr attributes[] = {{"repository", IPI_LIBRARY_MEMORY},
                                {"xDimension", static_cast<std::intptr_t>(s->rowBytes)},
                                {"yDimension", static_cast<std::intptr_t>(s->height)},
                                {"zDimension", 1},
                                {"tDimension", 1},
                                {"bDimension", 1},
                                {"dataType", IPI_NONNEGATIVE},
                                {"dataPrecision", 8},
                                {"lut", 0},
                                {"fileFormat", IPI_FILE_RAW}};
  return Ipi000(context, nullptr, imgClass(IPI_GENERIC_IMAGE), destination, attributes, 10);
}

}  // namespace

int imgDeflateDecompress(ImgContext context, ImgObject source, ImgObject destination) {
  ImgAccessor* reader = imgOpenAccessor(context, source, "r", 1, nullptr, 0);
  ImgAccessor* writer = reader ? imgOpenAccessor(context, destination, "w", 1, nullptr, 0) : nullptr;
  auto* state = writer ? static_cast<ImgDeflateState*>(imgAlloc(context, sizeof(ImgDeflateState))) : nullptr;
  int code = state ? imgInflateSetup(context, source, state) : Ipi003b(context);
  Decoding d{context, reader, writer, state, RowCase::Bytes, false, 0, 0, 0};
  if (code == IPI_NO_ERROR) {
    d.bottomUp = imgAttributeOf(context, destination, "pixelInterpretation") == kBottomUp;
    d.n = std::min(reader->xDimension, writer->xDimension);
    code = rowCaseOf(&d);
  }
  // A row buffer wide enough for the decoded row and for the spread pass rows.
  const std::size_t rowBytes = state ? static_cast<std::size_t>(state->rowBytes) + 8 : 0;
  auto* plain = code == IPI_NO_ERROR ? static_cast<std::uint8_t*>(imgAlloc(context, rowBytes)) : nullptr;
  if (code == IPI_NO_ERROR && !plain) code = Ipi003b(context);
  ImgObject gathering = nullptr;
  ImgAccessor* gatheringWriter = nullptr;
  if (code == IPI_NO_ERROR && state->interlaced) {
    gathering = makeGathering(context, destination, state);
    gatheringWriter = gathering ? imgOpenAccessor(context, gathering, "w", 1, nullptr, 0) : nullptr;
    if (!gatheringWriter) code = Ipi003b(context);
  }
  if (code == IPI_NO_ERROR) code = startInflate(context, state);
  if (code == IPI_NO_ERROR) {
    // The gathering image is in library memory: its rows are reached in place.
    const Gathering g{gatheringWriter ? gatheringWriter->dataView->data : nullptr,
                      static_cast<std::int64_t>(state->rowBytes)};
    code = decodePlanes(d, gatheringWriter ? &g : nullptr, plain);
  }
  imgDeflateRelease(context, state, true);
  imgFree(context, plain);
  imgCloseAccessor(context, gatheringWriter);
  if (gathering) Ipi002(context, gathering);
  imgCloseAccessor(context, writer);
  imgCloseAccessor(context, reader);
  return code;
}
