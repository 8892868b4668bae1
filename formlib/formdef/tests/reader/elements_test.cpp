// Text-element lists: read into VUD, the first text gains its shift codes,
// so it and every later element are re-laid out with their length bytes,
// and the table-37 reference to the second element follows it.
#include <gtest/gtest.h>

#include "support.h"

namespace {

using namespace fdtest;

TEST(ElementList, GrowingTextsAreReLaidOutWithTheirReferences) {
  Session s(generatedForms() + "/pmd.pmd", 1);
  ASSERT_GE(s.read(), 0) << s.diag.lastCode;
  const BYTE* t38 = FormDefTable(s.header(), 38);
  ASSERT_NE(t38, nullptr);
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

}  // namespace
