// The frame and client window procedures: they turn the session windows'
// messages into events of the session logic and route them; every other
// message goes to the default procedure. Each works inside the API lock.
#include <cstring>

#include "session_calls.h"
#include "window_layer.h"

namespace {

// The A or W variant has to match the window's own character set, because text pointers and
// character codes in the parameters are read differently by the two.
LRESULT defaultProcessing(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return IsWindowUnicode(window) ? DefWindowProcW(window, message, wParam, lParam)
                                 : DefWindowProcA(window, message, wParam, lParam);
}

// The completion record's data start (MdfPostCompletion's layout).
constexpr size_t kRecordDataAt = 28 + sizeof(void*);
constexpr WORD kFocusGained = 1;
constexpr WORD kFocusLost = 2;
// These codes go to the session in the size event and differ from the Windows ones: SIZE_MINIMIZED
// is 1 and SIZE_MAXIMIZED is 2, so wParam cannot be passed on directly.
constexpr int kSizeMinimised = 2, kSizeMaximised = 1, kSizeOther = 4;

// One message on its way through the handlers. It lives on the stack of sessionProcedure, and so
// does the event record whose address route hands on; a handler fills the record before it calls
// route.
struct FrameMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  WCT* session;
  MdRequestNode event;
};

void route(FrameMessage& m, WORD code, PCT* block = nullptr) { MdwRouteRequest(code, &m.event, m.session, block); }

// The record is cleared again after routing, so that nothing of the focus event is left for later
// steps of the same message.
void routeFocus(FrameMessage& m, WORD kind) {
  m.event.body.event.setKindAndClass(static_cast<BYTE>(kind), 0);
  route(m, MD_CODE_ACTIVATION);
  std::memset(&m.event, 0, sizeof m.event);
}

bool statusLineShown(const WCT* session) { return !(MdwWindowFlags(session->windowInfo) & MD_WINDOW_NO_STATUS); }

bool keepsInputMode(const WCT* session) { return session->stateFlags & MD_WCT_INPUT_MODE_HELD; }

// Decides which of two paths reads the barcode device: onTimer when this is false, MD_MSG_BARCODE
// when it is true. A session without window information counts as false and is polled.
bool barcodeNoticeMode(const WCT* session) {
  return session->windowInfo && MdfSwitchOn(session->windowInfo, MD_SW_BCRNOTIME);
}

// The delay is in milliseconds. A shiftTimer of 250 gives 250, while zero or missing window
// information gives 1, so the timer is still requested with a nonzero time.
UINT focusRestoreDelay(const WCT* session) {
  const WORD delay = session->windowInfo ? session->windowInfo->shiftTimer : 0;
  return delay ? delay : 1;
}

// The window that has the input focus inside the session: the active
// block window of the current I/O window, or the I/O window.
HWND focusWindow(const WCT* session) {
  PCT* current = session->activeIoWindow;
  if (!current) return nullptr;
  if (current->currentBlock && current->currentBlock->window) return current->currentBlock->window;
  return current->window;
}

LRESULT onSize(FrameMessage& m) {
  WCT* session = m.session;
  RECT r{};
  GetClientRect(m.window, &r);
  const bool status = statusLineShown(session);
  if (status) r.bottom -= session->drawing.statusLineHeight;
  // A frame area 400 high with a status line of 20 leaves 380 for the client window. When the
  // frame is minimised its area can be empty, and subtracting the status line would give a
  // negative height, hence the floor of 0.
  MoveWindow(session->clientWindow, 0, 0, r.right, r.bottom > 0 ? r.bottom : 0, TRUE);
  // This also undoes the hiding done for WM_QUERYOPEN when the window is restored.
  ShowWindow(session->clientWindow, SW_SHOWNORMAL);
  RECT client{};
  GetClientRect(session->clientWindow, &client);
  const bool minimised = m.wParam == SIZE_MINIMIZED;
  if (status && !minimised) {
    if (HDC dc = GetDC(m.window)) {
      MdwDrawStatusLine(dc, session);
      ReleaseDC(m.window, dc);
    }
  }
  MdEventFields& e = m.event.body.event;
  e.setKindAndClass(1, 0);
  // The size event reuses general fields: length carries the width, modifiers the height and x the
  // state. A restored window with a client area of 640 by 380 reports 640, 380 and 4; a minimised
  // one reports 0, 0 and 2.
  e.length = minimised ? 0 : static_cast<WORD>(client.right);
  e.modifiers = minimised ? 0 : static_cast<WORD>(client.bottom);
  e.x = minimised ? kSizeMinimised : m.wParam == SIZE_MAXIMIZED ? kSizeMaximised : kSizeOther;
  route(m, MD_CODE_SIZE);
  return 0;
}

LRESULT onActivate(FrameMessage& m) {
  WCT* session = m.session;
  // Only the low word tells activation from deactivation; the high word holds the minimised state
  // and must not take part in the test.
  if (LOWORD(m.wParam)) {
    if (!keepsInputMode(session)) MdwSetInputMode(m.window, session->savedKeyboardState, session->windowInfo);
    MdwRedrawModeIndicator(session);
    session->focusNotified = 1;
    routeFocus(m, kFocusGained);
  } else {
    session->savedKeyboardState = MdwGetInputMode(m.window);
    // A loss is reported only after a noted activation and while input is pending. Clearing the
    // flag keeps a second deactivation from reporting it again before the next activation.
    if (session->focusNotified && session->pendingInput) {
      session->focusNotified = 0;
      routeFocus(m, kFocusLost);
    }
  }
  // For an activated window that is not minimised, the default procedure sets the focus to the
  // frame, which brings WM_SETFOCUS and so onSetFocus, nested inside this call.
  return defaultProcessing(m.window, m.message, m.wParam, m.lParam);
}

LRESULT onSetFocus(FrameMessage& m) {
  routeFocus(m, kFocusGained);
  // Setting the timer again under the same id restarts the delay instead of adding a second timer.
  // onTimer ends it at its first tick and then restores the input mode if the session asks for
  // that.
  SetTimer(m.window, MD_TIMER_FOCUS_RESTORE, focusRestoreDelay(m.session), nullptr);
  if (HWND focus = focusWindow(m.session)) SetFocus(focus);
  return 0;
}

LRESULT onPaint(FrameMessage& m) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(m.window, &ps);
  if (IsIconic(m.window)) {
    RECT r{};
    GetClientRect(m.window, &r);
    // Centres the icon: in an area 36 wide, an icon of 32 starts at (36 - 32) >> 1 = 2.
    DrawIcon(dc, (r.right - GetSystemMetrics(SM_CXICON)) >> 1, (r.bottom - GetSystemMetrics(SM_CYICON)) >> 1,
             m.session->drawing.icon);
  } else {
    MdwDrawStatusLine(dc, m.session);
  }
  EndPaint(m.window, &ps);
  return 0;
}

// Does not destroy the window, as the default procedure would; it only posts a completion record
// to the session's notify window. The kind stands at byte 20 and the frame handle at
// kRecordDataAt, which is 32 in a 32-bit build and 36 in a 64-bit one. Four bytes are enough for
// the handle, since Windows keeps window handles within 32 significant bits.
LRESULT onClose(FrameMessage& m) {
  BYTE record[80] = {};
  const WORD kind = MD_COMPLETION_CLOSE_FROM_OUTSIDE;
  std::memcpy(record + 20, &kind, sizeof kind);
  const DWORD frame = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(m.window));
  std::memcpy(record + kRecordDataAt, &frame, sizeof frame);
  MdfPostCompletion(m.session, &m.session->notifyWindow, record);
  return 0;
}

// The null tests must come first, as the later calls use both members. A follower is a session
// with the switch on whose frame is owned directly by this frame.
bool follows(const WCT* candidate, HWND frame) {
  return candidate->frameWindow && candidate->windowInfo && MdfSwitchOn(candidate->windowInfo, MD_SW_SYNCPOS) &&
         GetWindow(candidate->frameWindow, GW_OWNER) == frame;
}

// The child sessions that follow this frame keep their corner in its
// client coordinates.
void rememberFollowers(FrameMessage& m) {
  WORD count = 0;
  for (MdListLinks* l = MdwState().sessions.first; l; l = l->next) {
    // The list node is taken as the session itself, so the links have to stay at the very start of
    // WCT.
    WCT* other = reinterpret_cast<WCT*>(l);
    if (!follows(other, m.window)) continue;
    RECT r{};
    GetWindowRect(other->frameWindow, &r);
    POINT corner{r.left, r.top};
    // Must run before the frame moves, which is why onPosChanging calls it. With the client origin
    // at (100,100), a follower at (150,120) is kept as (50,20); once the origin is at (300,200),
    // moveFollowers puts it at (350,220).
    ScreenToClient(m.window, &corner);
    other->followRect.left = corner.x;
    other->followRect.top = corner.y;
    ++count;
  }
  m.session->drawing.followerCount = count;
}

void moveFollowers(FrameMessage& m) {
  const WORD count = m.session->drawing.followerCount;
  if (!count) return;
  HDWP batch = BeginDeferWindowPos(count);
  for (MdListLinks* l = MdwState().sessions.first; l && batch; l = l->next) {
    WCT* other = reinterpret_cast<WCT*>(l);
    if (!follows(other, m.window)) continue;
    POINT corner{other->followRect.left, other->followRect.top};
    ClientToScreen(m.window, &corner);
    // The call may return a different handle, so the result replaces batch each time. A null
    // result means failure: the loop stops and the batch must not be ended. The zero sizes and the
    // null insert position are ignored because of the flags.
    batch = DeferWindowPos(batch, other->frameWindow, nullptr, corner.x, corner.y, 0, 0,
                           SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE);
  }
  if (batch) EndDeferWindowPos(batch);
}

LRESULT onPosChanging(FrameMessage& m) {
  auto* pos = reinterpret_cast<WINDOWPOS*>(m.lParam);
  // Blocks size changes from any source, including program calls; the WM_NCHITTEST case only takes
  // away the borders for the mouse.
  if (pos && m.session->drawing.sizeLocked) pos->flags |= SWP_NOSIZE;
  rememberFollowers(m);
  const MdWindowInfo* info = m.session->windowInfo;
  if (pos && info && MdfSwitchOn(info, MD_SW_TOPMOST) && MdwState().osLevel == MD_OS_LEVEL_NT351) {
    pos->hwndInsertAfter = HWND_TOP;
    pos->flags |= SWP_NOACTIVATE;
    return 0;
  }
  return defaultProcessing(m.window, m.message, m.wParam, m.lParam);
}

LRESULT onTimer(FrameMessage& m) {
  WCT* session = m.session;
  if (session->deviceFlags & MD_DEVICE_CARD_OPEN) MdwPollCardReader(session);
  if ((session->deviceFlags & MD_DEVICE_BARCODE_OPEN) && !barcodeNoticeMode(session)) MdwReadBarcode(session);
  if (m.wParam == MD_TIMER_FOCUS_RESTORE) {
    KillTimer(m.window, MD_TIMER_FOCUS_RESTORE);
    if (session->stateFlags & MD_WCT_RESTORE_MODE_ON_TIMER) {
      if (!keepsInputMode(session)) MdwSetInputMode(m.window, session->savedKeyboardState, session->windowInfo);
      MdwRedrawModeIndicator(session);
    }
  }
  return 0;
}

LRESULT frameMessage(FrameMessage& m) {
  WCT* session = m.session;
  switch (m.message) {
    case WM_MOVE:
      if (!IsIconic(m.window) && session->activeIoWindow) MdwPlaceImeWindow(session->windowInfo, focusWindow(session));
      return 0;
    case WM_SIZE:
      return onSize(m);
    case WM_ACTIVATE:
      return onActivate(m);
    case WM_SETFOCUS:
      return onSetFocus(m);
    case WM_PAINT:
      return onPaint(m);
    case WM_CLOSE:
      return onClose(m);
    // Returning 1 allows the icon to be opened. The client window stays hidden until onSize shows
    // it at its new size.
    case WM_QUERYOPEN:
      ShowWindow(session->clientWindow, SW_HIDE);
      return 1;
    case WM_ERASEBKGND:
      if (IsIconic(m.window)) return DefWindowProcA(GetDesktopWindow(), WM_ICONERASEBKGND, m.wParam, m.lParam);
      return 0;
    case WM_QUERYDRAGICON:
    case WM_GETICON:
      return reinterpret_cast<LRESULT>(session->drawing.icon);
    case WM_WINDOWPOSCHANGING:
      return onPosChanging(m);
    case WM_WINDOWPOSCHANGED:
      moveFollowers(m);
      return defaultProcessing(m.window, m.message, m.wParam, m.lParam);
    case WM_NCHITTEST: {
      const LRESULT hit = defaultProcessing(m.window, m.message, m.wParam, m.lParam);
      // The hit codes from HTLEFT to HTBOTTOMRIGHT are consecutive and cover the eight sizing
      // borders and corners.
      if (session->drawing.sizeLocked && hit >= HTLEFT && hit <= HTBOTTOMRIGHT) return HTCLIENT;
      return hit;
    }
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSCHAR:
      return MdwFrameKeyMessage(m.window, m.message, m.wParam, m.lParam, session, nullptr, &m.event);
    case WM_COMMAND:
      if (LOWORD(m.wParam)) {
        m.event.body.event.eventWord = LOWORD(m.wParam);
        route(m, MD_CODE_MENU, session->activeIoWindow);
      }
      return 0;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of wParam itself, so 0xF063 must still count as SC_CLOSE,
      // 0xF060. Since the default procedure is not called, no WM_CLOSE follows from this command.
      if ((m.wParam & 0xFFF0) == SC_CLOSE) {
        route(m, MD_CODE_CLOSE);
        return 0;
      }
      return defaultProcessing(m.window, m.message, m.wParam, m.lParam);
    case WM_TIMER:
      return onTimer(m);
    case WM_INITMENU:
      MdwSetPasteItem(session->activeIoWindow);
      return 0;
    case MD_MSG_REQUEST:
      // Here lParam is the request node itself and is routed in place of the message's own record,
      // so the sender must keep it valid until this message is handled.
      MdwRouteRequest(MD_CODE_REQUEST, reinterpret_cast<MdRequestNode*>(m.lParam), session, nullptr);
      return 0;
    case MD_MSG_CANCEL:
      m.event.body.key.requestClass = 0;
      m.event.body.key.routing = ' ';
      m.event.body.key.op.operation = ' ';
      route(m, MD_CODE_CANCEL);
      return 0;
    case MD_MSG_BARCODE:
      if (barcodeNoticeMode(session) && (session->deviceFlags & MD_DEVICE_BARCODE_OPEN)) MdwReadBarcode(session);
      return 0;
    default:
      return defaultProcessing(m.window, m.message, m.wParam, m.lParam);
  }
}

// Has to stay in step with the switch in frameMessage: a case missing here is never reached,
// because sessionProcedure sends the message to the default procedure first.
bool frameLists(UINT message) {
  switch (message) {
    case WM_MOVE:
    case WM_SIZE:
    case WM_ACTIVATE:
    case WM_SETFOCUS:
    case WM_PAINT:
    case WM_CLOSE:
    case WM_QUERYOPEN:
    case WM_ERASEBKGND:
    case WM_QUERYDRAGICON:
    case WM_GETICON:
    case WM_WINDOWPOSCHANGING:
    case WM_WINDOWPOSCHANGED:
    case WM_NCHITTEST:
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSCHAR:
    case WM_COMMAND:
    case WM_SYSCOMMAND:
    case WM_TIMER:
    case WM_INITMENU:
    case MD_MSG_REQUEST:
    case MD_MSG_CANCEL:
    case MD_MSG_BARCODE:
      return true;
    default:
      return false;
  }
}

// A message added here also needs its own case in clientMessage, whose default branch treats
// whatever is left as a mouse move.
bool clientLists(UINT message) {
  return message == WM_PAINT || message == WM_HSCROLL || message == WM_VSCROLL || message == WM_MOUSEMOVE;
}

LRESULT clientMessage(FrameMessage& m) {
  WCT* session = m.session;
  switch (m.message) {
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(m.window, &ps);
      HBRUSH brush = CreateSolidBrush(MdwColour(session, MD_INDEX_BACKGROUND));
      FillRect(dc, &ps.rcPaint, brush);
      DeleteObject(brush);
      EndPaint(m.window, &ps);
      return 0;
    }
    case WM_HSCROLL:
    case WM_VSCROLL: {
      const LONG code = m.message == WM_HSCROLL
                            ? MdwTranslateHScroll(1, m.wParam, m.lParam, &m.event, session, nullptr)
                            : MdwTranslateVScroll(1, m.wParam, m.lParam, &m.event, session, nullptr);
      // A code of 0 means the scroll message gave nothing to route.
      if (code) route(m, static_cast<WORD>(code));
      return 0;
    }
    default:  // WM_MOUSEMOVE
      // The mask keeps the index at 0 or 1, whatever else busyIndex holds.
      SetCursor(session->drawing.cursors[session->drawing.busyIndex & 1]);
      return 0;
  }
}

// The common rule: an unlisted message, a window that is gone or one
// without its session goes to the default procedure; a listed one is kept
// as the session's last message, with a cleared event record.
template <class Lists, class Body>
LRESULT sessionProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, Lists lists, Body body) {
  if (!lists(message) || !IsWindow(window)) return defaultProcessing(window, message, wParam, lParam);
  WCT* session = MdwSessionOfWindow(window);
  if (!session) return defaultProcessing(window, message, wParam, lParam);
  // Handlers can cause further messages to the same windows on this thread, as onActivate does, so
  // the lock must allow nested entry, and the saved message may be a nested one by the time body
  // returns.
  MdwEnterLock();
  session->savedMessage = message;
  session->savedWParam = wParam;
  session->savedLParam = lParam;
  FrameMessage m{window, message, wParam, lParam, session, {}};
  const LRESULT result = body(m);
  MdwLeaveLock();
  return result;
}

}  // namespace

LRESULT CALLBACK MdwFrameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return sessionProcedure(window, message, wParam, lParam, frameLists, frameMessage);
}

LRESULT CALLBACK MdwClientWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return sessionProcedure(window, message, wParam, lParam, clientLists, clientMessage);
}

// Lets a timer with a callback take the same path as a posted WM_TIMER: the id becomes wParam,
// where onTimer compares it.
void CALLBACK MdwFrameTimerProc(HWND window, UINT, UINT_PTR id, DWORD) { MdwFrameWindowProc(window, WM_TIMER, id, 0); }
