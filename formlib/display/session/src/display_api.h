// The display API's processing: the session list and engine counters, the
// mode tables and the request road to the session's windows, completions,
// the return-code setter, the session open and close.
#pragma once

#include "session_helpers.h"
#include "window_layer.h"

// Two return-code characters in one word, the first in the high byte.
constexpr WORD MdCode(char first, char second) {
  return static_cast<WORD>((static_cast<BYTE>(first) << 8) | static_cast<BYTE>(second));
}

// API kinds in progress.
#define MD_API_OPEN 'O'
#define MD_API_READ 'R'
#define MD_API_WRITE 'W'
#define MD_API_CLOSE 'C'
#define MD_API_CANCEL 'A'

// The session half's engine-wide counters.
struct MdfApiState {
  WORD openSessions;
  char apiKind;  // MD_API_*, 0 when idle
  WORD functionId;
};
MdfApiState& MdfApi();

// The session list: linked at its head under the API lock and under the
// list's own lock, which DoldGetInfEx takes in place of the API lock.
void MdfLinkSession(WCT* session);
void MdfUnlinkSession(WCT* session);
HWND MdfFirstBarcodeFrame();
// Clears the device bits that DoldGetInfEx reads, under the list's lock.
void MdfClearDevices(WCT* session);

// Mode tables. Masks: required and forbidden session bits, required and
// forbidden partition bits.
struct MdStateMask {
  WORD requiredSession, forbiddenSession, requiredPartition, forbiddenPartition;
};
LONG MdfLookupReadMode(const MpFeedbackArea* feedback, WCT* session, MdRequestKey* key);
LONG MdfLookupWriteMode(const MpFeedbackArea* feedback, WCT* session, MdRequestKey* key);
LONG MdfCheckRequest(WCT* session, const MpFeedbackArea* feedback, BYTE check);
LONG MdfCheckStateMasks(WORD sessionState, WORD partitionState, const MdStateMask& mask);
LONG MdfFindSession(const WCT* handle);
PCT* MdfFindPartition(WCT* session, WORD number);

// The request road.
LONG MdfReadRequest(WCT* session, MpFeedbackArea* feedback, void* record);
LONG MdfWriteRequest(WCT* session, MpFeedbackArea* feedback, void* record);
LONG MdfCancelRequest(WCT* session, MpFeedbackArea* feedback, void* record);
LONG MdfCloseSession(WCT* session, MpFeedbackArea* feedback);
LONG MdfCompleteRequest(WCT* session, HWND* window, MpFeedbackArea* feedback, WORD kind);
// The router's request entries of the session and I/O windows, installed
// by the first open unless others were installed before it.
LONG MdfFrameRequest(WORD code, MdRequestNode* node, WCT* session);
LONG MdfIoRequest(WORD code, MdRequestNode* node, WCT* session, PCT* block);
void MdfInstallDispatchers();
// Whether the partition's current field shows the password character, so
// that what is typed into it is traced as blanks.
bool MdfInputHidden(const PCT* partition);
LONG MdfPostCompletion(WCT* session, HWND* window, const BYTE record[80]);
void MdfSetReturnCode(char* returnCode, WORD code, int site);
// The code of the two characters into the feedback area's return code.
inline void MdfSetCode(MpFeedbackArea* feedback, char first, char second, int site) {
  MdfSetReturnCode(feedback->returnCode, MdCode(first, second), site);
}

// The binary window definition as window-information text; the length
// written (with the closing 0x1A), 0 for none. The text holds at most
// MD_WINDOW_DEF_TEXT bytes.
#define MD_WINDOW_DEF_TEXT 1024
DWORD MdfConvertWindowDef(const BYTE* definition, char* text);

// The session open.
LONG MdfOpenWindowInfo(DoldOpenArea* open, MpFeedbackArea* feedback, const char* file, const void* parsed,
                       WCT* session);
LONG MdfFillSession(DoldOpenArea* open, MpFeedbackArea* feedback, const char* file, WCT* session);
LONG MdfCreatePartitions(DoldOpenArea* open, MpFeedbackArea* feedback, WCT* session);
LONG MdfOpenWindows(DoldOpenArea* open, MpFeedbackArea* feedback, const char* file, WCT* session);
LONG MdfConnectDde(WCT* session);
LONG MdfMakePools(WCT* session, MpFeedbackArea* feedback);
WORD MdfPortCode(BYTE port);
void MdfBaseName(const char* name, char* buffer, size_t size);
LONG MdfConvertFillChars(WCT* session, BYTE state, BYTE* fillDouble, BYTE* fillSingle);
