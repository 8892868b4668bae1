// The display API's exports: each but DoldGetInfEx runs under the API lock;
// a session of the alternative engine is handed over to it unchanged.
#include "display_api.h"
#include "display_trace.h"

namespace {

// The text of a converted binary window definition, valid until this
// thread's next conversion.
thread_local char tDefinitionText[MD_WINDOW_DEF_TEXT];

// Trace kinds of the four request calls.
constexpr int kClose = 1, kRead = 2, kWrite = 3, kCancel = 4;

// One shape for the four request calls: the entry record, the hand-over
// of an alternative session or the engine's own processing, the exit record
// (the close closes the trace file when no session is left).
template <class Forward, class Processing>
LONG underLock(int kind, WCT* session, MpFeedbackArea* feedback, Forward forward, Processing processing) {
  MdwEnterLock();
  MdfTraceRequest(kind, session, feedback);
  const LONG result = MdwIsAltSession(session) ? forward() : processing();
  if (kind == kClose) {
    MdfTraceCloseIfIdle();
  } else {
    MdfTraceReturn(kind, result, session, feedback);
  }
  MdfApi().apiKind = 0;
  MdwLeaveLock();
  return result;
}

}  // namespace

WCT* DoldOpenEx(DoldOpenArea* open, MpFeedbackArea* feedback, const char* file, const void* parsed) {
  MdwEnterLock();
  open->guard = MP_OPEN_GUARD;
  if (open->flags & DOLD_OPEN_BINARY_DEF) {
    const DWORD length = MdfConvertWindowDef(open->binaryDefinition, tDefinitionText);
    open->definitionLength = static_cast<WORD>(length);
    if (length) {
      open->definitionText = tDefinitionText;
      open->flags |= DOLD_OPEN_DEF_TEXT;
    }
  }
  WCT* session = DoldOpenPPEx(open, feedback, file, parsed);
  MdwLeaveLock();
  return session;
}

LONG DoldReadEx(WCT* session, MpFeedbackArea* feedback, void* record) {
  return underLock(
      kRead, session, feedback, [&] { return MdwAltRead(session, feedback, record); },
      [&] { return MdfReadRequest(session, feedback, record); });
}

LONG DoldWriteEx(WCT* session, MpFeedbackArea* feedback, void* record) {
  return underLock(
      kWrite, session, feedback, [&] { return MdwAltWrite(session, feedback, record); },
      [&] { return MdfWriteRequest(session, feedback, record); });
}

LONG DoldCancelEx(WCT* session, MpFeedbackArea* feedback, void* record) {
  return underLock(
      kCancel, session, feedback, [&] { return MdwAltCancel(session, feedback, record); },
      [&] { return MdfCancelRequest(session, feedback, record); });
}

LONG DoldCloseEx(WCT* session, MpFeedbackArea* feedback) {
  return underLock(
      kClose, session, feedback, [&] { return MdwAltClose(session, feedback); },
      [&] { return MdfCloseSession(session, feedback); });
}

void DoldTraceEx(LONG_PTR) {
  MdwEnterLock();
  MdfTraceLoop();
  MdwLeaveLock();
}

HWND DoldGetInfEx(LONG flag) { return flag ? nullptr : MdfFirstBarcodeFrame(); }
