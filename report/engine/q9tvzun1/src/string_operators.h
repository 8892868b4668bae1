// The string operators of M items: HEADSTR and TAILSTR put an operand in
// front of or after the item's own data, XMEDIA puts the name of an
// embedded medium into the item and marks its field, CONNECTSTR fills the
// item with parts one after another.
#pragma once

#include "run_table.h"

// One part of CONNECTSTR, in script order.
struct ZunConnectStrTbl {
  int iKind;                      // set at binding: 2 literal, 4 item, 16 _SPACE_
  char caText[ZUN_OPERAND_SIZE];  // the part as written
  BYTE caPad[3];
  MedItem* pItem;  // the item of an item part
  ZunConnectStrTbl* pNext;
};

int MakeConnectStrTbl(char* text, char** end, UsrRec* item, int nameLength);
void FreeConnectStrTbl(ZunConnectStrTbl* first);

int HeadStrAndTailStrOperatorSet(ZunRunTbl* run, UsrRec* item, MedItem* med);
int XMediaOperatorSet(ZunRunTbl* run, UsrRec* item, MedItem* med);
int ConnectStrOperatorSet(ZunRunTbl* run, UsrRec* item, MedItem* med, char** errText);

int OperateHeadStrTailStr(ZunRunTbl* run, char* dest, char* ownData, MedItem* med, int recordOffset, int occurrence);
int OperateXMedia(ZunRunTbl* run, MedItem* med, int recordOffset, int occurrence);
int OperateConnectStr(ZunRunTbl* run, MedItem* med, int recordOffset, int occurrence);

// The length of text without its trailing blanks.
int SubCountStrSizeExceptSpaceType4(ZunRunTbl* run, const char* text, WORD length);
// Copies at most count bytes of Shift-JIS text without splitting a
// double-byte character; the bytes copied.
int SubMemcpyWithMultiByteCharType4(char* dest, const char* src, int count);
