// The text line: glyphs expanded and scaled into their cells of a word-aligned
// one-bit line, then turned to the symbol's angle.
#include "text_image.h"

#include <new>
#include <vector>

namespace pbar {

namespace {

// Rows are padded to whole 16-bit words: a width of 17 gives (17 + 15) / 16 * 2 = 4 bytes. Every
// bit starts at 0, which turn() relies on.
void allocate(bartext::BitImage& image, int width, int height) {
  image.width = width;
  image.height = height;
  image.stride = (width + 15) / 16 * 2;
  image.bits.assign(static_cast<std::size_t>(image.stride) * height, 0);
}

bool bitAt(const bartext::BitImage& image, int x, int y) {
  // The leftmost dot is a byte's high bit: x = 10 is byte 1, mask 0x20.
  return image.bits[static_cast<std::size_t>(y) * image.stride + x / 8] & (0x80 >> (x % 8));
}

void setBit(bartext::BitImage& image, int x, int y) {
  image.bits[static_cast<std::size_t>(y) * image.stride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
}

// Clockwise: at 90 the line reads downwards with the glyphs' tops to the
// right, at 270 upwards with their tops to the left.
bartext::BitImage turn(const bartext::BitImage& line, int angle) {
  if (angle == 0) return line;
  bartext::BitImage out;
  allocate(out, line.height, line.width);
  for (int y = 0; y < line.height; ++y)
    for (int x = 0; x < line.width; ++x) {
      // Only set dots are carried over. The line's top left dot lands at the top right for 90 and
      // at the bottom left for any other non-zero angle.
      if (!bitAt(line, x, y)) continue;
      if (angle == 90)
        setBit(out, line.height - 1 - y, x);
      else
        setBit(out, y, line.width - 1 - x);
    }
  return out;
}

}  // namespace

bool renderText(std::string_view text, const TextGeometry& geometry, int angle, bartext::BitImage& out) {
  const int width = geometry.glyphWidth, height = geometry.glyphHeight;
  if (text.empty() || width <= 0 || height <= 0) return false;
  try {
    const bartext::Font& font = bartext::builtinFont(0);
    bartext::BitImage line;
    // Characters advance by the cell, not by the glyph's width, so the line is text.size() cells
    // wide.
    allocate(line, static_cast<int>(text.size()) * geometry.cell, height);
    const std::size_t cellStride = (font.columns + 7) / 8;
    const std::size_t glyphStride = (width + 7) / 8;
    std::vector<std::uint8_t> cell(font.rows * cellStride);
    std::vector<std::uint8_t> glyph(glyphStride * height);
    for (std::size_t i = 0; i < text.size(); ++i) {
      const bartext::GlyphEntry* entry = bartext::findGlyph(font, static_cast<std::uint8_t>(text[i]));
      if (!entry) return false;
      // Both buffers serve every character, so the previous glyph's dots are cleared first.
      bartext::bytes_zero(cell.data(), cell.size());
      bartext::bytes_zero(glyph.data(), glyph.size());
      bartext::glyph_expand(font, *entry, cell.data());
      bartext::glyph_scale(cell.data(), font.rows, font.columns, glyph.data(), width, height, glyphStride);
      // Merged row by row because the strides differ. With a cell of 84, the second glyph starts
      // at bit 84, in the middle of byte 10.
      for (int y = 0; y < height; ++y)
        bartext::bitrow_or(&line.bits[static_cast<std::size_t>(y) * line.stride], static_cast<int>(i) * geometry.cell,
                           &glyph[y * glyphStride], width);
    }
    out = turn(line, angle);
    // Inverting must follow turn(), which takes set bits as ink. The row padding is flipped too
    // and ends up as 1, like the background.
    bartext::bytes_invert(out.bits.data(), out.bits.size());
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace pbar
