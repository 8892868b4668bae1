// Text metrics of the built-in fonts and the rendering of one text line.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "bartext/bartext.h"

namespace bartext {

unsigned TextHeightForWidth(unsigned width, int font) {
  const Font& f = builtinFont(font);
  return (width * f.rows + f.columns - 1) / f.columns;
}

unsigned TextWidthForHeight(unsigned height, int font) {
  const Font& f = builtinFont(font);
  return height * f.columns / f.rows;
}

void FitTextHeight(int lineHeight, TextMetrics& m, int font) {
  const int height = lineHeight - m.textGap;
  const int width = height > 0 ? static_cast<int>(TextWidthForHeight(static_cast<unsigned>(height), font)) : 0;
  if (width < m.charWidth + m.charGap) {
    m.charGap = m.charWidth + m.charGap - width;
    m.charWidth = width;
    m.line = lineHeight;
  }
}

namespace {

constexpr int kWordBits = 56;

bool bitAt(const BitImage& im, int x, int y) { return im.bits[y * im.stride + x / 8] & (0x80 >> (x % 8)); }
void setBit(BitImage& im, int x, int y) {
  im.bits[y * im.stride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
}

void allocate(BitImage& im, int width, int height) {
  im.width = width;
  im.height = height;
  im.stride = (width + 15) / 16 * 2;
  im.bits.assign(static_cast<std::size_t>(im.stride) * height, 0);
}

// Scaled glyphs by font, code, width and height: a glyph scaled once serves
// every later line of that size (the digits of a run of symbols). Shared by
// all threads under a lock, and emptied when it grows past its bound.
// A glyph scaled to a width and height: its rows of (width + 7) / 8 bytes,
// and for widths up to 56 the same rows each at the top of a word, the form
// a line ORs in at once.
struct ScaledGlyph {
  std::vector<std::uint8_t> rows;
  std::vector<std::uint64_t> words;
  std::size_t bytes() const { return rows.size() + words.size() * sizeof(std::uint64_t); }
};

class ScaledGlyphs {
 public:
  using Bits = std::shared_ptr<const ScaledGlyph>;
  using Key = std::array<int, 4>;

  Bits find(const Key& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = glyphs_.find(key);
    return it == glyphs_.end() ? nullptr : it->second;
  }
  void keep(const Key& key, const Bits& bits) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (bytes_ + bits->bytes() > kBound) {
      glyphs_.clear();
      bytes_ = 0;
    }
    if (glyphs_.emplace(key, bits).second) bytes_ += bits->bytes();
  }

 private:
  static constexpr std::size_t kBound = 4u << 20;
  std::mutex mutex_;
  std::map<Key, Bits> glyphs_;
  std::size_t bytes_ = 0;
};

// An object of the library, not a block on the heap: the barcode library is
// unloaded and loaded again by its callers, and a heap cache would be lost
// at every unload.
ScaledGlyphs& scaledGlyphs() {
  static ScaledGlyphs cache;
  return cache;
}

// The glyph of code scaled to width x height, rows of (width + 7) / 8 bytes;
// null when the font has no such glyph.
ScaledGlyphs::Bits scaledGlyph(const Font& f, int font, std::uint8_t code, int width, int height) {
  const ScaledGlyphs::Key key{font, code, width, height};
  if (ScaledGlyphs::Bits known = scaledGlyphs().find(key)) return known;
  const GlyphEntry* glyph = findGlyph(f, code);
  if (!glyph) return nullptr;
  const int bpr = (f.columns + 7) / 8;
  std::vector<std::uint8_t> cell(static_cast<std::size_t>(f.rows) * bpr, 0);
  const int rowBytes = (width + 7) / 8;
  auto scaled = std::make_shared<ScaledGlyph>();
  scaled->rows.assign(static_cast<std::size_t>(rowBytes) * height, 0);
  glyph_expand(f, *glyph, cell.data());
  glyph_scale(cell.data(), f.rows, f.columns, scaled->rows.data(), width, height, static_cast<std::size_t>(rowBytes));
  if (width <= kWordBits)
    for (int y = 0; y < height; ++y) {
      std::uint64_t word = 0;
      for (int k = 0; k < rowBytes; ++k)
        word |= static_cast<std::uint64_t>(scaled->rows[static_cast<std::size_t>(y) * rowBytes + k]) << (56 - 8 * k);
      scaled->words.push_back(word & (~std::uint64_t{0} << (64 - width)));
    }
  scaledGlyphs().keep(key, scaled);
  return scaled;
}

// Writes line row r of every glyph, glyph i's at bit i * advance (advance
// above 0), from the rows held at the top of a word: the bits gather in one
// word that hands the row out a byte at a time, each byte written once.
void composeRowByWords(std::uint8_t* row, int rowBytes, const std::vector<ScaledGlyphs::Bits>& glyphs, int r,
                       int advance) {
  std::uint64_t acc = 0;
  int byte = 0;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const int at = static_cast<int>(i) * advance;
    for (; byte < at / 8; ++byte, acc <<= 8) row[byte] |= static_cast<std::uint8_t>(acc >> 56);
    acc |= glyphs[i]->words[static_cast<std::size_t>(r)] >> (at - byte * 8);
  }
  for (; byte < rowBytes && acc; ++byte, acc <<= 8) row[byte] |= static_cast<std::uint8_t>(acc >> 56);
}

// Turns the line clockwise by the angle, as the symbol is turned.
BitImage turn(const BitImage& line, int angle) {
  if (angle == 0) return line;
  BitImage out;
  const int w = line.width, h = line.height;
  if (angle == 180)
    allocate(out, w, h);
  else
    allocate(out, h, w);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!bitAt(line, x, y)) continue;
      if (angle == 180)
        setBit(out, w - 1 - x, h - 1 - y);
      else if (angle == 90)
        setBit(out, h - 1 - y, x);
      else
        setBit(out, y, w - 1 - x);
    }
  return out;
}

}  // namespace

short RenderTextLine(const char* text, int count, int font, int charWidth, int charGap, int angle, BitImage& out) {
  try {
    int n = 0;
    while (n < count && text[n] != '\0') ++n;
    if (font != 1 && charGap == 0) {  // font 0 keeps a one-pixel gap inside the same advance
      charWidth -= 1;
      charGap = 1;
    }
    if (charWidth <= 0) return kErrBitmap;
    const Font& f = builtinFont(font);
    const int height = static_cast<int>(TextHeightForWidth(static_cast<unsigned>(charWidth), font));
    const int length = n * (charWidth + charGap) - charGap;
    if (n == 0 || length <= 0 || height <= 0) return kErrBitmap;
    BitImage line;
    allocate(line, length, height);
    const bool byWords = charWidth <= kWordBits && charWidth + charGap > 0;
    std::vector<ScaledGlyphs::Bits> glyphs;
    for (int i = 0; i < n; ++i) {
      glyphs.push_back(scaledGlyph(f, font, static_cast<std::uint8_t>(text[i]), charWidth, height));
      if (!glyphs.back()) return kErrChar;
    }
    // The rows scaled from one cell row are alike in every glyph: each such
    // band of the line is composed once and copied down.
    const std::vector<int> ends = glyph_row_ends(f.rows, height);
    const std::size_t glyphStride = (static_cast<std::size_t>(charWidth) + 7) / 8;
    for (std::size_t r = 0; r + 1 < ends.size(); ++r) {
      const int from = ends[r], to = std::min(ends[r + 1], height);
      if (from >= to) continue;
      std::uint8_t* first = &line.bits[static_cast<std::size_t>(from) * line.stride];
      if (byWords)
        composeRowByWords(first, line.stride, glyphs, from, charWidth + charGap);
      else
        for (int i = 0; i < n; ++i)
          bitrow_or(first, i * (charWidth + charGap),
                    glyphs[static_cast<std::size_t>(i)]->rows.data() + from * glyphStride, charWidth);
      for (int y = from + 1; y < to; ++y) std::memcpy(first + (y - from) * line.stride, first, line.stride);
    }
    out = angle == 0 ? std::move(line) : turn(line, angle);
    bytes_invert(out.bits.data(), out.bits.size());
    return 0;
  } catch (const std::bad_alloc&) {
    return kErrMemory;
  }
}

}  // namespace bartext
