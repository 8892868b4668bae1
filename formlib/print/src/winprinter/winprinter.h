// The Windows printer back-end: its device block (DEVTBL) and the routines
// the core reaches through the printer seam table.
#pragma once

#include "engine.h"
#include "l2pkilib/l2pkilib.h"
#include "winprinter/figures.h"
#include "winprinter/printer_media.h"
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

// ---- print job and close: the modules an output loads ------------------------
// Each Part that loads one of these keeps its handle here; close unloads
// every one that is set (a conversion handle is released under lock 0).
typedef void (*MpConversionRelease)(void* handle);
struct MpOutputModules {
  HMODULE conversion;  // the code-conversion front end
  MpConversionRelease conversionRelease;
  void* conversionHandles[4];
  HMODULE asciiEbcdic, charInfo, barcode, postalBarcode, mediaConverter, externalChars, mediaImage;
  HMODULE overlayLoader;   // module kind 17
  HMODULE overlayDrawing;  // module kind 18; its work area's first word
  HMODULE printerOverlay;  // the printer overlay library of print method 6
  HMODULE printerOption;   // module kind 27
  HWND printerOptionWindow;
  HENHMETAFILE overlayMetafile;  // the cached overlay of print method 0
  // The special-device library (device class 1) and its position block.
  HMODULE specialDevice;
  HGLOBAL specialWork;
};

// The special-device library's 16 entries, bound by name at its open, and
// the state of its pages.
struct MpSpecialDevice {
  ImppOpenEntry open;
  ImppCloseEntry close;
  ImppWriteIdEntry writeId;
  ImppWriteBarEntry writeBar;
  ImppReadIdEntry readId;
  ImppReadBarEntry readBar;
  ImppMailCodeEntry mailCode;
  ImppMailLocEntry mailLocation;
  ImppCsfInEntry sheetIn;
  ImppCsfOutEntry sheetOut;
  ImppOcrEntry ocr;
  ImppPocEntry positionControl;
  ImppStartPrintEntry startPrint;
  ImppPrintEntry print;
  ImppGetErrorEntry getError;
  ImppRetryEntry retry;
  ImppPositionBlock* position;  // locked in MpOutputModules::specialWork
  ImppOpenBlock openBlock;
  LONG lastPosition;  // the paper's last position, 1/7200 inch
};

// N-up: the merge work copy of the DITBL ("WDITBL"), the cell rectangles
// (1/7200 inch from the sheet's printable origin) and the merge state of
// the sheet being filled.
struct WDITBL {
  char tag[8];  // "WDITBL"
  DITBL copy;
};
struct MpNupRectList {
  WORD count;
  RECT* cells;
};
struct MpNupMerge {
  HGLOBAL block;  // the WDITBL, both lists and the extra file name in one block
  WDITBL* work;
  MpTempFileList files;  // one 1,040-byte cell file name per cell
  MpNupRectList rects;
  char* extraName;  // the single-file mode's file (1,040 bytes)
  WORD pattern;     // MP_NUP_* bits
  WORD cellsPerSheet;
  WORD cellIndex;  // cells of the sheet written so far
  WORD firstCell;  // 1-based cell where the first sheet starts
  LONG savedWidth, savedHeight;
  WORD savedOverlays;
};
#define MP_NUP_2UP 0x0004
#define MP_NUP_4UP 0x0008
#define MP_NUP_FORM_PAPER 0x0010
#define MP_NUP_GRID 0x0080
#define MP_NUP_AREA 0x0100
#define MP_NUP_FIXED 0x0200
#define MP_NUP_PERCENT 0x0400
#define MP_NUP_REDUCE 0x0800
#define MP_NUP_NO_ASPECT 0x1000
#define MP_NUP_FIT 0x2000
#define MP_NUP_PORTRAIT 0x4000
#define MP_NUP_LANDSCAPE 0x8000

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
  // ---- print job and close -------------------------------------------------
  MpOutputModules modules;  // what close unloads
  MpSpecialDevice special;  // device class 1
  MpNupMerge nup;           // N-up sheets
  // Text: fonts, character information, text output, code conversion and
  // glyph files (winprinter/text.h).
  MpWinText textState;
  // Ruled lines, boxes, the overlay modules' entries and the barcode
  // libraries' entries (winprinter/figures.h).
  MpWinFigures figures;
  // Media: bitmaps, metafiles, converted images, OLE objects
  // (winprinter/printer_media.h).
  MpWinMedia media;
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
// The dialog's preset: the first-choice (else the default) printer's DEVMODE
// with the form's page attributes applied, and its DEVNAMES block; 0 or -1
// (nothing made).
int mpfop_dlgpreset(DITBL* device, DEVTBL* block, HGLOBAL* devMode, HGLOBAL* devNames);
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
// N-up set-up and sheet output (the N-up table of the seam).
int mpdmt100_mtsetmain(MpStatusContext* status, DITBL* device, MpDeviceHead* block);
int mpdmt101_mtptnchk(MpStatusContext* status, DITBL* device, MpDeviceHead* block);
int mpdmt110_mtsetmrg(MpStatusContext* status, DITBL* device, MpDeviceHead* block);
int mpdmt_mtptnrect(DITBL* device, MpDeviceHead* block);
int mpdmt_mtgridrect(DITBL* device, MpDeviceHead* block);
int mpdmt_mtreduce(DITBL* device, MpDeviceHead* block);
int mpdmt_mtpaper(DITBL* device, MpDeviceHead* block);
int mpdmt_papersize(int orientation, int paperCode, LONG widthIn, LONG* widthOut, LONG heightIn, LONG* heightOut);
int mpdmt200_mtwrtmain(MpStatusContext* status, DITBL* device, MpDeviceHead* block);
int mpdmt_mtsheetset(DITBL* device, MpDeviceHead* block);
int mpdmt220_mtwrt(MpStatusContext* status, DITBL* device, MpDeviceHead* block);
int mpdmt221_mtprtwrt(MpStatusContext* status, DITBL* device, MpDeviceHead* block, const RECT* cell, LPCSTR file,
                      int flag);
int mpdmt230_mtdel(MpStatusContext* status, DITBL* device, MpDeviceHead* block, int flag);
int mpdmt231_mtpgskp(MpStatusContext* status, DITBL* device, MpDeviceHead* block);
int mpdmt_mtdelfile(DITBL* device, MpDeviceHead* block, LPCSTR file);
// The cell files left by an unfinished merge and its block, at close.
void mpNupRelease(DITBL* device, DEVTBL* block);
extern const MpNupRoutines kMpWinNupRoutines;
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

// ---- print job, page control, page metafiles, abort dialog and close --------
// Abort dialog controls.
#define MP_ABORT_PRINTING 601
#define MP_ABORT_DOCUMENT 602
#define MP_ABORT_CANCEL 603
extern const ZunDataResource kMpAbortDialogResource;  // "w7qnmpdlg"

inline int mpOutputMode(const DITBL* d) { return d->outputMode >> 8; }
inline bool mpOnScreen(const DITBL* d) { return d->displayFlag & 0x01; }

// Abort dialog and cancellation.
int mpfwr093_abtdlg(MpStatusContext* status, DITBL* device, DEVTBL* block);
void mpfwr_destroydlg(DITBL* device, DEVTBL* block);
void mpfcm_centerdlg(HWND window);
// 1 cancelled (now or before), 0 go on.
int mpfwr360_brkchk(DITBL* device, DEVTBL* block);
// The cancel check of an entry: 0, or -1 with "92" and the entry's detail.
int mpfwr_cancelcheck(MpStatusContext* status, DITBL* device, DEVTBL* block, WORD detail);
// The cancel handling: request and dialog-cancel mark cleared, aborted.
void mpfwr_cancelled(DITBL* device, DEVTBL* block);
void mpfwr_pumpmsg(DEVTBL* block);

// Print job and page control.
int mpfwr_pgctl(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfwr031_pgctl(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfwr032_pgset(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfwr033_csins(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfwr034_csejc(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfwr035_print(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfwr022_cr(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfwr023_hpa(MpStatusContext* status, DITBL* device, DEVTBL* block, LONG x);
int mpfwr_pgattr(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfwr_stdoc(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfwr320_crwin(MpStatusContext* status, DITBL* device, DEVTBL* block);
// 1 the print processor offers the datatype, 0 not, -1 failure.
int mpfpg273_winsplchk(MpStatusContext* status, DITBL* device, DEVTBL* block, const char* datatype);
bool mpDatatypeOffered(const char* offered, const char* requested);
int mpfwr_stpage(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfwr_newsheet(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfpg293_pgskip(MpStatusContext* status, DITBL* device, DEVTBL* block);
// 1 ResetDC, 0 a new context, -1 failure.
int mpfpg292_chgsel(MpStatusContext* status, DITBL* device, DEVTBL* block, DWORD changed, int overlayAnswer);
int mpfpg290_chgdeldc(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfpg291_chgresetdc(MpStatusContext* status, DITBL* device, DEVTBL* block);
void mpfwr_mapmode(DITBL* device, DEVTBL* block, HDC dc);
void mpfwr_origin(DITBL* device, DEVTBL* block);
int mpfwr037_bkptn(MpStatusContext* status, DITBL* device, DEVTBL* block);
void mpfwr_readresolution(DITBL* device, DEVTBL* block);
// The code of a spooler failure by its Windows error: "20" a full disk,
// "21" memory, "18" a file, folder or right, "86" any other.
const char* mpSpoolerErrorCode(DWORD error);
// A spooler failure: "92" with the first detail when the spooler cancelled,
// else the error's code (above) with the second, and the last spooler error.
void mpSpoolStatus(MpStatusContext* status, const DITBL* device, const DEVTBL* block, WORD cancelled, WORD other);

// Page metafiles.
HDC mpfwr064_opnemf(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfwr066_clsemf(MpStatusContext* status, DITBL* device, DEVTBL* block, int closeMode);
int mpfwr067_emfname(MpStatusContext* status, DITBL* device, DEVTBL* block, char name[MP_NAME_SIZE]);
int mpfwr069_gettmpf(MpStatusContext* status, DITBL* device);
int mpfwr063_deldcemf(MpStatusContext* status, DITBL* device, DEVTBL* block, int form);
int mpfwr038_emfctl(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfwr_nextemf(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfmt_deltmpf(MpStatusContext* status, DITBL* device, MpDeviceHead* block, const MpTempFileList* files,
                  int closeFlag);

// Close.
int mpfcl_closedev(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfwr393_enddoc(MpStatusContext* status, DITBL* device, DEVTBL* block);
void mpfcl_abortdoc(DITBL* device, DEVTBL* block);
void mpfcl_freeprt(DITBL* device, DEVTBL* block);
int mpfcl_ovlend(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfcl302_imdcls(MpStatusContext* status, DITBL* device, DEVTBL* block);

// The overlay and special-device steps that page control and close call.
int mpfvd094_ovlent(MpStatusContext* status, DITBL* device, DEVTBL* block, int form);
int mpfvd_ovlchgsel(DITBL* device, DEVTBL* block);
// A skipped page set: the overlay flags 0x01, 0x10, 0x20 and 0x40 and, in
// OVLCTL, the current name and the counters are cleared.
void mpfvd_ovlreset(DITBL* device, MpDeviceHead* block);
int mpfvd033_ovref(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfvd032_ovget(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfvd035_devovl(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfvd036_devovlclr(MpStatusContext* status, DITBL* device, DEVTBL* block);
void mpfvd_freeoverlaylib(DITBL* device, DEVTBL* block);
int mpfwr041_impgctl(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfwr042_impgset(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfwr043_imcsins(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfwr044_imcsejc(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfwr045_imprint(MpStatusContext* status, DITBL* device, DEVTBL* block);
// The library's detail of its last failure as a status (`failure`, the
// failing call's code, is the error word when the library gives none).
void mpfwr095_imderr(MpStatusContext* status, DITBL* device, DEVTBL* block, WORD failure);
// The special device's open, sheet insert and eject, page start commands,
// postal code, ID write and reads (kinds 1 and 2 of the read entry).
int mpfop041_imdop(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfop351_imdld(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfwr050_iminscom(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfwr053_imins(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfwr054_imejc(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfwr046_post(MpStatusContext* status, DITBL* device, DEVTBL* block, const BYTE* record);
int mpfwr048_wrid(MpStatusContext* status, DITBL* device, DEVTBL* block, const BYTE* header, const BYTE* data,
                  WORD length);
int mpfrd040_idrd(MpStatusContext* status, DITBL* device, DEVTBL* block, MpIdReadBlock* read);
int mpfrd041_bcdrd(MpStatusContext* status, DITBL* device, DEVTBL* block, MpBarcodeReadBlock* read);
// The position block of the page; true when a word changed.
bool mpSpecialPositionBlock(const DITBL* device, DEVTBL* block, ImppPositionBlock* position);
// The code letter word of a postal code record (flags, kind byte).
WORD mpSpecialPostalCode(BYTE flags, BYTE kind);
// The library's read kind of a barcode type and its flags.
WORD mpSpecialReadKind(BYTE type, BYTE flags);
// The device overlays' pass-through data at the end of a page: before
// (atEnd 1) and after (0) the page ends.
int mpfwr_devovlesc(MpStatusContext* status, DITBL* device, DEVTBL* block, int atEnd);
// The printer's records (at open) and a DEVMODE's record into the print log.
void MpLogTrc_PrtInfo(MpStatusContext* status, const DEVTBL* block);
void MpLogTrc_Devmode(MpStatusContext* status, const DEVTBL* block, const DEVMODEA* devMode);
