// The display engine: the records that cross it (the completion block that
// an application receives with message 0x500), the engine's messages and its
// exported entries. The feedback area of every display call is the print
// engine's (q9tvmp10.h): both engines and the C interface share its layout.
#pragma once

#include <cstddef>
#include <cstring>

#include "q9tvmp10/q9tvmp10.h"
#include "w32base/module_abi.h"
#include "w32base/types.h"

// A display session (the session block); its address is the session handle.
struct WCT;

// ---------------------------------------------------------------------------
// The engine's messages.
#define MD_MSG_COMPLETION 0x500  // posted to the notification window: a completed request
#define MD_MSG_REQUEST 0x501     // sent or posted to a session or I/O window: a request node
#define MD_MSG_CANCEL 0x502      // posted to the session window: asynchronous cancel
#define MD_MSG_BARCODE 0x503     // posted by a barcode reader driver: data is waiting
#define MD_MSG_NOTIFY 0x504      // posted to a window: a notice with data

// wParam of a 0x500 that comes from the alternative display engine.
#define MD_ALT_ENGINE_COMPLETION 326

// Completion kinds.
#define MD_COMPLETION_READ 1
#define MD_COMPLETION_WRITE 2
#define MD_COMPLETION_CLOSE_FROM_OUTSIDE 3
#define MD_COMPLETION_CLOSE_BY_MENU 4
#define MD_COMPLETION_SIZE 5
#define MD_COMPLETION_VIEW_SIZE 6
#define MD_COMPLETION_ACTIVATED 7
#define MD_COMPLETION_DEACTIVATED 8
#define MD_COMPLETION_FOCUS_MOVED 9

// The completion block: what a display request gives back to the caller.
// The request data keep the byte positions that each kind gives them,
// counted from the start of data (offset 16 of the 32-bit layout).
struct DoldCompletion {
  WCT* session;
  WORD kind;                     // MD_COMPLETION_*
  DWORD callerWord;              // the feedback area's word 24
  MpFeedbackArea* feedbackArea;  // the caller's feedback area, or null
  BYTE data[48];

  DWORD dataDword(size_t at) const {
    DWORD v;
    std::memcpy(&v, data + at, sizeof v);
    return v;
  }
  WORD dataWord(size_t at) const {
    WORD v;
    std::memcpy(&v, data + at, sizeof v);
    return v;
  }
  void setDataDword(size_t at, DWORD v) { std::memcpy(data + at, &v, sizeof v); }
  void setDataWord(size_t at, WORD v) { std::memcpy(data + at, &v, sizeof v); }

  // Kinds 3 and 6: the session's frame window (a handle fits 32 bits).
  HWND frameWindow() const { return reinterpret_cast<HWND>(static_cast<ULONG_PTR>(dataDword(0))); }
  // Kind 7: the session's user word.
  DWORD userWord() const { return dataDword(0); }
  // Kind 6: the I/O window's number; kind 9: the window that gave the focus up.
  WORD windowNumber() const { return dataWord(4); }
  // Kind 5: the new client size in cells; kind 6: the computed visible size.
  WORD columns() const { return dataWord(8); }
  WORD lines() const { return dataWord(10); }
  // Kind 6: the visible size before the change.
  WORD previousColumns() const { return dataWord(12); }
  WORD previousLines() const { return dataWord(14); }
};

// ---------------------------------------------------------------------------
// Exports.

// Judges a message that the application's window received: 1 when it is no
// completion of this engine (or its window is gone), else the completion is
// copied into *completion and 0 or the judge library's verdict is returned.
ZUN_EXPORT LONG DoldJudgeEx(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DoldCompletion* completion);
