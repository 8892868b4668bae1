// The CASE operator: CASE (condition [&& condition [&& condition]] , value)
// ... DEFAULT (value). The first branch whose conditions all hold gives the
// item its value, which is stored with SET or, for _NULL_, cleared.
#include "case_operator.h"

#include <algorithm>
#include <cstring>

#include "arithmetic.h"
#include "form_load.h"
#include "q9tvzun2/decimal.h"
#include "script_parser.h"
#include "script_text.h"

namespace {

constexpr int kNoMemory = 10;
constexpr int kNotFound = 53;
constexpr int kBadArgument = 175;
constexpr int kMalformed = 304;
constexpr int kWrongTarget = 305;
constexpr int kWrongTypes = 306;
constexpr int kWrongOperator = 307;
constexpr size_t kTextRoom = 2000;
constexpr int kConditions = 3;
constexpr int kZonedRoom = 36;

// These characters end both names and numbers, so "A<5" splits without blanks.
bool endsName(char c) {
  return zunscript::isBlank(c) || c == '\0' || c == '!' || c == '&' || c == ')' || c == ',' || c == '<' || c == '=' ||
         c == '>';
}

// Tests only the beginning, so "CASEX" passes too; SubExpect then rejects it for lacking the
// parenthesis.
bool startsWithWord(const char* p, const char* word) { return std::strncmp(p, word, std::strlen(word)) == 0; }

template <typename T>
T* newNode() {
  // The append loops follow pNext and pCond of a new node without setting them first, so this
  // memory must come zeroed.
  return static_cast<T*>(Pvfralloc(sizeof(T)));
}

// Operand classes of the binding.
enum Class { kEmpty, kString, kNumeric };
struct Operand {
  Class cls;
  // Null for a constant or an empty text; set only when the text named an item.
  MedItem* item;
};

bool isNumericType(BYTE type) { return type == 1 || type == 5 || type == 0x85; }
bool isGroupPart(const MedItem* m) { return (m->cLayout & 0x0A) != 0; }

// SubCheckItemType: the class of an operand text and its item.
int classify(ZunRunTbl* run, const char* text, Operand* out) {
  out->item = nullptr;
  // An empty text is how readSpecial stores _NULL_, so it gets a class of its own that fits
  // strings and numbers alike.
  if (text[0] == '\0') {
    out->cls = kEmpty;
  } else if (text[0] == '"') {
    out->cls = kString;
  } else if (zunscript::startsNumber(text[0])) {
    out->cls = kNumeric;
  } else {
    MedItem* item = SubSearchMedTbl(run, text);
    if (!item) return kNotFound;
    // Items with layout bit 0x02 or 0x08 can be neither compared nor used as a value.
    if (isGroupPart(item)) return kWrongTarget;
    out->item = item;
    out->cls = isNumericType(item->cType) ? kNumeric : kString;
  }
  return 0;
}

// Codes 1 and 2 are equal and not equal, as holds() evaluates them; strings and _NULL_ allow no
// others.
bool equalityOnly(int opr) { return opr == 1 || opr == 2; }

int SubMakeCondTbl(char** p, ZunCaseTbl* node, int nameLength) {
  auto* cond = newNode<ZunCondTbl>();
  if (!cond) return kNoMemory;
  // The node is linked before it is parsed, so after a syntax error MakeCaseTbl finds and frees it
  // with the rest of the list.
  ZunCondTbl** link = &node->pCond;
  while (*link) link = &(*link)->pNext;
  *link = cond;
  int kind = 0;
  // The left side must be an item name; numbers, literals and special words are allowed only on
  // the right.
  if (const int rc = SubSkipParameter(p, CASE_KIND_ITEM, nameLength, cond->caLeft, &kind)) return rc;
  zunscript::skipBlanks(*p);
  if ((cond->iOpr = SubReadOperator(p)) == 0) return kWrongOperator;
  zunscript::skipBlanks(*p);
  return SubSkipParameter(p, CASE_KIND_NUMBER | CASE_KIND_LITERAL | CASE_KIND_ITEM | CASE_KIND_NULL, nameLength,
                          cond->caRight, &kind);
}

int readValue(char** p, ZunCaseTbl* node, int nameLength) {
  int kind = 0;
  if (const int rc = SubSkipParameter(p, CASE_KIND_NUMBER | CASE_KIND_LITERAL | CASE_KIND_ITEM | CASE_KIND_NULL,
                                      nameLength, node->caValue, &kind))
    return rc;
  return SubExpect(p, ')');
}

ZunCaseTbl* appendNode(UsrRec* item) {
  auto* node = newNode<ZunCaseTbl>();
  if (!node) return nullptr;
  // Appending at the end keeps the written order, which matters because OperateCase takes the
  // first branch that holds.
  ZunCaseTbl** link = &item->pCaseTbl;
  while (*link) link = &(*link)->pNext;
  *link = node;
  return node;
}

int SubMakeCaseTbl(char** p, UsrRec* item, int nameLength) {
  ZunCaseTbl* node = appendNode(item);
  if (!node) return kNoMemory;
  *p += 4;
  if (const int rc = SubExpect(p, '(')) return rc;
  for (int n = 1;; ++n) {
    if (const int rc = SubMakeCondTbl(p, node, nameLength)) return rc;
    zunscript::skipBlanks(*p);
    if (!startsWithWord(*p, "&&")) break;
    // Checked only after another "&&" is seen, so exactly three conditions pass and a fourth is
    // malformed.
    if (n == kConditions) return kMalformed;
    *p += 2;
    zunscript::skipBlanks(*p);
  }
  if (const int rc = SubExpect(p, ',')) return rc;
  return readValue(p, node, nameLength);
}

int SubMakeDefaultTbl(char** p, UsrRec* item, int nameLength) {
  if (!startsWithWord(*p, "DEFAULT")) return kMalformed;
  // The default is an ordinary node without conditions. OperateCase finds nothing to disprove in
  // it and takes it, so it must be last.
  ZunCaseTbl* node = appendNode(item);
  if (!node) return kNoMemory;
  *p += 7;
  if (const int rc = SubExpect(p, '(')) return rc;
  if (const int rc = readValue(p, node, nameLength)) return rc;
  // SubExpect has already skipped blanks after the parenthesis, so any character left here is
  // surplus text.
  return **p == '\0' ? 0 : kMalformed;
}

int readLiteral(char** p, char* out) {
  const char* close = std::strchr(*p + 1, '"');
  if (!close || static_cast<size_t>(close - *p - 1) > zunscript::kLiteralRoom) return kMalformed;
  // Both quotes are copied along: for "AB" n is 3 + 1 = 4. classify recognises a literal by its
  // opening quote, and SubCompareStr strips the pair. The first following quote ends the text;
  // there is no escape.
  const size_t n = static_cast<size_t>(close - *p) + 1;
  std::memcpy(out, *p, n);
  out[n] = '\0';
  *p += n;
  return 0;
}

int readSpecial(char** p, int allowed, char* out, int* kind) {
  for (const SpecialParamRow& row : SpecialParamTable) {
    if (std::strncmp(*p, row.pName, static_cast<size_t>(row.iLength)) != 0) continue;
    if (!(allowed & row.iCode)) return kMalformed;
    *kind = row.iCode;
    // _NULL_ is stored as an empty text, which classify, SubCompareNum and OperateCase all test
    // for.
    if (row.iCode == CASE_KIND_NULL)
      out[0] = '\0';
    else
      std::strcpy(out, row.pName);
    *p += row.iLength;
    return 0;
  }
  return kMalformed;
}

// The bytes of a side of a comparison: its data and length, its decimal places.
struct Side {
  char digits[2 * kZonedRoom + 2];
  int length;
  int scale;
};

// Copies the field because SubDigitScaleUp changes the digits in place and must not touch the
// item's data. Fields over 36 bytes are refused.
bool loadItemSide(MedItem* item, int recordOffset, int occurrence, Side* side) {
  int length = 0;
  const char* data = SubSearchItemLocation(item, recordOffset, occurrence, &length);
  if (!data || length <= 0 || length > kZonedRoom) return false;
  std::memcpy(side->digits, data, static_cast<size_t>(length));
  side->length = length;
  side->scale = item->wDigits;
  return true;
}

bool allBlanks(const Side& s) {
  return std::all_of(s.digits, s.digits + s.length, [](char c) { return c == ' '; });
}

// Two blank sides are equal, and a blank side differs from one that is not. An ordering operator
// simply does not hold, without an error.
int SubCompareNull(int opr, const Side& a, const Side& b) {
  const bool emptyA = allBlanks(a), emptyB = allBlanks(b);
  if (opr == 1) return emptyA == emptyB;
  if (opr == 2) return emptyA != emptyB;
  return 0;
}

// Appends zero digits up to scale; the sign zone moves to the new last digit.
bool SubDigitScaleUp(Side* s, int scale) {
  const int add = scale - s->scale;
  // Integer digits plus the new decimals must fit in 36, or the comparison fails instead of losing
  // digits.
  if (s->length - s->scale + scale > kZonedRoom) return false;
  if (add <= 0) return true;
  // With scale 1 going to 3, the bytes 31 32 45 (+12.5) become 31 32 35 30 40. The old last digit
  // gets a plain zone, since only the final byte may carry the sign.
  char& last = s->digits[s->length - 1];
  const char zone = static_cast<char>(last & 0xF0);
  last = static_cast<char>(0x30 | (last & 0x0F));
  std::memset(s->digits + s->length, '0', static_cast<size_t>(add));
  s->length += add;
  s->digits[s->length - 1] = static_cast<char>(zone | 0);
  s->scale = scale;
  return true;
}

// order is negative, zero or positive as the left side is less than, equal to or greater than the
// right.
bool holds(int opr, int order) {
  switch (opr) {
    case 1:
      return order == 0;
    case 2:
      return order != 0;
    case 3:
      return order > 0;
    case 4:
      return order >= 0;
    case 5:
      return order < 0;
    case 6:
      return order <= 0;
    default:
      return false;
  }
}

}  // namespace

// The first character selects the form: number, quoted literal, special word or item name. On
// success *p stands behind the operand, out holds its text and kind its class, which must be among
// the allowed bits.
int SubSkipParameter(char** p, int allowed, int nameLength, char* out, int* kind) {
  const char* start = *p;
  const char c = **p;
  int rc = 0;
  if (zunscript::startsNumber(c)) {
    *kind = CASE_KIND_NUMBER;
    if (!(allowed & CASE_KIND_NUMBER) || !zunscript::copyNumber(*p, out, endsName)) rc = kMalformed;
  } else if (c == '"') {
    *kind = CASE_KIND_LITERAL;
    rc = allowed & CASE_KIND_LITERAL ? readLiteral(p, out) : kMalformed;
  } else if (c == '_') {
    rc = readSpecial(p, allowed, out, kind);
  } else {
    *kind = CASE_KIND_ITEM;
    const char* q = *p;
    while (!endsName(*q)) ++q;
    const size_t n = static_cast<size_t>(q - *p);
    // A name over the caller's limit is a syntax error, while one within that limit but too long
    // for the operand area is a bad argument.
    if (!(allowed & CASE_KIND_ITEM) || n == 0 || n > static_cast<size_t>(nameLength)) return kMalformed;
    if (n > CASE_OPERAND_ROOM) return kBadArgument;
    std::memcpy(out, *p, n);
    out[n] = '\0';
    *p += n;
  }
  // Measures the source text consumed, so the quotes of a literal count towards the room.
  if (rc == 0 && static_cast<size_t>(*p - start) > CASE_OPERAND_ROOM) return kBadArgument;
  return rc;
}

int SubReadOperator(char** p) {
  // The first matching row wins, so an operator that begins another one must stand after it in the
  // table; otherwise the longer one would be read only in part.
  for (const ExprTableRow& row : ExprTable) {
    if (std::strncmp(*p, row.pText, static_cast<size_t>(row.iLength)) == 0) {
      *p += row.iLength;
      return row.iCode;
    }
  }
  return 0;
}

// Parses any number of CASE branches, even none, and then the required DEFAULT. New nodes go
// behind those the item already has, and on failure the whole list is freed and *end stays unset.
int MakeCaseTbl(char* text, char** end, UsrRec* item, int nameLength) {
  if (!text || !end || !item) return kBadArgument;
  char* p = text;
  int rc = std::strlen(text) > kTextRoom ? kMalformed : 0;
  zunscript::skipBlanks(p);
  while (rc == 0 && startsWithWord(p, "CASE")) {
    rc = SubMakeCaseTbl(&p, item, nameLength);
    zunscript::skipBlanks(p);
  }
  if (rc == 0) rc = SubMakeDefaultTbl(&p, item, nameLength);
  if (rc != 0) {
    FreeCaseTbl(item->pCaseTbl);
    item->pCaseTbl = nullptr;
    return rc;
  }
  *end = p;
  return 0;
}

// Skips blanks on both sides of the character, so callers can read the next part at once.
int SubExpect(char** p, char c) {
  zunscript::skipBlanks(*p);
  if (**p != c) return kMalformed;
  ++*p;
  zunscript::skipBlanks(*p);
  return 0;
}

char* SubFieldLocation(const MedItem* med, int recordOffset, int occurrence) {
  if (!med->pData) return nullptr;
  // With layout bit 0 or several records per cycle, the record offset alone places the field.
  // Otherwise the occurrence does: number 2 with slot width 10 lies at byte 20.
  if ((med->cLayout & 1) || iRepeat > 1) return med->pData + recordOffset;
  return med->pData + static_cast<size_t>(occurrence) * med->wSlotWidth;
}

void FreeCondTbl(ZunCondTbl* first) { FreeNodeList(first); }

void FreeCaseTbl(ZunCaseTbl* first) {
  while (first) {
    // The link is read before the node is released. The items that nodes point to belong to the
    // item table and are not freed here.
    ZunCaseTbl* next = first->pNext;
    FreeCondTbl(first->pCond);
    Pvfrfree(first);
    first = next;
  }
}

MedItem* SubSearchMedTbl(ZunRunTbl* run, const char* name) {
  if (!run || !name) return nullptr;
  for (MedItem** m = run->pMedTbl; m && *m; ++m)
    if (std::strcmp((*m)->caName, name) == 0) return *m;
  return nullptr;
}

// Checks one condition and binds its items, so that evaluation needs no search by name. *errText
// is moved to each operand before it is examined and so names the culprit on failure.
int SubCondTblSet(ZunRunTbl* run, ZunCondTbl* cond, char** errText) {
  Operand left{}, right{};
  *errText = cond->caLeft;
  if (const int rc = classify(run, cond->caLeft, &left)) return rc;
  if (!left.item) return kMalformed;
  *errText = cond->caRight;
  if (const int rc = classify(run, cond->caRight, &right)) return rc;
  if (left.cls == kString) {
    // A string item may be compared with a literal, _NULL_ or an item of exactly the same type;
    // numeric items may mix their types.
    if (right.cls == kNumeric || (right.item && right.item->cType != left.item->cType)) return kWrongTypes;
    if (!equalityOnly(cond->iOpr)) return kWrongOperator;
  } else {
    if (right.cls == kString) return kWrongTypes;
    if (right.cls == kEmpty && !equalityOnly(cond->iOpr)) return kWrongOperator;
  }
  cond->pLeftItem = left.item;
  cond->pRightItem = right.item;
  return 0;
}

int CaseOperatorSet(ZunRunTbl* run, UsrRec* item, MedItem* med, char** errText) {
  if (!run || !item || !med || !errText) return kBadArgument;
  const bool numericTarget = isNumericType(med->cType);
  for (ZunCaseTbl* node = item->pCaseTbl; node; node = node->pNext) {
    for (ZunCondTbl* cond = node->pCond; cond; cond = cond->pNext)
      if (const int rc = SubCondTblSet(run, cond, errText)) return rc;
    Operand value{};
    *errText = node->caValue;
    if (const int rc = classify(run, node->caValue, &value)) return rc;
    // _NULL_ fits every target. A numeric target takes numbers and numeric items, any other takes
    // a literal or an item of its own type.
    const bool fits = value.cls == kEmpty ||
                      (numericTarget ? value.cls == kNumeric
                                     : value.cls == kString && (!value.item || value.item->cType == med->cType));
    if (!fits) return kWrongTarget;
    node->pValueItem = value.item;
  }
  // Attached only after every branch has passed. The list is shared, not copied, so it must not be
  // freed while med can still be evaluated.
  med->pCaseList = item->pCaseTbl;
  med->cBufferFlags &= static_cast<BYTE>(~1);
  return 0;
}

char* SubSearchItemLocation(MedItem* item, int recordOffset, int occurrence, int* length) {
  *length = item->wLength;
  // The input copy is preferred, except in a page group or for the two string operators named
  // here, which read the item's data. There the placing rule is that of SubFieldLocation.
  if (cPatGrp || !item->pInput || item->cOpr == OPR_HEADSTR || item->cOpr == OPR_TAILSTR) {
    if (!item->pData) return nullptr;
    if (!(item->cLayout & 1) && iRepeat <= 1) return item->pData + static_cast<size_t>(occurrence) * item->wSlotWidth;
    return item->pData + recordOffset;
  }
  return item->pInput + static_cast<size_t>(occurrence) * item->wLength;
}

// Returns 1 or 0 for the truth of the condition and -1 when it cannot be evaluated, as
// SubCompareNum does.
int SubCompareStr(ZunCondTbl* cond, int recordOffset, int occurrence) {
  if (cond->iOpr != 1 && cond->iOpr != 2) return -1;
  int leftLength = 0, rightLength = 0;
  const char* left = SubSearchItemLocation(cond->pLeftItem, recordOffset, occurrence, &leftLength);
  // For _NULL_ the right side stays empty with length 0, so the left side equals it exactly when
  // it is all blanks.
  const char* right = "";
  if (!left) return -1;
  if (cond->pRightItem) {
    right = SubSearchItemLocation(cond->pRightItem, recordOffset, occurrence, &rightLength);
    if (!right) return -1;
  } else if (cond->caRight[0] == '"') {
    const size_t n = std::strlen(cond->caRight);
    if (n < 2 || cond->caRight[n - 1] != '"') return -1;
    right = cond->caRight + 1;
    // Leaves out the two quotes: a stored text of 4 characters compares as 2.
    rightLength = static_cast<int>(n) - 2;
  }
  const int common = std::min(leftLength, rightLength);
  bool equal = std::memcmp(left, right, static_cast<size_t>(common)) == 0;
  // The longer side may only have blanks beyond the common part, so "AB" equals "AB  " but not
  // "ABC".
  const char* rest = leftLength > rightLength ? left : right;
  for (int i = common; equal && i < std::max(leftLength, rightLength); ++i) equal = rest[i] == ' ';
  // For code 2 the first test is false, so the condition holds exactly when equal is false too.
  return (cond->iOpr == 1) == equal;
}

// Turns a number text into zoned digits: "-12.5" gives the bytes 31 32 55, scale 1 and length 3.
// The output has no closing NUL. Too many digits, a second point or no digit at all gives -1.
int SubConvS9Data(const char* text, char* out, int* scale) {
  const char* p = text;
  char zone = 0x30;
  if (*p == '+' || *p == '-') zone = *p++ == '-' ? 0x50 : 0x40;
  int n = 0;
  bool point = false;
  *scale = 0;
  for (; *p; ++p) {
    if (*p == '.' && !point) {
      point = true;
    } else if (zunscript::isDigit(*p)) {
      if (n == zunscript::kNumberDigits) return -1;
      out[n++] = *p;
      if (point) ++*scale;
    } else {
      return -1;
    }
  }
  if (n == 0) return -1;
  out[n - 1] = static_cast<char>(zone | (out[n - 1] & 0x0F));
  return n;
}

int SubCompareNum(ZunCondTbl* cond, int recordOffset, int occurrence) {
  if (cond->iOpr < 1 || cond->iOpr > 6) return -1;
  Side a{}, b{};
  if (!loadItemSide(cond->pLeftItem, recordOffset, occurrence, &a)) return -1;
  if (cond->pRightItem) {
    if (!loadItemSide(cond->pRightItem, recordOffset, occurrence, &b)) return -1;
  } else if (cond->caRight[0] == '\0') {
    // A single blank stands for _NULL_ and sends the comparison down the blank path below.
    b.digits[0] = ' ';
    b.length = 1;
  } else if ((b.length = SubConvS9Data(cond->caRight, b.digits, &b.scale)) < 0) {
    return -1;
  }
  // Must come before scaling, which would overwrite the last blank with a digit zone.
  if (a.digits[0] == ' ' || b.digits[0] == ' ') return SubCompareNull(cond->iOpr, a, b);
  // The side with fewer decimals is filled up, so 2.5 and 2.50 are both compared as 250.
  const int scale = std::max(a.scale, b.scale);
  if (!SubDigitScaleUp(&a, scale) || !SubDigitScaleUp(&b, scale)) return -1;
  const int rc = dpczd(reinterpret_cast<const BYTE*>(a.digits), static_cast<DWORD>(a.length),
                       reinterpret_cast<const BYTE*>(b.digits), static_cast<DWORD>(b.length), DP_ZONED_ASCII);
  if (rc & (DP_INVALID | DP_BAD_LENGTH)) return -1;
  // DP_LESS is matched as a full mask, so a code sharing just some of its bits is not taken as
  // less. With neither result set, the sides are equal.
  const int order = (rc & DP_LESS) == DP_LESS ? -1 : (rc & DP_GREATER) ? 1 : 0;
  return holds(cond->iOpr, order);
}

int SubJudgeCondition(ZunCondTbl* cond, int recordOffset, int occurrence) {
  // The item is null until SubCondTblSet has bound the condition, so CaseOperatorSet must run
  // before evaluation.
  if (!cond->pLeftItem) return -1;
  return isNumericType(cond->pLeftItem->cType) ? SubCompareNum(cond, recordOffset, occurrence)
                                               : SubCompareStr(cond, recordOffset, occurrence);
}

int OperateCase(ZunRunTbl* run, MedItem* med, int recordOffset, int occurrence) {
  for (ZunCaseTbl* node = med->pCaseList; node; node = node->pNext) {
    int truth = 1;
    // Stops at the first condition that is false or fails; later ones are not evaluated.
    for (ZunCondTbl* cond = node->pCond; cond && truth == 1; cond = cond->pNext)
      truth = SubJudgeCondition(cond, recordOffset, occurrence);
    // A failed comparison ends the whole operator instead of falling through to the next branch or
    // the default.
    if (truth < 0) return -1;
    if (truth == 0) continue;
    int rc = 0;
    if (node->caValue[0]) {
      // OperateSet has no value parameter; it takes the value from the first operand area, whose
      // previous text is overwritten here.
      std::memcpy(med->caOperand[0], node->caValue, ZUN_OPERAND_SIZE);
      rc = OperateSet(run, med, recordOffset, run ? run->cRound : 'D', occurrence);
    } else {
      rc = ProcSetNull(run, med, recordOffset, 0, occurrence);
    }
    return rc < 0 ? rc : 0;
  }
  // Reached when no branch held, which needs a list without a default node, such as an empty one.
  return -1;
}
