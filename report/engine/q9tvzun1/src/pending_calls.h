// Calls of the report run into parts of the engine that are still being
// built: each has its real signature and the least behaviour that lets a
// run go from its script to an open and closed print session.
#pragma once

#include "run_table.h"

struct PrMAParam;

// The form load. The least form load reads the form's constants and its
// items (names, kind, length, repeat count) through the form-definition
// reader and lays the items out one after the other; it builds no groups,
// partitions or attribute tables. 0, or -1 after a message.
int MedInfo(const char* path, ZunRunTbl* run);
// 0 when the file's size is the size its header records, else -1 after a
// message.
int checkPmdSize(const char* path, DWORD recordedSize);

// Item attributes by condition: no ATTRIBUTE_DEFINITION is read (0).
int MakeAttributeTbl(const char* scriptPath, ZunRunTbl* run, int nameLength, char* itemName, int* keyNumber);
void FreeAttributeTbl(ZunAttrTbl* first);
int AttributeOperatorSet(ZunRunTbl* run, UsrRec* item, MedItem* medItem, char* operandText, char* itemName,
                         int* keyNumber);
// Literal conversion for a non-Shift-JIS input: nothing converted (0).
int PvDataCnv(ZunRunTbl* run);
// The message of a script-library failure: 0 for a missing section or key,
// else 13 (the script cannot be read).
int PvErrMapByScript(LONG script, const char* sourceName, int line, int kind, int unused);

// Input records: no record is read (1, end of data); nothing is split or
// bound (0).
int DataRead(ZunRunTbl* run, int mode);
int RecDataSet(ZunRunTbl* run, MedItem* item, int bodyLine, int page, int line);
int OperatorSet(ZunRunTbl* run, UsrRec* item, MedItem* medItem);

// Form-kind drivers and group support: they write nothing and return 0.
int ZunBill(ZunRunTbl* run);
int ZunShukei(ZunRunTbl* run);
int GrpSupScrRead(ZunRunTbl* run, const char* scriptPath);
int FrmGrpSupScrRead(ZunRunTbl* run, const char* scriptPath);
// Frame forms: not supported yet (message 178, -1).
int InitFrameTable(ZunRunTbl* run);
int ZunFrame(ZunRunTbl* run);

// Multi-form output and page attributes: no control record is sent and
// nothing is set.
void* PvChangeForm(ZunRunTbl* run, void* node, char* scriptPath);
int PvMFOutputWhitePages(ZunRunTbl* run, PvEnvTbl* env, PrMAParam* request, WORD* returnCode);
int PvMFChangeAttrFormSize(ZunRunTbl* run, const char* paper, const char* paperName, WORD* returnCode);
int PvMFChangeAttributes(ZunRunTbl* run, PvEnvTbl* env, PrMAParam* request, WORD* returnCode);
void PvMFReset(PvEnvTbl* env);
// Output attributes from the first data record: 1, the input has no record.
int PvAttrParseDataAttributes(ZunRunTbl* run);
// Print-job pages to report pages: unchanged until white pages come.
int PvMFConvertPMToOAPages(PvEnvTbl* env, int pages);
