// Dialog boxes, headless. A dialog is made from a dialog template (the
// resource format, plain or extended) with its controls; its procedure runs
// as usual (WM_INITDIALOG, WM_COMMAND). No user is there to fill it in: a
// modal dialog takes its answer from the test API, else from the settings
// (HKCU\Software\ZUN\Layer\Dialogs\<template name or caption>), else it
// presses its default button. An answer gives control values by control
// id, then the button to press; every answer is written to the event log.
#pragma once

#include "w32base/module.h"
#include "w32base/types.h"
#include "w32user/windows.h"

typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

#define WC_DIALOG MAKEINTATOM(0x8002)

#define DS_ABSALIGN 0x01u
#define DS_SYSMODAL 0x02u
#define DS_LOCALEDIT 0x20u
#define DS_SETFONT 0x40u
#define DS_MODALFRAME 0x80u
#define DS_NOIDLEMSG 0x100u
#define DS_SETFOREGROUND 0x200u
#define DS_3DLOOK 0x0004u
#define DS_FIXEDSYS 0x0008u
#define DS_NOFAILCREATE 0x0010u
#define DS_CONTROL 0x0400u
#define DS_CENTER 0x0800u
#define DS_CENTERMOUSE 0x1000u
#define DS_CONTEXTHELP 0x2000u
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC 8
#define DWLP_USER 16
#define DLGWINDOWEXTRA 30

#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DC_HASDEFID 0x534B

#pragma pack(push, 2)
typedef struct {
  DWORD style;
  DWORD dwExtendedStyle;
  WORD cdit;
  short x;
  short y;
  short cx;
  short cy;
} DLGTEMPLATE, *LPDLGTEMPLATEA;
typedef const DLGTEMPLATE* LPCDLGTEMPLATEA;

typedef struct {
  DWORD style;
  DWORD dwExtendedStyle;
  short x;
  short y;
  short cx;
  short cy;
  WORD id;
} DLGITEMTEMPLATE;
#pragma pack(pop)

W32API HWND WINAPI CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                                      DLGPROC lpDialogFunc, LPARAM dwInitParam);
W32API HWND WINAPI CreateDialogIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA lpTemplate, HWND hWndParent,
                                              DLGPROC lpDialogFunc, LPARAM dwInitParam);
W32API INT_PTR WINAPI DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                                      DLGPROC lpDialogFunc, LPARAM dwInitParam);
W32API INT_PTR WINAPI DialogBoxIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA hDialogTemplate,
                                              HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam);
W32API BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult);
W32API LRESULT WINAPI DefDlgProcA(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);
W32API LONG WINAPI GetDialogBaseUnits(void);
W32API BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect);
W32API BOOL WINAPI SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned);
W32API UINT WINAPI GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned);

// The test API: the next modal dialog whose template name or caption is key
// (any when null) answers with the text: items separated by ";", applied in
// order with the dialog's messages handled after each (docs/windows.md,
// "Dialogs"). "id=value" sets an edit's text, a check or radio button's
// state (0, 1, 2), a list or combo box's selection ("#n" by index, else the
// item's text), the rows "#i,#j" of a list view or of a list box of several
// selections (clicked as a user clicks them), or an up-down control's
// position; "button=id" presses a button (several in turn); "click=id:column"
// clicks a list view's column header; "enter=id" types Enter with the focus on
// the control. Without a "button=" item the default button is pressed last.
// Answers are used once, first given first used. The settings' key holds the
// same as string values named by the control ids and "Button".
W32API void ZunTestAnswerDialog(LPCSTR key, LPCSTR answer);
W32API void ZunTestClearDialogAnswers(void);

#define CreateDialogParam CreateDialogParamA
#define DialogBoxParam DialogBoxParamA
#define DefDlgProc DefDlgProcA
#define CreateDialog(h, n, p, f) CreateDialogParamA(h, n, p, f, 0)
#define DialogBox(h, n, p, f) DialogBoxParamA(h, n, p, f, 0)
