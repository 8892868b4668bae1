// Fonts, text metrics and text output.
#pragma once

#include "w32gdi/gditypes.h"

W32API HFONT WINAPI CreateFontA(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                                DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision,
                                DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily, LPCSTR pszFaceName);
W32API HFONT WINAPI CreateFontIndirectA(const LOGFONTA* lplf);
W32API HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf);
W32API BOOL WINAPI GetTextMetricsA(HDC hdc, LPTEXTMETRICA lptm);
W32API BOOL WINAPI GetCharWidthA(HDC hdc, UINT iFirst, UINT iLast, LPINT lpBuffer);
W32API BOOL WINAPI GetCharWidth32A(HDC hdc, UINT iFirst, UINT iLast, LPINT lpBuffer);
// The wide forms: metrics with UCS-2 character codes, widths by UCS-2 code point.
W32API BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm);
W32API BOOL WINAPI GetCharWidth32W(HDC hdc, UINT iFirst, UINT iLast, LPINT lpBuffer);
W32API BOOL WINAPI GetTextExtentPoint32A(HDC hdc, LPCSTR lpString, int c, LPSIZE psizl);
W32API BOOL WINAPI GetTextExtentPointA(HDC hdc, LPCSTR lpString, int c, LPSIZE lpsz);
W32API BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl);
W32API BOOL WINAPI GetTextExtentExPointA(HDC hdc, LPCSTR lpszString, int cchString, int nMaxExtent, LPINT lpnFit,
                                         LPINT lpnDx, LPSIZE lpSize);
W32API BOOL WINAPI GetTextExtentExPointW(HDC hdc, LPCWSTR lpszString, int cchString, int nMaxExtent, LPINT lpnFit,
                                         LPINT lpnDx, LPSIZE lpSize);
W32API int WINAPI GetTextFaceA(HDC hdc, int c, LPSTR lpName);
W32API UINT WINAPI SetTextAlign(HDC hdc, UINT align);
W32API UINT WINAPI GetTextAlign(HDC hdc);
W32API BOOL WINAPI TextOutA(HDC hdc, int x, int y, LPCSTR lpString, int c);
W32API BOOL WINAPI ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCSTR lpString, UINT c,
                               const INT* lpDx);
W32API BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c);
W32API BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c,
                               const INT* lpDx);

// Results of GetCharacterPlacementA/W: each array has nGlyphs entries, one
// a character (a double-byte character of the A form is one entry).
typedef struct tagGCP_RESULTSA {
  DWORD lStructSize;
  LPSTR lpOutString;
  UINT* lpOrder;
  int* lpDx;
  int* lpCaretPos;
  LPSTR lpClass;
  LPWSTR lpGlyphs;
  UINT nGlyphs;
  int nMaxFit;
} GCP_RESULTSA, *LPGCP_RESULTSA;
typedef struct tagGCP_RESULTSW {
  DWORD lStructSize;
  LPWSTR lpOutString;
  UINT* lpOrder;
  int* lpDx;
  int* lpCaretPos;
  LPSTR lpClass;
  LPWSTR lpGlyphs;
  UINT nGlyphs;
  int nMaxFit;
} GCP_RESULTSW, *LPGCP_RESULTSW;
#define GCP_MAXEXTENT 0x00100000
W32API DWORD WINAPI GetCharacterPlacementA(HDC hdc, LPCSTR lpString, int nCount, int nMaxExtent,
                                           LPGCP_RESULTSA lpResults, DWORD dwFlags);
W32API DWORD WINAPI GetCharacterPlacementW(HDC hdc, LPCWSTR lpString, int nCount, int nMaxExtent,
                                           LPGCP_RESULTSW lpResults, DWORD dwFlags);
// Widths by UCS-2 code unit.
W32API BOOL WINAPI GetCharWidthW(HDC hdc, UINT iFirst, UINT iLast, LPINT lpBuffer);

#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_NOCLIP 0x00000100
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
// Draws text formatted in a rectangle; answers the height of the text in
// logical units (with DT_VCENTER or DT_BOTTOM, from the top of the
// rectangle to the bottom of the text), 0 on failure.
W32API int WINAPI DrawTextA(HDC hdc, LPCSTR lpchText, int cchText, LPRECT lprc, UINT format);
// The same for UTF-16 text (a count of -1: up to the terminating zero).
W32API int WINAPI DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format);
