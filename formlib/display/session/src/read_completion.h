// The end of an input request of an I/O window: the store of the scope's
// fields into the caller's record area, the item control letters written
// there, the result fields of the caller's feedback area, the completion
// posted to the caller, and the window's return to its idle state
// (docs/display-reads.md).
#pragma once

#include "navigation.h"

// Completion kinds of an input request (PCT::completionKind).
#define MD_END_KEY 1            // a key that asks for data
#define MD_END_DATA_KEY 2       // a key whose entry asks for data only
#define MD_END_NO_DATA 3        // page keys and keys without data
#define MD_END_CANCEL 6
#define MD_END_AT_ONCE 7        // the read ended at its start ("DC")
#define MD_END_CLOSE 8          // the session window was closed ("MC00")
#define MD_END_MOUSE 9
#define MD_END_SELECTION 10     // ends with "G2"
#define MD_END_RELEASE 11       // releases the form from the window
#define MD_END_CARD 12          // card reader data
#define MD_END_CLICK 15         // the clicked item stays in the feedback area

// The flag word of the running input request (PCT::readFlags).
#define MD_READ_STORE_ERROR 0x0001  // a field store reported an error
#define MD_READ_DATA_STORED 0x0002
#define MD_READ_KEEP_EDIT 0x0004    // the fields keep their edit state once
#define MD_READ_ACTIVE 0x0008       // the input request runs
#define MD_READ_CARET_HIDDEN 0x0010
#define MD_READ_PAGE_KEY 0x0020     // a page key arrived while the window reads
#define MD_READ_PAGE_SECOND 0x0040  // that key was the second page key
#define MD_READ_CONVERTED 0x0080    // the last store reported its converted result
#define MD_READ_STOP 0x0100         // a handler ends the current field's input
#define MD_READ_COMPLETE 0x0200     // ... and the read
#define MD_READ_EVENTS 0x0400       // the input step is processing events
#define MD_READ_ACCEPTED 0x0800     // the first step set the input up

// The request option that keeps state bit 2 of the fields past the end of
// a read (read modes "NI" and "AI").
#define MD_READ_KEEPS_STATES 0x20000000u
// The request option that shows a one-field item request's converted value.
#define MD_READ_SHOW_CONVERTED 0x00020000u
// The window information's option word (MdWindowInfo::optionWords[1]): the
// caret letter follows the cursor.
#define MD_WINFO_CARET_LETTER 0x00000100u
// The field table's option bit that answers "P" at feedback 112.
#define MD_FIT_PAGE_OPTION 0x01

// The return code of a field store error (-1 .. -15); false for others.
bool MdfStoreErrorCode(int error, char code[2]);

// Completes the request: 0 done (posted unless bit 0 of noPost is set), -1
// when a field of the scope still carries its error mark with the
// error-highlight option on (nothing posted, the input goes on).
int MdfCompleteRead(PCT* io, int noPost);
// The window's return to its idle state; 0.
int MdfEndRead(PCT* io);
// Stores every field of the scope; the element + 1 of the last field
// handled, 0 when none.
WORD MdfStoreFields(PCT* io, BYTE* record, int errors[2], int noPost);
// One field: an input field is converted, a selection field gets its
// input letter.
void MdfStoreField(PCT* io, WORD element, int errors[2], BYTE* record);
// 0, 1 when nothing was stored (empty or unchanged), or the negative
// error of the store conversion.
int MdfConvertField(PCT* io, WORD element, BYTE* record);
// The input letter at the item's control offset (nothing for layout kind 0).
void MdfPutInputLetter(PCT* io, DWORD controlOffset, char letter, BYTE* record);
// Every caret letter "C" of the scope back to " "; with the caret-letter
// option every caret letter of the scope is reset.
void MdfResetCaretLetters(PCT* io, BYTE* record);
// With the caret-letter option, "C" on the field that holds the cursor.
void MdfMarkCaretField(const MdWindowInfo* info, PCT* io);
// The current item's help entry (6 bytes, zero when none).
void MdfPutHelpEntry(PCT* io, BYTE entry[6]);
// The caret position into the record where the form asks for it; 0, -1
// when a conversion failed.
int MdfPutCursorPosition(PCT* io);
// The feedback fields written at the end of a read, in their order.
void MdfFillReadFeedback(PCT* io);
