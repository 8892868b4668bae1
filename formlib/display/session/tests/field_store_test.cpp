// The store of fields into the record area: numbers as zoned digits (read
// back by GnuCOBOL) or edited text, text in the record codes (read back by
// iconv), the length prefix of variable-length text, the status letters and
// every error with the entered text in the cleared item.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "conversion_fixture.h"
#include "field_checks.h"
#include "q9tvsmda/kanji_text.h"

namespace {

using md10_test::iconvTool;
using md10_test::shell;

// Types text into display cells, stores it with the routine for the item's data type and compares
// the answer, the status letter and the item's bytes. Items from itemOf have their control byte at
// offset 0 and their data from offset 1, which is the record that store() builds and prefills with
// '#', so an untouched item can be told from a cleared one. The session, window information and
// block belong to the fixture, and tests change their switches between calls, so the order of
// steps inside a test matters. Independent readers, a COBOL program, iconv and the form-definition
// conversion, confirm what the stored bytes mean.
MdItemDefinition itemOf(BYTE type, WORD length, WORD check = 0, WORD edit = 0, BYTE places = 0) {
  MdItemDefinition item{};
  item.dataType = type;
  item.length = length;
  item.controlOffset = 0;
  item.dataOffset = 1;
  item.checkWord = check;
  item.editFlags = edit;
  item.decimalPlaces = places;
  item.initialOffset = 0xFFFF;
  item.fillByte = '*';
  return item;
}

struct Stored {
  int answer;
  char status;
  std::string data;
};

class FieldStore : public testing::Test {
 protected:
  void SetUp() override {
    // The three objects point at one another with raw pointers, so they are wired here before a
    // store and live as long as the fixture.
    session_ = std::make_unique<WCT>();
    // 0x8140 is the double-byte blank of Shift-JIS.
    session_->doubleSpace = 0x8140;
    session_->signConvention = 1;
    session_->substitute[0] = 0x81;
    session_->substitute[1] = 0xA0;
    info_ = std::make_unique<MdWindowInfo>();
    session_->windowInfo = info_.get();
    block_ = std::make_unique<PCT>();
    block_->session = session_.get();
    block_->recordLayoutKind = 3;
    block_->decimalPoint = '.';
    block_->thousandsSeparator = ',';
  }
  // The field's cells made from display-code text (UTF-8 in Unicode
  // sessions), n cells, the rest blank fillers.
  std::vector<MdDisplayCell> cellsOf(const std::string& text, WORD n) {
    std::vector<MdDisplayCell> cells(n);
    // The session's code kind decides how the bytes are read: UTF-8 for a Unicode session,
    // Shift-JIS otherwise. A test must set codeKind before it calls store().
    if (session_->codeKind == MD_CODE_KIND_UNICODE)
      MdwUtf8ToCells(session_.get(), reinterpret_cast<const BYTE*>(text.data()), static_cast<WORD>(text.size()),
                     cells.data(), n, 0, 1);
    else
      MdwSjisToCells(reinterpret_cast<const BYTE*>(text.data()), static_cast<WORD>(text.size()), cells.data(), n, 0);
    // The cells behind the text become blank fillers, which is how the store tells unused cells
    // from typed blanks.
    MdfBlankEmptyCells(cells.data(), n);
    return cells;
  }
  // Stores the text typed into a field of the item's length; the record is
  // the control byte and then exactly the item's data.
  Stored store(const MdItemDefinition& item, const std::string& text, BYTE marks = MD_MARK_CHANGED,
               WORD cells = 0) {
    // A cell count of 0 means as many cells as the item is long. A larger count lets a test type
    // more characters than the item holds, or leave room for a sign and a decimal point.
    std::vector<MdDisplayCell> row = cellsOf(text, cells ? cells : item.length);
    // '#' in the data and '?' in the control byte are values the routines are not expected to
    // write, so "####" in a result means that the item was left alone.
    std::vector<BYTE> record(1 + item.length, '#');
    record[0] = '?';
    MdStoreField field{&item, marks, 0, 0, nullptr, nullptr};
    // An empty vector is passed as a null pointer, so a test switches checks or initial values on
    // by filling checkArea_ or initial_ and off by clearing them.
    field.checkArea = checkArea_.empty() ? nullptr : checkArea_.data();
    field.initialValues = initial_.empty() ? nullptr : initial_.data();
    int answer = 0;
    auto* r = record.data();
    auto* c = row.data();
    const WORD n = static_cast<WORD>(row.size());
    switch (item.dataType) {
      case 1: answer = MdfStoreNumericField(block_.get(), r, c, &field, n); break;
      case 2: answer = MdfStoreTextField(block_.get(), r, c, &field, n); break;
      case 3: answer = MdfStoreMixedField(block_.get(), r, c, &field, n); break;
      default: answer = MdfStoreVarTextField(block_.get(), r, c, &field, n); break;
    }
    // The routine may set MD_MARK_ERROR in the local field, so the marks are kept for tests to
    // look at after the call.
    marks_ = field.marks;
    // Building the string from iterators keeps zero bytes, which the expected values contain.
    return {answer, static_cast<char>(record[0]), std::string(record.begin() + 1, record.end())};
  }
  std::unique_ptr<WCT> session_;
  std::unique_ptr<MdWindowInfo> info_;
  std::unique_ptr<PCT> block_;
  std::vector<BYTE> checkArea_, initial_;
  BYTE marks_ = 0;
};

// Zoned digits of signed items, read back by a COBOL program made here:
// each item as PIC S9(n)V9(d) SIGN TRAILING, moved into an edited picture.
TEST_F(FieldStore, ZonedNumbersReadBackByGnuCobol) {
  ASSERT_EQ(access("/usr/bin/cobc", X_OK), 0) << "cobc (gnucobol3) is missing";
  struct Case {
    int integer, places;
    std::string typed;
    double value;
  } cases[] = {{4, 2, "-12.5", -12.5}, {5, 0, "42", 42},      {6, 0, "1,234", 1234}, {3, 2, "0.07", 0.07},
               {4, 0, "-0", 0},        {2, 3, "-1.234", -1.234}, {5, 0, "99999", 99999}, {4, 1, "12-", -12}};
  std::string data, procedure;
  std::vector<std::string> stored;
  int k = 0;
  for (const Case& c : cases) {
    ++k;
    // The item has room for digits alone: the decimal point is implied and the sign shares the
    // last digit. "-12.5" with 4 and 2 places takes six bytes, the digits 001250 with a minus on
    // the last.
    const WORD length = static_cast<WORD>(c.integer + c.places);
    MdItemDefinition item = itemOf(1, length, 0, MD_EDIT_SIGNED | MD_EDIT_SEPARATORS, static_cast<BYTE>(c.places));
    // Two more cells than digits leave room for a typed sign and point, as in "-1.234": six
    // characters for an item of five digits.
    const Stored s = store(item, c.typed, MD_MARK_CHANGED, static_cast<WORD>(length + 2));
    ASSERT_EQ(s.answer, 0) << c.typed;
    EXPECT_EQ(s.status, ' ') << c.typed;
    stored.push_back(s.data);
    const std::string n = std::to_string(k);
    data += "       01 F" + n + " PIC S9(" + std::to_string(c.integer) + ")" +
            (c.places ? "V9(" + std::to_string(c.places) + ")" : "") + " SIGN TRAILING.\n";
    // The redefinition as PIC X lets the stored bytes be moved in unchanged; a move to the numeric
    // item itself would convert them.
    data += "       01 X" + n + " REDEFINES F" + n + " PIC X(" + std::to_string(length) + ").\n";
    // The edited picture prints a minus sign and a real decimal point, a form that std::stod can
    // read.
    data += "       01 E" + n + " PIC -(9)9" + (c.places ? ".9(" + std::to_string(c.places) + ")" : "") + ".\n";
    // The stored bytes go into the program as a quoted literal, so they must be printable and hold
    // no quotation mark.
    procedure += "           MOVE \"" + s.data + "\" TO X" + n + "\n           MOVE F" + n + " TO E" + n +
                 "\n           DISPLAY E" + n + "\n";
  }
  // The process id in the name keeps test programs running at the same time out of each other's
  // folder.
  const std::string dir = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/md10_store_" +
                          std::to_string(getpid());
  ASSERT_EQ(shell("mkdir -p " + dir + " && echo ok"), "ok\n");
  // The stream is a temporary, so the file is closed at the end of this statement, before the
  // compiler reads it.
  std::ofstream(dir + "/store.cob") << "       IDENTIFICATION DIVISION.\n       PROGRAM-ID. STORE.\n"
                                       "       DATA DIVISION.\n       WORKING-STORAGE SECTION.\n"
                                    << data << "       PROCEDURE DIVISION.\n"
                                    << procedure << "           STOP RUN.\n";
  int status = 0;
  // The option makes the compiled program read the sign from the overpunched last character in the
  // EBCDIC manner, as the store writes it.
  const std::string compiler = shell("cd " + dir + " && /usr/bin/cobc -x -fsign=EBCDIC -o store store.cob 2>&1", &status);
  ASSERT_EQ(status, 0) << compiler;
  // The output is captured before the folder with the program is removed.
  std::istringstream lines(shell(dir + "/store"));
  shell("rm -rf " + dir);
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::string line;
    // The program displays one line per item, so line i belongs to case i.
    ASSERT_TRUE(std::getline(lines, line)) << i;
    EXPECT_DOUBLE_EQ(std::stod(line), cases[i].value) << cases[i].typed << " stored as " << stored[i];
  }
}

TEST_F(FieldStore, EditedNumbersKeepTheirCharacters) {
  MdItemDefinition item = itemOf(1, 7, 0, MD_EDIT_SIGNED, 2);
  // With this flag the item keeps the characters as typed instead of zoned digits. The four
  // characters of "-1.5" are followed by three zero bytes up to the length 7.
  item.checkFlags2 = MD_CHECKDEF_EDITED;
  const Stored s = store(item, "-1.5");
  EXPECT_EQ(s.answer, 0);
  EXPECT_EQ(s.data, std::string("-1.5\0\0\0", 7));
}

TEST_F(FieldStore, TextInTheRecordCodesReadBackByIconv) {
  // The conversions between the display code and the record code need the iconv library loaded
  // first.
  ASSERT_EQ(MdwLoadIconv(), 0);
  struct Case {
    BYTE codeKind, recordKind;
    BYTE type;
    std::string utf8;
    const char* outside;
    char status;
  } cases[] = {
      {0, 1, 2, "ABC", "EUC-JP", ' '},
      {0, 1, 3, "日本語", "EUC-JP", ' '},
      {0, 3, 3, "ｱｲｳ", "EUC-JP", 'A'},
      {MD_CODE_KIND_UNICODE, 0, 3, "日本語", "UTF-8", ' '},
      {MD_CODE_KIND_UNICODE, 0, 2, "Abc", "UTF-8", ' '},
      {0, 0, 3, "漢字", "CP932", ' '},
  };
  for (const Case& c : cases) {
    session_->codeKind = c.codeKind;
    session_->recordCodeKind = c.recordKind;
    // The typed text has to be in the session's display code, so it is turned into CP932 unless
    // the session is a Unicode one.
    const std::string display = c.codeKind == MD_CODE_KIND_UNICODE ? c.utf8 : iconvTool(c.utf8, "UTF-8", "CP932");
    const Stored s = store(itemOf(c.type, 12), display, MD_MARK_CHANGED, 12);
    EXPECT_EQ(s.answer, 0) << c.utf8;
    EXPECT_EQ(s.status, c.status) << c.utf8;
    // Reading the bytes with the outside code and dropping the padding blanks must give back the
    // typed text.
    std::string text = iconvTool(s.data, c.outside, "UTF-8");
    while (!text.empty() && text.back() == ' ') text.pop_back();
    EXPECT_EQ(text, c.utf8) << c.outside;
  }
}

// VUD records: the cells of a VUD session hold the record's own codes
// (made here from records written by the form-definition reader's own
// conversion), and the stored item reads back through it.
TEST_F(FieldStore, VudTextThroughTheFormDefinitionReader) {
  ASSERT_EQ(MdwLoadIconv(), 0);
  session_->recordCodeKind = 5;
  auto reader = [](LONG (*routine)(const BYTE*, DWORD, BYTE*, DWORD, DWORD*, WORD, BYTE, const char*, const char*,
                                   BYTE, miconv_session*),
                   const std::string& in) {
    // Each conversion gets its own zeroed converter session and releases it before returning, so
    // no state passes from one direction to the other.
    miconv_session s{};
    BYTE out[64] = {};
    DWORD produced = 0;
    const LONG rc = routine(reinterpret_cast<const BYTE*>(in.data()), static_cast<DWORD>(in.size()), out,
                            sizeof(out), &produced, 1, 3, "?", "\x81\x48", 2, &s);
    miconv_relase(&s);
    // A negative return code is turned into a marker text, which the assertion after the first
    // conversion looks for.
    return rc < 0 ? std::string("<failed>") : std::string(reinterpret_cast<char*>(out), produced);
  };
  struct Case {
    BYTE type;
    std::string utf8;
  } cases[] = {{2, "ABC12"}, {3, "日本語"}, {3, "ｱｲｳ"}};
  for (const Case& c : cases) {
    const std::string vud = reader(sjistoebvud, iconvTool(c.utf8, "UTF-8", "CP932"));
    ASSERT_NE(vud, "<failed>") << c.utf8;
    MdIttElement source{};
    // The source element tells MdfRecordToCells how many record bytes to read.
    source.it_aleng = static_cast<WORD>(vud.size());
    std::vector<MdDisplayCell> cells(12);
    const int used = MdfRecordToCells(block_.get(), &source, reinterpret_cast<const BYTE*>(vud.data()), cells.data(),
                                      12, 0, 0);
    ASSERT_GT(used, 0) << c.utf8;
    MdfBlankEmptyCells(cells.data(), 12);
    const MdItemDefinition item = itemOf(c.type, 12);
    std::vector<BYTE> record(13, '#');
    MdStoreField field{&item, MD_MARK_CHANGED, 0, 0, nullptr, nullptr};
    // The routines are called directly because these cells come from a record; store() would build
    // its cells from typed text.
    const int answer = c.type == 2 ? MdfStoreTextField(block_.get(), record.data(), cells.data(), &field, 12)
                                   : MdfStoreMixedField(block_.get(), record.data(), cells.data(), &field, 12);
    EXPECT_EQ(answer, 0) << c.utf8;
    // Byte 0 is the control byte, so the item's text starts at byte 1.
    std::string text = reader(ebvudtosjis, std::string(record.begin() + 1, record.end()));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    EXPECT_EQ(iconvTool(text, "CP932", "UTF-8"), c.utf8);
  }
}

TEST_F(FieldStore, MixedTextStatusLetters) {
  // The letter depends on the kind of text: 'A' for single-byte text, blank for double-byte text,
  // and 'N' for double-byte text once the switch is 'Y'. An item limited to double-byte text keeps
  // the blank even then.
  EXPECT_EQ(store(itemOf(3, 6), "ABC").status, 'A');
  EXPECT_EQ(store(itemOf(3, 6), "\x93\xFA\x96\x7B").status, ' ');
  info_->switches[MD_SW_ASPJPNSETN] = 'Y';
  EXPECT_EQ(store(itemOf(3, 6), "\x93\xFA\x96\x7B").status, 'N');
  EXPECT_EQ(store(itemOf(3, 6, MD_CHECK_DOUBLE_ONLY), "\x93\xFA\x96\x7B").status, ' ');
  const Stored mixed = store(itemOf(3, 6), "A\x93\xFA");
  EXPECT_EQ(mixed.answer, MD_STORE_MIXED);
  EXPECT_EQ(mixed.status, 'E');
  EXPECT_EQ(store(itemOf(3, 6, MD_CHECK_SINGLE_ONLY), "\x93\xFA").answer, MD_STORE_DOUBLE_BYTE);
  // Single-byte text in a double-byte item gets the same answer as mixed text, while double-byte
  // text in a single-byte item has its own.
  EXPECT_EQ(store(itemOf(3, 6, MD_CHECK_DOUBLE_ONLY), "AB").answer, MD_STORE_MIXED);
}

TEST_F(FieldStore, LengthPrefixOfVariableLengthText) {
  struct Case {
    BYTE recordType;
    BYTE settings;
    std::string prefix;
  } cases[] = {{0, 0, std::string("\x02\x00", 2)},
               {1, 0, std::string("\x00\x02", 2)},
               {1, MD_SETTING_PREFIX_SWAPPED, std::string("\x02\x00", 2)},
               {0, MD_SETTING_PREFIX_SWAPPED, std::string("\x00\x02", 2)}};
  for (const Case& c : cases) {
    session_->recordCodeKind = c.recordType;
    session_->settingsByte = c.settings;
    const Stored s = store(itemOf(4, 10), "AB");
    EXPECT_EQ(s.answer, 0);
    // The prefix counts the typed characters, 2, and not the padding. The item of 10 is two prefix
    // bytes and eight bytes of blank-padded text.
    EXPECT_EQ(s.data, c.prefix + "AB      ") << int(c.recordType) << " " << int(c.settings);
  }
  session_->recordCodeKind = 0;
  session_->settingsByte = MD_SETTING_PREFIX_OMITTED;
  // Without a prefix the whole item is data, so a length of 4 holds "AB" and two blanks.
  EXPECT_EQ(store(itemOf(4, 4), "AB").data, "AB  ");
  session_->settingsByte = 0;
  // Too long: the prefix becomes 0 and the data blank.
  const Stored tooLong = store(itemOf(4, 4), "ABC");
  EXPECT_EQ(tooLong.answer, MD_STORE_TOO_LONG);
  EXPECT_EQ(tooLong.data, std::string("\0\0  ", 4));
  // Empty with the fill rule: the full data length.
  EXPECT_EQ(store(itemOf(4, 5, MD_CHECK_FILL), "").data, std::string("\x03\x00***", 5));
}

TEST_F(FieldStore, EmptyUnchangedAndReplacedFields) {
  // A required field left empty: an error, except after a cursor key in an
  // item request.
  const Stored required = store(itemOf(1, 4, MD_CHECK_REQUIRED), "");
  EXPECT_EQ(required.answer, MD_STORE_REQUIRED);
  EXPECT_EQ(required.status, 'E');
  EXPECT_TRUE(marks_ & MD_MARK_ERROR);
  block_->requestKind = 2;
  // With request kind 2 and this key the empty required field is no error: the answer is 1, the
  // status 'Z' and the item keeps its "####".
  block_->lastKeyFunction = 90;
  const Stored cursor = store(itemOf(1, 4, MD_CHECK_REQUIRED), "");
  EXPECT_EQ(cursor.answer, 1);
  EXPECT_EQ(cursor.status, 'Z');
  EXPECT_EQ(cursor.data, "####");
  // The fill rule, with the positive overpunch of a signed item.
  info_->switches[MD_SW_PADCZONE] = 'Y';
  MdItemDefinition fillItem = itemOf(1, 4, MD_CHECK_FILL, MD_EDIT_SIGNED);
  fillItem.fillByte = '0';
  // Four fill digits are stored, and the positive sign on the last turns '0' into '{'.
  EXPECT_EQ(store(fillItem, "").data, "000{");
  // Unchanged with unchanged marks: "U" and the item untouched.
  block_->requestOptions = MD_REQUEST_UNCHANGED_MARKS;
  // Marks of 0 mean that the field was not changed, so the cells with "AB" are not stored.
  const Stored same = store(itemOf(2, 4), "AB", 0);
  EXPECT_EQ(same.answer, 0);
  EXPECT_EQ(same.status, 'U');
  EXPECT_EQ(same.data, "####");
  // The initial value of an unchanged field that has one pending.
  initial_ = {3, 'X', 'Y', 'Z'};
  MdItemDefinition withInitial = itemOf(2, 4);
  // itemOf sets 0xFFFF here, which stands for no initial value; 0 points at the start of initial_.
  withInitial.initialOffset = 0;
  const Stored initial = store(withInitial, "AB", MD_MARK_INITIAL_PENDING);
  EXPECT_EQ(initial.status, ' ');
  EXPECT_EQ(initial.data, "XYZ ");
  initial_.clear();
  // Replace mode: the cells as they stand into the zeroed item.
  block_->requestOptions = 0;
  block_->requestFlags = MD_REQFLAG_REPLACE;
  const Stored replaced = store(itemOf(2, 4), "A B");
  EXPECT_EQ(replaced.answer, 0);
  EXPECT_EQ(replaced.data, "A B ");
  EXPECT_EQ(store(itemOf(2, 4), "AB", 0).status, 'Z');
  EXPECT_EQ(store(itemOf(3, 6), "\x93\xFA").status, ' ');  // double-byte text before its fillers
  EXPECT_EQ(store(itemOf(3, 6), "AB").status, 'A');
}

TEST_F(FieldStore, EveryErrorClearsTheItemAndKeepsTheEnteredText) {
  // A value list and a minimum length for the text items.
  checkArea_ = {0, 0, 0xC0, 0x00, 0, 2, 2, 0, 0, 14, 0, 0, 0, 0, 4, 0, 'A', 'B', 4, 0, 'C', 'D'};
  MdItemDefinition listed = itemOf(2, 4);
  listed.checkFlags = MD_CHECKDEF_RANGE;
  struct Case {
    MdItemDefinition item;
    std::string typed;
    int answer;
    std::string data;
  } cases[] = {
      {itemOf(2, 4, MD_CHECK_FULL_LENGTH), "AB", MD_STORE_SHORT, std::string("AB\0\0", 4)},
      {itemOf(2, 4), "ABCDEF", MD_STORE_TOO_LONG, "ABCD"},
      {listed, "A", MD_STORE_BELOW_MINIMUM, std::string("A\0\0\0", 4)},
      {listed, "AC", MD_STORE_NOT_LISTED, std::string("AC\0\0", 4)},
      {itemOf(1, 4), "4x", MD_STORE_INVALID, std::string("4x\0\0", 4)},
      {itemOf(1, 4), "-4", MD_STORE_SIGN, std::string("-4\0\0", 4)},
      {itemOf(1, 4), "1.5", MD_STORE_POINT, std::string("1.5\0", 4)},
      {itemOf(1, 4, 0, MD_EDIT_SIGNED), "1-5", MD_STORE_SIGN_PLACE, std::string("1-5\0", 4)},
      {itemOf(1, 4), "12345", MD_STORE_TOO_LONG, "1234"},
      {itemOf(1, 7, MD_CHECK_DIGIT_DESCENDING), "1234567", MD_STORE_CHECK_DIGIT, "1234567"},
      {itemOf(2, 4), "\x93\xFA", MD_STORE_DOUBLE_BYTE, std::string("\x93\xFA\0\0", 4)},
      {itemOf(3, 4), "A\x93\xFA", MD_STORE_MIXED, std::string("A\x93\xFA\0", 4)},
  };
  for (const Case& c : cases) {
    // Two cells beyond the typed text let an overlong entry reach the routine whole. "ABCDEF"
    // comes in eight cells for an item of four, and the item then shows "ABCD".
    const Stored s = store(c.item, c.typed, MD_MARK_CHANGED, static_cast<WORD>(c.typed.size() + 2));
    EXPECT_EQ(s.answer, c.answer) << c.typed;
    EXPECT_EQ(s.status, 'E') << c.typed;
    // The item is zeroed before the entered text goes in, so a short entry ends in zero bytes and
    // not in '#' or blanks.
    EXPECT_EQ(s.data, c.data) << c.typed;
    EXPECT_TRUE(marks_ & MD_MARK_ERROR) << c.typed;
  }
  // An error shown by highlighting leaves the item alone.
  block_->emphasis[1] = 1;
  // The answer still reports the error, but the entered text is not copied into the record.
  const Stored highlighted = store(itemOf(1, 4), "4x");
  EXPECT_EQ(highlighted.answer, MD_STORE_INVALID);
  EXPECT_EQ(highlighted.data, "####");
}

TEST_F(FieldStore, SupplementaryNamesAndPaddingCells) {
  // The names are six characters each, one after the other with no terminator.
  char names[12] = {'N', 'A', 'M', 'E', '0', '1', 'N', 'A', 'M', 'E', '0', '2'};
  block_->supplementaryNames = names;
  std::vector<MdDisplayCell> row = cellsOf("AB", 8);
  std::vector<BYTE> record(9, '#');
  MdItemDefinition item = itemOf(2, 8);
  // The index 1 picks the second name. The item then holds the byte 0x10, the six characters
  // NAME02 and one blank, eight bytes in all, and nothing of the typed "AB".
  MdStoreField field{&item, MD_MARK_CHANGED, MD_MARK2_SUPPLEMENTARY, 1, nullptr, nullptr};
  EXPECT_EQ(MdfStoreTextField(block_.get(), record.data(), row.data(), &field, 8), 0);
  EXPECT_EQ(std::string(record.begin() + 1, record.end()), "\x10NAME02 ");
  session_->recordCodeKind = 5;
  EXPECT_EQ(MdfStoreTextField(block_.get(), record.data(), row.data(), &field, 8), 0);
  EXPECT_EQ(record[1], 0x75);
  // Padding cells are left out.
  std::vector<MdDisplayCell> padded = cellsOf("A..B", 4);
  padded[1].flags |= MD_CELL_CUT;
  padded[2].flags |= MD_CELL_CUT;
  // The two marked cells go, B moves from cell 3 to cell 1, the count of cells left is 2 and the
  // freed cells at the end become fillers.
  EXPECT_EQ(MdfDropPadCells(padded.data(), 4), 2);
  EXPECT_EQ(padded[1].code, 'B');
  EXPECT_TRUE(padded[3].attribute & MD_ATTR_FILLER);
}

}  // namespace
