// The session half's request entries that the window layer's router calls
// (MdfFrameRequest for the session window, MdfIoRequest for an I/O
// window), with the least behaviour until the I/O window's WRITE and
// control requests land: a synchronous write or control is done with the
// "00" already in the caller's area; an asynchronous one is done at once
// and its completion is posted to the request's notification window; a
// read waits for input, which nothing gives yet, so it stays pending until
// it is cancelled or its session closes; events change nothing (their
// nodes go back to the pool) and cancels change nothing. Both entries
// write their dispatch records to the trace around the dispatch.
#include "display_api.h"
#include "display_trace.h"

namespace {

LONG serve(MdRequestNode* node, WCT* session) {
  if (node->kind != MD_NODE_REQUEST) return 0;
  const MdRequestKey& key = node->body.key;
  if (key.requestClass == MD_CLASS_READ || (key.routing & MD_ROUTE_SYNC)) return 0;
  MpFeedbackArea* feedback = node->body.request.feedbackArea;
  HWND notify = node->body.request.notifyWindow;
  if (PCT* partition = MdfFindPartition(session, feedback->partitionNumber))
    partition->stateFlags &= ~MD_PCT_WRITE_PENDING;
  MdfFreeNode(session, node);
  return MdfCompleteRequest(session, &notify, feedback, MD_COMPLETION_WRITE);
}

// An event's node is the dispatcher's: it goes back to the pool.
LONG dropEvent(MdRequestNode* node, WCT* session) {
  MdfFreeNode(session, node);
  return 0;
}

}  // namespace

namespace {

// A window event carries the event class and its code in the key.
void markEvent(WORD code, MdRequestNode* node) {
  if (code == MD_CODE_REQUEST) return;
  node->body.key.requestClass = MD_CLASS_EVENT;
  node->body.key.eventCode = code;
}

// The dispatch between its two trace records; the end record is written
// from a copy, as the dispatcher may give the node back.
LONG traced(int kind, WORD code, MdRequestNode* node, WCT* session, bool hideText) {
  markEvent(code, node);
  const MdRequestNode before = *node;
  MdfTraceDispatch(kind, code, &before, hideText);
  const LONG result = code == MD_CODE_REQUEST ? serve(node, session) : dropEvent(node, session);
  MdfTraceDispatchEnd(kind, code, &before, hideText);
  return result;
}

}  // namespace

bool MdfInputHidden(const PCT*) {
  // Until the I/O window's field tables land no field is current, so none
  // shows the password character.
  return false;
}

LONG MdfFrameRequest(WORD code, MdRequestNode* node, WCT* session) {
  return traced(MD_TRACE_FRAME, code, node, session, false);
}

LONG MdfIoRequest(WORD code, MdRequestNode* node, WCT* session, PCT* partition) {
  return traced(MD_TRACE_IO, code, node, session, MdfInputHidden(partition));
}

void MdfInstallDispatchers() {
  MdwEngine& engine = MdwState();
  if (!engine.frameDispatch) engine.frameDispatch = MdfFrameRequest;
  if (!engine.ioDispatch) engine.ioDispatch = MdfIoRequest;
}
