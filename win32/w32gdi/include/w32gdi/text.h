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
W32API BOOL WINAPI GetTextExtentPoint32A(HDC hdc, LPCSTR lpString, int c, LPSIZE psizl);
W32API BOOL WINAPI GetTextExtentPointA(HDC hdc, LPCSTR lpString, int c, LPSIZE lpsz);
W32API BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl);
W32API BOOL WINAPI GetTextExtentExPointA(HDC hdc, LPCSTR lpszString, int cchString, int nMaxExtent, LPINT lpnFit,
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
