// The built-in barcode text fonts and their bit routines.
#include "bartext/bartext.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace bartext;

// Reads the first count bits, highest bit of each byte first, as a string of 1s and 0s; bytes must
// hold at least (count + 7) / 8 entries.
std::string bits(const std::vector<std::uint8_t>& bytes, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += bytes[i / 8] & (0x80 >> (i % 8)) ? '1' : '0';
  return out;
}

// The inverse of bits: spare low bits of the last byte stay zero, so "1011" gives the single byte
// 0xB0.
std::vector<std::uint8_t> fromBits(const std::string& s) {
  std::vector<std::uint8_t> out((s.size() + 7) / 8, 0);
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == '1') out[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
  return out;
}

// Rows are padded to whole bytes, so font 0 takes 6 bytes a row and 366 a cell, font 1 takes 5 and
// 340. A code without a glyph gives an all-zero cell.
std::vector<std::uint8_t> expanded(const Font& f, std::uint8_t code) {
  std::vector<std::uint8_t> cell(static_cast<size_t>(f.rows) * ((f.columns + 7) / 8));
  const GlyphEntry* g = findGlyph(f, code);
  if (g) glyph_expand(f, *g, cell.data());
  return cell;
}

// In an expanded cell a set bit is ink, the reverse of a BitImage, where inkAt looks for a clear
// bit.
bool hasInk(const std::vector<std::uint8_t>& cell) {
  for (std::uint8_t b : cell)
    if (b) return true;
  return false;
}

TEST(BuiltinFonts, CellsAndTheirCharacterSet) {
  const struct { int font, columns, rows; } sizes[] = {{0, 45, 61}, {1, 34, 68}};
  for (const auto& size : sizes) {
    const Font& f = builtinFont(size.font);
    EXPECT_EQ(f.glyphCount, 160);
    EXPECT_EQ(f.columns, size.columns);
    EXPECT_EQ(f.rows, size.rows);
    std::set<std::vector<std::uint8_t>> shapes;
    for (int code = 0; code < 256; ++code) {
      // 95 codes from 0x20 to 0x7E, the two at 0x80 and 0x81 and 63 from 0xA1 to 0xDF make up the
      // 160 glyphs expected above.
      const bool wanted =
          (code >= 0x20 && code <= 0x7E) || code == 0x80 || code == 0x81 || (code >= 0xA1 && code <= 0xDF);
      ASSERT_EQ(findGlyph(f, static_cast<std::uint8_t>(code)) != nullptr, wanted) << size.font << " " << code;
      if (!wanted) continue;
      const std::vector<std::uint8_t> cell = expanded(f, static_cast<std::uint8_t>(code));
      // The space is the one blank cell; it still counts as a shape of its own among the 160.
      EXPECT_EQ(hasInk(cell), code != 0x20) << size.font << " " << code;
      shapes.insert(cell);
    }
    // Every glyph has its own shape (the yen sign is not the backslash, the
    // overline not the tilde).
    EXPECT_EQ(shapes.size(), 160u) << size.font;
  }
}

// Each glyph's run data ends exactly where its length says.
TEST(BuiltinFonts, GlyphDataIsSelfConsistent) {
  for (int font : {0, 1}) {
    const Font& f = builtinFont(font);
    // A glyph's data starts with a mask of one bit for each cell byte, and each set bit adds one
    // literal byte. Font 0 has 366 cell bytes and so a 46-byte mask: a glyph with 100 set bits
    // must have length 146.
    const int visits = f.rows * ((f.columns + 7) / 8);
    for (int i = 0; i < f.glyphCount; ++i) {
      const GlyphEntry& g = f.index[i];
      const std::uint8_t* mask = f.store + g.offset;
      int literals = 0;
      for (int k = 0; k < visits; ++k) literals += (mask[k / 8] >> (7 - k % 8)) & 1;
      EXPECT_EQ(g.length, static_cast<std::uint32_t>((visits + 7) / 8 + literals)) << font << " " << g.code;
    }
  }
}

TEST(BitRoutines, RowScaling) {
  // The expected rows follow from source column i covering the destination bits from i * dst / src
  // up to (i + 1) * dst / src, both rounded down. For "101" into 7 bits the columns cover 0-1, 2-3
  // and 4-6, which gives 1100111.
  const struct {
    const char* src;
    int dstBits;
    const char* dst;
  } cases[] = {
      {"1010", 8, "11001100"},
      {"11001100", 4, "1010"},
      {"1", 9, "111111111"},
      {"0110", 4, "0110"},
      {"101", 7, "1100111"},
      // Shrinking, a source column that ends where it starts sets nothing.
      {"1000000001", 5, "00001"},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> src = fromBits(c.src);
    std::vector<std::uint8_t> dst((c.dstBits + 7) / 8, 0);
    bitrow_scale(src.data(), static_cast<int>(std::string(c.src).size()), dst.data(), c.dstBits);
    EXPECT_EQ(bits(dst, c.dstBits), c.dst) << c.src;
  }
}

TEST(BitRoutines, RowOrAcrossByteBoundariesKeepsOtherBits) {
  std::vector<std::uint8_t> dst = fromBits("1000000000000001");
  const std::vector<std::uint8_t> src = fromBits("1011");
  // The four bits land on bits 6 to 9, across the byte boundary at 8, and the ones already at bits
  // 0 and 15 must survive.
  bitrow_or(dst.data(), 6, src.data(), 4);
  EXPECT_EQ(bits(dst, 16), "1000001011000001");
  bitrow_or(dst.data(), 0, src.data(), 0);
  EXPECT_EQ(bits(dst, 16), "1000001011000001");
}

// Copies and fills of every length and offset against the same done a bit at
// a time: the bits outside the range keep their (alternating) values.
TEST(BitRoutines, RowCopyAndFillChangeOnlyTheirBits) {
  const int kRow = 200;
  std::vector<std::uint8_t> source(kRow / 8 + 1);
  // Neighbouring bytes differ, so a copy that reads from the wrong byte shows up as a mismatch.
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 37 + 11);
  auto bitOf = [](const std::vector<std::uint8_t>& row, int i) { return (row[i / 8] >> (7 - i % 8)) & 1; };
  for (int at : {0, 1, 7, 8, 13}) {
    // The lengths lie on and beside multiples of 8 and 64 bits; the furthest range ends at 13 +
    // 130 = 143, inside the 200 bits compared.
    for (int n : {0, 1, 5, 8, 9, 63, 64, 65, 71, 72, 130}) {
      std::vector<std::uint8_t> copied(kRow / 8 + 1, 0xAA), filled = copied, emptied = copied;
      bitrow_copy(copied.data(), at, source.data(), n);
      bitrow_fill(filled.data(), at, at + n, true);
      bitrow_fill(emptied.data(), at, at + n, false);
      for (int i = 0; i < kRow; ++i) {
        const bool inside = i >= at && i < at + n;
        const int kept = 1 - i % 2;  // 0xAA
        ASSERT_EQ(bitOf(copied, i), inside ? bitOf(source, i - at) : kept) << at << " " << n << " " << i;
        ASSERT_EQ(bitOf(filled, i), inside ? 1 : kept) << at << " " << n << " " << i;
        ASSERT_EQ(bitOf(emptied, i), inside ? 0 : kept) << at << " " << n << " " << i;
      }
    }
  }
}

TEST(BitRoutines, GlyphScalingMakesBlocks) {
  const std::vector<std::uint8_t> cell = {0x80, 0x40};  // rows "10" and "01"
  std::vector<std::uint8_t> out(4, 0);
  // Each output row is one byte of which the top four bits are compared: every cell pixel becomes
  // a block of 2 by 2.
  glyph_scale(cell.data(), 2, 2, out.data(), 4, 4, 1);
  EXPECT_EQ(bits({out[0]}, 4) + bits({out[1]}, 4) + bits({out[2]}, 4) + bits({out[3]}, 4), "1100110000110011");
}

TEST(Metrics, WidthsAndHeightsFollowTheCells) {
  // Widths and heights convert in the ratio of the cell, 45 to 61 for font 0 and 1 to 2 for font
  // 1.
  EXPECT_EQ(TextWidthForHeight(61, 0), 45u);
  EXPECT_EQ(TextHeightForWidth(45, 0), 61u);
  EXPECT_EQ(TextWidthForHeight(68, 1), 34u);
  EXPECT_EQ(TextHeightForWidth(12, 1), 24u);
  EXPECT_EQ(TextHeightForWidth(10, 0), 14u);  // rounded up
  TextMetrics m{40, 4, 2, 0};
  // The line of 32 loses the gap of 2 above the text; 30 * 45 / 61 is 22.1, hence 22, and the gap
  // grows to 44 - 22.
  FitTextHeight(32, m, 0);  // 30 high: 22 wide, the advance of 44 kept
  EXPECT_EQ(m.charWidth, 22);
  EXPECT_EQ(m.charGap, 22);
  EXPECT_EQ(m.line, 32);
}

bool inkAt(const BitImage& im, int x, int y) { return !(im.bits[y * im.stride + x / 8] & (0x80 >> (x % 8))); }

TEST(TextLine, SizeInkAndTurning) {
  BitImage line;
  ASSERT_EQ(RenderTextLine("AB1", 3, 1, 20, 4, 0, line), 0);
  // Three advances of 20 + 4 without the gap after the last character make 68; font 1 is twice as
  // high as wide.
  EXPECT_EQ(line.width, 3 * 24 - 4);
  EXPECT_EQ(line.height, 40);
  EXPECT_EQ(line.stride % 2, 0);
  for (int angle : {90, 180, 270}) {
    BitImage turned;
    ASSERT_EQ(RenderTextLine("AB1", 3, 1, 20, 4, angle, turned), 0);
    ASSERT_EQ(turned.width, angle == 180 ? line.width : line.height);
    for (int y = 0; y < line.height; ++y)
      for (int x = 0; x < line.width; ++x) {
        // The turn is clockwise. In the 68 by 40 line, pixel (0, 0) moves to (39, 0) at 90
        // degrees, (67, 39) at 180 and (0, 67) at 270.
        const int tx = angle == 90 ? line.height - 1 - y : angle == 180 ? line.width - 1 - x : y;
        const int ty = angle == 90 ? x : angle == 180 ? line.height - 1 - y : line.width - 1 - x;
        ASSERT_EQ(inkAt(turned, tx, ty), inkAt(line, x, y)) << angle << " " << x << "," << y;
      }
  }
  // A NUL ends the text before the count; font 0 with no gap keeps the
  // advance with a one-pixel gap.
  BitImage shorter;
  ASSERT_EQ(RenderTextLine("AB\0C", 4, 0, 10, 0, 0, shorter), 0);
  EXPECT_EQ(shorter.width, 2 * 10 - 1);
}

TEST(TextLine, Refusals) {
  BitImage image;
  // 0x7F has no glyph in the fonts, while a zero width or an empty text leaves no bitmap to make.
  EXPECT_EQ(RenderTextLine("A\x7F", 2, 0, 20, 0, 0, image), kErrChar);
  EXPECT_EQ(RenderTextLine("A", 1, 1, 0, 0, 0, image), kErrBitmap);
  EXPECT_EQ(RenderTextLine("", 0, 0, 20, 0, 0, image), kErrBitmap);
}

}  // namespace
