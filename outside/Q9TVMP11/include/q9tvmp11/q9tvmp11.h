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
#define DOLPENV_STREAM_PDF 2  // fileOutputKind of the PDF file output (STREAM 2 or STREAM PDF)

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

#define DOLPENV_FACE_SIZE 32          // face families and the default face
#define DOLPENV_BREAK_TEXT_SIZE 100   // line-break character texts
#define DOLPENV_COMMAND_SIZE 64       // one printer command string
#define DOLPENV_PAPER_COMMANDS 13
#define DOLPENV_SOURCE_COMMANDS 20

// One line of the face alias table: a face name and the face that replaces it.
struct DolpEnvFaceAlias {
  const char* name;
  const char* alias;
};

// The page-selection bitmap: bit 7 of byte 0 switches selection on, page n
// is printed when bit 7 - (n mod 8) of byte n / 8 is set.
#define DOLPENV_PAGE_BITMAP_SIZE 12500

// The environment record. The fields are filled from the keys listed in
// docs/print-environment.md and written back to them on save; keys the
// library does not interpret are kept in the entry list and saved back
// unchanged. "@n" gives the byte offset a field has in the 32-bit record
// that callers and logs know; this record keeps the order but, with 64-bit
// pointers and larger name slots, not the offsets.
struct DolpEnvRecord {
  char tag[24];              // @0 DOLPENV_TAG
  WORD environmentFlags;     // @50 bit 15 copied to the output control block (ENVFLAG)
  WORD fileOutputKind;       // 0 printer, 1 page-description stream, 2 PDF, 3 XML (STREAM)
  void* unicodeInfoTable;    // @84 Unicode information table, taken over by the engine at open
  char printerType[12];      // @96 printer type text (PRTDRV)
  WORD logSetting;           // 0-3 (PRTLOG)
  WORD logSwitches[4];       // errors, printer, fonts, trace: used with log setting 0
  WORD logDetail;            // value logged with the print method record (PRTLOGLEVEL)
  WORD formKind;             // @212 paper feed kind of the form (FORMKIND)
  WORD paperSource;          // @216 paper source code, 240 custom (SUPLY)
  WORD paperSize;            // @218 paper size code, 240 user size (FORMSIZE)
  WORD outputMode;           // @240 0x100, 0x200 or 0x300 (STREAMENV)
  WORD controlSwitch;        // @280 1 sets control flag bit 3 of the output (CONTSPOOL)
  WORD errorsBecomeCancel;   // 1: write and close errors become cancels (ERRCANCEL)
  WORD formLoadWord;         // @290 capacity of the form cache, handed to the form load (MEDCNT)
  WORD linesPerInch;         // @304 first pitch value; 0: the form's line heights (LFCODE)
  WORD lineDots;             // @306 second pitch value, in printer dots (PRTDOT)
  char formSuffix[16];       // @438 form file extension (MEDSUF)
  char overlaySuffix[16];    // @440 overlay file extension (OVLPSUF)
  BYTE readDisabled;         // @480 nonzero: reads answer "00" without reading (PRTITEMCTL)
  WORD formSwitch;           // @702 0 is handed to the form load as a switch (PHYPAGE)
  WORD codeSwitch;           // @704 1 on, 2 off, other: the open area decides (CMPCTPRT)
  WORD formWord;             // @706 handed to the form load (CMPCTTYPE)
  BYTE boxCharacter;         // @714 box character of the XML field layout
  WORD unicodeFlag;          // @896 1 sets the output flag after the code switch
  // Unicode text fields: the switch (1 on) and four names, the second of
  // them the conversion name ("EJ_UNICODE" or "EJ_UNIVUD"); no key.
  WORD unicodeSwitch;
  char unicodeNames[4][DOLPENV_TEXT_SIZE];
  WORD designOption;         // @912 low byte handed to the XML output
  WORD designView;           // @914 1: XML field mode 0 instead of 2; low byte handed on
  WORD word370;              // @370 1: single-byte text gets style 2 (no key)
  WORD word718;              // @718 1: box text mode 1 instead of 2 (no key)
  WORD samplePrint;          // @482 1 with readDisabled set: fields print sample contents (no key)
  WORD yearBlankFill;        // @654 nonzero: "YY" of zero-suppressed date fields is blank-filled (no key)
  WORD noLengthWord;         // @410 1: mixed fields' data has no 16-bit length word (no key)
  WORD minimumGroupHeight;   // 1: groups lower than the first line stay as they are (no key)
  WORD emphasisMode;         // 5: emphasis frames of the fields are drawn (no key)
  // Page settings copied into the device information table at open.
  WORD orientation;          // 6: 1 for requests other than kind 1, 0 for kind 1 (PRTFORM)
  WORD copies;               // COPYG
  WORD secondCopies;         // second copy count; 0: the copies (no key)
  WORD outputStacker;        // 1-14 stackers 2-15, 15 stacker 17, 16 stacker 16; other: 1 (no key)
  WORD modeSetting;          // 1: the page's mode word is 2 on the first page (no key)
  WORD duplexSetting;        // 256 simplex, 512-767 duplex, 768 the printer's (SIDE)
  WORD duplexSwitch;         // 0 adds 0x01 to the duplex capability
  LONG userPaperWidth;       // user paper size in 0.1 mm (0 or -1: not given)
  LONG userPaperLength;
  WORD bindingFlip;          // 1: binding direction 0x4545 with both flip flags
  LONG bindingWidth;         // -1: not set
  WORD dropSimplexBinding;   // 1: no binding width for simplex printing
  WORD scale;                // percent
  LONG originX;              // origin offsets (PRTPOSX, PRTPOSY)
  LONG originY;
  LONG secondOriginX;        // origin offsets of the second kind (PRTMPOSX, PRTMPOSY)
  LONG secondOriginY;
  WORD givenSettings;        // groups that take priority over the form's settings
  WORD pageOptions;          // bit 0 asks for page option bit 0
  WORD orientation3Switch;   // 0 with orientation 3 sets page option bit 3
  WORD marginKeep;           // keep the printer margins
  WORD roundingSwitch;       // 1: line tops rounded to printer dots
  WORD byteOrder;            // UCS-2 byte-order setting: 1 already in output order
  WORD deviceMode;           // 1: no preview, partitions, frames or group sums
  WORD secondDeviceSetting;  // @214: 1 refuses the sheet-control records with device mode 1 too
  WORD advanceLinesPerInch;  // @226: the line pitch of "LVP " (0: 6 lines an inch)
  WORD retryInterval;        // spooler retry interval in 100 ms (0: 5)
  WORD retryCount;           // spooler retries (0: by platform)
  WORD contextChangeMode;    // page attribute changes: 1 reset the device context, 2 the same unless
                             // copies or duplex changed, 3 a new context (a new print job); 0: 2 (DCCHANGE)
  WORD dialogSetting;        // 1-4, replaces the dialog mode (SETPRTDIALOG)
  WORD previewSetting;       // 1-4, replaces the preview mode (PREVIEW)
  char printDialog[4];       // "Y" or "N": the print dialog was asked for (PRTDIALG)
  WORD widthMode;            // width emulation mode 0-3 (JALIGN)
  WORD pageNumberWidth;      // digits of page numbers with metafile output
  char metafileOutput[4];    // "N", "RP", "MP" or "FP" (METAOUT)
  char metafileDestination[4];  // "DSP" or "PRT" (METADC)
  BYTE metafileMethod[2];    // method bytes of the metafile output
  WORD pageSelection;        // 1: only pages first to last are printed (PRTPAGE)
  DWORD firstSelectablePage;
  DWORD lastSelectablePage;  // 99999: no last page
  BYTE pageSelectionBitmap[DOLPENV_PAGE_BITMAP_SIZE];  // from PRTPAGE's range
  const DolpEnvFaceAlias* faceAliases;  // from the MAPFONT lines, owned by the library
  DWORD faceAliasCount;
  // N-up (NUP, NUPRATIO, NUPPAPER): 1 2-up, 2 4-up across, 3 4-up down,
  // 5 reduction by NUPRATIO percent ('F' steps when 0), 6 reduction to the
  // paper code NUPPAPER, 7 the fixed logical page; other values none.
  WORD nupSetting;
  WORD nupRatio;             // reduction ratio in percent
  WORD nupPaperSize;         // paper code of the reduction to a paper (1-8 A3 to legal)
  WORD nupMarginMode;        // 1: sheets keep twice the printer's margins instead of 10 mm (NUPMARGIN)
  WORD deviceClass;          // 1 the special-device library, other an ordinary printer (DEVCLASS)
  WORD readerSetting;        // 0 sets the form reader's conversion flag bit 0
  DWORD readerOption;        // 1 selects conversion option 3 of the form reader
  char substituteFull[2];    // full-width substitute character, system code
  char substituteHalf;       // half-width substitute character, system code
  char faceFamily1[2][DOLPENV_FACE_SIZE];  // first and second face of family 1
  char faceFamily2[2][DOLPENV_FACE_SIZE];
  char defaultFace[DOLPENV_FACE_SIZE];     // FONTFACE
  char singleByteFace[DOLPENV_FACE_SIZE];  // face of single-byte text (ANKFONT)
  WORD singleByteStyle;      // 1 none, 3 family 2, others family 1
  char breakTextA[DOLPENV_BREAK_TEXT_SIZE];  // characters that must not start a line
  char breakTextB[DOLPENV_BREAK_TEXT_SIZE];  // characters that must not end a line
  char paperCommands[DOLPENV_PAPER_COMMANDS][DOLPENV_COMMAND_SIZE];
  char sourceCommands[DOLPENV_SOURCE_COMMANDS][DOLPENV_COMMAND_SIZE];
  char extraCommand[DOLPENV_COMMAND_SIZE];
  char fileOutputText[2];    // @9862 "Y" or "N", written for output mode 0x300
  // Barcodes: the function-character substitutes FNC1 to FNC4 (0 not set),
  // the barcode length mode (1: codes 9 and 198 begin with a length word;
  // 2, 3 cut at NUL bytes) and the QR Code length mode (0 to 4); no key.
  BYTE barcodeFnc[4];
  BYTE barcodeLengthMode;
  BYTE qrLengthMode;
  UraUrlOptions urlOptions;  // @10464 URL options for file access
  char environmentPath[DOLPENV_NAME_SIZE];  // @10500 the file the record was read from
  char formFolder[DOLPENV_NAME_SIZE];       // @11540 MEDDIR
  char mediaFolder[DOLPENV_NAME_SIZE];      // @12580 MEDIADIR
  char overlayFolder[DOLPENV_NAME_SIZE];    // @14660 OVLPDIR
  char overlayFile[DOLPENV_NAME_SIZE];      // overlay of every page (OVLPNAME)
  char glyphFolder[DOLPENV_NAME_SIZE];      // external-character glyph files (PRTFONT)
  char glyphModule[DOLPENV_TEXT_SIZE];      // module drawing external characters
  char glyphEntry[DOLPENV_TEXT_SIZE];       // its entry name
  char metafileFolder[DOLPENV_NAME_SIZE];   // METAFILE
  char streamFile[DOLPENV_NAME_SIZE];       // file output name (STREAMFILE)
  char pdfSettingFile[DOLPENV_NAME_SIZE];   // the PDF writer's setting file (PDFSETTING)
  // The print command that the page-description stream library runs on
  // the stream file: "N" suppresses the banner page (BANNER); the two
  // message settings and the option text have no key.
  char banner[4];
  WORD commandMessages[2];
  char commandOptions[DOLPENV_TEXT_SIZE];
  char printerId[DOLPENV_TEXT_SIZE];        // PRTID
  char printerDevice[DOLPENV_TEXT_SIZE];    // port or device of the printer (PRTDEV)
  char printerName[DOLPENV_TEXT_SIZE];      // PRTNAME
  char messageName[DOLPENV_TEXT_SIZE];      // @28180 name shown in error messages (TITLE)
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
