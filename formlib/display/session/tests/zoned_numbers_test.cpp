// Zoned numbers against their zone tables and against GnuCOBOL's trailing
// overpunch, and field texts converted between the record code and the
// display code in place.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cell_operations.h"
#include "conversion_fixture.h"

namespace {

using md10_test::iconvTool;
using md10_test::shell;

// Checks integers against digit text whose last character also carries the sign, and item texts
// against their other code. The ZonedNumbers tests need no session, and one compares results with
// bytes printed by a COBOL program compiled on the spot. This helper gives them a buffer of
// exactly the field's width filled with '?', so a position left unwritten shows in the comparison.
// The FieldConversion tests share a session, a window and an item table from their fixture; where
// the record code matters, they set recordCodeKind before converting.
std::string zoned(LONG value, int width, int style, int isSigned) {
  std::string out(width, '?');
  MdfIntToZoned(value, out.data(), width, style, isSigned);
  return out;
}

TEST(ZonedNumbers, EveryOverpunchLetterOfBothStyles) {
  const char* positive[2] = {"@ABCDEFGHI", "{ABCDEFGHI"};
  const char* negative[2] = {"PQRSTUVWXY", "}JKLMNOPQR"};
  for (int style = 0; style < 2; ++style) {
    for (int d = 0; d < 10; ++d) {
      // The index in each string is the last digit. For d = 3 in style 1, "12C" reads as 123 and
      // "12L" as -123; in style 0 the pair is "12C" and "12S". Writing to width 4 adds a leading
      // zero, giving "012C".
      const std::string plus = std::string("12") + positive[style][d];
      const std::string minus = std::string("12") + negative[style][d];
      EXPECT_EQ(MdfZonedToInt(plus.c_str(), 3, style), 120 + d) << plus << " style " << style;
      EXPECT_EQ(MdfZonedToInt(minus.c_str(), 3, style), -(120 + d)) << minus << " style " << style;
      EXPECT_EQ(zoned(120 + d, 4, style, 1), "0" + plus);
      EXPECT_EQ(zoned(-(120 + d), 4, style, 1), "0" + minus);
      char last = positive[style][d];
      // The call replaces the character with its plain digit and returns the sign, so last has to
      // be set again before the negative letter is tried.
      EXPECT_EQ(MdfNormaliseZonedSign(&last, style), 1);
      EXPECT_EQ(last, '0' + d);
      last = negative[style][d];
      EXPECT_EQ(MdfNormaliseZonedSign(&last, style), -1);
      EXPECT_EQ(last, '0' + d);
    }
  }
  // A letter of the other style, and plain digits, carry no sign.
  char last = '{';
  // An answer of 0 means no sign was found, and the character must then stay as it was. '{' is a
  // positive zero in style 1 only.
  EXPECT_EQ(MdfNormaliseZonedSign(&last, 0), 0);
  EXPECT_EQ(last, '{');
  last = '7';
  EXPECT_EQ(MdfNormaliseZonedSign(&last, 1), 0);
  EXPECT_EQ(last, '7');
}

TEST(ZonedNumbers, EdgeCases) {
  EXPECT_EQ(MdfZonedToInt("12", 2, 1), 12);
  // With a length of one, the same character is both the whole number and the sign.
  EXPECT_EQ(MdfZonedToInt("L", 1, 1), -3);
  EXPECT_EQ(MdfZonedToInt("C", 1, 1), 3);
  EXPECT_EQ(MdfZonedToInt("7", 1, 0), 7);
  EXPECT_EQ(MdfZonedToInt("", 0, 1), 0);
  EXPECT_EQ(zoned(5, 4, 1, 0), "0005");
  EXPECT_EQ(zoned(0, 4, 1, 0), "0000");
  // A signed zero takes the positive letter, while the unsigned zero above keeps a plain digit.
  EXPECT_EQ(zoned(0, 4, 1, 1), "000{");
  EXPECT_EQ(zoned(-123, 4, 1, 1), "012L");
  EXPECT_EQ(zoned(12345, 4, 1, 0), "2345");  // digits beyond the width are not written
  // The smallest LONG is written as a subtraction because 2147483648 does not fit an int literal.
  // Its magnitude does not fit a LONG either, yet the digits must come out right: the last digit 8
  // with a minus is 'Q'.
  EXPECT_EQ(zoned(-2147483647 - 1, 10, 1, 1), "214748364Q");
  // Ten digits or more wrap instead of overflowing.
  EXPECT_EQ(MdfZonedToInt("4294967297", 10, 1), 1);
}

// GnuCOBOL's trailing overpunch with EBCDIC sign letters (-fsign=EBCDIC):
// a program made here MOVEs each value into PIC S9(4) SIGN TRAILING and
// DISPLAYs its bytes through a PIC X(4) redefinition.
TEST(ZonedNumbers, TheSameBytesAsGnuCobol) {
  ASSERT_EQ(access("/usr/bin/cobc", X_OK), 0) << "cobc (gnucobol3) is missing";
  const std::vector<LONG> values = {0,    1,   -1,   9,     -9,    10,   -10,  99,   -99,  123,
                                    -123, 500, -500, 4567, -4567, 9999, -9999, 1001, -1001, 8};
  const std::string dir = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/md10_zoned_" +
                          std::to_string(getpid());
  // The echo runs only if mkdir succeeded, so the compared output also proves that the directory
  // exists.
  ASSERT_EQ(shell("mkdir -p " + dir + " && echo ok"), "ok\n");
  {
    // The stream lives in a block of its own: its end closes the file, so the whole source is on
    // disk before cobc reads it.
    std::ofstream program(dir + "/zoned.cob");
    // The leading blanks matter in fixed-format COBOL: headers start in column 8, and the
    // statements written below in column 12.
    program << "       IDENTIFICATION DIVISION.\n"
               "       PROGRAM-ID. ZONED.\n"
               "       DATA DIVISION.\n"
               "       WORKING-STORAGE SECTION.\n"
               "       01 W-NUM PIC S9(4) SIGN TRAILING.\n"
               "       01 W-TXT REDEFINES W-NUM PIC X(4).\n"
               "       PROCEDURE DIVISION.\n";
    for (LONG v : values) program << "           MOVE " << v << " TO W-NUM\n           DISPLAY W-TXT\n";
    program << "           STOP RUN.\n";
  }
  int status = 0;
  shell("cd " + dir + " && /usr/bin/cobc -x -fsign=EBCDIC -o zoned zoned.cob 2>&1", &status);
  ASSERT_EQ(status, 0);
  const std::string output = shell(dir + "/zoned");
  // The output is already in memory, so the directory can go before the checks, and a failing
  // check leaves nothing behind.
  shell("rm -rf " + dir);
  // DISPLAY ends each four-byte text with a newline, hence five bytes a value: 20 values make 100
  // bytes, and value i starts at i * 5.
  ASSERT_EQ(output.size(), values.size() * 5);
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string bytes = output.substr(i * 5, 4);
    EXPECT_EQ(MdfZonedToInt(bytes.c_str(), 4, 1), values[i]) << bytes;
    EXPECT_EQ(zoned(values[i], 4, 1, 1), bytes) << values[i];
  }
}

// A window of three items: two fields and a constant, at their offsets of
// the data area.
struct ItemTable {
  // The window gets the address of this whole block as its item table, so the order of the members
  // is part of the table's layout.
  alignas(8) MdIttHeader header{};
  MdIttElement items[3]{};
};

class FieldConversion : public testing::Test {
 protected:
  void SetUp() override {
    // The conversions need iconv loaded first. A fatal failure here keeps gtest from running the
    // test body, which would otherwise use null pointers.
    ASSERT_EQ(MdwLoadIconv(), 0);
    session_ = std::make_unique<WCT>();
    window_ = std::make_unique<PCT>();
    window_->session = session_.get();
    window_->itemTable = &table_;
    table_.header.count = 3;
    const BYTE kinds[3] = {1, 2, MD_ITT_CONSTANT};
    // The items lie end to end: bytes 0 to 5, 6 to 9 and 10 to 13. An area therefore has 14 bytes
    // unless a test changes the table.
    const WORD offsets[3] = {0, 6, 10};
    const WORD lengths[3] = {6, 4, 4};
    for (int i = 0; i < 3; ++i) {
      table_.items[i].it_fkind = kinds[i];
      table_.items[i].it_dbaddr = offsets[i];
      table_.items[i].it_aleng = lengths[i];
    }
  }
  // Source and destination are the same buffer, so this exercises conversion in place. The buffer
  // is a copy, which leaves the caller's area available for comparison.
  std::string convert(const std::string& area, int selection, char direction, const MdItemList* items = nullptr,
                      LONG* answer = nullptr) {
    std::string out = area;
    const LONG r = MdfConvertFieldData(window_.get(), reinterpret_cast<const BYTE*>(out.data()),
                                       reinterpret_cast<BYTE*>(out.data()), selection, direction, items);
    if (answer) *answer = r;
    return out;
  }
  std::unique_ptr<WCT> session_;
  std::unique_ptr<PCT> window_;
  ItemTable table_;
};

TEST_F(FieldConversion, EucFieldsRoundTripAndIconvReadsTheDisplayText) {
  session_->recordCodeKind = 1;
  const std::string constant = iconvTool("定数", "UTF-8", "EUC-JP");
  // The three kanji fill the first field with 6 bytes, "A1  " fills the second with 4, and the
  // constant takes the last 4.
  const std::string area = iconvTool("日本語A1  ", "UTF-8", "EUC-JP") + constant;
  ASSERT_EQ(area.size(), 14u);
  // Starting from 1 makes sure that the 0 expected below was really returned by the call.
  LONG answer = 1;
  const std::string shown = convert(area, MD_CONVERT_ALL_FIELDS, MD_TO_DISPLAY, nullptr, &answer);
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(iconvTool(shown.substr(0, 10), "CP932", "UTF-8"), "日本語A1  ");
  EXPECT_EQ(shown.substr(10), constant);  // constants are not fields
  EXPECT_EQ(convert(shown, MD_CONVERT_ALL_FIELDS, MD_TO_RECORD, nullptr, &answer), area);
  EXPECT_EQ(answer, 0);
  // The constants alone; the listed fields; the current one of a list.
  EXPECT_EQ(iconvTool(convert(area, MD_CONVERT_CONSTANTS, MD_TO_DISPLAY).substr(10), "CP932", "UTF-8"), "定数");
  EXPECT_EQ(convert(area, MD_CONVERT_CONSTANTS, MD_TO_DISPLAY).substr(0, 10), area.substr(0, 10));
  // The numbers are positions in the item table counted from 0: the second field and the constant.
  const WORD list[2] = {1, 2};
  const MdItemList items{2, 0, list};
  const std::string listed = convert(area, MD_CONVERT_LISTED_FIELDS, MD_TO_DISPLAY, &items);
  EXPECT_EQ(listed.substr(0, 6), area.substr(0, 6));
  EXPECT_EQ(listed.substr(10), constant);  // listed, but a constant
  // The middle value picks the list's element 1, which is item 2. Unlike the listed selection, the
  // current one converts the item even though it is a constant.
  const MdItemList current{2, 1, list};
  EXPECT_EQ(iconvTool(convert(area, MD_CONVERT_CURRENT_FIELD, MD_TO_DISPLAY, &current).substr(10), "CP932", "UTF-8"),
            "定数");
  // An element outside the table fails, the others are still converted.
  const WORD bad[2] = {7, 0};
  // Item 7 is beyond the table's count of 3. It comes first in the list, so the test shows that
  // the loop goes on to item 0 and still answers -1.
  const MdItemList badList{2, 0, bad};
  EXPECT_EQ(iconvTool(convert(area, MD_CONVERT_LISTED_FIELDS, MD_TO_DISPLAY, &badList, &answer).substr(0, 6), "CP932",
                      "UTF-8"),
            "日本語");
  EXPECT_EQ(answer, -1);
}

TEST_F(FieldConversion, HalfWidthKanaShrinkAndLeaveBlanks) {
  session_->recordCodeKind = 3;
  // In EUC-JP each half-width kana takes two bytes, so two of them and two blanks fill the 6-byte
  // field. In CP932 they take one byte each, and the 2 bytes gained must become blanks.
  const std::string area = iconvTool("ｱｲ  ", "UTF-8", "EUC-JP") + "A1  " + "    ";
  ASSERT_EQ(area.size(), 14u);
  const std::string shown = convert(area, MD_CONVERT_ALL_FIELDS, MD_TO_DISPLAY);
  EXPECT_EQ(iconvTool(shown.substr(0, 6), "CP932", "UTF-8"), "ｱｲ    ");
}

TEST_F(FieldConversion, VudFieldsRoundTrip) {
  session_->recordCodeKind = 5;
  // The first field grows to 10 bytes, so the items behind it move to 10 and 14 and the area
  // becomes 18 bytes long.
  table_.items[0].it_aleng = 10;
  table_.items[1].it_dbaddr = 10;
  table_.items[2].it_dbaddr = 14;
  const std::string display = iconvTool("日本AB    ", "UTF-8", "CP932") + "1234" + "    ";
  LONG answer = 1;
  const std::string record = convert(display, MD_CONVERT_ALL_FIELDS, MD_TO_RECORD, nullptr, &answer);
  EXPECT_EQ(answer, 0);
  // A conversion that did nothing would also pass the round trip, so the fields must differ in
  // between. The constant from byte 14 on is not selected and is left out.
  EXPECT_NE(record.substr(0, 14), display.substr(0, 14));
  EXPECT_EQ(convert(record, MD_CONVERT_ALL_FIELDS, MD_TO_DISPLAY, nullptr, &answer), display);
  EXPECT_EQ(answer, 0);
}

TEST_F(FieldConversion, RecordCodesWithoutConversionAreLeftAlone) {
  session_->recordCodeKind = 0;
  EXPECT_EQ(convert("abcdefghijklmn", MD_CONVERT_ALL_FIELDS, MD_TO_DISPLAY), "abcdefghijklmn");
  EXPECT_EQ(MdfConvertOne(nullptr, reinterpret_cast<const BYTE*>("a"), nullptr, MD_TO_DISPLAY, 1), -1);
}

// One field's record text into cells and back, by the record code.
TEST_F(FieldConversion, RecordTextThroughCellsByRecordCode) {
  struct Case {
    BYTE codeKind, recordKind;
    std::string utf8;
    const char* outside;  // the record code as iconv names it
  } cases[] = {
      {0, 0, "AB日本", "CP932"},
      {0, 1, "AB日本", "EUC-JP"},
      {MD_CODE_KIND_UNICODE, 0, "Aあ漢", "UTF-8"},
  };
  for (const Case& c : cases) {
    session_->codeKind = c.codeKind;
    session_->recordCodeKind = c.recordKind;
    session_->substitute[0] = 0x81;
    session_->substitute[1] = 0xA0;
    // The cells are filled from the session's own code: UTF-8 for a Unicode session, CP932 for the
    // others.
    const std::string display = c.codeKind == MD_CODE_KIND_UNICODE ? c.utf8 : iconvTool(c.utf8, "UTF-8", "CP932");
    MdIttElement item{};
    item.it_fkind = 1;
    item.it_aleng = static_cast<WORD>(display.size());
    std::vector<MdDisplayCell> cells(display.size());
    const int used = MdfRecordToCells(window_.get(), &item, reinterpret_cast<const BYTE*>(display.data()), cells.data(),
                                      static_cast<WORD>(cells.size()), 0, 0);
    EXPECT_GT(used, 0) << c.outside;
    std::vector<BYTE> record(display.size() + 4);  // exactly the capacity given
    const int n = MdfCellsToRecord(window_.get(), &item, cells.data(), static_cast<WORD>(used), record.data(),
                                   static_cast<WORD>(record.size()), 0);
    ASSERT_GT(n, 0) << c.outside;
    EXPECT_EQ(iconvTool(std::string(reinterpret_cast<char*>(record.data()), n), c.outside, "UTF-8"), c.utf8)
        << c.outside;
    // Too little room: never a byte past it.
    std::vector<BYTE> small(3);
    // Three bytes end inside a character: after "AB" one byte is left for a two-byte kanji, and
    // after "A" two are left for a three-byte kana.
    const int cut = MdfCellsToRecord(window_.get(), &item, cells.data(), static_cast<WORD>(used), small.data(), 3, 0);
    EXPECT_LE(cut, 3) << c.outside;
  }
}

TEST_F(FieldConversion, UnchangedBlanksAreDroppedWhenTheSessionAsks) {
  std::vector<MdDisplayCell> cells(4);
  MdwSjisToCells(reinterpret_cast<const BYTE*>("AB"), 2, cells.data(), 4, 0);
  // Only two of the four cells hold text; this call blanks the other two. They count as record
  // text at first, giving 4 bytes, and are dropped once option 0x04 is set, giving 2.
  MdfBlankEmptyCells(cells.data(), 4);
  MdIttElement item{};
  item.it_aleng = 4;
  BYTE record[4] = {};
  EXPECT_EQ(MdfCellsToRecord(window_.get(), &item, cells.data(), 4, record, 4, 0), 4);
  session_->sessionOptions = 0x04;
  EXPECT_EQ(MdfCellsToRecord(window_.get(), &item, cells.data(), 4, record, 4, 0), 2);
}

}  // namespace
