// Caret placement and display, the line-end layout of multi-line fields,
// character acceptance and the input-mode keys.
#include "caret_place.h"
#include "io_internal_requests.h"

#include <algorithm>

#include "block_layout.h"
#include "display_api.h"
#include "frame_dispatch.h"

namespace {

// The field and caret state used here is kept in the I/O window. A block is therefore replaced by
// its owner first; a block without an owner stands for itself.
PCT* ioOf(PCT* window) { return window->kind == MD_PCT_BLOCK_WINDOW && window->owner ? window->owner : window; }

// currentElement is 1-based with 0 for none; the result is 0-based with -1 for none. Callers must
// test for -1 before the cast to WORD, which would turn it into 65535.
long currentOf(const PCT* window) { return window->currentElement ? long(window->currentElement) - 1 : -1; }
MdDisplayCell* cellsOf(PCT* window) { return static_cast<MdDisplayCell*>(window->cellBuffer); }
// A field without a line width counts as one line of all its cells. The result is 0 for a field
// without cells.
WORD perLine(const PCT* window) { return window->cellsPerLine ? window->cellsPerLine : window->cellCount; }

// The caret at a cursor index of the current field.
void caretAtIndex(PCT* window, WORD index) {
  window->cursorIndex = index;
  const WORD n = std::max<WORD>(perLine(window), 1);
  window->caretColumn = static_cast<WORD>(window->fieldColumn + index % n);
  window->caretLine = static_cast<WORD>(window->fieldLine + index / n);
}

bool hasButton(const PCT* window, long element) {
  return element >= 0 && (MdfWindowItem(window, WORD(element))->it_fkind & MD_ITT_BUTTON);
}
bool isSelection(const PCT* window, long element) {
  return element >= 0 && MdfSelectionOf(window, WORD(element)) != nullptr;
}
// The caret kind of a selection field: its button's focus, the focus mark
// when the session shows them (SLCSTATECHG), else the text caret.
BYTE selectionCaretKind(const PCT* window, long element) {
  // A button goes before the session's switch, so a selection field with a button never gets the
  // focus mark.
  if (hasButton(window, element)) return MD_CARET_BUTTON;
  const MdWindowInfo* info = window->session ? window->session->windowInfo : nullptr;
  return info && MdfSwitchOn(info, MD_SW_SLCSTATECHG) ? MD_CARET_FOCUS_MARK : MD_CARET_TEXT;
}

bool aligns(const PCT* window) { return !(window->requestOptions & MD_READ_NO_ALIGN); }

void align(PCT* window) {
  if (!aligns(window)) return;
  // The correction is worked out from caretColumn and caretLine, so both must be set before this
  // call. The caret and the cursor index then move by the same number of cells, and the line
  // stays.
  const int correction = MdfAlignCaretCell(window);
  window->caretColumn = static_cast<WORD>(window->caretColumn + correction);
  window->cursorIndex = static_cast<WORD>(window->cursorIndex + correction);
}

bool isStart(const MdDisplayCell& c) { return c.flags & MD_CELL_START; }
bool isEmpty(const MdDisplayCell& c) { return MdfCellIsEmpty(&c); }
bool isPadding(const MdDisplayCell& c) { return c.flags & MD_CELL_CUT; }

// The window used for the caret: the current block's with several blocks.
PCT* caretWindow(PCT* window) {
  PCT* io = ioOf(window);
  if (io->blocks.first && io->currentBlock) return io->currentBlock;
  return io;
}

}  // namespace

WORD MdfCountContinuation(const MdDisplayCell* cells, WORD index, WORD count, int backward) {
  // Counts from the index itself until a character's start, an empty cell or the end of the range.
  // Going backward from a continuation cell, the count is the distance to the start: 1 from the
  // second cell of a two-cell character, 0 from its first. The backward index is an int so that it
  // can pass below 0.
  WORD n = 0;
  if (backward) {
    for (int i = index; i >= 0 && i < count && !isStart(cells[i]) && !isEmpty(cells[i]); --i) ++n;
  } else {
    for (WORD i = index; i < count && !isStart(cells[i]) && !isEmpty(cells[i]); ++i) ++n;
  }
  return n;
}

int MdfAlignCaretCell(PCT* window) {
  PCT* io = ioOf(window);
  const long element = MdfFieldAt(io, io->caretLine, io->caretColumn);
  const long at = MdfMapIndex(io, io->caretLine, io->caretColumn);
  if (element < 0 || at < 0) return 0;
  // The map turns the caret's screen position into the cell index within its field. A position
  // outside any field has been answered with 0, no correction, before this.
  const WORD index = static_cast<const WORD*>(MdfWindowFormOf(io)->buffers[MD_WB_MAP_INDEX].data)[at];
  if (MdfRightToLeft(io)) return MdfCellGeometry(io, WORD(element), index, MD_SPAN_AFTER);
  // Left to right the caret goes back to the character's start: a backward span of 1 gives 0, one
  // of 2 gives -1. Right to left the correction is added forward instead.
  return -int(MdfCellGeometry(io, WORD(element), index, MD_SPAN_BACK) - 1);
}

void MdfEntryPosition(PCT* window) {
  PCT* io = ioOf(window);
  const MdDisplayCell* cells = cellsOf(io);
  const WORD n = io->cellCount;
  io->caretColumn = io->fieldColumn;
  if (!cells || !n) return caretAtIndex(io, 0);
  // A cell that holds the fill character wins over the search for text. A fill character of 0
  // skips this pass.
  const WORD fill = static_cast<BYTE>(io->fillCharacter);
  for (WORD i = 0; fill && i < n; ++i)
    if (!isEmpty(cells[i]) && cells[i].code == fill) return caretAtIndex(io, i);
  const WCT* session = io->session;
  const bool enteredBlanks = session && MdfKeepsEnteredBlanks(session);
  auto blank = [&](const MdDisplayCell& c) {
    if (isEmpty(c)) return true;
    // When the session keeps entered blanks, a space counts as blank only if it is marked as
    // filler, so a space that was typed can hold the caret.
    if (c.code == 0x20) return !enteredBlanks || (c.attribute & MD_ATTR_FILLER);
    return session && c.code == session->doubleSpace;
  };
  // Finds the nonblank cell nearest the side where entry starts. For two blanks followed by 12,
  // left to right gives index 2; for 12 followed by two blanks, right to left gives index 1. A
  // wholly blank field gives its last or first cell.
  if (MdfRightToLeft(io)) {
    for (int i = n - 1; i >= 0; --i)
      if (!blank(cells[i])) return caretAtIndex(io, WORD(i));
    return caretAtIndex(io, WORD(n - 1));
  }
  for (WORD i = 0; i < n; ++i)
    if (!blank(cells[i])) return caretAtIndex(io, i);
  caretAtIndex(io, 0);
}

void MdfDefaultCaretPlace(PCT* window) {
  PCT* io = ioOf(window);
  const long element = currentOf(io);
  if (isSelection(io, element)) {
    // Selection fields stop here: neither the clicked character nor the alignment applies to them.
    io->caretKind = selectionCaretKind(io, element);
    caretAtIndex(io, 0);
    return;
  }
  if (io->requestOptions & MD_READ_FILL_ENTRY) {
    MdfEntryPosition(io);
  } else if (MdfRightToLeft(io)) {
    caretAtIndex(io, io->cellCount ? WORD(io->cellCount - 1) : 0);
  } else {
    caretAtIndex(io, 0);
  }
  // A field made current by a click keeps the clicked character.
  if ((io->requestFlags & MD_REQUEST_STOP) && io->completionKind == 32 && io->keptClick < io->cellCount)
    caretAtIndex(io, io->keptClick);
  // Must come after the click's index is set, since a click can land inside a character of several
  // cells.
  align(io);
  io->caretKind = MD_CARET_TEXT;
}

void MdfPlaceCaret(PCT* window) {
  // The rules are tried in order and the first that applies ends the search: the requested
  // position, the start of a kind group, the input start, and then the default place.
  PCT* io = ioOf(window);
  const long element = currentOf(io);
  // 1. A requested cursor position.
  if (io->wantedColumn && io->wantedLine) {
    io->caretColumn = io->wantedColumn;
    io->caretLine = io->wantedLine;
    // Without a current field the requested position still becomes the caret's place, but the
    // cursor index and caret kind keep their values.
    if (element < 0) return;
    io->caretKind = isSelection(io, element) ? selectionCaretKind(io, element) : MD_CARET_TEXT;
    const int index = int(perLine(io)) * (io->wantedLine - io->fieldLine) + io->wantedColumn - io->fieldColumn;
    io->cursorIndex = static_cast<WORD>(std::clamp(index, 0, std::max<int>(io->cellCount - 1, 0)));
    align(io);
    return;
  }
  if (element < 0) return;
  // 2. Fields of kind group 0x20 start at their first cell.
  if ((MdfWindowItem(io, WORD(element))->it_fkind & 0xF0) == 0x20 && (io->requestOptions & MD_READ_GROUP_START)) {
    io->caretKind = MD_CARET_TEXT;
    caretAtIndex(io, 0);
    return;
  }
  // 3. The input start position of the request.
  const WORD start = io->inputStart;
  if (start && (io->fieldKind == 1 || io->fieldKind == 3) && !(io->numericSettings & MD_FIELD_REEDIT) &&
      !(io->fieldScope & MD_SCOPE_REREAD)) {
    // The start is 1-based and counts from the side where entry begins: in a field of 10 cells, 3
    // means index 2 left to right and index 7 right to left. A start beyond the field stops at the
    // far end.
    const WORD n = io->cellCount;
    if (start > n) {
      caretAtIndex(io, MdfRightToLeft(io) || !n ? 0 : WORD(n - 1));
    } else if (!MdfRightToLeft(io)) {
      caretAtIndex(io, WORD(start - 1));
    } else {
      io->cursorIndex = static_cast<WORD>(n - start);
      io->caretColumn = static_cast<WORD>(io->fieldColumn + io->cursorIndex);
      io->caretLine = io->fieldLine;
    }
    align(io);
    io->caretKind = MD_CARET_TEXT;
    return;
  }
  // 4.
  MdfDefaultCaretPlace(io);
}

LONG MdfShowFieldCaret(PCT* window, BYTE kind, int mode) {
  PCT* io = ioOf(window);
  PCT* target = caretWindow(io);
  switch (kind) {
    case MD_CARET_TEXT:
      // The caret is created on first use, because showing and moving need one. Mode 1 then shows
      // it if it is off, mode 2 moves it if it is on, and mode 0 shows it in either case.
      if (!io->caretCreated) {
        if (MdwCreateCaret(io->session, target, io->caretColumn, io->caretLine, io->caretForm) != 0) {
          io->caretOn = 1;
          return -1;
        }
        io->caretCreated = 1;
      }
      if (mode == 1 && !io->caretOn &&
          MdwShowCaret(io->session, target, io->caretColumn, io->caretLine, io->caretForm) != 0)
        return -1;
      if (mode == 2 && io->caretOn &&
          MdwMoveCaret(io->session, target, io->caretColumn, io->caretLine, io->caretForm) != 0)
        return -1;
      if (mode == 0 && MdwShowCaret(io->session, target, io->caretColumn, io->caretLine, io->caretForm) != 0) return -1;
      break;
    case MD_CARET_FOCUS_MARK:
      if (long element = currentOf(io); element >= 0) MdfRedrawField(io, WORD(element));
      break;
    default:
      break;
  }
  // Set for the button and focus mark kinds too, since MdfHideFieldCaret does nothing while it is
  // 0.
  io->caretOn = 1;
  return 0;
}

LONG MdfHideFieldCaret(PCT* window, BYTE kind, int mode) {
  PCT* io = ioOf(window);
  if (!io->caretOn) return 0;
  PCT* target = caretWindow(io);
  LONG r = 0;
  if (kind == MD_CARET_TEXT) {
    // Mode 3 keeps the caret created, so that the next show need not create it again; mode 4
    // destroys it and clears caretCreated, so that the next show does.
    if (mode == 3) r = MdwHideCaret(target, io->caretForm);
    if (mode == 4) {
      r = MdwDestroyCaret(target, io->caretColumn, io->caretLine, io->caretForm);
      io->caretCreated = 0;
    }
  } else if (kind == MD_CARET_FOCUS_MARK) {
    if (long element = currentOf(io); element >= 0) MdfRedrawField(io, WORD(element));
  }
  // Cleared even if hiding failed; the failure is told only by the return value.
  io->caretOn = 0;
  return r;
}

LONG MdfChangeCaretForm(PCT* window, BYTE form) {
  PCT* io = ioOf(window);
  // Under another caret kind the new form is not remembered, and the call still returns 0.
  if (io->caretKind != MD_CARET_TEXT || io->caretForm == form) return 0;
  if (io->caretOn) {
    PCT* target = caretWindow(io);
    // The old caret is destroyed with the old form before one is created with the new form.
    // caretCreated is cleared in between, so that after a failed creation the next show creates
    // the caret again.
    if (MdwDestroyCaret(target, io->caretColumn, io->caretLine, io->caretForm) != 0) return -1;
    io->caretCreated = 0;
    if (MdwCreateCaret(io->session, target, io->caretColumn, io->caretLine, form) != 0) return -1;
    io->caretCreated = 1;
    if (MdwShowCaret(io->session, target, io->caretColumn, io->caretLine, form) != 0) return -1;
  }
  // Stored last, so a failure on the way leaves the old form in place.
  io->caretForm = form;
  return 0;
}

int MdfRelayoutField(PCT* window) {
  PCT* io = ioOf(window);
  MdDisplayCell* cells = cellsOf(io);
  const WORD n = io->cellCount, width = io->cellsPerLine;
  // Fields of one line have no inner line end to lay out, so their cells stay untouched.
  if (!cells || io->fieldLines < 2 || !width || !n) return 0;
  const WORD before = io->cursorIndex;
  WORD cursor = io->cursorIndex;
  // 1. Padding cells out.
  for (WORD i = 0; i < n;) {
    if (!isPadding(cells[i])) {
      ++i;
      continue;
    }
    // The cells behind the padding move up by one and a filler takes the last place. Its cut mark
    // is cleared, or the loop would take it for padding again. The index stays, because the next
    // cell has moved into it.
    for (WORD k = i; k + 1 < n; ++k) cells[k] = cells[k + 1];
    MdfMakeFiller(&cells[n - 1]);
    cells[n - 1].flags &= static_cast<BYTE>(~MD_CELL_CUT);
    if (cursor > i) --cursor;
    if (i == n - 1) break;
  }
  // 2. The room at the end.
  const WCT* session = io->session;
  const int blankClass =
      session && MdfKeepsEnteredBlanks(session) && !MdfDoubleBlankHandling(session) ? MD_BLANK_EMPTY : MD_BLANK_ANY;
  // Must be counted after the old padding is out and before new padding goes in: it is the number
  // of cells that can be pushed off the end without losing text. Without a session it is 0.
  const WORD room = session ? MdfCountTrailingBlanks(session, cells, n, blankClass) : 0;
  // 3. No character across a line end.
  WORD inserted = 0;
  for (WORD end = width; end < n; end = static_cast<WORD>(end + width)) {
    const WORD last = static_cast<WORD>(end - 1);
    // Steps back from the line's last cell to the start of the character that covers it. With 10
    // cells per line, a two-cell character at index 9 would end at 11, past the line end at 10.
    // One padding cell goes in at 9 and the character starts the next line.
    const WORD start = static_cast<WORD>(last - MdfCountContinuation(cells, last, n, 1));
    const WORD span = MdfCellSpan(&cells[start], MD_SPAN_CELLS);
    if (start + span <= end || isEmpty(cells[start])) continue;
    const WORD shift = static_cast<WORD>(end - start);
    // Copies from the end downwards so that no cell is overwritten before it has moved. The last
    // cells, as many as the shift, drop off the field.
    for (int k = n - 1; k >= start + shift; --k) cells[k] = cells[k - shift];
    for (WORD k = start; k < end; ++k) cells[k] = MdDisplayCell{MD_CELL_CUT | MD_CELL_START, 0, 0x20};
    if (cursor >= start) cursor = static_cast<WORD>(std::min<int>(cursor + shift, n));
    inserted = static_cast<WORD>(inserted + shift);
  }
  // 4.
  if (cursor >= n) cursor = static_cast<WORD>(n - 1 - MdfCountContinuation(cells, WORD(n - 1), n, 1));
  // A cursor pushed past the field has been set back to the start of its last character by now.
  io->cursorIndex = cursor;
  if (cursor != before) io->requestFlags |= MD_REQUEST_CURSOR_MOVED;
  // On -1 more cells were inserted than were blank at the end. The cells and the cursor are
  // already changed by then, so a caller that refuses the input has to restore them itself.
  return inserted > room ? -1 : 0;
}

int MdfAcceptChar(PCT* window, BYTE* characters, int kind) {
  PCT* io = ioOf(window);
  const WCT* session = io->session;
  // May change the caller's first byte to upper case, while the tests go on with the byte as it
  // came in. For a kind that is neither single nor double, three bytes may be read.
  const BYTE flags = io->inputModeFlags;
  const BYTE c = characters[0];
  // 1.
  if (session && session->codeKind == 16 && kind == MD_ACCEPT_SINGLE && c >= 0x80 && io->fieldKind != 4) return -1;
  // 2.
  if ((flags & (MD_IM_NUMERIC | MD_IM_SINGLE)) && kind != MD_ACCEPT_SINGLE) {
    // In numeric and single-byte modes, input of several bytes passes only as two or three zero
    // digits.
    if (kind == MD_ACCEPT_DOUBLE) return characters[0] == '0' && characters[1] == '0' ? 0 : -1;
    return characters[0] == '0' && characters[1] == '0' && characters[2] == '0' ? 0 : -1;
  }
  if (!(flags & MD_IM_NUMERIC)) {
    // 3.
    if (kind == MD_ACCEPT_SINGLE) {
      const MdWindowInfo* info = session ? session->windowInfo : nullptr;
      // An a (0x61) becomes A (0x41) in the caller's buffer, so the caller must store the
      // character from there after the call.
      if (info && MdfSwitchOn(info, MD_SW_CHGUPPER) && c >= 'a' && c <= 'z') characters[0] = BYTE(c - 0x20);
      if (session && session->recordCodeKind == 5) {
        if (session->ebcdicVariant && c >= 0xA1 && c <= 0xDF) return -1;
        if (!session->ebcdicVariant && c >= 'a' && c <= 'z') characters[0] = BYTE(c - 0x20);
      }
    }
    if (flags & MD_IM_SINGLE)
      return kind == MD_ACCEPT_SINGLE && !((flags & MD_IM_NO_KANA) && c >= 0xA0 && c <= 0xDF) ? 0 : -1;
    if (flags & MD_IM_DOUBLE) {
      if (kind == MD_ACCEPT_SINGLE) return -1;
      return kind == MD_ACCEPT_DOUBLE && characters[0] == '0' && characters[1] == '0' ? -1 : 0;
    }
    return 0;
  }
  // 4.
  if (c >= '0' && c <= '9') return 0;
  // The decimal point passes only in a field with decimal places; a field that names no point of
  // its own uses the full stop.
  if (io->decimalPlaces && c == BYTE(io->decimalPoint ? io->decimalPoint : '.')) return 0;
  const bool signPosition = session && (session->flags2 & 0x08);
  if (c == '-' && (io->numericSettings & MD_FIELD_MINUS) && !signPosition) return 0;
  return -1;
}

int MdfAcceptChars(PCT* window, BYTE* characters, WORD count) {
  // Stops at the first refused character. Those before it may already have been changed to upper
  // case in the buffer.
  for (WORD i = 0; i < count; ++i)
    if (MdfAcceptChar(window, characters + i, MD_ACCEPT_SINGLE) != 0) return -1;
  return 0;
}

void MdfInputModeKey(PCT* window, BYTE function) {
  WCT* session = ioOf(window)->session;
  if (!session) return;
  static constexpr BYTE kModes[4] = {1, 2, 4, 8};
  BYTE* modes = session->characterModes;
  // Bit 0 of the selector chooses the byte; its other bits (the width bit)
  // stay.
  auto select = [modes](bool full) {
    modes[MD_CM_SELECTOR] = static_cast<BYTE>(full ? modes[MD_CM_SELECTOR] | 0x01 : modes[MD_CM_SELECTOR] & ~0x01);
  };
  // Returns a reference to the byte chosen at the moment of the call, so the selector has to be
  // set before the mode is written.
  auto selected = [modes]() -> BYTE& {
    return (modes[MD_CM_SELECTOR] & 0x01) ? modes[MD_CM_FULL_WIDTH] : modes[MD_CM_HALF_WIDTH];
  };
  if ((function >= 80 && function <= 83) || (function >= 96 && function <= 99)) {
    // The remainder maps both key ranges onto 0..3: 81 and 97 both give 1, which stores mode 2 and
    // kana width 2.
    const int n = (function - 80) % 16;
    select(false);
    modes[MD_CM_HALF_WIDTH] = kModes[n];
    if (n < 2) modes[MD_CM_KANA_WIDTH] = BYTE(n + 1);
  } else if ((function >= 84 && function <= 87) || (function >= 100 && function <= 103)) {
    select(true);
    modes[MD_CM_FULL_WIDTH] = kModes[(function - 84) % 16];
  } else if (function == 130 || function == 131) {
    modes[MD_CM_KANA_WIDTH] = BYTE(function - 129);
    selected() = BYTE(function - 129);
  } else if (function == 132) {
    selected() = 8;
  } else if (function == 232 || function == 233) {
    selected() = 4;
  } else if (function == 133) {
    // The mode is read before the selector flips and written after, so that it carries over to the
    // other width.
    const BYTE mode = selected();
    select(!(modes[MD_CM_SELECTOR] & 0x01));
    selected() = mode;
  } else {
    // An unknown function leaves all modes as they were, including the mark for where the last
    // change came from.
    return;
  }
  modes[MD_CM_FROM_KEY] = function >= 96 && function <= 103 ? 1 : 0;
}

LONG MdfSyncLinkedWindows(PCT* window, int mode, WORD column, WORD line) {
  PCT* io = ioOf(window);
  WCT* session = io->session;
  if (!session) return -1;
  MdRequestNode* node = MdfGetNode(session);
  if (!node) return -1;
  LONG result = 0;
  const WORD count = std::min<WORD>(session->ioWindowCount, 32);
  for (WORD i = 1; i <= count && result == 0; ++i) {
    const BYTE axes = MdfLinkedAxes(io, i);
    if (!axes) continue;
    PCT* target = MdfFindPartition(session, i);
    // Unlike in MdfNotifyLinkedScroll, a linked window that is absent is passed over and does not
    // end the loop. The window itself is skipped too.
    if (!target || target == io || !target->window) continue;
    BYTE update = 1;
    if (mode == 1 || mode == 2) {
      const WORD c = mode == 1 ? io->caretColumn : column, l = mode == 1 ? io->caretLine : line;
      const WORD newColumn = (axes & 1) ? c : 0, newLine = (axes & 2) ? l : 0;
      if (target->linkedColumn == newColumn && target->linkedLine == newLine) continue;
      target->linkedColumn = newColumn;
      target->linkedLine = newLine;
    } else {
      // Other modes clear the marks. A target without marks is skipped; for the rest the stored
      // position stays and goes with the request.
      if (!target->linkedColumn && !target->linkedLine) continue;
      update = 0;
    }
    node->kind = MD_NODE_REQUEST;
    node->keepNode = 1;
    node->reply = 0;
    // The repaint-marks request of the I/O window: its kind byte names the
    // marks (bit 0 the column, bit 1 the line), its class byte 1 repaints
    // them kept, 0 clears them first.
    node->body.key = MdRequestKey{MD_CLASS_NOTICE, MD_INTERNAL_SENT, {{MD_OP_REPAINT_MARKS, 0}}, 0};
    node->body.event.setKindAndClass(axes, update);
    node->body.event.length = target->linkedColumn;
    node->body.event.modifiers = target->linkedLine;
    // A reply of 1 counts as a failure except in mode 1, where only a failed send does. A failure
    // ends the loop, but the node is still freed below.
    if (MdwSendRequest(&target->window, node) == -1 || (mode != 1 && node->reply == 1)) result = -1;
  }
  MdfFreeNode(session, node);
  return result;
}
