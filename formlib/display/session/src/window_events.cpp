// The window events of an I/O window and of its block windows: keys,
// menu commands, button clicks, scroll bars, timers, the mouse, focus and
// size changes. What cannot wait is done here; everything else is queued
// for the input loop of the running read, which is woken when it waits.
// Whatever no input can take sounds the error sound.
#include "window_events.h"

#include <algorithm>
#include <cstring>

#include "block_layout.h"
#include "caret_place.h"
#include "display_api.h"
#include "edit_keys.h"
#include "event_queue.h"
#include "field_drawing.h"
#include "field_refresh.h"
#include "frame_dispatch.h"
#include "input_modes.h"
#include "io_controls.h"
#include "io_internal_requests.h"
#include "range_selection.h"
#include "read_completion.h"
#include "window_form.h"

namespace {

PCT* ioOf(PCT* window) { return window->kind == MD_PCT_BLOCK_WINDOW && window->owner ? window->owner : window; }

void putWord(BYTE* record, int at, WORD value) { std::memcpy(record + at, &value, sizeof value); }
LONG getLong(const BYTE* record, int at) {
  LONG v;
  std::memcpy(&v, record + at, sizeof v);
  return v;
}

void sound(WCT* session) { MdwSound(session, 0, 0, 0); }
bool takeForMouseRead(PCT* window, const BYTE* record);

bool inputRunning(const WCT* session) { return session->inputState & MD_INPUT_RUNNING; }
bool accepting(const PCT* io) { return (io->readFlags & MD_READ_ACTIVE) && (io->readFlags & MD_READ_ACCEPTED); }
bool pageKeyPending(const PCT* io) { return io->readFlags & MD_READ_PAGE_KEY; }
bool exchangeRunning(const PCT* io) { return io->exchangeRunning != 0; }

// Queues the record and wakes the window's loop when it waits: 0, 1 the
// queue was full (the caller sounds), -1 no node for the wake-up.
int queueAndWake(PCT* wakeWindow, BYTE* record) {
  WCT* session = wakeWindow->session;
  if (MdfQueueEvent(&session->pibPools[0], record) != 0) return 1;
  if ((session->inputState & MD_INPUT_WAITING) && MdfWakeInput(wakeWindow, 0) != 0) return -1;
  return 0;
}

// The key-function codes of the keyboard-mode keys, handled at once.
bool keyboardModeKey(WORD code) {
  return (code >= 80 && code <= 87) || (code >= 96 && code <= 103) || (code >= 130 && code <= 134) || code == 232 ||
         code == 233;
}
// The assignments of the eight scroll keys, in the session's order: line
// up, down, left, right, page up, down, left, right.
constexpr WORD kScrollAssignments[8] = {156, 157, 158, 159, 172, 173, 174, 175};
constexpr BYTE kScrollDirections[8] = {MD_SCROLL_UP, MD_SCROLL_DOWN, MD_SCROLL_LEFT, MD_SCROLL_RIGHT,
                                       MD_SCROLL_UP, MD_SCROLL_DOWN, MD_SCROLL_LEFT, MD_SCROLL_RIGHT};
constexpr WORD kRangeSelectionKey = 169;
// The class byte of a string event: a run of wide (double-byte) characters.
constexpr BYTE kWideRun = 2;

// The keyboard's double-byte character comes in a block of two 16-bit
// values: the lead and trail bytes, or in a Unicode session the low and
// high byte of the UTF-16 character. The key dispatch reads a string's
// bytes, so the block is narrowed in place to those two bytes (in a Unicode
// session they are the character's UTF-16 unit, low byte first).
void narrowPair(const MdEventFields& e) {
  auto* block = static_cast<BYTE*>(e.data());
  if (!block || e.length != 1) return;
  WORD values[2];
  std::memcpy(values, block, sizeof values);
  block[0] = static_cast<BYTE>(values[0]);
  block[1] = static_cast<BYTE>(values[1]);
}

// The scroll key that a key stands for, or -1.
int scrollKeyOf(const WCT* session, WORD assignment, WORD code, BYTE shift) {
  for (int i = 0; i < 8; ++i) {
    if (assignment && assignment == kScrollAssignments[i]) return i;
    if (!assignment && session->scrollKeys[i][0] && session->scrollKeys[i][0] == code &&
        session->scrollKeys[i][1] == shift)
      return i;
  }
  return -1;
}

// The key table's assignment of a key: its row as the key came, else the
// row of the key as it was pressed (KEYDEF names Ctrl+Home as HOME+C,
// which the keyboard translation gives as 109 without Ctrl).
WORD assignmentOf(const MdWindowInfo* info, WORD code, BYTE shift) {
  const auto row = [info](WORD c, BYTE s) -> WORD {
    return info && info->keyTable && c < 256 && s * 256 + c < MD_KEY_TABLE_SIZE ? info->keyTable[s * 256 + c] : 0;
  };
  if (const WORD given = row(code, shift)) return given;
  WORD pressed = 0;
  BYTE pressedShift = 0;
  return MdwKeyAsPressed(code, shift, &pressed, &pressedShift) ? row(pressed, pressedShift) : 0;
}

// The window that an event wakes: the session's scroll target for scroll
// events in scroll-target mode, else its active I/O window.
PCT* wakeTarget(PCT* io, WORD code) {
  WCT* session = io->session;
  if ((code == MD_EVENT_SCROLL_LINE || code == MD_EVENT_SCROLL_PAGE) && session->scrollTargetOn &&
      session->scrollTargetWindow)
    return session->scrollTargetWindow;
  return session->activeIoWindow ? session->activeIoWindow : io;
}

// Whether a range selection is active in the window.
bool selectionActive(const PCT* io) { return io->rangeSelection.flags & MD_RS_ACTIVE; }

// The linked windows' caret marks cleared and the field's caret hidden
// when the input leaves a window.
void hideInputCaret(PCT* io) {
  if (!(io->readFlags & MD_READ_ACTIVE) || !(io->requestFlags & MD_REQUEST_FREE_CURSOR)) return;
  MdfHideFieldCaret(io, io->caretKind, 3);
  MdfSyncLinkedWindows(io, 3, 0, 0);
}

// The window's pending menu attached: its own menu, else the session's.
LONG attachPendingMenu(PCT* io) {
  if (!io->pendingFormMenu) return 0;
  io->pendingFormMenu = nullptr;
  WCT* session = io->session;
  if (io->menuRecord) return MdwAttachMenu(session, io, io->menuRecord, 0, 0);
  return session->menuRecord ? MdwAttachMenu(session, io, session->menuRecord, 0, 1) : 0;
}

// A notice completion to the session's default notification window with
// 16-bit data words (at completion block offsets from 16).
LONG postNotice(WCT* session, WORD kind, const BYTE* data, size_t size) {
  BYTE record[80] = {};
  std::memcpy(record + 20, &kind, sizeof kind);
  constexpr size_t kDataAt = 28 + sizeof(void*);
  std::memcpy(record + kDataAt, data, std::min<size_t>(size, sizeof record - kDataAt));
  HWND window = session->notifyWindow;
  return MdfPostCompletion(session, &window, record);
}

}  // namespace

void MdfEventRecordOf(WORD code, const MdRequestNode* node, BYTE* record) {
  std::memset(record, 0, MD_EVENT_SIZE);
  const MdEventFields& e = node->body.event;
  putWord(record, MD_EV_CODE, code);
  putWord(record, MD_EV_MODIFIERS, e.modifiers);
  std::memcpy(record + MD_EV_TIME, &e.messageTime, sizeof e.messageTime);
  if (code == MD_CODE_MOUSE) {
    // The layer's kind byte is the mouse action.
    record[MD_EV_ACTION] = e.kind();
    record[MD_EV_DETAIL] = e.detail;
    record[MD_EV_HELD] = e.held;
    const LONG x = static_cast<LONG>(e.x), y = e.y;
    std::memcpy(record + MD_EV_X, &x, sizeof x);
    std::memcpy(record + MD_EV_Y, &y, sizeof y);
    putWord(record, MD_EV_FIELD, 0xFFFF);
    return;
  }
  putWord(record, MD_EV_VALUE, e.eventWord);
  record[MD_EV_DETAIL] = e.detail;
  if (code == MD_CODE_KEY) {
    putWord(record, MD_EV_KEY, static_cast<WORD>(e.detail | e.held << 8));
    if (e.kind() == MD_KEY_STRING) {
      void* text = e.data();
      std::memcpy(record + MD_EV_STRING, &text, sizeof text);
      putWord(record, MD_EV_STRING_LENGTH, e.length);
    }
    return;
  }
  // Device data comes with its block; a thumb's position and a device
  // block's bytes are the layer's length word.
  if (code == MD_CODE_DEVICE) {
    void* data = e.data();
    std::memcpy(record + MD_EV_DATA, &data, sizeof data);
  }
  putWord(record, MD_EV_STRING_LENGTH, e.length);
}

bool MdfSelectionKeysOn(const WCT* session) {
  const MdWindowInfo* info = session->windowInfo;
  if (!info || !info->keyTable) return false;
  for (int i = 0; i < MD_KEY_TABLE_SIZE; ++i)
    if (info->keyTable[i] == kRangeSelectionKey) return true;
  return false;
}

LONG MdfWakeInput(PCT* window, int synchronous) {
  PCT* io = ioOf(window);
  WCT* session = io->session;
  session->inputState &= ~MD_INPUT_WAITING;
  if (!synchronous) {
    if (MdfPostInputStep(io, MD_STEP_WAKE, 0) != 0) {
      session->inputState |= MD_INPUT_WAITING;
      return -1;
    }
    return 0;
  }
  MdRequestNode* node = MdfGetNode(session);
  if (!node) return -1;
  node->kind = MD_NODE_REQUEST;
  node->keepNode = 1;
  node->body.key.requestClass = MD_CLASS_NOTICE;
  node->body.key.routing = MD_INTERNAL_SENT;
  node->body.key.op.operation = MD_OP_INPUT_STEP;
  node->body.request.step = MD_STEP_WAKE;
  MdwSendRequest(&io->window, node);
  MdfFreeNode(session, node);
  return 0;
}

void MdfKeyEvent(PCT* window, MdRequestNode* event) {
  PCT* io = ioOf(window);
  WCT* session = io->session;
  BYTE record[MD_EVENT_SIZE];
  MdfEventRecordOf(MD_CODE_KEY, event, record);
  const MdEventFields& e = event->body.event;
  // 1. Keys wait for the page request of a page key.
  if (pageKeyPending(io)) {
    if (e.kind() == MD_KEY_STRING) MdfGiveEventBlock(record);
    return sound(session);
  }
  // 2. A double-byte character or an input-method string with its text:
  // the layer counts characters, the queue holds the text's bytes (UTF-16
  // in a Unicode session, else bytes, two for each wide character).
  if (e.kind() == MD_KEY_STRING) {
    const bool unicode = session->codeKind == MD_CODE_KIND_UNICODE;
    record[MD_EV_CONVERTED] = unicode ? 1 : 0;
    putWord(record, MD_EV_STRING_LENGTH, static_cast<WORD>(unicode || e.eventClass() == kWideRun ? e.length * 2 : e.length));
    if (e.eventClass() == kWideRun) narrowPair(e);
    if (!inputRunning(session) || exchangeRunning(io)) {
      MdfGiveEventBlock(record);
      return sound(session);
    }
    const int r = queueAndWake(wakeTarget(io, MD_EVENT_KEY), record);
    if (r == 1) MdfGiveEventBlock(record);
    if (r != 0) sound(session);
    return;
  }
  // 3.-5. A key code: its assignment, the range-selection key, the keys
  // done at once and the scroll keys.
  WORD code = static_cast<WORD>(e.detail | e.held << 8);
  WORD eventCode = MD_EVENT_KEY;
  if (e.kind() == MD_KEY_FUNCTION) {
    if (!code) return;
    const BYTE shift = static_cast<BYTE>(e.modifiers & 0x07);
    const WORD assignment = assignmentOf(session->windowInfo, code, shift);
    bool rangeKey = false;
    if (MdfSelectionKeysOn(session)) rangeKey = MdfIsSelectionKey(session, code, shift);
    const bool keyUp = e.eventClass() == 1;
    if (keyUp && !rangeKey) return;
    if (!keyUp && rangeKey) return;
    if (!keyUp) {
      const WORD function = assignment && !rangeKey ? assignment : code;
      if (keyboardModeKey(function)) {
        MdfInputModeKey(io, static_cast<BYTE>(function));
        return;
      }
      if (MdfFrameKey(io, function)) {
        if (session->pageKeyOn && (function == session->pageKeyCodes[0] || function == session->pageKeyCodes[1]) &&
            (io->readFlags & MD_READ_ACTIVE))
          io->readFlags |= MD_READ_PAGE_KEY;
        if (session->frameWindow)
          SendMessageA(session->frameWindow, session->savedMessage, session->savedWParam, session->savedLParam);
        return;
      }
      const int scroll = scrollKeyOf(session, rangeKey ? 0 : assignment, code, shift);
      if (scroll >= 0) {
        eventCode = scroll < 4 ? MD_EVENT_SCROLL_LINE : MD_EVENT_SCROLL_PAGE;
        putWord(record, MD_EV_CODE, eventCode);
        record[MD_EV_INPUT_KIND] = kScrollDirections[scroll];
        record[MD_EV_INPUT_KIND + 1] = 0;
      } else if (assignment && !rangeKey) {
        putWord(record, MD_EV_KEY, assignment);
      }
    }
  }
  // 6. As many times as the repeat count says.
  const WORD repeat = static_cast<WORD>(e.x);
  if (!repeat) return;
  if (!inputRunning(session) || exchangeRunning(io)) return sound(session);
  bool full = false;
  for (WORD i = 0; i < repeat; ++i) {
    if (MdfQueueEvent(&session->pibPools[0], record) != 0) {
      if (!full) sound(session);
      full = true;
      continue;
    }
    if ((session->inputState & MD_INPUT_WAITING) && MdfWakeInput(wakeTarget(io, eventCode), 0) != 0) {
      sound(session);
      return;
    }
  }
}

void MdfCommandEvent(PCT* window, WORD code, MdRequestNode* event) {
  PCT* io = ioOf(window);
  WCT* session = io->session;
  BYTE record[MD_EVENT_SIZE];
  MdfEventRecordOf(code, event, record);
  // 1. A button of an item request's window that is not the active one.
  if (code == MD_CODE_BUTTON && (io->requestKind & 0x02) && session->activeIoWindow != io &&
      MdfClickActivate(window, record, 0) == 1)
    return;
  // 2. No input to take the event.
  const bool scroll =
      code == MD_CODE_SCROLL_LINE || code == MD_CODE_SCROLL_PAGE || code == MD_CODE_SCROLL_THUMB || code == 52;
  if (!accepting(io)) {
    if (code == MD_CODE_BUTTON && (io->requestKind & 0x02)) {
      io->focusByEngine = 1;
      MdwSetFocus(&io->window, 1);
      io->focusByEngine = 0;
      return;
    }
    if (scroll && (session->flags2 & MD_FLAGS2_SCROLL_WITHOUT_INPUT)) return;
    return sound(session);
  }
  // 3.
  if (pageKeyPending(io) || exchangeRunning(io)) return sound(session);
  if (queueAndWake(io, record) != 0) sound(session);
}

int MdfMouseCell(PCT* window, BYTE* record) {
  int result = 0;
  const BYTE action = record[MD_EV_ACTION], button = record[MD_EV_DETAIL];
  // 1. The click mark of the left button.
  if (button == MD_MOUSE_LEFT && action == MD_MOUSE_DOWN) window->mouseState |= MD_MOUSE_CLICK_MARK;
  if (button == MD_MOUSE_LEFT && action == MD_MOUSE_UP && (window->mouseState & MD_MOUSE_CLICK_MARK)) {
    window->mouseState &= static_cast<BYTE>(~MD_MOUSE_CLICK_MARK);
    result = 1;
  }
  // 2. The cell under the position.
  PCT* io = ioOf(window);
  LONG x = getLong(record, MD_EV_X), y = getLong(record, MD_EV_Y);
  const int width = std::max<int>(io->cellWidth ? io->cellWidth : io->session->cellWidth, 1);
  const int pitch = std::max<int>((io->cellHeight ? io->cellHeight : io->session->cellHeight) + io->lineSpacing, 1);
  const PCT* place = window;
  if (window != io) {
    x += window->position.left;
    y += window->position.top;
  }
  // Beyond the visible cells nothing; on their far edge, or at or before
  // the window's start, the cell before.
  auto axis = [](LONG at, int unit, int visible, int origin) -> int {
    const LONG edge = LONG(visible) * unit;
    if (at > edge) return 0;
    const int cell = int(at / unit) + origin - ((at == edge || at <= 0) ? 1 : 0);
    return std::max(cell, 0);
  };
  int column = axis(x, width, io->visibleColumns, place->originColumn);
  int line = axis(y, pitch, io->visibleLines, place->originLine);
  if (window != io) {
    if (column > window->originColumn + window->visibleColumns - 1) column = 0;
    if (line > window->originLine + window->visibleLines - 1) line = 0;
  }
  putWord(record, MD_EV_COLUMN, static_cast<WORD>(column));
  putWord(record, MD_EV_LINE, static_cast<WORD>(line));
  putWord(record, MD_EV_FIELD, 0xFFFF);
  putWord(record, MD_EV_FIELD_POSITION, 0);
  if (!column || !line || column > io->formColumns || line > io->formLines) return result;
  // 3. The field of the cell.
  const auto* map = static_cast<const MdCellMapEntry*>(io->cellMap);
  if (!map) return result;
  const MdCellMapEntry& at = map[(line - 1) * io->formColumns + (column - 1)];
  if (at.flags & MD_CELLMAP_FIELD) {
    putWord(record, MD_EV_FIELD, at.field);
    putWord(record, MD_EV_FIELD_POSITION, at.position);
  }
  return result;
}

int MdfClickActivate(PCT* window, BYTE* record, int click) {
  PCT* io = ioOf(window);
  WCT* session = io->session;
  if (!(io->readFlags & MD_READ_ACTIVE) || !(session->inputState & MD_INPUT_KEEP_FOCUS) ||
      (io->stateFlags & MD_PCT_HIDDEN_BY_FRAME))
    return 0;
  // 1. A click in the active window only brings it up.
  if (session->activeIoWindow && session->activeIoWindow != io) {
    const int kind = click ? MdfMousePress(window, record) : 3;
    if (kind == 3) {
      // 2. The click queued, the loop woken at once.
      if (MdfQueueEvent(&session->pibPools[0], record) != 0)
        sound(session);
      else if (session->inputState & MD_INPUT_WAITING)
        MdfWakeInput(io, 1);
    } else {
      // 3. A waiting mouse-event read takes it.
      takeForMouseRead(window, record);
    }
    // 4. The window takes the input: its field's mode and caret, the focus.
    if (io->currentElement && (io->fieldKind == 1 || io->fieldKind == 3)) {
      if (!(session->stateFlags & MD_WCT_INPUT_MODE_HELD)) {
        if (MdfSetFieldInputMode(io) < 0 || MdfApplyInputMode(io) != 0) return sound(session), -1;
      }
      if (MdfSetCaretShape(io) != 0) return sound(session), -1;
    }
    session->stateFlags &= ~MD_WCT_INPUT_MODE_HELD;
    PCT* focus = click && io->currentBlock ? io->currentBlock : window;
    MdwSetFocus(&focus->window, 1);
    return 1;
  }
  // 5. To the top of the session's windows.
  if (session->ioWindows.first != &io->links) {
    MdwActivateChildWindow(io, 0);
    MdfListUnlink(&session->ioWindows, &io->links);
    MdfListPushFront(&session->ioWindows, &io->links);
  }
  return 0;
}

LONG MdfDeactivateWindow(PCT* io) {
  WCT* session = io->session;
  PCT* old = session->activeIoWindow;
  // 1. The input handed over.
  if (MdfActivateIoWindow(io) != 0) return -1;
  session->activeIoWindow = io;
  if (!old || old == io) return 0;
  // 3. The old window's caret leaves.
  if (old->readFlags & MD_READ_ACTIVE) hideInputCaret(old);
  // 4. The focus notice with the old window's number.
  if (session->sessionOptions & MD_OPT_FOCUS_POST) {
    BYTE data[8] = {};
    std::memcpy(data + 4, &old->number, sizeof old->number);
    if (postNotice(session, MD_COMPLETION_FOCUS_MOVED, data, sizeof data) != 0) return -1;
  }
  return 0;
}

void MdfFocusEvent(PCT* window, MdRequestNode* event) {
  PCT* io = ioOf(window);
  WCT* session = io->session;
  // 1. A focus change that the engine made itself.
  if (io->focusByEngine) {
    io->focusByEngine = 0;
    return;
  }
  if ((io->stateFlags & MD_PCT_HIDDEN_BY_FRAME) || !io->window || !IsWindowVisible(io->window)) return;
  const BYTE kind = event->body.event.kind();
  if (kind == 1) {
    // 2. Gained: the input taken over, the caret back, the loop woken.
    if (session->activeIoWindow && session->activeIoWindow != io) {
      if (MdfDeactivateWindow(io) != 0) sound(session);
    } else if (!session->activeIoWindow && io->pendingFormMenu && attachPendingMenu(io) != 0) {
      sound(session);
    }
    // The selection's caret comes back at its end.
    if (selectionActive(io) && MdfSelectionCaretBack(io) != 0) sound(session);
    const bool reads = io->readFlags & MD_READ_ACTIVE;
    if (reads && !(io->readFlags & MD_READ_EVENTS)) {
      if (MdfSetMenuState(io, MD_MENU_ENABLE) != 0) sound(session);
      if (io->currentElement && (io->requestFlags & MD_REQUEST_FREE_CURSOR) &&
          (window == io || window == io->currentBlock)) {
        if (MdfShowFieldCaret(io, io->caretKind, 1) != 0 || MdfSyncLinkedWindows(io, 1, 0, 0) != 0) sound(session);
      }
    }
    session->activeIoWindow = io;
    if (window != io) io->currentBlock = window;
    if (MdfNeedsScrollBars(io) != 0) sound(session);
    if (reads && accepting(io) && MdfWakeInput(io, 1) != 0) sound(session);
    return;
  }
  // 3. Lost (only the active window): the caret leaves with the focus.
  if (session->activeIoWindow != io) return;
  if (!(io->readFlags & MD_READ_ACTIVE)) return;
  if (!selectionActive(io))
    hideInputCaret(io);
  else if (MdfSelectionCaretGone(io) != 0)
    sound(session);
}

namespace {

// The view-size notice of a window or of its main block: the frame, the
// window's number, the computed and the former visible sizes.
LONG postViewSize(PCT* io, int columns, int lines, WORD oldColumns, WORD oldLines) {
  WCT* session = io->session;
  BYTE data[16] = {};
  const DWORD frame = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(session->frameWindow));
  const WORD sizes[4] = {WORD(columns), WORD(lines), oldColumns, oldLines};
  std::memcpy(data, &frame, sizeof frame);
  std::memcpy(data + 4, &io->number, sizeof io->number);
  std::memcpy(data + 8, sizes, sizeof sizes);
  return postNotice(session, MD_COMPLETION_VIEW_SIZE, data, sizeof data);
}

// Step 5 of a resize: every block window at its place in the form, cut to
// the new client area, and its view settled in it.
void resizeBlocks(PCT* io, int clientWidth, int clientHeight, int width, int pitch) {
  WCT* session = io->session;
  const bool keep = io->stateFlags & MD_PCT_KEEP_ORIGIN;
  for (MdListLinks* l = io->blocks.first; l; l = l->next) {
    PCT* b = reinterpret_cast<PCT*>(l);
    // The block's cells at their place in the form, what the client shows
    // of them.
    const int left = (std::max<int>(b->homeColumn, 1) - 1) * width, top = (std::max<int>(b->homeLine, 1) - 1) * pitch;
    const int right = std::min(left + b->formColumns * width, clientWidth);
    const int bottom = std::min(top + b->formLines * pitch, clientHeight);
    b->position = RECT{left, top, std::max(left, right), std::max(top, bottom)};
    if (b->window && MdwResizeChildWindow(session, b, MD_RESIZE_POSITION | MD_RESIZE_SIZE) != 0) sound(session);
    const int columns = std::min<int>(b->formColumns, (b->position.right - left) / width);
    const int lines = std::min<int>(b->formLines, (b->position.bottom - top) / pitch);
    if (columns <= 0 || lines <= 0) {
      b->visibleColumns = b->visibleLines = 0;
      continue;
    }
    const WORD oldColumns = b->visibleColumns, oldLines = b->visibleLines;
    const MdCellPoint oldOrigin{b->originColumn, b->originLine};
    // A grown view whose end would pass the block's area moves back so
    // that the area's end is shown.
    auto settle = [](int size, WORD home, WORD extent, WORD old, WORD& origin, WORD& visible) {
      if (size > old && origin + size - 1 > home + extent - 1) origin = static_cast<WORD>(home + extent - size);
      if (origin < home) origin = home;
      visible = static_cast<WORD>(size);
    };
    const bool changes = columns != oldColumns || lines != oldLines;
    if (keep && changes) {
      // The origin kept: the former view stays; the main block tells the
      // caller its new size.
      if (b->blockIndex == 0 && (session->sessionOptions & MD_OPT_VIEW_SIZE_POST) &&
          postViewSize(io, columns, lines, oldColumns, oldLines) != 0)
        sound(session);
    } else {
      settle(columns, std::max<WORD>(b->homeColumn, 1), b->formColumns, oldColumns, b->originColumn, b->visibleColumns);
      settle(lines, std::max<WORD>(b->homeLine, 1), b->formLines, oldLines, b->originLine, b->visibleLines);
    }
    if (b->originColumn == oldOrigin.column && b->originLine == oldOrigin.line) continue;
    // The moved view: the caret of the current block leaves it while the
    // block is drawn from its new origin, and comes back.
    const bool current = b == io->currentBlock;
    const bool caret = current && io->caretOn;
    if (caret) MdfHideFieldCaret(io, io->caretKind, 3);
    if (io->controlTable) MdwLayoutControls(b, static_cast<MdControlTable*>(io->controlTable));
    MdwRepaint(b);
    if (caret && session->activeIoWindow == io && (io->readFlags & MD_READ_ACTIVE))
      MdfShowFieldCaret(io, io->caretKind, 1);
  }
}

}  // namespace

void MdfSizeEvent(PCT* window, MdRequestNode* event) {
  if (window->kind == MD_PCT_BLOCK_WINDOW) return;
  PCT* io = window;
  WCT* session = io->session;
  if (!io->window || !IsWindowVisible(io->window)) return;
  const MdEventFields& e = event->body.event;
  const int width = std::max<int>(io->cellWidth ? io->cellWidth : session->cellWidth, 1);
  const int pitch = std::max<int>((io->cellHeight ? io->cellHeight : session->cellHeight) + io->lineSpacing, 1);
  // 1. The size in cells that the new client area shows.
  int columns = std::max(0, int(e.length)) / width;
  int lines = std::max(0, int(e.modifiers)) / pitch;
  if (!io->originColumn) io->originColumn = 1;
  if (!io->originLine) io->originLine = 1;
  const WORD oldColumns = io->visibleColumns, oldLines = io->visibleLines;
  const MdCellPoint oldOrigin{io->originColumn, io->originLine};
  const int formColumns = io->formColumns, formLines = io->formLines;
  // 2. It fits the form from the origin: it is the visible size.
  if (io->originColumn + columns - 1 <= formColumns && io->originLine + lines - 1 <= formLines) {
    io->visibleColumns = static_cast<WORD>(columns);
    io->visibleLines = static_cast<WORD>(lines);
  } else if (io->stateFlags & MD_PCT_KEEP_ORIGIN) {
    // 3. The origin kept: the notice, then what remains of the form.
    if ((session->sessionOptions & MD_OPT_VIEW_SIZE_POST) && !io->blocks.first &&
        postViewSize(io, columns, lines, oldColumns, oldLines) != 0)
      return sound(session);
    io->visibleColumns = static_cast<WORD>(std::min(columns, formColumns - io->originColumn + 1));
    io->visibleLines = static_cast<WORD>(std::min(lines, formLines - io->originLine + 1));
  } else {
    // 4. Each axis apart: the origin moves back so that the form's end is
    // shown, to 1 when the window is larger than the form.
    auto settle = [](int size, int extent, WORD& origin, WORD& visible) {
      if (size > extent) {
        origin = 1;
        visible = static_cast<WORD>(extent);
        return;
      }
      if (origin + size - 1 > extent) origin = static_cast<WORD>(extent - size + 1);
      visible = static_cast<WORD>(size);
    };
    settle(columns, formColumns, io->originColumn, io->visibleColumns);
    settle(lines, formLines, io->originLine, io->visibleLines);
  }
  const bool moved = io->originColumn != oldOrigin.column || io->originLine != oldOrigin.line;
  if (moved && !io->blocks.first) {
    const bool caret = io->caretOn;
    if (caret) MdfHideFieldCaret(io, io->caretKind, 3);
    if (io->controlTable) MdwLayoutControls(io, static_cast<MdControlTable*>(io->controlTable));
    MdwRepaint(io);
    if (caret && session->activeIoWindow == io && (io->readFlags & MD_READ_ACTIVE))
      MdfShowFieldCaret(io, io->caretKind, 1);
    WORD failed = 0;
    MdfNotifyLinkedScroll(io, &failed);
  }
  // 5. The block windows follow the new client size.
  if (io->blocks.first) resizeBlocks(io, std::max(0, int(e.length)), std::max(0, int(e.modifiers)), width, pitch);
  // 6. The caret kept in view, the scroll bars set up.
  if (!selectionActive(io) && (io->readFlags & MD_READ_ACTIVE)) MdfKeepCaretVisible(io);
  if (MdfNeedsScrollBars(io) != 0) sound(session);
  // A caret that was outside the view counts as shown once the view holds it.
  if ((io->readFlags & MD_READ_CARET_HIDDEN) &&
      !MdfCaretVisibility(io, MdCellPoint{io->originColumn, io->originLine},
                          MdCellSize{io->visibleColumns, io->visibleLines}, MdCellPoint{io->caretColumn, io->caretLine},
                          nullptr, 1))
    io->readFlags &= ~MD_READ_CARET_HIDDEN;
}

namespace {

// The event kind of a mouse-event record: 1 to 4 for the lowest of the
// action bits 0 to 3 that is set.
WORD mouseKindOf(BYTE action) {
  for (WORD bit = 0; bit < 4; ++bit)
    if (action & (1u << bit)) return static_cast<WORD>(bit + 1);
  return 0;
}

// A button event of a shown window queued for the session's waiting
// mouse-event read, and the frame asked to serve it; true when taken.
bool takeForMouseRead(PCT* window, const BYTE* record) {
  PCT* io = ioOf(window);
  WCT* session = io->session;
  if (!(session->stateFlags & MD_WCT_MOUSE_READ_PENDING) || !session->mouseReadWaiting) return false;
  const BYTE action = record[MD_EV_ACTION];
  if (!(action & (MD_MOUSE_DOWN | MD_MOUSE_UP | MD_MOUSE_DOUBLE))) return false;
  auto* queued = static_cast<MdMouseEventNode*>(MdwHeapAlloc(sizeof(MdMouseEventNode)));
  if (!queued) return sound(session), true;
  std::memset(queued, 0, sizeof *queued);
  MdMouseEventRecord& r = queued->record;
  const int width = std::max<int>(io->cellWidth ? io->cellWidth : session->cellWidth, 1);
  const int pitch = std::max<int>((io->cellHeight ? io->cellHeight : session->cellHeight) + io->lineSpacing, 1);
  WORD column = 0, line = 0, modifiers = 0;
  std::memcpy(&column, record + MD_EV_COLUMN, 2);
  std::memcpy(&line, record + MD_EV_LINE, 2);
  std::memcpy(&modifiers, record + MD_EV_MODIFIERS, 2);
  r.kind = mouseKindOf(action);
  r.window = io->number;
  r.column = column;
  r.row = line;
  r.left = window->originColumn;
  r.top = window->originLine;
  r.right = static_cast<WORD>(window->originColumn + io->visibleColumns - 1);
  r.bottom = static_cast<WORD>(window->originLine + io->visibleLines - 1);
  r.x = getLong(record, MD_EV_X);
  r.y = getLong(record, MD_EV_Y);
  r.flags = action;
  r.modifiers = modifiers & 0xFF;
  r.cellWidth = static_cast<WORD>(width);
  r.linePitch = static_cast<WORD>(pitch);
  r.modified = (modifiers & 0x07) ? 1 : 0;
  r.positionClass = static_cast<BYTE>(MdfMouseArea(width * io->visibleColumns, pitch * io->visibleLines, r.x, r.y));
  std::memcpy(&r.last, record + MD_EV_TIME, sizeof r.last);
  MdfListAppend(&session->mouseEvents, &queued->links);
  if (MdRequestNode* node = MdfGetNode(session)) {
    node->kind = MD_NODE_REQUEST;
    node->body.key.requestClass = MD_CLASS_NOTICE;
    node->body.key.routing = MD_INTERNAL_POSTED;
    node->body.key.op.operation = MD_NOTICE_MOUSE_DONE;
    node->body.event.detail = 1;
    if (MdwPostRequest(MD_POST_REQUEST, &session->frameWindow, node) != 0) MdfFreeNode(session, node);
  }
  return true;
}

}  // namespace

void MdfMouseEventIn(PCT* window, MdRequestNode* event) {
  PCT* io = ioOf(window);
  WCT* session = io->session;
  BYTE record[MD_EVENT_SIZE];
  MdfEventRecordOf(MD_CODE_MOUSE, event, record);
  const bool shown = io->window && IsWindowVisible(io->window);
  if (!shown) {
    // 3. Only releases count: the held buttons and the capture.
    if (record[MD_EV_ACTION] != MD_MOUSE_UP) return;
    session->mouseCaptureMark &= static_cast<BYTE>(~record[MD_EV_DETAIL]);
    if (!(session->mouseCaptureMark & 0x07)) {
      session->mouseCaptureMark &= static_cast<BYTE>(~0x08);
      MdwCaptureMouse(window, 0);
    }
    return;
  }
  // 1. A completed click may activate the window first.
  if (MdfMouseCell(window, record) == 1 && MdfClickActivate(window, record, 1) == 1) return;
  // A waiting mouse-event read takes the session's button events.
  if (takeForMouseRead(window, record)) return;
  // 2. The press's class: 3 the input loop takes it.
  if (MdfMousePress(window, record) != 3) return;
  if (!accepting(io) || pageKeyPending(io)) return;
  if (exchangeRunning(io)) return sound(session);
  if (queueAndWake(io, record) != 0) sound(session);
}

void MdfWindowEvent(WORD code, MdRequestNode* node, PCT* window) {
  switch (code) {
    case MD_CODE_KEY:
      MdfKeyEvent(window, node);
      break;
    case MD_CODE_MENU:
    case MD_CODE_BUTTON:
    case MD_CODE_SCROLL_LINE:
    case MD_CODE_SCROLL_PAGE:
    case MD_CODE_SCROLL_THUMB:
    case 52:
    case MD_CODE_TIMER:
      MdfCommandEvent(window, code, node);
      break;
    case MD_CODE_MOUSE:
      MdfMouseEventIn(window, node);
      break;
    case MD_CODE_SIZE:
      MdfSizeEvent(window, node);
      break;
    case MD_CODE_FOCUS:
      MdfFocusEvent(window, node);
      break;
    case MD_CODE_OLE:
      MdfRepaintOleItem(ioOf(window), node);
      break;
    default:
      break;
  }
}

void MdfAttachPendingMenu(PCT* window, MdRequestNode* node) {
  node->reply = attachPendingMenu(ioOf(window)) != 0 ? 1 : 0;
}
