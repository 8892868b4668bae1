// The input method, headless. Each thread has one input context, shared by
// its windows, with an open status, a conversion and sentence mode, a
// composition window and font, and the strings of the composition under way
// and of the last result. What a user does with the input method (typing
// into it, confirming a conversion) comes from the test API as the WM_IME_*
// messages Windows sends.
#pragma once

#include "w32base/types.h"
#include "w32gdi/gditypes.h"
#include "w32user/keyboard.h"

typedef HANDLE HIMC;

#define IME_CMODE_ALPHANUMERIC 0x0000u
#define IME_CMODE_NATIVE 0x0001u
#define IME_CMODE_KATAKANA 0x0002u
#define IME_CMODE_FULLSHAPE 0x0008u
#define IME_CMODE_ROMAN 0x0010u
#define IME_CMODE_CHARCODE 0x0020u
#define IME_CMODE_HANJACONVERT 0x0040u
#define IME_CMODE_SOFTKBD 0x0080u
#define IME_CMODE_NOCONVERSION 0x0100u
#define IME_CMODE_EUDC 0x0200u
#define IME_CMODE_SYMBOL 0x0400u
#define IME_CMODE_FIXED 0x0800u

#define IME_SMODE_NONE 0x0000u
#define IME_SMODE_PLAURALCLAUSE 0x0001u
#define IME_SMODE_SINGLECONVERT 0x0002u
#define IME_SMODE_AUTOMATIC 0x0004u
#define IME_SMODE_PHRASEPREDICT 0x0008u

#define GCS_COMPREADSTR 0x0001u
#define GCS_COMPSTR 0x0008u
#define GCS_CURSORPOS 0x0080u
#define GCS_RESULTREADSTR 0x0200u
#define GCS_RESULTSTR 0x0800u

#define IMM_ERROR_NODATA (-1)
#define IMM_ERROR_GENERAL (-2)

#define NI_OPENCANDIDATE 0x0010u
#define NI_CLOSECANDIDATE 0x0011u
#define NI_SELECTCANDIDATESTR 0x0012u
#define NI_CHANGECANDIDATELIST 0x0013u
#define NI_COMPOSITIONSTR 0x0015u
#define CPS_COMPLETE 0x0001u
#define CPS_CONVERT 0x0002u
#define CPS_REVERT 0x0003u
#define CPS_CANCEL 0x0004u

#define IMN_CLOSESTATUSWINDOW 0x0001u
#define IMN_OPENSTATUSWINDOW 0x0002u
#define IMN_SETCONVERSIONMODE 0x0006u
#define IMN_SETSENTENCEMODE 0x0007u
#define IMN_SETOPENSTATUS 0x0008u
#define IMN_SETCOMPOSITIONFONT 0x000Au
#define IMN_SETCOMPOSITIONWINDOW 0x000Bu

#define CFS_DEFAULT 0x0000u
#define CFS_RECT 0x0001u
#define CFS_POINT 0x0002u
#define CFS_FORCE_POSITION 0x0020u

#define IR_STRING 0x0140u
#define WM_IME_REPORT 0x0280u

typedef struct tagCOMPOSITIONFORM {
  DWORD dwStyle;
  POINT ptCurrentPos;
  RECT rcArea;
} COMPOSITIONFORM, *LPCOMPOSITIONFORM;

W32API HIMC WINAPI ImmGetContext(HWND hWnd);
W32API BOOL WINAPI ImmReleaseContext(HWND hWnd, HIMC hIMC);
W32API BOOL WINAPI ImmGetOpenStatus(HIMC hIMC);
W32API BOOL WINAPI ImmSetOpenStatus(HIMC hIMC, BOOL fOpen);
W32API BOOL WINAPI ImmGetConversionStatus(HIMC hIMC, LPDWORD lpfdwConversion, LPDWORD lpfdwSentence);
W32API BOOL WINAPI ImmSetConversionStatus(HIMC hIMC, DWORD fdwConversion, DWORD fdwSentence);
// The composition (GCS_COMPSTR) or result (GCS_RESULTSTR) string in bytes:
// with no buffer or a zero length the size it needs, else the bytes copied
// (no terminator). IMM_ERROR_GENERAL for other kinds of string.
W32API LONG WINAPI ImmGetCompositionStringA(HIMC hIMC, DWORD dwIndex, LPVOID lpBuf, DWORD dwBufLen);
W32API LONG WINAPI ImmGetCompositionStringW(HIMC hIMC, DWORD dwIndex, LPVOID lpBuf, DWORD dwBufLen);
W32API BOOL WINAPI ImmSetCompositionWindow(HIMC hIMC, LPCOMPOSITIONFORM lpCompForm);
W32API BOOL WINAPI ImmGetCompositionWindow(HIMC hIMC, LPCOMPOSITIONFORM lpCompForm);
W32API BOOL WINAPI ImmSetCompositionFontA(HIMC hIMC, LPLOGFONTA lplf);
W32API BOOL WINAPI ImmGetCompositionFontA(HIMC hIMC, LPLOGFONTA lplf);
// NI_COMPOSITIONSTR with CPS_COMPLETE makes the composition the result,
// with CPS_CANCEL drops it; other actions are not carried and fail.
W32API BOOL WINAPI ImmNotifyIME(HIMC hIMC, DWORD dwAction, DWORD dwIndex, DWORD dwValue);
// The key that the input method took for the window's thread (its
// WM_KEYDOWN carried VK_PROCESSKEY), or VK_PROCESSKEY when there is none.
W32API UINT WINAPI ImmGetVirtualKey(HWND hWnd);
// The description of the input method of a keyboard layout: the size it
// needs without a buffer, else the bytes copied; 0 when the layout has no
// input method.
W32API UINT WINAPI ImmGetDescriptionA(HKL hKL, LPSTR lpszDescription, UINT uBufLen);
W32API BOOL WINAPI ImmIsIME(HKL hKL);
#define IME_ESC_PRIVATE_FIRST 0x0800u
#define IME_ESC_PRIVATE_LAST 0x0FFFu
// The standard escapes are not carried (0, "not supported"). A private
// escape (IME_ESC_PRIVATE_FIRST to IME_ESC_PRIVATE_LAST) of a layout with an
// input method goes to the handler that the test API installed, which plays
// that input method; without one it answers 0.
W32API LRESULT WINAPI ImmEscapeA(HKL hKL, HIMC hIMC, UINT uEscape, LPVOID lpData);

// The input method interface of the oldest systems, which this system binds
// but uses only on those: it reports no input method.
W32API BOOL WINAPI IMPGetIMEA(HWND hWnd, LPVOID lpImePro);
W32API LRESULT WINAPI SendIMEMessageExA(HWND hWnd, LPARAM lParam);
W32API BOOL WINAPI WINNLSEnableIME(HWND hWnd, BOOL bFlag);

// The test API. The description of the input method of every layout (null
// or empty: the layout has none).
W32API void ZunTestSetImeDescription(LPCSTR description);
// The user types into the input method: the composition string (code page
// 932) becomes text, with WM_IME_STARTCOMPOSITION first when none was under
// way and WM_IME_COMPOSITION(GCS_COMPSTR) to the focus window.
W32API BOOL ZunTestImeCompose(LPCSTR text);
// The user confirms a conversion with the result text: WM_IME_STARTCOMPOSITION
// when none was under way, WM_IME_COMPOSITION(GCS_RESULTSTR), then
// WM_IME_ENDCOMPOSITION, to the focus window.
W32API BOOL ZunTestImeResult(LPCSTR text);
// The input method's answers to private escapes: ImmEscapeA's arguments
// reach proc, whose answer ImmEscapeA returns (null: none installed). The
// handler runs on the caller's thread, outside the layer's locks. Returns
// the handler installed before.
typedef LRESULT(CALLBACK* ZUNIMEESCAPEPROC)(HKL hKL, HIMC hIMC, UINT uEscape, LPVOID lpData);
W32API ZUNIMEESCAPEPROC ZunTestSetImeEscapeProc(ZUNIMEESCAPEPROC proc);
// A key that the input method takes: WM_KEYDOWN with VK_PROCESSKEY to the
// focus window; ImmGetVirtualKey tells vk.
W32API BOOL ZunTestImeKey(UINT vk);
