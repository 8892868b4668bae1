// The common dialogs (comdlg32): the print dialogs and the file dialogs.
// Headless: each dialog takes its answer from the test API, else from the
// settings, else its default button, and every dialog is written to the
// event log.
#pragma once

#include <stddef.h>

#include "w32base/w32base.h"
#include "w32gdi/w32gdi.h"

// CommDlgExtendedError's numbers.
#define CDERR_DIALOGFAILURE 0xFFFF
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define CDERR_NOTEMPLATE 0x0003
#define CDERR_NOHINSTANCE 0x0004
#define CDERR_MEMALLOCFAILURE 0x0009
#define CDERR_MEMLOCKFAILURE 0x000A
#define CDERR_NOHOOK 0x000B
#define PDERR_RETDEFFAILURE 0x1003
#define PDERR_GETDEVMODEFAIL 0x1005
#define PDERR_INITFAILURE 0x1006
#define PDERR_NODEVICES 0x1007
#define PDERR_NODEFAULTPRN 0x1008
#define PDERR_DNDMMISMATCH 0x1009
#define PDERR_CREATEICFAILURE 0x100A
#define PDERR_PRINTERNOTFOUND 0x100B
#define FNERR_INVALIDFILENAME 0x3002
#define FNERR_BUFFERTOOSMALL 0x3003

// The error of the calling thread's last common dialog; 0 after a dialog
// that was answered or cancelled.
W32API DWORD WINAPI CommDlgExtendedError(void);

#define PD_ALLPAGES 0x00000000
#define PD_SELECTION 0x00000001
#define PD_PAGENUMS 0x00000002
#define PD_NOSELECTION 0x00000004
#define PD_NOPAGENUMS 0x00000008
#define PD_COLLATE 0x00000010
#define PD_PRINTTOFILE 0x00000020
#define PD_PRINTSETUP 0x00000040
#define PD_NOWARNING 0x00000080
#define PD_RETURNDC 0x00000100
#define PD_RETURNIC 0x00000200
#define PD_RETURNDEFAULT 0x00000400
#define PD_SHOWHELP 0x00000800
#define PD_ENABLEPRINTHOOK 0x00001000
#define PD_ENABLESETUPHOOK 0x00002000
#define PD_ENABLEPRINTTEMPLATE 0x00004000
#define PD_ENABLESETUPTEMPLATE 0x00008000
#define PD_ENABLEPRINTTEMPLATEHANDLE 0x00010000
#define PD_ENABLESETUPTEMPLATEHANDLE 0x00020000
#define PD_USEDEVMODECOPIES 0x00040000
#define PD_USEDEVMODECOPIESANDCOLLATE 0x00040000
#define PD_DISABLEPRINTTOFILE 0x00080000
#define PD_HIDEPRINTTOFILE 0x00100000
#define PD_NONETWORKBUTTON 0x00200000
#define PD_CURRENTPAGE 0x00400000
#define PD_NOCURRENTPAGE 0x00800000
#define PD_EXCLUSIONFLAGS 0x01000000
#define PD_USELARGETEMPLATE 0x10000000

#define PD_RESULT_CANCEL 0
#define PD_RESULT_PRINT 1
#define PD_RESULT_APPLY 2

#define START_PAGE_GENERAL 0xFFFFFFFF

// The printer a dialog chose: offsets (in characters) of the driver,
// device and port names that follow the record in the same block.
typedef struct tagDEVNAMES {
  WORD wDriverOffset;
  WORD wDeviceOffset;
  WORD wOutputOffset;
  WORD wDefault;
} DEVNAMES, *LPDEVNAMES;
#define DN_DEFAULTPRN 0x0001

typedef UINT_PTR(CALLBACK* LPPRINTHOOKPROC)(HWND, UINT, WPARAM, LPARAM);
typedef UINT_PTR(CALLBACK* LPSETUPHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagPDA {
  DWORD lStructSize;
  HWND hwndOwner;
  HGLOBAL hDevMode;   // movable block with a DEVMODEA
  HGLOBAL hDevNames;  // movable block with a DEVNAMES
  HDC hDC;
  DWORD Flags;
  WORD nFromPage;
  WORD nToPage;
  WORD nMinPage;
  WORD nMaxPage;
  WORD nCopies;
  HINSTANCE hInstance;
  LPARAM lCustData;
  LPPRINTHOOKPROC lpfnPrintHook;
  LPSETUPHOOKPROC lpfnSetupHook;
  LPCSTR lpPrintTemplateName;
  LPCSTR lpSetupTemplateName;
  HGLOBAL hPrintTemplate;
  HGLOBAL hSetupTemplate;
} PRINTDLGA, *LPPRINTDLGA;

typedef struct tagPRINTPAGERANGE {
  DWORD nFromPage;
  DWORD nToPage;
} PRINTPAGERANGE, *LPPRINTPAGERANGE;

typedef struct tagPDEXA {
  DWORD lStructSize;
  HWND hwndOwner;  // must be a window
  HGLOBAL hDevMode;
  HGLOBAL hDevNames;
  HDC hDC;
  DWORD Flags;
  DWORD Flags2;
  DWORD ExclusionFlags;
  DWORD nPageRanges;
  DWORD nMaxPageRanges;
  LPPRINTPAGERANGE lpPageRanges;
  DWORD nMinPage;
  DWORD nMaxPage;
  DWORD nCopies;
  HINSTANCE hInstance;
  LPCSTR lpPrintTemplateName;
  LPVOID lpCallback;
  DWORD nPropertyPages;
  LPVOID* lphPropertyPages;
  DWORD nStartPage;
  DWORD dwResultAction;
} PRINTDLGEXA, *LPPRINTDLGEXA;

// The print dialog: TRUE when the user chose to print, FALSE on a cancel
// (CommDlgExtendedError 0) or a failure (its error).
W32API BOOL WINAPI PrintDlgA(LPPRINTDLGA pd);
// The property-sheet print dialog: S_OK with dwResultAction PD_RESULT_PRINT,
// PD_RESULT_APPLY or PD_RESULT_CANCEL, else an error result.
W32API HRESULT WINAPI PrintDlgExA(LPPRINTDLGEXA pd);

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_SHOWHELP 0x00000010
#define OFN_ENABLEHOOK 0x00000020
#define OFN_ENABLETEMPLATE 0x00000040
#define OFN_ENABLETEMPLATEHANDLE 0x00000080
#define OFN_NOVALIDATE 0x00000100
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_EXTENSIONDIFFERENT 0x00000400
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_SHAREAWARE 0x00004000
#define OFN_NOREADONLYRETURN 0x00008000
#define OFN_NOTESTFILECREATE 0x00010000
#define OFN_NONETWORKBUTTON 0x00020000
#define OFN_NOLONGNAMES 0x00040000
#define OFN_EXPLORER 0x00080000
#define OFN_NODEREFERENCELINKS 0x00100000
#define OFN_LONGNAMES 0x00200000

typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagOFNA {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpstrFilter;  // pairs of texts, each ending in '\0', then another '\0'
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPSTR lpstrFile;  // in: the name offered; out: the full path chosen
  DWORD nMaxFile;
  LPSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
  // Records of the older size end here.
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
} OPENFILENAMEA, *LPOPENFILENAMEA;

// The size of the older record, which the dialogs accept too.
#define OPENFILENAME_SIZE_VERSION_400A (offsetof(OPENFILENAMEA, lpTemplateName) + sizeof(LPCSTR))

// The file dialogs: TRUE with the full path in lpstrFile, FALSE on a cancel
// (CommDlgExtendedError 0) or a failure (its error; FNERR_BUFFERTOOSMALL
// leaves the size needed in lpstrFile's first two bytes).
W32API BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA ofn);
W32API BOOL WINAPI GetSaveFileNameA(LPOPENFILENAMEA ofn);

// The folder browser's dialog, which SHBrowseForFolderA (shell32) runs:
// the chosen folder's item id list from the shell's allocator, or none on a
// cancel.
W32API LPITEMIDLIST WINAPI ZunBrowseForFolderDialog(LPBROWSEINFOA lpbi);

// The test API. Answers are used once, first given first used.
// The next print dialog answers with action (PD_RESULT_...); printer names
// the printer chosen (NULL: the one the dialog opened with); count ranges
// are the pages chosen (count 0: all pages; ranges NULL: the pages shown);
// copies 0 keeps the copies the dialog opened with.
W32API void ZunTestAnswerPrintDialog(DWORD action, LPCSTR printer, const PRINTPAGERANGE* ranges, DWORD count,
                                     WORD copies);
// The next file dialog whose title is title (any title when NULL) answers
// with path, or is cancelled when path is NULL.
W32API void ZunTestAnswerFileDialog(LPCSTR title, LPCSTR path);
// The next folder browser whose caption (after its callback's
// BFFM_INITIALIZED) is caption (any when NULL) answers with folder, or is
// cancelled when folder is NULL.
W32API void ZunTestAnswerFolderDialog(LPCSTR caption, LPCSTR folder);
W32API void ZunTestClearDialogAnswers(void);

#define PrintDlg PrintDlgA
#define PrintDlgEx PrintDlgExA
#define GetOpenFileName GetOpenFileNameA
#define GetSaveFileName GetSaveFileNameA
typedef PRINTDLGA PRINTDLG;
typedef PRINTDLGEXA PRINTDLGEX;
typedef OPENFILENAMEA OPENFILENAME;
