// The control break tables: per level the pages (BTPAGE) and sums (BSUM) of
// each group, recorded in the counting pass and read back in the printing pass.
#pragma once

#include "run_table.h"

// Declares the calls that record one value per group while counting and find it again while
// printing. The PvFstMake calls come first, as they make the tables and bind the items;
// PvGetBreakLevelNow and the two flag calls then choose the levels that PvBreakTblSet handles.
// PvBreakTblBack takes that step back before it is made again. Where a call takes counting,
// nonzero fills nodes and zero steps through them.
int PvCheckBreakNum(short* level, char** cursor);
int PvItTblSizeCount(ZunRunTbl* run);
int PvMakeItemTOprTbl(ItemTotalEntry** out, ZunRunTbl* run);
int PvMakeBreakTOprTbl(LevelTotalTbl** out);
int PvMakePointTOprTbl(SumNode** work);
int PvFstMakeTOprTbl(ZunRunTbl* run, UsrRec* item, MedItem* med, int opr);
int PvMakeBreakTbl(BreakPageTbl** out);
int PvMakePointTbl(PageNode** work);
int PvFstMakeBreakTbl(ZunRunTbl* run, UsrRec* item, int opr);

short PvGetBreakLevelNow(ZunRunTbl* run);
void PvBkBreakPageFlag(ZunRunTbl* run, int level);
void PvSetBreakFlag(ZunRunTbl* run, int level);
void PvBreakPageCount(ZunRunTbl* run);
int PvBreakTblSet(ZunRunTbl* run, int counting);
void PvBreakTblBack(ZunRunTbl* run, int counting);
void PvBreakOprInit(ZunRunTbl* run);

// The sum steps work on the single level of an item, while the page steps below handle the levels
// from the given one to 16.
int PvBreakOprSet(ZunRunTbl* run, MedItem* med, int counting);
void PvOnlyBreakOprSet(MedItem* med, int level);
int PvReadMakeItPointTbl(ZunRunTbl* run, ItemTotalEntry* entry, int level);
void PvWriteMoveItPointTbl(ZunRunTbl* run, ItemTotalEntry* entry, int level);
void PvBreakOprSetBack(ZunRunTbl* run, MedItem* med, int counting);
void PvReadMakeItPointTblBack(MedItem* med, int level);
void PvWriteMoveItPointTblBack(ZunRunTbl* run, ItemTotalEntry* entry, int level);
void PvOnlyBreakPageSet(ZunRunTbl* run, int level, int value);
void PvSyuOnlyBreakPageSet(ZunRunTbl* run, int level);
void PvSyuBKBreakPageSet(ZunRunTbl* run, int level);
int PvReadMakePointTbl(ZunRunTbl* run, int level);
void PvWriteMovePointTbl(ZunRunTbl* run, int level);
int PvBreakPageSet(ZunRunTbl* run, int level, int value, int counting);
int PvSyuBreakPageSet(ZunRunTbl* run, int counting);
void PvBreakPageBack(ZunRunTbl* run, int counting);
void PvReadMakePointTblBack(ZunRunTbl* run, int level);
void PvWriteMovePointTblBack(ZunRunTbl* run, int level);

// These also free the node lists and accept null.
void PvItemTOprTblFree(ItemTotalEntry* table);
void PvBreakTOprTblFree(LevelTotalTbl* table);
void PvBreakTblFree(BreakPageTbl* table);
