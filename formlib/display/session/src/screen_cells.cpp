// Blanks of a field's kind in its cells and in the screen-line arrays.
#include "screen_cells.h"

#include <vector>

namespace {

// Of the old flags only the MD_CELL_MARKS bits survive, so earlier size and start bits cannot
// linger. The other attribute bits stay.
void filler(MdDisplayCell& c, BYTE flags, WORD code) {
  c.flags = static_cast<BYTE>((c.flags & MD_CELL_MARKS) | flags);
  c.attribute |= MD_ATTR_FILLER;
  c.code = code;
}
void character(MdDisplayCell& c, BYTE flags, WORD code) {
  c.flags = static_cast<BYTE>((c.flags & MD_CELL_MARKS) | flags);
  c.attribute &= static_cast<BYTE>(~MD_ATTR_FILLER);
  c.code = code;
}

// The two codes of a double-byte character as its two cells hold them.
void codesOf(const WCT* session, WORD code, WORD* first, WORD* second) {
  // Code 0x8140 splits into 0x81, 0x40, but in a Unicode session into 0x40, 0x81. A null session
  // takes the high byte first.
  if (session && session->codeKind == MD_CODE_KIND_UNICODE) {
    *first = code & 0xFF;
    *second = code >> 8;
  } else {
    *first = code >> 8;
    *second = code & 0xFF;
  }
}

// Translates the element's marks into cell flags: 0x10 gives wide, 0x20 tall, and 0x30 both.
BYTE sizeBitsOf(const PCT* window, WORD element) {
  const WORD marks = MdfWindowItem2(window, element)->attributes.marks;
  return static_cast<BYTE>(((marks & 0x10) ? MD_CELL_WIDE : 0) | ((marks & 0x20) ? MD_CELL_TALL : 0));
}

// The field's cells from the screen arrays, and back.
std::vector<MdDisplayCell> screenCells(PCT* window, WORD element) {
  // Returns a copy; changes reach the screen arrays only through putScreenCells.
  const MdIttElement* item = MdfWindowItem(window, element);
  const WORD n = MdfWindowItem2(window, element)->cells;
  const WORD* codes = MdfWindowCharacters(window) + item->it_dbaddr;
  const MdCellPair* states = MdfWindowPairs(window, MD_WB_STATES) + item->it_abaddr;
  std::vector<MdDisplayCell> cells(n);
  for (WORD i = 0; i < n; ++i) cells[i] = MdDisplayCell{states[i].flags, states[i].attribute, codes[i]};
  return cells;
}
// The vector must come from screenCells for the same element, since its size alone bounds the
// writes. Colours are left as they are.
void putScreenCells(PCT* window, WORD element, const std::vector<MdDisplayCell>& cells) {
  const MdIttElement* item = MdfWindowItem(window, element);
  WORD* codes = MdfWindowCharacters(window) + item->it_dbaddr;
  MdCellPair* states = MdfWindowPairs(window, MD_WB_STATES) + item->it_abaddr;
  for (size_t i = 0; i < cells.size(); ++i) {
    codes[i] = cells[i].code;
    states[i] = MdCellPair{cells[i].flags, cells[i].attribute};
  }
}

// Only the low four bits of it_fkind count, so 0x13 passes as kind 3.
bool blankable(const PCT* window, WORD element) {
  const int kind = MdfWindowItem(window, element)->it_fkind & 0x0F;
  return kind == 1 || kind == 3;
}

std::vector<MdDisplayCell> cellsOfScreen(const WORD* codes, const MdCellPair* states, WORD count) {
  std::vector<MdDisplayCell> cells(count);
  for (WORD i = 0; i < count; ++i) cells[i] = MdDisplayCell{states[i].flags, states[i].attribute, codes[i]};
  return cells;
}

}  // namespace

// Example: code 0x41, wide, 5 cells. Cells 0 and 2 get 0x41 with the start flag, cells 1 and 3 get
// 0, and cell 4 becomes a blank filler. With code 0 the same layout is written as fillers holding
// 0x20.
void MdfFillKindCells(MdDisplayCell* cells, WORD count, BYTE sizeBits, WORD code) {
  // Masked so that other bits in sizeBits cannot set unrelated cell flags.
  const BYTE size = sizeBits & (MD_CELL_WIDE | MD_CELL_TALL);
  auto put = [&](MdDisplayCell& c, BYTE flags, WORD value) {
    if (code)
      character(c, flags, value);
    else
      filler(c, flags, value);
  };
  const WORD value = code ? code : 0x20;
  if (!(size & MD_CELL_WIDE)) {
    for (WORD i = 0; i < count; ++i) put(cells[i], static_cast<BYTE>(size | MD_CELL_START), value);
    return;
  }
  WORD i = 0;
  for (; i + 2 <= count; i = static_cast<WORD>(i + 2)) {
    put(cells[i], static_cast<BYTE>(size | MD_CELL_START), value);
    put(cells[i + 1], size, 0);
  }
  if (i < count) MdfMakeFiller(&cells[i]);
}

// Example: 7 cells hold three normal characters and one filler, or one wide character and three
// fillers. A wide character stores its two bytes in cells 0 and 1 and 0 in cells 2 and 3.
void MdfFillKindDbCells(const WCT* session, MdDisplayCell* cells, WORD count, BYTE sizeBits, WORD code, PCT* block) {
  const BYTE size = sizeBits & (MD_CELL_WIDE | MD_CELL_TALL);
  const WORD per = (size & MD_CELL_WIDE) ? 4 : 2;
  WORD first, second;
  // Without a session the blank is 0x8140.
  codesOf(session, code ? code : (session ? session->doubleSpace : 0x8140), &first, &second);
  WORD i = 0;
  for (; i + per <= count; i = static_cast<WORD>(i + per)) {
    for (WORD k = 0; k < per; ++k) {
      const BYTE flags = static_cast<BYTE>(size | (k == 0 ? MD_CELL_LEAD : MD_CELL_DOUBLE));
      const WORD value = k == 0 ? first : k == 1 ? second : 0;
      if (code)
        character(cells[i + k], flags, value);
      else
        filler(cells[i + k], flags, value);
    }
  }
  for (; i < count; ++i) MdfMakeFiller(&cells[i]);
  // Runs last because it works on the finished cells; a null block skips it.
  if (block) MdfMarkDbCells(block, cells, count);
}

// Fields of other kinds stay unchanged. Code 0 makes every cell a filler.
void MdfBlankScreenField(PCT* window, WORD element) {
  if (!blankable(window, element)) return;
  std::vector<MdDisplayCell> cells = screenCells(window, element);
  MdfFillKindCells(cells.data(), WORD(cells.size()), sizeBitsOf(window, element), 0);
  putScreenCells(window, element, cells);
}

// Passes the window as the block, so the double-byte marks are brought up to date along with the
// cells.
void MdfDbBlankScreenField(PCT* window, WORD element) {
  if (!blankable(window, element)) return;
  std::vector<MdDisplayCell> cells = screenCells(window, element);
  MdfFillKindDbCells(window->session, cells.data(), WORD(cells.size()), sizeBitsOf(window, element), 0, window);
  putScreenCells(window, element, cells);
}

// Bit 3 can be set here but not cleared: flags 0x88 with marks[0] 0 become 0x08. The range is not
// checked, so position + count must lie within the planes.
void MdfFillScreenCells(PCT* window, WORD position, WORD count, const MdCellPair& colours, const BYTE marks[2]) {
  MdCellPair* c = MdfWindowPairs(window, MD_WB_COLOURS) + position;
  MdCellPair* s = MdfWindowPairs(window, MD_WB_STATES) + position;
  for (WORD i = 0; i < count; ++i) {
    c[i] = colours;
    s[i].flags = static_cast<BYTE>((s[i].flags & 0x7F) | (marks[0] & 0x80) | (marks[0] & 0x08));
    s[i].attribute = static_cast<BYTE>((s[i].attribute & ~0x02) | (marks[1] & 0x02));
  }
}

// Counts on a temporary copy, because the counting routine takes joined cells while the screen
// keeps codes and states apart. The arrays are not changed.
WORD MdfCountLeadingScreenBlanks(const WCT* session, const WORD* codes, const MdCellPair* states, WORD count,
                                 int blankClass) {
  std::vector<MdDisplayCell> cells = cellsOfScreen(codes, states, count);
  return MdfCountLeadingBlanks(session, cells.data(), count, blankClass);
}

WORD MdfCountTrailingScreenBlanks(const WCT* session, const WORD* codes, const MdCellPair* states, WORD count,
                                  int blankClass) {
  std::vector<MdDisplayCell> cells = cellsOfScreen(codes, states, count);
  return MdfCountTrailingBlanks(session, cells.data(), count, blankClass);
}
