// Enhanced metafiles: recording DCs, metafile handles, their bytes and
// headers, and playback onto any DC.
#pragma once

#include "w32gdi/gditypes.h"

ZUN_DECLARE_HANDLE(HENHMETAFILE);

typedef RECT RECTL;
typedef SIZE SIZEL;

// The header record of an enhanced metafile, in Windows' layout.
typedef struct tagENHMETAHEADER {
  DWORD iType;
  DWORD nSize;
  RECTL rclBounds;  // device pixels of the reference device, inclusive
  RECTL rclFrame;   // 0.01 mm, inclusive
  DWORD dSignature;
  DWORD nVersion;
  DWORD nBytes;
  DWORD nRecords;
  WORD nHandles;
  WORD sReserved;
  DWORD nDescription;
  DWORD offDescription;
  DWORD nPalEntries;
  SIZEL szlDevice;
  SIZEL szlMillimeters;
  DWORD cbPixelFormat;
  DWORD offPixelFormat;
  DWORD bOpenGL;
  SIZEL szlMicrometers;
} ENHMETAHEADER, *LPENHMETAHEADER;

#define ENHMETA_SIGNATURE 0x464D4520
#define EMR_HEADER 1

W32API HDC WINAPI CreateEnhMetaFileA(HDC hdcRef, LPCSTR lpFilename, const RECT* lprc, LPCSTR lpDesc);
W32API HENHMETAFILE WINAPI CloseEnhMetaFile(HDC hdc);
W32API HENHMETAFILE WINAPI GetEnhMetaFileA(LPCSTR lpName);
W32API HENHMETAFILE WINAPI CopyEnhMetaFileA(HENHMETAFILE hEnh, LPCSTR lpFileName);
W32API UINT WINAPI GetEnhMetaFileHeader(HENHMETAFILE hemf, UINT nSize, LPENHMETAHEADER lpEnhMetaHeader);
W32API UINT WINAPI GetEnhMetaFileBits(HENHMETAFILE hEMF, UINT nSize, LPBYTE lpData);
W32API HENHMETAFILE WINAPI SetEnhMetaFileBits(UINT nSize, const BYTE* pb);
W32API BOOL WINAPI PlayEnhMetaFile(HDC hdc, HENHMETAFILE hmf, const RECT* lprect);
W32API BOOL WINAPI DeleteEnhMetaFile(HENHMETAFILE hmf);

// Windows metafiles (WMF): a recording DC of the drawing calls this layer
// records (without clip regions and brush origins), files and bytes with or
// without a placeable header, and playback in the target DC's mapping.
ZUN_DECLARE_HANDLE(HMETAFILE);
W32API HDC WINAPI CreateMetaFileA(LPCSTR pszFile);
W32API HMETAFILE WINAPI CloseMetaFile(HDC hdc);
W32API HMETAFILE WINAPI GetMetaFileA(LPCSTR lpName);
W32API HMETAFILE WINAPI SetMetaFileBitsEx(UINT cbBuffer, const BYTE* lpData);
W32API UINT WINAPI GetMetaFileBitsEx(HMETAFILE hMF, UINT cbBuffer, LPVOID lpData);
W32API BOOL WINAPI PlayMetaFile(HDC hdc, HMETAFILE hmf);
W32API BOOL WINAPI DeleteMetaFile(HMETAFILE hmf);
