// The form definition load: the form's fields, groups and partitions become
// the run's item, group and partition tables, and every field gets its
// place in the output record.
#pragma once

#include "q9tvsmda/q9tvsmda.h"
#include "run_table.h"

// Write names of whole-page writes ("SCREEN", "ALLF", "PAGE", "COLUMN",
// "LABEL", "TAC").
inline constexpr size_t ZUN_WRITE_NAME_SIZE = 8;
extern char caWriteName[ZUN_WRITE_NAME_SIZE];
extern BYTE cDenBody;  // the items being read lie in a repeated body
extern int iMukouPos;  // running offset in the output record
extern int iBodyWork;  // width of one body line
extern int iRepeat;    // occurrences of a label group, 1 otherwise
extern BYTE cRhInfo;   // 0, 1 or 2: the first group is RH
extern BYTE cPost;     // the form has a postal-code item
extern int iFreep;     // 1000: M fields carry no 2-byte length
// The reader's long name of the last item or group (from its third byte).
extern char caJname[FORMDEF_TEXT_MAX + 2];

// Loads the form at path into run; 0, or -1 after a message.
int MedInfo(const char* path, ZunRunTbl* run);
// The output record's length and body line width from the loaded form:
// the record holds every field, the items before and inside the repeated
// body (one body line repeated for every body line) and the items after
// it; the form's own record length counts when it is longer. 0, or -1
// after message 418 when the form's extents do not fit a record.
int PvSetRecordLayout(ZunRunTbl* run);
// One MedItem from the reader's item block into *slot; with header set only
// the names. 0, or -1 after message 10.
int ItemInfo(const BYTE* itemBlock, MedItem** slot, ZunRunTbl* run, const char* name, int header);
// The message of a failed read of the form at path (fcrmain's result).
void MedReadMessage(int result, const char* path);
// 0 when the file at path has the recorded size, else -1 after a message.
int checkPmdSize(const char* path, DWORD recorded);
// Frees every record MedInfo made and clears the run's table fields.
void PvMedTblFree(ZunRunTbl* run);
// The first item of the table whose short name is name (6 characters at
// most, blank- or NUL-padded), or null.
MedItem* PvFindShortName(MedItem** table, const char* name);
