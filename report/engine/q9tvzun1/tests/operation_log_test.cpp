// The operation-log routines read back from the log files field by field.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "engine_fixture.h"
#include "w32base/testapi.h"

// POSIX leaves it to the program to declare this variable. The child process below gets a copy of
// its entries.
extern char** environ;

using zun1test::EngineTest;
using zun1test::sjis;

namespace {

// Calls the log routines directly with a table of its own and compares the records they leave in
// the operation log.
class OperationLogTest : public EngineTest {
 protected:
  std::string file(const std::string& name, const std::string& content) {
    return zun1test::writeTempFile(name, content);
  }
  // Injected failures are removed before the base class cleans up, so that neither its file calls
  // nor the next test run into one that a failed check left behind.
  void TearDown() override {
    ZunTestClearFailures();
    EngineTest::TearDown();
  }
  PvEnvTbl table_{};
};

// With the call's environment table and without one (a failure before the
// table exists): the same line.
TEST_F(OperationLogTest, FailedCallIsOneInformationLine) {
  for (PvEnvTbl* env : {&table_, static_cast<PvEnvTbl*>(nullptr)}) {
    // Begins each round with an empty log, so that one record is expected both times.
    EngineTest::SetUp();
    PvErrLogOutput(env, "ps_open", -1, 0x3231);
    const std::vector<qalg::Record> log = qalg::readOperationLog();
    ASSERT_EQ(log.size(), 1u) << (env ? "table" : "null");
    EXPECT_EQ(log[0].module, "ZUNS");
    EXPECT_EQ(log[0].level, 4u);
    EXPECT_EQ(log[0].event, ZUN_EVENT_INFORMATION);
    ASSERT_EQ(log[0].values.size(), 1u);
    EXPECT_EQ(log[0].values[0].type, "STRI");
    EXPECT_EQ(log[0].values[0].text, "ps_open:-1:0x3231");
  }
}

// The file becomes one record: its path, a colon and a line break, then the content with CR LF
// reduced to LF. An empty file still gives the path line. A missing file returns -1 and a null
// path 0, and neither writes a record.
TEST_F(OperationLogTest, AttributeFileContentAsOneRecord) {
  const std::string path = file("attr.txt", "[PRINTER]\r\nPRTDRV \"ZUN PDF\"\r\nCOPYG 2\r\n");
  EXPECT_EQ(PvLogAttrFileOut(&table_, path.c_str()), 0);
  const std::string empty = file("empty.txt", "");
  EXPECT_EQ(PvLogAttrFileOut(&table_, empty.c_str()), 0);
  EXPECT_EQ(PvLogAttrFileOut(&table_, "C:\\no\\such.txt"), -1);
  EXPECT_EQ(PvLogAttrFileOut(&table_, nullptr), 0);
  const std::vector<qalg::Record> log = qalg::readOperationLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].level, 4u);
  EXPECT_EQ(log[0].values[0].text, path + ":\n[PRINTER]\nPRTDRV \"ZUN PDF\"\nCOPYG 2\n");
  EXPECT_EQ(log[1].values[0].text, empty + ":\n");
}

TEST_F(OperationLogTest, AttributeFileThatCannotBeOpenedOrRead) {
  const std::string path = file("locked.txt", "PRTDRV x\n");
  // A file that exists but cannot be opened is treated unlike a missing one: the call returns 0
  // and logs the failure.
  ZunTestFailCall("CreateFileA", 1, ERROR_ACCESS_DENIED);
  EXPECT_EQ(PvLogAttrFileOut(&table_, path.c_str()), 0);
  ZunTestClearFailures();
  ZunTestFailCall("ReadFile", 1, ERROR_ACCESS_DENIED);
  EXPECT_EQ(PvLogAttrFileOut(&table_, path.c_str()), 0);
  const std::vector<qalg::Record> log = qalg::readOperationLog();
  // Records of other modules are left out, so the count covers the engine's own lines only.
  std::vector<qalg::Record> engine;
  for (const qalg::Record& r : log)
    if (r.module == "ZUNS") engine.push_back(r);
  // The open failure leaves one record. The read failure leaves two, because the path line is
  // written, without content, ahead of the failure.
  ASSERT_EQ(engine.size(), 3u);
  EXPECT_EQ(engine[0].level, 1u);
  EXPECT_EQ(engine[0].event, ZUN_EVENT_OPEN_FAILED);
  EXPECT_EQ(engine[0].values[0].text, path);
  EXPECT_EQ(engine[1].event, ZUN_EVENT_INFORMATION);
  EXPECT_EQ(engine[1].values[0].text, path + ":\n");
  EXPECT_EQ(engine[2].event, ZUN_EVENT_READ_FAILED);
  EXPECT_EQ(engine[2].values[0].text, path);
}

TEST_F(OperationLogTest, StepsWithTheirAttributeFilesAndPasswordsMasked) {
  const std::string print = file("print.atr", "[PRINTER]\nPRTDRV x\n");
  // Covers both ways to write a password: after a blank in quotes, with a blank inside, and after
  // an equals sign. The whole value is replaced and the separator stays.
  const std::string pdf = file("pdf.atr", "[MF-PDF]\nPDF-TITLE t\nPDF-OPENPWD \"open secret\"\nPDF-SECUPWD=sec\n");
  const std::string job = file("job.atr", "[JOB]\nprtid 1\n");
  const std::string corvanel = file("rq.atr", "[CORVANEL]\nUser u\nPassword \"pw\"\n");
  PrMAParam request{};
  request.dwType = 6;
  request.dwFileOutputKind = 1;
  char* paths[6] = {const_cast<char*>(print.c_str()),    const_cast<char*>(job.c_str()), nullptr, nullptr,
                    const_cast<char*>(corvanel.c_str()), const_cast<char*>(pdf.c_str())};
  // The position decides which step logs a file. Step 6 takes the print file at 0 and the PDF file
  // at 5, step 5 the job file at 1 and the file at 4. Null entries are passed over.
  for (int i = 0; i < 6; ++i) request.pResultPath[i] = paths[i];
  PvLogOutput(6, &table_, &request);
  PvLogOutput(5, &table_, &request);
  // With this kind step 6 no longer logs the PDF file, though its path is still in the request.
  request.dwFileOutputKind = 2;
  PvLogOutput(6, &table_, &request);
  // Step 11 has only its own text and needs no request.
  PvLogOutput(11, &table_, nullptr);
  const std::vector<qalg::Record> log = qalg::readOperationLog();
  std::vector<std::string> texts;
  for (const qalg::Record& r : log) texts.push_back(r.values[0].text);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       sjis("Dolmオープン処理開始"),
                       print + ":\n[PRINTER]\nPRTDRV x\n",
                       pdf + ":\n[MF-PDF]\nPDF-TITLE t\nPDF-OPENPWD ********\nPDF-SECUPWD=********\n",
                       sjis("Skarnスタート処理開始"),
                       job + ":\n[JOB]\nprtid 1\n",
                       corvanel + ":\n[CORVANEL]\nUser u\nPassword ********\n",
                       sjis("Dolmオープン処理開始"),
                       print + ":\n[PRINTER]\nPRTDRV x\n",
                       sjis("Write処理完了"),
                   }));
}

// The word after -w, in either case, becomes eight asterisks whatever its length, and a quoted
// word counts as one with its quotes. A value joined to the option is masked too. All else, even a
// double blank, stays as it was, and a -w at the end has nothing to mask.
TEST(CommandLineMask, PasswordWordIsMasked) {
  EXPECT_EQ(PvMaskCommandLine("prog -u scott -w tiger -b db  \"rep 1\""), "prog -u scott -w ******** -b db  \"rep 1\"");
  EXPECT_EQ(PvMaskCommandLine("prog -W \"a b\" x"), "prog -W ******** x");
  EXPECT_EQ(PvMaskCommandLine("prog -wtiger x"), "prog -w******** x");
  EXPECT_EQ(PvMaskCommandLine("prog -w"), "prog -w");
}

// Run by SlotZeroWritesTheMaskedCommandLine as a program of its own, whose
// command line holds a password: writes the logged text to ZUN1_SLOT0_OUT.
TEST_F(OperationLogTest, SlotZeroChild) {
  const char* out = std::getenv("ZUN1_SLOT0_OUT");
  // In an ordinary run the variable is not set, and this process's own command line holds no
  // password to look for.
  if (!out) GTEST_SKIP() << "run by SlotZeroWritesTheMaskedCommandLine";
  PvLogOutput(0, &table_, nullptr);
  const std::vector<qalg::Record> log = qalg::readOperationLog();
  ASSERT_EQ(log.size(), 1u);
  std::ofstream(out, std::ios::binary) << log[0].values[0].text;
}

// Step 0 logs the command line of the running process, so the test starts its own program again
// with a password among the words and reads the text the child leaves in a file.
TEST_F(OperationLogTest, SlotZeroWritesTheMaskedCommandLine) {
  const std::string out = testing::TempDir() + "/slot0.txt";
  std::string program(MAX_PATH, '\0');
  // readlink adds no closing NUL; the string is cut to the length it returns.
  program.resize(readlink("/proc/self/exe", program.data(), program.size()));
  const std::string variable = "ZUN1_SLOT0_OUT=" + out;
  std::vector<char*> env;
  // The list only borrows its strings. The variable and the folder entry are locals that must live
  // until posix_spawn has been called.
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.push_back(const_cast<char*>(variable.c_str()));
  // The layer holds TEMP and TMP in Windows form; the child's start-up needs a Linux folder.
  char linuxTemp[] = "TMPDIR=/tmp";
  env.push_back(linuxTemp);
  env.push_back(nullptr);
  // The filter limits the child to the one test that writes the file; without it the child would
  // run this test again and start further children.
  const char* argv[] = {program.c_str(), "--gtest_filter=OperationLogTest.SlotZeroChild", "-w", "tiger", nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, const_cast<char**>(argv), env.data()), 0);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ifstream in(out, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // rfind with position 0 looks at the start only, so the text has to begin with the step's name
  // and a colon.
  EXPECT_EQ(text.rfind(sjis("パラメタ解析処理開始") + ":", 0), 0u) << text;
  EXPECT_NE(text.find("--gtest_filter=OperationLogTest.SlotZeroChild -w ********"), std::string::npos) << text;
  EXPECT_EQ(text.find("tiger"), std::string::npos);
}

TEST_F(OperationLogTest, LogSettingsFromTheRegistry) {
  EXPECT_EQ(PvLogGetReg(&table_), 0);
  EXPECT_STREQ(table_.caLogFile, "C:\\ZUN\\log\\zun.log");
  EXPECT_EQ(table_.dwLogSize, 0x100000u);
  registry_.keep("SOFTWARE\\Orvane\\ZUN2000\\Log", "Size");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\ZUN2000\\Log", 0, KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  RegDeleteValueA(key, "Size");
  RegCloseKey(key);
  PvEnvTbl other{};
  // 7 is a mark. With Size missing from the registry the call returns -1 and leaves the 7 alone,
  // but the log file name is filled in all the same.
  other.dwLogSize = 7;
  EXPECT_EQ(PvLogGetReg(&other), -1);
  EXPECT_STREQ(other.caLogFile, "C:\\ZUN\\log\\zun.log");
  EXPECT_EQ(other.dwLogSize, 7u);
}

}  // namespace
