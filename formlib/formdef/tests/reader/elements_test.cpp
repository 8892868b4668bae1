// Text-element lists: read into VUD, the first text gains its shift codes,
// so it and every later element are re-laid out with their length bytes,
// and the table-37 reference to the second element follows it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support.h"

namespace {

using namespace fdtest;

TEST(ElementList, GrowingTextsAreReLaidOutWithTheirReferences) {
  Session s(generatedForms() + "/pmd.pmd", 1);
  const BYTE* t38 = nullptr;
  ASSERT_TRUE(s.readTable(38, &t38));
  // First element: the two kanji between 0x28 and 0x29 (6 bytes), its size
  // 6 + 2 with zero fill, so its length byte is 12.
  EXPECT_EQ(t38[0], 12);
  EXPECT_EQ(t38[4], 0x28);
  EXPECT_EQ(t38[9], 0x29);
  EXPECT_EQ(t38[10], 0);
  EXPECT_EQ(t38[11], 0);
  // Second element, moved from 8 to 12: "ABCD" in EBCDIC, size 4 + 2.
  EXPECT_EQ(t38[12], 10);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t38 + 16), 4), "\xC1\xC2\xC3\xC4");
  EXPECT_EQ(s.table(38).length, 22);
  EXPECT_EQ(le16(FormDefTable(s.header(), 37) + 4), 12u);
}

TEST(ElementList, UnchangedTextsAreCopied) {
  Session s(generatedForms() + "/pmd.pmd");
  ASSERT_GE(s.read(), 0) << s.diag.lastCode;
  const BYTE* t38 = FormDefTable(s.header(), 38);
  EXPECT_EQ(t38[0], 8);
  EXPECT_EQ(t38[8], 8);
  EXPECT_EQ(le16(FormDefTable(s.header(), 37) + 4), 8u);
}

// Packed text sections read into VUD: the mixed text of section 3 gains its
// shift codes, its prefix counts the converted bytes, and every entry gives
// its section's new place and length, the sections following each other.
TEST(TextSections, PackedSectionsFollowTheirConvertedLength) {
  Session s(generatedForms() + "/packed.pmd", 0);
  const BYTE* t66 = nullptr;
  ASSERT_TRUE(s.readTable(66, &t66));
  unsigned next = 32;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(le16(t66 + 4 * i), next) << i;
    next += le16(t66 + 4 * i + 2);
    EXPECT_EQ(t66[next - 1], 0xFF) << i;
  }
  EXPECT_EQ(le16(t66 + 16), 0u);
  // Section 3: the key GRPB and its text, then the key GRPC and its mixed text.
  const BYTE* key = t66 + le16(t66 + 12);
  key += 8 + 2 + key[9];
  ASSERT_EQ(key[8], 2);
  EXPECT_EQ(key[9], 8);
  const BYTE* text = key + 10;
  EXPECT_EQ(text[0], 0xC1);
  EXPECT_EQ(text[1], 0xC2);
  EXPECT_EQ(text[2], 0x28);
  EXPECT_EQ(text[7], 0x29);
}

// Packed sections that fit the table as stored but grow beyond 0xFFFC bytes
// once converted: the read gives -253; unconverted, the form reads.
TEST(TextSections, PackedSectionsGrowingBeyondTheLimitAreTooLarge) {
  Session vud(generatedForms() + "/crowded.pmd", 0);
  EXPECT_EQ(vud.read(), -253);
  Session same(generatedForms() + "/crowded.pmd", 4);
  EXPECT_GE(same.read(), 0) << same.diag.lastCode;
}

// Texts that shrink when an EUC form is read into Shift-JIS: from the first
// changed element on, every element of table 47 is re-laid out (text size T
// + 4 - T mod 4, its length field that size + 4) and the table-37 reference
// in 2-byte units to the third element follows it; a table-22 name shorter
// than 8 bytes gets a text size of 10.
TEST(ElementList, ShrinkingTextsAreReLaidOutWithTheirReferences) {
  Session s(generatedForms() + "/elements.pmd", 4);
  const BYTE* t47 = nullptr;
  ASSERT_TRUE(s.readTable(47, &t47));
  // First element unchanged: length 8, "ABCD".
  EXPECT_EQ(le16(t47), 8u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t47 + 4), 4), "ABCD");
  // Second: 10 bytes of EUC become 6 (four kana and "AB"), size 8, length 12.
  EXPECT_EQ(le16(t47 + 8), 12u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t47 + 12), 8),
            "\xB1\xB2\xB3\xB4"
            "AB" +
                std::string(2, '\0'));
  // Third: moved from 22 to 20, "EFGH" in a size of 8.
  EXPECT_EQ(le16(t47 + 20), 12u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t47 + 24), 8), "EFGH" + std::string(4, '\0'));
  const BYTE* t37 = FormDefTable(s.header(), 37);
  ASSERT_NE(t37, nullptr);
  EXPECT_EQ(le16(t37 + 16 + 14), 0x8000u | 20 / 2);

  const BYTE* t22 = FormDefTable(s.header(), 22);
  ASSERT_NE(t22, nullptr);
  // "ｱAB" (4 bytes of EUC) becomes 3 bytes: T' 8, size 10, length byte 14.
  EXPECT_EQ(t22[0], 14);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t22 + 4), 10),
            "\xB1"
            "AB" +
                std::string(7, '\0'));
  // The next name follows at its new place, re-laid out too: "NAME", size 10.
  EXPECT_EQ(t22[14], 14);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t22 + 18), 4), "NAME");
}

// A text-element table that fits as stored but grows past the table limit
// in VUD (32,768 bytes in a form of byte offsets): -253 on reading into VUD,
// -353 on writing a VUD file; as stored, the form reads.
TEST(ElementList, GrowingBeyondTheLimitIsTooLarge) {
  Session vud(generatedForms() + "/crowdedlist.pmd", 0);
  EXPECT_EQ(vud.read(), -253);
  Session same(generatedForms() + "/crowdedlist.pmd", 4);
  ASSERT_GE(same.read(), 0) << same.diag.lastCode;
  EXPECT_EQ(same.table(38).length, 160u * 204);
  const std::string out = std::string(ZUN_TEST_OUT_DIR) + "/crowdedlist." + std::to_string(getpid()) + ".pmd";
  FormDefRequest w = writerOf(same, out);
  // The form in memory is Shift-JIS; the file is to be VUD.
  w.fileCode = 0;
  w.fileNum = 1;
  EXPECT_EQ(fcwmain(&w, &same.context, &same.diag, 1), -353);
  EXPECT_EQ(same.diag.lastCode, -353);
  EXPECT_FALSE(std::filesystem::exists(out)) << "nothing is written";
  std::filesystem::remove(out);
}

// A name as its bytes: A to Z as the target writes them (EBCDIC for VUD),
// other bytes as given.
std::string nameBytes(const std::string& text, BYTE target) {
  std::string out;
  for (char c : text) {
    if (target <= 2 && c >= 'A' && c <= 'Z') {
      const int n = c - 'A';
      out += char(n < 9 ? 0xC1 + n : n < 18 ? 0xD1 + n - 9 : 0xE2 + n - 18);
    } else {
      out += c;
    }
  }
  return out;
}

// Table-21 names cut to their limit (8, or 24 with the head's flag byte):
// a character is never split, and a VUD name never ends inside a kanji run.
// 帳 is C4 A2 in VUD and EUC, 92 A0 in Shift-JIS; 票 C9 BC and 95 5B.
TEST(NameList, NamesAreCutToTheirLimitByTheTargetCode) {
  const std::string letters23 = "ABCDEFGHIJKLMNOPQRSTUVW";
  const struct {
    const char* form;  // a Shift-JIS file, or an EUC one for the Shift-JIS target
    BYTE target;
    std::vector<std::string> names;  // each with its closing NUL
  } cases[] = {
      // VUD: a run that reaches the limit at its end keeps its closing 0x29;
      // one cut after an odd number of bytes (its first byte included) ends
      // with 0x29 in place of the last.
      {"names",
       0,
       {"ABCDEF\x28\xC4\xA2\x29" + std::string(1, '\0'), "ABCDEFG\x28\x29" + std::string(1, '\0'),
        "ABCDE\x28\xC4\xA2\x29" + std::string(1, '\0'), letters23 + "\x28\x29" + std::string(1, '\0'),
        "ABCDEFGH" + std::string(1, '\0')}},
      {"names",
       3,
       {"ABCDEF\xC4\xA2" + std::string(1, '\0'), "ABCDEFG" + std::string(1, '\0'),
        "ABCDE\xC4\xA2" + std::string(1, '\0'), letters23 + std::string(1, '\0'), "ABCDEFGH" + std::string(1, '\0')}},
      {"eucnames",
       4,
       {"ABCDEF\x92\xA0" + std::string(1, '\0'), "ABCDEFG" + std::string(1, '\0'),
        "ABCDE\x92\xA0" + std::string(1, '\0'), letters23 + std::string(1, '\0'), "ABCDEFGH" + std::string(1, '\0')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("target " + std::to_string(c.target));
    Session s(generatedForms() + "/" + c.form + ".pmd", c.target);
    const BYTE* t21 = nullptr;
    ASSERT_TRUE(s.readTable(21, &t21));
    size_t at = 0;
    for (size_t i = 0; i < c.names.size(); ++i) {
      SCOPED_TRACE("name " + std::to_string(i));
      const std::string expected = nameBytes(c.names[i], c.target);
      const BYTE length = t21[at + 12];
      EXPECT_EQ(t21[at], 13 + length);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(t21 + at + 13), length), expected);
      at += t21[at];
    }
  }
}

}  // namespace
