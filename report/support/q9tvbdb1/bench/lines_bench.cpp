// Rows a second into delimited lines: the 100,000-row table of the tests
// through the database access library on SQLite and on PostgreSQL, beside
// the sqlite3 and psql programs exporting the same rows (process start
// included). The PostgreSQL server is a private one of the benchmark's own;
// the program runs on a fresh home of its own.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "postgres_server.h"
#include "q9tvbdb1/database.h"
#include "w32base/w32base.h"

namespace {

// Must agree with the literal 100000 in both table-filling statements, since lines() compares its
// count with it and both runners scale their rate by it.
constexpr int kRows = 100000;
constexpr char kQuery[] = "select k, v, n from many order by k";

// main() fills this before the benchmarks run; sqliteFile() reads it just once, on its first call.
std::string& folder() {
  static std::string path;
  return path;
}

const std::string& sqliteFile() {
  // The static's initializer builds the table once per process. Callers evaluate sqliteFile()
  // before their timed loop starts, so the filling is not measured.
  static const std::string path = [] {
    const std::string file = folder() + "/many.db";
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db,
                 "create table many(k integer, v varchar2(20), n number);"
                 "with recursive s(i) as (select 1 union all select i + 1 from s where i < 100000)"
                 " insert into many select i, 'row ' || i, i / 4.0 from s;",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return file;
  }();
  return path;
}

pgtest::Server* postgres() {
  // A null server is remembered too: later calls return null again without another attempt, and
  // the benchmarks skip themselves.
  static pgtest::Server* server = [] {
    pgtest::Server* s = pgtest::Server::shared();
    if (s)
      s->psql("create table many(k integer, v varchar(20), n numeric);"
              "insert into many select i, 'row ' || i, i / 4.0 from generate_series(1, 100000) i;");
    return s;
  }();
  return server;
}

void lines(benchmark::State& state, const std::string& database, const char* user, const char* password) {
  ZunDbParam start{};
  start.level = ZUNDB_LEVEL;
  start.dbType = ZUNDB_TYPE_ORACLE;
  start.startup.credentialKind = 1;
  start.startup.database = database.c_str();
  start.startup.user = user;
  start.startup.password = password;
  if (ZunDbStartup(&start) != 0) return state.SkipWithError("start-up failed");
  for (auto _ : state) {
    ZunDbParam sql{};
    sql.level = ZUNDB_LEVEL;
    sql.dbType = ZUNDB_TYPE_ORACLE;
    sql.sql.rowsPerFetch = 1024;
    sql.sql.detail = kQuery;
    // The same byte the command-line exports use: hex 1f is 31, and so is octal 037.
    sql.sql.delimiter = '\x1f';
    if (ZunDbSqlExecute(&sql) != 0) return state.SkipWithError("execute failed");
    ZunDbParam fetch{};
    fetch.level = ZUNDB_LEVEL;
    fetch.dbType = ZUNDB_TYPE_ORACLE;
    int count = 0;
    // Ends on null or on the failure marker. Either way a fetch that stops after 500 rows leaves
    // count at 500, and the check below reports it.
    for (char* line; (line = ZunDbSqlGetNextLine(&fetch)) && line != ZUNDB_LINE_FAILED;) ++count;
    if (count != kRows) return state.SkipWithError("rows missing");
  }
  // Ten iterations count as 1,000,000 items, which makes the reported rate rows per second.
  state.SetItemsProcessed(state.iterations() * kRows);
  ZunDbCleanup(ZUNDB_TYPE_ORACLE);
}

void command(benchmark::State& state, const std::string& line) {
  for (auto _ : state)
    if (std::system(line.c_str()) != 0) return state.SkipWithError("export failed");
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_LinesSqlite(benchmark::State& state) { lines(state, sqliteFile(), "scott", "tiger"); }

void BM_Sqlite3Export(benchmark::State& state) {
  // The doubled backslash leaves \037 for the shell's printf to turn into the separator byte. The
  // query sits in single quotes, so it must hold none itself.
  command(state, "sqlite3 -batch -separator \"$(printf '\\037')\" " + sqliteFile() + " '" + kQuery + "' >/dev/null");
}

void BM_LinesPostgres(benchmark::State& state) {
  if (!postgres()) return state.SkipWithError(pgtest::Server::reason().c_str());
  lines(state, postgres()->url(), pgtest::kUser, pgtest::kPassword);
}

void BM_PsqlExport(benchmark::State& state) {
  if (!postgres()) return state.SkipWithError(pgtest::Server::reason().c_str());
  // Appending "&user=" relies on url() already carrying a "?" parameter. -X keeps a personal
  // psqlrc out of the run.
  command(state, "PGPASSWORD=" + std::string(pgtest::kPassword) + " psql -X -At -F \"$(printf '\\037')\" \"" +
                     postgres()->url() + "&user=" + pgtest::kUser + "\" -c '" + kQuery + "' >/dev/null");
}

}  // namespace

BENCHMARK(BM_LinesSqlite)->Unit(benchmark::kMillisecond);
// The work happens in a child process, whose CPU time is not counted here by default, so the rate
// has to come from wall time.
BENCHMARK(BM_Sqlite3Export)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinesPostgres)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PsqlExport)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // A writable array, because mkdtemp replaces the X characters in place.
  char home[] = "/tmp/zun_db_bench_XXXXXX";
  if (!mkdtemp(home)) return 1;
  folder() = home;
  setenv("ZUN_HOME", home, 1);
  setenv("ZUN_MODULE_PATH", ZUN_BENCH_BIN_DIR, 1);  // where the client library is
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(home);
  return 0;
}
