// The directional field search: the nearest candidate field to the left,
// right, above or below a field or the requested cursor position, through
// the window's cell map line by line, on into the neighbouring block
// windows, wrapping at the edge, with grouped selection fields mapped to
// the member that takes the cursor.
#include <algorithm>
#include <vector>

#include "navigation.h"

namespace {

// A window without a form counts zero elements, so valid() refuses every index for it. lineWidth()
// and lineCount() have no such check and need a window that has a form.
WORD elementCount(const PCT* window) {
  const MdWindowForm* wf = MdfWindowFormOf(window);
  return wf ? wf->elements : 0;
}
// The index stays a long here so that a negative "no field" is refused before a caller narrows it
// to WORD, where -1 would become 65535.
bool valid(const PCT* window, long element) { return element >= 0 && element < elementCount(window); }
int lineWidth(const PCT* window) { return MdfWindowFormOf(window)->settings.columns; }
int lineCount(const PCT* window) { return MdfWindowFormOf(window)->settings.lines; }
bool isItemRequest(const PCT* window) { return window->requestKind & 0x02; }
bool switchOn(const PCT* window, MdWindowInfoSwitch which) {
  return window->session && window->session->windowInfo && MdfSwitchOn(window->session->windowInfo, which);
}
// NOMVSLCT: the cursor keys do not move onto selection fields.
bool selectionExcluded(const PCT* window) { return switchOn(window, MD_SW_NOMVSLCT); }
// CSRESCGP: the cursor keys leave a selection group instead of moving in it.
bool groupNavigationOff(const PCT* window) { return switchOn(window, MD_SW_CSRESCGP); }
// The session's option bit 0: no wrapping at the edge in item requests.
bool noWrap(const PCT* window) {
  return isItemRequest(window) && window->session && (window->session->sessionOptions & 0x01);
}
bool isSelection(const PCT* window, long element) {
  return valid(window, element) && MdfSelectionOf(window, WORD(element)) != nullptr;
}
// No range check is made here, so callers test the element with valid() or take it from a map hit
// first.
const MdItt2Element* shape(const PCT* window, long element) { return MdfWindowItem2(window, WORD(element)); }

int firstColumn(const PCT* window, long element) { return shape(window, element)->column; }
// The last column of a field's first line.
int lastColumn(const PCT* window, long element) {
  // A field of several lines is as wide as one of its lines, not as its total cell count. A width
  // of 0 still counts as one column: column 10 with 5 cells ends at 14, with 0 cells at 10.
  const MdItt2Element* e = shape(window, element);
  const int width = e->lines > 1 ? e->cellsPerLine : e->cells;
  return e->column + std::max(width, 1) - 1;
}

// The columns and lines of a block window as form cells.
struct Area {
  // Both ends are included and 1-based, so a width is c2 - c1 + 1 and a height l2 - l1 + 1.
  int c1, c2, l1, l2;
};
// A visible size of 0 stands for the whole form size and an origin of 0 for 1. Origin column 5
// with 10 visible columns gives 5 to 14.
Area areaOf(const PCT* block) {
  const int columns = block->visibleColumns ? block->visibleColumns : block->formColumns;
  const int lines = block->visibleLines ? block->visibleLines : block->formLines;
  const int c = block->originColumn ? block->originColumn : 1, l = block->originLine ? block->originLine : 1;
  return Area{c, c + columns - 1, l, l + lines - 1};
}
// The visible area of the window: the current block's, or the I/O
// window's origin and size (the whole form before it has a size).
Area visibleArea(PCT* window) {
  if (window->currentBlock) return areaOf(window->currentBlock);
  const int c = window->originColumn ? window->originColumn : 1, l = window->originLine ? window->originLine : 1;
  const int columns = window->visibleColumns ? window->visibleColumns : lineWidth(window);
  const int lines = window->visibleLines ? window->visibleLines : lineCount(window);
  // The window's area is cut at the form's edge: origin column 70 with 20 visible columns on an
  // 80-column form gives 70 to 80, not 89. A current block's area is returned above without this
  // cut.
  return Area{c, std::min(c + columns - 1, lineWidth(window)), l, std::min(l + lines - 1, lineCount(window))};
}
std::vector<PCT*> blocksOf(PCT* window) {
  std::vector<PCT*> out;
  // The cast from links to window holds only while the list links stand at the very start of a
  // PCT. The vector holds plain pointers in list order and owns none of the blocks.
  for (MdListLinks* l = window->blocks.first; l; l = l->next) out.push_back(reinterpret_cast<PCT*>(l));
  return out;
}
// The block of the start: the field's, or the block whose area holds the
// requested cursor position, or the current block.
PCT* startBlock(PCT* window, long element, int line, int column) {
  if (PCT* b = MdfBlockOfField(window, element)) return b;
  for (PCT* b : blocksOf(window)) {
    const Area a = areaOf(b);
    if (column >= a.c1 && column <= a.c2 && line >= a.l1 && line <= a.l2) return b;
  }
  // front() needs at least one block. Both callers get here only after finding
  // window->blocks.first set.
  return window->currentBlock ? window->currentBlock : blocksOf(window).front();
}

// A hit on a grouped selection field becomes the member that takes the
// cursor.
long mapHit(PCT* window, long hit) {
  // A miss (-1) passes through unchanged, so callers can hand over the result of a scan without
  // testing it first.
  if (hit < 0 || !isSelection(window, hit)) return hit;
  return groupNavigationOff(window) ? MdfCurrentGroupTarget(window, hit) : MdfGroupTarget(window, hit);
}

// When this holds, the search walks the member list of the group and never reads the cell map. In
// item requests, or with group navigation off, selection fields are searched through the map like
// other fields.
bool inGroupMove(const PCT* window, long element) {
  return isSelection(window, element) && !isItemRequest(window) && !groupNavigationOff(window);
}

// One scan of a line between two columns in either direction.
long scanLine(PCT* window, int line, int from, int to, WORD* count) {
  // A start or end below 1 is a plain miss: going left from a field in column 1 asks for column 0,
  // gets -1 and lets the caller wrap. *count is left untouched here, so callers set it to 0
  // beforehand.
  if (line < 1 || line > lineCount(window) || from < 1 || to < 1) return -1;
  from = std::min(from, lineWidth(window));
  to = std::min(to, lineWidth(window));
  const auto* flags = MdfWindowPairs(window, MD_WB_MAP_FLAGS);
  // The order of the two ends alone decides the direction, and equal ends examine a single cell.
  // Callers must therefore not pass ends that have crossed, or the scan runs the other way.
  const int step = from <= to ? 1 : -1;
  const int low = std::min(from, to), high = std::max(from, to);
  WORD passed = 0;
  // The loop has no condition of its own because the column "to" belongs to the range: the end is
  // tested after that cell has been examined.
  for (int column = from;; column += step) {
    ++passed;
    const long at = MdfMapIndex(window, line, column);
    if (at >= 0 && (flags[at].flags & MD_MAP_OUTPUT)) {
      const long field = MdfFieldAt(window, line, column);
      // A field is a hit only if it can take the cursor and the range does not cut through a
      // character at its edge. A refused field does not stop the scan, which goes on with the next
      // cell.
      if (field >= 0 && MdfIsNavCandidate(window, WORD(field)) &&
          MdfFieldInRange(window, WORD(field), WORD(low), WORD(high - low + 1)) == 0) {
        // The count includes the cell of the hit: a scan from column 10 that hits in column 8
        // reports 3. MdfScanLineNearest and MdfFieldOnLine compare these counts as distances.
        if (count) *count = passed;
        return field;
      }
    }
    if (column == to) break;
  }
  if (count) *count = passed;
  return -1;
}

// The group walk of MdfGroupPrevious ... MdfGroupBelow: from the field's
// place in its group's members, backwards or forwards to the first member
// that takes input (the same column only when asked), wrapping.
long groupWalk(PCT* window, long element, bool forward, bool sameColumn) {
  const MdSelectionEntry* g = MdfSelectionOf(window, WORD(element));
  // Without a group, without members, or when the field is missing from its own group's list, the
  // walk answers with the field itself, so the cursor stays where it is.
  if (!g || !g->memberCount) return element;
  const MdSelectionMember* members = MdfSelectionMembers(g);
  const int n = g->memberCount;
  int at = 0;
  while (at < n && members[at].element != element) ++at;
  if (at == n) return element;
  const int column = firstColumn(window, element);
  // Starting at 1 leaves out the field itself, and stopping before n ends the walk after one
  // round. If no other member qualifies, the field is returned.
  for (int i = 1; i < n; ++i) {
    // Adding n before the remainder keeps the backward index from going negative: with 4 members
    // and the start at 0, the walk visits 3, 2, 1.
    const int j = forward ? (at + i) % n : (at - i + n) % n;
    const long m = members[j].element;
    if (!MdfTakesInput(window, WORD(m))) continue;
    // Members in other columns are passed over, which turns list order into vertical movement.
    // With members at columns 10, 30, 10, 30, the walk forwards from the first one skips the
    // second and takes the third.
    if (sameColumn && firstColumn(window, m) != column) continue;
    return m;
  }
  return element;
}

// Blocks beside a block on a screen line, nearest first: to the left
// (direction -1) or right (1).
std::vector<PCT*> blocksBeside(PCT* window, PCT* from, int line, int direction) {
  const Area f = areaOf(from);
  std::vector<PCT*> out;
  for (PCT* b : blocksOf(window)) {
    const Area a = areaOf(b);
    if (b == from || line < a.l1 || line > a.l2) continue;
    // Only blocks wholly beyond the edge count; one that shares a column with the starting block
    // is left out.
    if (direction < 0 ? a.c2 < f.c1 : a.c1 > f.c2) out.push_back(b);
  }
  // Sorting by the edge that faces the starting block puts the nearest first. For a block starting
  // at column 40, a left neighbour ending at 38 comes before one ending at 20.
  std::sort(out.begin(), out.end(), [direction](PCT* x, PCT* y) {
    return direction < 0 ? areaOf(x).c2 > areaOf(y).c2 : areaOf(x).c1 < areaOf(y).c1;
  });
  return out;
}
// Blocks above (direction -1) or below (1) a block that cover a column,
// nearest first.
std::vector<PCT*> blocksAcross(PCT* window, PCT* from, int column, int direction) {
  const Area f = areaOf(from);
  std::vector<PCT*> out;
  for (PCT* b : blocksOf(window)) {
    const Area a = areaOf(b);
    if (b == from || column < a.c1 || column > a.c2) continue;
    if (direction < 0 ? a.l2 < f.l1 : a.l1 > f.l2) out.push_back(b);
  }
  std::sort(out.begin(), out.end(), [direction](PCT* x, PCT* y) {
    return direction < 0 ? areaOf(x).l2 > areaOf(y).l2 : areaOf(x).l1 < areaOf(y).l1;
  });
  return out;
}

// Searches the starting line in stages: the rest of the line, then with blocks the neighbours on
// that line, and last the wrap. A negative element starts from the requested cursor position
// instead of a field.
long fieldSideways(PCT* window, long element, int direction) {
  int line, column;
  if (element >= 0) {
    if (!valid(window, element)) return -1;
    line = shape(window, element)->row;
    // Starting from the edge that faces the direction keeps the first scan from running through
    // the field's own cells.
    column = direction < 0 ? firstColumn(window, element) : lastColumn(window, element);
    if (inGroupMove(window, element))
      return direction < 0 ? MdfGroupPrevious(window, element) : MdfGroupNext(window, element);
  } else {
    // Column 0 means that no cursor position was requested, so there is nothing to start from.
    if (!window->wantedColumn) return -1;
    line = window->wantedLine;
    column = window->wantedColumn;
  }
  const int width = lineWidth(window);
  long hit;
  if (!window->blocks.first) {
    hit = direction < 0 ? scanLine(window, line, column - 1, 1, nullptr)
                        : scanLine(window, line, column + 1, width, nullptr);
    // The wrap covers the whole line, the starting field included, so a lone candidate leads back
    // to itself.
    if (hit < 0)
      hit = direction < 0 ? scanLine(window, line, width, 1, nullptr) : scanLine(window, line, 1, width, nullptr);
    return mapHit(window, hit);
  }
  PCT* block = startBlock(window, element, line, column);
  const Area a = areaOf(block);
  // The tests against the block's edge are needed because scanLine takes its direction from the
  // order of its ends. At column a.c2 it would otherwise run from a.c2 + 1 back to a.c2 and
  // examine the starting cell again.
  hit = direction < 0 ? (column > a.c1 ? scanLine(window, line, column - 1, a.c1, nullptr) : -1)
                      : (column < a.c2 ? scanLine(window, line, column + 1, a.c2, nullptr) : -1);
  for (PCT* b : blocksBeside(window, block, line, direction)) {
    if (hit >= 0) break;
    const Area o = areaOf(b);
    hit = direction < 0 ? scanLine(window, line, o.c2, o.c1, nullptr) : scanLine(window, line, o.c1, o.c2, nullptr);
  }
  if (hit < 0) {
    if (noWrap(window)) return -1;
    // The wrap stays in the starting block: after the neighbours have failed, its own line is
    // scanned from the opposite edge.
    hit = direction < 0 ? scanLine(window, line, a.c2, a.c1, nullptr) : scanLine(window, line, a.c1, a.c2, nullptr);
  }
  return mapHit(window, hit);
}

long fieldUpDown(PCT* window, long element, int direction) {
  int line, column;
  if (element >= 0) {
    if (!valid(window, element)) return -1;
    line = shape(window, element)->row;
    // Going down starts from the field's last line, so that its own lower lines are not searched:
    // row 5 with 3 lines starts at 7.
    if (direction > 0 && shape(window, element)->lines > 1) line += shape(window, element)->lines - 1;
    // The caret's column is preferred to the field's first one, so a move from the middle of a
    // long field looks for what lies nearest to the caret.
    column = window->caretColumn ? window->caretColumn : firstColumn(window, element);
    if (inGroupMove(window, element))
      return direction < 0 ? MdfGroupAbove(window, element) : MdfGroupBelow(window, element);
  } else {
    if (!window->wantedColumn) return -1;
    line = window->wantedLine;
    column = window->wantedColumn;
  }
  auto scan = [&](int left, int right, int from, int to) {
    return direction < 0 ? MdfScanLinesUp(window, WORD(column), WORD(left), WORD(right), WORD(from), WORD(to))
                         : MdfScanLinesDown(window, WORD(column), WORD(left), WORD(right), WORD(from), WORD(to));
  };
  const int width = lineWidth(window), lines = lineCount(window);
  long hit;
  if (!window->blocks.first) {
    hit = direction < 0 ? (line > 1 ? scan(1, width, line - 1, 1) : -1)
                        : (line < lines ? scan(1, width, line + 1, lines) : -1);
    if (hit < 0) {
      if (noWrap(window)) return -1;
      // The wrap runs from the far edge up to and including the starting line, so other fields on
      // that line, or the starting field itself, can still be found.
      hit = direction < 0 ? scan(1, width, lines, line) : scan(1, width, 1, line);
    }
    return mapHit(window, hit);
  }
  PCT* block = startBlock(window, element, line, column);
  const Area a = areaOf(block);
  // On the block's first or last line the scan is skipped and the search goes straight to the
  // neighbouring blocks.
  hit = direction < 0 ? (line > a.l1 ? scan(a.c1, a.c2, line - 1, a.l1) : -1)
                      : (line < a.l2 ? scan(a.c1, a.c2, line + 1, a.l2) : -1);
  for (PCT* b : blocksAcross(window, block, column, direction)) {
    if (hit >= 0) break;
    const Area o = areaOf(b);
    const MdCellRect mine{WORD(a.c1), WORD(a.l1), WORD(a.c2 - a.c1 + 1), WORD(a.l2 - a.l1 + 1)};
    const MdCellRect other{WORD(o.c1), WORD(o.l1), WORD(o.c2 - o.c1 + 1), WORD(o.l2 - o.l1 + 1)};
    if (MdfRectsOverlap(mine, other) == 0) continue;
    // Only the part of the block over the starting block's columns.
    const int left = std::max(a.c1, o.c1), right = std::min(a.c2, o.c2);
    hit = direction < 0 ? scan(left, right, o.l2, o.l1) : scan(left, right, o.l1, o.l2);
  }
  if (hit < 0) {
    if (noWrap(window)) return -1;
    hit = direction < 0 ? scan(a.c1, a.c2, a.l2, line) : scan(a.c1, a.c2, a.l1, line);
  }
  return mapHit(window, hit);
}

// A hit of the edge searches in a radio-style or push-style group goes to
// the group's first input member.
long mapEdgeHit(PCT* window, long hit) {
  if (hit < 0 || !isSelection(window, hit)) return hit;
  // Groups of other kinds keep the member that was hit. Unlike mapHit, this does not look at the
  // group navigation switch.
  const int kind = MdfSelectionKind(MdfSelectionOf(window, WORD(hit)));
  return kind == 1 || kind == 3 ? MdfGroupTarget(window, hit) : hit;
}

}  // namespace

// Decides for each field the scans meet whether the cursor may stop there. Item requests judge by
// field kind, input letter and protection letter; other requests rely on MdfTakesInput. The
// NOMVSLCT switch rules out selection fields in both.
bool MdfIsNavCandidate(const PCT* window, WORD element) {
  if (!valid(window, element)) return false;
  const bool selection = isSelection(window, element);
  if (isItemRequest(window)) {
    if (selection) return !selectionExcluded(window) && MdfProtectionLetter(window, element) != 'N';
    const int kind = MdfWindowItem(window, element)->it_fkind & 0x0F;
    if (kind != 1 && kind != 3) return false;
    const char input = MdfInputLetter(window, element);
    return input != 'X' && input != 'D';
  }
  if (selection && selectionExcluded(window)) return false;
  return MdfTakesInput(window, element);
}

long MdfScanLineLeft(PCT* window, WORD line, WORD from, WORD to, WORD* count) {
  // The limit keeps the scan from turning right: with from 5 and to 9, only column 5 is examined.
  return scanLine(window, line, from, std::min(to, from), count);
}
long MdfScanLineRight(PCT* window, WORD line, WORD from, WORD to, WORD* count) {
  return scanLine(window, line, from, std::max(to, from), count);
}

// Scans outwards from the column on both sides and takes the nearer hit. Distance is measured to
// the first cell met of a field, not to its first column.
long MdfScanLineNearest(PCT* window, WORD line, WORD column, WORD left, WORD right, int direction) {
  WORD leftCount = 0, rightCount = 0;
  const long l = column >= left ? scanLine(window, line, column, left, &leftCount) : -1;
  const long r = column < right ? scanLine(window, line, column + 1, right, &rightCount) : -1;
  if (l < 0) return r;
  if (r < 0) return l;
  // The cell under the cursor counts in the left scan; the right one starts
  // a cell further.
  const WORD rightDistance = static_cast<WORD>(rightCount + 1);
  if (leftCount < rightDistance) return l;
  if (rightDistance < leftCount) return r;
  return direction == MD_SCAN_UP ? l : r;
}

// The first line with a hit ends the search, so a field far to the side on a near line wins over
// one straight above on a farther line.
long MdfScanLinesUp(PCT* window, WORD column, WORD left, WORD right, WORD from, WORD to) {
  if (column == 0xFFFF) return -1;
  // The int counter can fall to 0 and end the loop even when "to" is 0; a WORD would jump to 65535
  // there.
  for (int line = from; line >= to && line >= 1; --line)
    if (long hit = MdfScanLineNearest(window, WORD(line), column, left, right, MD_SCAN_UP); hit >= 0) return hit;
  return -1;
}
long MdfScanLinesDown(PCT* window, WORD column, WORD left, WORD right, WORD from, WORD to) {
  if (column == 0xFFFF) return -1;
  for (int line = from; line <= to; ++line)
    if (long hit = MdfScanLineNearest(window, WORD(line), column, left, right, MD_SCAN_DOWN); hit >= 0) return hit;
  return -1;
}

long MdfFieldLeft(PCT* window, long element) { return fieldSideways(window, element, -1); }
long MdfFieldRight(PCT* window, long element) { return fieldSideways(window, element, 1); }
long MdfFieldUp(PCT* window, long element) { return fieldUpDown(window, element, -1); }
long MdfFieldDown(PCT* window, long element) { return fieldUpDown(window, element, 1); }

long MdfFieldOnLine(PCT* window, int type) {
  const Area a = visibleArea(window);
  const int line = window->wantedLine ? window->wantedLine : window->caretLine;
  auto scan = [&](int l, WORD* count) {
    return type == MD_NAV_LINE_RIGHTMOST ? scanLine(window, l, a.c2, a.c1, count)
                                         : scanLine(window, l, a.c1, a.c2, count);
  };
  WORD passed = 0;
  if (long hit = scan(line, &passed); hit >= 0) return mapEdgeHit(window, hit);
  for (int d = 1; line - d >= a.l1 || line + d <= a.l2; ++d) {
    WORD upCount = 0, downCount = 0;
    const long up = line - d >= a.l1 ? scan(line - d, &upCount) : -1;
    const long down = line + d <= a.l2 ? scan(line + d, &downCount) : -1;
    long hit = -1;
    if (up >= 0 && down >= 0) {
      // With hits on both lines at the same distance, the one closer to the edge where the scans
      // began wins. On a tie the leftmost search takes the lower line and the rightmost search the
      // upper one.
      if (upCount != downCount)
        hit = upCount < downCount ? up : down;
      else
        hit = type == MD_NAV_LINE_LEFTMOST ? down : up;
    } else {
      hit = up >= 0 ? up : down;
    }
    if (hit >= 0) return mapEdgeHit(window, hit);
  }
  return -1;
}

long MdfFieldInColumn(PCT* window, int type) {
  const Area a = visibleArea(window);
  const int wanted = window->wantedColumn ? window->wantedColumn : window->caretColumn;
  // A column outside the visible area is moved to its nearest edge: 90 becomes 80 in an area of
  // columns 1 to 80.
  const WORD column = static_cast<WORD>(std::clamp(wanted, a.c1, a.c2));
  const long hit = type == MD_NAV_COLUMN_LOWEST
                       ? MdfScanLinesUp(window, column, WORD(a.c1), WORD(a.c2), WORD(a.l2), WORD(a.l1))
                       : MdfScanLinesDown(window, column, WORD(a.c1), WORD(a.c2), WORD(a.l1), WORD(a.l2));
  return mapEdgeHit(window, hit);
}

long MdfGroupPrevious(PCT* window, long element) { return groupWalk(window, element, false, false); }
long MdfGroupNext(PCT* window, long element) { return groupWalk(window, element, true, false); }
long MdfGroupAbove(PCT* window, long element) { return groupWalk(window, element, false, true); }
long MdfGroupBelow(PCT* window, long element) { return groupWalk(window, element, true, true); }

// The result is 0 for an overlap and -1 for none, so it must not be tested as a truth value.
// Rectangles that only touch are apart: column 1 with width 10 ends before column 11.
int MdfRectsOverlap(const MdCellRect& a, const MdCellRect& b) {
  const bool apart = a.column + a.width <= b.column || b.column + b.width <= a.column || a.row + a.height <= b.row ||
                     b.row + b.height <= a.row;
  return apart ? -1 : 0;
}

WORD MdfCellGeometry(const PCT* window, WORD element, WORD cell, int query) {
  const MdIttElement* item = MdfWindowItem(window, element);
  const MdItt2Element* e = MdfWindowItem2(window, element);
  // A cell beyond the field counts as a single-width one. This also keeps the plane reads below
  // inside the field.
  if (cell >= e->cells) return 1;
  const WORD* characters = MdfWindowCharacters(window);
  const MdCellPair* states = MdfWindowPairs(window, MD_WB_STATES);
  // The cells up to this one, so that a walk back stays inside the field.
  MdDisplayCell cells[8];
  // At most 8 cells are copied, with the asked one last: cell 10 copies 3 to 10, cell 2 copies 0
  // to 2.
  const WORD first = cell >= 7 ? static_cast<WORD>(cell - 7) : 0;
  WORD n = 0;
  for (WORD i = first; i <= cell; ++i, ++n) {
    // States and characters have separate start addresses in the item, so one index cannot serve
    // both planes.
    const DWORD at = DWORD(item->it_abaddr) + i;
    cells[n] = MdDisplayCell{states[at].flags, states[at].attribute, characters[DWORD(item->it_dbaddr) + i]};
  }
  // A walk back never passes the field's first cell.
  if (first == 0) cells[0].flags |= MD_CELL_START;
  return MdfCellSpan(&cells[n - 1], query);
}

// Returns 1 when an end of the range cuts through the field's first or last character, else 0. A
// field that covers the whole range or lies outside it also gives 0.
int MdfFieldInRange(PCT* window, WORD element, WORD from, WORD width) {
  const MdItt2Element* e = shape(window, element);
  const int c = e->column;
  const int fieldWidth = std::max<int>(e->lines > 1 ? e->cellsPerLine : e->cells, 1);
  const int last = c + fieldWidth - 1;
  const int end = from + width - 1;
  if (c < from && last >= from && last <= end) {
    const WORD back = MdfCellGeometry(window, element, WORD(last - c), MD_SPAN_BACK);
    // The last character must begin inside the range. With the range from column 10 and the field
    // ending there, a 2-cell character begins at 9 and is cut, while a 1-cell one fits.
    if (last - back + 1 < from) return 1;
  } else if (c >= from && c <= end) {
    const WORD span = MdfCellGeometry(window, element, 0, MD_SPAN_CELLS);
    // The first character must end inside the range: 2 cells starting at column 14 reach 15 and
    // are cut when the range ends at 14.
    if (c + span - 1 > end) return 1;
  }
  return 0;
}
