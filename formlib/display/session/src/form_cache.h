// The session's loaded forms: the MEDT of a form in memory, its display
// tables, the form cache and its lists, the reading of a form through the
// form-definition reader, and the display area that carries the engine's
// form terms (docs/display-forms.md).
#pragma once

#include <cstddef>

#include "q9tvsmda/q9tvsmda.h"
#include "session_helpers.h"

// ---------------------------------------------------------------------------
// The display area (table 2 of a form definition, carried unconverted, its
// integers big-endian as on file): a 16-byte head, a directory of the terms
// (offset from the area's start and length, 16 bits each), then the terms.
enum MdFormTerm {
  MD_TERM_ITEMS,        // item list: 16-byte entries, ended by 0xFFFF 0xFFFF
  MD_TERM_ORDER,        // item order list: 16-bit entries, bit 15 an input/output item
  MD_TERM_ATTRIBUTES,   // attribute records, 8 bytes each
  MD_TERM_CONSTANTS,    // constant records: a length byte and the text
  MD_TERM_KEYS,         // key table: a count byte and 6-byte entries
  MD_TERM_PARTITIONS,   // partition table: a 16-bit count and 8-byte entries
  MD_TERM_LINENUMBERS,  // line-number list: 16 bits per item list entry
  MD_TERM_HELP,         // help area: a 16-bit length and the text per entry
  MD_TERM_ATTRTABLE1,   // the form's first attribute table (bytes)
  MD_TERM_ATTRTABLE2,   // the second
  MD_TERM_INITIAL,      // initial values: a length byte and the text per entry
  MD_TERM_SEARCH,       // the search table of "#SPR"
  MD_TERM_GROUPS,       // group list: a 16-bit count, then records of a 16-bit item count and the items
  MD_TERM_GROUPS2,      // second group list: a 16-bit count and one 16-bit item per record
  MD_TERM_SELECTIONS,   // selection list: a 16-bit count, then groups (kind, extension, members)
  MD_TERM_LINES,        // line records: 10 bytes (types below 16), 12 (type 16, boxes), 16 (type 48)
  MD_TERM_SPECIAL,      // special-item list: a 16-bit count and 6-byte entries (type, position)
  MD_TERM_REGIONS,      // region list: 12-byte records ended by 0xFFFF
  MD_TERM_FIELDS,       // field display records: 24 bytes per item list entry
  MD_TERM_BLOCKS,       // block areas: 12 bytes each
  MD_TERM_NUMERIC,      // numeric edit records: 6 bytes per item list entry
  MD_TERM_EMPHASIS,     // emphasis settings: MD_EMPHASIS_TERM bytes
  MD_TERM_INPUTS,       // input attributes: MD_INPUT_RECORD bytes per item list entry
  MD_TERM_IMAGES,       // image definitions: 6 bytes per item list entry, then the default names
  MD_TERM_CURSOR,       // cursor area: the record offsets of the current area's four numbers
  MD_TERM_COUNT
};
// The first twelve terms stand in every form; the head's byte 13 gives the
// number of terms of a form that carries more (0: twelve).
#define MD_BASE_TERMS 12
#define MD_AREA_HEAD 20
#define MD_AREA_DIRECTORY (MD_AREA_HEAD + 4 * MD_BASE_TERMS)
#define MD_FIELD_RECORD 24
#define MD_BLOCK_RECORD 12
#define MD_NUMERIC_RECORD 6
// The emphasis settings: a layout byte (MD_EMPHASIS_EXTENDED), then the
// input emphasis, error emphasis and selection display bytes, each with
// the byte after it (low four bits a colour code, bit 4 reverse), then
// the three colour codes of the extended layout.
#define MD_EMPHASIS_TERM 10
#define MD_EMPHASIS_EXTENDED 0x20
// The input attributes of an item: the field kind byte (low nibble the
// input class 1 to 4, high nibble the character kind), the editing flags,
// the field options (MD_FIELD_*), the input-mode flags, the fill character
// and the decimal places.
#define MD_INPUT_RECORD 6
#define MD_IMAGE_RECORD 6
// The cursor table of a form: its position half is the head's position
// record (the caret's line and column), its area half the cursor area
// term, the record offsets of the first column, first line, last column
// and last line of the current area. Each number is MD_CURSOR_DIGITS
// zoned digits.
#define MD_CURSOR_AREA_TERM 8
#define MD_CURSOR_DIGITS 4
#define MD_ITEM_ENTRY 16
#define MD_ITEM_INITIAL 14  // the entry's initial-value offset (0xFFFF none)
#define MD_ATTRIBUTE_RECORD 8
#define MD_KEY_ENTRY 6
#define MD_NO_OFFSET 0xFFFF

// One term of a form: its bytes in the display area.
struct MdTerm {
  const BYTE* data;
  DWORD length;
};

// A form's display terms as the display area places them, each checked to
// lie inside the area.
struct MdFormView {
  const BYTE* header;  // the reader's converted header
  const BYTE* area;
  DWORD areaLength;
  MdTerm terms[MD_TERM_COUNT];
  WORD recordLength;
  WORD classCounts[4];  // items of kinds 1 to 4
  WORD constantCount;
  BYTE areaFlags;       // MD_AREA_* bits
  BYTE lineOptions;     // the form's line option byte (bit 5: line option bit 3)
  BYTE cursorOption;    // MD_CURSOR_* bits
  WORD positionRecord;  // record offset of the position record + 1, 0 none
  WORD helpSettings;    // help area offset of the form's help file entry + 1, 0 none
  WORD formNumber;      // the form's number (head bytes 0 and 1)
};
// Display area flags (head byte 12).
#define MD_AREA_OPTION 0x01         // the form option bit
#define MD_AREA_LINE_RECORDS 0x02   // the ruled lines and boxes come from the line records
#define MD_AREA_SPECIAL 0x04        // the form marks special items
// The cursor option (head byte 17); the line option byte is head byte 16.
#define MD_CURSOR_ON 0x01
#define MD_CURSOR_SIX 0x02     // the option selects offset 6 ...
#define MD_CURSOR_MARKED 0x04  // ... and the form marks it
// Line record types and sizes.
#define MD_LINE_SHORT_SIZE 10  // types 0 to 15
#define MD_BOX_TYPE 16
#define MD_BOX_RECORD_SIZE 12
#define MD_LONG_LINE_TYPE 48
#define MD_LONG_LINE_SIZE 16
#define MD_REGION_RECORD 12
#define MD_SPECIAL_ENTRY 6

// Header bytes of the reader's converted header that the engine reads.
#define MD_H_LAYOUT 9    // bit 4: the first layout kind
#define MD_H_KIND 28     // bits 7 and 5: a kind the engine does not show
#define MD_H_CLASS 33    // bit 7: the keep-longer cache class
#define MD_H_OPTIONS 36  // 4: not shown; 8 with edition 5 or later: not shown
// Header byte 32 (the code byte), bit 7: the key names are in the record
// code (VUD sessions convert them once).
#define MD_H_CODE_CONVERTED 0x80

// ---------------------------------------------------------------------------
// Display tables (internal records of the engine).
struct MdGroupTable;
struct MdSelectionTable;
struct MdLineBlock;
struct MdBoxBlock;
struct MdSpecialTable;
struct MdRegionTable;
struct MdFitHeader {
  char tag[8];  // "DOLDFIT "
  MdGroupTable* groupTable;
  MdSelectionTable* selectionTable;
  MdLineBlock* lineTable;
  MdBoxBlock* boxTable;
  MdSpecialTable* specialTable;
  WORD columns;
  WORD lines;
  BYTE flags;  // bit 0: the form option bit
  MdRegionTable* regionTable;
  WORD elementCount;
  WORD partitionCount;
  // Help (forms with help tables): the help file's text and the default
  // keyword's (in the help area, counts their lengths), and the help
  // entries (a heap block of MdHelpEntry ended by MD_HELP_END, count the
  // entries before it).
  void* helpTables[3];
  WORD helpCounts[3];
};
#define MD_HELP_FILE 0
#define MD_HELP_DEFAULT 1
#define MD_HELP_ENTRIES 2
// One field's help: its text's length and offset in the help area, and the
// item's place in the item list (byte offset; bit 15 an input/output item).
struct MdHelpEntry {
  WORD length;
  WORD offset;
  WORD item;
};
static_assert(sizeof(MdHelpEntry) == 6);
#define MD_HELP_END 0xFFFF  // the length word of the end entry
#define MD_HELP_ITEM_MASK 0x7FFF
struct MdFitPartition {
  WORD ioFirst, ioLast, constFirst, constLast;
  WORD firstElement, elementCount;
  WORD firstGroup, groupCount;
};
struct MdFitElement {
  WORD fie_fldtnum;
  WORD fie_btntnum;
  const BYTE* fie_bsctbl;  // the item list entry
  const BYTE* fie_shrtbl;  // the attribute record, or null
  const BYTE* fie_exttbl;  // the constant record, or null
  WORD fie_lgno;
  WORD fie_pgno;
  WORD fie_itno;
  WORD fie_helpitmleng;
  DWORD fie_fcpos;
  const BYTE* fie_helpaddr;
};

// Aligned so that the elements that follow it are.
struct alignas(8) MdIttHeader {
  char tag[8];  // "DOLDITT "
  WORD count;
  WORD unfilled1;
  DWORD blockSize;
  WORD buttonTableSize;
  WORD dataSize;       // twice the total field length
  WORD attributeSize;  // the same
  WORD screenSize;     // columns x lines x 2
  WORD constantSize;   // constants x 32 + 16, 0 without constants
  BYTE unfilled2[32];
  WORD modeSize;       // 8 bytes per item of the third class
  BYTE unfilled3[6];
};
struct MdIttElement {
  BYTE it_stflg;
  BYTE it_fkind;  // 1-4 field kind, 5 constant; 0x10 button
  WORD it_aleng;
  WORD it_rgtno;
  WORD it_mitno;
  WORD it_fitno;
  WORD it_bntno;
  WORD it_dbaddr;
  WORD it_abaddr;
  WORD it_kmbufaddr;
  WORD it_rsv1;
  void* it_slcaddr;
  WORD it_spctno;
  WORD it_increase;
  void* it_itt2elmaddr;
};
#define MD_ITT_CONSTANT 5
#define MD_ITT_BUTTON 0x10
#define MD_ITT_SELECTION_FIRST 0x20  // the first field of a selection group
#define MD_ITT_SELECTION_EXTENDED 0x40
// Item states (it_stflg) that the selection table sets.
#define MD_ITEM_SELECTED 0x01
#define MD_ITEM_MARKED 0x02
#define MD_ITEM_SELECTION_KIND2 0x04
#define MD_ITEM_EXTENDED 0x80

struct MdBntEntry {
  BYTE kind;
  BYTE byte1;
  WORD word1;
  WORD first;   // second kind: element number; first kind: item index
  WORD second;  // second kind: number among the fields; first kind: element number
  BYTE rest[20];
};
struct MdBntHeader {
  char tag[8];  // "DOLDBNT "
  WORD count;
  BYTE unfilled[6];
};

// The kind byte of a BNT entry of the first layout kind (selection buttons).
#define MD_BNT_SELECTION 130

// Group table ("DOLDGRPT"): a 16-byte head, then variable entries, each
// MdGroupEntry followed by its items' element numbers and padded to the
// entry's alignment; the second group list's records follow, one item each.
struct MdGroupEntry {
  const BYTE* record;  // the group record in the group list
  WORD itemCount;
  WORD size;  // of the entry with its element numbers
};
struct MdGroupTable {
  char tag[8];  // "DOLDGRPT"
  WORD count;
  BYTE unused[6];
};
// Selection table ("DOLDSLCT"): a 16-byte head, then per selection group an
// MdSelectionEntry followed by one MdSelectionMember per member.
struct MdSelectionMember {
  WORD element;
  WORD item;  // item list entry
};
struct MdSelectionEntry {
  const BYTE* record;  // the group in the selection list
  WORD memberCount;
  WORD size;  // of the entry with its members
};
struct MdSelectionTable {
  char tag[8];  // "DOLDSLCT"
  WORD count;
  BYTE unused[6];
};
static_assert(sizeof(MdGroupTable) == 16 && sizeof(MdSelectionTable) == 16);
// The first entry of a group or selection table, and the one after an entry.
template <class Entry, class Table>
Entry* MdfFirstEntry(Table* table) {
  return reinterpret_cast<Entry*>(table + 1);
}
template <class Entry>
Entry* MdfNextEntry(Entry* entry) {
  return reinterpret_cast<Entry*>(reinterpret_cast<BYTE*>(entry) + entry->size);
}

// Ruled-line table ("DOLDLINT") and box table ("DOLDRECT"): the tag, the
// window layer's table record, and its records after the block's head.
struct MdLineBlock {
  char tag[8];
  MdLineTable table;
};
struct MdBoxBlock {
  char tag[8];
  MdBoxTable table;
};

// Special-item table ("DOLDSPIT", 64 bytes): the positions of the special
// items of types 3 to 8.
#define MD_SPECIAL_FIRST_TYPE 3
#define MD_SPECIAL_TYPES 6
#define MD_SPECIAL_CURSOR 0x01  // a type 3 to 6 was present
#define MD_SPECIAL_OTHER 0x02   // a type 7 or 8
struct MdSpecialTable {
  char tag[8];
  BYTE flags;
  BYTE unused[3];
  DWORD positions[MD_SPECIAL_TYPES];  // by type - 3
  BYTE unused2[28];
};
static_assert(sizeof(MdSpecialTable) == 64);

// The region table of a form (148 bytes): the highest row and column slot
// (2 each), then a 3 x 3 grid of slots in rows of three.
struct MdRegionSlot {
  WORD firstRow, firstColumn, lastRow, lastColumn;
  WORD bit;  // 1, 2, 4 ... 32 for region types 1 to 6; 0: the slot is unused
  WORD type;
  BYTE unused[4];
};
struct MdRegionTable {
  BYTE highRow, highColumn;
  BYTE unused[2];
  MdRegionSlot slots[9];
};
static_assert(sizeof(MdRegionTable) == 148);

// The region bits of a rectangle of cells (column, row, width, height,
// 1-based): slots from the last towards the first; every used slot that
// starts at or before the rectangle's end adds its bit, and the scan stops
// at the first such slot that starts at or before its start too.
WORD MdfRegionBits(const MdRegionTable* regions, WORD column, WORD row, WORD width, WORD height);
// Whether the field of a FIT element draws a frame.
bool MdfFieldHasFrame(const MEDT* form, WORD element);
// The line style number of a line or box record of the given type and
// option byte (docs/display-forms.md); MdfStyleBits gives the line kind and
// thickness bits of the window layer's records for a style number.
BYTE MdfLineStyle(BYTE type, BYTE option, BYTE codeKind);
BYTE MdfStyleBits(BYTE style);
#define MD_ITEM_FRAME_STYLE 71  // the style of item frames
// The block window of the region slots of one row (or column) of the
// region table that holds a position (pixels from the current window's
// origin, along the row or column) once translated into that window's
// origin: its index in windows (by region type - 1), or -1.
int MdfFindRegionWindowInRow(const MdRegionTable* regions, PCT* const* windows, const PCT* window, int position,
                             int rowSlot, int cellSize);
int MdfFindRegionWindowInColumn(const MdRegionTable* regions, PCT* const* windows, const PCT* window, int position,
                                int columnSlot, int cellSize);
// The group number (1-based, in the form's group list) of an item list
// entry, 0 when no group names it.
WORD MdfGroupOfItem(const MEDT* form, WORD item);

// ---------------------------------------------------------------------------
// The reader's work area of one form: its context, table directory and
// block list.
struct MdFormWork {
  FormDefContext context;
  FormDefDirEntry directory[FORMDEF_DIRECTORY_ENTRIES];
  FormDefBlock blocks[FORMDEF_BLOCK_ENTRIES];
};

// MEDT flags.
#define MD_MEDT_SECOND_KIND 0x0001
#define MD_MEDT_FIRST_KIND 0x0002
#define MD_MEDT_REGISTERED 0x0010
#define MD_MEDT_KEEP_LONGER 0x0020
#define MD_MEDT_ORDINARY 0x0040

// A loaded form of the session's form cache, tag "MEDT".
struct MEDT {
  MdListLinks links;
  MdEntryName key;  // the form name, or (first byte 0) the heap copy of its path
  WORD useCount;
  WORD flags;
  BYTE reserved[4];
  BYTE* definition;  // the reader's converted header, or the caller's for a registered form
  MdFitHeader* fit;
  MdFitElement* fitElements;
  WORD* itemMap;
  MdIttHeader* itt;
  MdBntHeader* bnt;
  MdPoolEntry* menu;
  MdFormWork* work;
  BYTE reserved2[4];
};

// ---------------------------------------------------------------------------
// The display area of a form: 0, or -1 when a term lies outside the area
// (or the form has none).
LONG MdfFormViewOf(const BYTE* header, const MdFormWork* work, MdFormView* view);
// The end mark of the item list: an entry with neither an attribute
// record nor a constant record.
bool MdfIsEndEntry(const BYTE* entry);
// The whole check of a form's terms against the tables they point into; 0,
// or -1 for a damaged form.
LONG MdfCheckFormTerms(const MdFormView* view, bool firstKind);

// Display tables (form_tables.cpp). 0, or -1 (damaged form, no memory:
// everything built so far is freed), -3 (sizes beyond the 16-bit fields).
LONG MdfBuildFormTables(MEDT* form, WCT* session);
LONG MdfBuildFieldTables1(MEDT* form, const MdFormView* work);
LONG MdfBuildFieldTables2(MEDT* form, const MdFormView* work);
void MdfFreeFormTables(MEDT* form);
// Frees the FIT's sub-tables (group, selection, line, box, special-item and
// region tables), clearing each pointer as it is freed; -1 at the first
// free that fails.
LONG MdfFreeSubTables(MdFitHeader* fit);
LONG MdfBuildButtonTables(MEDT* form, const MdFormView* view);
LONG MdfBuildGroupTable(MEDT* form, const MdFormView* view);
LONG MdfBuildSelectionTable(MEDT* form, const MdFormView* view);
LONG MdfBuildLineTables(MEDT* form, const MdFormView* view, WCT* session);
LONG MdfBuildSpecialItems(MEDT* form, const MdFormView* view);
// The help tables of a form with help (feature 500): 0, or -4 without
// memory.
LONG MdfBuildHelpTables(MEDT* form, const MdFormView* view);
LONG MdfBuildRegionTable(const MdFormView* view, MdRegionTable** table);

// The cache (form_cache.cpp).
LONG MdfLoadForm(WCT* session, PCT* window, const char* name, MEDT** form, const char* path);
LONG MdfFindOrReadForm(WCT* session, MpFeedbackArea* feedback, MEDT** form, BYTE* readNow);
void MdfReleaseForm(WCT* session, MEDT* form);
// Sessions of record code kind 5 (VUD): the key names of the form's key
// table become the record code in place, once (header byte 32 bit 7).
// 0, or -1 when a name did not convert (it stays as it was).
LONG MdfConvertFormKeys(WCT* session, MEDT* form);
LONG MdfReadForm(WCT* session, const char* name, MEDT* form, const char* path);
LONG MdfReadSessionForm(WCT* session, const char* name, const char* path);
LONG MdfFreeSessionForm(WCT* session);
LONG MdfFreeForm(MEDT* form);
LONG MdfEvictForm(WCT* session);
LONG MdfFreeAllForms(WCT* session);
bool MdfFormKindOk(const BYTE* header);
int MdfFormSupports(const BYTE* header, int feature);
bool MdfFormKeyMatches(const MEDT* form, const char* name, const char* path);
WORD MdfFormRecordLength(const MEDT* form);
// The return code of a result of MdfLoadForm ("22", "C8", "38", "21",
// "CX", "08").
const char* MdfLoadFormCode(LONG result);

// The menu shown with a form: its own menu (built once, kept with the
// MEDT) or the menu the feedback names (loaded from its library, shared by
// name); null with code 0 when there is none, or with code 1 (the form's
// menu not built), 2 (the named menu not loaded), 3 (no menu entry free).
MdPoolEntry* MdfBindFormMenu(WCT* session, const MpFeedbackArea* feedback, MEDT* form, int* code);
bool MdfFormHasOwnMenu(const WCT* session, const MEDT* form);

// The controls' access to the cache: the feedback's form found in the
// cache (readNow 0, left on its list) or read and built (readNow 1, on no
// list); 0, or -1 with the return code set.
LONG MdfFindOrReadForm(WCT* session, MpFeedbackArea* feedback, MEDT** form, BYTE* readNow);
// The check of a caller's record against a form ("#FMT", "#MDT"): the
// field layout and the two attribute tables into the caller's buffers
// (first layout kind), the initial record with qualifier "IT"; 0 ("00"),
// or -1 with "A4", "A5" or "A6".
LONG MdfCheckRecord(const MdRequestKey& key, MpFeedbackArea* feedback, void* record, MEDT* form, WCT* session);
// "#FMT": a form read into the cache ahead of its first request, the
// caller's record checked against it.
void MdfPreloadForm(WCT* session, MdRequestNode* node);
// "#MDT": a definition that the caller holds (feedback 164) registered
// under the feedback's form name; "#MDL": that registration dropped.
void MdfRegisterForm(WCT* session, MdRequestNode* node);
void MdfUnregisterForm(WCT* session, MdRequestNode* node);

// The field layout that MdfCheckRecord writes: a 32-byte head, one 32-byte
// entry per field, then (first layout kind) one 16-byte entry per
// partition.
struct MdLayoutHead {
  WORD recordLength;
  WORD fieldCount;
  WORD partitionCount;
  BYTE unused[26];
};
struct MdLayoutField {
  WORD position;  // from 0 in the record
  WORD length;
  char type;      // "S", "U", "X", "N", "M" or blank
  BYTE unused[27];
};
struct MdLayoutPartition {
  WORD firstField;
  WORD fieldCount;
  BYTE unused[12];
};
static_assert(sizeof(MdLayoutHead) == 32 && sizeof(MdLayoutField) == 32 && sizeof(MdLayoutPartition) == 16);
