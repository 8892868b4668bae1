// The test print: a sample page of the shipped list and invoice forms on
// the default printer, judged by pdftotext, and the entry's refusals.
#include "test_print.h"

#include <cstdio>
#include <regex>
#include <set>

#include "entry_fixture.h"
#include "q9tvacmn/common.h"
#include "run_fixture.h"

namespace fs = std::filesystem;

extern "C" int zuntpmain(int argc, char** argv);

namespace {

// The temporary folder's files.
std::set<std::string> temporaryFiles() {
  char folder[MAX_PATH] = {};
  PrGetTempPath(sizeof folder, folder);
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(zun1test::linuxPath(folder))) names.insert(entry.path().filename());
  return names;
}

class TestPrint : public zun1test::EntryTest {
 protected:
  // The text of the one PDF the default printer wrote, or "".
  std::string printedText() const {
    const std::vector<fs::path> pdfs = printedPdfs();
    if (pdfs.size() != 1) return "";
    const std::string command = "pdftotext -layout '" + pdfs[0].string() + "' -";
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    for (char buffer[4096]; pipe && std::fgets(buffer, sizeof buffer, pipe);) text += buffer;
    if (pipe) pclose(pipe);
    for (const auto& pdf : pdfs) fs::remove(pdf);
    return text;
  }
  int print(std::vector<std::string> words) {
    zun1test::Words w(std::move(words));
    return zuntpmain(w.argc(), w.argv());
  }
};

// The shipped list through its script: the attribute files and the print
// environment file of the call are gone afterwards.
TEST_F(TestPrint, TheListFormFilledWithSamples) {
  const std::set<std::string> before = temporaryFiles();
  ASSERT_EQ(print({"-assetsdir", ZUN_SAMPLE_REPORTS "/list", "list"}), 0) << ::testing::PrintToString(messages());
  EXPECT_EQ(temporaryFiles(), before);
  const std::string text = printedText();
  // Every body line: code, name, quantity, price and amount as X and 9 runs
  // (the numbers edited with their thousands separators).
  const std::regex line("X+ +(Ｎ)+ +99,999 +9,999,999 +999,999,999");
  const auto lines = std::distance(std::sregex_iterator(text.begin(), text.end(), line), std::sregex_iterator());
  EXPECT_GE(lines, 20) << text;
}

// The invoice's form as a partition form (form type 5): its partitions
// print one after another, the heading, a detail and the customer's total.
TEST_F(TestPrint, APartitionFormByItsPartitions) {
  const std::string script =
      "import json,sys; d=json.load(open(sys.argv[1])); d['engine']['header']['912']=['B',5];"
      " json.dump(d, open(sys.argv[2], 'w'))";
  const std::string described = path("invoice.json");
  const std::string make = "/usr/bin/python3 -c \"" + script + "\" " ZUN_SAMPLE_SOURCES "/invoice/invoice.json " +
                           described + " && /usr/bin/python3 " ZUN_FORM_GENERATOR " --described " + described + " " +
                           path("invoice.pmd") + " > /dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  fs::copy_file(ZUN_SAMPLE_REPORTS "/invoice/invoice.zun", dir_ / "invoice.zun");
  ASSERT_EQ(print({"-assetsdir", dir_.string(), "invoice"}), 0) << ::testing::PrintToString(messages());
  const std::string text = printedText();
  EXPECT_NE(text.find("XXXXXX"), std::string::npos) << text;
  // The quantity, price and amount, edited (the headings of the page head
  // may stand between them).
  for (const char* number : {" 9,999\n", " 999,999\n", " 99,999,999\n"})
    EXPECT_NE(text.find(number), std::string::npos) << number << text;
}

// The sample frame form (positions in form units, 240 a line): the page
// head, the frame's partitions in its area and the body, each filled with
// samples.
TEST_F(TestPrint, AFrameFormByItsFramesAreas) {
  ASSERT_EQ(print({"-assetsdir", ZUN_SAMPLE_REPORTS "/frame", "frame"}), 0) << ::testing::PrintToString(messages());
  const std::string text = printedText();
  // The detail: customer code, a name of full-width samples, the amount.
  EXPECT_TRUE(std::regex_search(text, std::regex("XXXXXX +(Ｎ)+ +99,999,999"))) << text;
  // The customer's total, the page's total and the grand total.
  const std::regex total("\\b999,999,999\\b");
  EXPECT_GE(std::distance(std::sregex_iterator(text.begin(), text.end(), total), std::sregex_iterator()), 3) << text;
}

// A script's MEDNAME with an empty MEDSUF is searched as NAME.smd in each
// folder of its MEDDIR list; the first that holds it is the form.
TEST_F(TestPrint, TheFormOfTheScriptIsSearchedInItsFolders) {
  fs::create_directories(dir_ / "a");
  fs::create_directories(dir_ / "b");
  fs::copy_file(ZUN_SAMPLE_REPORTS "/list/list.pmd", dir_ / "b" / "INVOICE.smd");
  write("tp.zun",
        "[ENVIRONMENT]\nMEDDIR  " + path("a") + ";" + path("b") + "\nMEDNAME  INVOICE\n[DATA FORMAT]\nCODE\n");
  ASSERT_EQ(print({"-assetsdir", dir_.string(), "tp"}), 0) << ::testing::PrintToString(messages());
  EXPECT_NE(printedText().find("99,999"), std::string::npos);
  fs::remove(dir_ / "b" / "INVOICE.smd");
  EngineTest::SetUp();
  EXPECT_EQ(print({"-assetsdir", dir_.string(), "tp"}), -1);
  EXPECT_EQ(printedText(), "");
}

// A form given alone prints without a script (no attribute files); the
// temporary files are gone after a good end and after a failed one.
TEST_F(TestPrint, AFormGivenAloneLeavesNothingBehind) {
  const std::set<std::string> before = temporaryFiles();
  ASSERT_EQ(print({"-m", ZUN_SAMPLE_REPORTS "/list/list.pmd"}), 0) << ::testing::PrintToString(messages());
  EXPECT_NE(printedText().find("99,999"), std::string::npos);
  EXPECT_EQ(temporaryFiles(), before);
  EngineTest::SetUp();
  EXPECT_EQ(print({"-m", ZUN_SAMPLE_REPORTS "/list/missing.pmd"}), -1);
  EXPECT_EQ(temporaryFiles(), before);
}

// A page form (a whole-record form) of every kind of sample fill: a code,
// an N name, barcode texts of sub-kinds 11 and 10, a signed number that
// repeats three times, and the form's media field; the items lie after
// the media field's place in the record and beyond the form's record
// length, which the record is made long enough to hold.
const char kFillsForm[] = R"({"edition": 133, "engine": {
  "header": {"36": ["B", 0], "28": ["B", 136]}, "mark": 77,
  "items": [{"name": "CODE", "kind": 18, "a": 6, "b": 6, "key": 110, "line": 1, "column": 2},
            {"name": "KNAME", "kind": 19, "a": 8, "b": 8, "key": 119, "line": 1, "column": 10},
            {"name": "BAR11", "kind": 23, "a": 4, "b": 4, "key": 130, "line": 2, "column": 2, "ext": {"code": 11}},
            {"name": "BAR10", "kind": 23, "a": 5, "b": 5, "key": 137, "line": 2, "column": 10, "ext": {"code": 10}},
            {"name": "DATE", "kind": 17, "a": 8, "b": 8, "key": 145, "line": 3, "column": 2, "b7": 128, "a3": 128}],
  "list": [{"name": "CODE", "length": 6, "detail": true}, {"name": "KNAME", "length": 8, "detail": true},
           {"name": "BAR11", "length": 4, "detail": true}, {"name": "BAR10", "length": 5, "detail": true},
           {"name": "DATE", "length": 8, "repeat": 3, "detail": true},
           {"name": "TAB801", "detail": true, "long": null}],
  "groups": [{"name": "SCREEN", "members": [0, 1, 2, 3, 4]}]}})";

// The test print through the web print library: its written records and
// the print environment file of its open.
class TestPrintRecords : public zun1test::RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    useWeb(true);
    const auto module = GetModuleHandleA("J9MRWS00");
    logRecords_ = reinterpret_cast<void (*)(int)>(reinterpret_cast<void*>(GetProcAddress(module, "WebLogRecords")));
    log_ = reinterpret_cast<const char* (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "WebRecordLog")));
    environment_ =
        reinterpret_cast<const char* (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "WebOpenEnvironment")));
    ASSERT_TRUE(logRecords_ && log_ && environment_);
  }
  int print(std::vector<std::string> words) {
    zun1test::Words w(std::move(words));
    return zuntpmain(w.argc(), w.argv());
  }
  void (*logRecords_)(int) = nullptr;
  const char* (*log_)() = nullptr;
  const char* (*environment_)() = nullptr;
};

// Today's date as date(1) gives it.
std::string today() {
  std::string text;
  FILE* pipe = popen("date +%Y%m%d", "r");
  for (char buffer[32]; pipe && std::fgets(buffer, sizeof buffer, pipe);) text += buffer;
  if (pipe) pclose(pipe);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The page's record: X over the code, one full-width N (0x82 0x6D, "."
// and "m" in the log) per two bytes of the N item, "Z999" (sub-kind 11),
// "91999" (sub-kind 10), today's date in each of the three occurrences of
// the signed number, and the media field's mark 'B' with "zun2test.bmp".
TEST_F(TestPrintRecords, EverySampleFillOfAWholeRecordForm) {
  write("fills.json", kFillsForm);
  const std::string make = "/usr/bin/python3 " ZUN_FORM_GENERATOR " --described " + path("fills.json") + " " +
                           path("fills.smd") + " > /dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  logRecords_(175);
  ASSERT_EQ(print({"-m", path("fills.smd")}), 0) << ::testing::PrintToString(messages());
  const std::string log = log_();
  const std::string date = today();
  ASSERT_EQ(date.size(), 8u);
  const std::string fills = "XXXXXX....m.m.m.m...Z999...91999..." + date + "..." + date + "..." + date;
  EXPECT_NE(log.find(fills), std::string::npos) << log;
  EXPECT_NE(log.find("B..zun2test.bmp"), std::string::npos) << log;
}

// A form given alone: the print environment the session opens with names
// the form's folder as the form and overlay folders and its suffix.
TEST_F(TestPrintRecords, AFormGivenAloneNamesItsFolderAndSuffix) {
  fs::copy_file(ZUN_SAMPLE_REPORTS "/list/list.pmd", dir_ / "form.smd");
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  const int printed = print({"-m", "form.smd"});
  fs::current_path(before);
  ASSERT_EQ(printed, 0) << ::testing::PrintToString(messages());
  const std::string environment = environment_();
  for (const char* line : {"MEDDIR", "OVLPDIR", "MEDSUF"}) EXPECT_NE(environment.find(line), std::string::npos) << line;
  EXPECT_TRUE(std::regex_search(environment, std::regex("MEDDIR\\s+\"?\\.\"?\\s"))) << environment;
  EXPECT_TRUE(std::regex_search(environment, std::regex("OVLPDIR\\s+\"?\\.\"?\\s"))) << environment;
  EXPECT_TRUE(std::regex_search(environment, std::regex("MEDSUF\\s+smd\\s"))) << environment;
}

// The test print shows its messages in message boxes: the usage message
// for no words, a long word spelled otherwise than "-assetsdir" after its
// letter, and a second -m.
TEST_F(TestPrint, UsageErrors) {
  const std::string usage = zun1test::sjis("起動時のパラメタに誤りがあります");
  const std::vector<std::vector<std::string>> cases = {
      {}, {"-ASSETSDIR", ZUN_SAMPLE_REPORTS "/list", "list"}, {"-m", "a.smd", "-m", "b.smd"}};
  for (const auto& words : cases) {
    EngineTest::SetUp();
    SetEnvironmentVariableA("DOLMDLG", "Y");
    EXPECT_EQ(print(words), -2) << words.size();
    // The dialog setting is given back as it was.
    char dialog[8] = {};
    EXPECT_EQ(GetEnvironmentVariableA("DOLMDLG", dialog, sizeof dialog), 1u) << words.size();
    EXPECT_STREQ(dialog, "Y") << words.size();
    SetEnvironmentVariableA("DOLMDLG", nullptr);
    size_t boxes = 0;
    for (const zun1test::Event& e : newEvents())
      boxes += e.source == "ZunUser" && e.strings.size() > 1 && e.strings[1].find(usage) != std::string::npos;
    EXPECT_EQ(boxes, 1u) << words.size();
  }
  // -Assetsdir is the same option as -assetsdir.
  EngineTest::SetUp();
  EXPECT_EQ(print({"-Assetsdir", ZUN_SAMPLE_REPORTS "/list", "list"}), 0);
  EXPECT_NE(printedText(), "");
}

}  // namespace
