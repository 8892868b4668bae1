// Completion judging: an application hands every message of its window to
// DoldJudgeEx, which recognises the engine's completions, copies their
// completion block, returns the node to its session's pool and adds the
// optional judge library's verdict.
//
// A 0x500 is WM_USER+256, which others post too (the C interface posts it
// to application windows with an lParam of its own, and any process may
// post to a window): lParam is taken as a node only when it is the address
// of a completion node in the pool of an open session of this engine, found
// among the pools' nodes before anything is read through it.
#include "session_calls.h"
#include "window_layer.h"

namespace {

bool onFreeList(const MdPool& pool, const MdListLinks* node) {
  for (const MdListLinks* n = pool.freeList.first; n; n = n->next) {
    if (n == node) return true;
  }
  return false;
}

// The session whose pool holds the completion node at address, or null.
WCT* ownerOfCompletion(LPARAM address, MdRequestNode*& node) {
  const auto wanted = static_cast<ULONG_PTR>(address);
  for (MdListLinks* link = MdwState().sessions.first; link; link = link->next) {
    WCT* session = reinterpret_cast<WCT*>(link);
    const MdPool& pool = session->nodePool;
    const auto first = reinterpret_cast<ULONG_PTR>(pool.block);
    const ULONG_PTR size = ULONG_PTR(pool.count) * sizeof(MdRequestNode);
    if (!pool.block || wanted < first || wanted >= first + size) continue;
    if ((wanted - first) % sizeof(MdRequestNode) != 0) return nullptr;
    auto* candidate = reinterpret_cast<MdRequestNode*>(wanted);
    if (candidate->kind != MD_NODE_COMPLETION || onFreeList(pool, &candidate->links)) return nullptr;
    node = candidate;
    return session;
  }
  return nullptr;
}

LONG judgeVerdict(const WCT* session, const DoldCompletion& completion) {
  MdJudgeEntry judge = MdwState().judgeEntry;
  if (!judge) return 0;
  if (completion.kind != MD_COMPLETION_READ) return (session->stateFlags & MD_WCT_READS_PENDING) ? 1 : 0;
  const LONG answer = judge(reinterpret_cast<ULONG_PTR>(session), reinterpret_cast<ULONG_PTR>(completion.feedbackArea),
                            reinterpret_cast<ULONG_PTR>(session->recordedFeedback), 0);
  return answer == 0 ? 1 : 0;
}

}  // namespace

ZUN_EXPORT LONG DoldJudgeEx(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DoldCompletion* completion) {
  if (message != MD_MSG_COMPLETION) return 1;
  if (wParam == MD_ALT_ENGINE_COMPLETION) {
    MdwEnterLock();
    const LONG verdict = MdwAltJudge(window, message, wParam, lParam, completion);
    MdwLeaveLock();
    return verdict;
  }
  if (!IsWindow(window)) return 1;
  MdwEnterLock();
  MdRequestNode* node = nullptr;
  WCT* session = ownerOfCompletion(lParam, node);
  if (!session) {
    MdwLeaveLock();
    return 1;
  }
  *completion = node->completion;
  MdfTraceJudge(window, completion);
  MdfFreeNode(session, node);
  const LONG verdict = judgeVerdict(session, *completion);
  MdwLeaveLock();
  return verdict;
}
