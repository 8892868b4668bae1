// The database table's side of the script: DB CONNECT lines, the SQL line
// lists, the SET replacement values, and the statements built at the end.
#include "script_database.h"

#include <cstring>
#include <string>

#include "script_text.h"

namespace {

// Both helpers return a reference into the table, so SqlTblAlloc can replace the list and raise
// its capacity in place. A code other than SQL_LIST_RH means the SQL section's list.
ZunSqlLine*& listOf(ZunDbTbl* db, int list) { return list == SQL_LIST_RH ? db->pRhSql : db->pSql; }
int& capacityOf(ZunDbTbl* db, int list) { return list == SQL_LIST_RH ? db->iRhCapacity : db->iSqlCapacity; }

// Lead byte of a two-byte character in code page 932. ScptSetRep uses it to keep such a pair whole
// when a long literal is cut.
bool isLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// A keyword's value: a word followed only by blanks.
bool takeValue(char*& p, std::string& value) {
  zunscript::skipBlanks(p);
  while (*p && !zunscript::isBlank(*p)) value += *p++;
  zunscript::skipBlanks(p);
  return !value.empty() && *p == '\0';
}

// The statement of one list: its lines joined, the list freed.
char* joinLines(ZunSqlLine*& list, int capacity) {
  if (!list) return nullptr;
  std::string text;
  // Each line ends with the blank ScptSql added, so the last word of one line and the first of the
  // next stay apart.
  for (int i = 0; i < capacity && list[i].pText; ++i) text += list[i].pText;
  FreeSql(list);
  list = nullptr;
  auto* statement = static_cast<char*>(Pvfralloc(text.size() + 1));
  if (statement) std::memcpy(statement, text.c_str(), text.size() + 1);
  return statement;
}

}  // namespace

int ScptDbConnect(char* line, ZunDbTbl* db) {
  static const char* const kKeys[] = {"DBTYPE",  "DBNAME",  "DBUSER", "DBPASSWD",
                                      "DBTMOUT", "DBTRACE", "DBLINE", "DBDELIMIT"};
  char* p = line;
  zunscript::skipBlanks(p);
  for (const char* key : kKeys) {
    const size_t n = std::strlen(key);
    // The blank after the keyword is part of the match, so a keyword with no value or with extra
    // letters ends in -1.
    if (std::strncmp(p, key, n) != 0 || !zunscript::isBlank(p[n])) continue;
    p += n;
    std::string value;
    if (!takeValue(p, value)) return -1;
    if (std::strcmp(key, "DBTYPE") == 0) {
      if (value == "DATAFILE")
        db->iDbType = DB_TYPE_DATAFILE;
      else if (value == "ORACLE")
        db->iDbType = DB_TYPE_ORACLE;
      else
        return -1;
    }
    return 0;
  }
  return -1;
}

int SqlTblAlloc(ZunDbTbl* db, int list) {
  ZunSqlLine*& lines = listOf(db, list);
  int& capacity = capacityOf(db, list);
  // One slot beyond the new capacity is for the entry with a null pText at which FreeSql stops.
  auto* grown = static_cast<ZunSqlLine*>(Pvfralloc(sizeof(ZunSqlLine) * (capacity + SQL_LIST_GROWTH + 1)));
  if (!grown) return -1;
  if (lines) {
    std::memcpy(grown, lines, sizeof(ZunSqlLine) * capacity);
    Pvfrfree(lines);
  }
  lines = grown;
  capacity += SQL_LIST_GROWTH;
  return 0;
}

int ScptSql(char* line, ZunSqlLine* list, int index) {
  const size_t length = std::strlen(line);
  auto* text = static_cast<char*>(Pvfralloc(length + 2));
  if (!text) return -1;
  std::memcpy(text, line, length);
  text[length] = ' ';
  list[index].pText = text;
  list[index].iLength = static_cast<int>(length + 1);
  return 0;
}

int ScptSetRep(char** cursor, char* output) {
  char* p = *cursor;
  if (!p || *p == '\0') {
    zunerr(137, ZUN_MSG_ERROR);
    return -1;
  }
  size_t n = 0;
  if (*p == '"') {
    output[n++] = *p++;
    size_t content = 0;
    while (*p && *p != '"') {
      const size_t width = isLeadByte(static_cast<unsigned char>(*p)) && p[1] ? 2 : 1;
      // Content beyond kLiteralRoom is passed over, not refused, and the scan still goes on to the
      // closing quote.
      if (content + width <= zunscript::kLiteralRoom) {
        std::memcpy(output + n, p, width);
        n += width;
        content += width;
      }
      p += width;
    }
    if (*p != '"' || (p[1] != ';' && p[1] != '\0')) {
      zunerr(138, ZUN_MSG_ERROR);
      return -1;
    }
    output[n++] = *p++;
    output[n] = '\0';
  } else if (!zunscript::copyNumber(p, output, [](char c) { return c == ';' || c == '\0'; })) {
    zunerr(138, ZUN_MSG_ERROR);
    return -1;
  }
  // Stepping over the semicolon readies the cursor for the next call: "AB";12 gives "AB" first,
  // then 12, and a third call finds the text used up and reports 137.
  if (*p == ';') ++p;
  *cursor = p;
  return 0;
}

int SetSqlToDbExeTbl(ZunDbTbl* db) {
  const bool hadRh = db->pRhSql;
  const bool hadBody = db->pSql;
  db->pRhStatement = joinLines(db->pRhSql, db->iRhCapacity);
  db->pStatement = joinLines(db->pSql, db->iSqlCapacity);
  // joinLines clears the lists, so the flags taken beforehand tell an absent section, whose null
  // statement is normal, from a failed allocation.
  return (hadRh && !db->pRhStatement) || (hadBody && !db->pStatement) ? -1 : 0;
}

// Frees the lines and the list itself. The caller's pointer is left as it was, so joinLines clears
// it afterwards.
int FreeSql(ZunSqlLine* list) {
  if (!list) return 0;
  for (ZunSqlLine* line = list; line->pText; ++line) Pvfrfree(line->pText);
  Pvfrfree(list);
  return 0;
}
