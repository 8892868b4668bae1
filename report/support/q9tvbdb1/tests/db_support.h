// Test helpers of the database access library: the parameter blocks of
// the entries, the lines of a query, a break of a running query, code page
// 932 texts and SQLite files.
#pragma once

#include <gtest/gtest.h>
#include <iconv.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "q9tvbdb1/database.h"

namespace dbtest {

constexpr char kDelimiter = '\x1f';

// A block with only its header set, all the fetch and the view change
// take; the other blocks start from it.
inline ZunDbParam headerBlock() {
  ZunDbParam block{};
  block.level = ZUNDB_LEVEL;
  block.dbType = ZUNDB_TYPE_ORACLE;
  return block;
}

inline ZunDbParam startupBlock(const char* database, const char* user = "scott", const char* password = "tiger",
                        DWORD kind = 1, DWORD trace = 0) {
  ZunDbParam block = headerBlock();
  block.startup.traceFlags = trace;
  block.startup.credentialKind = kind;
  block.startup.database = database;
  block.startup.user = user;
  block.startup.password = password;
  return block;
}

inline ZunDbParam sqlBlock(const char* heading, const char* detail, DWORD rows = 0, char delimiter = kDelimiter) {
  ZunDbParam block = headerBlock();
  block.sql.rowsPerFetch = rows;
  block.sql.heading = heading;
  block.sql.detail = detail;
  block.sql.delimiter = static_cast<unsigned char>(delimiter);
  return block;
}

// The library's texts are code page 932; the tests' literals are UTF-8.
inline std::string cp932(const std::string& utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  std::string out(utf8.size() * 2 + 1, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size(), outLeft = out.size();
  char* dst = out.data();
  EXPECT_NE(iconv(cd, &in, &inLeft, &dst, &outLeft), static_cast<size_t>(-1));
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

// A SQLite file of the test's output folder made with the SQLite library
// itself from the statements `sql`.
inline std::string makeDatabase(const std::string& name, const std::string& sql) {
  const std::filesystem::path path = std::filesystem::path(ZUN_TEST_OUT_DIR) / "q9tvbdb1" / name;
  std::filesystem::create_directories(path.parent_path());
  std::filesystem::remove(path);
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
  sqlite3_free(message);
  sqlite3_close(db);
  return path.string();
}

// Every line up to the NULL; fails the test on a failed call.
inline std::vector<std::string> allLines() {
  std::vector<std::string> lines;
  ZunDbParam block = headerBlock();
  for (;;) {
    char* line = ZunDbSqlGetNextLine(&block);
    EXPECT_NE(line, ZUNDB_LINE_FAILED) << std::hex << block.result;
    if (!line || line == ZUNDB_LINE_FAILED) break;
    lines.emplace_back(line);
  }
  return lines;
}

// The first line of the running query fetched while another thread breaks
// the query after `delay`: the fetch's block and how long the fetch took.
struct BrokenFetch {
  ZunDbParam block;
  std::chrono::steady_clock::duration took;
};

inline BrokenFetch fetchWithBreakAfter(std::chrono::milliseconds delay) {
  std::thread breaker([delay] {
    std::this_thread::sleep_for(delay);
    ZunDbParam block = sqlBlock(nullptr, nullptr);
    EXPECT_EQ(ZunDbBreak(&block), 0);
  });
  BrokenFetch fetch{headerBlock(), {}};
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(ZunDbSqlGetNextLine(&fetch.block), ZUNDB_LINE_FAILED);
  breaker.join();
  fetch.took = std::chrono::steady_clock::now() - started;
  return fetch;
}

inline std::string firstError() {
  ZunDbErrorEntry* list = nullptr;
  const int count = ZunDbGetLastError(ZUNDB_TYPE_ORACLE, &list);
  return count > 0 && list ? list[0].text : "";
}

}  // namespace dbtest
