// The Windows printer back-end: its device block (DEVTBL) and the routines
// the core reaches through the printer seam table.
#pragma once

#include "engine.h"
#include "winprinter/text.h"

// Bits of DEVTBL::state.
#define MP_DEVTBL_DOC_STARTED 0x00000001u      // 0: document started on the spooler
#define MP_DEVTBL_DEVICE_FONT 0x00000004u      // 2: a device font serves the field
#define MP_DEVTBL_PAGE_STARTED 0x00000008u     // 3: page started
#define MP_DEVTBL_ABORTED 0x00000100u          // 8: print aborted
#define MP_DEVTBL_ABORT_SHOWN 0x00000200u      // 9: abort dialog shown
#define MP_DEVTBL_OWN_WINDOW 0x00001000u       // 12: the back-end made its owner window
#define MP_DEVTBL_METAFILE_OPEN 0x00002000u    // 13: a page metafile is open
#define MP_DEVTBL_OVERLAY_MADE 0x00010000u     // 16: the overlay was made for the output
#define MP_DEVTBL_CONV_PRODUCT 0x00400000u     // 22: conversion front end of the product folder
#define MP_DEVTBL_CALLER_DEVMODE 0x04000000u   // 26: the caller's DEVMODE is the base
#define MP_DEVTBL_DIALOG_OK 0x08000000u        // 27: print dialog confirmed
#define MP_DEVTBL_SHEET_INSERTED 0x10000000u   // 28: special device holds a sheet
#define MP_DEVTBL_SPECIAL_PENDING 0x20000000u  // 29: special-device print pending
#define MP_DEVTBL_NEW_SHEET 0x40000000u        // 30: the page must begin a new sheet
#define MP_DEVTBL_DIALOG_DEVMODE 0x80000000u   // 31: the working DEVMODE came from the dialog

#define MP_SHADINGS 11
#define MP_PRINTER_NAME 4096
#define MP_TEXT_AREA 65535
#define MP_FACE_NAME 32
#define MP_DIALOG_PRINTER_NAME 520
#define MP_BIN_NAME 24
#define MP_PAPER_NAME 64

// The printer's capability lists (counts, names, numbers, sizes in 0.1 mm).
struct MpCapabilityLists {
  HGLOBAL memory;
  WORD binNameCount, paperNameCount, binCount, paperCount;
  char (*binNames)[MP_BIN_NAME];
  char (*paperNames)[MP_PAPER_NAME];
  WORD* bins;
  WORD* papers;
  POINT* paperSizes;  // x width, y height
};

// Overlay control beside the head's overlay entries.
struct OVLCTL {
  char tag[8];  // "OVLCTL"
  char currentName[1040];
  DWORD counters[3];
};

struct FONTTBL {
  char tag[8];  // "FONTTBL"
  HGLOBAL block;
  // Font selection (winprinter/text.h).
  MpFontTable table;
};

struct MpShading {
  HBITMAP bitmap;
  HBRUSH brush;
};

// The outside module that adjusts the DEVMODE before every page.
typedef int (*MpSetDevmodeExtra)(DEVMODEA* devMode, LPCSTR formName, LPCSTR parameter, int pageNumber);
struct MpDevmodeModule {
  HMODULE module;
  MpSetDevmodeExtra entry;
};

struct DEVTBL {
  MpDeviceHead head;  // tag "DEVTBL"; overlays, paper map (unsigned codes) and print state
  HGLOBAL block;
  MpOutput* output;
  LONG correctedX, correctedY;  // origin last corrected for the margins, -1 at open
  // Device contexts.
  HDC drawing, printerDc, referenceDc;
  // Printer.
  char* printerName;
  char* driverName;
  char* portName;
  HANDLE printer;
  HGLOBAL printerInfoMemory;
  PRINTER_INFO_2A* printerInfo;
  DWORD printerInfoSize;
  // DEVMODEs.
  HGLOBAL devModeMemory;
  DEVMODEA* devMode;
  DWORD devModeSize;
  DWORD driverFields;
  HGLOBAL secondMemory;
  DEVMODEA* secondDevMode;
  HGLOBAL thirdMemory;
  DEVMODEA* thirdDevMode;
  MpDevmodeModule extension, exitModule;
  // Windows.
  HWND owner, abortDialog;
  DWORD errorWord;
  DWORD state;  // MP_DEVTBL_*
  DWORD cancelRequest;
  BYTE cancelDisabled;
  BYTE drawingDone;
  BYTE duplexState;  // bit 0 previous page two-sided, bit 1 a back side
  MpCapabilityLists lists;
  LONG screenX, screenY, screenTwipsX, screenTwipsY;
  // Sub-areas.
  OVLCTL* overlayControl;
  FONTTBL* fonts;
  MpShading* shadings;
  char* textArea[4];
  char* rememberedFace;
  BYTE* overlayData;
  char* dialogPrinterName;
  // Text: fonts, character information, text output, code conversion and
  // glyph files (winprinter/text.h).
  MpWinText textState;
};

inline WORD* mpPaperCodes(DEVTBL* d) { return reinterpret_cast<WORD*>(d->head.paperMap); }

// Printer family and print method.
int mpfop_PrtType(MpStatusContext* status, DITBL* device, const DolpEnvRecord* environment);
void mpfop_FillFamily(PRINF* printer, const DITBL* device, const char* type, size_t length);
int mpfop_prtmethod(MpStatusContext* status, DITBL* device, MpDeviceHead* block);
extern const BYTE kMpShadingRows[MP_SHADINGS][8];
void mpShadingPattern(int index, WORD rows[8]);

int mpfcm_GetTime(SYSTEMTIME* now);
int mpfop_physofs(DITBL* device, DEVTBL* block, LONG out[2]);
void mpfop_papersize(DEVTBL* block, const char* paperName, LONG* width, LONG* height);

// Spooler calls with retries.
int mpfpg390_startpage(HDC dc, DITBL* device, DEVTBL* block);
int mpfpg391_endpage(HDC dc, DITBL* device, DEVTBL* block);
int mpfpg392_startdoc(HDC dc, DITBL* device, DEVTBL* block, const DOCINFOA* document);
int mpfpg393_enddoc(HDC dc, DITBL* device, DEVTBL* block);
HDC mpfpg394_resetdc(HDC dc, DITBL* device, DEVTBL* block);
int mpfpg395_OpenPrinter(DITBL* device, DEVTBL* block, LPSTR name, HANDLE* printer, PRINTER_DEFAULTSA* defaults);
LONG mpfpg396_DocumentProperties(DITBL* device, DEVTBL* block, HWND owner, HANDLE printer, LPSTR name, DEVMODEA* output,
                                 DEVMODEA* input, DWORD mode);
void mpRetryDefaults(DITBL* device, DWORD openFlags, WORD environmentCount, WORD environmentInterval);
void MpLogTrc_Retry(DEVTBL* block, const char* call, const char* message, DWORD count);

// Page attributes.
WORD mpfop_BinMatch(DEVTBL* block, int entry);
void mpfop_codetable(DEVTBL* block);
WORD mpfop_papermatch(DEVTBL* block, DWORD width, DWORD height);
WORD mpfop_namenumber(DEVTBL* block, const char* name, int kind);
short mpfop_duplexvalue(DITBL* device, DEVTBL* block);
DWORD mpfop_sizeto01mm(LONG size);
DWORD mpfop_sizeto001mm(LONG size);

// A failure's two-character status, its 16-bit detail (site in the low
// byte, group in the high byte) and the system's error code.
void mpWinStatus(MpStatusContext* status, const char* code, WORD detail, DWORD error);

// The back-end's Japanese texts by number.
const char* mpWinText(unsigned id);

// Printer open.
MpDeviceHead* mpfop_open(MpStatusContext* status, DITBL* device);
int mpfop020_open(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfop_prtdlg(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfop393_DisplayPrintDialog(DITBL* device, DEVTBL* block);
int mpfop_dlgmode(DITBL* device);
int mpfop_dlgpages(DITBL* device, const ExMpPrintDialogRequest* request);
int mpfop300_gtdev(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfop040_schop(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfop042_dspop(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfop302_edvmd(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfop304_stprt(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfop355_getreso(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfop305_gtmap(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfop330_code(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfop332_kcode(MpStatusContext* status, DITBL* device, DEVTBL* block);
void mpfop_freedevmode(DEVTBL* block);
void mpfop_openfail(DITBL* device, DEVTBL* block, int brushesMade);
// The printer's capability lists (editions 7 and 8: room for 32 more numbers
// than names); 0 or -1 with the platform's error in *errorWord.
int mpfop_prtlist(const char* printerName, MpCapabilityLists* lists, DWORD* errorWord, EXMPTBL* module);
void mpfop_prtlistdel(MpCapabilityLists* lists);
int mpfcl_close(MpStatusContext* status, DITBL* device, MpDeviceHead* block);
// The printer seam table the engine installs when it loads.
const MpBackendTable* mpWinPrinterTable();

// The viewer call after a preview job, and its command line (0, or -1 when
// it does not fit).
int mpfpv_callviewer(DITBL* device, DEVTBL* block);
int mpViewerCommandLine(char* out, size_t size, const char* program, const DITBL* device, DWORD logFlags);

// The page's attributes into the working DEVMODE (the ordinary path); the
// change bits 1 orientation, 2 paper, 4 copies, 8 bin, 32 duplex.
DWORD mpfop_pagedevmode(DITBL* device, DEVTBL* block);
bool mpContinuousReady(const DITBL* device, DEVTBL* block);
// The outside module's SetDEVMODEExtra for the page, then the working
// DEVMODE merged by the driver into the second one; 0 or -1 ("86").
int mpfpg340_intdv(MpStatusContext* status, DITBL* device, DEVTBL* block);
