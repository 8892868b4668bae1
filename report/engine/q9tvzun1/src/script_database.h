// The run's database table as far as the script parser reaches it: the
// DB CONNECT settings, the SQL line lists of the SQL RH and SQL sections and
// the SET replacement text.
#pragma once

#include "run_table.h"

inline constexpr int DB_TYPE_DATAFILE = 1;
inline constexpr int DB_TYPE_ORACLE = 2;
inline constexpr int SQL_LIST_RH = 1;
inline constexpr int SQL_LIST_BODY = 2;
inline constexpr int SQL_LIST_GROWTH = 50;

// One SQL line: its text followed by a blank, and its length + 1.
struct ZunSqlLine {
  char* pText;
  int iLength;
};

struct ZunDbTbl {
  int iDbType;
  char* pRepText;  // the replacement values of the run's options, double-quoted
  ZunSqlLine* pRhSql;
  ZunSqlLine* pSql;
  int iRhCapacity;
  int iSqlCapacity;
  char* pRhStatement;
  char* pStatement;
};

int ScptDbConnect(char* line, ZunDbTbl* db);
int SqlTblAlloc(ZunDbTbl* db, int list);
int ScptSql(char* line, ZunSqlLine* list, int index);
int ScptSetRep(char** cursor, char* output);
int SetSqlToDbExeTbl(ZunDbTbl* db);
int FreeSql(ZunSqlLine* list);
