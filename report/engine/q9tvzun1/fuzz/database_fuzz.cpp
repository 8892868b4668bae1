// Fuzz target: DB CONNECT lines, SQL lines with their replacement values,
// and SET replacement values (scripts and options come from web servers
// and web pages). Parts are separated by NUL bytes: a DB CONNECT line, the
// replacement text, then SQL lines.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "entry_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      parts.emplace_back();
    } else {
      parts.back() += static_cast<char>(data[i]);
    }
  }
  if (parts.size() > 200) return 0;
  iCommandFlag = 20;
  ZunDbTbl* db = InitDbTbl();
  if (!db) return 0;
  ScptDbConnect(parts[0].data(), db);
  if (parts.size() > 1) db->pSqlRepText = ParamBUWQS(parts[1].c_str());
  for (size_t i = 2; i < parts.size(); ++i) {
    const int list = (i % 2) ? ZUN_SQL_RH : ZUN_SQL_BODY;
    int& count = list == ZUN_SQL_RH ? db->iRhLines : db->iBodyLines;
    const int capacity = list == ZUN_SQL_RH ? db->iRhCapacity : db->iBodyCapacity;
    if (count == capacity && SqlTblAlloc(db, list) != 0) break;
    ScptSql(parts[i].c_str(), list == ZUN_SQL_RH ? db->pRhSql : db->pBodySql, count++);
  }
  SetSqlToDbExeTbl(db);
  if (parts.size() > 1) {
    std::string values = parts[1];
    char* cursor = values.data();
    char output[80];
    for (int n = 0; n < 100 && ScptSetRep(&cursor, output) == 0; ++n) {
      if (std::strlen(output) > 66) __builtin_trap();
    }
  }
  PvDbTblFree(&db);
  return 0;
}
