// The request road of the display API: the session list, requests turned
// into nodes of the session's pool and sent to its windows, cancels,
// completions posted to the notification window, and the return-code
// setter.
#include <cstring>
#include <mutex>

#include "display_api.h"
#include "display_trace.h"

namespace {

// The list's own lock: DoldGetInfEx walks the list without the API lock.
std::mutex& listLock() {
  // Built on first use, so a session can be linked or unlinked from any point of start-up without
  // depending on the order in which static objects are constructed.
  static std::mutex lock;
  return lock;
}

constexpr DWORD kReadPendingState = MD_WCT_READS_PENDING;

// The work record of a completion: kind at 20, caller word at 24, the
// feedback area's address at 28, the request data after it.
constexpr size_t kRecordDataAt = 28 + sizeof(void*);
// With 8-byte pointers the data starts at 36 and 44 bytes remain; with 4-byte pointers it starts
// at 32 and 48 remain. The larger remainder must still fit the completion's data.
static_assert(sizeof(BYTE[80]) - kRecordDataAt <= sizeof(DoldCompletion::data));

// Compared with key.op.operation to choose the pending mark of a read; every other operation
// counts as an ordinary read.
constexpr BYTE kKindFunctionKeys = 5;
constexpr BYTE kKindMouse = 6;

// A window given in the feedback area wins over the session's. The result can still be null, which
// the read and write calls refuse only for asynchronous routes.
HWND notifyWindowFor(const WCT* session, const MpFeedbackArea* feedback) {
  HWND window = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(feedback->notifyWindow));
  return window ? window : session->notifyWindow;
}

// Stores the two area pointers, not copies, so both areas must stay valid until the node has been
// dealt with. keepNode is not touched here; callers that need it set it afterwards.
void fillNode(MdRequestNode* node, const MdRequestKey& key, MpFeedbackArea* feedback, void* record, HWND notify) {
  node->kind = MD_NODE_REQUEST;
  node->body.key = key;
  node->body.request.feedbackArea = feedback;
  node->body.request.recordArea = record;
  node->body.request.notifyWindow = notify;
}

// Key reads and ordinary reads are counted because several can be outstanding, while a mouse read
// is a flag alone. A null partition marks only the session.
void markReadPending(WCT* session, const MdRequestKey& key, PCT* partition) {
  if (key.op.operation == kKindFunctionKeys) {
    session->stateFlags |= MD_WCT_KEY_READS_PENDING;
    ++session->pendingKeyReads;
  } else if (key.op.operation == kKindMouse) {
    session->stateFlags |= MD_WCT_MOUSE_READ_PENDING;
  } else {
    if (partition) partition->stateFlags |= MD_PCT_READ_PENDING;
    session->stateFlags |= kReadPendingState;
    ++session->pendingReads;
  }
}

// Undoes markReadPending and must get the same key and partition. A session flag falls only with
// the last read: with two key reads pending, the first call leaves 1 and the flag, the second
// leaves 0 and clears it. The test before the decrement stops a count of 0 from wrapping.
void unmarkReadPending(WCT* session, const MdRequestKey& key, PCT* partition) {
  if (key.op.operation == kKindFunctionKeys) {
    if (session->pendingKeyReads && --session->pendingKeyReads == 0) session->stateFlags &= ~MD_WCT_KEY_READS_PENDING;
  } else if (key.op.operation == kKindMouse) {
    session->stateFlags &= ~MD_WCT_MOUSE_READ_PENDING;
  } else {
    if (session->pendingReads && --session->pendingReads == 0) session->stateFlags &= ~kReadPendingState;
    if (partition) partition->stateFlags &= ~MD_PCT_READ_PENDING;
  }
}

// Callers store '00' before they send, so any other code found afterwards was set while the
// request was being handled.
bool isDone(const MpFeedbackArea* feedback) { return feedback->returnCode[0] == '0' && feedback->returnCode[1] == '0'; }

}  // namespace

MdfApiState& MdfApi() {
  static MdfApiState state;
  return state;
}

void MdfLinkSession(WCT* session) {
  std::lock_guard<std::mutex> guard(listLock());
  MdfListPushFront(&MdwState().sessions, &session->links);
}

void MdfUnlinkSession(WCT* session) {
  std::lock_guard<std::mutex> guard(listLock());
  MdfListUnlink(&MdwState().sessions, &session->links);
}

// Both fields are cleared under the list lock because MdfFirstBarcodeFrame reads them together
// under it.
void MdfClearDevices(WCT* session) {
  std::lock_guard<std::mutex> guard(listLock());
  session->deviceFlags = 0;
  session->devicesRequested = 0;
}

HWND MdfFirstBarcodeFrame() {
  std::lock_guard<std::mutex> guard(listLock());
  for (MdListLinks* l = MdwState().sessions.first; l; l = l->next) {
    // The cast holds only while links is the first member of WCT, so that a link's address is also
    // its session's.
    const auto* session = reinterpret_cast<const WCT*>(l);
    const bool barcode =
        (session->devicesRequested & MD_DEVICE_BARCODE_OPEN) && (session->deviceFlags & MD_DEVICE_BARCODE_OPEN);
    // Sessions are pushed at the front, so with several matches the most recently linked one wins.
    if ((session->stateFlags & MD_WCT_ACTIVE) && barcode) return session->frameWindow;
  }
  return nullptr;
}

// Compares addresses and reads nothing through the handle, so a pointer to a session already
// unlinked can be tested. It takes no list lock; the caller must keep the list from changing.
LONG MdfFindSession(const WCT* handle) {
  for (MdListLinks* l = MdwState().sessions.first; l; l = l->next) {
    if (reinterpret_cast<const WCT*>(l) == handle) return 0;
  }
  return -1;
}

// Number 0 stands for partition 1. A number without a window gives null, which callers must
// expect.
PCT* MdfFindPartition(WCT* session, WORD number) {
  if (number == 0) number = 1;
  for (MdListLinks* l = session->ioWindows.first; l; l = l->next) {
    auto* partition = reinterpret_cast<PCT*>(l);
    if (partition->number == number) return partition;
  }
  return nullptr;
}

// The high byte is the first character: 0x3033 is stored as '0', '3'. Both bytes are written
// before the report and the trace, which read them from the same place.
void MdfSetReturnCode(char* returnCode, WORD code, int site) {
  returnCode[0] = static_cast<char>(code >> 8);
  returnCode[1] = static_cast<char>(code & 0xFF);
  MdwReportReturnCode(returnCode, site);
  MdfTraceReturnCode(returnCode, site);
}

// Returns 1 once the node is sent, and -1 with the reason in the feedback area. After a successful
// send the node is no longer freed here.
LONG MdfReadRequest(WCT* session, MpFeedbackArea* feedback, void* record) {
  MdfApi().apiKind = MD_API_READ;
  MdfSetCode(feedback, '0', '0', 2214);
  // The handle is checked before any member of the session is read.
  if (MdfFindSession(session) != 0) return MdfSetCode(feedback, '0', '3', 2215), -1;
  MdRequestKey key{};
  switch (MdfLookupReadMode(feedback, session, &key)) {
    case 0:
      break;
    case -1:
      return MdfSetCode(feedback, '2', '2', 2216), -1;
    case -2:
      return MdfSetCode(feedback, 'C', 'F', 2217), -1;
    case -3:
      return MdfSetCode(feedback, '2', '5', 2218), -1;
    default:
      return MdfSetCode(feedback, 'C', 'C', 2219), -1;
  }
  HWND notify = notifyWindowFor(session, feedback);
  // Refused before a node is taken, so this exit has nothing to give back.
  if ((key.routing & MD_ROUTE_ASYNC) && !notify) return MdfSetCode(feedback, 'G', 'A', 2220), -1;
  MdRequestNode* node = MdfGetNode(session);
  if (!node) return MdfSetCode(feedback, 'G', '3', 2221), -1;
  fillNode(node, key, feedback, record, notify);
  PCT* partition = MdfFindPartition(session, feedback->partitionNumber);
  // Marked before the send, so a window that handles the node during the call already finds the
  // read pending.
  markReadPending(session, key, partition);
  if (MdwSendRequest(&session->frameWindow, node) == -1) {
    // The refused read leaves nothing pending.
    unmarkReadPending(session, key, partition);
    MdfFreeNode(session, node);
    return MdfSetCode(feedback, 'C', 'X', 2222), -1;
  }
  return 1;
}

// A synchronous write returns 0 or -1 according to the code left in the feedback area; any other
// returns 1 when sent, with the result still to come.
LONG MdfWriteRequest(WCT* session, MpFeedbackArea* feedback, void* record) {
  MdfApi().apiKind = MD_API_WRITE;
  MdfSetCode(feedback, '0', '0', 2223);
  if (MdfFindSession(session) != 0) return MdfSetCode(feedback, '0', '3', 2224), -1;
  MdRequestKey key{};
  const bool control = feedback->recordKind[0] == 'C' && feedback->recordKind[1] == 'T';
  switch (MdfLookupWriteMode(feedback, session, &key)) {
    case 0:
      break;
    case -1:
      // Only control records get these two codes; the same verb in another record kind falls
      // through to '22'.
      if (control && std::memcmp(feedback->verb, "#EVD", 4) == 0) return MdfSetCode(feedback, '4', '2', 2225), -1;
      if (control && std::memcmp(feedback->verb, "#DVD", 4) == 0) return MdfSetCode(feedback, 'D', '7', 2226), -1;
      return MdfSetCode(feedback, '2', '2', 2227), -1;
    case -2:
      return MdfSetCode(feedback, 'C', 'F', 2228), -1;
    case -3:
      return MdfSetCode(feedback, '2', '5', 2229), -1;
    case -4:
      return MdfSetCode(feedback, '2', '6', 2230), -1;
    default:
      return MdfSetCode(feedback, 'C', 'C', 2231), -1;
  }
  HWND notify = notifyWindowFor(session, feedback);
  if ((key.routing & MD_ROUTE_ASYNC) && !notify) return MdfSetCode(feedback, 'G', 'A', 2232), -1;
  MdRequestNode* node = MdfGetNode(session);
  if (!node) return MdfSetCode(feedback, 'G', '3', 2234), -1;
  fillNode(node, key, feedback, record, notify);
  const bool synchronous = key.routing & MD_ROUTE_SYNC;
  // Set to 1 exactly when this function itself frees the node after a successful send.
  node->keepNode = synchronous ? 1 : 0;
  PCT* partition = MdfFindPartition(session, feedback->partitionNumber);
  const bool toFrame = key.routing & MD_ROUTE_FRAME;
  // Without a matching partition the frame receives the request, even if the route did not ask for
  // it.
  HWND target = toFrame || !partition ? session->frameWindow : partition->window;
  if (synchronous) {
    const LRESULT sent = MdwSendRequest(&target, node);
    MdfFreeNode(session, node);
    if (sent == -1) MdfSetCode(feedback, 'C', 'X', 2235);
    return isDone(feedback) ? 0 : -1;
  }
  // A request of the write class marks its partition whichever window receives it; other classes
  // mark it only when they bypass the frame.
  const bool marks = partition && (key.requestClass == MD_CLASS_WRITE || !toFrame);
  if (marks) partition->stateFlags |= MD_PCT_WRITE_PENDING;
  if (MdwSendRequest(&target, node) == -1) {
    if (marks) partition->stateFlags &= ~MD_PCT_WRITE_PENDING;
    MdfFreeNode(session, node);
    return MdfSetCode(feedback, 'C', 'X', 2236), -1;
  }
  return 1;
}

// First looks for a read of this session with the same caller word that is still busy, and marks
// it cancelled without sending anything. If there is none, the cancel itself goes to the frame as
// a synchronous request.
LONG MdfCancelRequest(WCT* session, MpFeedbackArea* feedback, void* record) {
  MdfApi().apiKind = MD_API_CANCEL;
  MdfSetCode(feedback, '0', '0', 2243);
  if (MdfFindSession(session) != 0) return MdfSetCode(feedback, '0', '3', 2244), -1;
  MdPool& pool = session->nodePool;
  // Bounds the walk by the nodes in use: 8 nodes with 5 free allow at most 3 steps.
  int busy = pool.count - pool.freeCount;
  for (MdListLinks* l = pool.busyList.first; l && busy > 0; l = l->next, --busy) {
    auto* node = reinterpret_cast<MdRequestNode*>(l);
    if (node->kind != MD_NODE_REQUEST || node->body.key.requestClass != MD_CLASS_READ) continue;
    MpFeedbackArea* read = node->body.request.feedbackArea;
    // Skipping reads already cancelled lets a second cancel with the same caller word reach the
    // next matching read.
    if (!read || read->callerWord != feedback->callerWord || (node->cancelled & 0x01)) continue;
    MdfSetCode(feedback, '0', '0', 2245);
    MdfSetCode(read, '0', '0', 2246);
    // The node is only flagged; it stays in the busy list and is not freed here.
    node->cancelled |= 0x01;
    // The partition comes from the read's feedback area, not the cancel's, since the read's window
    // carries the mark.
    unmarkReadPending(session, node->body.key, MdfFindPartition(session, read->partitionNumber));
    return 0;
  }
  MdRequestNode* node = MdfGetNode(session);
  if (!node) return MdfSetCode(feedback, 'G', '3', 2247), -1;
  const MdRequestKey cancelKey{MD_CLASS_READ, MD_ROUTE_SYNC | MD_ROUTE_FRAME, {{0x10, 0}}, 0};
  fillNode(node, cancelKey, feedback, record, session->notifyWindow);
  node->keepNode = 1;
  if (MdwSendRequest(&session->frameWindow, node) == -1) MdfSetCode(feedback, 'C', 'X', 2248);
  MdfFreeNode(session, node);
  return isDone(feedback) ? 0 : -1;
}

// Returns -2 without a free node and -1 when the post fails. Both reasons go to the fail code, as
// no feedback area is written here.
LONG MdfPostCompletion(WCT* session, HWND* window, const BYTE record[80]) {
  MdRequestNode* node = MdfGetNode(session);
  if (!node) {
    MdwSetFailCode(MdCode('G', '3'));
    return -2;
  }
  node->kind = MD_NODE_COMPLETION;
  // Clearing first leaves zeros in whatever part of data the record does not fill.
  std::memset(&node->completion, 0, sizeof node->completion);
  node->completion.session = session;
  std::memcpy(&node->completion.kind, record + 20, sizeof node->completion.kind);
  std::memcpy(&node->completion.callerWord, record + 24, sizeof node->completion.callerWord);
  std::memcpy(&node->completion.feedbackArea, record + 28, sizeof node->completion.feedbackArea);
  std::memcpy(node->completion.data, record + kRecordDataAt, sizeof(BYTE[80]) - kRecordDataAt);
  if (MdwPostRequest(MD_POST_COMPLETION, window, node) != 0) {
    MdwSetFailCode(MdCode('F', '3'));
    MdfFreeNode(session, node);
    return -1;
  }
  return 0;
}

// The feedback area may be null; the record then carries caller word 0 and a null address.
LONG MdfCompleteRequest(WCT* session, HWND* window, MpFeedbackArea* feedback, WORD kind) {
  BYTE record[80] = {};
  std::memcpy(record + 20, &kind, sizeof kind);
  if (feedback) std::memcpy(record + 24, &feedback->callerWord, sizeof feedback->callerWord);
  // Copies the pointer itself, bytewise because offset 28 is not aligned for an 8-byte pointer.
  std::memcpy(record + 28, &feedback, sizeof feedback);
  const LONG posted = MdfPostCompletion(session, window, record);
  // Cleared even when the post failed, so the session does not keep pointing at the caller's
  // areas.
  session->currentFeedback = nullptr;
  session->currentRecord = nullptr;
  return posted;
}
