// The bit routines of the text bitmaps: glyph expansion, nearest-neighbour
// scaling and ORing rows into a line.
#include <cstring>

#include "bartext/bartext.h"

namespace bartext {

void bytes_zero(std::uint8_t* bytes, std::size_t count) { std::memset(bytes, 0, count); }

void bytes_invert(std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(~bytes[i]);
}

void glyph_expand(const Font& font, const GlyphEntry& glyph, std::uint8_t* cell) {
  const int bpr = (font.columns + 7) / 8;
  const int visits = font.rows * bpr;
  const std::uint8_t* mask = font.store + glyph.offset;
  const std::uint8_t* literal = mask + (visits + 7) / 8;
  const std::uint8_t* end = font.store + glyph.offset + glyph.length;
  std::uint8_t last = 0;
  for (int k = 0; k < visits; ++k) {
    if ((mask[k / 8] & (0x80 >> (k % 8))) && literal < end) last = *literal++;
    cell[static_cast<std::size_t>(k % font.rows) * bpr + k / font.rows] = last;
  }
}

namespace {

bool bitAt(const std::uint8_t* row, int i) { return row[i / 8] & (0x80 >> (i % 8)); }
void setBit(std::uint8_t* row, int i) { row[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8)); }

// Where source element i ends in the output (single precision as the
// human-readable text has always been scaled).
int scaledEnd(float ratio, int i) {
  return static_cast<std::uint16_t>(static_cast<int>(ratio * static_cast<float>(i)));
}

}  // namespace

void bitrow_scale(const std::uint8_t* src, int srcBits, std::uint8_t* dst, int dstBits) {
  if (srcBits <= 0 || dstBits <= 0) return;
  const float ratio = static_cast<float>(dstBits) / static_cast<float>(srcBits);
  for (int i = 0; i < srcBits; ++i) {
    if (!bitAt(src, i)) continue;
    const int from = scaledEnd(ratio, i), to = scaledEnd(ratio, i + 1);
    for (int x = from; x < to && x < dstBits; ++x) setBit(dst, x);
  }
}

void glyph_scale(const std::uint8_t* cell, int rows, int columns, std::uint8_t* out, int width, int height,
                 std::size_t outStride) {
  if (rows <= 0 || height <= 0) return;
  const int bpr = (columns + 7) / 8;
  const float ratio = static_cast<float>(height) / static_cast<float>(rows);
  int y = 0;
  for (int i = 0; i < rows; ++i) {
    const int end = scaledEnd(ratio, i + 1);
    for (; y < end && y < height; ++y)
      bitrow_scale(cell + static_cast<std::size_t>(i) * bpr, columns, out + y * outStride, width);
  }
}

void bitrow_or(std::uint8_t* dst, int dstBit, const std::uint8_t* src, int nbits) {
  for (int i = 0; i < nbits; ++i)
    if (bitAt(src, i)) setBit(dst, dstBit + i);
}

const GlyphEntry* findGlyph(const Font& font, std::uint8_t code) {
  for (int i = 0; i < font.glyphCount; ++i)
    if (font.index[i].code == code) return &font.index[i];
  return nullptr;
}

}  // namespace bartext
