// Bitmaps, DIB sections and device-independent bitmap transfers, and PNG
// output of a bitmap.
#pragma once

#include "w32gdi/gditypes.h"

W32API HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits);
W32API HBITMAP WINAPI CreateBitmapIndirect(const BITMAP* pbm);
W32API HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy);
W32API HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection,
                                       DWORD offset);
W32API HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit, const void* pjBits,
                                     const BITMAPINFO* pbmi, UINT iUsage);
W32API LONG WINAPI GetBitmapBits(HBITMAP hbit, LONG cb, LPVOID lpvBits);
W32API LONG WINAPI SetBitmapBits(HBITMAP hbm, DWORD cb, const void* pvBits);
W32API int WINAPI GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi,
                            UINT usage);
W32API int WINAPI SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const void* lpBits, const BITMAPINFO* lpbmi,
                            UINT ColorUse);
W32API int WINAPI SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT StartScan,
                                    UINT cLines, const void* lpvBits, const BITMAPINFO* lpbmi, UINT ColorUse);
W32API int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                                int SrcWidth, int SrcHeight, const void* lpBits, const BITMAPINFO* lpbmi, UINT iUsage,
                                DWORD rop);
// A bitmap resource (RT_BITMAP, a packed DIB) of a module as a bitmap:
// monochrome for 1 bit, otherwise 32 bits.
W32API HBITMAP WINAPI LoadBitmapA(HINSTANCE hInstance, LPCSTR lpBitmapName);

// Writes a bitmap, or the bitmap or screen a DC draws on, as an 8-bit RGB
// PNG file at a Linux path (UTF-8). An extension of this layer for tests,
// previews and the demo.
W32API BOOL WINAPI ZunGdiSaveBitmapPng(HGDIOBJ hbmOrDc, const char* linuxPath);
