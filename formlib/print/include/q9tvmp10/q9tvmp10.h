// The print engine: its exported print API, the caller areas that cross it
// (feedback area, open area), the status word and status context of every
// call, and the records that the output back-ends share with the core
// (device information DITBL, printer information PRINF, the common head of
// a device block) together with the seam through which a back-end plugs in.
#pragma once

#include <cstddef>

#include "q9tvmp11/q9tvmp11.h"
#include "q9tvmp12/q9tvmp12.h"

// ---------------------------------------------------------------------------
// Status word: return code in bits 8-15 (first character) and 0-7, site in
// bits 16-23, group in bits 24-31. Only 0x3030 is success.
#define MP_STATUS_OK 0x3030u
constexpr DWORD MpStatusWord(char first, char second, BYTE site, BYTE group) {
  return (DWORD(group) << 24) | (DWORD(site) << 16) | (DWORD(BYTE(first)) << 8) | BYTE(second);
}

// The guard value of DolpOpenPPEx, stamped into bytes 252-255 of an open
// area prepared for it (the display engine's open stamps the same value).
#define MP_OPEN_GUARD 0x5A4D5050u

// ---------------------------------------------------------------------------
// The feedback area: 256 bytes owned by the caller, given to every call but
// the window call. Offsets before the first pointer (100) are the
// documented ones; a pointer widens its slot.
struct MpFeedbackArea {
  char recordKind[2];      // 0: "  " data, "CT" control, "FW" line shift, "PW" partition
  char recordName[8];      // 2: group or field name, blank-padded
  char formName[8];        // 10: blank-padded; all blanks: no form name
  char verb[4];            // 18: control verb or positioning word
  char parameter[2];       // 22: two-digit parameter of some verbs
  DWORD callerWord;        // 24: display engine: the caller's word, returned in its completion
                           //     and matched by a read's cancel
  DWORD optionWord;        // 28: display engine: option bits of a read or write
  WORD partitionNumber;    // 32: display engine: the window partition (0 = 1)
  char scope;              // 34: display engine: 'A', 'V', 'X' output scope, 'R' read rule
  BYTE reserved35;         // 35
  WORD fieldNumber;        // 36: display engine: field number of a one-field scope
  char itemName[6];        // 38: display engine: item name ("@ALLF ", "@ALLVD")
  BYTE reserved44[36];     // 44
  char returnCode[2];      // 80: out
  WORD lineNumber;         // 82: out, 1-based line on the form
  DWORD status;            // 84: out, the whole status word
  BYTE reserved88[4];      // 88
  DWORD recordLength;      // 92: in, 0 = default; the display engine's notification window
  WORD pageNumber;         // 96: out, pages output + 1 (after close: pages output)
  BYTE reserved98[2];      // 98
  const char* longFormName;  // 100: with open flags bit 28
  BYTE reserved104[60];
  const void* userFormData;  // 164: form data of the user-form control records
  BYTE reserved168[4];
  LONG detail;             // 172: out
  DWORD detail2;           // 176: out
  BYTE reserved180[4];
  const void* dateRecord;  // 184: caller's date and time record, or null
  WORD partitionIndex;     // 188: out
  WORD partitionCount;     // 190: out
  DWORD pageNumber32;      // 192: out
  DWORD writerValue;       // 196: out
  BYTE reserved200[52];
  DWORD controlParameter;  // 252: 32-bit parameter of some control verbs
};
static_assert(offsetof(MpFeedbackArea, optionWord) == 28);
static_assert(offsetof(MpFeedbackArea, scope) == 34);
static_assert(offsetof(MpFeedbackArea, fieldNumber) == 36);
static_assert(offsetof(MpFeedbackArea, returnCode) == 80);
static_assert(offsetof(MpFeedbackArea, status) == 84);
static_assert(offsetof(MpFeedbackArea, recordLength) == 92);
static_assert(offsetof(MpFeedbackArea, pageNumber) == 96);
static_assert(offsetof(MpFeedbackArea, longFormName) >= 100);

// The record of a "CHKP" control record (check request): the group to
// check, its placement type and line count, the data reference and, by the
// qualifier (feedback bytes 22-23), the named group ("PT") or a position
// ("PG", "FR"). The check data proper starts at byte 8.
struct MpCheckPointRecord {
  char groupName[8];
  WORD placement;
  WORD lineCount;
  DWORD dataReference;
  DWORD position;          // "PG", "FR"
  const char* namedGroup;  // "PT": 6-character group name
};

// The record of an "XMEM" control record: the caller's memory buffer.
struct MpMemoryBlockRecord {
  DWORD length;
  const void* address;
};

// Open area flags (bytes 4-7).
#define MP_OPEN_COLOUR_LIST 0x00400000u    // bit 22: colour list at 240 given
#define MP_OPEN_PREVIEW 0x00800000u        // bit 23: preview value at 244 given
#define MP_OPEN_NO_CONVERSION 0x02000000u  // bit 25: set = conversion switch off
#define MP_OPEN_TRACE_ATTRS 0x08000000u    // bit 27: trace the field attribute table
#define MP_OPEN_LONG_NAME 0x10000000u      // bit 28: long form name in the feedback area
#define MP_OPEN_FIELD_ATTRS 0x40000000u    // bit 30: field attribute table at 24 given
#define MP_OPEN_PAGE_CONTROL 0x80000000u   // bit 31: page-control mode

// The open area: 256 bytes owned by the caller, first argument of the opens.
struct MpOpenArea {
  BYTE codeType;             // 0: 0 system code, 1-7 and 16 the code systems
  BYTE tableFlags;           // 1: bit 7 the fourth open argument is a print information table
  BYTE codeSwitch;           // 2
  BYTE codeOption;           // 3
  DWORD flags;               // 4
  DWORD defaultRecordLength; // 8
  DWORD ownerWindow;         // 12: 0 none
  BYTE recordSwitch;         // 16
  BYTE reserved17[7];
  const DWORD* fieldAttributes;  // 24
  DWORD formContext;         // 28: out
  DWORD handleIndex;         // 32: during the open
  LONG outputIndex;          // 36: 0 ... N-1, or -1 without distribution
  BYTE reserved40[200];
  const BYTE* colourList;    // 240: 4-byte entries ended by a zero mark byte
  DWORD previewValue;        // 244
  DWORD backendValue;        // 248
  DWORD guard;               // 252: MP_OPEN_GUARD for DolpOpenPPEx
};
static_assert(offsetof(MpOpenArea, fieldAttributes) >= 24);
static_assert(offsetof(MpOpenArea, defaultRecordLength) == 8);

// ---------------------------------------------------------------------------
// The status context of a call (one in every output control block).
struct MpStatusContext {
  DWORD status;
  LONG detail;
  DWORD detail2;
  DWORD savedStatus;  // MP_STATUS_OK while none is saved
  LONG savedDetail;
  DWORD savedDetail2;
  EXMPTBL* module;
  void* log;             // the output's print log context
  const char* name;      // text named in error messages
  const char* message;   // "OPEN error." ...
  BYTE eventLogKind;     // 0 error, 1 information, 2 warning
  BYTE eventLogged;      // 1 once an error entry went to the event log
};

// ---------------------------------------------------------------------------
// Printer information, filled by the back-ends (the core only tests it).
#define MP_PRINTER_STREAM 14
#define MP_PRINTER_PDF 15
#define MP_PRINTER_XML 16
#define MP_PRINTER_UNICODE 18
// Capability bits.
#define MP_CAP_ID_READ 0x00000002u
#define MP_CAP_BARCODE_READ 0x00000008u
struct PRINF {
  char tag[8];             // "PRINF"
  BYTE modelKind;          // 14 stream, 15 PDF, 16 XML, 18, others by family
  BYTE family;             // families 4 and 6 widen ruled lines; 4, 6, 10, 11 take long faces
  BYTE printerClass;       // 3 and 5 keep orientation 3
  BYTE paperHandling;      // 1, 3, 5
  WORD resolutionX;        // dpi
  WORD resolutionY;
  DWORD capabilities;      // MP_CAP_*: ID read, barcode read, ID write, drawn barcode ...
  BYTE doubleByteCaps;     // rotation, layouts A and B, style, enlargement, device fonts
  BYTE singleByteCaps;
  BYTE capabilityByte;     // bits 2 and 3
  BYTE offsetByte;         // bits 0 and 5
  WORD deviceFlags;        // bit 3, 4, 5, 6, 8; bit 12 keeps overlays by number
  BYTE overlayCapacity;
  BYTE paperFeedKind;      // 1 and 2 cut sheets
  char printerType[12];
};

// Device kinds of DITBL.
#define MP_DEVICE_PRINTER1 1
#define MP_DEVICE_PRINTER2 2
#define MP_DEVICE_PRINTER3 3
#define MP_DEVICE_FILE 4

// Device state flags.
#define MP_DEVSTATE_OPENED 0x01
#define MP_DEVSTATE_FLUSH_PENDING 0x10
// Control flags.
#define MP_CONTROL_ENV_BIT3 0x08
#define MP_CONTROL_CANCEL 0x10
#define MP_CONTROL_PREVIEW 0x40
// Window flags.
#define MP_WINDOW_USES_OWNER 0x01
#define MP_WINDOW_OWNER_SET 0x02

struct OVNAME;
struct MpOutput;  // the output control block (DOLCT)

// Colour table entry: three colour bytes and a spare byte.
struct MpColour {
  BYTE c[3];
  BYTE spare;
};
#define MP_COLOURS 176

// The device information table.
struct DITBL {
  char tag[8];             // "DITBL"
  BYTE deviceKind;         // MP_DEVICE_*
  MpColour* colours;       // MP_COLOURS entries
  PRINF* printer;
  BYTE deviceState;        // MP_DEVSTATE_*
  OVNAME* overlayNames;
  BYTE windowFlags;        // MP_WINDOW_*
  BYTE controlFlags;       // MP_CONTROL_*
  HWND ownerWindow;
  HINSTANCE moduleInstance;
  DWORD pageCounter;       // pages output
  DWORD backendValue;      // open area bytes 248-251
  MpOutput* output;
  EXMPTBL* module;
  MpStatusContext* statusContext;
  BYTE recordCodeSystem;
  BYTE outputCodeSystem;
  BYTE systemCodeSystem;
  DWORD previewValue;
  DWORD handleIndex;
  BYTE conversionSwitch;   // open flags bit 25 clear
  BYTE thirdCodeSwitch;    // always 1
  BYTE cancelOnError;      // 1: write and close errors become "92"
  WORD outputMode;         // 0x100, 0x200, 0x300
  BYTE fileOutputKind;     // 1 stream, 2 PDF, 3 XML
  BYTE printing;           // the platform reports printing
  // Page control.
  BYTE pageSelectionSkip;
  BYTE holdFlag;
  BYTE pageType;           // 1, 2, 3 or other
  BYTE lastPageTurned;     // the last page was of type 2 or 3
  BYTE pageOutputKind;     // set by the back-end at every page start
  BYTE overlayState[2];    // first and second flag byte of the page's overlay state
  LONG commonOffset;       // -1: none
  LONG originPairs[2][2];  // first and second origin pair (x, y)
  WORD shiftWord;
  BYTE marginSwitch;
  WORD offsetWord;
  BYTE deferErrors;        // 1: overlay mismatches are deferred
  DWORD deferredStatus;    // written by a back-end after the fact
  LONG deferredDetail;
  char* formName;          // 260 bytes: the form handed to the device
  char* checkAnswer;       // 520 bytes: answer of the environment file check
  BYTE* deviceOptions;     // 1,176 bytes; word at 108 receives the colour list
  BYTE* logState;          // byte 1: a log write failed, word at 4: its error
  BYTE* glyphBitmaps[2];   // horizontal and vertical, 8,192 bytes each
  BYTE widthMode;          // 0-3
  const DolpEnvRecord* environment;
};

// The overlay names of an output.
struct OVNAME {
  char tag[8];             // "OVNAME"
  WORD count;              // overlays of the page
  char currentName[1040];
  char* names[16];         // 1,040-byte overlay file names
};

// One overlay of a device block's overlay control.
struct MpOverlayEntry {
  char name[1040];
  WORD number;             // 1-based
  BYTE outputKind;
  BYTE previousOutputKind;
};
#define MP_OVERLAY_ENTRIES 16

// The head that every device block (DEVTBL, STMVDI, DEVXML) starts with:
// the fields the core reads and resets.
struct MpDeviceHead {
  char tag[8];
  LONG currentX, currentY;
  LONG originX, originY;
  LONG positionX, positionY, savedY;
  DWORD partitionWord;     // cleared at each non-control write
  // Page state reset at the first page and for page type 3.
  LONG pageState32[2];     // 1,440 and 720
  WORD pageState16[2];     // 105 and 105
  WORD pageStateWords[8];  // 2, 6, 12, 4, 20, 4, 4, 4
  WORD linePitch16;        // 1,200 for every page
  LONG pageValue32;        // 0 for every page
  BYTE pageWork[2][512];
  // Overlay control.
  MpOverlayEntry overlays[MP_OVERLAY_ENTRIES];
  WORD overlaysInUse;
  WORD currentOverlay;     // 1-based, 0 none
  BYTE overlayActive;
  BYTE overlayChanged;
  SHORT paperMap[18];      // A3 ... AUTO: the printer's numbers
};

// ---------------------------------------------------------------------------
// The seam between the core and the back-ends: one table of routines per
// family (printers, file outputs). Each routine returns 0 (or the device
// block) on success and a negative value after setting the status.
#define MP_BACKEND_PRINTER 0
#define MP_BACKEND_FILE 1
struct MpBackendTable {
  // Printers: the printer-type choice (0, 1, 2 for the three families).
  // Files: the file-output set-up (0, or negative).
  int (*chooseKind)(MpStatusContext* status, DITBL* device, const DolpEnvRecord* environment);
  MpDeviceHead* (*open)(MpStatusContext* status, DITBL* device);
  // Device controls 1 page control, 2 page set, 3 sheet insert, 4 sheet
  // eject, 5 print, 6 print clear.
  int (*control)(MpStatusContext* status, DITBL* device, MpDeviceHead* block, int control);
  // Page start: the back-end sets the page's output kind.
  int (*pageStart)(MpStatusContext* status, DITBL* device, MpDeviceHead* block);
  int (*read)(MpStatusContext* status, DITBL* device, MpDeviceHead* block, int kind, void* data);
  int (*close)(MpStatusContext* status, DITBL* device, MpDeviceHead* block);
  // The local date and time (the Windows back-end's clock call).
  int (*localTime)(SYSTEMTIME* now);
};

// Installs the routines of a family (null removes them); returns the
// previous table.
ZUN_EXPORT const MpBackendTable* MpSetBackend(int family, const MpBackendTable* table);

// ---------------------------------------------------------------------------
// The print API.
ZUN_EXPORT void* DolpOpenEx(MpOpenArea* open, MpFeedbackArea* feedback, LPCSTR environmentFile,
                            const void* printInfoTable);
ZUN_EXPORT void* DolpOpenPPEx(MpOpenArea* open, MpFeedbackArea* feedback, LPCSTR environmentFile,
                              const void* printInfoTable);
ZUN_EXPORT int DolpReadEx(void* handle, MpFeedbackArea* feedback, void* data);
ZUN_EXPORT int DolpWriteEx(void* handle, MpFeedbackArea* feedback, const void* record);
ZUN_EXPORT int DolpPgctlEx(void* handle, MpFeedbackArea* feedback, const void* pageControl);
ZUN_EXPORT int DolpChgovlEx(void* handle, MpFeedbackArea* feedback, const void* overlayList);
ZUN_EXPORT int DolpLWriteEx(void* handle, MpFeedbackArea* feedback, const void* lineRecord);
ZUN_EXPORT int DolpCloseEx(void* handle, MpFeedbackArea* feedback);
ZUN_EXPORT int DolpHwndEx(void* handle, HWND window);
ZUN_EXPORT int DolpCancelEx(void* handle, MpFeedbackArea* feedback);

// The first window class's procedure (the second one's does the same).
ZUN_EXPORT LRESULT mpfcm300_wproc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
