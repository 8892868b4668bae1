// The windows library's test API: input as a user gives it. Production code
// never calls these.
#pragma once

#include "w32base/types.h"

// Presses or releases a key of the 106-key layout, as the keyboard would:
// the message goes to the input queue of the thread of the focus window (or,
// without focus, of the active window as a system key), with its scan code,
// extended, context, previous-state and transition bits. A press of a key
// that is already down is an auto-repeat.
W32API BOOL ZunTestKeyDown(UINT vk);
W32API BOOL ZunTestKeyUp(UINT vk);
// Types code page 932 text as a user types it: characters of the layout
// become key presses (with Shift where needed); other characters (kanji,
// full-width forms) arrive as an input method would hand them over, as
// WM_CHAR messages.
W32API BOOL ZunTestTypeText(LPCSTR text);
// Moves the mouse to the screen point and presses or releases a button
// (msg is WM_MOUSEMOVE or one of WM_xBUTTONDOWN / WM_xBUTTONUP); the
// message goes to the window under the point, or to the capture window.
// A second press within the double-click time and rectangle becomes a
// double click for windows of CS_DBLCLKS classes.
W32API BOOL ZunTestMouse(UINT msg, int x, int y);
// Forgets every key and button that is down and every toggle.
W32API void ZunTestResetInput(void);
// Ends the session as logging off does: WM_QUERYENDSESSION(0, flags) to
// each top-level window, then WM_ENDSESSION(TRUE, flags) to all when all
// agreed, or WM_ENDSESSION(FALSE) to those asked when one refused. Returns
// whether the session ended.
W32API BOOL ZunTestEndSession(DWORD flags);
// Writes what the window has painted in its client area as a PNG file at a
// Linux path.
W32API BOOL ZunTestSaveWindowPng(HWND hWnd, const char* linuxPath);
// Writes the image that the presentation shows of a top-level window (its
// raster and its visible descendants' with their frames, scroll bars and
// the menu bar row; without the blinking caret) as a PNG file, headless too.
W32API BOOL ZunTestSaveComposedPng(HWND top, const char* linuxPath);
