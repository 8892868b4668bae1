// The arithmetic, SET and clearing operators and the run globals that the
// calculator, CASE, the string operators and the conditional attributes
// call, until the arithmetic part of the engine and the form-kind drivers
// bring them. Each routine has its real signature.
#pragma once

#include "run_table.h"

extern char cCalf;    // 1 while CAL evaluates
extern int iRepeat;   // records per cycle: 1, or the label count
extern char cPatGrp;  // a page head or foot is printed as part of a page end

// The arithmetic steps on an item without a data pointer (the calculator's
// work item): the result goes to the work buffer as 36 zoned digits with
// its decimal places in the result scale. Items with a data pointer are
// not served (-1).
int OperateAddSub(MedItem** medTbl, MedItem* med, int recordOffset, int addSub, int round, int occurrence);
int OperateMul(MedItem** medTbl, MedItem* med, int recordOffset, int round, int occurrence);
int OperateDiv(MedItem** medTbl, MedItem* med, int recordOffset, int round, int occurrence);
// The CAL operator: the item's expression evaluated on a work item and the
// result placed into the item's field of the occurrence with the rounding
// mode (D, U or H); -1, or -2 when the failure was already reported.
int OperateCal(ZunRunTbl* run, MedItem* med, int recordOffset, int round, int occurrence);

// The SET operator with the item's first operand area as its value: not
// served yet (0, the field unchanged).
int OperateSet(ZunRunTbl* run, MedItem* med, int recordOffset, int round, int occurrence);
// Clears the item's field of the occurrence.
int ProcSetNull(ZunRunTbl* run, MedItem* med, int recordOffset, int unused, int occurrence);
// The mark byte of a coded or media item for the used part of its field.
void SetPrintItemAttr(ZunRunTbl* run, MedItem* med, char* data, int used, char* mark);
