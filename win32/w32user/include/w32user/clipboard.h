// The clipboard, with Windows' implicit conversions between CF_TEXT and
// CF_OEMTEXT (code page 932) and CF_UNICODETEXT. Data are movable memory
// blocks (GlobalAlloc) that the clipboard owns once set.
#pragma once

#include "w32base/types.h"

// Gives the clipboard's formats, messages and calls their Win32 numbers and signatures. A writer
// opens the clipboard, empties it to become the owner, sets one handle per format and closes it; a
// reader opens, gets and closes. A block that was set must no longer be freed by the caller.
#define CF_TEXT 1u
#define CF_BITMAP 2u
#define CF_METAFILEPICT 3u
#define CF_SYLK 4u
#define CF_DIF 5u
#define CF_TIFF 6u
#define CF_OEMTEXT 7u
#define CF_DIB 8u
#define CF_PALETTE 9u
#define CF_PENDATA 10u
#define CF_RIFF 11u
#define CF_WAVE 12u
#define CF_UNICODETEXT 13u
#define CF_ENHMETAFILE 14u
#define CF_HDROP 15u
#define CF_LOCALE 16u
#define CF_DIBV5 17u
#define CF_OWNERDISPLAY 0x0080u
#define CF_DSPTEXT 0x0081u
#define CF_DSPBITMAP 0x0082u
#define CF_DSPENHMETAFILE 0x008Eu
#define CF_PRIVATEFIRST 0x0200u
#define CF_GDIOBJFIRST 0x0300u

// Under Win32's delayed rendering, these ask an owner that set a null handle to supply the data.
#define WM_RENDERFORMAT 0x0305u
#define WM_RENDERALLFORMATS 0x0306u
#define WM_DESTROYCLIPBOARD 0x0307u

#define ERROR_CLIPBOARD_NOT_OPEN 1418L

W32API BOOL WINAPI OpenClipboard(HWND hWndNewOwner);
W32API BOOL WINAPI CloseClipboard(void);
W32API BOOL WINAPI EmptyClipboard(void);
W32API HANDLE WINAPI SetClipboardData(UINT uFormat, HANDLE hMem);
W32API HANDLE WINAPI GetClipboardData(UINT uFormat);
W32API BOOL WINAPI IsClipboardFormatAvailable(UINT format);
W32API int WINAPI CountClipboardFormats(void);
// Start with 0 and pass each result back in; 0 ends the list.
W32API UINT WINAPI EnumClipboardFormats(UINT format);
W32API HWND WINAPI GetClipboardOwner(void);
W32API HWND WINAPI GetOpenClipboardWindow(void);
W32API UINT WINAPI RegisterClipboardFormatA(LPCSTR lpszFormat);
W32API int WINAPI GetClipboardFormatNameA(UINT format, LPSTR lpszFormatName, int cchMaxCount);

#define RegisterClipboardFormat RegisterClipboardFormatA
#define GetClipboardFormatName GetClipboardFormatNameA
