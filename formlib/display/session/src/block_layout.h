// The block windows of an I/O window sized and placed in character cells
// around its main area and converted to pixels, the scroll limits of a
// window against its form, and the rectangle clamp of window positions.
#pragma once

#include "session_helpers.h"

// Dock codes (bits 5 to 7 of a block's flags byte).
#define MD_DOCK_CORNER 0xA0
#define MD_DOCK_TOP 0x80
#define MD_DOCK_LEFT 0x20
#define MD_DOCK_LOWER_LEFT 0x60
#define MD_DOCK_BOTTOM 0x40
#define MD_DOCK_MASK 0xE0

// One block of the layout: what the form asks for, then its place.
struct MdBlockPlace {
  BYTE dock;
  WORD order;  // 1 for the block that leads
  WORD wantWidth, wantHeight;
  WORD option1, option2;
  // Out: cells (1-based column and row), then pixels.
  WORD column, row, width, height;
  int x, y, pixelWidth, pixelHeight;
};

// The window's geometry for the layout.
struct MdLayoutFrame {
  int clientWidth, clientHeight;
  int leftInset, topInset, bottomInset;
  int cellWidth, cellHeight, lineSpacing;
  WORD formColumns, formLines;
};

void MdfLayoutBlocks(const MdLayoutFrame& frame, MdBlockPlace* blocks, int count);

// Scroll directions of the scroll events.
#define MD_SCROLL_UP 1
#define MD_SCROLL_DOWN 2
#define MD_SCROLL_LEFT 4
#define MD_SCROLL_RIGHT 8
// The amount by which the window (or block) may scroll in a direction
// before its form's edge; 0 when it may not.
WORD MdfScrollLimit(const PCT* window, WORD amount, int direction);

// Cell rectangles: column, row, width, height.
struct MdCellRect {
  WORD column, row, width, height;
};
// Moves inner so that its right and bottom edges do not pass outer's; 1
// when it moved.
int MdfClampRect(const MdCellRect* outer, MdCellRect* inner);

// Sends the window's scroll positions to the windows that its two link
// masks name (bit 31 window 1 ... bit 0 window 32; windows beyond the 32nd
// take part in no link), in window-number order: 0, or -1 with the number
// of the window whose send failed or that answered with a nonzero reply
// (also -1 and 0 without a free node).
LONG MdfNotifyLinkedScroll(PCT* window, WORD* failedWindow);
// The axes by which I/O window `number` (1 to 32) is linked with this one:
// 1 horizontal (column), 2 vertical (line), 3 both, 0 none. Bit 31 of each
// link mask stands for window 1, bit 30 for window 2 ...
BYTE MdfLinkedAxes(const PCT* window, WORD number);
#define MD_INTERNAL_LINKED_SCROLL 2

// The scroll bars a window needs: its own (scroll flags) set up, then,
// unless the window information turns both client bars off, the client
// bars of the session's scroll target (else its current I/O window); -1
// when setting one up fails, else 0.
LONG MdfNeedsScrollBars(PCT* window);
