// Page attributes of the reports of one multi-form job as the control
// records the form library receives (through the web print library's
// log), the blank pages before a report that must start on a fresh sheet,
// and the job pages turned back into report pages.
#include "page_attributes.h"

#include <algorithm>
#include <sstream>

#include "run_fixture.h"

using zun1test::RunTest;
using zun1test::sjis;
namespace fs = std::filesystem;

namespace {

class PageAttributes : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    useWeb(true);
    const auto module = GetModuleHandleA("J9MRWS00");
    logRecords_ = reinterpret_cast<void (*)(int)>(reinterpret_cast<void*>(GetProcAddress(module, "WebLogRecords")));
    log_ = reinterpret_cast<const char* (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "WebRecordLog")));
    ASSERT_TRUE(logRecords_ && log_);
  }
  // Two reports of one job: rep on the first records, rep2 on the rest,
  // with their own script lines; the control records of the job as
  // "verb qualifier" (PAGE for page ends).
  std::vector<std::string> controls(const std::string& first, const std::string& second,
                                    const std::vector<std::string>& words = {}, int firstRecords = 2) {
    writeReport("OUTPUT-PRT  1\n" + first);
    writeReport("OUTPUT-PRT  1\n" + second, kItems, "rep2");
    std::string job;
    for (int i = 0; i < firstRecords; ++i) job += "rep,売上," + std::to_string(i + 1) + ",3,4\n";
    write("job.csv", sjis(job + "rep2,返品,1,2,3\n"));
    logRecords_(0);
    std::vector<std::string> all = {"-grpdelimit", ",", "-f", path("job.csv"), "-indatacode", "sjis"};
    all.insert(all.end(), words.begin(), words.end());
    all.push_back("rep");
    EXPECT_EQ(run(all, 12), 0) << ::testing::PrintToString(messages());
    std::vector<std::string> out;
    std::istringstream lines(log_());
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("CT ", 0) != 0) continue;
      const size_t verb = line.find(' ', 3) + 1;
      std::string text;
      for (size_t i = 0; i < 4; ++i) text += char(std::stoi(line.substr(verb + 2 * i, 2), nullptr, 16));
      out.push_back(text + " " + line.substr(verb + 9, 2));
    }
    return out;
  }
  void (*logRecords_)(int) = nullptr;
  const char* (*log_)() = nullptr;
};

// The second report's paper, copies and side from its own script (the
// first report's come with its print environment).
TEST_F(PageAttributes, EachReportSendsItsOwnAttributes) {
  const std::vector<std::string> c =
      controls("FORMSIZE  A4\n", "FORMSIZE  B5\n[PRINTER]\nSUPLY  H2\nCOPYG  3\nSIDE  Y\n",
               {"-itemcopy", "!REPORT", "-itemprintside", "!REPORT"});
  std::vector<std::string> attributes;
  for (const std::string& control : c)
    if (control.rfind("COVL", 0) != 0) attributes.push_back(control);
  EXPECT_EQ(attributes, (std::vector<std::string>{"PAPR B5", "COPY   ", "BOTH F "})) << ::testing::PrintToString(c);
  EXPECT_EQ(zun1test::logLinesWith(sjis("ps_control_printer開始(印刷面)")).size(), 1u);
}

TEST_F(PageAttributes, AnAttributeLeftAsItWasIsNotSentAgain) {
  const std::vector<std::string> c = controls("FORMSIZE  B5\n", "FORMSIZE  B5\n");
  EXPECT_EQ(std::count_if(c.begin(), c.end(), [](const std::string& s) { return s.rfind("PAPR", 0) == 0; }), 0)
      << ::testing::PrintToString(c);
}

// Four pages a sheet: the first report's pages leave the rest of their
// last sheet, which becomes blank pages (the overlay switched off, then
// a page end each) before a report that asks for a fresh sheet; 5 pages
// give 3 blank pages, 6 give 2 and 4 none.
TEST_F(PageAttributes, BlankPagesFillTheLastSheetOfFourPages) {
  const struct {
    int pages;
    size_t blanks;
  } cases[] = {{5, 3}, {6, 2}, {4, 0}};
  for (const auto& k : cases) {
    EngineTest::SetUp();
    const std::vector<std::string> c =
        controls("[PRINTER]\nCMPCTTYPE  4H\n", "[PRINTER]\nCMPCTTYPE  4H\n[PRPRINT FLAG]\nPCHANGEFLAG=1\n",
                 {"-itemprintside", "!REPORT"}, k.pages);
    // The first report's overlay, then the blank pages' overlay.
    const auto overlay =
        std::find_if(c.begin() + 1, c.end(), [](const std::string& s) { return s.rfind("COVL", 0) == 0; });
    ASSERT_NE(overlay, c.end()) << k.pages << ::testing::PrintToString(c);
    size_t blanks = 0;
    for (auto it = overlay + 1; it != c.end() && it->rfind("PAGE", 0) == 0; ++it) ++blanks;
    EXPECT_EQ(blanks, k.blanks) << k.pages << ::testing::PrintToString(c);
  }
}

// Values outside the tables send nothing (no session is needed to refuse).
TEST(PageAttributeValues, OutsideTheirTables) {
  ZunRunTbl run{};
  WORD rc = 0;
  EXPECT_EQ(PvMFChangeAttrFormSize(&run, "A7", nullptr, &rc), -1);
  EXPECT_EQ(PvMFChangeAttrPrintBin(&run, "H9", nullptr, &rc), -1);
  EXPECT_EQ(PvMFChangeAttrCopyG(&run, "0", &rc), -1);
  EXPECT_EQ(PvMFChangeAttrCopyG(&run, "1000", &rc), -1);
  EXPECT_EQ(PvMFChangeAttrPrintSide(&run, "B", &rc), -1);
  EXPECT_EQ(PvMFChangeAttrFormSize(&run, nullptr, nullptr, &rc), 0);  // no paper: nothing to change
}

class WhitePages : public ::testing::Test {};

TEST_F(WhitePages, JobPagesBackToReportPages) {
  PvEnvTbl env{};
  ASSERT_EQ(PvMFAddWhitePageInfo(&env, 3, 1), 0);
  const struct {
    int job, report;
  } cases[] = {{1, 1}, {3, 3}, {4, 3}, {5, 4}, {9, 8}};
  for (const auto& c : cases) EXPECT_EQ(PvMFConvertPMToOAPages(&env, c.job), c.report) << c.job;
  // Pairs beyond the first block of 16 grow the list.
  for (int i = 1; i < 20; ++i) ASSERT_EQ(PvMFAddWhitePageInfo(&env, 3 + 2 * i, 1), 0);
  EXPECT_EQ(env.iWhitePages, 20);
  EXPECT_EQ(env.iWhitePageCapacity, 32);
  EXPECT_EQ(PvMFConvertPMToOAPages(&env, 6), 5);  // after (3, 1) and (5, 1): report page 5
  Pvfrfree(env.pWhitePages);
}

TEST_F(WhitePages, PrintSideAndSideChangeWords) {
  PrRepAttr set[2] = {};
  set[0].iId = PRRA_PRINT_SIDE;
  set[1].iId = PRRA_SIDE_CHANGE;
  char yes[] = "Y", one[] = "1", bad[] = "Q";
  DWORD sides = 1, change = 0;
  EXPECT_EQ(PvMFGetPageAttr(set, 2, &sides, &change), 0);  // nothing given: as they were
  EXPECT_EQ(sides, 1u);
  set[0].pCurValue = yes;
  set[1].pCurValue = one;
  EXPECT_EQ(PvMFGetPageAttr(set, 2, &sides, &change), 0);
  EXPECT_EQ(sides, 2u);
  EXPECT_EQ(change, 1u);
  set[1].pCurValue = bad;
  EXPECT_EQ(PvMFGetPageAttr(set, 2, &sides, &change), -1);
}

}  // namespace
