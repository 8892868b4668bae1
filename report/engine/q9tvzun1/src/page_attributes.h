// Page attributes of the reports of one print job (paper, paper feed,
// copies, print side) and the blank pages that start a report on a fresh
// sheet.
#pragma once

#include "run_table.h"

// A blank-page run: after job page iPage, iCount blank pages.
struct PvWhitePage {
  int iPage;
  int iCount;
};

// Each returns 0; -11 when a form-library call failed (its return code
// through returnCode, the call logged); -1 for a value not in its table or
// a bad argument; -2 when memory is short.
int PvMFChangeAttributes(ZunRunTbl* run, PvEnvTbl* env, PrMAParam* request, WORD* returnCode);
// paper null changes nothing; "OT" names its paper with paperName.
int PvMFChangeAttrFormSize(ZunRunTbl* run, const char* paper, const char* paperName, WORD* returnCode);
int PvMFChangeAttrPrintBin(ZunRunTbl* run, const char* feed, const char* trayName, WORD* returnCode);
int PvMFChangeAttrCopyG(ZunRunTbl* run, const char* copies, WORD* returnCode);
int PvMFChangeAttrPrintSide(ZunRunTbl* run, const char* side, WORD* returnCode);
// Fills the last sheet of the reports before with blank pages when the
// print side or the side change asks for a fresh sheet.
int PvMFOutputWhitePages(ZunRunTbl* run, PvEnvTbl* env, PrMAParam* request, WORD* returnCode);
int PvMFAddWhitePageInfo(PvEnvTbl* env, int page, int count);
// The side count (1 or 2) and side change (0 or 1) that the attribute set's
// print side and side change words give; both stay as they were for a word
// not given. -1 for a word outside its table.
int PvMFGetPageAttr(const PrRepAttr* attributes, int count, DWORD* sideCount, DWORD* sideChange);
// A page number of the print job as the report's own page number.
int PvMFConvertPMToOAPages(PvEnvTbl* env, int page);
