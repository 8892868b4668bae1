// Range selection in the I/O window: the keys, mouse drags, menu command
// and auto-scroll timer that make, move and end a selection, its caret at
// the end and its inverted runs on the screen.
#include "range_selection.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "caret_place.h"
#include "clipboard_edit.h"
#include "edit_keys.h"
#include "event_queue.h"
#include "field_refresh.h"
#include "io_internal_requests.h"
#include "read_completion.h"
#include "screen_cells.h"
#include "window_form.h"

namespace {

using Selection = PCT::RangeSelection;

// A failure of the mouse's block step, in place of an action word.
constexpr WORD kActionFailed = 0x00FF;
constexpr BYTE kShift = 0x02;
constexpr BYTE kCtrl = 0x04;
constexpr BYTE kCtrlShift = 0x06;

Selection& stateOf(PCT* io) { return io->rangeSelection; }
const Selection& stateOf(const PCT* io) { return io->rangeSelection; }

WORD word(const BYTE* event, int at) {
  WORD w;
  std::memcpy(&w, event + at, sizeof w);
  return w;
}
LONG longAt(const BYTE* event, int at) {
  LONG v;
  std::memcpy(&v, event + at, sizeof v);
  return v;
}

WORD formWidth(const PCT* io) { return io->formColumns ? io->formColumns : 1; }

// A point's linear cell over the form's width; a point past the area's last
// column counts as the next line's first area column.
DWORD linearOf(const PCT* io, WORD column, WORD line) {
  const Selection& s = stateOf(io);
  const DWORD w = formWidth(io);
  if (column > s.lastColumn) return DWORD(line) * w + (s.firstColumn ? s.firstColumn - 1 : 0);
  return DWORD(line ? line - 1 : 0) * w + (column ? column - 1 : 0);
}

bool windowIsActive(const PCT* io) {
  const WCT* session = io->session;
  return session && (!session->activeIoWindow || session->activeIoWindow == io);
}

// The selection caret: narrow, right-aligned after a line's end.
BYTE caretKindAt(const PCT* io, WORD column) {
  return column > stateOf(io).lastColumn ? BYTE(MD_CARET_NARROW | MD_CARET_RIGHT) : BYTE(MD_CARET_NARROW);
}
WORD caretColumnOf(const PCT* io, WORD column) { return std::min(column, stateOf(io).lastColumn); }

// The attribute pair of a screen cell in the window's planes.
const MdCellPair* planePair(const PCT* io, DWORD cell) {
  if (!io->attributePlane || cell >= DWORD(io->formColumns) * io->formLines) return nullptr;
  return static_cast<const MdCellPair*>(io->attributePlane) + cell;
}

// A point inside a double-width character moves back to its first cell.
void toCharacterStart(const PCT* io, WORD* column, WORD line) {
  if (*column > stateOf(io).lastColumn || *column <= 1) return;
  const MdCellPair* p = planePair(io, linearOf(io, *column, line));
  if (p && (p->flags & MD_PLANE_DOUBLE) && !(p->flags & MD_PLANE_FIRST)) --*column;
}
// Moving right over a double-width character goes past its end.
void pastCharacter(const PCT* io, WORD* column, WORD line) {
  if (*column > stateOf(io).lastColumn) return;
  const MdCellPair* p = planePair(io, linearOf(io, *column, line));
  if (p && (p->flags & MD_PLANE_DOUBLE) && !(p->flags & MD_PLANE_FIRST)) ++*column;
}

MdSelectionNode* runAt(void* block, int k) {
  return reinterpret_cast<MdSelectionNode*>(static_cast<BYTE*>(block) + k * MD_RS_RUN_SIZE);
}
static_assert(sizeof(MdSelectionNode) <= MD_RS_RUN_SIZE);

LONG invertRuns(PCT* io) {
  Selection& s = stateOf(io);
  // A window already gone shows nothing to restore.
  if (!io->window) return 0;
  LONG r = 0;
  for (int k = 0; k < s.runCount && s.runs; ++k)
    if (MdwInvertSelection(io, runAt(s.runs, k)) != 0) r = -1;
  return r;
}

// The block window whose area a selection of a window with blocks keeps:
// the current block, else the one that shows the cell.
PCT* areaBlock(PCT* io, WORD column, WORD line) {
  if (!io->blocks.first) return nullptr;
  return io->currentBlock ? io->currentBlock : MdfFindBlockAt(io, column, line);
}
// The area: a block's part of the form, or the whole form.
void takeArea(PCT* io, const PCT* block) {
  Selection& s = stateOf(io);
  if (block && block->formColumns && block->formLines) {
    s.firstColumn = block->homeColumn;
    s.lastColumn = WORD(block->homeColumn + block->formColumns - 1);
    s.firstLine = block->homeLine;
    s.lastLine = WORD(block->homeLine + block->formLines - 1);
    return;
  }
  s.firstColumn = 1;
  s.lastColumn = io->formColumns;
  s.firstLine = 1;
  s.lastLine = io->formLines;
}

// A view (a block's, or the window's) moved to an origin: its contents
// scrolled, its scroll bars set up, the linked windows told and, for a
// block, the blocks linked with it moved along: 0, or -1.
LONG moveView(PCT* io, PCT* w, WORD column, WORD line, bool withLinked = true) {
  const WORD oldColumn = w->originColumn, oldLine = w->originLine;
  const int columns = int(column) - oldColumn, lines = int(line) - oldLine;
  if (!columns && !lines) return 0;
  w->originColumn = column;
  w->originLine = line;
  LONG r = 0;
  if (w->window && MdwScrollClient(w, columns, lines) != 0) r = -1;
  if (MdfNeedsScrollBars(w) < 0) r = -1;
  WORD failed = 0;
  if (MdfNotifyLinkedScroll(w, &failed) < 0) r = -1;
  if (withLinked && w != io && MdfSyncScroll(w, 1, oldColumn, oldLine) != 0) r = -1;
  return r;
}

// The origins at the start of a selection: the window's, and each block's
// in the block's own selection record (a block holds no selection of its
// own).
void saveOrigins(PCT* io) {
  Selection& s = stateOf(io);
  s.savedOriginColumn = io->originColumn;
  s.savedOriginLine = io->originLine;
  s.originSaved = 0;
  for (MdListLinks* l = io->blocks.first; l; l = l->next) {
    Selection& b = reinterpret_cast<PCT*>(l)->rangeSelection;
    b.savedOriginColumn = reinterpret_cast<PCT*>(l)->originColumn;
    b.savedOriginLine = reinterpret_cast<PCT*>(l)->originLine;
    b.originSaved = 1;
  }
}

// Every view that the selection scrolled back at its origin of the start,
// each block at its own (the linked ones are put back by theirs): 0, or -1.
LONG restoreSavedOrigins(PCT* io) {
  Selection& s = stateOf(io);
  LONG r = 0;
  for (MdListLinks* l = io->blocks.first; l; l = l->next) {
    PCT* block = reinterpret_cast<PCT*>(l);
    Selection& b = block->rangeSelection;
    if (!b.originSaved) continue;
    b.originSaved = 0;
    if (moveView(io, block, b.savedOriginColumn, b.savedOriginLine, false) != 0) r = -1;
  }
  if (s.originSaved && !io->blocks.first && moveView(io, io, s.savedOriginColumn, s.savedOriginLine) != 0) r = -1;
  s.originSaved = 0;
  return r;
}

// The shown runs stand on the window's second selection list, so that a
// repaint of the window inverts them again over the text it draws.
void listRuns(PCT* io) {
  Selection& s = stateOf(io);
  for (int k = 0; k < s.runCount && s.runs; ++k) MdfListAppend(&io->selections[1], &runAt(s.runs, k)->links);
}
// Every node of the run block leaves the list, whatever the run count says
// (the block is freed at the selection's end).
void unlistRuns(PCT* io) {
  const BYTE* block = static_cast<const BYTE*>(stateOf(io).runs);
  if (!block) return;
  for (MdListLinks* l = io->selections[1].first; l;) {
    MdListLinks* next = l->next;
    const BYTE* at = reinterpret_cast<const BYTE*>(l);
    if (at >= block && at < block + MD_RS_RUN_BLOCK_SIZE) MdfListUnlink(&io->selections[1], l);
    l = next;
  }
}

bool sameRun(const MdSelectionNode& a, const MdSelectionNode& b) {
  return a.startColumn == b.startColumn && a.startRow == b.startRow && a.endColumn == b.endColumn &&
         a.endRow == b.endRow;
}

// The menu's copy and paste commands (of the window's menu, else none).
WORD specialCommand(const PCT* io, int kind) {
  const MdMenuRecord* menu = io->menuRecord;
  return menu ? menu->specialCommands[kind - MD_MENU_SPECIAL_FIRST] : 0;
}
void setMenuForSelection(PCT* io, bool extended) {
  if (const WORD copy = specialCommand(io, MD_MENU_COPY_KIND)) MdwEnableMenuItem(io, copy, extended ? 0 : 1);
  if (!extended) return;
  if (const WORD paste = specialCommand(io, MD_MENU_PASTE_KIND)) MdwEnableMenuItem(io, paste, 0);
}

// The field input is held while a selection is made: its input state
// ends (select mode, buttons, the menu's input groups, blinking), the
// caret leaves the field and the events are the selection's. 0, or -1
// when the field cannot be left (a menu or button that keeps its state
// does not stop the selection).
LONG suspendFieldInput(PCT* io) {
  Selection& s = stateOf(io);
  if (s.caretKept) return 0;
  MdfEndInputState(io);
  io->readFlags |= MD_READ_EVENTS;
  s.caretKept = 1;
  return MdfLeaveField(io) == 0 ? 0 : -1;
}
// The input of the field resumes where it was left, the view kept where
// the selection's end put it: 0, or -1.
LONG resumeFieldInput(PCT* io) {
  // The selection's caret was the window's one caret: the field's is made
  // again.
  io->caretCreated = 0;
  io->caretOn = 0;
  if (io->currentElement && !io->caretKind) io->caretKind = MD_CARET_TEXT;
  return MdfRestartInput(io, MD_RESTART_KEEP_VIEW);
}

// The cell under the mouse of an event, when it lies on the form.
bool mouseCell(const PCT* io, const BYTE* event, WORD* column, WORD* line) {
  const WORD l = word(event, MD_EV_LINE), c = word(event, MD_EV_COLUMN);
  if (!l || !c || l > io->formLines || c > io->formColumns) return false;
  *column = c;
  *line = l;
  return true;
}

WORD keyAction(PCT* io, BYTE action) {
  Selection& s = stateOf(io);
  s.action = action;
  if (!(s.flags & MD_RS_ACTIVE)) {
    // Without a free cursor a selection is begun by the selection key or
    // a drag, not by a Shift key.
    if (io->currentElement) {
      s.display |= MD_RS_SOUND;
      return MD_RS_GROUP_BEGIN_END;
    }
    return MD_RS_GROUP_MOVE | MD_RS_BEGIN;
  }
  return MD_RS_GROUP_MOVE;
}

// A point move without extent: the point one cell left or right (wrapping
// at the area's edges) or a line up or down.
WORD pointAction(PCT* io, WORD key) {
  Selection& s = stateOf(io);
  WORD column = s.endColumn, line = s.endLine;
  switch (key) {
    case MD_KEY_LEFT:
      if (column > s.firstColumn) {
        column = std::min<WORD>(WORD(column - 1), s.lastColumn);
      } else if (line > s.firstLine) {
        --line;
        column = s.lastColumn;
      }
      toCharacterStart(io, &column, line);
      break;
    case MD_KEY_RIGHT:
      if (column < s.lastColumn) {
        ++column;
        pastCharacter(io, &column, line);
      } else if (line < s.lastLine) {
        ++line;
        column = s.firstColumn;
      }
      break;
    case MD_KEY_UP:
      if (line > s.firstLine) --line;
      break;
    default:
      if (line < s.lastLine) ++line;
      break;
  }
  s.newColumn = column;
  s.newLine = line;
  return MD_RS_GROUP_POINT;
}

bool isSelectionKey(const PCT* io, WORD key, BYTE shift) {
  return key == MD_KEY_SELECTION_MODE || (io->session && MdfIsSelectionKey(io->session, key, shift));
}

// With the option byte's bit 0, Ctrl+Shift with Home, End and the keys 211
// and 212 are left to the key dispatch.
bool leftToKeyDispatch(const PCT* io, WORD key, BYTE shift) {
  const MdWindowInfo* info = io->session ? io->session->windowInfo : nullptr;
  if (!info || !info->optionByteInForce || !(info->optionByte & MD_OPTBYTE_CTRL_SHIFT_KEYS)) return false;
  return shift == kCtrlShift && (key == MD_KEY_HOME || key == MD_KEY_END || key == 211 || key == 212);
}

WORD functionKeyAction(PCT* io, WORD key, BYTE shift) {
  Selection& s = stateOf(io);
  const bool active = s.flags & MD_RS_ACTIVE;
  if (leftToKeyDispatch(io, key, shift)) return MD_RS_NOT_TAKEN;
  if (isSelectionKey(io, key, shift)) return active ? MD_RS_END : MD_RS_BEGIN;
  struct Move {
    WORD key;
    BYTE shifted, both;
  };
  static constexpr Move kMoves[] = {
      {MD_KEY_LEFT, MD_RS_LEFT, MD_RS_TEXT_START},
      {MD_KEY_RIGHT, MD_RS_RIGHT, MD_RS_TEXT_END},
      {MD_KEY_UP, MD_RS_UP, 0},
      {MD_KEY_DOWN, MD_RS_DOWN, 0},
      {MD_KEY_HOME, MD_RS_LINE_START, MD_RS_AREA_TOP},
      {MD_KEY_END, MD_RS_LINE_END, MD_RS_AREA_BOTTOM},
      {MD_KEY_PAGE_UP, MD_RS_PAGE_UP, 0},
      {MD_KEY_PAGE_DOWN, MD_RS_PAGE_DOWN, 0},
  };
  for (const Move& m : kMoves) {
    if (m.key != key) continue;
    if (shift == kShift) return keyAction(io, m.shifted);
    if (shift == kCtrlShift && m.both) return keyAction(io, m.both);
    if (shift == 0 && active && (key == MD_KEY_LEFT || key == MD_KEY_RIGHT || key == MD_KEY_UP || key == MD_KEY_DOWN))
      return pointAction(io, key);
    return MD_RS_NOT_TAKEN;
  }
  if ((key == MD_KEY_INSERT && shift == kCtrl) || key == MD_KEY_COPY) return MD_RS_GROUP_COPY | MD_RS_END;
  if (key == MD_KEY_DELETE && active) return MD_RS_GROUP_DELETE | MD_RS_END;
  return MD_RS_NOT_TAKEN;
}

WORD keyEventAction(PCT* io, const BYTE* event) {
  const WORD key = word(event, MD_EV_KEY);
  const BYTE shift = MdfEventShift(event);
  if (event[MD_EV_INPUT_KIND] == MD_KEY_CHARACTER) {
    if (shift != kCtrl) return MD_RS_NOT_TAKEN;
    // Ctrl with a letter arrives as the letter or as its control code.
    if (key == 'C' || key == 'c' || key == 0x03) return MD_RS_GROUP_COPY | MD_RS_END;
    if (key == 'X' || key == 'x' || key == 0x18) return MD_RS_GROUP_CUT | MD_RS_END;
    return MD_RS_NOT_TAKEN;
  }
  if (event[MD_EV_INPUT_KIND] != MD_KEY_FUNCTION) return MD_RS_NOT_TAKEN;
  return functionKeyAction(io, key, shift);
}

WORD menuEventAction(PCT* io, const BYTE* event) {
  return MdfMenuCommandIs(io, word(event, MD_EV_COMMAND), MD_MENU_COPY_KIND) ? WORD(MD_RS_GROUP_COPY | MD_RS_END)
                                                                             : WORD(MD_RS_NOT_TAKEN);
}

void keepPress(PCT* io, WORD column, WORD line, LONG x, LONG y) {
  Selection& s = stateOf(io);
  s.pressColumn = column;
  s.pressLine = line;
  s.pressX = x;
  s.pressY = y;
}

// A press in a window without a selection settles the selection of the
// session's other windows, shown collapsed there.
void settleOtherWindows(PCT* io) {
  if (!io->session) return;
  for (MdListLinks* l = io->session->ioWindows.first; l; l = l->next) {
    PCT* other = reinterpret_cast<PCT*>(l);
    if (other == io || !(other->rangeSelection.flags & MD_RS_ACTIVE)) continue;
    MdfSettleSelection(other);
    MdfDrawSelection(other);
  }
}

WORD mouseEventAction(PCT* io, const BYTE* event) {
  Selection& s = stateOf(io);
  const BYTE action = event[MD_EV_ACTION];
  const bool active = s.flags & MD_RS_ACTIVE, extended = s.flags & MD_RS_EXTENDED;
  const LONG x = longAt(event, MD_EV_X), y = longAt(event, MD_EV_Y);
  WORD column = 0, line = 0;
  const bool onForm = mouseCell(io, event, &column, &line);
  if (action != MD_RS_MOUSE_MOVE && event[MD_EV_DETAIL] != 1) return MD_RS_NOT_TAKEN;
  switch (action) {
    case MD_RS_MOUSE_DOWN:
    case MD_RS_MOUSE_DOUBLE:
      if (MdfEventShift(event) & kShift) {
        if (!extended || !onForm) return MD_RS_GROUP_BEGIN_END;
        s.action = MD_RS_SHIFT_CLICK;
        s.newColumn = column;
        s.newLine = line;
        s.mouseX = x;
        s.mouseY = y;
        return MD_RS_GROUP_MOVE;
      }
      if (!onForm) return active ? MD_RS_GROUP_BEGIN_END : MD_RS_NOT_TAKEN;
      keepPress(io, column, line, x, y);
      if (!active) {
        settleOtherWindows(io);
        return MD_RS_NOT_TAKEN;
      }
      s.display |= MD_RS_PRESS_KEPT;
      {
        // A press in another block takes that block's area and moves no
        // point.
        const PCT* before = io->currentBlock;
        s.newColumn = column;
        s.newLine = line;
        if (MdfSelectionBlock(io) != 0) return kActionFailed;
        if (io->currentBlock != before) return MD_RS_GROUP_BEGIN_END;
      }
      toCharacterStart(io, &column, line);
      s.newColumn = column;
      s.newLine = line;
      return MD_RS_GROUP_POINT;
    case MD_RS_MOUSE_UP:
      if (!active) {
        // The press ends here: a later move begins nothing.
        s.pressColumn = s.pressLine = 0;
        return MD_RS_NOT_TAKEN;
      }
      s.action = MD_RS_RELEASE;
      return MD_RS_GROUP_BEGIN_END;
    case MD_RS_MOUSE_MOVE: {
      if (!s.pressLine) return MD_RS_NOT_TAKEN;
      s.mouseX = x;
      s.mouseY = y;
      if (!extended) {
        const MdCellMetrics m = MdwCellMetricsOf(io);
        const bool far = std::labs(x - s.pressX) >= m.width || std::labs(y - s.pressY) >= m.height + m.spacing;
        if (!far) return MD_RS_NOT_TAKEN;
        s.newColumn = onForm ? column : 0;
        s.newLine = onForm ? line : 0;
        if (MdfSelectionBlock(io) != 0) return kActionFailed;
      }
      s.action = MD_RS_DRAG;
      s.newColumn = onForm ? column : 0;
      s.newLine = onForm ? line : 0;
      return active ? MD_RS_GROUP_MOVE : WORD(MD_RS_GROUP_MOVE | MD_RS_BEGIN);
    }
    default:
      return MD_RS_NOT_TAKEN;
  }
}

WORD timerEventAction(PCT* io, const BYTE* event) {
  Selection& s = stateOf(io);
  if (!(s.flags & MD_RS_ACTIVE)) return MD_RS_NOT_TAKEN;
  const WORD id = word(event, MD_EV_COMMAND);
  if (id && id != MD_RS_TIMER_ID) return MD_RS_NOT_TAKEN;
  if (!(s.flags & MD_RS_TIMER)) return MD_RS_GROUP_BEGIN_END;
  if (!(s.display & MD_RS_ARMED)) {
    s.display |= MD_RS_ARMED;
    return MD_RS_GROUP_BEGIN_END;
  }
  s.action = MD_RS_AUTO_SCROLL;
  return MD_RS_GROUP_MOVE;
}

void clampToArea(const PCT* io, long* column, long* line) {
  const Selection& s = stateOf(io);
  *line = std::clamp<long>(*line, s.firstLine, s.lastLine);
  *column = std::clamp<long>(*column, s.firstColumn, long(s.lastColumn) + 1);
}

void setNew(PCT* io, long column, long line) {
  clampToArea(io, &column, &line);
  stateOf(io).newColumn = WORD(column);
  stateOf(io).newLine = WORD(line);
}

// The screen cells of a field's line that holds the end, for its blank runs.
struct FieldLine {
  DWORD first = 0;  // linear cell of the field's first cell on that line
  WORD cells = 0;
  WORD column = 0;  // its first column
};
bool fieldLineAtEnd(PCT* io, FieldLine* out) {
  const Selection& s = stateOf(io);
  if (s.newColumn > s.lastColumn) return false;
  const long element = MdfCellField(io, linearOf(io, s.newColumn, s.newLine), nullptr, nullptr);
  if (element < 0 || (MdfWindowItem(io, WORD(element))->it_fkind & 0x0F) == 5) return false;
  const MdItt2Element* e = MdfWindowItem2(io, WORD(element));
  const WORD perLine = e->cellsPerLine ? e->cellsPerLine : e->cells;
  const WORD l = WORD(s.newLine - e->row);
  out->column = e->column;
  out->cells = WORD(std::min<int>(perLine, e->cells - l * perLine));
  out->first = linearOf(io, e->column, s.newLine);
  return out->cells > 0;
}

}  // namespace

bool MdfIsSelectionKey(const WCT* session, WORD code, BYTE shift) {
  const MdWindowInfo* info = session->windowInfo;
  if (!info || !info->keyTable) return false;
  const auto assignment = [info](WORD c, BYTE s) -> BYTE {
    return c < 256 && s < 8 ? info->keyTable[s * 256 + c] : BYTE{0};
  };
  if (const BYTE given = assignment(code, shift)) return given == MD_KEY_SELECTION_MODE;
  // The key table row of the modifiers as they were pressed: KEYDEF names
  // Ctrl+Home as HOME+C, which the keyboard translation gives as 109.
  WORD pressed = 0;
  BYTE pressedShift = 0;
  return MdwKeyAsPressed(code, shift, &pressed, &pressedShift) &&
         assignment(pressed, pressedShift) == MD_KEY_SELECTION_MODE;
}

bool MdfMenuCommandIs(const PCT* io, WORD command, int kind) {
  const MdMenuRecord* menu = io->menuRecord ? io->menuRecord : io->session ? io->session->menuRecord : nullptr;
  if (!menu || !command) return false;
  // The built-in menu knows its special items by their commands alone.
  if (menu->specialCommands[kind - MD_MENU_SPECIAL_FIRST] == command) return true;
  MdMenuKey key{};
  return MdwFindMenuKey(menu, command, &key) == kind;
}

bool MdfSelectedCells(const PCT* io, DWORD* first, DWORD* end) {
  const Selection& s = stateOf(io);
  if (!(s.flags & MD_RS_ACTIVE)) return false;
  const DWORD a = linearOf(io, s.anchorColumn, s.anchorLine), b = linearOf(io, s.endColumn, s.endLine);
  *first = std::min(a, b);
  *end = std::max(a, b);
  return *first < *end;
}

long MdfCellField(PCT* io, DWORD cell, WORD* characters, MdCellPair* attributes) {
  const auto* map = static_cast<const MdCellMapEntry*>(io->cellMap);
  if (!map || cell >= DWORD(io->formColumns) * io->formLines || !(map[cell].flags & MD_CELLMAP_FIELD)) return -1;
  const WORD element = map[cell].field, n = map[cell].position;
  const MdWindowForm* wf = MdfWindowFormOf(io);
  if (!wf || element >= wf->elements) return -1;
  const MdIttElement* item = MdfWindowItem(io, element);
  const MdItt2Element* e = MdfWindowItem2(io, element);
  const WORD* codes = MdfWindowCharacters(io) + item->it_abaddr;
  const MdCellPair* states = MdfWindowPairs(io, MD_WB_STATES) + item->it_abaddr;
  if (characters) {
    characters[0] = codes[n];
    characters[1] = (states[n].flags & MD_CELL_LEAD) == MD_CELL_LEAD && n + 1 < e->cells ? codes[n + 1] : 0;
  }
  if (attributes) *attributes = states[n];
  return element;
}

WORD MdfSelectionAction(PCT* io, BYTE* event) {
  // A window without a form has no cells to select.
  if (!io->formColumns || !io->formLines) return MD_RS_NOT_TAKEN;
  switch (word(event, MD_EV_CODE)) {
    case MD_EVENT_KEY:
      return keyEventAction(io, event);
    case MD_EVENT_MENU:
      return menuEventAction(io, event);
    case MD_EVENT_MOUSE:
      return mouseEventAction(io, event);
    case MD_EVENT_TIMER:
      return timerEventAction(io, event);
    default:
      return MD_RS_NOT_TAKEN;
  }
}

LONG MdfBeginSelection(PCT* io) {
  Selection& s = stateOf(io);
  if (suspendFieldInput(io) != 0) return -1;
  // 2. The area: the current block's, or the whole form.
  const bool mouse = (s.action == MD_RS_DRAG || s.action == MD_RS_SHIFT_CLICK) && s.pressLine;
  PCT* block = areaBlock(io, mouse ? s.pressColumn : io->caretColumn, mouse ? s.pressLine : io->caretLine);
  if (block) io->currentBlock = block;
  takeArea(io, block);
  saveOrigins(io);
  s.display &= BYTE(~MD_RS_AREA_SWITCHED);
  // 3. The start point: the press cell of a drag, else the caret.
  WORD column = io->caretColumn ? io->caretColumn : 1, line = io->caretLine ? io->caretLine : 1;
  if (mouse) {
    column = s.pressColumn;
    line = s.pressLine;
  }
  column = std::clamp<WORD>(column, s.firstColumn, WORD(s.lastColumn + 1));
  line = std::clamp<WORD>(line, s.firstLine, s.lastLine);
  toCharacterStart(io, &column, line);
  s.anchorColumn = s.endColumn = s.newColumn = column;
  s.anchorLine = s.endLine = s.newLine = line;
  s.flags = BYTE((s.flags & MD_RS_TIMER) | MD_RS_ACTIVE);
  // 4. The selection caret at the end.
  if (windowIsActive(io)) {
    s.caretKind = caretKindAt(io, column);
    const WORD c = caretColumnOf(io, column);
    if (MdwCreateCaret(io->session, MdfWorkingWindow(io), c, line, s.caretKind) != 0 ||
        MdwShowCaret(io->session, MdfWorkingWindow(io), c, line, s.caretKind) != 0)
      return -1;
  }
  // 5. The run block; a field change that was pending is forgotten.
  if (!s.runs && !(s.runs = MdwHeapAlloc(MD_RS_RUN_BLOCK_SIZE))) return -1;
  unlistRuns(io);
  s.runCount = 0;
  io->targetPending = 0;
  io->targetField = 0xFFFF;
  return 0;
}

void MdfSettleSelection(PCT* io) {
  Selection& s = stateOf(io);
  s.display |= MD_RS_PLACE_CARET;
  if (s.flags & MD_RS_EXTENDED) {
    s.anchorColumn = s.endColumn;
    s.anchorLine = s.endLine;
    s.flags &= BYTE(~MD_RS_EXTENDED);
    s.display |= MD_RS_REDRAW;
  }
  if (s.display & MD_RS_PRESS_KEPT)
    s.display &= BYTE(~MD_RS_PRESS_KEPT);
  else
    s.pressColumn = s.pressLine = 0;
  toCharacterStart(io, &s.endColumn, s.endLine);
}

LONG MdfEndSelection(PCT* io, int fromCancel) {
  Selection& s = stateOf(io);
  LONG r = 0;
  if (windowIsActive(io) && (s.flags & MD_RS_ACTIVE) && !(s.display & MD_RS_CARET_AWAY) &&
      MdwDestroyCaret(MdfWorkingWindow(io), caretColumnOf(io, s.endColumn), s.endLine, s.caretKind) != 0)
    r = -1;
  MdfSettleSelection(io);
  // The inversion goes with the selection.
  s.flags &= BYTE(~MD_RS_EXTENDED);
  s.display |= MD_RS_REDRAW;
  if (MdfDrawSelection(io) != 0) r = -1;
  unlistRuns(io);
  if (s.flags & MD_RS_TIMER) {
    MdwKillTimer(io->window, MD_RS_TIMER_ID);
    s.flags &= BYTE(~MD_RS_TIMER);
  }
  // 3. The origin of the start back, with the scroll bars and the linked
  // windows.
  if (restoreSavedOrigins(io) != 0) r = -1;
  s.flags &= BYTE(~MD_RS_ACTIVE);
  s.display = 0;
  if (s.caretKept && !fromCancel) {
    if (resumeFieldInput(io) != 0) r = -1;
    s.caretKept = 0;
  }
  if (s.runs && MdwHeapFree(s.runs) != 0) r = -1;
  s.runs = nullptr;
  s.runCount = 0;
  return r;
}

void MdfEndUp(PCT* io, WORD n) {
  Selection& s = stateOf(io);
  setNew(io, s.newColumn, long(s.newLine) - n);
}
void MdfEndDown(PCT* io, WORD n) {
  Selection& s = stateOf(io);
  setNew(io, s.newColumn, long(s.newLine) + n);
}
void MdfEndLeft(PCT* io, WORD n) {
  Selection& s = stateOf(io);
  long column = std::min<long>(s.newColumn, long(s.lastColumn) + 1) - n, line = s.newLine;
  if (column < s.firstColumn) {
    if (line > s.firstLine) {
      --line;
      column = s.lastColumn;
      s.display |= MD_RS_END_CHANGED;
    } else {
      column = s.firstColumn;
    }
  }
  setNew(io, column, line);
}
void MdfEndRight(PCT* io, WORD n) {
  Selection& s = stateOf(io);
  long column = long(s.newColumn) + n, line = s.newLine;
  if (column > s.lastColumn) {
    if (line < s.lastLine) {
      ++line;
      column = s.firstColumn;
      s.display |= MD_RS_END_CHANGED;
    } else {
      column = long(s.lastColumn) + 1;
    }
  }
  setNew(io, column, line);
}

void MdfEndToTextStart(PCT* io) {
  FieldLine f;
  if (!fieldLineAtEnd(io, &f)) return;
  const auto* codes = static_cast<const WORD*>(io->characterPlane) + f.first;
  const auto* states = static_cast<const MdCellPair*>(io->attributePlane) + f.first;
  const WORD blanks = MdfCountLeadingScreenBlanks(io->session, codes, states, f.cells, MD_BLANK_ANY);
  if (blanks < f.cells) stateOf(io).newColumn = WORD(f.column + blanks);
}
void MdfEndToTextEnd(PCT* io) {
  FieldLine f;
  if (!fieldLineAtEnd(io, &f)) return;
  const auto* codes = static_cast<const WORD*>(io->characterPlane) + f.first;
  const auto* states = static_cast<const MdCellPair*>(io->attributePlane) + f.first;
  const WORD blanks = MdfCountTrailingScreenBlanks(io->session, codes, states, f.cells, MD_BLANK_ANY);
  if (blanks < f.cells) stateOf(io).newColumn = WORD(f.column + f.cells - blanks);
}

void MdfAutoScrollStep(PCT* io) {
  Selection& s = stateOf(io);
  const WCT* session = io->session;
  const bool steps = session && session->scrollStepsEnabled;
  const WORD down = steps && session->verticalLineStep ? session->verticalLineStep : 1;
  const WORD across = steps && session->horizontalLineStep ? session->horizontalLineStep : 4;
  long column = s.newColumn, line = s.newLine;
  if (s.directions & 0x10) line -= down;
  if (s.directions & 0x20) line += down;
  if (s.directions & 0x01) column -= across;
  if (s.directions & 0x02) column += across;
  setNew(io, column, line);
}

LONG MdfSelectionAutoScroll(PCT* io) {
  Selection& s = stateOf(io);
  // The mouse against the view that shows the selection (a block's, whose
  // window holds the mouse during the drag, or the window's own).
  PCT* w = MdfWorkingWindow(io);
  RECT client{};
  if (w->window) GetClientRect(w->window, &client);
  const LONG x = s.mouseX, y = s.mouseY;
  BYTE directions = 0;
  int edges = 0;
  if (y < client.top) directions |= 0x10, edges |= MD_EDGE_ABOVE;
  if (y >= client.bottom) directions |= 0x20, edges |= MD_EDGE_BELOW;
  if (x < client.left) directions |= 0x01, edges |= MD_EDGE_LEFT;
  if (x >= client.right) directions |= 0x02, edges |= MD_EDGE_RIGHT;
  if (directions) {
    s.directions = directions;
    if (!(s.flags & MD_RS_TIMER)) {
      if (MdwSetTimer(&io->window, MD_RS_TIMER_PERIOD, MD_RS_TIMER_ID) != 0) return -1;
      s.flags |= MD_RS_TIMER;
    }
    s.display &= BYTE(~MD_RS_ARMED);
    MdwClampCursor(&w->window, x, y, edges);
    if (!s.newLine) {
      s.newColumn = s.endColumn;
      s.newLine = s.endLine;
    }
    MdfAutoScrollStep(io);
    return 0;
  }
  if (s.flags & MD_RS_TIMER) {
    MdwKillTimer(io->window, MD_RS_TIMER_ID);
    s.flags &= BYTE(~MD_RS_TIMER);
  }
  if (s.newLine && (s.newColumn != s.endColumn || s.newLine != s.endLine)) s.display |= MD_RS_END_CHANGED;
  if (!s.newLine) {
    s.newColumn = s.endColumn;
    s.newLine = s.endLine;
  }
  return 0;
}

LONG MdfMoveSelectionEnd(PCT* io, WORD) {
  Selection& s = stateOf(io);
  const bool mouse = s.action == MD_RS_DRAG || s.action == MD_RS_SHIFT_CLICK;
  // 1. A selection without extent is anchored at its end (a drag at the
  // press), at the start of a character.
  if (!(s.flags & MD_RS_EXTENDED)) {
    if (mouse && s.pressLine) {
      s.anchorColumn = s.pressColumn;
      s.anchorLine = s.pressLine;
    } else {
      s.anchorColumn = s.endColumn;
      s.anchorLine = s.endLine;
    }
    toCharacterStart(io, &s.anchorColumn, s.anchorLine);
    if (!mouse) {
      s.endColumn = s.anchorColumn;
      s.endLine = s.anchorLine;
    }
  }
  // 2. The action, from the current end.
  const WORD mouseColumn = s.newColumn, mouseLine = s.newLine;
  s.newColumn = s.endColumn;
  s.newLine = s.endLine;
  const WORD page = io->visibleLines > 1 ? WORD(io->visibleLines - 1) : 1;
  LONG r = 0;
  switch (s.action) {
    case MD_RS_LEFT:
      MdfEndLeft(io, 1);
      break;
    case MD_RS_RIGHT:
      MdfEndRight(io, 1);
      break;
    case MD_RS_TEXT_START:
      MdfEndToTextStart(io);
      break;
    case MD_RS_TEXT_END:
      MdfEndToTextEnd(io);
      break;
    case MD_RS_LINE_START:
      s.newColumn = s.firstColumn;
      break;
    case MD_RS_LINE_END:
      s.newColumn = WORD(s.lastColumn + 1);
      break;
    case MD_RS_UP:
      MdfEndUp(io, 1);
      break;
    case MD_RS_DOWN:
      MdfEndDown(io, 1);
      break;
    case MD_RS_PAGE_UP:
      MdfEndUp(io, page);
      break;
    case MD_RS_PAGE_DOWN:
      MdfEndDown(io, page);
      break;
    case MD_RS_AREA_TOP:
      setNew(io, s.firstColumn, s.firstLine);
      break;
    case MD_RS_AREA_BOTTOM:
      setNew(io, long(s.lastColumn) + 1, s.lastLine);
      break;
    case MD_RS_DRAG:
    case MD_RS_SHIFT_CLICK:
      r = MdfSelectionAutoScroll(io);
      if (mouseLine) setNew(io, mouseColumn, mouseLine);
      break;
    case MD_RS_AUTO_SCROLL:
      MdfAutoScrollStep(io);
      break;
    default:
      break;
  }
  // 3. The end at a character's start; moving right over a double-width
  // character goes past it.
  if (s.action == MD_RS_RIGHT)
    pastCharacter(io, &s.newColumn, s.newLine);
  else
    toCharacterStart(io, &s.newColumn, s.newLine);
  // 4. A changed end is shown.
  if (s.newColumn != s.endColumn || s.newLine != s.endLine || (s.display & MD_RS_END_CHANGED)) {
    s.endColumn = s.newColumn;
    s.endLine = s.newLine;
    s.display = BYTE((s.display & ~MD_RS_END_CHANGED) | MD_RS_REDRAW | MD_RS_PLACE_CARET);
  }
  return r;
}

void MdfPlaceSelectionCaret(PCT* io) {
  Selection& s = stateOf(io);
  if (!(s.display & MD_RS_PLACE_CARET)) return;
  // The view that shows the selection: the current block's, or the window's.
  PCT* w = MdfWorkingWindow(io);
  const WORD column = caretColumnOf(io, s.endColumn), line = s.endLine;
  const MdCellPoint origin{w->originColumn, w->originLine};
  const MdCellSize visible{w->visibleColumns, w->visibleLines};
  if (!visible.columns || !visible.lines) return;
  MdCellPoint moved{};
  const int direction = MdfCaretVisibility(io, origin, visible, MdCellPoint{column, line}, &moved, 0);
  if (!direction) return;
  // The window's origin is kept once, the blocks' at the start.
  if (!s.originSaved && w == io) {
    s.savedOriginColumn = io->originColumn;
    s.savedOriginLine = io->originLine;
    s.originSaved = 1;
  }
  if (s.display & MD_RS_AREA_SWITCHED) return;
  // The view follows the end by the session's steps, and keeps the origin
  // it scrolled to.
  MdfScrollToCaret(w, MdfSessionScrollSteps(io->session), origin, visible, direction, &moved, 0);
  moveView(io, w, moved.column, moved.line);
}

LONG MdfRestoreSelectionCaret(PCT* io) {
  Selection& s = stateOf(io);
  if (!(s.flags & MD_RS_ACTIVE) || !(s.display & MD_RS_PLACE_CARET)) return 0;
  s.display &= BYTE(~MD_RS_PLACE_CARET);
  // Away with the focus, the caret comes back at the end with it.
  if (!windowIsActive(io) || (s.display & MD_RS_CARET_AWAY)) return 0;
  s.caretKind = caretKindAt(io, s.endColumn);
  const WORD column = caretColumnOf(io, s.endColumn);
  PCT* w = MdfWorkingWindow(io);
  if (MdwMoveCaret(io->session, w, column, s.endLine, s.caretKind) != 0) return -1;
  return MdwShowCaret(io->session, w, column, s.endLine, s.caretKind) == 0 ? 0 : -1;
}

LONG MdfSelectionCaretGone(PCT* io) {
  Selection& s = stateOf(io);
  if (!(s.flags & MD_RS_ACTIVE) || (s.display & MD_RS_CARET_AWAY)) return 0;
  s.display |= MD_RS_CARET_AWAY;
  return MdwDestroyCaret(MdfWorkingWindow(io), caretColumnOf(io, s.endColumn), s.endLine, s.caretKind) == 0 ? 0 : -1;
}

LONG MdfSelectionCaretBack(PCT* io) {
  Selection& s = stateOf(io);
  if (!(s.flags & MD_RS_ACTIVE)) return 0;
  s.display &= BYTE(~MD_RS_CARET_AWAY);
  s.caretKind = caretKindAt(io, s.endColumn);
  const WORD column = caretColumnOf(io, s.endColumn);
  PCT* w = MdfWorkingWindow(io);
  if (MdwCreateCaret(io->session, w, column, s.endLine, s.caretKind) != 0) return -1;
  return MdwShowCaret(io->session, w, column, s.endLine, s.caretKind) == 0 ? 0 : -1;
}

int MdfBuildSelectionRuns(PCT* io, BYTE* runs, MdSelectionNode** list, DWORD first, DWORD last) {
  const Selection& s = stateOf(io);
  const DWORD w = formWidth(io);
  const auto lineOf = [w](DWORD cell) { return WORD(cell / w + 1); };
  const auto columnOf = [w](DWORD cell) { return WORD(cell % w + 1); };
  const auto lineEnd = [&](WORD line) { return DWORD(line - 1) * w + (s.lastColumn - 1); };
  int n = 0;
  DWORD cell = first;
  while (cell <= last && n < MD_RS_MAX_RUNS) {
    WORD line = lineOf(cell), column = columnOf(cell);
    if (column > s.lastColumn) {  // past the area: the next line's start
      cell = DWORD(line) * w + (s.firstColumn - 1);
      continue;
    }
    column = std::max(column, s.firstColumn);
    WORD endLine = line, endColumn;
    if (lineOf(last) == line) {
      endColumn = std::min(columnOf(last), s.lastColumn);
    } else {
      endColumn = s.lastColumn;
      if (column == s.firstColumn)
        while (endLine < s.lastLine && last > lineEnd(WORD(endLine + 1))) ++endLine;
    }
    if (endColumn >= column) {
      MdSelectionNode* node = reinterpret_cast<MdSelectionNode*>(runs + n * MD_RS_RUN_SIZE);
      *node = MdSelectionNode{};
      node->startColumn = column;
      node->startRow = line;
      node->endColumn = endColumn;
      node->endRow = endLine;
      // A window with blocks inverts the run in the block of its area.
      node->startBlock = node->endBlock = io->blocks.first ? io->currentBlock : nullptr;
      if (list) list[n] = node;
      ++n;
    }
    cell = DWORD(endLine) * w + (s.firstColumn - 1);
  }
  return n;
}

LONG MdfDrawSelection(PCT* io) {
  Selection& s = stateOf(io);
  if (!(s.display & MD_RS_REDRAW)) return 0;
  s.display &= BYTE(~MD_RS_REDRAW);
  if (!s.runs) return 0;
  BYTE built[MD_RS_RUN_BLOCK_SIZE] = {};
  DWORD first = 0, end = 0;
  const bool any = MdfSelectedCells(io, &first, &end);
  const int count = any ? MdfBuildSelectionRuns(io, built, nullptr, first, end - 1) : 0;
  bool same = count == s.runCount;
  for (int k = 0; same && k < count; ++k)
    same = sameRun(*reinterpret_cast<MdSelectionNode*>(built + k * MD_RS_RUN_SIZE), *runAt(s.runs, k));
  LONG r = 0;
  if (!same) {
    // Inverting the shown runs again restores them.
    if (invertRuns(io) != 0) r = -1;
    unlistRuns(io);
    std::memcpy(s.runs, built, sizeof built);
    s.runCount = BYTE(count);
    listRuns(io);
    if (invertRuns(io) != 0) r = -1;
  }
  const bool extended = s.flags & MD_RS_EXTENDED;
  setMenuForSelection(io, extended);
  if (!extended && !count) s.runCount = 0;
  return r;
}

LONG MdfSelectionBlock(PCT* io) {
  Selection& s = stateOf(io);
  if (!io->blocks.first || !s.newLine) return 0;
  PCT* block = MdfFindBlockAt(io, s.newColumn, s.newLine);
  if (!block || block == io->currentBlock) return 0;
  // The selection made so far collapses where it stands; in a window that
  // is not the active one, the active window's does.
  PCT* shown = windowIsActive(io) || !io->session ? io : io->session->activeIoWindow;
  if (shown == io ? (s.flags & MD_RS_EXTENDED) != 0 : (shown->rangeSelection.flags & MD_RS_ACTIVE) != 0) {
    MdfSettleSelection(shown);
    if (MdfDrawSelection(shown) != 0) return -1;
  }
  // The selection caret goes with the block.
  const bool caret = (s.flags & MD_RS_ACTIVE) && windowIsActive(io);
  const WORD column = caretColumnOf(io, s.endColumn);
  if (caret && !(s.display & MD_RS_CARET_AWAY) && MdwDestroyCaret(MdfWorkingWindow(io), column, s.endLine, s.caretKind) != 0) return -1;
  io->currentBlock = block;
  if (block->window && MdwSetFocus(&block->window, 1) != 0) return -1;
  takeArea(io, block);
  s.display = BYTE((s.display | MD_RS_AREA_SWITCHED) & ~MD_RS_CARET_AWAY);
  if (caret && (MdwCreateCaret(io->session, block, column, s.endLine, s.caretKind) != 0 ||
                MdwShowCaret(io->session, block, column, s.endLine, s.caretKind) != 0))
    return -1;
  return 0;
}

LONG MdfSelectionKeyStep(WCT*, PCT* io, BYTE* event) {
  Selection& s = stateOf(io);
  const WORD action = MdfSelectionAction(io, event);
  if (action == MD_RS_NOT_TAKEN) return 0;
  if (action == kActionFailed) return -1;
  const bool active = s.flags & MD_RS_ACTIVE;
  switch (action & MD_RS_GROUP_MASK) {
    case MD_RS_GROUP_BEGIN_END:
      if (action & MD_RS_BEGIN) return MdfBeginSelection(io) == 0 ? 1 : -1;
      if (action & MD_RS_END) return MdfEndSelection(io, 0) == 0 ? 1 : -1;
      if (s.display & MD_RS_SOUND) {
        s.display &= BYTE(~MD_RS_SOUND);
        MdwSound(io->session, 0, 0, 0);
      }
      if (s.action == MD_RS_RELEASE && active) {
        s.action = 0;
        if (s.flags & MD_RS_TIMER) {
          MdwKillTimer(io->window, MD_RS_TIMER_ID);
          s.flags &= BYTE(~MD_RS_TIMER);
        }
        if (!(s.flags & MD_RS_EXTENDED)) return MdfEndSelection(io, 0) == 0 ? 1 : -1;
      }
      return 1;
    case MD_RS_GROUP_MOVE:
      if (action & MD_RS_BEGIN) {
        // The begin starts at the press or the caret; the move's own
        // target (the mouse cell) is kept for the move.
        const WORD column = s.newColumn, line = s.newLine;
        if (MdfBeginSelection(io) != 0) return -1;
        s.newColumn = column;
        s.newLine = line;
      }
      if (MdfMoveSelectionEnd(io, action) != 0) return -1;
      if (s.endColumn != s.anchorColumn || s.endLine != s.anchorLine)
        s.flags |= MD_RS_EXTENDED;
      else
        s.flags &= BYTE(~MD_RS_EXTENDED);
      MdfPlaceSelectionCaret(io);
      return 1;
    case MD_RS_GROUP_POINT:
      s.endColumn = s.newColumn;
      s.endLine = s.newLine;
      MdfSettleSelection(io);
      s.anchorColumn = s.endColumn;
      s.anchorLine = s.endLine;
      s.flags &= BYTE(~MD_RS_EXTENDED);
      s.display |= MD_RS_REDRAW;
      MdfPlaceSelectionCaret(io);
      if (MdfRestoreSelectionCaret(io) != 0 || MdfDrawSelection(io) != 0) return -1;
      return 1;
    case MD_RS_GROUP_COPY:
    case MD_RS_GROUP_CUT:
    case MD_RS_GROUP_DELETE: {
      if (!active) return 1;
      const WORD group = action & MD_RS_GROUP_MASK;
      LONG r = group == MD_RS_GROUP_COPY  ? MdfCopySelection(io)
               : group == MD_RS_GROUP_CUT ? MdfCutSelection(io)
                                          : MdfDeleteSelection(io, io);
      if (r != 0) return -1;
      if ((action & MD_RS_END) && (s.flags & MD_RS_ACTIVE) && MdfEndSelection(io, 0) != 0) return -1;
      return 1;
    }
    default:
      return 1;
  }
}
