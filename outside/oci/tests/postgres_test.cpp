// The database client on a real PostgreSQL server of the test's own: the
// attach and the session, the type map, values in the client's text forms
// in batches, long values in pieces, binds, a break and the error numbers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "oci/oci.h"
#include "oci_support.h"
#include "postgres_server.h"

namespace {

using namespace ocitest;

// Every test works on one shared server whose database is emptied first, so each test creates its
// own tables. The pointer is borrowed: nothing here frees it.
class Postgres : public ::testing::Test {
 protected:
  // A skip or a fatal failure here keeps the test body from running, so the bodies may use server
  // without a null check.
  void SetUp() override {
    server = pgtest::Server::shared();
    if (!server) GTEST_SKIP() << pgtest::Server::reason();
    ASSERT_EQ(server->emptyDatabase(), "");
  }
  void logOn(Session& s) { s.logOn(server->url(), pgtest::kUser, pgtest::kPassword); }
  // The fatal assertion leaves only this helper; the calling test goes on with the failure
  // recorded.
  void setUpTable(const std::string& sql) { ASSERT_EQ(server->psql(sql), "") << sql; }
  pgtest::Server* server = nullptr;
};

TEST_F(Postgres, AttachSessionUserAndOrganisation) {
  {
    Session s;  // nothing listens on this socket
    EXPECT_EQ(s.attach("postgresql:///postgres?host=/nonexistent&port=5432"), OCI_ERROR);
    // ORA-12154 is Oracle's number for a connect identifier that cannot be resolved.
    EXPECT_EQ(s.errors().at(0).first, 12154);
  }
  {
    Session s;
    EXPECT_EQ(s.begin(server->url(), pgtest::kUser, "wrong"), OCI_ERROR);
    // ORA-01017 is the number for a refused user name or password.
    EXPECT_EQ(s.errors().at(0).first, 1017);
  }
  {
    Session s;  // the user of the session, not one the name might carry
    // Appending with & relies on url() already having a query part. The user passed separately
    // must win over the one in the URL.
    EXPECT_EQ(s.begin(server->url() + "&user=nobody", pgtest::kUser, pgtest::kPassword), OCI_SUCCESS) << s.firstError();
    ASSERT_EQ(s.run("select current_user"), OCI_SUCCESS);
    Batch batch(s, 1, {20});
    EXPECT_EQ(OCIStmtFetch(s.stmt, s.err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_SUCCESS);
    EXPECT_EQ(batch.value(0, 0), pgtest::kUser);
    // The client-info statement keeps the organisation for the session.
    const std::string sql = "begin fnd_client_info.set_org_context(:Org_id);end;";
    ASSERT_EQ(s.prepare(sql), OCI_SUCCESS);
    char org[] = "101";
    OCIBind* bind = nullptr;
    // The length 3 leaves out the terminating zero of org. Position 1 is :Org_id, the only
    // placeholder.
    OCIBindByPos(s.stmt, &bind, s.err, 1, org, 3, SQLT_CHR, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    ASSERT_EQ(OCIStmtExecute(s.svc, s.stmt, s.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.firstError();
    // The second argument makes PostgreSQL answer null for an unknown setting, so a lost
    // organisation shows as a wrong value below, not as a failed query.
    ASSERT_EQ(s.run("select current_setting('zun.org_id', true)"), OCI_SUCCESS);
    Batch org_id(s, 1, {20});
    EXPECT_EQ(OCIStmtFetch(s.stmt, s.err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_SUCCESS);
    EXPECT_EQ(org_id.value(0, 0), "101");

    // Two statements with open cursors: the one closed first leaves the
    // other's rows coming.
    OCIStmt* second = nullptr;
    // The second statement shares the session's service context and error handle, so both cursors
    // live on one connection.
    ASSERT_EQ(OCIHandleAlloc(s.env, reinterpret_cast<void**>(&second), OCI_HTYPE_STMT, 0, nullptr), OCI_SUCCESS);
    const std::string series = "select i from generate_series(1, 3000) i";
    ASSERT_EQ(s.prepareOn(second, series), OCI_SUCCESS);
    // Zero iterations runs the query without fetching; the rows come through the define below.
    ASSERT_EQ(OCIStmtExecute(s.svc, second, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
    // The define gets 11 of the 12 bytes, so the last stays zero and ends the string. The numbers
    // never get shorter from 1 to 3000, so no digits of an earlier row are left behind.
    char number[12] = {};
    OCIDefine* define = nullptr;
    ASSERT_EQ(OCIDefineByPos(second, &define, s.err, 1, number, 11, SQLT_CHR, nullptr, nullptr, nullptr, OCI_DEFAULT),
              OCI_SUCCESS);
    ASSERT_EQ(OCIStmtFetch(second, s.err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_SUCCESS);
    EXPECT_STREQ(number, "1");
    ASSERT_EQ(s.run("select 1"), OCI_SUCCESS);
    ASSERT_EQ(s.run("select 2"), OCI_SUCCESS);  // closes the cursor of "select 1"
    // One row is already fetched, so 2,999 more reach 3000 and the next fetch must find no data.
    for (int i = 0; i < 2999; ++i) ASSERT_EQ(OCIStmtFetch(second, s.err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_SUCCESS);
    EXPECT_STREQ(number, "3000");
    EXPECT_EQ(OCIStmtFetch(second, s.err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_NO_DATA);
    EXPECT_EQ(OCIHandleFree(second, OCI_HTYPE_STMT), OCI_SUCCESS);
  }
}

TEST_F(Postgres, TypesValuesAndBatches) {
  // The rows hold the edge cases: an empty string, which reads back as null, char values shorter
  // than and equal to their width, fractions below one, and a null key.
  setUpTable(
      "create table types(k integer, v varchar(12), c char(5), n numeric, f double precision, d date,"
      " ts timestamp, l text, b bytea, u varchar);"
      "insert into types values (1, 'alpha', 'ab', 0.5, 1.5e21, '2024-02-29', '2024-03-01 13:04:05', 'long', "
      "'\\x00', 'x');"
      "insert into types values (2, '', 'x', -0.5, -0.25, null, null, null, null, null);"
      "insert into types values (3, '表示', 'yyyyy', 12.50, 3, '2024-12-31', null, null, null, null);"
      "insert into types values (null, 'last', 'z', 42, 0, null, null, null, null, null);");
  Session s;
  logOn(s);
  ASSERT_EQ(s.run("select k, v, c, n, f, d, ts, l, b, u, k + 1 from types order by 1"), OCI_SUCCESS) << s.firstError();
  struct Expected {
    ub2 type, size;
  };
  // Integer, numeric and double all describe as a 22-byte number, and date and timestamp both as a
  // 7-byte date. Text and varchar without a length become a long of size 0, while varchar(12)
  // keeps its 12.
  const Expected described[] = {{SQLT_NUM, 22}, {SQLT_CHR, 12}, {SQLT_AFC, 5}, {SQLT_NUM, 22},
                                {SQLT_NUM, 22}, {SQLT_DAT, 7},  {SQLT_DAT, 7}, {SQLT_LNG, 0},
                                {SQLT_BIN, 2000}, {SQLT_LNG, 0}, {SQLT_NUM, 22}};
  ub4 count = 0;
  ASSERT_EQ(OCIAttrGet(s.stmt, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_PARAM_COUNT, s.err), OCI_SUCCESS);
  // This must stop the test on a mismatch, since count bounds the index into described.
  ASSERT_EQ(count, std::size(described));
  for (ub4 i = 0; i < count; ++i) {
    void* param = nullptr;
    // Parameter positions start at 1, so described[i] belongs to position i + 1.
    ASSERT_EQ(OCIParamGet(s.stmt, OCI_HTYPE_STMT, s.err, &param, i + 1), OCI_SUCCESS);
    ub2 type = 0, size = 0;
    OCIAttrGet(param, OCI_DTYPE_PARAM, &type, nullptr, OCI_ATTR_DATA_TYPE, s.err);
    OCIAttrGet(param, OCI_DTYPE_PARAM, &size, nullptr, OCI_ATTR_DATA_SIZE, s.err);
    EXPECT_EQ(type, described[i].type) << "column " << i + 1;
    EXPECT_EQ(size, described[i].size) << "column " << i + 1;
  }
  // A blob-like column is refused as text.
  OCIDefine* define = nullptr;
  char buffer[10];
  // Position 9 is the bytea column b; the refusal comes at the define, before any fetch.
  EXPECT_EQ(OCIDefineByPos(s.stmt, &define, s.err, 9, buffer, 10, SQLT_CHR, nullptr, nullptr, nullptr, OCI_DEFAULT),
            OCI_ERROR);
  EXPECT_EQ(s.errors().at(0).first, 932);

  // The text columns, in batches of 1, 2 and 3 rows: the last batch, whose
  // first column is NULL, still delivers its row.
  const std::vector<std::vector<std::string>> rows = {
      {"1", "alpha", "ab   ", ".5", "1.5E+21", "2024/02/29 00:00:00", "2024/03/01 13:04:05"},
      {"2", "<null>", "x    ", "-.5", "-.25", "<null>", "<null>"},
      {"3", "\x95\x5c\x8e\xa6", "yyyyy", "12.5", "3", "2024/12/31 00:00:00", "<null>"},
      {"<null>", "last", "z    ", "42", "0", "<null>", "<null>"}};
  // Four rows divide evenly by 1 and 2 but not by 3, where the second fetch asks for three rows
  // and gets one.
  for (ub4 size : {1u, 2u, 3u}) {
    ASSERT_EQ(s.run("select k, v, c, n, f, d, ts from types order by k nulls last"), OCI_SUCCESS);
    Batch batch(s, size, {20, 20, 20, 20, 20, 20, 20});
    std::vector<std::vector<std::string>> got;
    for (;;) {
      // Without this, slots filled by the previous fetch could be taken for rows of a short last
      // batch.
      batch.clear();
      const sword rc = OCIStmtFetch(s.stmt, s.err, size, OCI_FETCH_NEXT, OCI_DEFAULT);
      ASSERT_TRUE(rc == OCI_SUCCESS || rc == OCI_NO_DATA) << rc << " " << s.firstError();
      // Rows are collected before rc is looked at, because a short batch brings its rows together
      // with OCI_NO_DATA.
      for (ub4 r = 0; r < size && batch.filled(r); ++r) {
        std::vector<std::string> row;
        for (ub4 c = 0; c < 7; ++c) row.push_back(batch.value(r, c));
        got.push_back(row);
      }
      if (rc == OCI_NO_DATA) break;
    }
    // Comparing whole lists also catches lost, repeated or reordered rows. Numbers are expected in
    // Oracle's style, 0.5 as .5 and 12.50 as 12.5, and the Japanese text as Shift-JIS bytes, one
    // of them 0x5C, a backslash in ASCII.
    EXPECT_EQ(got, rows) << "batch of " << size;
  }
}

TEST_F(Postgres, LongValuesPiecesBindsAndBreak) {
  std::string big;
  // The repeating alphabet helps to show pieces joined in the wrong order, which a single repeated
  // letter would hide.
  for (int i = 0; i < 5000; ++i) big += static_cast<char>('a' + i % 26);
  setUpTable("create table long_values(k int, body text);"
             "insert into long_values values (1, '" + big + "'), (2, null);");
  Session s;
  logOn(s);

  // A bound key chooses the row; the value cannot change the statement.
  const std::string key = "1";
  // The name :key stands twice but is bound once, so both places must take that value: "1" picks
  // row 1, while 'all' would bring both rows. The double colon of the cast must not be read as a
  // placeholder.
  const std::string sql = "select k, body from long_values where k::text = :key or :key = 'all' order by k";
  ASSERT_EQ(s.prepare(sql), OCI_SUCCESS);
  OCIBind* bind = nullptr;
  // The bind keeps the address of key's characters, which must stay valid until the execute reads
  // them.
  ASSERT_EQ(OCIBindByPos(s.stmt, &bind, s.err, 1, const_cast<char*>(key.data()), 1, SQLT_CHR, nullptr, nullptr, nullptr,
                         0, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  ASSERT_EQ(OCIStmtExecute(s.svc, s.stmt, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS) << s.firstError();
  LongRow row;
  // The wrapper ends this test if the helper fails fatally; otherwise the fetch would go on with
  // incomplete defines.
  ASSERT_NO_FATAL_FAILURE(row.define(s, 10));
  ASSERT_NO_FATAL_FAILURE(row.fetchInPieces(s));
  EXPECT_EQ(row.rc, OCI_SUCCESS);
  EXPECT_EQ(row.pieces(), 3);
  EXPECT_EQ(row.body, big);
  EXPECT_STREQ(row.key, "1");
  EXPECT_EQ(OCIStmtFetch(s.stmt, s.err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_NO_DATA);

  // A break from another thread cancels the running query; the session
  // stays usable.
  ASSERT_EQ(s.run("select count(*) from generate_series(1, 1000000000)"), OCI_SUCCESS);
  Batch batch(s, 1, {20});
  // Counting a billion rows should far outlast 300 ms, so the break meets a fetch still waiting.
  // The error is expected from the fetch, as the run itself succeeded.
  const BrokenFetch fetch = fetchWithBreakAfter(s, std::chrono::milliseconds(300));
  EXPECT_EQ(fetch.rc, OCI_ERROR);
  EXPECT_LT(fetch.took, std::chrono::seconds(20));
  // ORA-01013 reports a cancel asked for by the user, which tells the break from other failures.
  EXPECT_EQ(s.errors().at(0).first, 1013);
  ASSERT_EQ(s.run("select k from long_values order by k"), OCI_SUCCESS) << s.firstError();
  Batch after(s, 2, {10});
  // Two rows fill the batch of two exactly, so the answer is success, not yet no data.
  EXPECT_EQ(OCIStmtFetch(s.stmt, s.err, 2, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(after.value(1, 0), "2");
}

TEST_F(Postgres, ErrorsGiveTheirNumbers) {
  setUpTable("create table keyed(k int primary key, v text not null); insert into keyed values (1, 'one');");
  Session s;
  logOn(s);
  struct Case {
    const char* sql;
    ub4 iterations;
    sb4 code;
  };
  // The queries run with 0 iterations and the inserts with 1, which they need to execute at all.
  // The last case gives an update 0 on purpose and expects ORA-24333. The first insert collides
  // with the seeded key 1.
  const Case cases[] = {
      {"selec 1", 0, 900},
      {"select nothing from keyed", 0, 904},
      {"select * from missing_table", 0, 942},
      {"insert into keyed values (1, 'again')", 1, 1},
      {"insert into keyed values (2, null)", 1, 1400},
      {"update keyed set v = 'x'", 0, 24333},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s.run(c.sql, c.iterations), OCI_ERROR) << c.sql;
    const auto records = s.errors();
    ASSERT_FALSE(records.empty()) << c.sql;
    EXPECT_EQ(records[0].first, c.code) << c.sql << ": " << records[0].second;
    char head[16];
    // The number is padded to five digits: code 1 gives "ORA-00001: ", 11 characters, which fit in
    // head.
    std::snprintf(head, sizeof head, "ORA-%05d: ", static_cast<int>(c.code));
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(records[0].second.rfind(head, 0), 0u) << records[0].second;
  }
  // A change runs with one iteration and the session goes on.
  EXPECT_EQ(s.run("update keyed set v = 'uno' where k = 1", 1), OCI_SUCCESS) << s.firstError();
  // The single line also shows that the refused inserts left no row behind.
  EXPECT_EQ(server->psql("select v from keyed"), "uno\n");
}

}  // namespace
