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
  MD_TERM_FIELDS,       // field display records: 24 bytes per item list entry
  MD_TERM_BLOCKS,       // block areas: 12 bytes each
  MD_TERM_COUNT
};
// The first twelve terms stand in every form; the head's byte 13 gives the
// number of terms of a form that carries more (0: twelve).
#define MD_BASE_TERMS 12
#define MD_AREA_HEAD 16
#define MD_AREA_DIRECTORY (MD_AREA_HEAD + 4 * MD_BASE_TERMS)
#define MD_FIELD_RECORD 24
#define MD_BLOCK_RECORD 12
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
  BYTE areaFlags;       // bit 0 the form option bit
  WORD positionRecord;  // record offset of the position record + 1, 0 none
};

// Header bytes of the reader's converted header that the engine reads.
#define MD_H_LAYOUT 9    // bit 4: the first layout kind
#define MD_H_KIND 28     // bits 7 and 5: a kind the engine does not show
#define MD_H_CLASS 33    // bit 7: the keep-longer cache class
#define MD_H_OPTIONS 36  // 4: not shown; 8 with edition 5 or later: not shown

// ---------------------------------------------------------------------------
// Display tables (internal records of the engine).
struct MdFitHeader {
  char tag[8];  // "DOLDFIT "
  void* groupTable;
  void* selectionTable;
  void* lineTable;
  void* boxTable;
  void* specialTable;
  WORD columns;
  WORD lines;
  BYTE flags;  // bit 0: the form option bit
  void* regionTable;
  WORD elementCount;
  WORD partitionCount;
  void* helpTables[3];
  WORD helpCounts[3];
};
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

// The cache (form_cache.cpp).
LONG MdfLoadForm(WCT* session, PCT* window, const char* name, MEDT** form, const char* path);
LONG MdfFindOrReadForm(WCT* session, MpFeedbackArea* feedback, MEDT** form, BYTE* readNow);
void MdfReleaseForm(WCT* session, MEDT* form);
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
