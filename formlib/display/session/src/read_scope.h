// The read mode of a read request turned into its field scope and current
// field, the input state of the current field with the display actions of
// the read, the request's start position and maximum length, and the
// cursor position that the record gives (docs/display-navigation.md).
#pragma once

#include "caret_place.h"

// Display actions of MdfReadInputState.
#define MD_READ_ACT_FIRST 0x01
#define MD_READ_ACT_CELLS 0x02     // build the work cells, apply start position and maximum length
#define MD_READ_ACT_EMPHASIS 0x04  // apply the input emphasis
#define MD_READ_ACT_DATA 0x08      // take the record's data into the field
#define MD_READ_ACT_MODES 0x40     // the input-mode and field-entry steps
#define MD_READ_ACT_CARET 0x80     // set the field's caret kind
#define MD_READ_ACT_END 0x100      // end at once

// 0; -1 with the feedback's return code set ("24", "G1", "25", "27", "A1",
// "A8"); -2 a failure.
LONG MdfReadScope(PCT* window, MdRequestNode* request);
// The display actions; the input state in inputState.
DWORD MdfReadInputState(PCT* window);
void MdfApplyStartOffset(PCT* window);
void MdfApplyMaxLength(PCT* window);
// The record's text of the current field (input classes 1 and 2) into
// its cells and the window's screen arrays; 0, or -1 when the text could
// not be converted.
LONG MdfFillFieldFromRecord(PCT* window);
// The record's fields of a record code type 5 session between the record
// code and the display code: 10 the request's record into the working
// copy (kept as the working record), 11 the working copy back into the
// request's record. 0, or -1 when a conversion failed.
#define MD_RECORD_TO_WORK 10
#define MD_WORK_TO_RECORD 11
LONG MdfConvertRecordFields(PCT* window, int direction);
// 1 a position taken into wantedLine and wantedColumn, 0 none.
int MdfCursorFromRecord(PCT* window);
// The form's emphasis settings into the window: the input emphasis, error
// emphasis and selection display bytes, the colour of each set that is on
// (0 for one that is off) and their reverse bits (emphasisOption bits 0 to
// 2). A form without the settings leaves all three off.
void MdfLoadEmphasisSettings(PCT* window);
