// Code pages (CP_ACP is 932 whatever the locale, and code page 932 is
// Windows' own, not glibc's) and the ANSI string helpers.
#pragma once

#include "w32base/types.h"

// 0, 1, 3 and a literal 932 all select the same code page 932 table in codepage.cpp, and CP_UTF8
// selects the other codec. The conversions answer the remaining values here with
// ERROR_INVALID_PARAMETER.
#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_MACCP 2u
#define CP_THREAD_ACP 3u
#define CP_SYMBOL 42u
#define CP_UTF7 65000u
#define CP_UTF8 65001u

// MB_PRECOMPOSED and MB_COMPOSITE together give ERROR_INVALID_FLAGS. Under code page 932 only
// MB_ERR_INVALID_CHARS changes the result; under CP_UTF8 it is the only flag accepted.
#define MB_PRECOMPOSED 0x00000001u
#define MB_COMPOSITE 0x00000002u
#define MB_USEGLYPHCHARS 0x00000004u
#define MB_ERR_INVALID_CHARS 0x00000008u
#define WC_COMPOSITECHECK 0x00000200u
#define WC_DISCARDNS 0x00000010u
#define WC_SEPCHARS 0x00000020u
#define WC_DEFAULTCHAR 0x00000040u
#define WC_NO_BEST_FIT_CHARS 0x00000400u
// Accepted with CP_UTF8 alone, which in turn refuses the other WC_ flags.
#define WC_ERR_INVALID_CHARS 0x00000080u

// A length of -1 converts the terminator too, so "ab" returns 3. Room of 0 only counts the units.
// 0 means failure, since an empty source is refused.
W32API int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                                      LPWSTR lpWideCharStr, int cchWideChar);
// Under CP_UTF8 both lpDefaultChar and lpUsedDefaultChar must be null.
W32API int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar,
                                      LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar,
                                      LPBOOL lpUsedDefaultChar);
W32API UINT WINAPI GetACP(void);
W32API UINT WINAPI GetOEMCP(void);
// Takes real numbers only: CP_ACP is FALSE here although the conversions accept it.
W32API BOOL WINAPI IsValidCodePage(UINT CodePage);
W32API BOOL WINAPI IsDBCSLeadByte(BYTE TestChar);
W32API BOOL WINAPI IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar);
W32API LPSTR WINAPI CharNextA(LPCSTR lpsz);
W32API LPSTR WINAPI CharPrevA(LPCSTR lpszStart, LPCSTR lpszCurrent);
W32API LPSTR WINAPI CharUpperA(LPSTR lpsz);
W32API LPSTR WINAPI CharLowerA(LPSTR lpsz);
W32API DWORD WINAPI CharUpperBuffA(LPSTR lpsz, DWORD cchLength);
W32API DWORD WINAPI CharLowerBuffA(LPSTR lpsz, DWORD cchLength);

W32API int WINAPI lstrlenA(LPCSTR lpString);
W32API LPSTR WINAPI lstrcpyA(LPSTR lpString1, LPCSTR lpString2);
W32API LPSTR WINAPI lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength);
W32API LPSTR WINAPI lstrcatA(LPSTR lpString1, LPCSTR lpString2);
W32API int WINAPI lstrcmpA(LPCSTR lpString1, LPCSTR lpString2);
W32API int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2);
W32API int WINAPI lstrlenW(LPCWSTR lpString);

#define lstrlen lstrlenA
#define lstrcpy lstrcpyA
#define lstrcpyn lstrcpynA
#define lstrcat lstrcatA
#define lstrcmp lstrcmpA
#define lstrcmpi lstrcmpiA
#define CharNext CharNextA
#define CharPrev CharPrevA
#define CharUpper CharUpperA
#define CharLower CharLowerA
