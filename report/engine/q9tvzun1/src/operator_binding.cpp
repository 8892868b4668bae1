// Operator binding, conditions and statements. OperatorSet gives an item
// the accumulators and settings its operator needs; ProcIf compares item
// data numerically (as zoned decimals) or as text; ProcExec runs COMPUTE,
// MOVE and SET statements with the run's rounding mode.
#include "operator_binding.h"

#include <cstring>
#include <string>

#include "arithmetic.h"
#include "break_tables.h"
#include "case_operator.h"
#include "filelayer/file_layer.h"
#include "input_records.h"
#include "q9tvzun2/decimal.h"
#include "string_operators.h"

// Prepares a form's items for their operators, then answers conditions and runs statements on the
// values those items hold. OperatorSet copies operands, allocates accumulators and enters items in
// the break and total tables; compute later picks the arithmetic routine from the cOpr left on the
// item, so binding has to come before ProcExec. ProcIf finds items by name in run->pMedTbl and
// compares them as aligned zoned numbers or as bytes. All three entry points report failure as -1.
// iDEhit is shared with the caller: ProcIf reads it for ELSE and does not change it.
int iDEhit = 0;

namespace {

// Bytes of one packed accumulator; the sign sits in the last of them, at kAcc - 1.
constexpr size_t kAcc = ZUN_PACKED_SIZE;
constexpr int kCompareDigits = 36;  // 18 integer and 18 decimal digits
constexpr int kCompareScale = 18;

bool frameForm(const ZunRunTbl* run) { return run->cFormType == 5 || run->cFormType == 6; }

// Message 10 is issued here, so a caller that gets null just returns its own failure value.
BYTE* allocate(size_t bytes) {
  auto* block = static_cast<BYTE*>(Pvfralloc(bytes));
  if (!block) zunerr(10, ZUN_MSG_ERROR);
  return block;
}

// Accumulators holding a packed plus zero into the given slots; false
// after message 10.
bool accumulators(MedItem* item, std::initializer_list<std::pair<int, size_t>> slots) {
  // A slot that already has a block keeps it with its contents, so the same slot may be asked for
  // twice. After a failure the blocks already made stay on the item.
  for (auto [slot, bytes] : slots) {
    if (item->pAcc[slot]) continue;
    if (!(item->pAcc[slot] = allocate(bytes))) return false;
    // The low nibble C is the plus sign of a packed decimal. The digit nibbles are not written
    // here, so the zero value rests on the block arriving zeroed. In a ZUN_WIDE_ACC_SIZE block the
    // sign goes at this same offset.
    item->pAcc[slot][kAcc - 1] = 0x0C;
  }
  return true;
}

// Both areas are copied at their full fixed size, whatever the length of the text in them, so the
// item's operands no longer depend on the UsrRec.
void copyOperands(MedItem* item, const UsrRec* user) {
  std::memcpy(item->caOperand[0], user->caOperand1, ZUN_OPERAND_SIZE);
  std::memcpy(item->caOperand[1], user->caOperand2, ZUN_OPERAND_SIZE);
}

void noInput(MedItem* item) { item->cBufferFlags &= BYTE(~MED_BUF_INPUT); }

// Numeric operators need a field of at most 18 digits where the form laid
// the item out itself.
bool lengthRefused(const MedItem* item) {
  // 18 digits pass and 19 are refused; an item without MED_ATTR_COMPUTED_OFFSET passes at any
  // length.
  if ((item->cAttrFlags & MED_ATTR_COMPUTED_OFFSET) && item->wLength > 18) {
    zunerr(423, ZUN_MSG_ERROR, item->caName);
    return true;
  }
  return false;
}

// The result of a set-up routine of the CASE and string operators.
int setupResult(int rc, const char* opName, const char* routine, const char* errText) {
  // Codes 304 to 307 double as message numbers, and a code not listed gives message 175 with the
  // routine's name. Each nonzero code gets its message here, so OperatorSet can hand the -1
  // straight on.
  if (rc == 0) return 0;
  if (rc == 10)
    zunerr(10, ZUN_MSG_ERROR);
  else if (rc == 53)
    zunerr(53, ZUN_MSG_ERROR, errText ? errText : "", opName);
  else if (rc >= 304 && rc <= 307)
    zunerr(rc, ZUN_MSG_ERROR, opName);
  else
    zunerr(175, ZUN_MSG_ERROR, routine);
  return -1;
}

int bindTotals(ZunRunTbl* run, UsrRec* user, MedItem* item, unsigned char opr) {
  if (lengthRefused(item)) return -1;
  if (opr == OPR_ALL && run->cMedKind > 3) {
    zunerr(96, ZUN_MSG_ERROR, item->caName);
    return -1;
  }
  if (opr == OPR_BSUM || opr == OPR_TSUM) {
    // The table is made before any accumulator is allocated. BSUM also keeps its break level on
    // the item, while TSUM leaves sBreakLevel as it is.
    if (PvFstMakeTOprTbl(run, user, item, opr) != 0) {
      zunerr(10, ZUN_MSG_ERROR);
      return -1;
    }
    if (opr == OPR_BSUM) item->sBreakLevel[MED_LEVEL_BSUM] = user->sSumBreakLevel;
  }
  const bool mean = opr == OPR_MEAN;
  // Slots add up by operator and form. SUM gets FIRST and TOTAL, and MEAN adds COUNT; on form
  // types 5 and 6 SUM also gets slot 3 and MEAN slots 3 and 4. OPR_ALL gets no extra slot on those
  // forms.
  if (!accumulators(item, {{MED_ACC_FIRST, kAcc}, {MED_ACC_TOTAL, kAcc}})) return -1;
  if (mean && !accumulators(item, {{MED_ACC_COUNT, kAcc}})) return -1;
  if (frameForm(run) && opr != OPR_ALL && !accumulators(item, {{3, kAcc}})) return -1;
  if (frameForm(run) && mean && !accumulators(item, {{4, kAcc}})) return -1;
  copyOperands(item, user);
  // A total is computed from its operand: it takes no field of the input
  // record, which would write over it whenever its partition is filled.
  noInput(item);
  return 0;
}

int bindBreak(ZunRunTbl* run, UsrRec* user, MedItem* item) {
  const short level = user->sBreakLevel;
  // A level outside 1 to ZUN_BREAK_LEVELS is no error: the item is left out of the break table and
  // binding succeeds.
  if (level < 1 || level > ZUN_BREAK_LEVELS) return 0;
  // Each level has room for one item, level 1 in pBreakItem[0]; a second item for a taken level is
  // refused with message 98.
  if (run->pBreakItem[level - 1]) {
    zunerr(98, ZUN_MSG_ERROR, item->caName);
    return -1;
  }
  // Here the slot holds item data rather than a packed number, hence wLength + 1 bytes and no sign
  // byte. The item enters the break table only once it has this block.
  if (!item->pAcc[MED_ACC_FIRST] && !(item->pAcc[MED_ACC_FIRST] = allocate(item->wLength + 1u))) return -1;
  run->pBreakItem[level - 1] = item;
  return 0;
}

}  // namespace

// Returns static text and never null, so the result can go straight into a message. A code without
// a case, such as OPR_DASH, gives an empty string.
const char* PvOperatorName(unsigned char opr) {
  switch (opr) {
    case OPR_ADD: return "ADD";
    case OPR_SUB: return "SUB";
    case OPR_MUL: return "MUL";
    case OPR_DIV: return "DIV";
    case OPR_CAL: return "CAL";
    case OPR_SUM: return "SUM";
    case OPR_SPAGE: return "SPAGE";
    case OPR_LINE: return "LINE";
    case OPR_BODY: return "BODY";
    case OPR_BODYT: return "BODYT";
    case OPR_ALL: return "ALL";
    case OPR_SET: return "SET";
    case OPR_STPAGE: return "STPAGE";
    case OPR_CVTZ2C: return "CVTZ2C";
    case OPR_BPAGE: return "BPAGE";
    case OPR_BREAK: return "BREAK";
    case OPR_MEAN: return "MEAN";
    case OPR_MAX: return "MAX";
    case OPR_MIN: return "MIN";
    case OPR_CNT: return "CNT";
    case OPR_MEDIA: return "MEDIA";
    case OPR_BSUM: return "BSUM";
    case OPR_TSUM: return "TSUM";
    case OPR_PAGE: return "PAGE";
    case OPR_TPAGE: return "TPAGE";
    case OPR_PAGE_ALL: return "PAGE-ALL";
    case OPR_TPAGE_ALL: return "TPAGE-ALL";
    case OPR_BTPAGE: return "BTPAGE";
    case OPR_CASE: return "CASE";
    case OPR_HEADSTR: return "HEADSTR";
    case OPR_TAILSTR: return "TAILSTR";
    case OPR_XMEDIA: return "XMEDIA";
    case OPR_CONNECTSTR: return "CONNECTSTR";
    default: return "";
  }
}

int OperatorSet(ZunRunTbl* run, UsrRec* user, MedItem* item) {
  const unsigned char opr = user->cOpr;
  // The code is stored before anything can fail; OPR_PAGE and OPR_TPAGE may replace it below.
  item->cOpr = opr;
  char* errText = nullptr;
  switch (opr) {
    case OPR_ADD:
    case OPR_SUB:
    case OPR_MUL:
    case OPR_DIV: {
      if (lengthRefused(item)) return -1;
      noInput(item);
      // MUL and DIV get a wider first accumulator than ADD and SUB; the total keeps the normal
      // size in all four.
      const size_t first = opr == OPR_MUL || opr == OPR_DIV ? ZUN_WIDE_ACC_SIZE : kAcc;
      if (!accumulators(item, {{MED_ACC_FIRST, first}, {MED_ACC_TOTAL, kAcc}})) return -1;
      copyOperands(item, user);
      return 0;
    }
    case OPR_CAL:
      if (lengthRefused(item)) return -1;
      noInput(item);
      // The expression is shared, not copied, so it has to live as long as the item computes with
      // it.
      item->pExpr = user->pExpr;
      return 0;
    case OPR_SUM:
    case OPR_ALL:
    case OPR_MEAN:
    case OPR_MAX:
    case OPR_MIN:
    case OPR_BSUM:
    case OPR_TSUM:
      return bindTotals(run, user, item, opr);
    case OPR_CNT:
      if (lengthRefused(item)) return -1;
      if (!accumulators(item, {{MED_ACC_FIRST, kAcc}})) return -1;
      if (frameForm(run) && !accumulators(item, {{3, kAcc}})) return -1;
      // A count, like a total, takes no field of the input record.
      noInput(item);
      return 0;
    case OPR_SET:
      // Unlike the arithmetic operators, SET has no length check here and keeps the item's input
      // flag.
      if (!accumulators(item, {{MED_ACC_FIRST, kAcc}})) return -1;
      copyOperands(item, user);
      return 0;
    case OPR_CVTZ2C:
      copyOperands(item, user);
      return 0;
    case OPR_SPAGE:
    case OPR_LINE:
    case OPR_BODY:
    case OPR_BODYT:
    case OPR_STPAGE:
    case OPR_DASH:
    case OPR_PAGE_ALL:
    case OPR_TPAGE_ALL:
      noInput(item);
      return 0;
    case OPR_PAGE:
    case OPR_TPAGE:
      // Without output division the run's page numbers are the pages.
      if (iPrintDiv <= 0) item->cOpr = opr == OPR_PAGE ? OPR_SPAGE : OPR_STPAGE;
      noInput(item);
      return 0;
    case OPR_BPAGE:
    case OPR_BTPAGE:
      // BTPAGE needs the break table in every run, BPAGE only when cMedKind is 0x80 or more.
      // Either way the item gets its break level below.
      if ((opr == OPR_BTPAGE || run->cMedKind >= 0x80) && PvFstMakeBreakTbl(run, user, opr) != 0) {
        zunerr(10, ZUN_MSG_ERROR);
        return -1;
      }
      if (opr == OPR_BPAGE)
        item->sBreakLevel[MED_LEVEL_BPAGE] = user->sPageBreakLevel;
      else
        item->sBreakLevel[MED_LEVEL_BTPAGE] = user->sTpageBreakLevel;
      noInput(item);
      return 0;
    case OPR_BREAK:
      return bindBreak(run, user, item);
    case OPR_MEDIA:
      item->cMark = user->cMediaKind;
      return 0;
    case OPR_CASE:
      return setupResult(CaseOperatorSet(run, user, item, &errText), "CASE", "CaseOperatorSet", errText);
    case OPR_HEADSTR:
    case OPR_TAILSTR:
      return setupResult(HeadStrAndTailStrOperatorSet(run, user, item), PvOperatorName(opr),
                         "HeadStrAndTailStrOperatorSet", nullptr);
    case OPR_XMEDIA:
      return setupResult(XMediaOperatorSet(run, user, item), "XMEDIA", "XMediaOperatorSet", nullptr);
    case OPR_CONNECTSTR:
      return setupResult(ConnectStrOperatorSet(run, user, item, &errText), "CONNECTSTR", "ConnectStrOperatorSet",
                         errText);
    default:
      return 0;
  }
}

namespace {

// Message numbers for an item name not found, a value that is no number, and an unknown comparison
// operator.
struct Messages {
  int missing, form, opr;
};
Messages conditionMessages(int frame) { return frame ? Messages{515, 514, 513} : Messages{54, 55, 56}; }

// The input area wins over the output data, so a condition sees the value just read even if it has
// not been moved to the output yet.
const char* itemData(const MedItem* item) { return item->pInput ? item->pInput : item->pData; }

// A zoned field (length digits, scale decimals, the sign in the last
// byte's zone) as 36 zoned digits of scale 18; false when it is no number.
bool alignZoned(const char* data, int length, int scale, char out[kCompareDigits]) {
  std::memset(out, '0', kCompareDigits);
  // At most 18 digits may stand on either side of the decimal point; anything larger would not fit
  // the fixed layout and is refused before the copy.
  if (length <= 0 || length > kCompareDigits || scale > kCompareScale || length - scale > kCompareScale) return false;
  const unsigned char last = static_cast<unsigned char>(data[length - 1]);
  const int zone = last & 0xF0;
  // The decimal point lies between out[17] and out[18]. For "12345" with scale 2, end is 20 and
  // the digits fill out[15] to out[19]: 123 before the point, 45 after it, zeros elsewhere.
  const int end = kCompareDigits - (kCompareScale - scale);
  std::memcpy(out + end - length, data, size_t(length));
  // The field's last byte carries the sign in its zone, so it is turned into a plain digit before
  // the digit check. A blank or other non-digit in the field then fails that check.
  out[end - 1] = char(0x30 | (last & 0x0F));
  for (int i = 0; i < kCompareDigits; ++i)
    if (out[i] < '0' || out[i] > '9') return false;
  // The sign moves to the last of the 36 digits. Zones 0x50 and 0x70 are negative, 0x30, 0x40 and
  // 0x60 positive; thus a last byte 0x75 is digit 5 of a negative number. Any other zone is
  // refused.
  if (zone == 0x50 || zone == 0x70) out[kCompareDigits - 1] = char(0x50 | (out[kCompareDigits - 1] & 0x0F));
  return zone == 0x30 || zone == 0x40 || zone == 0x50 || zone == 0x60 || zone == 0x70;
}

// A number literal cut to the item's scale as 36 zoned digits of scale 18;
// false for a character outside the number.
bool literalZoned(const char* text, int scale, char out[kCompareDigits]) {
  const char* p = text;
  char sign = 0;
  if (*p == '+' || *p == '-') sign = *p++;
  std::string integer, fraction;
  bool point = false;
  // The number ends at the first blank or tab, and what follows is ignored. A second point or any
  // other character makes the literal invalid; a missing integer or fraction part counts as zero.
  for (; *p && *p != '\t' && *p != ' '; ++p) {
    if (*p == '.' && !point) {
      point = true;
    } else if (*p >= '0' && *p <= '9') {
      (point ? fraction : integer) += *p;
    } else {
      return false;
    }
  }
  // Excess integer digits are lost from the left. Excess decimals are cut, not rounded: against an
  // item with two decimals, 12.345 compares as 12.34.
  if (integer.size() > size_t(kCompareScale)) integer.erase(0, integer.size() - kCompareScale);
  if (fraction.size() > size_t(scale)) fraction.resize(size_t(scale));
  std::memset(out, '0', kCompareDigits);
  std::memcpy(out + kCompareScale - integer.size(), integer.data(), integer.size());
  std::memcpy(out + kCompareScale, fraction.data(), fraction.size());
  if (sign == '-') out[kCompareDigits - 1] = char(0x50 | (out[kCompareDigits - 1] & 0x0F));
  return true;
}

// -1 less, 0 equal, 1 greater, 2 after a message.
int compareNumbers(const MedItem* left, const char* right, const MedItem* rightItem, const Messages& m) {
  // Both sides are brought to the same 36-digit layout, so the comparison needs no scales. A
  // literal takes the scale of the left item, a right item its own.
  char a[kCompareDigits], b[kCompareDigits];
  const bool okA = alignZoned(itemData(left), left->wLength, left->wDigits, a);
  const bool okB = rightItem ? alignZoned(itemData(rightItem), rightItem->wLength, rightItem->wDigits, b)
                             : literalZoned(right, left->wDigits, b);
  if (!okA || !okB) {
    zunerr(m.form, ZUN_MSG_ERROR);
    return 2;
  }
  const int r = dpczd(reinterpret_cast<const BYTE*>(a), kCompareDigits, reinterpret_cast<const BYTE*>(b),
                      kCompareDigits, DP_ZONED_ASCII);
  // The invalid bit is tested first, because the result gives no order when it is set.
  if (r & DP_INVALID) {
    zunerr(m.form, ZUN_MSG_ERROR);
    return 2;
  }
  return r == DP_EQUAL ? 0 : r == DP_GREATER ? 1 : -1;
}

// True when nothing but blanks follows from on, and also when from is at or past the end of the
// text.
bool blankFrom(const std::string& text, size_t from, BYTE type) {
  for (size_t i = from; i < text.size(); ++i) {
    if (text[i] == ' ') continue;
    if (type == MED_TYPE_N && i + 1 < text.size() && BYTE(text[i]) == 0x81 && BYTE(text[i + 1]) == 0x40) {
      ++i;
      continue;
    }
    return false;
  }
  return true;
}

int compareTexts(const MedItem* left, const char* operand, const MedItem* rightItem) {
  // The top bit of the type is masked off so that the comparisons with the MED_TYPE codes work
  // with or without it.
  const BYTE type = BYTE(left->cType & 0x7F);
  std::string a(itemData(left), left->wLength), b;
  if (rightItem) {
    b.assign(itemData(rightItem), rightItem->wLength);
  } else if (std::strcmp(operand, "_SPACE_") == 0) {
    // The blanks are made as long as the item, so its whole length has to be blank to compare
    // equal.
    b.assign(a.size(), ' ');
  } else {
    // A literal without its quotes, blank-padded to the literal area.
    const char* text = operand + 1;
    size_t n = std::strlen(text);
    if (n > 0 && text[n - 1] == '"') --n;
    for (size_t i = 0; i < n; ++i)
      if (!(type == MED_TYPE_X && BYTE(text[i]) == 0x8E)) b += text[i];
    // Padding makes a short literal compare as if followed by blanks: an item "ABC" is greater
    // than the literal "AB" because C is compared with a blank. Type N pads with the two-byte
    // blank 0x81 0x40, and with one single blank if an odd byte is left.
    const size_t area = ZUN_OPERAND_SIZE - 1;
    while (b.size() < area) b += type == MED_TYPE_N && b.size() + 1 < area ? std::string("\x81\x40") : std::string(" ");
  }
  // Just the length both sides share is compared byte by byte. If that part is equal, type M also
  // looks at the tails, and a non-blank tail makes its side the greater; for other types the tails
  // do not count.
  const size_t common = std::min(a.size(), b.size());
  const int c = std::memcmp(a.data(), b.data(), common);
  if (c != 0) return c < 0 ? -1 : 1;
  if (type == MED_TYPE_M) {
    if (!blankFrom(a, common, type)) return 1;
    if (!blankFrom(b, common, type)) return -1;
  }
  return 0;
}

// Whether the comparison result satisfies the two-character operator;
// -1 for an operator that is none of the six.
int satisfies(const char opr[2], int order) {
  // Operators are two characters, the one-character ones padded with a blank, so "=" arrives as "=
  // ". The order may be negative, zero or positive.
  const std::string o(opr, 2);
  if (o == "= ") return order == 0;
  if (o == "!=") return order != 0;
  if (o == "> ") return order > 0;
  if (o == "< ") return order < 0;
  if (o == ">=") return order >= 0;
  if (o == "<=") return order <= 0;
  return -1;
}

}  // namespace

// The clauses are joined by AND: the first that fails ends the test with 1, and the condition
// holds when the end of the list is reached. An empty first name therefore means a condition that
// holds.
int ProcIf(IfRec* condition, ZunRunTbl* run, int frame) {
  const Messages m = conditionMessages(frame);
  // ELSE holds only while iDEhit is 0, so the caller must keep that flag up to date for the
  // current record before asking.
  if (std::memcmp(condition->clause[0].caOpr, "EL", 2) == 0) return iDEhit ? 1 : 0;
  for (const IfClause& c : condition->clause) {
    if (c.caName[0] == '\0') break;
    MedItem* left = PvFindItem(run->pMedTbl, c.caName);
    if (!left) {
      zunerr(m.missing, ZUN_MSG_ERROR, c.caName);
      return -1;
    }
    const char first = c.caOperand[0];
    const bool literal = first == '"';
    // The operand's first character decides its kind: a quote starts a text, and a digit, sign or
    // point starts a number. Other operands are item names, apart from the two reserved words.
    const bool number = (first >= '0' && first <= '9') || first == '+' || first == '-' || first == '.';
    MedItem* rightItem = nullptr;
    if (!literal && !number && std::strcmp(c.caOperand, "_SPACE_") != 0) {
      if (std::strcmp(c.caOperand, "_NULL_") == 0) {
        // An item is null when its first byte is zero. The order is then 0, otherwise 1, so "!="
        // and "> " both hold for an item with data and "< " never holds.
        const int order = itemData(left)[0] == '\0' ? 0 : 1;
        const int ok = satisfies(c.caOpr, order);
        if (ok < 0) {
          zunerr(m.opr, ZUN_MSG_ERROR);
          return -1;
        }
        if (!ok) return 1;
        continue;
      }
      rightItem = PvFindItem(run->pMedTbl, c.caOperand);
      if (!rightItem) {
        zunerr(m.missing, ZUN_MSG_ERROR, c.caOperand);
        return -1;
      }
    }
    int order;
    // A quoted literal forces a text comparison even for a numeric item; otherwise the left item's
    // type decides, and the right item has to follow it.
    if (ZunIsNumeric(left) && !literal) {
      order = compareNumbers(left, c.caOperand, rightItem, m);
      if (order == 2) return -1;
    } else {
      order = compareTexts(left, c.caOperand, rightItem);
    }
    const int ok = satisfies(c.caOpr, order);
    if (ok < 0) {
      zunerr(m.opr, ZUN_MSG_ERROR);
      return -1;
    }
    if (!ok) return 1;
  }
  return 0;
}

namespace {

// Applies the item's operator as a COMPUTE statement does.
int compute(ZunRunTbl* run, MedItem* item) {
  MedItem** table = run->pMedTbl;
  // Without a rounding mode of its own the run uses 'D', here and in ProcExec.
  const char round = char(run->cRound ? run->cRound : 'D');
  switch (item->cOpr) {
    case OPR_ADD:
    case OPR_SUB:
      return OperateAddSub(table, item, 0, item->cOpr, round, 0);
    case OPR_MUL:
      return OperateMul(table, item, 0, round, 0);
    case OPR_DIV:
      return OperateDiv(table, item, 0, round, 0);
    case OPR_CAL:
      return OperateCal(run, item, 0, round, 0);
    case OPR_SUM:
      return OperateSum(table, item, 0, round, 0, 0);
    case OPR_SET:
      return OperateSet(run, item, 0, round, 0);
    case OPR_CVTZ2C:
      return OperateCVT(table, item);
    case OPR_MEAN:
      return OperateMean(table, item, 0, round, 0);
    case OPR_MAX:
      return OperateMaxMin(table, item, 0, 1, round, 0);
    case OPR_MIN:
      return OperateMaxMin(table, item, 0, 2, round, 0);
    case OPR_CNT:
      return OperateCnt(table, item, 0, 0, 0);
    case OPR_BSUM:
    case OPR_TSUM:
      // BSUM and TSUM are added up here only when iTpage is set; otherwise the statement succeeds
      // without doing anything.
      return iTpage ? OperateSum(table, item, 0, round, 0, 0) : 0;
    case OPR_CASE:
      return OperateCase(run, item, 0, 0);
    case OPR_HEADSTR:
    case OPR_TAILSTR:
      // The mark byte goes cPrefix bytes in front of the item's data, so pData must have that much
      // room before it. It is written before the string is built.
      if (item->cMark && item->pData && run->cPrefix) item->pData[-int(run->cPrefix)] = char(item->cMark);
      return OperateHeadStrTailStr(run, item->pData, item->pInput, item, 0, 0);
    case OPR_XMEDIA:
      return OperateXMedia(run, item, 0, 0);
    case OPR_CONNECTSTR:
      return OperateConnectStr(run, item, 0, 0);
    default:
      // Operators without a case, such as BREAK or the page numbers, make COMPUTE do nothing and
      // succeed.
      return 0;
  }
}

}  // namespace

int ProcExec(ProcRec** first, ZunRunTbl* run) {
  const char round = char(run->cRound ? run->cRound : 'D');
  // Statements run in list order up to the null slot, and the first failure ends the run. What
  // earlier statements changed stays changed.
  for (ProcRec** slot = first; slot && *slot; ++slot) {
    ProcRec* statement = *slot;
    int rc = 0;
    if (statement->cKind == PROC_COMPUTE) {
      MedItem* item = PvFindItem(run->pMedTbl, statement->caName);
      if (!item) {
        zunerr(57, ZUN_MSG_ERROR, statement->caName);
        return -1;
      }
      rc = compute(run, item);
      if (rc == -1) {
        // Message 46 names the operator, but is left out when PvOperandWithoutNumber returns
        // nonzero. Other nonzero results of compute skip this branch and are only traced below.
        if (!PvOperandWithoutNumber(run, item)) zunerr(46, ZUN_MSG_ERROR, PvOperatorName(item->cOpr));
        return -1;
      }
    } else if (statement->cKind == PROC_MOVE) {
      rc = ProcMove(statement, nullptr, run, 0, round, 0);
    } else if (statement->cKind == PROC_SET) {
      rc = ProcSet(statement, nullptr, run, 0, round, 0);
    }
    if (rc != 0) {
      PvErrorTrace(ZUN_EVENT_CALL_FAILED, DWORD(rc), __FILE__, __LINE__);
      return -1;
    }
  }
  return 0;
}
