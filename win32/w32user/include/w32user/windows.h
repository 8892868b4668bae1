// Window classes and windows: registration, creation and destruction, the
// trees of parents, owners and children, text, styles, extra bytes,
// positions and visibility. Windows are headless objects with their
// procedures and queues.
#pragma once

#include "w32base/types.h"
#include "w32user/geometry.h"

ZUN_DECLARE_HANDLE(HMENU);
ZUN_DECLARE_HANDLE(HICON);
// An alias, not a handle type of its own: the compiler accepts an icon where a cursor is wanted,
// and overloads cannot tell the two apart.
typedef HICON HCURSOR;
ZUN_DECLARE_HANDLE(HDWP);

// One procedure type serves both the A and the W classes, so the pointer does not show which text
// encoding a procedure expects in its string messages.
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

// Cuts the number to 16 bits and widens it with zeros, so 0x12345 becomes 0x2345. The result is a
// number in a pointer's clothes, to be passed as a class name but not read as a string.
#define MAKEINTATOM(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))

// Class styles.
#define CS_VREDRAW 0x0001u
#define CS_HREDRAW 0x0002u
#define CS_DBLCLKS 0x0008u
#define CS_OWNDC 0x0020u
#define CS_CLASSDC 0x0040u
#define CS_PARENTDC 0x0080u
#define CS_NOCLOSE 0x0200u
#define CS_SAVEBITS 0x0800u
#define CS_BYTEALIGNCLIENT 0x1000u
#define CS_BYTEALIGNWINDOW 0x2000u
#define CS_GLOBALCLASS 0x4000u

// Window styles.
#define WS_OVERLAPPED 0x00000000u
// WS_OVERLAPPED is 0 and cannot be tested with a mask; an overlapped window is one with neither
// this bit nor WS_CHILD.
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_MAXIMIZE 0x01000000u
// Two bits: WS_BORDER | WS_DLGFRAME. Test for a caption with (style & WS_CAPTION) == WS_CAPTION,
// because a plain non-zero test also accepts a window that only has a border.
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
// This value and the next are used twice: 0x00020000 is also WS_MINIMIZEBOX and 0x00010000 also
// WS_MAXIMIZEBOX. Which meaning holds depends on the window: group and tab stop for controls in a
// dialog, the boxes for windows with a caption.
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_TILED WS_OVERLAPPED
#define WS_ICONIC WS_MINIMIZE
#define WS_SIZEBOX WS_THICKFRAME
// Comes to 0x00CF0000. As it contains WS_CAPTION and WS_OVERLAPPED adds nothing, removing a part
// means masking out that part's bits.
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_TILEDWINDOW WS_OVERLAPPEDWINDOW
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)
#define WS_CHILDWINDOW WS_CHILD

#define WS_EX_DLGMODALFRAME 0x00000001u
#define WS_EX_NOPARENTNOTIFY 0x00000004u
#define WS_EX_TOPMOST 0x00000008u
#define WS_EX_ACCEPTFILES 0x00000010u
#define WS_EX_TRANSPARENT 0x00000020u
#define WS_EX_MDICHILD 0x00000040u
#define WS_EX_TOOLWINDOW 0x00000080u
#define WS_EX_WINDOWEDGE 0x00000100u
#define WS_EX_CLIENTEDGE 0x00000200u
#define WS_EX_CONTEXTHELP 0x00000400u
#define WS_EX_RIGHT 0x00001000u
#define WS_EX_LEFT 0x00000000u
#define WS_EX_CONTROLPARENT 0x00010000u
#define WS_EX_STATICEDGE 0x00020000u
#define WS_EX_APPWINDOW 0x00040000u
#define WS_EX_LAYERED 0x00080000u
#define WS_EX_NOACTIVATE 0x08000000u
#define WS_EX_OVERLAPPEDWINDOW (WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE)

// The smallest int, -2147483648. It is a marker to compare with before doing arithmetic on a
// position or size.
#define CW_USEDEFAULT ((int)0x80000000)

#define HWND_DESKTOP ((HWND)0)
// Widened without a sign, so the value stays 0xffff at every pointer width, unlike the negative
// markers below.
#define HWND_BROADCAST ((HWND)(ULONG_PTR)0xffff)
// The LONG_PTR cast extends the sign over the whole pointer: with 64-bit pointers this is
// 0xFFFFFFFFFFFFFFFD. Comparing only the low 32 bits would blur that.
#define HWND_MESSAGE ((HWND)(LONG_PTR)-3)
// The same null as HWND_DESKTOP; the parameter decides the meaning. A null hWndInsertAfter
// therefore asks for the top of the order, and leaving the order alone takes SWP_NOZORDER.
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)(LONG_PTR)1)
#define HWND_TOPMOST ((HWND)(LONG_PTR)-1)
#define HWND_NOTOPMOST ((HWND)(LONG_PTR)-2)

// GetWindowLong / GetClassLong indexes.
#define GWL_WNDPROC (-4)
// The GWLP_ and GWL_ names share their numbers, so the choice of function matters, not the choice
// of name: pointer-sized values need the LongPtr calls, since LONG holds 32 bits. Negative indexes
// name built-in fields, while those from 0 up are byte offsets into the window's extra bytes.
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWL_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWL_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)
#define GWL_USERDATA (-21)
// Class indexes reuse numbers of the window indexes: -8 is the menu name here but the parent for a
// window, and -12 is the cursor here but the ID there. The compiler does not notice a mix-up.
#define GCLP_MENUNAME (-8)
#define GCL_MENUNAME (-8)
#define GCLP_HBRBACKGROUND (-10)
#define GCL_HBRBACKGROUND (-10)
#define GCLP_HCURSOR (-12)
#define GCL_HCURSOR (-12)
#define GCLP_HICON (-14)
#define GCL_HICON (-14)
#define GCLP_HMODULE (-16)
#define GCL_HMODULE (-16)
#define GCL_CBWNDEXTRA (-18)
#define GCL_CBCLSEXTRA (-20)
#define GCLP_WNDPROC (-24)
#define GCL_WNDPROC (-24)
#define GCL_STYLE (-26)
#define GCW_ATOM (-32)
#define GCLP_HICONSM (-34)
#define GCL_HICONSM (-34)

// GetWindow relations.
#define GW_HWNDFIRST 0u
#define GW_HWNDLAST 1u
#define GW_HWNDNEXT 2u
#define GW_HWNDPREV 3u
#define GW_OWNER 4u
#define GW_CHILD 5u
#define GW_ENABLEDPOPUP 6u
// The GA_ values are for GetAncestor and overlap the GW_ values: GA_ROOT and GW_HWNDNEXT are both
// 2, so a constant given to the wrong call still compiles.
#define GA_PARENT 1u
#define GA_ROOT 2u
#define GA_ROOTOWNER 3u

// ShowWindow commands.
#define SW_HIDE 0
// These are separate commands, not bits: 3 is SW_SHOWMAXIMIZED, not a mixture of 1 and 2. Compare
// them whole and do not combine them.
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10
#define SW_FORCEMINIMIZE 11

// SetWindowPos flags.
#define SWP_NOSIZE 0x0001u
// The NO flags each switch a part of the call off, so flags of 0 move, size, restack and activate
// at once. The animation control passes SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE (0x0016) to
// change the size alone, which is why its position and insert-after arguments are mere fillers.
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_NOREDRAW 0x0008u
#define SWP_NOACTIVATE 0x0010u
#define SWP_FRAMECHANGED 0x0020u
#define SWP_DRAWFRAME SWP_FRAMECHANGED
#define SWP_SHOWWINDOW 0x0040u
#define SWP_HIDEWINDOW 0x0080u
#define SWP_NOCOPYBITS 0x0100u
#define SWP_NOOWNERZORDER 0x0200u
#define SWP_NOREPOSITION SWP_NOOWNERZORDER
#define SWP_NOSENDCHANGING 0x0400u
#define SWP_DEFERERASE 0x2000u
#define SWP_ASYNCWINDOWPOS 0x4000u

// Error numbers of the window calls.
#define ERROR_INVALID_MENU_HANDLE 1401L
#define ERROR_INVALID_CURSOR_HANDLE 1402L
#define ERROR_WINDOW_OF_OTHER_THREAD 1408L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_CLASS_HAS_WINDOWS 1412L
#define ERROR_INVALID_INDEX 1413L
#define ERROR_CONTROL_ID_NOT_FOUND 1421L
#define ERROR_TLW_WITH_WSCHILD 1406L
#define ERROR_INVALID_THREAD_ID 1444L
#define ERROR_NON_MDICHILD_WINDOW 1445L
#define ERROR_NOT_CHILD_WINDOW 1442L
#define ERROR_INVALID_GW_COMMAND 1443L

typedef struct tagWNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
} WNDCLASSA, *PWNDCLASSA, *LPWNDCLASSA;

// Differs from WNDCLASSA only in the two string types. The layouts match, so a cast between them
// would compile and then misread the names.
typedef struct tagWNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
} WNDCLASSW, *PWNDCLASSW, *LPWNDCLASSW;

// Because cbSize comes first, the other fields lie at different offsets than in WNDCLASSA, and a
// pointer to one cannot stand for the other. The caller sets cbSize to the size of the structure
// before registering.
typedef struct tagWNDCLASSEXA {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
  HICON hIconSm;
} WNDCLASSEXA, *PWNDCLASSEXA, *LPWNDCLASSEXA;

typedef struct tagWNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
} WNDCLASSEXW, *PWNDCLASSEXW, *LPWNDCLASSEXW;

// The fields are the arguments of CreateWindowExA in exactly reverse order, from lpParam back to
// dwExStyle. Hence cy stands before cx and y before x, which matters to positional initialisers.
typedef struct tagCREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  // Signed here, though the creation call takes a DWORD: a WS_POPUP window has a negative style.
  // Test its bits instead of comparing its size.
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTA, *LPCREATESTRUCTA;

typedef struct tagCREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTW, *LPCREATESTRUCTW;

// Carries the arguments of SetWindowPos. Read flags first: with SWP_NOMOVE the x and y fields mean
// nothing, and with SWP_NOSIZE neither do cx and cy.
typedef struct tagWINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  UINT flags;
} WINDOWPOS, *LPWINDOWPOS, *PWINDOWPOS;

typedef struct tagNCCALCSIZE_PARAMS {
  // Being first, rgrc[0] lies at the address of the structure itself, so a WM_NCCALCSIZE handler
  // that adjusts only the first rectangle can treat lParam as a RECT pointer in both forms of the
  // message.
  RECT rgrc[3];
  PWINDOWPOS lppos;
} NCCALCSIZE_PARAMS, *LPNCCALCSIZE_PARAMS;

typedef struct tagMINMAXINFO {
  POINT ptReserved;
  // A size kept in a POINT: x is the width and y the height. The track sizes below work alike.
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
} MINMAXINFO, *PMINMAXINFO, *LPMINMAXINFO;

// styleOld ^ styleNew gives the bits that change.
typedef struct tagSTYLESTRUCT {
  DWORD styleOld;
  DWORD styleNew;
} STYLESTRUCT, *LPSTYLESTRUCT;

// An atom of 0 means failure; another value can name the class through MAKEINTATOM.
W32API ATOM WINAPI RegisterClassA(const WNDCLASSA* lpWndClass);
W32API ATOM WINAPI RegisterClassW(const WNDCLASSW* lpWndClass);
W32API ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* lpWndClass);
W32API ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* lpWndClass);
W32API BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance);
W32API BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance);
W32API BOOL WINAPI GetClassInfoA(HINSTANCE hInstance, LPCSTR lpClassName, LPWNDCLASSA lpWndClass);
W32API BOOL WINAPI GetClassInfoExA(HINSTANCE hInstance, LPCSTR lpszClass, LPWNDCLASSEXA lpwcx);
W32API int WINAPI GetClassNameA(HWND hWnd, LPSTR lpClassName, int nMaxCount);
W32API int WINAPI GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount);
W32API DWORD WINAPI GetClassLongA(HWND hWnd, int nIndex);
W32API DWORD WINAPI SetClassLongA(HWND hWnd, int nIndex, LONG dwNewLong);
W32API ULONG_PTR WINAPI GetClassLongPtrA(HWND hWnd, int nIndex);
W32API ULONG_PTR WINAPI SetClassLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
W32API WORD WINAPI GetClassWord(HWND hWnd, int nIndex);

// For a WS_CHILD window hMenu carries the control's ID, cast to a handle, not a menu. The window
// procedure already runs during this call, before the caller has the returned handle.
W32API HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X,
                                   int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                                   LPVOID lpParam);
W32API HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X,
                                   int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                                   LPVOID lpParam);
W32API BOOL WINAPI DestroyWindow(HWND hWnd);
W32API BOOL WINAPI IsWindow(HWND hWnd);
W32API BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd);
W32API BOOL WINAPI IsWindowUnicode(HWND hWnd);
// For a popup window this gives the owner, whereas GetAncestor with GA_PARENT gives the true
// parent.
W32API HWND WINAPI GetParent(HWND hWnd);
W32API HWND WINAPI SetParent(HWND hWndChild, HWND hWndNewParent);
W32API HWND WINAPI GetAncestor(HWND hwnd, UINT gaFlags);
W32API HWND WINAPI GetWindow(HWND hWnd, UINT uCmd);
W32API HWND WINAPI GetTopWindow(HWND hWnd);
W32API HWND WINAPI GetDesktopWindow(void);
W32API HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem);
W32API int WINAPI GetDlgCtrlID(HWND hWnd);
W32API HWND WINAPI FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName);
W32API HWND WINAPI FindWindowExA(HWND hWndParent, HWND hWndChildAfter, LPCSTR lpszClass, LPCSTR lpszWindow);
W32API DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId);

W32API int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount);
W32API int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount);
// Leaves out the terminator, while nMaxCount of GetWindowTextA includes it: a text of 5 needs a
// buffer of 6.
W32API int WINAPI GetWindowTextLengthA(HWND hWnd);
W32API int WINAPI GetWindowTextLengthW(HWND hWnd);
W32API BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString);
W32API BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString);

W32API LONG WINAPI GetWindowLongA(HWND hWnd, int nIndex);
W32API LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex);
// Returns the previous value, so 0 may be either failure or an old value of 0; clear the last
// error beforehand to tell them apart.
W32API LONG WINAPI SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong);
W32API LONG WINAPI SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong);
W32API LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int nIndex);
W32API LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex);
W32API LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
W32API LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
W32API WORD WINAPI GetWindowWord(HWND hWnd, int nIndex);
W32API WORD WINAPI SetWindowWord(HWND hWnd, int nIndex, WORD wNewWord);

W32API BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect);
W32API BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect);
W32API BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint);
W32API BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint);
W32API int WINAPI MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints);
W32API BOOL WINAPI AdjustWindowRect(LPRECT lpRect, DWORD dwStyle, BOOL bMenu);
W32API BOOL WINAPI AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL bMenu, DWORD dwExStyle);
W32API HWND WINAPI WindowFromPoint(POINT Point);
W32API HWND WINAPI ChildWindowFromPoint(HWND hWndParent, POINT Point);

// Returns whether the window was visible before, not whether the call succeeded.
W32API BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow);
W32API BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
W32API BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
W32API HDWP WINAPI BeginDeferWindowPos(int nNumWindows);
// Carry the returned handle into the next call, as it may differ from the one passed in.
W32API HDWP WINAPI DeferWindowPos(HDWP hWinPosInfo, HWND hWnd, HWND hWndInsertAfter, int x, int y, int cx, int cy,
                                  UINT uFlags);
W32API BOOL WINAPI EndDeferWindowPos(HDWP hWinPosInfo);
W32API BOOL WINAPI BringWindowToTop(HWND hWnd);
W32API BOOL WINAPI IsWindowVisible(HWND hWnd);
W32API BOOL WINAPI IsIconic(HWND hWnd);
W32API BOOL WINAPI IsZoomed(HWND hWnd);
W32API BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable);
W32API BOOL WINAPI IsWindowEnabled(HWND hWnd);

// Plain text replacement that picks the A form without looking at UNICODE. It also renames members
// called, say, GetClassName in code that includes this header.
#define RegisterClass RegisterClassA
#define RegisterClassEx RegisterClassExA
#define UnregisterClass UnregisterClassA
#define GetClassInfo GetClassInfoA
#define GetClassInfoEx GetClassInfoExA
#define GetClassName GetClassNameA
#define GetClassLong GetClassLongA
#define SetClassLong SetClassLongA
#define GetClassLongPtr GetClassLongPtrA
#define SetClassLongPtr SetClassLongPtrA
#define CreateWindowEx CreateWindowExA
#define CreateWindowA(c, n, s, x, y, w, h, p, m, i, l) CreateWindowExA(0, c, n, s, x, y, w, h, p, m, i, l)
#define CreateWindowW(c, n, s, x, y, w, h, p, m, i, l) CreateWindowExW(0, c, n, s, x, y, w, h, p, m, i, l)
// Expands in two steps: CreateWindow becomes CreateWindowA, whose eleven arguments then go to
// CreateWindowExA behind an extended style of 0. Without an argument list it names no function, so
// its address cannot be taken.
#define CreateWindow CreateWindowA
#define FindWindow FindWindowA
#define FindWindowEx FindWindowExA
#define GetWindowText GetWindowTextA
#define GetWindowTextLength GetWindowTextLengthA
#define SetWindowText SetWindowTextA
#define GetWindowLong GetWindowLongA
#define SetWindowLong SetWindowLongA
#define GetWindowLongPtr GetWindowLongPtrA
#define SetWindowLongPtr SetWindowLongPtrA
#define WNDCLASS WNDCLASSA
#define WNDCLASSEX WNDCLASSEXA
#define CREATESTRUCT CREATESTRUCTA
#define LPCREATESTRUCT LPCREATESTRUCTA
