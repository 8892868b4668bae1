// Output division: a report divided into several outputs at every change
// of its division item and every given number of pages, each part with its
// automatic title; and the close and reopen of the print session every
// PAGEDIV pages.
#pragma once

#include "run_table.h"

// Division reasons of PvDivideOutput.
inline constexpr DWORD PV_DIVIDE_ITEM = 0x10000;
inline constexpr DWORD PV_DIVIDE_PAGES = 0x20000;

// The division library's kind of the call's destination (1-8 give 1, 2, 3,
// 4, 5, 7, 6, 8), 0 for none.
int PvDivisionKind(const PvEnvTbl* env);

// Keeps the division item's input value of the record in hand as display text in
// the run's division value buffer (zoned numbers as text, character items
// back in Shift-JIS): 0, or -1 after a message.
int PvKeepDivisionItemData(ZunRunTbl* run, const MedItem* item);

// The title of the next part (reason 0 for the first), announced in the
// title notification file and written into the attribute files: 0, or -1
// after a message.
int PvAnnounceDivision(ZunRunTbl* run, DWORD reason);

// Closes the output and opens the next part with its title, form size and
// overlay: 0, or -1 after a message.
int PvDivideOutput(ZunRunTbl* run, DWORD reason);

// Closes the print session and opens it again on the same print control
// file with the form size: 0, or -1 after message 50.
int PsCloseOpen(ZunRunTbl* run);

// Copies the print control file at path (MAX_PATH + 1 bytes) into a new
// temporary file whose COPYG lines carry copies (appended when none was
// there and copies is not empty); path then names the copy. 0, or -1 after
// message 12.
int PrtCopyOut(char* path, const char* copies);
