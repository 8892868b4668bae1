// Database access on a PostgreSQL server of the test's own: the lines of a
// table of every type against psql's export and against the same rows in a
// SQLite file, batch sizes, 100,000 rows, and a break.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "db_support.h"
#include "postgres_server.h"
#include "w32base/w32base.h"

namespace {

using namespace dbtest;

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class Postgres : public ::testing::Test {
 protected:
  void SetUp() override {
    server = pgtest::Server::shared();
    if (!server) GTEST_SKIP() << pgtest::Server::reason();
    ASSERT_EQ(server->emptyDatabase(), "");
  }
  void TearDown() override {
    if (server) {
      EXPECT_EQ(ZunDbCleanup(ZUNDB_TYPE_ORACLE), 0);
    }
  }
  void start(const std::string& database, const char* user = pgtest::kUser, const char* password = pgtest::kPassword) {
    ZunDbParam block = startupBlock(database.c_str(), user, password);
    ASSERT_EQ(ZunDbStartup(&block), 0) << std::hex << block.result << " " << firstError();
  }
  std::vector<std::string> lines(const char* query, DWORD rows) {
    ZunDbParam sql = sqlBlock(nullptr, query, rows);
    EXPECT_EQ(ZunDbSqlExecute(&sql), 0) << std::hex << sql.result << " " << firstError();
    return allLines();
  }
  pgtest::Server* server = nullptr;
};

// The rows of both databases; the types are each database's own names for
// the types the library knows (integer, sized text, CHAR, number, date,
// long text).
const char kRows[] =
    "insert into t values (1, 'alpha', 'ab', 0.5, '2024-02-29', 'first long');"
    "insert into t values (2, '', 'x', -0.5, '2024-03-01 13:04:05', null);"
    "insert into t values (3, null, null, 12.5, null, '');"
    "insert into t values (4, '表示', 'yyyyy', 42, '2024-03-02 01:02:03', 'x');"
    "insert into t values (null, 'last', 'z', -7, '2024-12-31', 'end');";
const char kQuery[] = "select k, v, c, n, d, l from t order by coalesce(k, 99)";

TEST_F(Postgres, LinesMatchPsqlAndTheSameRowsOnSqlite) {
  ASSERT_EQ(server->psql(std::string("create table t(k integer, v varchar(12), c char(5), n numeric, d timestamp,"
                                     " l text);") +
                         kRows),
            "");
  // psql asked for the documented forms: NULL and empty text as an empty
  // field, numbers without trailing zeros (the library writes the zero
  // before the point that the client leaves out), dates as
  // YYYY/MM/DD HH24:MI:SS; CHAR comes blank-padded from both.
  std::vector<std::string> expected;
  for (const std::string& line :
       splitLines(server->psql("select k, nullif(v, ''), c, trim_scale(n), "
                               "to_char(d, 'YYYY/MM/DD HH24:MI:SS'), nullif(l, '') from t order by coalesce(k, 99)",
                               std::string(1, kDelimiter))))
    expected.push_back(cp932(line));
  ASSERT_EQ(expected.size(), 5u);

  start(server->url());
  for (DWORD rows : {1u, 2u, 3u, 0u, 5000u}) EXPECT_EQ(lines(kQuery, rows), expected) << "rows per fetch " << rows;
  // Without the long column the batches hold several rows; the last one,
  // whose first column is NULL, still counts.
  for (DWORD rows : {1u, 2u, 4u, 16u}) {
    const std::vector<std::string> got = lines("select k, v, c, n, d from t order by coalesce(k, 99)", rows);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[4], std::string("") + kDelimiter + "last" + kDelimiter + "z    " + kDelimiter + "-7" + kDelimiter +
                          "2024/12/31 00:00:00");
  }
  ASSERT_EQ(ZunDbCleanup(ZUNDB_TYPE_ORACLE), 0);

  // The same statement on the same rows in SQLite gives the same lines.
  start(makeDatabase("same_rows.db",
                   std::string("create table t(k integer, v varchar2(12), c char(5), n number, d date, l long);") +
                       kRows),
        "scott", "tiger");
  EXPECT_EQ(lines(kQuery, 2), expected);
}

TEST_F(Postgres, HundredThousandRowsAndABreak) {
  ASSERT_EQ(server->psql("create table many(k integer, v varchar(20), n numeric);"
                         "insert into many select i, 'row ' || i, i / 4.0 from generate_series(1, 100000) i;"),
            "");
  const std::vector<std::string> expected = splitLines(server->psql(
      "select k, v, trim_scale(n) from many order by k",
      std::string(1, kDelimiter)));
  ASSERT_EQ(expected.size(), 100000u);
  start(server->url());
  EXPECT_EQ(lines("select k, v, n from many order by k", 1024), expected);

  ZunDbParam sql = sqlBlock(nullptr, "select count(*) from generate_series(1, 1000000000)", 1, ',');
  ASSERT_EQ(ZunDbSqlExecute(&sql), 0) << firstError();
  const BrokenFetch fetch = fetchWithBreakAfter(std::chrono::milliseconds(300));
  EXPECT_LT(fetch.took, std::chrono::seconds(20));
  EXPECT_EQ(fetch.block.result, ZUNDB_INTERRUPTED);
}

TEST_F(Postgres, AWrongPasswordIsRefusedAtStartUp) {
  const std::string url = server->url();
  ZunDbParam block = startupBlock(url.c_str(), pgtest::kUser, "wrong");
  EXPECT_EQ(ZunDbStartup(&block), -1);
  EXPECT_NE(firstError().find("ORA-01017"), std::string::npos) << firstError();
}

}  // namespace
