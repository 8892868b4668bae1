// String tables, the one string of table 31 and described data, read into
// codes where their texts change length or form.
#include <gtest/gtest.h>

#include "support.h"

namespace {

using namespace fdtest;

// Into UCS-2 big-endian every string doubles: offsets, sizes and the table
// length follow.
TEST(Strings, StringTableAndOneStringIntoUcs2) {
  Session pmd(generatedForms() + "/pmd.pmd", 5);
  const BYTE* t34 = nullptr;
  ASSERT_TRUE(pmd.readTable(34, &t34));
  EXPECT_EQ(le16(t34 + 2), 16u);  // two strings of 6 bytes and 2 zero bytes
  EXPECT_EQ(le16(t34 + 6), 12u);
  EXPECT_EQ(le16(t34 + 10), 20u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t34 + 20), 8), std::string("\0T\0W\0O\0\0", 8));

  Session q(generatedForms() + "/queries.pmd", 5);
  const BYTE* t31 = nullptr;
  ASSERT_TRUE(q.readTable(31, &t31));
  EXPECT_EQ(le16(t31 + 4), 22u);
  // Head, length, 22 bytes of text and two zero bytes (23 is odd).
  EXPECT_EQ(le16(t31), 30u);
  EXPECT_EQ(q.table(31).length, 30);
  // Table 30's two strings double and move; the head follows them.
  const BYTE* t30 = FormDefTable(q.header(), 30);
  ASSERT_NE(t30, nullptr);
  EXPECT_EQ(le16(t30 + 4), 16u);
  EXPECT_EQ(le16(t30 + 6), 42u);
  EXPECT_EQ(le16(t30 + 16), 24u);
  EXPECT_EQ(le16(t30 + 42), 12u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t30 + 44), 4), std::string("\0S\0E", 4));
}

// Table 25 of a VUD form, not kept: the two values turn little-endian,
// texts and numbers become Shift-JIS and representation 2, the bit field
// byte stays.
TEST(Strings, DescribedDataFollowsItsDescription) {
  Session s(generatedForms() + "/vud.pmd");
  s.request.keep25 = 0;
  const BYTE* t25 = nullptr;
  ASSERT_TRUE(s.readTable(25, &t25));
  EXPECT_EQ(le32(t25), 7u);
  EXPECT_EQ(le32(t25 + 4), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t25 + 8), 13), "ABCD123\xA5" "45\xA5" "45");
}

// Table 67, the text table of header kinds 16 and 17: its base turns
// little-endian and its sections keep their offsets.
TEST(Strings, SectionedTextTableOfHeaderKind17) {
  Session s(generatedForms() + "/kind17.pmd");
  const BYTE* t67 = nullptr;
  ASSERT_TRUE(s.readTable(67, &t67));
  EXPECT_EQ(le16(t67), 32u);
  EXPECT_EQ(le16(t67 + 2), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t67 + 32), 12), "FORM    SECT");
  EXPECT_EQ(le32(t67 + 56), 0xFFFFFFFFu);
}

}  // namespace
