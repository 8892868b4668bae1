// The CAL operator's expression calculator: it tokenises the expression,
// orders the steps with an operand and an operator stack, and hands every
// single step to the arithmetic operators on the work item, keeping up to
// five intermediate results.
#pragma once

#include "run_table.h"

// The work item that OperateCal prepares for the calculator: a MedItem
// without a data pointer, whose work buffer is the 37-byte result buffer
// (36 zoned digits) and whose result scale holds the result's decimal
// places. Each step writes its operand texts into the two operand areas.
inline constexpr size_t CAL_RESULT_SIZE = 37;
inline constexpr int CAL_DIGITS = 36;
inline constexpr int CAL_VALUE_SLOTS = 5;
inline constexpr int CAL_STACK_ROOM = 1024;

// Character classes of zunlser.
enum : int {
  CAL_CLASS_END = 0,
  CAL_CLASS_BLANK,
  CAL_CLASS_PAREN,
  CAL_CLASS_MULDIV,
  CAL_CLASS_SIGN,
  CAL_CLASS_SEPARATOR,
  CAL_CLASS_NUMBER,
  CAL_CLASS_COMPARE,
  CAL_CLASS_NAME,
};

// Token kinds of zunred.
enum : int {
  CAL_TOKEN_END = 0,
  CAL_TOKEN_BLANKS,
  CAL_TOKEN_SEPARATOR,
  CAL_TOKEN_PAREN,
  CAL_TOKEN_COMPARE,
  CAL_TOKEN_OPERATOR,
  CAL_TOKEN_NAME,
  CAL_TOKEN_NUMBER,
};

// Operation codes of the operator stack.
enum : int {
  CAL_OPEN = 1,
  CAL_ADD = 3,
  CAL_SUBTRACT = 4,
  CAL_UNARY_MINUS = 5,
  CAL_UNARY_PLUS = 6,
  CAL_MULTIPLY = 7,
  CAL_DIVIDE = 9,
};

// Error codes in the low byte of zuncal's result.
enum : int {
  CAL_ERR_NAME_LONG = 1,
  CAL_ERR_LETTER_IN_NUMBER = 2,
  CAL_ERR_NUMBER_LONG = 3,
  CAL_ERR_POINTS = 4,
  CAL_ERR_SIGN_INSIDE = 5,
  CAL_ERR_SIGNS = 6,
  CAL_ERR_TRAILING_POINT = 7,
  CAL_ERR_NOT_SEPARATED = 8,
  CAL_ERR_UNCLOSED = 9,
  CAL_ERR_UNOPENED = 10,
  CAL_ERR_ORDER = 11,
  CAL_ERR_SEPARATOR = 12,
  CAL_ERR_COMPARISON = 13,
  CAL_ERR_NO_MEMORY = 253,
  CAL_ERR_REPORTED = 254,
  CAL_ERR_FAILED = 255,
};

// Sign flags of an operand entry: 0 or 1 positive, 2 negated.
inline constexpr int CAL_NEGATED = 2;

struct CalOperand {
  int iSign;
  int iSlot;  // value slot of an intermediate result, -1 for a token
  int iKind;  // token kind of a token
  const char* pText;
  int iLength;  // 0 for an intermediate result
};

struct CalOperator {
  int iPrecedence;
  int iCode;
};

struct CalValueSlot {
  BYTE caValue[CAL_RESULT_SIZE];
  WORD wScale;
};

enum : int {
  CAL_STATE_START = 0,
  CAL_STATE_OPERAND,
  CAL_STATE_BINARY,
  CAL_STATE_UNARY,
  CAL_STATE_OPEN,
  CAL_STATE_CLOSE,
};

// The state of one evaluation.
struct CalContext {
  ZunRunTbl* pRun;
  MedItem* pWork;
  int iRecordOffset;
  int iOccurrence;
  CalOperand operands[CAL_STACK_ROOM];
  int iOperands;
  CalOperator operators[CAL_STACK_ROOM];
  int iOperators;
  CalValueSlot slots[CAL_VALUE_SLOTS];
  int iState;
  int iPendingSign;  // 0 none, 1 plus, 2 minus
  int iDepth;
  bool bSignMayStart;
  // Of the last operator or parenthesis token.
  int iPrecedence;
  int iCode;
};

// Evaluates expr into the work item's result buffer: 0, or the offset just
// past the token at which the error was found times 65,536 plus the error
// code.
int zuncal(const char* expr, ZunRunTbl* run, MedItem* work, int recordOffset, int occurrence);
// Reads the token at text: its length, kind and error (0 for none).
int zunred(CalContext* ctx, const char* text, int* length, int* kind, int* error);
int zunlser(unsigned char c);

// The steps of zuncal; each returns 0 or an error code.
int zunrifac(CalContext* ctx, const char* text, int length, int kind);
int zunoperate(CalContext* ctx);
int zunleft(CalContext* ctx);
int zunlight(CalContext* ctx);
int zunripra(CalContext* ctx);
int zunptope(CalContext* ctx, const CalOperand& left, const CalOperand& right, int code, int* resultSign);
// An intermediate result as operand text (36 characters and a NUL); for a
// divisor the trailing decimal zeros, and a bare point, are removed.
void SetMidOpe(const CalValueSlot& slot, char* out, bool divisor);
