// The input event loop of a read and the field step it shares with the
// internal requests: the step request that the read posts to its window
// sets the input up, ends a read whose session asked for its end, and
// takes the session's queued events one at a time to their handlers;
// when a handler ends the input the fields are stored and the read is
// completed.
#include <cstring>

#include "caret_place.h"
#include "display_api.h"
#include "event_queue.h"
#include "frame_dispatch.h"
#include "field_checks.h"
#include "io_internal_requests.h"
#include "read_completion.h"
#include "read_request.h"
#include "field_colours.h"
#include "key_dispatch.h"
#include "non_key_events.h"

namespace {

// Request flag: the current field changed during the request.
constexpr DWORD kFieldChanged = 0x00000002;
// Session input state: input running.
constexpr DWORD kInputRunning = 0x00000008;
// The step's flag byte.
constexpr BYTE kHoldQueue = 0x01;
constexpr BYTE kSoundFirst = 0x02;
// Event codes besides those of the queue's header.
constexpr WORD kMenuEvent = 16;
constexpr WORD kButtonEvent = 32;
constexpr WORD kThumbEvent = 50;
constexpr WORD kThumbEvent2 = 52;
constexpr WORD kTouchEvent = 224;

WORD codeOf(const BYTE* event) {
  WORD w;
  std::memcpy(&w, event + MD_EV_CODE, sizeof w);
  return w;
}

// A key event's string belongs to the one who takes it.
void giveStringBack(BYTE* event) {
  if (codeOf(event) != MD_EVENT_KEY || event[MD_EV_INPUT_KIND] != MD_KEY_STRING) return;
  void* text = nullptr;
  std::memcpy(&text, event + MD_EV_STRING, sizeof text);
  if (text) MdwHeapFree(text);
}

LONG dispatch(PCT* io, BYTE* event) {
  switch (codeOf(event)) {
    case MD_EVENT_KEY: return MdfKeyDispatch(io, event);
    case kMenuEvent: return MdfMenuEvent(io, event);
    case kButtonEvent: return MdfButtonEvent(io, event);
    case MD_EVENT_SCROLL_LINE:
    case MD_EVENT_SCROLL_PAGE:
    case kThumbEvent:
    case kThumbEvent2: return MdfScrollEvent(io, event);
    case MD_EVENT_MOUSE: return MdfMouseEvent(io, event);
    case MD_EVENT_DEVICE: return MdfDeviceEvent(io, event);
    case kTouchEvent: return MdfTouchEvent(io, event);
    default: return 0;
  }
}

void endWith(PCT* io, BYTE kind, const char key[4]) {
  io->readFlags |= MD_READ_STOP | MD_READ_COMPLETE;
  io->completionKind = kind;
  std::memcpy(io->attentionKey, key, 4);
}

// Failure path: the window back to idle and the completion with the code.
LONG fail(PCT* io, int site) {
  MpFeedbackArea* f = io->feedbackArea;
  if (f) MdfSetCode(f, 'C', 'X', site);
  MdfEndRead(io);
  WCT* session = io->session;
  HWND notify = f && f->notifyWindow ? reinterpret_cast<HWND>(static_cast<ULONG_PTR>(f->notifyWindow))
                                     : session->notifyWindow;
  io->currentRequest = nullptr;
  return MdfCompleteRequest(session, &notify, f, MD_COMPLETION_READ);
}

// End processing: the field left and the read completed.
LONG endInput(PCT* io) {
  io->readFlags &= ~MD_READ_EVENTS;
  if (MdfLeaveField(io) != 0) return fail(io, 1425);
  if (!(io->readFlags & MD_READ_COMPLETE)) {
    io->readFlags &= ~MD_READ_STOP;
    return 0;
  }
  io->readFlags &= ~(MD_READ_STOP | MD_READ_COMPLETE);
  if (MdfCompleteRead(io, 0) == -1) MdfShowErrorFields(io);
  return 0;
}

}  // namespace

int MdfLeaveField(PCT* io) {
  if (io->caretOn) MdfHideFieldCaret(io, io->caretKind, 3);
  io->requestFlags &= ~(kFieldChanged | MD_REQFLAG_REPLACE);
  return 0;
}

LONG MdfInputStep(PCT* io, MdRequestNode* node) {
  if (!(io->readFlags & MD_READ_ACTIVE)) return 0;
  WCT* session = io->session;
  const BYTE step = node->body.request.step;
  const BYTE flags = node->body.request.stepFlags;
  if (step != MD_STEP_WAKE) {
    std::memset(io->attentionKey, ' ', sizeof io->attentionKey);
    io->attentionKeyBytes[0] = io->attentionKeyBytes[1] = 0;
    io->keyNumber = 0;
    io->lastKeyFunction = 0;
    if (flags & kHoldQueue) MdfFlushEvents(&session->pibPools[0], io->targetPending ? 2 : 0);
    if (flags & kSoundFirst) MdwSound(session, 0, 0, 0);
    if (!io->currentElement && (io->requestOptions & MD_READ_NO_FIELD_INPUT)) {
      const char none[4] = {0, 0, 0, 0};
      endWith(io, MD_END_NO_DATA, none);
    }
  }
  // A cancel of every read that came while none was pending ends this one.
  if (session->stateFlags & MD_WCT_CANCEL_REQUESTED) {
    session->stateFlags &= ~MD_WCT_CANCEL_REQUESTED;
    endWith(io, MD_END_CANCEL, "RC00");
    if (io->feedbackArea) MdfSetCode(io->feedbackArea, '5', 'A', 1411);
  }
  if (io->readFlags & MD_READ_COMPLETE) return endInput(io);
  if (step == MD_STEP_FIRST) {
    if (io->window) MdwStartBlinkTimer(io);
    io->readFlags |= MD_READ_ACCEPTED;
    session->inputState |= kInputRunning;
  }
  io->readFlags |= MD_READ_EVENTS;
  // The events of a window that is not the active one wait for it.
  if (session->activeIoWindow && session->activeIoWindow != io) return 0;
  MdEventNode taken{};
  while (MdfNextEvent(&session->pibPools[0], &taken) == 0) {
    const LONG r = dispatch(io, taken.event);
    giveStringBack(taken.event);
    if (r < 0) return fail(io, 1423);
    if (io->readFlags & MD_READ_STOP) return endInput(io);
  }
  return 0;
}

LONG MdfPostInputStep(PCT* io, BYTE step, BYTE flags) {
  MdRequestNode* node = MdfGetNode(io->session);
  if (!node) return -2;
  node->kind = MD_NODE_REQUEST;
  node->body.key.requestClass = MD_CLASS_NOTICE;
  node->body.key.routing = MD_INTERNAL_POSTED;
  node->body.key.op.operation = MD_OP_INPUT_STEP;
  node->body.request.step = step;
  node->body.request.stepFlags = flags;
  if (MdwPostRequest(MD_POST_REQUEST, &io->window, node) != 0) {
    MdfFreeNode(io->session, node);
    return -1;
  }
  return 0;
}
