// Messages: the per-thread queues, sending and posting, retrieval with
// filters, dispatching, the default window procedure, painting from update
// regions, timers, focus, activation and capture.
#pragma once

#include "w32base/types.h"
#include "w32user/geometry.h"
#include "w32user/windows.h"

// These numbers are part of the Windows binary interface, so a changed value would make compiled
// window procedures miss the message. The u suffix matches the UINT parameter that carries them.
#define WM_NULL 0x0000u
#define WM_CREATE 0x0001u
#define WM_DESTROY 0x0002u
#define WM_MOVE 0x0003u
#define WM_SIZE 0x0005u
#define WM_ACTIVATE 0x0006u
#define WM_SETFOCUS 0x0007u
#define WM_KILLFOCUS 0x0008u
#define WM_ENABLE 0x000Au
#define WM_SETREDRAW 0x000Bu
#define WM_SETTEXT 0x000Cu
#define WM_GETTEXT 0x000Du
#define WM_GETTEXTLENGTH 0x000Eu
#define WM_PAINT 0x000Fu
#define WM_CLOSE 0x0010u
#define WM_QUERYENDSESSION 0x0011u
#define WM_QUIT 0x0012u
#define WM_QUERYOPEN 0x0013u
#define WM_ERASEBKGND 0x0014u
#define WM_SYSCOLORCHANGE 0x0015u
#define WM_ENDSESSION 0x0016u
#define WM_SHOWWINDOW 0x0018u
#define WM_SETTINGCHANGE 0x001Au
// It has the same value as WM_SETTINGCHANGE, so one switch cannot hold a case for both names.
#define WM_WININICHANGE 0x001Au
#define WM_ACTIVATEAPP 0x001Cu
#define WM_FONTCHANGE 0x001Du
#define WM_COPYDATA 0x004Au
#define WM_TIMECHANGE 0x001Eu
#define WM_CANCELMODE 0x001Fu
#define WM_SETCURSOR 0x0020u
#define WM_MOUSEACTIVATE 0x0021u
#define WM_CHILDACTIVATE 0x0022u
#define WM_GETMINMAXINFO 0x0024u
#define WM_NEXTDLGCTL 0x0028u
#define WM_DRAWITEM 0x002Bu
#define WM_MEASUREITEM 0x002Cu
#define WM_SETFONT 0x0030u
#define WM_GETFONT 0x0031u
#define WM_WINDOWPOSCHANGING 0x0046u
#define WM_WINDOWPOSCHANGED 0x0047u
#define WM_NOTIFY 0x004Eu
#define WM_INPUTLANGCHANGEREQUEST 0x0050u
#define WM_INPUTLANGCHANGE 0x0051u
#define WM_NOTIFYFORMAT 0x0055u
#define NFR_ANSI 1
#define NFR_UNICODE 2
// NF_QUERY and NF_REQUERY are what WM_NOTIFYFORMAT asks in lParam; the two NFR_ values above are
// answers to NF_QUERY.
#define NF_QUERY 3
#define NF_REQUERY 4
#define WM_HELP 0x0053u
#define WM_CONTEXTMENU 0x007Bu
#define WM_STYLECHANGING 0x007Cu
#define WM_STYLECHANGED 0x007Du
#define WM_DISPLAYCHANGE 0x007Eu
#define WM_GETICON 0x007Fu
#define WM_SETICON 0x0080u
#define WM_ICONERASEBKGND 0x0027u
#define WM_QUERYDRAGICON 0x0037u
// wParam of WM_SETICON and WM_GETICON.
#define ICON_SMALL 0
#define ICON_BIG 1
#define ICON_SMALL2 2
#define WM_NCCREATE 0x0081u
#define WM_NCDESTROY 0x0082u
#define WM_NCCALCSIZE 0x0083u
#define WM_NCHITTEST 0x0084u
#define WM_NCPAINT 0x0085u
#define WM_NCACTIVATE 0x0086u
#define WM_GETDLGCODE 0x0087u
#define WM_NCMOUSEMOVE 0x00A0u
#define WM_NCLBUTTONDOWN 0x00A1u
#define WM_NCLBUTTONUP 0x00A2u
#define WM_NCLBUTTONDBLCLK 0x00A3u
// Lower bound for a keyboard filter, equal to WM_KEYDOWN. Filtering from WM_KEYFIRST to WM_KEYLAST
// (0x0100 to 0x0108) takes WM_CHAR at 0x0102 but leaves WM_IME_COMPOSITION at 0x010F in the queue.
#define WM_KEYFIRST 0x0100u
#define WM_KEYDOWN 0x0100u
#define WM_KEYUP 0x0101u
#define WM_CHAR 0x0102u
#define WM_DEADCHAR 0x0103u
#define WM_SYSKEYDOWN 0x0104u
#define WM_SYSKEYUP 0x0105u
#define WM_SYSCHAR 0x0106u
#define WM_SYSDEADCHAR 0x0107u
#define WM_KEYLAST 0x0108u
#define WM_IME_STARTCOMPOSITION 0x010Du
#define WM_IME_ENDCOMPOSITION 0x010Eu
#define WM_IME_COMPOSITION 0x010Fu
#define WM_INITDIALOG 0x0110u
#define WM_COMMAND 0x0111u
#define WM_SYSCOMMAND 0x0112u
#define WM_TIMER 0x0113u
#define WM_HSCROLL 0x0114u
#define WM_VSCROLL 0x0115u
#define WM_INITMENU 0x0116u
#define WM_INITMENUPOPUP 0x0117u
#define WM_MENUSELECT 0x011Fu
#define WM_MENUCHAR 0x0120u
#define WM_ENTERIDLE 0x0121u
#define WM_CTLCOLORMSGBOX 0x0132u
#define WM_CTLCOLOREDIT 0x0133u
#define WM_CTLCOLORLISTBOX 0x0134u
#define WM_CTLCOLORBTN 0x0135u
#define WM_CTLCOLORDLG 0x0136u
#define WM_CTLCOLORSCROLLBAR 0x0137u
#define WM_CTLCOLORSTATIC 0x0138u
// The range up to WM_MOUSELAST covers client-area mouse messages and the wheel. The WM_NCMOUSEMOVE
// group at 0x00A0 lies outside it and needs a filter of its own.
#define WM_MOUSEFIRST 0x0200u
#define WM_MOUSEMOVE 0x0200u
#define WM_LBUTTONDOWN 0x0201u
#define WM_LBUTTONUP 0x0202u
#define WM_LBUTTONDBLCLK 0x0203u
#define WM_RBUTTONDOWN 0x0204u
#define WM_RBUTTONUP 0x0205u
#define WM_RBUTTONDBLCLK 0x0206u
#define WM_MBUTTONDOWN 0x0207u
#define WM_MBUTTONUP 0x0208u
#define WM_MBUTTONDBLCLK 0x0209u
#define WM_MOUSEWHEEL 0x020Au
#define WM_MOUSELAST 0x020Au
#define WM_PARENTNOTIFY 0x0210u
#define WM_ENTERMENULOOP 0x0211u
#define WM_EXITMENULOOP 0x0212u
#define WM_CAPTURECHANGED 0x0215u
#define WM_MOVING 0x0216u
#define WM_IME_SETCONTEXT 0x0281u
#define WM_IME_NOTIFY 0x0282u
#define WM_IME_CHAR 0x0286u
#define WM_MOUSEHOVER 0x02A1u
#define WM_MOUSELEAVE 0x02A3u
#define WM_CUT 0x0300u
#define WM_COPY 0x0301u
#define WM_PASTE 0x0302u
#define WM_CLEAR 0x0303u
#define WM_UNDO 0x0304u
#define WM_PRINT 0x0317u
#define WM_PRINTCLIENT 0x0318u
// Numbers from WM_USER to 0x7FFF belong to the window class that defines them, so two classes may
// use one number differently. Numbers from WM_APP to 0xBFFF are for the application's own use.
#define WM_APP 0x8000u
#define WM_USER 0x0400u

// WM_ACTIVATE states.
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

// WM_SIZE kinds.
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2
#define SIZE_MAXSHOW 3
#define SIZE_MAXHIDE 4

// WM_MOUSEACTIVATE answers.
#define MA_ACTIVATE 1
#define MA_ACTIVATEANDEAT 2
#define MA_NOACTIVATE 3
#define MA_NOACTIVATEANDEAT 4

// WM_NCHITTEST answers.
#define HTERROR (-2)
// The answers are signed, so compare them as a signed LRESULT. This one passes the hit test on to
// windows beneath it in the same thread.
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTSYSMENU 3
#define HTGROWBOX 4
#define HTSIZE HTGROWBOX
#define HTMENU 5
#define HTHSCROLL 6
#define HTVSCROLL 7
#define HTMINBUTTON 8
#define HTMAXBUTTON 9
// The eight sizing edges and corners run without a gap from 10 to 17, so a range test from HTLEFT
// to HTBOTTOMRIGHT finds them all.
#define HTLEFT 10
#define HTRIGHT 11
#define HTTOP 12
#define HTTOPLEFT 13
#define HTTOPRIGHT 14
#define HTBOTTOM 15
#define HTBOTTOMLEFT 16
#define HTBOTTOMRIGHT 17
#define HTBORDER 18
#define HTCLOSE 20
#define HTHELP 21

// WM_SYSCOMMAND commands.
#define SC_SIZE 0xF000u
// In WM_SYSCOMMAND the low four bits of wParam are used by the system, so mask before comparing:
// 0xF012 & 0xFFF0 gives 0xF010, which is SC_MOVE.
#define SC_MOVE 0xF010u
#define SC_MINIMIZE 0xF020u
#define SC_MAXIMIZE 0xF030u
#define SC_NEXTWINDOW 0xF040u
#define SC_PREVWINDOW 0xF050u
#define SC_CLOSE 0xF060u
#define SC_VSCROLL 0xF070u
#define SC_HSCROLL 0xF080u
#define SC_MOUSEMENU 0xF090u
#define SC_KEYMENU 0xF100u
#define SC_RESTORE 0xF120u
#define SC_TASKLIST 0xF130u
#define SC_SCREENSAVE 0xF140u
#define SC_DEFAULT 0xF160u
#define SC_CONTEXTHELP 0xF180u

// Key-state flags of the mouse messages' wParam.
#define MK_LBUTTON 0x0001u
// These bits combine, so test them with & rather than ==. In WM_MOUSEWHEEL they fill only the low
// word of wParam; the high word is the signed wheel distance.
#define MK_RBUTTON 0x0002u
#define MK_SHIFT 0x0004u
#define MK_CONTROL 0x0008u
#define MK_MBUTTON 0x0010u

// PeekMessage options.
#define PM_NOREMOVE 0x0000u
// This is the bit to test for removal, since PM_NOREMOVE is zero and cannot be found with &.
#define PM_REMOVE 0x0001u
#define PM_NOYIELD 0x0002u

// Queue-status kinds of MsgWaitForMultipleObjects and GetQueueStatus.
#define QS_KEY 0x0001u
#define QS_MOUSEMOVE 0x0002u
#define QS_MOUSEBUTTON 0x0004u
#define QS_POSTMESSAGE 0x0008u
#define QS_TIMER 0x0010u
#define QS_PAINT 0x0020u
#define QS_SENDMESSAGE 0x0040u
#define QS_HOTKEY 0x0080u
#define QS_ALLPOSTMESSAGE 0x0100u
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY)
// The masks build on each other: QS_MOUSE is 0x06, QS_INPUT 0x07, this one 0xBF, and QS_ALLINPUT
// 0xFF by adding QS_SENDMESSAGE. QS_ALLPOSTMESSAGE (0x0100) is in none of them.
#define QS_ALLEVENTS (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY)
#define QS_ALLINPUT (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY | QS_SENDMESSAGE)
#define MWMO_WAITALL 0x0001u
#define MWMO_ALERTABLE 0x0002u
// Makes the wait return for input that an earlier peek saw but left in the queue. Without it only
// input that is new since then ends the wait, and a loop can sleep on messages it already has.
#define MWMO_INPUTAVAILABLE 0x0004u

// SendMessageTimeout options.
#define SMTO_NORMAL 0x0000u
#define SMTO_BLOCK 0x0001u
#define SMTO_ABORTIFHUNG 0x0002u
#define SMTO_NOTIMEOUTIFNOTHUNG 0x0008u

// InSendMessageEx answers.
#define ISMEX_NOSEND 0x00000000u
#define ISMEX_SEND 0x00000001u
#define ISMEX_NOTIFY 0x00000002u
#define ISMEX_CALLBACK 0x00000004u
// Comes combined with ISMEX_SEND once ReplyMessage has released the sender, so a sender is still
// blocked only when ISMEX_SEND is set and this bit is not.
#define ISMEX_REPLIED 0x00000008u

// RedrawWindow flags.
#define RDW_INVALIDATE 0x0001u
#define RDW_INTERNALPAINT 0x0002u
#define RDW_ERASE 0x0004u
#define RDW_VALIDATE 0x0008u
#define RDW_NOINTERNALPAINT 0x0010u
#define RDW_NOERASE 0x0020u
#define RDW_NOCHILDREN 0x0040u
#define RDW_ALLCHILDREN 0x0080u
// Paints before RedrawWindow returns, whereas RDW_ERASENOW does only the frame and background at
// once and leaves WM_PAINT for later.
#define RDW_UPDATENOW 0x0100u
#define RDW_ERASENOW 0x0200u
#define RDW_FRAME 0x0400u
#define RDW_NOFRAME 0x0800u

// Session-end reasons (WM_QUERYENDSESSION lParam).
#define ENDSESSION_CLOSEAPP 0x00000001u
#define ENDSESSION_CRITICAL 0x40000000u
// This is the top bit of a 32-bit value, so a 32-bit LPARAM holding it is negative. Test the
// reasons with &, as several can be set together.
#define ENDSESSION_LOGOFF 0x80000000u

typedef DWORD_PTR* PDWORD_PTR;

// A message posted to a thread has a null hwnd, so DispatchMessage finds no window procedure for
// it and the message loop must handle it itself.
typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG, *PMSG, *LPMSG;

// The painting record. hdc is a null device context until the drawing
// library provides window device contexts; the update rectangle and the
// erase flag are real.
// WM_COPYDATA's data, copied to the receiving process.
typedef struct tagCOPYDATASTRUCT {
  ULONG_PTR dwData;
  DWORD cbData;
  // The receiver may read this block only while it handles WM_COPYDATA; it must copy whatever it
  // wants to keep.
  PVOID lpData;
} COPYDATASTRUCT, *PCOPYDATASTRUCT;

// BeginPaint fills this record and EndPaint takes the same one back, so it must live unchanged
// between the two calls.
typedef struct tagPAINTSTRUCT {
  HDC hdc;
  // Nonzero means the background has not been erased, and the painting code has to do it.
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
} PAINTSTRUCT, *PPAINTSTRUCT, *LPPAINTSTRUCT;

typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
typedef void(CALLBACK* SENDASYNCPROC)(HWND, UINT, ULONG_PTR, LRESULT);

W32API LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
W32API LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// The return value tells only whether the call succeeded; the window procedure's answer goes to
// lpdwResult. An answer of 0 is thus kept apart from a timeout.
W32API LRESULT WINAPI SendMessageTimeoutA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags,
                                          UINT uTimeout, PDWORD_PTR lpdwResult);
W32API LRESULT WINAPI SendMessageTimeoutW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags,
                                          UINT uTimeout, PDWORD_PTR lpdwResult);
W32API BOOL WINAPI SendNotifyMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Returns without waiting for the message to be handled, so memory that lParam points to must
// outlive the call; a local buffer would be gone by then.
W32API BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
W32API BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
W32API BOOL WINAPI PostThreadMessageA(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam);
W32API BOOL WINAPI PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam);
W32API void WINAPI PostQuitMessage(int nExitCode);
// The BOOL has three outcomes: nonzero for a message, 0 for WM_QUIT and -1 for an error. A bare
// while (GetMessage(...)) keeps looping on -1. Both filter bounds at 0 mean no filter.
W32API BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
W32API BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
W32API BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
W32API BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
W32API BOOL WINAPI WaitMessage(void);
W32API DWORD WINAPI GetQueueStatus(UINT flags);
W32API BOOL WINAPI GetInputState(void);
// Input is reported as the index after the last handle. With nCount 2, WAIT_OBJECT_0 and
// WAIT_OBJECT_0 + 1 are handles and WAIT_OBJECT_0 + 2 means messages are waiting.
W32API DWORD WINAPI MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll, DWORD dwMilliseconds,
                                              DWORD dwWakeMask);
W32API DWORD WINAPI MsgWaitForMultipleObjectsEx(DWORD nCount, const HANDLE* pHandles, DWORD dwMilliseconds,
                                                DWORD dwWakeMask, DWORD dwFlags);
// Posts the character message as a separate entry and leaves lpMsg as it is, so the key message
// must still be dispatched afterwards.
W32API BOOL WINAPI TranslateMessage(const MSG* lpMsg);
W32API LRESULT WINAPI DispatchMessageA(const MSG* lpMsg);
W32API LRESULT WINAPI DispatchMessageW(const MSG* lpMsg);
W32API LONG WINAPI GetMessageTime(void);
// Packs x in the low word and y in the high word. Both are signed 16-bit values and need sign
// extension.
W32API DWORD WINAPI GetMessagePos(void);
W32API BOOL WINAPI InSendMessage(void);
W32API DWORD WINAPI InSendMessageEx(LPVOID lpReserved);
W32API BOOL WINAPI ReplyMessage(LRESULT lResult);
// The same string yields the same number for every caller in the session, from 0xC000 to 0xFFFF.
// As it is known only at run time, it cannot be a case label.
W32API UINT WINAPI RegisterWindowMessageA(LPCSTR lpString);

W32API LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
W32API LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Subclassing code must come through here, because on Windows the procedure value it replaced may
// be a handle rather than a callable address.
W32API LRESULT WINAPI CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
W32API LRESULT WINAPI CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

// A null lpRect adds the whole client area. Rectangles accumulate in the update region until
// painting or ValidateRect removes them.
W32API BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
W32API BOOL WINAPI ValidateRect(HWND hWnd, const RECT* lpRect);
W32API BOOL WINAPI GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase);
W32API BOOL WINAPI UpdateWindow(HWND hWnd);
W32API BOOL WINAPI RedrawWindow(HWND hWnd, const RECT* lprcUpdate, HRGN hrgnUpdate, UINT flags);
// Validates the update region as it starts painting. A WM_PAINT handler that neither calls this
// nor validates receives WM_PAINT again and again.
W32API HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
W32API BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
// A window's DC draws on the window's own raster of its client area; a null
// window gives the screen.
W32API HDC WINAPI GetDC(HWND hWnd);
W32API int WINAPI ReleaseDC(HWND hWnd, HDC hDC);
W32API HWND WINAPI WindowFromDC(HDC hDC);

// With a null hWnd a new timer's number is chosen by the system, so the caller must keep the
// return value for KillTimer.
W32API UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
W32API BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent);

W32API HWND WINAPI SetFocus(HWND hWnd);
W32API HWND WINAPI GetFocus(void);
W32API HWND WINAPI SetActiveWindow(HWND hWnd);
W32API HWND WINAPI GetActiveWindow(void);
W32API BOOL WINAPI SetForegroundWindow(HWND hWnd);
W32API HWND WINAPI GetForegroundWindow(void);
W32API HWND WINAPI SetCapture(HWND hWnd);
W32API HWND WINAPI GetCapture(void);
W32API BOOL WINAPI ReleaseCapture(void);
// Joins (or parts) the input state of idAttach with that of idAttachTo:
// focus, activation, capture, key state and caret become common.
W32API BOOL WINAPI AttachThreadInput(DWORD idAttach, DWORD idAttachTo, BOOL fAttach);

// These are plain text macros: any identifier spelled SendMessage, a class method included, is
// renamed wherever this header is included.
#define SendMessage SendMessageA
#define SendMessageTimeout SendMessageTimeoutA
#define SendNotifyMessage SendNotifyMessageA
#define PostMessage PostMessageA
#define PostThreadMessage PostThreadMessageA
#define GetMessage GetMessageA
#define PeekMessage PeekMessageA
#define DispatchMessage DispatchMessageA
#define DefWindowProc DefWindowProcA
#define CallWindowProc CallWindowProcA
#define RegisterWindowMessage RegisterWindowMessageA
