// The steps around the current field of an input request: its refresh
// after edits, the caret's visibility and the scroll that follows it, the
// caret fitted into what the window shows, the selection fields' button
// controls, the end of an input by a selection key and the insert-mode
// shape of a self-drawn caret.
#pragma once

#include "window_layer.h"

// A cell of the form (1-based column and line) and a size in cells.
struct MdCellPoint {
  WORD column, line;
};
struct MdCellSize {
  WORD columns, lines;
};

// Direction bits of MdfCaretVisibility and MdfScrollToCaret.
#define MD_CARET_OUT_LEFT 0x01
#define MD_CARET_OUT_RIGHT 0x02
#define MD_CARET_OUT_ABOVE 0x04
#define MD_CARET_OUT_BELOW 0x08

// Redraws what the last edits changed in the current field: 0, or -1.
LONG MdfRefreshField(PCT* io);
// The sides of the visible area that position lies beyond (0: visible),
// and in newOrigin the origin that would show it; with wholeCharacter
// the whole character under the position counts.
int MdfCaretVisibility(PCT* io, MdCellPoint origin, MdCellSize visible, MdCellPoint position, MdCellPoint* newOrigin,
                       int wholeCharacter);
// Scrolls the window towards direction by the session's steps when the
// caret is less than a step from the edge of newOrigin (which it updates):
// the amount scrolled.
WORD MdfScrollToCaret(PCT* window, MdCellSize steps, MdCellPoint origin, MdCellSize visible, int direction,
                      MdCellPoint* newOrigin, int fullStep);
// Moves the caret inside the current field to a character the window
// shows: 0, or -1.
LONG MdfFitFieldToWindow(PCT* io);
// Enables (start 1) or disables (0) the button controls of the scope's
// selection fields: 0, or -1.
LONG MdfUpdateFieldButtons(PCT* io, int start);
// Ends the input with the current selection field's selection key when
// its selection asks for it (completion kind 9 selected, 10 not): nonzero
// when it ended the input.
int MdfSelectionKeyEnd(PCT* io);
// The selection key of a selection field: the form's key table entry (key
// code, flag byte, 4-character key) of its group, or null. Entries with
// MD_KEYFLAG_SELECTION are the selection keys of the form's selection
// groups in their order (the first entry the first group's, ...); a
// disabled (masked) entry gives its group none.
const BYTE* MdfSelectionKeyOf(PCT* io, WORD element);
// The insert-mode shape of a self-drawn caret: 0, or -1.
LONG MdfSetCaretShape(PCT* io);
// 1 when a single-byte "-" stands among the cells.
int MdfHasMinusSign(const MdDisplayCell* cells, WORD count);

// The field-exit edit of every input field of the scope (the current
// field alone for one-field and next-field scopes), each refreshed.
void MdfReeditFields(PCT* io);
// The field-exit edit of one field's cells: blanks squeezed out, the text
// aligned right for right-justified items with room for a sign, the
// blanks of a kanji field given their kind.
void MdfEditFieldCells(MdDisplayCell* cells, PCT* io, WORD count, WORD element);

// Request flags of an input (PCT requestFlags) that the refresh, the input
// loop and the key handlers share, beside MD_REQUEST_STOP and
// MD_REQUEST_CURSOR_MOVED (caret_place.h), MD_REQFLAG_REPLACE
// (field_checks.h) and the key handlers' MD_REQFLAG_* (key_dispatch.h),
// whose bits these must not share.
#define MD_REQUEST_FIELD_CHANGED 0x00000002     // the current field's cells changed
#define MD_REQUEST_LINE_CHANGED 0x00000004      // the cursor moved to another line of the field
#define MD_REQUEST_NO_FIELD 0x00000008          // the current field takes no input
#define MD_REQUEST_FREE_CURSOR 0x00000020       // the caret follows the cursor on the screen
#define MD_REQUEST_ORIGIN_SAVED 0x00002000      // the caret scrolled the window from savedOrigin*
#define MD_REQUEST_CARET_KEPT 0x00004000        // the field keeps the caret during a mouse selection
#define MD_REQUEST_RESUMED 0x00008000           // the input resumes in its field (MdfRestartInput)
#define MD_REQUEST_ZERO_MAXIMUM 0x00000100      // the request's maximum length is 0
#define MD_REQUEST_RESTART 0x00000200           // the loop stops without its end processing
#define MD_REQUEST_VISIBILITY_NOTED 0x00001000  // the caret was outside before the handler ran
// The flag of a form key table entry that makes it a selection key
// (beside the flags of key_dispatch.h).
#define MD_KEYFLAG_SELECTION 0x10
// The field entry's mark of a field coloured in its typed and blank runs.
#define MD_IT2_RECOLOURED 0x80
// The mark byte's bit of a button control that the input disabled.
#define MD_CONTROL_DISABLED 0x02

// The cells from first to last (indexes, last included) of the run that
// differs between the old and new planes of a field: 1 when one differs,
// else 0. A double-width character counts as a unit of 2 cells, an
// enlarged one as 4; a cell marked changed (second attribute bit 0x20)
// always differs, and with field flag bit 0x40 every cell does.
int MdfCompareCells(const WORD* oldCodes, const MdCellPair* oldColours, const MdCellPair* oldStates,
                    const WORD* newCodes, const MdCellPair* newColours, const MdCellPair* newStates, WORD count,
                    WORD* first, WORD* last, BYTE fieldFlags);
// The current field's work cells (io->cellBuffer, io->cellCount cells)
// built from its character and state planes: 0, or -1 without a field or
// room.
LONG MdfMakeFieldWorkCells(PCT* io);
// The working window of the input: the current block, else the window.
PCT* MdfWorkingWindow(PCT* io);
// The session's scroll steps: 4 columns and 1 line, or its own steps when
// its scroll-step option is on.
MdCellSize MdfSessionScrollSteps(const WCT* session);
