// The string operators of data items: HEADSTR, TAILSTR, XMEDIA, CONNECTSTR.
#pragma once

#include "run_table.h"

int HeadStrAndTailStrOperatorSet(ZunRunTbl* run, UsrRec* item, MedItem* med);
int XMediaOperatorSet(ZunRunTbl* run, UsrRec* item, MedItem* med);
int ConnectStrOperatorSet(ZunRunTbl* run, UsrRec* item, MedItem* med, char** errText);
int OperateHeadStrTailStr(ZunRunTbl* run, char* dest, char* ownData, MedItem* med, int recordOffset, int occurrence);
int OperateXMedia(ZunRunTbl* run, MedItem* med, int recordOffset, int occurrence);
int OperateConnectStr(ZunRunTbl* run, MedItem* med, int recordOffset, int occurrence);
