// Strings stepped by whole Shift-JIS characters (trail bytes 0x5C and 0x40
// are never taken for one-byte characters), field blanks, number texts, and
// Base64 judged by coreutils.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "outside_tools.h"
#include "q9tvmp12/q9tvmp12.h"

namespace {

// "表" and "ソ" end in 0x5C, the double-width space ends in 0x40.
const std::string kHyou = "\x95\x5C";
const std::string kSo = "\x83\x5C";
const std::string kSpace2 = "\x81\x40";

// Each test gets a context of its own. This matters for the blank functions, which keep a mode and
// a mark in the context between calls.
class Strings : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = ExMpModOpen(&error_);
    ASSERT_NE(context_, nullptr);
  }
  void TearDown() override { ExMpModClose(context_); }
  EXMPTBL* context_ = nullptr;
  DWORD error_ = 0;
};

TEST_F(Strings, SearchingStepsOverTrailBytes) {
  const std::string text = "a" + kHyou + kSo + "b\\c";
  const char* found = ExMpStrSearch(text.c_str(), "\\");
  ASSERT_NE(found, nullptr);
  // The 0x5C bytes at offsets 2 and 4 are trail bytes. The first real backslash follows "b", at 1
  // + 2 + 2 + 1 = 6.
  EXPECT_EQ(found - text.c_str(), 6);
  EXPECT_EQ(ExMpStrSearch(kSpace2.c_str(), "@"), nullptr);
  EXPECT_EQ(ExMpStrSearch((kHyou + kSo).c_str(), "\\"), nullptr);
}

TEST_F(Strings, LastCharactersAndCopies) {
  const std::string text = kHyou + "\\" + kSo;
  const char* last = ExMpStrStrrchr(text.c_str(), "\\");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last - text.c_str(), 2);
  EXPECT_EQ(ExMpStrStrrchr(kSo.c_str(), "\\"), nullptr);
  EXPECT_EQ(ExMpStrStrrchr(text.c_str(), "") - text.c_str(), 5);  // the terminator
  DWORD length = 0;
  // The last character is found by stepping from the front: two bytes, one backslash, then the
  // two-byte character at offset 3.
  EXPECT_EQ(ExMpStrGetLastChar(text.c_str(), &length) - text.c_str(), 3);
  EXPECT_EQ(length, 2u);

  char out[16];
  ExMpStrNCopy(out, (kHyou + kSo).c_str(), 3);
  // The limit counts bytes, not characters, so 3 cuts the second character in half and leaves its
  // lead byte before the terminator.
  EXPECT_EQ(std::string(out), kHyou + "\x83");
  ExMpStrNCopy(out, "ab", 10);
  EXPECT_STREQ(out, "ab");
}

TEST_F(Strings, Comparisons) {
  // "ｱ" is one byte; the trail byte 0x61 ('a') of 0x82 0x61 is never upper-cased.
  const std::string fullA = "\x82\x61";
  EXPECT_EQ(ExMpStrCompi(context_, ("x" + fullA).c_str(), ("X" + fullA).c_str()), 0);
  // Folding the trail byte would make these equal. The result -1 says only that the texts differ:
  // 0x61 is greater than 0x41, yet it is not 1.
  EXPECT_EQ(ExMpStrCompi(context_, fullA.c_str(), "\x82\x41"), -1);
  EXPECT_EQ(ExMpStrCompi(context_, "ab", "abc"), -1);
  EXPECT_EQ(ExMpStrComp("ab", "ab"), 0);
  EXPECT_EQ(ExMpStrComp("ab", "aB"), -1);
  EXPECT_EQ(ExMpStrNComp("abX", "abY", 2), 0);
  EXPECT_EQ(ExMpStrNComp("abX", "abY", 3), -1);
  EXPECT_EQ(ExMpStrNComp("", "", 5), 0);
  EXPECT_EQ(ExMpStrNComp("", "a", 5), -1);
  EXPECT_EQ(ExMpStrNComp("ab", "ab", 9), 0);
  EXPECT_EQ(ExMpStrNCompi(context_, "abcX", "ABCy", 3), 0);
  // Texts far longer than the old 8,192-byte work areas.
  const std::string lower(20000, 'q'), upper(20000, 'Q');
  EXPECT_EQ(ExMpStrCompi(context_, lower.c_str(), upper.c_str()), 0);
  EXPECT_EQ(ExMpStrNCompi(context_, lower.c_str(), upper.c_str(), 20000), 0);
  char up[8];
  EXPECT_EQ(ExMpStrToUpper(up, ("a" + fullA + "z").c_str(), 4), 0);
  EXPECT_EQ(std::string(up), "A" + fullA + "Z");
}

TEST_F(Strings, ChangeReplacesWithinTheFirstBytesAndHasNoLengthLimit) {
  char text[64] = "a-b-c-d";
  // The limit covers the first 4 bytes of the original text, "a-b-". Its two hyphens grow by one
  // byte each, 7 + 2 = 9, and the third hyphen stays. The change is made in place, so the buffer
  // needs room for the growth.
  EXPECT_EQ(ExMpStrChange(context_, text, "-", "==", 4), 9u);
  EXPECT_STREQ(text, "a==b==c-d");
  std::string sjis = kSo + "\\" + kSo;  // only the one-byte backslash is replaced
  std::vector<char> buffer(sjis.begin(), sjis.end());
  buffer.resize(64, 0);
  EXPECT_EQ(ExMpStrChange(context_, buffer.data(), "\\", "/", 100), 5u);
  EXPECT_EQ(std::string(buffer.data()), kSo + "/" + kSo);
  // Room for 10,000 characters replaced by four bytes each, plus the terminator.
  std::vector<char> big(40001, 0);
  std::fill(big.begin(), big.begin() + 10000, 'x');
  EXPECT_EQ(ExMpStrChange(context_, big.data(), "x", "yyyy", 10000), 40000u);
  EXPECT_EQ(std::string(big.data()), std::string(40000, 'y'));
}

TEST_F(Strings, BlanksOfFields) {
  // The result is the length left once trailing blanks are dropped: 5 bytes less the single blank
  // and the two-byte blank.
  EXPECT_EQ(ExMpStrCntBackSpace(context_, ("ab" + kSpace2 + " ").c_str(), 5), 2u);
  EXPECT_EQ(ExMpStrCntBackSpace(context_, "     ", 5), 0u);
  EXPECT_EQ(ExMpStrAllSpaceCtl(context_, 2), 0);
  // Mode 0 makes a field of blanks count as 1 instead of 0. As "a" with blanks also gives 1, mode
  // 2 reads a mark that tells them apart: 1 after the blank field, 0 after the other. An unknown
  // mode gives -1.
  EXPECT_EQ(ExMpStrAllSpaceCtl(context_, 0), 0);
  EXPECT_EQ(ExMpStrCntBackSpace(context_, "     ", 5), 1u);
  EXPECT_EQ(ExMpStrAllSpaceCtl(context_, 2), 1);
  EXPECT_EQ(ExMpStrCntBackSpace(context_, "a    ", 5), 1u);
  EXPECT_EQ(ExMpStrAllSpaceCtl(context_, 2), 0);
  EXPECT_EQ(ExMpStrAllSpaceCtl(context_, 1), 0);
  EXPECT_EQ(ExMpStrAllSpaceCtl(context_, 7), -1);
  // Blank escapes count as blanks; a trail byte 0x20 is no blank.
  EXPECT_EQ(ExMpStrCntBackSpace(context_, "ab\xFF\x23\xFF\x30 ", 7), 2u);
  EXPECT_EQ(ExMpStrCntBackSpace(context_, "a\x81\x20", 3), 3u);

  char out[32];
  EXPECT_EQ(ExMpStrDelBackSpace(context_, out, ("x" + kSpace2 + "  ").c_str(), 5), 1u);
  EXPECT_STREQ(out, "x");
  EXPECT_EQ(ExMpStrDelFrontSpace(context_, out, (" " + kSpace2 + "ab ").c_str(), 6), 3u);
  EXPECT_STREQ(out, "ab ");
  EXPECT_EQ(ExMpStrDelFrontSpace(context_, out, "   ", 3), 0u);
  EXPECT_STREQ(out, "");

  // The length is passed because the text holds zero bytes, which count as blanks here. A field of
  // length 0, by contrast, is not reported as blank.
  const std::string spacesAndZeros("  \0 \0", 5);
  EXPECT_EQ(ExMpStrCheckSpace(context_, spacesAndZeros.data(), 5, 0), 1);
  EXPECT_EQ(ExMpStrCheckSpace(context_, "  a", 3, 0), 0);
  EXPECT_EQ(ExMpStrCheckSpace(context_, "  ", 0, 0), 0);
  EXPECT_EQ(ExMpStrCheckSpace(context_, (" " + kSpace2).c_str(), 3, 255), 1);
  // With 0 as the last argument the double-width space is no blank; with 255 it is.
  EXPECT_EQ(ExMpStrCheckSpace(context_, (" " + kSpace2).c_str(), 3, 0), 0);
  EXPECT_EQ(ExMpStrCheckSpace(context_, "\xFF\x23\xFF\x30 ", 5, 0), 1);
  EXPECT_EQ(ExMpStrCheckSpace(context_, ("\xFF\x01" + kSpace2).c_str(), 4, 255), 1);
  const std::string longField(30000, ' ');
  EXPECT_EQ(ExMpStrCheckSpace(context_, longField.data(), 30000, 0), 1);

  // The field must consist of whole repeats of the pattern: 3 bytes are no multiple of 2, and
  // "abba" breaks off in its second pair.
  EXPECT_EQ(ExMpStrCheckChar("abab", "ab", 4), 1);
  EXPECT_EQ(ExMpStrCheckChar("abab", "ab", 3), 0);
  EXPECT_EQ(ExMpStrCheckChar("abba", "ab", 4), 0);
}

TEST_F(Strings, CharacterCounts) {
  DWORD half = 0, full = 0;
  const std::string text = "a" + kHyou + "\xB1" + "\xFF\x21\x01\x4E" + "\xFF\xA2\xE9\xFF";
  // Five characters in 12 bytes. Single width are "a", 0xB1 and the escape for U+00E9; double
  // width are the Shift-JIS character and the escape for U+4E01.
  EXPECT_EQ(ExMpStrCharCount(context_, text.data(), static_cast<DWORD>(text.size()), &half, &full), 5u);
  EXPECT_EQ(half, 3u);
  EXPECT_EQ(full, 2u);
  // Extended Unicode: U+4E01 double, U+00E9 single by the current table.
  const std::string extended = "a\xFF\x21\x01\x4E\xFF\xA2\xE9\xFF";
  EXPECT_EQ(ExMpStrCharCountUCS2(context_, extended.data(), 9, &half, &full), 3u);
  EXPECT_EQ(half, 2u);
  EXPECT_EQ(full, 1u);
  const BYTE ucs2[] = {0x41, 0x00, 0x00, 0x30, 0x00, 0x00};
  // Counts bytes up to a 16-bit zero. The two zero bytes at offsets 1 and 2 belong to different
  // characters, U+0041 and U+3000, and must not end the text.
  EXPECT_EQ(ExMpStrGetLengUCS2(ucs2), 4u);
}

TEST_F(Strings, NumberTexts) {
  char out[16] = {};
  // The second argument selects the padding, 0 for zeros and 1 for blanks. A number too long for
  // the field keeps its low digits, so 123456 in 4 places gives 3456.
  ExMpStrBinToStr(out, 0, 123, 5);
  EXPECT_EQ(std::string(out, 5), "00123");
  ExMpStrBinToStr(out, 1, 123, 5);
  EXPECT_EQ(std::string(out, 5), "  123");
  ExMpStrBinToStr(out, 0, 0, 3);
  EXPECT_EQ(std::string(out, 3), "000");
  ExMpStrBinToStr(out, 0, 123456, 4);
  EXPECT_EQ(std::string(out, 4), "3456");
  DWORD value = 0;
  EXPECT_EQ(ExMpStrStrToBin("0042x", 4, &value), 0);
  EXPECT_EQ(value, 42u);
  EXPECT_EQ(ExMpStrStrToBin("4 2", 3, &value), -1);
  EXPECT_EQ(ExMpStrHexstrToBin("1A2B", 4, &value), 0);
  EXPECT_EQ(value, 0x1A2Bu);
  // The terminator ends the number before the 8 digits are used up. Lower-case digits, an empty
  // text and more than 8 digits are refused.
  EXPECT_EQ(ExMpStrHexstrToBin("FF", 8, &value), 0);
  EXPECT_EQ(value, 0xFFu);
  EXPECT_EQ(ExMpStrHexstrToBin("a", 1, &value), -1);
  EXPECT_EQ(ExMpStrHexstrToBin("", 1, &value), -1);
  EXPECT_EQ(ExMpStrHexstrToBin("1", 9, &value), -1);
  // The size counts bytes, two digits each, and a DWORD has no more than 4.
  EXPECT_EQ(ExMpStrBinToHexstr(0x1A2B, 2, out), 0);
  EXPECT_STREQ(out, "1A2B");
  EXPECT_EQ(ExMpStrBinToHexstr(0x1A2B, 5, out), -1);
  DWORD pair[2] = {1200, 1800};
  // Divides both numbers by their greatest common divisor, 600, and returns it. With a zero in the
  // pair it returns 0 and leaves the pair alone.
  EXPECT_EQ(ExMpNumReduce(pair), 600u);
  EXPECT_EQ(pair[0], 2u);
  EXPECT_EQ(pair[1], 3u);
  DWORD zero[2] = {0, 5};
  EXPECT_EQ(ExMpNumReduce(zero), 0u);
  EXPECT_EQ(zero[1], 5u);
  // The fraction is cut off, not rounded, and the low three digits are kept: rounding would give
  // 346.
  EXPECT_EQ(ExMpNumDoubleToStr(out, 12345.9, 3), 3);
  EXPECT_EQ(std::string(out, 3), "345");
  EXPECT_EQ(ExMpNumDoubleToStr(out, 7, 4), 4);
  EXPECT_EQ(std::string(out, 4), "0007");
  EXPECT_EQ(ExClib_wsprintf(out, "%d-%s", 12, "ab"), 5);
  EXPECT_STREQ(out, "12-ab");
  EXPECT_DOUBLE_EQ(ExClib_pow(2, 10), 1024);
  EXPECT_DOUBLE_EQ(ExClib_sqrt(81), 9);
  EXPECT_DOUBLE_EQ(ExClib_fmod(7.5, 2), 1.5);
}

// Coreutils breaks lines with a bare line feed and ends wrapped output with one, while the layer
// writes CR LF between lines. Both sides pass through here before they are compared.
std::string normalisedLineBreaks(std::string text) {
  std::string out;
  for (char c : text) {
    if (c != '\r') out += c;
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Encoding and decoding against coreutils base64, over lengths that end in
// each group form and around the line length.
TEST_F(Strings, Base64AgainstCoreutils) {
  // The fixed seed gives the same data on each run.
  std::mt19937 random(12);
  // 57 bytes fill one line of 76 characters exactly, so 56 and 58 test both sides of the break.
  for (DWORD length : {1u, 2u, 3u, 4u, 56u, 57u, 58u, 100u, 1000u}) {
    std::string data(length, '\0');
    for (char& c : data) c = static_cast<char>(random());
    outside::spill(outside::scratchFolder() + "/data.bin", data);
    for (int line : {0, 76}) {
      const std::string reference = outside::run("base64 -w " + std::to_string(line) + " data.bin");
      std::string encoded(ExMpStrBase64BinToStrleng(length, line), '\0');
      DWORD size = static_cast<DWORD>(encoded.size());
      ASSERT_EQ(ExMpStrBase64Encode(data.data(), length, encoded.data(), &size, line), 0);
      EXPECT_EQ(size, encoded.size());
      EXPECT_EQ(normalisedLineBreaks(encoded), normalisedLineBreaks(reference)) << length << " " << line;
      if (line == 76 && length > 57) {
        EXPECT_EQ(encoded.substr(76, 2), "\r\n");
      }

      // Decoding starts from the coreutils text, not the layer's own, so one error in both
      // directions cannot cancel out. The size goes in as the room available and comes back as the
      // bytes written.
      std::string decoded(ExMpStrBase64StrToBinleng(static_cast<DWORD>(reference.size())) + 3, '\0');
      size = static_cast<DWORD>(decoded.size());
      EXPECT_EQ(ExMpStrBase64Decode(reference.data(), static_cast<DWORD>(reference.size()), decoded.data(), &size), 0);
      EXPECT_EQ(decoded.substr(0, size), data) << length << " " << line;
    }
  }
  EXPECT_EQ(ExMpStrBase64BinToStrleng(57, 76), 76u);
  EXPECT_EQ(ExMpStrBase64BinToStrleng(58, 76), 82u);
  // A line length of 10 is raised to 12, a multiple of 4. The 80 characters then make six full
  // lines and a rest of 8, with six breaks of two bytes.
  EXPECT_EQ(ExMpStrBase64BinToStrleng(58, 10), 80u + 2 * 6);  // line length 12

  char small[4];
  DWORD size = sizeof small;
  EXPECT_EQ(ExMpStrBase64Encode("abcd", 4, small, &size, 0), 1);
  EXPECT_EQ(size, 0u);
  BYTE out[8];
  size = sizeof out;
  // An incomplete group of four gives 1, while too little room for the decoded bytes gives 2.
  EXPECT_EQ(ExMpStrBase64Decode("QU", 2, out, &size), 1);
  size = 1;
  EXPECT_EQ(ExMpStrBase64Decode("QUJD", 4, out, &size), 2);
  size = sizeof out;
  EXPECT_EQ(ExMpStrBase64Decode("QUJD\r\nQQ==", 10, out, &size), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size), "ABCA");
}

}  // namespace
