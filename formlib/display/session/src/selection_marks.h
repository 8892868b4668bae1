// Selection marking of the selection fields of an input request (the
// selection highlight or the button control's check mark), the end of a
// pressed selection field, and the small services of the input keys: a
// key that leaves the field, the end key of an automatic end and two
// operations on a field's cells (docs/display-keys.md).
#pragma once

#include "window_layer.h"

// Selection display of the I/O block: shown while both bits of
// emphasis[2] are set, in the colour index emphasisColours[2]; the
// options in emphasisFlags.
#define MD_SELECTION_SHOWN 0xC0
#define MD_SELECTION_REVERSE 0x04      // a selected field is also shown reversed
#define MD_SELECTION_KEEP_COLOUR 0x40  // a selected field keeps its own foreground

// 1 when the field is now unselected, 0 selected, -1 failure.
LONG MdfToggleSelection(PCT* io, WORD element);
// Shown selected, then unselected again, and marked: 0, or -1.
LONG MdfFlashSelection(PCT* io, WORD element);
// A key that cannot act inside the field: its attention key, or the
// input goes to another field, or the error sound (its result).
LONG MdfLeaveFieldByKey(PCT* io, BYTE function);
// "E000" or "E100" as the attention key of an automatic end of input.
void MdfSetEndKey(PCT* io);
// Removes the line-end padding cells from start on: true when any was.
bool MdfDropMarkedCells(MdDisplayCell* cells, WORD count, WORD start);
// The field's cells shown with their colour pairs swapped: 0, or -1.
LONG MdfInvertFieldText(PCT* io, WORD element);
// The pressed state of a selection field ends (its display restored).
void MdfEndSelectMode(PCT* io);
