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

// The display open area is the display engine's `DoldOpenArea`.
#define DOLD_OPEN_INFORMATION_GIVEN DOLD_OPEN_PARSED_BLOCK

ZUN_EXPORT WCT* WINAPI DoldOpen(DoldOpenArea* open, MpFeedbackArea* feedback, LPCSTR windowInformationName,
                                const void* openInformation);
ZUN_EXPORT LONG WINAPI DoldRead(WCT* handle, MpFeedbackArea* feedback, void* record);
ZUN_EXPORT LONG WINAPI DoldWrite(WCT* handle, MpFeedbackArea* feedback, const void* record);
ZUN_EXPORT LONG WINAPI DoldClose(WCT* handle, MpFeedbackArea* feedback);
ZUN_EXPORT LONG WINAPI DoldJudge(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DoldCompletion* completion);
ZUN_EXPORT LONG WINAPI DoldCancel(WCT* handle, MpFeedbackArea* feedback, void* record);
ZUN_EXPORT void WINAPI DoldTrace(LONG_PTR value);
