// The customer code without drawing: prepared data, code characters, check
// character, text line and geometry.
#include "customer_code.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace pbar;

// Code characters written as text: digits and '-' as themselves, the control
// codes CC1-CC8 as 'a'-'h'.
std::string spelled(const Codes& codes) {
  std::string out;
  for (std::uint8_t c : codes) out += c >= kCC1 && c <= kCC8 ? static_cast<char>('a' + c - kCC1) : static_cast<char>(c);
  return out;
}

struct CodeCase {
  const char* data;
  const char* prepared;
  const char* codes;  // 20 codes and the check character
  const char* text;
};

class Encoding : public ::testing::TestWithParam<CodeCase> {};

TEST_P(Encoding, PreparesEncodesAndChecks) {
  const CodeCase& c = GetParam();
  const std::string prepared = prepareData(c.data);
  EXPECT_EQ(prepared, c.prepared);
  const Codes codes = encode(prepared);
  EXPECT_EQ(spelled(codes), c.codes);
  EXPECT_EQ(textLine(prepared, codes[kCodePositions]), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, Encoding,
    ::testing::Values(
        // 28 + 13 x 14 = 210 = 11 x 19 + 1: check value 18, CC8, shown as "*".
        CodeCase{"123-4567", "1234567", "1234567dddddddddddddh", "1234567**************"},
        // 28 + 3 x 11 + 0 + 1 + 2 + 7 x 14 = 162, 162 mod 19 = 10: '9'.
        CodeCase{"1234567ABC", "1234567ABC", "1234567a0a1a2ddddddd9", "1234567ABC*******9"},
        // Both hyphens of the postal code go, the address's stay: 45 + 8 x 14 = 157, CC4.
        CodeCase{"064-0941-3-503", "06409413-503", "06409413-503ddddddddd", "06409413-503*********"},
        // U-Z are CC3: 86 + 6 x 14 = 170, '1'.
        CodeCase{"9876543Z1-2-3", "9876543Z1-2-3", "9876543c51-2-3dddddd1", "9876543Z1-2-3******1"},
        // K-T are CC2: 31 + 10 x 14 = 171 = 9 x 19, '0'.
        CodeCase{"1000004T5", "1000004T5", "1000004b95dddddddddd0", "1000004T5**********0"},
        // A letter whose digit would fall on the check position keeps its control code only.
        CodeCase{"1234567890123456789A", "1234567890123456789A", "1234567890123456789ac", "1234567890123456789A*"},
        // Letters fill the 20 positions before the data ends: the rest is neither encoded nor shown.
        CodeCase{"1234567ABCDEFGHIJ", "1234567ABCDEFGHIJ", "1234567a0a1a2a3a4a5ac", "1234567ABCDEFG*"},
        // Only the first 20 characters count, before the hyphens are taken out.
        CodeCase{"123-4567-8901234567890123", "123456789012345678", "123456789012345678dd5", "123456789012345678**5"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(CheckCharacter, SumsOfMultiplesOf19GiveZero) {
  // 19 x '1' + '0' = 19.
  const std::uint8_t codes[20] = {'1', '1', '1', '1', '1', '1', '1', '1', '1', '1',
                                  '1', '1', '1', '1', '1', '1', '1', '1', '1', '0'};
  EXPECT_EQ(checkCharacter(codes, 20), '0');
  const std::uint8_t cc8[20] = {kCC8, kCC8, kCC8, kCC8, kCC8, kCC8, kCC8, kCC8, kCC8, kCC8,
                                kCC8, kCC8, kCC8, kCC8, kCC8, kCC8, kCC8, kCC8, kCC8, '1'};
  // 19 x 18 + 1 = 343 = 18 x 19 + 1: value 18.
  EXPECT_EQ(checkCharacter(cc8, 20), kCC8);
}

TEST(BarSequence, StartStopAndSixtySevenBars) {
  const Bars bars = barSequence(encode("1234567"));
  EXPECT_EQ(bars.size(), 67u);
  EXPECT_EQ(bars[0], 3);
  EXPECT_EQ(bars[1], 2);
  EXPECT_EQ(bars[65], 2);
  EXPECT_EQ(bars[66], 3);
  // '1' is 3 3 0, CC8 (the check character) 3 3 3.
  EXPECT_EQ((std::array{bars[2], bars[3], bars[4]}), (std::array<std::uint8_t, 3>{3, 3, 0}));
  EXPECT_EQ((std::array{bars[62], bars[63], bars[64]}), (std::array<std::uint8_t, 3>{3, 3, 3}));
}

struct GeometryCase {
  int dpiAlong, dpiAcross, size;
  int longBar, timing, pitch, width, along;
};

class Geometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(Geometry, FromResolutionAndSize) {
  const GeometryCase& c = GetParam();
  const BarGeometry g = barGeometry(c.dpiAlong, c.dpiAcross, c.size);
  EXPECT_EQ(g.longBar, c.longBar);
  EXPECT_EQ(g.timing, c.timing);
  EXPECT_EQ(g.pitch, c.pitch);
  EXPECT_EQ(g.width, c.width);
  EXPECT_EQ(g.along(), c.along);
}

INSTANTIATE_TEST_SUITE_P(Devices, Geometry,
                         ::testing::Values(GeometryCase{600, 600, 100, 85, 28, 28, 14, 1862},
                                           // P 3, W 1: the gap of 2 is too small, bar and gap become 2.
                                           GeometryCase{96, 96, 80, 10, 3, 4, 2, 266},
                                           GeometryCase{300, 600, 90, 76, 25, 12, 6, 798},
                                           GeometryCase{1200, 1200, 115, 195, 65, 65, 32, 4322}));

TEST(TextGeometry, HeightGlyphAndGap) {
  // 600 dpi, size 100: H = 116 x 600 / 720 = 96, glyph 70 x 95, gap 59.
  TextGeometry t = textGeometry(600, 100, 28);
  EXPECT_EQ(t.height, 96);
  EXPECT_EQ(t.glyphWidth, 70);
  EXPECT_EQ(t.glyphHeight, 95);
  EXPECT_EQ(t.cell, 84);
  EXPECT_EQ(t.gap, 59);
  // A narrow pitch caps the glyph at its cell; the height follows, rounded up.
  t = textGeometry(600, 100, 10);
  EXPECT_EQ(t.glyphWidth, 30);
  EXPECT_EQ(t.glyphHeight, 41);
}

}  // namespace
