// The current field's attributes and input mode, the keys that the frame
// window claims from an I/O window, and the hand-over of the session's
// active I/O window.
#include "event_queue.h"
#include "form_cache.h"
#include "frame_dispatch.h"
#include "input_modes.h"
#include "io_internal_requests.h"
#include "read_completion.h"

namespace {

constexpr DWORD kShown = 0x0002;  // the window shows its form (PCT::stateFlags)
constexpr BYTE kFrameKey = 0x08, kFieldsBack = 0x80;
constexpr BYTE kAttachPendingMenu = 9;

// The entry of the session's own form key table for a key function, or
// null: the table the frame's function-key reads answer from.
const BYTE* sessionKeyEntry(const WCT* session, BYTE function) {
  MdFormView view;
  if (MdfFormViewOf(static_cast<const BYTE*>(session->ownFormDefinition),
                    static_cast<const MdFormWork*>(session->ownFormWork), &view) != 0)
    return nullptr;
  const MdTerm& keys = view.terms[MD_TERM_KEYS];
  if (!keys.length || DWORD(keys.data[0]) * MD_KEY_ENTRY + 1 > keys.length) return nullptr;
  for (BYTE i = 0; i < keys.data[0]; ++i) {
    const BYTE* e = keys.data + 1 + i * MD_KEY_ENTRY;
    if (e[0] == function) return e;
  }
  return nullptr;
}

// Open and reading: the window shows its form and an input request runs
// in it.
bool openAndReading(const PCT* window) {
  return (window->stateFlags & kShown) && (window->readFlags & MD_READ_ACTIVE);
}

}  // namespace

LONG MdfLoadFieldAttributes(PCT*) { return 0; }
LONG MdfSetFieldInputMode(PCT*) { return 0; }

int MdfFrameKey(PCT* io, WORD function) {
  WCT* session = io->session;
  if (!session || !(session->sessionOptions & MD_OPT_FUNCTION_KEYS)) return 0;
  const BYTE* entry = sessionKeyEntry(session, static_cast<BYTE>(function));
  if (!entry || (entry[1] & kFieldsBack) || !(entry[1] & kFrameKey)) return 0;
  if (session->pageKeyOn && (function == session->pageKeyCodes[0] || function == session->pageKeyCodes[1])) {
    PCT* target = session->pageKeyWindow ? session->pageKeyWindow : session->activeIoWindow ? session->activeIoWindow
                                                                                              : io;
    // The page key ends the window's read: the read's end turns the page.
    if (target == io && (io->readFlags & MD_READ_ACTIVE)) {
      io->readFlags |= MD_READ_PAGE_KEY;
      if (function == session->pageKeyCodes[1]) io->readFlags |= MD_READ_PAGE_SECOND;
    }
  }
  return 1;
}

LONG MdfActivateIoWindow(PCT* io) {
  WCT* session = io->session;
  if (!session) return -1;
  PCT* active = session->activeIoWindow;
  if (active == io) return 0;
  if (active) {
    if (openAndReading(active)) {
      active->stateFlags &= ~MD_PCT_ACTIVATION_PENDING;
    } else if (active->menuRecord || ((io->stateFlags & kShown) && io->menuRecord)) {
      // The form menu of the window that gives up, or the one of this
      // window that comes with it, leaves the session window's menu bar.
      if (MdwDetachMenu(session, 0) != 0) return -1;
    }
  }
  session->activeIoWindow = io;
  if (!openAndReading(io)) return 0;
  io->stateFlags |= MD_PCT_ACTIVATION_PENDING;
  MdRequestNode* node = MdfGetNode(session);
  if (!node) {
    MdwSound(session, 0, 0, 0);
    return -1;
  }
  node->kind = MD_NODE_REQUEST;
  node->body.key.requestClass = MD_CLASS_NOTICE;
  node->body.key.routing = MD_INTERNAL_POSTED;
  node->body.key.op.operation = kAttachPendingMenu;
  if (MdwPostRequest(MD_POST_REQUEST, &io->window, node) != 0) {
    MdfFreeNode(session, node);
    MdwSound(session, 0, 0, 0);
    return -1;
  }
  return 0;
}
