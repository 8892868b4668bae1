// The print engine's own declarations: the output control block, the
// handle table, the status operations, the error trace and the steps that
// open, close and the record entries run.
#pragma once

#include <cstring>

#include "q9tvmp10/q9tvmp10.h"

#define MP_HANDLE_ENTRIES 1024
#define MP_NAME_SIZE 1040
#define MP_OVERLAY_RECORD_SIZE 8331

// Call kinds of the output control block.
enum MpCallKind : BYTE { kCallOpen = 1, kCallRead, kCallWrite, kCallClose, kCallPage, kCallOverlay };
// Record kinds.
enum MpRecordKind : BYTE { kRecordData = 1, kRecordControl, kRecordLineShift, kRecordPartition };

// The output's date and time record.
struct MpDateRecord {
  WORD year;
  BYTE eraYear;
  BYTE month;
  BYTE day;
  BYTE dayOfWeek;  // 0 Sunday
  BYTE spare[2];
  BYTE hour;
  BYTE minute;
  BYTE second;
};

// One attribute set of the field character attributes: A for double-byte
// text, B for single-byte text.
struct MpFieldCharSet {
  char face[DOLPENV_FACE_SIZE + 64];  // after the face alias lookup; "" none
  LONG size;                          // tenths of a point
  LONG pitch;                         // 1/7200 inch
  WORD angle;
  BYTE style;                         // bit 1 outline, bits 2-3 weight
  BYTE enlarge[2];
  BYTE enlargeMode;                   // bits 3-5
};

// The field character attributes, rebuilt for every field.
struct MpFieldChars {
  MpFieldCharSet a, b;
  BYTE rotation;      // the rotation mark
  BYTE proportional;  // a pitch was derived from a size
  BYTE textKind;      // 0 mixed, 1 double-byte, 2 single-byte
  BYTE textFlow;      // 0, 1 or 2
  BYTE dataKind;      // conversion data kind of the field's texts
  BYTE alignment;     // low 4 bits of the field's second attribute byte
  LONG fieldWidth;
  LONG spacing;       // ten times the field's characters
};

// The answer of the request check: record kind, verb code and the low byte
// of the line count (byte 0 is not used).
struct MpCheckResult {
  BYTE spare;
  BYTE recordKind;
  BYTE verbCode;
  BYTE lineCount;
};

// One row of the control verb table.
struct MpControlVerb {
  char verb[4];
  BYTE code;
  BYTE parameterKind;  // 0 none, 1 two digits, 2 the 32-bit word, 3 two characters, 4 check
};

// An entry of a repeat table: the field's data and its mark (8 emphasis
// "*", 1 non-print).
struct MpRepeatEntry {
  const BYTE* data;
  WORD length;
  BYTE mark;
  BYTE spare[5];
};
static_assert(sizeof(MpRepeatEntry) == 16);

#define MP_RECORD_WORK_SIZE 65535

// The check limit of the last check request: the check data's kind (1
// blank, 2 "PT", 3 "PG", 4 "FR"), its positioning code and line count, the
// group measured, the group named by "PT", the limit position of "PG" and
// "FR", and whether the group is measured as if it started at the top.
struct MpCheckLimit {
  BYTE kind;
  BYTE verbCode;
  WORD lineCount;
  char groupName[8];
  const struct PMedGroup* namedGroup;
  LONG position;
  BYTE topCheck;
  // The under-limit: the bottom that the checked group's next write must
  // respect while it names the same group with the same verb (and count).
  BYTE underLimitSet;
  LONG underLimit;
};

// The print attribute change block: what the attribute verbs ("PAPR" to
// "BWID") ask of the next pages, one bit of `flags` a verb (0x01 "PAPR" to
// 0x100 "BWID"); lengths in 1/7200 inch. The settings merge applies it.
struct MpAttributeChange {
  WORD flags;
  BYTE paperCode;              // 255: named paper or the size below
  char paperName[65];
  LONG paperWidth, paperHeight;
  BYTE orientation;            // 1 portrait, 2 landscape, 0 the system's
  BYTE source;                 // 240: named tray
  char sourceName[65];
  WORD copies;                 // 1-999
  WORD duplex;                 // 256 simplex, 513 and 514 duplex
  BYTE duplexGiven;
  BYTE scaling;                // "SCAL" "Y " or "N "
  WORD scalePercent;           // at most 9,999
  BYTE fitting, secondFit;     // fit to the size below
  LONG fitWidth, fitHeight;
  LONG originX, originY;
  BYTE bindingEdge;            // 1 "D", 2 "L", 3 "R", 0 other
  BYTE bindingSide;            // 2 "L", 3 "R", 0 "U", 1 other
  LONG bindingWidth;
};

// Group sums ("GRPS", "GRPB"): one list per group of the form, one entry
// per field of the form that the group sum prints once for a run.
struct MpGroupSumEntry {
  PMedFieldHead* field;
  DWORD dataLength;
  BYTE keyLength;
  char key[6];
  BYTE placement;              // 0 top, 1 middle, 2 bottom
  BYTE state;                  // 1 opened, 2 running, 3 broken (printed)
  // The run: its start A and base B, the base L and height h of its latest
  // record, the total height T, and the position P and height H of the
  // last record of another group written while it lasted.
  LONG runStart, runBase;
  LONG latestBase, latestHeight;
  LONG total;
  LONG otherPosition, otherHeight;
  BYTE* captured;              // the field's attribute area and data
  DWORD capturedLength;
  BYTE attributeLength;
  MpGroupSumEntry* next;
};
struct MpGroupSumList {
  char name[8];
  PMedGroup* group;
  MpGroupSumEntry* entries;
  MpGroupSumList* next;
};
// What the request check of "GRPS" and "GRPB" finds: the group and the
// break key padded with the record code's blank.
struct MpGroupSumRequest {
  PMedGroup* group;
  char name[8];
  BYTE keyLength;
  char key[6];
};

// The output control block ("DOLCT"): one allocation cut into sub-areas.
struct MpOutput {
  char tag[8];
  HGLOBAL blockHandle;
  char* currentFormName;   // 1,040
  char* recordFormName;    // 1,040
  DWORD openFlags;
  BYTE recordCodeKind;
  BYTE recordSwitch;
  DWORD recordLength;
  DWORD defaultRecordLength;
  void* formContext;
  const MpFieldAttribute* fieldAttributes;  // the caller's table, or null
  DITBL* device;
  PRINF* printer;
  MpDeviceHead* deviceBlock;
  OVNAME* overlayNames;
  BYTE callKind;
  BYTE recordKind;
  BYTE positioningCode;    // FW and PW records
  BYTE lineFlags;          // FW: bit 7 "A", bit 6 "S"
  BYTE positionFlags;      // PW
  DWORD positioningValue;
  char* environmentFolder;
  char* environmentName;   // 1,040: the environment file name, for messages
  DolpEnvRecord* environment;
  WORD linePitch;
  const void* callerDate;
  BYTE cancelled;
  WORD environmentFlags;
  char* timingFile;        // 1,040; empty: timing off
  BYTE codeSystems[4];     // record, output, system, third
  BYTE codeOption;
  BYTE environmentOwned;
  EXMPTBL* module;
  LONG verticalPosition;
  void* log;
  MpStatusContext* statusContext;
  BYTE codeSwitch;
  BYTE unicodeFlag;        // environment's word at 896 = 1
  MpStatusContext ownStatus;
  const BYTE* colourList;
  BYTE recordNotOutput;
  DWORD writerValue;
  // Work areas used by the entries.
  BYTE* pageControlCopy;   // 128 bytes, or null without page-control mode
  BYTE* overlayRecord;     // count, name length, 16 names of 520 bytes from byte 8
  BYTE* pendingGroup;      // 64 bytes; first word cleared by read, write, page, overlay
  MpDateRecord* date;
  BYTE pageFlags;          // bit 0 page write, bit 1 no form
  BYTE pageEnded;
  BYTE pageHasContent;
  BYTE overlayChangeFlags;
  BYTE pendingControl;     // a control record waits for its partition record
  BYTE closing;
  WORD pendingCount;
  DWORD lineIndex;         // current line of the form (0-based)
  WORD partitionIndex;
  WORD partitionCount;
  // Record interpretation: what the form change, the request checks and the
  // record writer share about the record being written.
  PMedDef* media;              // the current form's media definition, or null
  const BYTE* record;          // the data record of the running write
  PMedGroup* currentGroup;     // the group the record fills, or null
  PMedFieldHead* currentField; // the field being written, or null
  BYTE controlMode;            // 0-4: set by the control records

  // The pending device commands that the record writers append and the page
  // control executes (ESC, code, value or block, DEL).
  BYTE* commands;
  DWORD commandLength;
  DWORD commandCapacity;
  // The line table of one page: boundary 0 is 0, boundary i the top of line
  // i + 1; the page length is normally the last boundary.
  WORD lineCount;
  LONG* lineBoundaries;        // lineCount + 1 entries
  DWORD lineTableCapacity;     // boundaries the table holds
  LONG pageLength;
  // The column table: positions are i x the column pitch.
  WORD columnPitch;
  WORD columnCount;
  LONG lineWidth;
  LONG lineHeight;             // height of the current line, refreshed by the queries
  BYTE lineShiftLayout;        // the page layout comes from a line-shift request
  // Page state.
  BYTE pageOpen;               // a page started and its end-of-page control has not run
  BYTE pageOutput;             // something was sent for the current page
  BYTE blockSkipMark;          // a block change while "new block after printing" was asked
  DWORD pageNumberLimit;       // 999, 9,999 or 99,999
  LONG savedLeftOrigin;
  // The standard record write's classification and the group placement.
  BYTE writeKind;              // record kind chosen by the classification
  BYTE groupMode;              // 1 plain, 2 or 4 report group, 8 without data, 0x80 member
  BYTE recordFlags;            // bit 0 page skip after the record, bit 1 printed on the line
  LONG groupBase;              // top of the group being written
  LONG groupHeight;            // height of the current group
  LONG savedLinePosition;
  LONG frameX;
  PMedFrameLink* currentFrame;  // frame forms: the area being written, null before the page's first
  DWORD overflowStatus;        // what a group that does not fit fails with
  // Field writing.
  WORD fieldPitch;             // column pitch handed to the field writer
  BYTE fillerMode;             // the environment's filler mode
  BYTE fillerUsed;
  BYTE lastVerb;               // code of the last control verb
  MpFieldChars fieldChars;     // the field character attributes
  const BYTE* fieldData;       // the record data of the field being written
  // Attributes of the field being written, from the record's attribute area.
  BYTE fieldLine2;             // second line byte: bit 0 ruled underline, bit 7 underline
  // Request checks, the per-record state and the attributes of the current
  // field.
  BYTE stateFlags;             // bit 0 page ends after the record, bit 1 commands pending
                               // (something printed), bit 3 overlays pending; the
                               // per-record reset keeps bits 2-5
  WORD lineControl;            // line control word: high byte how the next group or line goes
  BYTE writeState;             // bit 6: a data write passed its request check
  WORD pageContentFlags;       // marks of the writers during a page
  WORD sheetState;             // low 4 bits 1 "LHP ", 2 "LMS "; bit 2 eject after the record;
                               // bits 5 and 15 the ID writer, 14 protection and postal code
  BYTE currentItemKind;        // item kind of the field being written (9 postal code ...)
  BYTE checkMode;              // 1 after "CHKP"
  DWORD lineControlCount;      // line count n of the line control: the verb's control parameter
  LONG lineOffset;
  LONG xOffset;
  BYTE placementMode;          // bit 1 line-follow, bit 2 fixed, bit 3 no request check
  BYTE checkLimitFlags;
  BYTE overflowMark;
  struct {
    char kind[2];              // feedback bytes 0-1
    char verb[4];              // 18-21
    char qualifier[2];         // 22-23: the two-character parameter
    BYTE kindCode;             // MpRecordKind
    BYTE verbCode;             // the current control code
  } request;
  MpCheckResult checkResult;   // the write entry's answer of mpccm205_dcchk
  BYTE* recordWork;            // 65,535 bytes, cleared before every record
  // What the attribute decode found for the current field.
  WORD fieldEmphasis;          // 1 non-print, 8 "*", 16, 32, 64, 512, 1024, 2048: the
                               // per-record attributes the field writer reads
  BYTE fieldLineKind;          // line byte: 2, 4 strike-out kinds; 16, 32, 64 emphasis
  BYTE fieldDecoration;        // 0x01, 0x80
  BYTE fieldExtraMarks;        // 0x10, 0x20 (binary attributes)
  BYTE fieldColour;
  BYTE fillCharacter[2];
  BYTE fillMark;               // 1: fillCharacter holds the field's fill
  BYTE attributeKind;          // 0 8 bytes, 1 5 bytes, 2 3 bytes, 255 none
  BYTE attributeArea[8];       // copy of the area: the non-print mark set writes here
  // Repeat printing: the table of the group being written and the control
  // of print suppression.
  MpRepeatEntry* repeatTable;  // (columns + 1) x (rows + 1) entries, or null
  HGLOBAL repeatTableHandle;
  WORD repeatRows;
  WORD repeatColumns;
  BYTE repeatSuppressed;       // the current field repeats the row above
  struct {
    BYTE firstSwitch;          // suppresses repeat kind 128
    BYTE secondSwitch;         // suppresses repeat kind 32
    WORD firstRow, lastRow;    // row range of kind 64; last row 0: no range
  } repeatControl;
  // Field value editing.
  BYTE* editBuffer;            // MP_EDIT_BUFFER_SIZE bytes: the edited text of a field
  DWORD pageNumberCounter;     // printed by page fields; 1 at open
  BYTE pageCounted;            // a page field of this write counted the page
  BYTE useInitialValue;        // absent data takes the field's initial value
  const BYTE* storedTexts;     // 16 texts of 520 bytes of text-from-table fields, or null
  // Code conversion: the four conversion records (record, form text,
  // system, record to Shift-JIS), the platform request, the work buffers
  // and the default destinations, MP_CONVERSION_BUFFER bytes each.
  MpConversionRecord conversions[4];
  ExMpConvRequest conversionRequest;
  BYTE byteOrderSwitch;        // 1: UCS-2 record data is little endian
  BYTE* conversionWork[2];
  BYTE* recordTextBuffer;
  BYTE* formTextBuffer;
  // Control records: what the verbs set for the pages that follow.
  DWORD nupStartCell;          // "#STP"
  struct {
    BYTE switches[2];
    WORD first, last;          // 1 to 999
  } pageRange;                 // "PRCT"
  BYTE cancelRequested;        // "CAN " was taken once
  MpAttributeChange attributeChange;
  // Check mode ("CHKP"): the check's limit, the caller's data of the
  // measured group and the save area (made at the first check).
  MpCheckLimit checkLimit;
  const BYTE* checkData;
  struct MpCheckSave* checkSave;
  // Group sums: the lists of the form, the data area that stands in for
  // the record at a break, and the break state.
  MpGroupSumList* groupSums;
  BYTE* groupSumData;
  DWORD groupSumDataSize;
  BYTE groupSumBreak;
  MpGroupSumEntry* groupSumEntry;
  MpGroupSumList* groupSumList;
  // The current image state: the field's item kind, the media kind, the
  // reverse flag (128 or 0), the colour code, the active image sub-record
  // of the field and the target rectangle.
  struct {
    BYTE itemKind;
    BYTE mediaKind;
    BYTE reverse;
    BYTE colour;
    const void* subRecord;
    RECT rectangle;
  } image;
};
// The longest text converted is 65,535 bytes; every byte may grow into a
// 4-byte escape after the EUC expansion doubled it.
#define MP_CONVERSION_SOURCE_MAX 65535
#define MP_CONVERSION_BUFFER (8 * 65536 + 64)
#define MP_EDIT_BUFFER_SIZE (4 * 65536 + 64)
#define MP_STORED_TEXT_SIZE 520

// ---- status operations -----------------------------------------------------
void mpccm_StatusReset(MpStatusContext* s);
void mpccm_StatusInit(MpStatusContext* s);
int mpccm_SetStatus(MpFeedbackArea* feedback, MpStatusContext* s);
void mpccm_StatusFreeze(MpStatusContext* s);
DWORD mpccm_StatusCode(const MpStatusContext* s);
void mpStatus(MpStatusContext* s, DWORD word, LONG detail = 0, DWORD detail2 = 0);
DWORD mpEffectiveStatus(const MpStatusContext* s);
inline bool mpIsOk(DWORD word) { return word == MP_STATUS_OK; }
inline char mpCodeFirst(DWORD word) { return char((word >> 8) & 0xFF); }
inline char mpCodeSecond(DWORD word) { return char(word & 0xFF); }
inline bool mpIsCode(DWORD word, const char* code) {
  return mpCodeFirst(word) == code[0] && mpCodeSecond(word) == code[1];
}

// ---- handle table ------------------------------------------------------------
enum MpSlot { kSlotOutput = 0, kSlotPrinterDc = 1, kSlotAbortDialog = 2, kSlotBusy = 3 };
void mpccm_HandleClear();
int mpccm_HandleTake();
void mpccm_SetSlot(int index, int slot, UINT_PTR value);
void mpccm_GetSlot(int index, int slot, UINT_PTR* value);
void mpccm_HandleFree(int index);
int mpccm_HandleFind(int slot, UINT_PTR value);
int mpccm_SrchSlot(int slot, UINT_PTR value, int otherSlot, UINT_PTR* out);
int mpccm_TestSetSlot(int index, int slot, UINT_PTR value);
int mpccm_HandleEnter(MpOutput* output, MpFeedbackArea* feedback, MpStatusContext* s, int* index);

// ---- error trace and print log hooks -----------------------------------------
void mpclg_ErrTrace(void* log, const char* file, int line, const char* routine, MpStatusContext* s,
                    const char* callee, DWORD code);
#define MP_TRACE(s, routine, callee, code) \
  mpclg_ErrTrace((s)->log, __FILE__, __LINE__, (routine), (s), (callee), (code))
void mpclg_ErrCode(MpStatusContext* s);
int MpLogTrc_EventLog(MpStatusContext* s);
void* mpclg_Open(LPDWORD errorWord);
// The log context records the module context it writes through.
void mpclg_Link(void* log, EXMPTBL* module);
// The environment record and the module versions at open.
void mpclg_Header(MpOutput* output);
void mpclg_Version(MpOutput* output);
// The used-file collection: whether it is on, a copy of a used file
// (kind 2 environment file, 3 media) and the folder it goes to (or null).
bool MpLogTrc_Collects(const MpStatusContext* s);
void MpLogTrc_DownloadFile(MpStatusContext* s, int kind, LPCSTR path);
LPCSTR MpLogTrc_GetDir(const MpStatusContext* s);
// Deletes the log context's collection file and its folder.
void mpclg_RemoveCollection(void* log, EXMPTBL* module);
// The print-method record: kind 4 at open, 2 for a page-control block.
void MpLogTrc_PrintMethod(MpOutput* output, const DITBL* device, int kind, const BYTE* pageControl);
bool mpLogLibraryPresent();
// One attempt or end of a spooler call's retries (the printer log's retry file).
void MpLogTrc_RetryRecord(void* log, const char* call, const char* message, DWORD count);
// The printer's records (printer list, bin and paper tables with the paper
// and bin map, capabilities, device capabilities, driver) and a DEVMODE's
// record, written when printer logging is on; the back-end describes its
// printer in the print log's record.
struct LOGPRTINFO;
void MpLogTrc_PrinterRecords(MpStatusContext* s, const LOGPRTINFO* printer);
void MpLogTrc_DevmodeRecord(MpStatusContext* s, const LOGPRTINFO* printer, const DEVMODEA* devMode);
// The font selected for a request and a text run drawn with it, into the
// print log's font records (written when font logging is on).
struct MpLogFontSelection {
  SHORT size;
  WORD rotation;
  BYTE decoration, scaling, labelHorizontal, labelVertical;
  LONG height, width;
  LPCSTR face;
  HDC dc;
};
void MpLogTrc_FontFile(MpStatusContext* s, const MpLogFontSelection& font);
void MpLogTrc_FontText(MpStatusContext* s, LONG x, LONG y, LPCSTR text, DWORD length);

void mpclg_Close(void* log);
DWORD mpLogFlags(const void* log);
void mpLogSetFlags(void* log, DWORD flags);
void mpLogClearErrorSnapshots(void* log);
void mpclg_LogErrInit(void* log);
int mpclg_LogErrGet(void* log, DWORD* error);
void mpclg_Mark(MpOutput* output, const char* text);
// API-call trace records; each returns 0 or -1 (write failed).
void mpclg_TrcOpen(MpOutput* output, const MpOpenArea* open, const void* table);
void mpclg_TrcFeedback(MpOutput* output, int callNumber, const MpFeedbackArea* feedback,
                       int item, const void* data, DWORD length);
void mpclg_TrcWrite(MpOutput* output, const MpFeedbackArea* feedback, const void* record, DWORD length);
void mpclg_TrcControl(MpOutput* output, const MpFeedbackArea* feedback, const void* record);
void mpclg_TrcPage(MpOutput* output, const MpFeedbackArea* feedback, const BYTE* block);
void mpEncodeCheckPoint(const MpFeedbackArea* feedback, const MpCheckPointRecord* record, BYTE out[32]);
void mpclg_TrcClose(MpOutput* output);
void mpclg_TrcHwnd(MpOutput* output);
// The 256-byte encodings of the open and feedback areas in the trace.
void mpEncodeOpenArea(const MpOpenArea* open, BYTE out[256]);
void mpEncodeFeedbackArea(const MpFeedbackArea* feedback, BYTE out[256]);

// ---- switch set-up at open -------------------------------------------------------
void mpcSetupSwitches(MpOutput* output);
// The preview mode from DOLMPRE and the environment (none on file outputs,
// with metafile output or in device mode 1).
void mpcSetupPreview(MpOutput* output);

// ---- open, close, timing ---------------------------------------------------------
MpOutput* mpcop000_open(MpStatusContext* s, MpOpenArea* open, LPCSTR environmentFile,
                        const void* table, LPCSTR exportedFile, EXMPTBL* module, HINSTANCE instance);
int mpccl000_close(MpStatusContext* s, MpOutput* output, MpFeedbackArea* feedback);
DolpEnvRecord* mpcop002_pflopen(const MpOpenArea* open, LPCSTR environmentFile, const void* table,
                                int* kind, DWORD* detail);
DWORD mpc_TimeStart();
void mpc_TimeLog(EXMPTBL* module, const char* call, char* timingFile, DWORD start, int openSwitch);
HINSTANCE mpModuleInstance();

// ---- record entries ---------------------------------------------------------------
int mpcrd000_read(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, void* data);
int mpcwr000_write(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, const void* record);
int mpclb001_pgwrt(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, const void* block);
int mpclb002_ovchg(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, const void* list);
int mpclb003_lnwrt(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, const void* line);
// Positioning of FW and PW records; 0, or -1 with "26".
int mpcPositionLineShift(MpStatusContext* s, MpOutput* o, const char word[4]);
int mpcPositionPartition(MpStatusContext* s, MpOutput* o, const char word[4]);
// The 16-bit word of four digits at bytes 36-37 of a page-control block.
WORD mpcMergePageDigits(WORD previous, WORD next);

// ---- device layer -----------------------------------------------------------------
int mpfop_devkind(MpStatusContext* s, MpOutput* o);
MpDeviceHead* mpfop000_open(MpStatusContext* s, DITBL* d);
int mpfrd000_read(MpStatusContext* s, DITBL* d, MpDeviceHead* b, int kind, void* data);
int mpfwr001_ioctl(MpStatusContext* s, DITBL* d, MpDeviceHead* b, int control);
int mpfcl000_close(MpStatusContext* s, DITBL* d, MpDeviceHead* b);
int mpfdv_today(MpStatusContext* s, DITBL* d, MpDateRecord* date);
BYTE mpfdv_eraYear(WORD year, BYTE month, BYTE day);
// The era of a date: 0 Meiji ... 4 Reiwa, -1 before Meiji; `eraYear` the
// year within the era.
int mpfdv_Era(int year, int month, int day, int* eraYear);
// The page's temporary files through the back-end (file outputs answer 0).
int mpfmt001_deltmpf(MpStatusContext* s, DITBL* d, MpDeviceHead* b, const MpTempFileList* files, int closeFlag);
int mpfwr015_ovint(MpStatusContext* s, DITBL* d, MpDeviceHead* b);
int mpfwr017_ovseach(MpStatusContext* s, DITBL* d, MpDeviceHead* b);
int mpfwr018_ovsqchk(MpStatusContext* s, DITBL* d, MpDeviceHead* b);
// The device's unprintable margins (x, y) in 1/7200 inch, as its back-end
// answers them (a printer's own; 0 for the file outputs' pages).
void mpfdv_physofs(DITBL* d, MpDeviceHead* b, LONG out[2]);
// The width and length of a paper by the name the device gives it (a
// printer's paper list); unchanged when the device has no such paper.
void mpfdv_papersize(DITBL* d, MpDeviceHead* b, const char* name, LONG* width, LONG* height);

// ---- utilities --------------------------------------------------------------------
BYTE mpccm_CodeSys(const MpOutput* o, int codeKind);
int mpccm_CodeKind(const MpOutput* o, int codeSystem);
BYTE mpccm_SideCode(int value);
int mpccm_OutCodeKind(const MpOutput* o);
int mpccm_OutByteOrder(const MpOutput* o);
int mpccm_FillCopy(void* destination, const void* source, BYTE fill, DWORD length);
// The platform's class (ExMpStrCharType) of the character at `at` of a
// text of `length` bytes, never reading past the text.
BYTE mpccm_CharType(EXMPTBL* module, const BYTE* text, DWORD at, DWORD length, int mode, BYTE* shift,
                    int codeKind);
DITBL* mpccm_GetDitbl(MpOutput* o);
MpDeviceHead* mpccm_GetDevtbl(MpOutput* o);
EXMPTBL* mpccm_GetModCtx(MpOutput* o);
MpStatusContext* mpccm_GetErrCtx(MpOutput* o);
DWORD mpLogErrorWord(DWORD error, BYTE site, BYTE memorySite);

// ---- character tables, preview, N-up, form load, settings and control records ---
// The character control table: made at open for 4,096 characters, grown
// for longer texts, released at close; 0 or -1 ("21").
int mpfchr000_getcharctltbl(MpStatusContext* s, DITBL* d, DWORD characters);
void mpfchr_ReleaseTable(DITBL* d);
// The preview switch and keys at open (0, or -1 when the copy cannot be
// written), the N-up reset at open and the pending cells at close.
int mpcPreviewSetup(MpStatusContext* s, MpOutput* o, LPCSTR path, int previewSwitch);
void mpcNupReset(MpOutput* o);
int mpcNupFlush(MpStatusContext* s, MpOutput* o);
// A page skip that also ends the current merged sheet ("PAGE" while pages
// are merged onto sheets).
int mpcNupSheetBreak(MpStatusContext* s, MpOutput* o);
int mpc_previewset(MpOutput* o, DITBL* d);
int mpc_previewchg(MpOutput* o, LPCSTR copy, int flag);
// Bit 26 of the print log flags: the call ended with an error.
void mpc_LogErrMark(MpStatusContext* s);
// The N-up dispatch: 0 on file outputs, else the Windows step's result.
int mpcmt100_mtsetmain(MpStatusContext* s, MpOutput* o);
int mpcmt101_mtptnchk(MpStatusContext* s, MpOutput* o);
int mpcmt110_mtsetmrg(MpStatusContext* s, MpOutput* o);
int mpcmt_mtptnrect(MpOutput* o);
int mpcmt_mtgridrect(MpOutput* o);
int mpcmt_mtreduce(MpOutput* o);
int mpcmt_mtpaper(MpOutput* o);
int mpcmt200_mtwrtmain(MpStatusContext* s, MpOutput* o);
int mpcmt_mtsheetset(MpOutput* o);
int mpcmt220_mtwrt(MpStatusContext* s, MpOutput* o);
int mpcmt221_mtprtwrt(MpStatusContext* s, MpOutput* o, const RECT* cell, LPCSTR file, int flag);
int mpcmt230_mtdel(MpStatusContext* s, MpOutput* o, int flag);
int mpcmt231_mtpgskp(MpStatusContext* s, MpOutput* o);
// Paper size in 1/7200 inch by paper code and orientation.
int mpcmt_papersize(MpOutput* o, int paperCode, int orientation, LONG* width, LONG* height);
int mpcFormLoad(MpStatusContext* s, MpOutput* o);
void mpc_FormFree(MpOutput* o);
int mpcFormChange(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, DWORD noFormValue);
int mpcFinalSettings(MpStatusContext* s, MpOutput* o);
int mpcEnvironmentCopy(MpStatusContext* s, MpOutput* o);
// Whether the request's two-character parameter (feedback bytes 22-23) is
// `two`.
inline bool mpQualifierIs(const MpOutput* o, const char* two) {
  return o->request.qualifier[0] == two[0] && o->request.qualifier[1] == two[1];
}
// Check mode: the check data of a "CHKP" record, the report of the
// measured height into the writer value, the save and restore around the
// measuring, and the release of the save area at close.
int mpccm402_SetCheckData(MpStatusContext* s, MpOutput* o, const void* data);
void mpccm403_CheckReport(MpOutput* o);
void mpccm_CheckFree(MpOutput* o);
// The character tables of line breaking: kind 0 the built-in ones (at
// open), 1 the form's (at a form change), 2 the print environment's (at
// open and at every settings merge).
void mpccm_SetCharTables(MpStatusContext* s, MpOutput* o, int kind);
// The duplex capability bits of an output (0x10 duplex setting 512, 0x20
// or 0x40 the printer's choice, 0x01 the environment's duplex switch off).
WORD mpcDuplexCapability(MpOutput* o);
// Groups of DolpEnvRecord::givenSettings that win over the form's.
#define MP_GIVEN_SCALE 0x01
#define MP_GIVEN_PAPER 0x02
#define MP_GIVEN_SOURCE 0x04
#define MP_GIVEN_ORIENTATION 0x08
#define MP_GIVEN_ORIGIN 0x10
#define MP_GIVEN_OVERLAY 0x20
// The control-record writer; 0 or -1.
int mpcwr011_ctwt(MpStatusContext* s, MpFeedbackArea* f, MpOutput* o, const void* record);
// User forms ("#MDT" enters, "#MDL" deletes the form of the request).
int mpcUserFormRecord(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, bool enter);
// XML buffers ("XMEM", "XINF", "XFIL").
int mpcxl314_setmem(MpStatusContext* s, MpOutput* o, const BYTE* record);
int mpcxl315_getinf(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, const BYTE* record);
int mpcxl316_setxfile(MpStatusContext* s, MpOutput* o, const BYTE* record);
// Group sums ("GRPS", "GRPB").
int mpcwr331_grpsstart(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, const BYTE* record);
int mpcwr332_grpsbreak(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, const BYTE* record);
int mpcRecordWrite(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, const void* record);
// The XML device calls (the file table's XML entries).
MpDeviceHead* mpfxl000_open(MpStatusContext* s, DITBL* d);
int mpfxl000_close(MpStatusContext* s, DITBL* d, MpDeviceHead* b);
int mpfxl000_read(MpStatusContext* s, DITBL* d, MpDeviceHead* b);
int mpfxl001_write(MpStatusContext* s, DITBL* d, MpDeviceHead* b);
int mpfxl003_xinf(MpStatusContext* s, DITBL* d, MpDeviceHead* b);
int mpcXmlOpen(MpStatusContext* s, MpOutput* o);
int mpcXmlClose(MpStatusContext* s, MpOutput* o);
int mpcXmlWrite(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, const void* record);
// The Unicode settings check: 0 with the Unicode switch off; with it on, 1
// when the four names are given and the conversion name is accepted, else -1.
int mpcwr_unichk(const DITBL* d);
int mpcXmlRead(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, void* data);
int mpcReadField(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, void* data);
void mpcDeleteButtonFiles(MpOutput* o);
int mpc_GlyphScan(DITBL* device, LPCSTR folder);
int mpc_UniWidthSet(EXMPTBL* module, MpOutput* o, DITBL* device);

// ---- request checks, per-record state, field attributes, repeat tables ------------
// The 37 control verbs in table order, ended by an empty row.
extern const MpControlVerb kMpControlVerbs[38];
int mpccm205_dcchk(MpStatusContext* s, MpCheckResult* result, MpFeedbackArea* f, MpOutput* o);
int mpccm201_chk(MpStatusContext* s, MpOutput* o, int kind);
// Clears the per-record state before every record.
void mpcRecordReset(MpOutput* o);
// Frees what the record interpretation holds (at close).
void mpcRecordStateFree(MpOutput* o);
// The form name of a request in the output's record form name buffer.
char* mpccm_ReqFormName(MpOutput* o, const MpFeedbackArea* f);
// The current field's attribute area: 0 with its address, kind (0 8 bytes,
// 1 5 bytes, 2 3 bytes) and length, or -1 when it has none.
int mpccm_AttrArea(const MpOutput* o, const BYTE** area, BYTE* kind, BYTE* length);
// Decodes the current field's attributes; plainField 1 for plain fields.
void mpccm_FieldAttr(MpOutput* o, int plainField);
BYTE mpccm_FieldColour(const MpOutput* o);
void mpccm_NonPrintCheck(MpOutput* o);
void mpccm_NonPrintSet(MpOutput* o, char mark);
// Nonzero when the field is not to be printed by the repeat control.
int mpccm_PrintSuppressed(const MpOutput* o, const PMedFieldHead* field);
int mpccm_RepeatTableMake(MpStatusContext* s, MpOutput* o);
void mpccm_RepeatTableFill(MpOutput* o);
void mpccm_RepeatTableFree(MpOutput* o);
void mpccm_RepeatCheck(MpOutput* o);
int mpccm214_ntob(MpStatusContext* s, BYTE out[5], const char digits[12]);
// A length-prefixed number of up to 5 bytes (big endian) as 13 digits.
void mpccm_BinToDigits(const BYTE* value, char out[13]);
WORD mpccm_Ucs2Unit(const MpOutput* o, WORD unit);
// The modulus-10 check character of count digits (weights 3, 1, 3 ... from the
// rightmost), as the barcode writers of the core and the back-ends append it.
char mpcwr_cdigit(const char* digits, int count);
// The record writer's start check.
int mpcwr205_stchk(MpStatusContext* s, MpOutput* o, const char name[8]);
// The print flag of the group a request names: after the start check (-1
// when it fails), bit 0 of the group's record flags when the request names
// the loaded form and the form's record flags have bit 0 or bit 5; else -2.
int mpccm_GroupPrintFlag(MpStatusContext* s, MpOutput* o, const MpFeedbackArea* f);

// ---- form cache, form load and form change ---------------------------------------
struct MpFormCache;
// Makes the output's form cache (kept in formContext); 0, or -1 with "21".
int mpccm101_medts(MpStatusContext* s, MpOutput* o, WORD capacity, const char* formDirectory,
                   const char* suffix, BYTE readerFlag, BYTE recordCodeSystem, BYTE recordSwitch,
                   BYTE byteOrderSwitch, const BYTE halfSubstitute[2], const BYTE fullSubstitute[3],
                   DWORD conversionOption, EXMPTBL* module);
MpFormCache* mpcFormCache(const MpOutput* o);
// Makes the named form the output's current form (MpOutput::media); 0 or -1.
int mpccm100_mcntl(MpStatusContext* s, MpOutput* o, const char* name);
// Changes to the named form: 0 changed, 1 the same form, -1 error.
int mpccm203_mdchg(MpStatusContext* s, MpOutput* o, const char* name);
int mpccm206_medchk(MpStatusContext* s, MpOutput* o, int changed);
// Clears the output's pointers into the records of the form it leaves.
void mpcDropFormReferences(MpOutput* o);
// Group sums: the forced break of every open run (before a page or form
// change), the request check of "GRPS" and "GRPB" and the break of one
// entry.
int mpccm415_GrpsForceBreak(MpStatusContext* s, MpOutput* o);
int mpccm410_GrpsCheck(MpStatusContext* s, MpOutput* o, const MpFeedbackArea* f, const BYTE* record,
                       MpGroupSumRequest* out);
int mpcwr333_grpsbreakSub(MpStatusContext* s, MpOutput* o, MpGroupSumList* l, MpGroupSumEntry* e);
// The lists and entries go with the form (a form change) and, with the
// data area, with the output (close).
void mpccm411_GrpsRelease(MpOutput* o);
void mpccm_GrpsFree(MpOutput* o);
// The tracking of a group's write: its start, its fields (1: captured for
// a group sum instead of printed; -1 no memory) and its end.
void mpccm_GrpsStartPositions(MpOutput* o);
int mpccm_GrpsCapture(MpOutput* o, PMedFieldHead* f);
void mpccm_GrpsTotals(MpOutput* o);
// The form's page parts and whether it has frames.
WORD mpcFormPartitionCount(const PMedDef* media);
bool mpcFormHasFrames(const PMedDef* media);

// The common answer written into the feedback area after a successful call.
void mpcAnswer(MpOutput* o, MpFeedbackArea* f, DWORD writerValue);
