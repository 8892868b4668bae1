// Media definitions built from media record streams: the build helpers, the
// stream parser, the grid conversion and the queries' internal steps.
#pragma once

#include "engine.h"

// Sizes of the tables' records in the stream's own terms.
#define PMED_MAX_BLOCK 4092

// Pass-1 counters of a load.
struct PMedCounts {
  // Field tables: 0 character, 1-4 option A-D, 5 barcode, 6 graphic; [1]
  // counts the fields repeated over the repeat count.
  DWORD fields[7][2];
  DWORD optionCodes[3];  // sub-field 3 code 1, code 3, other
  DWORD sections[7];     // other, RH, PH, CH, CF, PF, RF
  DWORD freeLines;
  DWORD repeatCount;  // 1 unless a repeated body sets it
  bool groupKeys;
  bool single;  // the data length is the total data length only
};

// The work area of one load.
struct PMedWork {
  PMedCounts counts;
  DWORD pass2Start;  // offset of the first element of pass 2, or the end
  bool inGroup;
  int group;             // index of the current group, -1 before the first
  int body;              // index of the repeated body, or -1
  int foot;              // index of the page foot of type 5 or 105, or -1
  LONG dataOffset;       // running data offset of pass 2
  SHORT sequence;        // next sequence number
  PMedLine* lineCursor;  // next free line record
};

// Makes an empty media definition with the constants' template and the
// default palette; null without memory.
PMedDef* pmed_NewDef();
// Frees the definition and everything it owns (the source block too).
void pmed_Release(PMedDef* media, int userMedium);
void pmed_SizeTables(PMedDef* media, PMedWork* work);
int pmed_AllocTables(PMedDef* media, PMedWork* work);
void pmed_FreeTables(PMedDef* media);
void pmed_FreeGroupLists(PMedDef* media);
void pmed_SortFields(PMedDef* media);
void pmed_SortEntries(PMedDirEntry* entries, DWORD count);
int pmed_ExpandBody(PMedDef* media, PMedWork* work);
WORD pmed_CountMembers(const PMedDirEntry* members, DWORD bound, WORD count);

// The numeric edit settings of a field given as codes, as the field
// attribute record of a media record stream gives them (its sub-fields 18
// to 22) and as a form-definition file's 32-byte item record holds them
// (docs/form-definitions.md); 0 is a code not given. Each code clears the
// edit flag bits it decides and sets those of its value.
struct PMedEditCodes {
  WORD sign;      // 1 sign, 2 sign and plus, 3 "CR", 4 "DB"
  WORD place;     // 1 floating, 2 after the number, 3 fixed in the first position
  WORD format;    // 2 digit pairs, 3 digit-group separators, 4 year-month-day, 5 month-day-year
  WORD suppress;  // 2 zero suppression, 3 with "*", 4 with the currency sign
  WORD zero;      // 2 a zero value prints as blanks
};
void pmed_ApplyEditCodes(WORD& flags, const PMedEditCodes& codes);

// True when the file's content is a media record stream.
bool pmed_IsMediaStream(const BYTE* data, DWORD length);
// Parses a stream into `media`, which takes over `source` (malloc'ed). 0;
// -2 for a version above 4; -1 for any other fault. On failure the caller
// releases the definition.
int pmed_ParseStream(PMedDef* media, BYTE* source, DWORD length);
// Loads a media record stream file; null with *error -10 (version) or -1.
PMedDef* pmed_LoadStream(const BYTE* data, DWORD length, int* error);

// Converts grid positions into 1/7200 inch; 0 or -1.
int pmed_ConvertGrid(PMedDef* media);

void pmed_ClearQuery(PMedDef* media);
void pmed_ResetQuery(PMedDef* media);
PMedGroup* pmed_FirstGroup(PMedDef* media);
PMedLine* pmed_NextFreeLine(PMedDef* media);
// The record that a directory entry names.
void* pmed_EntryRecord(PMedDef* media, const PMedDirEntry* entry);
bool pmed_StartSuffix(char name[8]);
void pmed_NextSuffix(char name[8]);
