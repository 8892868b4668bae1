// The print log: the print engine's diagnostic collection under the
// temporary folder's DOLMPLOG folder (one log folder per print output, one
// file per record kind), the Windows event log records of printer errors,
// and copies of the resource files an output used.
#pragma once

#include "q9tvmp12/q9tvmp12.h"

#define LOG_TAG "LOGTBL"
#define LOG_PATH_SIZE 1040
#define LOG_KINDS 7  // index 0 the log folder, 1 to 6 the record kinds

// Record kinds and the files they go to.
#define LOG_KIND_HED 1  // HEDxxxx.TMP in the collection folder
#define LOG_KIND_ERR 2  // ERR.TMP in the log folder
#define LOG_KIND_RTY 3
#define LOG_KIND_PRT 4
#define LOG_KIND_FNT 5
#define LOG_KIND_TRC 6

// Bits of the flag word that the library reads or sets.
#define LOG_FLAG_FILTER_SNAPSHOTS 0x80000000u
#define LOG_FLAG_SNAPSHOT_WRITTEN 0x40000000u
#define LOG_FLAG_ERROR_LOGGING 0x20000000u

// The print log context: one per print output, from MpLog_LibraryOpen to
// MpLog_LibraryClose.
struct LOGTBL {
  HGLOBAL blockHandle;
  char tag[8];  // "LOGTBL"
  DWORD flags;  // the print engine's log switches
  UraHandle files[LOG_KINDS];               // valid while a record is written
  char paths[LOG_KINDS][LOG_PATH_SIZE];     // 0 the log folder, 1 to 6 each kind's file
  char kindNames[LOG_KINDS][8];             // "", "HED", "ERR", "RTY", "PRT", "FNT", "TRC"
  char* areas[4];                           // four work areas of LOG_PATH_SIZE bytes
  EXMPTBL* moduleContext;                   // the print engine's, set after the open
  BYTE errorSaved;
  DWORD savedError;
};

// The caller's record of a printer error for the event log.
struct LOGEVENT {
  LPCSTR sourceName;
  WORD eventType;  // 1 error, 2 warning, 0 or 3 information
  DWORD eventId;
  LPCSTR message;   // first line, may be null
  DWORD errorCode;  // low 16 bits the return code (first character high), high 16 bits a detail number
  DWORD detail1;
  DWORD detail2;
  DWORD unused;
  LPCSTR printerId;  // may be null
  DWORD errorWord;   // receives the failing call's error
};

// MpLog_ErrorFileWriteCode.
struct LOGERRCODE {
  DWORD libraryError;  // the status word
  DWORD systemError;
  DWORD toolError;
};

// MpLog_ErrorSnapShot.
struct LOGSNAPSHOT {
  BYTE reserved1[16];
  LPCSTR sourcePath;
  DWORD line;
  BYTE reserved2[8];
  LPCSTR collectingName;
  DWORD collectingValue;  // 0x3030 for the status "00"
  LPCSTR occurringName;
  DWORD occurringValue;
};

// MpLog_RetryInfomation.
struct LOGRETRY {
  LPCSTR functionName;
  LPCSTR content;
  DWORD count;
};

// MpLog_FontFileWriteFont.
struct LOGFONTREC {
  SHORT pointSize;
  WORD rotation;
  BYTE decoration;  // 1 italic, 2 bold, 3 bold italic
  BYTE scaling;     // low 4 bits 1 half, 2 subscript, 4 superscript; high 4 bits 1 flat, 2 tall, 3 double
  BYTE labelHorizontal;
  BYTE labelVertical;
  BYTE reserved[8];
  LONG verticalSize;
  LONG horizontalSize;
  LPCSTR fontName;
  HDC dc;  // with the font selected
};

// MpLogFnt_FileWrite_Text.
struct LOGTEXTREC {
  BYTE reserved[32];
  LONG startX;
  LONG positionY;
  DWORD length;
  LPCSTR text;
};

// MpLog_TraceFileWrite: kind 1 is the two bytes kind and call number;
// other kinds are the kind byte, the length and the data.
struct LOGTRACE {
  BYTE kind;
  BYTE callNumber;
  BYTE reserved[2];
  DWORD length;
  const void* data;
};

// MpLog_PrintMethod: how the form asked to print.
#define LOG_PRINT_METHOD_NAME_SIZE 1040
struct LOGPRINTMETHOD {
  WORD source;  // 1 the form, 2 the control record, 4 the printer information file
  WORD reserved1;
  DWORD page;
  WORD format;
  WORD feed;
  WORD paperSize;
  BYTE reserved2[114];
  char formName[LOG_PRINT_METHOD_NAME_SIZE];
  char overlayName[LOG_PRINT_METHOD_NAME_SIZE];
};

#define LOG_MAPPINGS 18  // A3 A4 A5 A6 B4 B5 LETTER LEGAL POST USER TRACTOR HOPPER1-4 MANUAL CFYD AUTO

// The printer information record that the PRT writers read.
struct LOGPRTINFO {
  BYTE reserved1[16];
  HANDLE printer;
  LPSTR printerName;
  LPSTR driverName;
  LPSTR portName;
  HDC dc;
  BYTE reserved2[12];
  WORD binCount;
  WORD binNameLength;  // 24
  LPCSTR binNames;     // binCount names of binNameLength bytes
  const SHORT* binNumbers;
  BYTE reserved3[4];
  WORD paperCount;
  WORD paperNameLength;  // 64
  LPCSTR paperNames;
  const SHORT* paperNumbers;
  const LONG* paperSizes;  // width, height per paper
  SHORT mappings[LOG_MAPPINGS];
};

ZUN_EXPORT LOGTBL* MpLog_LibraryOpen(LPDWORD errorWord);
ZUN_EXPORT void MpLog_LibraryClose(LOGTBL* log);
ZUN_EXPORT LOGTBL* MpLog_LogErrInit(LOGTBL* log);
ZUN_EXPORT void MpLog_LogErrSet(LOGTBL* log, DWORD error);
ZUN_EXPORT int MpLog_LogErrGet(LOGTBL* log, LPDWORD error);
ZUN_EXPORT int MpLog_EventlogOutDev(LOGEVENT* event);
ZUN_EXPORT int MpLog_DownloadFile(LOGTBL* log, int fileKind, LPCSTR path);

ZUN_EXPORT int MpLog_Environment(LOGTBL* log);
ZUN_EXPORT int MpLog_DllVersion(LOGTBL* log);
ZUN_EXPORT int MpLog_LibInfo(LOGTBL* log, LPCSTR apiName);
ZUN_EXPORT int MpLog_ErrorFileWriteCode(LOGTBL* log, const LOGERRCODE* code);
ZUN_EXPORT int MpLog_ErrorSnapShot(LOGTBL* log, const LOGSNAPSHOT* snapshot);
ZUN_EXPORT int MpLog_RetryInfomation(LOGTBL* log, const LOGRETRY* retry);
ZUN_EXPORT int MpLog_FontFileWriteFont(LOGTBL* log, const LOGFONTREC* font);
ZUN_EXPORT int MpLogFnt_FileWrite_Text(LOGTBL* log, const LOGTEXTREC* text);
ZUN_EXPORT void MpLog_TraceFileWrite(LOGTBL* log, const LOGTRACE* trace);

ZUN_EXPORT int MpLog_PrintMethod(LOGTBL* log, const LOGPRINTMETHOD* method);
ZUN_EXPORT int MpLog_MapInfomation(LOGTBL* log, const LOGPRTINFO* printer);
ZUN_EXPORT int MpLog_Capability(LOGTBL* log, const LOGPRTINFO* printer);
ZUN_EXPORT int MpLog_DeviceCaps(LOGTBL* log, const LOGPRTINFO* printer);
ZUN_EXPORT int MpLog_DriverInfomation(LOGTBL* log, const LOGPRTINFO* printer);
ZUN_EXPORT int MpLog_DevmodeStruct(LOGTBL* log, const LOGPRTINFO* printer, const DEVMODEA* devmode);
