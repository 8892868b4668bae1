// The session half's request entries that the window layer's router calls
// (MdfFrameRequest for the session window, MdfIoRequest for an I/O
// window): each writes its dispatch records to the trace around its
// dispatcher (frame_dispatch.cpp, io_dispatch.cpp).
#include "display_trace.h"
#include "frame_dispatch.h"

namespace {

// A window event carries the event class and its code in the key.
void markEvent(WORD code, MdRequestNode* node) {
  if (code == MD_CODE_REQUEST) return;
  node->body.key.requestClass = MD_CLASS_EVENT;
  node->body.key.eventCode = code;
}

// The dispatch between its two trace records; the end record is written
// from a copy, as the dispatcher may give the node back.
LONG traced(int kind, WORD code, MdRequestNode* node, WCT* session, PCT* block, bool hideText) {
  markEvent(code, node);
  const MdRequestNode before = *node;
  MdfTraceDispatch(kind, code, &before, hideText);
  if (block)
    MdfIoDispatch(code, node, session, block);
  else
    MdfFrameDispatch(code, node, session);
  MdfTraceDispatchEnd(kind, code, &before, hideText);
  return 0;
}

}  // namespace

bool MdfInputHidden(const PCT* partition) {
  // What is typed goes to the current field: a secret field shows it
  // masked once stored, so the trace never holds it.
  if (!partition || !partition->currentElement || !partition->fieldDrawing) return false;
  const WORD element = static_cast<WORD>(partition->currentElement - 1);
  return element < partition->fieldEntryCount && (partition->fieldDrawing[element].options[0] & MD_FIELD_SECRET);
}

LONG MdfFrameRequest(WORD code, MdRequestNode* node, WCT* session) {
  return traced(MD_TRACE_FRAME, code, node, session, nullptr, false);
}

LONG MdfIoRequest(WORD code, MdRequestNode* node, WCT* session, PCT* partition) {
  return traced(MD_TRACE_IO, code, node, session, partition, MdfInputHidden(partition));
}

void MdfInstallDispatchers() {
  MdwEngine& engine = MdwState();
  if (!engine.frameDispatch) engine.frameDispatch = MdfFrameRequest;
  if (!engine.ioDispatch) engine.ioDispatch = MdfIoRequest;
}
