// Questions on a loaded form's tables: the region bits of a rectangle and
// whether a field draws a frame.
#include "form_cache.h"

namespace {

// Answers two read-only questions from tables that are already built: which screen regions a
// rectangle touches, judged from where the regions start, and whether a field's kind, type and
// option bits together ask for a frame.
WORD be16(const BYTE* p) { return static_cast<WORD>(p[0] << 8 | p[1]); }

constexpr BYTE kFrameFlag = 0x20;  // attribute byte 0
constexpr WORD kFrameOption = 0x10;

}  // namespace

WORD MdfRegionBits(const MdRegionTable* regions, WORD column, WORD row, WORD width, WORD height) {
  const int lastRow = row + height - 1, lastColumn = column + width - 1;
  WORD bits = 0;
  for (int i = 8; i >= 0; --i) {
    const MdRegionSlot& s = regions->slots[i];
    if (!s.bit || s.firstRow > lastRow || s.firstColumn > lastColumn) continue;
    bits = static_cast<WORD>(bits | s.bit);
    // With regions starting at columns 1 and 41 in ascending slots, a field at column 38 of width
    // 5 takes the second bit, then the first, and stops there.
    if (s.firstRow <= row && s.firstColumn <= column) break;
  }
  return bits;
}

bool MdfFieldHasFrame(const MEDT* form, WORD element) {
  if (!form->fit || element >= form->fit->elementCount) return false;
  const MdFitElement& f = form->fitElements[element];
  const BYTE* attr = f.fie_shrtbl;
  if (!attr || be16(f.fie_bsctbl + 4) == 0) return false;  // constants and fields of row 0 draw none
  const int kind = attr[2] >> 4, type = attr[2] & 0x0F;
  const WORD option = be16(attr + 4);
  const BYTE optionByte = attr[6];
  const bool flagged = attr[0] & kFrameFlag;
  if ((kind == 1 && type >= 1 && type <= 3) || (kind == 3 && (type == 2 || type == 3)))
    return flagged && (optionByte & kFrameOption);
  if (kind == 2 && (type == 1 || type == 2)) return flagged && (option & kFrameOption);
  // Here byte 0 is not asked: options 0x10 and 0x70 give a frame, 0x50 does not.
  if ((kind == 2 || kind == 4) && type == 3) return (option & kFrameOption) && (!(option & 0x40) || (option & 0x20));
  return false;
}
