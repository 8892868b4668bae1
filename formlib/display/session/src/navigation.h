// The field states of an input request and the input navigation: which
// fields take input (from the record's item control letters), the target
// field of a navigation kind in item order, in line order or by screen
// direction across block windows, the next field of a read in item order
// across pages, and the lookup of group and item names
// (docs/display-navigation.md).
#pragma once

#include "block_layout.h"
#include "cell_operations.h"
#include "window_form.h"
#include "window_layer.h"

// ---------------------------------------------------------------------------
// Field states (field_states.cpp).

// One record per field entry of the form shown.
struct MdFieldState {
  BYTE state;       // MD_FS_*
  BYTE flags;       // MD_FF_*
  BYTE colours[2];  // the field's own colour pair, saved by the emphasis
  BYTE attribute;   // its own attribute bits
  BYTE mark;        // selection fields: MD_SEL_*
  BYTE reserved[2];
  // Error emphasis: the field's display attributes as they stood when its
  // error was first shown (state bit MD_FS_SECOND_SAVED).
  BYTE secondColours[2];
  BYTE secondAttribute;
  BYTE secondReserved;  // keeps the record a whole number of words (an array of WORDs follows the records)
};
static_assert(sizeof(MdFieldState) % sizeof(WORD) == 0);
#define MD_FS_INPUT 0x01  // takes input in the current request
#define MD_FS_CHANGED 0x02
#define MD_FS_KEEP 0x04   // kept when a read sets the scope's states again
#define MD_FS_ERROR 0x08  // carries an error mark
#define MD_FS_COLOURS_SAVED 0x10
#define MD_FS_EMPHASIS 0x40
// Error emphasis states.
#define MD_FS_SECOND_SAVED 0x20
#define MD_FS_ERROR_SHOWN 0x80
#define MD_FF_FIRST_CLEARS 0x10  // the first input clears the field
#define MD_FF_FIRST_CLEARS2 0x04
#define MD_FF_EMPHASIS_ATTRIBUTE 0x08
#define MD_FF_PLACEHOLDER 0x20  // the shown contents are a placeholder
#define MD_FF_PLACEHOLDER_SHOWN 0x40
#define MD_SEL_SELECTED 0x01
#define MD_SEL_DISABLED 0x02
#define MD_SEL_BUTTON_DISABLED 0x40
#define MD_SEL_SHOW 0x80

// Field scopes of a read request.
#define MD_SCOPE_ONE 0x01
#define MD_SCOPE_NEXT 0x02
#define MD_SCOPE_ALL 0x04
#define MD_SCOPE_LIST 0x08
#define MD_SCOPE_REREAD 0x10
#define MD_SCOPE_NONE 0x20
#define MD_SCOPE_BY_NUMBER 0x41

// The state records of the window's form, made (all clear, selection marks
// from the form's selection table) when there are none or the form has
// another number of fields; null when there is no memory. Freed with the
// window's form tables.
MdFieldState* MdfFieldStatesOf(PCT* window);
MdFieldState* MdfFieldState(PCT* window, WORD element);
void MdfFreeFieldStates(PCT* window);
// Whether a field takes input in the current request.
bool MdfTakesInput(const PCT* window, WORD element);

// The item control letters of a field in the request's record (record
// layout kinds 3, 5 and 6); 0 without them.
char MdfInputLetter(const PCT* window, WORD element);
char MdfProtectionLetter(const PCT* window, WORD element);
char MdfCaretLetter(const PCT* window, WORD element);
// Whether the record carries item control letters for the field.
bool MdfHasControlLetters(const PCT* window, WORD element);

// The field-state step of a read: one field's input state from its kind and
// control letters, and the same over the fields of the request's scope.
void MdfMarkInputField(PCT* window, WORD element);
void MdfMarkReadFields(PCT* window);
// 0 when the field's input letter is 'D' or 'X' (records with letters,
// fields of kinds other than 4), else 1.
int MdfShowsRecordData(const PCT* window, WORD element);

// The display side of a read (read_emphasis.cpp): the scope's fields'
// cells marked as field cells, the input emphasis with the fields' own
// colours saved, the selection fields set from the record.
LONG MdfShowReadData(PCT* window, int dataFlag);
LONG MdfApplyReadEmphasis(PCT* window);
LONG MdfEmphasiseField(PCT* window, WORD element);
void MdfSaveFieldColours(MdFieldState* state, const MdCellPair* colours, const MdCellPair* attributes);
void MdfApplyInputEmphasis(PCT* window, WORD element);
LONG MdfSetSelectionFromRecord(PCT* window, WORD element);
WORD MdfChosenGroupField(PCT* window, WORD element);
// Selection marking of a field: the mark of its state record, and its
// display (selection_marks.cpp): 0, or -1.
LONG MdfSelectField(PCT* window, WORD element);
LONG MdfDeselectField(PCT* window, WORD element);

// ---------------------------------------------------------------------------
// Selection groups of the form (the form's selection table) as the
// navigation sees them.

// The selection group of a field, or null.
const MdSelectionEntry* MdfSelectionOf(const PCT* window, WORD element);
// The group's number (1-based in the selection table), 0 for null.
WORD MdfSelectionNumber(const PCT* window, const MdSelectionEntry* group);
const MdSelectionEntry* MdfSelectionByNumber(const PCT* window, WORD number);
// The group's control kind: 1 radio style, 2 check-box style, 3 push style.
int MdfSelectionKind(const MdSelectionEntry* group);
const MdSelectionMember* MdfSelectionMembers(const MdSelectionEntry* group);

// ---------------------------------------------------------------------------
// Item navigation (navigation.cpp).

// Navigation kinds.
#define MD_NAV_FIRST 1
#define MD_NAV_FIRST_MAPPED 2
#define MD_NAV_NEXT 3
#define MD_NAV_PREVIOUS 4
#define MD_NAV_NEXT_LINE 5
#define MD_NAV_LEFT 6
#define MD_NAV_RIGHT 7
#define MD_NAV_UP 8
#define MD_NAV_DOWN 9
#define MD_NAV_NEXT_NO_WRAP 16
#define MD_NAV_LINE_RIGHTMOST 17
#define MD_NAV_LINE_LEFTMOST 18
#define MD_NAV_COLUMN_LOWEST 19
#define MD_NAV_COLUMN_TOPMOST 20
// Step flags.
#define MD_STEP_FORWARD 0x01
#define MD_STEP_LIST_WRAP 0x10
#define MD_STEP_NO_WRAP 0x20

// Each answers a field's element, or -1 / -2 as its kind says.
long MdfNavigate(PCT* window, int kind, long element);
long MdfFirstInputField(PCT* window, long element, int firstOnly);
long MdfNavigateNext(PCT* window, long element);
long MdfNavigatePrevious(PCT* window, long element);
long MdfNextFieldNoWrap(PCT* window, long element);
long MdfStepSkipSelection(PCT* window, long element, int flags);
long MdfNextLineField(PCT* window, long element);
long MdfStepField(PCT* window, long element, int flags);
long MdfStepInItemOrder(PCT* window, long element, int flags);
long MdfItemInputField(PCT* window, long element, WORD currentGroup);
long MdfGroupTarget(PCT* window, long element);
long MdfCurrentGroupTarget(PCT* window, long element);
// 0, or -1 when the target lies in another block window that has no width
// or no height (from -1: the current block).
int MdfCheckBlockTarget(PCT* window, long from, long to);
long MdfCursorMarkField(PCT* window);
long MdfFieldAtCursor(PCT* window);
long MdfSelectedByLetter(PCT* window, long element);

// The block window that holds a field's first cell (the block whose area
// of the form holds it), or null without blocks.
PCT* MdfBlockOfField(PCT* window, long element);

// ---------------------------------------------------------------------------
// Directional search on the screen (field_search.cpp). Lines and columns
// are 1-based form cells.

// Directions of MdfScanLineNearest.
#define MD_SCAN_UP 4
#define MD_SCAN_DOWN 8

// Whether a field is a candidate of the searches (its kind, input state,
// control letters and the navigation options).
bool MdfIsNavCandidate(const PCT* window, WORD element);
long MdfScanLineLeft(PCT* window, WORD line, WORD from, WORD to, WORD* count);
long MdfScanLineRight(PCT* window, WORD line, WORD from, WORD to, WORD* count);
long MdfScanLineNearest(PCT* window, WORD line, WORD column, WORD left, WORD right, int direction);
long MdfScanLinesUp(PCT* window, WORD column, WORD left, WORD right, WORD from, WORD to);
long MdfScanLinesDown(PCT* window, WORD column, WORD left, WORD right, WORD from, WORD to);
long MdfFieldLeft(PCT* window, long element);
long MdfFieldRight(PCT* window, long element);
long MdfFieldUp(PCT* window, long element);
long MdfFieldDown(PCT* window, long element);
long MdfFieldOnLine(PCT* window, int type);
long MdfFieldInColumn(PCT* window, int type);
long MdfGroupPrevious(PCT* window, long element);
long MdfGroupNext(PCT* window, long element);
long MdfGroupAbove(PCT* window, long element);
long MdfGroupBelow(PCT* window, long element);
// Cell rectangles (column, row, width, height): 0 when they overlap.
int MdfRectsOverlap(const MdCellRect& a, const MdCellRect& b);
// 0 when the field takes the cursor within columns from .. from + width - 1,
// 1 when only a cut character of it lies there.
int MdfFieldInRange(PCT* window, WORD element, WORD from, WORD width);
// The span query of a cell of the field as the window holds it (the cell
// made from its character and state pair).
WORD MdfCellGeometry(const PCT* window, WORD element, WORD cell, int query);

// ---------------------------------------------------------------------------
// Next-field search in item order (item_search.cpp).

#define MD_SEARCH_GROUP 0x4000
// Results: an item number, a group number with MD_SEARCH_GROUP, -1 none,
// -2 an unknown type.
long MdfSearchField(PCT* window, WORD item, WORD page, int type);
// The read's next field: its element, -1 none, -2 none on this page.
long MdfNextReadField(PCT* window);
// 1 an item (out: its element, count 1), 0 a group (out: its members'
// elements), -1 unknown; out holds room elements.
int MdfFindItemByName(PCT* window, const char* name, WORD* out, WORD room, WORD* count);
// The element of the first field numbered item, or -1 (number 0 never).
long MdfElementOfItem(const PCT* window, WORD item);
