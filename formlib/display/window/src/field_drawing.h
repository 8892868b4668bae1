// The drawing of an I/O window's fields from its screen planes: field
// entries (the session half's item table elements) drawn in runs of one
// style and colour, repaints of cell rectangles, cell fills and the 3-D
// field borders.
#pragma once

#include "form_cache.h"
#include "window_layer.h"

// The field entry's flags byte (it_stflg) as the drawing reads it.
#define MD_ENTRY_CHANGED 0x04
#define MD_ENTRY_BLINKS 0x30   // either bit: the field blinks
#define MD_ENTRY_UNDRAWN 0x40  // not yet drawn by the running repaint
#define MD_ENTRY_VISIBLE 0x80
#define MD_ENTRY_LIST 0x05  // both bits: a list entry
// Its kind byte (it_fkind).
#define MD_ENTRY_KIND_MASK 0x0F
#define MD_ENTRY_BUTTON_ITEM 0x40  // a selection shown with its symbol
#define MD_ITT_GROUP_FIRST 0x20    // the first field of a selection group

// The screen planes of a window (see display_records.h), the columns of a
// screen line and its lines.
struct MdScreenPlanes {
  WORD* characters;
  BYTE* colours;
  BYTE* attributes;
  const BYTE* shading;
  int columns;
  int lines;
};
// The planes of a window with the character plane given (null: the
// window's); a block window without planes of its own uses its I/O
// window's.
MdScreenPlanes MdwPlanesOf(const PCT* window, void* characters);

// A field entry as the drawing reads it: the item table's element, the
// window layer's drawing record of the same entry (may be null) and the
// entry's index.
struct MdFieldRef {
  MdIttElement* entry;
  const MdFieldDrawing* drawing;
  WORD index;
};
// The entry of an index, or a ref with a null entry when there is none.
MdFieldRef MdwFieldRefOf(const PCT* window, WORD index);

// One entry of the character style table: the style flags (bit 0
// single-byte, bit 1 double-byte, 0x10 double width, 0x20 double height,
// 0x40 half width, bit 2 special characters) and the cells a character
// takes.
struct MdCharacterStyle {
  BYTE flags;
  BYTE cells;
};
MdCharacterStyle MdwCharacterStyle(BYTE firstAttribute, BYTE secondAttribute);

// The field's lines and their cells.
int MdwFieldLines(const MdFieldRef& field);
int MdwCellsPerLine(const MdFieldRef& field);

// Draws one field entry (the planes' changed marks of a changed entry are
// cleared); -1 without a device context.
LONG MdwDrawField(WCT* session, PCT* window, const MdFieldRef& field, const MdScreenPlanes& planes);
// Draws lines of a field from its line lineOffset; a run that begins
// before the cell columnOffset of its line is left as it is.
LONG MdwDrawFieldLines(WCT* session, PCT* window, const MdFieldRef& field, const MdScreenPlanes& planes, int lineOffset,
                       int columnOffset, int cellsPerLine, int lineCount);
// The text and background colours of a run whose first cell has these
// colour and attribute pairs.
void MdwSetRunColours(const COLORREF* table, MdDrawContext* context, const BYTE colours[2], const BYTE attributes[2],
                      const PCT* window, const MdFieldRef& field);
// The background of a run at (x, y), the top of its characters.
void MdwDrawRunBackground(PCT* window, int x, int y, int cells, int lines, const MdCellMetrics& metrics,
                          const BYTE colours[2], const BYTE attributes[2], int firstRun, const MdFieldRef& field);
// A character of a secret field replaced by the session's mask character
// (double-byte characters in the code's order of bytes); the style.
BYTE MdwMaskCharacter(const WCT* session, const MdFieldRef& field, WORD* character, const BYTE attributes[2],
                      BYTE style);
// 1 when the field's drawing starts one pixel right of its first cell edge.
int MdwFieldInset(const MdRuleSettings& settings, const MdLineTable* lines, const MdFieldRef& field);

// Draws the entry that covers a cell (index in the planes); the cells of
// a line that it covers.
LONG MdwDrawEntryAt(PCT* window, WCT* session, const MdFieldRef& field, int cell, int screenWidth);
LONG MdwDrawFieldEntry(PCT* window, const MdFieldRef& field);

// A range of cells (1-based form columns and lines, last cell included)
// filled with a colour index.
struct MdFillRequest {
  PCT* window;
  WORD firstColumn, firstLine, lastColumn, lastLine;
  BYTE colour;
  const MdFieldRef* field;  // may be null
};
LONG MdwFillCellRange(const MdFillRequest* request);
// Sets (on 1) or clears the not-yet-drawn mark of entries.
void MdwMarkEntries(MdIttElement* entries, WORD count, int on);

// 3-D field borders.
LONG MdwDrawAllBorders(PCT* window);
LONG MdwDrawFieldBorder(PCT* window, const MdFieldRef& field);
LONG MdwRedrawCursorBorders(PCT* window);

// Button controls of the form's button items (the window's control table:
// the session half lists the items, the layer makes their windows).
#define MD_UPDATE_TEXT 0x02
#define MD_UPDATE_DISABLE 0x04
#define MD_UPDATE_ENABLE 0x08
#define MD_UPDATE_CHECK 0x10
#define MD_UPDATE_UNCHECK 0x20
#define MD_UPDATE_FOCUS 0x40
#define MD_UPDATE_PLACE_SHOW 0x80
#define MD_UPDATE_PLACE_HIDDEN 0x100
struct MdControlUpdate {
  PCT* window;
  MdControlEntry* entry;
  DWORD flags;  // MD_UPDATE_*, carried out in the order place, text, enable, check, focus
};
// 0, -1 when a window cannot be made (the controls made before stay in
// the table) or its text not set.
LONG MdwCreateButtons(PCT* window, MdControlTable* controls);
// 0, -1 when a DestroyWindow fails.
LONG MdwDestroyButtons(PCT* window, MdControlTable* controls);
LONG MdwUpdateControls(const MdControlUpdate* update);
// Every control moved to its item after a resize or scroll (a block
// window's own controls).
LONG MdwLayoutControls(PCT* window, MdControlTable* controls);
// MoveWindow of a control, moved up for items of double-height characters.
LONG MdwMoveControl(PCT* window, const MdControlEntry* entry, int x, int y, int width, int height, BOOL repaint);
// The hook on an item of an input or output request: nothing to do.
int MdwItemHook(PCT* window, WORD item);
