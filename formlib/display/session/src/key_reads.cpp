// Function-key reads ("FK"): a pending read waits on the session's list
// for one of the keys that its caller's list names and the session's own
// form marks as a function key; the key that ends it is written into its
// feedback area with the key's bytes. The frame side's cancel of one read
// ends a waiting function-key or mouse-event read with "RC00".
#include <cstring>

#include "frame_dispatch.h"

namespace {

constexpr DWORD kNoticeSoundOption = 0x40000000;  // feedback option bit 30
constexpr BYTE kInternalPageKey = 3;
constexpr BYTE kInternalCancelOne = 16;
constexpr BYTE kInternalCancelAll = 32;

// A pending function-key read: the caller's feedback, caller word and
// notification window, and the names of the keys it waits for.
struct MdKeyRead {
  // The links stay the first member: the list code hands back MdListLinks pointers that are cast
  // to MdKeyRead, and the same address is what gets freed.
  MdListLinks links;
  MpFeedbackArea* feedback;
  DWORD callerWord;
  HWND notify;
  WORD count;
  // The names run on past the struct's end; the block is allocated with room for as many as the
  // caller's list holds.
  char names[1][4];
};

// The feedback area holds its window as an integer, so it is widened to pointer size before the
// cast. Zero there means the session's own notification window.
HWND notifyOf(const WCT* session, const MpFeedbackArea* feedback) {
  HWND window = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(feedback->notifyWindow));
  return window ? window : session->notifyWindow;
}

// Takes one read off the session's books. The pending flag goes only when the last pending read
// does, and the zero tests keep either counter from wrapping.
void dropKeyRead(WCT* session) {
  if (session->pendingKeyReads && --session->pendingKeyReads == 0) session->stateFlags &= ~MD_WCT_KEY_READS_PENDING;
  if (session->keyReadCount) --session->keyReadCount;
}

// Compares the four-byte attention key alone, which sits behind an entry's function and flag
// bytes. With the 6-byte entries, the second entry starts at byte 7 and its name at byte 9.
bool formHasKey(const MdTerm& keys, const char name[4]) {
  for (BYTE i = 0; i < keys.data[0]; ++i)
    if (std::memcmp(keys.data + 1 + i * MD_KEY_ENTRY + 2, name, 4) == 0) return true;
  return false;
}

// Returns an empty term when the session's form can't be viewed or its key table claims more
// entries than the term holds: a count of 10 needs 61 bytes, so a length of 60 gives an empty
// term. formHasKey relies on this and makes no length check of its own.
MdTerm ownKeys(const WCT* session) {
  MdFormView view;
  if (MdfFormViewOf(static_cast<const BYTE*>(session->ownFormDefinition),
                    static_cast<const MdFormWork*>(session->ownFormWork), &view) != 0)
    return {};
  const MdTerm keys = view.terms[MD_TERM_KEYS];
  if (!keys.length || DWORD(keys.data[0]) * MD_KEY_ENTRY + 1 > keys.length) return {};
  return keys;
}

// The read is taken off the counters before its completion is sent, so whoever handles the
// completion finds the session's state already settled.
void refuseKeyRead(WCT* session, MpFeedbackArea* feedback) {
  MdfSetCode(feedback, 'C', 'D', 400);
  dropKeyRead(session);
  HWND notify = notifyOf(session, feedback);
  MdfCompleteRequest(session, &notify, feedback, MD_COMPLETION_READ);
}

// The page-key branch of control "#OPG": the page window's answer, or -1.
int pageKey(WCT* session, int which) {
  // A window set for the page keys goes before the active one; with neither, the answer is -1,
  // which the caller turns into code "CX".
  PCT* window = session->pageKeyWindow ? session->pageKeyWindow : session->activeIoWindow;
  if (!window) return -1;
  MdRequestNode* node = MdfGetNode(session);
  if (!node) {
    MdwSetFailCode(MdCode('G', '3'));
    return -1;
  }
  node->kind = MD_NODE_REQUEST;
  // The node is still needed after the send: its reply is read and then it is freed here, also
  // when the send failed.
  node->keepNode = 1;
  node->body.key.requestClass = MD_CLASS_NOTICE;
  node->body.key.routing = MD_INTERNAL_SENT;
  node->body.key.op.operation = kInternalPageKey;
  // The window reads the key from the event's kind byte: bit 0 the first
  // page key (the previous page).
  node->body.event.setKindAndClass(static_cast<BYTE>(which), 0);
  node->body.event.detail = static_cast<BYTE>(which);
  const LRESULT sent = MdwSendRequest(&window->window, node);
  const int reply = node->reply;
  MdfFreeNode(session, node);
  if (sent == -1) {
    MdwSetFailCode(MdCode('F', '3'));
    return -1;
  }
  return reply;
}

}  // namespace

void MdfQueueKeyRead(WCT* session, MdRequestNode* node) {
  MpFeedbackArea* f = node->body.request.feedbackArea;
  const MdTerm keys = ownKeys(session);
  const auto* list = static_cast<const BYTE*>(f->keyList);
  // Three things must hold before a read may wait: the session has function keys switched on, its
  // form has a usable key table, and the caller gave a list.
  if (!(session->sessionOptions & MD_OPT_FUNCTION_KEYS) || !keys.length || !list) return refuseKeyRead(session, f);
  // The caller's list: a 16-bit count and 8-byte entries whose first four
  // bytes name a key; the read keeps the names that the form's table has.
  WORD count;
  std::memcpy(&count, list, sizeof count);
  // The struct already contains one name, so this leaves room even when the form knows all the
  // listed names. A list of 3 adds 12 bytes.
  auto* read = static_cast<MdKeyRead*>(MdwHeapAlloc(sizeof(MdKeyRead) + count * 4));
  if (!read) {
    MdfSetCode(f, '2', '1', 404);
    dropKeyRead(session);
    HWND notify = notifyOf(session, f);
    MdfCompleteRequest(session, &notify, f, MD_COMPLETION_READ);
    return;
  }
  std::memcpy(read->links.tag, "FKRD", 4);
  read->feedback = f;
  read->callerWord = f->callerWord;
  // This window comes from the request and not from the feedback area; on completion it goes
  // first, and notifyOf is asked only when it is null.
  read->notify = node->body.request.notifyWindow;
  for (WORD i = 0; i < count; ++i) {
    // The second listed name, for example, starts at byte 10: 2 for the count and 8 for the entry
    // before it.
    const char* name = reinterpret_cast<const char*>(list + 2 + i * 8);
    if (formHasKey(keys, name)) std::memcpy(read->names[read->count++], name, 4);
  }
  // Appending keeps the reads in order of arrival, which decides who gets a key that several of
  // them wait for.
  MdfListAppend(&session->keyReads, &read->links);
  ++session->keyReadCount;
  if (f->optionWord & kNoticeSoundOption) MdwSound(session, 1, 0, 0);
}

// Gives a key to the first read on the list that names it; other reads waiting for the same key
// stay. The entry is one of a key table, with the name behind its function and flag bytes.
void MdfCompleteKeyRead(WCT* session, MdRequestNode* node, const BYTE* entry) {
  const MdEventFields& e = node->body.event;
  const char* name = reinterpret_cast<const char*>(entry + 2);
  MdKeyRead* taker = nullptr;
  for (MdListLinks* l = session->keyReads.first; l && !taker; l = l->next) {
    auto* read = reinterpret_cast<MdKeyRead*>(l);
    for (WORD i = 0; i < read->count && !taker; ++i)
      if (std::memcmp(read->names[i], name, 4) == 0) taker = read;
  }
  if (!taker) {
    // Nobody waits for this key: the active window's key wait is lifted and the sound is the only
    // answer. The list and its counters stay as they were.
    if (session->activeIoWindow) session->activeIoWindow->keyWait = 0;
    MdwSound(session, 0, 0, 0);
    return;
  }
  // From here the read belongs to this function, and both ways out below free it. It leaves the
  // list before the page window is asked, so a later search can't find it.
  MdfListUnlink(&session->keyReads, &taker->links);
  MpFeedbackArea* f = taker->feedback;
  std::memcpy(f->keyName, name, 4);
  const WORD code = static_cast<WORD>(e.x);
  // The two page codes count only while the page keys are switched on; otherwise they complete a
  // read like other keys.
  const bool page = session->pageKeyOn && (code == session->pageKeyCodes[0] || code == session->pageKeyCodes[1]);
  if (page) {
    // The first code is sent as 1 and the second as 2, so bit 0 is set for the first alone. An
    // answer outside 0 to 3, the -1 of a failed send included, ends in the default case.
    switch (pageKey(session, code == session->pageKeyCodes[0] ? 1 : 2)) {
      case 0:
        MdwSound(session, 0, 0, 0);
        dropKeyRead(session);
        MdwHeapFree(taker);
        return;
      case 1:
        MdfSetCode(f, 'E', '1', 401);
        f->pageIndicator = 32;
        break;
      case 2:
        f->pageIndicator = 80;
        break;
      case 3:
        f->pageIndicator = 32;
        break;
      default:
        MdfSetCode(f, 'C', 'X', 402);
        break;
    }
  }
  f->keyBytes[0] = static_cast<BYTE>(e.modifiers & 0xFF);
  f->keyBytes[1] = static_cast<BYTE>(code & 0xFF);
  f->keyValue = static_cast<WORD>(e.y);
  dropKeyRead(session);
  // The window is picked before the free because it may come from the read itself. The feedback
  // area is not part of that block, so f can still be used afterwards.
  HWND notify = taker->notify ? taker->notify : notifyOf(session, f);
  MdwHeapFree(taker);
  MdfCompleteRequest(session, &notify, f, MD_COMPLETION_READ);
}

// Looks for the caller word first among the key reads, then the mouse reads, then the windows'
// pending reads, and stops at the first match. Failures are written into the cancel's own feedback
// area; a cancel that succeeds on a key read or a window sets no code there.
void MdfCancelFrameRead(WCT* session, MdRequestNode* node) {
  MpFeedbackArea* cancel = node->body.request.feedbackArea;
  for (MdListLinks* l = session->keyReads.first; l; l = l->next) {
    auto* read = reinterpret_cast<MdKeyRead*>(l);
    if (read->callerWord != cancel->callerWord) continue;
    // Unlinking inside the loop is possible only because the function returns before it would step
    // to the next entry.
    MdfListUnlink(&session->keyReads, l);
    std::memcpy(read->feedback->keyName, "RC00", 4);
    dropKeyRead(session);
    MdwHeapFree(read);
    return;
  }
  if (MdfCancelMouseRead(session, cancel->callerWord)) return;
  for (MdListLinks* l = session->ioWindows.first; l; l = l->next) {
    PCT* w = reinterpret_cast<PCT*>(l);
    if (!(w->stateFlags & MD_PCT_READ_PENDING) || !w->feedbackArea || w->feedbackArea->callerWord != cancel->callerWord)
      continue;
    // A window in a modal step is not asked at all; the cancel is answered with "GJ" and its
    // caller may try again.
    if (w->busy & 0x01) return MdfSetCode(cancel, 'G', 'J', 300);
    MdRequestNode* internal = MdfGetNode(session);
    if (!internal) return MdfSetCode(cancel, 'G', '3', 305);
    internal->kind = MD_NODE_REQUEST;
    internal->keepNode = 1;
    internal->body.key.requestClass = MD_CLASS_READ;
    internal->body.key.routing = MD_INTERNAL_SENT;
    internal->body.key.op.operation = kInternalCancelOne;
    const LRESULT sent = MdwSendRequest(&w->window, internal);
    // The reply is copied out before the node goes back to the session.
    const BYTE reply = internal->reply;
    MdfFreeNode(session, internal);
    if (sent == -1) return MdfSetCode(cancel, 'F', '3', 304);
    if (reply == MD_REPLY_REFUSED) return MdfSetCode(cancel, 'E', '2', 301);
    if (reply == 1) return MdfSetCode(cancel, 'G', 'K', 302);
    if (reply == 2) return MdfSetCode(cancel, 'G', 'L', 303);
    return;
  }
  // Reached when no key read, mouse read or window carries the caller word.
  MdfSetCode(cancel, 'E', '2', 306);
}

// With no read pending, the request is only remembered in the session's flags. Otherwise the
// windows with a pending read are told one by one, and the first failure ends the walk, leaving
// later windows untold. Failures go to the fail code, as the node is not looked at.
void MdfCancelAll(WCT* session, MdRequestNode*) {
  if (!(session->stateFlags & MD_WCT_READS_PENDING)) {
    session->stateFlags |= MD_WCT_CANCEL_REQUESTED;
    return;
  }
  bool taken = false;
  for (MdListLinks* l = session->ioWindows.first; l; l = l->next) {
    PCT* w = reinterpret_cast<PCT*>(l);
    if (!(w->stateFlags & MD_PCT_READ_PENDING)) continue;
    if (w->busy & 0x01) {
      // A window in a modal step takes its cancel when the step ends.
      w->busy |= 0x10;
      // A postponed cancel counts as taken: with one modal window and no other pending read, the
      // session flag below stays clear.
      taken = true;
      continue;
    }
    MdRequestNode* internal = MdfGetNode(session);
    if (!internal) return MdwSetFailCode(MdCode('G', '3'));
    internal->kind = MD_NODE_REQUEST;
    internal->keepNode = 1;
    internal->body.key.requestClass = MD_CLASS_READ;
    internal->body.key.routing = MD_INTERNAL_SENT;
    internal->body.key.op.operation = kInternalCancelAll;
    const LRESULT sent = MdwSendRequest(&w->window, internal);
    const BYTE reply = internal->reply;
    MdfFreeNode(session, internal);
    if (sent == -1) return MdwSetFailCode(MdCode('F', '3'));
    if (reply == MD_REPLY_REFUSED) return MdwSetFailCode(MdCode('E', '2'));
    taken = true;
  }
  // The session had reads pending but no window took the cancel, so it is remembered just as if
  // none had been pending.
  if (!taken) session->stateFlags |= MD_WCT_CANCEL_REQUESTED;
}

// Empties the list even when a free fails, and reports that with -1 at the end. The session's
// counters and the callers' feedback areas are left alone, and no completion is sent.
LONG MdfFreeKeyReads(WCT* session) {
  LONG result = 0;
  while (MdListLinks* l = MdfListPopFront(&session->keyReads))
    if (MdwHeapFree(l) != 0) result = -1;
  return result;
}
