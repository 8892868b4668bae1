// Input records: the data file, database rows or XML records read one at a
// time into two swapped record buffers and split into the form's items.
#pragma once

#include <cstdint>

#include "base64.h"
#include "form_load.h"
#include "run_table.h"

inline constexpr size_t ZUN_RECORD_BUFFER_SIZE = 67584;
inline constexpr size_t ZUN_LINE_LIMIT = 0x8400;         // bytes of one input line, its line feed not counted
inline constexpr int ZUN_FGETS_SIZE_BYTES = 0x8403;      // PvDataFgets's size for byte codes
inline constexpr int ZUN_FGETS_SIZE_UCS2 = 0x8406;       // and for UCS-2
inline constexpr size_t ZUN_NUMERIC_WORK_SIZE = 20;      // the numeric work field: 18 digits, sign and point

// Input codes of PvEnvTbl::cInCode.
enum : BYTE { INCODE_SJIS = 0, INCODE_UCS2_LE = 1, INCODE_UCS2_BE = 2, INCODE_UTF8 = 3, INCODE_EUC = 4 };

// The record being split and the record before it; every read swaps them.
extern char* pcaInBuf;
extern char* pcaInSave;
// 0 before the first read of a run, 1 after it, 2 after every later read;
// 255 stored by a caller makes the next read count as 0.
extern BYTE cReadFirst;
// 1: the next DataRead splits pcaInSave again, 2: pcaInBuf again.
extern BYTE cBunkaif;
// The MedItem bound to each user item, cached on first use.
extern MedItem* pMedSortTbl[ZUN_USR_SLOTS];
// Label forms: the label being filled (the form load sets iRepeat, the
// labels of a page).
extern int ii;

// PvDataFgets results besides the buffer.
#define ZUN_DATA_END (static_cast<char*>(nullptr))
#define ZUN_DATA_TOO_LONG (reinterpret_cast<char*>(-2))
#define ZUN_DATA_CONVERSION_FAILED (reinterpret_cast<char*>(-3))
#define ZUN_DATA_NO_HANDLE (reinterpret_cast<char*>(-4))
char* PvDataFgets(char* buffer, int size, Zun1Win32File* file, int inCode, void* ucs2Handle);

// Modes and results of DataRead.
enum : int { DATAREAD_BODY = 0, DATAREAD_REPORT_HEAD = 1, DATAREAD_SPLIT_AGAIN = 3 };
enum : int { DATAREAD_OK = 0, DATAREAD_END = 1, DATAREAD_NO_HEAD = 2, DATAREAD_ERROR = -1 };
int DataRead(ZunRunTbl* run, int mode);
// The user item's MedItem (by name, cached in pMedSortTbl), or null.
MedItem* PvUsrMedItem(ZunRunTbl* run, int index);

// Where the record being split came from: its line in the data file (the
// row of a database query, the record of XML input), 0 when not known.
long PvRecordLine();
// The run's data source was opened or rewound: its lines count from 1.
void PvResetRecordLines();
// Messages about the data of a record, with the item's name and the
// record's line.
inline constexpr int ZUN_MSG_NUMBER_TOO_LONG = 530;  // an error
inline constexpr int ZUN_MSG_TEXT_CUT = 531;         // warnings
inline constexpr int ZUN_MSG_EXTRA_FIELDS = 532;
// A warning about an item of the record being split: on the console when
// WARNMSG is Y, always in the operation log; once for a record and item,
// and not again when the printing pass after a counting pass reads the
// same records.
void PvRecordWarning(int msgNo, const MedItem* item);
// An operator failed: when an operand item took no number from the record
// (a record of too few fields, or one whose code is not the one declared),
// message 82 names that item and the operation log the record's line;
// true then, false when the failure has another cause.
bool PvOperandWithoutNumber(ZunRunTbl* run, const MedItem* item);
// A record read in Shift-JIS whose bytes are no Shift-JIS text (a lead byte
// without its trail byte, as UTF-8 text shows): message 400, and the
// operation log names the record's line.
bool PvRecordCodeChecked(ZunRunTbl* run, const char* record);

// Record splitting.
const char* StringDiv(const char* cursor, char* destination, int size, ZunRunTbl* run, int definitionLength,
                      MedItem* item);
const char* SetXdata(const char* cursor, MedItem* item, ZunRunTbl* run, int definitionLength, int occurrence);
// The bytes of a double-byte text's whole characters within bytes: pairs
// of bytes, or in a run of UTF-8 working code its whole characters.
int PvDoubleByteSpan(ZunRunTbl* run, const char* text, int bytes);
const char* SetNdata(const char* cursor, MedItem* item, ZunRunTbl* run, int definitionLength, int occurrence);
const char* SetMdata(const char* cursor, MedItem* item, ZunRunTbl* run, int definitionLength, int occurrence);
const char* SetS9data(const char* cursor, MedItem* item, ZunRunTbl* run, int definitionLength, int occurrence);
void Zone2Str(char* text);
int cnvDivItemData(char* data, int length, void* conversion);
int BufferInit(MedItem** items, int lineWidth, int bodyLines, int carriedLine, ZunRunTbl* run);
// Moves the item's data into the output record (the plain step, for
// SHARED items and items that take input) and runs its operator for the
// body line, page number and line number; 0 or -1 after a message.
int RecDataSet(ZunRunTbl* run, MedItem* item, int bodyLine, int page, int line);
int RecDataSetPlain(ZunRunTbl* run, MedItem* item, int bodyLine);
// RecDataSet for the items marked for pass 1 (attribute bits 0 and 1) or
// pass 0 (bits 0 and 2), each through its nearest item with a user item.
int RecDataSet_RecordOnly(ZunRunTbl* run, int pass, int bodyLine, int page, int line);

// Numeric items: types 1, 5 and 0x85.
bool ZunIsNumeric(const MedItem* item);

// Multi-form input: the record's data behind its report-name field (mode
// 0 reading, 1 peeking), the record itself for an empty line, null when the
// record names another report, or a negative code as a pointer value.
const char* PvMFDataChek(ZunRunTbl* run, const char* record, int mode);
inline long PvMFCode(const char* result) { return long(reinterpret_cast<intptr_t>(result)); }
