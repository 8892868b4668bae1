// The ruled-line and box tables of a loaded form (the window layer's line
// and box records, which its drawing reads), the special-item table and the
// region table, from terms that MdfCheckFormTerms checked.
#include <cstring>

#include "form_cache.h"
#include "window_layer.h"

namespace {

// The form's terms store numbers high byte first, whatever the machine's order: the bytes 0x01
// 0x2C give 300.
WORD be16(const BYTE* p) { return static_cast<WORD>(p[0] << 8 | p[1]); }
DWORD be32(const BYTE* p) { return DWORD(be16(p)) << 16 | be16(p + 2); }

// Feature numbers for MdfFormSupports; the builders below go on only when its answer is exactly 1.
constexpr int kLineFeature = 100;
constexpr int kRegionFeature = 300;

// Item frame bits of the attribute's option word and the line kind each
// makes: bit 13 at the top of the row, bit 12 at its bottom (flag bit 7),
// bit 2 through the item's first column (flag bit 6).
constexpr struct {
  WORD bit;
  BYTE kind;
} kFrameLines[] = {{0x2000, MD_LINE_TOP}, {0x1000, MD_LINE_BOTTOM}, {0x0004, MD_LINE_MIDDLE}};

// Record option bits that the line entry keeps: the suppress marks (0 and
// 2), always redrawn (1), two-point (7).
constexpr BYTE kRecordOptions = 0x87;
// This bit belongs to the form as a whole. When set, it is copied into the entries' options as
// kEntryLineOption, for record lines and item frames alike.
constexpr BYTE kFormLineOption = 0x20;  // the form's line option byte
constexpr BYTE kEntryLineOption = 0x08;
constexpr BYTE kDefaultColour = 0x40;
// Box record options.
constexpr BYTE kBoxRounded = 0x04;
// The sense is inverted: a box has its frame unless this bit is set.
constexpr BYTE kBoxNoFrame = 0x08;

// Code 226, for example, gives pattern 6. Code 240 and codes outside the table both give 0, and
// boxOfRecord then leaves the fill bit off.
BYTE fillPattern(BYTE code) {
  static constexpr BYTE kCodes[][2] = {{224, 2}, {225, 4}, {226, 6}, {227, 5}, {228, 7},
                                       {229, 8}, {230, 9}, {240, 0}, {246, 3}, {247, 1}};
  for (const auto& c : kCodes)
    if (c[0] == code) return c[1];
  return 0;
}

// The mask of the regions an area of cells touches, or 0 for a form without a region table. The
// region table therefore has to be in form->fit before the line tables are built, or their masks
// come out as 0.
WORD regionBitsOf(const MEDT* form, int column, int row, int width, int height) {
  const MdRegionTable* regions = form->fit->regionTable;
  if (!regions) return 0;
  return MdfRegionBits(regions, static_cast<WORD>(column), static_cast<WORD>(row), static_cast<WORD>(width),
                       static_cast<WORD>(height));
}

// For a plain line, c2 and r2 are the start and c1 is the length, across for top and bottom lines
// and down for the others. A top line with c1 10, c2 5 and r2 3 covers ten cells of row 3 from
// column 5. For a two-point line c1 is no length, so the single cell at c2, r2 is looked up.
WORD lineRegionBits(const MEDT* form, const MdLineRecord& l) {
  if (l.options & MD_LINE_TWO_POINT) return regionBitsOf(form, l.c2, l.r2, 1, 1);
  const BYTE kind = l.position & MD_LINE_KIND_MASK;
  const bool horizontal = kind == MD_LINE_TOP || kind == MD_LINE_BOTTOM;
  return regionBitsOf(form, l.c2, l.r2, horizontal ? l.c1 : 1, horizontal ? 1 : l.c1);
}

// The partition (1-based) whose input/output range holds an item list
// entry; 1 for forms without partitions.
BYTE partitionOf(const MdFormView* v, WORD item, bool firstKind) {
  if (!firstKind) return 1;
  const MdTerm& parts = v->terms[MD_TERM_PARTITIONS];
  const MdTerm& order = v->terms[MD_TERM_ORDER];
  for (WORD p = 0; p < be16(parts.data); ++p) {
    // Ranges count order entries from 1, and a first of 0 marks an empty one. A range of 4 to 6
    // reads the order list at byte offsets 6, 8 and 10.
    const WORD first = be16(parts.data + 2 + p * 8), last = be16(parts.data + 4 + p * 8);
    for (WORD i = first; first && i <= last; ++i)
      if ((be16(order.data + (i - 1) * 2) & 0x7FFF) == item) return static_cast<BYTE>(p + 1);
  }
  return 1;
}

struct Counts {
  WORD lines = 0, boxes = 0;
};

// These counts size the blocks that MdfBuildLineTables fills, so both walks must tell the record
// types apart and step over them in the same way. A differing step here would make the fill run
// past its block.
Counts recordCounts(const MdTerm& t) {
  Counts c;
  for (DWORD at = 0; at < t.length;) {
    const BYTE type = t.data[at];
    if (type == MD_BOX_TYPE) {
      ++c.boxes;
      at += MD_BOX_RECORD_SIZE;
    } else {
      ++c.lines;
      at += type == MD_LONG_LINE_TYPE ? MD_LONG_LINE_SIZE : MD_LINE_SHORT_SIZE;
    }
  }
  return c;
}

template <class Block>
Block* allocateBlock(const char* tag, size_t recordSize, WORD count) {
  // One allocation holds the block header and, right behind it, the records; the callers point the
  // table at block + 1.
  const size_t size = sizeof(Block) + recordSize * count;
  auto* block = static_cast<Block*>(MdwHeapAlloc(size));
  if (!block) return nullptr;
  // The zeroed block matters to the callers: the table's count starts at 0 and serves as the next
  // free index while the records are filled in.
  std::memset(block, 0, size);
  std::memcpy(block->tag, tag, 8);
  return block;
}

// The two record forms agree up to c1 at byte 4. The long one then has r1, c2, r2 and a page byte,
// where 0 means page 1; the short one goes straight to c2 and r2, so r1 stays 0 and the page is 1.
MdLineRecord lineOfRecord(const BYTE* r, BYTE lineOptions, BYTE codeKind) {
  MdLineRecord l{};
  const BYTE type = r[0], option = r[1];
  // The low bits say where the line runs and come from the record; the style bits, with the thick
  // mark, are worked out from type and option and merged in.
  l.position = static_cast<BYTE>((r[2] & MD_LINE_KIND_MASK) | MdfStyleBits(MdfLineStyle(type, option, codeKind)));
  l.colour = r[3];
  l.options = static_cast<BYTE>((option & kRecordOptions) | ((lineOptions & kFormLineOption) ? kEntryLineOption : 0));
  l.c1 = be16(r + 4);
  if (type == MD_LONG_LINE_TYPE) {
    l.r1 = be16(r + 6);
    l.c2 = be16(r + 8);
    l.r2 = be16(r + 10);
    l.page = r[12] ? r[12] : 1;
  } else {
    l.c2 = be16(r + 6);
    l.r2 = be16(r + 8);
    l.page = 1;
  }
  return l;
}

MdBoxRecord boxOfRecord(const BYTE* r, BYTE codeKind) {
  MdBoxRecord b{};
  const BYTE option = r[1];
  b.fillPattern = fillPattern(r[2]);
  // Frame, fill and rounded corners are independent bits. An option of 0x0C with fill code 226
  // gives a rounded, filled box without a frame.
  b.kind = static_cast<BYTE>(((option & kBoxNoFrame) ? 0 : MD_BOX_FRAME) | (b.fillPattern ? MD_BOX_FILL : 0) |
                             ((option & kBoxRounded) ? MD_BOX_ROUNDED : 0));
  b.options = option & MD_LINE_ALWAYS;
  b.frameStyle = MdfStyleBits(MdfLineStyle(MD_BOX_TYPE, option, codeKind));
  // The record has a single colour, which serves both the frame and the fill.
  b.frameColour = b.fillColour = r[3];
  b.c1 = be16(r + 4);
  b.r1 = be16(r + 6);
  b.c2 = be16(r + 8);
  b.r2 = be16(r + 10);
  return b;
}

}  // namespace

BYTE MdfLineStyle(BYTE type, BYTE option, BYTE codeKind) {
  // Every code kind draws a record's line alike: the line kind comes from
  // the low two bits of a short line's type, from option bits 3 and 4 of
  // the longer lines and of boxes; option bit 5 makes it thick.
  (void)codeKind;
  const int kind = type < MD_BOX_TYPE ? type & 0x03 : (option >> 3) & 0x03;
  // A box option of 0x38 has bits 3, 4 and 5 set: kind 3 plus 4 for thick, so the result is
  // MD_ITEM_FRAME_STYLE + 7. The result always lies in the eight styles that MdfStyleBits accepts.
  return static_cast<BYTE>(MD_ITEM_FRAME_STYLE + kind + ((option & 0x20) ? 4 : 0));
}

// Undoes the numbering of MdfLineStyle: the low two bits are the line kind and the upper four
// styles are thick. Style + 6 gives kind 2 with MD_LINE_THICK; a style outside the eight gives 0.
BYTE MdfStyleBits(BYTE style) {
  if (style < MD_ITEM_FRAME_STYLE || style > MD_ITEM_FRAME_STYLE + 7) return 0;
  const int n = style - MD_ITEM_FRAME_STYLE;
  return static_cast<BYTE>((n & 0x03) | (n >= 4 ? MD_LINE_THICK : 0));
}

// Fills the tables from the form's line records when it has them, else derives lines from the
// items' frame bits. Returns 0, also when there is nothing to build, or -4 when memory runs out.
// Without a session nothing is switched off and the code kind is 0.
LONG MdfBuildLineTables(MEDT* form, const MdFormView* view, WCT* session) {
  const bool linesOff = session && session->rules.linesOff, boxesOff = session && session->rules.boxesOff;
  const BYTE codeKind = session ? session->recordCodeKind : 0;
  const MdTerm& records = view->terms[MD_TERM_LINES];
  // Records win outright: a form that has them gets no item frames, even if its lines and boxes
  // are both switched off.
  const bool fromRecords = MdfFormSupports(view->header, kLineFeature) == 1 &&
                           (view->areaFlags & MD_AREA_LINE_RECORDS) && records.length;
  const bool firstKind = form->flags & MD_MEDT_FIRST_KIND;
  if (fromRecords) {
    const Counts c = recordCounts(records);
    MdLineBlock* lines = nullptr;
    MdBoxBlock* boxes = nullptr;
    if (!linesOff && c.lines) {
      lines = allocateBlock<MdLineBlock>("DOLDLINT", sizeof(MdLineRecord), c.lines);
      if (!lines) return -4;
      // The block is hung on the form at once, so it stays reachable from there if the box block
      // below can't be allocated and the function returns -4.
      form->fit->lineTable = lines;
      lines->table.lines = reinterpret_cast<MdLineRecord*>(lines + 1);
    }
    if (!boxesOff && c.boxes) {
      boxes = allocateBlock<MdBoxBlock>("DOLDRECT", sizeof(MdBoxRecord), c.boxes);
      if (!boxes) return -4;
      form->fit->boxTable = boxes;
      boxes->table.boxes = reinterpret_cast<MdBoxRecord*>(boxes + 1);
    }
    // A record whose table is switched off is still stepped over by its own size, since the next
    // record can be found in no other way.
    for (DWORD at = 0; at < records.length;) {
      const BYTE* r = records.data + at;
      if (r[0] == MD_BOX_TYPE) {
        if (boxes) {
          MdBoxRecord& b = boxes->table.boxes[boxes->table.count++];
          b = boxOfRecord(r, codeKind);
          // Both corners belong to the box, hence the + 1: columns 3 to 7 are five cells wide.
          b.blockMask = regionBitsOf(form, b.c1, b.r1, b.c2 - b.c1 + 1, b.r2 - b.r1 + 1);
        }
        at += MD_BOX_RECORD_SIZE;
        continue;
      }
      if (lines) {
        MdLineRecord& l = lines->table.lines[lines->table.count++];
        l = lineOfRecord(r, view->lineOptions, codeKind);
        l.blockMask = lineRegionBits(form, l);
      }
      at += r[0] == MD_LONG_LINE_TYPE ? MD_LONG_LINE_SIZE : MD_LINE_SHORT_SIZE;
    }
    return 0;
  }
  if (linesOff) return 0;
  // Item frames: one line per frame bit of each item's option word.
  const MdTerm& items = view->terms[MD_TERM_ITEMS];
  const MdTerm& attrs = view->terms[MD_TERM_ATTRIBUTES];
  // Two passes over the items: the first counts the frame bits to size the block, the second
  // writes the lines. Both must skip the same entries and test the same bits.
  WORD count = 0;
  // The length test covers a form without items, where there is no end entry to read. The second
  // pass needs no such test, because a count above 0 proves that items exist.
  for (DWORD at = 0; items.length && !MdfIsEndEntry(items.data + at); at += MD_ITEM_ENTRY) {
    const WORD a = be16(items.data + at);
    if (a == MD_NO_OFFSET) continue;
    for (const auto& f : kFrameLines)
      if (be16(attrs.data + a + 4) & f.bit) ++count;
  }
  if (!count) return 0;
  MdLineBlock* lines = allocateBlock<MdLineBlock>("DOLDLINT", sizeof(MdLineRecord), count);
  if (!lines) return -4;
  form->fit->lineTable = lines;
  lines->table.lines = reinterpret_cast<MdLineRecord*>(lines + 1);
  const BYTE style = MdfStyleBits(MD_ITEM_FRAME_STYLE);
  WORD index = 0;
  // The index moves in the loop header so that items skipped for want of attributes are counted
  // too; partitionOf compares it with the item numbers of the order list.
  for (DWORD at = 0; !MdfIsEndEntry(items.data + at); at += MD_ITEM_ENTRY, ++index) {
    const BYTE* e = items.data + at;
    const WORD a = be16(e);
    if (a == MD_NO_OFFSET) continue;
    const BYTE* attr = attrs.data + a;
    for (const auto& f : kFrameLines) {
      if (!(be16(attr + 4) & f.bit)) continue;
      MdLineRecord& l = lines->table.lines[lines->table.count++];
      l.position = static_cast<BYTE>(f.kind | style);
      l.colour = kDefaultColour;
      l.options = static_cast<BYTE>((attr[0] & 0x01) | ((view->lineOptions & kFormLineOption) ? kEntryLineOption : 0));
      l.page = partitionOf(view, index, firstKind);
      // A line through the first column is one row long; top and bottom lines take the item's
      // width. An item 12 wide with bits 0x2000 and 0x0004 makes a top line of length 12 and a
      // middle line of length 1.
      l.c1 = f.kind == MD_LINE_MIDDLE ? 1 : be16(e + 8);
      l.c2 = be16(e + 6);
      l.r2 = be16(e + 4);
      l.blockMask = lineRegionBits(form, l);
    }
  }
  return 0;
}

// Turns the special-item list into a table indexed by type, with positions lowered by the cursor
// offset. If a type is listed twice, the later entry's position stays. A form without the list
// gets no table and the result is 0.
LONG MdfBuildSpecialItems(MEDT* form, const MdFormView* view) {
  const MdTerm& list = view->terms[MD_TERM_SPECIAL];
  if (!(view->areaFlags & MD_AREA_SPECIAL) || !list.length) return 0;
  auto* table = static_cast<MdSpecialTable*>(MdwHeapAlloc(sizeof(MdSpecialTable)));
  if (!table) return -4;
  std::memset(table, 0, sizeof *table);
  std::memcpy(table->tag, "DOLDSPIT", 8);
  // The cursor offset of the form's cursor option.
  const BYTE c = view->cursorOption;
  // The offset is 3 with the cursor option off, 6 when both the six and the marked bit are set,
  // and 5 in the remaining cases.
  const DWORD offset = !(c & MD_CURSOR_ON) ? 3 : ((c & MD_CURSOR_SIX) && (c & MD_CURSOR_MARKED)) ? 6 : 5;
  for (WORD i = 0; i < be16(list.data); ++i) {
    const BYTE* e = list.data + 2 + i * MD_SPECIAL_ENTRY;
    const WORD type = be16(e);
    const DWORD position = be32(e + 2);
    // With offset 5, position 12 is stored as 7. Positions up to the offset become 0, as the
    // unsigned subtraction would otherwise wrap to a huge number.
    table->positions[type - MD_SPECIAL_FIRST_TYPE] = position > offset ? position - offset : 0;
    table->flags |= type <= 6 ? MD_SPECIAL_CURSOR : MD_SPECIAL_OTHER;
  }
  form->fit->specialTable = table;
  return 0;
}

// The table goes to the caller through out and is not attached to the form here. A null out with
// result 0 means the form has no regions; with -4 there was no memory.
LONG MdfBuildRegionTable(const MdFormView* view, MdRegionTable** out) {
  *out = nullptr;
  const MdTerm& list = view->terms[MD_TERM_REGIONS];
  if (MdfFormSupports(view->header, kRegionFeature) != 1 || !list.length) return 0;
  auto* table = static_cast<MdRegionTable*>(MdwHeapAlloc(sizeof(MdRegionTable)));
  if (!table) return -4;
  std::memset(table, 0, sizeof *table);
  // The slots form a grid of three rows by three columns, numbered row * 3 + column; these are the
  // highest indexes, and the searches below start from them.
  table->highRow = table->highColumn = 2;
  // The slot of a region by the top three bits of its position code: the
  // main area in the middle, the bars above, below, left and right, then
  // the top-left, top-right and bottom-left corners.
  static constexpr BYTE kSlotOfCode[8] = {4, 1, 7, 3, 5, 0, 2, 6};
  // The whole word is compared with the end mark, because its top three bits alone, 7, are also a
  // valid position code.
  for (DWORD at = 0; be16(list.data + at) != 0xFFFF; at += MD_REGION_RECORD) {
    const BYTE* r = list.data + at;
    const WORD type = be16(r + 10);
    // A position code of 0x4000 gives 2, which maps to slot 7: row 2, column 1, the bar below the
    // main area.
    MdRegionSlot& s = table->slots[kSlotOfCode[be16(r) >> 13]];
    s.firstRow = be16(r + 2);
    s.firstColumn = be16(r + 4);
    s.lastRow = be16(r + 6);
    s.lastColumn = be16(r + 8);
    // Type 3 gives bit 0x0004. A slot that no record fills keeps bit 0, by which windowHolding
    // knows it is unused.
    s.bit = static_cast<WORD>(1u << (type - 1));
    s.type = type;
  }
  *out = table;
  return 0;
}

namespace {

// A used slot's window, when the position (along its axis, pixels from the
// current window's origin) falls inside it.
int windowHolding(const MdRegionSlot& s, PCT* const* windows, const PCT* window, int position, int cellSize,
                  bool alongRow) {
  // The windows array is indexed by type - 1, so types outside 1 to 6 are turned away before it is
  // read.
  if (!s.bit || s.type < 1 || s.type > 6) return -1;
  const PCT* target = windows[s.type - 1];
  if (!target) return -1;
  const int from = alongRow ? window->cellLeft : window->cellTop;
  const int to = alongRow ? target->cellLeft : target->cellTop;
  const int extent = alongRow ? target->cellWidthCount : target->cellHeightCount;
  // Moves the position from the current window's origin to the target's. With the current window
  // at cell 10, the target at cell 4 and cells of 8 pixels, position 5 becomes 5 + 6 * 8 = 53,
  // which lies inside a target 20 cells wide (160 pixels).
  const int translated = position + (from - to) * cellSize;
  return translated >= 0 && translated < extent * cellSize ? s.type - 1 : -1;
}

}  // namespace

// Returns the index into windows, or -1 when no window of that grid row holds the position. A
// highColumn above 2 is refused because the slot number would run into the next row.
int MdfFindRegionWindowInRow(const MdRegionTable* regions, PCT* const* windows, const PCT* window, int position,
                             int rowSlot, int cellSize) {
  if (!regions || rowSlot < 0 || rowSlot > regions->highRow || regions->highColumn > 2) return -1;
  // The search runs from the last column down, so where two windows both hold the position, the
  // one further right in the grid is returned.
  for (int c = regions->highColumn; c >= 0; --c) {
    const int found = windowHolding(regions->slots[rowSlot * 3 + c], windows, window, position, cellSize, true);
    if (found >= 0) return found;
  }
  return -1;
}

// The counterpart for a grid column: it steps through the rows from the bottom up, three slots at
// a time, and compares cell tops and heights instead of lefts and widths.
int MdfFindRegionWindowInColumn(const MdRegionTable* regions, PCT* const* windows, const PCT* window, int position,
                                int columnSlot, int cellSize) {
  if (!regions || columnSlot < 0 || columnSlot > regions->highColumn || regions->highRow > 2) return -1;
  for (int r = regions->highRow; r >= 0; --r) {
    const int found = windowHolding(regions->slots[r * 3 + columnSlot], windows, window, position, cellSize, false);
    if (found >= 0) return found;
  }
  return -1;
}
