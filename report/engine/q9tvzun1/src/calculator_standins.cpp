// The operators and globals of the arithmetic part and the form-kind
// drivers that the string, CASE and CAL operators need, with the behaviour
// those callers rely on: packed-decimal steps on the calculator's work
// item, the clearing of a field and the mark byte of a media field.
#include "calculator_standins.h"

#include <cstring>
#include <string>

#include "calculator.h"
#include "case_operator.h"
#include "q9tvzun2/decimal.h"

char cCalf = 0;
int iRepeat = 1;
// While this is nonzero, itemData passes over an item's input copy and steps through its data by
// field length instead of slot width.
char cPatGrp = 0;

namespace {

constexpr int kScale = 18;
// Thirty-six digits and a sign nibble fill 37 half bytes, so 36 / 2 + 1 = 19 bytes.
constexpr int kPacked = 19;

// The digits are kept without sign or point: "-12.50" becomes negative, digits "1250", scale 2.
// The point flag is separate because "5." has a point but scale 0.
struct Number {
  bool negative = false;
  bool point = false;
  std::string digits;
  int scale = 0;
};

// Appends to out, so the caller must pass a fresh Number. A second point, any other character, or
// a text without digits such as "+" fails.
bool readLiteral(const char* text, Number& out) {
  const char* p = text;
  if (*p == '+' || *p == '-') out.negative = *p++ == '-';
  for (; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '.') {
      if (out.point) return false;
      out.point = true;
    } else if (c >= '0' && c <= '9') {
      out.digits += static_cast<char>(c);
      if (out.point) ++out.scale;
    } else {
      return false;
    }
  }
  return !out.digits.empty();
}

MedItem* findItem(MedItem** items, const char* name) {
  for (MedItem** m = items; m && *m; ++m)
    if (std::strcmp((*m)->caName, name) == 0) return *m;
  return nullptr;
}

const char* itemData(const MedItem* item, int recordOffset, int occurrence, bool addOffset) {
  const size_t n = static_cast<size_t>(occurrence);
  // The input copy is packed by field length and indexed by occurrence alone, so the record offset
  // is not applied to it.
  if (!cPatGrp && item->pInput) return item->pInput + n * item->wLength;
  if (!item->pData) return nullptr;
  const size_t step = cPatGrp ? item->wLength : item->wSlotWidth;
  return item->pData + n * step + (addOffset ? recordOffset : 0);
}

bool readItem(const MedItem* item, const char* data, Number& out) {
  // A NUL in the first byte means the field holds no value, and the step fails rather than
  // counting it as zero.
  if (!data || data[0] == '\0' || item->wLength == 0) return false;
  for (WORD i = 0; i < item->wLength; ++i) {
    const unsigned char c = static_cast<unsigned char>(data[i]);
    const int zone = c >> 4, digit = c & 0x0F;
    const bool last = i + 1 == item->wLength;
    // Only the last byte may carry a sign zone, 4 for plus or 5 for minus. The bytes 31 32 53
    // (hex) read as -123, while a blank anywhere fails because its zone is 2.
    if (digit > 9 || (zone != 3 && !(last && (zone == 4 || zone == 5)))) return false;
    if (last) out.negative = zone == 5;
    out.digits += static_cast<char>('0' + digit);
  }
  out.scale = item->wDigits;
  return true;
}

// Operand k of the work item: a literal or an item's digits.
bool readOperand(MedItem** items, MedItem* med, int k, int recordOffset, int occurrence, Number& out) {
  const char* text = med->caOperand[k];
  const char c = text[0];
  // The first character alone decides between literal and item name, so a name starting with a
  // digit is never looked up.
  if (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) return readLiteral(text, out);
  const MedItem* item = findItem(items, text);
  if (!item) return false;
  // The two operands differ here: the first takes the record offset for any layout bit, the second
  // only for bit 0.
  const bool addOffset = k == 0 ? item->cLayout != 0 : (item->cLayout & 1) != 0;
  return readItem(item, itemData(item, recordOffset, occurrence, addOffset), out);
}

// 36 zoned digits, right-aligned; scaled to 18 decimal places unless asWritten.
void toZoned(const Number& n, bool asWritten, BYTE* out, int* scale) {
  std::string d = n.digits;
  int s = n.scale;
  if (!asWritten) {
    // Decimals beyond 18 are cut, not rounded. Shorter ones are filled up: "1.5" becomes 15
    // followed by 17 zeros.
    if (s > kScale) d.resize(d.size() - static_cast<size_t>(s - kScale));
    d.append(static_cast<size_t>(s < kScale ? kScale - s : 0), '0');
    s = kScale;
  }
  // Too long a number loses its leading digits; at 18 decimals that leaves 18 integer digits.
  if (d.size() > CAL_DIGITS) d.erase(0, d.size() - CAL_DIGITS);
  std::memset(out, '0', CAL_DIGITS);
  std::memcpy(out + CAL_DIGITS - d.size(), d.data(), d.size());
  out[CAL_DIGITS - 1] = static_cast<BYTE>((n.negative ? 0x50 : 0x40) | (out[CAL_DIGITS - 1] & 0x0F));
  *scale = s;
}

bool pack(const Number& n, bool asWritten, BYTE* packed, int* scale) {
  BYTE zoned[CAL_DIGITS];
  toZoned(n, asWritten, zoned, scale);
  return dppack(packed, CAL_DIGITS, zoned, CAL_DIGITS, DP_ZONED_ASCII) == DP_OK;
}

// The arithmetic steps write into pWork, so they accept only an item that has this buffer and no
// data pointer.
bool served(const MedItem* med) { return med && !med->pData && med->pWork; }

int failResult(MedItem* med) {
  std::memset(med->pWork, '0', CAL_DIGITS);
  return -1;
}

// The result's digits into the field: decimal places aligned to the
// field's with the rounding mode, integer digits beyond its length dropped.
void placeResult(char* field, const MedItem* med, const char* result, int scale, int round) {
  std::string r;
  for (int i = 0; i < CAL_DIGITS; ++i) r += static_cast<char>('0' + (result[i] & 0x0F) % 10);
  const bool negative = (static_cast<BYTE>(result[CAL_DIGITS - 1]) >> 4) == 5;
  const int digits = med->wDigits;
  std::string dropped;
  // Aligns the decimals first, because the cut at the field length below counts from the right
  // end.
  if (digits >= scale) {
    r.append(static_cast<size_t>(digits - scale), '0');
  } else {
    dropped = r.substr(r.size() - static_cast<size_t>(scale - digits));
    r.resize(r.size() - dropped.size());
  }
  // Rounding works on the digits without their sign, so it moves away from zero. With 2.345 for a
  // field of two decimals, "5" is dropped and H gives 2.35; U rounds up for any nonzero dropped
  // digit, and other modes truncate.
  const bool up = !dropped.empty() && ((round == 'H' && dropped[0] >= '5') ||
                                       (round == 'U' && dropped.find_first_not_of('0') != std::string::npos));
  const size_t length = med->wLength;
  if (r.size() < length) r.insert(0, length - r.size(), '0');
  r.erase(0, r.size() - length);
  // Carries leftwards through nines: 199 becomes 200. A carry out of the first digit is lost, so
  // 999 becomes 000.
  for (size_t i = length; up && i-- > 0;) {
    if (r[i] == '9') {
      r[i] = '0';
    } else {
      ++r[i];
      break;
    }
  }
  std::memcpy(field, r.data(), length);
  // Type 0x85 gets a plain digit zone and so loses a minus sign; the other types carry the sign in
  // the last byte.
  const BYTE zone = med->cType == 0x85 ? 0x30 : negative ? 0x50 : 0x40;
  if (length > 0) field[length - 1] = static_cast<char>(zone | (field[length - 1] & 0x0F));
}

}  // namespace

int OperateAddSub(MedItem** medTbl, MedItem* med, int recordOffset, int addSub, int, int occurrence) {
  if (!served(med)) return -1;
  Number a, b;
  if (!readOperand(medTbl, med, 0, recordOffset, occurrence, a) ||
      !readOperand(medTbl, med, 1, recordOffset, occurrence, b))
    return -1;
  BYTE pa[kPacked], pb[kPacked];
  int scale = 0;
  // Both operands are brought to 18 decimals, so their points line up and the packed digits can be
  // added or subtracted directly.
  if (!pack(a, false, pa, &scale) || !pack(b, false, pb, &scale)) return -1;
  const int rc = addSub == 1 ? dpad(pa, CAL_DIGITS, pb, CAL_DIGITS) : dpsd(pa, CAL_DIGITS, pb, CAL_DIGITS);
  if (rc != DP_OK && rc != DP_TRUNCATED) return failResult(med);
  if (dpunpk(reinterpret_cast<BYTE*>(med->pWork), CAL_DIGITS, pa, CAL_DIGITS, DP_ZONED_ASCII) != DP_OK) return -1;
  med->wResultScale = kScale;
  return 0;
}

int OperateMul(MedItem** medTbl, MedItem* med, int recordOffset, int, int occurrence) {
  if (!served(med)) return -1;
  Number a, b;
  if (!readOperand(medTbl, med, 0, recordOffset, occurrence, a) ||
      !readOperand(medTbl, med, 1, recordOffset, occurrence, b))
    return -1;
  // The product area needs 72 digits, 72 / 2 + 1 = 37 bytes, since two 36-digit factors can fill
  // it.
  BYTE zoned[CAL_DIGITS], product[37], pb[kPacked], wide[2 * CAL_DIGITS];
  int sa = 0, sb = 0;
  // The factors keep their own scales, which simply add up: 1.25 * 0.5 is 125 * 5 = 625 with 2 + 1
  // = 3 decimals.
  toZoned(a, true, zoned, &sa);
  if (dppack(product, 2 * CAL_DIGITS, zoned, CAL_DIGITS, DP_ZONED_ASCII) != DP_OK) return -1;
  if (!pack(b, true, pb, &sb)) return -1;
  const int rc = dpmd(product, 2 * CAL_DIGITS, pb, CAL_DIGITS);
  if (rc != DP_OK && rc != DP_TRUNCATED) return failResult(med);
  if (dpunpk(wide, 2 * CAL_DIGITS, product, 2 * CAL_DIGITS, DP_ZONED_ASCII) != DP_OK) return -1;
  const int scale = sa + sb, drop = scale > kScale ? scale - kScale : 0;
  // The sign sits in the last digit, which may be dropped below, so it is read beforehand.
  const bool negative = (wide[2 * CAL_DIGITS - 1] >> 4) == 5;
  BYTE* out = reinterpret_cast<BYTE*>(med->pWork);
  // Takes 36 digits ending just before the dropped ones. Scales 10 and 12 give 22 decimals, so
  // drop is 4 and the window starts at digit 32 instead of 36.
  for (int i = 0; i < CAL_DIGITS; ++i) out[i] = static_cast<BYTE>('0' | (wide[CAL_DIGITS - drop + i] & 0x0F));
  out[CAL_DIGITS - 1] = static_cast<BYTE>((negative ? 0x50 : 0x40) | (out[CAL_DIGITS - 1] & 0x0F));
  med->wResultScale = static_cast<WORD>(scale - drop);
  return 0;
}

int OperateDiv(MedItem** medTbl, MedItem* med, int recordOffset, int, int occurrence) {
  if (!served(med)) return -1;
  Number a, b;
  if (!readOperand(medTbl, med, 0, recordOffset, occurrence, a) ||
      !readOperand(medTbl, med, 1, recordOffset, occurrence, b))
    return -1;
  // The divisor must be a whole number without even a bare point, because the result scale is
  // taken from the dividend alone. SetMidOpe strips intermediate results for this reason.
  if (b.point || b.scale != 0) return -1;
  if (b.digits.find_first_not_of('0') == std::string::npos) {
    // With iZeroDiv at 1, division by zero yields a positive zero; otherwise the step fails.
    if (iZeroDiv != 1) return -1;
    std::memset(med->pWork, '0', CAL_DIGITS);
    med->pWork[CAL_DIGITS - 1] = 0x40;
    med->wResultScale = kScale;
    return 0;
  }
  // The dividend lies in the second half behind 19 zero bytes, and the quotient is read from the
  // first half. For 1 / 4, 10^18 / 4 gives 0.25 at 18 decimals.
  BYTE area[2 * kPacked] = {}, pb[kPacked];
  int scale = 0;
  if (!pack(a, false, area + kPacked, &scale) || !pack(b, true, pb, &scale)) return -1;
  if (dpdd(area + kPacked, CAL_DIGITS, pb, CAL_DIGITS) != DP_OK) return -1;
  if (dpunpk(reinterpret_cast<BYTE*>(med->pWork), CAL_DIGITS, area, CAL_DIGITS, DP_ZONED_ASCII) != DP_OK) return -1;
  med->wResultScale = kScale;
  return 0;
}

int OperateCal(ZunRunTbl* run, MedItem* med, int recordOffset, int round, int occurrence) {
  if (!med || !med->pExpr) return -1;
  char result[CAL_RESULT_SIZE] = {};
  BYTE operand[2 * kPacked] = {}, total[kPacked] = {};
  MedItem work;
  // Clearing leaves pData null, which served() requires. The buffers hung on the work item are
  // locals, so nothing may keep it after this call.
  std::memset(&work, 0, sizeof work);
  work.pWork = result;
  work.wLength = CAL_DIGITS;
  work.wDigits = med->wDigits;
  work.wRepeat = med->wRepeat;
  work.pAcc[MED_ACC_FIRST] = operand;
  work.pAcc[MED_ACC_TOTAL] = total;
  cCalf = 1;
  const int rc = zuncal(med->pExpr, run, &work, recordOffset, occurrence);
  cCalf = 0;
  // The low byte of rc is the error code and the rest the offset: 12 * 65,536 + 254 returns -2.
  // The field is still untouched at this point.
  if (rc) return (rc & 0xFF) == CAL_ERR_REPORTED ? -2 : -1;
  char* field = SubFieldLocation(med, recordOffset, occurrence);
  if (!field) return -1;
  placeResult(field, med, result, work.wResultScale, round);
  return 0;
}

int OperateSet(ZunRunTbl*, MedItem*, int, int, int) { return 0; }

int ProcSetNull(ZunRunTbl* run, MedItem* med, int recordOffset, int, int occurrence) {
  char* field = med ? SubFieldLocation(med, recordOffset, occurrence) : nullptr;
  if (!field) return -1;
  // Masking the high bit makes type 0x85 clear like type 5.
  const BYTE type = med->cType & 0x7F;
  const bool blankNumbers = run && run->pEnvTbl && (run->pEnvTbl->cEnvFlags & 1);
  if (type == 1 || type == 5) {
    std::memset(field, blankNumbers ? ' ' : '0', med->wLength);
  } else if (type == 4) {
    std::memset(field, ' ', med->wLength);
    SetPrintItemAttr(run, med, field, 0, run && run->cRecordPrefix ? field - run->cRecordPrefix : nullptr);
  } else {
    return 0;
  }
  // The input copy must follow the field, since itemData and SubSearchItemLocation normally read
  // it first.
  if (med->pInput) std::memcpy(med->pInput + static_cast<size_t>(occurrence) * med->wLength, field, med->wLength);
  return 0;
}

// A used length of 0, as ProcSetNull passes, counts as empty and gives 'X' where a mark applies.
// An item with neither setting keeps its mark byte.
void SetPrintItemAttr(ZunRunTbl* run, MedItem* med, char* data, int used, char* mark) {
  if (!run || !run->cRecordPrefix || !mark || !med) return;
  bool empty = true;
  for (int i = 0; i < used; ++i)
    if (data[i] != ' ') empty = false;
  if (med->cSubKind && run->pEnvTbl && (run->pEnvTbl->cEnvFlags & 2)) {
    *mark = empty ? 'X' : ' ';
  } else if (med->cMark) {
    *mark = empty ? 'X' : static_cast<char>(med->cMark);
    // Only in the cMark case does an empty field also have its whole length set to NUL bytes.
    if (empty) std::memset(data, 0, med->wLength);
  }
}
