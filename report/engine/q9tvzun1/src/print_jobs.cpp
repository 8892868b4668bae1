// The print session open with its retries and the print-management job
// calls of a run.
#include "print_jobs.h"

#include <cstring>

#include "job_group.h"
#include "page_attributes.h"
#include "q9tvmi00/q9tvmi00.h"
#include "script_parser.h"
#include "unicode_records.h"
#include "w32base/w32base.h"

namespace {

constexpr DWORD kRetryIntervalMs = 500;
// Retries of a refused open for the life of the loaded engine.
constexpr int kOpenRetries = 5;
int retriesLeft = kOpenRetries;

bool retriedCode(WORD code) {
  static constexpr WORD kCodes[] = {PsReturnCode('2', '1'), PsReturnCode('2', '2'), PsReturnCode('2', '3'),
                                    PsReturnCode('8', '6'), PsReturnCode('9', 'C')};
  for (WORD c : kCodes)
    if (c == code) return true;
  return false;
}

}  // namespace

// A report never sends the XML output the file name ("XFIL") or memory
// block ("XMEM") that its records need, so a report's print environment
// naming the XML output (STREAM 3) is refused before the session opens,
// with message 128 naming the setting, and nothing is written.
constexpr int kXmlFileOutput = 3;
constexpr long kXmlStream = 3;
constexpr unsigned kUnsupportedMessage = 128;

void PvSetSessionCode(BYTE inCode) {
  if (inCode == 4)
    ps_set_codetype(2, 1);
  else if (inCode >= 1 && inCode <= 3)
    ps_set_codetype(16, 0);
  else
    ps_set_codetype(0, 0);
}

void PvResetOpenRetries() { retriesLeft = kOpenRetries; }

void* pv_ps_open(const char* envName, DWORD flags, WORD* returnCode, void* printerId, ZunRunTbl* run) {
  PvEnvTbl* env = run ? run->pEnvTbl : gpPvEnvTbl;
  if (PvFileOutputKind(envName) == kXmlFileOutput) {
    zunerr(kUnsupportedMessage, ZUN_MSG_ERROR, "STREAM", kXmlStream);
    *returnCode = kRefusedDestination;
    return nullptr;
  }
  for (;;) {
    void* session = ps_open(envName, flags, returnCode, printerId);
    if (session) {
      if (env) env->cUcs2HighFirst = PvPdfFileOutput(envName) ? 1 : 0;
      return session;
    }
    const WORD code = *returnCode;
    if (!retriedCode(code)) {
      PvErrLogOutput(env, "pv_ps_open:Retry", retriesLeft, code);
      return nullptr;
    }
    if (retriesLeft <= 0) return nullptr;
    --retriesLeft;
    PvErrLogOutput(env, "pv_ps_open:Retry", retriesLeft, code);
    Sleep(kRetryIntervalMs);
  }
}

// ---------------------------------------------------------------------------
// Print-management jobs.

namespace {

constexpr DWORD kLevel = 0x80010070;
constexpr DWORD kRequestSize = 112;
constexpr DWORD kWaitMask = 0x140DE3;
constexpr DWORD kOlderWaitMask = 0x1409E3;
constexpr DWORD kOlderLibrary = 0xE008007C;
constexpr DWORD kPollMs = 100;
constexpr LONG_PTR kTimedOut = 258;
constexpr LONG_PTR kDocumentGone = 1018;
constexpr int kStepStartJob = 5;

enum : DWORD {
  kDeleted = 0x1,
  kHeld = 0x2,
  kOffline = 0x20,
  kPaperOut = 0x40,
  kTransferError = 0x80,
  kPrinterError = 0x100,
  kPageCount = 0x400,
  kWaitingReply = 0x800,
  kPrinted = 0x40000,
  kEnded = 0x80000,
  kSaveError = 0x100000,
};

// The printer states that count as errors in wait mode 1, in the order
// they are looked at, with their message and result; the first three
// store the pages first.
struct PrinterState {
  DWORD flag;
  int message;
  int result;
  bool pagesFirst;
};
constexpr PrinterState kSingleStates[] = {
    {kOffline, 196, -103, true},        {kPaperOut, 197, -104, true},   {kPrinterError, 198, -105, true},
    {kTransferError, 199, -106, false}, {kSaveError, 200, -107, false}, {kWaitingReply, 201, -108, false},
};

void storePages(PvEnvTbl* env, int pages) {
  PvSetOutputPages(env, PvOutputSlot(env->cOutDest & 0x7F), PvMFConvertPMToOAPages(env, pages));
}

void storeEventPages(PvEnvTbl* env, const PrJgEventInfo* event) {
  if (event->dwFlags & kPageCount) storePages(env, static_cast<int>(event->dwPages));
}

void storeFinalPages(PvEnvTbl* env) {
  int pages = env->iRunPages;
  if (env->iPageRange[0] >= 1) pages -= env->iPageRange[0];
  PvSetOutputPages(env, PvOutputSlot(env->cOutDest & 0x7F), pages);
}

void freeEvent(PvEnvTbl* env, PrJgEventInfo*& event) {
  if (event && !PrJgImmFreeEvent(event)) PvErrLogOutput(env, "PrJgImmFreeEvent", 0, PrJgGetLastError());
  event = nullptr;
}

// The message and result of a printer-state flag in wait mode 1, or 0.
int printerState(PvEnvTbl* env, const PrJgEventInfo* event, int mode) {
  for (const PrinterState& s : kSingleStates) {
    if (!(event->dwFlags & s.flag)) continue;
    if (s.pagesFirst) storeEventPages(env, event);
    if (mode != 1) return 0;
    zunerr(s.message, ZUN_MSG_WARNING);
    return s.result;
  }
  return 0;
}

PvJobExtension* makeExtension(PvEnvTbl* env, const PvDestBlock* dest) {
  const int kind = env->cOutDest & 0x7F;
  if (kind != 3 && (kind < 4 || kind > 8)) return nullptr;
  auto* extension = static_cast<PvJobExtension*>(ZunAlloc(sizeof(PvJobExtension)));
  if (!extension) return nullptr;
  std::memcpy(extension->caTag, "EXT1", 4);
  extension->dwKind = kind == 3 ? 0x1000000 : 0x2000000;
  extension->dwValue = kind == 3 ? dest->dwFax : dest->dwDelivery;
  return extension;
}

bool waitsForCompletion(const PvEnvTbl* env) { return (env->cEnvFlags & 0x04) != 0; }

}  // namespace

PvJobState* PvJobStateOf(PvEnvTbl* env) {
  if (!env->pJobState) env->pJobState = Pvfralloc(sizeof(PvJobState));
  if (!env->pJobState) zunerr(10, ZUN_MSG_ERROR);
  return static_cast<PvJobState*>(env->pJobState);
}

int PvOutputSlot(int destination) {
  static constexpr int kSlots[] = {0, 1, 2, 3, 4, 5, 7, 6, 8};
  return destination >= 0 && destination <= 8 ? kSlots[destination] : 0;
}

void PvSetOutputPages(PvEnvTbl* env, int slot, int pages) {
  if (slot < 1 || slot > 8 || !env->pResult) return;
  env->pResult->dwPages[slot - 1] = static_cast<DWORD>(pages);
}

int PVJobError(PvEnvTbl* env, const char* callName) {
  const DWORD error = PrJgGetLastError();
  if (error == PRJG_ERROR_NOT_YET) return 1;
  PvErrLogOutput(env, callName, 0, error);
  const long value = static_cast<long>(error);
  switch (error) {
    case 0xE0080008:
    case 0xE0082004:
      zunerr(208, ZUN_MSG_ERROR, callName, value);
      break;
    case 0xE008000A:
      zunerr(211, ZUN_MSG_ERROR, callName, value);
      break;
    case PRJG_ERROR_UNAVAILABLE:
      zunerr(206, ZUN_MSG_ERROR, callName);
      break;
    case 0xE0080070:
      zunerr(209, ZUN_MSG_ERROR, callName);
      break;
    case 0xE0080426:
      zunerr(207, ZUN_MSG_ERROR, callName);
      break;
    case 0xE00805AA:
      zunerr(210, ZUN_MSG_ERROR, callName);
      break;
    case 0xE008100A:
      zunerr(212, ZUN_MSG_ERROR, callName, value);
      break;
    default:
      zunerr(178, ZUN_MSG_ERROR, callName, value);
      break;
  }
  return 0;
}

int PvStartDocumentSingle(PvEnvTbl* env, const PvDestBlock*) {
  PvJobState* state = PvJobStateOf(env);
  if (!state) return -1;
  state->hWait = PrJgImmWaitStart(state->caIdentity, kWaitMask, nullptr);
  if (!state->hWait && PrJgGetLastError() == kOlderLibrary)
    state->hWait = PrJgImmWaitStart(state->caIdentity, kOlderWaitMask, nullptr);
  if (state->hWait) return 0;
  PVJobError(env, "PrJgImmWaitStart");
  return -1;
}

int PvStartDocumentMulti(PvEnvTbl* env, const PvDestBlock*) {
  PvJobState* state = PvJobStateOf(env);
  if (!state) return -1;
  if (state->iDocCount >= PV_MAX_DOCUMENTS) {
    zunerr(178, ZUN_MSG_ERROR, "PvStartDocumentMulti", static_cast<long>(state->iDocCount));
    return -1;
  }
  const LONG_PTR wait = PrJgImmWaitStart(state->caIdentity, kWaitMask, nullptr);
  if (!wait) {
    PVJobError(env, "PrJgImmWaitStart");
    return -1;
  }
  state->hDocWait[state->iDocCount] = wait;
  state->dwDocState[state->iDocCount++] = 0;
  return 0;
}

int PVStartJob(PvEnvTbl* env, const PvDestBlock* dest) {
  PvLogOutput(kStepStartJob, env, env->pMaParam);
  PvJobState* state = PvJobStateOf(env);
  auto* request = static_cast<PvJobRequest*>(ZunAlloc(sizeof(PvJobRequest)));
  if (!state || !request) {
    if (state) zunerr(10, ZUN_MSG_ERROR);
    return -1;
  }
  request->dwLevel = kLevel;
  request->dwSize = kRequestSize;
  std::memcpy(request->caKind, waitsForCompletion(env) ? "SK01" : "NORM", 4);
  const int kind = env->cOutDest & 0x7F;
  if (kind != 0) {
    request->pExtension = makeExtension(env, dest);
    if (!request->pExtension && (kind == 3 || (kind >= 4 && kind <= 8))) {
      zunerr(10, ZUN_MSG_ERROR);
      return -1;
    }
  }
  state->hJob = PrJgStartJobProcEx(request, dest ? dest->pJobTarget : nullptr, state->caIdentity);
  if (!state->hJob) {
    PVJobError(env, "PrJgStartJobProcEx");
    return -1;
  }
  if (!waitsForCompletion(env)) return 0;
  return state->cMultiDocument ? PvStartDocumentMulti(env, dest) : PvStartDocumentSingle(env, dest);
}

int PVWaitJobSingle(PvEnvTbl* env) {
  PvJobState* state = PvJobStateOf(env);
  if (!state) return -1;
  int result = 0;
  PrJgEventInfo* event = nullptr;
  for (bool waiting = true; waiting;) {
    if (!PrJgImmWaitEvent(state->hWait, &event, kPollMs)) {
      if (PVJobError(env, "PrJgImmWaitEvent") == 1) {
        ZunWinGetmsg();
        continue;
      }
      PrJgImmWaitEnd(state->hWait);
      state->hWait = 0;
      return -1;
    }
    const DWORD flags = event ? event->dwFlags : 0;
    if (flags & kDeleted) {
      zunerr(194, ZUN_MSG_INFO);
      result = -101;
    } else if (flags & kPrinted) {
      result = 0;
    } else if (flags & kHeld) {
      zunerr(195, ZUN_MSG_INFO);
      result = -102;
    } else if (!event || (result = printerState(env, event, state->iWaitMode)) == 0) {
      if (event) storeEventPages(env, event);
      freeEvent(env, event);
      ZunWinGetmsg();
      continue;
    }
    waiting = false;
  }
  freeEvent(env, event);
  const LONG_PTR ended = PrJgImmWaitEnd(state->hWait);
  state->hWait = 0;
  if (!ended) {
    PVJobError(env, "PrJgImmWatiEnd");
    return -1;
  }
  if (result == 0) storeFinalPages(env);
  return result;
}

int PVWaitJobMulti(PvEnvTbl* env) {
  PvJobState* state = PvJobStateOf(env);
  if (!state) return -1;
  int open = state->iDocCount;
  int result = 0;
  while (open > 0 && result == 0) {
    PrJgEventInfo* event = nullptr;
    DWORD index = 0;
    const LONG_PTR waited = PrJgImmWaitEventMulti(state->hDocWait, state->iDocCount, &index, &event, kPollMs);
    if (waited == kTimedOut) {
      freeEvent(env, event);
      ZunWinGetmsg();
      continue;
    }
    if (waited == kDocumentGone) {
      zunerr(194, ZUN_MSG_INFO);
      result = -101;
      break;
    }
    if (waited != 0 || !event || index >= static_cast<DWORD>(state->iDocCount)) {
      PVJobError(env, "PrJgImmWaitEventMulti");
      result = -1;
      break;
    }
    DWORD& doc = state->dwDocState[index];
    const DWORD flags = event->dwFlags;
    for (const DWORD mark : {PV_DOC_DONE, PV_DOC_ENDED}) {
      if (!(flags & mark) || (doc & mark)) continue;
      if (!(doc & (PV_DOC_DONE | PV_DOC_ENDED))) --open;
      doc |= mark;
    }
    if ((flags & kDeleted) && !(doc & PV_DOC_DONE)) {
      zunerr(194, ZUN_MSG_INFO);
      result = -101;
    } else if (flags & kHeld) {
      zunerr(195, ZUN_MSG_INFO);
      result = -102;
    } else if (!(result = printerState(env, event, state->iWaitMode))) {
      storeEventPages(env, event);
    }
    freeEvent(env, event);
  }
  int stillOpen = 0;
  for (int i = 0; i < state->iDocCount; ++i) {
    if (state->hDocWait[i] && !PrJgImmWaitEnd(state->hDocWait[i])) PVJobError(env, "PrJgImmWatiEnd");
    if (!(state->dwDocState[i] & (PV_DOC_DONE | PV_DOC_ENDED))) ++stillOpen;
    state->hDocWait[i] = 0;
  }
  state->iDocCount = stillOpen;
  if (result == 0) storeFinalPages(env);
  return result;
}

int PVWaitJob(PvEnvTbl* env) {
  PvJobState* state = PvJobStateOf(env);
  if (!state) return -1;
  return state->cMultiDocument ? PVWaitJobMulti(env) : PVWaitJobSingle(env);
}

int PVEndJob(PvEnvTbl* env) {
  auto* state = static_cast<PvJobState*>(env->pJobState);
  if (!state) return 0;
  const LONG_PTR job = state->hJob;
  Pvfrfree(state);
  env->pJobState = nullptr;
  if (!job || PrJgEndJobProcEx(job)) return 0;
  PVJobError(env, "PrJgEndJobProcEx");
  return -1;
}

int PVEndJobSingle(PvEnvTbl* env) { return PVEndJob(env); }
int PVEndJobMulti(PvEnvTbl* env) { return PVEndJob(env); }
int PvEndDocument(PvEnvTbl* env) { return PVEndJob(env); }
