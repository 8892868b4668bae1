// Ruled lines, boxes and barcodes on the Windows printer, and the modules
// that draw what the back-end does not draw itself: the overlay drawing
// library (module kind 19), the overlay loader (17) with the overlay module
// it loads (18), the printer overlay and printer-option libraries (26, 27),
// the barcode library (20) and the postal barcode library (21).
#pragma once

#include "engine.h"
#include "j9mrolod/overlay_loader.h"
#include "j9mrpbar/j9mrpbar.h"
#include "q9tvbcod/q9tvbcod.h"
#include "q9tvovl1/ruled_lines.h"

struct DEVTBL;

// The overlay loader's entries in binding order (names from the engine's
// string table, 115 to 130, 132 and 133).
enum MpOverlayLoaderEntry {
  MP_FO_PRINTLOAD,
  MP_FO_PRINTDELETE,
  MP_FO_READD33,
  MP_FO_GETID,
  MP_FO_PRINTGDI,
  MP_FO_GETWORK1,
  MP_FO_GETWORK2,
  MP_FO_VDITOFM,
  MP_FO_PRINTOVE1,
  MP_FO_PRINTOVE0,
  MP_FO_PRINTCOVCM1,
  MP_FO_PRINTOVCM0,
  MP_FO_PRINTOVCL,
  MP_FO_SETHATCH,
  MP_FO_GETDPI,
  MP_FO_PRINTDCH,
  MP_FO_CREATEENHMETA,
  MP_FO_GETREADSIZE,
  MP_FO_ENTRIES
};

// The barcode library's entries in slot order (names from strings 108, 109,
// 113, 114, 210 to 214 and 220 to 222) and the postal library's (135, 136).
struct MpBarcodeEntries {
  decltype(&FBarCodeGetFunc) getFunc;
  decltype(&FBarCodeDraw) draw;
  decltype(&FGetBarCodeSize) size;
  decltype(&FMultiBarCodeDraw) multiDraw;
  decltype(&FBarCodeDrawEx) drawEx;
  decltype(&FUspBarCodeDraw) uspDraw;
  decltype(&FGetUspBarCodeSize) uspSize;
  decltype(&FFIMDraw) fimDraw;
  decltype(&FGetFIMSize) fimSize;
  decltype(&F2DCodeDraw) twoDDraw;
  decltype(&F2DCodeGetFunc) twoDGetFunc;
  decltype(&FGet2DCodeSize) twoDSize;
};
struct MpPostalEntries {
  decltype(&FGetSizePostBarCode) size;
  decltype(&FDrawPostBarCode) draw;
};

// What an output keeps of these modules (the handles of kinds 17, 20, 21,
// 26 and 27 are MpOutputModules' own, which close unloads).
struct MpWinFigures {
  HMODULE overlayLines;  // module kind 19
  decltype(&foExtLine) extLine;
  decltype(&foExtRectangle) extRectangle;
  FARPROC loader[MP_FO_ENTRIES];  // module kind 17
  J9OverlayHolder overlayWork;    // kind 18: foprintload keeps its handle in word 0
  int loadError;                  // foprintload's error out-word
  FARPROC printerOverlay[4];      // Pr_SetOverlay, Pr_ClearOverlay, Pr_SetScale, Pr_ClearScale
  FARPROC printerOption[3];       // KvgwGetCurPrinterOp, KvgwSetFormOp, KvgwSetCurPrinterOp
  DWORD errorWord;                // the error word of the last binder call
  MpBarcodeEntries barcodes;
  MpPostalEntries postal;
};

// ---- overlay module binding --------------------------------------------------
int mpfvd024_loadoverlaylib(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfvd350_ovlld(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfvd301_dllld(MpStatusContext* status, DITBL* device, DEVTBL* block, char letter);
int mpfvd351_devovlld(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfvd355_csold(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfvd_ovlwindow(DITBL* device, DEVTBL* block, HINSTANCE instance);
// The overlay module's output-mode letter for the printer: 'F', 'L' or 'E'
// for model kinds 1, 5 and 8 holding overlays themselves, else 'G'.
char mpOverlayModeLetter(const PRINF* printer);
// Kind 18 through foprintdelete, then kind 17 (close).
void mpfvd_freeoverlayloader(DEVTBL* block);

// ---- ruled lines and boxes -----------------------------------------------------
int mpfvd021_ksn(MpStatusContext* status, DITBL* device, DEVTBL* block, const BYTE* rule64);
int mpfvd02B_ksn(MpStatusContext* status, DITBL* device, DEVTBL* block, const BYTE* rule64);
int mpfvd022_box(MpStatusContext* status, DITBL* device, DEVTBL* block, const BYTE* box88);
// The own shading of a rectangle (1/7200 inch: left, top, right, bottom)
// with pattern code 1-10.
int mpfvd02A_ami(MpStatusContext* status, DITBL* device, DEVTBL* block, int code, BYTE colour, const LONG rect[4]);

// The line attributes of a ruled line's fields (kind, colour, width, end
// style, kind-10 length, kind-8 dash count and lengths, laid out as in the
// ruled-line record from its byte 0).
void mpFillLineAttr(const DITBL* device, const BYTE* fields, FoLineAttr* attr);
// The colour of a colour-table index.
COLORREF mpColourOf(const DITBL* device, BYTE index);
// Pixels of a line width (1/7200 inch) at a resolution: always odd.
int mpLinePixels(DWORD width, WORD dpi);
// The grey code's density in per mille and its own pattern number.
int mpGreyDensity(BYTE grey);
int mpGreyPattern(BYTE grey);

// ---- barcodes ----------------------------------------------------------------
int mpfwr030_wrrbc(MpStatusContext* status, DITBL* device, DEVTBL* block, const BYTE* header28, const BYTE* data,
                   WORD length);
int mpfwr049_wrbcd(MpStatusContext* status, DITBL* device, DEVTBL* block, const BYTE* header12, const BYTE* data,
                   WORD length);
int mpfwr036_barcd(MpStatusContext* status, DITBL* device, DEVTBL* block, DWORD* error);
// Fills the BarCodeParam of command 67 (mode 1) or 66 (mode 0): 0, or -1
// with "9K" deferred for bad ratio settings.
int mpfwr040_SetBarParam(int mode, const BYTE* record, BarCodeParam* param, DWORD type, int moduleWidth, char* data,
                         int* length, int* addOn, MpStatusContext* status, DITBL* device);
void mpfwr_SetBarParamMicro(const BYTE* record, BarCodeParam* param, const PRINF* printer);
int mpfwr_bcdheight(DWORD height, WORD dpi, int moduleWidth, BYTE kind);
// The BarCodeType of a command-67 record kind (0: drawn by its own routine
// or refused) and of a command-66 kind.
DWORD mpBarcodeType67(BYTE kind);
DWORD mpBarcodeType66(BYTE kind);
// The output's deferred status, kept when one is already set.
void mpDeferStatus(DITBL* device, const char* code, WORD detail, LONG value);
