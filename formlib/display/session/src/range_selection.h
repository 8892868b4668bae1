// Range selection in the I/O window and the clipboard keys that act on it.
// A selection is a linear run of form cells in reading order from an anchor
// to an end, shown inverted; while it is active the field input is
// suspended and the caret stands at its end (docs/display-selection.md).
#pragma once

#include "event_queue.h"
#include "window_layer.h"

// The state flags (PCT rangeSelection.flags).
#define MD_RS_ACTIVE 0x01
#define MD_RS_EXTENDED 0x02
#define MD_RS_TIMER 0x04
// The display flags (rangeSelection.display).
#define MD_RS_REDRAW 0x01
#define MD_RS_END_CHANGED 0x02
#define MD_RS_PLACE_CARET 0x04
#define MD_RS_PRESS_KEPT 0x08
#define MD_RS_ARMED 0x10
#define MD_RS_SOUND 0x20
#define MD_RS_AREA_SWITCHED 0x40
#define MD_RS_CARET_AWAY 0x80  // the caret went with the window's focus
// Action codes: keyboard, mouse and timer.
#define MD_RS_LEFT 1
#define MD_RS_TEXT_START 2
#define MD_RS_LINE_START 3
#define MD_RS_UP 4
#define MD_RS_PAGE_UP 5
#define MD_RS_AREA_TOP 6
#define MD_RS_RIGHT 17
#define MD_RS_TEXT_END 18
#define MD_RS_LINE_END 19
#define MD_RS_DOWN 20
#define MD_RS_PAGE_DOWN 21
#define MD_RS_AREA_BOTTOM 22
#define MD_RS_DRAG 33
#define MD_RS_SHIFT_CLICK 34
#define MD_RS_RELEASE 35
#define MD_RS_AUTO_SCROLL 48
// The action word of MdfSelectionAction: not a selection event, or the
// group in bits 4 to 11 with its bits 0 and 1.
#define MD_RS_NOT_TAKEN 0x4000
#define MD_RS_GROUP_MASK 0x0FF0
#define MD_RS_GROUP_BEGIN_END 0x0000
#define MD_RS_GROUP_MOVE 0x0010
#define MD_RS_GROUP_POINT 0x0020
#define MD_RS_GROUP_COPY 0x0040
#define MD_RS_GROUP_CUT 0x0100
#define MD_RS_GROUP_DELETE 0x0200
#define MD_RS_BEGIN 0x0001  // group 0: begin; group 1: begin first
#define MD_RS_END 0x0002    // group 0: end; copy, cut, delete: end afterwards
// The auto-scroll timer of a selection and its period.
#define MD_RS_TIMER_ID 3
#define MD_RS_TIMER_PERIOD 500
// The inverted runs: at most three selection nodes in one block.
#define MD_RS_RUN_BLOCK_SIZE 288
#define MD_RS_RUN_SIZE 96
#define MD_RS_MAX_RUNS 3

// The mouse actions of the window layer (the event's action byte).
#define MD_RS_MOUSE_DOWN 1
#define MD_RS_MOUSE_UP 2
#define MD_RS_MOUSE_DOUBLE 4
#define MD_RS_MOUSE_MOVE 8
// Key codes of the window layer's translation that the selection reads.
#define MD_KEY_LEFT 78
#define MD_KEY_RIGHT 79
#define MD_KEY_HOME 88
#define MD_KEY_PAGE_UP 91
#define MD_KEY_PAGE_DOWN 92
#define MD_KEY_UP 94
#define MD_KEY_DOWN 95
#define MD_KEY_INSERT 135
#define MD_KEY_DELETE 136
#define MD_KEY_END 142
#define MD_KEY_COPY 144
#define MD_KEY_PASTE 177
// The key assignment of the range-selection key.
#define MD_KEY_SELECTION_MODE 169
// Session option: line breaks in copied text (WINEDIT R).
#define MD_OPT_COPY_LINE_BREAKS 0x00000008

// Whether a key event's code and shift state are the range-selection key
// of the window information's key table, as the key came or, without an
// assignment of its own, as it was pressed (before the keyboard
// translation folded a modifier into the code).
bool MdfIsSelectionKey(const WCT* session, WORD code, BYTE shift);
// The range-selection step of an input event: 0 not taken, 1 taken, -1
// failure.
LONG MdfSelectionKeyStep(WCT* session, PCT* io, BYTE* event);
// The action word of an event; sets the action code.
WORD MdfSelectionAction(PCT* io, BYTE* event);
// 0, or -1 (no memory, the caret refused).
LONG MdfBeginSelection(PCT* io);
// fromCancel 1: a cancel or close ends it, the field input is not
// restarted. 0, or -1.
LONG MdfEndSelection(PCT* io, int fromCancel);
void MdfSettleSelection(PCT* io);
// group: the action word's group bits. 0, or -1.
LONG MdfMoveSelectionEnd(PCT* io, WORD group);
// The moves of the new end, inside the area.
void MdfEndUp(PCT* io, WORD n);
void MdfEndDown(PCT* io, WORD n);
void MdfEndLeft(PCT* io, WORD n);
void MdfEndRight(PCT* io, WORD n);
void MdfEndToTextStart(PCT* io);
void MdfEndToTextEnd(PCT* io);
void MdfAutoScrollStep(PCT* io);
// Starts or stops the auto-scroll timer for the latest mouse position: 0,
// or -1 when the timer cannot be set.
LONG MdfSelectionAutoScroll(PCT* io);
void MdfPlaceSelectionCaret(PCT* io);
// The caret and the inversion of a selection put back after the events
// of a burst: 0, or -1.
LONG MdfRestoreSelectionCaret(PCT* io);
LONG MdfDrawSelection(PCT* io);
// The selection caret with the window's focus: destroyed at the end when
// the focus leaves (marked away, so that nothing moves, shows or destroys
// the caret another window then owns), made and shown there again when
// the focus comes back. 0, or -1.
LONG MdfSelectionCaretGone(PCT* io);
LONG MdfSelectionCaretBack(PCT* io);
// The runs (first and last cell both included, linear numbers over the
// form's width) into at most three nodes of list: their count.
int MdfBuildSelectionRuns(PCT* io, BYTE* runs, MdSelectionNode** list, DWORD first, DWORD last);
// Follows the mouse (the cell in the new end, rangeSelection.newColumn and
// newLine) into another block of a window with blocks: the block becomes
// current with the focus and its area the selection's; 0, or -1.
LONG MdfSelectionBlock(PCT* io);
// The field entry of a screen cell (linear index over the form), its
// character codes (two for a double-byte character) and attribute pair:
// the element, or -1 outside fields.
long MdfCellField(PCT* io, DWORD cell, WORD* characters, MdCellPair* attributes);
// The selection's first and last cell shown (linear, the last excluded):
// false when nothing is selected.
bool MdfSelectedCells(const PCT* io, DWORD* first, DWORD* end);

// Whether a menu command of the window's (or the session's) menu is the
// special item of the kind (MD_MENU_COPY_KIND, MD_MENU_PASTE_KIND).
bool MdfMenuCommandIs(const PCT* io, WORD command, int kind);

// The paste keys and command: 0 not a paste event, 1 handled, -1 failure.
LONG MdfClipboardKey(PCT* io, BYTE* event);
