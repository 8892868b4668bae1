// The I/O window's dispatcher: reads and writes that the frame side handed
// over with their form bound, controls, internal requests and window
// events. The handlers of the field logic land later; until then a write
// completes with "00" having shown nothing, a read completes with "CX",
// controls are refused with "CX", internal requests reply 255 and window
// events are dropped. Each gives the bound form back.
#include "frame_dispatch.h"

namespace {

HWND notifyOf(const WCT* session, const MpFeedbackArea* feedback) {
  HWND window = feedback ? reinterpret_cast<HWND>(static_cast<ULONG_PTR>(feedback->notifyWindow)) : nullptr;
  return window ? window : session->notifyWindow;
}

void giveFormBack(WCT* session, MdRequestNode* node) {
  auto* form = static_cast<MEDT*>(node->body.request.boundObject);
  if (form && (node->body.request.dataFlags & 0x01)) MdfReleaseForm(session, form);
  node->body.request.boundObject = nullptr;
}

void complete(WCT* session, MdRequestNode* node, WORD kind) {
  MpFeedbackArea* feedback = node->body.request.feedbackArea;
  if (node->body.key.routing & MD_ROUTE_SYNC) return;
  HWND notify = notifyOf(session, feedback);
  MdfCompleteRequest(session, &notify, feedback, kind);
}

void ioWrite(WCT* session, MdRequestNode* node, PCT* window) {
  giveFormBack(session, node);
  window->stateFlags &= ~MD_PCT_WRITE_PENDING;
  MdfSetCode(node->body.request.feedbackArea, '0', '0', 3000);
  complete(session, node, MD_COMPLETION_WRITE);
}

void ioRead(WCT* session, MdRequestNode* node, PCT* window) {
  giveFormBack(session, node);
  window->stateFlags &= ~MD_PCT_READ_PENDING;
  if (session->pendingReads && --session->pendingReads == 0) session->stateFlags &= ~MD_WCT_READS_PENDING;
  MdfSetCode(node->body.request.feedbackArea, 'C', 'X', 3001);
  complete(session, node, MD_COMPLETION_READ);
}

void ioControl(WCT* session, MdRequestNode* node, PCT* window) {
  window->stateFlags &= ~MD_PCT_WRITE_PENDING;
  MdfSetCode(node->body.request.feedbackArea, 'C', 'X', 3002);
  complete(session, node, MD_COMPLETION_WRITE);
}

}  // namespace

void MdfIoDispatch(WORD code, MdRequestNode* node, WCT* session, PCT* window) {
  if (node->cancelled & 0x01) {
    giveFormBack(session, node);
    if (!(node->keepNode & 0x01)) MdfFreeNode(session, node);
    return;
  }
  const BYTE routing = node->body.key.routing;
  const bool internal = routing == MD_INTERNAL_SENT || routing == MD_INTERNAL_POSTED;
  if (code == MD_CODE_REQUEST && node->kind == MD_NODE_REQUEST && internal) {
    // The frame side's internal requests (cancels, resizes, page keys...).
    node->reply = MD_REPLY_REFUSED;
  } else if (code == MD_CODE_REQUEST && node->kind == MD_NODE_REQUEST) {
    switch (node->body.key.requestClass) {
      case MD_CLASS_WRITE: ioWrite(session, node, window); break;
      case MD_CLASS_READ: ioRead(session, node, window); break;
      case MD_CLASS_CONTROL: ioControl(session, node, window); break;
      default: node->reply = MD_REPLY_REFUSED; break;
    }
  }
  if (!(node->keepNode & 0x01)) MdfFreeNode(session, node);
}
