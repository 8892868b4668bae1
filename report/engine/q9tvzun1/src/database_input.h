// The run's database input: the database table that the options and the
// script's DB CONNECT, SQL RH and SQL sections fill, the query run on a
// worker thread under the DBTMOUT time-out, and the rows handed to the
// record reader.
#pragma once

#include "q9tvbdb1/database.h"
#include "w32base/types.h"

// Database types of the connection record.
inline constexpr DWORD ZUN_DBTYPE_DATAFILE = 1;
inline constexpr DWORD ZUN_DBTYPE_ORACLE = 2;
// A time-out not given.
inline constexpr WORD ZUN_DBTMOUT_UNSET = 0xFFFF;
// The field delimiter when DBDELIMIT is not given.
inline constexpr BYTE ZUN_DB_DEFAULT_DELIMITER = 0x1F;
// The longest row handed to the record reader, its NUL included.
inline constexpr int ZUN_DB_ROW_ROOM = 33792;
// Lines a SQL line list grows by.
inline constexpr int ZUN_SQL_LINE_STEP = 50;

// One line of a SQL section: the text followed by one blank and a NUL, and
// its length + 1.
struct SqlLine {
  char* pText;
  int iLength;
};

// The SQL line lists a report may have.
inline constexpr int ZUN_SQL_RH = 1;
inline constexpr int ZUN_SQL_BODY = 2;

// Trace modes of DBTRACE.
inline constexpr DWORD ZUN_DBTRACE_NO = 0;
inline constexpr DWORD ZUN_DBTRACE_ALL = static_cast<DWORD>(-1);

struct ZunDbTbl {
  ZunDbParam* pConnect;  // DBNAME, DBUSER, DBPASSWD (owned texts), trace
  ZunDbParam* pExec;     // the statements, DBLINE and the delimiter
  ZunDbParam* pView;     // the view-change parameter, NULL for none
  ZunDbParam* pFetch;    // the header the row fetch takes
  char* pSqlRepText;     // -q: the SQL replacement values, double-quoted
  SqlLine* pRhSql;       // the SQL RH section's lines, NULL-text ended
  SqlLine* pBodySql;     // the SQL section's lines
  int iRhCapacity;
  int iBodyCapacity;
  WORD wTmout;        // DBTMOUT in minutes; ZUN_DBTMOUT_UNSET while not given
  BYTE cStarted;      // 1 once the worker has prepared the records
  BYTE cDataCode;     // 0 Shift-JIS, 3 UTF-8: the run's input code
  char* pHeldRow;     // a row read ahead by a peek
  char* pSetRepText;  // -s: the SET replacement values
  BYTE cTraceSet;     // DBTRACE given (its NO is a value too)
  int iRhLines;       // lines stored in each list
  int iBodyLines;
};

// The time-out of the running query in milliseconds (-1 none) and the tick
// count at which it started.
extern int iTmout;
extern DWORD iPvTmout;

ZunDbTbl* InitDbTbl();
int ParamDbType(const char* text, ZunDbParam* connect);
char* ParamBUWQS(const char* text);
int ParamDbTmout(const char* text, ZunDbTbl* db);
int ScptDbConnect(char* line, ZunDbTbl* db);
char* ScptNUPSet(char** cursor);
int SqlTblAlloc(ZunDbTbl* db, int list);
int ScptSql(const char* line, SqlLine* list, int index);
int ScptSetRep(char** cursor, char* output);
int SetSqlToDbExeTbl(ZunDbTbl* db);
char* SetSql(char** cursor, SqlLine* lines);
int FreeSql(SqlLine* lines);
int ZunDbExec(ZunDbTbl* db);
int DbDataRead(char* record, ZunDbTbl* db, int mode);
int DbClean(ZunDbTbl* db);
// Frees the table and its records; *db becomes NULL.
void PvDbTblFree(ZunDbTbl** db);

// The worker's parameter: the table, the message it leaves, and the
// database library's error list.
struct ZunDbExecParam {
  ZunDbTbl* pDbTbl;
  int iMsgNo;
  int iErrCount;
  ZunDbErrorEntry* pErrList;
};
DWORD WINAPI ZunDbExecX(void* parameter);
void ZunDbExecZunErr(const ZunDbExecParam* parameter);
