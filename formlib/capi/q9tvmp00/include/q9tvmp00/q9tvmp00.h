// The print API wrapper Q9TVMP00: the older print entry names, each
// forwarding its arguments unchanged to the print engine's DolpOpenEx
// family, or, while _QW_ID exists, to the web print library's entry of the
// same name with "Web" appended. Without a web library or entry an entry
// answers -1 (DolpOpen: (void*)-1) with "N9" in the feedback area's status;
// DolpHwnd answers -1 without status.
#pragma once

#include "q9tvmp10/q9tvmp10.h"

ZUN_EXPORT void* WINAPI DolpOpen(MpOpenArea* open, MpFeedbackArea* feedback, LPCSTR environmentName,
                                 const void* printInformation);
ZUN_EXPORT int WINAPI DolpRead(void* handle, MpFeedbackArea* feedback, void* record);
ZUN_EXPORT int WINAPI DolpWrite(void* handle, MpFeedbackArea* feedback, const void* record);
ZUN_EXPORT int WINAPI DolpClose(void* handle, MpFeedbackArea* feedback);
ZUN_EXPORT int WINAPI DolpPgctl(void* handle, MpFeedbackArea* feedback, const void* data);
ZUN_EXPORT int WINAPI DolpChgovl(void* handle, MpFeedbackArea* feedback, const void* data);
ZUN_EXPORT int WINAPI DolpLWrite(void* handle, MpFeedbackArea* feedback, const void* data);
ZUN_EXPORT int WINAPI DolpHwnd(void* handle, HWND window);
