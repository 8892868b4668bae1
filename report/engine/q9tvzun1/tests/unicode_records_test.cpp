// The output records of a Unicode run: the N fields reach the print
// engine as UCS-2, which it reads back as the data's characters.
#include "unicode_records.h"

#include <algorithm>
#include <cstring>

#include "run_fixture.h"

using zun1test::RunTest;
using zun1test::sjis;
namespace fs = std::filesystem;

namespace {

std::u16string units(const std::string& bytes) {
  std::u16string out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) out += char16_t(BYTE(bytes[i]) | (BYTE(bytes[i + 1]) << 8));
  return out;
}

TEST(NFieldToUcs2, TheFieldsCharactersOverItsLength) {
  const struct {
    std::string field;
    std::u16string expected;
  } cases[] = {
      {"消しゴム    ", u"消しゴム　　"},  // padding pairs of blanks: U+3000
      {"AB\x81\x40",
       u"AB"
       u"\u3000"},                                    // the Shift-JIS blank of the holding
      {"A B ", u"A B "},                              // single blanks stay blanks
      {"請求明\xE7", u"請求明\u3000\u3000"},          // a character cut by the holding's end
      {"\xF0\x9F\x98\x80  ", u"\uFF3F\u3000\u3000"},  // outside UCS-2
      {"\xE3\x41\x42    ", u"\uFF3FAB\u3000"},        // a damaged sequence
      {"請求明細書", u"請求明細書"},                  // 15 bytes of UTF-8: only what fits 15 bytes of UCS-2
      {std::string("AB\0\0", 4),
       u"AB"
       u"\u3000"},  // the text ends at a NUL
  };
  for (const auto& c : cases) {
    std::string out(c.field.size(), '?');
    PvNFieldToUcs2(c.field.data(), out.data(), c.field.size(), false);
    std::u16string expected = c.expected.substr(0, c.field.size() / 2);
    while (expected.size() < c.field.size() / 2) expected += u'\u3000';
    EXPECT_EQ(units(out), expected) << c.field;
    if (c.field.size() % 2) {
      EXPECT_EQ(out.back(), ' ') << c.field;
    }
    // High byte first: the same units, each pair of bytes the other way round.
    std::string high(c.field.size(), '?');
    PvNFieldToUcs2(c.field.data(), high.data(), c.field.size(), true);
    for (size_t i = 0; i + 1 < out.size(); i += 2) std::swap(high[i], high[i + 1]);
    EXPECT_EQ(high, out) << c.field;
  }
}

// Which print environment names the PDF file output, read as the print
// engine reads it: the last STREAM line holds, whatever the line ends and
// the blanks after the key.
TEST_F(RunTest, PdfFileOutputOfThePrintEnvironment) {
  const struct {
    const char* lines;
    bool pdf;
  } cases[] = {
      {"PRTNAME     Files\r\nSTREAM      2\r\nSTREAMFILE  C:\\out\\a.pdf\r\n", true},
      {"STREAM 2\n", true},
      {"STREAM      0\r\nSTREAM      2\r\n", true},
      {"STREAM      2\r\nSTREAM      0\r\n", false},
      {"STREAM      1\r\nSTREAMFILE  C:\\out\\a.ps\r\n", false},
      {"STREAM      3\r\n", false},
      // The word a destination attribute file of the PDF file output writes.
      {"STREAM  PDF\r\nSTREAMENV  \"C:\\tmp\\PDF.TMP\"\r\n", true},
      {"STREAM  pdf\r\n", true},
      {"STREAM  PDFX\r\n", false},
      {"PRTNAME     ZUN PDF\r\nSTREAMENV   256\r\n", false},
      {"", false},
  };
  for (const auto& c : cases) {
    write("print.env", c.lines);
    EXPECT_EQ(PvPdfFileOutput(path("print.env").c_str()), c.pdf) << c.lines;
  }
  EXPECT_FALSE(PvPdfFileOutput(path("none.env").c_str()));
  EXPECT_FALSE(PvPdfFileOutput(nullptr));
}

class UnicodeRun : public RunTest {
 protected:
  // The characters of each double-byte text run the print engine drew:
  // its output text (extended Unicode) holds each as a 4-byte unit, 0xFF,
  // a kind (0x21 both bytes, 0x22 the low byte alone, 0x23 the high byte
  // alone) and the character's bytes low first.
  std::vector<std::u16string> doubleByteTexts() const {
    std::vector<std::u16string> out;
    for (const RecordedRun& r : backend_.runs()) {
      if (r.textKind != 1) continue;
      std::u16string text;
      for (size_t i = 0; i + 3 < r.text.size(); i += 4) {
        if (BYTE(r.text[i]) != 0xFF) break;
        const BYTE kind = BYTE(r.text[i + 1]), low = BYTE(r.text[i + 2]), high = BYTE(r.text[i + 3]);
        text += kind == 0x22 ? char16_t(low) : kind == 0x23 ? char16_t(high << 8) : char16_t(low | high << 8);
      }
      while (!text.empty() && text.back() == u'\u3000') text.pop_back();
      if (!text.empty()) out.push_back(text);
    }
    return out;
  }
};

// The sample invoice from UTF-8 data: the form's title and column headings
// (constants of its page head) and each record's item name (N items) are
// drawn as their characters.
TEST_F(UnicodeRun, TheInvoicesDoubleByteItemsFromUtf8Data) {
  for (const char* f : {"invoice.pmd", "invoice.zun"})
    fs::copy_file(fs::path(ZUN_SAMPLE_REPORTS) / "invoice" / f, dir_ / f, fs::copy_options::overwrite_existing);
  write("invoice.dat", "C00001,消しゴム,29,2160,62640\nC00001,付箋,12,2176,26112\n");
  ASSERT_EQ(run({"-indatacode", "utf8", "-f", path("invoice.dat"), "invoice"}), 0)
      << ::testing::PrintToString(messages());
  EXPECT_EQ(doubleByteTexts(), (std::vector<std::u16string>{u"請求明細書", u"得意先", u"品名", u"数量", u"単価",
                                                            u"金額", u"消しゴム", u"付箋"}));
}

// The print session's record code belongs to the form library's whole
// process: a Shift-JIS run after a UTF-8 run of the same process (a print
// control runs one report after another) gives its records in Shift-JIS
// again: its texts reach the print engine as their Shift-JIS characters.
TEST_F(UnicodeRun, AShiftJisRunAfterAUtf8RunDrawsItsOwnCharacters) {
  for (const char* f : {"invoice.pmd", "invoice.zun"})
    fs::copy_file(fs::path(ZUN_SAMPLE_REPORTS) / "invoice" / f, dir_ / f, fs::copy_options::overwrite_existing);
  write("invoice.dat", "C00001,付箋,12,2176,26112\n");
  ASSERT_EQ(run({"-indatacode", "utf8", "-f", path("invoice.dat"), "invoice"}), 0)
      << ::testing::PrintToString(messages());
  EngineTest::SetUp();
  backend_.clear();
  write("invoice.dat", sjis("C00001,消しゴム,29,2160,62640\n"));
  ASSERT_EQ(run({"-indatacode", "sjis", "-f", path("invoice.dat"), "invoice"}), 0)
      << ::testing::PrintToString(messages());
  std::vector<std::string> texts;
  for (const RecordedRun& r : backend_.runs()) texts.push_back(r.text.substr(0, r.text.find_last_not_of(' ') + 1));
  for (const char* text : {"請求明細書", "得意先", "消しゴム"})
    EXPECT_EQ(std::count(texts.begin(), texts.end(), sjis(text)), 1) << text;
}

// A multi-form job of UTF-8 data (the sample list, then the sample
// invoice, their names in double quotes): one session, the list's titles
// and names, then the invoice's, each drawn as its characters.
TEST_F(UnicodeRun, AMultiFormJobOfUtf8Data) {
  for (const char* report : {"list", "invoice"})
    for (const std::string suffix : {".pmd", ".zun"})
      fs::copy_file(fs::path(ZUN_SAMPLE_REPORTS) / report / (report + suffix), dir_ / (report + suffix),
                    fs::copy_options::overwrite_existing);
  write("job.dat",
        "\"list\",A0001,鉛筆,42,1991\n\"list\",A0002,ノート,20,858\n"
        "\"invoice\",C00001,付箋,12,2176,26112\n");
  ASSERT_EQ(run({"-grpdelimit", ",", "-indatacode", "utf8", "-f", path("job.dat"), "list"}), 0)
      << ::testing::PrintToString(messages());
  std::vector<std::u16string> texts;
  for (const std::u16string& t : doubleByteTexts())
    if (!t.empty() && t[0] != u'コ') texts.push_back(t);  // the list's column heading left out
  const std::vector<std::u16string> headings = {u"品名", u"数量", u"単価", u"金額"};
  std::vector<std::u16string> expected = {u"商品一覧表"};
  expected.insert(expected.end(), headings.begin(), headings.end());
  expected.insert(expected.end(), {u"鉛筆", u"ノート", u"請求明細書", u"得意先"});
  expected.insert(expected.end(), headings.begin(), headings.end());
  expected.push_back(u"付箋");
  EXPECT_EQ(texts, expected);
  EXPECT_EQ(backend_.count("open"), 1u);
}

// Shift-JIS data gives the print engine the record as it stands.
TEST_F(UnicodeRun, OnlyUnicodeRunsConvert) {
  ZunRunTbl run{};
  PvEnvTbl env{};
  run.pEnvTbl = &env;
  char record[4] = "ABC";
  env.cInCode = 0;
  EXPECT_EQ(PvOutputRecord(&run, record), record);
  env.cInCode = 4;  // EUC records are the session's code 2
  EXPECT_EQ(PvOutputRecord(&run, record), record);
}

}  // namespace
