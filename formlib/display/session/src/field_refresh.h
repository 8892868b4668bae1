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
int MdfCaretVisibility(PCT* io, MdCellPoint origin, MdCellSize visible, MdCellPoint position,
                       MdCellPoint* newOrigin, int wholeCharacter);
// Scrolls the window towards direction by the session's steps when the
// caret is less than a step from the edge of newOrigin (which it updates):
// the amount scrolled.
WORD MdfScrollToCaret(PCT* window, MdCellSize steps, MdCellPoint origin, MdCellSize visible,
                      int direction, MdCellPoint* newOrigin, int fullStep);
// Moves the caret inside the current field to a character the window
// shows: 0, or -1.
LONG MdfFitFieldToWindow(PCT* io);
// Enables (start 1) or disables (0) the button controls of the scope's
// selection fields: 0, or -1.
LONG MdfUpdateFieldButtons(PCT* io, int start);
// Ends the input when the current selection field's request asks for it:
// nonzero when it ended the input.
int MdfSelectionKeyEnd(PCT* io);
// The insert-mode shape of a self-drawn caret: 0, or -1.
LONG MdfSetCaretShape(PCT* io);
// 1 when a single-byte "-" stands among the cells.
int MdfHasMinusSign(const MdDisplayCell* cells, WORD count);
