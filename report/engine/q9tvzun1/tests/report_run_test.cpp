// The report run: a generated form and a Shift-JIS CSV file to an open and
// closed print session on the recording back-end, the files it leaves or
// removes, its checks and messages, the form search and the data sources.
#include "run_fixture.h"

using zun1test::RunTest;

namespace {

class ReportRun : public RunTest {};

TEST_F(ReportRun, OpensAndClosesAPrintSession) {
  writeReport("OUTPUT-PRT  1\n");
  EXPECT_EQ(run({"rep"}), 0) << ::testing::PrintToString(messages());
  EXPECT_EQ(messages(), std::vector<int>{});
  const std::vector<std::string> calls = backend_.calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "close");
  EXPECT_EQ(leftFiles(), std::set<std::string>{});
}

}  // namespace

namespace {

// The lines of text in order; true when expected is a subsequence of them.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();  // the file layer writes CR LF
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

bool inOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
  size_t next = 0;
  for (const std::string& line : lines)
    if (next < expected.size() && line == expected[next]) ++next;
  return next == expected.size();
}

bool hasKey(const std::vector<std::string>& lines, const std::string& key) {
  for (const std::string& line : lines)
    if (line.rfind(key + " ", 0) == 0) return true;
  return false;
}

class KeptFiles : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    SetEnvironmentVariableA("PVDELFILE", "N");
  }
  // The print control file the run kept (ZUN*.TMP) and its lines.
  std::vector<std::string> controlLines() const {
    for (const std::string& name : leftFiles())
      if (name.rfind("ZUN", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".TMP")
        return linesOf(fileText(temp_ / name));
    return {};
  }
  std::string work() const {
    char folder[MAX_PATH] = {};
    PrGetTempPath(sizeof folder, folder);
    return folder;
  }
};

// The run's lines, the form and overlay lines, the metafile lines and the
// caller's text, in order, stay with PVDELFILE=N beside the attribute file.
TEST_F(KeptFiles, TheControlFileHoldsItsLinesInOrder) {
  writeReport("OUTPUT-PRT  1\n");
  ZunMainResult block{};
  block.cMetaOut = 3;
  block.cPrintDialog = 1;
  block.cMetaDc = 1;
  const char meta[] = "C:\\meta.emf";
  block.pMetaFile = meta;
  const char extra[] = "EXTRAKEY  1\n";
  block.pExtraText = extra;
  ASSERT_EQ(run({"rep"}, 20, &block), 0) << ::testing::PrintToString(messages());
  const std::vector<std::string> lines = controlLines();
  const std::string dir = dir_.string();
  EXPECT_TRUE(inOrder(lines, {"MEDDIR " + dir, "OVLPDIR " + dir, "MEDSUF pmd", "CONTSPOOL LV1", "BAR128DATALEN  NL1",
                              "AUTOMEDIATYPE!!! Y", "QKUNDEFFONT!!!  FLD", "CMPCTEVEN2E  Y", "OVLCORRECT  Y",
                              "MEDDIR  " + work(), "MEDSUF  pmd", "OVLPSUF  ovd", "OVLPDIR  " + dir, "METAOUT MP",
                              "PRTDIALG Y", "EDITPAT Y", "METADC DSP", "METAFILE \"C:\\meta.emf\"", "EXTRAKEY  1"}))
      << ::testing::PrintToString(lines);
  EXPECT_EQ(lines.back(), "EXTRAKEY  1");
  for (const char* key : {"VUDEXTN", "CORRECTPOS", "PRTPAGE"}) EXPECT_FALSE(hasKey(lines, key)) << key;
  // The attribute file that the print engine's open read stays as well.
  int attributeFiles = 0;
  for (const std::string& name : leftFiles()) attributeFiles += name.find(".TMP0") != std::string::npos;
  EXPECT_EQ(attributeFiles, 1);
  EXPECT_EQ(backend_.calls(), (std::vector<std::string>{"printer", "open", "close"}));
}

TEST_F(KeptFiles, TheRunsLinesFollowInputCodeSettingsAndOptions) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\GRE_Initialize", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const struct {
    std::vector<std::string> words;
    std::string config;
    DWORD fixPitch;
    bool web;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  } cases[] = {
      {{"-indatacode", "euc"}, "", 0, false, {"VUDEXTN Y", "CONTSPOOL LV1"}, {"CORRECTPOS", "PRTPAGE"}},
      {{"-gbardata", "BASE64"}, "", 0, false, {"BAR128DATALEN  LEN"}, {"VUDEXTN"}},
      {{}, "BARNLEND N\nCONTSPOOL LV2\n", 0, false, {"CONTSPOOL LV2"}, {"BAR128DATALEN"}},
      {{},
       "AUTOMEDIATYPE!!! N\nQKUNDEFFONT!!! DEF\nCMPCTEVEN2E N\nOVLCORRECT N\n",
       0,
       false,
       {"CONTSPOOL LV1"},
       {"AUTOMEDIATYPE!!!", "QKUNDEFFONT!!!", "CMPCTEVEN2E", "OVLCORRECT"}},
      {{}, "", 1, false, {"AUTOMEDIATYPE!!! Y", "CORRECTPOS  NONE", "QKUNDEFFONT!!!  FLD"}, {}},
      {{"-r", "2", "-e", "5"}, "", 0, true, {"PRTPAGE 2-5"}, {}},
      {{"-e", "4"}, "", 0, true, {"PRTPAGE 1-4"}, {}},
      {{"-r", "3"}, "", 0, true, {"PRTPAGE 3-"}, {}},
  };
  for (const auto& c : cases) {
    EngineTest::SetUp();
    before_ = tempFiles();
    writeReport("OUTPUT-PRT  1\n");
    RegSetValueExA(key, "Jpn98FixPitch", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&c.fixPitch), sizeof c.fixPitch);
    useWeb(c.web);
    std::vector<std::string> words = {"-in0", write("config.zun", c.config)};
    words.insert(words.end(), c.words.begin(), c.words.end());
    words.push_back("rep");
    std::string label = c.config;
    for (const std::string& w : c.words) label += " " + w;
    ASSERT_EQ(run(words), 0) << label << ::testing::PrintToString(messages());
    const std::vector<std::string> lines = controlLines();
    EXPECT_TRUE(inOrder(lines, c.present)) << label << ::testing::PrintToString(lines);
    for (const std::string& k : c.absent) EXPECT_FALSE(hasKey(lines, k)) << label << " " << k;
  }
  RegCloseKey(key);
}

// A form named with -m (and a printer with -n) writes the form's folder
// and suffix in place of the script's.
TEST_F(KeptFiles, AFormGivenByOptionNamesItsFolder) {
  writeReport("OUTPUT-PRT  1\n");
  const std::string quoted = "\"" + dir_.string() + "\"";
  ASSERT_EQ(run({"-m", path("rep.pmd"), "rep"}), 0) << ::testing::PrintToString(messages());
  const std::vector<std::string> lines = controlLines();
  EXPECT_TRUE(
      inOrder(lines, {"CONTSPOOL LV1", "MEDDIR " + quoted, "OVLPDIR " + quoted, "MEDSUF pmd", "MEDDIR  " + work()}))
      << ::testing::PrintToString(lines);
  EXPECT_FALSE(inOrder(lines, {"MEDDIR " + dir_.string()}));
}

// A page-count run names a dummy metafile, which goes with the run.
TEST_F(KeptFiles, APageCountRunNamesADummyMetafile) {
  writeReport("OUTPUT-PRT  1\n");
  ASSERT_EQ(run({"rep"}, 11), 0) << ::testing::PrintToString(messages());
  EXPECT_EQ(backend_.calls(), std::vector<std::string>{});  // counting needs no session
  EXPECT_EQ(controlLines().size(), 9u);                     // the script's and the run's lines only
}

}  // namespace
