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
  const DWORD* fieldAttributes;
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
};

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
int mpfwr015_ovint(MpStatusContext* s, DITBL* d, MpDeviceHead* b);
int mpfwr017_ovseach(MpStatusContext* s, DITBL* d, MpDeviceHead* b);
int mpfwr018_ovsqchk(MpStatusContext* s, DITBL* d, MpDeviceHead* b);

// ---- utilities --------------------------------------------------------------------
BYTE mpccm_CodeSys(const MpOutput* o, int codeKind);
int mpccm_CodeKind(const MpOutput* o, int codeSystem);
BYTE mpccm_SideCode(int value);
int mpccm_OutCodeKind(const MpOutput* o);
int mpccm_OutByteOrder(const MpOutput* o);
int mpccm_FillCopy(void* destination, const void* source, BYTE fill, DWORD length);
DITBL* mpccm_GetDitbl(MpOutput* o);
MpDeviceHead* mpccm_GetDevtbl(MpOutput* o);
EXMPTBL* mpccm_GetModCtx(MpOutput* o);
MpStatusContext* mpccm_GetErrCtx(MpOutput* o);
DWORD mpLogErrorWord(DWORD error, BYTE site, BYTE memorySite);

// ---- steps of later work (least behaviour until they are built) ------------------
int mpcCharInfoSetup(MpStatusContext* s, MpOutput* o, int entries);
void mpcCharInfoFree(MpOutput* o);
int mpcPreviewSetup(MpStatusContext* s, MpOutput* o, LPCSTR path, int previewSwitch);
void mpcNupReset(MpOutput* o);
int mpcNupFlush(MpStatusContext* s, MpOutput* o);
int mpcCodeConversionInit(MpStatusContext* s, MpOutput* o);
int mpcFormLoad(MpStatusContext* s, MpOutput* o);
void mpc_FormFree(MpOutput* o);
int mpcFormChange(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, DWORD noFormValue);
int mpcFinalSettings(MpStatusContext* s, MpOutput* o);
int mpcEnvironmentCopy(MpStatusContext* s, MpOutput* o);
int mpcRecordCheck(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, BYTE* kind);
void mpcRecordReset(MpOutput* o);
void mpcRecordStateFree(MpOutput* o);
int mpcControlRecord(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, const void* record);
int mpcRecordWrite(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, const void* record);
int mpcPageSkip(MpStatusContext* s, MpOutput* o);
int mpcLineWrite(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, const void* line);
int mpcXmlOpen(MpStatusContext* s, MpOutput* o);
int mpcXmlClose(MpStatusContext* s, MpOutput* o);
int mpcXmlWrite(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, const void* record);
int mpcXmlRead(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, void* data);
int mpcReadField(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, void* data);
void mpcDeleteButtonFiles(MpOutput* o);
int mpc_GlyphScan(DITBL* device, LPCSTR folder);
int mpc_UniWidthSet(EXMPTBL* module, MpOutput* o, DITBL* device);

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
// The form name of a request in the output's record form name area: the
// long name, or the 8 characters without trailing blanks.
char* mpcRequestFormName(MpOutput* o, const MpFeedbackArea* f);
// Clears the output's pointers into the records of the form it leaves.
void mpcDropFormReferences(MpOutput* o);
// Steps of other work that the form change runs (least behaviour until
// they are built).
int mpccm415_GrpsForceBreak(MpStatusContext* s, MpOutput* o);
int mpfcd001_chgiconv(MpStatusContext* s, MpOutput* o);
// The form's page parts and whether it has frames.
WORD mpcFormPartitionCount(const PMedDef* media);
bool mpcFormHasFrames(const PMedDef* media);

// The common answer written into the feedback area after a successful call.
void mpcAnswer(MpOutput* o, MpFeedbackArea* f, DWORD writerValue);
