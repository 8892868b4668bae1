// The DCT coder's constant tables (zigzag order, T.81 Tables K.1 to K.6)
// and the tables built for one coding run: quantization steps, the scaled
// divisors and multipliers, canonical Huffman codes and decoding tables.
#include <cmath>
#include <cstring>

#include "codecs/dct.h"

// Maps a zigzag position to its row-major index, so position 2 gives 8, which is row 1, column 0.
// The 16 extra entries repeat 63: a zero run of up to 15 added to a position no greater than 64
// still reads inside the table and lands in the block.
const std::uint8_t imgJpegNaturalOrder[64 + 16] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13,
    6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31,
    39, 46, 53, 60, 61, 54, 47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

// Row-major like the steps built from it, not zigzag: imgJpegQuantizationFrom reads entry 8 * i +
// j for row i, column j.
const std::uint8_t imgJpegLuminanceBase[64] = {16, 11, 10, 16, 24,  40,  51,  61,   //
                                               12, 12, 14, 19, 26,  58,  60,  55,   //
                                               14, 13, 16, 24, 40,  57,  69,  56,   //
                                               14, 17, 22, 29, 51,  87,  80,  62,   //
                                               18, 22, 37, 56, 68,  109, 103, 77,   //
                                               24, 35, 55, 64, 81,  104, 113, 92,   //
                                               49, 64, 78, 87, 103, 121, 120, 101,  //
                                               72, 92, 95, 98, 112, 100, 103, 99};

const std::uint8_t imgJpegChrominanceBase[64] = {17, 18, 24, 47, 99, 99, 99, 99,  //
                                                 18, 21, 26, 66, 99, 99, 99, 99,  //
                                                 24, 26, 56, 99, 99, 99, 99, 99,  //
                                                 47, 66, 99, 99, 99, 99, 99, 99,  //
                                                 99, 99, 99, 99, 99, 99, 99, 99,  //
                                                 99, 99, 99, 99, 99, 99, 99, 99,  //
                                                 99, 99, 99, 99, 99, 99, 99, 99,  //
                                                 99, 99, 99, 99, 99, 99, 99, 99};

namespace {

// Entry i counts the codes of i + 1 bits, and the counts add up to the 12 DC symbols.
constexpr std::uint8_t kLuminanceDcBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
constexpr std::uint8_t kChrominanceDcBits[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
// Symbol arrays are as long as their attribute slots (16 and 256 bytes),
// since setting an attribute copies a whole slot.
constexpr std::uint8_t kDcValues[IPI_JPEG_DC_HUFFVAL_BYTES] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

constexpr std::uint8_t kLuminanceAcBits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D};
// Symbols stand in order of code length, so the counts above cut this list: 0x01 and 0x02 get the
// 2-bit codes, 0x03 the 3-bit one. The high nibble is the run of zeros, the low nibble the bit
// size of the coefficient after it.
constexpr std::uint8_t kLuminanceAcValues[IPI_JPEG_AC_HUFFVAL_BYTES] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42, 0xB1, 0xC1, 0x15, 0x52, 0xD1, 0xF0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3,
    0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3,
    0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2,
    0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA};

constexpr std::uint8_t kChrominanceAcBits[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
constexpr std::uint8_t kChrominanceAcValues[IPI_JPEG_AC_HUFFVAL_BYTES] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
    0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xA1, 0xB1, 0xC1, 0x09, 0x23, 0x33, 0x52, 0xF0, 0x15, 0x62, 0x72, 0xD1,
    0x0A, 0x16, 0x24, 0x34, 0xE1, 0x25, 0xF1, 0x17, 0x18, 0x19, 0x1A, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A,
    0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA,
    0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA,
    0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA};

}  // namespace

const ImgJpegHuffmanSpec imgJpegLuminanceDc{kLuminanceDcBits, kDcValues, 12};
const ImgJpegHuffmanSpec imgJpegChrominanceDc{kChrominanceDcBits, kDcValues, 12};
// 162 is the sum of the 16 counts; the slot's remaining bytes are zero padding, not symbols.
const ImgJpegHuffmanSpec imgJpegLuminanceAc{kLuminanceAcBits, kLuminanceAcValues, 162};
const ImgJpegHuffmanSpec imgJpegChrominanceAc{kChrominanceAcBits, kChrominanceAcValues, 162};

// A q of 1 or more divides the base table, rounding to nearest: base 11 with q 2 gives (11 + 1) /
// 2 = 6. A q of 0 or less ignores the base and grows the step along the diagonals: q -2 gives 3 at
// the first entry and 31 at the last, and q 0 gives 1 everywhere.
void imgJpegQuantizationFrom(std::int32_t q, const std::uint8_t* base, std::int32_t* steps) {
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 8; ++j) {
      std::int64_t step = 0;
      if (q >= 1) {
        step = (base[8 * i + j] + q / 2) / q;
      } else {
        // Widened before the negation, since INT32_MIN has no 32-bit opposite and the product can
        // pass 32 bits as well.
        step = 1 + static_cast<std::int64_t>(1 + i + j) * -static_cast<std::int64_t>(q);
      }
      // A step of 0 would divide by zero in the encoder, and no decoder
      // takes a table that holds one.
      if (step < 1) step = 1;
      if (step > INT32_MAX) step = INT32_MAX;
      steps[8 * i + j] = static_cast<std::int32_t>(step);
    }
  }
}

// Divides each step by the scale factors of its row and column and rounds to nearest, halves away
// from zero. For the first entry 1 / (s[0] * s[0]) is 8, so a step of 16 becomes 128. Input and
// output are both row-major.
void imgJpegScaledTable(const std::int32_t* steps, std::int32_t* scaled) {
  const double pi = 4.0 * std::atan(1.0);
  double s[8];
  s[0] = 1.0 / (2.0 * std::sqrt(2.0));
  for (int k = 1; k < 8; ++k) s[k] = 1.0 / (4.0 * std::cos(k * pi / 16.0));
  for (int u = 0; u < 8; ++u) {
    for (int v = 0; v < 8; ++v) {
      const double d = steps[8 * u + v] / (s[u] * s[v]);
      scaled[8 * u + v] = static_cast<std::int32_t>(d < 0 ? d - 0.5 : d + 0.5);
    }
  }
}

// Assigns consecutive codes within a length and appends a zero bit when moving to the next. The
// luminance DC counts give 00, then 010 to 110, then 1110. Codes are stored in symbol-list order,
// not by symbol value. On false, the entries already written stay.
bool imgJpegBuildCodeTable(const std::uint8_t* bits, int count, ImgJpegCode* codes) {
  std::uint32_t code = 0;
  int k = 0;
  for (int length = 1; length <= 16; ++length) {
    for (int n = 0; n < bits[length - 1]; ++n) {
      // Stops before writing past count entries, or when a length has more codes than its bits can
      // hold: a third 1-bit code would be 2.
      if (k >= count || code >= (1u << length)) return false;
      codes[k++] = {static_cast<std::uint16_t>(code), static_cast<std::uint8_t>(length)};
      ++code;
    }
    code <<= 1;
  }
  return true;
}

bool imgJpegBuildDecodeTable(const std::uint8_t* bits, const std::uint8_t* values, int slot,
                             ImgJpegDecodeTable* table) {
  int total = 0;
  for (int l = 0; l < 16; ++l) total += bits[l];
  // Checked before the table is touched, so a refused table keeps its old content and the copy
  // below never exceeds slot bytes.
  if (total > slot) return false;
  std::memset(table, 0, sizeof *table);
  std::memcpy(table->values, values, static_cast<std::size_t>(total));
  std::int32_t code = 0;
  int k = 0;
  for (int l = 1; l <= 16; ++l) {
    if (bits[l - 1] == 0) {
      // No prefix is as small as -1, so an unused length never matches.
      table->maxCode[l] = -1;
    } else {
      // A code c of this length has its symbol at firstIndex + c - minCode. With the luminance DC
      // counts, length 3 has firstIndex 1 and minCode 2, so code 100 (4) finds index 3.
      table->firstIndex[l] = k;
      table->minCode[l] = code;
      code += bits[l - 1];
      k += bits[l - 1];
      table->maxCode[l] = code - 1;
    }
    code <<= 1;
  }
  // A sentinel: a search that lengthens the code while it exceeds maxCode stops here at the
  // latest, past the longest valid length of 16.
  table->maxCode[17] = INT32_MAX;
  // The lookup answers every prefix whose code the procedure of Figure
  // F.16 would end within its first 9 bits.
  for (int prefix = 0; prefix < (1 << IPI_JPEG_LOOKUP_BITS); ++prefix) {
    // Shortest length first: a prefix that exceeded maxCode at the shorter lengths cannot lie
    // below minCode here, so one comparison is enough.
    for (int l = 1; l <= IPI_JPEG_LOOKUP_BITS; ++l) {
      const std::int32_t c = prefix >> (IPI_JPEG_LOOKUP_BITS - l);
      if (c <= table->maxCode[l]) {
        const int index = table->firstIndex[l] + c - table->minCode[l];
        // Length in the high byte, symbol in the low one. In the example above, the 64 prefixes
        // 256 to 319 that begin with 100 all hold 0x0303. An entry left at 0 means no code of up
        // to 9 bits matches, as a length is at least 1.
        table->lookup[prefix] = static_cast<std::uint16_t>(l << 8 | table->values[index & 0xFF]);
        break;
      }
    }
  }
  table->built = true;
  return true;
}
