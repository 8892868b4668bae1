// The section printers of summary forms: each fills a paragraph's partition
// from the current record, runs its statements, writes the partition with
// ps_write_partition, keeps the line position on the page, ends pages and,
// after a detail line, reads the next record and decides which control
// paragraphs fire.
#pragma once

#include "run_table.h"

// Every printer returns 0, or -1 after a message. PrintDE also returns 1 at
// the end of the data and 2 when its condition did not hold; PrintDE,
// PrintCHF, PrintRH and a page end return 3 when the last page of the page
// range was written.
int PrintRH(ZunRunTbl* run, int* page, int* pageInDivision, int* line, ExtRec* paragraph);
int PrintPHF(ZunRunTbl* run, int* page, int* pageInDivision, int* line, ExtRec* paragraph);
int PrintEHF(ZunRunTbl* run, int* page, int* pageInDivision, int* line, ExtRec* paragraph);
int PrintCHF(ZunRunTbl* run, int* page, int* pageInDivision, int* line, ExtRec* paragraph, int limit);
int PrintDE(ZunRunTbl* run, int* page, int* pageInDivision, int* line, ExtRec* paragraph, int limit);

// The lines a partition of variable height takes from line, 0 when it
// does not fit (a trial is undone) or nothing is written and there is no
// room, -1 after a message. flags bit 0: a trial; 0x80000001: a partition
// that does not fit is an error.
int PvCheckPartition(ZunRunTbl* run, MedGroup* group, ExtRec* paragraph, int line, int limit, int* page,
                     int flags);

// The partition's items set from the current record (an item without a
// user item by the item that owns its data area, once), then the
// record-only items: 0, or -1 after a message.
int PvSetGroupItems(ZunRunTbl* run, MedGroup* group, int page, int line, int pass);

// The totals of the partition's items start again once it is written (the
// running values of SUM and MEAN with MEAN's count, the extreme of MAX and
// MIN, CNT's count; a SUM's field becomes "0"s).
void PvResetGroupTotals(MedGroup* group);

// The form's group of the paragraph's partition, or null.
MedGroup* PvFindPartition(const ZunRunTbl* run, const char* name);

// The line unit of the form (its page value; 1 when the form gives none).
int PvLineUnit(const ZunRunTbl* run);
