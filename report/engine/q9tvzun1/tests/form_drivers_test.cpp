// The page and column form driver through the real print engine on the
// recording back-end: which record lands on which page and line, the page
// end of a full body, a key that changes inside a page or goes on past it,
// the page range and a run without input.
#include <algorithm>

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
