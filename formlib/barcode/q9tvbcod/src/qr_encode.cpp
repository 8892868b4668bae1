// QR Code data encoding: version choice, the bit stream, pad codewords,
// Reed-Solomon error correction in GF(256) and the interleaving of blocks.
#include <algorithm>
#include <cstring>

#include "qr.h"

namespace bcod::qr {

namespace {

// Error-correction codewords per block and block counts of model 2, by
// level (L, M, Q, H) and version 1 ... 40.
constexpr std::uint8_t kEccPerBlock[4][40] = {
    {7,  10, 15, 20, 26, 18, 20, 24, 30, 18, 20, 24, 26, 30, 22, 24, 28, 30, 28, 28,
     28, 28, 30, 30, 26, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26, 26,
     26, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28},
    {13, 22, 18, 26, 18, 24, 18, 22, 20, 24, 28, 26, 24, 20, 30, 24, 28, 28, 26, 30,
     28, 30, 30, 30, 30, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {17, 28, 22, 16, 22, 28, 26, 26, 24, 28, 24, 28, 22, 24, 24, 30, 28, 28, 26, 28,
     30, 24, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30}};
constexpr std::uint8_t kBlocks[4][40] = {
    {1, 1, 1, 1,  1,  2,  2,  2,  2,  4,  4,  4,  4,  4,  6,  6,  6,  6,  7,  8,
     8, 9, 9, 10, 12, 12, 12, 13, 14, 15, 16, 17, 18, 19, 19, 20, 21, 22, 24, 25},
    {1,  1,  1,  2,  2,  4,  4,  4,  5,  5,  5,  8,  9,  9,  10, 10, 11, 13, 14, 16,
     17, 17, 18, 20, 21, 23, 25, 26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49},
    {1,  1,  2,  2,  4,  4,  6,  6,  8,  8,  8,  10, 12, 16, 12, 17, 16, 18, 21, 20,
     23, 23, 25, 27, 29, 34, 34, 35, 38, 40, 43, 45, 48, 51, 53, 56, 59, 62, 65, 68},
    {1,  1,  2,  4,  4,  4,  5,  6,  8,  8,  11, 11, 16, 16, 18, 16, 19, 21, 25, 25,
     25, 34, 30, 32, 35, 37, 40, 42, 45, 48, 51, 54, 57, 60, 63, 66, 70, 74, 77, 81}};

// Model 1: total, data L M Q H, blocks L M Q H for versions 1 ... 14.
constexpr short kModel1[14][9] = {
    {26, 19, 16, 13, 9, 1, 1, 1, 1},       {46, 36, 30, 24, 16, 1, 1, 1, 1},      {72, 57, 44, 36, 24, 1, 1, 1, 1},
    {100, 80, 60, 50, 34, 1, 1, 1, 1},     {134, 108, 82, 68, 46, 1, 1, 1, 2},    {170, 136, 106, 86, 58, 1, 2, 2, 2},
    {212, 170, 132, 108, 72, 1, 2, 2, 3},  {256, 208, 160, 128, 87, 2, 2, 2, 3},  {306, 246, 186, 156, 102, 2, 2, 3, 3},
    {358, 290, 222, 183, 124, 2, 2, 3, 4}, {416, 336, 256, 208, 145, 2, 4, 4, 5}, {476, 384, 292, 244, 165, 2, 4, 4, 5},
    {542, 432, 332, 276, 192, 3, 4, 4, 6}, {610, 489, 368, 310, 210, 3, 4, 5, 6}};

// Count indicator lengths by version range and mode.
constexpr int kCountBits[3][4] = {{10, 9, 8, 8}, {12, 11, 16, 10}, {14, 13, 16, 12}};

// Takes the zero-based index, so versions 1-9, 10-26 and 27-40 share a row of kCountBits.
int rangeOf(int versionIndex) { return versionIndex < 9 ? 0 : versionIndex < 26 ? 1 : 2; }

// GF(256) over 0x11D: exponents, logarithms (256 marks zero) and the
// generator polynomials in logarithm form, built once.
struct Field {
  std::uint8_t exp[256];
  // Wider than a byte because the zero mark 256 must stay distinct from the real logarithms 0 to
  // 254.
  std::uint16_t log[256];
  std::uint8_t generator[69][68];  // [degree][k]: exponent of the coefficient of x^(d-1-k)
  // The exponent and logarithm tables must be complete before the generators are built, since
  // buildGenerator multiplies through them.
  Field() {
    int v = 1;
    for (int i = 0; i < 255; ++i) {
      exp[i] = static_cast<std::uint8_t>(v);
      log[v] = static_cast<std::uint16_t>(i);
      v <<= 1;
      // Doubling past 8 bits is reduced at once: 0x80 becomes 0x100, then 0x1D, so exp[8] is 29.
      if (v & 0x100) v ^= 0x11D;
    }
    exp[255] = exp[0];
    log[0] = 256;
    for (int d = 1; d <= 68; ++d) buildGenerator(d);
  }
  void buildGenerator(int d) {
    // Coefficients as field values, highest first, leading 1 implied.
    std::uint8_t c[69] = {1};
    // Works in place, with k falling so that c[k - 1] still holds the value of the previous round.
    // For d = 2 the coefficients go from 1 to 1, 1 and then to 1, 3, 2.
    for (int i = 0; i < d; ++i) {
      // multiply by (x - a^i)
      for (int k = i + 1; k >= 1; --k) c[k] = static_cast<std::uint8_t>(c[k] ^ multiply(c[k - 1], exp[i]));
    }
    // For d = 2 this stores 25 and 1, the logarithms of 3 and 2. A generator with consecutive
    // roots has no zero coefficient, so the mark 256 does not reach the narrowing cast.
    for (int k = 0; k < d; ++k) generator[d][k] = static_cast<std::uint8_t>(log[c[k + 1]]);
  }
  // Zero has no logarithm and is handled first. The sum of two logarithms wraps at 255, the order
  // of the multiplicative group.
  std::uint8_t multiply(std::uint8_t a, std::uint8_t b) const {
    if (!a || !b) return 0;
    return exp[(log[a] + log[b]) % 255];
  }
};

const Field& field() {
  static const Field f;
  return f;
}

// Payload bits without mode indicator or count. Eight digits take 2 * 10 + 7 = 27 bits. In the
// default case length counts bytes, two to a 13-bit character.
int dataBits(int mode, int length) {
  switch (mode) {
    case kNumeric:
      return 10 * (length / 3) + (length % 3 == 0 ? 0 : length % 3 == 1 ? 4 : 7);
    case kAlphanumeric:
      return 11 * (length / 2) + (length % 2 ? 6 : 0);
    case kByte:
      return 8 * length;
    default:
      return 13 * ((length + 1) / 2);
  }
}

// Appends bits, most significant first.
struct BitWriter {
  std::uint8_t* out;
  int bits = 0;
  // Bits of value above count are ignored. Ones are ORed in and zeros merely advance the position,
  // so the buffer must be zero beforehand; QrMakeSymbol clears it.
  void put(unsigned value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      if (value >> i & 1) out[bits >> 3] |= static_cast<std::uint8_t>(0x80 >> (bits & 7));
      ++bits;
    }
  }
};

// The field widths here must agree with QrSegmentBits, or the version chosen from that estimate
// may be too small for the stream.
void writeSegment(const QrSegment& seg, int versionIndex, BitWriter& w) {
  static constexpr unsigned kIndicator[4] = {1, 2, 4, 8};
  const std::uint8_t* d = seg.data;
  const int L = seg.length;
  w.put(kIndicator[seg.mode], 4);
  // Kanji data is counted in characters of two bytes, the other modes in bytes of input.
  w.put(static_cast<unsigned>(seg.mode == kKanji ? L / 2 : L), kCountBits[rangeOf(versionIndex)][seg.mode]);
  switch (seg.mode) {
    case kNumeric: {
      int i = 0;
      for (; i + 3 <= L; i += 3)
        w.put(static_cast<unsigned>((d[i] - '0') * 100 + (d[i + 1] - '0') * 10 + d[i + 2] - '0'), 10);
      if (L - i == 2) w.put(static_cast<unsigned>((d[i] - '0') * 10 + d[i + 1] - '0'), 7);
      if (L - i == 1) w.put(static_cast<unsigned>(d[i] - '0'), 4);
      break;
    }
    case kAlphanumeric: {
      int i = 0;
      for (; i + 2 <= L; i += 2)
        w.put(static_cast<unsigned>(45 * QrAlphanumericValue(d[i]) + QrAlphanumericValue(d[i + 1])), 11);
      if (i < L) w.put(static_cast<unsigned>(QrAlphanumericValue(d[i])), 6);
      break;
    }
    case kByte:
      for (int i = 0; i < L; ++i) w.put(d[i], 8);
      break;
    default:
      // Packs a Shift JIS pair into 13 bits, closing the gap between the two lead-byte ranges. For
      // 0x93 0x5F: 192 * 147 + 95 - 37120 = -8801, and adding 12288 for the lower range gives
      // 3487.
      for (int i = 0; i + 1 < L; i += 2) {
        int value = 192 * d[i] + d[i + 1] - 37120;
        if (d[i] < 0xA0) value += 12288;
        w.put(static_cast<unsigned>(value) & 0x1FFF, 13);
      }
  }
}

// Divides one block (data followed by ecc zero bytes in work) by the generator.
void divideBlock(std::uint8_t* work, int dataLength, int ecc) {
  const Field& f = field();
  const std::uint8_t* g = f.generator[ecc];
  // Each step cancels the leading byte, which is not cleared because it is not read again; the
  // remainder ends up in the last ecc bytes. A single data byte 1 with ecc 2 leaves 3, 2.
  for (int i = 0; i < dataLength; ++i) {
    const int m = f.log[work[i]];
    // A zero leading byte needs no subtraction, and its mark 256 must not be used as an exponent.
    if (m == 256) continue;
    for (int k = 0; k < ecc; ++k) work[i + 1 + k] ^= f.exp[(g[k] + m) % 255];
  }
}

}  // namespace

// Lower-case letters count as capitals. An unknown character yields 0, the same as '0', so a
// caller cannot detect bad input from the result.
int QrAlphanumericValue(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  static constexpr char kSymbols[] = " $%*+-./:";
  for (int i = 0; kSymbols[i]; ++i)
    if (kSymbols[i] == c) return 36 + i;
  return 0;
}

// The data and ecc bytes together must fit in work, and ecc may not exceed 68, the highest
// generator degree built. The zeroed tail of work is where the remainder forms.
void QrReedSolomon(const std::uint8_t* data, int length, int ecc, std::uint8_t* out) {
  std::uint8_t work[256 + 69] = {};
  std::memcpy(work, data, static_cast<size_t>(length));
  divideBlock(work, length, ecc);
  std::memcpy(out, work + length, static_cast<size_t>(ecc));
}

// The -1 values ask QrMakeSymbol and QrChooseMask to choose. Both store their choice in the state,
// so a later symbol made without a reset keeps that version and mask.
void QrResetState(QrEncoderState& s, int model, int eccLevel) {
  std::memset(static_cast<void*>(&s), 0, sizeof s);
  s.model = model;
  s.eccLevel = eccLevel;
  s.version = -1;
  s.mask = -1;
}

// Model value 0 selects model 1 and value 1 selects model 2. The result is a version number, not
// an index.
int QrLastVersion(int model) { return model == 0 ? 14 : 40; }

// For model 2, counts the modules left after the function patterns. Version 7 gives 1744 - 140 -
// 36 = 1568 modules, or 196 codewords. Version 2 has 359 modules, and the division drops the 7
// that fill no codeword.
int QrTotalCodewords(int model, int versionIndex) {
  if (model == 0) return kModel1[versionIndex][0];
  const int v = versionIndex + 1;
  int modules = (16 * v + 128) * v + 64;
  if (v >= 2) {
    const int align = v / 7 + 2;
    modules -= (25 * align - 10) * align - 55;
    if (v >= 7) modules -= 36;
  }
  return modules / 8;
}

int QrBlockCount(int model, int versionIndex, int eccLevel) {
  return model == 0 ? kModel1[versionIndex][5 + eccLevel] : kBlocks[eccLevel][versionIndex];
}

// Model 2 version 5 at level Q has 134 codewords in 4 blocks with 18 for correction each, leaving
// 134 - 72 = 62 for data.
int QrDataCodewords(int model, int versionIndex, int eccLevel) {
  if (model == 0) return kModel1[versionIndex][1 + eccLevel];
  return QrTotalCodewords(model, versionIndex) - kBlocks[eccLevel][versionIndex] * kEccPerBlock[eccLevel][versionIndex];
}

// Model 1 gives up a whole codeword because its stream opens with four extra 0 bits, which
// QrChooseVersion does not count.
int QrCapacity(int model, int versionIndex, int eccLevel) {
  return QrDataCodewords(model, versionIndex, eccLevel) - (model == 0 ? 1 : 0);
}

int QrSegmentBits(int mode, int length, int versionIndex) {
  return 4 + kCountBits[rangeOf(versionIndex)][mode] + dataBits(mode, length);
}

// The terminator is not counted: it is cut short when the data fills the
// symbol exactly, as ISO/IEC 18004 allows, so a full 40-L symbol holds
// 7,089 digits.
int QrChooseVersion(const QrSegment* segments, int count, const QrEncoderState& s) {
  // The append header is a 4-bit indicator, 8 bits of position and 8 of parity.
  const int overhead = s.appendPresent ? 20 : 0;
  const int last = QrLastVersion(s.model) - 1;
  auto needed = [&](int rangeVersion) {
    int bits = overhead;
    for (int i = 0; i < count; ++i) bits += QrSegmentBits(segments[i].mode, segments[i].length, rangeVersion);
    return (bits + 7) / 8;
  };
  // Model 1 ends at version 14: its second range ends there too.
  int bytes = needed(0);
  // Count fields widen with the version range, so a message too big for version 9 is measured
  // again with the wider fields. The new size is never smaller, so the search below cannot fall
  // back into a range it was not measured for.
  if (last > 8 && bytes > QrCapacity(s.model, 8, s.eccLevel)) {
    bytes = needed(9);
    if (s.model == 1 && bytes > QrCapacity(1, 25, s.eccLevel)) bytes = needed(26);
  }
  for (int v = 0; v <= last; ++v)
    if (bytes <= QrCapacity(s.model, v, s.eccLevel)) return v;
  return -1;
}

int QrBuildBitStream(const QrSegment* segments, int count, QrEncoderState& s) {
  const int capacity = QrDataCodewords(s.model, s.version, s.eccLevel);
  BitWriter w{s.codewords.data()};
  if (s.model == 0) w.put(0, 4);
  if (s.appendPresent) {
    w.put(3, 4);
    w.put(s.appendPosition, 8);
    w.put(s.appendParity, 8);
  }
  for (int i = 0; i < count; ++i) writeSegment(segments[i], s.version, w);
  // Terminator of four 0 bits, short when the capacity ends first.
  const int used = std::min((w.bits + 4 + 7) / 8, capacity);
  // The terminator needs no writing, as the buffer is already zero. With 41 bits used, (41 + 4 +
  // 7) / 8 = 6, so padding starts at index 6 with 0xEC.
  for (int i = used, pad = 0; i < capacity; ++i, pad ^= 1) s.codewords[static_cast<size_t>(i)] = pad ? 0x11 : 0xEC;
  s.streamLength = capacity;
  return used;
}

// Leaves all data blocks first and their correction codewords after them, in block order. The
// codeword totals and blockCount must be set beforehand.
void QrAddErrorCorrection(QrEncoderState& s) {
  const int n = s.blockCount;
  std::uint8_t work[256 + 69];
  if (s.model == 0) {
    const int perBlock = s.dataCodewords / n;
    const int e = (s.totalCodewords - s.dataCodewords) / n;
    for (int b = 0; b < n; ++b) {
      QrReedSolomon(&s.codewords[static_cast<size_t>(b * perBlock)], perBlock, e, work);
      std::memcpy(&s.codewords[static_cast<size_t>(s.dataCodewords + b * e)], work, static_cast<size_t>(e));
    }
    // The blocks may not use up the symbol: version 8 at level H has 169 codewords beyond its
    // data, 3 blocks take 56 each, and the one left over becomes 0xEC.
    for (int i = s.dataCodewords + n * e, pad = 0; i < s.totalCodewords; ++i, pad ^= 1)
      s.codewords[static_cast<size_t>(i)] = pad ? 0x11 : 0xEC;
    s.eccPerBlock = e;
    return;
  }
  // Short blocks come first, and long ones hold one data codeword more. With 62 data codewords in
  // 4 blocks the lengths are 15, 15, 16, 16.
  s.eccPerBlock = (s.totalCodewords - s.dataCodewords) / n;
  s.shortBlockData = s.dataCodewords / n;
  s.longBlocks = s.dataCodewords % n;
  s.shortBlocks = n - s.longBlocks;
  int start = 0;
  for (int b = 0; b < n; ++b) {
    const int length = s.shortBlockData + (b >= s.shortBlocks ? 1 : 0);
    QrReedSolomon(&s.codewords[static_cast<size_t>(start)], length, s.eccPerBlock, work);
    std::memcpy(&s.codewords[static_cast<size_t>(s.dataCodewords + b * s.eccPerBlock)], work,
                static_cast<size_t>(s.eccPerBlock));
    start += length;
  }
}

void QrInterleave(QrEncoderState& s) {
  const int n = s.blockCount;
  // Blocks past the first long one shift by one codeword for each long block before them: lengths
  // 15, 15, 16, 16 start at 0, 15, 30, 46.
  auto blockStart = [&](int b) { return b * s.shortBlockData + std::max(0, b - s.shortBlocks); };
  int out = 0;
  for (int i = 0; i < s.shortBlockData; ++i)
    for (int b = 0; b < n; ++b)
      s.interleaved[static_cast<size_t>(out++)] = s.codewords[static_cast<size_t>(blockStart(b) + i)];
  // The extra codeword of the long blocks follows all the full rounds; in that example these are
  // indexes 45 and 61.
  for (int b = s.shortBlocks; b < n; ++b)
    s.interleaved[static_cast<size_t>(out++)] = s.codewords[static_cast<size_t>(blockStart(b) + s.shortBlockData)];
  for (int i = 0; i < s.eccPerBlock; ++i)
    for (int b = 0; b < n; ++b)
      s.interleaved[static_cast<size_t>(out++)] =
          s.codewords[static_cast<size_t>(s.dataCodewords + b * s.eccPerBlock + i)];
}

// Returns 1 on success, and 0 with size left at 0 when no version fits or the requested one is out
// of range or too small.
int QrMakeSymbol(const QrSegment* segments, int count, int requestedVersion, QrEncoderState& s) {
  s.codewords.fill(0);
  s.size = 0;
  if (s.version < 0) s.version = QrChooseVersion(segments, count, s);
  if (s.version < 0) return 0;
  // The request is one-based, and 0 or less keeps the current version. It can enlarge the symbol
  // but not shrink it below what is already set.
  if (requestedVersion > 0) {
    if (requestedVersion > QrLastVersion(s.model) || requestedVersion - 1 < s.version) {
      s.version = -1;
      return 0;
    }
    s.version = requestedVersion - 1;
  }
  s.totalCodewords = QrTotalCodewords(s.model, s.version);
  s.dataCodewords = QrDataCodewords(s.model, s.version, s.eccLevel);
  s.blockCount = QrBlockCount(s.model, s.version, s.eccLevel);
  s.placedCodewords = s.totalCodewords;
  QrBuildBitStream(segments, count, s);
  QrAddErrorCorrection(s);
  if (s.model == 1)
    QrInterleave(s);
  else
    std::copy(s.codewords.begin(), s.codewords.begin() + s.totalCodewords, s.interleaved.begin());
  // The matrix must exist before masking, which XORs patterns over its modules and scores the
  // results.
  QrBuildMatrix(s);
  QrChooseMask(s);
  s.size = 17 + 4 * (s.version + 1);
  return 1;
}

}  // namespace bcod::qr
