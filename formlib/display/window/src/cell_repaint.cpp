// Repaints of a rectangle of cells (background, pictures, every field entry
// that the rectangle touches drawn once, boxes, ruled lines, 3-D borders,
// selections and guides), and fills of a range of cells.
#include <algorithm>

#include "field_drawing.h"

namespace {

// A window without field entries of its own uses its owner's. The cell map below falls back in the
// same way but separately, so the two can come from different windows.
const PCT* entryOwner(const PCT* window) { return window->fieldEntries || !window->owner ? window : window->owner; }

const MdCellMapEntry* cellMapOf(const PCT* window) {
  const PCT* owner = window->cellMap || !window->owner ? window : window->owner;
  return static_cast<const MdCellMapEntry*>(owner->cellMap);
}

void invertSelections(PCT* window) {
  // An I/O window with blocks shows its selections in the block windows,
  // whose own repaints invert them; inverting them here would take them
  // off the blocks that this repaint does not draw.
  if (window->kind == MD_PCT_IO_WINDOW && window->blocks.first) return;
  const PCT* io = window->kind == MD_PCT_BLOCK_WINDOW && window->owner ? window->owner : window;
  // The cast to MdSelectionNode requires the list links to be the node's first member.
  for (const MdListHead& list : io->selections)
    for (MdListLinks* l = list.first; l; l = l->next) MdwInvertSelection(window, reinterpret_cast<MdSelectionNode*>(l));
}

// The guides are drawn by inversion over the repainted area.
void invertGuides(PCT* window, const MdCellMetrics& m, const RECT& cells) {
  const int pitch = m.height + m.spacing;
  HDC dc = window->draw.dc;
  // A guide column or row of 0 means no guide. Column 12 at origin column 3 with cells 8 wide is
  // inverted from x = 72 to 80.
  if (window->guideColumn) {
    const int x = m.width * (window->guideColumn - window->originColumn);
    const RECT r{x, 0, x + m.width, pitch * (cells.bottom - window->originLine + 1)};
    InvertRect(dc, &r);
  }
  if (window->guideRow) {
    // The row guide covers the height of the characters without the line spacing, while the column
    // guide runs through the spacing as well.
    const POINT p = MdwCellToPixel(m, window->guideRow - window->originLine + 1, 1);
    const RECT r{m.width * (cells.left - window->originColumn), p.y, m.width * (cells.right - window->originColumn + 1),
                 p.y + m.height};
    InvertRect(dc, &r);
  }
}

}  // namespace

// MdwRepaintCells sets the mark on the whole table before its walk and clears it afterwards; in
// between, a set mark means that the entry still has to be drawn.
void MdwMarkEntries(MdIttElement* entries, WORD count, int on) {
  for (WORD i = 0; i < count; ++i) {
    if (on)
      entries[i].it_stflg |= MD_ENTRY_UNDRAWN;
    else
      entries[i].it_stflg &= static_cast<BYTE>(~MD_ENTRY_UNDRAWN);
  }
}

LONG MdwDrawFieldEntry(PCT* window, const MdFieldRef& field) {
  return MdwDrawFieldText(window->session, window, field.index, MdwPlanesOf(window, nullptr).characters);
}

// Draws the whole entry and returns how many cells of the line, counted from the given one, the
// caller can step over. With a width of 80, an entry starting at column offset 10 with 5 cells a
// line and met at cell 12 gives 10 + 5 - 12 = 3. The result is at least 1.
LONG MdwDrawEntryAt(PCT* window, WCT* session, const MdFieldRef& field, int cell, int screenWidth) {
  const int cells = MdwCellsPerLine(field);
  // The entry starts at its own first cell whatever cell of it was met.
  const int width = screenWidth > 0 ? screenWidth : 1;
  const int covered = std::max(1, field.entry->it_rgtno % width + cells - cell % width);
  // Button items are not drawn as text here unless the window asks for it, but their cells are
  // still stepped over.
  if ((field.entry->it_fkind & MD_ENTRY_BUTTON_ITEM) && !window->buttonsAsText) return covered;
  MdwDrawFieldText(session, window, field.index, MdwPlanesOf(window, nullptr).characters);
  return covered;
}

// Returns the number of field entries met and handed to MdwDrawEntryAt, 0 for a hidden window
// without a DC, or -1 when drawing cannot begin. The layers go from the background up, and the
// inversions come last because they work on the finished pixels.
LONG MdwRepaintCells(HWND window, PCT* screen, void* planesBase, const RECT* cellsGiven) {
  // A window that is not shown is drawn only into a DC that its caller
  // holds (a snapshot's metafile).
  if (!IsWindowVisible(window) && !screen->draw.dc) return 0;
  WCT* session = screen->session;
  const int held = MdwBeginDraw(screen);
  if (held < 0) return -1;
  const MdCellMetrics m = MdwCellMetricsOf(screen);
  const int pitch = m.height + m.spacing;
  // The rectangle, widened by one cell to the right and down.
  RECT cells = *cellsGiven;
  // The rectangle includes its last column and line. Columns 3 to 5 become 3 to 6, four cells; at
  // origin column 1 and 8 pixels a cell they are filled from x = 16 over 32 pixels.
  ++cells.right;
  ++cells.bottom;
  MdDrawContext* context = &screen->draw;
  // The draw context is shared by the window's other drawing, so its colour and fill mode are
  // saved around the fill.
  const COLORREF foreground = context->foreground;
  context->foreground = MdwColour(session, MD_INDEX_BACKGROUND);
  const BYTE fillMode = context->fillMode;
  context->fillMode = 0;
  MdwFillRect(context, m.width * (cells.left - screen->originColumn), pitch * (cells.top - screen->originLine),
              m.width * (cells.right - cells.left + 1), pitch * (cells.bottom - cells.top + 1));
  context->foreground = foreground;
  context->fillMode = fillMode;
  MdwDrawWindowPictures(screen);

  LONG drawn = 0;
  const MdScreenPlanes planes = MdwPlanesOf(screen, planesBase);
  const MdCellMapEntry* map = cellMapOf(screen);
  const PCT* owner = entryOwner(screen);
  if (planes.characters && map && owner->fieldEntries) {
    auto* entries = static_cast<MdIttElement*>(owner->fieldEntries);
    // Clamping to the screen keeps the map index in range, since the widened rectangle can reach
    // past the last column or line.
    const int left = std::max<int>(cells.left, 1), right = std::min<int>(cells.right, planes.columns);
    const int top = std::max<int>(cells.top, 1), bottom = std::min<int>(cells.bottom, planes.lines);
    MdwMarkEntries(entries, owner->fieldEntryCount, 1);
    for (int line = top; line <= bottom; ++line) {
      for (int column = left; column <= right;) {
        const int cell = (line - 1) * planes.columns + (column - 1);
        const MdCellMapEntry& at = map[cell];
        int step = 1;
        // The field number indexes the entry table, so a number beyond the count is treated as an
        // empty cell.
        if ((at.flags & MD_CELLMAP_FIELD) && at.field < owner->fieldEntryCount) {
          const MdFieldRef field = MdwFieldRefOf(screen, at.field);
          const BYTE flags = field.entry->it_stflg;
          if ((flags & MD_ENTRY_VISIBLE) && (flags & MD_ENTRY_UNDRAWN)) {
            step = MdwDrawEntryAt(screen, session, field, cell, planes.columns);
            // An entry that spans several lines is met again further down; without its mark it is
            // not drawn twice.
            field.entry->it_stflg &= static_cast<BYTE>(~MD_ENTRY_UNDRAWN);
            ++drawn;
          }
        }
        // A step below 1 would keep the loop on the same cell forever.
        column += std::max(step, 1);
      }
    }
    // Entries outside the rectangle and invisible ones still carry the mark and lose it here.
    MdwMarkEntries(entries, owner->fieldEntryCount, 0);
  }

  MdwPaintBoxes(session, screen, &cells);
  MdwPaintRuledLines(session, screen, &cells);
  if (session->rules.bordersOn) MdwDrawAllBorders(screen);
  invertSelections(screen);
  invertGuides(screen, m, cells);
  if (held == 0) MdwEndDraw(screen);
  return drawn;
}

LONG MdwFillCellRange(const MdFillRequest* request) {
  PCT* window = request->window;
  const int held = MdwBeginDraw(window);
  if (held < 0) return -1;
  const MdCellMetrics m = MdwCellMetricsOf(window);
  const POINT from =
      MdwCellToPixel(m, request->firstLine - window->originLine + 1, request->firstColumn - window->originColumn + 1);
  // The corner of the cell after the last one, hence 2 instead of 1. Columns 3 to 5 at origin 1
  // with cells 8 wide run from x = 16 to 40.
  const POINT to =
      MdwCellToPixel(m, request->lastLine - window->originLine + 2, request->lastColumn - window->originColumn + 2);
  int x = from.x, width = to.x - from.x;
  // The spacing below the last line is left out: two lines of height 16 and spacing 4 fill 36
  // pixels, not 40.
  const int height = to.y - from.y - m.spacing;
  WCT* session = window->session;
  // When the fill starts at the window's field column and the field has an inset, the leftmost
  // pixel is spared. The width shrinks with it, so the right edge stays where it was.
  if (request->field && request->field->entry && request->firstColumn == window->fieldColumn &&
      MdwFieldInset(session->rules, window->lineTable, *request->field))
    ++x, --width;
  MdDrawContext* context = &window->draw;
  const COLORREF foreground = context->foreground;
  const BYTE fillMode = context->fillMode;
  context->foreground = MdwColour(session, request->colour);
  context->fillMode = 0;
  MdwFillRect(context, x, from.y, width, height);
  context->foreground = foreground;
  context->fillMode = fillMode;
  if (held == 0) MdwEndDraw(window);
  return 0;
}
