// The deflate row writer (Ipi700 for compression 264): every row of the
// source packed in the PNG row layout, filtered by the cheapest of the
// enabled PNG filters and fed to zlib; the compressed bytes go straight
// into the destination's data.
#include <algorithm>
#include <cstring>

#include "codecs/deflate.h"
#include "readers/png.h"

namespace {

constexpr std::int32_t kDefaultStrategy = 0;
constexpr std::int32_t kFilteredStrategy = 1;  // Z_FILTERED
constexpr std::int32_t kFilterNone = 0, kFilterAll = 270;

// Gives the zlib loops one exit: an unexpected result from deflate becomes IPI_SYNTAX_ERROR on the
// context.
int syntax(ImgContext context) { return imgFail(context, IPI_SYNTAX_ERROR); }

// Writes the bytes of the stream buffer that zlib has filled.
int writeOut(ImgContext context, ImgAccessor* destination, ImgDeflateState* s, std::uint32_t count) {
  // A zero count means next_out already stands at the start of the buffer, so there is nothing to
  // rewind.
  if (count == 0) return IPI_NO_ERROR;
  if (s->rawStream != IPI_DEFLATE_RAW_STREAM) {
    if (int code = imgDeflatePutIdat(context, destination, s, count)) return code;
  } else {
    // A short write counts as failure, and offset moves only after a full one, so it stays the
    // exact number of bytes stored so far.
    if (imgWriteBytes(context, destination->dataView, s->offset, s->streamBuffer, count) != count) {
      return Ipi003b(context);
    }
    s->offset += count;
  }
  // Rewinding next_out and avail_out hands zlib the whole buffer again. Without it deflate would
  // have no room and the callers' loops could not progress.
  s->zstream->next_out = s->streamBuffer;
  s->zstream->avail_out = s->streamBufferSize;
  return IPI_NO_ERROR;
}

// Allocates a row whose byte 0 is the PNG filter type. It is set just once, because later code
// fills rows from byte 1 on. Only byte 0 is written here, yet the first row of an image is
// filtered against previousRow, so the allocation has to come back zeroed.
std::uint8_t* rowOf(ImgContext context, std::uint32_t bytes, std::uint8_t filter) {
  auto* row = static_cast<std::uint8_t*>(imgAlloc(context, bytes));
  if (row) row[0] = filter;
  return row;
}

// Runs on the first row, from imgDeflateWriteRow, and makes only the buffers that the filter mask
// calls for. On failure the rows already made stay in the state, where imgDeflateRelease frees
// them.
int imgDeflateStartRows(ImgContext context, ImgDeflateState* s) {
  // The extra byte holds the filter type in front of the pixels.
  const std::uint32_t bytes = imgRowBytesOf(s->width, s->userChannels * s->userBitDepth) + 1;
  const std::uint32_t candidate = s->rowBytes + 1;
  s->rowBuffer = rowOf(context, bytes, 0);
  if (!s->rowBuffer) return Ipi003b(context);
  if ((s->filterMask & IPI_FILTER_SUB) && !(s->subRow = rowOf(context, candidate, 1))) return Ipi003b(context);
  // Up, Average and Paeth read the row above; None and Sub do not. The comparison therefore
  // depends on the flags being ordered, with None and Sub below IPI_FILTER_UP and the others at or
  // above it.
  if (s->filterMask >= IPI_FILTER_UP) {
    if (!(s->previousRow = rowOf(context, bytes, 0))) return Ipi003b(context);
    if ((s->filterMask & IPI_FILTER_UP) && !(s->upRow = rowOf(context, candidate, 2))) return Ipi003b(context);
    if ((s->filterMask & IPI_FILTER_AVERAGE) && !(s->averageRow = rowOf(context, candidate, 3))) {
      return Ipi003b(context);
    }
    if ((s->filterMask & IPI_FILTER_PAETH) && !(s->paethRow = rowOf(context, candidate, 4))) {
      return Ipi003b(context);
    }
  }
  s->decoderFlags |= IPI_DEFLATE_ROWS_MADE;
  // When this code does the interlacing, the caller passes full rows for every pass, so the
  // counters cover the whole image. Otherwise the caller supplies rows already reduced, and the
  // counters start with the size of pass 0.
  if (!s->interlaced || (s->transformations & IPI_DEFLATE_INTERLACE)) {
    s->rowsInPass = s->height;
    s->passWidthOut = s->width;
  } else {
    s->rowsInPass = imgAdam7PassRows(s->height, 0);
    s->passWidthOut = imgAdam7PassWidth(s->width, 0);
  }
  s->zstream->next_out = s->streamBuffer;
  s->zstream->avail_out = s->streamBufferSize;
  return IPI_NO_ERROR;
}

// The pass's pixels packed to the front of the row, in the same bit layout.
void imgPackInterlacePass(ImgDeflateState* s, std::uint8_t* row) {
  const int pass = s->pass;
  const std::uint32_t depth = s->rowInfo.pixelDepth, start = kAdam7ColumnStart[pass], step = kAdam7ColumnStep[pass];
  if (depth < 8) {
    std::uint32_t out = 0;
    const std::uint32_t perByte = 8 / depth, mask = (1u << depth) - 1;
    std::uint8_t packed = 0;
    for (std::uint32_t i = start; i < s->width; i += step, ++out) {
      // Pixels sit from the high bits down. At depth 2, pixel 5 lies in byte 1 and is shifted
      // right by 8 - 2 - 1 * 2 = 4.
      const std::uint32_t v = (row[i / perByte] >> (8 - depth - (i % perByte) * depth)) & mask;
      packed |= static_cast<std::uint8_t>(v << (8 - depth - (out % perByte) * depth));
      if (out % perByte == perByte - 1) {
        row[out / perByte] = packed;
        packed = 0;
      }
    }
    // Stores a last byte that is only partly filled; its unused low bits stay zero.
    if (out % perByte) row[out / perByte] = packed;
  } else {
    const std::uint32_t bytes = depth / 8;
    std::uint32_t out = 0;
    for (std::uint32_t i = start; i < s->width; i += step, ++out) {
      if (out != i) std::memmove(row + out * bytes, row + i * bytes, bytes);
    }
  }
  // The filters and deflate take their length from rowInfo, so it must now describe the packed
  // pass rather than the full row.
  s->rowInfo.width = imgAdam7PassWidth(s->width, pass);
  s->rowInfo.rowBytes = imgRowBytesOf(s->rowInfo.width, depth);
}

// Sums the filtered bytes as distances from zero, reading them as signed: 3 counts 3, 255 counts 1
// and 200 counts 56. A small sum suggests a row that compresses well; it is an estimate, as
// nothing is compressed to find out.
std::uint32_t score(const std::uint8_t* row, std::uint32_t n) {
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < n; ++i) sum += row[i] < 128 ? row[i] : 256u - row[i];
  return sum;
}

// The candidate with the smallest score; ties keep the earlier filter in the
// order None, Sub, Up, Average, Paeth.
const std::uint8_t* imgDeflateChooseFilter(ImgDeflateState* s) {
  const std::uint8_t* raw = s->rowBuffer + 1;
  const std::uint8_t* prior = s->previousRow ? s->previousRow + 1 : nullptr;
  // The filters compare with the byte one whole pixel back, and pixels smaller than a byte use a
  // distance of 1: depth 24 gives 3, depth 4 gives (4 + 7) / 8 = 1.
  const std::uint32_t n = s->rowInfo.rowBytes, bpp = (s->rowInfo.pixelDepth + 7u) / 8u;
  const std::uint8_t mask = s->filterMask;
  // With None alone there is nothing to compare, so scoring is skipped. The row can go out as it
  // is because its byte 0 is already 0.
  if (mask == IPI_FILTER_NONE) return s->rowBuffer;
  const std::uint8_t* best = s->rowBuffer;
  // If None is not enabled, the maximum start value lets the first candidate replace rowBuffer,
  // since a real score is at most 128 per byte.
  std::uint32_t bestScore = (mask & IPI_FILTER_NONE) ? score(raw, n) : UINT32_MAX;
  auto consider = [&](std::uint8_t* candidate) {
    const std::uint32_t value = score(candidate + 1, n);
    if (value < bestScore) {
      bestScore = value;
      best = candidate;
    }
  };
  if (mask & IPI_FILTER_SUB) {
    std::uint8_t* out = s->subRow + 1;
    // Differences wrap modulo 256, which the decoder undoes by adding: 5 - 10 is stored as 251.
    // The first pixel has no left neighbour and uses 0.
    for (std::uint32_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(raw[i] - (i >= bpp ? raw[i - bpp] : 0));
    consider(s->subRow);
  }
  if (mask & IPI_FILTER_UP) {
    std::uint8_t* out = s->upRow + 1;
    for (std::uint32_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(raw[i] - prior[i]);
    consider(s->upRow);
  }
  if (mask & IPI_FILTER_AVERAGE) {
    std::uint8_t* out = s->averageRow + 1;
    for (std::uint32_t i = 0; i < n; ++i) {
      // The sum is formed in int, so its ninth bit survives the halving: left 200 and above 100
      // give 150, not the 22 of an 8-bit sum.
      out[i] = static_cast<std::uint8_t>(raw[i] - ((i >= bpp ? raw[i - bpp] : 0) + prior[i]) / 2);
    }
    consider(s->averageRow);
  }
  if (mask & IPI_FILTER_PAETH) {
    std::uint8_t* out = s->paethRow + 1;
    for (std::uint32_t i = 0; i < n; ++i) {
      // a is the byte to the left and c the one above it; both are 0 within the first pixel.
      const int a = i >= bpp ? raw[i - bpp] : 0, c = i >= bpp ? prior[i - bpp] : 0;
      out[i] = static_cast<std::uint8_t>(raw[i] - imgPaethPredictor(a, prior[i], c));
    }
    consider(s->paethRow);
  }
  return best;
}

// Feeds one row, filter byte included, to zlib, emptying the stream buffer each time it fills.
// Compressed bytes may remain in zlib or in the buffer on return; imgDeflateFinishStream brings
// them out.
int imgDeflateWriteFiltered(ImgContext context, ImgAccessor* destination, ImgDeflateState* s, const std::uint8_t* row) {
  z_stream* z = s->zstream;
  z->next_in = const_cast<Bytef*>(row);
  z->avail_in = s->rowInfo.rowBytes + 1;
  while (z->avail_in > 0) {
    if (deflate(z, Z_NO_FLUSH) != Z_OK) return syntax(context);
    if (z->avail_out == 0) {
      if (int code = writeOut(context, destination, s, s->streamBufferSize)) return code;
    }
  }
  // The unfiltered row becomes the row above for the next call, whichever candidate was written.
  // The swap has to wait until deflate has taken all input, as row may point into rowBuffer.
  if (s->previousRow) std::swap(s->rowBuffer, s->previousRow);
  return IPI_NO_ERROR;
}

// Ends the current zlib stream. Z_FINISH is repeated while zlib still has output, with a full
// buffer written out between calls, and the last write covers only the filled part.
int imgDeflateFinishStream(ImgContext context, ImgAccessor* destination, ImgDeflateState* s) {
  z_stream* z = s->zstream;
  for (;;) {
    const int result = deflate(z, Z_FINISH);
    if (result != Z_OK && result != Z_STREAM_END) return syntax(context);
    if (z->avail_out == 0 && result != Z_STREAM_END) {
      if (int code = writeOut(context, destination, s, s->streamBufferSize)) return code;
      continue;
    }
    if (result == Z_STREAM_END) {
      if (int code = writeOut(context, destination, s, s->streamBufferSize - z->avail_out)) return code;
      // Keeps the compression settings and readies zlib for a new stream, so the next plane needs
      // no new deflateInit2.
      deflateReset(z);
      return IPI_NO_ERROR;
    }
  }
}

// Counts a row as done, whether written or skipped, and at the end of a pass moves to the next.
// After the last pass it finishes the stream and rewinds the counters for another plane.
int imgDeflateFinishRow(ImgContext context, ImgAccessor* destination, ImgDeflateState* s) {
  if (++s->rowNumber < s->rowsInPass) return IPI_NO_ERROR;
  if (s->interlaced) {
    s->rowNumber = 0;
    if (s->transformations & IPI_DEFLATE_INTERLACE) {
      ++s->pass;
    } else {
      // Passes without pixels get no rows from the caller, so they are stepped over here. A 1 by 1
      // image has pixels in pass 0 only, and the loop runs on to pass 7, which ends the stream.
      do {
        if (++s->pass >= 7) break;
        s->passWidthOut = imgAdam7PassWidth(s->width, s->pass);
        s->rowsInPass = imgAdam7PassRows(s->height, s->pass);
      } while (s->passWidthOut == 0 || s->rowsInPass == 0);
    }
    if (s->pass < 7) {
      // Each pass is filtered as an image of its own, so its first row must see zeros above it,
      // not the last row of the previous pass.
      if (s->previousRow) std::memset(s->previousRow, 0, imgRowBytesOf(s->width, s->pixelDepth) + 1);
      return IPI_NO_ERROR;
    }
  }
  if (int code = imgDeflateFinishStream(context, destination, s)) return code;
  // The next plane starts a stream of its own.
  s->pass = 0;
  s->rowNumber = 0;
  s->rowsInPass =
      s->interlaced && !(s->transformations & IPI_DEFLATE_INTERLACE) ? imgAdam7PassRows(s->height, 0) : s->height;
  s->passWidthOut =
      s->interlaced && !(s->transformations & IPI_DEFLATE_INTERLACE) ? imgAdam7PassWidth(s->width, 0) : s->width;
  if (s->previousRow) std::memset(s->previousRow, 0, imgRowBytesOf(s->width, s->pixelDepth) + 1);
  return IPI_NO_ERROR;
}

int imgDeflateWriteRow(ImgContext context, ImgAccessor* destination, ImgDeflateState* s, const std::uint8_t* row) {
  if (!(s->decoderFlags & IPI_DEFLATE_ROWS_MADE)) {
    if (int code = imgDeflateStartRows(context, s)) return code;
  }
  const bool passes = s->interlaced && (s->transformations & IPI_DEFLATE_INTERLACE);
  // A row outside the pass must still be counted, or the pass would never end. With height 3, pass
  // 6 holds only row 1, and it is the skipped row 2 that closes the stream.
  if (passes && !imgAdam7RowInPass(s, s->pass, s->rowNumber)) return imgDeflateFinishRow(context, destination, s);
  const std::uint8_t depth = static_cast<std::uint8_t>(s->userBitDepth * s->userChannels);
  s->rowInfo = {
      s->passWidthOut, imgRowBytesOf(s->passWidthOut, depth), s->colourType, s->userBitDepth, s->userChannels, depth};
  // The copy leaves the caller's row untouched by the packing and starts after the filter byte.
  std::memcpy(s->rowBuffer + 1, row, s->rowInfo.rowBytes);
  // Pass 6 holds every column of its rows, so it needs no packing.
  if (passes && s->pass < 6) {
    imgPackInterlacePass(s, s->rowBuffer + 1);
    if (s->rowInfo.width == 0) return imgDeflateFinishRow(context, destination, s);
  }
  if (int code = imgDeflateWriteFiltered(context, destination, s, imgDeflateChooseFilter(s))) return code;
  return imgDeflateFinishRow(context, destination, s);
}

// ---- packing ---------------------------------------------------------------------------

struct Packing {
  ImgContext context;
  ImgAccessor* source;
  ImgAccessor* destination;
  ImgDeflateState* state;
  std::int64_t n;  // the clipped row length
  std::int64_t bandStep;
  int bands;  // source planes interleaved into a row
};

enum class PackCase { Bits, Nibbles, Bytes, Interleaved };

// Chooses the copy loop for packRow. No conversion is done: the data types must match, and type,
// depth and band count must fit one of the four cases.
int packCase(const Packing& p, PackCase* c) {
  const ImgDataType from = p.source->dataType, to = p.destination->dataType;
  const int depth = p.state->bitDepth;
  if (from != to) return imgFail(p.context, IPI_MISMATCH_DATA_TYPE);
  if (from == IPI_BOOLEAN && depth == 1 && p.bands == 1) {
    *c = PackCase::Bits;
  } else if (from == IPI_NONNEGATIVE && depth == 4 && p.bands == 1) {
    *c = PackCase::Nibbles;
  } else if (from == IPI_NONNEGATIVE && depth == 8 && p.bands == 1) {
    *c = PackCase::Bytes;
  } else if (from == IPI_NONNEGATIVE && depth == 8 && (p.bands == 3 || p.bands == 4)) {
    *c = PackCase::Interleaved;
  } else {
    return imgFail(p.context, IPI_MISMATCH_DATA_TYPE);
  }
  return IPI_NO_ERROR;
}

// One source row (at element offset line) in the stream's layout.
bool packRow(const Packing& p, PackCase c, std::int64_t line, std::uint8_t* row, std::size_t rowBytes) {
  // Clearing is needed because bits and nibbles are merged with OR, and because a source narrower
  // than the destination leaves the end of the row unwritten.
  std::memset(row, 0, rowBytes);
  ImgStorage* view = p.source->dataView;
  const std::int64_t n = p.n;
  for (int band = 0; band < p.bands; ++band) {
    const std::int64_t offset = line + band * p.bandStep;
    const std::uint8_t* in = imgLineForRead(p.context, view, offset);
    if (!in) return false;
    switch (c) {
      case PackCase::Bits: {
        // Boolean rows follow each other without padding, so a row may begin inside a byte: at
        // width 10, row 1 starts at bit 2 of its first byte.
        const std::int64_t start = offset % 8;
        std::int64_t i = 0;
        // Whole bytes can be copied only when the row starts on a byte and both bit orders agree.
        // For n = 10 one byte is copied and the last two bits go through the loop below, where the
        // two mask tables translate the order.
        if (start == 0 && p.source->bitOrder == p.destination->bitOrder) {
          std::memcpy(row, in, static_cast<std::size_t>(n / 8));
          i = n / 8 * 8;
        }
        for (; i < n; ++i) {
          if (in[(start + i) / 8] & p.source->setMasks[(start + i) % 8]) row[i / 8] |= p.destination->setMasks[i % 8];
        }
        break;
      }
      case PackCase::Nibbles:
        // The even pixel takes the high half: 0x0A followed by 0x05 gives 0xA5. Bits above the low
        // four are dropped.
        for (std::int64_t i = 0; i < n; ++i) row[i / 2] |= static_cast<std::uint8_t>((in[i] & 0x0F) << (i % 2 ? 0 : 4));
        break;
      case PackCase::Bytes:
        std::memcpy(row, in, static_cast<std::size_t>(n));
        break;
      case PackCase::Interleaved:
        // Source bands are separate planes, while the row wants them pixel by pixel: with 3 bands,
        // pixel 2 of band 1 lands at 2 * 3 + 1 = 7.
        for (std::int64_t i = 0; i < n; ++i) row[i * p.bands + band] = in[i];
        break;
    }
  }
  return true;
}

void freeRow(ImgContext context, std::uint8_t** row) {
  imgFree(context, *row);
  *row = nullptr;
}

}  // namespace

// Tells whether a full-image row belongs to an Adam7 pass. The width tests drop passes whose first
// column lies outside the image: passes 1, 3 and 5 start at columns 4, 2 and 1.
bool imgAdam7RowInPass(const ImgDeflateState* s, int pass, std::uint32_t rowNumber) {
  switch (pass) {
    case 0:
      return rowNumber % 8 == 0;
    case 1:
      return rowNumber % 8 == 0 && s->width >= 5;
    case 2:
      return rowNumber % 8 == 4;
    case 3:
      return rowNumber % 4 == 0 && s->width >= 3;
    case 4:
      return rowNumber % 4 == 2;
    case 5:
      return rowNumber % 2 == 0 && s->width >= 2;
    default:
      return rowNumber % 2 == 1;
  }
}

// Reads the destination's attributes, checks them and opens zlib. Failure may leave the state half
// built; imgDeflateRelease copes through zstreamOpen. Fields not set here, such as pass and
// decoderFlags, are read later, so the state must arrive zeroed.
int imgDeflateSetup(ImgContext context, ImgObject destination, ImgDeflateState* s) {
  const std::intptr_t bands = imgAttributeOf(context, destination, "bDimension");
  if (bands != 1 && bands != 3) return imgFail(context, IPI_NON_PERMISSIBLE_OPTION);
  std::intptr_t level = 0, filter = 0;
  const ImgAttr get[] = {{"compressionLevel", reinterpret_cast<std::intptr_t>(&level)},
                         {"filter", reinterpret_cast<std::intptr_t>(&filter)}};
  if (int code = Ipi005(context, destination, get, 2)) return code;
  s->channels = s->userChannels = static_cast<std::uint8_t>(bands);
  s->bitDepth = s->userBitDepth = static_cast<std::uint8_t>(imgAttributeOf(context, destination, "dataPrecision"));
  s->width = s->passWidthOut = static_cast<std::uint32_t>(imgAttributeOf(context, destination, "xDimension"));
  s->height = static_cast<std::uint32_t>(imgAttributeOf(context, destination, "yDimension"));
  s->pixelDepth = static_cast<std::uint8_t>(s->channels * s->bitDepth);
  s->rowBytes = imgRowBytesOf(s->width, s->pixelDepth);
  s->rawStream = IPI_DEFLATE_RAW_STREAM;
  s->zstream = static_cast<z_stream*>(imgAlloc(context, sizeof(z_stream)));
  if (!s->zstream) return Ipi003b(context);
  if (filter == kFilterNone) {
    s->filterMask = IPI_FILTER_NONE;
  } else if (filter == kFilterAll) {
    s->filterMask = IPI_FILTER_ALL;
  } else {
    return imgFail(context, IPI_NON_PERMISSIBLE_OPTION);
  }
  // Filtered rows are mostly small differences, which is the kind of data Z_FILTERED is meant for.
  s->zStrategy = s->filterMask != IPI_FILTER_NONE ? kFilteredStrategy : kDefaultStrategy;
  if (level < 1 || level > 9) return imgFail(context, IPI_NON_PERMISSIBLE_OPTION);
  s->zLevel = static_cast<std::int32_t>(level);
  s->zMemLevel = 8;
  // 15 selects a 32 KB window and, being positive, the zlib header and checksum around the data.
  s->zWindowBits = 15;
  s->zMethod = Z_DEFLATED;
  if (deflateInit2(s->zstream, s->zLevel, s->zMethod, s->zWindowBits, s->zMemLevel, s->zStrategy) != Z_OK) {
    return imgFail(context, IPI_SYSTEM_ERROR);
  }
  // Set only after deflateInit2 succeeds, so that release never ends a stream that was not opened.
  s->zstreamOpen = true;
  s->streamBufferSize = IPI_DEFLATE_BUFFER_BYTES;
  s->streamBuffer = static_cast<std::uint8_t*>(imgAlloc(context, s->streamBufferSize));
  if (!s->streamBuffer) return Ipi003b(context);
  s->zstream->next_out = s->streamBuffer;
  s->zstream->avail_out = s->streamBufferSize;
  return IPI_NO_ERROR;
}

// Walks the planes of the source, clipped to the smaller of both extents, and sends each row
// through packRow and imgDeflateWriteRow. The first error stops all the loops, and the row buffer
// is then freed in one place.
int imgDeflateWrite(ImgContext context, ImgObject, ImgObject, ImgAccessor* source, ImgAccessor* destination,
                    ImgDeflateState* s) {
  Packing p{context, source, destination, s, 0, 0, s->channels};
  p.n = std::min<std::int64_t>(source->xDimension, destination->xDimension);
  const std::int64_t ys = std::min(source->yDimension, destination->yDimension),
                     zs = std::min(source->zDimension, destination->zDimension),
                     ts = std::min(source->tDimension, destination->tDimension);
  // With several channels the bands are interleaved inside packRow, so the outer loop runs once.
  const std::int64_t bs = s->channels == 1 ? std::min(source->bDimension, destination->bDimension) : 1;
  // Steps count source elements, not bytes, and follow the source's own size even when clipped.
  // For 4 by 3 with z 2 and t 1, zStep is 12 and bandStep 24, so b 1, z 1, y 2 starts at 24 + 12 +
  // 8 = 44. The cast keeps the product in 64 bits.
  const std::int64_t zStep = static_cast<std::int64_t>(source->xDimension) * source->yDimension;
  const std::int64_t tStep = zStep * source->zDimension;
  p.bandStep = tStep * source->tDimension;
  if (s->channels > 1 && source->bDimension < s->channels) return imgFail(context, IPI_MISMATCH_DATA_TYPE);
  PackCase c{};
  if (int code = packCase(p, &c)) return code;
  const auto rowBytes = static_cast<std::size_t>(
      imgRowBytesOf(static_cast<std::uint64_t>(destination->xDimension) * s->channels, s->bitDepth));
  auto* row = static_cast<std::uint8_t*>(imgAlloc(context, rowBytes));
  if (!row) return Ipi003b(context);
  // Adam7 needs the whole plane once per pass, so the same rows are packed again seven times and
  // imgDeflateWriteRow picks those that belong.
  const int passes = s->interlaced && (s->transformations & IPI_DEFLATE_INTERLACE) ? 7 : 1;
  int code = IPI_NO_ERROR;
  for (std::int64_t b = 0; b < bs && code == IPI_NO_ERROR; ++b) {
    for (std::int64_t t = 0; t < ts && code == IPI_NO_ERROR; ++t) {
      for (std::int64_t z = 0; z < zs && code == IPI_NO_ERROR; ++z) {
        for (int pass = 0; pass < passes && code == IPI_NO_ERROR; ++pass) {
          for (std::int64_t y = 0; y < ys && code == IPI_NO_ERROR; ++y) {
            const std::int64_t line = b * p.bandStep + t * tStep + z * zStep + y * source->xDimension;
            code = packRow(p, c, line, row, rowBytes) ? imgDeflateWriteRow(context, destination, s, row)
                                                      : Ipi003b(context);
          }
        }
      }
    }
  }
  freeRow(context, &row);
  return code;
}

int imgDeflatePutIdat(ImgContext context, ImgAccessor* destination, ImgDeflateState* s, std::uint32_t count) {
  if (int code = imgPngPutChunk(context, destination, s, "IDAT", s->streamBuffer, count)) return code;
  s->streamFlags |= IPI_DEFLATE_IDAT_WRITTEN;
  return IPI_NO_ERROR;
}

// Frees the state and all it owns, also after a partial setup. inflating must match how the stream
// was opened. The zlib end call comes first because it still needs the z_stream block freed below.
void imgDeflateRelease(ImgContext context, ImgDeflateState* s, bool inflating) {
  if (!s) return;
  if (s->zstreamOpen) inflating ? inflateEnd(s->zstream) : deflateEnd(s->zstream);
  for (std::uint8_t* block : {s->streamBuffer, s->rowBuffer, s->previousRow, s->subRow, s->upRow, s->averageRow,
                              s->paethRow, reinterpret_cast<std::uint8_t*>(s->zstream)}) {
    imgFree(context, block);
  }
  imgFree(context, s);
}

int imgDeflateCompress(ImgContext context, ImgObject source, ImgObject destination) {
  ImgAccessor* reader = imgOpenAccessor(context, source, "r", 1, nullptr, 0);
  // The coded bytes are exactly what is written: a view without lines pads nothing.
  ImgAccessor* writer = reader ? imgOpenAccessor(context, destination, "w", 0, nullptr, 0) : nullptr;
  auto* state = writer ? static_cast<ImgDeflateState*>(imgAlloc(context, sizeof(ImgDeflateState))) : nullptr;
  // From here each step runs only if the one before succeeded, while the cleanup at the end runs
  // in every case.
  int code = state ? IPI_NO_ERROR : Ipi003b(context);
  if (code == IPI_NO_ERROR) code = imgDeflateSetup(context, destination, state);
  if (code == IPI_NO_ERROR) code = imgDeflateWrite(context, source, destination, reader, writer, state);
  // offset is the total length of all streams written, and must be read before the state is
  // released.
  if (code == IPI_NO_ERROR) code = Ipi006a(context, destination, "size", static_cast<std::intptr_t>(state->offset));
  imgDeflateRelease(context, state, false);
  imgCloseAccessor(context, writer);
  imgCloseAccessor(context, reader);
  return code;
}
