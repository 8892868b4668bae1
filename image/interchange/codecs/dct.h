// The baseline DCT coder of compression 114: the tables and working
// tables that its encoder and decoder share, and the steps of both.
// The entropy-coded data is what a baseline JPEG scan holds between its
// markers; the tables travel as the JPEG group's attributes.
#pragma once

// Functions compiled for AVX2 and for the machine's baseline, the loader
// picking one through a chooser. ThreadSanitizer's runtime is not ready
// when the loader runs the choosers, so its builds keep the baseline only.
#if defined(__SANITIZE_THREAD__)
#define IPI_AVX2_CLONES
#else
#define IPI_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif

#include <cstdint>

#include "interchange.h"

// Sampling layouts ("samplingFactor") of the three-component MCU.
enum : std::int32_t {
  IPI_SAMPLING_1X1 = 238,  // 8 x 8: Y, Cb, Cr
  IPI_SAMPLING_2X1 = 239,  // 16 x 8: Y0, Y1, Cb, Cr
  IPI_SAMPLING_2X2 = 240,  // 16 x 16: Y0 ... Y3, Cb, Cr
  IPI_SAMPLING_1X2 = 273,  // 8 x 16: Y0 (top), Y1, Cb, Cr
};

// Modes of imgJpegCodec.
enum : std::int32_t {
  IPI_DCT_ENCODE = 88,
  IPI_DCT_DECODE = 109,
};

// ---- constant tables ---------------------------------------------------------------
// The natural (row-major) index of each zigzag position, and 16 more
// entries of 63, so that a damaged run cannot lead an index out of a block.
extern const std::uint8_t imgJpegNaturalOrder[64 + 16];
// T.81 Tables K.1 (luminance) and K.2 (chrominance), natural order.
extern const std::uint8_t imgJpegLuminanceBase[64];
extern const std::uint8_t imgJpegChrominanceBase[64];

// A Huffman table as a file holds it: the counts of codes of lengths 1 to
// 16 (BITS) and the symbols in code order (HUFFVAL).
struct ImgJpegHuffmanSpec {
  const std::uint8_t* bits;
  const std::uint8_t* values;
  int count;  // the number of symbols, the sum of bits
};
// T.81 Tables K.3 (luminance DC), K.4 (chrominance DC), K.5 (luminance AC)
// and K.6 (chrominance AC).
extern const ImgJpegHuffmanSpec imgJpegLuminanceDc;
extern const ImgJpegHuffmanSpec imgJpegChrominanceDc;
extern const ImgJpegHuffmanSpec imgJpegLuminanceAc;
extern const ImgJpegHuffmanSpec imgJpegChrominanceAc;

// ---- tables of one coding run ------------------------------------------------------
// The quantization steps for "quarityFactor" q, natural order: from base
// (K.1 or K.2) for q >= 1, 1 + (1 + i + j) x |q| for q <= 0. No step is below
// 1 (the finest step there is), where q >= 1 would round a base entry to 0.
void imgJpegQuantizationFrom(std::int32_t q, const std::uint8_t* base, std::int32_t* steps);

// The scaled divisors (encoder) or multipliers (decoder) of steps in natural
// order: D[u][v] = round(Q[u][v] / (s_u x s_v)), halves away from zero.
void imgJpegScaledTable(const std::int32_t* steps, std::int32_t* scaled);

// The canonical code and code length of each symbol of a table, in the
// order of its symbols (T.81 Figures C.1 and C.2). False when the counts
// hold more codes than a length has room for.
struct ImgJpegCode {
  std::uint16_t code;
  std::uint8_t length;
};
bool imgJpegBuildCodeTable(const std::uint8_t* bits, int count, ImgJpegCode* codes);

// The decoder's form of a Huffman table: per length the largest code (-1
// without codes), the smallest code and the index of its first symbol
// (T.81 Figure F.15), and a lookup of the next kLookupBits bits.
inline constexpr int IPI_JPEG_LOOKUP_BITS = 9;
struct ImgJpegDecodeTable {
  std::int32_t maxCode[18];  // [17] is above every code: the search stops
  std::int32_t minCode[17];
  std::int32_t firstIndex[17];
  std::uint8_t values[256];
  // Per 9-bit prefix: code length << 8 | symbol, 0 when the code is longer.
  std::uint16_t lookup[1 << IPI_JPEG_LOOKUP_BITS];
  bool built;
};
// Builds table from BITS and HUFFVAL; false (nothing recorded) when the
// counts add up to more symbols than slot bytes hold.
bool imgJpegBuildDecodeTable(const std::uint8_t* bits, const std::uint8_t* values, int slot, ImgJpegDecodeTable* table);

// ---- the inverse transform -----------------------------------------------------------
// The dequantized coefficients of a block, already multiplied by D, in
// natural order (row u, column v), into 64 samples W + 128 in natural
// order, not yet clamped.
void imgJpegInverseDct(const std::int32_t* dequantized, std::int32_t* samples);
// The same from the coefficients in the transform's own arrangement: the
// coefficient of zigzag position k at imgJpegTransformPosition[k].
extern const std::uint8_t imgJpegTransformPosition[64];
void imgJpegInverseDctArranged(const std::int32_t* arranged, std::int32_t* samples);

// ---- the forward transform -----------------------------------------------------------
// Where the forward transform leaves coefficient (u, v): its output holds
// the transform's matrix row by row, and coefficient (u, v) is the element
// of row P[u] and column P[v], P = (0, 5, 2, 7, 1, 4, 3, 6).
constexpr int imgJpegForwardPosition(int u, int v) {
  constexpr int order[8] = {0, 5, 2, 7, 1, 4, 3, 6};
  return 8 * order[u] + order[v];
}
// The reciprocals of the scaled divisors (natural order) at the forward
// transform's positions.
void imgJpegForwardReciprocals(const std::int32_t* divisors, double* reciprocals);
// One block of 8 x 8 samples (rows stride bytes apart) level-shifted,
// transformed and divided by its divisors, each quotient truncated toward
// zero, into arranged (coefficient (u, v) at imgJpegForwardPosition(u, v)).
void imgJpegForwardDct(const std::uint8_t* samples, std::int64_t stride, const double* reciprocals,
                       std::int32_t* arranged);

// ---- the coder ----------------------------------------------------------------------
// Mode 88 codes the source image into the destination (compression 114);
// mode 109 decodes the source (compression 114) into the destination image.
int imgJpegCodec(ImgContext context, ImgObject source, ImgObject destination, std::int32_t mode);
// Encoders and decoders of one (8 x 8) and three components (mcuWidth x
// mcuHeight).
int imgJpegEncodeGrey(ImgContext context, ImgObject source, ImgObject destination, int mcuWidth, int mcuHeight);
int imgJpegEncodeColour(ImgContext context, ImgObject source, ImgObject destination, int mcuWidth, int mcuHeight);
int imgJpegDecodeGrey(ImgContext context, ImgObject source, ImgObject destination, int mcuWidth, int mcuHeight);
int imgJpegDecodeColour(ImgContext context, ImgObject source, ImgObject destination, int mcuWidth, int mcuHeight);
