// Multi-form output: one data file whose records name their report, run as
// one report after another in one print job (-grpdelimit).
#pragma once

#include "run_table.h"

// One report of the job, in the order met; the first is PvEnvTbl's
// pMfState. The break tables of a counting pass wait here for the print
// pass of their report.
struct PvReportNode {
  char* pName;
  BreakPageTbl* pBreakPages;
  ItemTotalEntry* pBreakFlags;
  int iPages;     // 0 until the report has been run through
  DWORD dwStart;  // where the report's records begin in the data file
  PvReportNode* pPrev;
  PvReportNode* pNext;
};

// A new zeroed node, or null.
PvReportNode* PvNewReportNode();

// Reads the first record of the data file and takes its report name as
// the first report: 0, or -1 read error, no record or a name that leaves
// the form storage folder (rooted, with a drive or a ".." step), -2 memory, -3 name
// over 64 bytes, -4 no XML record or an empty name, -5 FIXED record too
// short, -7 the file cannot be opened, -8 no delimiter, -9 no conversion
// handle, -10 conversion failure, -12 XML read error (reported).
int PvMFStart(PvEnvTbl* env);

// PvMFDataChek (input_records.h) locates the report name of each record.

// Switches the run to the report after node: its node, with scriptPath
// (MAX_PATH + 1 bytes) naming its script; null when a page-count run has
// met the end of the data; or one of the codes -2 (memory), -9 and -10
// (the name cannot be put back into the input code).
PvReportNode* PvChangeForm(ZunRunTbl* run, PvReportNode* node, char* scriptPath);
inline long PvChangeFormCode(const PvReportNode* node) { return long(reinterpret_cast<intptr_t>(node)); }

// Back to the first report: the chain after it and the white-page list go.
void PvMFReset(PvEnvTbl* env);

// The pages of the reports before node in the job.
int PvPagesBefore(const PvEnvTbl* env, const PvReportNode* node);

// Frees the whole chain with the first node (the end of the call).
void PvMFFreeChain(PvEnvTbl* env);
