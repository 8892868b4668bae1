// The form-kind drivers: the loops that turn input records into written
// pages. ZunBill drives page, column, label and whole-page forms (kinds
// 0x00 and 0x40), ZunShukei summary forms (0xA0) through the section
// printers; the group writers PrintKumi and PrintPost send a page's group
// records and its postal-code record.
#pragma once

#include "run_table.h"

// Run state the drivers and the section printers share.
extern BYTE cEODflag;   // the end of the data was reached
extern BYTE cSyuBreak;  // a control key changed
extern int iPgeRetf;    // the page just started is the first printed one
extern int iRepeat2;    // records read in the current cycle

// 0 the run ended normally; 1 the last page of the page range was written;
// -1 after a message; in a page-count run the page count. A counting pass
// ends by throwing ZunRestartRun with the page count.
int ZunBill(ZunRunTbl* run);
// The summary-form driver (kind 0xA0): results as ZunBill's.
int ZunShukei(ZunRunTbl* run);

// A driver's end with its page count: the run's result in a printing
// pass, ZunRestartRun thrown after a counting pass, the page count in a
// page-count run (summary: the break pages of summary and frame forms).
int PvEndOfRun(ZunRunTbl* run, int pages, bool summary);

// 0, or -1 after message 50.
int PrintKumi(ZunRunTbl* run);
int PrintPost(ZunRunTbl* run);

// Writes the page snapshot under the given name (ps_write with kind 0);
// 0, or -1 after the failure was logged and message 50 given.
int PvWritePage(ZunRunTbl* run, const char* name);

// The page range after one more page: counts iPageRet and iEndPage down;
// true when the last page of the range was just done in a printing pass.
bool PvPageRangeStep();

// True when the page being ended is written: a printing pass, no pages
// left to skip and the range not done.
bool PvPageInRange();

// Points every item of the form at its place in the output record.
void PvPointItems(ZunRunTbl* run);

// The accumulators of the form's totals set back at a break.
void PvResetAccumulators(ZunRunTbl* run);
// One total's running value set back: the total of SUM and MEAN (and MEAN's
// count), the extreme of MAX and MIN, the count of CNT.
void PvResetTotal(MedItem* item);
