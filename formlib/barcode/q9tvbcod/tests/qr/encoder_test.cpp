// The QR Code encoder: bit stream, capacities, error correction and the
// matrix, judged by known codewords, zint's matrices and two readers.
#include <algorithm>
#include <string>

#include "qr_support.h"

namespace {

using namespace qrtest;

std::vector<int> codewordsOf(const QrEncoderState& s, int from, int count) {
  return std::vector<int>(s.codewords.begin() + from, s.codewords.begin() + from + count);
}

TEST(QrBitStream, NumericExampleAtOneM) {
  const auto s = encode(1, 1, {segment(kNumeric, "01234567")});
  ASSERT_EQ(s->size, 21);
  EXPECT_EQ(s->dataCodewords, 16);
  EXPECT_EQ(codewordsOf(*s, 0, 16), (std::vector<int>{0x10, 0x20, 0x0C, 0x56, 0x61, 0x80, 0xEC, 0x11, 0xEC, 0x11, 0xEC,
                                                      0x11, 0xEC, 0x11, 0xEC, 0x11}));
  EXPECT_EQ(codewordsOf(*s, 16, 10), (std::vector<int>{0xA5, 0x24, 0xD4, 0xC1, 0xED, 0x36, 0xC7, 0x87, 0x2C, 0x55}));
}

// Where the terminator goes: byte boundary, 1 to 3 free bits, 4 free bits.
TEST(QrBitStream, TerminatorAndPadding) {
  struct Case {
    const char* bytes;  // byte-mode data at 1-L: 12 header bits + 8 a byte
    int used;           // codewords before the first pad codeword
  };
  // 4 + 8 bits of header: one byte leaves 4 bits free, so the terminator
  // fits; two data-bit counts that end on or near a boundary are reached
  // through numeric data below.
  for (const Case& c : {Case{"A", 3}, Case{"AB", 4}}) {
    const auto s = encode(1, 0, {segment(kByte, c.bytes)});
    EXPECT_EQ(s->codewords[static_cast<size_t>(c.used)], 0xEC) << c.bytes;
    EXPECT_EQ(s->codewords[static_cast<size_t>(c.used - 1)] & 0x0F, 0) << c.bytes;
  }
  // Numeric: 4 + 10 + 10 = 24 bits for three digits ends on a byte: a whole
  // 0x00 byte follows. 4 + 10 + 7 = 21 leaves 3 bits: the terminator spills.
  const auto full = encode(1, 0, {segment(kNumeric, "123")});
  EXPECT_EQ(codewordsOf(*full, 3, 2), (std::vector<int>{0x00, 0xEC}));
  const auto spill = encode(1, 0, {segment(kNumeric, "12")});
  EXPECT_EQ(codewordsOf(*spill, 2, 3), (std::vector<int>{0x60, 0x00, 0xEC}));
}

TEST(QrBitStream, KanjiAndLowerCaseAlphanumeric) {
  // Mode 1000, count 2 in 8 bits, then 0x0D9F and 0x1AAA in 13 bits each.
  const auto k = encode(1, 1, {segment(kKanji, "\x93\x5F\xE4\xAA")});
  const unsigned bits =
      static_cast<unsigned>(k->codewords[0]) << 24 | k->codewords[1] << 16 | k->codewords[2] << 8 | k->codewords[3];
  EXPECT_EQ(bits >> 28, 8u);
  EXPECT_EQ(bits >> 20 & 0xFF, 2u);
  EXPECT_EQ(bits >> 7 & 0x1FFF, 0x0D9Fu);
  const unsigned tail = (static_cast<unsigned>(k->codewords[3]) << 16 | k->codewords[4] << 8 | k->codewords[5]) >> 10;
  EXPECT_EQ(tail & 0x1FFF, 0x1AAAu);
  const auto lower = encode(1, 1, {segment(kAlphanumeric, "ab")});
  const auto upper = encode(1, 1, {segment(kAlphanumeric, "AB")});
  EXPECT_EQ(codewordsOf(*lower, 0, 26), codewordsOf(*upper, 0, 26));
}

// The terminator is cut short when the data exactly fills the symbol.
TEST(QrVersionChoice, CapacityLimits) {
  struct Case {
    int level;
    std::string digits;
    int version;  // 0: does not fit
  };
  const Case cases[] = {{0, std::string(41, '7'), 1},    {0, std::string(42, '7'), 2},
                        {0, std::string(7089, '1'), 40}, {0, std::string(7090, '1'), 0},
                        {3, std::string(3057, '1'), 40}, {3, std::string(3058, '1'), 0}};
  for (const Case& c : cases) {
    const auto s = encode(1, c.level, {segment(kNumeric, c.digits)});
    EXPECT_EQ(s->size, c.version ? 17 + 4 * c.version : 0) << c.digits.size();
  }
}

TEST(QrVersionChoice, CountLengthsOfTheLargerRangeAndRequestedVersions) {
  // 9-L holds 232 codewords: 231 bytes need 4 + 8 + 1848 bits, 233 codewords,
  // so they are measured again with the 16-bit count of versions 10 ... 26.
  QrEncoderState s;
  QrResetState(s, 1, 0);
  const std::string data(231, 'x');
  const QrSegment seg = segment(kByte, data);
  EXPECT_EQ(QrChooseVersion(&seg, 1, s), 9);  // version 10
  EXPECT_EQ(encode(1, 0, {segment(kByte, data)}, 9)->size, 0);
  EXPECT_EQ(encode(1, 0, {segment(kByte, data)}, 12)->size, 17 + 48);
  EXPECT_EQ(encode(1, 0, {segment(kByte, "x")}, 41)->size, 0);
}

TEST(QrErrorCorrection, ModelOneBlocksAndTrailingPad) {
  const auto s = encode(0, 3, {segment(kNumeric, std::string(120, '5'))}, 7);
  ASSERT_EQ(s->size, 45);
  EXPECT_EQ(s->totalCodewords, 212);
  EXPECT_EQ(s->dataCodewords, 72);
  EXPECT_EQ(s->eccPerBlock, 46);
  EXPECT_EQ(codewordsOf(*s, 210, 2), (std::vector<int>{0xEC, 0x11}));
  std::uint8_t ecc[46];
  for (int b = 0; b < 3; ++b) {
    QrReedSolomon(&s->codewords[static_cast<size_t>(24 * b)], 24, 46, ecc);
    EXPECT_EQ(codewordsOf(*s, 72 + 46 * b, 46), std::vector<int>(ecc, ecc + 46)) << b;
  }
  EXPECT_EQ(s->codewords[0] >> 4, 0);  // the four leading 0 bits
}

TEST(QrMatrix, FormatAndVersionInformation) {
  EXPECT_EQ(QrFormatBits(1, 1, 0), 0x5412);
  EXPECT_EQ(QrFormatBits(1, 0, 0), 0x77C4);
  EXPECT_EQ(QrVersionBits(7), 0x07C94);
  const auto v7 = encode(1, 1, {segment(kByte, "x")}, 7);
  const auto rows = matrixOf(*v7);
  int upper = 0, lower = 0;
  for (int k = 0; k < 18; ++k) {
    upper |= rows[k / 3][45 - 11 + k % 3] << k;
    lower |= rows[45 - 11 + k % 3][k / 3] << k;
  }
  EXPECT_EQ(upper, 0x07C94);
  EXPECT_EQ(lower, 0x07C94);
}

TEST(QrMatrix, ModelOneCornerAndExtensions) {
  for (int mask = 0; mask < 8; ++mask) {
    auto s = std::make_unique<QrEncoderState>();
    QrResetState(*s, 0, 1);
    s->mask = mask;
    const QrSegment seg = segment(kNumeric, "123");
    ASSERT_TRUE(QrMakeSymbol(&seg, 1, 1, *s));
    const auto rows = matrixOf(*s);
    EXPECT_EQ(rows[20][20], 1);
    EXPECT_EQ(rows[20][19] + rows[19][20] + rows[19][19], 0) << mask;
  }
}

// Matrices of single-mode data against zint's at the mask this encoder chose.
TEST(QrMatrix, EqualsZintAtTheChosenMask) {
  struct Case {
    std::uint8_t mode;
    std::string data;
    int version, level;
  };
  const Case cases[] = {{kNumeric, "01234567", 1, 1},
                        {kAlphanumeric, "HELLO WORLD $%*+-./:", 2, 2},
                        {kByte, "zun forms: byte mode data", 7, 0},
                        {kNumeric, std::string(250, '9'), 10, 3},
                        {kByte, std::string(900, 'q'), 25, 1},
                        {kAlphanumeric, std::string(3000, 'Z'), 40, 0}};
  for (const Case& c : cases) {
    const auto s = encode(1, c.level, {segment(c.mode, c.data)}, c.version);
    ASSERT_EQ(s->size, 17 + 4 * c.version);
    const auto rows = matrixOf(*s);
    int level = -1, mask = -1;
    readFormat(rows, level, mask);
    EXPECT_EQ(level, c.level);
    EXPECT_EQ(mask, s->mask);
    const std::string file = writeData(c.data, "zint_" + std::to_string(c.version));
    EXPECT_EQ(rows, zintMatrix(file, c.version, c.level + 1, s->mask)) << c.version;
  }
}

TEST(QrMatrix, ReadersReadModelTwoAtSeveralVersions) {
  struct Case {
    std::string data;
    std::uint8_t mode;
    int version, level;
    const char* levelName;
  };
  const Case cases[] = {{"0123456789", kNumeric, 1, 0, "L"},
                        {"QR CODE 2", kAlphanumeric, 2, 1, "M"},
                        {"forms and more", kByte, 7, 2, "Q"},
                        {std::string(250, '4'), kNumeric, 10, 3, "H"},
                        {std::string(500, 'K'), kAlphanumeric, 25, 1, "M"},
                        {std::string(1500, 'b'), kByte, 40, 2, "Q"}};
  for (const Case& c : cases) {
    const auto s = encode(1, c.level, {segment(c.mode, c.data)}, c.version);
    const std::string png = savePgm(matrixOf(*s), "read_" + std::to_string(c.version));
    EXPECT_EQ(bcodtest::zbar(png), c.data) << c.version;
    EXPECT_EQ(bcodtest::zxing(png), c.data) << c.version;
    EXPECT_EQ(bcodtest::run("ZXingReader " + png + " | sed -n 's/^EC Level: *//p'"), c.levelName);
  }
}

// The mask rule on its own: fixed matrices with known penalties.
TEST(QrMaskChoice, PenaltiesOfFixedMatrices) {
  std::vector<std::uint8_t> m(static_cast<size_t>(kMaxSize * kMaxSize));
  auto set = [&](int x, int y, int v) { m[static_cast<size_t>(y * kMaxSize + x)] = static_cast<std::uint8_t>(v); };
  // 10 x 10 all light: 81 windows; each of 20 lines one run of 10 (8 each);
  // P = 0 -> k = 10.
  EXPECT_EQ(QrFirstStagePenalty(m.data(), 10), 3 * 81);
  EXPECT_EQ(QrSecondStagePenalty(m.data(), 10), 20 * 8 + 100);
  // Row 0 holding 1:1:3:1:1 with the light outside on both ends: N3 = 1
  // (40); rows 1 ... 9 score 8 each; five columns with a dark top score 7,
  // the other five 8; 5 dark modules: P = 5, k = 9.
  const int pattern[] = {1, 0, 1, 1, 1, 0, 1};
  for (int x = 0; x < 7; ++x) set(x + 1, 0, pattern[x]);
  EXPECT_EQ(QrSecondStagePenalty(m.data(), 10), 40 + 72 + 35 + 40 + 90);
  // Bounded by dark modules and too little light on either side, it does
  // not count: 1 0 1 0 1 1 1 0 1 0 1 over 11 columns.
  std::fill(m.begin(), m.end(), 0);
  const int bounded[] = {1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1};
  for (int x = 0; x < 11; ++x) set(x, 0, bounded[x]);
  // rows 1 ... 10: 9 each; dark columns (0, 2, 4, 5, 6, 8, 10) 8, light ones 9;
  // 7 dark of 121: P = 7 / 1 = 7, k = 8.
  EXPECT_EQ(QrSecondStagePenalty(m.data(), 11), 90 + 7 * 8 + 4 * 9 + 80);
}

TEST(QrMaskChoice, ChosenMaskFollowsTheTwoStages) {
  auto s = std::make_unique<QrEncoderState>();
  QrResetState(*s, 1, 1);
  const QrSegment seg = segment(kNumeric, "1");
  ASSERT_TRUE(QrMakeSymbol(&seg, 1, 1, *s));
  // Recompute by hand: the chosen mask has the lowest total among the
  // three best of the first stage, earliest on ties.
  int first[8];
  for (int mask = 0; mask < 8; ++mask) {
    QrApplyMask(mask, *s);
    first[mask] = QrFirstStagePenalty(s->masked.data(), 21);
  }
  std::vector<int> order{0, 1, 2, 3, 4, 5, 6, 7};
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return first[a] < first[b]; });
  int best = -1, bestTotal = 1 << 30;
  for (int k = 0; k < 3; ++k) {
    QrApplyMask(order[k], *s);
    const int total = first[order[k]] + QrSecondStagePenalty(s->masked.data(), 21);
    if (total < bestTotal) bestTotal = total, best = order[k];
  }
  QrChooseMask(*s);  // mask already chosen: reapplied as it stands
  EXPECT_EQ(s->mask, best);
}

}  // namespace
