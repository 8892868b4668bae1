// The numeric operators of data items (ADD ... CNT), the SET operator, the
// MOVE and SET statements, the page and line counters and the clearing of
// a field. Operands become 36-digit packed accumulators (18 integer and 18
// decimal digits) computed with the decimal library; results go back into
// the item's field of the output record as zoned digits, rounded by the
// script's mode: 'D' drops, 'U' rounds up, 'H' rounds half up.
//
// Every function returns 0 on success, or one of the ZUN_OPR_* results.
//
// While cCalf is set, an item without a data pointer is the calculator's
// work item: OperateAddSub, OperateMul and OperateDiv take its operand texts
// from caOperand[0] and [1] (pAcc[0] of 38 and pAcc[1] of 19 bytes) and
// leave the result in pWork (ZUN_RESULT_SIZE bytes: 36 zoned digits, the
// sign zone 4 or 5 on the last) with its decimal places in wResultScale.
#pragma once

#include "run_table.h"

inline constexpr int ZUN_OPR_FAILED = -1;     // the statement executor reports message 46
inline constexpr int ZUN_OPR_REPORTED = -2;   // a message was already issued
inline constexpr int ZUN_OPR_NO_MEMORY = -3;  // message 10 was already issued

inline constexpr int ZUN_ACC_DIGITS = 36;
inline constexpr int ZUN_ACC_SCALE = 18;
// The operand accumulator of MUL and DIV items, and a work item's result
// buffer (36 zoned digits and a NUL).
inline constexpr size_t ZUN_WIDE_ACC_SIZE = 38;
inline constexpr size_t ZUN_RESULT_SIZE = 37;

extern BYTE cCalf;      // 1 while a CAL expression is evaluated
extern BYTE cPatGrp;    // operand items are read from their output fields
extern int iBPageNo;    // page within the break group (BPAGE)
extern char* pDenPgef;  // the last SPAGE field and its length
extern int iDenPgef;
extern char* pDenPgef2;  // the last BPAGE field and its length
extern int iDenPgef2;
extern char* pBodyf;  // the last BODY field and its length
extern int iBodyf;
extern char caWkName[ZUN_OPERAND_SIZE];  // the name a message shows

int SetOperand1(MedItem** table, MedItem* item, int offset, int mode, int occurrence);
int SetOperand2(MedItem** table, MedItem* item, int offset, int kind, int occurrence);
int OperateAddSub(MedItem** table, MedItem* item, int offset, int op, char round, int occurrence);
int OperateMul(MedItem** table, MedItem* item, int offset, char round, int occurrence);
int OperateDiv(MedItem** table, MedItem* item, int offset, char round, int occurrence);
int OperateCal(ZunRunTbl* run, MedItem* item, int offset, char round, int occurrence);
int OperateSum(MedItem** table, MedItem* item, int offset, char round, int occurrence, int replaceOnly);
int OperateAll(MedItem** table, MedItem* item, char round);
int OperateMean(MedItem** table, MedItem* item, int offset, char round, int occurrence);
int OperateMaxMin(MedItem** table, MedItem* item, int offset, int which, char round, int occurrence);
int OperateCnt(MedItem** table, MedItem* item, int offset, int unused, int occurrence);
int OperateSet(ZunRunTbl* run, MedItem* item, int offset, char round, int occurrence);
int OperateCVT(MedItem** table, MedItem* item);
int OperatePgeLin(MedItem* item, int value);
// The value as 7 digits into the field: leading zeros when it is longer,
// the last digits when it is shorter (a negative value counts as 0).
void writeCounter(char* field, int length, int value);
int OperateBody(ZunRunTbl* run, MedItem* item, int line, int pageIndex);
int ProcMove(ProcRec* slot, MedItem* item, ZunRunTbl* run, int offset, char round, int occurrence);
int ProcSet(ProcRec* slot, MedItem* item, ZunRunTbl* run, int offset, char round, int occurrence);
int ProcSetNull(ZunRunTbl* run, MedItem* item, int offset, int unused, int occurrence);
// The mark byte of a coded or media item's field (data, of which used
// bytes are filled); mark is the first byte of the field's record prefix.
void SetPrintItemAttr(ZunRunTbl* run, MedItem* item, char* data, int used, char* mark);

// The item of the table whose name is name, or null.
MedItem* PvFindItem(MedItem** table, const char* name);

// The expression calculator (defined with the calculator): evaluates the
// expression into the work item; 0, or the error's offset times 65,536
// plus its code.
int zuncal(const char* expression, ZunRunTbl* run, MedItem* work, int offset, int occurrence);
