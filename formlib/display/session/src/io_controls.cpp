// Control requests of an I/O window: its page changed, its requested
// cursor position set, its cursor, visible area and last clicked field
// asked for, selections inverted and released, the window scrolled, moved, sized,
// shown and hidden, and the caller's key table kept.
#include <algorithm>
#include <cstring>

#include "display_api.h"
#include "display_trace.h"
#include "frame_controls.h"
#include "io_controls.h"
#include "io_internal_requests.h"
#include "navigation.h"
#include "read_completion.h"
#include "session_calls.h"
#include "window_form.h"

namespace {

constexpr DWORD kShown = 0x0002;
// Cleared by MdfIoControl once a control has gone through its common exit. The early returns there
// (window selection, function-key menu, mask control, unknown operation) leave it as it was.
constexpr DWORD kOutputPending = 0x0020;

MpFeedbackArea* feedbackOf(MdRequestNode* node) { return node->body.request.feedbackArea; }
BYTE subKindOf(const MdRequestNode* node) { return node->body.key.op.subOperation; }
BYTE* recordOf(MdRequestNode* node) { return static_cast<BYTE*>(node->body.request.recordArea); }

// Copies the bytes instead of casting the pointer, because a word in the caller's record may lie
// at an address that is not aligned for a WORD.
WORD wordAt(const BYTE* p) {
  WORD v;
  std::memcpy(&v, p, 2);
  return v;
}
void putWord(BYTE* p, WORD v) { std::memcpy(p, &v, 2); }

// Finds the block of index 0, or gives the window itself when there is none, so callers can read
// origin and visible size the same way in both cases. MdfScrollControl compares the result with
// the window to tell the cases apart. The cast from list links to PCT needs the links to stay at
// the start of the structure.
PCT* mainBlockOf(PCT* window) {
  for (MdListLinks* l = window->blocks.first; l; l = l->next)
    if (reinterpret_cast<PCT*>(l)->blockIndex == 0) return reinterpret_cast<PCT*>(l);
  return window;
}

}  // namespace

// Works out the target page first and touches the window after that, so a refused request changes
// nothing but the feedback code. Refusals still return 0; -1 is kept for a failed redraw.
LONG MdfPageChange(PCT* window, MdRequestNode* node) {
  MpFeedbackArea* f = feedbackOf(node);
  WORD page = window->currentPage;
  switch (subKindOf(node)) {
    case 0:  // BF
      // Tested before the decrement because page is an unsigned WORD: stepping back from 0 would
      // wrap to 65535.
      if (page <= 1) return MdfSetCode(f, 'E', '1', 1829), 0;
      --page;
      break;
    case 1:  // AF
      if (page >= window->pageCount) return MdfSetCode(f, 'E', '1', 1830), 0;
      ++page;
      break;
    case 2:  // FT
      page = 1;
      break;
    case 3:  // LT
      page = window->pageCount;
      break;
    default:  // PG: 0 is the current page, as a write takes it
      // A page past the end is refused here. With pageRequest 0, page keeps its current value and
      // the request ends in the unchanged-page branch below.
      if (f->pageRequest > window->pageCount) return MdfSetCode(f, 'E', '1', 1831), 0;
      if (f->pageRequest) page = f->pageRequest;
      break;
  }
  MdfSetCode(f, '0', '0', 0);
  // Covers, for example, LT on a one-page form: the request succeeds with a blank indicator, and
  // neither the cell map nor the origin is rebuilt.
  if (page == window->currentPage) {
    f->pageIndicator = ' ';
    return 0;
  }
  // The page number, cell map and origin change before the redraw. If the redraw then fails with
  // 1832, the window is already on the new page while pageIndicator and pageShown have not been
  // set.
  window->currentPage = page;
  MdfClearCellMap(window);
  MdfBuildCellMap(window);
  window->originColumn = window->originLine = 1;
  if (MdWindowForm* wf = MdfWindowFormOf(window)) wf->pendingEvent = 0;
  MdfProjectScreen(window);
  // UpdateWindow has the invalidated area painted before it returns, so the new page is on the
  // screen when the caller gets control back. Without a window handle the change of state alone
  // counts as success.
  if (window->window) {
    if (!InvalidateRect(window->window, nullptr, FALSE) || !UpdateWindow(window->window))
      return MdfSetCode(f, 'C', 'X', 1832), -1;
  }
  f->pageIndicator = 'P';
  f->pageShown = page;
  return 0;
}

// Keeps the position as a wish in wantedColumn and wantedLine; the caret is not moved here. A
// position outside the form is no error: with 80 form columns, column 81 resets both wishes to 0
// and the code is still "00".
LONG MdfSetCursorPos(PCT* window, MdRequestNode* node) {
  const BYTE* r = recordOf(node);
  MdfSetCode(feedbackOf(node), '0', '0', 0);
  const WORD column = r ? wordAt(r) : 0, line = r ? wordAt(r + 2) : 0;
  if (column && line && column <= window->formColumns && line <= window->formLines) {
    window->wantedColumn = column;
    window->wantedLine = line;
  } else {
    window->wantedColumn = window->wantedLine = 0;
  }
  return 0;
}

// Caret positions are 1-based, so a 0 in either coordinate means there is no position to report.
// That case and a null record both give "FE" with return value 0, and the record is not written.
LONG MdfGetCursorPos(PCT* window, MdRequestNode* node) {
  MpFeedbackArea* f = feedbackOf(node);
  BYTE* r = recordOf(node);
  if (!window->caretColumn || !window->caretLine || !r) return MdfSetCode(f, 'F', 'E', 1900), 0;
  putWord(r, window->caretColumn);
  putWord(r + 2, window->caretLine);
  MdfSetCode(f, '0', '0', 0);
  return 0;
}

// Answers with four words: first column, first line, last column, last line of the visible area. A
// window that shows nothing is reported by four zeros, not by an error code.
LONG MdfQueryView(PCT* window, MdRequestNode* node) {
  BYTE* r = recordOf(node);
  MdfSetCode(feedbackOf(node), '0', '0', 0);
  if (!r) return 0;
  // Cleared before the tests, so the early return below leaves zeros and not what the caller had
  // in the record.
  std::memset(r, 0, 8);
  const PCT* block = mainBlockOf(window);
  const WCT* session = window->session;
  const bool shown = window->stateFlags & kShown;
  // The window's position inside the session's client area.
  const SIZE client = session ? session->clientSize : SIZE{};
  // A session client area with no width or no height sets no limit here, so the window then counts
  // as inside.
  const bool inside =
      !client.cx || !client.cy || (window->position.left < client.cx && window->position.top < client.cy);
  // The last cell is inclusive, hence the minus 1: origin column 5 with 20 visible columns ends at
  // column 24. With no visible columns the value would be meaningless, which is why the test below
  // comes before the words are stored.
  const WORD values[4] = {block->originColumn, block->originLine,
                          static_cast<WORD>(block->originColumn + block->visibleColumns - 1),
                          static_cast<WORD>(block->originLine + block->visibleLines - 1)};
  if (!shown || !inside || !block->visibleColumns || !block->visibleLines) return 0;
  for (int i = 0; i < 4; ++i) putWord(r + 2 * i, values[i]);
  return 0;
}

// Stores 0 when the window has no window form. A null record is accepted too: the code is "00" and
// nothing is written.
LONG MdfGetClickedField(PCT* window, MdRequestNode* node) {
  BYTE* r = recordOf(node);
  MdfSetCode(feedbackOf(node), '0', '0', 0);
  const MdWindowForm* wf = MdfWindowFormOf(window);
  if (r) putWord(r, wf ? wf->clickedField : 0);
  return 0;
}

namespace {

constexpr DWORD kWaiting = MD_PCT_WAITING;

// One window of the re-activation round: an "RPB " request (class 2,
// operation 3, sub-operation 6) sent to it; 0, or -1 with "CX".
LONG reactivate(WCT* session, PCT* window, MpFeedbackArea* f) {
  MdRequestNode* node = MdfGetNode(session);
  if (!node) return MdfSetCode(f, 'C', 'X', 1805), -1;
  node->kind = MD_NODE_REQUEST;
  // The node is still needed after the send, since its reply is read and it is freed here.
  node->keepNode = 1;
  node->body.key.requestClass = MD_CLASS_CONTROL;
  node->body.key.routing = 0x12;
  node->body.key.op.operation = MD_FRAME_OP_SELECT_WINDOW;
  node->body.key.op.subOperation = MD_PARTITION_ENABLE;
  node->body.request.feedbackArea = f;
  const LRESULT sent = MdwSendRequest(&window->window, node);
  // The reply has to be copied before the node goes back to the session. It is separate from the
  // send result: -1 means the send itself failed, while bit 0x01 is what MdfIoActivate sets when
  // the window could not be enabled.
  const BYTE reply = node->reply;
  MdfFreeNode(session, node);
  if (sent == -1) return MdfSetCode(f, 'C', 'X', 1806), -1;
  if (reply & 0x01) return MdfSetCode(f, 'C', 'X', 1807), -1;
  return 0;
}

// FC and FA: the window shown with its buttons, made the session's active
// window (FA also on top).
LONG showPanel(PCT* window, MpFeedbackArea* f, bool top) {
  constexpr DWORD kFormSetUp = 0x0001;
  // A window already shown skips this part, so a repeated FC or FA goes on to the activation. A
  // hidden one must have its form set up first, otherwise the request ends with "CC".
  if (!(window->stateFlags & kShown)) {
    if (!(window->stateFlags & kFormSetUp)) return MdfSetCode(f, 'C', 'C', 1801), -1;
    if (MdfShowIoWindow(window) != 0) return MdfSetCode(f, 'C', 'X', 1802), -1;
    if (MdfRefreshButtons(window, 1) != 0) return MdfSetCode(f, 'C', 'X', 1803), -1;
  }
  if (WCT* session = window->session) {
    // Windows waiting since another window was selected are enabled again.
    if (window->stateFlags & kWaiting) {
      // The round goes over every window of the session, this one included, and stops at the first
      // failure. Windows enabled before that stay enabled, and the active window is left
      // unchanged.
      LONG round = 0;
      for (MdListLinks* l = session->ioWindows.first; l && round == 0; l = l->next)
        round = reactivate(session, reinterpret_cast<PCT*>(l), f);
      if (round != 0) return -1;
    }
    session->activeIoWindow = window;
  }
  // The zeros for position and size are ignored because of SWP_NOMOVE and SWP_NOSIZE. The call
  // changes the stacking order alone, and SWP_NOACTIVATE keeps it from activating the window.
  if (top && window->window &&
      !SetWindowPos(window->window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE))
    return MdfSetCode(f, 'C', 'X', 1811), -1;
  MdfSetCode(f, '0', '0', 0);
  return 0;
}

// HD and DL: the window hidden, another shown window made active; DL also
// gives its form and tables back.
LONG hidePanel(PCT* window, MpFeedbackArea* f, bool release) {
  WCT* session = window->session;
  // The successor is the first other shown window in list order, not the one used last. If no
  // other window is shown, the session is left with no active window.
  if (session && session->activeIoWindow == window) {
    session->activeIoWindow = nullptr;
    for (MdListLinks* l = session->ioWindows.first; l; l = l->next) {
      PCT* other = reinterpret_cast<PCT*>(l);
      if (other != window && (other->stateFlags & kShown)) {
        session->activeIoWindow = other;
        break;
      }
    }
  }
  if (window->window && MdwHideChildWindow(window) != 0) return MdfSetCode(f, 'C', 'X', 1825), -1;
  // Cleared after the window has been hidden and before the form is released. A failed hide
  // therefore keeps the flag, and a failed release (1826) leaves the window hidden.
  window->stateFlags &= ~kShown;
  if (release && MdfReleaseWindowForm(window) != 0) return MdfSetCode(f, 'C', 'X', 1826), -1;
  MdfSetCode(f, '0', '0', 0);
  return 0;
}

}  // namespace

// Handles showing and hiding through the two helpers and does move (0), size (1) and both (2)
// itself. For those three it computes the new rectangle, lets MdfFitWindow adjust its size,
// resizes the window and then derives the visible cells from the result.
LONG MdfPanelControl(PCT* window, MdRequestNode* node) {
  MpFeedbackArea* f = feedbackOf(node);
  const BYTE sub = subKindOf(node);
  switch (sub) {
    case 3:  // FC
      return showPanel(window, f, false);
    case 4:  // FA
      return showPanel(window, f, true);
    case 7:  // HD
      return hidePanel(window, f, false);
    case 8:  // DL
      return hidePanel(window, f, true);
    default:
      break;
  }
  // Stops the sub-operations that are neither in the switch nor a move or size, such as 5 and 6,
  // before the record is read.
  if (sub > 2) return MdfSetCode(f, 'C', 'X', 1800), -1;
  const BYTE* r = recordOf(node);
  if (!r) return MdfSetCode(f, 'C', 'X', 1800), -1;
  // Bit 0 of the first word selects the unit of the four words after it: pixels if set, otherwise
  // cells.
  const bool pixels = wordAt(r) & 0x0001;
  const int w = window->cellWidth, pitch = window->cellHeight + window->lineSpacing;
  int x = wordAt(r + 2), y = wordAt(r + 4), width = wordAt(r + 6), height = wordAt(r + 8);
  // Cell positions are 1-based and sizes are plain counts, so only positions lose 1. With 8-pixel
  // cells, column 11 becomes x = 80 and a width of 20 becomes 160. The line pitch includes the
  // line spacing.
  if (!pixels) {
    x = w * (x - 1);
    y = pitch * (y - 1);
    width *= w;
    height *= pitch;
  }
  RECT& p = window->position;
  // Saved before left and top are overwritten, because a pure move must keep the size and p.right
  // - p.left would no longer give it.
  const int oldWidth = p.right - p.left, oldHeight = p.bottom - p.top;
  if (sub != 1) {  // MV, MS
    p.left = x;
    p.top = y;
  }
  p.right = p.left + (sub != 0 ? width : oldWidth);
  p.bottom = p.top + (sub != 0 ? height : oldHeight);
  WORD fitWidth = 0, fitHeight = 0;
  // A result of 1 means the fitted size replaces the requested one; left and top stay as set
  // above.
  if (MdfFitWindow(window, &fitWidth, &fitHeight) == 1) {
    p.right = p.left + fitWidth;
    p.bottom = p.top + fitHeight;
  }
  // Maps the sub-operation to the resize mode: 0 (move) to 1, 1 (size) to 2, 2 (both) to 3.
  const int mode = sub == 0 ? 1 : sub == 1 ? 2 : 3;
  if (window->window && MdwResizeChildWindow(window->session, window, mode) != 0)
    return MdfSetCode(f, 'C', 'X', 1800), -1;
  // Counts whole cells and never more than the form has: 260 pixels at 8 per cell give 32 columns,
  // or 30 if the form has just 30. A cell width of 0 gives 0 columns instead of a division by
  // zero.
  window->visibleColumns = static_cast<WORD>(std::min<int>(window->formColumns, w ? (p.right - p.left) / w : 0));
  window->visibleLines = static_cast<WORD>(std::min<int>(window->formLines, pitch ? (p.bottom - p.top) / pitch : 0));
  MdfSetCode(f, '0', '0', 0);
  return 0;
}

// ---------------------------------------------------------------------------
// Selections ("#SVB", "#RAR", "#RIR"). The window keeps a node of its own
// for each selection (the caller's record is read once): the layer's
// selection node on the window's list, with the request's feedback area
// and caller word that identify it.
namespace {

struct Selection {
  MdSelectionNode node;  // first: the window's list holds its links
  MpFeedbackArea* feedback;
  DWORD callerWord;
};

// Valid only while node is the first member of Selection and links sits at the start of the node.
// MdfFreeSelections depends on the same layout when it frees the link pointer as the allocation.
Selection* selectionOf(MdListLinks* l) { return reinterpret_cast<Selection*>(l); }

// Calls the same inversion that MdfSetSelection used to mark the cells, which turns them back. It
// must run before the unlink and the free because it works from the node.
void dropSelection(PCT* window, Selection* s) {
  MdwInvertSelection(window, &s->node);
  MdfListUnlink(&window->selections[0], &s->node.links);
  MdwHeapFree(s);
}

// Takes the first entry again on each pass. The loop ends because dropSelection unlinks that
// entry, and no next pointer is read from freed memory.
void dropAllSelections(PCT* window) {
  while (MdListLinks* l = window->selections[0].first) dropSelection(window, selectionOf(l));
}

// The block window that holds a 1-based cell, or null.
PCT* blockAt(PCT* window, WORD column, WORD line) {
  for (MdListLinks* l = window->blocks.first; l; l = l->next) {
    PCT* b = reinterpret_cast<PCT*>(l);
    if (column >= b->homeColumn && column < b->homeColumn + b->formColumns && line >= b->homeLine &&
        line < b->homeLine + b->formLines)
      return b;
  }
  return nullptr;
}

}  // namespace

// Checks the corners, drops the older selections unless told to keep them, then stores and inverts
// the new one. The checks come first, so a rejected range leaves the existing selections alone.
LONG MdfSetSelection(PCT* window, MdRequestNode* node) {
  MpFeedbackArea* f = feedbackOf(node);
  const BYTE* r = recordOf(node);
  if (!r) return MdfSetCode(f, 'C', 'X', 1871), -1;
  WORD c1 = wordAt(r + 36), l1 = wordAt(r + 38), c2 = wordAt(r + 40), l2 = wordAt(r + 42);
  // Puts the corners in top-left, bottom-right order whichever way the range was given: (20,8) to
  // (5,3) becomes (5,3) to (20,8). Later steps rely on the first corner being the smaller one.
  if (c2 < c1) std::swap(c1, c2);
  if (l2 < l1) std::swap(l1, l2);
  PCT* block = nullptr;
  // In a window with blocks both corners must lie in the same block, otherwise the answer is "FD".
  // Without blocks the pointer stays null and is stored that way in the node.
  if (window->blocks.first) {
    block = blockAt(window, c1, l1);
    if (!block || block != blockAt(window, c2, l2)) return MdfSetCode(f, 'F', 'D', 1870), 0;
  }
  MdfSetCode(f, '0', '0', 0);
  // A start outside the form selects nothing but still reports "00", and earlier selections stay
  // in place.
  if (!c1 || !l1 || c1 > window->formColumns || l1 > window->formLines) return 0;
  // Bit 0 of byte 32 asks for the new range to be added to the existing ones; without it the new
  // range replaces them.
  if (!(r[32] & 0x01)) dropAllSelections(window);
  auto* s = static_cast<Selection*>(MdwHeapAlloc(sizeof(Selection)));
  if (!s) return MdfSetCode(f, 'C', 'X', 1872), -1;
  std::memcpy(s->node.links.tag, "BTB ", 4);
  s->node.startColumn = c1;
  s->node.startRow = l1;
  // The end is cut to the form, unlike the start, which was rejected above if outside: with 80
  // form columns, an end column of 100 is stored as 80.
  s->node.endColumn = std::min<WORD>(c2, window->formColumns);
  s->node.endRow = std::min<WORD>(l2, window->formLines);
  s->node.startBlock = s->node.endBlock = block;
  s->feedback = f;
  s->callerWord = f->callerWord;
  // Linked before it is inverted, so if the inversion fails with 1873 the list still owns the node
  // and a later release frees it.
  MdfListAppend(&window->selections[0], &s->node.links);
  if (MdwInvertSelection(window, &s->node) != 0) return MdfSetCode(f, 'C', 'X', 1873), -1;
  return 0;
}

// The code is set to "00" at once, since a missing record or a caller word that matches no
// selection is not an error.
LONG MdfReleaseSelection(PCT* window, MdRequestNode* node) {
  MpFeedbackArea* f = feedbackOf(node);
  MdfSetCode(f, '0', '0', 0);
  if (node->body.key.op.operation == 0x21) {  // #RAR: every selection
    dropAllSelections(window);
    return 0;
  }
  const BYTE* r = recordOf(node);  // #RIR: the one of a caller word
  if (!r) return 0;
  DWORD word;
  std::memcpy(&word, r + 44, 4);
  // Releases the first match alone. The break is required: dropSelection has freed the entry, so
  // its next pointer may not be read any more.
  for (MdListLinks* l = window->selections[0].first; l; l = l->next)
    if (selectionOf(l)->callerWord == word) {
      dropSelection(window, selectionOf(l));
      break;
    }
  return 0;
}

// Frees the nodes without inverting the cells back, unlike dropAllSelections, so the screen is not
// touched.
void MdfFreeSelections(PCT* window) {
  while (MdListLinks* l = MdfListPopFront(&window->selections[0])) MdwHeapFree(l);
}

// ---------------------------------------------------------------------------
// Scrolling ("#PSC"): the first block of index 0, or the window itself,
// moved by lines, columns or pages within its extent, or to a cell.
LONG MdfScrollControl(PCT* window, MdRequestNode* node) {
  MpFeedbackArea* f = feedbackOf(node);
  WCT* session = window->session;
  PCT* target = mainBlockOf(window);
  const BYTE sub = subKindOf(node);
  // A step or overlap of 0 in the session, or no session at all, falls back to the default: 1 for
  // lines and 4 for columns.
  const WORD lineStep = session && session->verticalLineStep ? session->verticalLineStep : 1;
  const WORD columnStep = session && session->horizontalLineStep ? session->horizontalLineStep : 4;
  const WORD lineOverlap = session && session->verticalPageOverlap ? session->verticalPageOverlap : 1;
  const WORD columnOverlap = session && session->horizontalPageOverlap ? session->horizontalPageOverlap : 4;
  // A page leaves the overlap in view: 20 visible lines with overlap 1 move by 19. If the overlap
  // is as large as the view, the whole visible size is used, so the step does not become 0 or
  // negative.
  auto page = [](WORD visible, WORD overlap) { return WORD(visible > overlap ? visible - overlap : visible); };
  const bool block = target != window;
  const int homeColumn = block ? target->homeColumn : 1, homeLine = block ? target->homeLine : 1;
  // The last origin still fills the view: home 1, 100 form columns and 24 visible give 77. The max
  // covers a view larger than the form and keeps the lower bound from exceeding the upper one,
  // which std::clamp requires.
  const int lastColumn = std::max(homeColumn, homeColumn + target->formColumns - target->visibleColumns);
  const int lastLine = std::max(homeLine, homeLine + target->formLines - target->visibleLines);
  // Held as int so that a step back past the first cell goes negative and is clamped, where a WORD
  // would wrap to a large value.
  int column = target->originColumn, line = target->originLine;
  switch (sub) {
    case 0:  // BU
      line -= lineStep;
      break;
    case 1:  // BD
      line += lineStep;
      break;
    case 2:  // BR
      column += columnStep;
      break;
    case 3:  // BL
      column -= columnStep;
      break;
    case 4:  // DU
      line -= page(target->visibleLines, lineOverlap);
      break;
    case 5:  // DD
      line += page(target->visibleLines, lineOverlap);
      break;
    case 6:  // DR
      column += page(target->visibleColumns, columnOverlap);
      break;
    case 7:  // DL
      column -= page(target->visibleColumns, columnOverlap);
      break;
    default: {  // AB
      const BYTE* r = recordOf(node);
      if (!r) return MdfSetCode(f, 'C', 'X', 1834), -1;
      column = wordAt(r);
      line = wordAt(r + 2);
      break;
    }
  }
  column = std::clamp(column, homeColumn, lastColumn);
  line = std::clamp(line, homeLine, lastLine);
  MdfSetCode(f, '0', '0', 0);
  const int columns = column - target->originColumn, lines = line - target->originLine;
  // A request at the edge of the extent ends here as a success, with no drawing.
  if (!columns && !lines) return 0;
  // Kept because MdfSyncScroll needs the origin from before the move, and the next two lines
  // overwrite it.
  const WORD oldColumn = target->originColumn, oldLine = target->originLine;
  target->originColumn = static_cast<WORD>(column);
  target->originLine = static_cast<WORD>(line);
  if (!target->window) return 0;
  // A jump to a cell refreshes the buttons and repaints the target in full; the relative moves
  // below hand the distance to MdwScrollClient.
  if (sub == 8) {
    if (MdfRefreshButtons(window, 0) != 0) return MdfSetCode(f, 'C', 'X', 1835), -1;
    MdwRepaint(target);
    return 0;
  }
  if (MdwScrollClient(target, columns, lines) != 0) return MdfSetCode(f, 'C', 'X', block ? 1851 : 1848), -1;
  if (block && MdfSyncScroll(target, 1, oldColumn, oldLine) != 0) return MdfSetCode(f, 'C', 'X', 1852), -1;
  if (session && session->clientWindow && MdwSetClientScrollBars(session, window) != 0)
    return MdfSetCode(f, 'C', 'X', block ? 1853 : 1849), -1;
  return 0;
}

// The names of the keys a caller's key table may name, with their codes.
struct KeyName {
  char name[4];
  BYTE code;
};
constexpr KeyName kKeyNames[] = {
    {{'X', 'T', '0', '0'}, 0x59}, {{'X', 'B', '0', '0'}, 0x5A}, {{'F', '0', '9', '1'}, 0xD1},
    {{'F', '0', '9', '2'}, 0xD2}, {{'F', '0', '9', '3'}, 0xD3}, {{'F', '0', '9', '4'}, 0xD4},
    {{'X', 'U', '0', '0'}, 0x5E}, {{'E', '0', '1', '0'}, 0xA3}, {{'X', 'D', '0', '0'}, 0x5F},
    {{'X', 'L', '0', '0'}, 0x4E}, {{'X', 'M', '0', '0'}, 0x4F}, {{'X', 'C', '0', '0'}, 0x5D},
    {{'X', 'H', '0', '0'}, 0x58}, {{'X', 'R', '0', '0'}, 0x5B}, {{'X', 'F', '0', '0'}, 0x5C},
    {{'E', '1', '0', '0'}, 0xE1},
};

// Keeps a private copy of the caller's table in the window form and fills in the key codes there,
// so the caller's record is not changed.
LONG MdfSetKeyTable(PCT* window, MdRequestNode* node) {
  MpFeedbackArea* f = feedbackOf(node);
  const BYTE* r = recordOf(node);
  MdWindowForm* wf = MdfWindowFormOf(window);
  if (!r || !wf) return MdfSetCode(f, 'C', 'X', 1901), -1;
  // A 36-byte header is followed by 8 bytes per entry, with the count in the word at offset 32: 3
  // entries make 60 bytes.
  const size_t size = 36u + 8u * wordAt(r + 32);
  // The buffer is reused while it is large enough, so keyTableSize is its capacity and can exceed
  // the current table. The count in the copied header tells how many entries are valid.
  if (wf->keyTableSize < size) {
    if (wf->keyTable && MdwHeapFree(wf->keyTable) != 0) return MdfSetCode(f, 'C', 'X', 1901), -1;
    // Reset before the allocation so that a failure does not leave a size standing beside a null
    // pointer; the next call then allocates again.
    wf->keyTableSize = 0;
    wf->keyTable = static_cast<BYTE*>(MdwHeapAlloc(size));
    if (!wf->keyTable) return MdfSetCode(f, '2', '1', 1902), -1;
    wf->keyTableSize = size;
  }
  std::memcpy(wf->keyTable, r, size);
  for (size_t at = 36; at + 8 <= size; at += 8) {
    BYTE* entry = wf->keyTable + at;
    // Whatever the caller had in these two bytes is discarded. A name not found in kKeyNames keeps
    // 0 in both, which sets it apart from a recognised key.
    entry[4] = entry[5] = 0;
    for (const KeyName& k : kKeyNames)
      if (std::memcmp(entry, k.name, 4) == 0) {
        entry[4] = k.code;
        entry[5] = 0x88;
      }
  }
  MdfSetCode(f, '0', '0', 0);
  return 0;
}

// Does nothing if the window is already waiting, so repeated requests do not install the hook
// twice. The hook comes first: if it fails, the window is neither disabled nor marked, and the
// reply is 1.
void MdfIoDeactivate(PCT* window, MdRequestNode* node) {
  node->reply = 0;
  if (window->stateFlags & kWaiting) return;
  if (MdwChildWindowHook(window, 1) != 0) {
    node->reply = 1;
    return;
  }
  if (window->window) EnableWindow(window->window, FALSE);
  window->stateFlags |= kWaiting;
}

// Undoes MdfIoDeactivate for a waiting window and then, if dataFlags is 1, also activates it. The
// second part runs for windows that were not waiting too. Failure is reported in the reply, since
// there is no return value.
void MdfIoActivate(PCT* window, MdRequestNode* node) {
  node->reply = 0;
  if (window->stateFlags & kWaiting) {
    if (MdwChildWindowHook(window, 0) != 0) {
      node->reply = 1;
      return;
    }
    if (window->window) EnableWindow(window->window, TRUE);
    // Cleared before the wake step is posted, so the window no longer counts as waiting when that
    // step is handled. If the post fails, the reply is 1 but the window stays enabled.
    window->stateFlags &= ~kWaiting;
    // The events that came while it waited are the read's again.
    if ((window->readFlags & MD_READ_ACTIVE) && (window->readFlags & MD_READ_ACCEPTED) &&
        MdfPostInputStep(window, MD_STEP_WAKE, 0) != 0) {
      node->reply = 1;
      return;
    }
  }
  if (node->body.request.dataFlags == 1 && window->window) {
    if (MdwActivateChildWindow(window, 1) != 0) {
      node->reply = 1;
      return;
    }
    if (WCT* session = window->session) session->activeIoWindow = window;
  }
}

namespace {

// The trace length of an I/O-window control's record (0: not traced).
DWORD traceLength(const MdRequestNode* node) {
  const auto* r = static_cast<const BYTE*>(node->body.request.recordArea);
  if (!r) return 0;
  switch (node->body.key.op.operation) {
    case 0x10:  // #PAN
    case 0x1C:  // #PSC
    case 0x1D:  // #SCP
      return 16;
    case 0x20:  // #SVB
    case 0x22:  // #RIR
      return 64;
    case 0x24:  // #ADA
      // The same size that MdfSetKeyTable computes, so the trace covers the header and all
      // entries.
      return 36u + 8u * wordAt(r + 32);
    case 0x12: case 0x13: case 0x16: case 0x17: case 0x18: case 0x19:  // the item controls
      if (node->body.key.op.subOperation > 1) return 0;
      // A 4-byte head starting with the item count, then 2 bytes per item for sub-operation 1 and
      // 4 bytes for 0: five items give 14 or 24 bytes.
      return 4u + wordAt(r) * (node->body.key.op.subOperation == 1 ? 2u : 4u);
    default:
      return 0;
  }
}

}  // namespace

// Traces the record, then dispatches on the operation. The trace comes first because some handlers
// write their answer or change state. Operations it does not know return MD_CONTROL_NOT_HANDLED
// with the window's flags untouched.
LONG MdfIoControl(PCT* window, MdRequestNode* node) {
  LONG r;
  const BYTE sub = node->body.key.op.subOperation;
  if (const DWORD length = traceLength(node)) MdfTraceRecordData(node->body.request.recordArea, length);
  switch (node->body.key.op.operation) {
    // Both calls report through node->reply, so a return value of 0 here does not say that the
    // window was switched.
    case MD_FRAME_OP_SELECT_WINDOW:
      if (sub == MD_PARTITION_DISABLE)
        MdfIoDeactivate(window, node);
      else
        MdfIoActivate(window, node);
      return 0;
    case 0x11:
      r = MdfChangeMenu(window, node);
      break;
    case 0x12:
    case 0x13:
      if (sub == 2) {
        MdfFunctionKeyMenu(window, node);
        return 0;
      }
      r = MdfMenuItemsGrey(window, node);
      break;
    case 0x14:
    case 0x15:
      r = MdfMenuGroup(window, node);
      break;
    case 0x16:
    case 0x17:
      r = MdfMenuItemsCheck(window, node);
      break;
    case 0x18:
    case 0x19:
      r = MdfMenuItemsHook(window, node);
      break;
    case 0x1A:
      r = MdfClearImageData(window, node);
      break;
    case 0x23:
      r = MdfInquireScreen(window, node);
      break;
    case 0x27:
      r = MdfDeleteMenu(window, node);
      break;
    case 0x29:
      MdfMaskControl(window, node);
      return 0;
    case 0x10:
      r = MdfPanelControl(window, node);
      break;
    case 0x1B:
      r = MdfPageChange(window, node);
      break;
    case 0x1C:
      r = MdfScrollControl(window, node);
      break;
    case 0x1D:
      r = MdfSetCursorPos(window, node);
      break;
    case 0x1E:
      r = MdfGetCursorPos(window, node);
      break;
    case 0x1F:
      r = MdfQueryView(window, node);
      break;
    case 0x20:
      r = MdfSetSelection(window, node);
      break;
    case 0x21:
    case 0x22:
      r = MdfReleaseSelection(window, node);
      break;
    case 0x24:
      r = MdfSetKeyTable(window, node);
      break;
    case 0x2C:
      r = MdfGetClickedField(window, node);
      break;
    default:
      return MD_CONTROL_NOT_HANDLED;
  }
  // Reached whether the handler succeeded or failed, so a refused control also clears the flag.
  window->stateFlags &= ~kOutputPending;
  return r;
}

// ---------------------------------------------------------------------------
// "#ISC": where fields stand on the screen.
namespace {

// The first or last field on a visible line that shows a character in an
// output field of input kind 1: its element and column within the field.
long fieldOnLine(PCT* window, WORD line, bool fromLeft, WORD* column) {
  const PCT* block = mainBlockOf(window);
  const int first = block->originColumn, last = block->originColumn + block->visibleColumns - 1;
  const auto* characters = static_cast<const WORD*>(window->characterPlane);
  for (int i = 0; i <= last - first; ++i) {
    const int c = fromLeft ? first + i : last - i;
    const long k = MdfFieldAt(window, line, c);
    if (k < 0) continue;
    const MdItt2Element* e = MdfWindowItem2(window, WORD(k));
    if (e->outputKind != 1) continue;
    const WORD code = characters ? characters[(line - 1) * window->formColumns + c - 1] : 0;
    if (code == 0 || code == ' ') continue;
    // Position counted from 1 at the field's start column. For a field with cellsPerLine it is
    // then reduced to the column within one line: position 23 with 10 cells per line gives 3.
    const int inField = c - e->column + 1;
    *column = static_cast<WORD>(e->cellsPerLine ? (inField - 1) % e->cellsPerLine + 1 : inField);
    return k;
  }
  return -1;
}

}  // namespace

// Checks that the window shows the named form and is not being read, then answers either from the
// visible cells (VW) or by a search in item order. Every refusal returns -1 with its code in the
// feedback area.
LONG MdfInquireScreen(PCT* window, MdRequestNode* node) {
  MpFeedbackArea* f = feedbackOf(node);
  // The ninth byte stays 0, so a name that fills all 8 characters is still terminated. Shorter
  // names are cut at their first blank.
  char name[9] = {};
  std::memcpy(name, f->formName, 8);
  if (char* blank = std::strchr(name, ' ')) *blank = 0;
  // A name given by pointer takes precedence; the 8-character name is then not passed to the
  // comparison.
  const char* path = f->formNamePointer;
  if (!window->form || !MdfWindowFormOf(window) || !(window->stateFlags & kShown) ||
      !MdfFormKeyMatches(window->form, path ? nullptr : name, path))
    return MdfSetCode(f, 'C', 'P', 2000), -1;
  // While a read takes input in the window its screen is the user's: the
  // fields' cells change under the inquiry.
  if (window->readFlags & MD_READ_ACTIVE) return MdfSetCode(f, '3', '2', 2001), -1;
  auto* block = static_cast<MdInquiryBlock*>(const_cast<void*>(f->inquiryBlock));
  if (!block) return MdfSetCode(f, 'F', '2', 2002), -1;
  const MdFitElement* fit = window->form->fitElements;
  const BYTE sub = subKindOf(node);
  if (sub == 0) {  // VW
    const PCT* view = mainBlockOf(window);
    if (block->line < view->originLine || block->line >= view->originLine + view->visibleLines)
      return MdfSetCode(f, 'A', '1', 2003), -1;
    if (!(block->flags & 0x03)) return MdfSetCode(f, 'F', '2', 2006), -1;
    bool found = false;
    // Bit 0x01 asks for the first field and 0x02 for the last. Each scan fills its own three
    // results, and a scan that finds nothing leaves them unchanged; one hit is enough for success.
    for (const bool fromLeft : {true, false}) {
      if (!(block->flags & (fromLeft ? 0x01 : 0x02))) continue;
      WORD column = 0;
      const long k = fieldOnLine(window, block->line, fromLeft, &column);
      if (k < 0) continue;
      found = true;
      (fromLeft ? block->firstField : block->lastField) = fit[k].fie_fldtnum;
      (fromLeft ? block->firstItem : block->lastItem) = fit[k].fie_itno;
      (fromLeft ? block->firstColumn : block->lastColumn) = column;
    }
    if (!found) return MdfSetCode(f, 'A', '1', 2003), -1;
    MdfSetCode(f, '0', '0', 0);
    return 0;
  }
  WORD page = window->currentPage;
  // These two start from the page in the request, which must lie between 1 and pageCount; 0 does
  // not stand for the current page here. The other qualifiers start from an item, which must
  // exist, and use the current page.
  if (sub == 1 || sub == 2) {  // FR, AN: from a page
    if (f->pageRequest < 1 || f->pageRequest > window->pageCount) return MdfSetCode(f, 'C', 'L', 2005), -1;
    page = f->pageRequest;
  } else if (MdfElementOfItem(window, block->item) < 0) {
    return MdfSetCode(f, '2', '7', 2004), -1;
  }
  // The qualifiers FR to NL are the item-order searches 1 to 8.
  const long found = MdfSearchField(window, block->item, page, sub);
  if (found < 0) return MdfSetCode(f, 'A', '1', 2003), -1;
  block->result = static_cast<WORD>(found);
  // A result with the group bit set is not a single item, so no element is looked up and
  // resultField becomes 0.
  const long element = (found & MD_SEARCH_GROUP) ? -1 : MdfElementOfItem(window, WORD(found));
  block->resultField = element >= 0 ? fit[element].fie_fldtnum : 0;
  MdfSetCode(f, '0', '0', 0);
  return 0;
}
