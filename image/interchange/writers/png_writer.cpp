// The PNG writer (format 259): the signature and the chunks written here,
// the rows filtered and deflated by the deflate row writer, which puts its
// output into IDAT chunks through the chunk routines of this file.
#include <algorithm>
#include <cstring>

#include "codecs/deflate.h"
#include "readers/png.h"
#include "writers/writers.h"

namespace {

// Writes a PNG file as a strict sequence of chunks, with the deflate state as the shared cursor:
// its offset is the next file position and its chunkCrc the checksum of the chunk being written.
// imgWritePng owns the accessors, the state and the checksum record; writePng orders the chunks
// and hands the pixel rows to imgDeflateWrite. The colour type is settled while the header is
// made, and the palette, transparency and deflate settings all follow from it. Every chunk must be
// started, filled with exactly the announced number of bytes and ended before the next begins.
constexpr std::uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// The array's terminating zero is written too: it is the separator tEXt requires between keyword
// and text, so sizeof gives 10 bytes for 9 letters.
constexpr char kCopyrightKeyword[] = "Copyright";

// "colourType" of the PNG group.
constexpr std::int32_t kGrey = 265, kRgb = 266, kPalette = 157, kGreyAlpha = 267, kRgbAlpha = 268;

// What the steps of one write share. The pointers are borrowed from imgWritePng, which releases
// what it allocated or opened after writePng returns.
struct PngWrite {
  ImgContext context;
  ImgObjectRecord* source;
  ImgObjectRecord* destination;
  ImgAccessor* reader;
  ImgAccessor* writer;
  ImgDeflateState* state;
  // Stays all zero unless the destination has PNG format information; a zero colourType then makes
  // colourTypeOf derive the type from the image.
  ImgPngInfo group;
  // The IHDR number (0, 2, 3, 4 or 6), not the group's constant; valid once colourTypeOf has run.
  int colourType;
  int channels;
  // Set by putPalette and 0 until then; putTransparency uses it as the upper limit for its alpha
  // entries.
  std::uint32_t paletteEntries;
};

// An explicit choice in the group wins and is mapped straight to the PNG number. Zero means no
// choice and falls through to the derivation below; other values are refused.
int colourTypeOf(PngWrite* p, int* type) {
  switch (p->group.colourType) {
    case kGrey:
      *type = 0;
      return IPI_NO_ERROR;
    case kRgb:
      *type = 2;
      return IPI_NO_ERROR;
    case kPalette:
      *type = 3;
      return IPI_NO_ERROR;
    case kGreyAlpha:
      *type = 4;
      return IPI_NO_ERROR;
    case kRgbAlpha:
      *type = 6;
      return IPI_NO_ERROR;
    case 0:
      break;
    default:
      return imgFail(p->context, IPI_NON_PERMISSIBLE_OPTION);
  }
  const ImgObjectRecord* lut =
      imgFindObject(p->context, reinterpret_cast<ImgObject>(static_cast<std::uintptr_t>(p->source->attributes.lut)));
  // Without an explicit choice the band count decides. A single band is ambiguous, so a source
  // table with at least one entry makes it a palette image and otherwise it is grey.
  switch (p->destination->attributes.bDimension) {
    case 1:
      *type = lut && lut->attributes.xDimension > 0 ? 3 : 0;
      break;
    case 2:
      *type = 4;
      break;
    case 3:
      *type = 2;
      break;
    case 4:
      *type = 6;
      break;
    default:
      *type = 0;
      break;
  }
  return IPI_NO_ERROR;
}

// The depths PNG permits for each colour type. Palette indices stop at 8 bits, and types 2, 4 and
// 6 have no depth below 8.
bool depthAllowed(int type, std::int32_t depth) {
  switch (type) {
    case 0:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    default:
      return depth == 8 || depth == 16;
  }
}

// Samples per pixel: 3 for RGB, 2 for grey with alpha, 4 for RGB with alpha. Grey has one, and so
// does a palette image, whose only sample is the index.
int channelsOf(int type) { return type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1; }

// The state the deflate row writer codes with: the IHDR geometry, the
// filter set (None alone for palettes and depths below 8), zlib's default
// level, and IDAT chunks as its output.
int setUpDeflate(PngWrite* p, std::int32_t depth) {
  ImgDeflateState* s = p->state;
  const ImgAttributes& d = p->destination->attributes;
  s->channels = s->userChannels = static_cast<std::uint8_t>(p->channels);
  s->bitDepth = s->userBitDepth = static_cast<std::uint8_t>(depth);
  s->colourType = static_cast<std::uint8_t>(p->colourType);
  s->width = s->passWidthOut = static_cast<std::uint32_t>(d.xDimension);
  s->height = static_cast<std::uint32_t>(d.yDimension);
  // At most 4 channels of 16 bits, that is 64, so the value fits its byte. It has to be set before
  // rowBytes, which is computed from it.
  s->pixelDepth = static_cast<std::uint8_t>(p->channels * depth);
  s->rowBytes = imgRowBytesOf(s->width, s->pixelDepth);
  s->interlaced = static_cast<std::uint8_t>(p->group.interlacedImage);
  if (s->interlaced) s->transformations |= IPI_DEFLATE_INTERLACE;
  s->rawStream = 0;
  // Filters predict bytes from neighbouring pixels, which rarely helps with palette indices or
  // with several pixels packed into a byte.
  s->filterMask = p->colourType == 3 || depth < 8 ? IPI_FILTER_NONE : IPI_FILTER_ALL;
  s->zLevel = Z_DEFAULT_COMPRESSION;
  s->zMethod = Z_DEFLATED;
  s->zWindowBits = 15;
  s->zMemLevel = 8;
  // Z_FILTERED suits the small, scattered values that filtering leaves. An 8-bit grey image gets
  // all filters and this strategy, a 1-bit one gets no filter and zlib's default.
  s->zStrategy = s->filterMask == IPI_FILTER_ALL ? Z_FILTERED : Z_DEFAULT_STRATEGY;
  s->zstream = static_cast<z_stream*>(imgAlloc(p->context, sizeof(z_stream)));
  if (!s->zstream) return Ipi003b(p->context);
  if (deflateInit2(s->zstream, s->zLevel, s->zMethod, s->zWindowBits, s->zMemLevel, s->zStrategy) != Z_OK) {
    return imgFail(p->context, IPI_SYSTEM_ERROR);
  }
  // Set only after deflateInit2 has succeeded, so the flag tells an initialised stream from one
  // that is merely allocated.
  s->zstreamOpen = true;
  s->streamBufferSize = IPI_DEFLATE_BUFFER_BYTES;
  s->streamBuffer = static_cast<std::uint8_t*>(imgAlloc(p->context, s->streamBufferSize));
  // Nothing is freed here on failure: the stream and its buffer hang on the state, which
  // imgWritePng passes to imgDeflateRelease on success and failure alike.
  return s->streamBuffer ? IPI_NO_ERROR : Ipi003b(p->context);
}

// Resolves the colour type first, because the depth check, the channel count, the IHDR bytes and
// the deflate setup all depend on it. All checks come before the chunk is written.
int putHeader(PngWrite* p) {
  const ImgAttributes& d = p->destination->attributes;
  if (int code = colourTypeOf(p, &p->colourType)) return code;
  if (!depthAllowed(p->colourType, d.dataPrecision)) return imgFail(p->context, IPI_NON_PERMISSIBLE_OPTION);
  // PNG defines just two interlace methods, 0 for none and 1 for Adam7, and the value goes into
  // IHDR as it is.
  if (p->group.interlacedImage != 0 && p->group.interlacedImage != 1) {
    return imgFail(p->context, IPI_NON_PERMISSIBLE_OPTION);
  }
  p->channels = channelsOf(p->colourType);
  // Bytes 10 and 11, the compression and filter methods, keep their zeros; PNG defines no other
  // value for this compression and filtering.
  std::uint8_t ihdr[13] = {};
  imgStoreU32Be(ihdr, static_cast<std::uint32_t>(d.xDimension));
  imgStoreU32Be(ihdr + 4, static_cast<std::uint32_t>(d.yDimension));
  ihdr[8] = static_cast<std::uint8_t>(d.dataPrecision);
  ihdr[9] = static_cast<std::uint8_t>(p->colourType);
  ihdr[12] = static_cast<std::uint8_t>(p->group.interlacedImage);
  if (int code = imgPngPutChunk(p->context, p->writer, p->state, "IHDR", ihdr, sizeof ihdr)) return code;
  return setUpDeflate(p, d.dataPrecision);
}

// The palette from the source's table. A table longer than the depth can
// index gives its first 2^depth entries: PNG readers refuse a longer PLTE.
int putPalette(PngWrite* p) {
  ImgObjectRecord* lut = imgPaletteTableOf(p->context, p->source, IPI_NONNEGATIVE);
  // The group can ask for a palette even when the source has no table, so a missing one is an
  // error here. The limit of 256 also matches the size of the arrays below.
  if (!lut || lut->attributes.xDimension > 256) return imgFail(p->context, IPI_NON_PERMISSIBLE_OPTION);
  // With depth 4, a table of 20 entries gives 16; with depth 8, the same table gives all 20.
  const std::int64_t count =
      std::min<std::int64_t>(lut->attributes.xDimension, std::int64_t{1} << p->destination->attributes.dataPrecision);
  std::uint16_t bands[3 * 256];
  if (int code = imgReadPaletteBands(p->context, lut, count, bands)) return code;
  std::uint8_t plte[3 * 256];
  for (std::int64_t i = 0; i < count; ++i) {
    // Turns separate bands into RGB triples. With count 16, the blue of entry 2 moves from
    // bands[34] to plte[8].
    for (int c = 0; c < 3; ++c) plte[3 * i + c] = static_cast<std::uint8_t>(bands[c * count + i]);
  }
  p->paletteEntries = static_cast<std::uint32_t>(count);
  return imgPngPutChunk(p->context, p->writer, p->state, "PLTE", plte, static_cast<std::uint32_t>(3 * count));
}

// Writes the chunk in pieces so that keyword and text need no joint buffer. The length goes out
// ahead of the data and must equal what the two data calls add up to: a text of 5 characters gives
// 10 + 5 = 15. The text's own terminating zero is left out, as PNG wants.
int putCopyright(PngWrite* p) {
  const std::size_t length = std::strlen(p->group.copyright);
  if (int code = imgPngStartChunk(p->context, p->writer, p->state, "tEXt",
                                  static_cast<std::uint32_t>(sizeof kCopyrightKeyword + length))) {
    return code;
  }
  if (int code = imgPngPutChunkData(p->context, p->writer, p->state,
                                    reinterpret_cast<const std::uint8_t*>(kCopyrightKeyword), sizeof kCopyrightKeyword)) {
    return code;
  }
  if (int code = imgPngPutChunkData(p->context, p->writer, p->state,
                                    reinterpret_cast<const std::uint8_t*>(p->group.copyright),
                                    static_cast<std::uint32_t>(length))) {
    return code;
  }
  return imgPngEndChunk(p->context, p->writer, p->state);
}

// The layout of tRNS depends on the colour type: alpha bytes for palette entries, or one 16-bit
// sample per channel naming the transparent colour. For palettes it relies on putPalette having
// run.
int putTransparency(PngWrite* p) {
  const ImgPngInfo& g = p->group;
  std::uint8_t data[6];
  switch (p->colourType) {
    case 3:
      // There must be at least one alpha byte and no more than PLTE has entries. Fewer is fine,
      // since PNG treats the remaining entries as opaque.
      if (g.transparencyEntry <= 0 || static_cast<std::uint32_t>(g.transparencyEntry) > p->paletteEntries ||
          !g.transparencyPaletteIndex) {
        return imgFail(p->context, IPI_NON_PERMISSIBLE_OPTION);
      }
      return imgPngPutChunk(p->context, p->writer, p->state, "tRNS", g.transparencyPaletteIndex,
                            static_cast<std::uint32_t>(g.transparencyEntry));
    case 0:
      imgStoreU16Be(data, static_cast<std::uint32_t>(g.transparencyGray));
      return imgPngPutChunk(p->context, p->writer, p->state, "tRNS", data, 2);
    case 2:
      imgStoreU16Be(data, static_cast<std::uint32_t>(g.transparencyRed));
      imgStoreU16Be(data + 2, static_cast<std::uint32_t>(g.transparencyGreen));
      imgStoreU16Be(data + 4, static_cast<std::uint32_t>(g.transparencyBlue));
      return imgPngPutChunk(p->context, p->writer, p->state, "tRNS", data, 6);
    // Types 4 and 6 carry an alpha channel already, and PNG forbids tRNS beside it.
    default:
      return imgFail(p->context, IPI_NON_PERMISSIBLE_OPTION);
  }
}

int writePng(PngWrite* p) {
  // The png member is read only when the format says the information is PNG's.
  if (p->destination->attributes.fileFormat == IPI_FILE_PNG && p->destination->formatInfo) {
    p->group = p->destination->formatInfo->png;
  }
  if (int code = imgWriteAt(p->context, p->writer, 0, kSignature, sizeof kSignature)) return code;
  // The signature was written at an explicit position, so the cursor is moved past it by hand;
  // from here the chunk routines advance it.
  p->state->offset = sizeof kSignature;
  if (int code = putHeader(p)) return code;
  // PNG requires PLTE before tRNS and both before the first IDAT, so these steps cannot be swapped
  // or moved behind the row writer.
  if (p->colourType == 3) {
    if (int code = putPalette(p)) return code;
  }
  if (p->group.copyright && *p->group.copyright) {
    if (int code = putCopyright(p)) return code;
  }
  if (p->group.transparency) {
    if (int code = putTransparency(p)) return code;
  }
  if (int code = imgDeflateWrite(p->context, imgHandleOf(p->source), imgHandleOf(p->destination), p->reader,
                                 p->writer, p->state)) {
    return code;
  }
  return imgPngPutChunk(p->context, p->writer, p->state, "IEND", nullptr, 0);
}

}  // namespace

// Opens a chunk with its length and type. The length is fixed here and not corrected later, so a
// caller must know its data size beforehand. The checksum restarts with the type bytes, since
// PNG's CRC covers type and data but not the length.
int imgPngStartChunk(ImgContext context, ImgAccessor* destination, ImgDeflateState* state, const char* type,
                     std::uint32_t length) {
  std::uint8_t head[8];
  imgStoreU32Be(head, length);
  std::memcpy(head + 4, type, 4);
  if (int code = imgWriteAt(context, destination, state->offset, head, 8)) return code;
  state->offset += 8;
  imgCrcReset(state->chunkCrc);
  return imgCrcUpdate(context, state->chunkCrc, head + 4, 4);
}

int imgPngPutChunkData(ImgContext context, ImgAccessor* destination, ImgDeflateState* state,
                       const std::uint8_t* data, std::uint32_t length) {
  // An empty piece returns before data is touched, which lets IEND pass a null pointer.
  if (length == 0) return IPI_NO_ERROR;
  if (int code = imgWriteAt(context, destination, state->offset, data, length)) return code;
  state->offset += length;
  return imgCrcUpdate(context, state->chunkCrc, data, length);
}

int imgPngEndChunk(ImgContext context, ImgAccessor* destination, ImgDeflateState* state) {
  // The running CRC is kept uninverted; PNG stores its complement. The value itself is written
  // without entering the checksum.
  return imgPutU32Be(context, destination, state, ~state->chunkCrc->crc);
}

int imgPngPutChunk(ImgContext context, ImgAccessor* destination, ImgDeflateState* state, const char* type,
                   const std::uint8_t* data, std::uint32_t length) {
  if (int code = imgPngStartChunk(context, destination, state, type, length)) return code;
  if (int code = imgPngPutChunkData(context, destination, state, data, length)) return code;
  return imgPngEndChunk(context, destination, state);
}

// Writes at the cursor and advances it only on success, leaving the chunk checksum alone.
int imgPutU32Be(ImgContext context, ImgAccessor* destination, ImgDeflateState* state, std::uint32_t value) {
  std::uint8_t bytes[4];
  imgStoreU32Be(bytes, value);
  if (int code = imgWriteAt(context, destination, state->offset, bytes, 4)) return code;
  state->offset += 4;
  return IPI_NO_ERROR;
}

int imgWritePng(ImgContext context, ImgObject source, ImgObject destination) {
  ImgObjectRecord* s = imgCheckObject(context, source);
  ImgObjectRecord* d = s ? imgCheckObject(context, destination) : nullptr;
  if (!d) return Ipi003b(context);
  // The rows' bits go into the file most significant bit first.
  if (int code = Ipi006a(context, destination, "bitOrder", IPI_MSB_FIRST)) return code;
  ImgAccessor* reader = imgOpenAccessor(context, source, "r", 1, nullptr, 0);
  ImgAccessor* writer = reader ? imgOpenAccessor(context, destination, "w", 0, nullptr, 0) : nullptr;
  auto* state = writer ? static_cast<ImgDeflateState*>(imgAlloc(context, sizeof(ImgDeflateState))) : nullptr;
  auto* crc = state ? static_cast<PngReadState*>(imgAlloc(context, sizeof(PngReadState))) : nullptr;
  int code = crc ? IPI_NO_ERROR : Ipi003b(context);
  if (code == IPI_NO_ERROR) {
    // The chunk routines reach the checksum through this pointer, so it must be set before
    // writePng writes its first chunk.
    state->chunkCrc = crc;
    PngWrite p{context, s, d, reader, writer, state, {}, 0, 1, 0};
    code = writePng(&p);
  }
  imgFree(context, crc);
  // The state is released while both accessors are still open, and the calls run on the failure
  // paths too, with null for whatever was not obtained.
  imgDeflateRelease(context, state, false);
  imgCloseAccessor(context, writer);
  imgCloseAccessor(context, reader);
  return code;
}
