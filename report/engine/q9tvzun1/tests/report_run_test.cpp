// The report run: a generated form and a Shift-JIS CSV file to an open and
// closed print session on the recording back-end, the files it leaves or
// removes, its checks and messages, the form search and the data sources.
#include <unistd.h>

#include "q9tvmp11/q9tvmp11.h"
#include "run_fixture.h"

using zun1test::RunTest;
using zun1test::sjis;
namespace fs = std::filesystem;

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

// The control file, the print environment, the attribute files and the
// copies of a counting pass are the run's own work files: no run waits for
// them to reach the disk.
TEST_F(ReportRun, FlushesNoneOfItsWorkFilesToDisk) {
  const struct {
    const char* name;
    const char* items;
  } cases[] = {{"one pass", "ITEM01\nITEM02\nITEM03\nITEM04\n"},
               {"with a counting pass", "ITEM01\nITEM02 TPAGE\nITEM03\nITEM04\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeReport("OUTPUT-PRT  1\n", c.items);
    ZunTestResetCallCounts();
    EXPECT_EQ(run({"rep"}), 0) << ::testing::PrintToString(messages());
    EXPECT_EQ(ZunTestCallCount("FlushFileBuffers"), 0);
    EXPECT_EQ(leftFiles(), std::set<std::string>{});
  }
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
  // The attribute file that the print engine's open read stays as well;
  // the print environment library takes every line of it, and its last
  // MEDDIR, the work folder, is where the form's private copy was.
  int attributeFiles = 0;
  for (const std::string& name : leftFiles()) {
    if (name.find(".TMP0") == std::string::npos) continue;
    ++attributeFiles;
    DWORD detail = 0;
    DolpEnvRecord* record =
        DolpEnvOpenEx(nullptr, nullptr, (temp_ / name).c_str(), nullptr, nullptr, 1, &detail, nullptr);
    ASSERT_NE(record, nullptr) << detail;
    EXPECT_EQ(std::string(record->formFolder), work());
    DolpEnvClose(record, nullptr, &detail);
  }
  EXPECT_EQ(attributeFiles, 1);
  // A page a record, each ended on the printer.
  EXPECT_EQ(backend_.calls(), (std::vector<std::string>{"printer", "open", "nup setMain", "control 1", "control 2",
                                                        "nup setMain", "control 1", "control 2", "close"}));
}

TEST_F(KeptFiles, TheRunsLinesFollowInputCodeSettingsAndOptions) {
  registry_.keep("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\GRE_Initialize", "Jpn98FixPitch");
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
      {{"-r", "2"}, "", 0, true, {"PRTPAGE 2-"}, {}},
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
  ASSERT_EQ(run({"rep"}, 11), 2) << ::testing::PrintToString(messages());  // one page a record
  EXPECT_EQ(backend_.calls(), std::vector<std::string>{});                 // counting needs no session
  EXPECT_EQ(controlLines().size(), 9u);                                    // the script's and the run's lines only
}

}  // namespace

namespace {

class RunChecks : public RunTest {
 protected:
  static constexpr std::streamoff kFormKindByte = 36;  // of the form file's header
  // A script of its own lines over the generated form in this test's folder.
  void writeOwn(const std::string& environment, const std::string& items) const {
    write("rep.zun", "[ENVIRONMENT]\nOUTPUT-PRT  1\nMEDSUF  pmd\n" + environment + "[DATA FORMAT]\n" + items);
    write("data.csv", sjis("売上,12,3,4\n"));
  }
  std::string formDir() const { return "MEDDIR  " + dir_.string() + "\n"; }
  std::string csv() const { return "FIELDTYPE  CSV\nDELIMITER  ,\nDATAFILE  " + path("data.csv") + "\n"; }
  // The last count values of the last event of message number (the
  // report's and destination's prefixes come first).
  std::vector<std::string> valuesOf(int number, size_t count = 1) const {
    std::vector<std::string> values;
    for (const zun1test::Event& e : reportEvents())
      if ((e.id & 0xFFFF) == static_cast<DWORD>(1000 + number)) values = e.strings;
    if (values.size() > count) values.erase(values.begin(), values.end() - static_cast<long>(count));
    return values;
  }
};

// Every check of the run ends it with its message, and the temporary
// folder holds nothing of the run afterwards.
TEST_F(RunChecks, TheChecksAndTheirMessages) {
  const std::string items = kItems;
  const struct {
    std::string environment;
    std::string items;
    std::vector<std::string> words;
    int result;
    std::vector<int> errors;
    std::string form = "eng_run";  // the generated form the run loads
    int kind = -1;                 // a form kind byte put into its header
  } cases[] = {
      {formDir() + csv(), items + "[SQL RH]\nSELECT A FROM T\n", {"-y", "ORACLE"}, -1, {161}},
      {formDir() + csv(), items, {}, -1, {45}, "eng_run", 0x20},
      {formDir() + csv(), items, {}, -1, {41}, "eng_run", 0x80},
      // A summary form needs the script's CONTROL paragraphs (the group
      // indication read finds none).
      {formDir() + csv(), items, {}, -1, {27}, "eng_run", 0xA0},
      {formDir() + csv(), items, {}, 0, {}},
      {formDir() + csv(), items, {}, 0, {}, "eng_runrows"},
      {formDir() + csv(), "ITEM01 REP 3\n", {}, -1, {95}, "eng_runrows"},
      {formDir() + csv(), "ITEM01 SHARED\n[DATA FORMAT RH]\nITEM01\n", {}, 0, {}},
      {formDir() + csv(), "ITEM01 SHARED\n[DATA FORMAT RH]\nITEM01 SHARED\n", {}, -1, {140}},
      {"MEDDIR  " + path("none") + ";" + path("nothing") + "\n" + csv(), items, {}, -1, {40}},
      {formDir() + "FIELDTYPE  CSV\nDELIMITER  BLANK\nDATAFILE  " + path("data.csv") + "\n", items, {}, -1, {88}},
      {formDir() + "FIELDTYPE  VARIABLE\nDELIMITER  BLANK\nDATAFILE  " + path("data.csv") + "\n", items, {}, -1, {88}},
      {formDir() + "FIELDTYPE  CSV\nDELIMITER  NONE\nDATAFILE  " + path("data.csv") + "\n", items, {}, -1, {88}},
      {formDir() + "FIELDTYPE  VARIABLE\nDELIMITER  NONE\nDATAFILE  " + path("data.csv") + "\n", items, {}, -1, {88}},
      {formDir() + csv(), items + "NOITEM\n", {}, -1, {43}},
      {formDir() + csv(), "ITEM01 REP 3\n", {}, -1, {86}},
      {formDir() + csv(), "ITEM01 SHARED\n", {}, -1, {139}},
      // No data item: the script's fault, before the attribute tables.
      {formDir() + csv(), "", {}, -1, {97}},
      {formDir() + csv(), items, {"-r", "3", "-e", "2"}, -1, {120}},
      {formDir() + csv(), items, {"-r", "10"}, -1, {133}},
      {formDir() + "FIELDTYPE  CSV\nDELIMITER  ,\nDATAFILE  " + path("missing.csv") + "\n", items, {}, -1, {44}},
      {formDir() + csv() + "BEFEXEC  /usr/bin/true\n", items, {}, -1, {122}},
      {formDir() + csv() + "AFTEXEC  /usr/bin/true\n", items, {}, 0, {122}},
  };
  for (const auto& c : cases) {
    EngineTest::SetUp();
    fs::copy_file(dir_ / "forms" / (c.form + ".pmd"), dir_ / "rep.pmd", fs::copy_options::overwrite_existing);
    if (c.kind >= 0) {
      std::fstream form(dir_ / "rep.pmd", std::ios::in | std::ios::out | std::ios::binary);
      form.seekp(kFormKindByte);
      form.put(static_cast<char>(c.kind));
    }
    writeOwn(c.environment, c.items);
    std::vector<std::string> words = c.words;
    words.push_back("rep");
    std::string label = c.items;
    for (const std::string& w : c.words) label += " " + w;
    label += " " + c.form;
    EXPECT_EQ(run(words), c.result) << c.environment << label;
    EXPECT_EQ(messages(), c.errors) << c.environment << label;
    EXPECT_EQ(leftFiles(), std::set<std::string>{}) << c.environment << label;
  }
  EngineTest::SetUp();
  writeOwn(formDir() + csv(), items);
  EXPECT_EQ(run({"-r", "10", "rep"}), -1);
  EXPECT_EQ(valuesOf(133, 2), (std::vector<std::string>{"10", "1"}));  // the record's page was produced
}

// XML input takes no line-feed or form-feed control.
TEST_F(RunChecks, XmlInputRefusesFeedControls) {
  writeOwn(formDir() + "FIELDTYPE  XML\n", kItems);
  std::ofstream(dir_ / "records.rec") << "";
  ZunMainResult block{};
  std::snprintf(block.caXmlRecordFile, sizeof block.caXmlRecordFile, "%s", path("records.rec").c_str());
  EXPECT_EQ(run({"-atlfcode", "do", "rep"}, 20, &block), -1);
  EXPECT_EQ(messages(), std::vector<int>{461});
  EngineTest::SetUp();
  EXPECT_EQ(run({"rep"}, 20, &block), -1);
  EXPECT_EQ(messages(), std::vector<int>{52});  // the controls pass; the empty file is no input
}

// The pages produced before a first page that was never reached.
TEST_F(RunChecks, AFirstPageNeverReachedNamesThePagesProduced) {
  PvEnvTbl* env = useTable();
  env->iPageRange[0] = 9;  // first page 10
  iPageRet = 2;            // 7 pages produced, 2 still to skip
  cWeb = 0;
  EXPECT_FALSE(PvFirstPageReached(env));
  EXPECT_EQ(valuesOf(133, 2), (std::vector<std::string>{"10", "7"}));
  iPageRet = -1;
  EXPECT_TRUE(PvFirstPageReached(env));
}

// A failing run after its temporary print environment, its form copy and
// its attribute files were made removes them all.
TEST_F(RunChecks, AFailingRunLeavesNothingInTheTemporaryFolder) {
  writeOwn(formDir() + csv(), kItems);
  std::ofstream(dir_ / "rep.zun", std::ios::app) << "[DIV FLAG]\nPRT-PAGE-FLAG=1\n[DIVPAGE]\nPRT-PAGE=2\n";
  std::ofstream(dir_ / "data.csv", std::ios::trunc);  // no record
  EXPECT_EQ(run({"rep"}), -1);
  EXPECT_EQ(messages(), std::vector<int>{52});  // the division title needs the first record
  EXPECT_EQ(leftFiles(), std::set<std::string>{});
}

// The form search over MEDDIR's folders with MEDSUF's suffix rules.
TEST_F(RunChecks, TheFormSearch) {
  fs::create_directories(dir_ / "b");
  std::ofstream(dir_ / "b" / "rep.smd") << "form";
  std::ofstream(dir_ / "b" / "rep") << "form";
  std::ofstream(dir_ / "b" / "own.xyz") << "form";
  const std::string a = path("a"), b = path("b");
  const struct {
    std::string medDir, medSuf, medName, report;
    int result;
    std::string path;
  } cases[] = {
      {a + ";" + b, "", "", "rep", 0, b + "\\rep.smd"},
      {b, "NONE", "", path("rep"), 0, b + "\\rep"},
      {b, "xyz", "own", "rep", 0, b + "\\own.xyz"},
      {a, "", "", "rep", -1, ""},
      {"", "", "", path("rep"), 0, path("rep") + ".pmd"},
      {"", "NONE", "", "rep", 0, "rep"},
      {"", "", "own", "rep", 0, "own.pmd"},
  };
  for (const auto& c : cases) {
    EngineTest::SetUp();
    ZunRunTbl run{};
    std::snprintf(run.caMedDir, sizeof run.caMedDir, "%s", c.medDir.c_str());
    std::snprintf(run.caMedSuf, sizeof run.caMedSuf, "%s", c.medSuf.c_str());
    std::snprintf(run.caMedName, sizeof run.caMedName, "%s", c.medName.c_str());
    char out[260] = {};
    EXPECT_EQ(PvFindFormFile(&run, c.report.c_str(), out, sizeof out), c.result) << c.medDir << c.report;
    if (c.result == 0) {
      EXPECT_EQ(std::string(out), c.path) << c.medDir;
    } else {
      // A Linux folder's path shows slashes only.
      EXPECT_EQ(valuesOf(40), std::vector<std::string>{a + "/rep.smd"});
    }
  }
}

// A MEDDIR folder of 700 characters does not fit the form path: message 40
// with the path tried, nothing written past the buffer.
TEST_F(RunChecks, AFormFolderTooLongForThePath) {
  const std::string folder = "/" + std::string(699, 'd');
  writeOwn("MEDDIR  " + folder + "\n" + csv(), kItems);
  EXPECT_EQ(run({"rep"}), -1);
  EXPECT_EQ(messages(), std::vector<int>{40});
  EXPECT_EQ(leftFiles(), std::set<std::string>{});
}

// Without -f and DATAFILE the data file is the storage folder's report
// name with ".dat".
TEST_F(RunChecks, TheDefaultDataFile) {
  writeOwn(formDir() + "FIELDTYPE  CSV\nDELIMITER  ,\n", kItems);
  EXPECT_EQ(run({"rep"}), -1);
  EXPECT_EQ(messages(), std::vector<int>{44});
  EXPECT_EQ(valuesOf(44), std::vector<std::string>{dir_.string() + "/rep.dat"});
  EngineTest::SetUp();
  std::ofstream(dir_ / "rep.dat") << sjis("売上,12,3,4\n");
  EXPECT_EQ(run({"rep"}), 0) << ::testing::PrintToString(messages());
  char folder[MAX_PATH] = {};
  PvEnvTbl env{};
  char resDir[] = "C:\\forms";
  env.pResDir = resDir;
  std::strcpy(caTitle, "rep");
  ASSERT_TRUE(PvDefaultDataFile(&env, folder, sizeof folder));
  EXPECT_STREQ(folder, "C:\\forms\\rep.dat");
  EXPECT_FALSE(PvDefaultDataFile(&env, folder, 12));
}

}  // namespace

namespace {

// BEFEXEC and AFTEXEC run only where the machine's setting allows them.
class ScriptCommands : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    write("rec.py",
          "import json, os, sys\n"
          "json.dump({'args': sys.argv[2:], 'password': os.environ.get('ZUN_DB_PASSWORD')}, open(sys.argv[1], 'w'))\n");
    // A script command holds at most 127 characters: a short name of this
    // test's folder.
    short_ = fs::path("/tmp") / ("zc" + std::to_string(getpid()));
    fs::remove(short_);
    fs::create_directory_symlink(dir_, short_);
  }
  void TearDown() override {
    fs::remove(short_);
    RunTest::TearDown();
  }
  void allow(DWORD value) {
    registry_.keep(ZUN_RUN_COMMANDS_KEY, ZUN_RUN_COMMANDS_VALUE);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, ZUN_RUN_COMMANDS_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, ZUN_RUN_COMMANDS_VALUE, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
  }
  // The command's record, once the started program has written it.
  std::string record(const std::string& name) const {
    for (int i = 0; i < 200 && !fs::exists(dir_ / name); ++i) Sleep(50);
    for (int i = 0; i < 200 && fileText(dir_ / name).find('}') == std::string::npos; ++i) Sleep(50);
    return fileText(dir_ / name);
  }
  std::string command(const std::string& out, const std::string& args = "") const {
    return "/usr/bin/python3 " + (short_ / "rec.py").string() + " " + (short_ / out).string() + args;
  }
  fs::path short_;
};

TEST_F(ScriptCommands, RefusedWithoutTheSetting) {
  for (const DWORD setting : {DWORD(0), DWORD(2)}) {
    EngineTest::SetUp();
    if (setting) allow(setting);
    // A refused command is never started: no program is run at all.
    ZunTestResetCallCounts();
    writeReport("OUTPUT-PRT  1\nBEFEXEC  " + command("before") + "\n");
    EXPECT_EQ(run({"rep"}), -1);
    EXPECT_EQ(messages(), std::vector<int>{122});
    writeReport("OUTPUT-PRT  1\nAFTEXEC  " + command("after") + "\n");
    EngineTest::SetUp();
    EXPECT_EQ(run({"rep"}), 0);
    EXPECT_EQ(messages(), std::vector<int>{122});
    EXPECT_EQ(ZunTestCallCount("WinExec"), 0);
    EXPECT_EQ(ZunTestCallCount("CreateProcessA"), 0);
    EXPECT_FALSE(zun1test::logLinesWith("RunScriptCommands").empty());
  }
}

TEST_F(ScriptCommands, AllowedBySetting) {
  allow(1);
  writeReport("OUTPUT-PRT  1\nBEFEXEC  " + command("before", " $(id) ;x|y") + "\nAFTEXEC  " + command("after") + "\n");
  ZunTestResetCallCounts();
  EXPECT_EQ(run({"rep"}), 0) << ::testing::PrintToString(messages());
  EXPECT_EQ(messages(), std::vector<int>{});
  EXPECT_EQ(ZunTestCallCount("WinExec"), 2);
  // Shell syntax reaches the program as plain arguments.
  EXPECT_EQ(record("before"), "{\"args\": [\"$(id)\", \";x|y\"], \"password\": null}");
  EXPECT_EQ(record("after"), "{\"args\": [], \"password\": null}");
}

// A run under Zun2prt with the database password in its environment, its
// data on its standard input: the command it starts does not see the
// password.
TEST_F(ScriptCommands, AChildUnderZun2prtDoesNotSeeThePassword) {
  allow(1);
  writeReport("OUTPUT-PRT  1\nBEFEXEC  " + command("child") + "\n");
  std::string script = fileText(dir_ / "rep.zun");
  script.replace(script.find("DATAFILE  "), std::string("DATAFILE  " + path("data.csv")).size(), "DATAFILE  stdin");
  write("rep.zun", script);
  const std::string line = "ZUN_DB_PASSWORD=secret " + std::string(ZUN_USAGE_PROGRAM) + " -assetsdir " + dir_.string() +
                           " rep < " + path("data.csv") + " 2> " + path("stderr");
  const int status = std::system(line.c_str());
  EXPECT_EQ(record("child"), "{\"args\": [], \"password\": null}");
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << fileText(dir_ / "stderr");
}

}  // namespace

namespace {

class SessionEnd : public RunTest {};

// A refused request on the open session: its message, the output
// cancelled and the session closed, and nothing left of the run.
TEST_F(SessionEnd, ARefusedRequestCancelsAndClosesTheSession) {
  writeReport("OUTPUT-PRT  1\n");
  useWeb(true);
  const auto module = GetModuleHandleA("J9MRWS00");
  auto bound = [module](const char* name) { return reinterpret_cast<void*>(GetProcAddress(module, name)); };
  auto refuseWrites = reinterpret_cast<void (*)(const char*)>(bound("WebRefuseWrites"));
  auto closes = reinterpret_cast<int (*)()>(bound("WebCloseCount"));
  auto writes = reinterpret_cast<int (*)()>(bound("WebWriteCount"));
  ASSERT_TRUE(refuseWrites && closes && writes);
  refuseWrites("42");
  EXPECT_EQ(run({"rep"}), -1);
  EXPECT_EQ(messages(), std::vector<int>{295});  // "42" by MsgHandleTbl
  EXPECT_GE(writes(), 2);                        // the overlay, then the cancel
  EXPECT_EQ(closes(), 1);
  EXPECT_EQ(leftFiles(), std::set<std::string>{});
  EXPECT_FALSE(zun1test::logLinesWith("ps_control_printer").empty());
  refuseWrites(nullptr);
}

// The overlay, then the scale and the origin controls of -atoutputscale
// and -atpos, each one request of the open session.
TEST_F(SessionEnd, ScaleAndOriginControlsFollowTheOverlay) {
  writeReport("OUTPUT-PRT  1\n");
  useWeb(true);
  auto writes = reinterpret_cast<int (*)()>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("J9MRWS00"), "WebWriteCount")));
  ASSERT_TRUE(writes);
  const int before = writes();
  ASSERT_EQ(run({"rep"}), 0) << ::testing::PrintToString(messages());
  EXPECT_EQ(writes() - before, 3);  // the overlay and a page a record
  EngineTest::SetUp();
  const int second = writes();
  ASSERT_EQ(run({"-atoutputscale", "A4", "-atpos", "10m,20m", "rep"}), 0) << ::testing::PrintToString(messages());
  EXPECT_EQ(writes() - second, 6);  // the overlay, the paper of the scaled output, the scale, the origin, two pages
  EngineTest::SetUp();
  EXPECT_EQ(run({"-atpos", "x", "rep"}), -1);
}

}  // namespace

namespace {

class StandardInputRun : public RunTest {};

// A report whose script needs the total page count reads standard input
// into a copy that both passes read; the copy goes with the run.
TEST_F(StandardInputRun, ACountingPassKeepsACopyOfStandardInput) {
  writeReport("OUTPUT-PRT  1\n", "ITEM01\nITEM02 TPAGE\nITEM03\nITEM04\n");
  std::string script = fileText(dir_ / "rep.zun");
  script.replace(script.find("DATAFILE  "), std::string("DATAFILE  " + path("data.csv")).size(), "DATAFILE  stdin");
  write("rep.zun", script);
  const std::string line = std::string(ZUN_USAGE_PROGRAM) + " -assetsdir " + dir_.string() + " rep < " +
                           path("data.csv") + " 2> " + path("stderr");
  const int status = std::system(line.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << fileText(dir_ / "stderr");
  EXPECT_EQ(leftFiles(), std::set<std::string>{});
  // Without its data the run reports the data file.
  const std::string closed =
      std::string(ZUN_USAGE_PROGRAM) + " -assetsdir " + dir_.string() + " rep <&- 2> " + path("stderr");
  const int refused = std::system(closed.c_str());
  ASSERT_TRUE(WIFEXITED(refused));
  EXPECT_EQ(WEXITSTATUS(refused), 1);
  EXPECT_EQ(leftFiles(), std::set<std::string>{});
}

}  // namespace
