// 3-D borders around the fields of an I/O window: per field kind two
// switches (raised or sunken) and a light and a dark colour of the
// session's rules, drawn by the layer's 3-D frame drawer.
#include "field_drawing.h"

namespace {

// The slot of a field kind in MdRuleSettings::borders, or -1.
int borderSlot(int kind) {
  switch (kind) {
    case 1:
      return 0;
    case 2:
      return 1;
    case 4:
      return 2;
    case 5:
      return 3;
    default:
      return -1;
  }
}

bool ownCaretShown(const PCT* window) {
  const BYTE shape = window->draw.caretKind & MD_CARET_KIND_MASK;
  return window->draw.caretShown && shape >= MD_CARET_CELL && shape <= MD_CARET_UNDERBAR;
}

// The window's own map comes first, then the owner's. The result can be null, and both callers
// test for that before they index it.
const MdCellMapEntry* cellMapOf(const PCT* window) {
  const PCT* owner = window->cellMap || !window->owner ? window : window->owner;
  return static_cast<const MdCellMapEntry*>(owner->cellMap);
}

// A block window's own entries are those whose first cell lies in its cells.
bool inBlock(const PCT* window, const MdFieldRef& field, int columns) {
  if (window->kind != MD_PCT_BLOCK_WINDOW) return true;
  const int line = field.entry->it_rgtno / columns + 1, column = field.entry->it_rgtno % columns + 1;
  return column >= window->cellLeft && column < window->cellLeft + window->cellWidthCount && line >= window->cellTop &&
         line < window->cellTop + window->cellHeightCount;
}

// The field entry of the cell under a cursor position, or -1.
int entryUnder(const PCT* window, int column, int line) {
  const MdScreenPlanes planes = MdwPlanesOf(window, nullptr);
  const MdCellMapEntry* map = cellMapOf(window);
  if (!map || column < 1 || line < 1 || column > planes.columns || line > planes.lines) return -1;
  const MdCellMapEntry& at = map[(line - 1) * planes.columns + (column - 1)];
  return at.flags & MD_CELLMAP_FIELD ? at.field : -1;
}

}  // namespace

// Returns 0 also when the field gets no border. These tests run before MdwBeginDraw, so an early
// return leaves no drawing open.
LONG MdwDrawFieldBorder(PCT* window, const MdFieldRef& field) {
  if (!field.entry) return 0;
  WCT* session = window->session;
  const MdRuleSettings& rules = session->rules;
  const int kind = field.entry->it_fkind & MD_ENTRY_KIND_MASK;
  const int slot = borderSlot(kind);
  if (slot < 0 || (field.entry->it_fkind & MD_ENTRY_BUTTON_ITEM)) return 0;
  // Both bits must be set: the mask shares 0x04 with MD_ENTRY_CHANGED, so a plain non-zero test
  // would also drop entries that have merely changed.
  if (kind == 4 && (field.entry->it_stflg & MD_ENTRY_LIST) == MD_ENTRY_LIST) return 0;
  const MdScreenPlanes planes = MdwPlanesOf(window, nullptr);
  if (planes.columns <= 0) return 0;
  if (!rules.everyFieldBorder) {
    const MdCellMapEntry* map = cellMapOf(window);
    if (!(field.entry->it_stflg & MD_ENTRY_VISIBLE) || !map) return 0;
    if (field.entry->it_rgtno >= planes.columns * planes.lines) return 0;
    if (!(map[field.entry->it_rgtno].flags & MD_CELLMAP_FIELD)) return 0;
  }
  const MdBorderKind& border = rules.borders[slot];
  if (!border.raised && !border.sunken) return 0;
  // The default pair draws no border (the drawer draws styles with bit 1
  // only); a form that wants one gives the kind's colours.
  const bool defaultPair = border.light == MD_INDEX_FOREGROUND && border.dark == MD_INDEX_BACKGROUND;
  BYTE style = border.raised ? 2 : 3;
  // Raised wins when both switches are set. For the default pair a raised field of kind 1 gets 4
  // and a sunken one of kind 2 gets 1, both with bit 1 clear.
  if (defaultPair) style = static_cast<BYTE>((border.raised ? 0 : 1) | (kind == 1 ? 4 : 0));

  const MdCellMetrics m = MdwCellMetricsOf(window);
  const int pitch = m.height + m.spacing;
  const int line = field.entry->it_rgtno / planes.columns + 1, column = field.entry->it_rgtno % planes.columns + 1;
  const POINT p = MdwCellToPixel(m, line - window->originLine + 1, column - window->originColumn + 1);
  int lines = MdwFieldLines(field);
  int left = p.x;
  int right = left + m.width * MdwCellsPerLine(field);
  int top = p.y - m.spacing / 2;
  // Double-height characters reach one pitch above their own line, so the frame starts higher and
  // counts two pitches a line.
  if (planes.attributes && (MdwCharacterStyle(planes.attributes[2 * field.entry->it_rgtno], 0).flags & 0x20)) {
    top -= pitch;
    lines *= 2;
  }
  // With height 16, spacing 4 and one line, top is p.y - 2 and bottom p.y + 17. At double height
  // top moves up by 20 and lines becomes 2, which gives the same bottom.
  const int bottom = top + (m.spacing + 1) / 2 + m.height + (lines - 1) * pitch + 1;
  const bool centred = !rules.edgePlacement && !(window->lineTable && window->lineTable->edgePlacement);
  if (centred) left -= m.width / 2, right += m.width / 2;
  if (rules.wideBorder) left -= 2, right += 2;
  const int held = MdwBeginDraw(window);
  if (held < 0) return -1;
  MdwDraw3dFrame(session, &window->draw, left, top, right, bottom, style, border.light, border.dark);
  // Only a result of 0 from MdwBeginDraw makes this function end the drawing; after a positive one
  // it stays open for the caller.
  if (held == 0) MdwEndDraw(window);
  return 0;
}

LONG MdwDrawAllBorders(PCT* window) {
  const int held = MdwBeginDraw(window);
  if (held < 0) return -1;
  const bool caret = ownCaretShown(window);
  if (caret) MdwHideSelfCaret(window);
  // The same choice of table as in MdwFieldRefOf, so that the count fits the indexes passed to it.
  const PCT* owner = window->fieldEntries || !window->owner ? window : window->owner;
  const int columns = MdwPlanesOf(window, nullptr).columns;
  for (WORD i = 0; i < owner->fieldEntryCount && columns > 0; ++i) {
    const MdFieldRef field = MdwFieldRefOf(window, i);
    if (inBlock(window, field, columns)) MdwDrawFieldBorder(window, field);
  }
  if (caret) MdwShowSelfCaret(window);
  if (held == 0) MdwEndDraw(window);
  return 0;
}

LONG MdwRedrawCursorBorders(PCT* window) {
  const int current = entryUnder(window, window->caretColumn, window->caretLine);
  const int previous = entryUnder(window, window->lastCursorColumn, window->lastCursorLine);
  if (current >= 0) MdwDrawFieldBorder(window, MdwFieldRefOf(window, static_cast<WORD>(current)));
  // When the cursor moved within one field, its border is drawn once.
  if (previous >= 0 && previous != current)
    MdwDrawFieldBorder(window, MdwFieldRefOf(window, static_cast<WORD>(previous)));
  return 0;
}

LONG MdwPaintFieldFrames(PCT* block) { return MdwDrawAllBorders(block); }

// An index beyond the table gives a null entry, for which MdwDrawFieldBorder returns 0.
LONG MdwPaintFieldFrame(PCT* block, WORD field) { return MdwDrawFieldBorder(block, MdwFieldRefOf(block, field)); }
