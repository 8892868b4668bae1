// The input event loop of a read and the field step it shares with the
// internal requests: the step request that the read posts to its window
// settles the current field and sets the input up, ends a read whose
// session asked for its end, and takes the session's queued events one at
// a time to their handlers, keeping the caret in view after each; when a
// handler ends the input the fields are stored and the read is completed,
// and when it only asks for another field that field becomes current and
// the loop posts itself the next step.
#include <algorithm>
#include <cstring>

#include "block_layout.h"
#include "caret_place.h"
#include "dde_exchange.h"
#include "display_api.h"
#include "display_trace.h"
#include "edit_keys.h"
#include "event_queue.h"
#include "field_checks.h"
#include "field_colours.h"
#include "field_refresh.h"
#include "frame_dispatch.h"
#include "input_modes.h"
#include "io_controls.h"
#include "io_internal_requests.h"
#include "key_dispatch.h"
#include "non_key_events.h"
#include "range_selection.h"
#include "read_completion.h"
#include "read_request.h"
#include "window_events.h"

namespace {

// The step's flag byte.
constexpr BYTE kHoldQueue = 0x01;
constexpr BYTE kSoundFirst = 0x02;
// Request options: build the current field's work cells at each step.
constexpr DWORD kCellsEachStep = 0x04000000u;
// Completion kinds of a field change.
constexpr BYTE kByKey = 16;
constexpr BYTE kByPointer = 32;
constexpr BYTE kAfterErrors = 48;
constexpr BYTE kIntoView = 64;
// The session's second flag word: the blanks of the edits are empty cells.
constexpr WORD kEditSpace = 0x04;

WORD codeOf(const BYTE* event) {
  WORD w;
  std::memcpy(&w, event + MD_EV_CODE, sizeof w);
  return w;
}

long currentOf(const PCT* io) { return io->currentElement ? long(io->currentElement) - 1 : -1; }
int kindOf(const PCT* io, WORD element) { return MdfWindowItem(io, element)->it_fkind & 0x0F; }
bool editable(int kind) { return kind == 1 || kind == 3; }

LONG dispatch(PCT* io, BYTE* event) {
  switch (codeOf(event)) {
    case MD_EVENT_KEY:
      return MdfKeyDispatch(io, event);
    case MD_EVENT_MENU:
      return MdfMenuEvent(io, event);
    case MD_EVENT_BUTTON:
      return MdfButtonEvent(io, event);
    case MD_EVENT_SCROLL_LINE:
    case MD_EVENT_SCROLL_PAGE:
    case MD_EVENT_THUMB:
    case MD_EVENT_THUMB2:
      return MdfScrollEvent(io, event);
    case MD_EVENT_MOUSE:
      return MdfMouseEvent(io, event);
    case MD_EVENT_DEVICE:
      return MdfDeviceEvent(io, event);
    case MD_EVENT_TOUCH:
      return MdfTouchEvent(io, event);
    default:
      return 0;
  }
}

void endWith(PCT* io, BYTE kind, const char key[4]) {
  io->readFlags |= MD_READ_STOP | MD_READ_COMPLETE;
  io->completionKind = kind;
  std::memcpy(io->attentionKey, key, 4);
}

// Failure path: the window back to idle and the completion with the code.
LONG failWith(PCT* io, char a, char b, int site) {
  MpFeedbackArea* f = io->feedbackArea;
  if (f) MdfSetCode(f, a, b, site);
  MdfEndRead(io);
  WCT* session = io->session;
  HWND notify =
      f && f->notifyWindow ? reinterpret_cast<HWND>(static_cast<ULONG_PTR>(f->notifyWindow)) : session->notifyWindow;
  io->currentRequest = nullptr;
  return MdfCompleteRequest(session, &notify, f, MD_COMPLETION_READ);
}
LONG fail(PCT* io, int site) { return failWith(io, 'C', 'X', site); }

// Step 2: the current field settled at the start of a step.
LONG settleField(PCT* io, BYTE step) {
  const long element = currentOf(io);
  if (element < 0) {
    if (io->requestOptions & MD_READ_NO_FIELD_INPUT) {
      const char none[4] = {0, 0, 0, 0};
      endWith(io, MD_END_NO_DATA, none);
    }
    return 0;
  }
  if ((io->requestOptions & kCellsEachStep) && MdfMakeFieldWorkCells(io) != 0) return 1410;
  const int kind = kindOf(io, WORD(element));
  if (editable(kind)) {
    if ((io->requestFlags & MD_REQUEST_ZERO_MAXIMUM) && io->cellBuffer) {
      MdfFillCells(static_cast<MdDisplayCell*>(io->cellBuffer), io->cellCount, 0);
    } else if (MdfMakeFieldWorkCells(io) != 0) {
      return 1401;
    }
    if ((io->fieldKind == 3 || io->fieldKind == 4) && MdfControlsInputMethod(io->session) &&
        MdfSetFieldInputMode(io) < 0)
      return 1402;
    MdfSelectionKeyEnd(io);
    return 0;
  }
  if (MdfSelectionOf(io, WORD(element))) {
    // A change by mouse or button only asks whether the selection ends
    // the input; otherwise the field is selected as it is entered.
    if (!(step == MD_STEP_FIELD && io->completionKind == kByPointer)) MdfSelectField(io, WORD(element));
  }
  MdfSelectionKeyEnd(io);
  return 0;
}

// Step 5: the first step sets the input up.
LONG firstStep(PCT* io) {
  WCT* session = io->session;
  if (MdfUpdateFieldButtons(io, 1) != 0) return 1412;
  MdfKeepMaskedControlsDisabled(io);
  if (MdfSetMenuState(io, MD_MENU_ENABLE) != 0) return 1413;
  if (session->closeItemGrey & 0x02) {
    if (MdwEnableCloseMenu(session) != 0) return 1414;
    session->closeItemGrey &= static_cast<BYTE>(~0x02);
  }
  if (io->window) MdwStartBlinkTimer(io);
  io->readFlags |= MD_READ_ACCEPTED;
  session->inputState |= MD_INPUT_RUNNING;
  return 0;
}

// The caret's place from the cursor index of the current field.
void caretFromCursor(PCT* io) {
  const WORD width = std::max<WORD>(io->cellsPerLine && io->fieldLines > 1 ? io->cellsPerLine : io->cellCount, 1);
  const WORD line = static_cast<WORD>(io->fieldLine + (io->fieldLines > 1 ? io->cursorIndex / width : 0));
  io->caretColumn =
      static_cast<WORD>(io->fieldColumn + (io->fieldLines > 1 ? io->cursorIndex % width : io->cursorIndex));
  if (line != io->caretLine) io->requestFlags |= MD_REQUEST_LINE_CHANGED;
  io->caretLine = line;
}

MdCellPoint originOf(const PCT* w) { return MdCellPoint{w->originColumn, w->originLine}; }
MdCellSize visibleOf(const PCT* w) { return MdCellSize{w->visibleColumns, w->visibleLines}; }

// The working window's view moved to origin: its content scrolled, its
// scroll bars and linked windows told.
LONG moveView(PCT* io, PCT* w, MdCellPoint origin) {
  const int columns = int(origin.column) - int(w->originColumn), lines = int(origin.line) - int(w->originLine);
  if (!columns && !lines) return 0;
  const bool shown = io->caretOn;
  if (shown) MdfHideFieldCaret(io, io->caretKind, 3);
  w->originColumn = origin.column;
  w->originLine = origin.line;
  if (w->window) MdwScrollClient(w, columns, lines);
  if (MdfNeedsScrollBars(w) != 0) return -1;
  if (shown && MdfShowFieldCaret(io, io->caretKind, 1) != 0) return -1;
  WORD failed = 0;
  MdfNotifyLinkedScroll(w, &failed);
  return 0;
}

// Step 7d: after a handler, the caret's character kept in view.
LONG followCaret(PCT* io) {
  PCT* w = MdfWorkingWindow(io);
  if ((io->readFlags & MD_READ_CARET_HIDDEN) &&
      MdfCaretVisibility(io, originOf(w), visibleOf(w), MdCellPoint{io->caretColumn, io->caretLine}, nullptr, 1) == 0)
    io->readFlags &= ~MD_READ_CARET_HIDDEN;
  const long element = currentOf(io);
  if (element < 0) return 0;
  if ((io->requestFlags & MD_REQUEST_FIELD_CHANGED) && io->fieldLines > 1 && MdfRelayoutField(io) < 0) return -1;
  const bool moved = io->requestFlags & MD_REQUEST_CURSOR_MOVED;
  if (moved) caretFromCursor(io);
  if (!moved && !(io->requestFlags & MD_REQUEST_FIELD_CHANGED)) return 0;
  MdCellPoint wanted{};
  const int direction =
      MdfCaretVisibility(io, originOf(w), visibleOf(w), MdCellPoint{io->caretColumn, io->caretLine}, &wanted, 1);
  if (!direction) return 0;
  // The origin before the caret first scrolled the field's view.
  if (!(io->requestFlags & MD_REQUEST_ORIGIN_SAVED)) {
    w->savedOriginColumn = w->originColumn;
    w->savedOriginLine = w->originLine;
    io->requestFlags |= MD_REQUEST_ORIGIN_SAVED;
  }
  if ((io->requestFlags & (MD_REQUEST_VISIBILITY_NOTED | MD_REQUEST_LINE_CHANGED))) return 0;
  MdCellPoint origin = wanted;
  MdfScrollToCaret(w, MdfSessionScrollSteps(io->session), originOf(w), visibleOf(w), direction, &origin, 0);
  return moveView(io, w, origin);
}

// Step 8 after the field was left: the read completed, or the input goes
// on in another field.
LONG endInput(PCT* io) {
  WCT* session = io->session;
  io->readFlags &= ~MD_READ_EVENTS;
  if (io->requestFlags & MD_REQUEST_RESTART) {
    io->requestFlags &= ~MD_REQUEST_RESTART;
    io->readFlags &= ~MD_READ_STOP;
    return 0;
  }
  if (MdfLeaveField(io) != 0) return fail(io, 1425);
  if (!(io->readFlags & MD_READ_COMPLETE)) {
    const LONG r = MdfNextField(io);
    io->readFlags &= ~MD_READ_STOP;
    if (r == -1) return fail(io, 1429);
    if (r == -2) return failWith(io, 'G', '3', 1430);
    return 0;
  }
  switch (MdfRunDdeExchange(io)) {
    case -1:
      return fail(io, 1428);
    case 1:
      io->completionKind = MD_END_NO_DATA;
      io->readFlags |= MD_READ_KEEP_EDIT;
      break;
    case 2:
      if (MdfDdeResumeField(io) != 0) return fail(io, 1426);
      if (MdfDdeResumeInput(io) != 0) return fail(io, 1427);
      io->readFlags &= ~(MD_READ_STOP | MD_READ_COMPLETE);
      return 0;
    default:
      break;
  }
  io->readFlags &= ~(MD_READ_STOP | MD_READ_COMPLETE);
  if (MdfCompleteRead(io, 0) == -1)
    MdfShowErrorFields(io);
  else if (session->pendingReads)
    session->inputState |= MD_INPUT_WAITING;
  return 0;
}

// The navigation kind of a field change by key, from the last key
// function; 0 for a key that names none.
int navigationOfKey(BYTE function) {
  switch (function) {
    case 78:
      return MD_NAV_LEFT;
    case 79:
      return MD_NAV_RIGHT;
    case 88:
    case 167:
      return MD_NAV_FIRST_MAPPED;
    case 89:
    case 163:
    case 166:
    case 225:
      return MD_NAV_NEXT;
    case 90:
    case 137:
      return MD_NAV_PREVIOUS;
    case 93:
      return MD_NAV_NEXT_LINE;
    case 94:
      return MD_NAV_UP;
    case 95:
      return MD_NAV_DOWN;
    default:
      return 0;
  }
}
bool cursorKey(BYTE function) { return function == 78 || function == 79 || function == 94 || function == 95; }

// The block of the working window that holds a cell.
PCT* blockAt(PCT* io, WORD column, WORD line) {
  for (MdListLinks* l = io->blocks.first; l; l = l->next) {
    PCT* b = reinterpret_cast<PCT*>(l);
    if (column >= b->areaFirstColumn && column < b->areaFirstColumn + b->areaColumns && line >= b->areaFirstLine &&
        line < b->areaFirstLine + b->areaLines)
      return b;
  }
  return nullptr;
}

// Step 5 of a field change: the new field brought into view.
LONG bringIntoView(PCT* io) {
  PCT* w = MdfWorkingWindow(io);
  const MdItt2Element* e = MdfWindowItem2(io, WORD(io->currentElement - 1));
  const WORD width = e->cellsPerLine ? e->cellsPerLine : e->cells;
  const MdCellPoint from{e->column, e->row};
  const MdCellPoint to{static_cast<WORD>(e->column + (width ? width - 1 : 0)),
                       static_cast<WORD>(e->row + (e->lines > 1 ? e->lines - 1 : 0))};
  MdCellPoint origin = originOf(w);
  MdCellPoint wanted{};
  int direction = MdfCaretVisibility(io, origin, visibleOf(w), from, &wanted, 0);
  if (direction)
    MdfScrollToCaret(w, MdfSessionScrollSteps(io->session), originOf(w), visibleOf(w), direction, &wanted, 1);
  origin = wanted;
  const int right = MdfCaretVisibility(io, origin, visibleOf(w), to, &wanted, 0);
  if (right & (MD_CARET_OUT_RIGHT | MD_CARET_OUT_BELOW) && !direction) origin = wanted;
  return moveView(io, w, origin);
}

}  // namespace

int MdfLeaveField(PCT* io) {
  WCT* session = io->session;
  const long element = currentOf(io);
  auto* cells = static_cast<MdDisplayCell*>(io->cellBuffer);
  // 1. A right-aligned single-byte field tidied: its blanks squeezed and
  // its text aligned right, room left for the minus sign of a signed field.
  if (element >= 0 && cells && (session->flags2 & kEditSpace) && !(io->requestFlags & MD_REQUEST_CARET_KEPT) &&
      !(io->requestFlags & MD_REQUEST_ZERO_MAXIMUM) && !(io->requestOptions & 0x02) && MdfRightToLeft(io) &&
      io->fieldKind == 1 && editable(kindOf(io, WORD(element))) && MdfTakesInput(io, WORD(element))) {
    const WORD n = io->cellCount;
    const int blanks = MD_BLANK_EMPTY;
    MdfSqueezeBlanks(session, cells, n, blanks);
    MdfJustifyRight(session, cells, n, blanks);
    if ((io->numericSettings & MD_FIELD_MINUS) && !MdfHasMinusSign(cells, n) &&
        MdfCountLeadingBlanks(session, cells, n, blanks) >= 1 && n > 1)
      MdfShiftCells(cells + 1, cells, WORD(n - 1));
    MdfSetKindOfBlanks(session, cells, n, io->sizeMode, 0, 1);
    io->requestFlags |= MD_REQUEST_FIELD_CHANGED;
  }
  // 2. The field's display brought up to date; the caret leaves it.
  if (MdfRefreshField(io) != 0) return -1;
  if ((io->requestFlags & MD_REQUEST_FREE_CURSOR) || io->caretOn) {
    MdfHideFieldCaret(io, io->caretKind, 3);
    MdfSyncLinkedWindows(io, 3, 0, 0);
  }
  // 3. The insert indicator of the status line.
  if (session->statusLineOn && session->forcedInsert) {
    session->forcedInsert = 0;
    MdwRedrawIndicator(session);
  }
  // 4. A field typed as one replacement goes back into the planes whole.
  if (element >= 0 && MdfTakesInput(io, WORD(element)) && io->completionKind != MD_END_RELEASE) {
    if (editable(kindOf(io, WORD(element))) && cells && !(io->requestFlags & MD_REQUEST_ZERO_MAXIMUM) &&
        !(io->requestOptions & 0x02) && (io->requestFlags & MD_REQFLAG_REPLACE)) {
      const MdIttElement* item = MdfWindowItem(io, WORD(element));
      WORD* codes = MdfWindowCharacters(io);
      MdCellPair* states = MdfWindowPairs(io, MD_WB_STATES);
      if (codes && states) MdwSplitCells(cells, codes + item->it_abaddr, states + item->it_abaddr, io->cellCount);
      if (MdFieldState* s = MdfFieldState(io, WORD(element))) s->state |= MD_FS_CHANGED;
    }
    if (io->window) MdwShowInputMode(io);
  }
  // 5.
  io->requestFlags &= ~(MD_REQUEST_FIELD_CHANGED | MD_REQFLAG_REPLACE);
  return 0;
}

LONG MdfNextField(PCT* io) {
  const long old = currentOf(io);
  const BYTE kind = io->completionKind;
  long target = old;
  bool found = true;
  // 1. The target field.
  if (io->fieldScope & (MD_SCOPE_LIST | MD_SCOPE_ALL)) {
    if (kind == kAfterErrors) {
      target = MdfNavigate(io, MD_NAV_FIRST_MAPPED, 0);
    } else if (kind == kByKey) {
      const int navigation = navigationOfKey(io->lastKeyFunction);
      target = navigation ? MdfNavigate(io, navigation, old >= 0 ? old : 0xFFFF) : -1;
    } else if (kind == kByPointer || kind == kIntoView) {
      target = io->targetField == 0xFFFF ? -1 : long(io->targetField);
      io->targetField = 0xFFFF;
    }
    if (target < 0) {
      found = false;
      MdwSound(io->session, 0, 0, 0);
      target = old;
    }
  }
  // 2. A radio-style group left for another of its fields.
  if (old >= 0 && target >= 0 && target != old && MdfSelectionOf(io, WORD(old)) &&
      MdfSelectionOf(io, WORD(old)) == MdfSelectionOf(io, WORD(target)) && kind != kByPointer)
    MdfDeselectField(io, WORD(old));
  // 3. The target made current.
  bool blockChanged = false;
  if (found && target >= 0) {
    io->currentElement = static_cast<WORD>(target + 1);
    const MdItt2Element* e = MdfWindowItem2(io, WORD(target));
    io->fieldColumn = e->column;
    io->fieldLine = e->row;
    io->cellCount = e->cells;
    io->cellsPerLine = static_cast<BYTE>(e->cellsPerLine);
    io->fieldLines = static_cast<BYTE>(e->lines);
    io->cursorIndex = 0;
    if (MdfLoadFieldAttributes(io) != 0) return -1;
    io->requestFlags &= ~(MD_REQUEST_CURSOR_MOVED | MD_REQUEST_FIELD_CHANGED | MD_REQUEST_NO_FIELD |
                          MD_REQUEST_FREE_CURSOR | MD_REQUEST_ORIGIN_SAVED);
    io->readFlags &= ~MD_READ_CARET_HIDDEN;
    if (io->blocks.first) {
      PCT* block = blockAt(io, e->column, e->row);
      blockChanged = block && block != io->currentBlock;
      if (block) io->currentBlock = block;
    }
    // 4. The caret on the field, the field in view.
    io->wantedColumn = io->wantedLine = 0;
    MdfPlaceCaret(io);
    // The field left hid the caret: the active window shows it again.
    if ((!io->session->activeIoWindow || io->session->activeIoWindow == io) &&
        MdfShowFieldCaret(io, io->caretKind, 1) != 0)
      return -1;
    if ((blockChanged && cursorKey(io->lastKeyFunction)) || kind == kIntoView) {
      if (MdfFitFieldToWindow(io) != 0) return -1;
    } else if (bringIntoView(io) != 0) {
      return -1;
    }
  }
  // The field change is done: a kept click has placed the caret.
  io->requestFlags &= ~MD_REQUEST_STOP;
  // 6. The new field's input mode.
  if (currentOf(io) >= 0 && editable(kindOf(io, WORD(currentOf(io))))) {
    const LONG mode = MdfSetFieldInputMode(io);
    if (mode < 0) return -1;
    if (mode == 0 && blockChanged) MdfMarkModePending(io);
  }
  // 7. The next step.
  const LONG posted = MdfPostInputStep(io, MD_STEP_FIELD, 0);
  if (posted != 0) return posted;
  if (blockChanged && io->currentBlock) MdwSetFocus(&io->currentBlock->window, 1);
  return 0;
}

int MdfKeepCaretVisible(PCT* io) {
  if (!(io->readFlags & MD_READ_ACTIVE) || !(io->requestFlags & MD_REQUEST_FREE_CURSOR) ||
      (io->readFlags & MD_READ_CARET_HIDDEN))
    return 0;
  PCT* w = MdfWorkingWindow(io);
  const int direction =
      MdfCaretVisibility(io, originOf(w), visibleOf(w), MdCellPoint{io->caretColumn, io->caretLine}, nullptr, 1);
  if (!direction) return 0;
  const long element = currentOf(io);
  // A character of the current field that the view shows takes the caret.
  if (element >= 0 && editable(kindOf(io, WORD(element)))) {
    MdfFitFieldToWindow(io);
    if (!MdfCaretVisibility(io, originOf(w), visibleOf(w), MdCellPoint{io->caretColumn, io->caretLine}, nullptr, 1)) {
      io->requestFlags &= ~MD_REQUEST_CURSOR_MOVED;
      MdfShowFieldCaret(io, io->caretKind, 2);
      return 0;
    }
  }
  if (io->requestKind & 0x02) return 0;
  // Else the nearest field towards the view.
  const int navigation = (direction & MD_CARET_OUT_ABOVE)   ? MD_NAV_COLUMN_TOPMOST
                         : (direction & MD_CARET_OUT_BELOW) ? MD_NAV_COLUMN_LOWEST
                         : (direction & MD_CARET_OUT_LEFT)  ? MD_NAV_LINE_LEFTMOST
                                                            : MD_NAV_LINE_RIGHTMOST;
  const long target = MdfNavigate(io, navigation, element >= 0 ? element : 0xFFFF);
  if (target < 0 || target == element) return 0;
  io->completionKind = kIntoView;
  io->targetField = static_cast<WORD>(target);
  MdfLeaveField(io);
  MdfNextField(io);
  return 1;
}

LONG MdfInputStep(PCT* io, MdRequestNode* node) {
  if (!(io->readFlags & MD_READ_ACTIVE)) return 0;
  WCT* session = io->session;
  const BYTE step = node->body.request.step;
  const BYTE flags = node->body.request.stepFlags;
  // 2. A new step: the key of the last end forgotten, the field settled.
  if (step != MD_STEP_WAKE) {
    std::memset(io->attentionKey, ' ', sizeof io->attentionKey);
    io->attentionKeyBytes[0] = io->attentionKeyBytes[1] = 0;
    io->keyNumber = 0;
    io->lastKeyFunction = 0;
    if (flags & kHoldQueue) {
      MdfFlushEvents(&session->pibPools[0], io->targetPending ? 2 : 0);
      session->inputState |= MD_INPUT_HOLD_EVENTS;
    }
    if ((flags & kSoundFirst) && MdwSound(session, 0, 0, 0) != 0) return fail(io, 1400);
    io->readFlags &= ~MD_READ_EVENTS;  // the field is settled, no event is being processed
    if (const LONG site = settleField(io, step)) return fail(io, int(site));
  }
  // 3. A cancel of every read that came while none was pending ends this one.
  if (session->stateFlags & MD_WCT_CANCEL_REQUESTED) {
    session->stateFlags &= ~MD_WCT_CANCEL_REQUESTED;
    endWith(io, MD_END_CANCEL, "RC00");
    if (io->feedbackArea) MdfSetCode(io->feedbackArea, '5', 'A', 1411);
  }
  // 4. The field a new step settled goes to the trace.
  if (io->readFlags & MD_READ_COMPLETE) return endInput(io);
  if (step != MD_STEP_WAKE) MdfTraceCursor(io);
  // 5.
  if (step == MD_STEP_FIRST)
    if (const LONG site = firstStep(io)) return fail(io, int(site));
  // 6. The events of a window that is not the active one wait for it, and
  // so do those of a window that waits while another one is selected.
  io->readFlags |= MD_READ_EVENTS;
  if (session->activeIoWindow && session->activeIoWindow != io) return 0;
  if (io->stateFlags & MD_PCT_WAITING) return 0;
  if (MdfSetCaretShape(io) != 0) return fail(io, 1415);
  if ((session->inputState & MD_INPUT_KEEP_FOCUS) && (io->requestFlags & MD_REQUEST_FREE_CURSOR) &&
      io->currentElement) {
    if (MdfShowFieldCaret(io, io->caretKind, 1) != 0) return fail(io, 1416);
    if (MdfSyncLinkedWindows(io, 1, 0, 0) != 0) return fail(io, 1417);
  }
  // 7. The event loop.
  const bool selectionKeys = MdfSelectionKeysOn(session);
  MdEventNode taken{};
  for (;;) {
    if (MdfNextEvent(&session->pibPools[0], &taken) != 0) {
      if (MdfRefreshField(io) != 0) return fail(io, 1418);
      if (MdfRestoreSelectionCaret(io) != 0) return fail(io, 1419);
      if (MdfDrawSelection(io) != 0) return fail(io, 1420);
      session->inputState |= MD_INPUT_WAITING;
      return 0;
    }
    BYTE* event = taken.event;
    // a. The range-selection keys first.
    if (selectionKeys) {
      const LONG r = MdfSelectionKeyStep(session, io, event);
      if (r < 0) return MdfGiveEventBlock(event), fail(io, 1421);
      if (r == 1) {
        MdfGiveEventBlock(event);
        if (io->readFlags & MD_READ_STOP) return endInput(io);
        continue;
      }
    }
    // b. While the field keeps the caret only the mouse reaches it.
    if ((io->requestFlags & MD_REQUEST_CARET_KEPT) && codeOf(event) != MD_EVENT_MOUSE) {
      MdfGiveEventBlock(event);
      if (MdwSound(session, 0, 0, 0) != 0) return fail(io, 1422);
      continue;
    }
    // c. The handler of the event.
    io->requestFlags &= ~MD_REQUEST_VISIBILITY_NOTED;
    if (io->requestFlags & MD_REQUEST_FREE_CURSOR) {
      io->requestFlags &= ~MD_REQUEST_CURSOR_MOVED;
      PCT* w = MdfWorkingWindow(io);
      if (MdfCaretVisibility(io, originOf(w), visibleOf(w), MdCellPoint{io->caretColumn, io->caretLine}, nullptr, 1))
        io->requestFlags |= MD_REQUEST_VISIBILITY_NOTED;
    }
    LONG r = 0;
    if (selectionKeys) r = MdfClipboardKey(io, event);
    if (r < 0) return MdfGiveEventBlock(event), fail(io, 1424);
    if (r == 0) r = dispatch(io, event);
    MdfGiveEventBlock(event);
    if (r == -2) return failWith(io, 'G', 'N', 1431);
    if (r == -3) return failWith(io, '2', '1', 1432);
    if (r < 0) return fail(io, 1423);
    // d. The caret kept in view.
    io->requestFlags &= ~MD_REQUEST_LINE_CHANGED;
    if (followCaret(io) != 0) return fail(io, 1423);
    // e.
    if (io->readFlags & MD_READ_STOP) return endInput(io);
  }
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
