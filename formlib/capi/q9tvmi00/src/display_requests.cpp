// Record requests of display sessions: data writes and reads built from the
// target, the through variants with the caller's area, the asynchronous
// entries and the cancels. A display request completes later: the engine
// posts its completion to the hidden window named in bytes 92-95, and the
// synchronous entries wait for it with the session's wait.
#include <cstring>

#include "interface.h"
#include "q9tvmd01/q9tvmd01.h"

using namespace mi;

namespace {

constexpr DWORD kAttributeAll = 0x40000000;

// The read mode of a kind, with its attribute word; null leaves the mode
// bytes zero.
const char* readMode(int kind, DWORD& attribute) {
  attribute = 0;
  switch (kind) {
    case 0x100:
      return "RW";
    case 0x200:
      attribute = kAttributeAll;
      return "AR";
    case 0x400:
      return "SN";
    case 0x800:
      attribute = kAttributeAll;
      return "AS";
    default:
      break;
  }
  switch (kind & 0xF) {
    case 0:
      return "  ";
    case 1:
      return "CL";
    case 2:
      switch (kind & 0xF0) {
        case 0x30:
          attribute = 0x60000000;
          return "AI";
        case 0x10:
          attribute = kAttributeAll;
          return "AL";
        case 0x20:
          attribute = 0x20000000;
          return "NI";
        default:
          return "NE";
      }
    default:
      return nullptr;
  }
}

// Group or all fields, the target's positioning, window, hidden window,
// request key and format size. keptModes are the positioning modes that
// replace "@ALLF" when no group is given.
void fillPlacement(MpFeedbackArea* a, const Target* t, const char* group, const char* keptModes) {
  std::memcpy(a->formName, t->formName, sizeof a->formName);
  if (group && *group) {
    fillGroupName(a, group);
    a->scope = 0;
  } else {
    fillGroup(a, nullptr);
    const char mode = t->positioningMode;
    if (mode && std::strchr(keptModes, mode)) {
      a->scope = mode;
      std::memset(a->recordName, ' ', sizeof a->recordName);
      if (mode == ' ') a->fieldNumber = t->fieldNumber;
    } else {
      a->scope = 'A';
    }
  }
  a->partitionNumber = t->windowNumber;
  a->recordLength = handleNumber(t->session->hiddenWindow);
  a->callerWord = t->requestKey;
  a->formatSize = t->formatSize;
}

void fillRecordRequest(MpFeedbackArea* a, const Target* t, bool read, int kind, const char* group) {
  if (kind == MI_PASS_THROUGH_KIND) {
    a->recordLength = handleNumber(t->session->hiddenWindow);
    return;
  }
  if (read) {
    DWORD attribute = 0;
    if (const char* mode = readMode(kind, attribute)) fillMode(a, mode);
    a->optionWord = attribute;
    fillPlacement(a, t, group, "N X");
  } else {
    fillMode(a, kind ? "CL" : "  ");
    fillPlacement(a, t, group, "A XV");
  }
}

LONG send(bool read, const Target* t, MpFeedbackArea* a, void* record) {
  WCT* engine = static_cast<WCT*>(t->session->engineHandle);
  return read ? DoldRead(engine, a, record) : DoldWrite(engine, a, record);
}

// A refused request's status: a read's full status, a write's code.
void copyRefusal(bool read, Target* t, const MpFeedbackArea* a) {
  if (read)
    copyFullStatus(t, a);
  else
    copyCode(t->returnCode, a->returnCode);
}

// A request that ended when it was sent: refused (sent < 0), or a write
// the engine completed at once. Caller holds the lock.
void endAtOnce(bool read, Request* q, LONG sent) {
  if (sent < 0)
    copyRefusal(read, q->target, q->area);
  else
    copyCode(q->target->returnCode, q->area->returnCode);
  endRequest(q);
}

// The asynchronous entries: checked, built, sent; the request is freed when
// its completion is reported (by a wait, or by the window procedure for
// asynchronous sessions).
int asynchronousRecord(bool read, bool post, void* handle, int kind, const char* group, void* record) {
  Target* target;
  Request* q;
  {
    Locked lock;
    const Checked c = check(handle, post ? Kind::kAsynchronousDisplay : Kind::kSynchronousDisplay, true);
    if (c.refusal) return c.refusal;
    target = c.r.target;
    if (!(q = startRequest(target, record))) return 1;
    q->flags |= MI_REQUEST_FREE_ON_COMPLETION;
    fillRecordRequest(q->area, target, read, kind, group);
  }
  const LONG sent = send(read, target, q->area, record);
  if (sent > 0) return 0;
  Locked lock;
  endAtOnce(read, q, sent);
  return sent < 0 ? 1 : 0;
}

// The asynchronous through variants; missing is the result for a missing
// area or record.
int asynchronousThrough(bool read, void* handle, MpFeedbackArea* area, void* record, WORD* pendingOut, int missing) {
  Target* target;
  Request* q;
  {
    Locked lock;
    const Checked c = check(handle, Kind::kSynchronousDisplay, false);
    if (c.refusal) return c.refusal;
    if (!area || !record) return missing;
    target = c.r.target;
    if (!target && !(target = addTarget(c.r.session, 0, 1))) {
      setCode(c.r.session->returnCode, '2', '1');
      return 1;
    }
    if (!(q = startRequest(target, record, area))) {
      if (target->temporary) passToSession(target, read);
      return 1;
    }
    q->flags |= MI_REQUEST_FREE_ON_COMPLETION;
    target->requestKey = area->callerWord;
    area->recordLength = handleNumber(c.r.session->hiddenWindow);
  }
  const LONG sent = send(read, target, area, record);
  if (sent >= 0 && pendingOut) *pendingOut = 0;
  if (sent > 0) return 0;
  Locked lock;
  endAtOnce(read, q, sent);
  if (target->temporary) passToSession(target, read);
  return 0;
}

}  // namespace

namespace mi {

// After a wait: the request whose completion was reported is freed; one
// still with the engine (a wait ended by a failure or a quit message) is
// freed when its completion is reported, so that the engine never writes
// into a freed area.
void settle(Request* q) {
  if (q->flags & MI_REQUEST_COMPLETED)
    endRequest(q);
  else
    q->flags |= MI_REQUEST_FREE_ON_COMPLETION;
}

int displayRecordRequest(bool read, void* handle, Target* target, int kind, const char* group, void* record) {
  Request* q;
  {
    Locked lock;
    if (!(q = startRequest(target, record))) return 1;
    fillRecordRequest(q->area, target, read, kind, group);
  }
  const LONG sent = send(read, target, q->area, record);
  if (sent <= 0) {
    Locked lock;
    endAtOnce(read, q, sent);
    return sent < 0 ? 1 : 0;
  }
  const int result = waitFor(handle, nullptr, false, true);
  Locked lock;
  settle(q);
  return result;
}

int displayThroughRequest(bool read, void* handle, MpFeedbackArea* area, void* record) {
  Target* target;
  Request* q;
  {
    Locked lock;
    const Resolved r = resolve(handle);
    target = r.target;
    if (!target && !(target = addTarget(r.session, 0, 1))) {
      setCode(r.session->returnCode, '2', '1');
      return 1;
    }
    if (!(q = startRequest(target, record, area))) {
      if (target->temporary) passToSession(target, read);
      return 1;
    }
    target->requestKey = area->callerWord;
    area->recordLength = handleNumber(r.session->hiddenWindow);
  }
  const LONG sent = send(read, target, area, record);
  if (sent < 0 || (sent == 0 && !read)) {
    Locked lock;
    endAtOnce(read, q, sent);
    if (target->temporary) passToSession(target, read);
    return sent < 0 ? 1 : 0;
  }
  const int result = waitFor(handle, nullptr, false, true);
  Locked lock;
  const bool completed = q->flags & MI_REQUEST_COMPLETED;
  settle(q);
  // A temporary target whose request is still out stays until ps_close.
  if (target->temporary && completed) passToSession(target, read);
  return result;
}

}  // namespace mi

ZUN_EXPORT int WINAPI ps_aread(void* handle, int kind, const char* group, void* record, LONG_PTR) {
  return asynchronousRecord(true, false, handle, kind, group, record);
}

ZUN_EXPORT int WINAPI ps_awrite(void* handle, int kind, const char* group, const void* record, LONG_PTR) {
  return asynchronousRecord(false, false, handle, kind, group, const_cast<void*>(record));
}

ZUN_EXPORT int WINAPI ps_post_aread(void* handle, int kind, const char* group, void* record, LONG_PTR) {
  return asynchronousRecord(true, true, handle, kind, group, record);
}

ZUN_EXPORT int WINAPI ps_post_awrite(void* handle, int kind, const char* group, const void* record, LONG_PTR) {
  return asynchronousRecord(false, true, handle, kind, group, const_cast<void*>(record));
}

ZUN_EXPORT int WINAPI ps_aread_through(void* handle, MpFeedbackArea* requestArea, void* record, WORD* pendingOut) {
  return asynchronousThrough(true, handle, requestArea, record, pendingOut, -1);
}

ZUN_EXPORT int WINAPI ps_awrite_through(void* handle, MpFeedbackArea* requestArea, const void* record,
                                        WORD* pendingOut) {
  return asynchronousThrough(false, handle, requestArea, const_cast<void*>(record), pendingOut, 1);
}

ZUN_EXPORT int WINAPI ps_cancel_aread(void* handle) {
  WCT* engine;
  DWORD key;
  Target* target;
  {
    Locked lock;
    const Checked c = check(handle, Kind::kDisplay, true);
    if (c.refusal) return c.refusal;
    target = c.r.target;
    engine = static_cast<WCT*>(c.r.session->engineHandle);
    key = target->requestKey;
  }
  auto* area = allocate<MpFeedbackArea>();
  auto* record = allocate<BYTE>(16);
  int result = 1;
  if (area && record) {
    area->callerWord = key;
    result = DoldCancel(engine, area, record) == 0 ? 0 : 1;
  }
  {
    Locked lock;
    if (area && record)
      copyCode(target->returnCode, area->returnCode);
    else
      setCode(target->returnCode, '2', '1');
  }
  release(area);
  release(record);
  return result;
}

ZUN_EXPORT int WINAPI ps_cancel_read(HWND window, DWORD word) {
  // The cancel library reads only the first word; the last two carry nothing.
  const DWORD block[4] = {handleNumber(window), word, 0, 0};
  return DoldACancel(block) == 0 ? 0 : 1;
}
