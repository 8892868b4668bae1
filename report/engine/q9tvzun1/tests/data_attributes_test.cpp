// Report attributes taken from the first data record: the values that
// reach the print attribute file, the refusals, and the records the run
// still reads afterwards.
#include <regex>

#include "q9tvmp11/q9tvmp11.h"
#include "data_attributes.h"
#include "input_records.h"
#include "run_fixture.h"

using zun1test::RunTest;
using zun1test::sjis;

namespace {

class DataAttributes : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    SetEnvironmentVariableA("PVDELFILE", "N");
    writeReport("OUTPUT-PRT  1\n");
  }
  // The print attribute file's text (the one the print engine read).
  std::string attributeFile() const {
    for (const std::string& name : leftFiles())
      if (name.find(".TMP0") != std::string::npos) return fileText(temp_ / name);
    return "";
  }
  size_t pages() const { return backend_.count("control 2"); }
};

TEST_F(DataAttributes, TheFirstRecordGivesTheCopies) {
  write("data.csv", sjis("\n\n売上,+3,1,2\n仕入,5,6,7\n"));
  ASSERT_EQ(run({"-itemcopy", "ITEM02", "rep"}), 0) << ::testing::PrintToString(messages());
  const std::string text = attributeFile();
  EXPECT_TRUE(std::regex_search(text, std::regex("(^|\n)COPYG +3\r?\n"))) << text;
  EXPECT_EQ(pages(), 2u);  // the skipped lines left the input where it was: both records print
}

// Each option naming an item takes the first record's value of it into
// the print attribute file (a number with a blank and a sign before it;
// the side's word by its table); lines of only a line feed or a form feed
// before it are skipped, and every record still prints.
TEST_F(DataAttributes, EachOptionTakesTheFirstRecordsValue) {
  const struct {
    std::string option, item, data, line;
    size_t pages;  // the form feed's line is a record of the run's own
  } cases[] = {
      {"-itemcopy", "ITEM02", "売上,\" +3\",1,2\n", "COPYG +3", 2},
      // A bin given on a cut-sheet form feeds from the cut-sheet feeder
      // (without one the file says NO).
      {"-itemprintbin", "ITEM01", "H2,3,1,2\n", "SUPLY +CF", 2},
      {"-itemprintside", "ITEM01", "BOTH,3,1,2\n", "SIDE +Y", 2},
      {"-itemcopy", "ITEM02", "\f\n\n売上,4,1,2\n", "COPYG +4", 3},
  };
  for (const auto& c : cases) {
    EngineTest::SetUp();
    SetEnvironmentVariableA("PVDELFILE", "N");
    for (const std::string& name : leftFiles()) std::filesystem::remove(temp_ / name);
    backend_.clear();
    write("data.csv", sjis(c.data + "仕入,5,6,7\n"));
    ASSERT_EQ(run({c.option, c.item, "rep"}), 0) << c.option << ::testing::PrintToString(messages());
    const std::string text = attributeFile();
    EXPECT_TRUE(std::regex_search(text, std::regex("(^|\n)" + c.line + "\r?\n"))) << c.option << "\n" << text;
    EXPECT_EQ(pages(), c.pages) << c.option;
  }
}

TEST_F(DataAttributes, RefusalsNameTheItemAndTheOption) {
  const struct {
    std::vector<std::string> words;
    std::string data;
    int message;
  } cases[] = {
      {{"-itemcopy", "NOSUCH", "rep"}, "売上,3,1,2\n", 411},
      {{"-itemcopy", "ITEM02", "rep"}, "売上,1000,1,2\n", 413},  // copies are 1 to 999
      {{"-itemprintside", "ITEM01", "rep"}, "TWICE,3,1,2\n", 413},
  };
  for (const auto& c : cases) {
    EngineTest::SetUp();
    write("data.csv", sjis(c.data));
    EXPECT_EQ(run(c.words), -1) << c.words[1];
    EXPECT_EQ(messages(), std::vector<int>{c.message}) << c.words[1];
  }
}

// A member of a group (KAN1 of GRPA on the generated layout form) cannot
// give an attribute: 412.
TEST_F(DataAttributes, AGroupMemberIsRefused) {
  std::filesystem::copy_file(dir_ / "forms" / "eng_layout.pmd", dir_ / "rep.pmd",
                             std::filesystem::copy_options::overwrite_existing);
  writeReport("OUTPUT-PRT  1\n", "NUM1\nTXT1\nGRPA\nKAN1\nPOST\n");
  write("data.csv", "1,A,B,C,1234567\n");
  EXPECT_EQ(run({"-itemcopy", "KAN1", "rep"}), -1);
  EXPECT_EQ(messages(), std::vector<int>{412}) << ::testing::PrintToString(messages());
}

// An empty data file sets nothing: the run goes on to its own end.
TEST_F(DataAttributes, AnEmptyDataFileSetsNothing) {
  write("data.csv", "");
  EXPECT_EQ(run({"-itemcopy", "ITEM02", "rep"}), -1);
  EXPECT_EQ(messages(), std::vector<int>{52});
}

}  // namespace

namespace {

// A value longer than any fixed work area: the copy of the item's 20,000
// bytes is split into an area of its own size (ASan watches), then refused
// as copies.
class DataAttributeValues : public zun1test::EngineTest {
 protected:
  size_t messages413() const {
    size_t n = 0;
    for (const zun1test::Event& e : newEvents()) n += e.source == "ZunReport" && (e.id & 0xFFFF) == 1413;
    return n;
  }
};

TEST_F(DataAttributeValues, AnItemOfTwentyThousandBytes) {
  PvEnvTbl env{};
  char item[] = "BIG";
  env.pItemCopy = item;
  ASSERT_EQ(PrRAMakeRepAttr(&env), 0);
  env.cOutDest = 0x81;
  ASSERT_EQ(PrRAInit(&env), 0);
  const std::string path = zun1test::writeTempFile("big_record.csv", std::string(20000, '7') + ",X\n");
  MedItem big{};
  std::strcpy(big.caName, "BIG");
  big.cType = MED_TYPE_X;
  big.wLength = 20000;
  big.cAttrFlags = MED_ATTR_COMPUTED_OFFSET;
  MedItem* items[] = {&big, nullptr};
  UsrRec user{};
  std::strcpy(user.caName, "BIG");
  user.sLength = 20000;
  std::memset(pUsrTbl, 0, sizeof pUsrTbl);
  std::memset(pMedSortTbl, 0, sizeof pMedSortTbl);
  pUsrTbl[0] = &user;
  ZunRunTbl run{};
  run.pEnvTbl = &env;
  run.pMedTbl = items;
  run.cFieldType = FIELD_CSV;
  run.cDelimiter = ',';
  run.fpIn = Zun1Win32_fopen(path.c_str(), "r");
  ASSERT_NE(run.fpIn, nullptr);
  EXPECT_EQ(PvAttrParseDataAttributes(&run), -1);  // 20,000 digits are no copy count
  char line[64] = {};
  ASSERT_NE(Zun1Win32_fgets(line, sizeof line, run.fpIn), nullptr);  // the input is where it was
  EXPECT_EQ(std::string(line, 5), "77777");
  Zun1Win32_fclose(run.fpIn);
  pUsrTbl[0] = nullptr;
  std::memset(pMedSortTbl, 0, sizeof pMedSortTbl);
  PrRAFreeRepAttr(&env);
  EXPECT_EQ(messages413(), 1u);
}

}  // namespace
