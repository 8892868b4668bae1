// Test helpers of the database access library: the parameter blocks of
// the entries and the lines of a query.
#pragma once

#include <gtest/gtest.h>

#include <string>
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

inline std::string firstError() {
  ZunDbErrorEntry* list = nullptr;
  const int count = ZunDbGetLastError(ZUNDB_TYPE_ORACLE, &list);
  return count > 0 && list ? list[0].text : "";
}

}  // namespace dbtest
