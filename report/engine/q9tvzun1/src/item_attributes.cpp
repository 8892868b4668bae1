// Conditional print attributes. Each key "<item>,<n>" (n 1 to 5) of the
// script's ATTRIBUTE_DEFINITION section holds a condition and attribute
// indexes; for each field of the page the first condition that holds puts
// its letters into the field's 5-byte record prefix.
#include "item_attributes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "arithmetic.h"
#include "form_load.h"
#include "filelayer/file_layer.h"
#include "script_text.h"

// Turns the attribute definitions of a script into lists of conditions and letters, and applies
// them to the record being built. MakeAttributeTbl reads the keys into a list on each user item;
// AttributeOperatorSet then binds the operands of its conditions and hangs the same list on the
// form's item; OperateAttribute judges the conditions and writes the letters in front of the
// fields. The calls must come in that order. The two items share the nodes, which belong to the
// user item and are freed through it.
const char ATTR_ITEM_COLOR_STR[] = " AGRYBPTWDEFCKJIO";
const char ATTR_ITEM_PATTERN_STR[] = " ABCDEFGHIJKLMNOPQ";
const char ATTR_ITEM_STYLEULINE_STR[] = " HOJIKCL";
const char ATTR_ITEM_DLINE_STR[] = "Z-=";

namespace {

constexpr int kNoMemory = 10;
constexpr int kBadArgument = 175;
constexpr int kBadValue = 493;
constexpr int kBadOperator = 496;
constexpr int kValueRoom = 2002;
constexpr DWORD kOpenFlags = 8;
constexpr DWORD kReadFlags = 8;
constexpr DWORD kCloseReadOnly = 0x1000000;
// Places in a value: 0 and 1 the operands, 2 the operator, 3 and 4 the colours, 5 ignored, 6 the
// pattern, 7 the underline style, 8 the double line.
constexpr int kFields = 9;

// The value split at the commas outside double quotes, each field without
// its leading blanks.
int splitFields(char* value, char** fields, int* count) {
  *count = 0;
  // Works in place: each separating comma becomes a NUL and the fields point into value, quotes
  // included. A,"x,y",1 gives three fields, since the comma inside the quotes does not split.
  char* p = value;
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    // Fields past the ninth are still scanned for an open quote but not stored, so count never
    // exceeds the array.
    if (*count < kFields) fields[(*count)++] = p;
    bool quoted = false;
    for (; *p && (quoted || *p != ','); ++p)
      if (*p == '"') quoted = !quoted;
    if (quoted) return kBadValue;
    if (*p == '\0') return 0;
    *p++ = '\0';
  }
}

bool onlyBlanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return *p == '\0';
}

// SetOperand: one operand field of the allowed kinds.
int setOperand(char* field, int allowed, int nameLength, char* out) {
  char* p = field;
  int kind = 0;
  const int rc = SubSkipParameter(&p, allowed, nameLength, out, &kind);
  // 175 is passed on as it is; every other failure, and text left behind the operand, becomes the
  // bad-value message 493.
  if (rc == kBadArgument) return kBadArgument;
  return rc == 0 && onlyBlanks(p) ? 0 : kBadValue;
}

// CheckStrAttribute: a decimal index, or -1 when the field is no number.
int readIndex(const char* field) {
  if (!zunscript::isDigit(field[0])) return -1;
  char* end = nullptr;
  // The digit test has ruled out signs and blanks, so v is not negative. The limit of 1000 also
  // catches an overflowing number, which strtol returns as LONG_MAX, before the cast to int could
  // cut it.
  const long v = std::strtol(field, &end, 10);
  return onlyBlanks(end) && v <= 1000 ? static_cast<int>(v) : -1;
}

// Index 3 of the colour table gives R. The -1 of an unreadable field and an index past the end
// both fall back to entry 0, a blank in the three tables used with it.
char letter(const char* table, int index) {
  const int size = static_cast<int>(std::strlen(table));
  return index >= 0 && index < size ? table[index] : table[0];
}

// SubOperate for one field: the first condition that holds, else blanks.
int SubOperate(ZunRunTbl* run, MedItem* med, int recordOffset, int occurrence) {
  // When no condition holds, five blanks are written, which clears letters left in the prefix.
  const char* bytes = "     ";
  for (ZunAttrTbl* node = med->pAttrList; node; node = node->pNext) {
    const int truth = node->pCond ? SubJudgeCondition(node->pCond, recordOffset, occurrence) : -1;
    // A node without a condition or a failed judgement ends the work before the record is touched.
    if (truth < 0) return -1;
    if (truth == 1) {
      bytes = node->caAttr;
      break;
    }
  }
  char* field = SubFieldLocation(med, recordOffset, occurrence);
  // The prefix lies directly before the field, so it is written only when the run's records have
  // prefixes of exactly this width; otherwise the bytes would belong to other data.
  if (field && run->cPrefix == ATTR_BYTES) std::memcpy(field - ATTR_BYTES, bytes, ATTR_BYTES);
  return 0;
}

// Builds the list in key order. A missing key leaves no gap: keys 1 and 4 alone give two nodes,
// with iKey 1 and 4. keyNumber is set before each read, so after a failure it names the key at
// fault. Nodes linked before a failure stay on the item for the caller to free.
int readItemKeys(PrScriptHandle script, UsrRec* item, int nameLength, int* keyNumber) {
  ZunAttrTbl** link = &item->pAttrTbl;
  for (int n = 1; n <= ATTR_KEYS; ++n) {
    *keyNumber = n;
    char key[ZUN_NAME_SIZE + 16];
    std::snprintf(key, sizeof key, "%s,%d", item->caName, n);
    std::string value(kValueRoom, '\0');
    if (PrScriptGetKeyValue(script, ATTR_SECTION, 0, key, value.data(), kValueRoom, kReadFlags) < 0) {
      // A key that does not exist maps to 0 and is skipped; other read errors end the item.
      if (const int msg = PvErrMapByScript(script, __FILE__, __LINE__, SCRIPT_ERR_KEY, 0)) return msg;
      continue;
    }
    ZunAttrTbl* node = nullptr;
    if (const int rc = SubMakeAttributeTbl(value.data(), n, nameLength, &node)) return rc;
    *link = node;
    link = &node->pNext;
  }
  return 0;
}

}  // namespace

int PvErrMapScriptState(int state, int kind) {
  switch (state) {
    case SCRIPT_STATE_OK:
      return 0;
    case SCRIPT_STATE_FILE_ACCESS:
      return 499;
    case SCRIPT_STATE_WRITE_DENIED:
      return 442;
    case SCRIPT_STATE_NO_FILE:
      return kind == SCRIPT_ERR_OPEN ? 441 : kBadArgument;
    case SCRIPT_STATE_NO_SECTION:
    case SCRIPT_STATE_NO_KEY:
      // An absent key or section only means that nothing is defined when one was being looked up;
      // for a failed open it is an error.
      return kind == SCRIPT_ERR_KEY || kind == SCRIPT_ERR_SECTION ? 0 : kBadArgument;
    case SCRIPT_STATE_NO_MEMORY:
      return kNoMemory;
    case SCRIPT_STATE_NO_RESOURCES:
      return 210;
    case SCRIPT_STATE_DISK_FULL:
      return 209;
    case SCRIPT_STATE_ACCESS_DENIED:
      return 498;
    default:
      return kBadArgument;
  }
}

int PvErrMapByScript(PrScriptHandle handle, const char* source, int line, int kind, int) {
  const int state = PrScriptGetLastError(handle, nullptr, 0);
  const int msg = PvErrMapScriptState(state, kind);
  if (msg) PvErrorTrace(static_cast<DWORD>(msg), static_cast<DWORD>(state), source, static_cast<DWORD>(line));
  return msg;
}

// Example: A,10,1,3 compares item A with 10 by operator 1 and gives R as colour 1, with the other
// four letters blank. The text is cut up in place, so the caller needs a fresh copy for each key.
int SubMakeAttributeTbl(char* value, int key, int nameLength, ZunAttrTbl** out) {
  char* fields[kFields] = {};
  int count = 0;
  if (const int rc = splitFields(value, fields, &count)) return rc;
  if (count < 3) return kBadValue;
  auto* node = static_cast<ZunAttrTbl*>(Pvfralloc(sizeof(ZunAttrTbl)));
  auto* cond = node ? static_cast<ZunCondTbl*>(Pvfralloc(sizeof(ZunCondTbl))) : nullptr;
  // A null cond stands for the failure of either allocation; when only the second failed, the node
  // has to be given back.
  if (!cond) {
    Pvfrfree(node);
    return kNoMemory;
  }
  // Attached before the operands are read, so that FreeAttributeTbl releases both blocks on a
  // later error.
  node->pCond = cond;
  node->iKey = key;
  // The left side must be an item; the right side may also be a number, a literal or the null
  // kind.
  int rc = setOperand(fields[0], CASE_KIND_ITEM, nameLength, cond->caLeft);
  if (rc == 0)
    rc = setOperand(fields[1], CASE_KIND_NUMBER | CASE_KIND_LITERAL | CASE_KIND_ITEM | CASE_KIND_NULL, nameLength,
                    cond->caRight);
  if (rc == 0) {
    const int opr = readIndex(fields[2]);
    if (opr < 0 || opr > 6) rc = kBadOperator;
    cond->iOpr = opr;
  }
  if (rc != 0) {
    FreeAttributeTbl(node);
    return rc;
  }
  // Optional: colour 1, colour 2, a field read and ignored, pattern,
  // underline style, double-line control.
  const auto index = [&](int i) { return i < count ? readIndex(fields[i]) : 0; };
  // The order of the letters in caAttr differs from the order of the fields. A field left out
  // counts as index 0, hence a blank.
  node->caAttr[2] = letter(ATTR_ITEM_COLOR_STR, index(3));
  node->caAttr[3] = letter(ATTR_ITEM_COLOR_STR, index(4));
  node->caAttr[4] = letter(ATTR_ITEM_PATTERN_STR, index(6));
  node->caAttr[1] = letter(ATTR_ITEM_STYLEULINE_STR, index(7));
  // Unlike the other tables, entry 0 here is the letter Z and not a blank. So letter() is not
  // used: 0 gives Z, 1 gives -, 2 gives =, and an absent or bad index gives a blank.
  const int dline = count > 8 ? readIndex(fields[8]) : -1;
  node->caAttr[0] = dline >= 0 && dline < 3 ? ATTR_ITEM_DLINE_STR[dline] : ' ';
  *out = node;
  return 0;
}

void FreeAttributeTbl(ZunAttrTbl* first) {
  while (first) {
    ZunAttrTbl* next = first->pNext;
    FreeCondTbl(first->pCond);
    Pvfrfree(first);
    first = next;
  }
}

int MakeAttributeTbl(const char* scriptPath, ZunRunTbl* run, int nameLength, char** itemName, int* keyNumber) {
  if (!run || !run->ppUsrTbl || !run->ppUsrTbl[0]) return kBadArgument;
  // A list on the first user item is taken as the sign that the tables are already built.
  if (run->ppUsrTbl[0]->pAttrTbl) return 0;
  const PrScriptHandle script = PrScriptOpen(scriptPath, kOpenFlags);
  if (script == PRSCRIPT_NO_HANDLE) return PvErrMapByScript(script, __FILE__, __LINE__, SCRIPT_ERR_OPEN, 0);
  int rc = 0;
  // A script without the section maps to 0, so the run goes on without conditional attributes.
  if (PrScriptIsSectionExist(script, ATTR_SECTION) != 1) {
    rc = PvErrMapByScript(script, __FILE__, __LINE__, SCRIPT_ERR_SECTION, 0);
  } else {
    for (size_t i = 0; rc == 0 && i < ZUN_USR_SLOTS && run->ppUsrTbl[i]; ++i) {
      UsrRec* item = run->ppUsrTbl[i];
      if (item->cRh && item->cOpr == OPR_SHARED) continue;
      *itemName = item->caName;
      rc = readItemKeys(script, item, nameLength, keyNumber);
    }
    // One bad value drops the lists of all items, so no partly built table remains. itemName and
    // keyNumber keep pointing at the failing key for the caller's message.
    if (rc != 0)
      for (size_t i = 0; i < ZUN_USR_SLOTS && run->ppUsrTbl[i]; ++i) {
        FreeAttributeTbl(run->ppUsrTbl[i]->pAttrTbl);
        run->ppUsrTbl[i]->pAttrTbl = nullptr;
      }
  }
  PrScriptClose(script, kCloseReadOnly);
  return rc;
}

int AttributeOperatorSet(ZunRunTbl* run, UsrRec* item, MedItem* med, char** operandText, char** itemName,
                         int* keyNumber) {
  if (!run || !item || !med || !operandText || !itemName || !keyNumber) return kBadArgument;
  for (ZunAttrTbl* node = item->pAttrTbl; node; node = node->pNext) {
    *itemName = item->caName;
    *keyNumber = node->iKey;
    if (const int rc = SubCondTblSet(run, node->pCond, operandText)) return rc;
  }
  // Reached only when every condition was bound; after a failure the form's item keeps the list it
  // had.
  med->pAttrList = item->pAttrTbl;
  return 0;
}

int OperateAttribute(ZunRunTbl* run, int recordOffset, int occurrence) {
  if (!run) return -1;
  // For kinds of 32 and up without bit 0x40, only the field at offset 0, occurrence 0 is judged:
  // 0x20 is such a kind, 0x60 is not.
  const bool everyOccurrence = run->cMedKind < 32 || (run->cMedKind & 0x40);
  for (MedItem** m = run->pMedTbl; m && *m; ++m) {
    MedItem* med = *m;
    if (!med->pAttrList || med->cSubKind || med->cMark) continue;
    if (!everyOccurrence) {
      if (const int rc = SubOperate(run, med, 0, 0)) return rc;
      continue;
    }
    const int count = med->wRepeat > 1 ? med->wRepeat : 1;
    // The first round takes the caller's occurrence, later rounds their own index: wRepeat 3 with
    // occurrence 0 judges 0, 1 and 2.
    for (int n = 0; n < count; ++n)
      if (const int rc = SubOperate(run, med, recordOffset, n == 0 ? occurrence : n)) return rc;
  }
  return 0;
}
