// The display API's exports: each but DoldGetInfEx runs under the API lock;
// a session of the alternative engine would be handed over unchanged.
#include "display_api.h"
#include "window_stand_ins.h"

namespace {

// The text of a converted binary window definition, valid until this
// thread's next conversion.
thread_local char tDefinitionText[MD_WINDOW_DEF_TEXT];

// One shape for the four request calls.
template <class Processing>
LONG underLock(Processing processing) {
  MdwEnterLock();
  const LONG result = processing();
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
  return underLock([&] { return MdfReadRequest(session, feedback, record); });
}

LONG DoldWriteEx(WCT* session, MpFeedbackArea* feedback, void* record) {
  return underLock([&] { return MdfWriteRequest(session, feedback, record); });
}

LONG DoldCancelEx(WCT* session, MpFeedbackArea* feedback, void* record) {
  return underLock([&] { return MdfCancelRequest(session, feedback, record); });
}

LONG DoldCloseEx(WCT* session, MpFeedbackArea* feedback) {
  return underLock([&] { return MdfCloseSession(session, feedback); });
}

void DoldTraceEx(LONG_PTR) {}

HWND DoldGetInfEx(LONG flag) { return flag ? nullptr : MdfFirstBarcodeFrame(); }
