// The database client on real SQLite files: sessions, the type map, batch
// fetches into strided buffers, long values in pieces, binds, breaks and the
// error records.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "oci/oci.h"
#include "oci_support.h"

namespace {

namespace fs = std::filesystem;
using namespace ocitest;

// A SQLite file made with the SQLite library itself.
std::string makeDatabase(const std::string& name, const char* sql) {
  // Each test passes its own file name, so tests don't share data. The returned path is what a
  // session later attaches to.
  const fs::path path = fs::path(ZUN_TEST_OUT_DIR) / "oci" / name;
  fs::create_directories(path.parent_path());
  // A file left by an earlier run would still hold its tables, and the script's create table would
  // then fail.
  fs::remove(path);
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  // SQLite sets the message only on failure. Streaming a null char pointer is not allowed, hence
  // the fallback to an empty text; freeing null does nothing.
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
  sqlite3_free(message);
  sqlite3_close(db);
  return path.string();
}


TEST(Client, ErrorRecordsAreNumberedFromOneInTheClientsForm) {
  Session s;
  EXPECT_EQ(s.attach((fs::path(ZUN_TEST_OUT_DIR) / "oci" / "missing.db").string()), OCI_ERROR);
  // errors() asks for record 1, 2 and so on until a call does not succeed, so a size of 1 also
  // proves that the numbering stops after the first record.
  const auto errors = s.errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 12154);
  // rfind with position 0 can match only at the start, so a result of 0 means the text begins with
  // the code.
  EXPECT_EQ(errors[0].second.rfind("ORA-12154: ", 0), 0u) << errors[0].second;
  EXPECT_FALSE(fs::exists(fs::path(ZUN_TEST_OUT_DIR) / "oci" / "missing.db"));  // nothing created

  // The same handles are used again after the refused attach, so a failed attach must leave the
  // server handle fit for another.
  s.logOn(makeDatabase("errors.db", "create table t(a int);"));
  const struct {
    const char* sql;
    ub4 iterations;
    sb4 code;
  } cases[] = {
      {"select * from nowhere", 0, 942},
      {"select missing from t", 0, 904},
      {"selec a from t", 0, 900},
      {"insert into t values (1)", 0, 24333},  // a change needs an iteration
  };
  // run() returns the first failure of prepare or execute, so a case passes whichever of the two
  // steps reports the error.
  for (const auto& c : cases) {
    EXPECT_EQ(s.run(c.sql, c.iterations), OCI_ERROR) << c.sql;
    ASSERT_FALSE(s.errors().empty()) << c.sql;
    EXPECT_EQ(s.errors()[0].first, c.code) << c.sql;
  }
  // The last case of the loop left a record behind; the same insert with one iteration must
  // succeed and leave none.
  EXPECT_EQ(s.run("insert into t values (1)", 1), OCI_SUCCESS);
  EXPECT_TRUE(s.errors().empty());
}

TEST(Client, SessionsNeedAUserAndPasswordUnlessExternal) {
  const std::string db = makeDatabase("session.db", "create table t(a int);");
  Session s;
  ASSERT_EQ(s.attach(db), OCI_SUCCESS);
  // attach() only attaches the server. begin() would also join it to the service context, so that
  // step is done by hand here, and the user handle still has no name or password.
  OCIAttrSet(s.svc, OCI_HTYPE_SVCCTX, s.server, 0, OCI_ATTR_SERVER, s.err);
  EXPECT_EQ(OCISessionBegin(s.svc, s.err, s.user, OCI_CRED_RDBMS, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(s.errors().at(0).first, 1017);
  EXPECT_EQ(s.run("select a from t"), OCI_ERROR);  // not logged on
  EXPECT_EQ(s.errors().at(0).first, 1012);
  EXPECT_EQ(OCISessionBegin(s.svc, s.err, s.user, OCI_CRED_EXT, OCI_DEFAULT), OCI_SUCCESS);
  // The user joins the service context only after the external logon, and the query that failed
  // above now runs through the same handles.
  OCIAttrSet(s.svc, OCI_HTYPE_SVCCTX, s.user, 0, OCI_ATTR_SESSION, s.err);
  EXPECT_EQ(s.run("select a from t"), OCI_SUCCESS);
  // The refused call must leave the statement alive, since the Session destructor frees it later
  // under its right type.
  EXPECT_EQ(OCIHandleFree(s.stmt, OCI_HTYPE_ERROR), OCI_INVALID_HANDLE);  // wrong type is refused
}

TEST(Client, DeclaredTypesMapToClientTypesAndSizes) {
  Session s;
  s.logOn(makeDatabase("types.db",
                       "create table t(v varchar2(20), c char(5), n number(10,2), i integer, d date,"
                       " ts timestamp, l long, tx text, vu varchar, b blob, cl clob, r raw(16), lr long raw);"));
  // The table has no rows, so types and sizes have to come from the declarations. The last column,
  // 1 + 1, has none and is described as text of 4000.
  ASSERT_EQ(s.run("select v, c, n, i, d, ts, l, tx, vu, b, cl, r, lr, 1 + 1 from t"), OCI_SUCCESS);
  ub2 kind = 0;
  OCIAttrGet(s.stmt, OCI_HTYPE_STMT, &kind, nullptr, OCI_ATTR_STMT_TYPE, s.err);
  EXPECT_EQ(kind, OCI_STMT_SELECT);
  ub4 count = 0;
  OCIAttrGet(s.stmt, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_PARAM_COUNT, s.err);
  // Pairs of type code and size in select order. For example varchar2(20) gives {1, 20}, while
  // varchar without a size becomes a long, {8, 0}; timestamp contains TIME and so counts as a
  // date, {12, 7}.
  const std::pair<ub2, ub2> expected[] = {{1, 20}, {96, 5}, {2, 22},     {2, 22},     {12, 7},  {12, 7}, {8, 0},
                                          {8, 0},  {8, 0},  {113, 4000}, {112, 4000}, {23, 16}, {24, 0}, {1, 4000}};
  ASSERT_EQ(count, std::size(expected));
  // Parameters are numbered from 1 and the expected array from 0, hence p - 1 below.
  for (ub4 p = 1; p <= count; ++p) {
    void* param = nullptr;
    ASSERT_EQ(OCIParamGet(s.stmt, OCI_HTYPE_STMT, s.err, &param, p), OCI_SUCCESS);
    ub2 type = 0, size = 0;
    OCIAttrGet(param, OCI_DTYPE_PARAM, &type, nullptr, OCI_ATTR_DATA_TYPE, s.err);
    OCIAttrGet(param, OCI_DTYPE_PARAM, &size, nullptr, OCI_ATTR_DATA_SIZE, s.err);
    EXPECT_EQ(type, expected[p - 1].first) << "column " << p;
    if (type != 8 && type != 24) {
      EXPECT_EQ(size, expected[p - 1].second) << "column " << p;
    }
  }
}

TEST(Client, BatchesFillStridedBuffersInTheClientsTextForms) {
  Session s;
  s.logOn(makeDatabase("forms.db",
                       "create table t(k int, v varchar2(6), c char(4), n number, d date);"
                       "insert into t values (1, 'abc', 'x', 0.5, '2024-02-29');"
                       "insert into t values (2, '', 'yy', -0.5, '2024-03-01 13:04:05');"
                       "insert into t values (3, null, null, 12.5, null);"
                       "insert into t values (4, 'toolongvalue', 'z', 1e21, '2024-03-02T01:02:03.250');"
                       "insert into t values (5, 'e', 'w', 42, '2024-03-03');"));
  // An empty string reads as null, char(4) is padded with blanks and the six-byte column cuts the
  // long value. 1e21 is first printed as 1.00000000000000E+21, then loses its zeros and its point,
  // giving 1E+21.
  const std::vector<std::vector<std::string>> rows = {
      {"1", "abc", "x   ", ".5", "2024/02/29 00:00:00"}, {"2", "<null>", "yy  ", "-.5", "2024/03/01 13:04:05"},
      {"3", "<null>", "<null>", "12.5", "<null>"},       {"4", "toolon", "z   ", "1E+21", "2024/03/02 01:02:03"},
      {"5", "e", "w   ", "42", "2024/03/03 00:00:00"},
  };
  // Five rows split differently by size: 1 leaves an empty last fetch, 2 gives 2+2+1, 3 gives 3+2,
  // and 16 takes them all in one short batch.
  for (ub4 batchSize : {1u, 2u, 3u, 16u}) {
    ASSERT_EQ(s.run("select k, v, c, n, d from t order by k"), OCI_SUCCESS);
    // The buffers are defined on the statement just run, so they are built anew for each batch
    // size. The widths round up to strides of 52, 8, 8, 52 and 132 bytes, a row of 252.
    Batch batch(s, batchSize, {50, 6, 4, 50, 128});
    size_t next = 0;
    for (;;) {
      // filled() takes a cell that is not all zero for a delivered row, so cells left from the
      // previous fetch would be counted again.
      batch.clear();
      const sword rc = OCIStmtFetch(s.stmt, s.err, batchSize, OCI_FETCH_NEXT, OCI_DEFAULT);
      ASSERT_TRUE(rc == OCI_SUCCESS || rc == OCI_SUCCESS_WITH_INFO || rc == OCI_NO_DATA) << rc;
      // Rows are read even when the fetch returned OCI_NO_DATA, because a short last batch arrives
      // with that code. Column k is never null, so its length marks a delivered row.
      for (ub4 r = 0; r < batchSize && batch.filled(r); ++r) {
        ASSERT_LT(next, rows.size());
        for (ub4 c = 0; c < 5; ++c) EXPECT_EQ(batch.value(r, c), rows[next][c]) << "row " << next << " col " << c;
        // The fourth row closes a full batch for sizes 1 and 2. With 3 it shares a short batch
        // with the fifth row, and with 16 all five rows are in one. The indicator holds the uncut
        // length, 12 for 'toolongvalue', while the cell's length is 6.
        if (next == 3) {
          EXPECT_EQ(batch.cell(r, 1).returnCode, 1406);
          EXPECT_EQ(batch.cell(r, 1).indicator, 12);
          // A full batch tells of the cut value; a short last batch ends the data.
          EXPECT_EQ(rc, batchSize <= 2 ? OCI_SUCCESS_WITH_INFO : OCI_NO_DATA);
        }
        if (batch.cell(r, 1).indicator == -1) {
          EXPECT_EQ(batch.cell(r, 1).returnCode, 1405);
        }
        ++next;
      }
      if (rc == OCI_NO_DATA) break;
    }
    EXPECT_EQ(next, rows.size()) << "batch " << batchSize;
  }
}

TEST(Client, LongValuesComeInPieces) {
  std::string big;
  // The alphabet repeats every 26 characters and a piece holds 2048, which is no multiple of 26,
  // so swapped or repeated pieces would change the text.
  for (int i = 0; i < 5000; ++i) big += static_cast<char>('a' + i % 26);
  Session s;
  // The joined script is a temporary that lives until the whole call ends, so its c_str() stays
  // valid inside makeDatabase.
  s.logOn(makeDatabase("long.db", ("create table t(k int, body long);"
                                   "insert into t values (1, '" +
                                   big +
                                   "');"
                                   "insert into t values (2, null);")
                                      .c_str()));
  ASSERT_EQ(s.run("select k, body from t order by k"), OCI_SUCCESS);
  LongRow row;
  // An ASSERT inside a helper returns from the helper alone; this wrapper ends the test as well.
  ASSERT_NO_FATAL_FAILURE(row.define(s, 50));
  ASSERT_NO_FATAL_FAILURE(row.fetchInPieces(s));
  for (size_t i = 0; i < row.pieceCodes.size(); ++i) {
    EXPECT_EQ(row.pieceHandles[i], row.bodyDefine);
    EXPECT_EQ(row.pieceCodes[i], i == 0 ? OCI_FIRST_PIECE : OCI_NEXT_PIECE);
  }
  EXPECT_EQ(row.rc, OCI_SUCCESS);
  // 5000 bytes come as 2048 + 2048 + 904. No piece is marked as the last one: the end shows when
  // the fetch stops returning OCI_NEED_DATA.
  EXPECT_EQ(row.pieces(), 3);
  EXPECT_EQ(row.body, big);
  EXPECT_STREQ(row.key, "1");
  // A NULL long value gives no piece at all.
  EXPECT_EQ(OCIStmtFetch(s.stmt, s.err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(row.bodyCell.indicator, -1);
  EXPECT_EQ(OCIStmtFetch(s.stmt, s.err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_NO_DATA);
}

TEST(Client, BoundValuesNeverChangeTheStatement) {
  Session s;
  s.logOn(makeDatabase("bind.db",
                       "create table t(name varchar2(20)); insert into t values ('alice');"
                       "insert into t values ('bob');"));
  const std::string sql = "select name from t where name = :who";
  ASSERT_EQ(s.prepare(sql), OCI_SUCCESS);
  // Pasted between quotes, this text would make the condition true for every row. As a bound value
  // it is one odd name that equals neither alice nor bob.
  char who[] = "x' or '1'='1";
  OCIBind* bind = nullptr;
  ASSERT_EQ(OCIBindByPos(s.stmt, &bind, s.err, 1, who, static_cast<sb4>(std::strlen(who)), SQLT_CHR, nullptr, nullptr,
                         nullptr, 0, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  ASSERT_EQ(OCIStmtExecute(s.svc, s.stmt, s.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
  Batch batch(s, 4, {20});
  EXPECT_EQ(OCIStmtFetch(s.stmt, s.err, 4, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_NO_DATA);
  // The cell still holds the zeros Batch gave it, which shows that the fetch wrote nothing.
  EXPECT_EQ(batch.cell(0, 0).indicator, 0);
  EXPECT_EQ(batch.cell(0, 0).length, 0);  // no row matched
}

TEST(Client, OrganisationContextIsKeptForTheSession) {
  Session s;
  s.logOn(makeDatabase("org.db",
                       "create table t(org varchar2(10), v varchar2(10));"
                       "insert into t values ('101', 'mine'); insert into t values ('202', 'other');"));
  const std::string sql = "begin fnd_client_info.set_org_context(:Org_id);end;";
  ASSERT_EQ(s.prepare(sql), OCI_SUCCESS);
  char org[] = "101";
  OCIBind* bind = nullptr;
  // The length 3 is passed explicitly and leaves out the terminating zero.
  OCIBindByPos(s.stmt, &bind, s.err, 1, org, 3, SQLT_CHR, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
  ub2 kind = 0;
  OCIAttrGet(s.stmt, OCI_HTYPE_STMT, &kind, nullptr, OCI_ATTR_STMT_TYPE, s.err);
  EXPECT_EQ(kind, OCI_STMT_BEGIN);
  ASSERT_EQ(OCIStmtExecute(s.svc, s.stmt, s.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
  // This prepares a new text on the same statement handle, so the value set by the block must
  // outlive the block's own statement.
  ASSERT_EQ(s.run("select v from t where org = client_org_id()"), OCI_SUCCESS);
  Batch batch(s, 4, {10});
  EXPECT_EQ(OCIStmtFetch(s.stmt, s.err, 4, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_NO_DATA);
  EXPECT_EQ(batch.value(0, 0), "mine");
  EXPECT_EQ(batch.cell(1, 0).length, 0);
}

TEST(Client, TextIsConvertedToTheSetNlsLangNames) {
  const std::string db = makeDatabase("charset.db", "create table t(v varchar2(10)); insert into t values ('表示');");
  const struct {
    const char* nlsLang;
    std::string literal;  // the statement's literal in the client set
  } cases[] = {
      {"JAPANESE_JAPAN.JA16SJIS", "\x95\x5c\x8e\xa6"},
      {"", "\x95\x5c\x8e\xa6"},
      {"AMERICAN_AMERICA.AL32UTF8", "表示"},
      {"japanese_japan.ja16euc", "\xc9\xbd\xbc\xa8"},
  };
  for (const auto& c : cases) {
    // Set before the Session exists, so the variable is in place whenever the client reads it. An
    // empty value counts as unset, and the set's name is compared in upper case, so ja16euc works
    // too.
    setenv("NLS_LANG", c.nlsLang, 1);
    Session s;
    s.logOn(db);
    // The test needs both directions: the literal must become UTF-8 to match the stored value, and
    // the result must come back in the client's own bytes.
    ASSERT_EQ(s.run("select v from t where v = '" + c.literal + "'"), OCI_SUCCESS) << c.nlsLang;
    Batch batch(s, 2, {30});
    EXPECT_EQ(OCIStmtFetch(s.stmt, s.err, 2, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_NO_DATA);
    EXPECT_EQ(batch.value(0, 0), c.literal) << c.nlsLang;
  }
  // The environment belongs to the whole process, so a leftover value would reach tests that run
  // later.
  unsetenv("NLS_LANG");
}

TEST(Client, BreakFromAnotherThreadStopsALongQuery) {
  Session s;
  s.logOn(makeDatabase("break.db", "create table t(a int);"));
  // The recursion has no end condition, so count(*) can never deliver its row. Execute still
  // succeeds, and the endless work falls in the fetch, where the break must reach it.
  ASSERT_EQ(s.run("with recursive n(i) as (select 1 union all select i + 1 from n) "
                  "select count(*) from n"),
            OCI_SUCCESS);
  Batch batch(s, 1, {50});
  const BrokenFetch fetch = fetchWithBreakAfter(s, std::chrono::milliseconds(100));
  EXPECT_EQ(fetch.rc, OCI_ERROR);
  // A wide limit that tells a stopped query from a hanging one; the measured time includes joining
  // the breaking thread.
  EXPECT_LT(fetch.took, std::chrono::seconds(10));
  ASSERT_FALSE(s.errors().empty());
  EXPECT_EQ(s.errors()[0].first, 1013);
  // The session stays usable.
  EXPECT_EQ(s.run("select a from t"), OCI_SUCCESS);
}

}  // namespace
