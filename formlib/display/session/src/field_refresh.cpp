// The steps around the current field of an input request: the refresh of
// its display after edits (only the cells that changed are filled and
// drawn again, so that nothing else of the window flickers), the caret's
// visibility and the scroll that follows it, the caret fitted into what
// the window shows, the button controls of the scope's selection fields
// and the insert-mode shape of a self-drawn caret.
#include "field_refresh.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "block_layout.h"
#include "caret_place.h"
#include "cell_operations.h"
#include "field_checks.h"
#include "field_drawing.h"
#include "form_cache.h"
#include "key_dispatch.h"
#include "navigation.h"
#include "read_completion.h"
#include "window_form.h"

namespace {

long currentOf(const PCT* io) { return io->currentElement ? long(io->currentElement) - 1 : -1; }
WORD perLine(const PCT* io) { return io->cellsPerLine ? io->cellsPerLine : io->cellCount; }
int kindOf(const PCT* io, WORD element) { return MdfWindowItem(io, element)->it_fkind & 0x0F; }
// Fields of kinds 1 and 3 take typed text; the others are selections and
// fields that cannot be edited.
bool editable(int kind) { return kind == 1 || kind == 3; }

// A field's cells in the three planes of the field output.
struct FieldPlanes {
  WORD* codes;
  MdCellPair* colours;
  MdCellPair* states;
};
FieldPlanes planesOf(const PCT* io, WORD element) {
  const WORD at = MdfWindowItem(io, element)->it_abaddr;
  WORD* codes = MdfWindowCharacters(io);
  MdCellPair* colours = MdfWindowPairs(io, MD_WB_COLOURS);
  MdCellPair* states = MdfWindowPairs(io, MD_WB_STATES);
  if (!codes || !colours || !states) return FieldPlanes{nullptr, nullptr, nullptr};
  return FieldPlanes{codes + at, colours + at, states + at};
}

// The cells of one unit of comparison: a double-byte character 2, an
// enlarged character twice that.
WORD unitOf(const MdCellPair& state) {
  WORD cells = (state.flags & MD_CELL_DOUBLE) ? 2 : 1;
  if (state.flags & MD_CELL_WIDE) cells = static_cast<WORD>(cells * 2);
  return cells;
}
constexpr BYTE kChangedMark = 0x20;
// The request option of typed characters in the caller's colours, and
// their feedback bytes 148 to 150 (the feedback area's reserved147 bytes 1
// to 3, which keep the 32-bit layout's distance from fieldNumberOut).
constexpr DWORD kTypedColoursOption = 0x00400000u;
constexpr size_t kTypedForegroundAt = 1, kTypedLookAt = 2, kTypedBackgroundAt = 3;
static_assert(offsetof(MpFeedbackArea, reserved147) - offsetof(MpFeedbackArea, fieldNumberOut) == 147 - 104);
// The session's second flag word: the blanks of the edits are empty cells.
constexpr WORD kEditSpace = 0x04;
constexpr BYTE kAllCellsChanged = 0x40;
// Completion kinds: the input moved into another field by the mouse or a
// button control, and a selection key's end with the field selected or
// not.
constexpr BYTE kMovedByPointer = 32, kSelectionOn = 9, kSelectionOff = 10;

// The window's content scrolled back to the origin saved when the caret
// first scrolled it.
LONG restoreOrigin(PCT* io) {
  PCT* w = MdfWorkingWindow(io);
  // Only a caret that the saved view shows again takes the view back:
  // one still beyond it keeps the view that follows it.
  const MdCellPoint saved{w->savedOriginColumn, w->savedOriginLine};
  if (MdfCaretVisibility(io, saved, MdCellSize{w->visibleColumns, w->visibleLines},
                         MdCellPoint{io->caretColumn, io->caretLine}, nullptr, 1))
    return 0;
  io->requestFlags &= ~MD_REQUEST_ORIGIN_SAVED;
  const int columns = int(w->savedOriginColumn) - int(w->originColumn);
  const int lines = int(w->savedOriginLine) - int(w->originLine);
  if (!columns && !lines) return 0;
  const bool shown = io->caretOn;
  if (shown && MdfHideFieldCaret(io, io->caretKind, 3) != 0) return -1;
  w->originColumn = w->savedOriginColumn;
  w->originLine = w->savedOriginLine;
  if (w->window) MdwScrollClient(w, columns, lines);
  if (MdfNeedsScrollBars(w) != 0) return -1;
  if (shown && MdfShowFieldCaret(io, io->caretKind, 1) != 0) return -1;
  WORD failed = 0;
  return MdfNotifyLinkedScroll(w, &failed) != 0 ? -1 : 0;
}

// The screen cells of the field's changed run marked changed, the others
// not, so that the run drawer starts a run where the change starts.
void markChangedRun(PCT* io, WORD element, WORD first, WORD last) {
  const MdItt2Element* e = MdfWindowItem2(io, element);
  auto* attributes = static_cast<BYTE*>(io->attributePlane);
  if (!attributes) return;
  const WORD width = e->cellsPerLine ? e->cellsPerLine : e->cells;
  for (WORD n = 0; n < e->cells && width; ++n) {
    const long at = MdfMapIndex(io, long(e->row) + n / width, long(e->column) + n % width);
    if (at < 0) continue;
    BYTE& second = attributes[2 * at + 1];
    if (n >= first && n <= last)
      second |= MD_PLANE_CHANGED;
    else
      second &= static_cast<BYTE>(~MD_PLANE_CHANGED);
  }
}

// Fills the changed cells with the background of the field's first cell
// (its last for right-to-left entry) and draws their text again.
LONG drawChangedRun(PCT* io, WORD element, WORD first, WORD last) {
  PCT* w = MdfWorkingWindow(io);
  if (!w->window) return 0;
  const MdItt2Element* e = MdfWindowItem2(io, element);
  const MdFieldRef field = MdwFieldRefOf(w, element);
  const MdScreenPlanes planes = MdwPlanesOf(w, nullptr);
  if (!field.entry || !planes.colours || !planes.attributes) return 0;
  const WORD width = e->cellsPerLine ? e->cellsPerLine : e->cells;
  const WORD colourCell = MdfRightToLeft(io) ? WORD(e->cells - 1) : 0;
  const long at = MdfMapIndex(io, long(e->row) + colourCell / width, long(e->column) + colourCell % width);
  if (at < 0) return 0;
  const bool reverse = planes.attributes[2 * at] & MD_PLANE_REVERSE;
  const BYTE colour = planes.colours[2 * at + (reverse ? 0 : 1)];
  // An inverted field is drawn whole: its inversion covers every cell.
  if (field.drawing && (field.drawing->options[0] & MD_FIELD_HIGHLIGHT)) {
    field.entry->it_stflg |= MD_ENTRY_CHANGED;
    return MdwDrawFieldText(w->session, w, element, planes.characters);
  }
  const int held = MdwBeginDraw(w);
  if (held < 0) return -1;
  LONG r = 0;
  const WORD firstLine = static_cast<WORD>(first / width), lastLine = static_cast<WORD>(last / width);
  const bool multiLine = e->lines > 1;
  for (WORD l = firstLine; l <= lastLine && r == 0; ++l) {
    const WORD from = multiLine ? 0 : static_cast<WORD>(first % width);
    const WORD to = multiLine ? WORD(width - 1) : static_cast<WORD>(last % width);
    const MdFillRequest fill{w,
                             static_cast<WORD>(e->column + from),
                             static_cast<WORD>(e->row + l),
                             static_cast<WORD>(e->column + to),
                             static_cast<WORD>(e->row + l),
                             colour,
                             &field};
    r = MdwFillCellRange(&fill);
  }
  field.entry->it_stflg |= MD_ENTRY_CHANGED;
  if (r == 0) {
    if (multiLine)
      r = MdwDrawFieldLines(w->session, w, field, planes, firstLine, 0, width, lastLine + 1);
    else
      r = MdwDrawFieldLines(w->session, w, field, planes, 0, first, last + 1, 1);
  }
  field.entry->it_stflg &= static_cast<BYTE>(~MD_ENTRY_CHANGED);
  markChangedRun(io, element, 1, 0);
  if (held == 0) MdwEndDraw(w);
  return r;
}

// The lines, boxes and frames over the field after its cells were drawn.
LONG redrawFrames(PCT* io, WORD element) {
  PCT* w = MdfWorkingWindow(io);
  if (!w->window) return 0;
  WCT* session = io->session;
  if (session->frame3d) return MdwDrawFieldFrame(w, element);
  const MdItt2Element* e = MdfWindowItem2(io, element);
  const RECT area{e->column, e->row, LONG(e->column + (e->cellsPerLine ? e->cellsPerLine : e->cells)),
                  LONG(e->row + (e->lines ? e->lines : 1))};
  if (MdwDrawRuledLines(session, w, &area) != 0) return -1;
  return MdwDrawBoxes(session, w, &area);
}

// Typed characters in the caller's colours: the field's content in its
// typed run and its blank run (the trailing blanks, the leading ones of a
// right-to-left field). The blank run keeps the field's saved colours (the
// emphasis or error colour over them as the read shows them); the typed
// run takes feedback bytes 148 (foreground) and 150 (background), colour
// numbers 1 to 16 of the session's colour table (0: as the blank run),
// with reverse (bit 1) and underline (bit 0) of byte 149.
void colourTypedRun(PCT* io, WORD element, const FieldPlanes& p, const MdDisplayCell* cells, WORD count,
                    const MdCellPair& ownColours, const MdCellPair& ownStates) {
  const MpFeedbackArea* f = io->feedbackArea;
  MdFieldState* state = MdfFieldState(io, element);
  if (!f || !state || !(io->requestOptions & kTypedColoursOption)) return;
  WCT* session = io->session;
  const int blankClass = (session->flags2 & kEditSpace) ? MD_BLANK_EMPTY : MD_BLANK_ANY;
  const bool rightToLeft = MdfRightToLeft(io);
  const WORD blanks = rightToLeft ? MdfCountLeadingBlanks(session, cells, count, blankClass)
                                  : MdfCountTrailingBlanks(session, cells, count, blankClass);
  const bool inError = state->state & MD_FS_ERROR;
  const BYTE emphasis = inError ? io->emphasis[1] : io->emphasis[0];
  const bool emphasised = (emphasis & 0x80) && !(io->emphasisOption & 0x10);
  const bool emphasisReverse = (emphasis & 0x80) && (io->emphasisOption & 0x01);
  const bool emphasisUnderline = emphasis & 0x40;
  // The colours the emphasis saved, else those the field shows.
  const bool saved = state->state & MD_FS_COLOURS_SAVED;
  const BYTE savedForeground = saved ? state->colours[0] : ownColours.flags;
  const BYTE savedBackground = saved ? state->colours[1] : ownColours.attribute;
  const BYTE ownAttribute =
      saved ? state->attribute : static_cast<BYTE>((ownStates.flags & 0x88) | (ownStates.attribute & 0x02));
  const BYTE blankForeground =
      emphasised ? static_cast<BYTE>(io->emphasisColours[inError ? 1 : 0] & 0xFF) : savedForeground;
  const BYTE savedReverse = ownAttribute & MD_AT_REVERSE, savedUnderline = ownAttribute & 0x02;
  const BYTE* bytes = f->reserved147;
  auto paletteOf = [](BYTE number, BYTE fallback) {
    return number >= 1 && number <= 16 ? static_cast<BYTE>(number - 1) : fallback;
  };
  const BYTE typedLook = bytes[kTypedLookAt];
  const BYTE typedForeground = paletteOf(bytes[kTypedForegroundAt], blankForeground);
  const BYTE typedBackground = paletteOf(bytes[kTypedBackgroundAt], savedBackground);
  for (WORD i = 0; i < count; ++i) {
    const bool blank = rightToLeft ? i < blanks : i >= count - blanks;
    BYTE reverse, underline;
    if (blank) {
      p.colours[i] = MdCellPair{blankForeground, savedBackground};
      reverse = savedReverse;
      underline = savedUnderline || emphasisUnderline;
    } else {
      p.colours[i] = MdCellPair{typedForeground, typedBackground};
      reverse = (typedLook & 0x02) || emphasisReverse ? MD_AT_REVERSE : 0;
      underline = (typedLook & 0x01) || emphasisUnderline;
    }
    p.states[i].flags = static_cast<BYTE>((p.states[i].flags & 0x77) | 0x08 | reverse);
    p.states[i].attribute = static_cast<BYTE>((p.states[i].attribute & ~0x02) | (underline ? 0x02 : 0));
  }
  MdfWindowItem2(io, element)->flags |= MD_IT2_RECOLOURED;
}

// The field's work cells into its planes, compared with what they held;
// the changed run drawn.
LONG refreshCells(PCT* io, WORD element) {
  const FieldPlanes p = planesOf(io, element);
  auto* cells = static_cast<MdDisplayCell*>(io->cellBuffer);
  const MdItt2Element* e = MdfWindowItem2(io, element);
  const WORD count = std::min<WORD>(io->cellCount ? io->cellCount : e->cells, e->cells);
  if (!p.codes || !cells || !count) return 0;
  // The old contents, kept while the new ones are compared.
  const size_t codeBytes = count * sizeof(WORD), pairBytes = count * sizeof(MdCellPair);
  auto* saved = static_cast<BYTE*>(MdwHeapAlloc(codeBytes + 2 * pairBytes));
  if (!saved) return -1;
  auto* oldCodes = reinterpret_cast<WORD*>(saved);
  auto* oldColours = reinterpret_cast<MdCellPair*>(saved + codeBytes);
  auto* oldStates = reinterpret_cast<MdCellPair*>(saved + codeBytes + pairBytes);
  std::memcpy(oldCodes, p.codes, codeBytes);
  std::memcpy(oldColours, p.colours, pairBytes);
  std::memcpy(oldStates, p.states, pairBytes);
  MdwSplitCells(cells, p.codes, p.states, count);
  // The states pair keeps the bits that are not the cells' own.
  for (WORD i = 0; i < count; ++i)
    p.states[i].flags = static_cast<BYTE>((p.states[i].flags & 0x7F) | (oldStates[i].flags & MD_AT_REVERSE));
  colourTypedRun(io, element, p, cells, count, oldColours[0], oldStates[0]);
  WORD first = 0, last = 0;
  const BYTE fieldFlags = static_cast<BYTE>(MdfWindowItem(io, element)->it_stflg & kAllCellsChanged);
  const int changed =
      MdfCompareCells(oldCodes, oldColours, oldStates, p.codes, p.colours, p.states, count, &first, &last, fieldFlags);
  MdwHeapFree(saved);
  MdfProjectField(io, element);
  // The projection marks the whole field changed; only the run that
  // differs is drawn.
  if (MdIttElement* entry = MdwFieldRefOf(io, element).entry) entry->it_stflg &= static_cast<BYTE>(~MD_ENTRY_CHANGED);
  if (!changed) {
    markChangedRun(io, element, 1, 0);
    return 0;
  }
  markChangedRun(io, element, first, last);
  return drawChangedRun(io, element, first, last);
}

}  // namespace

PCT* MdfWorkingWindow(PCT* io) {
  if (io->blocks.first && io->currentBlock) return io->currentBlock;
  return io;
}

MdCellSize MdfSessionScrollSteps(const WCT* session) {
  MdCellSize steps{4, 1};
  if (session && session->scrollStepsEnabled) {
    if (session->horizontalLineStep) steps.columns = session->horizontalLineStep;
    if (session->verticalLineStep) steps.lines = session->verticalLineStep;
  }
  return steps;
}

LONG MdfMakeFieldWorkCells(PCT* io) {
  const long element = currentOf(io);
  if (element < 0) return -1;
  MdWindowForm* wf = MdfWindowFormOf(io);
  const MdItt2Element* e = MdfWindowItem2(io, WORD(element));
  MdBuffer& work = wf->buffers[MD_WB_WORK2];
  if (!work.data || work.size < size_t(e->cells) * sizeof(MdDisplayCell)) return -1;
  const FieldPlanes p = planesOf(io, WORD(element));
  if (!p.codes) return -1;
  io->cellBuffer = work.data;
  io->cellBufferSize = static_cast<DWORD>(work.size);
  auto* cells = static_cast<MdDisplayCell*>(work.data);
  MdwMakeCells(p.codes, p.states, cells, e->cells);
  // The cells past the request's maximum length stay blank.
  for (WORD i = io->cellCount; i < e->cells; ++i) MdfMakeFiller(&cells[i]);
  return 0;
}

int MdfCompareCells(const WORD* oldCodes, const MdCellPair* oldColours, const MdCellPair* oldStates,
                    const WORD* newCodes, const MdCellPair* newColours, const MdCellPair* newStates, WORD count,
                    WORD* first, WORD* last, BYTE fieldFlags) {
  bool any = false;
  WORD from = 0, to = 0;
  for (WORD i = 0; i < count;) {
    const WORD unit = std::min<WORD>(std::max(unitOf(newStates[i]), unitOf(oldStates[i])), WORD(count - i));
    bool differs = (fieldFlags & kAllCellsChanged) != 0;
    for (WORD k = i; k < i + unit && !differs; ++k) {
      differs = oldCodes[k] != newCodes[k] || oldColours[k].flags != newColours[k].flags ||
                oldColours[k].attribute != newColours[k].attribute || oldStates[k].flags != newStates[k].flags ||
                oldStates[k].attribute != newStates[k].attribute || (newStates[k].attribute & kChangedMark);
    }
    if (differs) {
      if (!any) from = i;
      any = true;
      to = static_cast<WORD>(i + unit - 1);
    }
    i = static_cast<WORD>(i + unit);
  }
  if (!any) return 0;
  if (first) *first = from;
  if (last) *last = to;
  return 1;
}

LONG MdfRefreshField(PCT* io) {
  const DWORD flags = io->requestFlags;
  const bool moved = flags & MD_REQUEST_CURSOR_MOVED;
  const bool changed = flags & MD_REQUEST_FIELD_CHANGED;
  // 1. The window back to the origin it had before the caret scrolled it.
  if ((moved || changed) && (flags & MD_REQUEST_ORIGIN_SAVED) && restoreOrigin(io) != 0) return -1;
  // 2.-5. The changed cells of a field that takes input.
  const long element = currentOf(io);
  if (changed && element >= 0 && MdfTakesInput(io, WORD(element))) {
    if (editable(kindOf(io, WORD(element))) && refreshCells(io, WORD(element)) != 0) return -1;
    io->requestFlags &= ~MD_REQUEST_FIELD_CHANGED;
    if (redrawFrames(io, WORD(element)) != 0) return -1;
  } else if (changed) {
    io->requestFlags &= ~MD_REQUEST_FIELD_CHANGED;
  }
  // 6. The caret at the cursor's new place.
  if (moved) {
    if (io->caretOn && MdfShowFieldCaret(io, io->caretKind, 2) != 0) return -1;
    io->requestFlags &= ~MD_REQUEST_CURSOR_MOVED;
  }
  return 0;
}

int MdfCaretVisibility(PCT* io, MdCellPoint origin, MdCellSize visible, MdCellPoint position, MdCellPoint* newOrigin,
                       int wholeCharacter) {
  const int columns = visible.columns ? visible.columns : 1, lines = visible.lines ? visible.lines : 1;
  int start = position.column, end = position.column;
  // The character under the position, from the screen planes.
  const MdScreenPlanes planes = MdwPlanesOf(io, nullptr);
  if (wholeCharacter && planes.attributes) {
    long at = MdfMapIndex(io, position.line, position.column);
    // Back over the second halves of a character to its first cell.
    while (at > 0 && start > 1 && (planes.attributes[2 * at] & MD_PLANE_DOUBLE) &&
           !(planes.attributes[2 * at] & MD_PLANE_FIRST)) {
      --start;
      --at;
    }
    if (at >= 0) {
      const MdCharacterStyle s = MdwCharacterStyle(planes.attributes[2 * at], planes.attributes[2 * at + 1]);
      end = start + std::max<int>(s.cells, 1) - 1;
    }
  }
  int direction = 0;
  MdCellPoint out = origin;
  if (start < origin.column) {
    direction |= MD_CARET_OUT_LEFT;
    out.column = static_cast<WORD>(start);
  } else if (end > origin.column + columns - 1) {
    direction |= MD_CARET_OUT_RIGHT;
    out.column = static_cast<WORD>(end - columns + 1);
  }
  if (position.line < origin.line) {
    direction |= MD_CARET_OUT_ABOVE;
    out.line = position.line;
  } else if (position.line > origin.line + lines - 1) {
    direction |= MD_CARET_OUT_BELOW;
    out.line = static_cast<WORD>(position.line - lines + 1);
  }
  if (newOrigin) *newOrigin = out;
  return direction;
}

WORD MdfScrollToCaret(PCT* window, MdCellSize steps, MdCellPoint origin, MdCellSize visible, int direction,
                      MdCellPoint* newOrigin, int fullStep) {
  if (!newOrigin) return 0;
  WORD scrolled = 0;
  struct Axis {
    int less, more;              // caret directions
    int scrollLess, scrollMore;  // scroll directions
    WORD step, visible, origin;
    WORD* target;
  } axes[] = {
      {MD_CARET_OUT_LEFT, MD_CARET_OUT_RIGHT, MD_SCROLL_LEFT, MD_SCROLL_RIGHT, WORD(steps.columns ? steps.columns : 4),
       visible.columns, origin.column, &newOrigin->column},
      {MD_CARET_OUT_ABOVE, MD_CARET_OUT_BELOW, MD_SCROLL_UP, MD_SCROLL_DOWN, WORD(steps.lines ? steps.lines : 1),
       visible.lines, origin.line, &newOrigin->line},
  };
  for (Axis& a : axes) {
    if (!(direction & (a.less | a.more))) continue;
    const bool back = direction & a.less;
    const int needed = back ? int(a.origin) - int(*a.target) : int(*a.target) - int(a.origin);
    // A caret that comes within a step of the edge moves the view by the
    // step (by 1 in a view narrower than the step, unless a full step is
    // asked for); one further away by what it needs.
    const WORD step = a.visible < a.step && !fullStep ? 1 : a.step;
    const WORD wanted = static_cast<WORD>(std::max<int>(needed, step));
    const WORD amount = MdfScrollLimit(window, wanted, back ? a.scrollLess : a.scrollMore);
    *a.target = static_cast<WORD>(back ? a.origin - amount : a.origin + amount);
    scrolled = static_cast<WORD>(scrolled + amount);
  }
  return scrolled;
}

LONG MdfFitFieldToWindow(PCT* io) {
  const long element = currentOf(io);
  if (element < 0 || !editable(kindOf(io, WORD(element)))) return 0;
  auto* cells = static_cast<MdDisplayCell*>(io->cellBuffer);
  const WORD n = io->cellCount, width = std::max<WORD>(perLine(io), 1);
  if (!cells || !n) return 0;
  const PCT* w = MdfWorkingWindow(io);
  const int firstColumn = w->originColumn, lastColumn = w->originColumn + std::max<int>(w->visibleColumns, 1) - 1;
  const int firstLine = w->originLine, lastLine = w->originLine + std::max<int>(w->visibleLines, 1) - 1;
  auto columnOf = [&](WORD i) { return int(io->fieldColumn) + i % width; };
  auto lineOf = [&](WORD i) { return int(io->fieldLine) + i / width; };
  auto shown = [&](WORD i) {
    const WORD span = std::max<WORD>(MdfCellSpan(&cells[i], MD_SPAN_CELLS), 1);
    return columnOf(i) >= firstColumn && columnOf(i) + span - 1 <= lastColumn && lineOf(i) >= firstLine &&
           lineOf(i) <= lastLine;
  };
  const WORD cursor = std::min<WORD>(io->cursorIndex, WORD(n - 1));
  if (shown(cursor)) return 0;
  // Before the view: the first character it shows; after it: the last.
  const bool before = columnOf(cursor) < firstColumn || lineOf(cursor) < firstLine;
  long found = -1;
  for (WORD i = 0; i < n; ++i) {
    if (!(cells[i].flags & MD_CELL_START) && cells[i].code && (cells[i].flags & MD_CELL_DOUBLE)) continue;
    if (!shown(i)) continue;
    if (before) {
      found = i;
      break;
    }
    found = i;
  }
  if (found < 0) return 0;
  io->cursorIndex = static_cast<WORD>(found);
  io->caretColumn = static_cast<WORD>(columnOf(io->cursorIndex));
  io->caretLine = static_cast<WORD>(lineOf(io->cursorIndex));
  io->requestFlags |= MD_REQUEST_CURSOR_MOVED;
  return 0;
}

LONG MdfUpdateFieldButtons(PCT* io, int start) {
  MdWindowForm* wf = MdfWindowFormOf(io);
  if (!wf || !wf->controls.count) return 0;
  const long current = currentOf(io);
  const BYTE scope = io->fieldScope;
  auto inScope = [&](WORD element) {
    if (scope & MD_SCOPE_LIST) {
      for (WORD i = 0; i < io->fieldListCount && io->fieldList; ++i)
        if (io->fieldList[i] == element) return true;
      return false;
    }
    if (scope & MD_SCOPE_ALL) return true;
    return long(element) == current;
  };
  for (WORD i = 0; i < wf->controls.count; ++i) {
    MdControlEntry* entry = &wf->controls.entries[i];
    const WORD element = entry->item;
    if (!entry->window || !MdfSelectionOf(io, element)) continue;
    if (!inScope(element) || !MdfTakesInput(io, element)) continue;
    const MdControlUpdate update{io, entry, DWORD(start ? MD_UPDATE_ENABLE : MD_UPDATE_DISABLE)};
    if (MdwUpdateControls(&update) != 0) return -1;
    if (start)
      entry->mark &= static_cast<BYTE>(~MD_CONTROL_DISABLED);
    else
      entry->mark |= MD_CONTROL_DISABLED;
  }
  return 0;
}

const BYTE* MdfSelectionKeyOf(PCT* io, WORD element) {
  const MEDT* form = io->form;
  const WORD group = MdfSelectionNumber(io, MdfSelectionOf(io, element));
  MdFormView view;
  if (!form || !group || MdfFormViewOf(form->definition, form->work, &view) != 0) return nullptr;
  const MdTerm& keys = view.terms[MD_TERM_KEYS];
  if (!keys.length || DWORD(keys.data[0]) * MD_KEY_ENTRY + 1 > keys.length) return nullptr;
  // The n-th selection key entry belongs to the n-th selection group.
  WORD seen = 0;
  for (BYTE i = 0; i < keys.data[0]; ++i) {
    const BYTE* e = keys.data + 1 + i * MD_KEY_ENTRY;
    if (!(e[1] & MD_KEYFLAG_SELECTION)) continue;
    if (++seen != group) continue;
    return (e[1] & MD_KEYFLAG_DISABLED) ? nullptr : e;
  }
  return nullptr;
}

int MdfSelectionKeyEnd(PCT* io) {
  // The input resuming in its field after other processing does not end
  // by the field's selection again. The mark is the settle's: a key the
  // loop takes before that settle (the loop processing events) asks as
  // any key does and leaves the mark to the settle.
  const bool settling = !(io->readFlags & MD_READ_EVENTS);
  const bool resumed = settling && (io->requestFlags & MD_REQUEST_RESUMED);
  if (settling) io->requestFlags &= ~MD_REQUEST_RESUMED;
  const long element = currentOf(io);
  if (element < 0 || resumed) return 0;
  const MdSelectionEntry* group = MdfSelectionOf(io, WORD(element));
  const BYTE* key = group ? MdfSelectionKeyOf(io, WORD(element)) : nullptr;
  if (!key) return 0;
  // A field just entered ends the input only when the mouse or a button
  // control moved the input into it; a key of the field's own (the loop
  // processing its events) always asks.
  if (!(io->readFlags & MD_READ_EVENTS) && io->completionKind != kMovedByPointer) return 0;
  const MdFieldState* state = MdfFieldState(io, WORD(element));
  const bool selected = state && (state->mark & MD_SEL_SELECTED);
  // A check box that is not checked ends only when the session reports
  // changes of the selection state.
  const MdWindowInfo* info = io->session ? io->session->windowInfo : nullptr;
  if (MdfSelectionKind(group) == 2 && !selected && !(info && MdfSwitchOn(info, MD_SW_SLCSTATECHG))) return 0;
  const bool unchecked = MdfSelectionKind(group) == 2 && !selected;
  io->completionKind = unchecked ? kSelectionOff : kSelectionOn;
  std::memcpy(io->attentionKey, key + 2, 4);
  // The completion asks the key's entry (by its code) whether the fields
  // go back with it.
  io->keyNumber = key[0];
  io->readFlags |= MD_READ_STOP | MD_READ_COMPLETE;
  return 1;
}

LONG MdfSetCaretShape(PCT* io) {
  if (io->caretKind != MD_CARET_TEXT) return 0;
  const MdWindowInfo* info = io->session ? io->session->windowInfo : nullptr;
  if (!info) return 0;
  const bool insert = io->session->insertMode;
  BYTE shape;
  // The caret letters S (style 8) and C (style 9) of the window information.
  switch (info->caret) {
    case 'S':
      shape = insert ? 3 : 0;
      break;
    case 'C':
      shape = insert ? 6 : 5;
      break;
    default:
      return 0;
  }
  if ((shape == 3 || shape == 6) && MdfRightToLeft(io)) shape |= 0x80;
  return MdfChangeCaretForm(io, shape) != 0 ? -1 : 0;
}

int MdfHasMinusSign(const MdDisplayCell* cells, WORD count) {
  for (WORD i = 0; i < count; ++i)
    if (cells[i].code == '-' && !(cells[i].flags & MD_CELL_DOUBLE)) return 1;
  return 0;
}

namespace {

// The character-size mode of a field as its attribute load gives it: bit
// 0 double width, bit 1 double height, from its display record's marks.
int sizeModeOf(const MdItt2Element& e) {
  const MdFieldAttributes& a = e.attributes;
  if (!(a.flags & MD_FA_MARKS)) return 0;
  const WORD word = (e.outputKind == 1 || e.outputKind == 3) ? a.marks2 : a.marks;
  return ((word & 0x0020) ? 1 : 0) | ((word & 0x0010) ? 2 : 0);
}

// The cells of a character position in a size mode: double width doubles
// them.
WORD cellsPerPosition(int sizeMode) { return (sizeMode & 1) ? 2 : 1; }

// The squeeze, the right alignment and the blank kinds of the edit.
void editText(MdDisplayCell* cells, PCT* io, WORD count, const MdFieldAttributes& a, int sizeMode, bool kinds) {
  WCT* session = io->session;
  const int blanks = (session->flags2 & kEditSpace) ? MD_BLANK_EMPTY : MD_BLANK_ANY;
  MdfSqueezeBlanks(session, cells, count, (session->flags2 & kEditSpace) ? 0 : MD_BLANKS_EVERY);
  if (a.justify & 0x01) {
    MdfJustifyRight(session, cells, count, blanks);
    // A signed number keeps a cell for its sign after the digits.
    if ((a.editFlags & MD_EDIT_SIGNED) && !MdfHasMinusSign(cells, count) && count > 1 &&
        MdfCountLeadingBlanks(session, cells, count, blanks) > 1)
      MdfShiftCells(cells + 1, cells, WORD(count - 1));
  }
  if (kinds && (a.type & 0x0F) == 3) MdfSetKindOfBlanks(session, cells, count, sizeMode, 0, 1);
}

// No character of a multi-line field across a line end: the line-end
// padding is laid out again for the field's cells as the typing does it.
void layOutLines(MdDisplayCell* cells, PCT* io, WORD count, const MdItt2Element& e) {
  MdDisplayCell* const buffer = static_cast<MdDisplayCell*>(io->cellBuffer);
  const WORD cellCount = io->cellCount, cursor = io->cursorIndex;
  const BYTE perLineKept = io->cellsPerLine, linesKept = io->fieldLines;
  const DWORD flags = io->requestFlags;
  io->cellBuffer = cells;
  io->cellCount = count;
  io->cellsPerLine = static_cast<BYTE>(e.cellsPerLine);
  io->fieldLines = static_cast<BYTE>(e.lines);
  io->cursorIndex = 0;
  MdfRelayoutField(io);
  io->cellBuffer = buffer;
  io->cellCount = cellCount;
  io->cursorIndex = cursor;
  io->cellsPerLine = perLineKept;
  io->fieldLines = linesKept;
  io->requestFlags = flags;
}

}  // namespace

void MdfEditFieldCells(MdDisplayCell* cells, PCT* io, WORD count, WORD element) {
  const MdItt2Element& e = *MdfWindowItem2(io, element);
  const MdFieldAttributes& a = e.attributes;
  const int sizeMode = sizeModeOf(e);
  const bool lines = e.lines > 1 && e.cellsPerLine;
  if (!lines) return editText(cells, io, count, a, sizeMode, true);
  // 1. A multi-line field: its line-end padding out, and its enlarged
  // characters one cell per character byte while the text is edited, so
  // that squeezing and aligning move whole characters.
  MdfDropPadCells(cells, count);
  const WORD per = cellsPerPosition(sizeMode);
  const bool packed = per > 1 && MdfCompressKind(cells, count, sizeMode, 1, 0) >= 0;
  if (packed) {
    editText(cells, io, WORD(count / per), a, sizeMode, false);
    MdfExpandKind(cells, cells, count, sizeMode, 1);
    if ((a.type & 0x0F) == 3) MdfSetKindOfBlanks(io->session, cells, count, sizeMode, 0, 1);
  } else {
    editText(cells, io, count, a, sizeMode, true);
  }
  // 5. A double-width character that a line end would split moves to the
  // next line; the cells before it become padding.
  layOutLines(cells, io, count, e);
}

void MdfReeditFields(PCT* io) {
  if (!io->currentElement || (io->requestOptions & 0x02)) return;
  // The current field's state, put back afterwards.
  const WORD current = io->currentElement;
  const WORD column = io->fieldColumn, line = io->fieldLine, cells = io->cellCount, cursor = io->cursorIndex;
  const BYTE perLineKept = io->cellsPerLine, lines = io->fieldLines;
  void* buffer = io->cellBuffer;
  const DWORD bufferSize = io->cellBufferSize, flags = io->requestFlags;
  auto edit = [&](WORD element) {
    if (!editable(kindOf(io, element)) || !MdfTakesInput(io, element)) return;
    const MdItt2Element* e = MdfWindowItem2(io, element);
    io->currentElement = static_cast<WORD>(element + 1);
    io->fieldColumn = e->column;
    io->fieldLine = e->row;
    io->cellCount = e->cells;
    io->cellsPerLine = static_cast<BYTE>(e->cellsPerLine);
    io->fieldLines = static_cast<BYTE>(e->lines);
    if (MdfMakeFieldWorkCells(io) != 0) return;
    MdfEditFieldCells(static_cast<MdDisplayCell*>(io->cellBuffer), io, e->cells, element);
    io->requestFlags = MD_REQUEST_FIELD_CHANGED;
    MdfRefreshField(io);
  };
  const BYTE scope = io->fieldScope;
  if (scope & MD_SCOPE_LIST) {
    for (WORD i = 0; i < io->fieldListCount && io->fieldList; ++i) edit(io->fieldList[i]);
  } else if (scope & MD_SCOPE_ALL) {
    const MdWindowForm* wf = MdfWindowFormOf(io);
    for (WORD k = 0; wf && k < wf->elements; ++k) edit(k);
  } else {
    edit(static_cast<WORD>(current - 1));
  }
  io->currentElement = current;
  io->fieldColumn = column;
  io->fieldLine = line;
  io->cellCount = cells;
  io->cursorIndex = cursor;
  io->cellsPerLine = perLineKept;
  io->fieldLines = lines;
  io->cellBuffer = buffer;
  io->cellBufferSize = bufferSize;
  io->requestFlags = flags;
  // The current field's work cells again from its edited planes.
  if (buffer) MdfMakeFieldWorkCells(io);
}
