// Conditions of DETAIL and FRAME paragraphs and the statements under
// paragraphs: the records of pIfTbl and pProcTbl.
#include <cstring>

#include "script_parser.h"
#include "script_text.h"

const ExprTableRow ExprTable[EXPRTABLESIZE] = {{1, "= ", 1}, {2, "!=", 2}, {4, ">=", 2},
                                               {3, "> ", 1}, {6, "<=", 2}, {5, "< ", 1}};

const SpecialParamRow SpecialParamTable[SPPARAMTABLESIZE] = {{8, "_NULL_", 6}, {16, "_SPACE_", 7}};

namespace {

bool endsOperand(char c) { return zunscript::isBlank(c) || c == ')' || c == '\0'; }

// A literal at p ('"'): copied with both quotes into out until a quote is
// followed by a blank, a tab, ')' or the end. False when the text inside
// has more than 64 characters or the closing quote is missing.
bool copyConditionLiteral(char*& p, char* out) {
  size_t n = 0;
  out[n++] = *p++;
  for (;;) {
    if (*p == '\0' || n >= zunscript::kLiteralRoom + 2) return false;
    const char c = *p++;
    out[n++] = c;
    if (c == '"' && endsOperand(*p)) break;
  }
  out[n] = '\0';
  return true;
}

// An item name of fewer characters than the item name length.
bool copyConditionName(char*& p, char* out, int nameLength) {
  size_t n = 0;
  while (!endsOperand(*p)) {
    if (static_cast<int>(n) >= nameLength - 1) return false;
    out[n++] = *p++;
  }
  out[n] = '\0';
  return true;
}

bool readRightOperand(char*& p, char* out, int nameLength) {
  if (*p == ')' || *p == '\0') return false;
  if (*p == '"') return copyConditionLiteral(p, out);
  if (zunscript::startsNumber(*p)) return zunscript::copyNumber(p, out, endsOperand);
  return copyConditionName(p, out, nameLength);
}

// One clause at p: name, operator (two characters), right operand.
bool readClause(char*& p, IfClause& clause, int nameLength) {
  size_t n = 0;
  while (*p && !zunscript::isBlank(*p) && static_cast<int>(n) < nameLength) clause.caName[n++] = *p++;
  clause.caName[n] = '\0';
  if (*p == '\0') return false;
  zunscript::skipBlanks(p);
  if (p[0] == '\0' || p[1] == '\0') return false;
  clause.caOpr[0] = p[0];
  clause.caOpr[1] = p[1];
  p += 2;
  zunscript::skipBlanks(p);
  return readRightOperand(p, clause.caOperand, nameLength);
}

ProcRec* newStatement(ProcRec** slot, ProcRec** end, BYTE kind) {
  if (slot >= end) {
    zunerr(178, ZUN_MSG_ERROR, "pProcTbl", static_cast<long>(ZUN_PROC_SLOTS));
    return nullptr;
  }
  auto* record = static_cast<ProcRec*>(Pvfralloc(sizeof(ProcRec)));
  if (!record) {
    zunerr(10, ZUN_MSG_ERROR);
    PvErrorTrace(ZUN_EVENT_ALLOCATION_FAILED, 0, __FILE__, __LINE__);
    return nullptr;
  }
  record->cKind = kind;
  *slot = record;
  return record;
}

// A name of at most nameLength characters up to a blank or the end.
bool takeStatementName(char*& p, char* out, int nameLength) {
  zunscript::skipBlanks(p);
  size_t n = 0;
  while (*p && !zunscript::isBlank(*p) && static_cast<int>(n) < nameLength) out[n++] = *p++;
  out[n] = '\0';
  return n > 0;
}

// The word TO between blanks.
bool takeTo(char*& p) {
  zunscript::skipBlanks(p);
  if (std::strncmp(p, "TO", 2) != 0 || !(zunscript::isBlank(p[2]) || p[2] == '\0')) return false;
  p += 2;
  return true;
}

bool onlyBlanksFollow(char* p) {
  zunscript::skipBlanks(p);
  return *p == '\0';
}

ProcRec** computeStatement(char* p, ProcRec** slot, int nameLength, long lineNo, ProcRec** end) {
  zunscript::skipBlanks(p);
  if (*p == '\0') {
    zunerr(35, ZUN_MSG_ERROR, lineNo);
    return nullptr;
  }
  while (*p) {
    ProcRec* record = newStatement(slot, end, PROC_COMPUTE);
    if (!record) return nullptr;
    takeStatementName(p, record->caName, nameLength);
    ++slot;
    zunscript::skipBlanks(p);
  }
  return slot;
}

// Stores a MOVE or SET record once its parts were read (else message
// msgNo) and nothing but blanks follows them (else message 404).
ProcRec** storeStatement(bool read, char* rest, int msgNo, long lineNo, ProcRec** slot, ProcRec** end, BYTE kind,
                         const char* name, const char* operand) {
  if (!read) {
    zunerr(msgNo, ZUN_MSG_ERROR, lineNo);
    return nullptr;
  }
  if (!onlyBlanksFollow(rest)) {
    zunerr(404, ZUN_MSG_ERROR, lineNo);
    return nullptr;
  }
  ProcRec* record = newStatement(slot, end, kind);
  if (!record) return nullptr;
  std::strcpy(record->caName, name);
  std::strcpy(record->caOperand, operand);
  return slot + 1;
}

ProcRec** moveStatement(char* p, ProcRec** slot, int nameLength, long lineNo, ProcRec** end) {
  char source[ZUN_NAME_SIZE] = {};
  char target[ZUN_NAME_SIZE] = {};
  const bool read = takeStatementName(p, source, nameLength) && takeTo(p) && takeStatementName(p, target, nameLength);
  return storeStatement(read, p, 36, lineNo, slot, end, PROC_MOVE, source, target);
}

// The value of SET: a quoted literal whose closing quote stands before a
// blank, a tab or the end, or a number.
bool takeSetValue(char*& p, char* out) {
  zunscript::skipBlanks(p);
  if (*p == '"') {
    size_t n = 0;
    out[n++] = *p++;
    for (;;) {
      if (*p == '\0' || n >= zunscript::kLiteralRoom + 2) return false;
      const char c = *p++;
      out[n++] = c;
      if (c == '"' && (zunscript::isBlank(*p) || *p == '\0')) break;
    }
    out[n] = '\0';
    return true;
  }
  if (!zunscript::startsNumber(*p)) return false;
  return zunscript::copyNumber(p, out, [](char c) { return zunscript::isBlank(c) || c == '\0'; });
}

ProcRec** setStatement(char* p, ProcRec** slot, int nameLength, long lineNo, ProcRec** end) {
  char target[ZUN_NAME_SIZE] = {};
  char value[ZUN_OPERAND_SIZE] = {};
  const bool read = takeStatementName(p, target, nameLength) && takeTo(p) && takeSetValue(p, value);
  return storeStatement(read, p, 37, lineNo, slot, end, PROC_SET, target, value);
}

bool wordIs(const char* p, const char* word) {
  const size_t n = std::strlen(word);
  return std::strncmp(p, word, n) == 0 && (zunscript::isBlank(p[n]) || p[n] == '\0');
}

}  // namespace

char* IfInfo(char* text, IfRec** slot, int nameLength, long /*lineNo*/) {
  auto* record = static_cast<IfRec*>(Pvfralloc(sizeof(IfRec)));
  if (!record) {
    zunerr(10, ZUN_MSG_ERROR);
    PvErrorTrace(ZUN_EVENT_ALLOCATION_FAILED, 0, __FILE__, __LINE__);
    return IF_INFO_NO_MEMORY;
  }
  *slot = record;
  char* p = text + 1;
  zunscript::skipBlanks(p);
  if (std::strncmp(p, "ELSE", 4) == 0) {
    record->clause[0].caOpr[0] = 'E';
    record->clause[0].caOpr[1] = 'L';
    p += 4;
    zunscript::skipBlanks(p);
    return *p == ')' ? p + 1 : nullptr;
  }
  for (int i = 0; i < ZUN_IF_CLAUSES; ++i) {
    if (!readClause(p, record->clause[i], nameLength)) return nullptr;
    zunscript::skipBlanks(p);
    if (p[0] != '&' || p[1] != '&') break;
    p += 2;
    // A fourth clause is not read: the caller meets the rest of the line.
    if (i == ZUN_IF_CLAUSES - 1) return p;
    zunscript::skipBlanks(p);
  }
  return *p == ')' ? p + 1 : nullptr;
}

ProcRec** ProcInfo(char* line, ProcRec** slot, int nameLength, long lineNo, ProcRec** end) {
  char* p = line;
  zunscript::skipBlanks(p);
  if (wordIs(p, "COMPUTE")) return computeStatement(p + 7, slot, nameLength, lineNo, end);
  if (wordIs(p, "MOVE")) return moveStatement(p + 4, slot, nameLength, lineNo, end);
  if (wordIs(p, "SET")) return setStatement(p + 3, slot, nameLength, lineNo, end);
  zunerr(38, ZUN_MSG_ERROR, lineNo);
  return nullptr;
}
