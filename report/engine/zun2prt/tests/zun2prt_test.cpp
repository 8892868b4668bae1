// Zun2prt as a user runs it: its usage text, a refused option on standard
// error, the database password from the environment kept off the command
// line, and words typed in UTF-8 or in code page 932.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"
#include "q9tvalog/log_reader.h"

namespace {

namespace fs = std::filesystem;

using zun2prt_test::readFile;

class Zun2prt : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(ZUN_TEST_OUT_DIR) / "Zun2prt_tests_out" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // A report over a generated form and a CSV file.
    fs::create_directories(dir_ / "forms");
    const std::string generate = std::string("/usr/bin/python3 ") + ZUN_FORM_GENERATOR + " --engine " +
                                 (dir_ / "forms").string() + " > /dev/null";
    ASSERT_EQ(std::system(generate.c_str()), 0);
    fs::copy_file(dir_ / "forms" / "eng_run.pmd", dir_ / "rep.pmd");
    std::ofstream(dir_ / "data.csv") << "A,1,2,3\n";
    std::ofstream(dir_ / "rep.zun") << "[ENVIRONMENT]\nOUTPUT-PRT  1\nMEDDIR  " << dir_.string()
                                    << "\nMEDSUF  pmd\nFIELDTYPE  CSV\nDELIMITER  ,\nDATAFILE  "
                                    << (dir_ / "data.csv").string() << "\n[DATA FORMAT]\nITEM01\nITEM02\n";
    qalg::clearOperationLog();
  }
  // Starts the program with words and the extra environment entries;
  // standard error goes to a file.
  pid_t start(const std::vector<std::string>& words, const std::vector<std::string>& extraEnvironment = {}) {
    const pid_t pid = zun2prt_test::startProgram(words, extraEnvironment, dir_ / "stderr.txt");
    EXPECT_NE(pid, 0);
    return pid;
  }
  int finish(pid_t pid) { return zun2prt_test::finishProgram(pid); }
  std::string errors() const { return readFile(dir_ / "stderr.txt"); }
  // The PDFs the default printer wrote into the home's temporary folder.
  static std::vector<fs::path> printedPdfs() {
    std::vector<fs::path> pdfs;
    for (const auto& e : fs::directory_iterator(fs::path(std::getenv("ZUN_HOME")) / "drive_c" / "windows" / "temp"))
      if (e.path().extension() == ".pdf") pdfs.push_back(e.path());
    return pdfs;
  }
  static void removePrintedPdfs() {
    for (const fs::path& pdf : printedPdfs()) fs::remove(pdf);
  }
  // What an outside tool prints on its standard output.
  static std::string outputOf(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << command;
    return out;
  }
  // The engine's command-line log lines, joined.
  static std::string commandLineLog() {
    std::string joined;
    for (const qalg::Record& r : qalg::readOperationLog())
      if (r.level == 1 && !r.values.empty() && r.values[0].text.find(" -assetsdir ") != std::string::npos)
        joined += r.values[0].text;
    return joined;
  }

  fs::path dir_;
};

TEST_F(Zun2prt, UsageTextWithoutWords) {
  EXPECT_EQ(finish(start({})), 2);
  const std::string text = errors();
  EXPECT_EQ(text.rfind("Usage: Zun2prt [-title タイトル]", 0), 0u) << text;
  EXPECT_NE(text.find("-w"), std::string::npos);
}

TEST_F(Zun2prt, ExitCodesAndTheRefusedOption) {
  EXPECT_EQ(finish(start({"-assetsdir", dir_.string(), "rep"})), 0) << errors();
  EXPECT_EQ(finish(start({"-assetsdir", dir_.string(), "-x", "1", "rep"})), 1);
  EXPECT_EQ(errors(), "ZUN for Web Control: 起動時のパラメタに誤りがあります。\n");
}

TEST_F(Zun2prt, PasswordFromTheEnvironmentStaysOffTheCommandLine) {
  // The engine blocks opening its printer information file, a pipe that
  // nobody writes yet, while the test looks at the running program.
  const fs::path pipe = dir_ / "printer.pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const pid_t pid = start({"-assetsdir", dir_.string(), "-indatacode", "sjis", "-p", pipe.string(), "rep"},
                          {"ZUN_DB_PASSWORD=pw-from-env"});
  // The child shows its own command line once its exec is done.
  std::string cmdline;
  for (int i = 0; i < 2000 && cmdline.find("rep") == std::string::npos; ++i) {
    if (i) usleep(5000);
    cmdline = readFile(fs::path("/proc") / std::to_string(pid) / "cmdline");
  }
  EXPECT_NE(cmdline.find("rep"), std::string::npos);
  EXPECT_EQ(cmdline.find("pw-from-env"), std::string::npos);
  // Every later open of the file (the run reads it again for the
  // attribute files) finds a writer that closes at once.
  std::atomic<bool> done{false};
  std::thread writers([&] {
    while (!done) {
      const int writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) close(writer);
      usleep(2000);
    }
  });
  EXPECT_EQ(finish(pid), 0) << errors();
  done = true;
  writers.join();
  const std::string log = commandLineLog();
  EXPECT_NE(log.find("rep -w ******** "), std::string::npos) << log;
  EXPECT_EQ(log.find("pw-from-env"), std::string::npos);
  EXPECT_TRUE(errors().empty()) << errors();
  // A password on the command line is taken with a warning.
  EXPECT_EQ(finish(start({"-assetsdir", dir_.string(), "-w", "pw", "rep"})), 0);
  EXPECT_NE(errors().find("warning: -w"), std::string::npos);
}

// A report whose name and assets folder are written in kanji: typed in UTF-8
// as a Linux user types them, or in code page 932 as before; a character
// that code page 932 lacks stops the program before it prints anything.
TEST_F(Zun2prt, KanjiReportNameAndAssetsFolder) {
  const fs::path assets = dir_ / "帳票 資産";
  fs::create_directories(assets);
  const std::string report = "請求 書 2026";
  // The sample invoice's form, whose detail line shows the record.
  const std::string form = std::string("/usr/bin/python3 ") + ZUN_FORM_GENERATOR + " --described " +
                           ZUN_SAMPLE_INVOICE_FORM + " '" + (assets / (report + ".pmd")).string() + "'";
  ASSERT_EQ(std::system(form.c_str()), 0);
  std::ofstream(assets / (report + ".dat")) << "C00001,KANJI,1,2,3\n";
  std::ofstream(assets / (report + ".zun")) << "[ENVIRONMENT]\nOUTPUT-PRT  1\nFIELDTYPE  CSV\nDELIMITER  ,\n"
                                               "[DATA FORMAT]\nCUST\nITEM\nQTY\nPRICE\nAMT\n[CONTROL]\nDETAIL  DE\n";
  const std::string reportInCp932 = outputOf("printf '%s' '" + report + "' | iconv -f UTF-8 -t CP932");
  struct Case {
    std::string word;
    int exit;
    std::string errors;
  };
  const Case cases[] = {
      {report, 0, ""},
      {reportInCp932, 0, ""},
      {"請求 書 😀", 2,
       "Zun2prt: the command-line word \"請求 書 😀\" holds U+1F600, a character that code page 932 has no code for; "
       "write the word without it\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    removePrintedPdfs();
    EXPECT_EQ(finish(start({"-assetsdir", assets.string(), "-indatacode", "sjis", c.word})), c.exit);
    EXPECT_EQ(errors(), c.errors);
    const std::vector<fs::path> pdfs = printedPdfs();
    ASSERT_EQ(pdfs.size(), c.exit == 0 ? 1u : 0u);
    if (c.exit == 0) {
      EXPECT_EQ(outputOf("pdftotext -layout '" + pdfs[0].string() + "' -"),
                "C00001   KANJI   1   2   3\n\f");  // the invoice form edits its numbers
    }
  }
}

// A report cannot feed the XML output (its records need a file name or a
// memory block that a report never sends): a print file naming it is
// refused before anything is written, and no XML file is left.
TEST_F(Zun2prt, XmlOutputIsRefusedAtTheStart) {
  const std::string form = std::string("/usr/bin/python3 ") + ZUN_FORM_GENERATOR + " --described " +
                           ZUN_SAMPLE_INVOICE_FORM + " " + (dir_ / "inv.pmd").string();
  ASSERT_EQ(std::system(form.c_str()), 0);
  std::ofstream(dir_ / "inv.dat") << "C00001,KANJI,1,2,3\n";
  std::ofstream(dir_ / "inv.zun") << "[ENVIRONMENT]\nOUTPUT-PRT  1\nFIELDTYPE  CSV\nDELIMITER  ,\n"
                                     "[DATA FORMAT]\nCUST\nITEM\nQTY\nPRICE\nAMT\n[CONTROL]\nDETAIL  DE\n";
  const fs::path xml = dir_ / "inv.xml";
  std::ofstream(dir_ / "xml.env") << "[PRINTER]\r\nPRTNAME     Files\r\nSTREAM      3\r\nSTREAMFILE  " << xml.string()
                                  << "\r\n";
  EXPECT_EQ(
      finish(start({"-assetsdir", dir_.string(), "-indatacode", "sjis", "-p", (dir_ / "xml.env").string(), "inv"})), 1);
  EXPECT_EQ(errors(), "ZUN for Web Control: 帳票に未サポート機能が含まれているため処理できません。(STREAM:3)\n");
  EXPECT_FALSE(fs::exists(xml));
}

}  // namespace
