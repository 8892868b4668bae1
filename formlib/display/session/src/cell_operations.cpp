// The operations on a field's row of display cells while the user types:
// character spans, blank runs, overwrite and insert in both directions,
// deletes, shifts, blank fills, size-mode rows and the numeric re-edit.
// No operation writes outside the field's cells: every count is cut to the
// room left, and work copies come from the engine heap (no memory: the
// field stays as it was).
#include <cstring>

#include "cell_operations.h"
#include "window_layer.h"

namespace {

// Fillers carry this same code, so a blank the user typed and an unused cell differ by
// MD_ATTR_FILLER and not by their code.
constexpr WORD kSpace = 0x20;
// A character takes at most four cells (a double-byte one in the doubled
// layout): walks back to a character's start stop after three cells.
constexpr WORD kLongestBackWalk = 3;

bool isStart(const MdDisplayCell& c) { return c.flags & MD_CELL_START; }
bool isDouble(const MdDisplayCell& c) { return c.flags & MD_CELL_DOUBLE; }
bool isFiller(const MdDisplayCell& c) { return c.attribute & MD_ATTR_FILLER; }
bool isPadding(const MdDisplayCell& c) { return c.flags & MD_CELL_CUT; }
// Code 0 and no character flags: a cell nothing was ever put into.
bool isBare(const MdDisplayCell& c) { return c.code == 0 && !(c.flags & 0x77); }
// A cell a character may be put at: a character start or a bare cell.
bool beginsChar(const MdDisplayCell& c) { return isStart(c) || isBare(c); }
bool isDigit(WORD code) { return code >= '0' && code <= '9'; }

// Size modes 1 and 3 double the cell count, while mode 2 leaves it as in mode 0. A double-byte
// character takes 2 cells in mode 2 and 4 in mode 3; a single-byte one takes 1 and 2.
WORD cellsPerChar(int widthClass, int sizeMode) {
  const WORD cells = widthClass == 2 ? 2 : 1;
  return (sizeMode == 1 || sizeMode == 3) ? static_cast<WORD>(2 * cells) : cells;
}
// The mode lands in bits 4 and 5 of the cell flags: mode 1 gives 0x10, mode 2 gives 0x20 and mode
// 3 gives 0x30.
BYTE sizeBitsOf(int sizeMode) { return static_cast<BYTE>((sizeMode & 3) << 4); }

// The session's double-byte blank as the codes of its two cells.
void doubleSpaceCodes(const WCT* session, WORD* first, WORD* second) {
  // The order of the two cells depends on the code kind: Unicode puts the low byte first, the
  // other kinds the high byte. A Unicode blank of 0x3000 becomes 0x00 and then 0x30.
  if (session->codeKind == MD_CODE_KIND_UNICODE) {
    *first = session->doubleSpace & 0xFF;
    *second = session->doubleSpace >> 8;
  } else {
    *first = session->doubleSpace >> 8;
    *second = session->doubleSpace & 0xFF;
  }
}

// A lead cell in the last position gives false, because its second cell would be read beyond
// count.
bool doubleBlankAt(const WCT* session, const MdDisplayCell* cells, WORD i, WORD count) {
  if ((cells[i].flags & MD_CELL_LEAD) != MD_CELL_LEAD || i + 1 >= count) return false;
  WORD first, second;
  doubleSpaceCodes(session, &first, &second);
  return cells[i].code == first && cells[i + 1].code == second;
}

// A blank character (a single-byte space or a double-byte blank) at i.
bool blankCharAt(const WCT* session, const MdDisplayCell* cells, WORD i, WORD count) {
  // The double-byte test is needed because one byte of a double-byte character can also be 0x20:
  // the Unicode character 0x3020 has that value in its first cell and must not pass for a space.
  if (cells[i].code == kSpace && !isDouble(cells[i])) return true;
  return doubleBlankAt(session, cells, i, count);
}
// Blank or empty: no character of the user's text.
bool freeAt(const WCT* session, const MdDisplayCell* cells, WORD i, WORD count) {
  return MdfCellIsEmpty(&cells[i]) || blankCharAt(session, cells, i, count);
}

// The span is cut to the cells left, so copies and steps made with it stay inside count. A
// two-cell character starting at cell 9 of 10 gives 1. For i below count the result is at least 1,
// which keeps the scanning loops moving.
WORD spanAt(const MdDisplayCell* cells, WORD i, WORD count) {
  const WORD span = MdfCellSpan(&cells[i], MD_SPAN_CELLS);
  return span < count - i ? span : static_cast<WORD>(count - i);
}

// The cell where the character holding cell j starts (never before 0).
WORD charStartOf(const MdDisplayCell* cells, WORD j) {
  // Besides a character start, the walk stops at an empty cell and at a half-size cell, which
  // count as characters of their own. For a character in cells 4 to 7, j = 7 walks back three
  // cells and gives 4.
  WORD back = 0;
  while (back < j && back < kLongestBackWalk && !beginsChar(cells[j - back]) && !MdfCellIsEmpty(&cells[j - back]) &&
         !(cells[j - back].flags & MD_CELL_HALF))
    ++back;
  return static_cast<WORD>(j - back);
}

// Whether cell pos is the last cell of its character.
bool endsChar(const MdDisplayCell* cells, WORD fieldCells, WORD pos) {
  // The right-to-left operations take a cursor that stands on the last cell of a character. With a
  // double-byte character in cells 4 and 5, position 5 is accepted and position 4 is not.
  if (pos >= fieldCells) return false;
  const WORD start = charStartOf(cells, pos);
  return start + spanAt(cells, start, fieldCells) == pos + 1;
}

// The range is half open: to itself is not touched, and nothing happens when from is not below to.
// Each cell becomes a filler of its own, so no part of a wider character is left within the range.
void blankRange(MdDisplayCell* cells, WORD from, WORD to) {
  for (WORD i = from; i < to; ++i) MdfMakeFiller(&cells[i]);
}

// A copy of count cells from the engine heap, freed when it goes.
struct CellCopy {
  MdDisplayCell* cells;
  WORD count;
  // One cell is allocated even for n = 0, so a null pointer stands for lack of memory and not for
  // an empty copy. Callers that need no copy pass 0 and leave the pointer unchecked.
  CellCopy(const MdDisplayCell* from, WORD n) : cells(static_cast<MdDisplayCell*>(MdwHeapAlloc(sizeof(MdDisplayCell) * (n ? n : 1)))), count(n) {
    if (cells && n) std::memcpy(cells, from, sizeof(MdDisplayCell) * n);
  }
  ~CellCopy() {
    if (cells) MdwHeapFree(cells);
  }
  // The caller must have checked that the copy exists, and must pass the place it was taken from,
  // with room for count cells.
  void restore(MdDisplayCell* to) const { std::memcpy(to, cells, sizeof(MdDisplayCell) * count); }
};

// Whether a character that is not free stands at or after i.
bool textFollows(const WCT* session, const MdDisplayCell* cells, WORD i, WORD count) {
  // The index has to stand on a character start, because the scan goes on by whole spans. From the
  // middle of a character, its second half would be judged as a character of its own.
  while (i < count) {
    if (!freeAt(session, cells, i, count)) return true;
    i = static_cast<WORD>(i + spanAt(cells, i, count));
  }
  return false;
}

// The first cell of the next character that is not free at or after i,
// or -1.
int nextText(const WCT* session, const MdDisplayCell* cells, WORD i, WORD count) {
  while (i < count) {
    if (!freeAt(session, cells, i, count)) return i;
    i = static_cast<WORD>(i + spanAt(cells, i, count));
  }
  return -1;
}
// The first cell of the nearest character that is not free before cell i,
// or -1.
int previousText(const WCT* session, const MdDisplayCell* cells, WORD i, WORD count) {
  while (i > 0) {
    // Starting from i - 1 keeps the search strictly before i. The start found is always below i,
    // so repeated calls with the returned index walk left through the text and end with -1.
    const WORD start = charStartOf(cells, static_cast<WORD>(i - 1));
    if (!freeAt(session, cells, start, count)) return start;
    i = start;
  }
  return -1;
}

// Writes count single-byte characters so that the last ends at cell pos;
// a wider character that the first one cuts into is blanked.
void writeEndingAt(MdDisplayCell* cells, WORD pos, const WORD* characters, WORD count, WORD per, int sizeMode) {
  // The caller has to make sure that count * per is not above pos + 1, or this WORD result would
  // wrap. With pos 9, two characters and two cells per character, first is 6 and cells 6 to 9 are
  // written.
  const WORD first = static_cast<WORD>(pos + 1 - count * per);
  if (first > 0 && !beginsChar(cells[first])) {
    const WORD start = charStartOf(cells, first);
    blankRange(cells, start, first);
  }
  const BYTE bits = sizeBitsOf(sizeMode);
  for (WORD k = 0; k < count; ++k) {
    for (WORD c = 0; c < per; ++c) {
      MdDisplayCell& cell = cells[first + k * per + c];
      cell.code = c == 0 ? characters[k] : 0;
      // The marks of the cell survive the overwrite, the rest of the flags is replaced. The second
      // cell of a doubled character gets the size bits but no start flag, so that walks back from
      // it reach the first cell.
      cell.flags = static_cast<BYTE>((cell.flags & MD_CELL_MARKS) | bits | (c == 0 ? MD_CELL_START : 0));
      cell.attribute &= static_cast<BYTE>(~MD_ATTR_FILLER);
    }
  }
}

bool fieldIsBlank(const WCT* session, const MdDisplayCell* cells, WORD count) {
  return MdfCountLeadingBlanks(session, cells, count, MD_BLANK_ANY) >= count;
}

// The decimal point typed into a blank right-to-left field: a "0" goes
// before it where the field leaves room for the decimal places. False when
// the point is refused; characters and count may be replaced.
struct RtlInput {
  // Points either at the caller's characters or at zeroAndPoint in this same struct. The struct
  // therefore has to stay where it is while the pointer is in use.
  const WORD* characters;
  WORD count;
  WORD zeroAndPoint[2];
  int leadingZero;
};
bool decimalPointRule(const CharOpRequest* r, const WCT* session, WORD per, RtlInput* in) {
  const PCT* block = r->block;
  in->characters = r->characters;
  in->count = r->count;
  in->leadingZero = (block->numericSettings & MD_FIELD_LEADING_ZERO) ? 1 : 0;
  // The rule concerns a single decimal point typed into a blank field. Other input passes
  // unchanged, with leadingZero taken from the field's setting.
  if (!block->decimalPoint || r->count != 1 || r->characters[0] != static_cast<BYTE>(block->decimalPoint) ||
      !fieldIsBlank(session, r->cells, r->fieldCells))
    return true;
  if (r->position + 1 <= per) return false;  // the point would take the first position
  bool zero;
  if (block->numericSettings & MD_FIELD_LEADING_ZERO) {
    // With the leading zero set, the field must hold the zero, the point, the decimal places and
    // at least one cell more. With 2 decimal places, a field of 4 cells refuses the point (2 + 2
    // >= 4) and one of 5 cells takes it.
    if (block->decimalPlaces + 2 >= r->fieldCells) return false;
    zero = true;
  } else {
    // Without the setting, a lack of room drops the zero and not the point. With 2 decimal places,
    // 4 cells give "0." and 3 cells give the point alone.
    zero = block->decimalPlaces + 1 < r->fieldCells;
  }
  if (zero) {
    // Zero and point together need two character positions that end at the cursor. If they do not
    // fit, the point is refused as well.
    if (r->position + 1 < 2 * per) return false;
    in->zeroAndPoint[0] = '0';
    in->zeroAndPoint[1] = static_cast<BYTE>(block->decimalPoint);
    in->characters = in->zeroAndPoint;
    in->count = 2;
  }
  // The re-edit gets the decision made here in place of the field's setting, so it does not add a
  // zero that was left out for lack of room.
  in->leadingZero = zero ? 1 : 0;
  return true;
}

bool reedits(const PCT* block) { return block && (block->numericSettings & MD_FIELD_REEDIT); }

// After a right-to-left entry: the re-edit, or the report of the first
// cell filled.
void finishRtl(PCT* block, const WCT* session, MdDisplayCell* cells, WORD fieldCells, const CellCopy* copy,
               bool firstWasFree, int leadingZero, CharOpResult* result) {
  // A null copy means that the field has no re-edit. Otherwise a nonzero return, whether for a bad
  // number or for lack of room, puts the old row back and clears the result, so the caller returns
  // 0 characters placed.
  if (copy) {
    if (MdfNumericReedit(block, cells, leadingZero, 0) != 0) {
      copy->restore(cells);
      *result = CharOpResult{};
      return;
    }
  }
  // The flag is worked out again from the finished row, because the re-edit may have added
  // characters at the left or removed them. It reports the change of cell 0 from free to filled,
  // not merely that the cell is filled.
  result->flags &= static_cast<BYTE>(~MD_CHAROP_FIRST_FILLED);
  if (firstWasFree && !freeAt(session, cells, 0, fieldCells)) result->flags |= MD_CHAROP_FIRST_FILLED;
}

}  // namespace

// A space typed by the user is not empty by this test: it has a code and no filler attribute. The
// modes that keep entered blanks rest on this difference.
bool MdfCellIsEmpty(const MdDisplayCell* cell) { return isFiller(*cell) || isBare(*cell); }

// The start flag makes the filler a character of one cell, while the marks and the other
// attributes stay. Size and double-byte flags outside the marks go, so a filler does not claim its
// neighbours.
void MdfMakeFiller(MdDisplayCell* cell) {
  cell->flags = static_cast<BYTE>((cell->flags & MD_CELL_MARKS) | MD_CELL_START);
  cell->attribute |= MD_ATTR_FILLER;
  cell->code = kSpace;
}

bool MdfKeepsEnteredBlanks(const WCT* session) { return session->flags2 & 0x04; }
bool MdfDoubleBlankHandling(const WCT* session) {
  return session->windowInfo && session->windowInfo->editSpace == 'S';
}

// Answers three questions about a character. By default it gives the width in cells, with
// MD_SPAN_BACK the cells from its start through this one, and with MD_SPAN_AFTER the cells behind
// this one. MD_SPAN_AFTER is tested first and wins when both bits are set. The width is not cut to
// the row; spanAt does that.
WORD MdfCellSpan(const MdDisplayCell* cell, int query) {
  auto span = [cell]() -> WORD {
    if (MdfCellIsEmpty(cell)) return 1;
    // The mask covers the half-size bit beside the two size bits. A half-size double-byte cell
    // therefore counts as one cell, and a wide one as four, whether or not it is tall too.
    const BYTE size = cell->flags & 0x70;
    if (isDouble(*cell)) {
      if (size == MD_CELL_TALL) return 2;
      if (size == MD_CELL_HALF) return 1;
      if (size == MD_CELL_WIDE || size == (MD_CELL_WIDE | MD_CELL_TALL)) return 4;
      return 2;
    }
    return (size == MD_CELL_WIDE || size == (MD_CELL_WIDE | MD_CELL_TALL)) ? 2 : 1;
  };
  auto back = [cell]() -> WORD {
    if ((cell->flags & MD_CELL_HALF) || MdfCellIsEmpty(cell) || isStart(*cell)) return 1;
    // This reads up to two cells before the given one, so a continuation cell must be passed from
    // within its row. For the last cell of a four-cell character, three cells are found without a
    // start flag and the result is 4.
    WORD walked = 0;
    while (walked < kLongestBackWalk && !isStart(cell[-static_cast<int>(walked)])) ++walked;
    return static_cast<WORD>(walked + 1);
  };
  // For the second cell of a four-cell character this gives 4 - 2 = 2, and for the last cell 0.
  if (query & MD_SPAN_AFTER) {
    const WORD s = span(), b = back();
    return s > b ? static_cast<WORD>(s - b) : 0;
  }
  if (query & MD_SPAN_BACK) return back();
  return span();
}

// The result is a count of cells, not of characters, and stops at the first cell outside the
// class. For two fillers, a double-byte blank and "A", MD_BLANK_EMPTY gives 2, MD_BLANK_ANY gives
// 4 and MD_BLANK_ENTERED gives 0. An unknown class gives 0.
WORD MdfCountLeadingBlanks(const WCT* session, const MdDisplayCell* cells, WORD count, int blankClass) {
  WORD i = 0;
  while (i < count) {
    const MdDisplayCell& c = cells[i];
    WORD step = 0;
    switch (blankClass) {
      case MD_BLANK_EMPTY:
        step = MdfCellIsEmpty(&c) ? 1 : 0;
        break;
      case MD_BLANK_ENTERED:
        step = !isFiller(c) && blankCharAt(session, cells, i, count) ? spanAt(cells, i, count) : 0;
        break;
      case MD_BLANK_ANY:
        step = MdfCellIsEmpty(&c) ? 1 : blankCharAt(session, cells, i, count) ? spanAt(cells, i, count) : 0;
        break;
      case MD_BLANK_DOUBLE:
        step = count - i > 1 && !isFiller(c) && doubleBlankAt(session, cells, i, count) ? spanAt(cells, i, count) : 0;
        break;
      default:
        break;
    }
    if (!step) break;
    i = static_cast<WORD>(i + step);
  }
  return i;
}

WORD MdfCountTrailingBlanks(const WCT* session, const MdDisplayCell* cells, WORD count, int blankClass) {
  WORD end = count;
  while (end > 0) {
    const WORD last = static_cast<WORD>(end - 1);
    // Empty cells are taken one at a time before the search for a character start, as they need no
    // such walk.
    if ((blankClass == MD_BLANK_EMPTY || blankClass == MD_BLANK_ANY) && MdfCellIsEmpty(&cells[last])) {
      end = last;
      continue;
    }
    if (blankClass == MD_BLANK_EMPTY) break;
    const WORD start = charStartOf(cells, last);
    // The character has to end exactly where the counted run begins. This keeps a broken or
    // overlapping span from being counted as a blank.
    if (start + spanAt(cells, start, count) != end || !blankCharAt(session, cells, start, count)) break;
    if (blankClass == MD_BLANK_ENTERED && isFiller(cells[start])) break;
    if (blankClass == MD_BLANK_DOUBLE && (end <= 1 || isFiller(cells[start]) || !doubleBlankAt(session, cells, start, count)))
      break;
    end = start;
  }
  return static_cast<WORD>(count - end);
}

// Overwrites from left to right. The position must begin a character, so nothing to its left can
// be cut in two. For width class 2 the request holds two codes per character while count is still
// in characters. On refusal the result is cleared and 0 is returned.
WORD MdfPutChars(const CharOpRequest* request, CharOpResult* result) {
  *result = CharOpResult{};
  MdDisplayCell* cells = request->cells;
  const WORD pos = request->position;
  if (pos >= request->fieldCells || !beginsChar(cells[pos])) return 0;
  const WORD per = cellsPerChar(request->widthClass, request->sizeMode);
  const BYTE bits = static_cast<BYTE>(sizeBitsOf(request->sizeMode) | (request->widthClass == 2 ? MD_CELL_DOUBLE : 0));
  const WORD room = static_cast<WORD>(request->fieldCells - pos);
  WORD count = request->count;
  // What does not fit is cut off by whole characters: with 5 cells left and 2 cells per character,
  // a request for 4 places 2. The product is formed as a DWORD so that a large count cannot wrap
  // past the test.
  if (DWORD(count) * per > room) count = static_cast<WORD>(room / per);
  if (!count) return 0;
  // The field counts as full when the characters end exactly at its last cell. In a room of 5
  // cells, two characters of 2 cells do not set the flag.
  if (DWORD(count) * per == room) result->flags |= MD_CHAROP_FIELD_FULL;
  const WORD codesPer = request->widthClass == 2 ? 2 : 1;
  WORD at = pos;
  for (WORD k = 0; k < count; ++k) {
    for (WORD c = 0; c < per; ++c, ++at) {
      MdDisplayCell& cell = cells[at];
      // In a doubled layout the cells beyond the character's own codes hold 0; they belong to the
      // character through their size bits and the missing start flag.
      cell.code = c < codesPer ? request->characters[k * codesPer + c] : 0;
      cell.flags = static_cast<BYTE>((cell.flags & MD_CELL_MARKS) | bits | (c == 0 ? MD_CELL_START : 0));
      cell.attribute &= static_cast<BYTE>(~MD_ATTR_FILLER);
    }
  }
  result->written = static_cast<WORD>(count * per);
  // The rest of a wider character that the last one cut into.
  for (; at < request->fieldCells && !beginsChar(cells[at]); ++at) {
    MdfMakeFiller(&cells[at]);
    // These cells have changed too, so written can be larger than the placed characters times
    // their width.
    ++result->written;
  }
  result->placed = count;
  return count;
}

WORD MdfInsertChars(WCT* session, CharOpRequest* request, CharOpResult* result) {
  // When entered blanks are kept and there is no double-byte blank handling, typed spaces count as
  // text. They may then not be used up as room, which the other routine sees to.
  if (MdfKeepsEnteredBlanks(session) && !MdfDoubleBlankHandling(session))
    return MdfInsertCharsKeep(session, request, result);
  *result = CharOpResult{};
  MdDisplayCell* cells = request->cells;
  const WORD pos = request->position, fieldCells = request->fieldCells;
  if (pos >= fieldCells || !beginsChar(cells[pos])) return 0;
  const WORD per = cellsPerChar(request->widthClass, request->sizeMode);
  // Room is taken from the end of the field alone; blanks between the cursor and the last text
  // move along with the text. Without trailing blanks nothing is inserted.
  const WORD room = MdfCountTrailingBlanks(session, cells, fieldCells, MD_BLANK_ANY);
  if (!room) return 0;
  // The cut count is written back into the caller's request, so after the call the request shows
  // what was tried and not what was asked for.
  if (DWORD(request->count) * per > room) request->count = static_cast<WORD>(room / per);
  if (!request->count) return 0;
  const WORD need = static_cast<WORD>(request->count * per);
  const WORD contentEnd = static_cast<WORD>(fieldCells - room);
  if (contentEnd > pos) {
    // For a shift to the right both pointers name the last cell of the run. With "ABC" in cells 0
    // to 2, position 1 and 2 cells needed, cell 2 goes to cell 4 and cell 1 to cell 3. Cells 1 and
    // 2 become fillers, which MdfPutChars then accepts as a position.
    MdfShiftCells(&cells[contentEnd - 1], &cells[contentEnd - 1 + need], static_cast<WORD>(contentEnd - pos));
    // The moved text may end inside a double-byte blank. Its remaining cells have lost their start
    // and are turned into fillers.
    for (WORD i = static_cast<WORD>(contentEnd + need); i < fieldCells && !beginsChar(cells[i]); ++i)
      MdfMakeFiller(&cells[i]);
  }
  return MdfPutChars(request, result);
}

WORD MdfInsertCharsKeep(WCT* session, CharOpRequest* request, CharOpResult* result) {
  *result = CharOpResult{};
  MdDisplayCell* cells = request->cells;
  const WORD pos = request->position, fieldCells = request->fieldCells;
  if (pos >= fieldCells || !beginsChar(cells[pos])) return 0;
  const bool doubleHandling = MdfDoubleBlankHandling(session);
  const BYTE inputClass = request->block ? request->block->fieldKind : 0;
  // In the MD_BLANKS_EVERY mode typed spaces may be used up as well as empty cells. With
  // MD_BLANK_EMPTY only cells that hold nothing give way, so the spaces the user entered survive.
  const int mode =
      (doubleHandling && inputClass != 1) || !MdfKeepsEnteredBlanks(session) ? MD_BLANKS_EVERY : MD_BLANK_EMPTY;
  const WORD per = cellsPerChar(request->widthClass, request->sizeMode);
  // The double-byte blank handling also takes the trailing room.
  const WORD room = doubleHandling && mode == MD_BLANKS_EVERY
                        ? MdfCountTrailingBlanks(session, cells, fieldCells, MD_BLANK_ANY)
                        : MdfCountBlankCells(session, cells + pos, static_cast<WORD>(fieldCells - pos), mode);
  if (room < per) return 0;
  const DWORD wanted = DWORD(request->count) * per;
  request->count = static_cast<WORD>((wanted < room ? wanted : room) / per);
  if (!request->count) return 0;
  const WORD need = static_cast<WORD>(request->count * per);
  const WORD tail = static_cast<WORD>(fieldCells - pos);
  // MdfPutChars overwrites the beginning of the text that is to be moved, so the tail is read from
  // this copy from here on. The copy also serves to undo the insertion.
  CellCopy saved(cells + pos, tail);
  if (!saved.cells) return 0;
  if (!MdfPutChars(request, result)) return 0;
  // The text after the cursor moves right, absorbing blanks.
  WORD to = static_cast<WORD>(pos + need), dropped = 0, i = 0;
  while (i < tail) {
    const WORD span = spanAt(saved.cells, i, tail);
    const MdDisplayCell& c = saved.cells[i];
    const bool free = freeAt(session, saved.cells, i, tail);
    const bool filler = MdfCellIsEmpty(&c);
    // Blanks are swallowed until they make up for the inserted cells; after that the rest is
    // copied in place. For a tail of "A", filler, "B" and one new cell, "A" moves right by one,
    // the filler goes and "B" stays where it was.
    if (dropped < need && free && (mode == MD_BLANKS_EVERY || filler)) {
      // With double-byte blank handling, a typed blank that has text after it separates words and
      // is moved like text. Typed blanks behind the last text may still be dropped.
      const bool kept =
          doubleHandling && !filler && textFollows(session, saved.cells, static_cast<WORD>(i + span), tail);
      if (!kept) {
        dropped = static_cast<WORD>(dropped + span);
        i = static_cast<WORD>(i + span);
        continue;
      }
    }
    // The loop ends when the next character would cross the field end. What was left over is then
    // examined: blanks may be lost, text may not.
    if (to + span > fieldCells) break;
    std::memcpy(&cells[to], &c, sizeof(MdDisplayCell) * span);
    to = static_cast<WORD>(to + span);
    i = static_cast<WORD>(i + span);
  }
  if (textFollows(session, saved.cells, i, tail)) {
    // Text would fall off the end of the field: nothing is inserted.
    saved.restore(cells + pos);
    *result = CharOpResult{};
    return 0;
  }
  // A dropped double-byte blank can free more cells than were needed, so the row may end early.
  // The rest still holds old cells and has to be blanked.
  blankRange(cells, to, fieldCells);
  result->written = static_cast<WORD>(fieldCells - pos);
  return result->placed;
}

WORD MdfOverwriteRtl(WCT* session, CharOpRequest* request, CharOpResult* result) {
  *result = CharOpResult{};
  MdDisplayCell* cells = request->cells;
  const WORD pos = request->position, fieldCells = request->fieldCells;
  if (!endsChar(cells, fieldCells, pos) || request->widthClass != 1 || !request->count) return 0;
  const WORD per = cellsPerChar(1, request->sizeMode);
  RtlInput in{};
  if (!decimalPointRule(request, session, per, &in)) return 0;
  // Unlike the left-to-right overwrite, too many characters are refused as a whole and not cut to
  // the room.
  if (DWORD(in.count) * per > DWORD(pos) + 1) return 0;
  const bool firstWasFree = freeAt(session, cells, 0, fieldCells);
  CellCopy* copy = nullptr;
  // The copy is taken before the row is touched, because the re-edit runs on the changed row and
  // can still reject it.
  CellCopy kept(cells, reedits(request->block) ? fieldCells : 0);
  if (reedits(request->block)) {
    if (!kept.cells) return 0;
    copy = &kept;
  }
  writeEndingAt(cells, pos, in.characters, in.count, per, request->sizeMode);
  result->placed = in.count;
  result->written = static_cast<WORD>(in.count * per);
  // Without a re-edit the flag tells that the characters reached cell 0. With one, finishRtl
  // replaces it by its own test of cell 0.
  if (pos + 1 == in.count * per) result->flags |= MD_CHAROP_FIRST_FILLED;
  if (copy) finishRtl(request->block, session, cells, fieldCells, copy, firstWasFree, in.leadingZero, result);
  return result->placed;
}

WORD MdfInsertCharsRtl(WCT* session, CharOpRequest* request, CharOpResult* result) {
  if (MdfKeepsEnteredBlanks(session)) return MdfInsertCharsRtlKeep(session, request, result);
  *result = CharOpResult{};
  MdDisplayCell* cells = request->cells;
  const WORD pos = request->position, fieldCells = request->fieldCells;
  if (!endsChar(cells, fieldCells, pos) || request->widthClass != 1 || !request->count) return 0;
  const WORD per = cellsPerChar(1, request->sizeMode);
  WORD room = MdfCountLeadingBlanks(session, cells, fieldCells, MD_BLANK_ANY);
  // Leading blanks can run past the cursor in a blank field. Cells to the right of the cursor give
  // no room, since text moves left from there.
  if (room > pos + 1) room = static_cast<WORD>(pos + 1);
  RtlInput in{};
  if (!decimalPointRule(request, session, per, &in)) return 0;
  if (DWORD(in.count) * per > room) {
    // A pointer that differs from the request's shows that the "0" was put before the point. The
    // pair is refused as a whole, since cutting it would leave the zero without its point.
    if (in.characters != request->characters) return 0;  // no room for the zero and the point
    in.count = request->count = static_cast<WORD>(room / per);
  }
  if (!in.count) return 0;
  const WORD need = static_cast<WORD>(in.count * per);
  const bool firstWasFree = freeAt(session, cells, 0, fieldCells);
  CellCopy kept(cells, reedits(request->block) ? fieldCells : 0);
  if (reedits(request->block) && !kept.cells) return 0;
  if (pos + 1 > room) {
    // The text between the leading blanks and the cursor moves left. With "123" in cells 7 to 9
    // and one new character at position 9, cells 7 to 9 go to 6 to 8, and cell 9 is free for the
    // new character.
    MdfShiftCells(&cells[room], &cells[room - need], static_cast<WORD>(pos + 1 - room));
    const WORD moved = static_cast<WORD>(room - need);
    if (moved > 0) {
      // The moved text may have covered the second half of a double-byte blank. The half that is
      // left would still claim two cells and reach into the text, so it becomes fillers.
      const WORD start = charStartOf(cells, static_cast<WORD>(moved - 1));
      if (start + MdfCellSpan(&cells[start], MD_SPAN_CELLS) > moved) blankRange(cells, start, moved);
    }
  }
  writeEndingAt(cells, pos, in.characters, in.count, per, request->sizeMode);
  result->placed = in.count;
  result->written = need;
  finishRtl(request->block, session, cells, fieldCells, reedits(request->block) ? &kept : nullptr, firstWasFree,
            in.leadingZero, result);
  return result->placed;
}

WORD MdfInsertDbRtl(WCT* session, CharOpRequest* request, CharOpResult* result) {
  *result = CharOpResult{};
  MdDisplayCell* cells = request->cells;
  const WORD pos = request->position, fieldCells = request->fieldCells;
  if (!endsChar(cells, fieldCells, pos)) return 0;
  const WORD width = cellsPerChar(2, request->sizeMode);
  WORD room = MdfCountLeadingBlanks(session, cells, fieldCells, MD_BLANK_ANY);
  if (room > pos + 1) room = static_cast<WORD>(pos + 1);
  if (room < width) return 0;
  const bool firstWasFree = freeAt(session, cells, 0, fieldCells);
  if (pos + 1 > room) MdfShiftCells(&cells[room], &cells[room - width], static_cast<WORD>(pos + 1 - room));
  // A copy of the request is changed, so the caller's position, count and width class stay as they
  // were. MdfPutChars writes from left to right and needs the first cell of the character, while
  // the request names its last.
  CharOpRequest put = *request;
  put.position = static_cast<WORD>(pos + 1 - width);
  put.count = 1;
  put.widthClass = 2;
  // The shift may leave these cells in the middle of an old blank. As fillers they begin
  // characters, which MdfPutChars requires of its position.
  blankRange(cells, put.position, static_cast<WORD>(pos + 1));
  MdfPutChars(&put, result);
  // MdfPutChars reports a full field when the character ends in the last cell. For entry from the
  // right that says nothing about room, so the flag is replaced by the test of cell 0.
  result->flags = 0;
  if (firstWasFree && !freeAt(session, cells, 0, fieldCells)) result->flags |= MD_CHAROP_FIRST_FILLED;
  return result->placed;
}

WORD MdfInsertCharsRtlKeep(WCT* session, CharOpRequest* request, CharOpResult* result) {
  *result = CharOpResult{};
  MdDisplayCell* cells = request->cells;
  const WORD pos = request->position, fieldCells = request->fieldCells;
  if (!endsChar(cells, fieldCells, pos) || !request->count) return 0;
  const bool doubleByte = request->widthClass == 2;
  const WORD per = cellsPerChar(request->widthClass, request->sizeMode);
  const int mode = MdfKeepsEnteredBlanks(session) ? MD_BLANK_EMPTY : MD_BLANKS_EVERY;
  const WORD length = static_cast<WORD>(pos + 1);
  // Blanks anywhere from cell 0 to the cursor count as room, not just the leading run, because the
  // walk below can close gaps inside the text.
  const WORD room = MdfCountBlankCells(session, cells, length, mode);
  if (room < per) return 0;
  WORD count = request->count;
  if (doubleByte) count = 1;
  if (DWORD(count) * per > room) count = static_cast<WORD>(room / per);
  const WORD need = static_cast<WORD>(count * per);
  CellCopy saved(cells, fieldCells);
  if (!saved.cells) return 0;
  const bool firstWasFree = freeAt(session, cells, 0, fieldCells);
  // Walking left from the cursor, blanks are dropped until the new
  // characters have room; the rest moves left.
  WORD to = static_cast<WORD>(length - need), dropped = 0;
  // In cells 0 to 4 with "1", a filler and "234", one new character at position 4 moves "234" to
  // cells 1 to 3. The filler is dropped there, and "1" is copied back to cell 0, where it stood.
  WORD end = length;
  while (end > 0) {
    const WORD start = charStartOf(saved.cells, static_cast<WORD>(end - 1));
    const WORD span = static_cast<WORD>(end - start);
    const bool free = freeAt(session, saved.cells, start, fieldCells);
    const bool droppable = free && (mode == MD_BLANKS_EVERY || MdfCellIsEmpty(&saved.cells[start]));
    if (dropped < need && droppable) {
      dropped = static_cast<WORD>(dropped + span);
    } else {
      // The next character has no room left before cell 0. The row is already partly changed by
      // then, so text among the remaining cells leads to the restore below.
      if (span > to) break;
      to = static_cast<WORD>(to - span);
      std::memcpy(&cells[to], &saved.cells[start], sizeof(MdDisplayCell) * span);
    }
    end = start;
  }
  if (end > 0 && textFollows(session, saved.cells, 0, end)) {
    saved.restore(cells);
    return 0;
  }
  blankRange(cells, 0, to);
  // The cells for the new characters still hold old contents. They have to be fillers before
  // MdfPutChars checks its position or writeEndingAt looks for a character it would cut.
  blankRange(cells, static_cast<WORD>(length - need), length);
  if (doubleByte) {
    CharOpRequest put = *request;
    put.position = static_cast<WORD>(pos + 1 - per);
    put.count = 1;
    MdfPutChars(&put, result);
  } else {
    writeEndingAt(cells, pos, request->characters, count, per, request->sizeMode);
    result->placed = count;
    result->written = need;
  }
  // MdfPutChars may refuse after the text has been moved. The copy then undoes the move, so that a
  // return of 0 leaves the row unchanged.
  if (!result->placed) {
    saved.restore(cells);
    *result = CharOpResult{};
    return 0;
  }
  result->flags = 0;
  if (firstWasFree && !freeAt(session, cells, 0, fieldCells)) result->flags |= MD_CHAROP_FIRST_FILLED;
  return result->placed;
}

int MdfDeleteChar(MdDisplayCell* cells, WORD fieldCells, WORD position) {
  if (position >= fieldCells) return -1;
  const MdDisplayCell& c = cells[position];
  // A continuation cell or a padding cell cannot be deleted; the position has to be where the
  // character begins.
  if (!beginsChar(c) || isPadding(c)) return -1;
  const WORD span = MdfCellSpan(&c, MD_SPAN_CELLS);
  if (position + span > fieldCells) return -1;
  // Deleting a two-cell character at position 3 of 10 moves cells 5 to 9 to 3 to 7, and the shift
  // turns cells 8 and 9 into fillers. The last character has nothing behind it to move and is
  // blanked directly.
  if (position + span < fieldCells)
    MdfShiftCells(&cells[position + span], &cells[position], static_cast<WORD>(fieldCells - position - span));
  else
    blankRange(cells, position, fieldCells);
  return 0;
}

// Deletes the character that ends at position and closes the gap from the left. In a field with
// re-edit it first decides which neighbours must go too, because the re-edit would put them back
// or leave a remnant that is no number.
int MdfDeleteCharRtl(PCT* block, MdDisplayCell* cells, WORD fieldCells, WORD position) {
  if (!endsChar(cells, fieldCells, position)) return -1;
  const WCT* session = block->session;
  WORD start = charStartOf(cells, position);
  const bool reedit = reedits(block);
  int leadingZero = (block->numericSettings & MD_FIELD_LEADING_ZERO) ? 1 : 0;
  if (reedit) {
    const DWORD settings = block->numericSettings;
    const WORD code = cells[start].code;
    const WORD point = static_cast<BYTE>(block->decimalPoint);
    const WORD separator = static_cast<BYTE>(block->thousandsSeparator);
    const bool signOn = (settings & MD_FIELD_SIGN) && block->signCharacter;
    // Accepts the -1 that previousText gives when there is no text to the left.
    auto isSign = [&](int at) { return at >= 0 && signOn && cells[at].code == block->signCharacter; };
    if (signOn && code == block->signCharacter) {
      // The sign character goes alone.
    } else if ((settings & MD_FIELD_SEPARATORS) && separator && code == separator) {
      // A separator deleted alone would come back with the re-edit, so the digit before it goes as
      // well: deleting at the comma of "1,234" leaves "234".
      if (start > 0) start = charStartOf(cells, static_cast<WORD>(start - 1));
    } else if (isDigit(code) || code == '-') {
      // This looks for the case where the character stands directly before the decimal point, with
      // free cells between them ignored.
      const int right = nextText(session, cells, static_cast<WORD>(position + 1), fieldCells);
      if (point && right >= 0 && cells[right].code == point) {
        bool digitBefore = false;
        for (int at = previousText(session, cells, start, fieldCells); at >= 0 && !digitBefore;
             at = previousText(session, cells, static_cast<WORD>(at), fieldCells))
          digitBefore = isDigit(cells[at].code);
        // The zero of "0.5" is all that stands before the point, so its deletion is refused.
        if (code == '0' && !digitBefore) return -1;
        // Deleting the 3 of "3.5" is meant to give ".5". With the leading zero still on, the
        // re-edit would turn that into "0.5".
        if (isDigit(code)) leadingZero = 0;
      }
      const int left = previousText(session, cells, start, fieldCells);
      // When the last digit goes and just the sign character stands before it, the sign is deleted
      // with it, so that no sign is left without a number.
      if (isSign(left) && right < 0) start = static_cast<WORD>(left);
    } else if (point && code == point) {
      bool digitAfter = false;
      for (int at = nextText(session, cells, static_cast<WORD>(position + 1), fieldCells); at >= 0 && !digitAfter;
           at = nextText(session, cells, static_cast<WORD>(at + spanAt(cells, static_cast<WORD>(at), fieldCells)),
                         fieldCells))
        digitAfter = isDigit(cells[at].code);
      // A point without digits after it takes its companion along: "0." is cleared as a whole, and
      // a sign directly before the point goes too. When digits follow, the point goes alone.
      if (!digitAfter) {
        const int left = previousText(session, cells, start, fieldCells);
        if (left >= 0 && cells[left].code == '0' && previousText(session, cells, static_cast<WORD>(left), fieldCells) < 0)
          start = static_cast<WORD>(left);
        else if (isSign(left))
          start = static_cast<WORD>(left);
      }
    }
  }
  CellCopy kept(cells, reedit ? fieldCells : 0);
  if (reedit && !kept.cells) return -1;
  // Cells 0 to start - 1 move right until they end at position, which overwrites what is deleted
  // and leaves fillers at the left. With start 0 there is nothing to move, and start - 1 would lie
  // before the row.
  if (start == 0)
    blankRange(cells, 0, static_cast<WORD>(position + 1));
  else
    MdfShiftCells(&cells[start - 1], &cells[position], start);
  // Any nonzero return counts as failure here, so the deletion is undone and refused when the
  // shortened number cannot be edited.
  if (reedit && MdfNumericReedit(block, cells, leadingZero, 0) != 0) {
    kept.restore(cells);
    return -1;
  }
  return 0;
}

// The direction of the move decides what the pointers mean: to the left they name the first cells
// of the two runs, to the right the last ones. Source and destination may overlap, and the cells
// given up by the move become fillers. The caller answers for both runs lying inside the field.
void MdfShiftCells(MdDisplayCell* source, MdDisplayCell* destination, WORD count) {
  if (!count || source == destination) return;
  if (source > destination) {
    std::memmove(destination, source, sizeof(MdDisplayCell) * count);
    // When 5 cells move from 5 to 3, cells 3 to 7 receive them and cells 8 and 9 are turned into
    // fillers here.
    for (MdDisplayCell* c = destination + count; c < source + count; ++c) MdfMakeFiller(c);
  } else {
    MdDisplayCell* from = source - (count - 1);
    MdDisplayCell* to = destination - (count - 1);
    std::memmove(to, from, sizeof(MdDisplayCell) * count);
    for (MdDisplayCell* c = from; c < to; ++c) MdfMakeFiller(c);
  }
}

// Returns how many cells the text moved, and 0 also for a row made up of blanks, which is left as
// it is.
WORD MdfJustifyLeft(const WCT* session, MdDisplayCell* cells, WORD count, int blankClass) {
  const WORD run = MdfCountLeadingBlanks(session, cells, count, blankClass);
  if (run == 0 || run >= count) return 0;
  MdfShiftCells(&cells[run], &cells[0], static_cast<WORD>(count - run));
  return run;
}

WORD MdfJustifyRight(const WCT* session, MdDisplayCell* cells, WORD count, int blankClass) {
  const WORD run = MdfCountTrailingBlanks(session, cells, count, blankClass);
  if (run == 0 || run >= count) return 0;
  // Both pointers name last cells, as a shift to the right demands. With 10 cells and 3 trailing
  // blanks, cells 0 to 6 move to 3 to 9.
  MdfShiftCells(&cells[count - run - 1], &cells[count - 1], static_cast<WORD>(count - run));
  return run;
}

// Code 0 asks for fillers. Any other code is stored as entered text, so a fill with 0x20 gives
// spaces that count as typed and not as empty.
void MdfFillCells(MdDisplayCell* cells, WORD count, WORD code) {
  for (WORD i = 0; i < count; ++i) {
    if (!code) {
      MdfMakeFiller(&cells[i]);
      continue;
    }
    cells[i].flags = static_cast<BYTE>((cells[i].flags & MD_CELL_MARKS) | MD_CELL_START);
    cells[i].attribute &= static_cast<BYTE>(~MD_ATTR_FILLER);
    cells[i].code = code;
  }
}

// Bare cells get the code, start flag and attribute of a filler. Typed spaces and other characters
// are left alone.
void MdfBlankEmptyCells(MdDisplayCell* cells, WORD count) {
  for (WORD i = 0; i < count; ++i)
    if (MdfCellIsEmpty(&cells[i])) MdfMakeFiller(&cells[i]);
}

namespace {

// One blank of a size mode at cells[at] (charCells cells).
void writeModeBlank(const WCT* session, MdDisplayCell* cells, WORD at, WORD charCells, int sizeMode, bool doubleByte) {
  // Writes the blank as one character of the mode: the first cell carries the start, the second
  // code is used for double-byte blanks, and further cells hold 0. The cells are marked as
  // fillers; a caller that replaces typed blanks has to take the attribute off again.
  const BYTE bits = sizeBitsOf(sizeMode);
  WORD first = kSpace, second = 0;
  if (doubleByte) doubleSpaceCodes(session, &first, &second);
  for (WORD k = 0; k < charCells; ++k) {
    MdDisplayCell& c = cells[at + k];
    BYTE flags = bits;
    if (doubleByte) flags |= k == 0 ? MD_CELL_LEAD : MD_CELL_DOUBLE;
    else if (k == 0) flags |= MD_CELL_START;
    c.flags = static_cast<BYTE>((c.flags & MD_CELL_MARKS) | flags);
    c.attribute |= MD_ATTR_FILLER;
    c.code = k == 0 ? first : (k == 1 && doubleByte ? second : 0);
  }
}

// A cell that holds no character of the user's text and no size mode: a
// bare cell, a filler or a single-byte space.
bool plainBlankCell(const MdDisplayCell& c) {
  if (c.flags & (MD_CELL_SIZE_BITS | MD_CELL_HALF | MD_CELL_DOUBLE | MD_CELL_CUT)) return false;
  return isBare(c) || c.code == kSpace;
}

}  // namespace

void MdfFillDbBlanks(const WCT* session, MdDisplayCell* cells, WORD count) {
  WORD i = 0;
  for (; i + 2 <= count; i = static_cast<WORD>(i + 2)) writeModeBlank(session, cells, i, 2, 0, true);
  // An odd cell at the end cannot hold a double-byte blank and becomes a single filler: 7 cells
  // give three pairs and one filler.
  if (i < count) MdfMakeFiller(&cells[i]);
}

void MdfPairBlanks(const WCT* session, MdDisplayCell* cells, WORD count, int fillerOnly) {
  WORD i = 0;
  while (i + 1 < count) {
    const MdDisplayCell& a = cells[i];
    const MdDisplayCell& b = cells[i + 1];
    // Two neighbouring single-byte spaces may form a pair. The step by one character on failure
    // lets pairs begin at odd cells: in " A  " the first space stays single and cells 2 and 3 are
    // joined.
    const bool singles = !isDouble(a) && !isDouble(b) && isStart(a) && isStart(b) && a.code == kSpace && b.code == kSpace;
    // A double-byte character whose two cells both hold 0x20 is also rewritten, with the session's
    // own codes for the double-byte blank.
    const bool doubleSpaces = (a.flags & MD_CELL_LEAD) == MD_CELL_LEAD && (b.flags & MD_CELL_LEAD) == MD_CELL_DOUBLE &&
                              a.code == kSpace && b.code == kSpace;
    if ((singles || doubleSpaces) && (!fillerOnly || (isFiller(a) && isFiller(b)))) {
      // This has to be read before the write, since a and b refer to the cells that writeModeBlank
      // changes. A pair with at least one typed space remains typed.
      const bool filler = isFiller(a) && isFiller(b);
      writeModeBlank(session, cells, i, 2, 0, true);
      if (!filler) cells[i].attribute &= ~MD_ATTR_FILLER, cells[i + 1].attribute &= ~MD_ATTR_FILLER;
      i = static_cast<WORD>(i + 2);
      continue;
    }
    i = static_cast<WORD>(i + spanAt(cells, i, count));
  }
}

void MdfFillKindBlanks(const WCT* session, MdDisplayCell* cells, WORD count, int sizeMode, int doubleByte) {
  if (sizeMode == 0) {
    if (doubleByte)
      MdfFillDbBlanks(session, cells, count);
    else
      MdfFillCells(cells, count, 0);
    return;
  }
  const WORD charCells = cellsPerChar(doubleByte ? 2 : 1, sizeMode);
  WORD i = 0;
  for (; i + charCells <= count; i = static_cast<WORD>(i + charCells))
    writeModeBlank(session, cells, i, charCells, sizeMode, doubleByte);
  // Cells that do not make up a whole character become plain fillers without size bits. With 10
  // cells and 4 per character, cells 0 to 7 hold two blanks and cells 8 and 9 are fillers.
  blankRange(cells, i, count);
}

int MdfSetKindOfBlanks(const WCT* session, MdDisplayCell* cells, WORD count, int sizeMode, int doubleByte,
                       int fillerOnly) {
  if (sizeMode == 0) {
    if (!doubleByte) return 0;
    // The whole row is checked before anything is changed, so -1 for a single-byte character
    // leaves it untouched.
    for (WORD i = 0; i < count; i = static_cast<WORD>(i + spanAt(cells, i, count)))
      if (!isDouble(cells[i]) && !freeAt(session, cells, i, count)) return -1;
    MdfPairBlanks(session, cells, count, fillerOnly);
    return 0;
  }
  const WORD charCells = cellsPerChar(doubleByte ? 2 : 1, sizeMode);
  WORD i = 0;
  while (i < count) {
    if (isPadding(cells[i])) {
      ++i;
      continue;
    }
    // A blank of the mode needs enough plain blank cells in a row. With fillerOnly, one typed
    // space among them is enough to leave the group as it is.
    bool slot = i + charCells <= count;
    for (WORD k = 0; slot && k < charCells; ++k) {
      const MdDisplayCell& c = cells[i + k];
      slot = plainBlankCell(c) && (!fillerOnly || MdfCellIsEmpty(&c));
    }
    if (slot) {
      writeModeBlank(session, cells, i, charCells, sizeMode, doubleByte != 0);
      i = static_cast<WORD>(i + charCells);
    } else {
      i = static_cast<WORD>(i + spanAt(cells, i, count));
    }
  }
  return 0;
}

// Packs a row of a size mode into one cell per character byte, in place. The first pass changes
// nothing and returns -1 for a cell that does not belong to the mode; the second does the packing.
// The return value is the number of single-byte positions the row offers, not of the characters
// found. Without a size mode the row stays unchecked and count is returned.
int MdfCompressKind(MdDisplayCell* cells, WORD count, int sizeMode, int keepDoubleByte, int keepEnteredBlanks) {
  if (sizeMode < 1 || sizeMode > 3) return count;
  const BYTE bits = sizeBitsOf(sizeMode);
  const WORD per = cellsPerChar(1, sizeMode);
  // The check: characters of the mode, and blanks between them.
  for (WORD i = 0; i < count;) {
    const MdDisplayCell& c = cells[i];
    if (isDouble(c) && !keepDoubleByte) return -1;
    if ((c.flags & MD_CELL_SIZE_BITS) == bits && isStart(c)) {
      const WORD span = static_cast<WORD>(isDouble(c) ? 2 * per : per);
      if (i + span > count) return -1;
      // The cells behind a character's codes must be 0 and must not begin another character. For a
      // double-byte character the check starts at its third cell, as the second holds a code.
      for (WORD k = isDouble(c) ? 2 : 1; k < span; ++k)
        if (cells[i + k].code != 0 || isStart(cells[i + k])) return -1;
      i = static_cast<WORD>(i + span);
      continue;
    }
    if ((c.flags & MD_CELL_SIZE_BITS) == bits && c.code == 0) {
      ++i;  // an empty cell of the mode
      continue;
    }
    if (!plainBlankCell(c) && !(MdfCellIsEmpty(&c) && !isDouble(c))) return -1;
    // A typed space has a single cell and no size, so the packing could not tell it from an unused
    // cell. When such spaces are to be kept the row is refused.
    if (keepEnteredBlanks && !MdfCellIsEmpty(&c) && c.code == kSpace) return -1;
    ++i;
  }
  // The pack: one cell per character byte; blanks per character position.
  WORD out = 0, blanks = 0;
  // The write position cannot pass the read position, because a character shrinks or keeps its
  // size. This is what allows packing within the same row.
  for (WORD i = 0; i < count;) {
    MdDisplayCell c = cells[i];
    if ((c.flags & MD_CELL_SIZE_BITS) == bits && isStart(c)) {
      blanks = 0;
      if (isDouble(c)) {
        MdDisplayCell second = cells[i + 1];
        c.flags &= static_cast<BYTE>(~MD_CELL_SIZE_BITS);
        second.flags &= static_cast<BYTE>(~MD_CELL_SIZE_BITS);
        cells[out++] = c;
        cells[out++] = second;
        i = static_cast<WORD>(i + 2 * per);
      } else {
        c.flags &= static_cast<BYTE>(~MD_CELL_SIZE_BITS);
        cells[out++] = c;
        i = static_cast<WORD>(i + per);
      }
      continue;
    }
    // As many blank cells as a character is wide make one blank position, and a shorter run before
    // a character is dropped. In mode 1, "A" and its 0, four blanks, "B" and its 0 and two blanks
    // become "A", two fillers, "B" and one filler.
    if (++blanks == per) {
      blanks = 0;
      c.flags &= static_cast<BYTE>(~MD_CELL_SIZE_BITS);
      MdfMakeFiller(&c);
      cells[out++] = c;
    }
    ++i;
  }
  blankRange(cells, out, count);
  for (WORD i = out; i < count; ++i) cells[i].flags &= static_cast<BYTE>(~MD_CELL_SIZE_BITS);
  return count / per;
}

// The reverse of MdfCompressKind: spreads one cell per byte over the cells of the size mode.
// Returns the cells used, or -1 for lack of memory or an unwanted double-byte character; both are
// found before target is written. Characters that no longer fit are left out.
int MdfExpandKind(const MdDisplayCell* source, MdDisplayCell* target, WORD count, int sizeMode, int keepDoubleByte) {
  if (sizeMode < 1 || sizeMode > 3) {
    if (source != target) std::memmove(target, source, sizeof(MdDisplayCell) * count);
    return count;
  }
  const BYTE bits = sizeBitsOf(sizeMode);
  const WORD per = cellsPerChar(1, sizeMode);
  // The characters that fit, and where each one goes.
  struct Placed {
    WORD from, to;
    bool doubleByte;
  };
  Placed* placed = static_cast<Placed*>(MdwHeapAlloc(sizeof(Placed) * (count ? count : 1)));
  if (!placed) return -1;
  WORD n = 0, used = 0;
  for (WORD i = 0; i < count;) {
    const bool doubleByte = (source[i].flags & MD_CELL_LEAD) == MD_CELL_LEAD && i + 1 < count;
    if (doubleByte && !keepDoubleByte) {
      MdwHeapFree(placed);
      return -1;
    }
    const WORD cells = static_cast<WORD>(doubleByte ? 2 * per : per);
    if (used + cells > count) break;
    placed[n++] = Placed{i, used, doubleByte};
    used = static_cast<WORD>(used + cells);
    i = static_cast<WORD>(i + (doubleByte ? 2 : 1));
  }
  // Going from the last character to the first allows source and target to be the same row: a
  // character's new place is not before its old one, so cells still to be read are not
  // overwritten. With 2 cells per character, the one in cell 3 goes to cells 6 and 7.
  for (WORD k = n; k-- > 0;) {
    const Placed p = placed[k];
    MdDisplayCell first = source[p.from];
    const MdDisplayCell second = p.doubleByte ? source[p.from + 1] : MdDisplayCell{};
    if (MdfCellIsEmpty(&first)) MdfMakeFiller(&first);
    const WORD cells = static_cast<WORD>(p.doubleByte ? 2 * per : per);
    for (WORD c = 0; c < cells; ++c) {
      MdDisplayCell& t = target[p.to + c];
      const BYTE marks = first.flags & MD_CELL_MARKS;
      if (c == 0) {
        t = first;
        t.flags = static_cast<BYTE>((first.flags & ~(MD_CELL_SIZE_BITS | MD_CELL_HALF)) | bits);
      } else if (c == 1 && p.doubleByte) {
        t = second;
        t.flags = static_cast<BYTE>((second.flags & ~(MD_CELL_SIZE_BITS | MD_CELL_HALF)) | bits);
      } else {
        // Filling cells take the marks and the attribute of the character's first cell, so the
        // whole character has the same look.
        t = MdDisplayCell{static_cast<BYTE>(marks | bits | (p.doubleByte ? MD_CELL_DOUBLE : 0)), first.attribute, 0};
      }
    }
  }
  MdwHeapFree(placed);
  blankRange(target, used, count);
  return used;
}

WORD MdfCountBlankCells(const WCT* session, const MdDisplayCell* cells, WORD count, int blankMode) {
  WORD blanks = 0;
  for (WORD i = 0; i < count;) {
    const WORD span = spanAt(cells, i, count);
    // Blanks are counted anywhere in the row, between characters too, unlike the leading and
    // trailing counts. Typed spaces count in the MD_BLANKS_EVERY mode alone.
    if (freeAt(session, cells, i, count) && (blankMode == MD_BLANKS_EVERY || MdfCellIsEmpty(&cells[i])))
      blanks = static_cast<WORD>(blanks + span);
    i = static_cast<WORD>(i + span);
  }
  return blanks;
}

WORD MdfSqueezeBlanks(const WCT* session, MdDisplayCell* cells, WORD count, int blankMode) {
  WORD out = 0;
  for (WORD i = 0; i < count;) {
    const WORD span = spanAt(cells, i, count);
    const bool blank = freeAt(session, cells, i, count) && (blankMode == MD_BLANKS_EVERY || MdfCellIsEmpty(&cells[i]));
    if (!blank) {
      // The characters keep their order and close up to the left. "A B C" in 5 cells with typed
      // spaces becomes "ABC" and two fillers in the MD_BLANKS_EVERY mode, and 2 is returned.
      if (out != i) std::memmove(&cells[out], &cells[i], sizeof(MdDisplayCell) * span);
      out = static_cast<WORD>(out + span);
    }
    i = static_cast<WORD>(i + span);
  }
  blankRange(cells, out, count);
  return static_cast<WORD>(count - out);
}

void MdfMarkDbCells(PCT* block, MdDisplayCell* cells, WORD count) {
  const WCT* session = block->session;
  if (!session || (session->recordCodeKind != 4 && session->recordCodeKind != 5) || !count) return;
  for (WORD i = 0; i < count;) {
    if ((cells[i].flags & MD_CELL_LEAD) == MD_CELL_LEAD) {
      const WORD span = spanAt(cells, i, count);
      const bool blank = doubleBlankAt(session, cells, i, count);
      for (WORD k = 0; k < span; ++k) {
        // A double-byte blank loses the mark like single-byte text; other double-byte characters
        // get it on each of their cells.
        if (blank)
          cells[i + k].attribute &= static_cast<BYTE>(~MD_ATTR_DB_MARK);
        else
          cells[i + k].attribute |= MD_ATTR_DB_MARK;
      }
      i = static_cast<WORD>(i + span);
    } else {
      cells[i++].attribute &= static_cast<BYTE>(~MD_ATTR_DB_MARK);
    }
  }
  // The last cell of the row stays unmarked even when a double-byte character ends there, so this
  // must come after the loop.
  cells[count - 1].attribute &= static_cast<BYTE>(~MD_ATTR_DB_MARK);
}

namespace {

// One character of a number being re-edited.
struct NumberPiece {
  WORD code;
  bool digit;  // a digit or the fill character
  bool blank;  // a blank between the characters of the number
};

}  // namespace

// Rebuilds the number: the scan keeps digits, point and inner blanks, then the row is written anew
// from its end with separators, minus and sign. Returns 0 when done, 1 mostly for contents that
// are no number of this field, and -1 for an empty field, lack of memory or lack of room. The
// cells stay untouched until the new row is complete. They must number block->cellCount.
int MdfNumericReedit(PCT* block, MdDisplayCell* cells, int leadingZero, int) {
  const WORD n = block->cellCount;
  if (!n) return -1;
  const WCT* session = block->session;
  const DWORD settings = block->numericSettings;
  const bool keepBlanks = session && MdfKeepsEnteredBlanks(session);
  CellCopy work(cells, n);
  auto* pieces = static_cast<NumberPiece*>(MdwHeapAlloc(sizeof(NumberPiece) * n));
  auto* row = static_cast<MdDisplayCell*>(MdwHeapAlloc(sizeof(MdDisplayCell) * n));
  struct Release {
    void* a;
    void* b;
    ~Release() {
      if (a) MdwHeapFree(a);
      if (b) MdwHeapFree(b);
    }
  } release{pieces, row};
  if (!work.cells || !pieces || !row) return -1;
  // The scan works on a packed copy, so positions below count characters and not cells, whatever
  // the size mode.
  const int chars = MdfCompressKind(work.cells, n, block->sizeMode, 0, keepBlanks);
  if (chars <= 0) return 1;

  const WORD point = static_cast<BYTE>(block->decimalPoint);
  const WORD separator = static_cast<BYTE>(block->thousandsSeparator);
  const WORD sign = block->signCharacter;
  const WORD fill = static_cast<BYTE>(block->fillCharacter);
  // The fill character stands for a digit only when the field's setting and the request option are
  // both on and the character is not 0.
  const bool fillMode = (settings & MD_FIELD_FILL) && (block->requestOptions & MD_REQUEST_FILL_MODE) && fill;
  bool seenSign = false, seenMinus = false, seenPoint = false;
  int digits = 0, count = 0, lastText = -1, numberEnd = 0;
  // The scan: which characters a number may hold.
  for (int i = 0; i < chars; ++i) {
    const MdDisplayCell& c = work.cells[i];
    if (MdfCellIsEmpty(&c)) {
      // Blanks before the first recorded character are left out, as count is still 0 there.
      if (count) pieces[count++] = NumberPiece{kSpace, false, true};
      continue;
    }
    if (isDouble(c)) return 1;
    const WORD code = c.code;
    lastText = i;
    if (code == kSpace) {
      if (keepBlanks) return 1;
      if (count) pieces[count++] = NumberPiece{kSpace, false, true};
      continue;
    }
    // The sign character is tested before the minus, so a field whose sign character is "-" treats
    // it as the sign. Sign, minus and separators are not recorded as pieces; they are put back at
    // their proper places when the row is written.
    if (sign && code == sign) {
      if (!(settings & MD_FIELD_SIGN) || seenSign) return 1;
      seenSign = true;
    } else if (code == '-') {
      if (!(settings & MD_FIELD_MINUS) || seenMinus) return 1;
      seenMinus = true;
    } else if (point && code == point) {
      if (!block->decimalPlaces || seenPoint) return 1;
      seenPoint = true;
      numberEnd = i + 1;
      pieces[count++] = NumberPiece{code, false, false};
    } else if (separator && code == separator) {
      if (!(settings & MD_FIELD_SEPARATORS)) return 1;
    } else if (isDigit(code) || (fillMode && code == fill)) {
      ++digits;
      numberEnd = i + 1;
      pieces[count++] = NumberPiece{code, true, false};
    } else {
      return 1;
    }
  }
  const bool minusTrailing = settings & MD_FIELD_MINUS_TRAILING;
  blankRange(row, 0, n);
  // A minus typed before its digits is accepted as it stands. The row is left as typed, so the
  // user can go on with the number.
  if (seenMinus && !digits && !minusTrailing) {
    MdfExpandKind(row, cells, n, block->sizeMode, 0);
    return 0;
  }
  // Blanks after the number are not part of it.
  while (count && pieces[count - 1].blank) --count;
  // Leading zeros of the integer part; one stays when no other digit
  // stands before the point.
  int pointAt = count;
  // The point is the one piece that is neither digit nor blank. Without a point, pointAt stays at
  // count and the whole number is its integer part.
  for (int i = 0; i < count; ++i)
    if (!pieces[i].digit && !pieces[i].blank) pointAt = i;
  // For "007" first ends at 2 and leaves "7". For "00.5" it reaches the point and steps back to
  // the second zero, giving "0.5"; "000" leaves one zero in the same way.
  int first = 0;
  while (first < pointAt && (pieces[first].blank || (pieces[first].digit && pieces[first].code == '0'))) ++first;
  if (first == pointAt && first > 0) {
    int zero = first - 1;
    while (zero > 0 && pieces[zero].blank) --zero;
    if (pieces[zero].digit) first = zero;
  }
  const bool digitBeforePoint = first < pointAt;

  // The row, from its end: the number ends where its last character stood.
  int o = lastText >= 0 ? lastText + 1 : chars;
  // Fills the row from right to left and returns false once cell 0 is taken. The row holds one
  // cell per character; MdfExpandKind spreads it over the size mode at the end.
  auto put = [&](WORD code) {
    if (o == 0) return false;
    row[--o] = MdDisplayCell{MD_CELL_START, 0, code};
    return true;
  };
  if (seenMinus && minusTrailing) {
    // In the last cell when the number reaches it (the number then ends
    // one cell earlier), else next to the number.
    o = numberEnd < chars ? numberEnd + 1 : chars;
    put('-');
  }
  int integerDigits = 0;
  for (int i = count - 1; i >= first; --i) {
    const NumberPiece& p = pieces[i];
    const bool integer = i < pointAt;
    if (p.digit && integer) {
      // The separator goes in before the fourth, seventh and further integer digits, counted from
      // the right, so 1234567 becomes 1,234,567. Five digits in a field of five cells need six and
      // give -1.
      if ((settings & MD_FIELD_SEPARATORS) && separator && integerDigits > 0 && integerDigits % 3 == 0 &&
          !put(separator))
        return -1;
      ++integerDigits;
    }
    if (!put(p.blank ? kSpace : p.code)) return -1;
    if (p.blank) MdfMakeFiller(&row[o]);
    // The point has just been written, so the zero lands directly to its left and ".5" becomes
    // "0.5". Without a point, i does not reach pointAt and no zero is added.
    if (i == pointAt && !digitBeforePoint && leadingZero && !put('0')) return -1;
  }
  // Since the row grows to the left, the minus is written before the sign character and the sign
  // ends up as the first character of the row.
  if (seenMinus && !minusTrailing && !put('-')) return 1;
  // The sign is added whether or not the user typed it, but not to a row without digits or point.
  if ((settings & MD_FIELD_SIGN) && sign && count > first && !put(sign)) return 1;
  MdfExpandKind(row, cells, n, block->sizeMode, 0);
  return 0;
}
