// The session window's dispatcher: window events (keys, menu commands,
// scrolling, sizing, activation, closing, devices) and the API requests,
// which reads and writes of one I/O window reach with their form bound.
#include "frame_dispatch.h"

#include <algorithm>
#include <cstring>

#include "event_queue.h"
#include "frame_controls.h"
#include "io_internal_requests.h"
#include "window_calls.h"
#include "window_events.h"
#include "window_info.h"

namespace {

// The read operations 5, 6, 16 and 32 are answered by the session window itself in apiRequest; 4
// and 8 go on to an I/O window and matter here only because MdfFrameDataRequest refuses them for
// the second form family.
constexpr BYTE kReadFunctionKeys = 5;
constexpr BYTE kReadMouseEvents = 6;
constexpr BYTE kReadCancelOne = 16;
constexpr BYTE kReadCancelAll = 32;
constexpr BYTE kNoticeMouseDone = 7;
constexpr BYTE kReadRandom = 4;   // "RW", "AR"
constexpr BYTE kReadSearch = 8;   // "SN", "AS"
// An activation event of this kind activates the session; MdfFrameDispatch takes any other kind as
// a deactivation.
constexpr BYTE kEventActivate = 1;
constexpr int kSizeMaximised = 1, kSizeMinimised = 2;
constexpr BYTE kInternalResize = 4;
constexpr BYTE kInternalEndRead = 6;
// Bits of the second byte of a key table entry. A key completes a read only with the first set and
// the second clear, so a refusal outweighs an acceptance.
constexpr BYTE kKeyAccepted = 0x08, kKeyRefused = 0x80;

// The window named in the request's feedback area wins; without a feedback area, or with a zero
// handle in it, the session's own notification window is used.
HWND notifyOf(const WCT* session, const MpFeedbackArea* feedback) {
  HWND window = feedback ? reinterpret_cast<HWND>(static_cast<ULONG_PTR>(feedback->notifyWindow)) : nullptr;
  return window ? window : session->notifyWindow;
}

// A notice of the session window to its notification window: kind, the
// caller word, and data words at data offsets.
LONG postNotice(WCT* session, WORD kind, DWORD word, WORD first = 0, WORD second = 0) {
  // Zeroed first, so the fields that a notice does not set go out as 0.
  BYTE record[80] = {};
  std::memcpy(record + 20, &kind, sizeof kind);
  std::memcpy(record + 24, &word, sizeof word);
  // The data part moves with the pointer size: it starts at 32 in a 32-bit build and at 36 in a
  // 64-bit one, which puts the two words at 40 and 42 or at 44 and 46.
  constexpr size_t data = 28 + sizeof(void*);
  std::memcpy(record + data + 8, &first, sizeof first);
  std::memcpy(record + data + 10, &second, sizeof second);
  HWND window = session->notifyWindow;
  return MdfPostCompletion(session, &window, record);
}

bool optionOn(const WCT* session, DWORD bit) { return session->sessionOptions & bit; }

// An internal request of the frame side to an I/O window: class 3, the
// sender keeps the node; sent (18) or posted (34). The reply of a sent
// request, or -1 when it could not go ("F3"; "G3" without a node).
int internalRequest(WCT* session, PCT* window, BYTE routing, BYTE operation, WORD width = 0, WORD height = 0) {
  MdRequestNode* node = MdfGetNode(session);
  if (!node) {
    MdwSetFailCode(MdCode('G', '3'));
    return -1;
  }
  node->kind = MD_NODE_REQUEST;
  // Set before the node leaves, because the reply is read from the node after the send has
  // returned.
  node->keepNode = 1;
  node->body.key.requestClass = MD_CLASS_NOTICE;
  node->body.key.routing = routing;
  node->body.key.op.operation = operation;
  // Width and height travel in the event's length and modifiers, the same fields that carry the
  // client size in a size event.
  node->body.event.length = width;
  node->body.event.modifiers = height;
  if (routing == MD_INTERNAL_POSTED) {
    // The I/O window gives a posted node back itself.
    node->keepNode = 0;
    // A post that fails leaves the node with this function, so it is freed here. A return of 0
    // means only that the request was posted, not that the window has carried it out.
    if (MdwPostRequest(MD_POST_REQUEST, &window->window, node) != 0) {
      MdfFreeNode(session, node);
      MdwSetFailCode(MdCode('F', '3'));
      return -1;
    }
    return 0;
  }
  const LRESULT sent = MdwSendRequest(&window->window, node);
  // The reply is copied out before the node is freed, and the node is freed before the result of
  // the send is tested, so both outcomes give it back.
  const int reply = node->reply;
  MdfFreeNode(session, node);
  if (sent == -1) {
    MdwSetFailCode(MdCode('F', '3'));
    return -1;
  }
  return reply;
}

template <typename F>
void eachWindow(WCT* session, F f) {
  // The cast needs the list links to be the first member of PCT. The next link is read after f
  // returns, so f must not unlink or free the window it is given.
  for (MdListLinks* l = session->ioWindows.first; l; l = l->next) f(reinterpret_cast<PCT*>(l));
}

// The function-key table of the session's own form: the entry of a key
// code, or null.
const BYTE* ownKeyEntry(const WCT* session, WORD code) {
  MdFormView view;
  if (MdfFormViewOf(static_cast<const BYTE*>(session->ownFormDefinition),
                    static_cast<const MdFormWork*>(session->ownFormWork), &view) != 0)
    return nullptr;
  const MdTerm& keys = view.terms[MD_TERM_KEYS];
  // The term starts with a count byte, followed by that many entries of MD_KEY_ENTRY bytes. A
  // count that would run past the term's length makes the whole table count as absent, so the loop
  // below stays inside the term.
  if (!keys.length || DWORD(keys.data[0]) * MD_KEY_ENTRY + 1 > keys.length) return nullptr;
  for (BYTE i = 0; i < keys.data[0]; ++i) {
    const BYTE* e = keys.data + 1 + i * MD_KEY_ENTRY;
    // Only one byte is compared with the 16-bit code, so a code above 255 matches nothing. With
    // duplicate entries the first one wins.
    if (e[0] == code) return e;
  }
  return nullptr;
}

// The error path of a read or write: the return code, the pending marks
// taken back, and the completion of the request's kind.
void refuse(WCT* session, MdRequestNode* node, PCT* window, char first, char second, int site) {
  // The site number distinguishes the places that refuse with the same two-character code. The
  // window is null when the partition was not found, and then no pending marks are taken back.
  MpFeedbackArea* feedback = node->body.request.feedbackArea;
  MdfSetCode(feedback, first, second, site);
  const bool read = node->body.key.requestClass == MD_CLASS_READ;
  if (window) {
    if (read) {
      window->stateFlags &= ~MD_PCT_READ_PENDING;
      // The session's mark stands for all of its pending reads, so it falls only when the count
      // reaches 0; the first test keeps a count of 0 from wrapping round.
      if (session->pendingReads && --session->pendingReads == 0) session->stateFlags &= ~MD_WCT_READS_PENDING;
    } else {
      window->stateFlags &= ~MD_PCT_WRITE_PENDING;
    }
  }
  HWND notify = notifyOf(session, feedback);
  MdfCompleteRequest(session, &notify, feedback, read ? MD_COMPLETION_READ : MD_COMPLETION_WRITE);
}

void apiRequest(WCT* session, MdRequestNode* node) {
  const MdRequestKey& key = node->body.key;
  MdRequestFields& r = node->body.request;
  switch (key.requestClass) {
    case MD_CLASS_READ:
      session->currentFeedback = r.feedbackArea;
      // The key, mouse and cancel operations run without a current record; the default case sets
      // it to the request's record area before the data read goes on.
      session->currentRecord = nullptr;
      switch (key.op.operation) {
        case kReadFunctionKeys:
          MdfQueueKeyRead(session, node);
          return;
        case kReadMouseEvents:
          MdfMouseRead(session, node);
          return;
        case kReadCancelOne:
          MdfCancelFrameRead(session, node);
          return;
        case kReadCancelAll:
          MdfCancelAll(session, node);
          return;
        default:
          session->currentRecord = r.recordArea;
          MdfFrameDataRequest(session, node);
          return;
      }
    case MD_CLASS_WRITE:
      session->currentFeedback = r.feedbackArea;
      session->currentRecord = r.recordArea;
      MdfFrameDataRequest(session, node);
      return;
    case MD_CLASS_CONTROL:
      session->currentFeedback = r.feedbackArea;
      session->currentRecord = nullptr;
      MdfFrameControl(session, node);
      return;
    default:
      // Class 3: operation 7 serves a pending "ME" read; other internal
      // notices do nothing.
      if (key.requestClass == MD_CLASS_NOTICE && key.op.operation == kNoticeMouseDone) MdfMouseEventDone(session, node);
      return;
  }
}

}  // namespace

// Columns and rows count from 1, and the last cell is start + size - 1. A rectangle at column 70
// with width 20 ends at 89; in a client of 80 columns it is cut at 80, which leaves a width of 11.
void MdfClipRect(const MdCellRect* rect, int columns, int lines, WORD* width, WORD* height) {
  const int right = std::min<int>(rect->column + rect->width - 1, columns);
  const int bottom = std::min<int>(rect->row + rect->height - 1, lines);
  // A rectangle that starts beyond the client, or has no width or height, gives 0 for both sizes:
  // row 30 in 24 lines has its bottom cut to 24, which is less than 30.
  if (right < rect->column || bottom < rect->row) {
    *width = *height = 0;
    return;
  }
  *width = static_cast<WORD>(right - rect->column + 1);
  *height = static_cast<WORD>(bottom - rect->row + 1);
}

void MdfFrameKeyEvent(WCT* session, MdRequestNode* node) {
  const WORD code = static_cast<WORD>(node->body.event.x);
  // Without the function-key option the table is not consulted, so every key ends in the sound
  // below.
  const BYTE* entry = optionOn(session, MD_OPT_FUNCTION_KEYS) ? ownKeyEntry(session, code) : nullptr;
  if (entry && (entry[1] & kKeyAccepted) && !(entry[1] & kKeyRefused)) return MdfCompleteKeyRead(session, node, entry);
  MdwSound(session, 0, 0, 0);
}

// Forwards the message saved in the session, not the node, so the saved fields must still hold the
// message being dispatched. Without an active I/O window the command is dropped.
void MdfFrameMenu(WCT* session, MdRequestNode*) {
  if (PCT* current = session->activeIoWindow)
    SendMessageA(current->window, session->savedMessage, session->savedWParam, session->savedLParam);
}

void MdfFrameScroll(WCT* session, MdRequestNode*) {
  // While the scroll target is on, it alone decides: if its window is null the message is dropped
  // and does not fall back to the active window.
  PCT* target = session->scrollTargetOn ? session->scrollTargetWindow : session->activeIoWindow;
  if (target) SendMessageA(target->window, session->savedMessage, session->savedWParam, session->savedLParam);
}

void MdfFrameResize(WCT* session, MdRequestNode* node) {
  const MdEventFields& e = node->body.event;
  // A cell size or line pitch of 0 is replaced by 1, since both are used as divisors below.
  const int cw = session->cellWidth ? session->cellWidth : 1;
  const int pitch = session->cellHeight + session->lineSpacing ? session->cellHeight + session->lineSpacing : 1;
  // The old size comes from the session, which is why clientSize is overwritten only at the end,
  // after the windows have been compared against both sizes.
  const int oldColumns = session->clientSize.cx / cw, oldLines = session->clientSize.cy / pitch;
  const int newColumns = e.length / cw, newLines = e.modifiers / pitch;
  eachWindow(session, [&](PCT* w) {
    const MdCellRect r{static_cast<WORD>(w->cellLeft), static_cast<WORD>(w->cellTop),
                       static_cast<WORD>(w->cellWidthCount), static_cast<WORD>(w->cellHeightCount)};
    const auto inside = [&](int columns, int lines) {
      return r.column + r.width - 1 <= columns && r.row + r.height - 1 <= lines;
    };
    const auto reaches = [&](int columns, int lines) { return r.column <= columns && r.row <= lines; };
    // True when the window's top left cell lies within the old or the new client, so that at least
    // part of it was or will be visible.
    const bool touched = reaches(oldColumns, oldLines) || reaches(newColumns, newLines);
    // Only windows whose visible part can change are told. With columns 70 to 89 and enough lines,
    // shrinking from 100 to 80 columns sends a width of 11, and shrinking on to 60 sends 0;
    // growing from 100 to 120 sends nothing, as the window fits both times.
    if (!touched || (inside(oldColumns, oldLines) && inside(newColumns, newLines))) return;
    WORD width = 0, height = 0;
    MdfClipRect(&r, newColumns, newLines, &width, &height);
    if (internalRequest(session, w, MD_INTERNAL_SENT, kInternalResize, width, height) == 1)
      MdwSetFailCode(MdCode('C', 'X'));
  });
  // Both marks are cleared first, so a return to normal size leaves neither set.
  session->stateFlags &= ~(MD_WCT_MAXIMISED | MD_WCT_MINIMISED);
  if (e.x == kSizeMaximised) session->stateFlags |= MD_WCT_MAXIMISED;
  if (e.x == kSizeMinimised) session->stateFlags |= MD_WCT_MINIMISED;
  session->clientSize.cx = e.length;
  session->clientSize.cy = e.modifiers;
}

// Reports the new client size in whole cells, not pixels: 805 pixels with cells 10 wide give 80
// columns. It works from the event alone and does not depend on the size stored in the session.
void MdfFrameSizeNotice(WCT* session, MdRequestNode* node) {
  const MdEventFields& e = node->body.event;
  const int cw = session->cellWidth ? session->cellWidth : 1;
  const int pitch = session->cellHeight + session->lineSpacing ? session->cellHeight + session->lineSpacing : 1;
  postNotice(session, MD_COMPLETION_SIZE, 0, static_cast<WORD>(e.length / cw), static_cast<WORD>(e.modifiers / pitch));
}

// The resize requests are sent and waited for, so the I/O windows have been asked to adapt before
// the notice is posted.
void MdfFrameSize(WCT* session, MdRequestNode* node) {
  MdfFrameResize(session, node);
  if (optionOn(session, MD_OPT_SIZE_POST)) MdfFrameSizeNotice(session, node);
}

// Does not destroy the window. A switch of 'N' ignores the close, the post option leaves the
// answer to the notification window, and otherwise the close ends the reads that are pending.
void MdfFrameClose(WCT* session, MdRequestNode*) {
  if (session->windowInfo && MdfSwitchLetter(session->windowInfo, MD_SW_SYSMENU) == 'N') return;
  if (optionOn(session, MD_OPT_CLOSE_POST)) {
    postNotice(session, MD_COMPLETION_CLOSE_BY_MENU, 0);
    return;
  }
  if (!(session->stateFlags & MD_WCT_READS_PENDING)) return;
  eachWindow(session, [&](PCT* w) {
    // Posted, so the close does not wait for the windows; each I/O window that gets the request
    // gives its node back itself.
    if (w->stateFlags & MD_PCT_READ_PENDING) internalRequest(session, w, MD_INTERNAL_POSTED, kInternalEndRead);
  });
}

namespace {

// An empty list yields null, which the callers test for.
PCT* firstIoWindow(WCT* session) { return reinterpret_cast<PCT*>(session->ioWindows.first); }

// The readers the session asked for, opened while it is active: a reader
// that does not open loses its request; an open reader is polled on the
// frame's timer (the barcode reader unless BCRNOTIME turns polling off),
// and when that timer cannot start the readers are closed again.
void openDevices(WCT* session) {
  // A reader already open is left alone. When opening fails the request mark is dropped, so later
  // activations do not try again until something sets it anew.
  if ((session->devicesRequested & MD_DEVICE_CARD_OPEN) && !(session->deviceFlags & MD_DEVICE_CARD_OPEN) &&
      MdwOpenCardReader(session, session->cardPortCode, session->cardSpeed) != 0)
    session->devicesRequested &= ~MD_DEVICE_CARD_OPEN;
  if ((session->devicesRequested & MD_DEVICE_BARCODE_OPEN) && !(session->deviceFlags & MD_DEVICE_BARCODE_OPEN) &&
      MdwOpenBarcodeReader(session, session->barcodePortCode, session->barcodeSpeed) != 0)
    session->devicesRequested &= ~MD_DEVICE_BARCODE_OPEN;
  // Read after both attempts, because the device flags show what is really open.
  const bool barcodePolled = (session->deviceFlags & MD_DEVICE_BARCODE_OPEN) &&
                             MdfSwitchLetter(session->windowInfo, MD_SW_BCRNOTIME) != 'Y';
  if ((session->deviceFlags & MD_DEVICE_CARD_OPEN) || barcodePolled) {
    // One timer serves both readers. If it cannot start, both are closed, even a barcode reader
    // that needs no polling; the request marks stay, so the next activation tries again.
    if (MdwSetTimer(&session->frameWindow, session->deviceTimerInterval, MD_DEVICE_TIMER) != 0) {
      if (session->deviceFlags & MD_DEVICE_CARD_OPEN) MdwCloseCardReader(session);
      if (session->deviceFlags & MD_DEVICE_BARCODE_OPEN) MdwCloseBarcodeReader(session);
      session->deviceFlags &= ~(MD_DEVICE_CARD_OPEN | MD_DEVICE_BARCODE_OPEN);
    }
  }
  // The touch panel follows the active session.
  if ((session->devicesRequested & MD_DEVICE_PANEL_STARTED) && !(session->deviceFlags & MD_DEVICE_PANEL_STARTED) &&
      MdwStartTouchPanel(session) != 0)
    session->devicesRequested &= ~MD_DEVICE_PANEL_STARTED;
}

}  // namespace

void MdfFrameActivate(WCT* session, MdRequestNode*) {
  // A repeated activation stops here, so the notice is not posted twice and the devices are not
  // opened again.
  if (session->stateFlags & MD_WCT_ACTIVE) return;
  session->stateFlags |= MD_WCT_ACTIVE;
  if (optionOn(session, MD_OPT_ACTIVE_POST)) {
    const LONG posted = postNotice(session, MD_COMPLETION_ACTIVATED, session->userWord);
    if (posted == -1) MdwSetFailCode(MdCode('C', 'X'));
  }
  // The input method as the session left it at its deactivation.
  if (PCT* first = firstIoWindow(session)) {
    // MdfFrameDeactivate sets or clears this mark from the state of the same first window;
    // activation only applies it.
    if (session->stateFlags & MD_WCT_IME_HELD)
      MdwSuspendIme(first);
    else
      MdwResumeIme(first);
  }
  openDevices(session);
}

void MdfFrameDeactivate(WCT* session, MdRequestNode*) {
  // Without this, the next MdfFrameActivate would return at once and the devices would stay
  // closed.
  session->stateFlags &= ~MD_WCT_ACTIVE;
  if (optionOn(session, MD_OPT_INACTIVE_POST)) postNotice(session, MD_COMPLETION_DEACTIVATED, session->userWord);
  if (PCT* first = firstIoWindow(session)) {
    if (MdwIsImeSuspended(first))
      session->stateFlags |= MD_WCT_IME_HELD;
    else
      session->stateFlags &= ~MD_WCT_IME_HELD;
  }
  // Only the open marks are cleared for the readers. The request marks stay, and openDevices uses
  // them to open the same readers at the next activation.
  if (session->deviceFlags & MD_DEVICE_CARD_OPEN) {
    MdwCloseCardReader(session);
    session->deviceFlags &= ~MD_DEVICE_CARD_OPEN;
  }
  if (session->deviceFlags & MD_DEVICE_BARCODE_OPEN) {
    if (session->barcodeClose) session->barcodeClose(session->frameWindow, session->barcodePort);
    session->deviceFlags &= ~MD_DEVICE_BARCODE_OPEN;
  }
  // Decided by the request marks, because the open marks have just been cleared above and can no
  // longer tell whether a timer may be running.
  if (session->devicesRequested & (MD_DEVICE_CARD_OPEN | MD_DEVICE_BARCODE_OPEN))
    MdwKillTimer(session->frameWindow, MD_DEVICE_TIMER);
  if (session->deviceFlags & MD_DEVICE_PANEL_STARTED) MdwEndTouchPanel(session);
}

void MdfFrameDevice(WCT* session, MdRequestNode* node) {
  MdEventFields& e = node->body.event;
  PCT* io = session->activeIoWindow;
  // Device input is taken only while "BSTR" has it started and no modal
  // step holds the current window; it waits in the session's queue for the
  // read that takes it, and a read waiting for device input is woken.
  const bool accepted = session->deviceInputStarted && !(io && (io->busy & 0x01));
  if (accepted && node->body.key.eventCode == MD_CODE_DEVICE) {
    BYTE event[MD_EVENT_SIZE];
    MdfEventRecordOf(MD_CODE_DEVICE, node, event);
    if (MdfQueueEvent(&session->pibPools[0], event) == 0) {
      // The queued record now holds the pointer to the text, so the node's copy is cleared to keep
      // the block from having two owners.
      e.x = 0;  // the queue's taker owns the data now
      // The waiting mark is cleared only when the wake-up was posted; if that fails it stays set,
      // and the next device input tries again.
      if (session->deviceInputWaiting && io && (io->stateFlags & MD_PCT_READ_PENDING) &&
          MdfPostInputStep(io, MD_STEP_WAKE, 0) == 0)
        session->deviceInputWaiting = 0;
      return;
    }
    MdwSetFailCode(MdCode('G', '3'));
  }
  // Input that was not accepted, or that the queue could not take, still belongs to this function:
  // the text is freed and the sound tells the user. Code 224 also arrives here, but no text is
  // freed for it.
  if (void* text = e.data(); text && node->body.key.eventCode == MD_CODE_DEVICE) MdwHeapFree(text);
  e.x = 0;
  MdwSound(session, 0, 0, 0);
}

// Sorts a point into nine areas around a rectangle from 0,0 to width, height. The inside gives 0,
// and a point on the right or bottom limit is already outside. With 100 by 50, the point 120,-5
// has column 2 and row 0, which gives 2.
int MdfMouseArea(int width, int height, int x, int y) {
  const int column = x < 0 ? 0 : x >= width ? 2 : 1;
  const int row = y < 0 ? 0 : y >= height ? 2 : 1;
  static const int kClass[3][3] = {{1, 3, 2}, {7, 0, 8}, {4, 6, 5}};
  return kClass[row][column];
}

// Returns a mode letter or blank, 0 for a named group, or 1 to 3 for an error; MdfFrameDataRequest
// uses an error as the index of its code table. The tests run from the record kind through the
// scope to the item or group, and the first that decides wins.
int MdfSelectOutputMode(const MpFeedbackArea* f, const MdRequestKey& key, int family) {
  const bool read = key.requestClass == MD_CLASS_READ;
  const char m0 = f->recordKind[0], m1 = f->recordKind[1];
  // A blank scope and a zero one both mean that no scope was given.
  const char option = f->scope == ' ' ? 0 : f->scope;
  const WORD item = f->fieldNumber;
  // Numbers 1 to 8999 name a single item; 9000, 9998 and 9999 are special values, handled only for
  // the first form family.
  const bool itemRange = item >= 1 && item <= 8999;
  if ((m0 == 'R' || m0 == 'A') && m1 == 'C') return 'R';
  if ((m0 == 'S' && m1 == 'N') || (m0 == 'A' && m1 == 'S')) {
    if (option == 'R') return 'R';
    return itemRange ? ' ' : 2;
  }
  // Scope 'R' is valid only for reads and 'V' only for writes, in both families. They are settled
  // here, so the switch below needs no case for them.
  if (option == 'R') return read ? 'R' : 1;
  if (option == 'V') return read ? 1 : 'V';
  if (family == 1) {
    switch (option) {
      case 0:
        // The same item number can suit one direction only: a read of item 0 gives 'N', while a
        // write of it gives error 2.
        if (item == 0) return read ? 'N' : 2;
        if (itemRange) return ' ';
        if (item == 9000) return 'X';
        if (item == 9998) return read ? 2 : 'V';
        if (item == 9999) return read ? 2 : 'A';
        return 2;
      case 'A': return read ? 1 : 'A';
      case 'L': return item ? 'L' : 2;
      case 'N': return read ? 'N' : 1;
      case 'X': return 'X';
      default: return 1;
    }
  }
  // The second family knows no scope but 'A', apart from the 'R' and 'V' settled above; without a
  // scope the group name decides.
  if (option) return option == 'A' ? 'A' : 1;
  const char* group = f->recordName;
  if (group[0] == 0 || group[0] == ' ') return 3;
  // Six characters are compared, the blank included, so a group name such as "@ALLFX" is not taken
  // for this one and returns 0.
  if (std::memcmp(group, "@ALLF ", 6) == 0) return 'A';
  if (std::memcmp(group, "@ALLVD", 6) == 0) return 'V';
  return 0;
}

void MdfFrameDataRequest(WCT* session, MdRequestNode* node) {
  MdRequestFields& r = node->body.request;
  MpFeedbackArea* f = r.feedbackArea;
  const MdRequestKey& key = node->body.key;
  const bool read = key.requestClass == MD_CLASS_READ;
  PCT* window = MdfFindPartition(session, f->partitionNumber);
  if (!window) return refuse(session, node, nullptr, 'C', 'X', 100);
  char name[9] = {};
  // The form name fills up to 8 characters with no terminator of its own; the ninth byte of the
  // zeroed buffer supplies it.
  std::memcpy(name, f->formName, 8);
  const char* path = f->formNamePointer;
  MEDT* form = nullptr;
  // A path given by the caller takes precedence over the name. The result is negative on failure;
  // 1 marks a form that this request must release again on each error path below.
  const LONG bound = MdfLoadForm(session, window, path ? nullptr : name, &form, path);
  static const int kSites[] = {106, 107, 108, 109, 110, 111};
  if (bound < 0) {
    const char* code = MdfLoadFormCode(bound);
    // Maps -1 to site 106 and so on down to -6, which gives 111; a result below -6 would read past
    // the table.
    return refuse(session, node, window, code[0], code[1], kSites[-bound - 1]);
  }
  // A size of 0 skips the check; any other must hold the form's whole record.
  const DWORD areaSize = f->formatSize;
  if (areaSize && areaSize < MdfFormRecordLength(form)) {
    if (bound == 1) MdfReleaseForm(session, form);
    return refuse(session, node, window, '0', '8', bound == 1 ? 102 : 101);
  }
  if (bound == 1) {
    // The menu to show with the form.
    int menuCode = 0;
    // Done only when the result was 1. A non-zero menuCode selects row menuCode - 1 of the table,
    // so it must stay within 1 to 3.
    MdfBindFormMenu(session, f, form, &menuCode);
    static const int kMenuFailures[][3] = {{'2', '2', 103}, {'F', '5', 104}, {'C', 'X', 105}};
    if (menuCode) {
      MdfReleaseForm(session, form);
      const int* e = kMenuFailures[menuCode - 1];
      return refuse(session, node, window, char(e[0]), char(e[1]), e[2]);
    }
  }
  const int family = (form->flags & MD_MEDT_FIRST_KIND) ? 1 : 2;
  auto release = [&] {
    if (bound == 1) MdfReleaseForm(session, form);
  };
  if (read && family == 2 && (key.op.operation == kReadRandom || key.op.operation == kReadSearch)) {
    release();
    return refuse(session, node, window, '2', '5', key.op.operation == kReadRandom ? 112 : 119);
  }
  // The I/O window gets a node of its own, because MdfFrameDispatch still disposes of the incoming
  // one when this function returns.
  MdRequestNode* out = MdfGetNode(session);
  if (!out) {
    release();
    return refuse(session, node, window, 'G', '3', 113);
  }
  int mode = MdfSelectOutputMode(f, key, family);
  WORD itemIndex = f->fieldNumber;
  const int errors[][3] = {{'A', '8', 114}, {'2', '7', 115}, {'2', '4', 116}};
  // The valid modes are 0 or character codes well above 3, so this range holds only the errors:
  // mode 2, for example, refuses with '2','7' at site 115.
  if (mode >= 1 && mode <= 3) {
    MdfFreeNode(session, out);
    release();
    const int* e = errors[mode - 1];
    return refuse(session, node, window, char(e[0]), char(e[1]), e[2]);
  }
  if (mode == 'L') {
    // Line numbers: only forms of kind 8 carry them; the node goes out with
    // the item's place in the line-number list.
    const int site = form->definition[MD_H_OPTIONS] == 8 ? 117 : 118;
    MdfFreeNode(session, out);
    release();
    return refuse(session, node, window, site == 117 ? '2' : 'A', site == 117 ? '7' : '8', site);
  }
  out->kind = MD_NODE_REQUEST;
  // The request is copied whole first; the form, the flags, the mode and the item are then written
  // over the copy, so the caller's node stays as it was.
  out->body.key = key;
  out->body.request = r;
  out->body.request.boundObject = form;
  out->body.request.dataFlags = bound == 1 ? 1 : 0;
  out->body.request.outputMode = static_cast<char>(mode);
  out->body.request.itemNumber = itemIndex;
  // Only low nibbles 0 to 2 are taken over: a code byte of 0x31 sets the option to 1, while 0x35
  // leaves the earlier value in place.
  if (bound == 1 && session->codeType == 6) {
    const BYTE nibble = form->definition[FORMDEF_H_CODE] & 0x0F;
    if (nibble <= 2) session->conversionOption = nibble;
  }
  // After a failed send the node and the form are still held here, so both are given back; after a
  // successful one this function does not touch them again.
  if (MdwSendRequest(&window->window, out) == -1) {
    MdwSetFailCode(MdCode('F', '3'));
    MdfFreeNode(session, out);
    release();
  }
}

void MdfFrameDispatch(WORD code, MdRequestNode* node, WCT* session) {
  // A request cancelled while it was under way reaches no handler; its node is only given back,
  // under the same keepNode rule as at the end.
  if (node->cancelled & 0x01) {
    if (!(node->keepNode & 0x01)) MdfFreeNode(session, node);
    return;
  }
  switch (code) {
    case MD_CODE_KEY: MdfFrameKeyEvent(session, node); break;
    case MD_CODE_MENU: MdfFrameMenu(session, node); break;
    case MD_CODE_SCROLL_LINE: case MD_CODE_SCROLL_PAGE: case MD_CODE_SCROLL_THUMB: case 52:
      MdfFrameScroll(session, node);
      break;
    case MD_CODE_ACTIVATION:
      if (node->body.event.kind() == kEventActivate) MdfFrameActivate(session, node);
      else MdfFrameDeactivate(session, node);
      break;
    case MD_CODE_SIZE: MdfFrameSize(session, node); break;
    case MD_CODE_CLOSE: MdfFrameClose(session, node); break;
    case MD_CODE_REQUEST: apiRequest(session, node); break;
    case MD_CODE_DEVICE: case 224: MdfFrameDevice(session, node); break;
    default: break;
  }
  // With bit 0x01 of keepNode set, the node belongs to its sender, who may still read the reply
  // from it; otherwise it is freed here, once, after the handler. Handlers shown here therefore do
  // not free the node they are given.
  if (!(node->keepNode & 0x01)) MdfFreeNode(session, node);
}
