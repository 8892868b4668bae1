// Zoned numbers, the record-code dispatch of field text, and the operations
// on a field's row of display cells while the user types into it: measuring
// characters and blank runs, overwrite and insert (left to right and right
// to left), deleting, shifting, blank fills, character-size modes and the
// re-edit of a right-aligned numeric field. Nothing here draws.
#pragma once

#include "display_records.h"
#include "form_cache.h"
#include "session_calls.h"

// ---------------------------------------------------------------------------
// Zoned numbers. A zoned number carries its sign in the zone of its last
// character (an overpunch). Style and convention 1: "{" "A"-"I" positive,
// "}" "J"-"R" negative; 0: "@"-"I" positive, "P"-"Y" negative.

// Replaces an overpunched last character by its digit, in place: 1
// positive, -1 negative, 0 when the character is no overpunch letter (a
// plain digit is unsigned).
int MdfNormaliseZonedSign(char* last, int convention);
// MdfZonedToInt (session_calls.h): the value of count zoned characters.
// Writes value into width characters: digits from the right, "0" to their
// left; with isSigned the last one carries the sign of the style. Digits
// beyond the width are not written.
void MdfIntToZoned(LONG value, char* buffer, int width, int style, int isSigned);

// ---------------------------------------------------------------------------
// Field text between the record code and the display code.

// Directions of the conversions: record code to display code, and back.
#define MD_TO_DISPLAY '\n'
#define MD_TO_RECORD ' '

// The fields that MdfConvertFieldData converts.
#define MD_CONVERT_ALL_FIELDS 1
#define MD_CONVERT_LISTED_FIELDS 2
#define MD_CONVERT_CURRENT_FIELD 3
#define MD_CONVERT_CONSTANTS 4
#define MD_CONVERT_SPECIAL_RECORD 5

// A list of items: its elements are indexes of the window's item table;
// current names one of them.
struct MdItemList {
  WORD count;
  WORD current;
  const WORD* elements;
};

// One conversion through an open conversion: length bytes of source into
// length bytes of target (which may be the source); the rest of the
// target after the converted text is blank in the target's code. 0, or -1
// when the conversion failed or there is no conversion.
LONG MdfConvertOne(const MdConversionHandle* conversion, const BYTE* source, BYTE* target, char direction,
                   WORD length);
// Converts the texts of a window's fields, each at its own offset of the
// source and target areas and with its own length, in the direction given;
// 0, or -1 when any conversion failed (the others are still done).
LONG MdfConvertFieldData(PCT* window, const BYTE* sourceBase, BYTE* targetBase, int selection, char direction,
                         const MdItemList* items);

// The code that a session's record text is converted from into the
// display's Shift-JIS: EUC for record code kinds 1, 3 and 4, VUD for 5; -1
// when the record code is shown as it stands (Shift-JIS and Unicode
// sessions).
int MdfRecordTextSource(const WCT* session);
// The record text of an item (its length is the item's) into count cells,
// by the session's record code; flags is the cells' character-size mode
// (high four bits). For Unicode sessions kind is the text's form (1
// single-byte, 2 UCS-2, other UTF-8). The cells used, or 0.
int MdfRecordToCells(PCT* window, const MdIttElement* item, const BYTE* text, MdDisplayCell* cells, WORD count,
                     BYTE flags, int kind);
// Cells back into the record code, never more than capacity bytes, by the
// conversion kind: 1 single-byte and numeric text, 2 double-byte or
// single-byte text, 4 variable-length text (EUC through the copy
// converter). The bytes written (text that does not fit is cut),
// or -1 when a converter reports that or a failed conversion.
int MdfCellsToRecord(PCT* window, const MdIttElement* item, MdDisplayCell* cells, WORD cellCount, BYTE* text,
                     WORD capacity, int kind);

// ---------------------------------------------------------------------------
// Display cells of the field logic.

// Attribute bits of a cell.
#define MD_ATTR_FILLER 0x10   // the cell holds no entered character
#define MD_ATTR_DB_MARK 0x80  // a double-byte character (record code types 4 and 5)
// Flag bits that every operation keeps (marks of other routines).
#define MD_CELL_MARKS 0x88
#define MD_CELL_SIZE_BITS 0x30

// Settings of the current field (PCT numericSettings).
#define MD_FIELD_RIGHT_TO_LEFT 0x0001
#define MD_FIELD_REEDIT 0x0002         // re-edit the number after each keystroke
#define MD_FIELD_SIGN 0x0004           // the sign character may be typed, once
#define MD_FIELD_LEADING_ZERO 0x0008   // a zero before a leading decimal point
#define MD_FIELD_MINUS 0x0010          // a minus sign may be typed
#define MD_FIELD_MINUS_TRAILING 0x0020 // the minus stands after the number
#define MD_FIELD_SEPARATORS 0x0040     // thousands separators are inserted
#define MD_FIELD_FILL 0x0080           // the fill character counts as a digit
// The request option of the fill-character mode.
#define MD_REQUEST_FILL_MODE 0x00010000

// Query bits of MdfCellSpan.
#define MD_SPAN_CELLS 1   // cells of the character that starts here
#define MD_SPAN_BACK 2    // cells back to its start, this one included
#define MD_SPAN_AFTER 4   // cells of the character after this one

// Blank classes of the blank-run counts.
#define MD_BLANK_EMPTY 1       // empty cells only
#define MD_BLANK_ENTERED 2     // blank characters that are not filler
#define MD_BLANK_ANY 3         // empty cells and blank characters
#define MD_BLANK_DOUBLE 4      // double-byte blanks that are not filler
// Blank mode of MdfCountBlankCells and MdfSqueezeBlanks: every blank
// character; any other mode counts only filler blanks.
#define MD_BLANKS_EVERY 3

// A request to put characters into a field (filled on the caller's stack).
struct CharOpRequest {
  PCT* block;  // the I/O window, whose current-field data the operations read
  MdDisplayCell* cells;
  WORD fieldCells;
  WORD position;  // the cursor's cell
  const WORD* characters;  // one code per byte of a character
  WORD count;              // characters to put
  BYTE widthClass;         // 1 single-byte, 2 double-byte characters
  BYTE sizeMode;           // character-size mode 0 to 3
};

// Result flags.
#define MD_CHAROP_FIRST_FILLED 0x01  // the first cell turned from blank to a character
#define MD_CHAROP_FIELD_FULL 0x02    // the characters ended at the field's last cell
struct CharOpResult {
  WORD placed;
  WORD written;
  BYTE flags;
};

// 1 for an empty cell, a blank filler, a blank character.
bool MdfCellIsEmpty(const MdDisplayCell* cell);
// Makes a cell a blank filler.
void MdfMakeFiller(MdDisplayCell* cell);
// Whether the session keeps entered blanks (a typed space is data), and
// whether the window information asks for the double-byte blank handling
// of insert mode.
bool MdfKeepsEnteredBlanks(const WCT* session);
bool MdfDoubleBlankHandling(const WCT* session);

WORD MdfCellSpan(const MdDisplayCell* cell, int query);
WORD MdfCountLeadingBlanks(const WCT* session, const MdDisplayCell* cells, WORD count, int blankClass);
WORD MdfCountTrailingBlanks(const WCT* session, const MdDisplayCell* cells, WORD count, int blankClass);

// Each answers the characters placed (also in the result).
WORD MdfPutChars(const CharOpRequest* request, CharOpResult* result);
WORD MdfInsertChars(WCT* session, CharOpRequest* request, CharOpResult* result);
WORD MdfInsertCharsKeep(WCT* session, CharOpRequest* request, CharOpResult* result);
WORD MdfOverwriteRtl(WCT* session, CharOpRequest* request, CharOpResult* result);
WORD MdfInsertCharsRtl(WCT* session, CharOpRequest* request, CharOpResult* result);
WORD MdfInsertCharsRtlKeep(WCT* session, CharOpRequest* request, CharOpResult* result);
WORD MdfInsertDbRtl(WCT* session, CharOpRequest* request, CharOpResult* result);

// 0, or -1 when the position holds no character that can be deleted.
int MdfDeleteChar(MdDisplayCell* cells, WORD fieldCells, WORD position);
int MdfDeleteCharRtl(PCT* block, MdDisplayCell* cells, WORD fieldCells, WORD position);

// Moves count cells and blank-fills the cells vacated. With the source
// after the destination both name the first cells of their ranges, else
// both name the last cells.
void MdfShiftCells(MdDisplayCell* source, MdDisplayCell* destination, WORD count);
// Remove the leading (left) or trailing (right) blank run of the class by
// moving the content to the start or the end; the cells moved over.
WORD MdfJustifyLeft(const WCT* session, MdDisplayCell* cells, WORD count, int blankClass);
WORD MdfJustifyRight(const WCT* session, MdDisplayCell* cells, WORD count, int blankClass);
// The names of the field output.
inline WORD MdfLeftJustify(const WCT* session, MdDisplayCell* cells, WORD count, int fillMode) {
  return MdfJustifyLeft(session, cells, count, fillMode);
}
inline WORD MdfRightJustify(const WCT* session, MdDisplayCell* cells, WORD count, int fillMode) {
  return MdfJustifyRight(session, cells, count, fillMode);
}

// Fill with one single-byte code (0: blank fillers).
void MdfFillCells(MdDisplayCell* cells, WORD count, WORD code);
void MdfBlankEmptyCells(MdDisplayCell* cells, WORD count);
void MdfFillDbBlanks(const WCT* session, MdDisplayCell* cells, WORD count);
void MdfPairBlanks(const WCT* session, MdDisplayCell* cells, WORD count, int fillerOnly);
void MdfFillKindBlanks(const WCT* session, MdDisplayCell* cells, WORD count, int sizeMode, int doubleByte);
// 0, or -1 when a field of size mode 0 holds single-byte characters that
// are not blank (its blanks are then left as they are).
int MdfSetKindOfBlanks(const WCT* session, MdDisplayCell* cells, WORD count, int sizeMode, int doubleByte,
                       int fillerOnly);
// Size-mode cells into one cell per character byte, in place: the
// characters, or -1 when the row is not a clean row of the mode.
int MdfCompressKind(MdDisplayCell* cells, WORD count, int sizeMode, int keepDoubleByte, int keepEnteredBlanks);
// The reverse: the characters at the start of source become the cells of
// the mode in target (count cells; target may be source). The cells used.
int MdfExpandKind(const MdDisplayCell* source, MdDisplayCell* target, WORD count, int sizeMode, int keepDoubleByte);
WORD MdfCountBlankCells(const WCT* session, const MdDisplayCell* cells, WORD count, int blankMode);
WORD MdfSqueezeBlanks(const WCT* session, MdDisplayCell* cells, WORD count, int blankMode);
void MdfMarkDbCells(PCT* block, MdDisplayCell* cells, WORD count);
// Re-edits the current field's number (right-aligned, the block's cell
// count): 0 done, 1 the content is no valid number (the cells are kept),
// -1 no memory or no room.
int MdfNumericReedit(PCT* block, MdDisplayCell* cells, int leadingZero, int keepCursor);
