// Deflate row coding (compression 264): one zlib stream whose content is
// the image's rows in the PNG row layout (a filter-type byte, then the
// row's pixels filtered), the rows of an interlaced image in Adam7 pass
// order. The state record, the Adam7 tables and the row helpers are shared
// by the writer, the decoder and the PNG coders.
#pragma once

#include <zlib.h>

#include <cstdint>

#include "interchange.h"

// decoderFlags
inline constexpr std::uint32_t IPI_DEFLATE_ROWS_MADE = 0x80;
inline constexpr std::uint32_t IPI_DEFLATE_STREAM_ENDED = 0x40;
// streamFlags
inline constexpr std::uint32_t IPI_DEFLATE_AFTER_IMAGE = 8;
inline constexpr std::uint32_t IPI_DEFLATE_IDAT_WRITTEN = 4;
// transformations: the coder itself handles the Adam7 passes
inline constexpr std::uint32_t IPI_DEFLATE_INTERLACE = 2;
// rawStream: the zlib stream goes straight into the destination's data
inline constexpr std::uint8_t IPI_DEFLATE_RAW_STREAM = 255;
inline constexpr std::uint32_t IPI_DEFLATE_BUFFER_BYTES = 8192;
// filterMask bits
inline constexpr std::uint8_t IPI_FILTER_NONE = 0x08, IPI_FILTER_SUB = 0x10, IPI_FILTER_UP = 0x20,
                              IPI_FILTER_AVERAGE = 0x40, IPI_FILTER_PAETH = 0x80, IPI_FILTER_ALL = 0xF8;

struct PngReadState;

struct ImgDeflateRowInfo {
  std::uint32_t width;
  std::uint32_t rowBytes;
  std::uint8_t colourType;
  std::uint8_t bitDepth;
  std::uint8_t channels;
  std::uint8_t pixelDepth;
};

// One coding run. Allocated zero-filled with imgAlloc; the buffers and the
// zlib stream it points to are its own and are released with it.
struct ImgDeflateState {
  std::uint32_t decoderFlags;
  std::int64_t offset;  // next byte to read or write in the compressed data
  std::uint32_t streamFlags;
  std::uint32_t transformations;
  std::uint8_t* streamBuffer;
  std::uint32_t streamBufferSize;
  std::uint32_t passWidth;
  std::int32_t passRowBytes;  // with the filter byte
  std::uint32_t rowNumber;
  z_stream* zstream;
  bool zstreamOpen;  // deflateInit2 or inflateInit succeeded
  std::int32_t zLevel, zMethod, zWindowBits, zMemLevel, zStrategy;
  std::uint8_t* rowBuffer;    // filter byte, then the row
  std::uint8_t* previousRow;  // the previous row of the same pass
  std::uint8_t* subRow;
  std::uint8_t* upRow;
  std::uint8_t* averageRow;
  std::uint8_t* paethRow;
  ImgDeflateRowInfo rowInfo;
  std::uint32_t rowsInPass;
  std::int64_t bytesRemaining;
  std::uint32_t width, height;
  std::uint32_t passWidthOut;
  std::uint32_t rowBytes;
  std::uint8_t bitDepth;
  std::uint8_t colourType;
  std::uint8_t rawStream;
  std::uint8_t interlaced;
  std::uint8_t lastPass;
  std::uint8_t progressive;
  std::uint8_t filterMask;
  std::uint8_t channels;
  std::uint8_t pixelDepth;
  std::uint8_t pass;
  std::uint8_t userBitDepth, userChannels;
  bool lastPlane;  // decoder: the stream must end with the data after this plane
  PngReadState* chunkCrc;  // PNG writer: the running CRC of the chunk being written and its tables
};

// Adam7, per pass 0..6.
inline constexpr std::uint8_t kAdam7ColumnStart[7] = {0, 4, 0, 2, 0, 1, 0};
inline constexpr std::uint8_t kAdam7ColumnStep[7] = {8, 8, 4, 4, 2, 2, 1};
inline constexpr std::uint8_t kAdam7RowStart[7] = {0, 0, 4, 0, 2, 0, 1};
inline constexpr std::uint8_t kAdam7RowStep[7] = {8, 8, 8, 4, 4, 2, 2};
// Over the eight columns of a group, most significant bit column 0: the
// pass's own pixels, and the pixels its blocks cover.
inline constexpr std::uint8_t kAdam7PassMask[7] = {0x80, 0x08, 0x88, 0x22, 0xAA, 0x55, 0xFF};
inline constexpr std::uint8_t kAdam7DisplayMask[7] = {0xFF, 0x0F, 0xFF, 0x33, 0xFF, 0x55, 0xFF};
// Bit k: row k of a group of eight rows takes the pass's blocks.
inline constexpr std::uint8_t kAdam7ProgressiveRowMask[7] = {0xFF, 0xFF, 0xF0, 0xFF, 0xCC, 0xFF, 0xAA};

inline std::uint32_t imgAdam7PassWidth(std::uint32_t width, int pass) {
  return width > kAdam7ColumnStart[pass]
             ? (width - kAdam7ColumnStart[pass] + kAdam7ColumnStep[pass] - 1) / kAdam7ColumnStep[pass]
             : 0;
}
inline std::uint32_t imgAdam7PassRows(std::uint32_t height, int pass) {
  return height > kAdam7RowStart[pass] ? (height - kAdam7RowStart[pass] + kAdam7RowStep[pass] - 1) / kAdam7RowStep[pass]
                                       : 0;
}
inline std::uint32_t imgRowBytesOf(std::uint64_t pixels, std::uint32_t pixelDepth) {
  return static_cast<std::uint32_t>((pixels * pixelDepth + 7) / 8);
}
// True when image row rowNumber has pixels in pass (the coder handling the
// passes sees every row of the image once per pass).
bool imgAdam7RowInPass(const ImgDeflateState* s, int pass, std::uint32_t rowNumber);

// The PNG Paeth predictor (left a, above b, upper left c), written without
// branches: the unfiltering of a row runs it once a byte.
inline std::uint8_t imgPaethPredictor(int a, int b, int c) {
  const int pa = b - c < 0 ? c - b : b - c;  // |p - a|
  const int pb = a - c < 0 ? c - a : a - c;  // |p - b|
  const int pc = a + b - 2 * c < 0 ? 2 * c - a - b : a + b - 2 * c;
  const int bc = pb <= pc ? b : c;
  return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : bc);
}

// ---- writer ---------------------------------------------------------------------------
// Sets up state from the destination (the compressed object): channels,
// depth, filters, level, the zlib stream and its output buffer.
int imgDeflateSetup(ImgContext context, ImgObject destination, ImgDeflateState* state);
// Pushes every row of the source through state into the destination's data.
int imgDeflateWrite(ImgContext context, ImgObject source, ImgObject destination, ImgAccessor* sourceAccessor,
                    ImgAccessor* destinationAccessor, ImgDeflateState* state);
// The PNG writer's path (rawStream not 255): count bytes of the stream
// buffer written as one IDAT chunk.
int imgDeflatePutIdat(ImgContext context, ImgAccessor* destination, ImgDeflateState* state, std::uint32_t count);
// Ends the zlib stream and frees state with all it owns; null is ignored.
void imgDeflateRelease(ImgContext context, ImgDeflateState* state, bool inflating);
