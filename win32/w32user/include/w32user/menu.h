// Menus, headless: menu bars and pop-up menus as objects with their items;
// a menu bar takes its row in the window's frame. A user's choice comes
// from the test API or, for TrackPopupMenu, from the dialog answers of the
// settings or the test API.
#pragma once

#include "w32base/module.h"
#include "w32base/types.h"
#include "w32gdi/gditypes.h"
#include "w32user/windows.h"

#define MF_INSERT 0x00000000u
#define MF_CHANGE 0x00000080u
#define MF_APPEND 0x00000100u
#define MF_DELETE 0x00000200u
#define MF_REMOVE 0x00001000u
#define MF_BYCOMMAND 0x00000000u
#define MF_BYPOSITION 0x00000400u
#define MF_SEPARATOR 0x00000800u
#define MF_ENABLED 0x00000000u
#define MF_GRAYED 0x00000001u
#define MF_DISABLED 0x00000002u
#define MF_UNCHECKED 0x00000000u
#define MF_CHECKED 0x00000008u
#define MF_USECHECKBITMAPS 0x00000200u
#define MF_STRING 0x00000000u
#define MF_BITMAP 0x00000004u
#define MF_OWNERDRAW 0x00000100u
#define MF_POPUP 0x00000010u
#define MF_MENUBARBREAK 0x00000020u
#define MF_MENUBREAK 0x00000040u
#define MF_UNHILITE 0x00000000u
#define MF_HILITE 0x00000080u
#define MF_DEFAULT 0x00001000u
#define MF_SYSMENU 0x00002000u
#define MF_HELP 0x00004000u
#define MF_RIGHTJUSTIFY 0x00004000u
#define MF_MOUSESELECT 0x00008000u
#define MF_END 0x00000080u

#define TPM_LEFTBUTTON 0x0000u
#define TPM_RIGHTBUTTON 0x0002u
#define TPM_LEFTALIGN 0x0000u
#define TPM_CENTERALIGN 0x0004u
#define TPM_RIGHTALIGN 0x0008u
#define TPM_TOPALIGN 0x0000u
#define TPM_VCENTERALIGN 0x0010u
#define TPM_BOTTOMALIGN 0x0020u
#define TPM_NONOTIFY 0x0080u
#define TPM_RETURNCMD 0x0100u


W32API HMENU WINAPI CreateMenu(void);
W32API HMENU WINAPI CreatePopupMenu(void);
// Destroys the menu and the pop-up menus it holds.
W32API BOOL WINAPI DestroyMenu(HMENU hMenu);
W32API BOOL WINAPI IsMenu(HMENU hMenu);
W32API BOOL WINAPI AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem);
W32API BOOL WINAPI AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);
W32API BOOL WINAPI InsertMenuA(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem);
W32API BOOL WINAPI InsertMenuW(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);
W32API BOOL WINAPI ModifyMenuA(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem);
// DeleteMenu destroys a pop-up menu it removes; RemoveMenu keeps it.
W32API BOOL WINAPI DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags);
W32API BOOL WINAPI RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags);
W32API int WINAPI GetMenuItemCount(HMENU hMenu);
W32API UINT WINAPI GetMenuItemID(HMENU hMenu, int nPos);
W32API HMENU WINAPI GetSubMenu(HMENU hMenu, int nPos);
W32API UINT WINAPI GetMenuState(HMENU hMenu, UINT uId, UINT uFlags);
W32API int WINAPI GetMenuStringA(HMENU hMenu, UINT uIDItem, LPSTR lpString, int cchMax, UINT flags);
// The item's previous state (MF_ENABLED, MF_GRAYED, MF_DISABLED), or -1
// (0xFFFFFFFF) when the menu has no such item. By command, the item is
// searched in the pop-up menus too.
W32API BOOL WINAPI EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable);
W32API DWORD WINAPI CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck);
W32API BOOL WINAPI CheckMenuRadioItem(HMENU hmenu, UINT first, UINT last, UINT check, UINT flags);
W32API BOOL WINAPI SetMenu(HWND hWnd, HMENU hMenu);
W32API HMENU WINAPI GetMenu(HWND hWnd);
// The window's copy of the system menu (restore, move, size, minimise,
// maximise, a separator, close), made on first use; bRevert drops a changed
// copy and returns null.
W32API HMENU WINAPI GetSystemMenu(HWND hWnd, BOOL bRevert);
W32API BOOL WINAPI DrawMenuBar(HWND hWnd);
// Runs the pop-up menu: WM_INITMENUPOPUP to the owner, then the answer of
// the test API or of the settings (a key per owner caption under
// HKCU\Software\ZUN\Layer\Menus, value "Answer": the command number), else
// none. With TPM_RETURNCMD the command is returned, otherwise it is posted
// as WM_COMMAND (WM_SYSCOMMAND for a system menu) and TRUE is returned. A
// grayed or unknown answer chooses nothing.
W32API BOOL WINAPI TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd,
                                  const RECT* prcRect);
// A menu from a menu template (the resource format: a 4-byte header of
// version 0, then the items, each with its flags, its command unless
// MF_POPUP, and its UTF-16 text; MF_END ends a level).
W32API HMENU WINAPI LoadMenuIndirectA(const void* lpMenuTemplate);
W32API HMENU WINAPI LoadMenuA(HINSTANCE hInstance, LPCSTR lpMenuName);

// The test API. The user chooses the command from the window's menu bar or
// system menu: WM_INITMENU, WM_INITMENUPOPUP of the pop-up menu holding it
// and WM_MENUSELECT, then WM_COMMAND (WM_SYSCOMMAND for the system menu),
// sent as the menu loop does. FALSE when the item is missing, grayed or
// disabled.
W32API BOOL ZunTestChooseMenuItem(HWND hWnd, UINT id);
// The next TrackPopupMenu answers with the command (0: the user dismissed it).
W32API void ZunTestAnswerPopupMenu(UINT id);

#define AppendMenu AppendMenuA
#define InsertMenu InsertMenuA
#define ModifyMenu ModifyMenuA
#define GetMenuString GetMenuStringA
#define LoadMenu LoadMenuA
#define LoadMenuIndirect LoadMenuIndirectA
