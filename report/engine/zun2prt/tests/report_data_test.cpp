// A customer ledger printed by Zun2prt as a user prints it, judged by
// pdftotext against the figures Python makes from the same CSV: the page
// heads with the date set by the script, the page's customer and "n / N",
// the same pages from a private PostgreSQL server, and each bad input's
// message, exit code and missing PDF.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "postgres_server.h"
#include "program_run.h"
#include "q9tvalog/log_reader.h"

namespace {

namespace fs = std::filesystem;

using zun2prt_test::readFile;

std::string output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// A line's words joined by one blank.
std::string words(const std::string& line) {
  std::istringstream in(line);
  std::string word, joined;
  while (in >> word) joined += (joined.empty() ? "" : " ") + word;
  return joined;
}

std::vector<std::string> nonEmptyLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!words(line).empty()) lines.push_back(words(line));
  return lines;
}

constexpr char kScript[] =
    "[ENVIRONMENT]\nFIELDTYPE   CSV\nDELIMITER   ,\nOUTPUT-PRT  1\n%ENV%"
    "[DATA FORMAT]\nCUST    BREAK-1\nITEM\nQTY\nPRICE\nAMT\nTOTAL   SUM(AMT)\nPAGENO  SPAGE\nTPAGES  STPAGE\n"
    "DATE\nHCUST\nSLASH\nCHEAD\n%SQL%"
    "[CONTROL]\nPAGE-HEAD\nSET DATE TO \"2026/12/28\"\nSET SLASH TO \"/\"\nMOVE CUST TO HCUST\n"
    "CNTL-HEAD  CUST  CH\nMOVE CUST TO CHEAD\nDETAIL  DE\nCOMPUTE TOTAL\nCNTL-FOOT  CUST  CF\nPAGE-FOOT\n";

class Ledger : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(ZUN_TEST_OUT_DIR) / "Zun2prt_tests_out" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const std::string generate = std::string("/usr/bin/python3 ") + ZUN_FORM_GENERATOR + " --described " +
                                 ZUN_TEST_SOURCE_DIR + "/tests/ledger.json " + (dir_ / "ledger.pmd").string();
    ASSERT_EQ(std::system(generate.c_str()), 0);
    temp_ = fs::path(std::getenv("ZUN_HOME")) / "drive_c" / "windows" / "temp";
    qalg::clearOperationLog();
  }
  // The script in code page 932, with extra ENVIRONMENT lines and sections.
  void script(const std::string& environment = "", const std::string& sections = "") {
    std::string text = kScript;
    text.replace(text.find("%ENV%"), 5, environment);
    text.replace(text.find("%SQL%"), 5, sections);
    std::ofstream(dir_ / "ledger.utf8") << text;
    ASSERT_EQ(std::system(("iconv -f UTF-8 -t CP932 -o " + (dir_ / "ledger.zun").string() + " " +
                           (dir_ / "ledger.utf8").string())
                              .c_str()),
              0);
  }
  // The records of 40 customers, 1 to 17 each, in UTF-8.
  static std::vector<std::string> records() {
    const char* items[] = {"消しゴム", "付箋", "封筒長形", "クリップ", "ボールペン黒", "ノート", "ファイル", "のり"};
    std::vector<std::string> out;
    unsigned seed = 7;
    auto next = [&](unsigned n) { return (seed = seed * 1103515245u + 12345u) / 65536u % n; };
    for (int c = 1; c <= 40; ++c) {
      const unsigned count = 1 + next(17);
      for (unsigned k = 0; k < count; ++k) {
        const unsigned qty = 1 + next(50), price = 50 + next(3000);
        char line[128];
        std::snprintf(line, sizeof line, "C%05d,%s,%u,%u,%u", c, items[next(8)], qty, price, qty * price);
        out.push_back(line);
      }
    }
    return out;
  }
  void data(const std::vector<std::string>& lines) {
    std::ofstream out(dir_ / "ledger.dat", std::ios::binary);
    for (const std::string& l : lines) out << l << "\n";
  }
  // Runs Zun2prt; its exit code, standard error in errors_.
  int run(const std::vector<std::string>& extra, const std::vector<std::string>& environment = {},
          const std::string& code = "utf8") {
    for (const auto& f : fs::directory_iterator(temp_))
      if (f.path().extension() == ".pdf") fs::remove(f.path());
    std::vector<std::string> words = {"-assetsdir", dir_.string(), "-indatacode", code};
    words.insert(words.end(), extra.begin(), extra.end());
    words.push_back("ledger");
    const pid_t pid = zun2prt_test::startProgram(words, environment, dir_ / "stderr.txt");
    EXPECT_NE(pid, 0);
    const int exit = zun2prt_test::finishProgram(pid);
    errors_ = readFile(dir_ / "stderr.txt");
    return exit;
  }
  std::vector<fs::path> pdfs() const {
    std::vector<fs::path> found;
    for (const auto& f : fs::directory_iterator(temp_))
      if (f.path().extension() == ".pdf") found.push_back(f.path());
    return found;
  }
  // The one PDF's pages as pdftotext -layout gives them, each page's lines
  // of words.
  std::vector<std::vector<std::string>> pages() const {
    const std::vector<fs::path> found = pdfs();
    EXPECT_EQ(found.size(), 1u);
    if (found.size() != 1) return {};
    const std::string text = output("pdftotext -layout '" + found[0].string() + "' -");
    std::vector<std::vector<std::string>> out;
    size_t start = 0;
    for (size_t end; (end = text.find('\f', start)) != std::string::npos; start = end + 1)
      out.push_back(nonEmptyLines(text.substr(start, end - start)));
    return out;
  }
  // Python's lines for the data file.
  std::vector<std::string> figures() const {
    return nonEmptyLines(output("/usr/bin/python3 " + std::string(ZUN_TEST_SOURCE_DIR) + "/tests/ledger_figures.py '" +
                                (dir_ / "ledger.dat").string() + "'"));
  }
  // Every page's head: the date, the customer of the page's first line,
  // "n / N"; the lines below the heads, in order.
  std::vector<std::string> checkedBody(const std::vector<std::vector<std::string>>& pages) const {
    std::vector<std::string> body;
    for (size_t p = 0; p < pages.size(); ++p) {
      if (pages[p].size() < 2) {
        ADD_FAILURE() << "page " << p + 1 << " is empty";
        continue;
      }
      char count[32];
      std::snprintf(count, sizeof count, "%04zu / %04zu", p + 1, pages.size());
      const std::string customer = pages[p][1].substr(0, pages[p][1].find(' '));
      EXPECT_EQ(pages[p][0], "2026/12/28 " + customer + " " + count) << "page " << p + 1;
      body.insert(body.end(), pages[p].begin() + 1, pages[p].end());
    }
    return body;
  }
  // The operation log's lines holding text (code page 932 in the log).
  static int logged(const std::string& utf8) {
    const std::string text = output("printf '%s' '" + utf8 + "' | iconv -f UTF-8 -t CP932");
    int n = 0;
    for (const qalg::Record& r : qalg::readOperationLog())
      if (!r.values.empty() && r.values[0].text.find(text) != std::string::npos) ++n;
    return n;
  }

  fs::path dir_, temp_;
  std::string errors_;
};

// Customers that start a page with their heading, and one whose records
// run over a page, show on every page; the totals are Python's. The same
// records from PostgreSQL, with the page count of a counting pass, give
// the same pages.
TEST_F(Ledger, PagesFromCsvAndFromPostgresqlAgree) {
  script();
  data(records());
  ASSERT_EQ(run({}), 0) << errors_;
  const std::vector<std::vector<std::string>> fromCsv = pages();
  ASSERT_GT(fromCsv.size(), 3u);
  EXPECT_EQ(checkedBody(fromCsv), figures());
  EXPECT_TRUE(errors_.empty()) << errors_;

  pgtest::Server* server = pgtest::Server::shared();
  ASSERT_NE(server, nullptr) << pgtest::Server::reason();
  std::string load =
      "set client_min_messages = warning; drop table if exists ledger; create table ledger (n int, cust varchar(6), "
      "item varchar(40), "
      "qty int, price int, amt bigint); insert into ledger values ";
  int n = 0;
  for (const std::string& r : records()) {
    std::vector<std::string> f;
    std::stringstream s(r);
    for (std::string field; std::getline(s, field, ',');) f.push_back(field);
    load += n++ ? ",(" : "(";
    load += std::to_string(n) + ",'" + f[0] + "','" + f[1] + "'," + f[2] + "," + f[3] + "," + f[4] + ")";
  }
  ASSERT_EQ(server->psql(load + ";"), "");
  script("", "[SQL]\nselect cust, item, qty, price, amt from ledger order by n\n");
  ASSERT_EQ(run({"-y", "ORACLE", "-b", server->url(), "-u", pgtest::kUser},
                {std::string("ZUN_DB_PASSWORD=") + pgtest::kPassword, "NLS_LANG=AMERICAN_AMERICA.UTF8"}),
            0)
      << errors_;
  EXPECT_EQ(pages(), fromCsv);
}

// Each bad record stops the run with its message on the console (the
// record's line in the operation log where the message has no room for
// it), exit 1 and no PDF; text cut at an item's end and a field more than the data
// items take are warned about with WARNMSG Y (and always logged), and the
// report prints.
TEST_F(Ledger, BadRecordsAndTheirMessages) {
  struct Case {
    const char* what;
    std::string environment;
    std::string badRecord;  // the third record
    int exitCode;
    std::string errors;
    std::string logLine = "";  // what the operation log adds
    std::string code = "utf8";
  };
  const std::string zun = "ZUN for Web Control: ";
  const Case cases[] = {
      {"an amount of more digits than its item", "", "C00002,ノート,1,123,15239902615", 1,
       zun + "数字項目<AMT>の入力データの桁数が項目長を超えているため処理できません。処理を打ち切ります。"
             "(入力データの行番号:3)\n"},
      {"a quantity of more digits than its item", "", "C00002,ノート,12345,1,12345", 1,
       zun + "数字項目<QTY>の入力データの桁数が項目長を超えているため処理できません。処理を打ち切ります。"
             "(入力データの行番号:3)\n"},
      {"leading zeros beyond the item are no digits", "", "C00002,ノート,00012,1,12", 0, ""},
      {"a customer key longer than its item", "WARNMSG  Y\n", "C000021,ノート,1,1,1", 0,
       zun + "項目<CUST>の入力データが項目長を超えているため、項目長を超えた部分を切り捨てました。"
             "(入力データの行番号:3)\n"},
      {"an item name longer than its item", "WARNMSG  Y\n", "C00002,ノートノートノートノート,1,1,1", 0,
       zun + "項目<ITEM>の入力データが項目長を超えているため、項目長を超えた部分を切り捨てました。"
             "(入力データの行番号:3)\n"},
      {"a field more than the data items", "WARNMSG  Y\n", "C00002,ノート,1,1,1,,,,,more", 0,
       zun +
           "入力データのフィールド数がデータ定義の項目数を超えています。項目<CHEAD>より後のフィールドは読み捨てました。"
           "(入力データの行番号:3)\n"},
      {"a cut without WARNMSG Y is only logged", "", "C00002,ファイルファイルファイルファイル,1,1,1", 0, ""},
      {"a record of too few fields", "", "C00002,ノート,3", 1,
       zun + "数字項目<AMT>として読み込んだデータが不当であるため処理できません。処理を打ち切ります。\n",
       "input data line 3: no number for item <AMT>"},
      {"UTF-8 records read as Shift-JIS", "", "C00002,ノート,1,1,1", 1,
       zun + "文字コード変換に失敗しました。処理を打ち切ります。\n", "input data line 1: not Shift-JIS text", "sjis"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script(c.environment);
    data({"C00001,のり,2,100,200", "", c.badRecord, "C00003,付箋,3,10,30"});
    EXPECT_EQ(run({}, {}, c.code), c.exitCode);
    EXPECT_EQ(errors_, c.errors);
    EXPECT_EQ(pdfs().size(), c.exitCode == 0 ? 1u : 0u);
    if (!c.logLine.empty()) {
      EXPECT_EQ(logged(c.logLine), 1);
    }
  }
  EXPECT_EQ(
      logged(
          "項目<ITEM>の入力データが項目長を超えているため、項目長を超えた部分を切り捨てました。(入力データの行番号:3)"),
      2);
}

// A last DETAIL (ELSE) takes every record that the DETAIL before it
// refuses, under CONDITION ONCE and ALL: the big quantities print at the
// left in BIG, the others indented in DE.
TEST_F(Ledger, AnElseDetailTakesTheRecordsTheConditionBeforeItRefuses) {
  std::ofstream(dir_ / "cond.json") << R"({"edition": 133, "engine": {
  "header": {"20": [">H", 40], "22": [">H", 80], "24": [">H", 60], "28": ["B", 138], "36": ["B", 160]},
  "items": [{"name": "CUST", "kind": 18, "a": 6, "b": 6, "key": 5, "line": 0, "column": 2},
            {"name": "QTY", "kind": 17, "a": 4, "b": 4, "key": 16, "line": 0, "column": 10},
            {"name": "CUST2", "kind": 18, "a": 6, "b": 6, "key": 25, "line": 0, "column": 30},
            {"name": "QTY2", "kind": 17, "a": 4, "b": 4, "key": 36, "line": 0, "column": 40}],
  "list": [{"name": "CUST", "length": 6, "detail": true}, {"name": "QTY", "length": 4, "detail": true},
           {"name": "CUST2", "length": 6, "detail": true}, {"name": "QTY2", "length": 4, "detail": true}],
  "groups": [{"name": "BIG", "members": ["CUST", "QTY"], "bytes": [0, 1, 1, 0, 0, 0], "values": [1, 1, 0, 0]},
             {"name": "DE", "members": ["CUST2", "QTY2"], "bytes": [0, 1, 1, 0, 0, 0], "values": [1, 1, 0, 0]}]}})";
  ASSERT_EQ(std::system((std::string("/usr/bin/python3 ") + ZUN_FORM_GENERATOR + " --described " +
                         (dir_ / "cond.json").string() + " " + (dir_ / "cond.pmd").string())
                            .c_str()),
            0);
  std::ofstream(dir_ / "cond.dat") << "C00001,150\nC00002,20\nC00003,300\nC00004,5\nC00005,7\n";
  const std::vector<std::string> want = {"C00001 0150", "  C00002 0020", "C00003 0300", "  C00004 0005",
                                         "  C00005 0007"};
  for (const char* mode : {"ONCE", "ALL"}) {
    std::ofstream(dir_ / "cond.zun") << "[ENVIRONMENT]\nFIELDTYPE  CSV\nDELIMITER  ,\nOUTPUT-PRT  1\nCONDITION  "
                                     << mode
                                     << "\n[DATA FORMAT]\nCUST\nQTY\n[CONTROL]\nDETAIL  (QTY >= 100)  BIG\n"
                                        "DETAIL  (ELSE)  DE\nMOVE  CUST  TO  CUST2\nMOVE  QTY  TO  QTY2\n";
    for (const fs::path& pdf : pdfs()) fs::remove(pdf);
    const pid_t pid = zun2prt_test::startProgram({"-assetsdir", dir_.string(), "-indatacode", "sjis", "cond"}, {},
                                                 dir_ / "stderr.txt");
    ASSERT_EQ(zun2prt_test::finishProgram(pid), 0) << mode << ": " << readFile(dir_ / "stderr.txt");
    const std::vector<fs::path> found = pdfs();
    ASSERT_EQ(found.size(), 1u) << mode;
    // Each line's words, two blanks before an indented one.
    std::vector<std::string> lines;
    std::istringstream text(output("pdftotext -layout '" + found[0].string() + "' -"));
    for (std::string line; std::getline(text, line);)
      if (!words(line).empty()) lines.push_back((line[0] == ' ' ? "  " : "") + words(line));
    EXPECT_EQ(lines, want) << mode;
  }
}

// A missing data file's message shows its path in one form; the missing
// form's message has no room for its path, which the operation log holds.
TEST_F(Ledger, MissingFilesNameTheirPaths) {
  script();
  EXPECT_EQ(run({}), 1);
  EXPECT_EQ(errors_, "ZUN for Web Control: データファイル<" + (dir_ / "ledger.dat").string() +
                         ">の読込みに失敗しました。データファイル名を確認してください。\n");
  data(records());
  fs::remove(dir_ / "ledger.pmd");
  EXPECT_EQ(run({}), 1);
  EXPECT_EQ(errors_, "ZUN for Web Control: 帳票様式定義が定義されていません。帳票資源を確認してください。\n");
  EXPECT_EQ(logged("form file: " + (dir_ / "ledger.pmd").string()), 1);
  EXPECT_TRUE(pdfs().empty());
}

}  // namespace
