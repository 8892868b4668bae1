// The form tables of an I/O window: its own copy of the shown form's item
// table with the second item table ("DOLDITT2"), its button and image-item
// tables, the character and attribute buffers, the cell map, the work
// cells, the record and hyperlink copies, the block windows of the form's
// scrollable areas, and the field output, the data write and the display
// update that work on them.
#pragma once

#include "form_cache.h"

// ---------------------------------------------------------------------------
// Kinds of the field output. The item table gives input fields 1 to 3,
// picture items 4 and constants 5; the field output shows constants as
// output-only fields (kind 4, their text the form's) and picture items as
// image items (kind 5).
#define MD_OUT_FIXED 4
#define MD_OUT_IMAGE 5
// it_fkind bits beside the kind.
#define MD_IT_HAS_BUTTON 0x10
#define MD_IT_HAS_CONTROLS 0x40
// it_stflg.
#define MD_IT_OUTPUT 0x80
#define MD_IT_REDRAW 0x40
#define MD_IT_BLINK 0x10
#define MD_IT_BLINK2 0x20
#define MD_IT_HYPERLINK 0x08
#define MD_IT_CHAR_TABLE 0x01
// DOLDITT2 flags.
#define MD_IT2_INITIAL 0x04
#define MD_IT2_REDRAW 0x10
#define MD_IT2_HIGHLIGHT 0x20
#define MD_IT2_MARK 0x40

// at_stflg and at_outflg of the attribute buffer.
#define MD_AT_REVERSE 0x80
#define MD_AT_HIGHLIGHT 0x08
#define MD_AT_HIDDEN 0x01
#define MD_AT_UNDERLINE 0x02
#define MD_AT_FILLED 0x10

// Cell map flags.
#define MD_MAP_TOP 0x01
#define MD_MAP_BOTTOM 0x02
#define MD_MAP_LEFT 0x04
#define MD_MAP_RIGHT 0x08
#define MD_MAP_FRAME 0x10
#define MD_MAP_UNDERLINE 0x20
#define MD_MAP_OUTPUT 0x40
#define MD_MAP_BOX 0x80

// A field's display record (the form's term 12), decoded; zero for a form
// without them.
struct MdFieldAttributes {
  BYTE type;  // low four bits 1 numeric, 2 character, 3 mixed, 4 length-prefixed; 0x10/0x20 code kind
  BYTE flags;  // 0x20 mark words apply, 0x01 null character given, 0x02 a rectangle, 0x04 double-byte nulls
  WORD display;  // 0x0100 reverse, 0x0200 blink, bits 10..11 = 3 hidden
  BYTE foreground, background;  // colour codes; the background counts with its bit 7
  WORD marks, marks2;
  BYTE nullCharacter;
  BYTE justify;  // 0x01 right, 0x02 left
  BYTE page;
  BYTE lineWidth;  // cells per line of a multi-line field, 0 one line
  BYTE firstColumn;
  char name[6];  // the item group name (blank-padded); items sharing it make a group
  // The numeric edit (the form's numeric edit record; zero without one).
  WORD editFlags;  // MD_EDIT_*
  BYTE editCharacter;
  BYTE decimals;
  BYTE grouping;  // low three bits the digits per group of MD_EDIT_INSERT, 0x08 one separator only
  BYTE numberForm;  // MD_NUMBER_DISPLAYED: the data is a number as displayed text
};
#define MD_NUMBER_DISPLAYED 0x80
#define MD_FA_MARKS 0x20
#define MD_FA_NULL 0x01
#define MD_FA_RECTANGLE 0x02
#define MD_FA_DOUBLE_NULL 0x04
#define MD_FA_FRAME 0x08

#define MD_NO_RECORD 0xFFFFFFFFu

// The window's DOLDITT2 element of an item.
struct MdItt2Element {
  BYTE flags;  // MD_IT2_*
  BYTE foreground, background;  // the input side's own highlight colours
  BYTE outputKind;  // 1 to 3, MD_OUT_FIXED, MD_OUT_IMAGE
  WORD page;
  WORD row, column;  // first cell, 1-based
  WORD lines, cellsPerLine;  // the field's shape on the screen
  WORD cells;  // the field's cells in the character buffer (doubled where marks double them)
  DWORD attributeOffset;  // of the attribute part in the record, MD_NO_RECORD none
  DWORD dataOffset;  // of the data part (MD_NO_RECORD: the field reads no record)
  WORD dataLength;
  const BYTE* charTable;  // the caller's character table (option 0x0800)
  MdFieldAttributes attributes;
};

// The display settings of a window (saved at set-up, restored by "CL").
struct MdDisplaySettings {
  WORD columns, lines;
  WORD pageCount;
  BYTE addressing;  // 1 group-addressed, 2 by field number
  BYTE frameFlag;
  char decimalCharacter, groupingCharacter;
  BYTE defaultBackground;
  BYTE attributePartLength;  // 0, 3, 5 or 6
  BYTE reserved[36];
};
static_assert(sizeof(MdDisplaySettings) == 48);

// The window's buffers, each kept with its size: they grow only.
enum MdWindowBuffer {
  MD_WB_ITEMS,       // the item table copy
  MD_WB_ITEMS2,      // "DOLDITT2" and its elements
  MD_WB_BUTTONS,     // the button table copy
  MD_WB_IMAGES,      // one 32-byte entry per image item
  MD_WB_CHARACTERS,  // one 16-bit character per field cell
  MD_WB_COLOURS,     // at_frontcol, at_backcol
  MD_WB_STATES,      // at_stflg, at_outflg
  MD_WB_BLOCKS,      // at_blockcol, at_blockpat
  MD_WB_MAP_FLAGS,   // per screen cell: flags and a zero byte
  MD_WB_MAP_INDEX,   // the cell's index within its field
  MD_WB_MAP_ITEM,    // the field's item (element + 1, 0 none)
  MD_WB_WORK,        // the field output's work cells
  MD_WB_WORK2,       // a second work area
  MD_WB_RECORD,      // the record with its attribute parts converted (VUD sessions)
  MD_WB_LINKS,       // field data of hyperlink fields
  MD_WB_TOUCH,       // one entry per touch item (touch panel in use)
  // The screen view the window layer draws from (screen_view.cpp): the
  // planes and the cell map, one entry per screen cell; its field entries
  // and drawing records, one per element; the button controls.
  MD_WB_SCREEN_CHARACTERS,
  MD_WB_SCREEN_COLOURS,
  MD_WB_SCREEN_ATTRIBUTES,
  MD_WB_SCREEN_SHADING,
  MD_WB_SCREEN_MAP,
  MD_WB_SCREEN_ENTRIES,
  MD_WB_SCREEN_DRAWING,
  MD_WB_CONTROLS,
  MD_WB_COUNT
};
struct MdBuffer {
  void* data;
  size_t size;
};

// An image-item table entry (32 bytes).
struct MdImageEntry {
  BYTE flags;  // 0x01 an OLE object exists, 0x02 an activation verb is given, 0x04 '#' was given
  BYTE verb;
  BYTE reserved[6];
  void* handles[3];
};

// The session half's form tables of an I/O window, held in its PCT's
// fieldTable.
struct MdWindowForm {
  char tag[4];  // "WFRM"
  MdBuffer buffers[MD_WB_COUNT];
  MdDisplaySettings settings;
  MdDisplaySettings* saved;  // made on the first set-up
  WORD elements;    // of the item table copy
  WORD cells;       // of the character and attribute buffers
  WORD mapCells;    // columns x lines
  WORD workCells;   // of each work block
  WORD imageItems;
  WORD blinking;    // fields that blink
  BYTE firstOutput;  // set on a fresh output until it is finished
  BYTE metafile;     // 1 while the window draws into a metafile
  BYTE menuShown;
  BYTE pendingEvent;
  WORD clickedField;
  WORD extent[4];   // the display extent words of the last write
  MdLineTable* formLines;  // the form's own tables (none yet)
  MdBoxTable* formBoxes;
  MdConversionHandle* converter;  // the write's record-code converter while it runs
  BYTE writeKind;  // 0 plain, 1 "CL", 2 "MD", 3 "NT"
  BYTE freshWrite;  // the write set the form up or cleared it
  DWORD options;  // the write's option bits
  // The window layer's control table of the form's button items (its
  // entries in MD_WB_CONTROLS), at the PCT's controlTable.
  MdControlTable controls;
  // 1 while the input side re-edits a numeric field with decimals: the
  // decimal character then counts as a digit (off for data writes).
  BYTE decimalEntry;
  // The copy of the caller's key table of "#ADA" (36 bytes, then 8 per key:
  // its name, its code and 0x88), kept until the next one.
  BYTE* keyTable;
  size_t keyTableSize;
};

// The window's parts, by element.
MdWindowForm* MdfWindowFormOf(const PCT* window);
MdIttElement* MdfWindowItem(const PCT* window, WORD element);
MdItt2Element* MdfWindowItem2(const PCT* window, WORD element);
WORD* MdfWindowCharacters(const PCT* window);
MdCellPair* MdfWindowPairs(const PCT* window, MdWindowBuffer which);
MdDisplayCell* MdfWindowWork(const PCT* window);
// The index of a screen cell (1-based row and column) in the cell map, or
// -1 outside the form.
long MdfMapIndex(const PCT* window, long row, long column);

// ---------------------------------------------------------------------------
// Set-up, reset and release (window_form.cpp).
// 0; -1 no memory; -2 a release or window operation failed; -3 the form's
// background could not be loaded.
LONG MdfSetupWindowForm(PCT* window, MdRequestNode* node);
LONG MdfResetWindowForm(PCT* window);
LONG MdfReleaseWindowForm(PCT* window);
LONG MdfFreeBlockWindows(PCT* window);
void MdfClearCellMap(PCT* window);
void MdfBuildCellMap(PCT* window);
void MdfMarkBoxCells(PCT* window, const MdBoxTable* boxes);
LONG MdfFreeImageItems(PCT* window);
// The two-character name of a block window.
void MdfBlockName(int index, char* first, char* second);
// The URL in field data: the address just after the blank before it and
// the length from there, or null. state 5 searches EBCDIC text; wide
// UCS-2 little-endian text.
const BYTE* MdfFindUrl(const BYTE* data, DWORD length, DWORD* remaining, BYTE state, int wide);
// The URL of a hyperlink field as a heap string (the caller frees it with
// MdwHeapFree), or null.
char* MdfGetHyperlinkText(PCT* window, WORD element, DWORD* length);
// The attribute-part length of a form: 0, 3, 5 or 6 (header byte 28).
BYTE MdfAttributePartLength(const BYTE* header);
// The field display record of an element (zero without one).
MdFieldAttributes MdfFieldAttributesOf(const MEDT* form, WORD element);

// ---------------------------------------------------------------------------
// The screen view (screen_view.cpp): the window layer draws a window's
// fields from screen planes indexed by screen cell, while the field output
// keeps each field's cells one after the other. The view is laid out at
// set-up and each field's cells are copied into it before it is drawn.
// 0, or -1 (no memory), -2 (a buffer could not be given back).
LONG MdfSetupScreenView(PCT* window);
// Copies the cells of an element (of every element) into the planes; an
// element off the current page, or an image item, leaves its cells blank
// and its entry not visible.
void MdfProjectField(PCT* window, WORD element);
void MdfProjectScreen(PCT* window);
// The control table entry of an element's button, or null.
MdControlEntry* MdfControlOf(PCT* window, WORD element);
// The button controls: made for the table, shown, checked, hidden and
// destroyed. 0, or -1 when the window layer refuses.
LONG MdfCreateControls(PCT* window);
LONG MdfDestroyControls(PCT* window);
LONG MdfShowControl(PCT* window, WORD element, bool shown);
LONG MdfCheckControl(PCT* window, WORD element, bool checked);

// ---------------------------------------------------------------------------
// Field output (field_output.cpp).
LONG MdfOutputField(PCT* window, MpFeedbackArea* feedback, const BYTE* attributes, const BYTE* data, WORD element);
LONG MdfOutputAllFields(PCT* window, MpFeedbackArea* feedback, const BYTE* record);
LONG MdfOutputFieldList(PCT* window, MpFeedbackArea* feedback, const BYTE* record, const WORD* elements,
                        WORD count, const char* groupName);
LONG MdfOutputFixedFields(PCT* window, int scope, const WORD* elements, WORD count);
LONG MdfOutputFixedField(PCT* window, WORD element);
LONG MdfOutputFieldData(PCT* window, const BYTE* attributes, const BYTE* data, WORD element);
void MdfApplyAttributes(PCT* window, const BYTE* attributes, WORD element, bool fresh);
void MdfApplyBlockColour(PCT* window, const BYTE* attributes, WORD element);
void MdfApplyFormAttributes(PCT* window, WORD element);
LONG MdfShowFieldControls(PCT* window, WORD element);
void MdfApplyCharAttrs(PCT* window, WORD element, const void* const* tables);
void MdfHighlightChar(const WORD* characters, MdCellPair* colours, MdCellPair* states, WORD count, char character,
                      char letter, char defaultLetter);
void MdfMarkFieldCells(PCT* window, WORD element, WORD count, BYTE flag, bool set);
void MdfSetBlink(PCT* window, WORD element, BYTE bit);
void MdfClearBlink(PCT* window, WORD element, BYTE bit);
BYTE MdfMapColourCode(BYTE code, char defaultLetter);
BYTE MdfMapColourLetter(char letter, char second);
// The blink, reverse and underline of a display mode letter; false for the
// letters that take the form's settings.
struct MdDisplayMode {
  bool blink, reverse, underline;
};
bool MdfDisplayModeOf(char letter, MdDisplayMode* mode);
// The visible cells of an item (doubled where its marks double them).
WORD MdfVisibleCells(const PCT* window, WORD element);
// Record text into display cells by the session's conversion state; the
// cells used, or -1 when the text does not fit or cannot be converted.
int MdfCellsFromRecord(PCT* window, const BYTE* text, WORD length, MdDisplayCell* cells, WORD count, BYTE mode);
// Cell helpers.
void MdfBlankCells(MdDisplayCell* cells, WORD count);
void MdfWidenCells(MdDisplayCell* cells, WORD count, BYTE marks);
void MdfMarkWidth(MdDisplayCell* cells, WORD count, BYTE marks);
WORD MdfWrapDoubleByte(MdDisplayCell* cells, WORD used, WORD count, WORD lineWidth, WORD firstColumn);
// The data as the field shows it when all of it is the field's null
// character: the session's fill into fill (length bytes); the data itself
// otherwise.
const BYTE* MdfDefaultWhenNull(PCT* window, WORD element, const BYTE* data, WORD length, BYTE* fill);

// The cells of an element into the window's buffers (its characters and
// state pairs; colours and blocks kept).
void MdfCopyFieldCells(PCT* window, WORD element, MdDisplayCell* cells);

// ---------------------------------------------------------------------------
// Numeric editing (numeric_editing.cpp). Edit flags of a numeric field:
#define MD_EDIT_INSERT 0x0001         // the edit character every (grouping & 7) digits (EXTEDIT!!!)
#define MD_EDIT_DATE 0x0004           // 10 cells: year, month, day between edit characters
#define MD_EDIT_DB 0x0008             // DB for negative values
#define MD_EDIT_Z_PATTERN 0x0010      // zero shown blank; Z in the edit pattern
#define MD_EDIT_TRAILING_SIGN 0x0020
#define MD_EDIT_CR 0x0040             // CR for negative values
#define MD_EDIT_CHECK_PROTECT 0x0080  // leading blanks and zeros become "*"
#define MD_EDIT_BLANK_ZERO 0x0100
#define MD_EDIT_FIRST_SIGN 0x0200     // the sign in the first cell
#define MD_EDIT_PAIRS 0x0400          // the edit character every two digits
#define MD_EDIT_PLUS 0x0800           // "+" for positive values
#define MD_EDIT_SIGNED 0x1000
#define MD_EDIT_FLOATING 0x2000       // the edit character floats left of the number
#define MD_EDIT_GROUPING 0x4000       // the grouping character every three integer digits
#define MD_EDIT_ZERO_SUPPRESS 0x8000
// The data of a numeric field edited into its cells: 0, or -1 when the data
// is no valid number (shown unedited; no return code is set).
LONG MdfOutputNumeric(PCT* window, const BYTE* attributes, const BYTE* data, WORD element);
// The sign of an overpunched last cell, its digit put back: 1 positive, -1
// negative, 0 none (convention: the session's record-form flag).
int MdfReadOverpunch(MdDisplayCell* cells, WORD count, int convention);
// -1 invalid, 0 a nonzero number, 1 only null characters (or blanks that
// came with the data), 2 blanks only, 3 zeros only; test cells from the
// right are looked at.
int MdfClassifyDigits(const PCT* window, const MdDisplayCell* cells, WORD count, WORD test, BYTE nullCharacter);
// A number given as displayed text ("-1,234.5"): its digits, with the
// fraction padded to decimals, right-justified into the cells; 1
// positive, -1 negative, 0 invalid (the cells are left as they were). The
// window gives the decimal and grouping characters.
int MdfParseDisplayNumber(const PCT* window, MdDisplayCell* cells, WORD count, BYTE decimals);
// The edit pattern of "EDITPAT" (length characters and a NUL into text),
// and the field showing it in place of its value.
void MdfBuildEditPattern(char* text, const PCT* window, const MdFieldAttributes& attributes, WORD length);
LONG MdfShowEditPattern(PCT* window, const BYTE* attributes, const BYTE* data, WORD element);
// Edits count digit cells in place (the window gives the decimal and
// grouping characters; null: "." and ",").
void MdfEditNumber(WORD flags, const PCT* window, const MdFieldAttributes& attributes, WORD count,
                   MdDisplayCell* cells, int sign);

// ---------------------------------------------------------------------------
// Date and time fill (date_fill.cpp) of output-only fields whose type
// bits name a date or a time: the placeholders of their text.
#define MD_TYPE_DATE 0x0B
#define MD_TYPE_TIME 0x0C
// The date record (32 bytes): each value with its digits.
struct MdDateRecord {
  WORD year;
  BYTE unused0[2];
  char yearDigits[4];
  BYTE eraYear;
  BYTE unused1;
  char eraDigits[2];
  BYTE month;
  BYTE unused2;
  char monthDigits[2];
  BYTE day;
  BYTE unused3;
  char dayDigits[2];
  BYTE hour;
  BYTE unused4;
  char hourDigits[2];
  BYTE minute;
  BYTE unused5;
  char minuteDigits[2];
  BYTE second;
  BYTE unused6;
  char secondDigits[2];
};
static_assert(sizeof(MdDateRecord) == 32);
// 0, or -1 when the local time cannot be read (the placeholders stay).
LONG MdfFillDateTime(MdDisplayCell* cells, WORD count, BYTE fieldType, WORD editFlags, const MdWindowInfo* info);
// The year of the Japanese era (8 bits).
BYTE MdfEraYear(const MdDateRecord& date);
void MdfFormatDateTime(MdDateRecord* date);
void MdfSuppressDateZeros(MdDateRecord* date);
void MdfFillDatePattern(MdDisplayCell* cells, WORD count, const MdDateRecord& date, bool suppressYy);
void MdfFillTimePattern(MdDisplayCell* cells, WORD count, const MdDateRecord& date);
// The digit of a unit (1, 10, 100, 1000) of a value.
char MdfDecimalDigit(int value, int unit);

// ---------------------------------------------------------------------------
// Control requests of the I/O window (io_controls.cpp). MdfIoControl gives
// MD_CONTROL_NOT_HANDLED for the controls whose handlers land later, else
// the handler's 0 or -1 (the return code is in the feedback area).
#define MD_CONTROL_NOT_HANDLED (-100)
LONG MdfIoControl(PCT* window, MdRequestNode* node);
LONG MdfPanelControl(PCT* window, MdRequestNode* node);
LONG MdfPageChange(PCT* window, MdRequestNode* node);
LONG MdfSetCursorPos(PCT* window, MdRequestNode* node);
LONG MdfGetCursorPos(PCT* window, MdRequestNode* node);
LONG MdfQueryView(PCT* window, MdRequestNode* node);
LONG MdfGetClickedField(PCT* window, MdRequestNode* node);
LONG MdfSetKeyTable(PCT* window, MdRequestNode* node);
LONG MdfScrollControl(PCT* window, MdRequestNode* node);
LONG MdfSetSelection(PCT* window, MdRequestNode* node);
LONG MdfReleaseSelection(PCT* window, MdRequestNode* node);
// The window's selection nodes given back (when its form tables go).
void MdfFreeSelections(PCT* window);

// Image items (image_items.cpp). scope 1: every image item of the record,
// else the one element. A failing item leaves its code and -1; the others
// are still shown.
LONG MdfOutputImageItems(PCT* window, MpFeedbackArea* feedback, const BYTE* record, int scope, WORD element);
LONG MdfOutputImageData(PCT* window, MpFeedbackArea* feedback, const BYTE* record, int scope, WORD element);
// part: the item's attribute part (null without attribute parts).
LONG MdfShowImageItem(MpFeedbackArea* feedback, PCT* window, const BYTE* part, const BYTE* data, WORD element);
// The pictures of the window's image-item entries given back.
void MdfReleaseImagePictures(PCT* window);

// ---------------------------------------------------------------------------
// The data write (io_write.cpp).
LONG MdfIoWrite(PCT* window, MdRequestNode* node);
// The metafile file name by METAOUT and METAFILE, in a heap block, or null
// (no metafile wanted, no memory, or a name that does not fit).
char* MdfMetafileName(WCT* session, const char* formName, const char* longName);
// The cell map's field of a cell: its element, or -1.
long MdfFieldAt(const PCT* window, long row, long column);

// ---------------------------------------------------------------------------
// The display update (display_update.cpp).
#define MD_UPD_RECORD_POSITION 0x0001
#define MD_UPD_HOME 0x0002
#define MD_UPD_NO_CURSOR 0x0004
#define MD_UPD_TO_FIELD 0x0008
#define MD_UPD_ONE 0x0010
#define MD_UPD_GROUP 0x0020
#define MD_UPD_ALL 0x0040
#define MD_UPD_NEW_FORM 0x0100
#define MD_UPD_REPAINT 0x0200
#define MD_UPD_CLEAR 0x0400
#define MD_UPD_SHOW 0x0800
// -1 failed; 1 shown and scrolled; 2 shown; 3 scrolled; 4 redrawn; 5
// prepared but not shown.
LONG MdfUpdateIoWindow(PCT* window, WORD flags, long element, const WORD* group, WORD groupCount);
LONG MdfRedrawFields(PCT* window, WORD flags, long element, const WORD* group, WORD groupCount);
LONG MdfRedrawField(PCT* window, WORD element);
LONG MdfShowIoWindow(PCT* window);
LONG MdfRefreshButtons(PCT* window, int create);
LONG MdfAttachFormMenu(PCT* window);
LONG MdfScrollToTarget(PCT* window, long element, WORD requests);
LONG MdfSyncScroll(PCT* block, int now, WORD oldColumn, WORD oldLine);
int MdfScrollLinked(const MdWindowInfo* info, const PCT* scrolled, const PCT* other, int direction);
// The least behaviours of the first half's services that the update uses.
int MdfFitWindow(PCT* window, WORD* width, WORD* height);
int MdfMakeVisible(PCT* block, WORD column, WORD line, WORD columns, WORD lines);
void MdfLoadSelectionColours(PCT* window);

// The screen view's first visible column and line (screen_view.cpp): the
// I/O window's view begins at its origin, so both are 1; the scroll bars'
// positions count from them.
void MdfSetFirstVisible(PCT* window);
