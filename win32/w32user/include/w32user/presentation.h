// The seam between the windows library and a presentation that shows its
// windows to people (the X11 one, w32x11). The windows library loads the
// presentation by module name only when the switch asks for it
// (HKCU\Software\ZUN\Layer\Display "Presentation", or ZUN_PRESENTATION),
// and hands it the table of entries below; the presentation hands back its
// notification table. Nothing here is exported to the system's own code.
#pragma once

#include "w32base/types.h"
#include "w32gdi/gditypes.h"

// What changed, for ZunPresentationNotices::changed.
enum ZunPresentChange : UINT {
  ZUN_PRESENT_DESTROYED = 1,
  ZUN_PRESENT_PLACED,  // shown, hidden, moved, resized, z-order
  ZUN_PRESENT_TEXT,
  ZUN_PRESENT_STYLE,
  ZUN_PRESENT_MENU,
  ZUN_PRESENT_SCROLL,
  ZUN_PRESENT_CARET,
  ZUN_PRESENT_CURSOR,
  ZUN_PRESENT_RASTER,
  ZUN_PRESENT_CAPTURE,
  ZUN_PRESENT_CURSOR_POS,
};

// A top-level window as the presentation shows it: the inner rectangle is
// the window's rectangle less its caption and frame (the menu bar row, the
// client area and the scroll bars), in screen coordinates.
struct ZunPresentWindow {
  HWND hwnd;
  HWND owner;
  RECT inner;
  DWORD style;
  DWORD exStyle;
  BOOL minimized;
  char titleUtf8[512];
};

// The entries of the windows library that the presentation calls, from its
// own thread. Input travels the same road as the test API's.
struct ZunPresentationEntries {
  UINT size;
  // Input.
  BOOL (*key)(UINT scan, BOOL extended, BOOL down);
  BOOL (*mouse)(UINT msg, int x, int y);
  // A key press that the X input method took, and the text it committed.
  BOOL (*imeKey)(UINT scan, BOOL extended);
  BOOL (*imeResult)(const WCHAR* text, int count);
  // Where the input method's preedit goes, on the screen.
  BOOL (*imeSpot)(POINT* screen);
  void (*activate)(HWND top);
  void (*close)(HWND top);
  // A move or resize from the window manager, as a user's drag would make
  // it (the new inner rectangle); a size the window refuses comes back as
  // a change.
  void (*placed)(HWND top, const RECT* inner);
  void (*showState)(HWND top, int cmdShow);
  // Releases every key the layer has down (focus left the X window).
  void (*releaseKeys)(void);
  // Sets the layer's Caps Lock and Num Lock toggles.
  void (*locks)(BOOL caps, BOOL num);
  // Queries.
  int (*topLevels)(ZunPresentWindow* out, int max);
  // Composes the top-level window's inner rectangle into pixels (32-bit
  // BGRX, top row first, cx * 4 bytes a row); caretOn shows the caret.
  BOOL (*compose)(HWND top, BOOL caretOn, DWORD* pixels, int cx, int cy);
  // The cursor's shape: an IDC_ number, or 0 for a module's own cursor.
  UINT (*cursorShape)(void);
  // The window holding the capture, or null; the cursor position.
  HWND (*capture)(void);
  POINT (*cursorPos)(void);
  UINT (*caretBlinkTime)(void);
};

// The presentation's notifications, called from any thread of the layer,
// sometimes with the windows' lock held: they only note the change.
struct ZunPresentationNotices {
  UINT size;
  void (*changed)(UINT what, HWND hwnd);
};

// The presentation module's entry, found by name: starts it on the display
// that DISPLAY names; FALSE when none can be opened.
typedef BOOL (*ZUNPRESENTATIONSTART)(const ZunPresentationEntries* entries, ZunPresentationNotices* notices);
