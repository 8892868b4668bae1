// Selected rectangles of cells shown by inversion: inverting a node again
// removes it, so showing and hiding are one operation.
#include <algorithm>

#include "window_layer.h"

namespace {

bool hasBlocks(const PCT* window) { return window->kind == MD_PCT_IO_WINDOW && window->blocks.first; }

}  // namespace

LONG MdwInvertRange(const MdInvertRequest* request) {
  PCT* window = request->window;
  const MdSelectionNode* node = request->node;
  if (window->kind == MD_PCT_BLOCK_WINDOW && (node->startBlock != window || node->endBlock != window)) return 0;
  const int top = std::min(node->startRow, node->endRow), bottom = std::max(node->startRow, node->endRow);
  const int left = std::min(node->startColumn, node->endColumn), right = std::max(node->startColumn, node->endColumn);
  const int held = MdwBeginDraw(window);
  if (held < 0) return -1;
  const MdCellMetrics m = MdwCellMetricsOf(window);
  const POINT from = MdwCellToPixel(m, top - window->originLine + 1, left - window->originColumn + 1);
  const POINT to = MdwCellToPixel(m, bottom - window->originLine + 2, right - window->originColumn + 2);
  // Whole cells with their line spacing.
  const int up = m.spacing / 2;
  const RECT r{from.x, from.y - up, to.x, to.y - up};
  InvertRect(window->draw.dc, &r);
  if (held == 0) MdwEndDraw(window);
  return 0;
}

LONG MdwInvertSelection(PCT* window, MdSelectionNode* node) {
  PCT* target = window;
  // An I/O window with blocks inverts in the block that holds the start.
  if (hasBlocks(window)) target = node->startBlock;
  if (!target) return 0;
  const MdInvertRequest request{target, node};
  return MdwInvertRange(&request);
}

LONG MdwInvertOneSelection(PCT* window, MdSelectionNode* node) {
  MdwInvertSelection(window, node);
  return 0;
}

LONG MdwInvertAllSelections(PCT* window) {
  const PCT* io = window->kind == MD_PCT_BLOCK_WINDOW && window->owner ? window->owner : window;
  for (MdListLinks* l = io->selections[0].first; l; l = l->next)
    MdwInvertSelection(window, reinterpret_cast<MdSelectionNode*>(l));
  return 0;
}
