// The CASE operator of data items.
#pragma once

#include "run_table.h"

int CaseOperatorSet(ZunRunTbl* run, UsrRec* item, MedItem* med, char** errText);
int OperateCase(ZunRunTbl* run, MedItem* med, int recordOffset, int occurrence);
