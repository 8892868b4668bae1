// Text-element lists: read into VUD, the first text gains its shift codes,
// so it and every later element are re-laid out with their length bytes,
// and the table-37 reference to the second element follows it.
#include <gtest/gtest.h>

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

}  // namespace
