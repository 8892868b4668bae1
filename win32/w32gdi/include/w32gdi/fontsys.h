// The fonts of the system: enumeration, fonts added from files, and
// user-defined characters (EUDC).
#pragma once

#include "w32gdi/gditypes.h"

#define LF_FULLFACESIZE 64
#define RASTER_FONTTYPE 0x0001
#define DEVICE_FONTTYPE 0x0002
#define TRUETYPE_FONTTYPE 0x0004
#define NTM_REGULAR 0x00000040
#define NTM_TT_OPENTYPE 0x00020000
#define FR_PRIVATE 0x10
#define FR_NOT_ENUM 0x20

typedef struct tagENUMLOGFONTA {
  LOGFONTA elfLogFont;
  BYTE elfFullName[LF_FULLFACESIZE];
  BYTE elfStyle[LF_FACESIZE];
} ENUMLOGFONTA, *LPENUMLOGFONTA;

typedef struct tagENUMLOGFONTEXA {
  LOGFONTA elfLogFont;
  BYTE elfFullName[LF_FULLFACESIZE];
  BYTE elfStyle[LF_FACESIZE];
  BYTE elfScript[LF_FACESIZE];
} ENUMLOGFONTEXA, *LPENUMLOGFONTEXA;

typedef struct tagENUMLOGFONTEXW {
  LOGFONTW elfLogFont;
  WCHAR elfFullName[LF_FULLFACESIZE];
  WCHAR elfStyle[LF_FACESIZE];
  WCHAR elfScript[LF_FACESIZE];
} ENUMLOGFONTEXW, *LPENUMLOGFONTEXW;

// A text metric followed by the font's design sizes (in font units).
typedef struct tagNEWTEXTMETRICA : TEXTMETRICA {
  DWORD ntmFlags;
  UINT ntmSizeEM;
  UINT ntmCellHeight;
  UINT ntmAvgWidth;
} NEWTEXTMETRICA;

typedef struct tagNEWTEXTMETRICW : TEXTMETRICW {
  DWORD ntmFlags;
  UINT ntmSizeEM;
  UINT ntmCellHeight;
  UINT ntmAvgWidth;
} NEWTEXTMETRICW;

typedef struct tagFONTSIGNATURE {
  DWORD fsUsb[4];
  DWORD fsCsb[2];
} FONTSIGNATURE;

typedef struct tagNEWTEXTMETRICEXA {
  NEWTEXTMETRICA ntmTm;
  FONTSIGNATURE ntmFontSig;
} NEWTEXTMETRICEXA;

typedef struct tagNEWTEXTMETRICEXW {
  NEWTEXTMETRICW ntmTm;
  FONTSIGNATURE ntmFontSig;
} NEWTEXTMETRICEXW;

typedef int(CALLBACK* FONTENUMPROCA)(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM);
typedef int(CALLBACK* FONTENUMPROCW)(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM);

// Calls proc for each face (an empty lfFaceName) or for the named face, once
// a character set the face covers (lfCharSet, or every one with
// DEFAULT_CHARSET), with an ENUMLOGFONTEX and a NEWTEXTMETRICEX; stops when
// proc answers 0. Answers proc's last answer (1 when it was never called).
W32API int WINAPI EnumFontFamiliesExA(HDC hdc, LPLOGFONTA lpLogfont, FONTENUMPROCA lpProc, LPARAM lParam,
                                      DWORD dwFlags);
W32API int WINAPI EnumFontFamiliesExW(HDC hdc, LPLOGFONTW lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam,
                                      DWORD dwFlags);
// Each face once (null lpszFamily) or the named face, with an ENUMLOGFONTA
// and a NEWTEXTMETRICA.
W32API int WINAPI EnumFontFamiliesA(HDC hdc, LPCSTR lpLogfont, FONTENUMPROCA lpProc, LPARAM lParam);
W32API int WINAPI EnumFontsA(HDC hdc, LPCSTR lpLogfont, FONTENUMPROCA lpProc, LPARAM lParam);

// Font files added for this process (FR_PRIVATE) or for every process of
// the home: each face of the file registers under the family names of its
// name table. Answer the number of faces added (0 on failure).
W32API int WINAPI AddFontResourceA(LPCSTR lpFileName);
W32API int WINAPI AddFontResourceExA(LPCSTR name, DWORD fl, PVOID res);
W32API BOOL WINAPI RemoveFontResourceA(LPCSTR lpFileName);
W32API BOOL WINAPI RemoveFontResourceExA(LPCSTR name, DWORD fl, PVOID pdv);
// Writes a font resource file (.FOT) that names the font file; adding the
// .FOT file adds that font.
W32API BOOL WINAPI CreateScalableFontResourceA(DWORD fdwHidden, LPCSTR lpszFont, LPCSTR lpszFile, LPCSTR lpszPath);

// User-defined characters from the fonts linked under HKCU\EUDC\932 (on by
// default).
W32API BOOL WINAPI EnableEUDC(BOOL fEnableEUDC);

// Test API: the next font lookup reads the alias table setting again.
W32API void WINAPI ZunTestReloadFontSettings();
