// Mouse-event reads ("ME"): a read that the session accepts waits for the
// next mouse event of the session's windows; its start travels as an
// internal request posted to the session window. The record that the read
// writes into the caller's record area is MdMouseEventRecord.
#include <cstring>

#include "frame_dispatch.h"

namespace {

constexpr BYTE kMouseRouting = 33;
// Tells the start request apart from the other calls of MdfMouseEventDone.
constexpr BYTE kStartDetail = 2;
constexpr DWORD kDiscardOption = 0x80000000;  // feedback option bit 31
constexpr DWORD kSoundOption = 0x40000000;    // feedback option bit 30
// The event's modifiers field is a WORD, so option bits 31 and 30 would not fit and are moved to
// bits 0 and 1.
constexpr WORD kDiscardBit = 0x0001, kSoundBit = 0x0002;

// A window named in the request takes precedence over the session's own.
HWND notifyOf(const WCT* session, const MpFeedbackArea* feedback) {
  HWND window = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(feedback->notifyWindow));
  return window ? window : session->notifyWindow;
}

void refuseMouseRead(WCT* session, MpFeedbackArea* f, char first, char second, int site) {
  MdfSetCode(f, first, second, site);
  // The flag is cleared before the completion goes out, so the session no longer counts a read as
  // pending by then.
  session->stateFlags &= ~MD_WCT_MOUSE_READ_PENDING;
  HWND notify = notifyOf(session, f);
  MdfCompleteRequest(session, &notify, f, MD_COMPLETION_READ);
}

}  // namespace

// The pending flag is not set here, just cleared on refusal. It must be set before the start
// request is handled, or MdfMouseEventDone returns at once.
void MdfMouseRead(WCT* session, MdRequestNode* node) {
  MpFeedbackArea* f = node->body.request.feedbackArea;
  if (!(session->sessionOptions & MD_OPT_MOUSE_EVENTS)) return refuseMouseRead(session, f, 'F', '6', 501);
  MdRequestNode* start = MdfGetNode(session);
  if (!start) return refuseMouseRead(session, f, 'G', '3', 500);
  session->mouseReadFeedback = f;
  session->mouseReadRecord = node->body.request.recordArea;
  start->kind = MD_NODE_REQUEST;
  start->body.key.requestClass = MD_CLASS_NOTICE;
  start->body.key.routing = kMouseRouting;
  start->body.key.op.operation = MD_NOTICE_MOUSE_DONE;
  start->body.event.detail = kStartDetail;
  start->body.event.modifiers = static_cast<WORD>(((f->optionWord & kDiscardOption) ? kDiscardBit : 0) |
                                                  ((f->optionWord & kSoundOption) ? kSoundBit : 0));
  // Once posted, the node belongs to the request. If posting fails it goes back to the pool, and
  // the saved pointers are cleared so that no later event is written to this caller's record.
  if (MdwPostRequest(MD_POST_REQUEST, &session->frameWindow, start) != 0) {
    MdfFreeNode(session, start);
    session->mouseReadFeedback = nullptr;
    session->mouseReadRecord = nullptr;
    refuseMouseRead(session, f, 'F', '3', 502);
  }
}

// Runs for the start request and again for later notices; whichever call first finds a queued
// event completes the read.
void MdfMouseEventDone(WCT* session, MdRequestNode* node) {
  if (!(session->stateFlags & MD_WCT_MOUSE_READ_PENDING) || !session->mouseReadFeedback) return;
  const MdEventFields& e = node->body.event;
  if (e.detail == kStartDetail) {
    session->mouseReadWaiting = 1;
    // Must come before the pop below, so that events queued before the start cannot satisfy the
    // read.
    if (e.modifiers & kDiscardBit) MdfDropMouseEvents(session);
    if (e.modifiers & kSoundBit) MdwSound(session, 1, 0, 0);
  }
  // The oldest mouse event that the I/O windows queued for the read, if
  // one came yet.
  if (!session->mouseReadWaiting) return;
  auto* queued = reinterpret_cast<MdMouseEventNode*>(MdfListPopFront(&session->mouseEvents));
  // With nothing queued the read stays pending and waiting, and a later call completes it.
  if (!queued) return;
  MpFeedbackArea* f = session->mouseReadFeedback;
  // Without a record area the event is still consumed and the read completes.
  if (session->mouseReadRecord) std::memcpy(session->mouseReadRecord, &queued->record, sizeof queued->record);
  MdwHeapFree(queued);
  session->mouseReadWaiting = 0;
  session->stateFlags &= ~MD_WCT_MOUSE_READ_PENDING;
  session->mouseReadFeedback = nullptr;
  session->mouseReadRecord = nullptr;
  std::memset(f->keyName, 0, sizeof f->keyName);
  // The session's read state is reset before this point, which is why the feedback area was kept
  // in a local variable.
  HWND notify = notifyOf(session, f);
  MdfCompleteRequest(session, &notify, f, MD_COMPLETION_READ);
}

// These nodes are separate heap allocations, so they are freed and not given back to a pool.
void MdfDropMouseEvents(WCT* session) {
  while (MdListLinks* l = MdfListPopFront(&session->mouseEvents)) MdwHeapFree(l);
}

// Cancels just the read whose caller word matches; otherwise nothing changes and the result is
// false. No completion is sent from here, so the caller has to act on true.
bool MdfCancelMouseRead(WCT* session, DWORD callerWord) {
  MpFeedbackArea* f = session->mouseReadFeedback;
  if (!(session->stateFlags & MD_WCT_MOUSE_READ_PENDING) || !f || f->callerWord != callerWord) return false;
  std::memcpy(f->keyName, "RC00", 4);
  session->stateFlags &= ~MD_WCT_MOUSE_READ_PENDING;
  session->mouseReadWaiting = 0;
  session->mouseReadFeedback = nullptr;
  session->mouseReadRecord = nullptr;
  MdfDropMouseEvents(session);
  return true;
}
