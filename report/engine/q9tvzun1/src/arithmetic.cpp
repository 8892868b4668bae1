// The numeric operators of data items. An operand (a literal, an item's
// field or its input) becomes 36 zoned digits, right-aligned, as written or
// scaled to 18 decimal places, and is packed into an accumulator; the
// decimal library computes; the result is unpacked and placed into the
// target's field: the digits that end at the field's last decimal place,
// rounded by the script's mode. Integer digits beyond the field's length
// and a carry out of its first digit are lost, as the form asks for a field
// of that length.
#include "arithmetic.h"

#include <cstdio>
#include <cstring>

#include "arithmetic_digits.h"
#include "operator_binding.h"
#include "filelayer/file_layer.h"
#include "form_load.h"
#include "q9tvzun2/decimal.h"

BYTE cCalf = 0;
BYTE cPatGrp = 0;
int iBPageNo = 0;
char* pDenPgef = nullptr;
int iDenPgef = 0;
char* pDenPgef2 = nullptr;
int iDenPgef2 = 0;
char* pBodyf = nullptr;
int iBodyf = 0;
char caWkName[ZUN_OPERAND_SIZE];

namespace zunarith {

bool libraryOk(int result) { return result == DP_OK || result == DP_TRUNCATED; }


BYTE baseType(const MedItem* item) { return BYTE(item->cType & 0x7F); }
bool isNumeric(const MedItem* item) { return baseType(item) == 1 || baseType(item) == MED_TYPE_NUMERIC; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\0'; }

// A literal: a sign, digits (also the zoned sign-digit characters) and at
// most one point. false for a second point.
bool literalNumber(const char* text, Number* n) {
  const char* p = text;
  if (*p == '-')
    n->zone = kZoneMinus, ++p;
  else if (*p == '+')
    n->zone = kZonePlus, ++p;
  for (; *p; ++p) {
    const BYTE c = BYTE(*p);
    if (c == '.') {
      if (n->point) return false;
      n->point = true;
      continue;
    }
    const bool digit = c >= '0' && c <= '9';
    const bool zoned = (c >= 0x40 && c <= 0x49) || (c >= 0x50 && c <= 0x59);
    if (!digit && !zoned) break;
    if (zoned) n->zone = BYTE(c >> 4);
    if (n->count < int(sizeof n->digits)) n->digits[n->count++] = BYTE(c & 0x0F);
    if (n->point) ++n->scale;
  }
  return true;
}

// An item's field as it stands: its bytes as digits (bad bytes are kept so
// that packing refuses them), the last byte's zone as the sign.
void fieldNumber(const char* data, int length, int scale, Number* n) {
  n->count = length < int(sizeof n->digits) ? length : int(sizeof n->digits);
  for (int i = 0; i < n->count; ++i) n->digits[i] = BYTE(data[i]);
  n->scale = scale;
  if (n->count > 0) {
    BYTE& last = n->digits[n->count - 1];
    n->zone = BYTE(last >> 4);
    last = BYTE(0x30 | (last & 0x0F));
  }
}

// The number right-aligned in 36 zoned digits, scaled to 18 decimal places
// when asked, packed into acc. Returns the decimal places, or -1.
int packNumber(Number& n, bool scaled, BYTE* acc) {
  BYTE zoned[kDigits];
  std::memset(zoned, '0', sizeof zoned);
  // The digits that stay: decimal digits beyond 18 are dropped when scaled.
  int keep = n.count, pad = 0, scale = n.scale;
  if (scaled) {
    if (scale > kScale)
      keep -= scale - kScale;
    else
      pad = kScale - scale;
    scale = kScale;
  }
  int at = kDigits - 1 - pad;
  for (int i = keep - 1; i >= 0 && at >= 0; --i, --at) {
    const BYTE d = n.digits[i];
    zoned[at] = d <= 9 ? BYTE(0x30 | d) : d;
  }
  zoned[kDigits - 1] = BYTE((n.zone << 4) | (zoned[kDigits - 1] & 0x0F));
  if (dppack(acc, kDigits, zoned, kDigits, DP_ZONED_ASCII) != DP_OK) return -1;
  return scale;
}

// Where an operand item's data of an occurrence lies.
const char* operandData(const MedItem* op, int offset, int occurrence, bool addOffset) {
  const int add = addOffset ? offset : 0;
  if (cPatGrp) return op->pData ? op->pData + occurrence * op->wLength + add : nullptr;
  if (op->pInput) return op->pInput + occurrence * op->wLength;
  return op->pData ? op->pData + occurrence * op->wSlotWidth + add : nullptr;
}

// Loads operand 1 or 2 of item into acc: its decimal places, or a failure.
int loadOperand(MedItem** table, MedItem* item, int which, int offset, int occurrence, bool scaled, bool integerOnly,
                bool itemOnly, bool checkRepeat, BYTE* acc, int* repeat) {
  if (!acc) return ZUN_OPR_FAILED;
  const char* text = item->caOperand[which];
  const char* opr = PvOperatorName(item->cOpr);
  Number n;
  if (text[0] == '\0') {
    const char* data = item->pInput ? item->pInput + occurrence * item->wLength : nullptr;
    if (!data || data[0] == '\0') {
      if (!cCalf) zunerr(46, ZUN_MSG_ERROR, opr);
      return cCalf ? ZUN_OPR_FAILED : ZUN_OPR_REPORTED;
    }
    fieldNumber(data, item->wLength, item->wDigits, &n);
  } else if ((text[0] >= '0' && text[0] <= '9') || text[0] == '+' || text[0] == '-' || text[0] == '.') {
    if (itemOnly || !literalNumber(text, &n) || (integerOnly && n.point)) return ZUN_OPR_FAILED;
  } else {
    MedItem* op = PvFindItem(table, text);
    if (!op) {
      if (cCalf) return ZUN_OPR_FAILED;
      std::snprintf(caWkName, sizeof caWkName, "%s", text);
      zunerr(53, ZUN_MSG_ERROR, caWkName, opr);
      return ZUN_OPR_REPORTED;
    }
    if (checkRepeat && op->wRepeat != item->wRepeat) {
      zunerr(87, ZUN_MSG_ERROR, opr);
      return ZUN_OPR_REPORTED;
    }
    if (integerOnly && op->wDigits != 0) return ZUN_OPR_FAILED;
    const bool addOffset = which == 0 ? op->cLayout != 0 : (op->cLayout & MED_LAYOUT_BODY) != 0;
    const char* data = operandData(op, offset, occurrence, addOffset);
    if (!data || data[0] == '\0') {
      if (cCalf) return ZUN_OPR_FAILED;
      zunerr(46, ZUN_MSG_ERROR, opr);
      return ZUN_OPR_REPORTED;
    }
    fieldNumber(data, op->wLength, op->wDigits, &n);
    if (repeat) *repeat = op->wRepeat;
  }
  const int scale = packNumber(n, scaled, acc);
  return scale < 0 ? ZUN_OPR_FAILED : scale;
}

// The target field of an occurrence, null when the item has no data pointer.
char* targetField(const MedItem* item, int offset, int occurrence, bool sum) {
  if (!item->pData) return nullptr;
  const bool body = (item->cLayout & MED_LAYOUT_BODY) != 0;
  if (sum) return item->pData + (body ? offset : occurrence * item->wLength);
  return item->pData + (body || iRepeat > 1 ? offset : occurrence * item->wSlotWidth);
}

// Places n zoned digits of the given scale into the field: the digits that
// end at the field's last decimal place, the dropped ones rounded by mode,
// the sign zone on the last digit (a signed field shows a positive value's
// digit, 0x3, and keeps the minus zone of a negative one).
void placeDigits(const BYTE* z, int n, int scale, BYTE zone, const MedItem* target, char* field, char round) {
  const int length = target->wLength;
  if (length <= 0) return;
  const int end = n - scale + int(target->wDigits);
  auto digitAt = [&](int i) { return i >= 0 && i < n ? int(z[i] & 0x0F) : 0; };
  bool up = false;
  if (round == 'H') up = end >= 0 && end < n && digitAt(end) >= 5;
  if (round == 'U')
    for (int i = end < 0 ? 0 : end; i < n && !up; ++i) up = digitAt(i) != 0;
  int carry = up ? 1 : 0;
  for (int j = length - 1; j >= 0; --j) {
    int d = digitAt(end - length + j) + carry;
    carry = d / 10;
    d %= 10;
    field[j] = char(0x30 | d);
  }
  const bool signedField = target->cType == (MED_TYPE_NUMERIC | MED_TYPE_SIGNED);
  const BYTE lastZone = signedField && zone != kZoneMinus ? kZoneDigit : zone;
  field[length - 1] = char((lastZone << 4) | (field[length - 1] & 0x0F));
}

bool isWorkItem(const MedItem* item) { return !item->pData && cCalf && item->pWork; }

}  // namespace zunarith

namespace {

using namespace zunarith;

// Unpacks a result of digits digits and places it: into the work item's
// result buffer (36 digits) or into the field.
int placeResult(MedItem* item, const BYTE* packed, int digits, int scale, char* field, char round) {
  BYTE z[kProductDigits];
  if (dpunpk(z, DWORD(digits), packed, DWORD(digits), DP_ZONED_ASCII) & DP_INVALID) return ZUN_OPR_FAILED;
  const BYTE zone = BYTE(z[digits - 1] >> 4);
  if (isWorkItem(item)) {
    // The last 36 digits with at most 18 decimal places.
    const int drop = scale > kScale ? scale - kScale : 0;
    const int from = digits - drop - kDigits;
    for (int i = 0; i < kDigits; ++i) {
      const int k = from + i;
      item->pWork[i] = char(k >= 0 ? 0x30 | (z[k] & 0x0F) : 0x30);
    }
    item->pWork[kDigits - 1] = char((zone << 4) | (item->pWork[kDigits - 1] & 0x0F));
    item->wResultScale = WORD(scale - drop);
    return 0;
  }
  if (!field) return ZUN_OPR_FAILED;
  placeDigits(z, digits, scale, zone, item, field, round);
  return 0;
}

void zeroPacked(BYTE* acc) {
  std::memset(acc, 0, kPacked);
  acc[kPacked - 1] = 0x0C;
}

// +1, scaled to 18 decimal places when asked.
void packedOne(BYTE* acc, bool scaled) {
  zeroPacked(acc);
  if (!scaled) {
    acc[kPacked - 1] = 0x1C;
    return;
  }
  // Digit place 17 of 36 (counting from 0) is the units digit.
  acc[9] = 0x10;
}

void failedWorkItem(MedItem* item) {
  if (!isWorkItem(item)) return;
  std::memset(item->pWork, '0', kDigits);
  item->pWork[kDigits - 1] = char((kZonePlus << 4) | 0);
  item->wResultScale = kScale;
}

// The quotient of a 36-digit dividend and divisor, 36 digits in quotient.
int divide(const BYTE* dividend, const BYTE* divisor, BYTE* quotient) {
  BYTE area[2 * kPacked] = {};
  std::memcpy(area + kPacked, dividend, kPacked);
  const int r = dpdd(area + kPacked, kDigits, divisor, kDigits);
  std::memcpy(quotient, area, kPacked);
  return r;
}

}  // namespace

MedItem* PvFindItem(MedItem** table, const char* name) {
  if (!table || !name || !*name) return nullptr;
  for (MedItem** p = table; *p; ++p)
    if (std::strcmp((*p)->caName, name) == 0) return *p;
  return nullptr;
}

int SetOperand1(MedItem** table, MedItem* item, int offset, int mode, int occurrence) {
  int repeat = 0;
  const int r = loadOperand(table, item, 0, offset, occurrence, mode != 0, false, mode == 2, mode != 2,
                            item->pAcc[MED_ACC_FIRST], &repeat);
  return r < 0 || mode != 2 ? r : repeat;
}

int SetOperand2(MedItem** table, MedItem* item, int offset, int kind, int occurrence) {
  return loadOperand(table, item, 1, offset, occurrence, kind == 1, kind == 2, false, true, item->pAcc[MED_ACC_TOTAL],
                     nullptr);
}

int OperateAddSub(MedItem** table, MedItem* item, int offset, int op, char round, int occurrence) {
  int r = SetOperand1(table, item, offset, 1, occurrence);
  if (r >= 0) r = SetOperand2(table, item, offset, 1, occurrence);
  if (r < 0) return r;
  BYTE* a = item->pAcc[MED_ACC_FIRST];
  const BYTE* b = item->pAcc[MED_ACC_TOTAL];
  if (!libraryOk(op == 2 ? dpsd(a, kDigits, b, kDigits) : dpad(a, kDigits, b, kDigits))) {
    failedWorkItem(item);
    return ZUN_OPR_FAILED;
  }
  return placeResult(item, a, kDigits, kScale, targetField(item, offset, occurrence, false), round);
}

int OperateMul(MedItem** table, MedItem* item, int offset, char round, int occurrence) {
  const int scale1 = SetOperand1(table, item, offset, 0, occurrence);
  if (scale1 < 0) return scale1;
  const int scale2 = SetOperand2(table, item, offset, 0, occurrence);
  if (scale2 < 0) return scale2;
  BYTE product[kProductSize] = {};
  std::memcpy(product + kProductSize - kPacked, item->pAcc[MED_ACC_FIRST], kPacked);
  if (dpmd(product, kProductDigits, item->pAcc[MED_ACC_TOTAL], kDigits) != DP_OK) return ZUN_OPR_FAILED;
  return placeResult(item, product, kProductDigits, scale1 + scale2, targetField(item, offset, occurrence, false),
                     round);
}

int OperateDiv(MedItem** table, MedItem* item, int offset, char round, int occurrence) {
  int r = SetOperand1(table, item, offset, 1, occurrence);
  if (r >= 0) r = SetOperand2(table, item, offset, 2, occurrence);
  if (r < 0) return r;
  BYTE quotient[kPacked];
  r = divide(item->pAcc[MED_ACC_FIRST], item->pAcc[MED_ACC_TOTAL], quotient);
  if (r == DP_DIVIDE_BY_ZERO && iZeroDiv == 1)
    zeroPacked(quotient);
  else if (r != DP_OK)
    return ZUN_OPR_FAILED;
  return placeResult(item, quotient, kDigits, kScale, targetField(item, offset, occurrence, false), round);
}

int OperateCal(ZunRunTbl* run, MedItem* item, int offset, char round, int occurrence) {
  MedItem* work = static_cast<MedItem*>(Pvfralloc(sizeof(MedItem)));
  char* result = static_cast<char*>(Pvfralloc(ZUN_RESULT_SIZE));
  BYTE* first = static_cast<BYTE*>(Pvfralloc(ZUN_WIDE_ACC_SIZE));
  BYTE* total = static_cast<BYTE*>(Pvfralloc(kPacked));
  int r = 0;
  if (!work || !result || !first || !total) {
    zunerr(10, ZUN_MSG_ERROR);
    PvErrorTrace(ZUN_EVENT_ALLOCATION_FAILED, 0, __FILE__, __LINE__);
    r = ZUN_OPR_NO_MEMORY;
  } else {
    work->pWork = result;
    work->wLength = kDigits;
    work->wDigits = item->wDigits;
    work->wRepeat = item->wRepeat;
    work->pAcc[MED_ACC_FIRST] = first;
    work->pAcc[MED_ACC_TOTAL] = total;
    cCalf = 1;
    const int code = zuncal(item->pExpr ? item->pExpr : "", run, work, offset, occurrence);
    cCalf = 0;
    if (code != 0) {
      r = (code & 0xFF) == 254 ? ZUN_OPR_REPORTED : ZUN_OPR_FAILED;
    } else if (char* field = targetField(item, offset, occurrence, false)) {
      const BYTE zone = BYTE(BYTE(result[kDigits - 1]) >> 4);
      placeDigits(reinterpret_cast<const BYTE*>(result), kDigits, work->wResultScale, zone, item, field, round);
    } else {
      r = ZUN_OPR_FAILED;
    }
  }
  for (void* block :
       {static_cast<void*>(work), static_cast<void*>(result), static_cast<void*>(first), static_cast<void*>(total)})
    if (block) Pvfrfree(block);
  return r;
}

int OperateSum(MedItem** table, MedItem* item, int offset, char round, int occurrence, int replaceOnly) {
  BYTE* total = item->pAcc[MED_ACC_TOTAL];
  if (!total) return ZUN_OPR_FAILED;
  if (!replaceOnly) {
    const int r = SetOperand1(table, item, offset, 1, occurrence);
    if (r < 0) return r;
    if (!libraryOk(dpad(total, kDigits, item->pAcc[MED_ACC_FIRST], kDigits))) return ZUN_OPR_FAILED;
  }
  return placeResult(item, total, kDigits, kScale, targetField(item, offset, occurrence, true), round);
}

int OperateAll(MedItem** table, MedItem* item, char round) {
  BYTE* total = item->pAcc[MED_ACC_TOTAL];
  if (!total) return ZUN_OPR_FAILED;
  zeroPacked(total);
  int repeat = 1;
  for (int n = 0; n < repeat; ++n) {
    const int r = SetOperand1(table, item, 0, 2, n);
    if (r < 0) return r;
    if (n == 0 && r > 1) repeat = r;
    if (!libraryOk(dpad(total, kDigits, item->pAcc[MED_ACC_FIRST], kDigits))) return ZUN_OPR_FAILED;
  }
  return placeResult(item, total, kDigits, kScale, targetField(item, 0, 0, true), round);
}

int OperateMean(MedItem** table, MedItem* item, int offset, char round, int occurrence) {
  BYTE* total = item->pAcc[MED_ACC_TOTAL];
  BYTE* count = item->pAcc[MED_ACC_COUNT];
  if (!total || !count) return ZUN_OPR_FAILED;
  const int r = SetOperand1(table, item, offset, 1, occurrence);
  if (r < 0) return r;
  BYTE one[kPacked];
  packedOne(one, false);
  if (!libraryOk(dpad(total, kDigits, item->pAcc[MED_ACC_FIRST], kDigits)) ||
      !libraryOk(dpad(count, kDigits, one, kDigits)))
    return ZUN_OPR_FAILED;
  BYTE mean[kPacked];
  if (divide(total, count, mean) != DP_OK) return ZUN_OPR_FAILED;
  return placeResult(item, mean, kDigits, kScale, targetField(item, offset, occurrence, true), round);
}

int OperateMaxMin(MedItem** table, MedItem* item, int offset, int which, char round, int occurrence) {
  BYTE* current = item->pAcc[MED_ACC_TOTAL];
  if (!current) return ZUN_OPR_FAILED;
  const int r = SetOperand1(table, item, offset, 1, occurrence);
  if (r < 0) return r;
  BYTE difference[kPacked];
  std::memcpy(difference, item->pAcc[MED_ACC_FIRST], kPacked);
  if (!libraryOk(dpsd(difference, kDigits, current, kDigits))) return ZUN_OPR_FAILED;
  const bool negative = (difference[kPacked - 1] & 0x0F) == 0x0D;
  if (which == 1 ? !negative : negative) std::memcpy(current, item->pAcc[MED_ACC_FIRST], kPacked);
  return placeResult(item, current, kDigits, kScale, targetField(item, offset, occurrence, true), round);
}

int OperateCnt(MedItem**, MedItem* item, int offset, int, int occurrence) {
  BYTE* count = item->pAcc[MED_ACC_FIRST];
  if (!count) return ZUN_OPR_FAILED;
  BYTE one[kPacked];
  packedOne(one, true);
  if (!libraryOk(dpad(count, kDigits, one, kDigits))) return ZUN_OPR_FAILED;
  return placeResult(item, count, kDigits, kScale, targetField(item, offset, occurrence, true), 'D');
}

int OperateCVT(MedItem** table, MedItem* item) {
  if (PvFindItem(table, item->caOperand[0])) return 0;
  std::snprintf(caWkName, sizeof caWkName, "%s", item->caOperand[0]);
  zunerr(53, ZUN_MSG_ERROR, caWkName, "CVTZ2C");
  return ZUN_OPR_REPORTED;
}

void writeCounter(char* field, int length, int value) {
  if (value < 0) value = 0;
  const LONG v = value % 10000000;
  char seven[7];
  ZUNbintodec(seven, &v);
  for (int j = 0; j < length; ++j) {
    const int k = 7 - length + j;
    field[j] = k >= 0 ? seven[k] : '0';
  }
}

int OperatePgeLin(MedItem* item, int value) {
  if (!item->pData) return ZUN_OPR_FAILED;
  if (item->cOpr == OPR_BPAGE && iBPageNo != 0) value = iBPageNo;
  writeCounter(item->pData, item->wLength, value);
  if (item->cOpr == OPR_SPAGE) pDenPgef = item->pData, iDenPgef = item->wLength;
  if (item->cOpr == OPR_BPAGE) pDenPgef2 = item->pData, iDenPgef2 = item->wLength;
  return 0;
}

int OperateBody(ZunRunTbl* run, MedItem* item, int line, int pageIndex) {
  if (!item->pData) return ZUN_OPR_FAILED;
  char* field = item->pData;
  if ((item->cLayout & MED_LAYOUT_BODY) && line > 0) field += iBodyWork * (line - 1);
  writeCounter(field, item->wLength, line + int(run->wBodyLines) * pageIndex);
  pBodyf = field;
  iBodyf = item->wLength;
  return 0;
}
