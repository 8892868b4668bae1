// Printer DCs: the device mode, documents and pages, abort procedures,
// device mode changes and printer escapes, and the layer's own
// entry for the spooler, which names the output file and page set-up.
#pragma once

#include "w32gdi/gditypes.h"

#define CCHDEVICENAME 32
#define CCHFORMNAME 32

// The printer fields of a device mode, in Windows' layout (156 bytes).
typedef struct _devicemodeA {
  BYTE dmDeviceName[CCHDEVICENAME];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  short dmOrientation;
  short dmPaperSize;
  short dmPaperLength;  // tenths of a millimetre
  short dmPaperWidth;
  short dmScale;
  short dmCopies;
  short dmDefaultSource;
  short dmPrintQuality;  // dots an inch when positive
  short dmColor;
  short dmDuplex;
  short dmYResolution;
  short dmTTOption;
  short dmCollate;
  BYTE dmFormName[CCHFORMNAME];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmNup;
  DWORD dmDisplayFrequency;
  DWORD dmICMMethod;
  DWORD dmICMIntent;
  DWORD dmMediaType;
  DWORD dmDitherType;
  DWORD dmReserved1;
  DWORD dmReserved2;
  DWORD dmPanningWidth;
  DWORD dmPanningHeight;
} DEVMODEA, *PDEVMODEA, *LPDEVMODEA;

#define DM_ORIENTATION 0x00000001
#define DM_PAPERSIZE 0x00000002
#define DM_PAPERLENGTH 0x00000004
#define DM_PAPERWIDTH 0x00000008
#define DM_PRINTQUALITY 0x00000400
#define DM_YRESOLUTION 0x00002000

#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2

#define DMPAPER_LETTER 1
#define DMPAPER_LEGAL 5
#define DMPAPER_A3 8
#define DMPAPER_A4 9
#define DMPAPER_A5 11
#define DMPAPER_B4 12
#define DMPAPER_B5 13
#define DMPAPER_USER 256

typedef struct _DOCINFOA {
  int cbSize;
  LPCSTR lpszDocName;
  LPCSTR lpszOutput;
  LPCSTR lpszDatatype;
  DWORD fwType;
} DOCINFOA, *LPDOCINFOA;

#define SP_ERROR (-1)
#define SP_APPABORT (-2)
#define SP_OUTOFDISK (-4)

W32API int WINAPI StartDocA(HDC hdc, const DOCINFOA* lpdi);
W32API int WINAPI StartPage(HDC hdc);
W32API int WINAPI EndPage(HDC hdc);
W32API int WINAPI EndDoc(HDC hdc);
W32API int WINAPI AbortDoc(HDC hdc);

#ifndef ERROR_PRINT_CANCELLED
#define ERROR_PRINT_CANCELLED 63L
#endif

// Asked at the end of every page whether the job goes on; FALSE cancels
// it: EndPage then fails with SP_APPABORT and ERROR_PRINT_CANCELLED and the
// document leaves no output.
typedef BOOL(CALLBACK* ABORTPROC)(HDC, int);
W32API int WINAPI SetAbortProc(HDC hdc, ABORTPROC proc);

// A new device mode for the pages that start after the call (paper,
// orientation, resolution, as the printer's description allows); the DC
// itself, or NULL.
W32API HDC WINAPI ResetDCA(HDC hdc, const DEVMODEA* lpdm);

#define ABORTDOC 2
#define QUERYESCSUPPORT 8
#define SETABORTPROC 9
#define GETPHYSPAGESIZE 12
#define GETPRINTINGOFFSET 13
#define PASSTHROUGH 19

// The printer escapes above (the page sizes as POINTs in device pixels); 0
// for an escape the DC does not carry out. PASSTHROUGH (a 16-bit count,
// then the bytes) answers the count: a printer DC keeps the bytes with its
// page and draws nothing from them (these printers take no device bytes
// of their own), a metafile DC records them for the DC it is played on.
W32API int WINAPI Escape(HDC hdc, int iEscape, int cjIn, LPCSTR pvIn, LPVOID pvOut);

// The layer's test API: the PASSTHROUGH data a printer DC kept for its
// current or last document. The count (-1 for another DC); the bytes of
// the index-th one, in the order sent, copied into buffer up to size,
// with the page they came with (1 the first) in *page: their number, 0
// past the last.
W32API int WINAPI ZunGdiPassThroughCount(HDC hdc);
W32API DWORD WINAPI ZunGdiGetPassThrough(HDC hdc, int index, BYTE* buffer, DWORD size, int* page);

#define ZUN_PRINT_PDF 1
#define ZUN_PRINT_POSTSCRIPT 2
#define ZUN_PRINT_PNG 3  // each page a PNG file at the DC's resolution

// How the spooler sets up a printer DC: where pages go and in what form,
// the paper (portrait sizes in tenths of a millimetre), the resolution and
// orientation, and the unprintable margin at the left and top.
typedef struct ZunPrinterSetup {
  const char* outputPath;  // Windows or Linux path; NULL: StartDoc's lpszOutput or a temporary file
  int format;              // ZUN_PRINT_PDF, ZUN_PRINT_POSTSCRIPT or ZUN_PRINT_PNG
  int paperWidth;
  int paperLength;
  int dpiX;
  int dpiY;
  int orientation;  // DMORIENT_PORTRAIT or DMORIENT_LANDSCAPE
  int offsetX;      // tenths of a millimetre
  int offsetY;
} ZunPrinterSetup;

// A printer DC (or, with informationOnly, an information DC that only
// answers capabilities and metrics) drawing its pages as vectors.
W32API HDC WINAPI ZunGdiCreatePrinterDC(const ZunPrinterSetup* setup, BOOL informationOnly);
// The path of the file the current or last document of a printer DC went
// to, as StartDoc chose it; returns its length, 0 when none.
W32API DWORD WINAPI ZunGdiGetPrinterOutput(HDC hdc, LPSTR buffer, DWORD size);
