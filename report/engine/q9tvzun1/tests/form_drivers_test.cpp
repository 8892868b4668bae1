// The page and column form driver through the real print engine on the
// recording back-end: which record lands on which page and line, the page
// end of a full body, a key that changes inside a page or goes on past it,
// the page range and a run without input.
#include <algorithm>
#include <map>

#include "run_fixture.h"

using zun1test::RunTest;
using zun1test::sjis;
namespace fs = std::filesystem;

namespace {

class Bill : public RunTest {
 protected:
  // The column form: KEY on the head line and three body lines of NAME.
  void useColumnForm(const std::string& items, const std::string& environment = "OUTPUT-PRT  1\n") {
    fs::copy_file(dir_ / "forms" / "eng_column.pmd", dir_ / "rep.pmd", fs::copy_options::overwrite_existing);
    writeReport(environment, items);
  }
  void writeRecords(const std::vector<std::pair<std::string, std::string>>& records) const {
    std::string csv;
    for (const auto& [key, name] : records) csv += key + "," + name + "\n";
    write("data.csv", csv);
  }
  // The written pages: each a list of the texts on it, top to bottom.
  std::vector<std::vector<std::string>> pages() const {
    std::vector<std::vector<std::string>> out;
    std::vector<RecordedRun> runs = backend_.runs();
    std::stable_sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) {
      return a.page != b.page ? a.page < b.page : a.baselineY < b.baselineY;
    });
    for (const auto& r : runs) {
      if (out.size() <= r.page) out.resize(r.page + 1);
      std::string text = r.text;
      text.erase(text.find_last_not_of(' ') + 1);
      if (!text.empty()) out[r.page].push_back(text);
    }
    return out;
  }
};

using Page = std::vector<std::string>;

// Records one a body line; a full body ends the page, and a body filled by
// the last record gives no empty page after it.
TEST_F(Bill, BodyLinesAndPageEnds) {
  const struct {
    int records;
    std::vector<Page> pages;
  } cases[] = {
      {1, {{"K", "N1"}}},
      {3, {{"K", "N1", "N2", "N3"}}},
      {4, {{"K", "N1", "N2", "N3"}, {"K", "N4"}}},
      {6, {{"K", "N1", "N2", "N3"}, {"K", "N4", "N5", "N6"}}},
  };
  for (const auto& c : cases) {
    EngineTest::SetUp();
    backend_.clear();
    useColumnForm("KEY\nNAME\n");
    std::vector<std::pair<std::string, std::string>> records;
    for (int i = 1; i <= c.records; ++i) records.push_back({"K", "N" + std::to_string(i)});
    writeRecords(records);
    ASSERT_EQ(run({"rep"}), 0) << c.records << ::testing::PrintToString(messages());
    EXPECT_EQ(pages(), c.pages) << c.records;
  }
}

// A key that changes on a later line writes the page so far; the record
// that changed it opens the next page. A key that goes on past a full body
// continues on the next page with warning 47 naming it.
TEST_F(Bill, ControlBreaks) {
  const struct {
    std::vector<std::pair<std::string, std::string>> records;
    std::vector<Page> pages;
    std::vector<int> warnings;
  } cases[] = {
      {{{"A", "N1"}, {"A", "N2"}, {"B", "N3"}, {"B", "N4"}}, {{"A", "N1", "N2"}, {"B", "N3", "N4"}}, {}},
      {{{"A", "N1"}, {"B", "N2"}}, {{"A", "N1"}, {"B", "N2"}}, {}},
      {{{"A", "N1"}, {"A", "N2"}, {"A", "N3"}, {"A", "N4"}}, {{"A", "N1", "N2", "N3"}, {"A", "N4"}}, {47}},
      {{{"A", "N1"}, {"A", "N2"}, {"A", "N3"}, {"B", "N4"}}, {{"A", "N1", "N2", "N3"}, {"B", "N4"}}, {}},
  };
  for (const auto& c : cases) {
    EngineTest::SetUp();
    backend_.clear();
    useColumnForm("KEY BREAK-1\nNAME\n", "OUTPUT-PRT  1\nWARNMSG  Y\n");
    writeRecords(c.records);
    // A printing run (mode 0) with warnings: a preview gives no warning 47.
    ASSERT_EQ(run({"-indatacode", "sjis", "rep"}, 0), 0) << ::testing::PrintToString(messages());
    EXPECT_EQ(pages(), c.pages);
    EXPECT_EQ(messages(zun1test::kWarningBits), c.warnings);
  }
}

// Pages before the first page of the range are laid out but not written;
// the run stops after the last page of the range.
TEST_F(Bill, PageRange) {
  const struct {
    std::vector<std::string> words;
    std::vector<Page> pages;
  } cases[] = {
      {{"-r", "2"}, {{"K", "N4", "N5", "N6"}, {"K", "N7"}}},
      {{"-r", "2", "-e", "2"}, {{"K", "N4", "N5", "N6"}}},
      {{"-e", "1"}, {{"K", "N1", "N2", "N3"}}},
  };
  for (const auto& c : cases) {
    EngineTest::SetUp();
    backend_.clear();
    useColumnForm("KEY\nNAME\n");
    std::vector<std::pair<std::string, std::string>> records;
    for (int i = 1; i <= 7; ++i) records.push_back({"K", "N" + std::to_string(i)});
    writeRecords(records);
    std::vector<std::string> words = c.words;
    words.push_back("rep");
    ASSERT_EQ(run(words), 0) << ::testing::PrintToString(messages());
    EXPECT_EQ(pages(), c.pages) << ::testing::PrintToString(c.words);
  }
}

// A run without a record ends with message 52 and writes nothing.
TEST_F(Bill, NoInput) {
  useColumnForm("KEY\nNAME\n");
  write("data.csv", "");
  EXPECT_EQ(run({"rep"}), -1);
  EXPECT_EQ(messages(), std::vector<int>{52});
  EXPECT_TRUE(pages().empty());
}

}  // namespace

namespace {

// The summary driver through the web print library, which keeps a line of
// every write: the page head, one detail a record with the customer total
// after each customer, a page end when the details reach the room kept
// for the footings, and the last footings at the end of the data.
class Summary : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    fs::copy_file(dir_ / "forms" / "eng_summary.pmd", dir_ / "rep.pmd", fs::copy_options::overwrite_existing);
    printOnWeb();
  }
  // The web print library for the run, and its record log.
  void printOnWeb() {
    useWeb(true);
    const auto module = GetModuleHandleA("J9MRWS00");
    logRecords_ = reinterpret_cast<void (*)(int)>(reinterpret_cast<void*>(GetProcAddress(module, "WebLogRecords")));
    log_ = reinterpret_cast<const char* (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "WebRecordLog")));
    ASSERT_TRUE(logRecords_ && log_);
  }
  // The partition writes (name and record text; numbers are zoned, their
  // last digit with the plus zone) and control records ("PAGE").
  std::vector<std::string> writes(const std::vector<std::pair<std::string, int>>& records,
                                  const std::string& foot = "CNTL-FOOT CUST CF\n") {
    writeReport(
        "OUTPUT-PRT  1\n",
        "CUST BREAK-1\nITEM\nAMT\nTOTAL SUM(AMT)\nPAGENO SPAGE\n[CONTROL]\nPAGE-HEAD\nDETAIL DE\nCOMPUTE TOTAL\n" +
            foot + "PAGE-FOOT\n");
    std::string csv;
    for (const auto& [cust, amount] : records) csv += cust + ",X," + std::to_string(amount) + "\n";
    write("data.csv", csv);
    logRecords_(26);
    EXPECT_EQ(run({"-indatacode", "sjis", "rep"}), 0) << ::testing::PrintToString(messages());
    std::vector<std::string> out;
    std::istringstream lines(log_());
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("PW ", 0) == 0) {
        const std::string name = line.substr(3, line.find(' ', 3) - 3);
        const std::string record = line.substr(line.find(' ', 3) + 10);
        out.push_back(name + " " +
                      (name == "DE"   ? record.substr(0, 15)
                       : name == "CF" ? record.substr(15, 7)
                       : name == "PH" ? record.substr(22, 4)
                                      : std::string()));
      } else if (line.rfind("CT ", 0) == 0) {
        out.push_back("PAGE");
      }
    }
    for (std::string& w : out) w.erase(w.find_last_not_of(' ') + 1);
    return out;
  }
  void (*logRecords_)(int) = nullptr;
  const char* (*log_)() = nullptr;
};

TEST_F(Summary, DetailsTotalsAndPageEnds) {
  EXPECT_EQ(writes({{"A", 10}, {"A", 5}, {"B", 7}}),
            (std::vector<std::string>{"PAGE", "PH 0001", "DE A   X     0001@", "DE A   X     0000E", "CF 000001E",
                                      "DE B   X     0000G", "CF 000000G", "PF"}));
}

}  // namespace

namespace {

// More details than the page holds: the page foot, a page control and the
// next page's head come before the detail that did not fit; the customer's
// total follows the last detail.
TEST_F(Summary, APageEndsWhenTheDetailsReachTheFootingRoom) {
  std::vector<std::pair<std::string, int>> records(15, {"A", 1});
  const std::vector<std::string> w = writes(records);
  const auto at = [&](const std::string& text) { return std::find(w.begin(), w.end(), text) - w.begin(); };
  ASSERT_EQ(std::count(w.begin(), w.end(), "PF"), 2) << ::testing::PrintToString(w);
  EXPECT_EQ(std::count_if(w.begin(), w.end(), [](const std::string& s) { return s.rfind("DE ", 0) == 0; }), 15);
  const auto second = at("PH 0002");
  ASSERT_LT(second, long(w.size()));
  EXPECT_EQ(w[size_t(second) - 1], "PAGE");
  EXPECT_EQ(w[size_t(second) - 2], "PF");
  EXPECT_EQ(w[w.size() - 2], "CF 000001E");
}

// A page and column run that began on its second page leaves nothing for
// the next run of the process: the summary's pages end with their page
// controls as in a run of its own.
TEST_F(Summary, ARunAfterAPageRangeRunEndsItsPagesAlike) {
  const std::vector<std::pair<std::string, int>> records(15, {"A", 1});
  const std::vector<std::string> alone = writes(records);
  EngineTest::SetUp();
  useWeb(false);  // the web print library takes the page range itself
  fs::copy_file(dir_ / "forms" / "eng_column.pmd", dir_ / "col.pmd", fs::copy_options::overwrite_existing);
  writeReport("OUTPUT-PRT  1\n", "KEY\nNAME\n", "col");
  write("data.csv", "K,N1\nK,N2\nK,N3\nK,N4\n");
  ASSERT_EQ(run({"-r", "2", "col"}), 0) << ::testing::PrintToString(messages());
  EngineTest::SetUp();
  printOnWeb();
  EXPECT_EQ(writes(records), alone);
}

// The same form with a detail partition of variable height, on pages that
// the web print library fills after three partitions: a detail's trial
// that does not fit moves it to the next page, and one that fits is only
// measured. Every customer's total counts each record once.
class VariableDetail : public Summary {
 protected:
  void SetUp() override {
    Summary::SetUp();
    const std::string make = "/usr/bin/python3 " ZUN_FORM_GENERATOR " --described " ZUN_TEST_SOURCES
                             "/variable_detail.json " +
                             path("rep.pmd") + " > /dev/null";
    fs::remove(dir_ / "rep.pmd");
    ASSERT_EQ(std::system(make.c_str()), 0);
    fitRoom_ = reinterpret_cast<void (*)(int)>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("J9MRWS00"), "WebFitRoom")));
    ASSERT_TRUE(fitRoom_);
    fitRoom_(3);
  }
  void TearDown() override {
    if (fitRoom_) fitRoom_(0);
    Summary::TearDown();
  }
  // A total as the record holds it: zoned digits, the last with the plus zone.
  static std::string zoned(int value, int length) {
    std::string digits = std::to_string(value);
    digits.insert(0, size_t(length) - digits.size(), '0');
    digits.back() = char(0x40 + (digits.back() - '0'));
    return digits;
  }
  void (*fitRoom_)(int) = nullptr;
};

TEST_F(VariableDetail, EachRecordIsCountedOnceWhereItPrints) {
  const std::vector<std::pair<std::string, int>> records = {{"A", 10},  {"A", 5}, {"A", 7}, {"B", 1}, {"B", 20},
                                                            {"B", 300}, {"B", 4}, {"B", 9}, {"C", 2}, {"C", 66}};
  const std::vector<std::string> w = writes(records);
  std::vector<std::string> totals, expected;
  for (const std::string& line : w)
    if (line.rfind("CF ", 0) == 0) totals.push_back(line.substr(3));
  std::map<std::string, int> sums;
  for (const auto& [cust, amount] : records) sums[cust] += amount;
  for (const auto& [cust, sum] : sums) expected.push_back(zoned(sum, 7));
  EXPECT_EQ(totals, expected) << ::testing::PrintToString(w);
  EXPECT_EQ(std::count_if(w.begin(), w.end(), [](const std::string& s) { return s.rfind("DE ", 0) == 0; }),
            long(records.size()));
  // Three partitions a page: after its head a page takes two details (a
  // total takes no check), so the ten details need five pages at least.
  EXPECT_GE(std::count_if(w.begin(), w.end(), [](const std::string& s) { return s.rfind("PH ", 0) == 0; }), 5)
      << ::testing::PrintToString(w);
}

}  // namespace

namespace {

class SampleInvoice : public zun1test::EntryTest {};

// The shipped invoice through the engine's entry: the page-count run
// (mode 11) answers the pages that the printing run (mode 12) then makes
// in the default printer's PDF, as pdfinfo counts them.
TEST_F(SampleInvoice, APageCountRunGivesThePagesOfThePrintingRun) {
  const std::string dir = ZUN_SAMPLE_REPORTS "/invoice";
  auto words = [&] { return zun1test::Words({"-assetsdir", dir, "-indatacode", "sjis", "invoice"}); };
  zun1test::Words counted = words();
  const int pages = zunmain5020(counted.argc(), counted.argv(), 11, nullptr);
  ASSERT_GE(pages, 2) << ::testing::PrintToString(messages());
  zun1test::Words printed = words();
  ASSERT_EQ(zunmain5020(printed.argc(), printed.argv(), 12, nullptr), 0) << ::testing::PrintToString(messages());
  // The printer's output folder is the Windows temporary folder of the home.
  const std::vector<fs::path> pdfs = printedPdfs();
  ASSERT_EQ(pdfs.size(), 1u);
  const std::string info = "pdfinfo '" + pdfs[0].string() + "' | grep -q '^Pages: *" + std::to_string(pages) + "$'";
  EXPECT_EQ(std::system(info.c_str()), 0) << pages;
}

}  // namespace

namespace {

// The summary driver's refusals: a paragraph whose partition the form does
// not have (48), a script without a detail paragraph (89), a control foot
// whose key has no BREAK operator (62).
TEST_F(Summary, Refusals) {
  const struct {
    std::string control;
    std::string items;
    int message;
  } cases[] = {
      {"PAGE-HEAD\nDETAIL NOPART\n", "CUST\nITEM\nAMT\n", 48},
      {"PAGE-HEAD\nPAGE-FOOT\n", "CUST\nITEM\nAMT\n", 89},
      {"DETAIL DE\nCNTL-FOOT CUST CF\n", "CUST\nITEM\nAMT\n", 62},
  };
  for (const auto& c : cases) {
    EngineTest::SetUp();
    writeReport("OUTPUT-PRT  1\n", c.items + "[CONTROL]\n" + c.control);
    write("data.csv", "A,X,1\nB,Y,2\n");
    EXPECT_EQ(run({"-indatacode", "sjis", "rep"}), -1) << c.control;
    EXPECT_EQ(messages(), std::vector<int>{c.message}) << c.control;
  }
}

}  // namespace

namespace {

// A control foot of partition "$FF" starts a new page at every customer;
// at the end of the data it adds no empty page.
TEST_F(Summary, APageBreakFootAtTheEndOfTheDataAddsNoPage) {
  EXPECT_EQ(writes({{"A", 1}, {"A", 2}, {"B", 3}}, "CNTL-FOOT CUST $FF\n"),
            (std::vector<std::string>{"PAGE", "PH 0001", "DE A   X     0000A", "DE A   X     0000B", "PF", "PAGE",
                                      "PH 0002", "DE B   X     0000C", "PF"}));
}

}  // namespace
