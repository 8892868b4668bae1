// Ruled lines and boxes of a form shown in an I/O window or block window:
// positions in cells from the form's tables, turned into pixels by the cell
// geometry and drawn with the layer's pens, pattern brushes and mask mode.
#include <algorithm>

#include "window_layer.h"

namespace {

// Angles of the corner quarters (1/64 degree): top left, top right,
// bottom left, bottom right; each sweeps a quarter.
constexpr int kQuarter = 5760;
constexpr int kCornerStart[4] = {5760, 0, 11520, 17280};

bool ownCaretShown(const PCT* block) {
  const BYTE shape = block->draw.caretKind & MD_CARET_KIND_MASK;
  return block->draw.caretShown && shape >= MD_CARET_CELL && shape <= MD_CARET_UNDERBAR;
}

// A record of the form counts in a block window when it shares a bit of
// the block's mask and lies in the block's cells.
bool inBlock(const PCT* block, WORD mask, int column, int row) {
  if (block->kind != MD_PCT_BLOCK_WINDOW) return true;
  if (!(mask & block->blockMask)) return false;
  // Only the start cell is tested, c2/r2 for a line and c1/r1 for a box, so a record that starts
  // inside the block and runs out of it still counts. The far limits are exclusive: cellLeft 5
  // with 10 columns takes 5 to 14.
  return column >= block->cellLeft && column < block->cellLeft + block->cellWidthCount && row >= block->cellTop &&
         row < block->cellTop + block->cellHeightCount;
}

// The radial point of an angle (1/64 degree) on a rectangle's ellipse.
POINT radial(const RECT& r, int angle) {
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  switch (angle) {
    case 0:
      return POINT{r.right, cy};
    case 5760:
      return POINT{cx, r.top};
    case 11520:
      return POINT{r.left, cy};
    default:
      return POINT{cx, r.bottom};
  }
}

// The four corner squares of a box's rounded corners (H x H).
void cornerSquares(const RECT& box, int h, RECT corners[4]) {
  // Right and bottom are exclusive, as in GDI bounding rectangles, so the callers pass them with
  // one pixel added. The order matches kCornerStart, so one index picks both square and angle.
  corners[0] = RECT{box.left, box.top, box.left + h, box.top + h};
  corners[1] = RECT{box.right - h, box.top, box.right, box.top + h};
  corners[2] = RECT{box.left, box.bottom - h, box.left + h, box.bottom};
  corners[3] = RECT{box.right - h, box.bottom - h, box.right, box.bottom};
}

// Keeps the caret hidden until the scope is left. caret_ holds the state found at the start, so a
// show only follows a hide; copying is barred because two copies would show the caret twice.
struct Hidden {
  explicit Hidden(PCT* block) : block_(block), caret_(ownCaretShown(block)) {
    if (caret_) MdwHideOwnCaret(block_);
  }
  ~Hidden() {
    if (caret_) MdwShowOwnCaret(block_);
  }
  Hidden(const Hidden&) = delete;
  Hidden& operator=(const Hidden&) = delete;
  PCT* block_;
  bool caret_;
};

}  // namespace

// Returns 0 for a line to draw and 1 for one to skip. Without MD_LINE_ALWAYS a line needs a
// repaint rectangle, whose coordinates are not looked at.
int MdwLineWanted(const RECT* repaint, const MdLineRecord* line) {
  return (line->options & MD_LINE_ALWAYS) || repaint ? 0 : 1;
}

// Turns the record into two pixel end points, shifts them and draws. In a two-point line c1/r1 is
// the other end; in the remaining kinds the line starts at c2/r2 and c1 is its length in cells. An
// unknown kind returns -1 with no line drawn.
LONG MdwDrawRuledLine(WCT* session, MdDrawContext* context, int originColumn, int originRow, int w, int h, int s,
                      const MdLineRecord* line, int edgePlacement, int verticalOffset) {
  MdwResetDrawing(session, context);
  const bool thick = line->position & MD_LINE_THICK;
  MdwSetPen(context, thick ? 2 : 1, line->position & MD_LINE_STYLE_MASK);
  MdwSetTextColour(context, MdwColour(session, line->colour));
  const int p = h + s;
  const int centre = edgePlacement ? 0 : w / 2;
  const int down = verticalOffset + s % 2;
  POINT a{}, b{};
  bool horizontalKind = false, movesRight = false;
  if (line->options & MD_LINE_TWO_POINT) {
    auto point = [&](int column, int row, int edge) {
      // Row 0 stands for the upper edge of row 1: y is 0 with originRow 1, and only here does edge
      // move the end sideways. Other rows give a y near the row's bottom: h 16, s 3, row 2 and
      // originRow 1 give 38 - 1 - 1 - 1 = 35, to which down adds the odd pixel.
      if (row == 0) return POINT{w * (column - originColumn) + edge, p * (1 - originRow)};
      return POINT{w * (column - originColumn), p * (row - originRow + 1) - 1 - s / 2 - s % 2};
    };
    a = point(line->c2, line->r2, 1);
    b = point(line->c1, line->r1, -1);
    horizontalKind = movesRight = true;
  } else {
    int kind = line->position & MD_LINE_KIND_MASK;
    int row = line->r2;
    // With originRow 1 a bottom line of row 0 would come out at y -1, before down is added; as the
    // top line of row 1 it comes out at 0.
    if (kind == MD_LINE_BOTTOM && row == 0) kind = MD_LINE_TOP, row = 1;
    const int top = p * (row - originRow);
    switch (kind) {
      case MD_LINE_TOP:
      case MD_LINE_BOTTOM: {
        const int x = w * (line->c2 - originColumn) + centre;
        // With h 16, s 2, row 3 and originRow 1, top is 36 and a bottom line lies at 53, the last
        // pixel before the next row.
        const int y = kind == MD_LINE_TOP ? top : top + h + s - 1;
        a = POINT{x, y};
        b = POINT{x + w * line->c1, y};
        horizontalKind = kind == MD_LINE_TOP;
        break;
      }
      case MD_LINE_MIDDLE:
      case MD_LINE_RIGHT: {
        // With w 8, column 5 and originColumn 1, a right line lies at 39, the cell's last pixel,
        // and a middle line at 36, or at 32 with edge placement.
        const int x = kind == MD_LINE_MIDDLE ? w * (line->c2 - originColumn) + centre
                                             : w * (line->c2 - originColumn + 1) - 1;
        a = POINT{x, top};
        b = POINT{x, top + p * line->c1};
        movesRight = kind == MD_LINE_MIDDLE;
        break;
      }
      default:
        return -1;
    }
  }
  a.y += down;
  b.y += down;
  // A thick top line moves down and a thick middle line moves right by one pixel, a two-point line
  // does both, and thick bottom and right lines stay where they are.
  if (thick && horizontalKind) ++a.y, ++b.y;
  if (thick && movesRight) ++a.x, ++b.x;
  MdwDrawLine(context, a.x, a.y, b.x, b.y);
  return 0;
}

// The sides are the pixel lines the frame is drawn on, so right and bottom are inclusive. r1 and
// r2 name the rows whose lower edge carries a side: with a pitch of 18 and originLine 1, r1 2 and
// r2 5 give top 35 and bottom 89.
RECT MdwBoxRectangle(const PCT* block, const MdBoxRecord* box, int edgePlacement) {
  const MdCellMetrics m = MdwCellMetricsOf(block);
  const int p = m.height + m.spacing;
  const int centre = edgePlacement ? 0 : m.width / 2;
  RECT r{};
  r.left = m.width * (box->c1 - block->originColumn) + centre;
  r.right = m.width * (box->c2 - block->originColumn) + centre;
  r.top = p * (box->r1 - block->originLine + 1) - 1;
  if (block->kind == MD_PCT_BLOCK_WINDOW && box->r1 == 0) --r.top;
  r.bottom = p * (box->r2 - block->originLine + 1) - 1;
  return r;
}

LONG MdwFillBox(WCT* session, MdDrawContext* context, const RECT* r, const MdCellMetrics* m, const MdBoxRecord* box,
                BYTE backgroundIndex) {
  MdwResetDrawing(session, context);
  MdwSetTextColour(context, MdwColour(session, box->fillColour));
  MdwSetBkColour(context, MdwColour(session, backgroundIndex));
  // Patterns 1 to 9, and 10 for pattern 0; any other value fills solid.
  const int pattern = box->fillPattern & 0x0F;
  const int hatch = pattern >= 1 && pattern <= MD_PATTERN_COUNT ? pattern % MD_PATTERN_COUNT : -1;
  MdwSetRasterMode(context, MD_RASTER_MASK);
  // Each fill uses up the pattern: it is set again for the next one.
  auto fill = [&](int x, int y, int width, int height) {
    if (hatch >= 0) MdwSetPattern(context, hatch);
    MdwFillRect(context, x, y, width, height);
  };
  const int w = m->width, h = m->height;
  if (!(box->kind & MD_BOX_ROUNDED)) {
    // Stays inside the frame lines: left 10 and right 50 give x 11 and width 39, pixels 11 to 49.
    fill(r->left + 1, r->top + 1, r->right - r->left - 1, r->bottom - r->top - 1);
  } else {
    // The corner pies, then a middle band and two side bands of width W.
    if (hatch >= 0) MdwSetPattern(context, hatch);
    // The pattern brush belongs to the context and must outlive this call; only the solid brush
    // made here is deleted, once the old brush is selected again.
    HBRUSH brush = hatch >= 0 ? context->patternBrush : CreateSolidBrush(context->foreground);
    HGDIOBJ oldBrush = SelectObject(context->dc, brush);
    HGDIOBJ oldPen = SelectObject(context->dc, GetStockObject(NULL_PEN));
    RECT corners[4];
    cornerSquares(RECT{r->left + 1, r->top + 1, r->right + 1, r->bottom + 1}, h, corners);
    for (int i = 0; i < 4; ++i) {
      const POINT from = radial(corners[i], kCornerStart[i]);
      // The bottom right quarter ends at 17280 + 5760 = 23040, a full turn, which wraps to 0, the
      // right-hand radial.
      const POINT to = radial(corners[i], (kCornerStart[i] + kQuarter) % (4 * kQuarter));
      Pie(context->dc, corners[i].left, corners[i].top, corners[i].right, corners[i].bottom, from.x, from.y, to.x,
          to.y);
    }
    SelectObject(context->dc, oldPen);
    SelectObject(context->dc, oldBrush);
    if (hatch < 0) DeleteObject(brush);
    // Still has the pattern set before the pies, since Pie does not go through MdwFillRect. With
    // left 10, right 90 and w 8 the bands cover 18 to 81, 11 to 17 and 82 to 89, so they do not
    // overlap.
    MdwFillRect(context, r->left + w, r->top + 1, r->right - r->left - 2 * w, r->bottom - r->top - 1);
    fill(r->left + 1, r->top + h / 2, w - 1, r->bottom - r->top - h);
    fill(r->right - w, r->top + h / 2, w, r->bottom - r->top - h);
  }
  MdwSetRasterMode(context, MD_RASTER_COPY);
  return 0;
}

LONG MdwFrameBox(WCT* session, MdDrawContext* context, const RECT* r, const MdCellMetrics* m, const MdBoxRecord* box,
                 BYTE) {
  MdwResetDrawing(session, context);
  MdwSetTextColour(context, MdwColour(session, box->frameColour));
  const bool thick = box->frameStyle & MD_LINE_THICK;
  MdwSetPen(context, thick ? 2 : 1, box->frameStyle & MD_LINE_STYLE_MASK);
  const int w = m->width, h = m->height;
  if (!(box->kind & MD_BOX_ROUNDED)) {
    // Outside a block window, a box from row 0 has top -1 at originLine 1; the thin top line moves
    // down to 0, into the window.
    const int top = !thick && box->r1 == 0 ? r->top + 1 : r->top;
    MdwDrawLine(context, r->left, top, r->right + 1, top);
    MdwDrawLine(context, r->left, r->bottom, r->right + 1, r->bottom);
    MdwDrawLine(context, r->left, r->top, r->left, r->bottom + 1);
    MdwDrawLine(context, r->right, r->top, r->right, r->bottom + 1);
    return 0;
  }
  MdwDrawLine(context, r->left + w, r->top, r->right - w, r->top);
  MdwDrawLine(context, r->left + w, r->bottom, r->right - w, r->bottom);
  MdwDrawLine(context, r->left, r->top + w, r->left, r->bottom - w);
  MdwDrawLine(context, r->right, r->top + w, r->right, r->bottom - w);
  HPEN pen = CreatePen(context->penStyle, 1, context->foreground);
  HGDIOBJ oldPen = SelectObject(context->dc, pen);
  RECT corners[4];
  cornerSquares(RECT{r->left, r->top, r->right + 1, r->bottom + 1}, h, corners);
  for (int i = 0; i < 4; ++i) {
    const POINT from = radial(corners[i], kCornerStart[i]);
    const POINT to = radial(corners[i], (kCornerStart[i] + kQuarter) % (4 * kQuarter));
    Arc(context->dc, corners[i].left, corners[i].top, corners[i].right, corners[i].bottom, from.x, from.y, to.x, to.y);
  }
  SelectObject(context->dc, oldPen);
  DeleteObject(pen);
  return 0;
}

LONG MdwDrawWindowLines(WCT* session, PCT* block, const MdLineTable* table, const RECT* repaint) {
  if (!table || session->rules.linesOff) return 0;
  // Zero means this call opened the drawing and has to end it; a positive value leaves the end to
  // whoever opened it, and a negative one is a failure.
  const int held = MdwBeginDraw(block);
  if (held < 0) return -1;
  Hidden caret(block);
  const MdCellMetrics m = MdwCellMetricsOf(block);
  const int edge = table->edgePlacement || session->rules.edgePlacement;
  for (WORD i = 0; i < table->count; ++i) {
    const MdLineRecord& line = table->lines[i];
    if (MdwLineWanted(repaint, &line) != 0) continue;
    if (!inBlock(block, line.blockMask, line.c2, line.r2)) continue;
    // A zero on either side, in the window's page or the line's, matches any page.
    if (block->currentPage && line.page && line.page != block->currentPage) continue;
    if (session->rules.suppressMarked && (line.options & MD_LINE_SUPPRESSIBLE) == MD_LINE_SUPPRESSIBLE) continue;
    MdwDrawRuledLine(session, &block->draw, block->originColumn, block->originLine, m.width, m.height, m.spacing,
                     &line, edge, block->lineOffset);
  }
  if (held == 0) MdwEndDraw(block);
  return 0;
}

LONG MdwDrawWindowBoxes(WCT* session, PCT* block, const MdBoxTable* table, const RECT* repaint) {
  if (!table || session->rules.boxesOff) return 0;
  const int held = MdwBeginDraw(block);
  if (held < 0) return -1;
  Hidden caret(block);
  const MdCellMetrics m = MdwCellMetricsOf(block);
  for (WORD i = 0; i < table->count; ++i) {
    const MdBoxRecord& box = table->boxes[i];
    if (!(box.options & MD_LINE_ALWAYS) && !repaint) continue;
    if (!inBlock(block, box.blockMask, box.c1, box.r1)) continue;
    const RECT r = MdwBoxRectangle(block, &box, session->rules.edgePlacement);
    // The fill comes first so that the frame ends up on top where both bits are set.
    if (box.kind & MD_BOX_FILL) MdwFillBox(session, &block->draw, &r, &m, &box, MD_INDEX_BACKGROUND);
    if (box.kind & MD_BOX_FRAME) MdwFrameBox(session, &block->draw, &r, &m, &box, MD_INDEX_BACKGROUND);
  }
  if (held == 0) MdwEndDraw(block);
  return 0;
}

LONG MdwPaintRuledLines(WCT* session, PCT* block, const RECT* area) {
  // Both tables are drawn even if the first fails, and the window's own lines come last, over the
  // caller's. MdwPaintBoxes uses the opposite order.
  const LONG caller = MdwDrawWindowLines(session, block, block->callerLineTable, area);
  const LONG own = MdwDrawWindowLines(session, block, block->lineTable, area);
  return caller < 0 || own < 0 ? -1 : 0;
}

LONG MdwPaintBoxes(WCT* session, PCT* block, const RECT* area) {
  const LONG own = MdwDrawWindowBoxes(session, block, block->boxTable, area);
  const LONG caller = MdwDrawWindowBoxes(session, block, block->callerBoxTable, area);
  return caller < 0 || own < 0 ? -1 : 0;
}
