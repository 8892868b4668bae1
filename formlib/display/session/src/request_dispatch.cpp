// The session half's request entries that the window layer's router calls
// (MdfFrameRequest for the session window, MdfIoRequest for an I/O
// window), with the least behaviour until the I/O window's WRITE and
// control requests land: a synchronous write or control is done with the
// "00" already in the caller's area; an asynchronous one is done at once
// and its completion is posted to the request's notification window; a
// read waits for input, which nothing gives yet, so it stays pending until
// it is cancelled or its session closes; events change nothing (their
// nodes go back to the pool) and cancels change nothing.
#include "display_api.h"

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

LONG MdfFrameRequest(WORD code, MdRequestNode* node, WCT* session) {
  return code == MD_CODE_REQUEST ? serve(node, session) : dropEvent(node, session);
}

LONG MdfIoRequest(WORD code, MdRequestNode* node, WCT* session, PCT*) {
  return code == MD_CODE_REQUEST ? serve(node, session) : dropEvent(node, session);
}

void MdfInstallDispatchers() {
  MdwEngine& engine = MdwState();
  if (!engine.frameDispatch) engine.frameDispatch = MdfFrameRequest;
  if (!engine.ioDispatch) engine.ioDispatch = MdfIoRequest;
}
