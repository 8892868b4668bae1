// Any bytes as a table the database layer fetches from. The first line
// holds the declared types of the columns (";" between them), each further
// line one row of cells ("\t" between them); a cell starting with "#" is
// stored as a real number, with "!" as a blob, else as text. The table is
// made in a fresh SQLite file and read through the client library into
// delimited lines: a run that starts must hand out one line a row.
#include <sqlite3.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "q9tvbdb1/database.h"
#include "w32base/w32base.h"

namespace {

std::vector<std::string> split(const std::string& text, char at) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t end; (end = text.find(at, start)) != std::string::npos; start = end + 1)
    out.push_back(text.substr(start, end - start));
  out.push_back(text.substr(start));
  return out;
}

// The table's file; the number of rows stored, or -1 when SQLite refused it.
int makeTable(const std::string& file, const std::string& input) {
  unlink(file.c_str());
  std::vector<std::string> lines = split(input, '\n');
  std::vector<std::string> types = split(lines[0], ';');
  if (types.size() > 16) types.resize(16);
  std::string create = "create table t(";
  for (size_t i = 0; i < types.size(); ++i) {
    std::string type = types[i];
    for (char& c : type)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '(' && c != ')' && c != ',' && c != ' ') c = ' ';
    create += (i ? ", c" : "c") + std::to_string(i) + " " + type;
  }
  create += ")";
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  int rows = sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : -1;
  std::string insert = "insert into t values(";
  for (size_t i = 0; i < types.size(); ++i) insert += i ? ",?" : "?";
  insert += ")";
  sqlite3_stmt* statement = nullptr;
  if (rows == 0 && sqlite3_prepare_v2(db, insert.c_str(), -1, &statement, nullptr) != SQLITE_OK) rows = -1;
  for (size_t r = 1; rows >= 0 && r < lines.size() && r < 64; ++r) {
    const std::vector<std::string> cells = split(lines[r], '\t');
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    for (size_t i = 0; i < types.size() && i < cells.size(); ++i) {
      const std::string& cell = cells[i];
      const int at = static_cast<int>(i) + 1;
      if (!cell.empty() && cell[0] == '#')
        sqlite3_bind_double(statement, at, std::strtod(cell.c_str() + 1, nullptr));
      else if (!cell.empty() && cell[0] == '!')
        sqlite3_bind_blob(statement, at, cell.data() + 1, static_cast<int>(cell.size() - 1), SQLITE_TRANSIENT);
      else
        sqlite3_bind_text(statement, at, cell.data(), static_cast<int>(cell.size()), SQLITE_TRANSIENT);
    }
    if (sqlite3_step(statement) == SQLITE_DONE) ++rows;
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

ZunDbParam param() {
  ZunDbParam p{};
  p.level = ZUNDB_LEVEL;
  p.dbType = ZUNDB_TYPE_ORACLE;
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The client library stays loaded between runs: libFuzzer keeps counting
  // coverage in it after the layer's clean-up lets it go.
  static const HMODULE client = LoadLibraryA("oci.dll");
  (void)client;
  const std::string file = zun_fuzz::home() + "/fuzz-table.db";
  const int rows = makeTable(file, std::string(reinterpret_cast<const char*>(data), size));
  if (rows < 0) return 0;
  ZunDbParam start = param();
  start.startup.credentialKind = 1;
  start.startup.database = file.c_str();
  start.startup.user = "scott";
  start.startup.password = "tiger";
  if (ZunDbStartup(&start) != 0) std::abort();
  ZunDbParam sql = param();
  sql.sql.rowsPerFetch = 1 + size % 7;
  sql.sql.detail = "select * from t";
  sql.sql.delimiter = '\x1f';
  if (ZunDbSqlExecute(&sql) == 0) {
    int lines = 0;
    ZunDbParam fetch = param();
    char* line = nullptr;
    while ((line = ZunDbSqlGetNextLine(&fetch)) && line != ZUNDB_LINE_FAILED) ++lines;
    if (!line && lines != rows) std::abort();
  }
  ZunDbCleanup(ZUNDB_TYPE_ORACLE);
  return 0;
}
