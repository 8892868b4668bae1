// The geta-mark escapes: encoding with its check digit, decoding that
// stops at the first sequence that is no escape, and the toggle keys.
#include <gtest/gtest.h>

#include <string>

#include "window_layer.h"

namespace {

std::string encoded(WORD pair) {
  BYTE out[8] = {};
  EXPECT_EQ(MdwEncodeGetaEscape(pair, out), 7);
  return std::string(reinterpret_cast<char*>(out), 7);
}

TEST(GetaEscapes, EncodingWritesTheMarkTheDigitsAndTheCheckDigit) {
  const struct {
    WORD pair;
    const char* escape;
  } cases[] = {
      {0x889F,
       "\x81\xAC"
       "889F5"},  // 8 + 8 + 9; F is not counted
      {0xF040,
       "\x81\xAC"
       "F0404"},
      {0xABCD,
       "\x81\xAC"
       "ABCD0"},
      {0x9999,
       "\x81\xAC"
       "99996"},
  };
  for (const auto& c : cases) EXPECT_EQ(encoded(c.pair), c.escape) << std::hex << c.pair;
}

TEST(GetaEscapes, DecodingReadsEscapesUntilTheFirstThatIsNone) {
  const std::string two = encoded(0x889F) + encoded(0xF040);
  const struct {
    std::string text;
    LONG consumed;
    std::string codes;
  } cases[] = {
      {two, 14, "\x88\x9F\xF0\x40"},
      {two + "AB", 14, "\x88\x9F\xF0\x40"},
      {encoded(0x889F) + "\x81\xAC"
                         "F0405",
       7, "\x88\x9F"},  // wrong check digit
      {encoded(0x889F) + "\x81\xAC"
                         "f0404",
       7, "\x88\x9F"},  // lower-case digit
      {"\x81\xAC"
       "889",
       0, ""},  // cut short by the end
      {"AB", 0, ""},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    BYTE out[16] = {};
    EXPECT_EQ(MdwDecodeGetaEscapes(reinterpret_cast<const BYTE*>(c.text.c_str()), out), c.consumed) << c.text;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), c.codes.size()), c.codes) << c.text;
  }
}

TEST(GetaEscapes, TheToggleKeys) {
  for (UINT key = 0; key < 256; ++key) {
    const bool toggles = key == 20 || key == 21 || key == 25 || key == 144 || key == 145 || key == 245 || key == 246;
    EXPECT_EQ(MdwIsToggleKey(key), toggles ? 1 : 0) << key;
  }
}

}  // namespace
