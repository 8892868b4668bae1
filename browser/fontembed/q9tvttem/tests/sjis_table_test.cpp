// The built-in Shift_JIS table against Python's cp932 codec.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "font_fixtures.h"

namespace {

TEST(FontEmbedSjisTable, HoldsTheAssignedDoubleByteCodesInOrder) {
  ASSERT_EQ(TtemSjisTableCount(), 9604);
  WORD first = 0, last = 0, previous = 0;
  WCHAR unicode = 0;
  ASSERT_TRUE(TtemSjisTableEntry(0, &first, &unicode));
  EXPECT_EQ(first, 0x8140);
  EXPECT_EQ(unicode, 0x3000);
  ASSERT_TRUE(TtemSjisTableEntry(9603, &last, &unicode));
  EXPECT_EQ(last, 0xFC4B);
  EXPECT_FALSE(TtemSjisTableEntry(9604, &last, &unicode));
  EXPECT_FALSE(TtemSjisTableEntry(-1, &last, &unicode));
  for (int i = 0; i < 9604; ++i) {
    WORD code = 0;
    TtemSjisTableEntry(i, &code, &unicode);
    ASSERT_GT(code, previous);
    previous = code;
    EXPECT_EQ(TtemSjisToUnicode(code), unicode);
  }
  EXPECT_EQ(TtemSjisToUnicode(0x8540), 0);  // an unassigned row
  EXPECT_EQ(TtemSjisToUnicode(0x41), 0);
  EXPECT_EQ(TtemUnicodeToSjis(u'A'), 0);  // single bytes are not in the table
}

// Every character of the table goes back to the code that Python's encoder
// gives (the lower of two codes, as in the table's order): the NEC-selected
// rows before the IBM rows, row 0x81 before row 0x87.
TEST(FontEmbedSjisTable, UnicodeToShiftJisAgreesWithPythonOverTheWholeTable) {
  std::ostringstream entries;
  char item[16];
  for (int i = 0; i < TtemSjisTableCount(); ++i) {
    WORD code = 0;
    WCHAR unicode = 0;
    TtemSjisTableEntry(i, &code, &unicode);
    std::snprintf(item, sizeof item, "%04x:%04x ", code, unsigned(unicode));
    entries << item;
  }
  const std::string file = fonts::output("sjis_table.txt");
  fonts::writeBytes(file, entries.str());
  std::istringstream python(fonts::python("font_oracle.py", "table " + fonts::shellQuote(file)));
  int checked = 0;
  for (std::string code, encoded; python >> code >> encoded; ++checked) {
    WCHAR unicode = TtemSjisToUnicode(static_cast<WORD>(std::stoul(code, nullptr, 16)));
    char mine[8];
    std::snprintf(mine, sizeof mine, "%04x", TtemUnicodeToSjis(unicode));
    ASSERT_EQ(mine, encoded) << "code " << code;
  }
  EXPECT_EQ(checked, 9604);
  EXPECT_EQ(TtemUnicodeToSjis(0x2252), 0x81E0);  // not 0x8790
  EXPECT_EQ(TtemUnicodeToSjis(0x2170), 0xEEEF);  // not 0xFA40
  EXPECT_EQ(TtemUnicodeToSjis(0x7E8A), 0xED40);  // not 0xFA5C
}

}  // namespace
