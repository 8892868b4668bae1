// Block layout of an I/O window: widths shared between the bar group (the
// blocks with flag bit 5) and the main group, heights between the first
// bar group (bit 7), the second (bit 6) and the main group, the places by
// dock code, and the conversion to pixels.
#include "block_layout.h"

#include "display_api.h"

#include <algorithm>
#include <vector>

namespace {

// The three bits combine into the dock codes: the corner (0xA0) has bits 7 and 5, the lower left
// (0x60) bits 6 and 5. One block can therefore share its width with the bar group and its height
// with one of the two bar groups.
constexpr BYTE kBarBit = 0x20;
constexpr BYTE kFirstBarBit = 0x80;
constexpr BYTE kSecondBarBit = 0x40;

// Clamps to 0..room, so that a negative room gives 0 instead of wrapping round in the WORD.
WORD limit(WORD want, int room) { return static_cast<WORD>(std::max(0, std::min<int>(want, room))); }

// Blocks by order number (ties in list order).
std::vector<MdBlockPlace*> inOrder(MdBlockPlace* blocks, int count) {
  // The sort moves pointers into the caller's array, not the blocks. The first and last searches
  // below run over the array itself and so go by list order, not by order number.
  std::vector<MdBlockPlace*> v;
  for (int i = 0; i < count; ++i) v.push_back(&blocks[i]);
  std::stable_sort(v.begin(), v.end(), [](const MdBlockPlace* a, const MdBlockPlace* b) { return a->order < b->order; });
  return v;
}

bool isBar(const MdBlockPlace* b) { return b->dock & kBarBit; }

void layoutWidths(const MdLayoutFrame& f, MdBlockPlace* blocks, int count) {
  const int available = f.cellWidth ? (f.clientWidth - f.leftInset) / f.cellWidth : 0;
  // The first block by order number that does not ask for the form's full width decides which
  // group is served first. A bar of order 1 met on the way there also makes the bars lead, even at
  // full width.
  bool barLeads = false;
  for (MdBlockPlace* b : inOrder(blocks, count)) {
    if (b->order == 1 && isBar(b)) barLeads = true;
    if (b->wantWidth != f.formColumns) {
      barLeads = barLeads || isBar(b);
      break;
    }
  }
  MdBlockPlace* firstBar = nullptr;
  MdBlockPlace* lastPartMain = nullptr;
  for (int i = 0; i < count; ++i) {
    if (isBar(&blocks[i]) && !firstBar) firstBar = &blocks[i];
    if (!isBar(&blocks[i]) && blocks[i].wantWidth != f.formColumns) lastPartMain = &blocks[i];
  }
  if (barLeads && firstBar) {
    // The comparison is strict: a bar as wide as the whole room does not count as fitting. The
    // bars then take all the room and the part-width main blocks get 0.
    const bool fits = firstBar->wantWidth < available;
    for (int i = 0; i < count; ++i) {
      MdBlockPlace& b = blocks[i];
      if (isBar(&b)) {
        b.width = fits ? b.wantWidth : static_cast<WORD>(std::max(available, 0));
      } else if (b.wantWidth == f.formColumns) {
        // A main block that asks for the full form width is cut to the window alone, not to the
        // room beside the bar. With 80 columns available and a bar of 20, a full-width block of
        // 100 gets 80, while a part-width block of 70 gets 60.
        b.width = limit(b.wantWidth, available);
      } else {
        b.width = fits ? limit(b.wantWidth, available - firstBar->wantWidth) : 0;
      }
    }
    return;
  }
  for (int i = 0; i < count; ++i)
    if (!isBar(&blocks[i])) blocks[i].width = limit(blocks[i].wantWidth, available);
  // The main group leads here, so its widths must be set before the remainder is taken. With 80
  // columns available and a part-width main block of 60, a bar that wants 30 gets 20. Without a
  // part-width main block the bars are cut to the whole window.
  const int remainder = lastPartMain ? available - lastPartMain->width : available;
  for (int i = 0; i < count; ++i)
    if (isBar(&blocks[i])) blocks[i].width = remainder > 0 ? limit(blocks[i].wantWidth, remainder) : 0;
}

// Bit 7 is tested before bit 6, so a code with both bits falls into group 0. The left column has
// neither bit and shares group 2 with the main area.
int heightGroup(const MdBlockPlace* b) {
  if (b->dock & kFirstBarBit) return 0;
  if (b->dock & kSecondBarBit) return 1;
  return 2;
}

void layoutHeights(const MdLayoutFrame& f, MdBlockPlace* blocks, int count) {
  // A line takes its cell height plus the line spacing. A step of 0 leaves no lines instead of
  // dividing by zero.
  const int step = f.cellHeight + f.lineSpacing;
  const int available = step ? (f.clientHeight - f.topInset - f.bottomInset) / step : 0;
  // The order in which the three groups are served.
  std::vector<int> groups;
  // Groups with a block that wants other than the form's full height come first, by order number.
  // If there is none, the group of the block with order 1 leads; the groups still absent follow as
  // 0, 1, 2.
  for (MdBlockPlace* b : inOrder(blocks, count))
    if (b->wantHeight != f.formLines && std::find(groups.begin(), groups.end(), heightGroup(b)) == groups.end())
      groups.push_back(heightGroup(b));
  if (groups.empty())
    for (MdBlockPlace* b : inOrder(blocks, count))
      if (b->order == 1) groups.push_back(heightGroup(b));
  for (int g : {0, 1, 2})
    if (std::find(groups.begin(), groups.end(), g) == groups.end()) groups.push_back(g);

  // Each group takes its lines from what the groups before it left, so the order in the list
  // decides who is cut when the window is too low.
  int remaining = available;
  for (int g : groups) {
    MdBlockPlace* first = nullptr;
    MdBlockPlace* lastPart = nullptr;
    for (int i = 0; i < count; ++i)
      if (heightGroup(&blocks[i]) == g) {
        if (!first) first = &blocks[i];
        if (blocks[i].wantHeight != f.formLines) lastPart = &blocks[i];
      }
    if (!first) continue;
    if (g == 2) {
      for (int i = 0; i < count; ++i) {
        MdBlockPlace& b = blocks[i];
        if (heightGroup(&b) != 2) continue;
        // Full-height blocks are measured against the whole window, part-height ones against what
        // is left. With 25 lines and bars of 3 and 2 served before, a block that wants 24 of a
        // 30-line form gets 20, but one that wants all 30 gets 25.
        b.height = limit(b.wantHeight, b.wantHeight == f.formLines ? available : remaining);
      }
      if (lastPart) remaining = std::max(0, remaining - lastPart->height);
      continue;
    }
    // The group's first block in list order decides for the whole group and is the one whose
    // height is subtracted. If it does not fit, each block of the group gets all the remaining
    // lines and later groups find 0.
    const bool fits = first->wantHeight < remaining;
    for (int i = 0; i < count; ++i)
      if (heightGroup(&blocks[i]) == g)
        blocks[i].height = fits ? blocks[i].wantHeight : static_cast<WORD>(std::max(remaining, 0));
    remaining = fits ? remaining - first->wantHeight : 0;
  }

  // Two bar groups beside a left column: the lines that the three leave
  // over go to the first bar group.
  MdBlockPlace *top = nullptr, *bottom = nullptr, *left = nullptr;
  for (int i = 0; i < count; ++i) {
    if (heightGroup(&blocks[i]) == 0 && !top) top = &blocks[i];
    if (heightGroup(&blocks[i]) == 1 && !bottom) bottom = &blocks[i];
    if ((blocks[i].dock & MD_DOCK_MASK) == MD_DOCK_LEFT && !left) left = &blocks[i];
  }
  if (top && bottom && left) {
    // With 25 lines available and heights of 3, 2 and 15, the 5 spare lines make a top bar of 3
    // into 8. Each block of the first bar group grows by the full surplus, so a corner and a top
    // bar of equal height stay equal.
    const int used = top->height + bottom->height + left->height;
    if (used < available)
      for (int i = 0; i < count; ++i)
        if (heightGroup(&blocks[i]) == 0) blocks[i].height = static_cast<WORD>(blocks[i].height + available - used);
  }
}

MdBlockPlace* firstOf(MdBlockPlace* blocks, int count, BYTE dock) {
  for (int i = 0; i < count; ++i)
    if ((blocks[i].dock & MD_DOCK_MASK) == dock) return &blocks[i];
  return nullptr;
}

WORD widthOf(const MdBlockPlace* b) { return b ? b->width : 0; }
WORD heightOf(const MdBlockPlace* b) { return b ? b->height : 0; }

// Reads the widths and heights of the neighbouring blocks, so both layouts must have run. A
// neighbour that is absent counts as 0 cells.
void place(MdBlockPlace* blocks, int count) {
  MdBlockPlace* corner = firstOf(blocks, count, MD_DOCK_CORNER);
  MdBlockPlace* top = firstOf(blocks, count, MD_DOCK_TOP);
  MdBlockPlace* left = firstOf(blocks, count, MD_DOCK_LEFT);
  MdBlockPlace* lowerLeft = firstOf(blocks, count, MD_DOCK_LOWER_LEFT);
  MdBlockPlace* main = nullptr;
  for (int i = 0; i < count && !main; ++i)
    if (!(blocks[i].dock & MD_DOCK_MASK) || (blocks[i].dock & MD_DOCK_MASK) >= 0xC0) main = &blocks[i];
  const WORD belowTop = static_cast<WORD>(1 + heightOf(top));
  // The left column counts from below the corner; without one, from below
  // the top bar unless its own second option puts it at row 1.
  const WORD leftRow = corner ? WORD(1 + corner->height) : (left && left->option2 == 1) ? 1 : belowTop;
  // The lower left block starts below the left column, whose height is added to this base. With a
  // corner 3 lines high and a left column of 10, its row is 14.
  const WORD lowerBase = corner ? WORD(1 + corner->height) : (top && top->option1 == 1) ? belowTop : 1;
  for (int i = 0; i < count; ++i) {
    MdBlockPlace& b = blocks[i];
    switch (b.dock & MD_DOCK_MASK) {
      case MD_DOCK_CORNER:
        b.column = 1;
        b.row = 1;
        break;
      case MD_DOCK_LEFT:
        b.column = 1;
        b.row = leftRow;
        break;
      case MD_DOCK_LOWER_LEFT:
        b.column = 1;
        b.row = static_cast<WORD>(lowerBase + heightOf(left));
        break;
      case MD_DOCK_TOP:
        b.row = 1;
        // The top bar begins right of the corner. Without a corner, option 1 puts it at column 1;
        // otherwise it begins right of the left column.
        b.column = corner ? WORD(1 + corner->width) : b.option1 == 1 ? 1 : WORD(1 + widthOf(left));
        break;
      case MD_DOCK_BOTTOM:
        b.row = static_cast<WORD>(belowTop + heightOf(main));
        b.column = lowerLeft ? WORD(1 + lowerLeft->width) : b.option1 == 1 ? 1 : WORD(1 + widthOf(left));
        break;
      default:
        b.column = static_cast<WORD>(1 + widthOf(left));
        b.row = belowTop;
        break;
    }
  }
}

}  // namespace

void MdfLayoutBlocks(const MdLayoutFrame& frame, MdBlockPlace* blocks, int count) {
  layoutWidths(frame, blocks, count);
  layoutHeights(frame, blocks, count);
  place(blocks, count);
  const int step = frame.cellHeight + frame.lineSpacing;
  for (int i = 0; i < count; ++i) {
    MdBlockPlace& b = blocks[i];
    // Cell positions are 1-based and so are the pixels: column 3 with cells 8 wide gives x = 17.
    // The frame's insets lowered the available cells but are not added to the place.
    b.x = frame.cellWidth * (b.column - 1) + 1;
    b.y = step * (b.row - 1) + 1;
    b.pixelWidth = frame.cellWidth * b.width;
    b.pixelHeight = step * b.height;
  }
}

WORD MdfScrollLimit(const PCT* window, WORD amount, int direction) {
  // A block scrolls inside its I/O window's form with its own origin and
  // view.
  const PCT* owner = window->kind == MD_PCT_BLOCK_WINDOW && window->owner ? window->owner : window;
  const int columns = owner->formColumns, lines = owner->formLines;
  int distance = 0;
  switch (direction) {
    case MD_SCROLL_UP: distance = window->originLine - 1; break;
    case MD_SCROLL_DOWN: distance = lines - (window->originLine - 1 + window->visibleLines); break;
    case MD_SCROLL_LEFT: distance = window->originColumn - 1; break;
    case MD_SCROLL_RIGHT: distance = columns - (window->originColumn - 1 + window->visibleColumns); break;
    default: return 0;
  }
  // A view larger than the rest of the form makes the distance negative, which must not reach the
  // WORD cast.
  if (distance <= 0) return 0;
  return static_cast<WORD>(std::min<int>(amount, distance));
}

int MdfClampRect(const MdCellRect* outer, MdCellRect* inner) {
  const MdCellRect before = *inner;
  // Both edges are exclusive. An outer rectangle at column 1 and 80 wide ends at 81, so an inner
  // one at column 70 and 20 wide moves to 61. An inner one wider than the outer stops at the
  // outer's first column and keeps its width.
  const int right = outer->column + outer->width, bottom = outer->row + outer->height;
  if (inner->column + inner->width > right)
    inner->column = static_cast<WORD>(std::max<int>(outer->column, right - inner->width));
  if (inner->row + inner->height > bottom)
    inner->row = static_cast<WORD>(std::max<int>(outer->row, bottom - inner->height));
  return inner->column != before.column || inner->row != before.row;
}

BYTE MdfLinkedAxes(const PCT* window, WORD number) {
  // The number must lie in 1..32: 1 gives bit 31 and 32 gives bit 0, while 0 would shift by the
  // full width of the word, which C++ leaves undefined.
  const DWORD bit = 1u << (32 - number);
  return static_cast<BYTE>(((window->horizontalLinks & bit) ? 1 : 0) | ((window->verticalLinks & bit) ? 2 : 0));
}

LONG MdfNotifyLinkedScroll(PCT* window, WORD* failedWindow) {
  *failedWindow = 0;
  WCT* session = window->session;
  MdRequestNode* node = MdfGetNode(session);
  if (!node) return -1;
  LONG result = 0;
  // The link masks have 32 bits, so the cap also keeps the shift in MdfLinkedAxes within range.
  const WORD count = std::min<WORD>(session->ioWindowCount, 32);
  for (WORD i = 1; i <= count && result == 0; ++i) {
    const BYTE links = MdfLinkedAxes(window, i);
    if (!links) continue;
    PCT* target = MdfFindPartition(session, i);
    node->kind = MD_NODE_REQUEST;
    // One node serves all the sends and is freed once after the loop. Its reply is cleared before
    // each send because it is read afterwards as the target's answer.
    node->keepNode = 1;
    node->reply = 0;
    node->body.key = MdRequestKey{MD_CLASS_NOTICE, 18, {{MD_INTERNAL_LINKED_SCROLL, 0}}, 0};
    node->body.event.setKindAndClass(links, 0);
    node->body.event.detail = links;
    node->body.event.length = window->originColumn;
    node->body.event.modifiers = window->originLine;
    // A linked window that cannot be found counts as failed, and the loop ends there, so later
    // windows are not told.
    if (!target || MdwSendRequest(&target->window, node) == -1 || node->reply != 0) {
      *failedWindow = i;
      result = -1;
    }
  }
  MdfFreeNode(session, node);
  return result;
}

namespace {

// The view's last cell counted from its first is its visible size, so that
// a scroll range ends where the form does.
void takeVisibleRange(PCT* window) {
  window->lastVisibleColumn = window->visibleColumns;
  window->lastVisibleLine = window->visibleLines;
}

}  // namespace

LONG MdfNeedsScrollBars(PCT* window) {
  WCT* session = window->session;
  takeVisibleRange(window);
  if ((window->flags & (MD_PCT_VSCROLL | MD_PCT_HSCROLL)) && MdwSetBlockScrollBars(window) != 0) return -1;
  // The client bars are skipped only if both are turned off; with one turned off the setup still
  // runs. A session without any target window is no failure.
  const WORD off = MdwWindowFlags(session->windowInfo);
  if ((off & MD_WINDOW_NO_HSCROLL) && (off & MD_WINDOW_NO_VSCROLL)) return 0;
  PCT* target = session->scrollTargetOn && session->scrollTargetWindow ? session->scrollTargetWindow
                                                                       : session->activeIoWindow;
  if (!target) return 0;
  takeVisibleRange(target);
  return MdwSetClientScrollBars(session, target) != 0 ? -1 : 0;
}
