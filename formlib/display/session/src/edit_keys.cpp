// The editing keys of an input request: characters typed into the current
// field, the erase keys, field minus, clear input, the confirm and select
// keys, and the steps that suspend and resume the input around other
// processing (docs/display-keys.md).
#include "edit_keys.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "block_layout.h"
#include "caret_place.h"
#include "event_queue.h"
#include "field_refresh.h"
#include "input_modes.h"
#include "io_internal_requests.h"
#include "key_dispatch.h"
#include "non_key_events.h"
#include "selection_marks.h"
#include "window_form.h"

namespace {

bool replaceMode(const PCT* io) { return io->requestFlags & MD_REQFLAG_REPLACE; }
bool isItemRequest(const PCT* io) { return io->requestKind & 0x02; }
bool multiLine(const PCT* io) { return io->fieldLines > 1 && io->cellsPerLine; }

MdFieldState* currentState(PCT* io) {
  const long k = MdfCurrentElementOf(io);
  return k < 0 ? nullptr : MdfFieldState(io, WORD(k));
}

void markChanged(PCT* io) {
  io->requestFlags |= MD_REQFLAG_FIELD_CHANGED | MD_REQUEST_CURSOR_MOVED;
  if (MdFieldState* s = currentState(io)) s->state |= MD_FS_CHANGED;
}

// The first-input-clears marks dropped; a placeholder given is now shown.
void dropFirstClears(PCT* io) {
  MdFieldState* s = currentState(io);
  if (!s) return;
  s->flags &= static_cast<BYTE>(~(MD_FF_FIRST_CLEARS | MD_FF_FIRST_CLEARS2));
  if (s->flags & MD_FF_PLACEHOLDER) s->flags |= MD_FF_PLACEHOLDER_SHOWN;
}

bool onStart(const MdDisplayCell* cells, WORD n, WORD at) {
  return at < n && MdfCellSpan(&cells[at], MD_SPAN_BACK) == 1;
}
bool onEnd(const MdDisplayCell* cells, WORD n, WORD at) {
  return at < n && (at + 1 == n || MdfCellSpan(&cells[at + 1], MD_SPAN_BACK) == 1);
}

void blankAll(MdDisplayCell* cells, WORD n) {
  for (WORD i = 0; i < n; ++i) MdfMakeFiller(&cells[i]);
}

// Cells a character of the width class takes in the size mode.
WORD cellsPerCharacter(int widthClass, BYTE sizeMode) {
  const WORD base = widthClass == 2 ? 2 : 1;
  return (sizeMode == 1 || sizeMode == 3) ? WORD(2 * base) : base;
}

bool leadByte(WORD c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// One character of a typed run: its codes (one per byte, or the two bytes
// of a wide Unicode character) and its width class.
struct TypedChar {
  WORD codes[2];
  int widthClass;
};

std::vector<TypedChar> splitCharacters(WCT* session, const WORD* characters, WORD count, int type) {
  std::vector<TypedChar> out;
  const bool unicode = session->codeKind == MD_CODE_KIND_UNICODE;
  for (WORD i = 0; i < count;) {
    const WORD c = characters[i];
    if (unicode && type != 1) {
      const MdCharWidthRequest request{session, static_cast<WCHAR>(c)};
      if (MdwCharWidthClass(&request) == 2)
        out.push_back({{WORD(c & 0xFF), WORD(c >> 8)}, 2});
      else
        out.push_back({{c, 0}, 1});
      ++i;
    } else if (!unicode && type != 1 && leadByte(c) && i + 1 < count) {
      out.push_back({{c, characters[i + 1]}, 2});
      i += 2;
    } else {
      out.push_back({{c, 0}, 1});
      ++i;
    }
  }
  return out;
}

// Whether the field takes the characters by its input mode.
bool accepted(PCT* io, std::vector<TypedChar>& typed, int type) {
  if (type == 1 && typed.size() > 1) {
    // The "00" and "000" keys.
    BYTE zeros[3] = {'0', '0', '0'};
    return MdfAcceptChar(io, zeros, typed.size() == 2 ? MD_ACCEPT_DOUBLE : MD_ACCEPT_TRIPLE) == 0;
  }
  for (TypedChar& t : typed) {
    BYTE bytes[2] = {BYTE(t.codes[0]), BYTE(t.codes[1])};
    if (MdfAcceptChar(io, bytes, t.widthClass == 2 ? MD_ACCEPT_DOUBLE : MD_ACCEPT_SINGLE) != 0) return false;
    if (t.widthClass == 1 && t.codes[0] <= 0xFF) t.codes[0] = bytes[0];
  }
  return true;
}

bool isSpace(const WCT* session, const WORD* characters, WORD count, int type) {
  if (type == 1) return count == 1 && characters[0] == ' ';
  if (session->codeKind == MD_CODE_KIND_UNICODE) return count == 1 && characters[0] == session->doubleSpace;
  return count == 2 && WORD(characters[0] << 8 | characters[1]) == session->doubleSpace;
}

// The end of a field filled by an entry (steps 6 and 7).
void fieldFilled(PCT* io, MdDisplayCell* cells, bool rightToLeft, bool remapped) {
  const WORD n = io->cellCount;
  if (!rightToLeft) io->cursorIndex = static_cast<WORD>(n - MdfCellSpan(&cells[n - 1], MD_SPAN_BACK));
  io->requestFlags |= MD_REQFLAG_FIELD_FULL;
  const BYTE edit = io->editingFlags;
  if (remapped) return;
  if ((edit & MD_EDIT_STAY_AT_END) == MD_EDIT_STAY_AT_END) {
    io->requestFlags |= MD_REQFLAG_REFUSE_INPUT;
    return;
  }
  if ((edit & MD_EDIT_AUTO_END) == MD_EDIT_AUTO_END) {
    MdfEndInputWith(io, MD_END_AUTO, nullptr);
    MdfSetEndKey(io);
    return;
  }
  MdfAdvanceToNextField(io);
}

// One character into the cells at the position: the cells taken (0 none).
WORD putOne(PCT* io, MdDisplayCell* cells, WORD position, const TypedChar& t, bool insert, bool rightToLeft,
            bool* full) {
  WCT* session = io->session;
  CharOpRequest request{io, cells, io->cellCount, position, t.codes, 1, BYTE(t.widthClass), io->sizeMode};
  CharOpResult result{};
  WORD placed;
  if (rightToLeft)
    placed = insert ? MdfInsertCharsRtl(session, &request, &result) : MdfOverwriteRtl(session, &request, &result);
  else
    placed = insert ? MdfInsertChars(session, &request, &result) : MdfPutChars(&request, &result);
  if (!placed) return 0;
  if (result.flags & MD_CHAROP_FIELD_FULL) *full = true;
  return cellsPerCharacter(t.widthClass, io->sizeMode);
}

}  // namespace

// ---------------------------------------------------------------------------

LONG MdfCharacterKey(PCT* io, const WORD* characters, WORD count, int type) {
  WCT* session = io->session;
  MdDisplayCell* cells = MdfCurrentCells(io);
  // 1.
  if (!io->currentElement || !count) return MdfRefuseKey(io);
  if (type == 1 && count == 1 && characters[0] < 32 && session->codeKind != MD_CODE_KIND_UNICODE) return 0;
  if (MdfCurrentSelection(io))
    return isSpace(session, characters, count, type) ? MdfSpaceOnSelection(io) : MdfRefuseKey(io);
  if (!cells || !io->cellCount || !MdfEditableField(io)) return MdfRefuseKey(io);
  // 2.
  const WORD n = io->cellCount;
  const bool rightToLeft = MdfRightToLeft(io);
  const bool replace = replaceMode(io);
  if (!replace && !(rightToLeft ? onEnd(cells, n, io->cursorIndex) : onStart(cells, n, io->cursorIndex)))
    return MdfRefuseKey(io);
  if (io->requestFlags & MD_REQFLAG_REFUSE_INPUT) return MdfRefuseKey(io);
  std::vector<TypedChar> typed = splitCharacters(session, characters, count, type);
  if (!accepted(io, typed, type)) return MdfRefuseKey(io);
  // 3.
  std::vector<MdDisplayCell> saved(cells, cells + n);
  const WORD savedCursor = io->cursorIndex;
  // The window information's input option for the field's class clears a
  // field typed into at its start in overwrite mode, as first-input-clears
  // does.
  const bool clearsAtStart = !session->insertMode && !rightToLeft && io->cursorIndex == 0 &&
                             MdfTestInputOption(session->windowInfo, MdfInputClass(io)) == 1;
  if (MdfFirstInputClears(io) || clearsAtStart) {
    blankAll(cells, n);
    io->cursorIndex = rightToLeft ? WORD(n - 1) : 0;
    dropFirstClears(io);
  }
  const bool insert = session->insertMode && !replace;
  // 4. Replace mode: the entry is the whole field, and the input ends.
  if (replace) {
    blankAll(cells, n);
    WORD at = 0;
    bool full = false;
    for (const TypedChar& t : typed) {
      const WORD taken = putOne(io, cells, at, t, false, false, &full);
      if (!taken) break;
      at = static_cast<WORD>(at + taken);
    }
    if (!at) {
      std::copy(saved.begin(), saved.end(), cells);
      io->cursorIndex = savedCursor;
      return MdfRefuseKey(io);
    }
    io->cellCount = at;
    markChanged(io);
    MdfEndInputWith(io, MD_END_AUTO, nullptr);
    MdfSetEndKey(io);
    return 0;
  }
  bool full = false;
  WORD taken = 0;
  if (!rightToLeft) {
    // 5.
    if (multiLine(io)) MdfDropMarkedCells(cells, n, io->cursorIndex);
    WORD at = io->cursorIndex;
    for (const TypedChar& t : typed) {
      if (full || at >= n) break;
      const WORD cellsTaken = putOne(io, cells, at, t, insert, false, &full);
      if (!cellsTaken) break;
      at = static_cast<WORD>(at + cellsTaken);
      ++taken;
    }
    if (!taken) {
      std::copy(saved.begin(), saved.end(), cells);
      io->cursorIndex = savedCursor;
      return MdfRefuseKey(io);
    }
    io->cursorIndex = std::min<WORD>(at, WORD(n - 1));
    if (multiLine(io) && MdfRelayoutField(io) != 0 && insert) {
      std::copy(saved.begin(), saved.end(), cells);
      io->cursorIndex = savedCursor;
      return MdfRefuseKey(io);
    }
    if (MdFieldState* s = currentState(io)) s->flags &= static_cast<BYTE>(~MD_FF_FIRST_CLEARS2);
    // 6.
    if (full || at >= n) fieldFilled(io, cells, false, type == 0);
  } else {
    // 7. Right to left: with insert mode off only the last character of a
    // string is entered.
    const size_t first = (!insert && typed.size() > 1) ? typed.size() - 1 : 0;
    for (size_t i = first; i < typed.size(); ++i) {
      if (full) break;
      if (!putOne(io, cells, io->cursorIndex, typed[i], insert, true, &full)) break;
      ++taken;
    }
    if (!taken) {
      std::copy(saved.begin(), saved.end(), cells);
      io->cursorIndex = savedCursor;
      return MdfRefuseKey(io);
    }
    if (full && type == 1) fieldFilled(io, cells, true, false);
  }
  // 8.
  markChanged(io);
  return 0;
}

LONG MdfConfirmKey(PCT* io) {
  MdKeyLookup found;
  if (MdfLookUpRequestKey(io, MD_KF_CONFIRM, &found) != 0 || !(found.flags & MD_KEYFLAG_CONFIRM))
    return MdfRefuseKey(io);
  io->keyNumber = MD_KF_CONFIRM;
  MdfEndInputWith(io, MD_END_KEY, "E000");
  return 0;
}

LONG MdfEraseField(PCT* io) {
  MdDisplayCell* cells = MdfCurrentCells(io);
  if (!cells || !MdfEditableField(io) || replaceMode(io)) return MdfRefuseKey(io);
  const WORD n = io->cellCount;
  blankAll(cells, n);
  io->cursorIndex = MdfRightToLeft(io) && n ? WORD(n - 1) : 0;
  io->requestFlags &= ~(MD_REQFLAG_FIELD_FULL | MD_REQFLAG_REFUSE_INPUT);
  markChanged(io);
  dropFirstClears(io);
  return 0;
}

LONG MdfEraseToEnd(PCT* io) {
  MdDisplayCell* cells = MdfCurrentCells(io);
  if (!cells || !MdfEditableField(io) || replaceMode(io)) return MdfRefuseKey(io);
  if (MdfFirstInputClears(io)) return MdfEraseField(io);
  const WORD n = io->cellCount, at = io->cursorIndex;
  if (!MdfRightToLeft(io)) {
    if (!onStart(cells, n, at)) return MdfRefuseKey(io);
    for (WORD i = at; i < n; ++i) MdfMakeFiller(&cells[i]);
  } else {
    if (!onEnd(cells, n, at)) return MdfRefuseKey(io);
    // The characters before the one under the cursor stay, moved to the
    // right end.
    const WORD start = static_cast<WORD>(at + 1 - MdfCellSpan(&cells[at], MD_SPAN_BACK));
    for (WORD i = start; i < n; ++i) MdfMakeFiller(&cells[i]);
    MdfJustifyRight(io->session, cells, n, MD_BLANK_ANY);
    io->cursorIndex = static_cast<WORD>(n - 1);
  }
  io->requestFlags &= ~(MD_REQFLAG_FIELD_FULL | MD_REQFLAG_REFUSE_INPUT);
  markChanged(io);
  return 0;
}

LONG MdfFieldMinus(PCT* io) {
  WCT* session = io->session;
  MdDisplayCell* cells = MdfCurrentCells(io);
  // MINUSENTER gives the session its field minus key.
  if (!cells || !(session->flags2 & 0x08) || MdfInputClass(io) != 1 || !(io->numericSettings & MD_FIELD_MINUS) ||
      replaceMode(io))
    return MdfRefuseKey(io);
  const WORD n = io->cellCount;
  const MdWindowInfo* info = session->windowInfo;
  // 1.
  if (MdfFirstInputClears(io)) {
    MdfEraseField(io);
  } else if (info && MdfSwitchOn(info, MD_SW_EXTEDIT) && MdfTestEditOption(info, 1) == 1 &&
             !(io->requestFlags & MD_REQFLAG_FIELD_FULL) && io->cursorIndex < n) {
    const WORD after = static_cast<WORD>(io->cursorIndex + MdfCellSpan(&cells[io->cursorIndex], MD_SPAN_CELLS));
    for (WORD i = after; i < n; ++i) MdfMakeFiller(&cells[i]);
  }
  // 2.
  const WORD width = (io->sizeMode == 1 || io->sizeMode == 3) ? 2 : 1;
  const BYTE sizeBits = static_cast<BYTE>((io->sizeMode & 0x03) << 4);
  // 3.
  const WORD trailing = MdfCountTrailingBlanks(session, cells, n, MD_BLANK_ANY);
  bool signedAlready = false;
  if (trailing < n) {
    const WORD last = static_cast<WORD>(n - trailing - MdfCellSpan(&cells[n - trailing - 1], MD_SPAN_BACK));
    if (cells[last].code == '-') signedAlready = true;
    if (cells[last].code == '+' && (io->numericSettings & MD_FIELD_SIGN))
      for (WORD i = last; i < n - trailing; ++i) MdfMakeFiller(&cells[i]);
  }
  if ((io->numericSettings & MD_FIELD_REEDIT) && MdfHasMinusSign(cells, n)) signedAlready = true;
  // 4.
  std::vector<MdDisplayCell> before(cells, cells + n);
  const WORD blanksNow = MdfCountTrailingBlanks(session, cells, n, MD_BLANK_ANY);
  if (blanksNow < n && !signedAlready) {
    WORD signAt;
    if (info && MdfSwitchOn(info, MD_SW_RSHIFT)) {
      MdfJustifyRight(session, cells, n, MD_BLANK_ANY);
      if (MdfCountLeadingBlanks(session, cells, n, MD_BLANK_ANY) < width) return MdfRefuseKey(io);
      MdfShiftCells(&cells[width], &cells[0], WORD(n - width));
      signAt = static_cast<WORD>(n - width);
    } else {
      signAt = static_cast<WORD>(n - blanksNow);
      if (blanksNow < width) {
        const WORD move = static_cast<WORD>(width - blanksNow);
        if (MdfCountLeadingBlanks(session, cells, n, MD_BLANK_ANY) < move) return MdfRefuseKey(io);
        MdfShiftCells(&cells[move], &cells[0], WORD(n - move));
        signAt = static_cast<WORD>(n - width);
      }
    }
    for (WORD i = 0; i < width; ++i) {
      MdDisplayCell& c = cells[signAt + i];
      c.code = i == 0 ? WORD('-') : 0;
      c.flags = static_cast<BYTE>((c.flags & MD_CELL_MARKS) | sizeBits | (i == 0 ? MD_CELL_START : 0));
      c.attribute &= static_cast<BYTE>(~MD_ATTR_FILLER);
    }
    // 5.
    if (io->numericSettings & MD_FIELD_REEDIT) {
      const int r = MdfNumericReedit(io, cells, io->numericSettings & MD_FIELD_LEADING_ZERO, 0);
      if (r == -1 || r == 1) std::copy(before.begin(), before.end(), cells);
    }
    markChanged(io);
  }
  // 6.
  if (MdfAdvanceToNextField(io)) return 0;
  MdfEndInputWith(io, MD_END_FIELD_EXIT, isItemRequest(io) ? "E011" : "E000");
  return 0;
}

LONG MdfClearInput(PCT* io) {
  if (replaceMode(io)) return MdfRefuseKey(io);
  if (!(io->fieldScope & (MD_SCOPE_ALL | MD_SCOPE_LIST))) return MdfEraseField(io);
  bool blanked = false;
  if (MdDisplayCell* cells = MdfCurrentCells(io)) {
    blankAll(cells, io->cellCount);
    io->cursorIndex = MdfRightToLeft(io) && io->cellCount ? WORD(io->cellCount - 1) : 0;
    blanked = true;
  }
  WORD* codes = MdfWindowCharacters(io);
  MdCellPair* states = MdfWindowPairs(io, MD_WB_STATES);
  auto blankField = [&](WORD element) {
    const long current = MdfCurrentElementOf(io);
    if (!MdfTakesInput(io, element) || MdfSelectionOf(io, element) || element == current) return;
    const MdIttElement* item = MdfWindowItem(io, element);
    const MdItt2Element* e = MdfWindowItem2(io, element);
    if (!item || !e || !codes || !states) return;
    for (WORD i = 0; i < e->cells; ++i) {
      codes[item->it_dbaddr + i] = ' ';
      states[item->it_abaddr + i].flags = static_cast<BYTE>((states[item->it_abaddr + i].flags & 0x80) | MD_CELL_START);
      states[item->it_abaddr + i].attribute |= MD_ATTR_FILLER;
    }
    if (MdFieldState* s = MdfFieldState(io, element)) s->state |= MD_FS_CHANGED;
    blanked = true;
  };
  if (io->fieldScope & MD_SCOPE_LIST) {
    for (WORD i = 0; i < io->fieldListCount && io->fieldList; ++i) blankField(io->fieldList[i]);
  } else {
    for (WORD k = 0; k < io->fieldStateCount; ++k) blankField(k);
  }
  if (!blanked) return MdfRefuseKey(io);
  if (io->caretOn) MdfHideFieldCaret(io, io->caretKind, 0);
  markChanged(io);
  io->keyNumber = 167;
  MdfEndInputWith(io, MD_END_NEXT_FIELD, nullptr, true);
  if (io->window) MdfRedrawFields(io, MD_UPD_ALL, -1, nullptr, 0);
  return 0;
}

LONG MdfSelectKey(PCT* io) {
  const MdSelectionEntry* group = MdfCurrentSelection(io);
  if (!group) return MdfRefuseKey(io);
  const WORD element = WORD(io->currentElement - 1);
  const MdFieldState* s = MdfFieldState(io, element);
  switch (MdfSelectionKind(group)) {
    case 2:
      if (!(s && (s->mark & MD_SEL_SELECTED)) && MdfToggleSelection(io, element) < 0) return -1;
      break;
    case 3:
      if (MdfFlashSelection(io, element) < 0) return -1;
      break;
    default:
      return 0;
  }
  MdfSelectionKeyEnd(io);
  return 0;
}

// ---------------------------------------------------------------------------

namespace {

// The input state of the current field that takes typed input
// (PCT::inputState, read_scope.cpp).
constexpr DWORD kInputStateTyping = 4;

// The current field (or, without one, the caret's cell) brought into the
// working window's view: the field's end first, then its start, so that a
// field wider than the view shows its start. The content scrolls by the
// difference and the scroll bars and linked windows follow: 0, or -1.
LONG bringInputIntoView(PCT* io) {
  PCT* w = MdfWorkingWindow(io);
  MdCellPoint from{io->caretColumn, io->caretLine}, to = from;
  if (io->currentElement) {
    const MdItt2Element* e = MdfWindowItem2(io, WORD(io->currentElement - 1));
    const WORD width = e->cellsPerLine ? e->cellsPerLine : e->cells;
    from = MdCellPoint{e->column, e->row};
    to = MdCellPoint{static_cast<WORD>(e->column + (width ? width - 1 : 0)),
                     static_cast<WORD>(e->row + (e->lines > 1 ? e->lines - 1 : 0))};
  }
  if (!from.column || !from.line) return 0;
  const MdCellPoint origin{w->originColumn ? w->originColumn : WORD(1), w->originLine ? w->originLine : WORD(1)};
  const MdCellSize visible{w->visibleColumns, w->visibleLines};
  MdCellPoint toEnd = origin, wanted = origin;
  MdfCaretVisibility(io, origin, visible, to, &toEnd, 0);
  MdfCaretVisibility(io, toEnd, visible, from, &wanted, 0);
  const int columns = int(wanted.column) - int(origin.column), lines = int(wanted.line) - int(origin.line);
  if (!columns && !lines) return 0;
  const bool shown = io->caretOn;
  if (shown && MdfHideFieldCaret(io, io->caretKind, 3) != 0) return -1;
  w->originColumn = wanted.column;
  w->originLine = wanted.line;
  if (w->window && MdwScrollClient(w, columns, lines) != 0) return -1;
  // The blocks linked with a scrolled block follow it.
  if (w != io && MdfSyncScroll(w, 1, origin.column, origin.line) != 0) return -1;
  if (MdfNeedsScrollBars(w) != 0) return -1;
  WORD failed = 0;
  MdfNotifyLinkedScroll(w, &failed);
  if (shown && MdfShowFieldCaret(io, io->caretKind, 1) != 0) return -1;
  return 0;
}

}  // namespace

LONG MdfEndInputState(PCT* io) {
  WCT* session = io->session;
  LONG r = 0;
  MdfEndSelectMode(io);
  const bool controls = MdfControlsInputMethod(session);
  if (!session->closing) {
    // The keyboard gets its own input-method state back; the field's is
    // set afresh when the input resumes.
    if (controls && MdwResumeIme(io) != 0) r = -1;
    io->inputModeState = 0;
  }
  if (MdfUpdateFieldButtons(io, 0) != 0) r = -1;
  if (MdfSetMenuState(io, MD_MENU_GREY) != 0) r = -1;
  if (io->window) MdwStopBlinkTimer(io);
  // The input method may have taken the focus: the active window gets it
  // back.
  if (controls && !session->closing && session->activeIoWindow == io && io->window && MdwSetFocus(&io->window, 1) != 0)
    r = -1;
  return r;
}

LONG MdfRestartInput(PCT* io, int flags) {
  WCT* session = io->session;
  // 1. The block of the current field (or under the caret) becomes the
  // current block.
  bool blockChanged = false;
  if (io->blocks.first) {
    PCT* block = io->currentElement ? MdfBlockOfField(io, long(io->currentElement) - 1) : nullptr;
    if (!block) block = MdfFindBlockAt(io, io->caretColumn, io->caretLine);
    if (block) {
      blockChanged = block != io->currentBlock;
      io->currentBlock = block;
    }
  }
  // 2. The field in view, unless the caller keeps the scroll position.
  if (!(flags & MD_RESTART_KEEP_VIEW) && (io->inputState & 0xFFFF) == kInputStateTyping && bringInputIntoView(io) != 0)
    return -1;
  // 3. The input mode of a numeric or double-byte field.
  const BYTE inputClass = MdfInputClass(io);
  if (io->currentElement && (inputClass == 1 || inputClass == 3) && MdfSetFieldInputMode(io) < 0) return -1;
  // 4. The focus: the active window keeps it (its block takes it when the
  // block changed under the input method's control); another window
  // becomes the active one, through the focus when the session drives
  // the input method.
  const bool controls = MdfControlsInputMethod(session);
  if (session->activeIoWindow == io) {
    if (blockChanged && controls && io->currentBlock && io->currentBlock->window &&
        MdwSetFocus(&io->currentBlock->window, 1) != 0)
      return -1;
  } else if (!controls || !io->window) {
    if (MdfActivateIoWindow(io) != 0) return -1;
  } else if (MdwSetFocus(&io->window, 1) != 0) {
    return -1;
  }
  // 5. The field's caret shown again in the active window, and the
  // window's first step posted: it enables what the end of the input
  // state disabled and takes the events again. The field it settles is
  // the one the input was in: its selection does not end the input anew.
  if (io->currentElement) {
    if (session->activeIoWindow == io && io->window && MdfShowFieldCaret(io, io->caretKind, 1) != 0) return -1;
    io->requestFlags |= MD_REQUEST_RESUMED;
  }
  return MdfPostInputStep(io, MD_STEP_FIRST, 0) == 0 ? 0 : -1;
}

LONG MdfSetMenuState(PCT* io, int state) {
  WCT* session = io->session;
  MdMenuRecord* menu = io->menuRecord;
  MdMenuState* menuState = io->menuState;
  if (!menu && session->activeIoWindow == io) {
    menu = session->menuRecord;
    menuState = session->menuState;
  }
  if (!menu || !menu->hasDefinition) return 0;
  const bool greyed = menuState && (menuState->groups[0] & MD_MENU_GREY_INPUT);
  if ((state == MD_MENU_ENABLE && !greyed) || (state == MD_MENU_GREY && greyed)) return 0;
  const int type = state == MD_MENU_GREY ? 0x10 : 0x11;
  return MdwEnableMenuGroup(session, io, menu, 0, 1, type) == 0 ? 0 : -1;
}
