// The CASE operator: the branches a data item's script line gives, their
// binding to the form's items, and the choice of the value for a record.
// The condition nodes and their evaluation also serve the conditional
// attributes.
#pragma once

#include "run_table.h"

// One condition of a branch (or of a conditional attribute).
struct ZunCondTbl {
  int iOpr;                        // ExprTable code: 1 =, 2 !=, 3 >, 4 >=, 5 <, 6 <=
  char caLeft[ZUN_OPERAND_SIZE];   // item name
  char caRight[ZUN_OPERAND_SIZE];  // quoted literal, number, item name, or empty for _NULL_
  BYTE caPad[2];
  MedItem* pLeftItem;
  MedItem* pRightItem;
  ZunCondTbl* pNext;
};

// One CASE branch; the DEFAULT branch has no conditions.
struct ZunCaseTbl {
  ZunCondTbl* pCond;
  char caValue[ZUN_OPERAND_SIZE];  // quoted literal, number, item name, or empty for _NULL_
  BYTE caPad[3];
  MedItem* pValueItem;
  ZunCaseTbl* pNext;
};

// Operand kinds of SubSkipParameter (the codes of SpecialParamTable).
enum : int {
  CASE_KIND_NUMBER = 1,
  CASE_KIND_LITERAL = 2,
  CASE_KIND_ITEM = 4,
  CASE_KIND_NULL = 8,
  CASE_KIND_SPACE = 16,
};

// The longest operand text.
inline constexpr size_t CASE_OPERAND_ROOM = 66;

// Frees a list of operator nodes linked by pNext.
template <typename Node>
void FreeNodeList(Node* first) {
  while (first) {
    Node* next = first->pNext;
    Pvfrfree(first);
    first = next;
  }
}

int MakeCaseTbl(char* text, char** end, UsrRec* item, int nameLength);
void FreeCaseTbl(ZunCaseTbl* first);
void FreeCondTbl(ZunCondTbl* first);
int CaseOperatorSet(ZunRunTbl* run, UsrRec* item, MedItem* med, char** errText);
int OperateCase(ZunRunTbl* run, MedItem* med, int recordOffset, int occurrence);
MedItem* SubSearchMedTbl(ZunRunTbl* run, const char* name);
char* SubSearchItemLocation(MedItem* item, int recordOffset, int occurrence, int* length);

// An operand at *p of one of the allowed kinds, copied NUL-ended into out
// (_NULL_ as the empty text); *p moves behind it. 0, 304 or 175.
int SubSkipParameter(char** p, int allowed, int nameLength, char* out, int* kind);
// The ExprTable code of the operator at *p, which moves behind it; 0 for none.
int SubReadOperator(char** p);
// Blanks, the character c, blanks: 0 with *p behind them, else 304.
int SubExpect(char** p, char c);
// The field of an item's occurrence in the output record: at the record
// offset for items in a repeated body or while iRepeat is above 1, else at
// occurrence times the slot width; null without a data pointer.
char* SubFieldLocation(const MedItem* med, int recordOffset, int occurrence);
// Binds a condition's items: 0, 53, 304, 305, 306 or 307 with *errText at
// the operand at fault.
int SubCondTblSet(ZunRunTbl* run, ZunCondTbl* cond, char** errText);
// 1 when the condition holds, 0 when not, -1 when it cannot be evaluated.
int SubJudgeCondition(ZunCondTbl* cond, int recordOffset, int occurrence);
int SubCompareStr(ZunCondTbl* cond, int recordOffset, int occurrence);
int SubCompareNum(ZunCondTbl* cond, int recordOffset, int occurrence);
// A number literal as zoned digits (sign in the zone of the last digit);
// the digit count, or -1.
int SubConvS9Data(const char* text, char* out, int* scale);
