// The engine entry as one table of runs, the result block copied in and
// back, DOLMDLG held, and the command-line log.
#include "run_fixture.h"

using zun1test::kErrorBits;
using zun1test::kWarningBits;
using zun1test::RunTest;
using zun1test::sjis;
using zun1test::Words;

namespace {

class Entry : public RunTest {
 protected:
  int run(std::vector<std::string> words, int mode, ZunMainResult* result = nullptr) {
    words.insert(words.begin(), {"-assetsdir", dir_.string()});
    Words w(std::move(words));
    return zunmain5020(w.argc(), w.argv(), mode, result);
  }
};

TEST_F(Entry, RunsAndTheirMessages) {
  writeScript("OUTPUT-PRT  1\nOUTPUT-FAX  0\n");
  writeScript("OUTPUT-PRT  0\nOUTPUT-QK   1\nOUTPUT-FAX  1\n", "noprint");
  writeScript("OUTPUT-PRT  1\nOUTPUT-FAX  1\n", "prtfax");
  const struct {
    std::vector<std::string> words;
    int mode;
    int result;
    std::vector<int> errors;
  } cases[] = {
      {{"rep"}, 12, 0, {}},
      {{"rep"}, 10, 0, {}},
      {{"rep"}, 11, 2, {}},  // the page count: a page a record
      {{"rep"}, 0, 0, {}},
      {{"noprint"}, 0, -1, {204}},
      {{"noprint"}, 22, -1, {204}},
      {{"-atmethod", "fax", "rep"}, 0, -1, {244}},
      {{"-atmethod", "print,f", "prtfax"}, 0, 0, {}},
      {{"-atmethod", "print,fi", "prtfax"}, 0, -1, {244}},
      {{"-atdirect", "print,fax", "rep"}, 0, 0, {}},
      {{"-atdirect", "fax", "prtfax"}, 0, -1, {204}},  // only the print destination runs
      {{"-atdirect", "print,file", "rep"}, 0, 0, {}},
      {{"missing"}, 20, -1, {13}},
      {{"-c", "1"}, 20, -1, {1}},
      {{"-in2", "x", "rep"}, 11, -2, {1}},
      {{"-in2", "x", "rep"}, 12, -1, {1}},
      {{"-grpdelimit", "TAB", "rep"}, 20, -1, {355}},  // no data file given
      {{"-itemprintbin", "!report", "-itemprintbinname", "T1", "rep"}, 20, -1, {408}},
      {{"-itemprintbin", "H1", "-itemprintbinname", "!REPORT", "rep"}, 20, -1, {407}},
      {{"-itemprintbin", "!REPORT", "rep"}, 20, 0, {}},
      {{"-indatacode", "ucs2le", "rep"}, 20, 0, {}},
  };
  for (const auto& c : cases) {
    EngineTest::SetUp();
    std::string label = std::to_string(c.mode);
    for (const std::string& w : c.words) label += " " + w;
    EXPECT_EQ(run(c.words, c.mode), c.result) << label;
    // Messages of modes 10 to 12 go to message boxes; the others to events.
    if (c.mode < 10 || c.mode > 12) {
      EXPECT_EQ(messages(), c.errors) << label;
    }
    EXPECT_EQ(gpPvEnvTbl, nullptr);
  }
}

TEST_F(Entry, NoWordsAndTheFormStorageFolder) {
  char name[] = "Zun2prt";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(zunmain5020(1, argv, 20, nullptr), -1);
  EXPECT_EQ(messages(), std::vector<int>{1});
  EngineTest::SetUp();
  // No -assetsdir and an environment file without RESOURCEDIR.
  const std::string config = write("config.zun", "ERRMSG N\n");
  Words w({"-in0", config, "rep"});
  EXPECT_EQ(zunmain5020(w.argc(), w.argv(), 20, nullptr), -1);
  EXPECT_EQ(messages(), std::vector<int>{254});
  EXPECT_EQ(ConfOpenf, 0);
}

TEST_F(Entry, MessageRoutingByMode) {
  writeScript("OUTPUT-PRT  1\n");
  const std::string prefix = "[" + sjis("rep") + "]";
  // Mode 13 runs as 10 with its messages as events with the report name.
  EXPECT_EQ(run({"-c", "0", "rep"}, 14), -1);
  std::vector<zun1test::Event> events = reportEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].id, kErrorBits + 1169);
  ASSERT_FALSE(events[0].strings.empty());
  EXPECT_EQ(events[0].strings[0], "[-]");  // the options come before the name is known
  // A message of the run (a bad database type) names the report.
  for (const int mode : {13, 20}) {
    EngineTest::SetUp();
    EXPECT_EQ(run({"-y", "ODBC", "rep"}, mode), -1);
    events = reportEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].id, kWarningBits + 1398);  // no input code given: Shift-JIS
    EXPECT_EQ(events[1].id, kErrorBits + 1135);
    // Mode 13 runs as 10 with the report name; mode 20 with no prefix.
    EXPECT_EQ(events[1].strings[0], mode == 13 ? prefix : "") << mode;
  }
}

TEST_F(Entry, TheResultBlockComesBackOnSuccessAndOnFailure) {
  writeScript("OUTPUT-PRT  1\n");
  writeScript("FIELDTYPE   XML\nOUTPUT-PRT  1\n", "xml");
  std::ofstream(zun1test::linuxPath("C:\\records.rec")) << "";  // the run reads the given record file
  for (const bool fail : {false, true}) {
    ZunMainResult block;
    std::memset(&block, 0x5A, sizeof block);
    block.dwPassBack = 0x12345678;
    const char metafile[] = "C:\\meta.emf";
    block.pMetaFile = metafile;
    block.pExtraText = nullptr;
    std::memset(block.caXmlRecordFile, 0, sizeof block.caXmlRecordFile);
    std::strcpy(block.caXmlRecordFile, "C:\\records.rec");
    EngineTest::SetUp();
    // An empty record file is a run without input (message 52).
    EXPECT_EQ(run(fail ? std::vector<std::string>{"-r", "x", "xml"} : std::vector<std::string>{"xml"}, 20, &block), -1)
        << ::testing::PrintToString(messages());
    if (!fail) {
      EXPECT_EQ(messages(), std::vector<int>{52});
    }
    for (DWORD pages : block.dwPages) EXPECT_EQ(pages, 0u);
    for (DWORD word : block.dwUnused) EXPECT_EQ(word, 0u);
    EXPECT_EQ(block.dwPassBack, 0x12345678u);
    EXPECT_EQ(block.cPrintDialog, 0x5A);
    EXPECT_EQ(block.pMetaFile, metafile);
    EXPECT_STREQ(block.caXmlRecordFile, "C:\\records.rec");
    // XML input takes input code 3: no warning about a missing input code.
    EXPECT_EQ(messages(kWarningBits), fail ? std::vector<int>{} : std::vector<int>{}) << fail;
  }
  // Without a record file the XML parser thread starts (the system's
  // parser ends at once without records): a run without input, whose
  // record file goes with the failed call.
  EngineTest::SetUp();
  ZunMainResult empty{};
  EXPECT_EQ(run({"xml"}, 20, &empty), -1);
  EXPECT_EQ(messages(), std::vector<int>{52});
  EXPECT_EQ(empty.caXmlRecordFile[0], '\0');
}

TEST_F(Entry, DolmdlgReadsNDuringTheCall) {
  for (const char* value : {"CAN", "y", "other"}) {
    SetEnvironmentVariableA("DOLMDLG", value);
    DolmdlgHold hold;
    hold.hold();
    char seen[8] = {};
    GetEnvironmentVariableA("DOLMDLG", seen, sizeof seen);
    EXPECT_STREQ(seen, std::strcmp(value, "other") == 0 ? "other" : "N");
    hold.restore();
    GetEnvironmentVariableA("DOLMDLG", seen, sizeof seen);
    EXPECT_STREQ(seen, value);
  }
  writeScript("OUTPUT-PRT  1\n");
  SetEnvironmentVariableA("DOLMDLG", "CAN");
  for (const auto& words : {std::vector<std::string>{"rep"}, std::vector<std::string>{"-r", "0", "rep"}}) {
    run(words, 20);
    char seen[8] = {};
    GetEnvironmentVariableA("DOLMDLG", seen, sizeof seen);
    EXPECT_STREQ(seen, "CAN");
  }
  SetEnvironmentVariableA("DOLMDLG", nullptr);
}

TEST_F(Entry, TheCommandLineLogMasksThePassword) {
  writeScript("OUTPUT-PRT  1\n");
  qalg::clearOperationLog();
  std::vector<std::string> words = {"-b", "db", "-w", "secret-pw", "-wattached", "-u", "scott"};
  for (int i = 0; i < 40; ++i) words.push_back("-title" + std::to_string(i % 10) + std::string(20, 'x'));
  words.push_back("rep");
  run(words, 20);
  const std::string head = sjis("[パラメタ解析処理開始] : ");
  const std::string tail = sjis("[パラメタ解析処理終了]");
  std::string joined;
  int lines = 0;
  bool inLog = false;
  for (const qalg::Record& r : qalg::readOperationLog()) {
    if (r.values.empty()) continue;
    const std::string& text = r.values[0].text;
    if (text.rfind(head, 0) == 0) inLog = true;
    if (!inLog) continue;
    EXPECT_LE(text.size(), 511u);
    EXPECT_EQ(r.level, 1u);
    joined += text;
    ++lines;
    if (text.find(tail) != std::string::npos) break;
  }
  EXPECT_GE(lines, 3);
  EXPECT_EQ(joined.find("secret-pw"), std::string::npos);
  EXPECT_EQ(joined.find("attached"), std::string::npos);
  EXPECT_NE(joined.find("-w ******** -w******** -u scott "), std::string::npos) << joined.substr(0, 200);
  EXPECT_EQ(joined.rfind(head, 0), 0u);
  EXPECT_NE(joined.find("rep " + tail), std::string::npos);
}

}  // namespace
