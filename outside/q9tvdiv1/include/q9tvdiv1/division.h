// q9tvdiv1: the output division library of the product family, as the
// report engine calls it: a report's division settings from its script,
// the automatic title of each part, and the title in the attribute files.
// docs/division.md describes the rules and the files.
#pragma once

#include "w32base/module_abi.h"
#include "w32base/types.h"

// Division kinds: 1 PRT, 2 QK, 3 FAX, 4 NOTES, 5 RQ, 6 EMAIL, 7 FILE, 8 APL.
inline constexpr int DIV_KIND_FIRST = 1;
inline constexpr int DIV_KIND_LAST = 8;

// Error details of PrGetDivisionInfo.
inline constexpr int DIV_ERROR_ARGUMENT = 1;
inline constexpr int DIV_ERROR_SCRIPT = 2;
inline constexpr int DIV_ERROR_NO_MEMORY = 3;
inline constexpr int DIV_ERROR_IN_USE = 4;

// Flags of PrGetAutoTitle beside the division reasons 0x10000 and 0x20000.
inline constexpr DWORD DIV_TITLE_ITEM_ON = 1;
inline constexpr DWORD DIV_TITLE_PAGE_ON = 2;

// The title lengths of config.zun (the report engine's TitleLimits).
struct DivTitleLimits {
  DWORD dwMaxTtl;
  DWORD dwAttlMode;  // 1 title and number, 2 title and item value, 3 title, item value and number
  DWORD dwMaxAttlTtl;
  DWORD dwMaxAttlKey;
  DWORD dwMaxAttlNum;
  DWORD dwMaxPttlTtl;
  DWORD dwMaxPttlNum;
};

inline constexpr size_t DIV_TITLE_SIZE = 256;

// Reads the script's division sections for the kind: the item and page
// division switches, the division item's name (*value1) and the pages per
// division (*value2), both kept by the library until PrFreeDivAttrInfo.
// Nonzero on success (no section means no division); 0 with *detail.
ZUN_EXPORT int PrGetDivisionInfo(int kind, const char* scriptPath, BOOL* itemDivision, BOOL* pageDivision,
                                 const char** value1, const char** value2, int* detail);
// The title of the next part into title (DIV_TITLE_SIZE bytes): 0, -3 when
// the running number no longer fits, -2 for bad arguments. *number is the
// running number of the last part (0 before the first); key receives the
// item value used (DIV_TITLE_SIZE bytes).
ZUN_EXPORT int PrGetAutoTitle(int kind, DWORD flags, const char* baseTitle, const char* itemData, DWORD* number,
                              char* key, char* title, const DivTitleLimits* limits);
// Writes the title as PRTID into the print attribute file (paths[0]) and as
// title into the job attribute file (paths[1]) when there is one: 0, -2 for
// bad arguments, -1 when memory or a file fails.
ZUN_EXPORT int PrSetDivAttrFile(int kind, DWORD requestFlags, const char* title, const char* text, const char* value1,
                                const char* value2, char* const* paths);
// Frees what PrGetDivisionInfo kept.
ZUN_EXPORT void PrFreeDivAttrInfo(void);
