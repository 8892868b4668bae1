// Group indication: items of the detail partitions that repeat the value
// of the line above are left blank, unless an item of a lower level
// changed. The script's ITEM_GROUP_ATTR section names them with a level.
#pragma once

#include "q9tvscr1/script.h"
#include "run_table.h"

inline constexpr int ZUN_GROUP_ATTR_SECTION = 34;

void GrpSupQueInit(GrpSupQueue* queue);
int GrpSupQueAdd(GrpSupQueue* queue, GrpSupElement* element);
int GrpSupQueAddBef(GrpSupQueue* queue, GrpSupElement* element, GrpSupElement* added);
int GrpSupQueDel(GrpSupQueue* queue, GrpSupElement* element);
void GrpSupQueAllDel(GrpSupQueue* queue);
GrpSupElement* GrpSupQueTop(GrpSupQueue* queue);
GrpSupElement* GrpSupQueNext(GrpSupElement* element);
GrpSupElement* GrpSupQueSearchMed(GrpSupQueue* queue, const MedItem* item);
GrpSupElement* GrpSupQueSearchLv(GrpSupQueue* queue, DWORD level);
GrpSupElement* GrpSupQueGetBuf();

int GrpSupScrRead(ZunRunTbl* run, const char* scriptPath);
int FrmGrpSupScrRead(ZunRunTbl* run, const char* scriptPath);
int GrpSupScrReadSub(GrpSupQueue* queue, PrScriptHandle script, MedGroup* group, const char* scriptPath);
void GrpSupGroupCheck(GrpSupQueue* queue, int first);
void GrpSupGroupSetBack(GrpSupQueue* queue);
void GrpSupGroupBreak(ZunRunTbl* run, MedItem* item);
