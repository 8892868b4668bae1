// The division library: division settings of each kind from sample
// scripts, the automatic titles by ATTL-MODE within their limits, the
// number limit, and the title in the print and job attribute files.
#include "q9tvdiv1/division.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "q9tvscr1/script.h"

namespace {

namespace fs = std::filesystem;

// Runs the division library against small scripts and attribute files written for the purpose. The
// fixture gives each test an empty folder of its own and frees the library's kept strings
// afterwards, so neither files nor settings pass from one test to the next. The settings tests
// write a script and read it through PrGetDivisionInfo, the title tests need no files, and the
// last test reads its files back through the script library.
class Division : public testing::Test {
 protected:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // The test's name becomes the folder name, and remove_all clears what an earlier run left
    // there.
    dir_ = fs::path(ZUN_TEST_OUT_DIR) / "q9tvdiv1" / info->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { PrFreeDivAttrInfo(); }
  std::string write(const std::string& name, const std::string& text) const {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is returned. A file of the same name is overwritten.
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }
  fs::path dir_;
};

// In the order of the division kinds, so kind k has its prefix at index k - 1.
constexpr const char* kPrefixes[] = {"PRT", "QK", "FAX", "NOTES", "RQ", "EMAIL", "FILE", "APL"};

// Guards the mapping from kind to key: an index that is off by one would read the neighbour's keys
// and fail one of the two calls.
TEST_F(Division, EachKindReadsItsOwnKeys) {
  for (int kind = DIV_KIND_FIRST; kind <= DIV_KIND_LAST; ++kind) {
    const std::string k = kPrefixes[kind - 1];
    // The kind's own keys on, the kind before it with other values.
    const std::string other = kind > 1 ? kPrefixes[kind - 2] : "APL";
    const std::string script =
        write(k + ".zun", "[ENVIRONMENT]\nMEDNAME  A\n[DIV FLAG]\n" + k + "-ITEM-FLAG=1\n" + k + "-PAGE-FLAG=1\n" +
                              other + "-ITEM-FLAG=0\n[DIVITEM]\n" + k + "-ITEM=CUSTNO\n[DIVPAGE]\n" + k + "-PAGE=25\n");
    BOOL item = FALSE, page = FALSE;
    const char* value1 = nullptr;
    const char* value2 = nullptr;
    // Starts at -1 so that the later check for 0 proves the call stored it.
    int detail = -1;
    ASSERT_NE(PrGetDivisionInfo(kind, script.c_str(), &item, &page, &value1, &value2, &detail), 0) << k;
    EXPECT_TRUE(item) << k;
    EXPECT_TRUE(page) << k;
    ASSERT_NE(value1, nullptr);
    ASSERT_NE(value2, nullptr);
    // The strings must be compared before the next call, which replaces what the pointers refer
    // to.
    EXPECT_STREQ(value1, "CUSTNO");
    EXPECT_STREQ(value2, "25");
    EXPECT_EQ(detail, 0);
    const int otherKind = kind > 1 ? kind - 1 : DIV_KIND_LAST;
    // The other kind has its item flag at 0 and no page flag at all, so both ways of being off are
    // covered. The call still succeeds, since having no division is not an error.
    ASSERT_NE(PrGetDivisionInfo(otherKind, script.c_str(), &item, &page, &value1, &value2, &detail), 0);
    EXPECT_FALSE(item) << other;
    EXPECT_FALSE(page) << other;
  }
}

// A switch is on only with flag 1 and a usable value. The page rows try both sides of the upper
// limit, 9999 and 10000, then 0 and a number with a letter behind it.
TEST_F(Division, TheSwitchesNeedTheirValues) {
  const struct {
    std::string sections;
    BOOL item, page;
  } cases[] = {
      {"", FALSE, FALSE},
      {"[DIV FLAG]\nPRT-ITEM-FLAG=1\n", FALSE, FALSE},
      {"[DIV FLAG]\nPRT-ITEM-FLAG=1\n[DIVITEM]\nPRT-ITEM=K\n", TRUE, FALSE},
      {"[DIV FLAG]\nPRT-ITEM-FLAG=0\n[DIVITEM]\nPRT-ITEM=K\n", FALSE, FALSE},
      {"[DIV FLAG]\nPRT-PAGE-FLAG=1\n[DIVPAGE]\nPRT-PAGE=9999\n", FALSE, TRUE},
      {"[DIV FLAG]\nPRT-PAGE-FLAG=1\n[DIVPAGE]\nPRT-PAGE=10000\n", FALSE, FALSE},
      {"[DIV FLAG]\nPRT-PAGE-FLAG=1\n[DIVPAGE]\nPRT-PAGE=0\n", FALSE, FALSE},
      {"[DIV FLAG]\nPRT-PAGE-FLAG=1\n[DIVPAGE]\nPRT-PAGE=2x\n", FALSE, FALSE},
  };
  for (const auto& c : cases) {
    const std::string script = write("rep.zun", "[ENVIRONMENT]\nMEDNAME  A\n" + c.sections);
    // 2 is neither TRUE nor FALSE, so a switch that the library failed to set would show up.
    BOOL item = 2, page = 2;
    const char* value1 = nullptr;
    const char* value2 = nullptr;
    int detail = -1;
    ASSERT_NE(PrGetDivisionInfo(1, script.c_str(), &item, &page, &value1, &value2, &detail), 0) << c.sections;
    EXPECT_EQ(item, c.item) << c.sections;
    EXPECT_EQ(page, c.page) << c.sections;
  }
  BOOL item, page;
  const char *value1, *value2;
  int detail = 0;
  EXPECT_EQ(PrGetDivisionInfo(1, (dir_ / "missing.zun").c_str(), &item, &page, &value1, &value2, &detail), 0);
  EXPECT_EQ(detail, DIV_ERROR_SCRIPT);
  // The file is missing here as well, so getting the argument error shows that the kind is checked
  // before the script is opened.
  EXPECT_EQ(PrGetDivisionInfo(9, (dir_ / "missing.zun").c_str(), &item, &page, &value1, &value2, &detail), 0);
  EXPECT_EQ(detail, DIV_ERROR_ARGUMENT);
}

// The fourth row reaches all three part limits: Sales is cut to Sal, C0042 to C0, and the number
// gets two digits. It also shows that the mode, not the page flag, decides whether the number
// appears. In the last row the item flag is off, so C0042 is ignored and only its underscore
// remains.
TEST_F(Division, TitlesByModeWithinTheirLimits) {
  const struct {
    DWORD mode, maxTitle, maxKey, digits;
    DWORD flags;
    const char* expected;
  } cases[] = {
      {1, 30, 29, 3, DIV_TITLE_PAGE_ON, "Sales_001"},
      {2, 30, 29, 3, DIV_TITLE_ITEM_ON, "Sales_C0042"},
      {3, 30, 29, 3, DIV_TITLE_ITEM_ON | DIV_TITLE_PAGE_ON, "Sales_C0042_001"},
      {3, 3, 2, 2, DIV_TITLE_ITEM_ON, "Sal_C0_01"},
      {2, 30, 29, 3, DIV_TITLE_PAGE_ON, "Sales_"},
  };
  for (const auto& c : cases) {
    // 64 is the limit of the whole title, large enough not to cut any row. The last two values
    // belong to fields that PrGetAutoTitle does not read.
    const DivTitleLimits limits{64, c.mode, c.maxTitle, c.maxKey, c.digits, 60, 3};
    DWORD number = 0;
    char key[DIV_TITLE_SIZE] = {}, title[DIV_TITLE_SIZE] = {};
    ASSERT_EQ(PrGetAutoTitle(1, c.flags, "Sales", "C0042", &number, key, title, &limits), 0) << c.expected;
    EXPECT_STREQ(title, c.expected);
    EXPECT_EQ(number, 1u);
  }
  // A Shift-JIS title is cut before a character that would not fit.
  const DivTitleLimits limits{64, 1, 3, 29, 1, 60, 3};
  DWORD number = 0;
  char key[DIV_TITLE_SIZE] = {}, title[DIV_TITLE_SIZE] = {};
  ASSERT_EQ(PrGetAutoTitle(1, DIV_TITLE_PAGE_ON, "\x94\x84\x8F\xE3", "", &number, key, title, &limits), 0);
  // The title is two characters of two bytes each. Three bytes hold just the first, and one digit
  // gives _1.
  EXPECT_STREQ(title, "\x94\x84_1");
}

TEST_F(Division, TheNumberLimitAndBadArguments) {
  // Two digits make the ceiling 100: from 98 the next number 99 still fits, while 100 is refused
  // and leaves the number at 99.
  const DivTitleLimits limits{64, 1, 30, 29, 2, 60, 3};
  DWORD number = 98;
  char key[DIV_TITLE_SIZE] = {}, title[DIV_TITLE_SIZE] = {};
  ASSERT_EQ(PrGetAutoTitle(1, DIV_TITLE_PAGE_ON, "T", "", &number, key, title, &limits), 0);
  EXPECT_STREQ(title, "T_99");
  EXPECT_EQ(PrGetAutoTitle(1, DIV_TITLE_PAGE_ON, "T", "", &number, key, title, &limits), -3);
  EXPECT_EQ(number, 99u);
  EXPECT_EQ(PrGetAutoTitle(1, DIV_TITLE_PAGE_ON, nullptr, "", &number, key, title, &limits), -2);
  EXPECT_EQ(PrGetAutoTitle(0, DIV_TITLE_PAGE_ON, "T", "", &number, key, title, &limits), -2);
  // Flags without the item or the page bit count as a bad argument.
  EXPECT_EQ(PrGetAutoTitle(1, 0, "T", "", &number, key, title, &limits), -2);
}

// Covers both files together, the print file alone, missing arguments and a path that cannot be
// written.
TEST_F(Division, TheTitleGoesIntoTheAttributeFiles) {
  // The print attribute file has the printer-only form of a print
  // environment: keys without a section heading.
  std::string print = write("print.atr", "PRTID       \"rep\"\nMEDCNT      1\n");
  std::string job = write("job.atr", "[JOB]\ntitle=\"rep\"\n");
  // The entries point into the two strings, which must therefore outlive the calls. The remaining
  // entries are null, and the library looks at the first two only.
  char* paths[6] = {print.data(), job.data()};
  ASSERT_EQ(PrSetDivAttrFile(1, 0x101, "rep_001", nullptr, nullptr, "2", paths), 0);
  struct Read {
    const char* path;
    DWORD flags;
    int section;
    const char* key;
  };
  for (const Read& r : {Read{print.c_str(), PRSCRIPT_OPEN_TOLERANT | PRSCRIPT_MODE_PRINTER_ONLY, 1, "PRTID"},
                        Read{job.c_str(), PRSCRIPT_OPEN_TOLERANT, 9, "title"}}) {
    PrScriptHandle script = PrScriptOpen(r.path, r.flags);
    ASSERT_NE(script, PRSCRIPT_NO_HANDLE);
    char value[64] = {};
    EXPECT_GT(PrScriptGetKeyValue(script, r.section, 0, r.key, value, sizeof value, 10), 0) << r.key;
    // The title was set with PRSCRIPT_SET_QUOTE and this direct read does not strip the quotes, so
    // they are part of the expected value.
    EXPECT_STREQ(value, "\"rep_001\"") << r.key;
    PrScriptClose(script, 0x1000000);
  }
  std::ifstream printFile(print);
  const std::string printText((std::istreambuf_iterator<char>(printFile)), std::istreambuf_iterator<char>());
  EXPECT_EQ(printText.find('['), std::string::npos) << printText;  // no section heading was added
  // The null second entry means no job file, which counts as success.
  char* printOnly[6] = {print.data()};
  EXPECT_EQ(PrSetDivAttrFile(1, 0x100, "rep_002", nullptr, nullptr, nullptr, printOnly), 0);
  char* none[6] = {};
  EXPECT_EQ(PrSetDivAttrFile(1, 0x100, "x", nullptr, nullptr, nullptr, none), -2);
  EXPECT_EQ(PrSetDivAttrFile(1, 0x100, nullptr, nullptr, nullptr, nullptr, printOnly), -2);
  // The folder no is never created, so the print file cannot be written and the result is -1
  // rather than the -2 of bad arguments.
  std::string missing = (dir_ / "no" / "print.atr").string();
  char* broken[6] = {missing.data()};
  EXPECT_EQ(PrSetDivAttrFile(1, 0x100, "x", nullptr, nullptr, nullptr, broken), -1);
}

}  // namespace
