// Cells and pixels of an I/O window or block window: the cell-position
// formula puts the second half of the line spacing above the first row.
#include "window_layer.h"

MdCellMetrics MdwCellMetricsOf(const PCT* block) {
  // A block window draws with the metrics of its I/O window.
  const PCT* io = block->kind == MD_PCT_BLOCK_WINDOW && block->owner ? block->owner : block;
  return MdCellMetrics{io->cellWidth, io->cellHeight, io->lineSpacing};
}

POINT MdwCellToPixel(const MdCellMetrics& m, int row, int column) {
  const int pitch = m.height + m.spacing;
  return POINT{m.width * (column - 1), m.spacing / 2 + pitch * (row - 1) + m.spacing % 2};
}

MdCellPosition MdwPixelToCell(const MdCellMetrics& m, POINT p) {
  const int pitch = m.height + m.spacing;
  MdCellPosition cell{1, 1};
  if (p.x != 0 && m.width) cell.column = p.x / m.width + 1;
  if (p.y != 0 && pitch) cell.row = p.y / pitch + 1;
  return cell;
}
