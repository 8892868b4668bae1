// The MOVE and SET statements, the SET operator and the clearing of a
// field: copies by the target's type (numbers aligned on their decimal
// point, X and N padded, M in whole characters with its print attribute),
// then the target's input area and a SUM target's total follow the field.
#include <cstdio>
#include <cstring>

#include "arithmetic_digits.h"
#include "filelayer/file_layer.h"
#include "form_load.h"
#include "input_records.h"
#include "q9tvchcv/char_conv.h"

using namespace zunarith;

namespace {

constexpr int kLiteralRoom = 65;
constexpr int kFreepWhole = 1000;

PvEnvTbl* envOf(ZunRunTbl* run) { return run ? run->pEnvTbl : nullptr; }

// Barcode data that arrives Base64-encoded is held behind a 2-byte
// big-endian length.
bool lengthPrefixed(ZunRunTbl* run, const MedItem* item) {
  const PvEnvTbl* env = envOf(run);
  return env && env->cBarNlEnd == 2 && (item->cSubKind == 9 || item->cSubKind == 198);
}

// A mixed field of the form begins with its 2-byte length, unless the form
// is of the whole-field kind.
bool lengthWord(const MedItem* target) { return iFreep != kFreepWhole && target->cLengthWord; }

char* markOf(ZunRunTbl* run, char* field) { return run && run->cPrefix ? field - run->cPrefix : nullptr; }

void padDoubleBlanks(char* field, int from, int length) {
  int j = from;
  for (; j + 1 < length; j += 2) field[j] = char(0x81), field[j + 1] = char(0x40);
  if (j < length) field[j] = ' ';
}

// The target's input area and a SUM item's total follow its field.
void afterCopy(MedItem* target, const char* field, int occurrence, bool withLength) {
  if (target->pInput) {
    const int skip = withLength ? 2 : 0;
    std::memcpy(target->pInput + occurrence * target->wLength, field + skip, size_t(target->wLength - skip));
  }
  if (target->cOpr == OPR_SUM && target->pAcc[MED_ACC_TOTAL] && target->pData && isNumeric(target)) {
    Number n;
    fieldNumber(target->pData, target->wLength, target->wDigits, &n);
    packNumber(n, true, target->pAcc[MED_ACC_TOTAL]);
  }
}

// Whole characters of text (at most count bytes) into the room bytes of
// the M field, its print attribute, blanks after them. -1 when the
// characters cannot be copied.
int copyMixed(ZunRunTbl* run, MedItem* target, char* field, int room, const char* text, int count) {
  PvEnvTbl* env = envOf(run);
  const int copied = PrCvCopyMultiByteChar(env ? static_cast<PrCvEnv*>(env->pCvEnv) : nullptr, field, text, count);
  if (copied < 0) {
    zunerr(178, ZUN_MSG_ERROR, "PrCvCopyMultiByteChar", long(__LINE__));
    PvErrorTrace(ZUN_EVENT_CALL_FAILED, DWORD(copied), __FILE__, __LINE__);
    return -1;
  }
  SetPrintItemAttr(run, target, field, copied, markOf(run, field));
  std::memset(field + copied, ' ', size_t(room - copied));
  return copied;
}

// A numeric field from another numeric field, aligned on the decimal point.
void moveNumber(const MedItem* source, const char* data, MedItem* target, char* field, char round) {
  bool blanks = true;
  for (int i = 0; i < source->wLength && blanks; ++i) blanks = data[i] == ' ';
  if (blanks) {
    std::memset(field, ' ', target->wLength);
    return;
  }
  Number n;
  fieldNumber(data, source->wLength, source->wDigits, &n);
  placeDigits(n.digits, n.count, n.scale, n.zone, target, field, round);
}

// Copies source's data into target's field by the target's type; for M
// the failure result is failed (it differs between MOVE and SET).
int copyByType(ZunRunTbl* run, const MedItem* source, const char* data, MedItem* target, char* field, char round,
               int occurrence, int failed) {
  const int length = target->wLength;
  const int available = source->wLength < length ? source->wLength : length;
  bool withLength = false;
  switch (baseType(target)) {
    case 1:
    case MED_TYPE_NUMERIC:
      moveNumber(source, data, target, field, round);
      break;
    case MED_TYPE_X:
      std::memcpy(field, data, size_t(available));
      std::memset(field + available, ' ', size_t(length - available));
      break;
    case MED_TYPE_N:
      std::memcpy(field, data, size_t(PvDoubleByteSpan(run, data, available)));
      padDoubleBlanks(field, PvDoubleByteSpan(run, data, available), length);
      break;
    case MED_TYPE_M:
      if (lengthPrefixed(run, source) && source->wLength >= 2 && length >= 2) {
        unsigned n = unsigned(BYTE(data[0])) << 8 | BYTE(data[1]);
        if (n > unsigned(length - 2)) n = unsigned(length - 2);
        if (n > unsigned(source->wLength - 2)) n = unsigned(source->wLength - 2);
        field[0] = char(n >> 8);
        field[1] = char(n & 0xFF);
        std::memcpy(field + 2, data + 2, n);
        std::memset(field + 2 + n, ' ', size_t(length - 2) - n);
        withLength = true;
      } else {
        if (copyMixed(run, target, field, length, data, available) < 0) return failed;
        if (lengthWord(target) && length >= 2 && int(BYTE(field[0]) | BYTE(field[1]) << 8) > length - 2)
          field[0] = char(length - 2);
      }
      break;
    default:
      return 0;
  }
  afterCopy(target, field, occurrence, withLength);
  return 0;
}

bool startsNumber(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// A SET value for a numeric target: digits and at most one point, ended by
// the end, a tab, a line feed or a blank.
bool setNumber(const char* value, Number* n) {
  const char* p = value;
  if (*p == '-')
    n->zone = kZoneMinus, ++p;
  else if (*p == '+')
    n->zone = kZonePlus, ++p;
  for (; !isBlank(*p); ++p) {
    if (*p == '.') {
      if (n->point) return false;
      n->point = true;
    } else if (*p >= '0' && *p <= '9') {
      if (n->count >= int(sizeof n->digits)) return false;
      n->digits[n->count++] = BYTE(*p - '0');
      if (n->point) ++n->scale;
    } else {
      return false;
    }
  }
  return true;
}

// The text inside a quoted SET literal: the closing quote stands before the
// end, a tab, a line feed or a blank; at most 65 characters inside.
// The characters of a text in the run's code (bytes without a character
// environment).
int characterCount(ZunRunTbl* run, const char* text, int length) {
  PvEnvTbl* env = envOf(run);
  auto* characters = env ? static_cast<PrCvEnv*>(env->pCvEnv) : nullptr;
  if (!characters) return length;
  int count = 0;
  for (const char* p = text; p < text + length; ++count) {
    const char* next = PrCvSkipChar1(characters, p);
    p = next > p ? next : p + 1;
  }
  return count;
}

// The literal's text inside its quotes: at most 65 characters, counted in
// the run's code, so that a literal the script allows stays allowed once
// it was converted to the data's code (in UTF-8 a double-byte character
// takes three bytes).
bool quotedText(ZunRunTbl* run, const char* value, const char** text, int* length) {
  if (value[0] != '"') return false;
  for (const char* p = value + 1; *p; ++p) {
    if (*p == '"' && isBlank(p[1])) {
      *text = value + 1;
      *length = int(p - value - 1);
      return characterCount(run, *text, *length) <= kLiteralRoom;
    }
  }
  return false;
}

int setText(ZunRunTbl* run, MedItem* target, char* field, const char* text, int count, int occurrence, int failed) {
  const int length = target->wLength;
  const int available = count < length ? count : length;
  bool withLength = false;
  switch (baseType(target)) {
    case MED_TYPE_X:
      std::memcpy(field, text, size_t(available));
      std::memset(field + available, ' ', size_t(length - available));
      break;
    case MED_TYPE_N:
      std::memcpy(field, text, size_t(PvDoubleByteSpan(run, text, available)));
      padDoubleBlanks(field, PvDoubleByteSpan(run, text, available), length);
      break;
    case MED_TYPE_M:
      if (lengthPrefixed(run, target) && length >= 2) {
        int n = count;
        while (n > 0 && text[n - 1] == ' ') --n;
        if (n > length - 2) n = length - 2;
        field[0] = char(n >> 8);
        field[1] = char(n & 0xFF);
        std::memcpy(field + 2, text, size_t(n));
        std::memset(field + 2 + n, ' ', size_t(length - 2 - n));
        withLength = true;
      } else if (lengthWord(target) && length >= 2) {
        // The field begins with its 2-byte length; the text follows it.
        if (copyMixed(run, target, field + 2, length - 2, text, count < length - 2 ? count : length - 2) < 0)
          return failed;
        field[0] = char((length - 2) & 0xFF);
        field[1] = char((length - 2) >> 8);
      } else if (copyMixed(run, target, field, length, text, available) < 0) {
        return failed;
      }
      break;
    default:
      return 0;
  }
  afterCopy(target, field, occurrence, withLength);
  return 0;
}

}  // namespace

void SetPrintItemAttr(ZunRunTbl* run, MedItem* item, char* data, int used, char* mark) {
  if (!run || !run->cPrefix || !mark) return;
  bool empty = true;
  for (int i = 0; i < used && empty; ++i) empty = data[i] == ' ';
  const PvEnvTbl* env = envOf(run);
  if (item->cSubKind && env && (env->cEnvFlags & 0x02)) {
    *mark = empty ? 'X' : ' ';
  } else if (item->cMark) {
    *mark = empty ? 'X' : char(item->cMark);
    if (empty) std::memset(data, 0, item->wLength);
  }
}

int ProcMove(ProcRec* slot, MedItem* item, ZunRunTbl* run, int offset, char round, int occurrence) {
  MedItem** table = run->pMedTbl;
  MedItem* target = item;
  const char* sourceName = item ? item->caOperand[0] : nullptr;
  if (slot) {
    target = PvFindItem(table, slot->caOperand);
    if (!target) {
      zunerr(58, ZUN_MSG_ERROR, slot->caOperand);
      return ZUN_OPR_FAILED;
    }
    sourceName = slot->caName;
  }
  const bool underCase = !slot && target->cOpr == OPR_CASE;
  MedItem* source = PvFindItem(table, sourceName);
  if (!source) {
    if (underCase) return ZUN_OPR_FAILED;
    std::snprintf(caWkName, sizeof caWkName, "%s", sourceName);
    if (slot)
      zunerr(58, ZUN_MSG_ERROR, caWkName);
    else
      zunerr(53, ZUN_MSG_ERROR, caWkName, "SET");
    return ZUN_OPR_REPORTED;
  }
  if (baseType(source) != baseType(target)) {
    if (underCase) return ZUN_OPR_FAILED;
    if (slot) {
      zunerr(59, ZUN_MSG_ERROR, target->caName);
      return ZUN_OPR_FAILED;
    }
    zunerr(85, ZUN_MSG_ERROR, "SET");
    return ZUN_OPR_REPORTED;
  }
  const char* data = operandData(source, offset, occurrence, source->cLayout != 0);
  char* field = targetField(target, offset, occurrence, false);
  if (!data || !field) return ZUN_OPR_FAILED;
  return copyByType(run, source, data, target, field, round, occurrence, slot ? ZUN_OPR_FAILED : ZUN_OPR_REPORTED);
}

int ProcSet(ProcRec* slot, MedItem* item, ZunRunTbl* run, int offset, char round, int occurrence) {
  MedItem* target = item;
  const char* value = item ? item->caOperand[0] : nullptr;
  if (slot) {
    target = PvFindItem(run->pMedTbl, slot->caName);
    if (!target) {
      zunerr(60, ZUN_MSG_ERROR, slot->caName);
      return ZUN_OPR_FAILED;
    }
    if (!target->pData) {
      zunerr(61, ZUN_MSG_ERROR, slot->caName);
      return ZUN_OPR_FAILED;
    }
    value = slot->caOperand;
  }
  char* field = targetField(target, offset, occurrence, false);
  if (!field) return ZUN_OPR_FAILED;
  auto refused = [&] {
    if (slot) zunerr(61, ZUN_MSG_ERROR, slot->caName);
    return ZUN_OPR_FAILED;
  };
  if (isNumeric(target)) {
    Number n;
    if (!startsNumber(value[0]) || !setNumber(value, &n)) return refused();
    placeDigits(n.digits, n.count, n.scale, n.zone, target, field, round);
    afterCopy(target, field, occurrence, false);
    return 0;
  }
  const BYTE type = baseType(target);
  if (type != MED_TYPE_X && type != MED_TYPE_N && type != MED_TYPE_M) return 0;
  const char* text = nullptr;
  int count = 0;
  if (!quotedText(run, value, &text, &count)) return refused();
  return setText(run, target, field, text, count, occurrence, slot ? ZUN_OPR_FAILED : ZUN_OPR_REPORTED);
}

int OperateSet(ZunRunTbl* run, MedItem* item, int offset, char round, int occurrence) {
  const char c = item->caOperand[0][0];
  if (c == '"' || startsNumber(c)) return ProcSet(nullptr, item, run, offset, round, occurrence);
  return ProcMove(nullptr, item, run, offset, round, occurrence);
}

int ProcSetNull(ZunRunTbl* run, MedItem* item, int offset, int, int occurrence) {
  char* field = targetField(item, offset, occurrence, false);
  if (!field) return ZUN_OPR_FAILED;
  const PvEnvTbl* env = envOf(run);
  if (isNumeric(item)) {
    std::memset(field, env && (env->cEnvFlags & 0x01) ? ' ' : '0', item->wLength);
  } else if (baseType(item) == MED_TYPE_M) {
    std::memset(field, ' ', item->wLength);
    SetPrintItemAttr(run, item, field, 0, markOf(run, field));
  } else {
    return 0;
  }
  if (item->pInput) std::memcpy(item->pInput + occurrence * item->wLength, field, item->wLength);
  return 0;
}
