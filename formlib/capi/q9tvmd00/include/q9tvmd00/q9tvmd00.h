// The display API wrapper Q9TVMD00: the older display entry names, each
// forwarding its arguments unchanged to the display engine's entry bound by
// ordinal (DoldOpenEx 2 ... DoldTraceEx 9), or, while _QW_ID exists, to the
// web display library's entry of the same name with "Web" appended.
// Without a web library or entry: -1 with "N9" in the feedback area's
// status; DoldJudge 1 (no completion); DoldTrace nothing. An engine entry
// that the display engine does not export answers as a refusing engine:
// -1 with "CX", DoldJudge 1, DoldTrace nothing.
#pragma once

#include "q9tvmd10/q9tvmd10.h"

// The display open area (256 bytes on the 32-bit system), the first
// argument of DoldOpen: the fields the C interface fills.
#define DOLD_OPEN_INFORMATION_GIVEN 0x80  // openFlags: the fourth argument is a parsed block
struct DoldOpenArea {
  BYTE codeType;             // 0: code type of the caller's records
  BYTE openFlags;            // 1: 0x20 binary definition, 0x40 definition text, 0x80 parsed block
  BYTE windowFlags;          // 2: 0x01 owner window, 0x02 parent window given
  BYTE codeOption;           // 3
  DWORD optionWord;          // 4: message flags, OR-ed into the session flags
  DWORD notificationWindow;  // 8: the default notification window's handle number
  void* partitionTable;      // 12: 16-bit count, two reserved bytes, 64-byte entries
  DWORD ownerWindow;         // 20
  DWORD parentWindow;        // 24
  BYTE recordForm;           // 28
  BYTE reserved29;
  BYTE secondFlag;  // 30
  BYTE reserved31;
  DWORD openValue;             // 32
  const char* definitionText;  // 36
  WORD definitionLength;       // 40
  const void* definition;      // 44: binary window definition
  BYTE reserved48[204];
  DWORD guard;  // 252
};
static_assert(offsetof(DoldOpenArea, notificationWindow) == 8);

ZUN_EXPORT WCT* WINAPI DoldOpen(DoldOpenArea* open, MpFeedbackArea* feedback, LPCSTR windowInformationName,
                                const void* openInformation);
ZUN_EXPORT LONG WINAPI DoldRead(WCT* handle, MpFeedbackArea* feedback, void* record);
ZUN_EXPORT LONG WINAPI DoldWrite(WCT* handle, MpFeedbackArea* feedback, const void* record);
ZUN_EXPORT LONG WINAPI DoldClose(WCT* handle, MpFeedbackArea* feedback);
ZUN_EXPORT LONG WINAPI DoldJudge(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DoldCompletion* completion);
ZUN_EXPORT LONG WINAPI DoldCancel(WCT* handle, MpFeedbackArea* feedback, void* record);
ZUN_EXPORT void WINAPI DoldTrace(LONG_PTR value);
