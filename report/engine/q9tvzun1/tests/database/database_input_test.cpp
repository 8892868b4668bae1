// Database input on real databases: the DB CONNECT lines, the SQL lines
// and their replacement values, the query on its worker thread with the
// DBTMOUT time-out, and the rows, against the sqlite3 and psql programs'
// output of the same SELECT.
#include <sqlite3.h>

#include <thread>

#include "entry_fixture.h"
#include "postgres_server.h"
#include "w32base/testapi.h"

using zun1test::EntryTest;
using zun1test::Words;

namespace {

// Takes database input from its settings to its rows and compares the rows with what the
// database's own client program prints. A test fills the table db_ in a fixed order: options
// first, then SQL lines, then SetSqlToDbExeTbl to join the lines into statements, ZunDbExec to run
// them and DbDataRead to fetch row by row. Failures are judged by the message numbers in the event
// log. The wait scale, the test clock and NLS_LANG outlive a single test, so TearDown puts them
// back.
constexpr char kSeparator[] = "\x1f";

// Runs a shell command and splits its output at line feeds. Text after the last line feed is
// dropped, and a command that ends with a nonzero status fails the test.
std::vector<std::string> outputLines(const std::string& command) {
  std::vector<std::string> lines;
  std::string line;
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  // The character is held in an int so that EOF stays distinct from a byte of value 255.
  for (int c; (c = std::fgetc(pipe)) != EOF;) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  EXPECT_EQ(pclose(pipe), 0) << command;
  return lines;
}

class DatabaseInput : public EntryTest {
 protected:
  void SetUp() override {
    EntryTest::SetUp();
    iCommandFlag = 20;
    db_ = InitDbTbl();
    ASSERT_NE(db_, nullptr);
  }
  void TearDown() override {
    // A started database session is ended while its table still exists; the table is freed only
    // afterwards.
    if (db_ && db_->cStarted) DbClean(db_);
    PvDbTblFree(&db_);
    ZunTestSetWaitScale(1);
    ZunTestRealClock();
    SetEnvironmentVariableA("NLS_LANG", nullptr);
    EntryTest::TearDown();
  }
  // Builds the database file and closes it before the engine opens it. The checks are EXPECT
  // because ASSERT cannot be used in a function that returns a value.
  std::string sqliteFile(const std::string& sql) {
    const std::string file = path("data.db");
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
    return file;
  }
  // The run's options as a command line gives them.
  void options(std::vector<std::string> words) {
    Words w(std::move(words));
    ASSERT_EQ(PvReadRunOptions(w.argc(), w.argv(), db_), 0);
  }
  // Appends lines to the heading or body list the way a script would. The count is a reference
  // into db_, so the increment updates the table itself. The list pointer is read from db_ again
  // for each line, after any growth by SqlTblAlloc.
  void sql(int list, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      int& count = list == ZUN_SQL_RH ? db_->iRhLines : db_->iBodyLines;
      const int capacity = list == ZUN_SQL_RH ? db_->iRhCapacity : db_->iBodyCapacity;
      if (count == capacity) {
        ASSERT_EQ(SqlTblAlloc(db_, list), 0);
      }
      ASSERT_EQ(ScptSql(line.c_str(), list == ZUN_SQL_RH ? db_->pRhSql : db_->pBodySql, count++), 0);
    }
  }
  // Reads until the first nonzero result, which may be the end of the data or an error. A caller
  // tells them apart by the rows it expected or by messages().
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    std::vector<char> record(ZUN_DB_ROW_ROOM);
    for (int r; (r = DbDataRead(record.data(), db_, 0)) == 0;) out.emplace_back(record.data());
    return out;
  }
  // The inserts of the events, for a failure's message.
  std::string eventText() const {
    std::string text;
    for (const zun1test::Event& e : reportEvents()) {
      text += std::to_string(e.id & 0xFFFF) + ":";
      for (const std::string& s : e.strings) text += " " + s;
      text += "\n";
    }
    return text;
  }
  ZunDbTbl* db_ = nullptr;
};

TEST_F(DatabaseInput, DbConnectLines) {
  // These options are set before any DB CONNECT line, so the later DBNAME and DBTMOUT lines must
  // leave the database name and the 7 minutes alone.
  options({"-b", "fromOption", "-o", "7"});
  const struct {
    const char* line;
    int result;
  } cases[] = {{"DBTYPE      ORACLE", 0}, {"DBTYPE ODBC", -1},          {"DBDELIMIT 0x09", 0},
               {"DBDELIMIT 0x1A", -1},    {"DBDELIMIT 0x1g", -1},       {"DBDELIMIT 0x", -1},
               {"DBDELIMIT 0x123", -1},   {"DBNAME other", 0},          {"DBTMOUT 999", 0},
               {"DBUSER\tscott \t", 0},   {"DBPASSWD tiger extra", -1}, {"DBPASSWD", -1},
               {"DBTRACE ALL", 0},        {"DBTRACE all", -1},          {"DBLINE 20", 0},
               {"DBLINE 2x", -1},         {"DBCOLOUR red", -1},         {"  DBLINE 30", 0}};
  for (const auto& c : cases) {
    // A fresh table for each line means that no earlier setting can cause a line to be skipped, so
    // the result is the judgement of that line alone.
    ZunDbTbl* fresh = InitDbTbl();
    std::string line = c.line;
    EXPECT_EQ(ScptDbConnect(line.data(), fresh), c.result) << c.line;
    PvDbTblFree(&fresh);
  }
  // The lines on a table whose options came first.
  for (const char* text : {"DBTYPE ORACLE", "DBDELIMIT 0x09", "DBNAME other", "DBTMOUT 999", "DBUSER\tscott \t",
                           "DBTRACE ALL", "DBLINE 20", "  DBLINE 30", "DBTYPE ODBC", "DBTRACE bad"}) {
    std::string line = text;
    // DBTYPE ODBC and DBTRACE bad, refused or unknown on a fresh table, give 0 here: ORACLE and
    // ALL were set by earlier lines, and a setting already made is skipped without checking its
    // value.
    EXPECT_EQ(ScptDbConnect(line.data(), db_), 0) << text;
  }
  EXPECT_EQ(db_->pConnect->dbType, ZUN_DBTYPE_ORACLE);
  EXPECT_EQ(db_->pExec->sql.delimiter, 9u);
  EXPECT_STREQ(db_->pConnect->startup.database, "fromOption");  // the option came first
  EXPECT_EQ(db_->wTmout, 7);
  EXPECT_STREQ(db_->pConnect->startup.user, "scott");
  EXPECT_EQ(db_->pConnect->startup.password, nullptr);
  EXPECT_EQ(db_->pConnect->startup.traceFlags, ZUN_DBTRACE_ALL);
  EXPECT_EQ(db_->pExec->sql.rowsPerFetch, 30u);  // DBLINE is always taken
  // A second delimiter line is skipped once one was set.
  std::string again = "DBDELIMIT 0x2c";
  EXPECT_EQ(ScptDbConnect(again.data(), db_), 0);
  EXPECT_EQ(db_->pExec->sql.delimiter, 9u);
}

TEST_F(DatabaseInput, StatementsWithReplacementValues) {
  const struct {
    const char* values;  // -q
    std::vector<std::string> heading, body;
    int message;
    const char* headingSql;
    const char* bodySql;
  } cases[] = {
      {"\"1;'a;b'\"",
       {"select %"},
       {"select * from t", "where v = %;"},
       0,
       "select 1 ",
       "select * from t where v = 'a;b'  "},
      {"\"x;y\"", {}, {"select % % %"}, 136, nullptr, nullptr},
      {"x", {}, {"select %"}, 138, nullptr, nullptr},
      {"\"'open\"", {}, {"select %"}, 138, nullptr, nullptr},
      {nullptr, {}, {"select 1;  "}, 0, nullptr, "select 1    "},
      {nullptr, {}, {"select %"}, 136, nullptr, nullptr},
  };
  // Values are used up across both statements: with 1;'a;b' the heading's % takes 1 and the body's
  // takes 'a;b', whose quoted semicolon does not separate. Each line gets a blank after it and a
  // closing semicolon becomes a blank, so "select 1;" with two blanks behind it ends in four.
  for (const auto& c : cases) {
    PvDbTblFree(&db_);
    db_ = InitDbTbl();
    // Repeating the base set-up leaves messages() with this case's message alone, as the
    // one-element comparison requires.
    EngineTest::SetUp();
    if (c.values) options({"-q", c.values});
    sql(ZUN_SQL_RH, c.heading);
    sql(ZUN_SQL_BODY, c.body);
    const std::string label = c.body[0];
    if (c.message) {
      EXPECT_EQ(SetSqlToDbExeTbl(db_), -1) << label;
      EXPECT_EQ(messages(), std::vector<int>{c.message}) << label;
      continue;
    }
    ASSERT_EQ(SetSqlToDbExeTbl(db_), 0) << label;
    // Building the statements also gives up the line lists, so both pointers must be null
    // afterwards.
    EXPECT_EQ(db_->pRhSql, nullptr);
    EXPECT_EQ(db_->pBodySql, nullptr);
    if (c.headingSql) {
      EXPECT_STREQ(db_->pExec->sql.heading, c.headingSql);
    } else {
      EXPECT_EQ(db_->pExec->sql.heading, nullptr);
    }
    EXPECT_STREQ(db_->pExec->sql.detail, c.bodySql);
  }
  // More lines than one step of the list.
  PvDbTblFree(&db_);
  db_ = InitDbTbl();
  std::vector<std::string> many(120, "x");
  sql(ZUN_SQL_BODY, many);
  EXPECT_EQ(db_->iBodyCapacity, 150);
  ASSERT_EQ(SetSqlToDbExeTbl(db_), 0);
  // Each of the 120 lines contributes its x and one blank, which makes 240 characters.
  EXPECT_EQ(std::strlen(db_->pExec->sql.detail), 240u);
}

TEST_F(DatabaseInput, SetReplacementValues) {
  const struct {
    std::string text;
    int result;
    std::string value;
    // On success the cursor stands behind the semicolon, so "ab";2 leaves 2. Eighteen digits pass
    // and nineteen are refused. Quoted text is cut to 64 characters and keeps its quotes, 66 in
    // all, which fits the 80-byte output.
    std::string rest;
  } cases[] = {{"\"ab\";2", 0, "\"ab\"", "2"},
               {"-12.5", 0, "-12.5", ""},
               {"+123456789012345678;x", 0, "+123456789012345678", "x"},
               {"1234567890123456789", -1, "", ""},
               {"1.2.3", -1, "", ""},
               {"\"ab\"x", -1, "", ""},
               {"\"open", -1, "", ""},
               {"abc", -1, "", ""},
               {"\"" + std::string(70, 'v') + "\"", 0, "\"" + std::string(64, 'v') + "\"", ""},
               {"", -1, "", ""}};
  for (const auto& c : cases) {
    EngineTest::SetUp();
    std::string text = c.text;
    char* cursor = text.data();
    char output[80] = {};
    EXPECT_EQ(ScptSetRep(&cursor, output), c.result) << c.text;
    if (c.result == 0) {
      EXPECT_EQ(output, c.value) << c.text;
      EXPECT_EQ(std::string(cursor), c.rest) << c.text;
    } else {
      // Empty input has its own message, 137; a malformed value gives 138.
      EXPECT_EQ(messages(), std::vector<int>{c.text.empty() ? 137 : 138}) << c.text;
    }
  }
}

// The table on SQLite (varchar2) and PostgreSQL (varchar).
std::string table(const std::string& text = "varchar2") {
  // Row 2 holds an empty string and a null, and row 3 a blank and a comma, so a comma could not
  // serve as the column separator in the comparison.
  return "create table t(k integer, v " + text + "(20), w " + text +
         "(20));"
         "insert into t values (1, 'alpha', 'x');"
         "insert into t values (2, '', null);"
         "insert into t values (3, 'with blank', 'a,b');";
}
// The order by clause fixes the row order; without it the two outputs could differ although both
// are right.
const char kSelect[] = "select k, v, w from t order by k";

TEST_F(DatabaseInput, RowsOfSqliteAsTheSqlite3ProgramPrintsThem) {
  const std::string file = sqliteFile(table());
  options({"-y", "ORACLE", "-b", file, "-u", "scott", "-w", "tiger", "-o", "0"});
  sql(ZUN_SQL_BODY, {kSelect});
  ASSERT_EQ(SetSqlToDbExeTbl(db_), 0);
  ASSERT_EQ(ZunDbExec(db_), 0) << eventText();
  // A time-out option of 0 means no limit, which the engine holds as -1.
  EXPECT_EQ(iTmout, -1);
  // A peeked row comes again with the next read.
  std::vector<char> record(ZUN_DB_ROW_ROOM);
  // The last argument 1 peeks: the row is returned but not used up, so rows() must start with it
  // again.
  ASSERT_EQ(DbDataRead(record.data(), db_, 1), 0);
  const std::string peeked = record.data();
  std::vector<std::string> got = rows();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0], peeked);
  // The shell's printf turns octal 037 into the byte 0x1F, the separator the engine puts between
  // columns when no delimiter was set.
  const std::vector<std::string> expected =
      outputLines("sqlite3 -batch -separator \"$(printf '\\037')\" '" + file + "' '" + kSelect + "'");
  EXPECT_EQ(got, expected);
  EXPECT_EQ(DbClean(db_), 0);
  EXPECT_TRUE(messages().empty());
}

TEST_F(DatabaseInput, QueryLongerThanTheTimeOutIsBroken) {
  const std::string file = sqliteFile(table());
  // One minute in a sixtieth of a second.
  ZunTestSetWaitScale(1.0 / 3600);
  options({"-y", "ORACLE", "-b", file, "-u", "scott", "-w", "tiger", "-o", "1"});
  // The recursion has no end condition, so the count never finishes and only the time-out can end
  // the query.
  sql(ZUN_SQL_RH, {"with recursive n(i) as (select 1 union all select i + 1 from n) select count(*) from n"});
  sql(ZUN_SQL_BODY, {kSelect});
  ASSERT_EQ(SetSqlToDbExeTbl(db_), 0);
  EXPECT_EQ(ZunDbExec(db_), -1);
  const std::vector<zun1test::Event> events = reportEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].id, zun1test::kErrorBits + 1145);
  EXPECT_EQ(events[0].strings.back(), "1");
}

TEST_F(DatabaseInput, DefaultTimeOutAndTheTimeOutPerRow) {
  const std::string file = sqliteFile(table());
  ZunTestSetClock(1700000000000LL);
  options({"-y", "ORACLE", "-b", file, "-u", "scott", "-w", "tiger"});
  sql(ZUN_SQL_BODY, {kSelect});
  ASSERT_EQ(SetSqlToDbExeTbl(db_), 0);
  ASSERT_EQ(ZunDbExec(db_), 0);
  EXPECT_EQ(db_->wTmout, 15);
  // Without the -o option the limit is 15 minutes: 15 * 60 * 1000 = 900000 milliseconds.
  EXPECT_EQ(iTmout, 900000);
  std::vector<char> record(ZUN_DB_ROW_ROOM);
  EXPECT_EQ(DbDataRead(record.data(), db_, 0), 0);
  // One millisecond past the limit since the last read makes the next read fail, although rows are
  // left.
  ZunTestAdvanceClock(900001);
  EXPECT_EQ(DbDataRead(record.data(), db_, 0), -1);
  EXPECT_EQ(messages(), std::vector<int>{145});
}

TEST_F(DatabaseInput, CharacterSetOfTheDatabaseMustMatchTheInputCode) {
  const std::string file = sqliteFile(table());
  SetEnvironmentVariableA("NLS_LANG", "AMERICAN_AMERICA.UTF8");
  options({"-y", "ORACLE", "-b", file, "-u", "scott", "-w", "tiger", "-o", "0"});
  sql(ZUN_SQL_BODY, {kSelect});
  ASSERT_EQ(SetSqlToDbExeTbl(db_), 0);
  EXPECT_EQ(ZunDbExec(db_), -1);
  EXPECT_EQ(messages(), std::vector<int>{402});
  DbClean(db_);
  // A UTF-8 input reads the same database.
  EngineTest::SetUp();
  // With the input code changed to 3 the same statements run again; they survive DbClean and need
  // not be set a second time.
  db_->cDataCode = 3;
  EXPECT_EQ(ZunDbExec(db_), 0);
  EXPECT_EQ(rows().size(), 3u);
  EXPECT_TRUE(messages().empty());
}

TEST_F(DatabaseInput, DatabaseErrorsAreReported) {
  const std::string file = sqliteFile(table());
  options({"-y", "ORACLE", "-b", file, "-u", "scott", "-w", "tiger", "-o", "0"});
  sql(ZUN_SQL_BODY, {"select nothing from nowhere"});
  ASSERT_EQ(SetSqlToDbExeTbl(db_), 0);
  EXPECT_EQ(ZunDbExec(db_), -1);
  const std::vector<int> got = messages();
  // Several events may be reported, but there must be at least one, or the loop below would pass
  // without checking anything.
  ASSERT_FALSE(got.empty());
  for (int m : got) EXPECT_EQ(m, 142);
}

// Runs the same steps against a PostgreSQL server that the tests share. If none can be had, SetUp
// fails with the reason the server class gives.
class PostgresInput : public DatabaseInput {
 protected:
  void SetUp() override {
    DatabaseInput::SetUp();
    server_ = pgtest::Server::shared();
    ASSERT_NE(server_, nullptr) << pgtest::Server::reason();
  }
  void connect(const std::string& timeout) {
    options({"-y", "ORACLE", "-b", server_->url(), "-u", pgtest::kUser, "-w", pgtest::kPassword, "-o", timeout});
  }
  pgtest::Server* server_ = nullptr;
};

TEST_F(PostgresInput, RowsAsPsqlPrintsThem) {
  // Tables stay on the shared server after a test, so an earlier t has to go before it is created
  // again.
  server_->psql("drop table if exists t;" + table("varchar"));
  connect("0");
  sql(ZUN_SQL_BODY, {kSelect});
  ASSERT_EQ(SetSqlToDbExeTbl(db_), 0);
  ASSERT_EQ(ZunDbExec(db_), 0) << (messages().empty() ? 0 : messages()[0]);
  std::string expected = server_->psql(std::string(kSelect) + ";", kSeparator);
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = expected.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(expected.substr(start, end - start));
  EXPECT_EQ(rows(), lines);
}

TEST_F(PostgresInput, TimeOutBreaksTheQueryOnTheServer) {
  ZunTestSetWaitScale(1.0 / 600);  // one minute in a tenth of a second
  connect("1");
  // The heading's row is fetched with the execution.
  sql(ZUN_SQL_RH, {"select pg_sleep(600)"});
  sql(ZUN_SQL_BODY, {kSelect});
  ASSERT_EQ(SetSqlToDbExeTbl(db_), 0);
  EXPECT_EQ(ZunDbExec(db_), -1);
  EXPECT_EQ(messages(), std::vector<int>{145});
  // The server is asked itself, since an error on the engine's side alone would not prove that the
  // sleeping query was cancelled there.
  const std::string running = server_->psql(
      "select count(*) from pg_stat_activity where query like 'select pg_sleep(600)%' and state = 'active' and "
      "pid <> pg_backend_pid();");
  EXPECT_EQ(running, "0\n");
}

}  // namespace
