// The recording web libraries of the tests: a web print library (module
// J9MRWS00) and a web display library (module Q9TVWS00), loaded by the
// wrappers when _QW_ID exists at their attach. They keep every call's
// areas and answer as the test tells them.
#pragma once

#include <cstddef>

#include "q9tvmd00/q9tvmd00.h"
#include "q9tvmp10/q9tvmp10.h"

struct WebCall {
  char entry[16];
  MpFeedbackArea area;  // as the call received it
  BYTE record[12 + 520 * 17];
  void* session;      // the session handle the call was given
  size_t recordSize;  // "COVL": its slots; other records: 16 bytes
  const void* recordAddress;
  BYTE openArea[sizeof(MpOpenArea) > sizeof(DoldOpenArea) ? sizeof(MpOpenArea) : sizeof(DoldOpenArea)];
  const void* openInformation;
  char name[64];
};

// Exports of both libraries.
typedef int (*WebCallCountFn)();
typedef const WebCall* (*WebCallAtFn)(int index);
typedef void (*WebClearFn)();
// The next write, read or control's result and status characters.
typedef void (*WebAnswerFn)(int result, const char* status);
// Display library: the next answer's attention code and field number out.
typedef void (*WebAnswerInputFn)(const char* attention, WORD field);
// Display library: every accepted (positive) write, read or control is
// completed at once with a completion of kind (0: none) posted to the
// area's notification window, as the engine posts its own; while it is
// on, requests are accepted (1) unless an answer says otherwise.
typedef void (*WebAutoCompleteFn)(int kind);
// Display library: posts a completion of kind for session (the handle the
// open answered) to window; words are the block's 16-bit values at 24-31.
typedef BOOL (*WebCompleteFn)(HWND window, void* session, WORD kind, MpFeedbackArea* area, const WORD* words);
