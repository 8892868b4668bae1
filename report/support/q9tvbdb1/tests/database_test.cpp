// Database access on real SQLite files through the client library: the
// dispatch and state rules, lines against the sqlite3 program's export,
// long values, the line limit, breaks, the error list and the trace.
#include "q9tvbdb1/database.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "db_support.h"
#include "q9tvacmn/common.h"
#include "w32base/w32base.h"

namespace {

namespace fs = std::filesystem;
using namespace dbtest;

// The sqlite3 program's export of a query, a line per row.
std::vector<std::string> sqlite3Export(const std::string& database, const std::string& query) {
  const std::string command = "sqlite3 -batch -separator \"$(printf '\\037')\" '" + database + "' \"" + query + "\"";
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  std::vector<std::string> lines;
  std::string line;
  for (int c; (c = std::fgetc(pipe)) != EOF;) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  EXPECT_EQ(pclose(pipe), 0);
  return lines;
}

class Database : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(ZunDbCleanup(ZUNDB_TYPE_ORACLE), 0);
    SetEnvironmentVariableA("NLS_LANG", nullptr);
  }
  void start(const std::string& database, DWORD trace = 0) {
    ZunDbParam block = startupBlock(database.c_str(), "scott", "tiger", 1, trace);
    ASSERT_EQ(ZunDbStartup(&block), 0) << std::hex << block.result << " " << firstError();
  }
  // A count that never ends by itself, fetched a row at a time: its first
  // fetch runs until a break.
  void executeEndlessQuery() {
    ZunDbParam sql = sqlBlock(
        nullptr, "with recursive n(i) as (select 1 union all select i + 1 from n) select count(*) from n", 1, ',');
    ASSERT_EQ(ZunDbSqlExecute(&sql), 0);
  }
};

const char kAllTypes[] =
    "create table t(k integer, v varchar2(12), c char(5), n number, d date, l long);"
    "insert into t values (1, 'alpha', 'ab', 0.5, '2024-02-29', 'first long');"
    "insert into t values (2, '', 'x', -0.5, '2024-03-01 13:04:05', null);"
    "insert into t values (3, null, null, 12.5, null, '');"
    "insert into t values (4, '表示', 'yyyyy', 42, '2024-03-02 01:02:03', 'x');"
    "insert into t values (null, 'last', 'z', -7, '2024-12-31', 'end');";

TEST_F(Database, DispatchRulesWithoutASession) {
  EXPECT_EQ(ZunDbDisconnect(ZUNDB_TYPE_ORACLE), 0);
  EXPECT_EQ(ZunDbCleanup(ZUNDB_TYPE_ORACLE), 0);
  ZunDbParam sql = sqlBlock("select 1", nullptr);
  EXPECT_EQ(ZunDbSqlExecute(&sql), -1);
  EXPECT_EQ(sql.result, ZUNDB_BAD_ORDER);
  EXPECT_EQ(ZunDbBreak(&sql), 0);  // nothing to break
  EXPECT_EQ(ZunDbSqlExecute(nullptr), -1);
  EXPECT_EQ(firstError(), cp932("内部矛盾が発生しました。（パラメタ）(10060)"));
  // A type other than Oracle is refused by every entry.
  ZunDbParam other = sqlBlock("select 1", nullptr);
  other.dbType = 1;
  EXPECT_EQ(ZunDbSqlExecute(&other), -1);
  EXPECT_EQ(other.result, ZUNDB_BAD_TYPE);
  EXPECT_EQ(ZunDbSqlGet(&other), nullptr);
  EXPECT_EQ(ZunDbSqlGetNextLine(&other), ZUNDB_LINE_FAILED);
  EXPECT_EQ(ZunDbCleanup(1), -1);
  ZunDbErrorEntry* list = nullptr;
  EXPECT_EQ(ZunDbGetLastError(1, &list), 1);
  EXPECT_EQ(list->text, cp932("DBタイプを確認してください。(10010)"));
  EXPECT_EQ(ZunDbGetLastError(1, nullptr), 0);
}

TEST_F(Database, StartupChecksAndTheStartedState) {
  const std::string db = makeDatabase("startup.db", "create table t(a int);");
  ZunDbParam noPassword = startupBlock(db.c_str(), "scott", nullptr);
  EXPECT_EQ(ZunDbStartup(&noPassword), -1);
  EXPECT_EQ(noPassword.result, ZUNDB_BAD_PASSWORD);
  // A failed start-up stays started until clean-up.
  ZunDbParam again = startupBlock(db.c_str());
  EXPECT_EQ(ZunDbStartup(&again), -1);
  EXPECT_EQ(again.result, ZUNDB_BAD_ORDER);
  ASSERT_EQ(ZunDbCleanup(ZUNDB_TYPE_ORACLE), 0);
  // External authentication needs neither user nor password.
  ZunDbParam external = startupBlock(db.c_str(), nullptr, nullptr, ZUNDB_CREDENTIAL_EXTERNAL);
  EXPECT_EQ(ZunDbStartup(&external), 0) << std::hex << external.result;
  ZunDbErrorEntry* list = nullptr;
  EXPECT_EQ(ZunDbGetLastError(ZUNDB_TYPE_ORACLE, &list), 0);
  ASSERT_EQ(ZunDbCleanup(ZUNDB_TYPE_ORACLE), 0);

  const std::string missing = (fs::path(ZUN_TEST_OUT_DIR) / "q9tvbdb1" / "missing.db").string();
  ZunDbParam wrongName = startupBlock(missing.c_str());
  EXPECT_EQ(ZunDbStartup(&wrongName), -1);
  EXPECT_EQ(wrongName.result, ZUNDB_CLIENT_ERROR);
  ASSERT_EQ(ZunDbGetLastError(ZUNDB_TYPE_ORACLE, &list), 1);
  EXPECT_EQ(list->clientCode, 12154);
  EXPECT_EQ(std::string(list->text).rfind("ORA-12154: ", 0), 0u) << list->text;
  EXPECT_EQ(std::string(list->text).find('\n'), std::string::npos);
}

TEST_F(Database, ClientCodeFromNlsLang) {
  const std::string db = makeDatabase("nls.db", "create table t(a int);");
  const struct {
    const char* value;
    DWORD code;
  } cases[] = {{"JAPANESE_JAPAN.JA16SJIS", 1},
               {"american_america.utf8", 4},
               {"JAPANESE_JAPAN", 0},
               {"X.UTF8X", 0},
               {"japanese_japan.JA16EUCYEN", 2}};
  for (const auto& c : cases) {
    SetEnvironmentVariableA("NLS_LANG", c.value);
    ZunDbParam block = startupBlock(db.c_str());
    EXPECT_EQ(ZunDbStartup(&block), 0) << c.value;
    EXPECT_EQ(block.startup.clientCode, c.code) << c.value;
    ASSERT_EQ(ZunDbCleanup(ZUNDB_TYPE_ORACLE), 0);
  }
}

TEST_F(Database, LinesMatchTheSqlite3ExportAfterNormalising) {
  const std::string db = makeDatabase("lines.db", kAllTypes);
  start(db);
  // The documented forms: CHAR blank-padded, dates as YYYY/MM/DD HH24:MI:SS,
  // empty strings as NULL, NULL as an empty field; the export is asked for
  // the same forms. The database holds UTF-8; the client gives code page 932.
  const std::vector<std::string> expected =
      sqlite3Export(db,
                    "select k, nullif(v, ''), iif(c is null, null, printf('%-5s', c)), n, strftime('%Y/%m/%d "
                    "%H:%M:%S', d), nullif(l, '') "
                    "from t order by rowid");
  ASSERT_EQ(expected.size(), 5u);
  std::vector<std::string> converted;
  for (const std::string& line : expected) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line.compare(i, 6, "表示") == 0) {
        out += "\x95\x5c\x8e\xa6";
        i += 5;
      } else {
        out += line[i];
      }
    }
    converted.push_back(out);
  }
  for (DWORD rows : {1u, 2u, 3u, 0u, 5000u}) {
    ZunDbParam sql = sqlBlock(nullptr, "select k, v, c, n, d, l from t order by rowid", rows);
    ASSERT_EQ(ZunDbSqlExecute(&sql), 0) << std::hex << sql.result << " " << firstError();
    EXPECT_EQ(allLines(), converted) << "rows per fetch " << rows;
  }
  // Without the LONG column the batches really hold several rows, and a
  // last batch whose first column is NULL still counts.
  for (DWORD rows : {1u, 2u, 4u, 16u}) {
    ZunDbParam sql = sqlBlock(nullptr, "select k, v, c, n, d from t order by rowid", rows);
    ASSERT_EQ(ZunDbSqlExecute(&sql), 0) << std::hex << sql.result;
    std::vector<std::string> lines = allLines();
    ASSERT_EQ(lines.size(), 5u) << "rows per fetch " << rows;
    EXPECT_EQ(lines[4], std::string("") + kDelimiter + "last" + kDelimiter + "z    " + kDelimiter + "-7" + kDelimiter +
                            "2024/12/31 00:00:00");
    EXPECT_EQ(lines[1], std::string("2") + kDelimiter + kDelimiter + "x    " + kDelimiter + "-0.5" + kDelimiter +
                            "2024/03/01 13:04:05");
  }
}

TEST_F(Database, HeadingAndDetailLinesAndTheirOrder) {
  const std::string db = makeDatabase("heading.db",
                                      "create table t(a varchar2(5), b varchar2(5));"
                                      "insert into t values ('X', 'Y'); insert into t values (null, 'Z');");
  start(db);
  ZunDbParam both = sqlBlock("select 'head' || count(*) from t", "select a, null, b from t order by b", 1, ',');
  ASSERT_EQ(ZunDbSqlExecute(&both), 0);
  EXPECT_EQ(allLines(), (std::vector<std::string>{"head2", "X,,Y", ",,Z"}));
  ZunDbParam fetch = headerBlock();
  EXPECT_EQ(ZunDbSqlGetNextLine(&fetch), ZUNDB_LINE_FAILED);  // after its NULL
  EXPECT_EQ(fetch.result, ZUNDB_BAD_ORDER);

  ZunDbParam noRow = sqlBlock("select a from t where 0", "select b from t order by b", 0, ',');
  ASSERT_EQ(ZunDbSqlExecute(&noRow), 0);
  EXPECT_EQ(allLines(), (std::vector<std::string>{"", "Y", "Z"}));

  ZunDbParam headingAlone = sqlBlock("select b from t order by b", nullptr, 0, ',');
  ASSERT_EQ(ZunDbSqlExecute(&headingAlone), 0);
  EXPECT_EQ(allLines(), (std::vector<std::string>{"Y"}));

  ZunDbParam get = sqlBlock("select 'h'", "select b, a from t order by b", 1, ',');
  char** lines = ZunDbSqlGet(&get);
  ASSERT_NE(lines, nullptr);
  std::vector<std::string> got;
  for (char** l = lines; *l; ++l) got.emplace_back(*l);
  EXPECT_EQ(got, (std::vector<std::string>{"h", "Y,X", "Z,"}));
  EXPECT_EQ(ZunDbSqlGetNextLine(&fetch), ZUNDB_LINE_FAILED);  // SqlGet marks no execution
}

TEST_F(Database, StatementChecks) {
  const std::string db = makeDatabase(
      "checks.db", "create table t(a int, l1 long, l2 long, b blob); insert into t values (1, 'x', 'y', x'00');");
  start(db);
  const struct {
    const char* heading;
    const char* detail;
    char delimiter;
    DWORD result;
  } cases[] = {
      {nullptr, nullptr, ',', ZUNDB_BAD_SQL},
      {"", "", ',', ZUNDB_BAD_SQL},
      {nullptr, "select a from t", 0, ZUNDB_BAD_DELIMITER},
      {nullptr, "update t set a = 2", ',', ZUNDB_BAD_SQL},
      {nullptr, "select l1, l2 from t", ',', ZUNDB_BAD_DATA_TYPE},
      {nullptr, "select b from t", ',', ZUNDB_BAD_DATA_TYPE},
      {nullptr, "select * from nowhere", ',', ZUNDB_CLIENT_ERROR},
  };
  for (const auto& c : cases) {
    ZunDbParam sql = sqlBlock(c.heading, c.detail, 0, c.delimiter);
    EXPECT_EQ(ZunDbSqlExecute(&sql), -1) << (c.detail ? c.detail : "");
    EXPECT_EQ(sql.result, c.result) << (c.detail ? c.detail : "");
    ZunDbParam fetch = headerBlock();
    EXPECT_EQ(ZunDbSqlGetNextLine(&fetch), ZUNDB_LINE_FAILED);
  }
  ZunDbParam missing = sqlBlock(nullptr, "select * from nowhere", 0, ',');
  EXPECT_EQ(ZunDbSqlExecute(&missing), -1);
  ZunDbErrorEntry* list = nullptr;
  ASSERT_EQ(ZunDbGetLastError(ZUNDB_TYPE_ORACLE, &list), 1);
  EXPECT_EQ(list->clientCode, 942);
  const std::string text = list->text;
  EXPECT_EQ(text.rfind("ORA-00942: table or view does not exist", 0), 0u) << text;
  EXPECT_EQ(text.back(), ')');
  EXPECT_EQ(text.find('\n'), std::string::npos);
  // The update was refused before it ran; the session is still usable.
  ZunDbParam sql = sqlBlock(nullptr, "select a from t", 0, ',');
  ASSERT_EQ(ZunDbSqlExecute(&sql), 0) << std::hex << sql.result << " " << firstError();
  EXPECT_EQ(allLines(), (std::vector<std::string>{"1"}));
  ZunDbParam check = sqlBlock("select a from t", nullptr);
  EXPECT_EQ(ZunDbSqlCheck(&check), 0);
  ZunDbParam badCheck = sqlBlock("select b from t", nullptr);
  EXPECT_EQ(ZunDbSqlCheck(&badCheck), -1);
  EXPECT_EQ(badCheck.result, ZUNDB_BAD_DATA_TYPE);
}

TEST_F(Database, LongValuesAndTheLineLimit) {
  const std::string exact(32768 - 2, 'a');  // with "1," the line is 32768 bytes
  const std::string pieces(5000, 'p');
  const std::string db = makeDatabase("limit.db",
                                      "create table t(k int, l long);"
                                      "insert into t values (1, '" +
                                          exact +
                                          "');"
                                          "insert into t values (2, '" +
                                          pieces +
                                          "');"
                                          "insert into t values (3, '" +
                                          exact + "b');");
  start(db);
  ZunDbParam sql = sqlBlock(nullptr, "select k, l from t order by k", 100, ',');
  ASSERT_EQ(ZunDbSqlExecute(&sql), 0);
  ZunDbParam fetch = headerBlock();
  char* line = ZunDbSqlGetNextLine(&fetch);
  ASSERT_NE(line, ZUNDB_LINE_FAILED);
  EXPECT_EQ(std::strlen(line), 32768u);
  line = ZunDbSqlGetNextLine(&fetch);
  ASSERT_NE(line, ZUNDB_LINE_FAILED);
  EXPECT_EQ(std::string(line), "2," + pieces);
  EXPECT_EQ(ZunDbSqlGetNextLine(&fetch), ZUNDB_LINE_FAILED);
  EXPECT_EQ(fetch.result, ZUNDB_LINE_TOO_LONG);
  EXPECT_EQ(firstError(), cp932("1レコードのデータが長すぎます。(20130)"));
}

TEST_F(Database, ViewChangeKeepsTheOrganisation) {
  const std::string db = makeDatabase("view.db",
                                      "create table t(org varchar2(5), v varchar2(5));"
                                      "insert into t values ('101', 'mine');"
                                      "insert into t values ('202', 'other');");
  start(db);
  ZunDbParam view = headerBlock();
  EXPECT_EQ(ZunDbViewChange(&view), -1);
  EXPECT_EQ(view.result, ZUNDB_BAD_PARAMETER);
  view.view.organisation = "101";
  ASSERT_EQ(ZunDbViewChange(&view), 0) << std::hex << view.result << firstError();
  ZunDbParam sql = sqlBlock(nullptr, "select v from t where org = client_org_id()", 0, ',');
  ASSERT_EQ(ZunDbSqlExecute(&sql), 0);
  EXPECT_EQ(allLines(), (std::vector<std::string>{"mine"}));
}

TEST_F(Database, BreakStopsALongQueryAndStaysUntilCleanup) {
  const std::string db = makeDatabase("break.db", "create table t(a int); insert into t values (1);");
  start(db);
  ASSERT_NO_FATAL_FAILURE(executeEndlessQuery());
  const BrokenFetch fetch = fetchWithBreakAfter(std::chrono::milliseconds(100));
  EXPECT_LT(fetch.took, std::chrono::seconds(10));
  EXPECT_EQ(fetch.block.result, ZUNDB_INTERRUPTED);
  ZunDbParam next = sqlBlock(nullptr, "select a from t", 0, ',');
  EXPECT_EQ(ZunDbSqlExecute(&next), -1);
  EXPECT_EQ(next.result, ZUNDB_INTERRUPTED);
  ASSERT_EQ(ZunDbCleanup(ZUNDB_TYPE_ORACLE), 0);
  start(db);
  EXPECT_EQ(ZunDbSqlExecute(&next), 0);
  EXPECT_EQ(allLines(), (std::vector<std::string>{"1"}));
}

TEST_F(Database, CallsWhileAnotherRunsAreRefused) {
  const std::string db = makeDatabase("busy.db", "create table t(a int);");
  start(db);
  ASSERT_NO_FATAL_FAILURE(executeEndlessQuery());
  ZunDbParam fetch = headerBlock();
  std::thread worker([&] { EXPECT_EQ(ZunDbSqlGetNextLine(&fetch), ZUNDB_LINE_FAILED); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Clean-up and other calls wait for no one: they fail while the fetch runs.
  EXPECT_EQ(ZunDbCleanup(ZUNDB_TYPE_ORACLE), -1);
  ZunDbParam other = sqlBlock(nullptr, "select a from t", 0, ',');
  EXPECT_EQ(ZunDbSqlExecute(&other), -1);
  EXPECT_EQ(other.result, ZUNDB_BAD_ORDER);
  ZunDbParam stop = sqlBlock(nullptr, nullptr);
  EXPECT_EQ(ZunDbBreak(&stop), 0);
  worker.join();
  EXPECT_EQ(fetch.result, ZUNDB_INTERRUPTED);
}

TEST_F(Database, Utf8ClientGetsConvertedStatementsAndWiderBuffers) {
  // Two characters of three UTF-8 bytes each fill a VARCHAR2(2) column only
  // because a UTF-8 client's buffers are three times the described size.
  const std::string db = makeDatabase("utf8.db",
                                      "create table t(v varchar2(2), n number);"
                                      "insert into t values ('表示', 0.25);");
  SetEnvironmentVariableA("NLS_LANG", "AMERICAN_AMERICA.UTF8");
  start(db);
  const std::string statement = cp932("select v, n from t where v = '表示'");
  ZunDbParam sql = sqlBlock(nullptr, statement.c_str(), 0, ',');
  ASSERT_EQ(ZunDbSqlExecute(&sql), 0) << std::hex << sql.result << " " << firstError();
  EXPECT_EQ(allLines(), (std::vector<std::string>{"表示,0.25"}));
}

TEST_F(Database, HundredThousandRowsInBatches) {
  const std::string db = makeDatabase("many.db",
                                      "create table t(k integer, v varchar2(20), n number);"
                                      "with recursive s(i) as (select 1 union all select i + 1 from s where i < 100000)"
                                      " insert into t select i, 'row ' || i, i / 4.0 from s;");
  const std::vector<std::string> expected = sqlite3Export(db, "select k, v, n from t order by k");
  start(db);
  ZunDbParam sql = sqlBlock(nullptr, "select k, v, n from t order by k", 1024);
  ASSERT_EQ(ZunDbSqlExecute(&sql), 0);
  const std::vector<std::string> lines = allLines();
  ASSERT_EQ(lines.size(), 100000u);
  EXPECT_EQ(lines, expected);
}

std::vector<std::string> traceFiles() {
  char folder[260] = {};
  EXPECT_TRUE(PrGetTempPath(sizeof folder, folder));
  std::vector<std::string> names;
  WIN32_FIND_DATAA data{};
  HANDLE find = FindFirstFileA((std::string(folder) + "prd*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do names.push_back(std::string(folder) + data.cFileName);
  while (FindNextFileA(find, &data));
  FindClose(find);
  return names;
}

std::string readAll(const std::string& name) {
  HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE) << name;
  std::string text;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
  CloseHandle(file);
  return text;
}

std::string newTraceAfter(const std::vector<std::string>& before) {
  for (const std::string& name : traceFiles())
    if (std::find(before.begin(), before.end(), name) == before.end()) return readAll(name);
  return {};
}

TEST_F(Database, DataTraceHoldsTheLinesAlone) {
  const std::string db = makeDatabase("trace1.db",
                                      "create table t(a int); insert into t values (7);"
                                      "insert into t values (8);");
  const auto before = traceFiles();
  start(db, ZUNDB_TRACE_DATA);
  ZunDbParam sql = sqlBlock(nullptr, "select a from t order by a", 0, ',');
  ASSERT_EQ(ZunDbSqlExecute(&sql), 0);
  allLines();
  ASSERT_EQ(ZunDbCleanup(ZUNDB_TYPE_ORACLE), 0);
  EXPECT_EQ(newTraceAfter(before), "7\n8\n");
}

TEST_F(Database, FunctionLogNeverHoldsThePassword) {
  const std::string db = makeDatabase("trace2.db", "create table t(a int);");
  const auto before = traceFiles();
  ZunDbParam block = startupBlock(db.c_str(), "scott", "s3cret-pw", 1, ZUNDB_TRACE_FUNCTIONS);
  ASSERT_EQ(ZunDbStartup(&block), 0);
  ZunDbParam sql = sqlBlock(nullptr, "select * from nowhere", 0, ',');
  EXPECT_EQ(ZunDbSqlExecute(&sql), -1);
  ASSERT_EQ(ZunDbCleanup(ZUNDB_TYPE_ORACLE), 0);
  const std::string trace = newTraceAfter(before);
  EXPECT_NE(trace.find("[S] ("), std::string::npos);
  EXPECT_NE(trace.find("for Oracle VL:60100000"), std::string::npos);
  EXPECT_NE(trace.find("Oracle_ZunDbStartup:IN"), std::string::npos);
  EXPECT_NE(trace.find("Oracle_ZunDbStartup:OUT(RC:0)"), std::string::npos);
  EXPECT_NE(trace.find("scott\n"), std::string::npos);
  EXPECT_NE(trace.find("000003ae:ORA-00942"), std::string::npos);
  EXPECT_NE(trace.find("Oracle_ZunDbSqlExecute:OUT(ERROR)(RC:-1)("), std::string::npos);
  EXPECT_EQ(trace.find("s3cret-pw"), std::string::npos);
}

TEST_F(Database, FunctionLogMasksThePasswordOfADatabaseName) {
  const auto before = traceFiles();
  ZunDbParam block =
      startupBlock("postgresql://scott:hidden-pw@127.0.0.1/db", "scott", "tiger", 1, ZUNDB_TRACE_FUNCTIONS);
  EXPECT_EQ(ZunDbStartup(&block), -1);  // no such database here
  ASSERT_EQ(ZunDbCleanup(ZUNDB_TYPE_ORACLE), 0);
  const std::string trace = newTraceAfter(before);
  EXPECT_NE(trace.find("postgresql://scott:****@127.0.0.1/db\n"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("hidden-pw"), std::string::npos);
}

}  // namespace
