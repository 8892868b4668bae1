// Human-readable text of barcodes: the two built-in bitmap fonts, the bit
// routines that expand, scale and combine their glyphs, and the rendering of
// a text line into a monochrome bit image already turned to the symbol's
// angle. Shared by the barcode libraries (linked statically).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bartext {

struct GlyphEntry {
  std::uint16_t code;
  std::uint32_t offset;  // from the start of the font's glyph store
  std::uint32_t length;  // bytes of compressed data
};

struct Font {
  std::uint16_t glyphCount;
  std::uint16_t rows;
  std::uint16_t columns;
  const GlyphEntry* index;
  const std::uint8_t* store;
};

// Font 0 (45 x 61 cells): every single text line. Font 1 (34 x 68): the
// taller, narrower face of data identifiers and the two-line forms.
const Font& builtinFont(int font);
const GlyphEntry* findGlyph(const Font& font, std::uint8_t code);

// Error codes as the barcode library reports them.
constexpr short kErrMemory = 1;
constexpr short kErrBitmap = 17;
constexpr short kErrChar = 258;

// ---- bit routines (rows are most significant bit first) ------------------
void bytes_zero(std::uint8_t* bytes, std::size_t count);
void bytes_invert(std::uint8_t* bytes, std::size_t count);
// Decompresses a glyph into rows x ceil(columns / 8) bytes.
void glyph_expand(const Font& font, const GlyphEntry& glyph, std::uint8_t* cell);
// Nearest-neighbour scaling of one row of srcBits bits into dstBits bits
// (dst must be zeroed, ceil(dstBits / 8) bytes).
void bitrow_scale(const std::uint8_t* src, int srcBits, std::uint8_t* dst, int dstBits);
// Scales a rows x columns cell to height x width bits; out has rows of
// outStride bytes and must be zeroed.
void glyph_scale(const std::uint8_t* cell, int rows, int columns, std::uint8_t* out, int width, int height,
                 std::size_t outStride);
// Where glyph_scale's output rows of each cell row end: element i + 1 is
// the first output row after cell row i's (rows + 1 elements, the first 0).
// Every glyph of a font scaled to one height shares them.
std::vector<int> glyph_row_ends(int rows, int height);
// ORs nbits bits of src into dst starting at bit offset dstBit.
void bitrow_or(std::uint8_t* dst, int dstBit, const std::uint8_t* src, int nbits);
// Copies nbits bits of src over dst from bit offset dstBit on; the bits
// around them stay.
void bitrow_copy(std::uint8_t* dst, int dstBit, const std::uint8_t* src, int nbits);
// Sets (or clears) bits from to to - 1 of a row: whole bytes at once.
void bitrow_fill(std::uint8_t* row, int from, int to, bool set);

// ---- metrics -------------------------------------------------------------
unsigned TextHeightForWidth(unsigned width, int font = 0);
unsigned TextWidthForHeight(unsigned height, int font = 0);

// The text metrics of a layout that FitTextHeight adjusts.
struct TextMetrics {
  int charWidth = 0;
  int charGap = 0;
  int textGap = 0;
  int line = 0;  // text height + text gap
};
// Shrinks the characters to a line height, keeping the advance.
void FitTextHeight(int lineHeight, TextMetrics& m, int font = 0);

// ---- rendering -----------------------------------------------------------
// A monochrome image: rows padded to 16 bits, bit 1 = ink (before inversion).
struct BitImage {
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes a row, even
  std::vector<std::uint8_t> bits;
};

// Renders the first count characters of text (fewer if a NUL comes first)
// with the font, character width and gap, turned clockwise by angle (0, 90,
// 180, 270), then inverted so that ink is 0 as a Windows monochrome bitmap
// wants. Returns 0, or kErrChar / kErrBitmap / kErrMemory.
short RenderTextLine(const char* text, int count, int font, int charWidth, int charGap, int angle, BitImage& out);

}  // namespace bartext
