// Request messages and the router: sending and posting request nodes, the
// completion message, notices, and the one router through which every window
// procedure hands an event or request to the frame or I/O-window dispatcher.
#include <cstring>

#include "exception_guard.h"
#include "session_calls.h"
#include "window_layer.h"

#define MD_SCROLL_THUMB_TRACK 5  // the saved wParam of a thumb-track scroll

LRESULT MdwSendRequest(HWND* window, MdRequestNode* node) {
  MdfTraceMessage(MD_TRACE_SEND, *window, node);
  // A window of another thread (a cancel from a second thread of the
  // application) runs its procedure there, which takes the API lock: this
  // thread lets the lock go while it waits, else both wait for ever.
  const DWORD owner = GetWindowThreadProcessId(*window, nullptr);
  if (owner == 0 || owner == GetCurrentThreadId())
    return SendMessageA(*window, MD_MSG_REQUEST, 0, reinterpret_cast<LPARAM>(node));
  const int depth = MdwReleaseLock();
  const LRESULT result = SendMessageA(*window, MD_MSG_REQUEST, 0, reinterpret_cast<LPARAM>(node));
  MdwRetakeLock(depth);
  return result;
}

LONG MdwPostRequest(int kind, HWND* window, MdRequestNode* node) {
  MdfTraceMessage(MD_TRACE_POST, *window, node);
  const UINT message = kind == MD_POST_REQUEST || kind == MD_POST_QUEUED ? MD_MSG_REQUEST : MD_MSG_COMPLETION;
  return PostMessageA(*window, message, 0, reinterpret_cast<LPARAM>(node)) ? 0 : -1;
}

LRESULT MdwForwardSavedMessage(WCT* session, PCT* block, int toBlock) {
  if (session->savedWParam == MD_SCROLL_THUMB_TRACK && block) block->resendMark = 1;
  HWND target = toBlock ? block->window : session->frameWindow;
  return SendMessageA(target, session->savedMessage, session->savedWParam, session->savedLParam);
}

LONG MdwPostNotify(HWND window, void* data) {
  return PostMessageA(window, MD_MSG_NOTIFY, 0, reinterpret_cast<LPARAM>(data)) ? 0 : -1;
}

namespace {

// A window event or cancel travels in a node of the session's pool: the
// node keeps its own links, the record's body is copied over the rest.
MdRequestNode* nodeForRecord(WCT* session, MdRequestNode* record) {
  MdRequestNode* node = MdfGetNode(session);
  if (!node) return nullptr;
  record->links = node->links;
  std::memcpy(node, record, sizeof *node);
  return node;
}

}  // namespace

LONG MdwRouteRequest(WORD code, MdRequestNode* request, WCT* session, PCT* block) {
  if (code == 0) return -1;
  MdwEngine& engine = MdwState();
  // The dispatchers are the session half's; without them nothing is served.
  if (block ? !engine.ioDispatch : !engine.frameDispatch) return -1;
  MdRequestNode* node = request;
  if (code != MD_CODE_REQUEST) {
    node = nodeForRecord(session, request);
    if (!node) return -1;
    if (code == MD_CODE_CANCEL) code = MD_CODE_REQUEST;
  }
  if (!block) {
    engine.frameDispatch(code, node, session);
    return 0;
  }
  MdwGuardedCall guard(code, session, block, node);
  engine.ioDispatch(code, node, session, block);
  return 0;
}
