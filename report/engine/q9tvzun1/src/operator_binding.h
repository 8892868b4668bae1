// The script's operators bound to the form's items once per run, the
// DETAIL (and frame) conditions evaluated on the current item data, and
// the statements of a section run when it prints.
#pragma once

#include "run_table.h"

// 1 once a DETAIL condition of the current record held (ELSE then fails).
extern int iDEhit;

// 0, or -1 after a message.
int OperatorSet(ZunRunTbl* run, UsrRec* user, MedItem* item);
// 0 the condition holds, 1 it does not, -1 after a message. frame selects
// the frame forms' messages (513-515).
int ProcIf(IfRec* condition, ZunRunTbl* run, int frame = 0);
// Runs the statements from first to the end of the list (a null slot or a
// statement of another section, as ProcRec lists end); 0 or -1.
int ProcExec(ProcRec** first, ZunRunTbl* run);
// The name a message shows for an operator code.
const char* PvOperatorName(unsigned char opr);
