// Database input: the database table, the DB CONNECT lines, the SQL lines
// with their replacement values, the query on a worker thread under the
// DBTMOUT time-out, the rows read one at a time, and the end of the session.
#include "database_input.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>

#include "entry_options.h"
#include "w32base/w32base.h"

// Gathers connection settings and SQL lines in a ZunDbTbl, turns the lines into finished
// statements, and pulls the resulting rows from the database library. The Param functions and
// ScptDbConnect fill the settings, and a script line does not replace a value that is already
// there. SetSqlToDbExeTbl must run before ZunDbExec, which starts ZunDbExecX on a thread of its
// own and waits for it. DbDataRead then fetches row by row until it returns 1. The deadline kept
// in iTmout and iPvTmout covers both query and fetching. DbClean ends the session; PvDbTblFree
// releases the memory.
int iTmout = -1;
// Has a meaning only while iTmout is not -1. It is unsigned so that the elapsed time in DbDataRead
// stays right when the tick count wraps.
DWORD iPvTmout = 0;

namespace {

constexpr DWORD kDefaultMinutes = 15;
constexpr DWORD kMinute = 60000;
// Bytes of quoted content that ScptSetRep keeps. The two quotes and the NUL come on top, so its
// output buffer needs 67 bytes.
constexpr int kSetValueRoom = 64;
constexpr int kNumberDigits = 18;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// The gap from 0xA0 to 0xDF holds the single-byte katakana, which must count as one byte.
bool isLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
// The length of the character at p: 2 for a Shift-JIS lead byte with its
// trail byte, else 1.
size_t charLength(const char* p) { return isLeadByte(static_cast<unsigned char>(*p)) && p[1] ? 2 : 1; }

// The caller owns the copy and releases it with Pvfrfree; NULL means there was no memory.
char* copyText(const std::string& text) {
  char* copy = static_cast<char*>(Pvfralloc(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Resetting the pointer lets a later PvDbTblFree pass over a text that was already released.
void freeConst(const char*& text) {
  if (text) Pvfrfree(const_cast<char*>(text));
  text = nullptr;
}

// The zero fill matters: a zero type, a zero delimiter and a NULL text are later read as "not
// given".
ZunDbParam* newRecord() {
  auto* record = static_cast<ZunDbParam*>(Pvfralloc(sizeof(ZunDbParam)));
  if (record) std::memset(record, 0, sizeof(ZunDbParam));
  return record;
}

void stamp(ZunDbParam* record, DWORD type) {
  record->level = ZUNDB_LEVEL;
  record->dbType = type;
}

// 1 to 3 digits, nothing else.
bool minutes(const std::string& text, WORD* value) {
  // Three digits limit the value to 999, so stoi cannot overflow and the result cannot be mistaken
  // for ZUN_DBTMOUT_UNSET.
  if (text.empty() || text.size() > 3) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  *value = static_cast<WORD>(std::stoi(text));
  return true;
}

bool restIsBlank(const char* p) {
  while (*p && isBlank(*p)) ++p;
  return *p == '\0';
}

// DBDELIMIT: "0x" and one or two of 0-9, a-f.
bool delimiter(const std::string& text, BYTE* value) {
  // Two hexadecimal digits at most keep the number within a BYTE. Capital letters are refused, in
  // the prefix as well as in the digits.
  if (text.size() < 3 || text.size() > 4 || text[0] != '0' || text[1] != 'x') return false;
  int number = 0;
  for (size_t i = 2; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      number = number * 16 + (c - '0');
    } else if (c >= 'a' && c <= 'f') {
      // "0x1f" gives 1 after the first digit and 1 * 16 + 15 = 31 after the second.
      number = number * 16 + (c - 'a' + 10);
    } else {
      return false;
    }
  }
  *value = static_cast<BYTE>(number);
  return true;
}

// The messages of a failing database call: 10 or 146 for a failed error
// query, 288 for a row over the limit, else 142 for each error text.
void reportDbErrors(int count, const ZunDbErrorEntry* list, bool rowLimit) {
  if (count < 0) {
    zunerr(static_cast<DWORD>(count) == ZUNDB_NO_MEMORY ? 10 : 146, ZUN_MSG_ERROR, static_cast<long>(count));
    return;
  }
  if (rowLimit && count > 0 && list[0].result == ZUNDB_LINE_TOO_LONG) {
    zunerr(288, ZUN_MSG_ERROR);
    return;
  }
  // A failure without any error text still produces one message, so that the user sees why the run
  // stopped.
  if (count == 0 || !list) {
    zunerr(142, ZUN_MSG_ERROR, "Error");
    return;
  }
  for (int i = 0; i < count; ++i) zunerr(142, ZUN_MSG_ERROR, list[i].text);
}

void reportLastDbErrors(DWORD type, bool rowLimit) {
  ZunDbErrorEntry* list = nullptr;
  const int count = ZunDbGetLastError(static_cast<int>(type), &list);
  reportDbErrors(count, list, rowLimit);
}

// Breaks the running query with block (the execution record, or the
// waiting thread's copy of its head while the worker runs); false after the
// library's errors and message 147 when it cannot be broken.
bool breakQuery(ZunDbParam* block) {
  if (ZunDbBreak(block) == 0) return true;
  // Read before the library is asked for its errors, because those calls may change the last
  // error.
  const DWORD error = GetLastError();
  reportLastDbErrors(block->dbType, false);
  zunerr(147, ZUN_MSG_ERROR, static_cast<long>(error));
  return false;
}

// Appends the replacement value at *cursor (up to ';' or the end, a part
// in single quotes copied whole) and moves the cursor behind its ';'.
bool appendValue(std::string& out, const char** cursor) {
  // The quotes are copied with the value: from 'a;b';c the text 'a;b' is appended and the cursor
  // ends at c. A doubled quote inside a quoted part switches the state twice and so does not end
  // it.
  const char* p = *cursor;
  bool quoted = false;
  while (*p && (quoted || *p != ';')) {
    if (*p == '\'') quoted = !quoted;
    const size_t n = charLength(p);
    out.append(p, n);
    p += n;
  }
  if (quoted) {
    zunerr(138, ZUN_MSG_ERROR);
    return false;
  }
  // Without a ';' the cursor stays on the closing NUL, which SetSql takes as "no values left".
  if (*p == ';') ++p;
  *cursor = p;
  return true;
}

// The last non-blank ';' of a statement becomes a blank.
void blankFinalSemicolon(std::string& statement) {
  // ScptSql ends each line with a blank, so the ';' is seldom the last character and the blanks
  // behind it have to be passed over first.
  size_t end = statement.size();
  while (end > 0 && isBlank(statement[end - 1])) --end;
  if (end > 0 && statement[end - 1] == ';') statement[end - 1] = ' ';
}

// The statement of lines with its markers replaced, into *out; false after
// a message. Empty lists give no statement.
bool joinStatement(const char** cursor, SqlLine* lines, char** out) {
  *out = nullptr;
  // The cursor is not moved here, so a missing heading statement uses up no replacement values.
  if (!lines || !lines[0].pText) return true;
  char* statement = SetSql(const_cast<char**>(cursor), lines);
  if (!statement) return false;
  *out = statement;
  return true;
}

}  // namespace

ZunDbTbl* InitDbTbl() {
  auto* db = static_cast<ZunDbTbl*>(Pvfralloc(sizeof(ZunDbTbl)));
  if (!db) return nullptr;
  std::memset(db, 0, sizeof *db);
  // Zero cannot stand for "not given", because a time-out of 0 asks for no limit.
  db->wTmout = ZUN_DBTMOUT_UNSET;
  db->pConnect = newRecord();
  db->pExec = newRecord();
  db->pFetch = newRecord();
  if (!db->pConnect || !db->pExec || !db->pFetch) {
    // The zero fill makes this work for a half-built table: records that were not allocated are
    // NULL and are skipped.
    PvDbTblFree(&db);
    return nullptr;
  }
  return db;
}

// Returns the message number 135 instead of printing it, and leaves the type alone on a bad value.
// Case is ignored here, while ScptDbConnect wants capitals.
int ParamDbType(const char* text, ZunDbParam* connect) {
  if (!text) return 135;
  const std::string value = PvUnquoted(text);
  if (strcasecmp(value.c_str(), "DATAFILE") == 0) {
    connect->dbType = ZUN_DBTYPE_DATAFILE;
  } else if (strcasecmp(value.c_str(), "ORACLE") == 0) {
    connect->dbType = ZUN_DBTYPE_ORACLE;
  } else {
    return 135;
  }
  return 0;
}

char* ParamBUWQS(const char* text) { return copyText(text ? text : ""); }

// A refused text leaves wTmout as it was. 0 is accepted and makes ZunDbExec wait without limit.
int ParamDbTmout(const char* text, ZunDbTbl* db) {
  if (!text) return -1;
  const std::string value = PvUnquoted(text);
  return minutes(value, &db->wTmout) ? 0 : -1;
}

// Cuts out the text up to the next blank and leaves the cursor on that blank or on the NUL. The
// caller owns the copy.
char* ScptNUPSet(char** cursor) {
  const char* start = *cursor;
  const char* p = start;
  while (*p && !isBlank(*p)) p += charLength(p);
  char* value = copyText(std::string(start, p));
  *cursor = const_cast<char*>(p);
  return value;
}

// Returns 0 for a line taken or skipped, -1 for a malformed one and -2 without memory; no message
// is printed here. A keyword whose value is already set returns 0 before the new value is looked
// at.
int ScptDbConnect(char* line, ZunDbTbl* db) {
  char* p = line;
  while (*p && isBlank(*p)) ++p;
  char* keyStart = p;
  while (*p && !isBlank(*p)) ++p;
  const std::string keyword(keyStart, p);
  ZunDbParam* connect = db->pConnect;
  ZunDbStartupFields& s = connect->startup;
  // A value an option already set is kept; DBLINE is always taken.
  if ((keyword == "DBTYPE" && connect->dbType) || (keyword == "DBNAME" && s.database) ||
      (keyword == "DBUSER" && s.user) || (keyword == "DBPASSWD" && s.password) ||
      (keyword == "DBTMOUT" && db->wTmout != ZUN_DBTMOUT_UNSET) || (keyword == "DBTRACE" && db->cTraceSet) ||
      (keyword == "DBDELIMIT" && db->pExec->sql.delimiter))
    return 0;
  while (*p && isBlank(*p)) ++p;
  if (!*p) return -1;
  char* value = ScptNUPSet(&p);
  if (!value) return -2;
  // A second copy, because value is freed before the comparisons below for the keywords that do
  // not keep it.
  const std::string text = value;
  if (!restIsBlank(p)) {
    Pvfrfree(value);
    return -1;
  }
  int result = 0;
  // The block itself passes to the connection record, which PvDbTblFree later empties. The test at
  // the top has made sure that the field was NULL, so no older text is lost.
  if (keyword == "DBNAME" || keyword == "DBUSER" || keyword == "DBPASSWD") {
    (keyword == "DBNAME" ? s.database : keyword == "DBUSER" ? s.user : s.password) = value;
    return 0;
  }
  Pvfrfree(value);
  BYTE byte = 0;
  WORD word = 0;
  if (keyword == "DBTYPE") {
    if (text == "DATAFILE") {
      connect->dbType = ZUN_DBTYPE_DATAFILE;
    } else if (text == "ORACLE") {
      connect->dbType = ZUN_DBTYPE_ORACLE;
    } else {
      result = -1;
    }
  } else if (keyword == "DBTMOUT") {
    if (minutes(text, &word)) {
      db->wTmout = word;
    } else {
      result = -1;
    }
  } else if (keyword == "DBTRACE") {
    static const char* const kModes[] = {"NO", "DATA", "LOG", "ALL"};
    // Paired with kModes by index, so both tables must keep the same order and length.
    static constexpr DWORD kFlags[] = {ZUN_DBTRACE_NO, 1, 2, ZUN_DBTRACE_ALL};
    result = -1;
    for (int i = 0; i < 4; ++i) {
      if (text == kModes[i]) {
        s.traceFlags = kFlags[i];
        db->cTraceSet = 1;
        result = 0;
      }
    }
  } else if (keyword == "DBLINE") {
    // Nine digits fit a DWORD, so stoul cannot overflow. The text is not empty, since a line
    // without a value has already been refused.
    bool digits = text.size() <= 9;
    for (char c : text) digits = digits && std::isdigit(static_cast<unsigned char>(c));
    if (digits) {
      db->pExec->sql.rowsPerFetch = static_cast<DWORD>(std::stoul(text));
    } else {
      result = -1;
    }
  } else if (keyword == "DBDELIMIT") {
    if (delimiter(text, &byte)) {
      db->pExec->sql.delimiter = byte;
    } else {
      result = -1;
    }
  } else {
    result = -1;
  }
  return result;
}

int SqlTblAlloc(ZunDbTbl* db, int list) {
  // Any list number other than ZUN_SQL_RH selects the body list. The references let the new block
  // and capacity go straight into the table.
  SqlLine*& lines = list == ZUN_SQL_RH ? db->pRhSql : db->pBodySql;
  int& capacity = list == ZUN_SQL_RH ? db->iRhCapacity : db->iBodyCapacity;
  // The capacity goes 0, 50, 100, and the blocks hold 51 and 101 entries. If the allocation fails,
  // the old list stays valid.
  const int grown = capacity + ZUN_SQL_LINE_STEP;
  // One entry more than the capacity: a NULL text ends the list.
  auto* larger = static_cast<SqlLine*>(Pvfralloc(sizeof(SqlLine) * static_cast<size_t>(grown + 1)));
  if (!larger) return -1;
  std::memset(larger, 0, sizeof(SqlLine) * static_cast<size_t>(grown + 1));
  if (lines) {
    // The line texts change hands rather than being copied, so just the old array is freed.
    std::memcpy(larger, lines, sizeof(SqlLine) * static_cast<size_t>(capacity));
    Pvfrfree(lines);
  }
  lines = larger;
  capacity = grown;
  return 0;
}

// The caller keeps index below the list's capacity. The added blank stops words of neighbouring
// lines from running together: "SELECT A" is stored as "SELECT A " with length 9.
int ScptSql(const char* line, SqlLine* list, int index) {
  if (!list) return -1;
  const std::string text = std::string(line) + ' ';
  char* copy = copyText(text);
  if (!copy) return -1;
  list[index].pText = copy;
  list[index].iLength = static_cast<int>(text.size());
  return 0;
}

int ScptSetRep(char** cursor, char* output) {
  const char* p = *cursor;
  if (!p || !*p) {
    zunerr(137, ZUN_MSG_ERROR);
    return -1;
  }
  std::string value;
  if (*p == '"') {
    value = "\"";
    ++p;
    int content = 0;
    while (*p && *p != '"') {
      const size_t n = charLength(p);
      // Characters beyond the room are passed over but not stored, and a two-byte character is
      // kept or dropped whole.
      if (content + static_cast<int>(n) <= kSetValueRoom) {
        value.append(p, n);
        content += static_cast<int>(n);
      }
      p += n;
    }
    if (*p != '"') {
      zunerr(138, ZUN_MSG_ERROR);
      return -1;
    }
    value += '"';
    ++p;
  } else {
    const char* start = p;
    if (*p == '+' || *p == '-') ++p;
    int digits = 0;
    int points = 0;
    while (*p && *p != ';') {
      // A second point or a 19th digit fails both tests and ends in the message. The sign and the
      // point do not count as digits.
      if (*p == '.' && ++points == 1) {
        ++p;
      } else if (std::isdigit(static_cast<unsigned char>(*p)) && ++digits <= kNumberDigits) {
        ++p;
      } else {
        zunerr(138, ZUN_MSG_ERROR);
        return -1;
      }
    }
    // Refuses an empty value as well as a lone sign or point.
    if (digits == 0) {
      zunerr(138, ZUN_MSG_ERROR);
      return -1;
    }
    value.assign(start, p);
  }
  if (*p != ';' && *p != '\0') {
    zunerr(138, ZUN_MSG_ERROR);
    return -1;
  }
  if (*p == ';') ++p;
  // Reached after the last check, so a refused value leaves output and cursor untouched.
  std::memcpy(output, value.c_str(), value.size() + 1);
  *cursor = const_cast<char*>(p);
  return 0;
}

// Each '%' takes the next value in order: "A = % AND B = %" with 1;'x;y' becomes "A = 1 AND B =
// 'x;y'". Quotes in the statement do not protect a '%', but a '%' inside a value is not replaced
// again. The caller owns the result, and the cursor moves only on success.
char* SetSql(char** cursor, SqlLine* lines) {
  std::string statement;
  const char* values = *cursor;
  for (int i = 0; lines && lines[i].pText; ++i) {
    for (const char* p = lines[i].pText; *p;) {
      if (*p == '%') {
        if (!values || !*values) {
          zunerr(136, ZUN_MSG_ERROR);
          return nullptr;
        }
        if (!appendValue(statement, &values)) return nullptr;
        ++p;
        continue;
      }
      const size_t n = charLength(p);
      statement.append(p, n);
      p += n;
    }
  }
  blankFinalSemicolon(statement);
  *cursor = const_cast<char*>(values);
  char* copy = copyText(statement);
  if (!copy) zunerr(10, ZUN_MSG_ERROR);
  return copy;
}

// Depends on the NULL text that ends the list, which SqlTblAlloc provides.
int FreeSql(SqlLine* lines) {
  if (!lines) return 0;
  for (int i = 0; lines[i].pText; ++i) Pvfrfree(lines[i].pText);
  Pvfrfree(lines);
  return 0;
}

int SetSqlToDbExeTbl(ZunDbTbl* db) {
  // Must outlive both joins, because cursor points into it.
  std::string values;
  const char* cursor = nullptr;
  if (db->pSqlRepText) {
    const std::string text = db->pSqlRepText;
    // The length test keeps a single '"' from passing as both the opening and the closing quote.
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') {
      zunerr(138, ZUN_MSG_ERROR);
      return -1;
    }
    values = text.substr(1, text.size() - 2);
    cursor = values.c_str();
  }
  char* heading = nullptr;
  char* body = nullptr;
  // Both statements draw on one cursor, heading first: with one marker there and two in the body,
  // 1;2;3 gives 1 to the heading and 2 and 3 to the body. Values left over are ignored.
  if (!joinStatement(&cursor, db->pRhSql, &heading) || !joinStatement(&cursor, db->pBodySql, &body)) {
    if (heading) Pvfrfree(heading);
    return -1;
  }
  freeConst(db->pExec->sql.heading);
  freeConst(db->pExec->sql.detail);
  db->pExec->sql.heading = heading;
  db->pExec->sql.detail = body;
  FreeSql(db->pRhSql);
  FreeSql(db->pBodySql);
  db->pRhSql = db->pBodySql = nullptr;
  // With the capacity back at zero, the next SqlTblAlloc starts a new list.
  db->iRhCapacity = db->iBodyCapacity = 0;
  db->iRhLines = db->iBodyLines = 0;
  return 0;
}

// Ends with 0 for success, 1 with the library's errors in pErrList, or 2 with a message number in
// iMsgNo. It prints nothing; ZunDbExec has that done once the thread has ended.
DWORD WINAPI ZunDbExecX(void* parameter) {
  auto* p = static_cast<ZunDbExecParam*>(parameter);
  ZunDbTbl* db = p->pDbTbl;
  ZunDbParam* connect = db->pConnect;
  const DWORD type = connect->dbType;
  stamp(connect, type);
  connect->startup.credentialKind = 1;
  // Settings that were not given become empty texts owned by the connection record, so the library
  // receives no NULL pointers.
  for (const char** text : {&connect->startup.database, &connect->startup.user, &connect->startup.password}) {
    if (*text) continue;
    *text = copyText("");
    if (!*text) {
      p->iMsgNo = 10;
      return 2;
    }
  }
  auto failed = [&]() -> DWORD {
    p->iErrCount = ZunDbGetLastError(static_cast<int>(type), &p->pErrList);
    return 1;
  };
  if (ZunDbStartup(connect) != 0) return failed();
  const bool utf8 = (connect->startup.clientCode & 4) != 0;
  // Compares the session's code with the input code, 3 for UTF-8 and 0 otherwise, before any
  // statement runs.
  if ((utf8 ? 3 : 0) != db->cDataCode) {
    p->iMsgNo = 402;
    return 2;
  }
  // Comes before the query so that the query runs under the changed view.
  if (db->pView && db->pView->view.organisation && ZunDbViewChange(db->pView) != 0) return failed();
  if (ZunDbSqlExecute(db->pExec) != 0) return failed();
  return 0;
}

void ZunDbExecZunErr(const ZunDbExecParam* parameter) {
  if (parameter->iMsgNo) {
    zunerr(parameter->iMsgNo, ZUN_MSG_ERROR);
    return;
  }
  reportDbErrors(parameter->iErrCount, parameter->pErrList, false);
}

int ZunDbExec(ZunDbTbl* db) {
  // Not given means 15 minutes, or 900000 ms, and 0 means no limit. The default is written back
  // because message 145 shows wTmout.
  if (db->wTmout == ZUN_DBTMOUT_UNSET) {
    iTmout = static_cast<int>(kDefaultMinutes * kMinute);
    db->wTmout = kDefaultMinutes;
  } else if (db->wTmout == 0) {
    iTmout = -1;
  } else {
    iTmout = static_cast<int>(db->wTmout * kMinute);
  }
  if (iTmout != -1) iPvTmout = GetTickCount();
  // The records the worker hands to the library are stamped before it
  // starts; a break goes through a copy of the execution record, which the
  // running query's own call writes.
  const DWORD type = db->pConnect->dbType;
  if (db->pView) stamp(db->pView, type);
  stamp(db->pExec, type);
  stamp(db->pFetch, type);
  if (!db->pExec->sql.delimiter) db->pExec->sql.delimiter = ZUN_DB_DEFAULT_DELIMITER;
  db->cStarted = 1;
  // Taken after stamping, because breakQuery reads the database type from this copy when it
  // reports errors.
  ZunDbParam breakBlock = *db->pExec;
  ZunDbExecParam parameter{db, 0, 0, nullptr};
  HANDLE thread = CreateThread(nullptr, 0, ZunDbExecX, &parameter, 0, nullptr);
  if (!thread) {
    zunerr(146, ZUN_MSG_ERROR, static_cast<long>(GetLastError()));
    return -1;
  }
  int result = 0;
  const DWORD waited = WaitForSingleObject(thread, iTmout == -1 ? INFINITE : static_cast<DWORD>(iTmout));
  DWORD exitCode = 0;
  if (waited == WAIT_TIMEOUT) {
    if (breakQuery(&breakBlock)) {
      // The interrupted worker still uses parameter, which lives on this stack, so its end is
      // awaited.
      WaitForSingleObject(thread, INFINITE);
      zunerr(145, ZUN_MSG_ERROR, static_cast<long>(db->wTmout));
    }
    result = -1;
  } else if (waited != WAIT_OBJECT_0) {
    zunerr(147, ZUN_MSG_ERROR, static_cast<long>(GetLastError()));
    result = -1;
  } else if (!GetExitCodeThread(thread, &exitCode)) {
    zunerr(146, ZUN_MSG_ERROR, static_cast<long>(GetLastError()));
    result = -1;
  } else if (exitCode != 0) {
    ZunDbExecZunErr(&parameter);
    result = -1;
  }
  CloseHandle(thread);
  return result;
}

// Returns 0 with a row, 1 at the end and -1 after a message. Mode 1 peeks: the row is also held,
// and following calls deliver it again until one with mode 0 releases it. record needs
// ZUN_DB_ROW_ROOM bytes.
int DbDataRead(char* record, ZunDbTbl* db, int mode) {
  if (db->pHeldRow) {
    std::strcpy(record, db->pHeldRow);
    if (mode == 0) {
      Pvfrfree(db->pHeldRow);
      db->pHeldRow = nullptr;
    }
    return 0;
  }
  const char* line = ZunDbSqlGetNextLine(db->pFetch);
  if (!line) return 1;
  // Compares the pointer with a marker value, not the text it points to.
  if (line == ZUNDB_LINE_FAILED) {
    reportLastDbErrors(db->pConnect->dbType, true);
    return -1;
  }
  // Counted from the start of the query, not from the last row. The unsigned difference survives a
  // wrap: from 0xFFFFFF00 to 0x100 is 512 ms.
  if (iTmout != -1 && GetTickCount() - iPvTmout > static_cast<DWORD>(iTmout)) {
    zunerr(145, ZUN_MSG_ERROR, static_cast<long>(db->wTmout));
    breakQuery(db->pExec);
    return -1;
  }
  // A longer row is cut to 33791 bytes to leave space for the NUL.
  const size_t length = std::min(std::strlen(line), static_cast<size_t>(ZUN_DB_ROW_ROOM - 1));
  std::memcpy(record, line, length);
  record[length] = '\0';
  if (mode == 1) {
    db->pHeldRow = copyText(record);
    if (!db->pHeldRow) {
      zunerr(10, ZUN_MSG_ERROR);
      return -1;
    }
  }
  return 0;
}

// Ends the session but keeps the table, which PvDbTblFree releases separately. The library's own
// result is returned.
int DbClean(ZunDbTbl* db) {
  if (db->pHeldRow) Pvfrfree(db->pHeldRow);
  db->pHeldRow = nullptr;
  return ZunDbCleanup(static_cast<int>(db->pConnect->dbType));
}

void PvDbTblFree(ZunDbTbl** table) {
  ZunDbTbl* db = *table;
  if (!db) return;
  if (db->pConnect) {
    // The texts go first, since their pointers are lost with the record.
    freeConst(db->pConnect->startup.database);
    freeConst(db->pConnect->startup.user);
    freeConst(db->pConnect->startup.password);
    Pvfrfree(db->pConnect);
  }
  if (db->pExec) {
    freeConst(db->pExec->sql.heading);
    freeConst(db->pExec->sql.detail);
    Pvfrfree(db->pExec);
  }
  if (db->pView) {
    freeConst(db->pView->view.organisation);
    Pvfrfree(db->pView);
  }
  if (db->pFetch) Pvfrfree(db->pFetch);
  for (char* text : {db->pSqlRepText, db->pSetRepText, db->pHeldRow})
    if (text) Pvfrfree(text);
  FreeSql(db->pRhSql);
  FreeSql(db->pBodySql);
  Pvfrfree(db);
  *table = nullptr;
}

// Returns the value just stored, not the previous one.
ZUN_EXPORT int ScmkComFlagChange(int value) {
  iCommandFlag = value;
  return value;
}
