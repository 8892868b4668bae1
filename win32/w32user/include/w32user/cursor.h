// Cursors and icons as handles: the system's own by their numbers, a
// module's from its registered resources, or icon and cursor files; the
// cursor's position and its clipping rectangle.
#pragma once

#include "w32base/types.h"
#include "w32user/geometry.h"
#include "w32user/windows.h"

#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_WAIT MAKEINTRESOURCEA(32514)
#define IDC_CROSS MAKEINTRESOURCEA(32515)
#define IDC_UPARROW MAKEINTRESOURCEA(32516)
#define IDC_SIZE MAKEINTRESOURCEA(32640)
#define IDC_ICON MAKEINTRESOURCEA(32641)
#define IDC_SIZENWSE MAKEINTRESOURCEA(32642)
#define IDC_SIZENESW MAKEINTRESOURCEA(32643)
#define IDC_SIZEWE MAKEINTRESOURCEA(32644)
#define IDC_SIZENS MAKEINTRESOURCEA(32645)
#define IDC_SIZEALL MAKEINTRESOURCEA(32646)
#define IDC_NO MAKEINTRESOURCEA(32648)
#define IDC_HAND MAKEINTRESOURCEA(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEA(32650)
#define IDC_HELP MAKEINTRESOURCEA(32651)

#define IDI_APPLICATION MAKEINTRESOURCEA(32512)
#define IDI_HAND MAKEINTRESOURCEA(32513)
#define IDI_QUESTION MAKEINTRESOURCEA(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCEA(32515)
#define IDI_ASTERISK MAKEINTRESOURCEA(32516)
#define IDI_WINLOGO MAKEINTRESOURCEA(32517)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ERROR IDI_HAND
#define IDI_INFORMATION IDI_ASTERISK

#define IMAGE_BITMAP 0u
#define IMAGE_ICON 1u
#define IMAGE_CURSOR 2u
#define LR_DEFAULTCOLOR 0x00000000u
#define LR_LOADFROMFILE 0x00000010u
#define LR_DEFAULTSIZE 0x00000040u
#define LR_SHARED 0x00008000u

W32API HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName);
W32API HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName);
W32API HANDLE WINAPI LoadImageA(HINSTANCE hInst, LPCSTR name, UINT type, int cx, int cy, UINT fuLoad);
W32API BOOL WINAPI DestroyCursor(HCURSOR hCursor);
W32API BOOL WINAPI DestroyIcon(HICON hIcon);
// Draws the icon with its top-left corner at (X, Y): a module's icon as its
// RT_ICON image through its mask, a system icon as a small built-in image.
W32API BOOL WINAPI DrawIcon(HDC hDC, int X, int Y, HICON hIcon);
W32API HCURSOR WINAPI SetCursor(HCURSOR hCursor);
W32API HCURSOR WINAPI GetCursor(void);
W32API int WINAPI ShowCursor(BOOL bShow);
W32API BOOL WINAPI SetCursorPos(int X, int Y);
W32API BOOL WINAPI GetCursorPos(LPPOINT lpPoint);
W32API BOOL WINAPI ClipCursor(const RECT* lpRect);
W32API BOOL WINAPI GetClipCursor(LPRECT lpRect);

#define LoadCursor LoadCursorA
#define LoadIcon LoadIconA
#define LoadImage LoadImageA
