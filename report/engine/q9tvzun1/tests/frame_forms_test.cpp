// The frame driver through the web print library, which logs every
// partition write and control record: a vertical frame of two areas of
// four lines with its details, the customer's total, the frame's
// end-of-frame footing and heading around the move to the next area
// (control BLCK) and the page end (PAGE), and the script checks of the
// frame table.
#include <algorithm>

#include "run_fixture.h"

namespace {

namespace fs = std::filesystem;

class FrameForm : public zun1test::RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    const std::string make = "/usr/bin/python3 " ZUN_FORM_GENERATOR " --described " ZUN_TEST_SOURCES
                             "/frame_form.json " + path("rep.pmd") + " > /dev/null";
    fs::remove(dir_ / "rep.pmd");
    ASSERT_EQ(std::system(make.c_str()), 0);
    useWeb(true);
    const auto module = GetModuleHandleA("J9MRWS00");
    logRecords_ = reinterpret_cast<void (*)(int)>(reinterpret_cast<void*>(GetProcAddress(module, "WebLogRecords")));
    log_ = reinterpret_cast<const char* (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "WebRecordLog")));
    ASSERT_TRUE(logRecords_ && log_);
  }
  // The run's writes: a partition as its name with the detail's customer
  // and amount or the total, a control record as its verb.
  std::vector<std::string> writes(const std::string& control, const std::string& csv, int expected = 0) {
    writeReport("OUTPUT-PRT  1\n", "CUST BREAK-1\nITEM\nAMT\nTOTAL SUM(AMT)\nPAGENO SPAGE\n[CONTROL]\n" + control);
    write("data.csv", csv);
    logRecords_(26);
    EXPECT_EQ(run({"-indatacode", "sjis", "rep"}), expected) << ::testing::PrintToString(messages());
    std::vector<std::string> out;
    std::istringstream lines(log_());
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("PW ", 0) == 0) {
        const std::string name = line.substr(3, line.find(' ', 3) - 3);
        const std::string record = line.substr(line.find(' ', 3) + 10);
        std::string shown = name == "DE" ? name + " " + record.substr(0, 4) + record.substr(10, 5)
                            : name == "CF" ? name + " " + record.substr(15, 7)
                                           : name;
        shown.erase(shown.find_last_not_of(' ') + 1);
        out.push_back(shown);
      } else if (line.rfind("CT ", 0) == 0) {
        out.push_back(line.find("424C434B") != std::string::npos ? "BLCK" : "PAGE");
      }
    }
    return out;
  }
  void (*logRecords_)(int) = nullptr;
  const char* (*log_)() = nullptr;
};

const std::string kFrame = "HEAD\nFRAME FRA\nDETAIL DE\nCOMPUTE TOTAL\nCNTL-FOOT CUST CF\n";
const std::string kEnd = "BODY\nFOOT\n";

// The second area takes what the first cannot; the frame's end-of-frame
// footing closes the first area and its heading opens the second, where
// the record that did not fit goes on. The customer's total that does not
// fit the last area goes to the next page with the customer's values.
TEST_F(FrameForm, AreasPagesAndTheEndOfFrameParagraphs) {
  EXPECT_EQ(writes(kFrame + "CNTL-FOOT $EOF EF\nCNTL-HEAD $EOF EH\n" + kEnd, "A,X,10\nA,X,5\nA,X,7\nB,X,1\n"),
            (std::vector<std::string>{"PAGE", "HEAD", "DE A   0001@", "DE A   0000E", "EF", "BLCK", "EH",
                                      "DE A   0000G", "BODY", "FOOT", "PAGE", "HEAD", "CF 000002B", "DE B   0000A",
                                      "EF", "BLCK", "EH", "CF 000000A", "BODY", "FOOT"}));
}

// A detail that does not fit the last area: the frame's end-of-page
// footing ends the page, and the next page starts with its end-of-page
// heading and the detail that did not fit.
TEST_F(FrameForm, TheEndOfPageParagraphsAroundAPageEnd) {
  std::string csv;
  for (int i = 0; i < 7; ++i) csv += "A,X,1\n";
  const std::string de = "DE A   0000A";
  EXPECT_EQ(writes(kFrame + "CNTL-FOOT $EOP EF\nCNTL-HEAD $EOP EH\n" + kEnd, csv),
            (std::vector<std::string>{"PAGE", "HEAD", de, de, "BLCK", de, de, "EF", "BODY", "FOOT",
                                      "PAGE", "HEAD", "EH", de, "BLCK", de, de, "EF", "BODY", "FOOT",
                                      "PAGE", "HEAD", "EH", "CF 000000G", "BODY", "FOOT"}));
}

// A "$FF" footing ends the page at every customer; at the end of the data
// it adds no page. The page count run answers the pages of the printing.
TEST_F(FrameForm, APageEndFootingAndThePageCount) {
  const std::string control = "HEAD\nFRAME FRA\nDETAIL DE\nCNTL-FOOT CUST $FF\n" + kEnd;
  const std::string csv = "A,X,1\nA,X,2\nB,X,3\n";
  EXPECT_EQ(writes(control, csv),
            (std::vector<std::string>{"PAGE", "HEAD", "DE A   0000A", "DE A   0000B", "BODY", "FOOT", "PAGE",
                                      "HEAD", "DE B   0000C", "BODY", "FOOT"}));
  EXPECT_EQ(run({"-indatacode", "sjis", "rep"}, 11), 2) << ::testing::PrintToString(messages());
}

// A footing named $EOD prints once, at the end of the data.
TEST_F(FrameForm, AnEndOfDataFootingOnlyAtTheEnd) {
  EXPECT_EQ(writes("HEAD\nFRAME FRA\nDETAIL DE\nCOMPUTE TOTAL\nCNTL-FOOT $EOD CF\n" + kEnd, "A,X,10\nB,X,7\n"),
            (std::vector<std::string>{"PAGE", "HEAD", "DE A   0001@", "DE B   0000G", "CF 000001G", "BODY", "FOOT"}));
}

// A fixed "CF" partition at the top of each area leaves no room for a
// detail: the first attempt moves to the next area, the second stops the
// run with 516.
TEST_F(FrameForm, APartitionThatFitsNoAreaStopsTheRun) {
  const std::string fix = "import json,sys; d=json.load(open(sys.argv[1])); d['engine']['groups'][2]['bytes'][1]=0;"
                          " json.dump(d, open(sys.argv[2], 'w'))";
  const std::string make = "/usr/bin/python3 -c \"" + fix + "\" " ZUN_TEST_SOURCES "/frame_form.json " +
                           path("fixed.json") + " && /usr/bin/python3 " ZUN_FORM_GENERATOR " --described " +
                           path("fixed.json") + " " + path("rep.pmd") + " > /dev/null";
  fs::remove(dir_ / "rep.pmd");
  ASSERT_EQ(std::system(make.c_str()), 0);
  const std::vector<std::string> w = writes(kFrame + kEnd, "A,X,1\n", -1);
  ASSERT_GE(w.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(w.begin(), w.begin() + 3), (std::vector<std::string>{"PAGE", "HEAD", "BLCK"}));
  EXPECT_EQ(messages(), std::vector<int>{516});
}

// The frame table's checks of the script's paragraphs.
TEST_F(FrameForm, ScriptShapes) {
  const struct {
    std::string control;
    int message;
  } cases[] = {
      {"DETAIL DE\nFRAME FRA\nDETAIL DE\nBODY\n", 508},
      {"HEAD\nFRAME FRA\nDETAIL DE\nFOOT\nBODY\n", 510},
      {"FRAME FRA\nDETAIL DE\nBODY\nFOOT\nHEAD\n", 510},
      {"FRAME FRA\nCNTL-FOOT CUST CF\nBODY\n", 506},
      {"FRAME FRA\nDETAIL DE\n", 509},
      {"FRAME NOPART\nDETAIL DE\nBODY\n", 507},
  };
  for (const auto& c : cases) {
    EngineTest::SetUp();
    writes(c.control, "A,X,1\n", -1);
    EXPECT_EQ(messages(), std::vector<int>{c.message}) << c.control;
  }
}

}  // namespace
