// The cursor keys of an input request: moves inside the current field by
// whole characters, and the key that leaves the field at its edge
// (docs/display-keys.md).
#include <algorithm>

#include "caret_place.h"
#include "edit_keys.h"
#include "field_refresh.h"
#include "key_dispatch.h"
#include "selection_marks.h"

namespace {

// The back span counts from a character's first cell up to and including this one, so 1 means the
// cell is itself a start. startOf relies on this: cell 5 with a back span of 2 gives 5 + 1 - 2 =
// 4.
WORD backOf(const MdDisplayCell* cells, WORD at) { return MdfCellSpan(&cells[at], MD_SPAN_BACK); }
WORD spanOf(const MdDisplayCell* cells, WORD at) { return MdfCellSpan(&cells[at], MD_SPAN_CELLS); }
// The first cell of the character that holds cell at.
WORD startOf(const MdDisplayCell* cells, WORD at) { return static_cast<WORD>(at + 1 - backOf(cells, at)); }
// The last cell of the character that starts at cell at.
WORD endOf(const MdDisplayCell* cells, WORD n, WORD at) {
  // The clamp to n keeps the result inside the field: a span of 2 at cell 9 of 10 gives min(11,
  // 10) - 1 = 9.
  return static_cast<WORD>(std::min<int>(at + spanOf(cells, at), n) - 1);
}

// Without a line width the whole field counts as one line, which also keeps MdfNewLineKey from
// dividing by zero once guard has ruled out an empty field.
WORD perLine(const PCT* io) { return io->cellsPerLine ? io->cellsPerLine : io->cellCount; }
bool multiLine(const PCT* io) { return io->fieldLines > 1 && io->cellsPerLine; }

// The guard of the cursor keys: 1 when the key may act in the field,
// else the key has been handled (left or refused) with its result in r.
bool guard(PCT* io, BYTE function, LONG& r) {
  // Tested before the field itself, so a request with this flag leaves without its cells being
  // looked at.
  if (io->requestFlags & MD_REQFLAG_REPLACE) {
    r = MdfLeaveFieldByKey(io, function);
    return false;
  }
  // Past this test the callers may index the cells and compute cellCount - 1 without wrapping.
  if (!io->currentElement || !io->cellBuffer || !io->cellCount) {
    r = (io->requestFlags & MD_REQFLAG_FREE_CURSOR) == MD_REQFLAG_FREE_CURSOR ? MdfLeaveFieldByKey(io, function)
                                                                              : MdfRefuseKey(io);
    return false;
  }
  if (MdfCurrentSelection(io)) {
    r = MdfLeaveFieldByKey(io, function);
    return false;
  }
  return true;
}

LONG moveTo(PCT* io, WORD index) {
  // Compared before the index is stored, so a move to the same cell does not report a cursor
  // movement; the two flags below are cleared either way.
  if (index != io->cursorIndex) io->requestFlags |= MD_REQUEST_CURSOR_MOVED;
  io->cursorIndex = index;
  io->requestFlags &= ~(MD_REQFLAG_FIELD_FULL | MD_REQFLAG_REFUSE_INPUT);
  return 0;
}

MdDisplayCell* cellsOf(PCT* io) { return static_cast<MdDisplayCell*>(io->cellBuffer); }

}  // namespace

LONG MdfCursorLeft(PCT* io, BYTE function) {
  LONG r = 0;
  if (!guard(io, function, r)) return r;
  const MdDisplayCell* cells = cellsOf(io);
  // The cursor may stand one past the last cell, so it is clamped before any cell is read.
  const WORD start = startOf(cells, std::min<WORD>(io->cursorIndex, WORD(io->cellCount - 1)));
  if (start == 0) return MdfLeaveFieldByKey(io, function);
  const WORD previous = startOf(cells, WORD(start - 1));
  // Right to left the cursor rests on a character's last cell, otherwise on its first. With a
  // double-byte character in cells 3 and 4 before start 5, that gives 4 or 3.
  return moveTo(io, MdfRightToLeft(io) ? WORD(start - 1) : previous);
}

LONG MdfCursorRight(PCT* io, BYTE function) {
  LONG r = 0;
  if (!guard(io, function, r)) return r;
  const MdDisplayCell* cells = cellsOf(io);
  const WORD n = io->cellCount;
  const WORD start = startOf(cells, std::min<WORD>(io->cursorIndex, WORD(n - 1)));
  const WORD next = static_cast<WORD>(start + spanOf(cells, start));
  if (next >= n) return MdfLeaveFieldByKey(io, function);
  return moveTo(io, MdfRightToLeft(io) ? endOf(cells, n, next) : next);
}

LONG MdfHomeKey(PCT* io, BYTE function) {
  LONG r = 0;
  if (!guard(io, function, r)) return r;
  const MdWindowInfo* info = io->session->windowInfo;
  // Without window info or with the switch off, Home acts as a key that leaves the field.
  if (!info || !MdfSwitchOn(info, MD_SW_HOMEKEYCNTL)) return MdfLeaveFieldByKey(io, function);
  if (!MdfRightToLeft(io)) return moveTo(io, 0);
  const MdDisplayCell* cells = cellsOf(io);
  const WORD n = io->cellCount;
  const WORD blanks = MdfCountLeadingBlanks(io->session, cells, n, MD_BLANK_ANY);
  if (blanks >= n) return moveTo(io, WORD(n - 1));
  // Right to left, Home goes to the blank next to the text: 3 leading blanks give index 2. With no
  // blank it takes the last cell of the first character.
  return moveTo(io, blanks ? WORD(blanks - 1) : endOf(cells, n, 0));
}

LONG MdfTabKey(PCT* io, BYTE function) {
  // This key does not go through guard, so it makes the same field checks itself. The first press
  // goes to the last cell of a right-to-left field; a press there leaves.
  if (io->currentElement && io->cellBuffer && io->cellCount && !(io->requestFlags & MD_REQFLAG_REPLACE) &&
      MdfRightToLeft(io) && MdfEditableField(io) && io->cursorIndex != io->cellCount - 1)
    return moveTo(io, WORD(io->cellCount - 1));
  return MdfLeaveFieldByKey(io, function);
}

LONG MdfBackTabKey(PCT* io, BYTE function) {
  // The mirror of MdfTabKey: a left-to-right field goes to cell 0 first and is left from there.
  if (io->currentElement && io->cellBuffer && !(io->requestFlags & MD_REQFLAG_REPLACE) && !MdfRightToLeft(io) &&
      MdfEditableField(io) && io->cursorIndex != 0)
    return moveTo(io, 0);
  return MdfLeaveFieldByKey(io, function);
}

LONG MdfNewLineKey(PCT* io, BYTE function) {
  LONG r = 0;
  if (!guard(io, function, r)) return r;
  const WORD width = perLine(io);
  // Rounds up to the start of the next line: with width 20, cursor 25 gives (1 + 1) * 20 = 40.
  const WORD next = static_cast<WORD>((io->cursorIndex / width + 1) * width);
  if (!multiLine(io) || next >= io->cellCount) return MdfLeaveFieldByKey(io, function);
  // If a double-byte character straddles the line boundary, startOf steps back to its first cell,
  // so the cursor never lands in its middle.
  return moveTo(io, startOf(cellsOf(io), next));
}

LONG MdfCursorUp(PCT* io, BYTE function) {
  LONG r = 0;
  if (!guard(io, function, r)) return r;
  const WORD width = perLine(io);
  // The first-line test also keeps the subtraction below from wrapping.
  if (!multiLine(io) || io->cursorIndex < width) return MdfLeaveFieldByKey(io, function);
  return moveTo(io, startOf(cellsOf(io), WORD(io->cursorIndex - width)));
}

LONG MdfCursorDown(PCT* io, BYTE function) {
  LONG r = 0;
  if (!guard(io, function, r)) return r;
  const WORD width = perLine(io);
  // The cell directly below must exist: with 50 cells of width 20, cursor 35 would need cell 55,
  // so the key leaves the field.
  if (!multiLine(io) || DWORD(io->cursorIndex) + width >= io->cellCount) return MdfLeaveFieldByKey(io, function);
  return moveTo(io, startOf(cellsOf(io), WORD(io->cursorIndex + width)));
}

LONG MdfFieldEndKey(PCT* io, BYTE function) {
  LONG r = 0;
  if (!guard(io, function, r)) return r;
  const MdWindowInfo* info = io->session->windowInfo;
  // Unlike Home, this key is refused when its switch is off.
  if (!info || !MdfSwitchOn(info, MD_SW_ENDKEYCNTL)) return MdfRefuseKey(io);
  const WORD n = io->cellCount;
  if (MdfRightToLeft(io)) return moveTo(io, WORD(n - 1));
  const MdDisplayCell* cells = cellsOf(io);
  const WORD trailing = MdfCountTrailingBlanks(io->session, cells, n, MD_BLANK_ANY);
  // The first blank after the text: 4 trailing blanks in 10 cells give index 6.
  if (trailing) return moveTo(io, WORD(n - trailing));
  return moveTo(io, startOf(cells, WORD(n - 1)));
}

// The first block in list order that reports the point visible wins. If none does, the last block
// is returned, so a result does not prove that the point lies in it; null means there are no
// blocks.
PCT* MdfFindBlockAt(PCT* io, WORD column, WORD line) {
  if (!io->blockCount || !io->blocks.first) return nullptr;
  PCT* last = nullptr;
  for (MdListLinks* l = io->blocks.first; l; l = l->next) {
    // The link's address is taken as the block's, so the links must stay at the very start of PCT.
    PCT* block = reinterpret_cast<PCT*>(l);
    last = block;
    const MdCellPoint origin{block->originColumn, block->originLine};
    const MdCellSize visible{block->visibleColumns, block->visibleLines};
    if (MdfCaretVisibility(block, origin, visible, MdCellPoint{column, line}, nullptr, 0) == 0) return block;
  }
  return last;
}
