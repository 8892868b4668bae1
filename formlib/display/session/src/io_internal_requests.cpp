// The internal requests of an I/O window: the short requests that the
// frame side and the session's controls send its windows to move the
// window's origin, turn the page, follow the frame's size, end the
// pending read when the session window closes, and cancel a read. Each
// handler leaves its reply in the node.
#include "io_internal_requests.h"

#include <algorithm>
#include <cstring>

#include "frame_dispatch.h"
#include "caret_place.h"
#include "event_queue.h"
#include "read_completion.h"
#include "dde_exchange.h"
#include "field_colours.h"
#include "range_selection.h"
#include "selection_marks.h"

namespace {

// Bits of the operands' kind byte.
constexpr BYTE kFirstOperand = 0x01;
constexpr BYTE kSecondOperand = 0x02;
// Bit 7 of the first option byte of a cancel's feedback area: the cancel
// ends the read as if its key had been pressed.
constexpr BYTE kCancelAsKey = 0x80;
// Flag bits of a key table entry's flag byte (its sixth byte).
constexpr BYTE kKeyEnds = 0x01;
constexpr BYTE kKeyNoData = 0x20;
constexpr BYTE kKeyData = 0x80;

PCT* ioOf(PCT* window) { return window->kind == MD_PCT_BLOCK_WINDOW && window->owner ? window->owner : window; }

bool shown(const PCT* window) { return window->window && IsWindowVisible(window->window); }

void errorSound(PCT* io) { MdwSound(io->session, 0, 0, 0); }

// The window's main block (the first block of kind 0), else the window.
PCT* targetOf(PCT* io) {
  for (MdListLinks* l = io->blocks.first; l; l = l->next) {
    PCT* block = reinterpret_cast<PCT*>(l);
    if (block->blockIndex == 0) return block;
  }
  return io;
}

bool reading(const PCT* io) { return io->readFlags & MD_READ_ACTIVE; }

bool onFirstPage(const PCT* io, bool previous) {
  return previous ? io->currentPage <= 1 : io->currentPage >= io->pageCount;
}

}  // namespace

namespace {

// The first and last cell of an axis of the origin's target: the I/O
// window's form from 1, a block's extent from its home cell.
struct AxisRange {
  int first, last;
};
AxisRange rangeOf(const PCT* target, bool column) {
  const bool block = target->kind == MD_PCT_BLOCK_WINDOW;
  const int first = block ? (column ? target->homeColumn : target->homeLine) : 1;
  const int extent = column ? target->formColumns : target->formLines;
  return {std::max(first, 1), std::max(first, 1) + std::max(extent, 1) - 1};
}

// A new origin inside the axis.
WORD clampOrigin(int origin, const AxisRange& r) { return static_cast<WORD>(std::clamp(origin, r.first, r.last)); }

// The cells of a size in pixels, cut so that the view does not pass the
// axis's last cell from the origin on.
WORD cellsShown(int pixels, int cell, int origin, const AxisRange& r) {
  const int cells = cell > 0 ? std::max(0, pixels) / cell : 0;
  return static_cast<WORD>(std::clamp(cells, 0, std::max(0, r.last - origin + 1)));
}

// The visible columns and lines of the origin's target at its new origin:
// the I/O window's from its client area, a block's (the axes that moved)
// from its size.
void fitVisible(PCT* io, PCT* target, bool lineChanged, bool columnChanged) {
  const MdCellMetrics m = MdwCellMetricsOf(io);
  int width = target->position.right - target->position.left;
  int height = target->position.bottom - target->position.top;
  if (target == io) {
    RECT client{};
    GetClientRect(io->window, &client);
    width = client.right - client.left;
    height = client.bottom - client.top;
  }
  if (target == io || columnChanged)
    target->visibleColumns = cellsShown(width, m.width, target->originColumn, rangeOf(target, true));
  if (target == io || lineChanged)
    target->visibleLines = cellsShown(height, m.height + m.spacing, target->originLine, rangeOf(target, false));
}

}  // namespace

void MdfSetWindowOrigin(PCT* window, MdRequestNode* node) {
  PCT* io = ioOf(window);
  PCT* target = targetOf(io);
  const BYTE kind = node->body.event.kind();
  const WORD oldLine = target->originLine, oldColumn = target->originColumn;
  const WORD line = (kind & kFirstOperand) ? clampOrigin(node->body.event.modifiers, rangeOf(target, false)) : oldLine;
  const WORD column = (kind & kSecondOperand) ? clampOrigin(node->body.event.length, rangeOf(target, true)) : oldColumn;
  target->originLine = line;
  target->originColumn = column;
  // A window set up but not shown only takes the new origin.
  if (!shown(target)) return;
  const int lines = int(line) - int(oldLine);
  const int columns = int(column) - int(oldColumn);
  fitVisible(io, target, lines != 0, columns != 0);
  MdfSetFirstVisible(io);
  const bool caret = reading(io) && io->caretOn;
  if (caret) MdfHideFieldCaret(io, io->caretKind, 3);
  if ((lines || columns) && MdwScrollClient(target, columns, lines) != 0) node->reply = MD_REPLY_REFUSED;
  if (caret && (io->caretKind & 0x05) && MdfShowFieldCaret(io, io->caretKind, 0) != 0) node->reply = MD_REPLY_REFUSED;
  // A block's linked blocks follow it.
  if (target != io && (lines || columns) && MdfSyncScroll(target, 1, oldColumn, oldLine) != 0)
    node->reply = MD_REPLY_REFUSED;
  if (MdfNeedsScrollBars(io) < 0) node->reply = MD_REPLY_REFUSED;
}

void MdfPageKey(PCT* window, MdRequestNode* node) {
  PCT* io = ioOf(window);
  const bool previous = node->body.event.kind() & kFirstOperand;
  node->reply = 0;
  if (!shown(io)) return errorSound(io);
  if (io->readFlags & MD_READ_PAGE_KEY) {
    WCT* session = io->session;
    const bool second = io->readFlags & MD_READ_PAGE_SECOND;
    io->completionKind = MD_END_NO_DATA;
    std::memcpy(io->attentionKey, "PG00", 4);
    io->keyNumber = session->pageKeyCodes[second ? 1 : 0];
    io->lastKeyFunction = static_cast<BYTE>(io->keyNumber);
    MdfLeaveField(io);
    if (MdfCompleteRead(io, 0) != 0) return errorSound(io);
    if (onFirstPage(io, previous)) {
      errorSound(io);
      node->reply = 1;
      return;
    }
    io->readFlags &= ~(MD_READ_PAGE_KEY | MD_READ_PAGE_SECOND);
    node->reply = 3;
    return;
  }
  if (onFirstPage(io, previous)) {
    errorSound(io);
    node->reply = 1;
    return;
  }
  io->currentPage = static_cast<WORD>(io->currentPage + (previous ? -1 : 1));
  MdfBuildCellMap(io);
  MdwRepaint(io);
  node->reply = 2;
}

void MdfFrameResized(PCT* window, MdRequestNode* node) {
  PCT* io = ioOf(window);
  node->reply = 0;
  if (!shown(io)) return;
  WCT* session = io->session;
  const MdWindowInfo* info = session->windowInfo;
  if (info && MdfSwitchOn(info, MD_SW_CENTERING)) {
    if (MdwCenterChildWindow(session, io, io->formColumns, io->formLines) != 0) node->reply = 1;
    return;
  }
  // The window takes the visible size of the event for the move, then
  // keeps its own size.
  const SHORT width = io->cellWidthCount, height = io->cellHeightCount;
  io->cellWidthCount = static_cast<SHORT>(node->body.event.eventWord);
  io->cellHeightCount = static_cast<SHORT>(node->body.event.detail | node->body.event.held << 8);
  if (MdwResizeChildWindow(session, io, MD_RESIZE_SIZE) != 0) node->reply = 1;
  io->cellWidthCount = width;
  io->cellHeightCount = height;
}

namespace {

// Repaints one mark's rectangle: class byte 0 clears the mark first, bit 0
// repaints with the mark kept, any other value does nothing.
void repaintMark(PCT* target, MdRequestNode* node, WORD* mark, const RECT& cells) {
  const BYTE how = node->body.event.eventClass();
  if (how != 0 && !(how & 0x01)) return;
  if (how == 0) *mark = 0;
  if (MdwRepaintCells(target->window, target, target->characterPlane, &cells) < 0) node->reply = 1;
}

WORD lastOf(WORD first, WORD count) { return static_cast<WORD>(first + (count ? count - 1 : 0)); }

}  // namespace

void MdfRepaintMarks(PCT* window, MdRequestNode* node) {
  PCT* io = ioOf(window);
  node->reply = 0;
  if (!shown(io)) return;
  PCT* target = targetOf(io);
  const BYTE kind = node->body.event.kind();
  const WORD firstLine = target->originLine ? target->originLine : 1;
  const WORD firstColumn = target->originColumn ? target->originColumn : 1;
  if ((kind & kFirstOperand) && io->linkedColumn) {
    const RECT cells{io->linkedColumn, firstLine, io->linkedColumn, lastOf(firstLine, target->visibleLines)};
    repaintMark(target, node, &io->linkedColumn, cells);
  }
  if ((kind & kSecondOperand) && io->linkedLine) {
    const RECT cells{firstColumn, io->linkedLine, lastOf(firstColumn, target->visibleColumns), io->linkedLine};
    repaintMark(target, node, &io->linkedLine, cells);
  }
}

void MdfCloseInput(PCT* window, MdRequestNode* node) {
  PCT* io = ioOf(window);
  if (!reading(io)) return;
  io->completionKind = MD_END_CLOSE;
  std::memcpy(io->attentionKey, "MC00", 4);
  // A range selection ends as a cancel ends it.
  MdfEndSelection(io, 1);
  if (MdfLeaveField(io) != 0) node->reply = MD_REPLY_REFUSED;
  io->session->inputState &= ~0x08u;
  io->readFlags |= MD_READ_KEEP_EDIT;
  MdfCompleteRead(io, 0);
}

void MdfCancelInput(PCT* window, MdRequestNode* node) {
  PCT* io = ioOf(window);
  const BYTE operation = node->body.key.op.operation;
  const MpFeedbackArea* cancel = node->body.request.feedbackArea;
  node->reply = 0;
  if (!reading(io)) {
    node->reply = 1;
    return;
  }
  // A cancel while the DDE exchange runs ends the input when it is over.
  if (MdfNoteDdeCancel(io)) return;
  io->completionKind = MD_END_CANCEL;
  std::memcpy(io->attentionKey, "RC00", 4);
  int noPost = 0;
  if (operation == MD_CANCEL_ONE) {
    noPost = 1;
    if (cancel && (cancel->optionWord & kCancelAsKey)) {
      const BYTE number = static_cast<BYTE>(cancel->cancelKeyNumber);
      const BYTE* entry = number ? MdfFindKey(io, number) : nullptr;
      if (!entry) {
        node->reply = 1;
        return;
      }
      io->keyNumber = number;
      io->lastKeyFunction = number;
      std::memcpy(io->attentionKey, entry, 4);
      const BYTE flags = entry[5];
      io->completionKind = (flags & kKeyEnds) ? MD_END_KEY : (flags & kKeyNoData) ? MD_END_NO_DATA
                           : (flags & kKeyData) ? MD_END_DATA_KEY : MD_END_NO_DATA;
    }
  } else if (io->feedbackArea) {
    MdfSetCode(io->feedbackArea, '5', 'A', 1500);
  }
  if (MdfLeaveField(io) != 0) node->reply = MD_REPLY_REFUSED;
  MdfEndSelectMode(io);
  io->session->inputState &= ~0x08u;
  if (io->completionKind == MD_END_CANCEL) io->readFlags |= MD_READ_KEEP_EDIT;
  if (MdfCompleteRead(io, noPost) == -1) {
    MdfShowErrorFields(io);
    node->reply = 2;
  }
}
