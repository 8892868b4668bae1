// Printers of the registry store: opening, describing and enumerating them,
// the default printer, device modes and device capabilities.
#pragma once

#include "w32base/w32base.h"
#include "w32gdi/w32gdi.h"

#define ERROR_INVALID_DATATYPE 1804L
#define ERROR_PRINT_CANCELLED 63L

// Device-mode fields beyond the page set-up that the drawing layer reads.
#define DM_SCALE 0x00000010
#define DM_COPIES 0x00000100
#define DM_DEFAULTSOURCE 0x00000200
#define DM_COLOR 0x00000800
#define DM_DUPLEX 0x00001000
#define DM_TTOPTION 0x00004000
#define DM_COLLATE 0x00008000
#define DM_FORMNAME 0x00010000

#define DM_SPECVERSION 0x0401

#define DMPAPER_JAPANESE_POSTCARD 43

#define DMBIN_UPPER 1
#define DMBIN_ONLYONE 1
#define DMBIN_LOWER 2
#define DMBIN_MIDDLE 3
#define DMBIN_MANUAL 4
#define DMBIN_AUTO 7
#define DMBIN_TRACTOR 8

#define DMCOLOR_MONOCHROME 1
#define DMCOLOR_COLOR 2

#define DMDUP_SIMPLEX 1
#define DMDUP_VERTICAL 2
#define DMDUP_HORIZONTAL 3

#define DMTT_BITMAP 1
#define DMTT_DOWNLOAD 2

#define DMCOLLATE_FALSE 0
#define DMCOLLATE_TRUE 1

// DocumentPropertiesA modes.
#define DM_UPDATE 1
#define DM_COPY 2
#define DM_PROMPT 4
#define DM_MODIFY 8
#define DM_IN_BUFFER DM_MODIFY
#define DM_IN_PROMPT DM_PROMPT
#define DM_OUT_BUFFER DM_COPY
#define DM_OUT_DEFAULT DM_UPDATE

// EnumPrintersA flags.
#define PRINTER_ENUM_DEFAULT 0x00000001
#define PRINTER_ENUM_LOCAL 0x00000002
#define PRINTER_ENUM_CONNECTIONS 0x00000004
#define PRINTER_ENUM_FAVORITE 0x00000004
#define PRINTER_ENUM_NAME 0x00000008
#define PRINTER_ENUM_REMOTE 0x00000010
#define PRINTER_ENUM_SHARED 0x00000020
#define PRINTER_ENUM_NETWORK 0x00000040
#define PRINTER_ENUM_ICON8 0x00800000

#define PRINTER_ATTRIBUTE_QUEUED 0x00000001
#define PRINTER_ATTRIBUTE_DIRECT 0x00000002
#define PRINTER_ATTRIBUTE_DEFAULT 0x00000004
#define PRINTER_ATTRIBUTE_SHARED 0x00000008
#define PRINTER_ATTRIBUTE_NETWORK 0x00000010
#define PRINTER_ATTRIBUTE_HIDDEN 0x00000020
#define PRINTER_ATTRIBUTE_LOCAL 0x00000040

#define PRINTER_ACCESS_ADMINISTER 0x00000004
#define PRINTER_ACCESS_USE 0x00000008
#define PRINTER_ALL_ACCESS 0x000F000C

typedef struct _PRINTER_DEFAULTSA {
  LPSTR pDatatype;
  LPDEVMODEA pDevMode;
  ACCESS_MASK DesiredAccess;
} PRINTER_DEFAULTSA, *PPRINTER_DEFAULTSA, *LPPRINTER_DEFAULTSA;

typedef struct _PRINTER_INFO_1A {
  DWORD Flags;
  LPSTR pDescription;
  LPSTR pName;
  LPSTR pComment;
} PRINTER_INFO_1A, *PPRINTER_INFO_1A, *LPPRINTER_INFO_1A;

typedef struct _PRINTER_INFO_2A {
  LPSTR pServerName;
  LPSTR pPrinterName;
  LPSTR pShareName;
  LPSTR pPortName;
  LPSTR pDriverName;
  LPSTR pComment;
  LPSTR pLocation;
  LPDEVMODEA pDevMode;
  LPSTR pSepFile;
  LPSTR pPrintProcessor;
  LPSTR pDatatype;
  LPSTR pParameters;
  PVOID pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
} PRINTER_INFO_2A, *PPRINTER_INFO_2A, *LPPRINTER_INFO_2A;

typedef struct _PRINTER_INFO_4A {
  LPSTR pPrinterName;
  LPSTR pServerName;
  DWORD Attributes;
} PRINTER_INFO_4A, *PPRINTER_INFO_4A, *LPPRINTER_INFO_4A;

typedef struct _PRINTER_INFO_5A {
  LPSTR pPrinterName;
  LPSTR pPortName;
  DWORD Attributes;
  DWORD DeviceNotSelectedTimeout;  // milliseconds
  DWORD TransmissionRetryTimeout;
} PRINTER_INFO_5A, *PPRINTER_INFO_5A, *LPPRINTER_INFO_5A;

W32API BOOL WINAPI OpenPrinterA(LPSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSA pDefault);
W32API BOOL WINAPI ClosePrinter(HANDLE hPrinter);
W32API BOOL WINAPI GetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
W32API BOOL WINAPI EnumPrintersA(DWORD Flags, LPSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                                 LPDWORD pcbNeeded, LPDWORD pcReturned);
W32API BOOL WINAPI GetDefaultPrinterA(LPSTR pszBuffer, LPDWORD pcchBuffer);
W32API BOOL WINAPI SetDefaultPrinterA(LPCSTR pszPrinter);

// The size of a device mode (mode 0), or the printer's default device mode,
// with DM_IN_BUFFER the fields of pDevModeInput merged in; IDOK or -1.
W32API LONG WINAPI DocumentPropertiesA(HWND hWnd, HANDLE hPrinter, LPSTR pDeviceName, PDEVMODEA pDevModeOutput,
                                       PDEVMODEA pDevModeInput, DWORD fMode);

#define DC_FIELDS 1
#define DC_PAPERS 2
#define DC_PAPERSIZE 3
#define DC_MINEXTENT 4
#define DC_MAXEXTENT 5
#define DC_BINS 6
#define DC_DUPLEX 7
#define DC_SIZE 8
#define DC_EXTRA 9
#define DC_VERSION 10
#define DC_DRIVER 11
#define DC_BINNAMES 12
#define DC_ENUMRESOLUTIONS 13
#define DC_FILEDEPENDENCIES 14
#define DC_TRUETYPE 15
#define DC_PAPERNAMES 16
#define DC_ORIENTATION 17
#define DC_COPIES 18
#define DC_BINADJUST 19
#define DC_COLLATE 22
#define DC_COLORDEVICE 32

#define DCTT_BITMAP 0x0000001
#define DCTT_DOWNLOAD 0x0000002
#define DCTT_SUBDEV 0x0000004

#define DCBA_FACEUPNONE 0x0000
#define DCBA_FACEUPCENTER 0x0001
#define DCBA_FACEUPLEFT 0x0002
#define DCBA_FACEUPRIGHT 0x0003

#define CCHBINNAME 24
#define CCHPAPERNAME 64

// What a printer can do: a count, or the list written to pOutput (WORD codes
// for DC_PAPERS and DC_BINS, names of 24 or 64 bytes, POINT sizes in 0.1 mm,
// LONG pairs of resolutions); -1 for what the printer does not support.
W32API int WINAPI DeviceCapabilitiesA(LPCSTR pDevice, LPCSTR pPort, WORD fwCapability, LPSTR pOutput,
                                      const DEVMODEA* pDevMode);

typedef struct _DOC_INFO_1A {
  LPSTR pDocName;
  LPSTR pOutputFile;  // Windows or Linux path; NULL: the printer's port file or output folder
  LPSTR pDatatype;
} DOC_INFO_1A, *PDOC_INFO_1A, *LPDOC_INFO_1A;

#define ERROR_INVALID_PRINTER_STATE 1906L
#define ERROR_SPL_NO_STARTDOC 3003L

// A document written as raw bytes of the printer's page language (PDF on
// PDF printers): a job number, or 0 with the last error set. The output
// appears whole at EndDocPrinter; AbortPrinter and ClosePrinter of an open
// document leave no file.
W32API DWORD WINAPI StartDocPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo);
W32API BOOL WINAPI StartPagePrinter(HANDLE hPrinter);
W32API BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
W32API BOOL WINAPI EndPagePrinter(HANDLE hPrinter);
W32API BOOL WINAPI EndDocPrinter(HANDLE hPrinter);
W32API BOOL WINAPI AbortPrinter(HANDLE hPrinter);
// The file the current or last document of a printer handle went to;
// returns its length, 0 when none.
W32API DWORD WINAPI ZunSpoolGetJobOutput(HANDLE hPrinter, LPSTR buffer, DWORD size);

// The page set-up of a printer DC for a printer of the store and a device
// mode merged into its default: the drawing layer's CreateDCA asks for it.
// outputPath receives the port's file (empty for none). FALSE with
// ERROR_INVALID_PRINTER_NAME for an unknown printer, ERROR_NOT_SUPPORTED
// for a kind whose pages printer DCs cannot make. PNG printers draw each
// page as a picture (ZUN_PRINT_PNG); CUPS queues print PDF, handed over to
// the queue when the document ends (ZunSpoolDocumentDone).
W32API BOOL WINAPI ZunSpoolPrinterSetup(LPCSTR printer, const DEVMODEA* devmode, ZunPrinterSetup* setup,
                                        LPSTR outputPath, DWORD outputSize);

// The file a document of a printer DC goes to when neither the document
// nor the port names one: "<document>-<yyyymmdd>-<hhmmss>-<job>" in the
// printer's output folder, ending ".pdf", ".ps" or ".png" by the DC's
// format (ZUN_PRINT_*). FALSE with ERROR_INVALID_PRINTER_NAME for an
// unknown printer, ERROR_INSUFFICIENT_BUFFER when the name does not fit.
W32API BOOL WINAPI ZunSpoolDocumentOutput(LPCSTR printer, LPCSTR docName, int format, LPSTR outputPath,
                                          DWORD outputSize);

// The drawing layer hands over each finished document of a printer DC of
// the store: a CUPS queue's (port "CUPS:<queue>", server from the
// description's "CUPS Server") goes to the queue with the copies, sides,
// media and input slot of devmode merged into the printer's default, and
// its file is deleted unless outputNamed; other printers keep their file.
// FALSE with the last error when the queue refuses the job.
W32API BOOL WINAPI ZunSpoolDocumentDone(LPCSTR printer, LPCSTR docName, LPCSTR path, const DEVMODEA* devmode,
                                        BOOL outputNamed);

typedef struct _DATATYPES_INFO_1A {
  LPSTR pName;
} DATATYPES_INFO_1A, *PDATATYPES_INFO_1A, *LPDATATYPES_INFO_1A;

#define ERROR_UNKNOWN_PRINTPROCESSOR 1798L

// The data types of the print processor "winprint": "RAW" and
// "NT EMF 1.008" (level 1).
W32API BOOL WINAPI EnumPrintProcessorDatatypesA(LPSTR pName, LPSTR pPrintProcessorName, DWORD Level, LPBYTE pDatatypes,
                                                DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);

typedef struct _DRIVER_INFO_1A {
  LPSTR pName;
} DRIVER_INFO_1A, *PDRIVER_INFO_1A, *LPDRIVER_INFO_1A;

// Levels 2 and 3 share their first fields.
typedef struct _DRIVER_INFO_3A {
  DWORD cVersion;
  LPSTR pName;
  LPSTR pEnvironment;
  LPSTR pDriverPath;
  LPSTR pDataFile;
  LPSTR pConfigFile;
  LPSTR pHelpFile;
  LPSTR pDependentFiles;  // names each ending in '\0', the list in another
  LPSTR pMonitorName;
  LPSTR pDefaultDataType;
} DRIVER_INFO_3A, *PDRIVER_INFO_3A, *LPDRIVER_INFO_3A;

typedef struct _DRIVER_INFO_2A {
  DWORD cVersion;
  LPSTR pName;
  LPSTR pEnvironment;
  LPSTR pDriverPath;
  LPSTR pDataFile;
  LPSTR pConfigFile;
} DRIVER_INFO_2A, *PDRIVER_INFO_2A, *LPDRIVER_INFO_2A;

// The printer's driver (levels 1, 2, 3): its files are this library's own
// module file, which carries a version block.
W32API BOOL WINAPI GetPrinterDriverA(HANDLE hPrinter, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                                     LPDWORD pcbNeeded);
