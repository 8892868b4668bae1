// The PNG chunk layer shared by the PNG reader, the PNG writer and the
// deflate coders: big-endian fields, the CRC-32 of the chunks and the
// chunk-data reader.
#pragma once

#include <cstdint>

#include "interchange.h"

inline constexpr std::uint32_t IPI_PNG_WORK_BYTES = 8192;
// seen flags
inline constexpr std::uint32_t IPI_PNG_SEEN_IHDR = 1, IPI_PNG_SEEN_PLTE = 2, IPI_PNG_SEEN_IDAT = 4;

// The state of one PNG read; offsets and the IDAT total are 64-bit.
struct PngReadState {
  std::int64_t offset;  // the next byte to read in the source
  std::uint32_t crc;
  bool crcTablePresent;
  std::uint32_t crcTable[8][256];  // [0] the CRC-32 table; [k] eight bytes at a time
  std::uint32_t seen;
  std::uint8_t* work;
  std::uint32_t workSize;
  std::int64_t idatTotal;
  std::int64_t firstIdat;  // the first IDAT chunk's length field
  std::uint32_t width, height;
  std::int64_t rowBytes;
  std::uint8_t* palette;  // RGB triplets
  std::uint32_t paletteEntries;
  std::int64_t plteOffset;     // the palette's data
  std::uint32_t transparency;  // 0 none, 1 grey, 3 RGB, n palette alpha values
  std::uint8_t bitDepth, colourType, interlace;
  std::uint8_t channels, bitsPerPixel;
  char* copyright;
  std::uint8_t* paletteAlpha;
  std::uint16_t transparentRed, transparentGreen, transparentBlue;
  std::uint16_t transparentGrey;
};

inline std::uint32_t imgGetU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
inline std::uint16_t imgGetU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

inline void imgCrcReset(PngReadState* state) { state->crc = 0xFFFFFFFFu; }
// The CRC-32 of ISO 3309 as PNG uses it: entry n is n shifted right eight
// times, each time XOR EDB88320 when the bit shifted out is 1; tables 1 to 7
// let the update take eight bytes at a time.
void imgCrcMakeTable(PngReadState* state);
// Feeds length bytes into the running CRC (the table built on first use).
int imgCrcUpdate(ImgContext context, PngReadState* state, const std::uint8_t* bytes, std::uint32_t length);
// True when stored is the CRC of the bytes fed since the reset.
inline bool imgCrcMatches(const PngReadState* state, std::uint32_t stored) { return stored == ~state->crc; }
// Reads n bytes at the state's offset into buffer, moves the offset on and
// feeds them into the CRC; a short read returns the context's error.
int imgPngGetChunk(ImgContext context, ImgStorage* source, PngReadState* state, std::uint8_t* buffer, std::uint32_t n);

// ---- the PNG writer's chunks ------------------------------------------------------------
struct ImgDeflateState;
// One whole chunk at the state's running offset: length, type (the first four
// characters of type), data and the CRC over type and data; the offset moves
// on by 12 + length.
int imgPngPutChunk(ImgContext context, ImgAccessor* destination, ImgDeflateState* state, const char* type,
                   const std::uint8_t* data, std::uint32_t length);
// The same chunk in pieces: length and type (the CRC started), data (the CRC
// fed; nothing for length 0), the CRC.
int imgPngStartChunk(ImgContext context, ImgAccessor* destination, ImgDeflateState* state, const char* type,
                     std::uint32_t length);
int imgPngPutChunkData(ImgContext context, ImgAccessor* destination, ImgDeflateState* state,
                       const std::uint8_t* data, std::uint32_t length);
int imgPngEndChunk(ImgContext context, ImgAccessor* destination, ImgDeflateState* state);
// A 32-bit value big-endian at the running offset, which moves on by 4.
int imgPutU32Be(ImgContext context, ImgAccessor* destination, ImgDeflateState* state, std::uint32_t value);
