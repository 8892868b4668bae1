// The I/O-window and block-window procedures: they turn the messages of an
// I/O window (class 3) and of a block window (class 4) into requests of the
// session half's I/O-window dispatcher, paint the cells of the update
// rectangle, colour the button controls and feed the input method's result
// strings to the field logic as runs of one width class. The whole body
// runs inside the API lock.
#include <cstring>

#include "session_calls.h"
#include "window_layer.h"

namespace {

LRESULT defaultProcessing(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

constexpr WORD kFocusGained = 1;
constexpr WORD kFocusLost = 2;
constexpr BYTE kSizeEvent = 1;
constexpr LONG_PTR kSizeOther = 4;

// What one message needs while it is handled. The event starts zeroed, so a handler fills only the
// fields its code uses, and it lives on the stack of MdwIOWindowProc until the message is done.
struct IoMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  HWND sessionWindow;
  WCT* session;
  PCT* block;
  MdRequestNode event;
};

void route(IoMessage& m, WORD code) { MdwRouteRequest(code, &m.event, m.session, m.block); }

// Decides which messages are worth the window lookup and the lock. The list and the switch in
// ioMessage belong together: a message added here without a case there would fall into the default
// branch and be treated as a mouse message.
bool listed(UINT message) {
  // The range runs from mouse movement to the middle button's double click; the wheel message lies
  // just beyond it.
  if (message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK) return true;
  switch (message) {
    case WM_MOVE:
    case WM_SIZE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_PAINT:
    case WM_CTLCOLOR:
    case WM_MOUSEACTIVATE:
    case WM_INPUTLANGCHANGE:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
    case WM_IME_COMPOSITION:
    case WM_COMMAND:
    case WM_TIMER:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
    case WM_IME_REPORT:
    case MD_MSG_REQUEST:
      return true;
    default:
      return false;
  }
}

bool recordCodeTakesQirFonts(const WCT* session) {
  return session->recordCodeKind == 4 || session->recordCodeKind == 5;
}

bool hasSpecialFonts(const WCT* session) { return session->drawing.specialFonts[0] != nullptr; }

// The window whose caret the composition window follows: the current
// block window of the I/O window, or the I/O window itself.
HWND caretWindow(const PCT* current) {
  if (current->currentBlock && current->currentBlock->window) return current->currentBlock->window;
  return current->window;
}

// A page list re-places the caret only for a page found in it; a move
// leaves the first page alone, a size change also re-places it there.
void placeCaret(const WCT* session, bool firstPageToo) {
  const PCT* current = session->activeIoWindow;
  if (!current) return;
  if (current->pageListFlag) {
    bool first = true;
    for (const MdListLinks* l = current->pages.first; l; l = l->next, first = false) {
      // The entry is found by its address. If the current page is not in the list, the loop runs
      // out and the composition window stays where it is.
      if (l != current->currentPageEntry) continue;
      if (!first || firstPageToo) MdwPlaceImeWindow(session->windowInfo, caretWindow(current));
      return;
    }
    return;
  }
  MdwPlaceImeWindow(session->windowInfo, caretWindow(current));
}

LRESULT onSize(IoMessage& m) {
  placeCaret(m.session, true);
  RECT r{};
  GetClientRect(m.window, &r);
  LONG width = r.right, height = r.bottom;
  // The client area leaves out the scroll bars, so their sizes are added back. A client width of
  // 640 beside a 17-pixel vertical bar is reported as 657.
  if (m.block->flags & MD_PCT_VSCROLL) width += m.session->verticalScrollBarWidth;
  if (m.block->flags & MD_PCT_HSCROLL) height += m.session->horizontalScrollBarHeight;
  MdEventFields& e = m.event.body.event;
  e.setKindAndClass(kSizeEvent, 0);
  e.length = static_cast<WORD>(width);
  e.modifiers = static_cast<WORD>(height);
  e.x = kSizeOther;
  route(m, MD_CODE_SIZE);
  return 0;
}

// The composition font: the field font's LOGFONT, or the system font.
LONG setCompositionFont(IoMessage& m, const LOGFONTA* font) {
  // A null font sends a request without data, which the receiving side turns into the system font.
  // The block is freed once the call returns, so nothing may hold on to the handle.
  HGLOBAL data = nullptr;
  if (font) {
    data = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT, sizeof(LOGFONTA));
    if (!data) return 0;
    if (void* p = GlobalLock(data)) {
      std::memcpy(p, font, sizeof(LOGFONTA));
      GlobalUnlock(data);
    }
  }
  MdImeRequest request{};
  request.type = MD_IME_COMPOSITION_FONT;
  request.data = data;
  const LONG answer = MdwImeCall(m.sessionWindow, &request);
  if (data) GlobalFree(data);
  return answer;
}

LRESULT onSetFocus(IoMessage& m) {
  WCT* session = m.session;
  bool fontsFailed = false;
  // Only an answer above 0 counts as a failure. With -1, when the input method is another one or a
  // font is missing, the field font is still set below.
  if (recordCodeTakesQirFonts(session)) fontsFailed = MdwQirSetSessionFonts(session, m.sessionWindow) > 0;
  if (!fontsFailed && session->fontSet) {
    if (auto* record = static_cast<MdFontRecord*>(GlobalLock(session->fontSet))) {
      // The font is copied so that the record is unlocked before the input method is called.
      const LOGFONTA font = record->logFont;
      GlobalUnlock(session->fontSet);
      setCompositionFont(m, &font);
    }
  }
  m.event.body.event.setKindAndClass(static_cast<BYTE>(kFocusGained), 0);
  route(m, MD_CODE_FOCUS);
  return 0;
}

bool isOwnControl(const PCT* block, HWND window) {
  const auto* table = static_cast<const MdControlTable*>(block->controlTable);
  if (!table || !window) return false;
  for (WORD i = 0; i < table->count; ++i)
    if (table->entries[i].window == window) return true;
  return false;
}

LRESULT onKillFocus(IoMessage& m) {
  // For this message wParam is the window that receives the focus. Moving to one of the block's
  // own controls is not a loss for the session: no event is routed and the composition is left as
  // it is.
  if (isOwnControl(m.block, reinterpret_cast<HWND>(m.wParam)))
    return defaultProcessing(m.window, m.message, m.wParam, m.lParam);
  // The input method is put back before the field logic hears of the loss: private mode off,
  // system font, then any unfinished composition cancelled.
  if (hasSpecialFonts(m.session)) MdwQirSetMode(m.sessionWindow, 0, m.session->codeType);
  setCompositionFont(m, nullptr);
  MdImeRequest cancel{};
  cancel.type = MD_IME_COMPOSITION_WINDOW;
  cancel.flags = MD_IME_CANCEL_COMPOSITION;
  MdwImeCall(m.sessionWindow, &cancel);
  m.event.body.event.setKindAndClass(static_cast<BYTE>(kFocusLost), 0);
  route(m, MD_CODE_FOCUS);
  return 0;
}

LRESULT onPaint(IoMessage& m) {
  PCT* block = m.block;
  PAINTSTRUCT ps{};
  // The drawing context is valid only between BeginPaint and EndPaint, so it is stored in the
  // block for the drawing calls and set to null again at the end.
  block->draw.dc = BeginPaint(m.window, &ps);
  const BYTE caretShape = block->draw.caretKind & MD_CARET_KIND_MASK;
  // Evaluated once before the caret is hidden, so that showing it again below pairs with the
  // hiding whatever the drawing does to the caret's state.
  const bool ownCaret = caretShape >= MD_CARET_CELL && caretShape <= MD_CARET_UNDERBAR && block->draw.caretShown;
  if (ownCaret) MdwHideOwnCaret(block);
  HBRUSH brush = CreateSolidBrush(MdwColour(m.session, MD_INDEX_BACKGROUND));
  FillRect(block->draw.dc, &ps.rcPaint, brush);
  DeleteObject(brush);
  // A window with a page list gets only the background here.
  if (!block->pageListFlag) {
    const RECT cells = MdwCellRangeOf(ps.rcPaint, m.session, block);
    MdwRepaintCells(m.window, block, block->characterPlane, &cells);
  }
  if (ownCaret) MdwShowOwnCaret(block);
  EndPaint(m.window, &ps);
  block->draw.dc = nullptr;
  return 0;
}

const MdControlEntry* controlOf(const PCT* block, HWND control) {
  auto* table = static_cast<MdControlTable*>(block->controlTable);
  if (!table) return nullptr;
  for (WORD i = 0; i < table->count; ++i)
    if (table->entries[i].window == control) return &table->entries[i];
  return nullptr;
}

LRESULT onControlColour(IoMessage& m) {
  MdwEngine& engine = MdwState();
  // The system paints with the returned brush after this procedure has ended, so it cannot be
  // deleted on the way out. The engine keeps it until the next colour message, when the previous
  // one is deleted; at most one is held.
  if (engine.controlBrush) DeleteObject(engine.controlBrush);
  engine.controlBrush = nullptr;
  HDC dc = reinterpret_cast<HDC>(m.wParam);
  if (m.session->fontSet) {
    if (auto* record = static_cast<MdFontRecord*>(GlobalLock(m.session->fontSet))) {
      SelectObject(dc, record->fonts[MD_FONT_FIELD_HEIGHT]);
      GlobalUnlock(m.session->fontSet);
    }
  }
  SetBkMode(dc, TRANSPARENT);
  // A control of the application's own takes the session's default colours.
  BYTE text = MD_INDEX_FOREGROUND, back = MD_INDEX_BACKGROUND;
  if (const MdControlEntry* entry = controlOf(m.block, reinterpret_cast<HWND>(m.lParam))) {
    // Only the low four bits are the colour index: an attribute of 0x1E gives 14.
    text = entry->attributes[0] & 0x0F;
    back = entry->attributes[1] & 0x0F;
  }
  SetTextColor(dc, MdwColour(m.session, text));
  engine.controlBrush = CreateSolidBrush(MdwColour(m.session, back));
  return reinterpret_cast<LRESULT>(engine.controlBrush);
}

LRESULT onCommand(IoMessage& m) {
  // A null lParam means that a menu or an accelerator sent the command; the session window handles
  // those.
  if (m.lParam == 0) return SendMessageA(m.sessionWindow, WM_COMMAND, m.wParam, m.lParam);
  HWND control = reinterpret_cast<HWND>(m.lParam);
  const bool checked = SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
  MdEventFields& e = m.event.body.event;
  // The detail is 1 for a checked button and 2 for an unchecked one, so neither state looks like
  // the zero of an empty event.
  e.detail = checked ? 1 : 2;
  // Identifiers count from the base: a control with base + 3 is reported as 3.
  e.eventWord = static_cast<WORD>(LOWORD(m.wParam) - MD_CONTROL_ID_BASE);
  // A negative value means the space bar is down. The new state then goes into the control's mark
  // and no button event is routed.
  if (GetKeyState(VK_SPACE) < 0) {
    // The change came from the keyboard: the field logic reads the mark.
    if (auto* entry = const_cast<MdControlEntry*>(controlOf(m.block, control)))
      entry->mark = static_cast<BYTE>(checked ? entry->mark | MD_CONTROL_CHECKED : entry->mark & ~MD_CONTROL_CHECKED);
    return 0;
  }
  route(m, MD_CODE_BUTTON);
  return 0;
}

LRESULT onTimer(IoMessage& m) {
  // The blink timer is served here; any other timer is passed on with its identifier as the event
  // word.
  if (m.wParam == MD_BLINK_TIMER) {
    MdwBlinkStep(m.block);
    return 0;
  }
  m.event.body.event.eventWord = static_cast<WORD>(m.wParam);
  route(m, MD_CODE_TIMER);
  return 0;
}

LRESULT onScroll(IoMessage& m) {
  constexpr int kFromIoWindow = 2;
  // The translators fill the event and answer the request code to route it under; 0 means there is
  // nothing to route.
  const LONG code = m.message == WM_HSCROLL
                        ? MdwTranslateHScroll(kFromIoWindow, m.wParam, m.lParam, &m.event, m.session, m.block)
                        : MdwTranslateVScroll(kFromIoWindow, m.wParam, m.lParam, &m.event, m.session, m.block);
  if (code) route(m, static_cast<WORD>(code));
  return 0;
}

BYTE buttonsHeld(WPARAM keys) {
  BYTE held = 0;
  if (keys & MK_LBUTTON) held |= MD_MOUSE_LEFT;
  if (keys & MK_MBUTTON) held |= MD_MOUSE_MIDDLE;
  if (keys & MK_RBUTTON) held |= MD_MOUSE_RIGHT;
  return held;
}

struct MouseRow {
  UINT message;
  WORD eventWord;
  BYTE button;
};
constexpr MouseRow kMouseRows[] = {
    {WM_LBUTTONDOWN, MD_MOUSE_DOWN, MD_MOUSE_LEFT},       {WM_LBUTTONUP, MD_MOUSE_UP, MD_MOUSE_LEFT},
    {WM_LBUTTONDBLCLK, MD_MOUSE_DOUBLE, MD_MOUSE_LEFT},   {WM_RBUTTONDOWN, MD_MOUSE_DOWN, MD_MOUSE_RIGHT},
    {WM_RBUTTONUP, MD_MOUSE_UP, MD_MOUSE_RIGHT},          {WM_RBUTTONDBLCLK, MD_MOUSE_DOUBLE, MD_MOUSE_RIGHT},
    {WM_MBUTTONDOWN, MD_MOUSE_DOWN, MD_MOUSE_MIDDLE},     {WM_MBUTTONUP, MD_MOUSE_UP, MD_MOUSE_MIDDLE},
    {WM_MBUTTONDBLCLK, MD_MOUSE_DOUBLE, MD_MOUSE_MIDDLE},
};

LRESULT onMouse(IoMessage& m) {
  MdEventFields& e = m.event.body.event;
  if (m.message == WM_MOUSEMOVE) {
    MdwSetCursorShape(m.session, m.session->drawing.busyIndex);
    e.eventWord = MD_MOUSE_MOVE;
    // A movement reports all the buttons being held, while the other messages report just the
    // button they are about.
    e.detail = e.held = buttonsHeld(m.wParam);
  } else {
    const bool popupMode = MdwPopupMenuMode(m.session);
    // In popup-menu mode the press is swallowed, since the menu belongs to the release. The menu
    // is tried only with the left and middle buttons up, and if it answers 0 the release goes on
    // as an ordinary mouse event.
    if (m.message == WM_RBUTTONDOWN && popupMode) return 0;
    if (m.message == WM_RBUTTONUP && popupMode && !(m.wParam & (MK_LBUTTON | MK_MBUTTON))) {
      // The halves are taken as signed: 0xFFFB is -5, a position left of or above the client area.
      const POINT at{static_cast<SHORT>(LOWORD(m.lParam)), static_cast<SHORT>(HIWORD(m.lParam))};
      if (MdwTrackPopupMenu(m.session, m.block, m.window, static_cast<WORD>(m.wParam), at)) return 0;
    }
    for (const MouseRow& row : kMouseRows) {
      if (row.message != m.message) continue;
      e.eventWord = row.eventWord;
      e.detail = e.held = row.button;
    }
  }
  MdwFillMouseEvent(&m.event, m.wParam, m.lParam);
  route(m, MD_CODE_MOUSE);
  return 0;
}

LRESULT ioMessage(IoMessage& m) {
  switch (m.message) {
    case WM_MOVE:
      // While the session window is minimised, moves and sizes say nothing about the layout, so
      // the composition window is not placed and no size event goes out.
      if (IsIconic(m.sessionWindow)) return defaultProcessing(m.window, m.message, m.wParam, m.lParam);
      placeCaret(m.session, false);
      return 0;
    case WM_SIZE:
      if (IsIconic(m.sessionWindow)) return defaultProcessing(m.window, m.message, m.wParam, m.lParam);
      return onSize(m);
    case WM_SETFOCUS:
      return onSetFocus(m);
    case WM_KILLFOCUS:
      return onKillFocus(m);
    case WM_PAINT:
      return onPaint(m);
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
      return onControlColour(m);
    case WM_MOUSEACTIVATE:
      // The session window is told of the focus first; MA_ACTIVATE then activates the window
      // without discarding the click.
      SendMessageA(m.sessionWindow, WM_SETFOCUS, 0, 0);
      return MA_ACTIVATE;
    case WM_INPUTLANGCHANGE:
      if (recordCodeTakesQirFonts(m.session)) MdwQirSetSessionFonts(m.session, m.sessionWindow);
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
      return MdwFrameKeyMessage(m.window, m.message, m.wParam, m.lParam, m.session, m.block, &m.event);
    case WM_IME_COMPOSITION:
      if (!(m.lParam & GCS_RESULTSTR)) return defaultProcessing(m.window, m.message, m.wParam, m.lParam);
      // This sends WM_IME_REPORT back to the same window, so MdwIOWindowProc is entered a second
      // time with the lock already held. The lock must therefore admit the thread that owns it,
      // and the session's saved message is by then the report.
      return MdwReadImeResult(m.window, m.sessionWindow, m.session->codeKind == MD_CODE_KIND_UNICODE);
    case WM_COMMAND:
      return onCommand(m);
    case WM_TIMER:
      return onTimer(m);
    case WM_HSCROLL:
    case WM_VSCROLL:
      return onScroll(m);
    case WM_IME_REPORT:
      if (m.wParam != IR_STRING) return 0;
      return MdwSendImeResult(m.session, m.block, reinterpret_cast<HGLOBAL>(m.lParam));
    case MD_MSG_REQUEST:
      // Here lParam is the sender's own request node, used in place of m.event; the sender has to
      // keep it alive until the message returns.
      MdwRouteRequest(MD_CODE_REQUEST, reinterpret_cast<MdRequestNode*>(m.lParam), m.session, m.block);
      return 0;
    case WM_CTLCOLOR:
      return defaultProcessing(m.window, m.message, m.wParam, m.lParam);
    default:
      return onMouse(m);
  }
}

}  // namespace

// Left and top round down, right and bottom round up, so a partly touched cell is included and the
// end is one past the last. With 8-pixel cells and origin column 5, pixels 10 to 30 give left 10 /
// 8 + 5 = 6 and right 37 / 8 + 5 = 9: columns 6, 7 and 8.
RECT MdwCellRangeOf(const RECT& update, const WCT* session, const PCT* block) {
  // Before the cell sizes are known they may be 0; 1 stands in so that the divisions below hold.
  // For the height the sum with the line spacing is what gets tested.
  const int width = session->cellWidth ? session->cellWidth : 1;
  const int height = session->cellHeight + session->lineSpacing ? session->cellHeight + session->lineSpacing : 1;
  RECT cells{};
  cells.left = update.left / width + block->originColumn;
  cells.top = update.top / height + block->originLine;
  cells.right = (update.right + width - 1) / width + block->originColumn;
  cells.bottom = (update.bottom + height - 1) / height + block->originLine;
  return cells;
}

// Fills position, time and modifiers only. The event word and the button fields are the caller's
// to set.
void MdwFillMouseEvent(MdRequestNode* event, WPARAM keys, LPARAM position) {
  MdEventFields& e = event->body.event;
  e.x = static_cast<SHORT>(LOWORD(position));
  e.y = static_cast<SHORT>(HIWORD(position));
  e.messageTime = static_cast<DWORD>(GetMessageTime());
  BYTE modifiers = 0;
  // A mouse message's key flags cover Shift and Ctrl but not Alt, which is why Alt is asked from
  // the key state.
  if (GetKeyState(VK_MENU) < 0) modifiers |= MD_MODIFIER_ALT;
  if (keys & MK_SHIFT) modifiers |= MD_MODIFIER_SHIFT;
  if (keys & MK_CONTROL) modifiers |= MD_MODIFIER_CTRL;
  e.modifiers = modifiers;
}

LRESULT CALLBACK MdwIOWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Unlisted messages, and windows without a block or a session, leave by default processing
  // before the lock is taken.
  if (!listed(message) || !IsWindow(window)) return defaultProcessing(window, message, wParam, lParam);
  PCT* block = MdwBlockOfWindow(window);
  if (!block) return defaultProcessing(window, message, wParam, lParam);
  HWND sessionWindow = GetParent(window);
  // An I/O window is a child of the session window, while a block window lies one level deeper, so
  // its grandparent is taken.
  if (block->kind == MD_PCT_BLOCK_WINDOW) sessionWindow = GetParent(sessionWindow);
  WCT* session = sessionWindow ? MdwSessionOfWindow(sessionWindow) : nullptr;
  if (!session) return defaultProcessing(window, message, wParam, lParam);
  MdwEnterLock();
  session->savedMessage = message;
  session->savedWParam = wParam;
  session->savedLParam = lParam;
  IoMessage m{window, message, wParam, lParam, sessionWindow, session, block, {}};
  // The handlers return to this point instead of answering the system themselves, so each entry
  // into the lock is matched by the leave below.
  const LRESULT result = ioMessage(m);
  MdwLeaveLock();
  return result;
}

// Both window classes share one body, which tells them apart by the kind stored in the block.
LRESULT CALLBACK MdwBlockWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return MdwIOWindowProc(window, message, wParam, lParam);
}
