// The bit routines of the text bitmaps: glyph expansion, nearest-neighbour
// scaling and ORing rows into a line.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bartext/bartext.h"

namespace bartext {

void bytes_zero(std::uint8_t* bytes, std::size_t count) { std::memset(bytes, 0, count); }

void bytes_invert(std::uint8_t* bytes, std::size_t count) {
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {  // a word at a time
    std::uint64_t v;
    std::memcpy(&v, bytes + i, sizeof v);
    v = ~v;
    std::memcpy(bytes + i, &v, sizeof v);
  }
  for (; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(~bytes[i]);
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

void bitrow_fill(std::uint8_t* row, int from, int to, bool set) {
  if (from >= to) return;
  const int first = from / 8, last = (to - 1) / 8;
  const auto head = static_cast<std::uint8_t>(0xFFu >> (from % 8));
  const auto tail = static_cast<std::uint8_t>(0xFF00u >> ((to - 1) % 8 + 1));
  auto apply = [&](int at, std::uint8_t mask) {
    row[at] = set ? static_cast<std::uint8_t>(row[at] | mask) : static_cast<std::uint8_t>(row[at] & ~mask);
  };
  if (first == last) return apply(first, static_cast<std::uint8_t>(head & tail));
  apply(first, head);
  if (last > first + 1) std::memset(row + first + 1, set ? 0xFF : 0, static_cast<std::size_t>(last - first - 1));
  apply(last, tail);
}

void bitrow_copy(std::uint8_t* dst, int dstBit, const std::uint8_t* src, int nbits) {
  if (nbits <= 0) return;
  // Byte k of the source moved right by shift bits takes the low bits of
  // source byte k - 1 and the high bits of byte k; only the first and last
  // destination bytes keep bits of their own.
  const int shift = dstBit % 8;
  const int inBytes = (nbits + 7) / 8, outBytes = (shift + nbits + 7) / 8;
  auto moved = [&](int k) {
    const unsigned high = k > 0 && k - 1 < inBytes ? static_cast<unsigned>(src[k - 1]) << (8 - shift) : 0u;
    const unsigned low = k < inBytes ? static_cast<unsigned>(src[k]) >> shift : 0u;
    return static_cast<std::uint8_t>(high | low);
  };
  std::uint8_t* d = dst + dstBit / 8;
  auto merge = [&](int k, unsigned mask) { d[k] = static_cast<std::uint8_t>((d[k] & ~mask) | (moved(k) & mask)); };
  const unsigned head = 0xFFu >> shift;
  const unsigned tail = (0xFF00u >> ((shift + nbits - 1) % 8 + 1)) & 0xFFu;
  if (outBytes == 1) return merge(0, head & tail);
  merge(0, head);
  int k = 1;
  // Eight bytes at a time where the eight source bytes from k on lie in the
  // source: big-endian words, so that bit order follows byte order.
  for (; k + 9 <= outBytes && k + 8 <= inBytes; k += 8) {
    std::uint64_t v;
    std::memcpy(&v, src + k, sizeof v);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    v = shift ? (v >> shift) | (static_cast<std::uint64_t>(src[k - 1]) << (64 - shift)) : v;
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    std::memcpy(d + k, &v, sizeof v);
  }
  for (; k + 1 < outBytes; ++k) d[k] = moved(k);
  merge(outBytes - 1, tail);
}

namespace {

bool bitAt(const std::uint8_t* row, int i) { return row[i / 8] & (0x80 >> (i % 8)); }

// Where source element i ends in the output (single precision as the
// human-readable text has always been scaled).
int scaledEnd(float ratio, int i) {
  return static_cast<std::uint16_t>(static_cast<int>(ratio * static_cast<float>(i)));
}

}  // namespace

namespace {

// Where each source element's output range ends, elements 0 to srcBits.
std::vector<int> scaledEnds(int srcBits, int dstBits) {
  const float ratio = static_cast<float>(dstBits) / static_cast<float>(srcBits);
  std::vector<int> ends(static_cast<std::size_t>(srcBits) + 1);
  for (int i = 0; i <= srcBits; ++i) ends[static_cast<std::size_t>(i)] = scaledEnd(ratio, i);
  return ends;
}

// bitrow_scale with the ends worked out: the output ranges of neighbouring
// set bits join into one run, set a byte at a time; zero source bytes are
// passed over whole.
void scaleRow(const std::uint8_t* src, int srcBits, std::uint8_t* dst, int dstBits, const int* ends) {
  int runFrom = 0, runTo = 0;
  auto flush = [&] { bitrow_fill(dst, runFrom, std::min(runTo, dstBits), true); };
  for (int i = 0; i < srcBits; ++i) {
    if (i % 8 == 0 && src[i / 8] == 0) {
      i += 7;
      continue;
    }
    if (!bitAt(src, i)) continue;
    const int from = ends[i], to = ends[i + 1];
    if (to <= from) continue;
    if (from != runTo) {
      flush();
      runFrom = from;
    }
    runTo = to;
  }
  flush();
}

}  // namespace

void bitrow_scale(const std::uint8_t* src, int srcBits, std::uint8_t* dst, int dstBits) {
  if (srcBits <= 0 || dstBits <= 0) return;
  scaleRow(src, srcBits, dst, dstBits, scaledEnds(srcBits, dstBits).data());
}

std::vector<int> glyph_row_ends(int rows, int height) {
  if (rows <= 0 || height <= 0) return std::vector<int>(1, 0);
  return scaledEnds(rows, height);
}

void glyph_scale(const std::uint8_t* cell, int rows, int columns, std::uint8_t* out, int width, int height,
                 std::size_t outStride) {
  if (rows <= 0 || height <= 0) return;
  const int bpr = (columns + 7) / 8;
  const std::vector<int> rowEnds = glyph_row_ends(rows, height);
  const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
  const bool across = columns > 0 && width > 0;
  const std::vector<int> ends = across ? scaledEnds(columns, width) : std::vector<int>{};
  // Zeroed rows scaled from equal cell rows come out alike: each is scaled
  // once and copied where it repeats, within one cell row or from the last.
  const std::uint8_t* lastCell = nullptr;
  const std::uint8_t* lastOut = nullptr;
  int y = 0;
  for (int i = 0; i < rows; ++i) {
    const int end = rowEnds[static_cast<std::size_t>(i) + 1];
    if (y >= end || y >= height) continue;
    const std::uint8_t* source = cell + static_cast<std::size_t>(i) * bpr;
    std::uint8_t* first = out + y * outStride;
    if (lastCell && std::memcmp(source, lastCell, static_cast<std::size_t>(bpr)) == 0)
      std::memcpy(first, lastOut, rowBytes);
    else if (across)
      scaleRow(source, columns, first, width, ends.data());
    lastCell = source;
    lastOut = first;
    for (++y; y < end && y < height; ++y) std::memcpy(out + y * outStride, first, rowBytes);
  }
}

void bitrow_or(std::uint8_t* dst, int dstBit, const std::uint8_t* src, int nbits) {
  if (nbits > 0 && nbits <= 56) {
    // A glyph row of a line's usual width: its bits gathered into one word,
    // shifted into place once and ORed byte by byte.
    const int inBytes = (nbits + 7) / 8;
    std::uint64_t v = 0;
    for (int k = 0; k < inBytes; ++k) v |= static_cast<std::uint64_t>(src[k]) << (56 - 8 * k);
    v &= ~std::uint64_t{0} << (64 - nbits);
    const int shift = dstBit % 8;
    v >>= shift;
    std::uint8_t* d = dst + dstBit / 8;
    const int outBytes = (nbits + shift + 7) / 8;
    for (int k = 0; k < outBytes; ++k) d[k] |= static_cast<std::uint8_t>(v >> (56 - 8 * k));
    return;
  }
  // A source byte at a time, split over the two destination bytes it meets;
  // the last byte keeps only the bits below nbits.
  for (int i = 0; i * 8 < nbits; ++i) {
    std::uint8_t b = src[i];
    const int left = nbits - i * 8;
    if (left < 8) b &= static_cast<std::uint8_t>(0xFF00u >> left);
    if (!b) continue;
    const int at = dstBit + i * 8;
    const int shift = at % 8;
    dst[at / 8] |= static_cast<std::uint8_t>(b >> shift);
    const auto spill = static_cast<std::uint8_t>(b << (8 - shift));
    if (shift && spill) dst[at / 8 + 1] |= spill;
  }
}

const GlyphEntry* findGlyph(const Font& font, std::uint8_t code) {
  for (int i = 0; i < font.glyphCount; ++i)
    if (font.index[i].code == code) return &font.index[i];
  return nullptr;
}

}  // namespace bartext
