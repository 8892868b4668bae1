// Input records: data files in each input code read and split into items,
// the CSV, delimited and fixed-length ways of cutting fields, the numeric
// grammar, the reader's edge cases, and the output record's blank values.
#include "input_records.h"

#include <filesystem>
#include <fstream>
#include <memory>

#include "case_operator.h"
#include "operator_binding.h"
#include "q9tvchcv/char_conv.h"
#include "script_fixture.h"

namespace {

// Converts the whole text in one call. The buffer allows four bytes for each input byte plus
// eight, and is then cut by what iconv left unused. A character that cannot be converted ends the
// result there.
std::string iconvText(const std::string& text, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  std::string out(text.size() * 4 + 8, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* o = out.data();
  size_t oLeft = out.size();
  iconv(cd, &in, &inLeft, &o, &oLeft);
  iconv_close(cd);
  out.resize(out.size() - oLeft);
  return out;
}

// Keeps an item with the input and record areas it points into. The vectors' storage stays where
// it is when the owning pointer moves into items_, so pInput and pData remain valid.
struct OwnedItem {
  MedItem item{};
  std::vector<char> input;
  std::vector<char> record;
};

class InputTest : public zun1test::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    // The sort table outlives a single read. Tests that replace their items zero it again along
    // with items_.clear(), so that nothing of the earlier items is found through it.
    std::memset(pMedSortTbl, 0, sizeof pMedSortTbl);
    // The record buffers as a process starts: a split of the saved record
    // before any was saved finds nothing of an earlier test's records.
    std::memset(pcaInBuf, 0, ZUN_RECORD_BUFFER_SIZE + 1);
    std::memset(pcaInSave, 0, ZUN_RECORD_BUFFER_SIZE + 1);
    cReadFirst = cBunkaif = 0;
    iSheelf = 0;
    iRepeat = 1;
    iSvrFlag = 0;
    code(INCODE_SJIS);
  }
  // Closes the data file and ends the conversions before the base class tears down. The pointers
  // are cleared as well, since run_ and env_ would otherwise keep released handles and the address
  // of table_.
  void TearDown() override {
    if (run_.fpIn) Zun1Win32_fclose(run_.fpIn);
    run_.fpIn = nullptr;
    if (env_.pCvEnv) PrCvCharResetEnv(static_cast<PrCvEnv*>(env_.pCvEnv));
    if (env_.hUcs2ToUtf8) PrCvEndCharConv(static_cast<PrCvHandle*>(env_.hUcs2ToUtf8));
    env_.pCvEnv = env_.hUcs2ToUtf8 = nullptr;
    run_.pMedTbl = nullptr;
    ScriptTest::TearDown();
  }
  // The input code and the working code the entry derives from it.
  void code(BYTE inCode) {
    // Tests call this again for another code, so the conversions of the previous code are released
    // first.
    if (env_.pCvEnv) PrCvCharResetEnv(static_cast<PrCvEnv*>(env_.pCvEnv));
    if (env_.hUcs2ToUtf8) PrCvEndCharConv(static_cast<PrCvHandle*>(env_.hUcs2ToUtf8));
    // A code other than UCS-2 opens no new handle here, so the old pointer must be cleared or
    // TearDown would end the same handle twice.
    env_.hUcs2ToUtf8 = nullptr;
    env_.cInCode = inCode;
    // Both UCS-2 byte orders are worked on as UTF-8, code 3, after conversion by the handle opened
    // below. The other input codes are their own working code.
    env_.cCvCode = inCode == INCODE_UCS2_LE || inCode == INCODE_UCS2_BE ? 3 : inCode;
    int status = 0;
    env_.pCvEnv = PrCvCharSetEnv(env_.cCvCode, &status);
    if (inCode == INCODE_UCS2_LE) env_.hUcs2ToUtf8 = PrCvStartCharConv("UTF8", "UCS2LE", &status);
    if (inCode == INCODE_UCS2_BE) env_.hUcs2ToUtf8 = PrCvStartCharConv("UTF8", "UCS2", &status);
  }
  // An item of the form, taking input, with its input area and a record
  // slot of its own (a prefix of prefix bytes before the data).
  MedItem* item(const std::string& utf8Name, BYTE type, WORD length, WORD digits = 0, WORD repeat = 0) {
    auto owned = std::make_unique<OwnedItem>();
    MedItem& m = owned->item;
    std::strcpy(m.caName, zun1test::sjis(utf8Name).c_str());
    m.cType = type;
    m.wLength = length;
    m.wDigits = digits;
    m.wRepeat = repeat;
    m.wSlotWidth = WORD(length + run_.cPrefix);
    m.cBufferFlags = 0x01;
    const size_t occurrences = repeat > 1 ? repeat : 1;
    owned->input.assign(size_t(length) * occurrences + 1, '\0');
    m.pInput = owned->input.data();
    owned->record.assign(size_t(m.wSlotWidth) * occurrences * 4 + 64, '#');
    m.pData = owned->record.data() + run_.cPrefix;
    items_.push_back(std::move(owned));
    // The null-terminated table is built anew for each item, because adding an entry may move the
    // vector's storage; run_.pMedTbl is therefore set again too.
    table_.clear();
    for (auto& i : items_) table_.push_back(&i->item);
    table_.push_back(nullptr);
    run_.pMedTbl = table_.data();
    return &m;
  }
  // Parses the script's environment and DATA FORMAT (UTF-8 text).
  void script(const std::string& environment, const std::string& format) {
    // A failed assertion leaves only this helper, not the calling test, which goes on with its
    // next statement.
    ASSERT_EQ(parse(zun1test::sjis("[ENVIRONMENT]\n" + environment + "[DATA FORMAT]\n" + format)), 0)
        << (messages().empty() ? std::string("none") : messages()[0]);
  }
  // Replaces the data file and starts at its first line. Reader state outside the file, such as
  // cReadFirst or the record line count, is not reset here; the tests do that where it matters.
  void data(const std::string& bytes) {
    if (run_.fpIn) Zun1Win32_fclose(run_.fpIn);
    const std::string path = zun1test::writeTempFile(own(".dat"), bytes);
    run_.fpIn = Zun1Win32_fopen(path.c_str(), "r");
    ASSERT_NE(run_.fpIn, nullptr);
  }
  // Cuts one occurrence out of the input area. Occurrences lie wLength bytes apart without a
  // prefix, unlike the slots of the record.
  static std::string input(const MedItem* m, int occurrence = 0) {
    return std::string(m->pInput + size_t(occurrence) * m->wLength, m->wLength);
  }
  // The item's input in UTF-8 from the working code, trailing blanks cut.
  std::string text(const MedItem* m) const {
    std::string raw = input(m);
    while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\0')) raw.pop_back();
    // The source code follows the working code, not the input code, so UCS-2 data is read back as
    // UTF-8 here.
    const char* from = env_.cCvCode == 3 ? "UTF-8" : env_.cCvCode == 4 ? "EUC-JP" : "CP932";
    return iconvText(raw, "UTF-8", from);
  }
  // Gives the number in front of the colon of the newest message since the last markMessages(), or
  // "none". Without a fresh mark a message of an earlier step could be taken for the current one.
  std::string lastMessage() const {
    const std::vector<std::string> m = messages();
    return m.empty() ? "none" : m.back().substr(0, m.back().find(':'));
  }

  std::vector<std::unique_ptr<OwnedItem>> items_;
  std::vector<MedItem*> table_;
};

TEST_F(InputTest, EveryInputCodeDeliversTheSameItems) {
  const std::string source =
      "山田太郎,ｱｲｳｴｵ,\"-1,234.5\",abc\n"
      "鈴木,ｶﾅ,\"¥1,000.25\",xyz\n";
  struct Code {
    const char* what;
    BYTE inCode;
    std::string bytes;
  };
  std::string bomLines;
  for (size_t at = 0; at < source.size();) {
    // The source must end with a line feed: with no match, find gives npos, end wraps to 0 and the
    // loop would not advance.
    const size_t end = source.find('\n', at) + 1;
    bomLines += "\xEF\xBB\xBF" + source.substr(at, end - at);
    at = end;
  }
  const Code codes[] = {
      {"Shift-JIS", INCODE_SJIS, iconvText(source, "CP932", "UTF-8")},
      {"EUC", INCODE_EUC, iconvText(source, "EUC-JP", "UTF-8")},
      {"UTF-8 with a byte-order mark on every line", INCODE_UTF8, bomLines},
      {"UCS-2 little endian", INCODE_UCS2_LE, iconvText(source, "UTF-16LE", "UTF-8")},
      {"UCS-2 big endian", INCODE_UCS2_BE, iconvText(source, "UTF-16BE", "UTF-8")},
  };
  // Each code starts over with new items, an empty sort table and cReadFirst 0, so that the order
  // of the codes has no effect on the result.
  for (const Code& c : codes) {
    SCOPED_TRACE(c.what);
    items_.clear();
    std::memset(pMedSortTbl, 0, sizeof pMedSortTbl);
    cReadFirst = 0;
    code(c.inCode);
    script("FIELDTYPE CSV\n", "氏名\n読み\n金額\nメモ\n");
    MedItem* name = item("氏名", 4, 30);
    MedItem* kana = item("読み", 4, 20);
    MedItem* amount = item("金額", 0x85, 9, 2);
    MedItem* memo = item("メモ", 2, 10);
    data(c.bytes);
    ASSERT_EQ(DataRead(&run_, DATAREAD_BODY), DATAREAD_OK) << lastMessage();
    EXPECT_EQ(text(name), "山田太郎");
    EXPECT_EQ(text(kana), "ｱｲｳｴｵ");
    // -1,234.5 in nine digits with two decimals is 000123450. The sign sits in the last digit: '0'
    // + 0x20 for minus, while a plus adds 0x10.
    EXPECT_EQ(input(amount), "00012345" + std::string(1, char('0' + 0x20)));
    EXPECT_EQ(text(memo), "abc");
    ASSERT_EQ(DataRead(&run_, DATAREAD_BODY), DATAREAD_OK) << lastMessage();
    EXPECT_EQ(text(name), "鈴木");
    // The currency sign and the comma are dropped, so 1,000.25 becomes 000100025 with the plus
    // zone on the final 5.
    EXPECT_EQ(input(amount), "00010002" + std::string(1, char('5' + 0x10)));
    EXPECT_EQ(DataRead(&run_, DATAREAD_BODY), DATAREAD_END);
    EXPECT_EQ(env_.cEndOfData, 1);
  }
}

TEST_F(InputTest, CsvAndDelimitedFieldsAsTheRulesCutThem) {
  struct Case {
    const char* what;
    const char* environment;
    std::string line;
    BYTE type;
    WORD length, digits;
    std::string expected;  // the first item's input, or "message N"
  };
  // This is the digit 0 with the plus zone. The first case needs it because 1,234.5 gets a second
  // decimal: 0123450.
  const std::string plus5 = std::string(1, char('0' + 0x10));
  const Case cases[] = {
      {"a quoted number with blanks", "FIELDTYPE CSV\n", "\"  1,234.5 \" ,x\n", 5, 7, 2, "012345" + plus5},
      {"the sign behind the digits", "FIELDTYPE CSV\n", "12-,x\n", 5, 7, 0, "message 82"},
      {"the sign in front", "FIELDTYPE CSV\n", "-12,x\n", 5, 4, 0, "001" + std::string(1, char('2' + 0x20))},
      {"two points", "FIELDTYPE CSV\n", "1.2.3,x\n", 5, 4, 0, "message 82"},
      {"a letter", "FIELDTYPE CSV\n", "12a,x\n", 5, 4, 0, "message 82"},
      {"the currency sign inside", "FIELDTYPE CSV\n", "1\\2,x\n", 5, 4, 0, "message 82"},
      {"text after a closing quote", "FIELDTYPE CSV\n", "\"12\"3,x\n", 5, 4, 0, "message 82"},
      {"digits above 18", "FIELDTYPE CSV\n", "1234567890123456789,x\n", 5, 18, 0, "message 82"},
      {"more digits than the item", "FIELDTYPE CSV\n", "12345,x\n", 5, 3, 0, "message 530"},
      {"leading zeros beyond the item dropped", "FIELDTYPE CSV\n", "00345,x\n", 5, 3, 0,
       "34" + std::string(1, char('5' + 0x10))},
      {"surplus decimals dropped", "FIELDTYPE CSV\n", "1.239,x\n", 5, 4, 2, "012" + std::string(1, char('3' + 0x10))},
      {"a comma kept inside quotes", "FIELDTYPE CSV\n", "\"a,b\",x\n", 2, 5, 0, "a,b  "},
      {"a doubled quote stays two quotes", "FIELDTYPE CSV\n", "\"a\"\"b\",x\n", 2, 6, 0, "a\"\"b  "},
      {"an unquoted field", "FIELDTYPE CSV\n", "ab,x\n", 2, 4, 0, "ab  "},
      {"SPACES: three blanks are one separator", "FIELDTYPE VARIABLE\nDELIMITER SPACES\n", "ab   cd\n", 2, 2, 0,
       "ab|cd"},
      {"a tab", "FIELDTYPE VARIABLE\nDELIMITER TAB\n", "a b\tc\n", 2, 3, 0, "a b|c  "},
      {"a field longer than its item", "FIELDTYPE CSV\n", "abcdefgh,x\n", 2, 3, 0, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    items_.clear();
    std::memset(pMedSortTbl, 0, sizeof pMedSortTbl);
    script(c.environment, "A\nB\n");
    MedItem* a = item("A", c.type, c.length, c.digits);
    // B has the length of A, so that the separator cases can compare both fields, such as "ab|cd".
    MedItem* b = item("B", 2, c.length);
    data(c.line);
    // Marked after the script is parsed and just before the read, so that lastMessage() reports on
    // this record alone.
    markMessages();
    const int result = DataRead(&run_, DATAREAD_BODY);
    if (c.expected.rfind("message ", 0) == 0) {
      EXPECT_EQ(result, DATAREAD_ERROR);
      EXPECT_EQ("message " + lastMessage(), c.expected);
      continue;
    }
    ASSERT_EQ(result, DATAREAD_OK) << lastMessage();
    // The case's title decides whether the second item is compared too. A renamed SPACES or tab
    // case would fall to the last branch and fail, because its expected text holds both fields.
    if (c.expected.find('|') != std::string::npos && c.type == 2 && std::string(c.what).find("SPACES") == 0) {
      EXPECT_EQ(input(a) + "|" + input(b), c.expected);
    } else if (std::string(c.what) == "a tab") {
      EXPECT_EQ(input(a) + "|" + input(b), c.expected);
    } else {
      EXPECT_EQ(input(a), c.expected);
    }
  }
}

// The lines have no quotes on purpose: DataRead keeps a doubled quote as two characters, where
// Python's csv module makes one of it.
TEST_F(InputTest, PlainCsvFieldsMatchPythonsCsvModule) {
  const std::vector<std::string> lines = {"a,b,c,d", "x1,,y2,z", "long value,2,3,4", ",,,", "q,w e,r,t y"};
  std::string content;
  for (const std::string& l : lines) content += l + "\n";
  // The process number in the name keeps test processes running side by side from sharing the
  // file.
  const std::filesystem::path inputFile = std::filesystem::path("/tmp") / ("zun1_csv_" + std::to_string(getpid()));
  { std::ofstream(inputFile) << content; }
  FILE* pipe = popen(("python3 -c 'import csv,sys\nfor r in csv.reader(open(sys.argv[1])): print(\"|\".join(r))' '" +
                      inputFile.string() + "'")
                         .c_str(),
                     "r");
  ASSERT_NE(pipe, nullptr);
  script("FIELDTYPE CSV\n", "A\nB\nC\nD\n");
  MedItem* f[4] = {item("A", 2, 12), item("B", 2, 12), item("C", 2, 12), item("D", 2, 12)};
  data(content);
  char row[256];
  for (size_t i = 0; i < lines.size(); ++i) {
    // The pipe gives one row for each line in the same order, so every pass must take exactly one
    // row and one record.
    ASSERT_NE(fgets(row, sizeof row, pipe), nullptr);
    std::string expected(row);
    // Removes the line feed that fgets keeps. The items' padding blanks are cut below for the same
    // comparison, so ",,," becomes "|||" on both sides.
    expected.pop_back();
    ASSERT_EQ(DataRead(&run_, DATAREAD_BODY), DATAREAD_OK);
    std::string got;
    for (int k = 0; k < 4; ++k) {
      std::string v = input(f[k]);
      while (!v.empty() && v.back() == ' ') v.pop_back();
      got += (k ? "|" : "") + v;
    }
    EXPECT_EQ(got, expected) << lines[i];
  }
  // pclose waits for Python to end, so the input file is removed only after its reader has
  // finished.
  pclose(pipe);
  std::filesystem::remove(inputFile);
}

TEST_F(InputTest, FixedLengthMixedFieldsNeverSplitADoubleByteCharacter) {
  // Five bytes of definition length: "漢字" is four bytes, a third
  // character would cross the end and is left out.
  script("FIELDTYPE FIXED\n", "A 5\nB 3\n");
  MedItem* a = item("A", 4, 5);
  MedItem* b = item("B", 2, 3);
  data(zun1test::sjis("漢字漢abc\n"));
  ASSERT_EQ(DataRead(&run_, DATAREAD_BODY), DATAREAD_OK) << lastMessage();
  // The fifth byte would be the lead byte of the third character. It is replaced by a blank, which
  // keeps the item at its full length of four bytes and one.
  EXPECT_EQ(input(a), zun1test::sjis("漢字") + " ");
  EXPECT_EQ(iconvText(input(a), "UTF-8", "CP932"), "漢字 ");
  // The next field starts behind the definition length, in the middle of
  // the third character: its trail byte and "ab".
  EXPECT_EQ(input(b).substr(1), "ab");
}

TEST_F(InputTest, NumericFieldsAgainstPythonDecimal) {
  const std::vector<std::string> values = {"0",    "-0.5", "123.456", "+7",   "\\1,234,567.891", "-99999999",
                                           "0.01", "5.",   ".5",      "-.25", "1,2,3",           ""};
  const std::filesystem::path inputFile = std::filesystem::path("/tmp") / ("zun1_num_" + std::to_string(getpid()));
  {
    std::ofstream out(inputFile);
    // The Python program splits its input at white space, so an empty line would vanish and shift
    // all later results. The word EMPTY holds its place and counts as 0.
    for (const std::string& v : values) out << (v.empty() ? "EMPTY" : v) << "\n";
  }
  // Python gives the zoned digits for length 8 with 2 decimals, rounding
  // down; a value whose integer digits do not fit is refused.
  const char* program =
      "import sys\nfrom decimal import Decimal as D, ROUND_DOWN\n"
      "for v in open(sys.argv[1]).read().split():\n"
      "  t = '0' if v == 'EMPTY' else v.replace(',', '').replace('\\\\', '')\n"
      "  if t.endswith('.'): t += '0'\n"
      "  n = D(t).quantize(D('0.01'), ROUND_DOWN)\n"
      "  s = '%08d' % abs(int(n * 100))\n"
      "  print(s if len(s) == 8 else 'refused', 1 if t.startswith('-') else 0)\n";
  const std::filesystem::path programFile = inputFile.string() + ".py";
  { std::ofstream(programFile) << program; }
  FILE* pipe = popen(("python3 '" + programFile.string() + "' '" + inputFile.string() + "'").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  for (const std::string& v : values) {
    SCOPED_TRACE(v);
    char digits[32];
    int minus = 0;
    // Takes Python's result for this value before anything else, since a row left unread would be
    // compared with the next value.
    ASSERT_EQ(fscanf(pipe, "%31s %d", digits, &minus), 2);
    items_.clear();
    std::memset(pMedSortTbl, 0, sizeof pMedSortTbl);
    script("FIELDTYPE CSV\n", "A\n");
    MedItem* a = item("A", 0x85, 8, 2);
    // The quotes keep the commas of values such as 1,2,3 inside one field; that value is read as
    // 123 and gives 00012300 before the sign is added.
    data("\"" + v + "\"\n");
    // Two values are refused: 1,234,567.89 needs nine digits, and -99999999 needs ten with its
    // decimals, but the item has eight.
    if (std::string(digits) == "refused") {
      markMessages();
      EXPECT_EQ(DataRead(&run_, DATAREAD_BODY), DATAREAD_ERROR);
      EXPECT_EQ(lastMessage(), "530");
      continue;
    }
    ASSERT_EQ(DataRead(&run_, DATAREAD_BODY), DATAREAD_OK) << lastMessage();
    std::string expected = digits;
    // Puts the sign on the last digit. For -0.5 the digits 00000050 end in '0' + 0x20; an unsigned
    // value counts as positive.
    expected.back() = char(expected.back() + (minus ? 0x20 : 0x10));
    EXPECT_EQ(input(a), expected);
  }
  pclose(pipe);
  std::filesystem::remove(inputFile);
  std::filesystem::remove(programFile);
  // An empty value with flag bit 0 is left blank.
  env_.cEnvFlags = 0x01;
  items_.clear();
  std::memset(pMedSortTbl, 0, sizeof pMedSortTbl);
  script("FIELDTYPE CSV\n", "A\nB\n");
  MedItem* a = item("A", 5, 4, 0);
  item("B", 2, 2);
  data(",x\n");
  ASSERT_EQ(DataRead(&run_, DATAREAD_BODY), DATAREAD_OK);
  // In the loop above, without the flag, the empty value gave zeros with a plus sign instead.
  EXPECT_EQ(input(a), "    ");
}

TEST_F(InputTest, ReaderEdgeCases) {
  script("FIELDTYPE CSV\n", "A\n");
  MedItem* a = item("A", 2, 8);
  // A line of exactly 33,792 bytes is accepted; one byte more is refused.
  data(std::string(ZUN_LINE_LIMIT, 'x') + "\n" + std::string(ZUN_LINE_LIMIT + 1, 'y') + "\n");
  EXPECT_EQ(DataRead(&run_, DATAREAD_BODY), DATAREAD_OK);
  EXPECT_EQ(input(a), "xxxxxxxx");
  markMessages();
  EXPECT_EQ(DataRead(&run_, DATAREAD_BODY), DATAREAD_ERROR);
  EXPECT_EQ(lastMessage(), "288");

  // Empty lines are skipped unless LF code keeps them.
  data("one\n\n\ntwo\n");
  // Set back because the reads above have already moved it on. It is 1 after the first record of
  // the file and 2 after the second.
  cReadFirst = 0;
  ASSERT_EQ(DataRead(&run_, DATAREAD_BODY), DATAREAD_OK);
  EXPECT_EQ(cReadFirst, 1);
  ASSERT_EQ(DataRead(&run_, DATAREAD_BODY), DATAREAD_OK);
  // The two empty lines between the records give no record of their own; with cLfCode 1 below, an
  // empty line is delivered as a blank item.
  EXPECT_EQ(input(a), "two     ");
  EXPECT_EQ(cReadFirst, 2);
  EXPECT_EQ(DataRead(&run_, DATAREAD_BODY), DATAREAD_END);
  env_.cLfCode = 1;
  data("one\n\ntwo\n");
  ASSERT_EQ(DataRead(&run_, DATAREAD_BODY), DATAREAD_OK);
  ASSERT_EQ(DataRead(&run_, DATAREAD_BODY), DATAREAD_OK);
  EXPECT_EQ(input(a), "        ");
  env_.cLfCode = 0;

  // cBunkaif 1 splits the previous record again and reads nothing.
  data("first\nsecond\nthird\n");
  ASSERT_EQ(DataRead(&run_, DATAREAD_BODY), DATAREAD_OK);
  ASSERT_EQ(DataRead(&run_, DATAREAD_BODY), DATAREAD_OK);
  // Two records have been read, so the previous one is "first". The read after the repeated split
  // goes on in the file with "third", without the test resetting cBunkaif.
  cBunkaif = 1;
  ASSERT_EQ(DataRead(&run_, DATAREAD_BODY), DATAREAD_OK);
  EXPECT_EQ(input(a), "first   ");
  ASSERT_EQ(DataRead(&run_, DATAREAD_BODY), DATAREAD_OK);
  EXPECT_EQ(input(a), "third   ");

  // With FIELDTYPE PRO a record beginning with a form feed is replaced by
  // the next line; a form feed at the end asks for a new page with FF code.
  items_.clear();
  std::memset(pMedSortTbl, 0, sizeof pMedSortTbl);
  script("FIELDTYPE PRO\nDELIMITER ,\n", "A\n");
  a = item("A", 2, 8);
  data("\fskipped\nkept\n");
  ASSERT_EQ(DataRead(&run_, DATAREAD_BODY), DATAREAD_OK);
  EXPECT_EQ(input(a), "kept    ");
  env_.cFfCode = 1;
  run_.fpIn->formFeedMode = ZUN1_FF_PAGE_BREAK;
  data("page\f");
  // The mode belongs to the open file, and data() has just opened a new one, so it has to be set
  // after that call.
  run_.fpIn->formFeedMode = ZUN1_FF_PAGE_BREAK;
  ASSERT_EQ(DataRead(&run_, DATAREAD_BODY), DATAREAD_OK);
  EXPECT_EQ(run_.cPageBreak, 1);
  EXPECT_EQ(input(a), "page    ");
  // The form feed stays in the record buffer behind the four letters but does not reach the item,
  // which is filled with blanks.
  EXPECT_EQ(pcaInBuf[4], '\f');
}

TEST_F(InputTest, ReportHeadingPassAndSharedItems) {
  // Parsed directly, because script() writes a single DATA FORMAT section and this test needs the
  // one for the report heading too.
  ASSERT_EQ(parse(zun1test::sjis("[ENVIRONMENT]\nFIELDTYPE CSV\n[DATA FORMAT RH]\nH\n[DATA FORMAT]\nA\n")), 0);
  MedItem* h = item("H", 2, 6);
  MedItem* a = item("A", 2, 6);
  data("head\nbody1\nbody2\n");
  EXPECT_EQ(DataRead(&run_, DATAREAD_REPORT_HEAD), DATAREAD_OK);
  EXPECT_EQ(input(h), "head  ");
  EXPECT_EQ(DataRead(&run_, DATAREAD_BODY), DATAREAD_OK);
  EXPECT_EQ(input(a), "body1 ");
  // The body record leaves the heading item as the heading pass filled it, so its value is still
  // there for later use.
  EXPECT_EQ(input(h), "head  ");
  // No report-heading items: the pass splits nothing and answers 2.
  ASSERT_EQ(parse(zun1test::sjis("[ENVIRONMENT]\nFIELDTYPE CSV\n[DATA FORMAT]\nA\n")), 0);
  std::memset(pMedSortTbl, 0, sizeof pMedSortTbl);
  data("x\n");
  EXPECT_EQ(DataRead(&run_, DATAREAD_REPORT_HEAD), DATAREAD_NO_HEAD);
}

TEST_F(InputTest, BufferInitBlanksByTypeAndCarriesALine) {
  // Prefix and line width come first, because item() works out the slot width from the prefix.
  run_.cPrefix = 3;
  run_.iLineWidth = 20;
  std::vector<char> record(200, '#');
  MedItem* n = item("N", 5, 4);
  MedItem* x = item("X", 2, 3);
  MedItem* k = item("K", 3, 4);
  MedItem* body = item("B", 2, 5);
  body->cLayout = 0x01;
  n->pData = record.data() + 3;
  x->pData = record.data() + 10;
  k->pData = record.data() + 16;
  body->pData = record.data() + 43;  // body lines at 40, 60, 80 (prefix at 40)
  // Text put on the second body line beforehand shows that a start without a carried line blanks
  // all three lines, not just the first.
  std::memcpy(record.data() + 60 + 3, "line2", 5);
  ASSERT_EQ(BufferInit(table_.data(), 20, 3, 0, &run_), 0);
  EXPECT_EQ(std::string(n->pData, 4), "0000");
  EXPECT_EQ(std::string(x->pData, 3), "   ");
  // Type 3 is filled with the double-byte blank 81 40, so four bytes take two of them. Numeric
  // items get plain zeros without a sign zone.
  EXPECT_EQ(std::string(k->pData, 4), "\x81\x40\x81\x40");
  for (int line = 0; line < 3; ++line) EXPECT_EQ(std::string(body->pData + line * 20, 5), "     ");
  // The carried line 2 becomes line 1; the other items keep their data.
  std::memcpy(body->pData + 20, "carry", 5);
  std::memcpy(x->pData, "kep", 3);
  // The fourth argument names the line to carry. With 2, the bytes at offset 20 move to offset 0
  // and their old place is blanked, while items outside the body are left alone.
  ASSERT_EQ(BufferInit(table_.data(), 20, 3, 2, &run_), 0);
  EXPECT_EQ(std::string(body->pData, 5), "carry");
  EXPECT_EQ(std::string(body->pData + 20, 5), "     ");
  EXPECT_EQ(std::string(x->pData, 3), "kep");
}

TEST_F(InputTest, RecDataSetMovesInputWithMarksAndShowsSignedDigits) {
  run_.cPrefix = 3;
  run_.iLineWidth = 30;
  MedItem* s9 = item("S", 0x85, 3);
  // A positive value shows its last digit; a negative one keeps its minus
  // zone, so that it is not printed as positive.
  std::memcpy(s9->pInput, "12\x42", 3);  // +122 zoned
  ASSERT_EQ(RecDataSetPlain(&run_, s9, 0), 0);
  EXPECT_EQ(std::string(s9->pData, 3), "122");
  // Hex 52 is '2' + 0x20, the minus zone; hex 42 above is '2' + 0x10, the plus zone.
  std::memcpy(s9->pInput, "12\x52", 3);  // -122 zoned
  ASSERT_EQ(RecDataSetPlain(&run_, s9, 0), 0);
  EXPECT_EQ(std::string(s9->pData, 3), "12\x52");
  MedItem* media = item("M", 2, 4);
  media->cMark = 'T';
  std::memcpy(media->pInput, "    ", 4);
  ASSERT_EQ(RecDataSetPlain(&run_, media, 0), 0);
  // With a prefix of three bytes, pData[-3] is its first byte, where the mark goes. Blank input
  // turns the mark into X and the data into zero bytes; with data the item's own mark T is
  // written.
  EXPECT_EQ(media->pData[-3], 'X');
  EXPECT_EQ(std::string(media->pData, 4), std::string(4, '\0'));
  std::memcpy(media->pInput, "ab  ", 4);
  ASSERT_EQ(RecDataSetPlain(&run_, media, 0), 0);
  EXPECT_EQ(media->pData[-3], 'T');
  EXPECT_EQ(std::string(media->pData, 4), "ab  ");
  // Body items land on their line; repeated items after each prefix.
  MedItem* body = item("B", 2, 2);
  body->cLayout = 0x01;
  std::memcpy(body->pInput, "zz", 2);
  ASSERT_EQ(RecDataSetPlain(&run_, body, 2), 0);
  EXPECT_EQ(std::string(body->pData + 60, 2), "zz");
  MedItem* rep = item("R", 2, 2, 0, 3);
  std::memcpy(rep->pInput, "aabbcc", 6);
  ASSERT_EQ(RecDataSetPlain(&run_, rep, 0), 0);
  // Input occurrences lie two bytes apart, record slots five, because each slot has its own prefix
  // of three: the data stands at 0, 5 and 10.
  EXPECT_EQ(std::string(rep->pData, 2) + std::string(rep->pData + 5, 2) + std::string(rep->pData + 10, 2), "aabbcc");
}

// A condition record of up to three clauses "name|op|operand".
IfRec condition(std::initializer_list<std::string> clauses) {
  // Clauses that are not given stay zero. The operator takes exactly two bytes without a
  // terminator, so a one-character operator needs a blank behind it, as in "= ".
  IfRec r{};
  int i = 0;
  for (const std::string& c : clauses) {
    const size_t a = c.find('|'), b = c.find('|', a + 1);
    std::strcpy(r.clause[i].caName, c.substr(0, a).c_str());
    std::memcpy(r.clause[i].caOpr, c.substr(a + 1, 2).c_str(), 2);
    std::strcpy(r.clause[i].caOperand, c.substr(b + 1).c_str());
    ++i;
  }
  return r;
}

TEST_F(InputTest, ConditionsCompareNumbersAndTexts) {
  MedItem* amount = item("AMT", 0x85, 5, 2);
  std::memcpy(amount->pInput, "0123\x44", 5);  // 12.34
  MedItem* other = item("OTH", 5, 4, 1);
  std::memcpy(other->pInput, "012\x43", 4);  // 12.3
  MedItem* name = item("NAM", 4, 4);
  std::memcpy(name->pInput, "AB  ", 4);
  MedItem* kanji = item("KAN", 4, 4);
  std::memcpy(kanji->pInput, "ABC ", 4);
  // The expected result is 0 when the condition holds, 1 when it does not and -1 for an error,
  // which also gives a message. In "AMT|= |1" with a second clause "=>", the wrong operator causes
  // no error because the first clause has already failed.
  struct Case {
    IfRec record;
    int expected;
    const char* message;
  } cases[] = {
      {condition({"AMT|= |12.34"}), 0, nullptr},
      {condition({"AMT|= |12.349"}), 0, nullptr},  // the literal is cut to the item's two decimals
      {condition({"AMT|> |12.3"}), 0, nullptr},
      {condition({"AMT|> |OTH"}), 0, nullptr},  // items of different scales compare by value
      {condition({"AMT|< |-1"}), 1, nullptr},
      {condition({"AMT|>=|+12.34"}), 0, nullptr},
      {condition({"NAM|= |\"AB\""}), 0, nullptr},  // M: blanks beyond the literal
      {condition({"KAN|> |\"AB\""}), 0, nullptr},  // M: a longer text is greater
      {condition({"KAN|= |\"AB\""}), 1, nullptr},
      {condition({"NAM|!=|KAN"}), 0, nullptr},
      {condition({"AMT|= |12.34", "NAM|= |\"AB\"", "KAN|= |\"ABC\""}), 0, nullptr},
      {condition({"AMT|= |1", "NAM|=>|\"AB\""}), 1, nullptr},  // the first failing clause ends it
      {condition({"AMT|=>|1"}), -1, "56"},
      {condition({"NOPE|= |1"}), -1, "54"},
      {condition({"AMT|= |NOPE"}), -1, "54"},
      {condition({"AMT|= |1x"}), -1, "55"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(std::string(c.record.clause[0].caName) + " " + std::string(c.record.clause[0].caOpr, 2) + " " +
                 c.record.clause[0].caOperand);
    markMessages();
    EXPECT_EQ(ProcIf(&c.record, &run_), c.expected);
    EXPECT_EQ(lastMessage(), c.message ? c.message : "none");
  }
  IfRec missing = condition({"NOPE|= |1"});
  markMessages();
  // With the third argument 1, the same unknown name is reported as 515 instead of 54.
  EXPECT_EQ(ProcIf(&missing, &run_, 1), -1);
  EXPECT_EQ(lastMessage(), "515");
  IfRec otherwise = condition({"|EL|"});
  // An EL clause has no name or operand. It holds while iDEhit is 0 and fails once it is 1, so the
  // variable is put back at the end for later tests.
  iDEhit = 0;
  EXPECT_EQ(ProcIf(&otherwise, &run_), 0);
  iDEhit = 1;
  EXPECT_EQ(ProcIf(&otherwise, &run_), 1);
  iDEhit = 0;
}

TEST_F(InputTest, OperatorBindingChecksAndAllocates) {
  UsrRec user{};
  // All calls share one operator record and change just the operator and the break level. Other
  // fields, such as the media kind or the CASE table, stay until the test changes them.
  auto bind = [&](MedItem* m, unsigned char opr, short level = 0) {
    user.cOpr = opr;
    user.sBreakLevel = level;
    markMessages();
    return OperatorSet(&run_, &user, m);
  };
  MedItem* wide = item("W", 5, 19);
  // A computed offset brings the length check into force, so 19 digits are refused with 423.
  wide->cAttrFlags = MED_ATTR_COMPUTED_OFFSET;
  EXPECT_EQ(bind(wide, OPR_ADD), -1);
  EXPECT_EQ(lastMessage(), "423");
  MedItem* given = item("G", 5, 19);  // an offset the form gave: no length check
  EXPECT_EQ(bind(given, OPR_ADD), 0);
  EXPECT_NE(given->pAcc[MED_ACC_FIRST], nullptr);
  // Binding an operator takes away the input flag that item() had set, since the value is now
  // computed.
  EXPECT_EQ(given->cBufferFlags & MED_BUF_INPUT, 0);
  MedItem* all = item("A", 5, 4);
  run_.cMedKind = 4;
  EXPECT_EQ(bind(all, OPR_ALL), -1);
  EXPECT_EQ(lastMessage(), "96");
  run_.cMedKind = 0;
  MedItem* key1 = item("K1", 2, 3);
  MedItem* key2 = item("K2", 2, 3);
  EXPECT_EQ(bind(key1, OPR_BREAK, 2), 0);
  // Break levels count from 1 and the table from 0, so level 2 is found at index 1. A second item
  // at the same level is refused with 98.
  EXPECT_EQ(run_.pBreakItem[1], key1);
  EXPECT_EQ(bind(key2, OPR_BREAK, 2), -1);
  EXPECT_EQ(lastMessage(), "98");
  MedItem* page = item("P", 5, 4);
  // With iPrintDiv at -1 the binding replaces the total page operator by OPR_STPAGE in the item.
  iPrintDiv = -1;
  EXPECT_EQ(bind(page, OPR_TPAGE), 0);
  EXPECT_EQ(page->cOpr, OPR_STPAGE);
  MedItem* media = item("M", 2, 1);
  user.cMediaKind = 'T';
  EXPECT_EQ(bind(media, OPR_MEDIA), 0);
  EXPECT_EQ(media->cMark, 'T');
  // The CASE set-up's results become the binding's messages.
  MedItem* chosen = item("C", 2, 4);
  std::string text = "CASE (NOPE = 1, \"a\") DEFAULT (\"b\")";
  char* end = nullptr;
  // Building the table succeeds although NOPE does not exist. The name is looked up in the
  // binding, which answers with message 53.
  ASSERT_EQ(MakeCaseTbl(text.data(), &end, &user, 90), 0);
  EXPECT_EQ(bind(chosen, OPR_CASE), -1);
  EXPECT_EQ(lastMessage(), "53");
  // The table belongs to the test. The pointer is cleared after the release because the same
  // record is used for the next binding.
  FreeCaseTbl(user.pCaseTbl);
  user.pCaseTbl = nullptr;
  MedItem* mean = item("MN", 5, 6);
  run_.cFormType = 6;
  EXPECT_EQ(bind(mean, OPR_MEAN), 0);
  for (int i = 0; i < 5; ++i) EXPECT_NE(mean->pAcc[i], nullptr) << i;
  // The accumulators are allocated by the binding and not owned by the test's items, so they have
  // to be released here.
  for (MedItem* m : {given, key1, mean})
    for (BYTE*& acc : m->pAcc)
      if (acc) Pvfrfree(acc), acc = nullptr;
}

TEST_F(InputTest, StatementsRunComputeMoveAndSet) {
  MedItem* a = item("A", 5, 4);
  // The last byte is '2' with the plus zone, so A is 12.
  std::memcpy(a->pInput, "001\x42", 4);  // operands are read from the input area
  std::memcpy(a->pData, "001\x42", 4);
  MedItem* b = item("B", 5, 4);
  MedItem* sum = item("S", 5, 5);
  UsrRec user{};
  user.cOpr = OPR_ADD;
  std::strcpy(user.caOperand1, "A");
  // The second operand is a literal, not an item name: 12 + 30 gives 42, stored in five digits as
  // 0004 and a signed 2.
  std::strcpy(user.caOperand2, "30");
  ASSERT_EQ(OperatorSet(&run_, &user, sum), 0);
  ProcRec compute{PROC_COMPUTE, "S", ""}, move{PROC_MOVE, "A", "B"}, set{PROC_SET, "A", "7"};
  // The statements run in list order up to the null entry. B receives the 12 of A, and SET puts 7
  // into A last; its result is written as plain digits without a sign zone.
  ProcRec* list[] = {&move, &compute, &set, nullptr};
  run_.cRound = 'D';
  ASSERT_EQ(ProcExec(list, &run_), 0) << lastMessage();
  EXPECT_EQ(std::string(b->pData, 4), "001\x42");
  EXPECT_EQ(std::string(sum->pData, 5), "0004\x42");
  EXPECT_EQ(std::string(a->pData, 4), "0007");
  ProcRec missing{PROC_COMPUTE, "NOPE", ""};
  ProcRec* bad[] = {&missing, nullptr};
  markMessages();
  EXPECT_EQ(ProcExec(bad, &run_), -1);
  EXPECT_EQ(lastMessage(), "57");
  for (BYTE*& acc : sum->pAcc)
    if (acc) Pvfrfree(acc), acc = nullptr;
}

TEST_F(InputTest, RecDataSetRunsTheItemsOperators) {
  UsrRec user{};
  MedItem* page = item("P", 5, 3);
  user.cOpr = OPR_SPAGE;
  ASSERT_EQ(OperatorSet(&run_, &user, page), 0);
  MedItem* line = item("L", 5, 2);
  // The form value is added to the line given to RecDataSet: 10 + 3 prints as 13.
  line->wFormValue = 10;
  user.cOpr = OPR_LINE;
  ASSERT_EQ(OperatorSet(&run_, &user, line), 0);
  MedItem* amount = item("AMT", 5, 4);
  std::memcpy(amount->pInput, "002\x45", 4);
  MedItem* total = item("T", 5, 5);
  user.cOpr = OPR_SUM;
  std::strcpy(user.caOperand1, "AMT");
  ASSERT_EQ(OperatorSet(&run_, &user, total), 0);
  total->cBufferFlags = 0;  // its value comes from the operand only
  // The last two arguments are the page, 12, and the line, 3; they reach the items through their
  // SPAGE and LINE operators. AMT has no operator, so its input is moved as it is.
  for (MedItem* m : {page, line, amount}) ASSERT_EQ(RecDataSet(&run_, m, 0, 12, 3), 0);
  ASSERT_EQ(RecDataSet(&run_, total, 0, 12, 3), 0);
  ASSERT_EQ(RecDataSet(&run_, total, 0, 12, 3), 0);
  EXPECT_EQ(std::string(page->pData, 3), "012");
  EXPECT_EQ(std::string(line->pData, 2), "13");
  EXPECT_EQ(std::string(amount->pData, 4), "002\x45");
  EXPECT_EQ(std::string(total->pData, 5), "0005\x40");  // 25 + 25
  // Operators stay off on forms of kind 0x20 and above without bit 0x40.
  run_.cMedKind = 0xA0;
  ASSERT_EQ(RecDataSet(&run_, total, 0, 12, 3), 0);
  EXPECT_EQ(std::string(total->pData, 5), "0005\x40");
  for (BYTE*& acc : total->pAcc)
    if (acc) Pvfrfree(acc), acc = nullptr;
}

// A minus sign makes the text one character longer in place, so the buffer needs a spare byte
// beside the terminator.
TEST(InputZone, Zone2StrShowsTheSign) {
  char plus[8] = "12\x43";
  Zone2Str(plus);
  EXPECT_STREQ(plus, "123");
  char minus[8] = "12\x53";
  Zone2Str(minus);
  EXPECT_STREQ(minus, "-123");
}

}  // namespace

namespace {

// Text cut at its item's end and fields beyond the data items are warned
// about with the item's name and the record's line (empty lines count):
// as events when WARNMSG is Y, always in the operation log, once a record
// however often it is split.
class InputWarnings : public InputTest {
 protected:
  // The warnings given since the mark, as "number:item:line".
  std::vector<std::string> warnings() const {
    // The range keeps the warning events, whose identifier is 84020000 hex plus 1000 plus the
    // message number, so 531 arrives as 1531 above the base. Events with fewer than four strings
    // are passed over, since the item name and the line are the third and fourth.
    std::vector<std::string> out;
    const std::vector<zun1test::Event> events = newEvents();
    for (size_t i = mark_; i < events.size(); ++i)
      if (const zun1test::Event& e = events[i]; e.id > 0x84020000u && e.id < 0xC4020000u && e.strings.size() > 3)
        out.push_back(std::to_string(e.id - 0x84020000u - 1000u) + ":" + e.strings[2] + ":" + e.strings[3]);
    return out;
  }
  // Counts the records of the whole operation log whose first value contains the text. Earlier
  // entries count too, so a test has to compare with the number from before its own reads.
  static int loggedLines(const std::string& text) {
    int n = 0;
    for (const qalg::Record& r : qalg::readOperationLog())
      if (!r.values.empty() && r.values[0].text.find(text) != std::string::npos) ++n;
    return n;
  }
};

TEST_F(InputWarnings, CutTextAndExtraFieldsNameTheItemAndTheLine) {
  struct Case {
    const char* what;
    std::string lines;
    std::vector<std::string> expected;
  };
  // In the first case the cut field is in the second record but on the third line, because the
  // empty line counts. The double-byte case needs five bytes in an item of three, so its last
  // character is lost. A surplus field has no item, so the last one, B, is named.
  const Case cases[] = {
      {"a field longer than its item, after an empty line", "ab,cd\n\nabcdef,x\n", {"531:A:3"}},
      {"blanks cut are no loss", "ab     ,cd\n", {}},
      {"a double-byte character that does not fit", zun1test::sjis("aあい,x\n"), {"531:A:1"}},
      {"a quoted field longer than its item", "\"abc,def\",x\n", {"531:A:1"}},
      {"a field more than the data items", "ab,cd\nab,cd,ef\n", {"532:B:2"}},
      {"an empty field at the end is none", "ab,cd,\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    items_.clear();
    std::memset(pMedSortTbl, 0, sizeof pMedSortTbl);
    script("FIELDTYPE CSV\nWARNMSG Y\n", "A\nB\n");
    item("A", 2, 3);
    item("B", 2, 3);
    data(c.lines);
    // Starts the line numbers again for the new file; otherwise they would continue from the case
    // before.
    PvResetRecordLines();
    markMessages();
    while (DataRead(&run_, DATAREAD_BODY) == DATAREAD_OK) {
      // The feet and heads of a break split the records again.
      cBunkaif = 1;
      ASSERT_EQ(DataRead(&run_, DATAREAD_BODY), DATAREAD_OK);
      cBunkaif = 2;
      ASSERT_EQ(DataRead(&run_, DATAREAD_BODY), DATAREAD_OK);
    }
    // Every record was split three times, yet the list has a single entry for a cut one, which
    // shows that repeated splits do not warn again.
    EXPECT_EQ(warnings(), c.expected);
  }
  // Without WARNMSG Y the warning goes to the operation log only.
  items_.clear();
  std::memset(pMedSortTbl, 0, sizeof pMedSortTbl);
  script("FIELDTYPE CSV\n", "A\nB\n");
  item("A", 2, 3);
  item("B", 2, 3);
  data("ab,cd\nlonger,x\n");
  PvResetRecordLines();
  markMessages();
  const std::string logged = zun1test::sjis(
      "項目<A>の入力データが項目長を超えているため、項目長を超えた部分を切り捨てました。(入力データの行番号:2)");
  const int before = loggedLines(logged);
  while (DataRead(&run_, DATAREAD_BODY) == DATAREAD_OK) {
  }
  EXPECT_TRUE(warnings().empty());
  // The second record was cut once, so exactly one entry more is expected, while the event list
  // above stays empty.
  EXPECT_EQ(loggedLines(logged), before + 1);
}

}  // namespace
