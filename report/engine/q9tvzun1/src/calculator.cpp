// The expression calculator of the CAL operator. Binary + and - must stand
// between blanks or parentheses, so that a sign glued to digits makes a
// signed literal; unary signs are kept as flags beside the operand texts and
// applied when a step is ordered.
#include "calculator.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "arithmetic.h"
#include "form_load.h"

namespace {

// Works out an expression token by token with two stacks, one of operands and one of operators
// waiting for their right side. zuncal loops over zunred, which classifies the next token, and
// hands it to zunrifac, zunoperate, zunleft or zunlight; these check it against iState, so two
// operands in a row are refused. zunripra takes one operator and two operands and leaves the
// result in a value slot. CalContext carries the state of one call, and the final value ends in
// the caller's work item.
constexpr int kNumberRoom = 30;
constexpr int kNumberDigits = 18;
constexpr int kNumberChars = 20;
constexpr int kNameRoom = 90;
constexpr int kShortName = 6;

// A character after which a binary operator may stand.
bool separates(unsigned char c) {
  const int k = zunlser(c);
  // The end of the text counts too, so the missing operand after A + is caught by zuncal's closing
  // state check.
  return k == CAL_CLASS_BLANK || k == CAL_CLASS_PAREN || k == CAL_CLASS_SEPARATOR || k == CAL_CLASS_END;
}

int runOf(const char* text, int cls) {
  int n = 0;
  while (zunlser(static_cast<unsigned char>(text[n])) == cls) ++n;
  return n;
}

// The text must start with a digit, a point or a sign before one, so n is at least 1. Later checks
// overwrite earlier ones: 1.2.3. reports CAL_ERR_POINTS and not the trailing point.
int readNumber(const char* text, int* length) {
  int n = 0, signs = 0, points = 0, digits = 0, letters = 0;
  const bool signedStart = zunlser(static_cast<unsigned char>(text[0])) == CAL_CLASS_SIGN;
  while (n < kNumberRoom) {
    const unsigned char c = static_cast<unsigned char>(text[n]);
    const int k = zunlser(c);
    if (k == CAL_CLASS_SIGN)
      ++signs;
    else if (c == '.')
      ++points;
    else if (k == CAL_CLASS_NUMBER)
      ++digits;
    else if (k == CAL_CLASS_NAME)
      ++letters;
    else
      break;
    ++n;
  }
  *length = n;
  int error = 0;
  if (letters) error = CAL_ERR_LETTER_IN_NUMBER;
  if (text[n - 1] == '.') error = CAL_ERR_TRAILING_POINT;
  if (points > 1) error = CAL_ERR_POINTS;
  if (signs > 1)
    error = CAL_ERR_SIGNS;
  else if (signs == 1 && !signedStart)
    error = CAL_ERR_SIGN_INSIDE;
  if (error == 0 && (digits > kNumberDigits || n > kNumberChars)) error = CAL_ERR_NUMBER_LONG;
  return error;
}

// Hyphens belong to names, so A-B is one name and not a subtraction. A name is cut after 90
// characters and the rest is read as the next token.
int readName(const char* text, int* length, BYTE itemType) {
  int n = 1;
  while (n < kNameRoom) {
    const int k = zunlser(static_cast<unsigned char>(text[n]));
    if (k != CAL_CLASS_NAME && k != CAL_CLASS_NUMBER && text[n] != '-') break;
    ++n;
  }
  *length = n;
  return itemType == ITEMTYPE_AN && n > kShortName ? CAL_ERR_NAME_LONG : 0;
}

bool pushOperator(CalContext* ctx, int precedence, int code) {
  if (ctx->iOperators >= CAL_STACK_ROOM) return false;
  ctx->operators[ctx->iOperators++] = {precedence, code};
  return true;
}

// The arithmetic operators' failure codes as the calculator's.
int operatorError(int result) {
  if (result == -3) return CAL_ERR_NO_MEMORY;
  if (result == -2) return CAL_ERR_REPORTED;
  return CAL_ERR_FAILED;
}

// Places an operand's text into an operand area of the work item.
void placeText(const CalContext* ctx, const CalOperand& operand, char* area, bool divisor) {
  // Clearing first leaves a zero byte after a shorter text. The operand's iSign is not written
  // here; zunptope and normalise turn it into the choice of operation.
  std::memset(area, 0, ZUN_OPERAND_SIZE);
  if (operand.iSlot >= 0) {
    SetMidOpe(ctx->slots[operand.iSlot], area, divisor);
    return;
  }
  // Item names may be longer than an intermediate result's 36 characters.
  const size_t n = std::min<size_t>(static_cast<size_t>(operand.iLength), ZUN_OPERAND_SIZE - 1);
  std::memcpy(area, operand.pText, n);
}

int arithmetic(CalContext* ctx, int code, int addSub) {
  MedItem** items = ctx->pRun ? ctx->pRun->pMedTbl : nullptr;
  const int round = ctx->pRun ? ctx->pRun->cRound : 'D';
  MedItem* work = ctx->pWork;
  int result = 0;
  if (code == CAL_ADD || code == CAL_SUBTRACT)
    result = OperateAddSub(items, work, ctx->iRecordOffset, addSub, round, ctx->iOccurrence);
  else if (code == CAL_MULTIPLY)
    result = OperateMul(items, work, ctx->iRecordOffset, round, ctx->iOccurrence);
  else
    result = OperateDiv(items, work, ctx->iRecordOffset, round, ctx->iOccurrence);
  return result < 0 ? operatorError(result) : 0;
}

// The last operand into the work item: a negated one as 0 minus it, any
// other as it plus 0.
int normalise(CalContext* ctx) {
  const CalOperand& last = ctx->operands[ctx->iOperands - 1];
  const CalOperand zero{0, -1, CAL_TOKEN_NUMBER, "0", 1};
  const bool negated = last.iSign == CAL_NEGATED;
  placeText(ctx, negated ? zero : last, ctx->pWork->caOperand[0], false);
  placeText(ctx, negated ? last : zero, ctx->pWork->caOperand[1], false);
  return arithmetic(ctx, negated ? CAL_SUBTRACT : CAL_ADD, negated ? 2 : 1);
}

}  // namespace

int zunlser(unsigned char c) {
  switch (c) {
    case '\0':
      return CAL_CLASS_END;
    case ' ':
      return CAL_CLASS_BLANK;
    case '(':
    case ')':
      return CAL_CLASS_PAREN;
    case '*':
    case '/':
      return CAL_CLASS_MULDIV;
    case '+':
    case '-':
      return CAL_CLASS_SIGN;
    case ',':
    case ':':
    case ';':
      return CAL_CLASS_SEPARATOR;
    case '<':
    case '=':
    case '>':
      return CAL_CLASS_COMPARE;
    default:
      return c == '.' || (c >= '0' && c <= '9') ? CAL_CLASS_NUMBER : CAL_CLASS_NAME;
  }
}

int zunred(CalContext* ctx, const char* text, int* length, int* kind, int* error) {
  *error = 0;
  *length = 1;
  const unsigned char c = static_cast<unsigned char>(text[0]);
  // The flag tells whether the previous token lets an operator or a signed literal start here; it
  // is read and cleared, and set again by blanks, parentheses and separators.
  const bool mayStart = ctx->bSignMayStart;
  ctx->bSignMayStart = false;
  switch (zunlser(c)) {
    case CAL_CLASS_END:
      *kind = CAL_TOKEN_END;
      *length = 0;
      break;
    case CAL_CLASS_BLANK:
      *kind = CAL_TOKEN_BLANKS;
      *length = runOf(text, CAL_CLASS_BLANK);
      ctx->bSignMayStart = true;
      break;
    case CAL_CLASS_PAREN:
      *kind = CAL_TOKEN_PAREN;
      ctx->iPrecedence = 0;
      ctx->iCode = c == '(' ? CAL_OPEN : 0;
      ctx->bSignMayStart = true;
      break;
    case CAL_CLASS_SEPARATOR:
      *kind = CAL_TOKEN_SEPARATOR;
      *error = CAL_ERR_SEPARATOR;
      ctx->bSignMayStart = true;
      break;
    case CAL_CLASS_COMPARE:
      *kind = CAL_TOKEN_COMPARE;
      *length = runOf(text, CAL_CLASS_COMPARE);
      *error = CAL_ERR_COMPARISON;
      break;
    case CAL_CLASS_MULDIV:
      *kind = CAL_TOKEN_OPERATOR;
      *length = runOf(text, CAL_CLASS_MULDIV);
      ctx->iPrecedence = 3;
      ctx->iCode = c == '*' ? CAL_MULTIPLY : CAL_DIVIDE;
      if (*length > 1 || !mayStart || !separates(static_cast<unsigned char>(text[1]))) *error = CAL_ERR_NOT_SEPARATED;
      break;
    case CAL_CLASS_SIGN: {
      const unsigned char next = static_cast<unsigned char>(text[1]);
      // In A - 5 the minus is an operator, while in ( -5 ) it belongs to the literal. A sign
      // directly before a name is refused below, so a unary minus is written - A or -(A).
      if (mayStart && zunlser(next) == CAL_CLASS_NUMBER) {
        *kind = CAL_TOKEN_NUMBER;
        *error = readNumber(text, length);
        break;
      }
      *kind = CAL_TOKEN_OPERATOR;
      ctx->iPrecedence = 1;
      ctx->iCode = c == '+' ? CAL_ADD : CAL_SUBTRACT;
      if (!mayStart || !separates(next)) *error = CAL_ERR_NOT_SEPARATED;
      break;
    }
    case CAL_CLASS_NUMBER:
      *kind = CAL_TOKEN_NUMBER;
      *error = readNumber(text, length);
      break;
    default:
      *kind = CAL_TOKEN_NAME;
      *error = readName(text, length, ctx->pRun ? ctx->pRun->cItemType : 0);
      break;
  }
  return 0;
}

// Stores a pointer into the expression and a length, not a copy, so the text must outlive the
// calculation. A pending unary sign goes with the operand.
int zunrifac(CalContext* ctx, const char* text, int length, int kind) {
  if (ctx->iState == CAL_STATE_OPERAND || ctx->iState == CAL_STATE_CLOSE) return CAL_ERR_ORDER;
  if (ctx->iOperands >= CAL_STACK_ROOM) return CAL_ERR_ORDER;
  ctx->operands[ctx->iOperands++] = {ctx->iPendingSign, -1, kind, text, length};
  ctx->iPendingSign = 0;
  ctx->iState = CAL_STATE_OPERAND;
  return 0;
}

int zunoperate(CalContext* ctx) {
  const int precedence = ctx->iPrecedence, code = ctx->iCode;
  switch (ctx->iState) {
    case CAL_STATE_UNARY:
      return CAL_ERR_ORDER;
    case CAL_STATE_START:
    case CAL_STATE_BINARY:
    case CAL_STATE_OPEN:
      if (code != CAL_ADD && code != CAL_SUBTRACT) return CAL_ERR_ORDER;
      ctx->iPendingSign = code == CAL_ADD ? 1 : CAL_NEGATED;
      ctx->iState = CAL_STATE_UNARY;
      return 0;
    default:
      break;
  }
  // Waiting operators of equal or higher precedence go first, so equal ones work from the left: 8
  // - 3 - 2 becomes 5 - 2. An open parenthesis has 0, so nothing below it is touched.
  while (ctx->iOperators > 0 && ctx->operators[ctx->iOperators - 1].iPrecedence >= precedence)
    if (const int error = zunripra(ctx)) return error;
  if (!pushOperator(ctx, precedence, code)) return CAL_ERR_ORDER;
  ctx->iState = CAL_STATE_BINARY;
  return 0;
}

// A sign before a parenthesis has no operand to go with yet, so it is stacked under the
// parenthesis, where zunlight looks for it.
int zunleft(CalContext* ctx) {
  if (ctx->iState == CAL_STATE_OPERAND || ctx->iState == CAL_STATE_CLOSE) return CAL_ERR_ORDER;
  if (ctx->iPendingSign) {
    if (!pushOperator(ctx, 2, ctx->iPendingSign == CAL_NEGATED ? CAL_UNARY_MINUS : CAL_UNARY_PLUS))
      return CAL_ERR_ORDER;
    ctx->iPendingSign = 0;
  }
  if (!pushOperator(ctx, 0, CAL_OPEN)) return CAL_ERR_ORDER;
  ++ctx->iDepth;
  ctx->iState = CAL_STATE_OPEN;
  return 0;
}

int zunlight(CalContext* ctx) {
  // A depth above 0 guarantees an open parenthesis on the stack, so the loop below ends.
  if (ctx->iDepth == 0) return CAL_ERR_UNOPENED;
  if (ctx->iState != CAL_STATE_OPERAND && ctx->iState != CAL_STATE_CLOSE) return CAL_ERR_ORDER;
  while (ctx->operators[ctx->iOperators - 1].iCode != CAL_OPEN)
    if (const int error = zunripra(ctx)) return error;
  --ctx->iOperators;
  if (ctx->iOperators > 0) {
    const int below = ctx->operators[ctx->iOperators - 1].iCode;
    if (below == CAL_UNARY_MINUS || below == CAL_UNARY_PLUS) {
      --ctx->iOperators;
      CalOperand& top = ctx->operands[ctx->iOperands - 1];
      // Minus flips the sign of the whole result: in - ( - 5 ) the operand is already negated and
      // becomes 1, plus.
      if (below == CAL_UNARY_MINUS) top.iSign = top.iSign == CAL_NEGATED ? 1 : CAL_NEGATED;
    }
  }
  --ctx->iDepth;
  ctx->iState = CAL_STATE_CLOSE;
  return 0;
}

int zunripra(CalContext* ctx) {
  // Right comes off first, as it was pushed last. Copies are taken because the result reuses these
  // places.
  const CalOperand right = ctx->operands[--ctx->iOperands];
  const CalOperand left = ctx->operands[--ctx->iOperands];
  const int code = ctx->operators[--ctx->iOperators].iCode;
  // The slot is the left operand's stack position, so live results do not share one: in A * B + C
  // * D the products use slots 0 and 1 and the sum slot 0 again. A left value in that slot has
  // been copied into the work item before it is overwritten.
  const int position = ctx->iOperands;
  int sign = 0;
  if (const int error = zunptope(ctx, left, right, code, &sign)) return error;
  if (position >= CAL_VALUE_SLOTS) return CAL_ERR_ORDER;
  CalValueSlot& slot = ctx->slots[position];
  std::memcpy(slot.caValue, ctx->pWork->pWork, CAL_DIGITS);
  slot.caValue[CAL_DIGITS] = 0;
  slot.wScale = ctx->pWork->wResultScale;
  ctx->operands[ctx->iOperands++] = {sign, position, 0, nullptr, 0};
  return 0;
}

// The operands go in without their sign flags. - 5 + 3 becomes 5 - 3 with the left sign kept, so 2
// stands for -2; with equal signs the operation stays as written. A product or quotient is negated
// when the signs differ.
int zunptope(CalContext* ctx, const CalOperand& left, const CalOperand& right, int code, int* resultSign) {
  placeText(ctx, left, ctx->pWork->caOperand[0], false);
  placeText(ctx, right, ctx->pWork->caOperand[1], code == CAL_DIVIDE);
  const bool leftNegated = left.iSign == CAL_NEGATED, rightNegated = right.iSign == CAL_NEGATED;
  int addSub = code == CAL_SUBTRACT ? 2 : 1;
  if (code == CAL_ADD || code == CAL_SUBTRACT) {
    if (leftNegated != rightNegated) addSub = 3 - addSub;
    *resultSign = left.iSign;
  } else {
    *resultSign = leftNegated != rightNegated ? CAL_NEGATED : 1;
  }
  return arithmetic(ctx, code, addSub);
}

// Writes an intermediate result as a sign place and 35 characters. With scale 2 the digits 1234567
// end as 12345.67 after leading zeros; 36 digits and the point make 37 characters, of which the
// last 35 are kept.
void SetMidOpe(const CalValueSlot& slot, char* out, bool divisor) {
  const int zone = slot.caValue[CAL_DIGITS - 1] >> 4;
  const int scale = std::min<int>(slot.wScale, CAL_DIGITS - 1);
  char body[CAL_DIGITS + 1];
  int n = 0;
  for (int i = 0; i < CAL_DIGITS; ++i) {
    if (scale > 0 && i == CAL_DIGITS - scale) body[n++] = '.';
    body[n++] = static_cast<char>('0' + (slot.caValue[i] & 0x0F) % 10);
  }
  // The sign and the point push the leading digits out of the 36 places.
  out[0] = zone == 4 ? '+' : zone == 5 ? '-' : '0';
  std::memcpy(out + 1, body + n - (CAL_DIGITS - 1), CAL_DIGITS - 1);
  int end = CAL_DIGITS;
  out[end] = '\0';
  // A divisor loses its trailing decimal zeros, so 12.50 goes in as 12.5 and 3.00 as 3.
  if (divisor && scale > 0) {
    while (out[end - 1] == '0') out[--end] = '\0';
    if (out[end - 1] == '.') out[--end] = '\0';
  }
}

// Returns 0 or offset * 65536 + error, where offset is the position after the failing token: A + *
// B fails at the asterisk with offset 5. Lack of memory for the context returns the bare code.
int zuncal(const char* expr, ZunRunTbl* run, MedItem* work, int recordOffset, int occurrence) {
  auto* ctx = new (std::nothrow) CalContext{};
  if (!ctx) return CAL_ERR_NO_MEMORY;
  ctx->pRun = run;
  ctx->pWork = work;
  ctx->iRecordOffset = recordOffset;
  ctx->iOccurrence = occurrence;
  ctx->bSignMayStart = true;
  const char* p = expr;
  int error = 0;
  for (;;) {
    int length = 0, kind = 0;
    zunred(ctx, p, &length, &kind, &error);
    const char* token = p;
    p += length;
    if (error) {
      // Inside parentheses these tokens mean that the closing one did not come in time, so that
      // error replaces the token's own.
      if ((kind == CAL_TOKEN_SEPARATOR || kind == CAL_TOKEN_COMPARE) && ctx->iDepth > 0) error = CAL_ERR_UNCLOSED;
      break;
    }
    if (kind == CAL_TOKEN_END) break;
    if (kind == CAL_TOKEN_NAME || kind == CAL_TOKEN_NUMBER)
      error = zunrifac(ctx, token, length, kind);
    else if (kind == CAL_TOKEN_OPERATOR)
      error = zunoperate(ctx);
    else if (kind == CAL_TOKEN_PAREN)
      error = *token == '(' ? zunleft(ctx) : zunlight(ctx);
    if (error) break;
  }
  if (!error) {
    // Depth comes before the remaining operators run, as zunripra must not meet an open
    // parenthesis.
    if (ctx->iDepth > 0)
      error = CAL_ERR_UNCLOSED;
    else if (ctx->iOperands == 0 || (ctx->iState != CAL_STATE_OPERAND && ctx->iState != CAL_STATE_CLOSE))
      error = CAL_ERR_ORDER;
    while (!error && ctx->iOperators > 0) error = zunripra(ctx);
    // Even a single operand goes through arithmetic, so that a lone name or a sign flag ends up as
    // a value in the work item.
    if (!error) error = normalise(ctx);
  }
  const int offset = static_cast<int>(p - expr);
  delete ctx;
  return error ? offset * 65536 + error : 0;
}
