// The print environment library: reads a print environment file (the
// printer-only script form: "*" comments, key-space-value lines, CR LF or LF,
// TAB accepted, a repeated key: the last wins) into an environment record
// that the print engine reads by field, converts a caller's print
// information table into one, checks a print file name and saves the record
// back as a file.
#pragma once

#include "q9tvura0/q9tvura0.h"
#include "w32base/w32base.h"

#define DOLPENV_TAG "KQZ-Dolm/MP PrintInfTbl"
#define DOLPENV_NAME_SIZE 1040     // one file name slot
#define DOLPENV_TEXT_SIZE 260      // a short text value
#define DOLPENV_MAX_DISTRIBUTE 64  // environments one DISTRIBUTE line may list
#define DOLPENV_CHECK_ANSWER_SIZE 520

// Details of a failing call (the 32-bit out value of every entry).
#define DOLPENV_DETAIL_RESOURCE 10  // memory or another resource: the engine reports "21"
#define DOLPENV_DETAIL_FILE '<'     // a file could not be opened, read or written
#define DOLPENV_DETAIL_ARGUMENT 1   // a missing or unusable argument
#define DOLPENV_DETAIL_FORMAT 2     // a line of the file is not key and value

// The print information table of the C interface: bytes 16 to 8,751 of its
// printer ID block. The engine logs 8,736 bytes of it when bit 0 of the flag
// byte at 216 is set, else 256.
#define DOLPENV_INFO_TABLE_SIZE 8736
#define DOLPENV_INFO_LONG_FLAG_OFFSET 216
struct DolpPrintInfoTable {
  char printerName[16];
  BYTE reserved[DOLPENV_INFO_LONG_FLAG_OFFSET - 16];
  BYTE flags;  // bit 0: the whole table is meaningful (logged in full)
  BYTE rest[DOLPENV_INFO_TABLE_SIZE - DOLPENV_INFO_LONG_FLAG_OFFSET - 1];
};
static_assert(sizeof(DolpPrintInfoTable) == DOLPENV_INFO_TABLE_SIZE);

struct DolpEnvEntries;  // every key and value of the file, in file order

// The environment record. Its fields are filled from the keys listed in
// docs/print-environment.md; keys the library does not interpret are kept in
// the entry list and saved back unchanged.
struct DolpEnvRecord {
  char tag[24];              // DOLPENV_TAG
  WORD environmentFlags;     // bit 15 copied to the output control block (ENVFLAG)
  WORD fileOutputKind;       // 0 printer, 1 page-description stream, 2 PDF, 3 XML (STREAM)
  void* unicodeInfoTable;    // Unicode information table, taken over by the engine at open
  char printerType[12];      // printer type text (PRTDRV)
  WORD logSetting;           // 0-3 (PRTLOG)
  WORD logSwitches[4];       // errors, printer, fonts, trace: used with log setting 0
  WORD logDetail;            // value logged with the print method record (PRTLOGLEVEL)
  WORD outputMode;           // 0x100, 0x200 or 0x300 (STREAMENV)
  WORD formKind;             // paper feed kind of the form (FORMKIND)
  WORD paperSource;          // paper source code (SUPLY)
  WORD paperSize;            // paper size code, 240 user size (FORMSIZE)
  WORD controlSwitch;        // 1 sets control flag bit 3 of the output (CONTSPOOL)
  WORD errorsBecomeCancel;   // 1: write and close errors become cancels (ERRCANCEL)
  WORD formLoadWord;         // handed to the form load (MEDCNT)
  WORD linesPerInch;         // first pitch value (LFCODE)
  WORD lineDots;             // second pitch value, in printer dots (PRTDOT)
  char formSuffix[16];       // form file extension (MEDSUF)
  char overlaySuffix[16];    // overlay file extension (OVLPSUF)
  BYTE readDisabled;         // nonzero: reads answer "00" without reading (PRTITEMCTL)
  WORD formSwitch;           // 0 is handed to the form load as a switch (PHYPAGE)
  WORD codeSwitch;           // 1 on, 2 off, other: the open area decides (CMPCTPRT)
  WORD formWord;             // handed to the form load (CMPCTTYPE)
  WORD dialogSetting;        // 1-4 (PRTDIALG)
  WORD previewSetting;       // 1-4 (QUALITYPRT)
  WORD widthMode;            // width table mode 0-3 (JALIGN)
  WORD unicodeFlag;          // 1 sets the flag after the code switch (SIDE)
  char fileOutputText[2];    // "Y" or "N", written for output mode 0x300
  UraUrlOptions urlOptions;  // URL options for file access
  char environmentPath[DOLPENV_NAME_SIZE];  // the file the record was read from
  char formFolder[DOLPENV_NAME_SIZE];       // MEDDIR
  char mediaFolder[DOLPENV_NAME_SIZE];      // MEDIADIR
  char overlayFolder[DOLPENV_NAME_SIZE];    // OVLPDIR
  char glyphFolder[DOLPENV_NAME_SIZE];      // external-character glyph files (PRTFONT)
  char streamFile[DOLPENV_NAME_SIZE];       // file output name (STREAMFILE)
  char printerName[DOLPENV_TEXT_SIZE];      // PRTNAME
  char messageName[DOLPENV_TEXT_SIZE];      // name shown in error messages (TITLE)
  DWORD distributeCount;                    // DISTRIBUTE: number of names
  char distribute[DOLPENV_MAX_DISTRIBUTE][DOLPENV_NAME_SIZE];
  DolpEnvEntries* entries;                  // owned by the library
};

ZUN_EXPORT DolpEnvRecord* DolpEnvOpenEx(void* reserved1, void* reserved2, LPCSTR fileName,
                                        void* reserved4, void* reserved5, int readSwitch,
                                        LPDWORD detail, void* reserved8);
ZUN_EXPORT DolpEnvRecord* DolpEnvOpen(void* reserved1, void* reserved2, LPCSTR fileName,
                                      void* reserved4, void* reserved5, int readSwitch,
                                      LPDWORD detail, void* reserved8);
ZUN_EXPORT int DolpEnvConv(DolpEnvRecord* record, void* reserved, const void* table,
                           void* reserved4, LPDWORD detail);
ZUN_EXPORT int DolpEnvRead(DolpEnvRecord* record, LPCSTR key, const void** value, LPDWORD count,
                           LPDWORD detail);
ZUN_EXPORT int DolpEnvWrite(DolpEnvRecord* record, LPCSTR key, LPCSTR value, DWORD length,
                            LPDWORD detail);
ZUN_EXPORT int DolpEnvCheckFile(DolpEnvRecord* record, void* reserved, LPCSTR printFile,
                                int outputIndex, LPCSTR environmentFile, const void* table,
                                LPSTR answer, LPDWORD detail);
ZUN_EXPORT int DolpEnvSaveFile(DolpEnvRecord* record, void* reserved, LPCSTR path, int option1,
                               int option2, int option3, LPDWORD detail);
ZUN_EXPORT int DolpEnvClose(DolpEnvRecord* record, void* reserved, LPDWORD detail);
