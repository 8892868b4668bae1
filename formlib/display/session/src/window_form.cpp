// The form tables of an I/O window: set up when a write brings a new form,
// reset by "CL", released by the window's close; the cell map of the
// current page, the block windows of the form's scrollable areas, and the
// hyperlinks in field data. The buffers only grow: a new form reuses a
// buffer that is large enough.
#include "window_form.h"

#include <algorithm>
#include <cstring>

#include "display_api.h"
#include "frame_dispatch.h"
#include "navigation.h"
#include "window_calls.h"

namespace {

// Big-endian, whatever the machine's own byte order: the bytes 0x01 0x2C give 300. The form's
// numbers are read through this helper and not by casting a pointer.
WORD be16(const BYTE* p) { return static_cast<WORD>(p[0] << 8 | p[1]); }

// Exactly four characters without a terminating zero, so the tags are copied with memcpy and a
// length of 4 and must not be used as C strings.
constexpr char kFormTag[4] = {'W', 'F', 'R', 'M'};
constexpr char kBlockTag[4] = {'S', 'P', 'C', 'T'};
// Set-up cuts the number of scrollable areas to this limit; area records beyond it get no block
// window.
constexpr BYTE kMaxBlocks = 255;
// This number and the next are put to MdfFormSupports, and just the answer 1 counts as support.
// Without it a form gets no block windows, and its extended attribute parts stay at 5 bytes.
constexpr int kBlockFeature = 300;
constexpr int kSixAttributeFeature = 200;
// The state bit of a window whose buffers belong to a form.
constexpr DWORD kFormSetUp = 0x0001;
// Header byte 28: bit 3 the form has attribute parts, bit 1 extended ones.
constexpr BYTE kAttributeParts = 0x08;
// Has an effect only together with kAttributeParts: a header with this bit alone has no attribute
// parts.
constexpr BYTE kExtendedParts = 0x02;

// A block window has no tables of its own, so the lookup goes to its owner and both share one form
// state. The result is null until the first set-up has stored a fieldTable.
MdWindowForm* formOf(const PCT* window) {
  const PCT* io = window->kind == MD_PCT_BLOCK_WINDOW && window->owner ? window->owner : window;
  return static_cast<MdWindowForm*>(io->fieldTable);
}

// Grows a buffer to size bytes: a smaller one is freed and a new one
// taken; -2 when the free fails, -1 when no memory is left.
LONG grow(MdBuffer& b, size_t size) {
  // A buffer that is large enough keeps its old size and its old contents, so the caller must
  // clear or overwrite the part it uses.
  if (b.data && b.size >= size) return 0;
  if (b.data) {
    if (MdwHeapFree(b.data) != 0) return -2;
    // Emptied before the new allocation, so that a failure below leaves an empty buffer and not a
    // pointer to freed memory.
    b.data = nullptr;
    b.size = 0;
  }
  // Reached for size 0 only when there is no buffer: the caller gets success with a null pointer,
  // and so must test the size or the pointer before it writes.
  if (!size) return 0;
  b.data = MdwHeapAlloc(size);
  if (!b.data) return -1;
  b.size = size;
  return 0;
}

// The buffer is marked empty even when the free fails, so a second release cannot free the same
// memory again; the failure is only reported.
bool release(MdBuffer& b) {
  const bool ok = !b.data || MdwHeapFree(b.data) == 0;
  b = MdBuffer{};
  return ok;
}

// The elements follow directly after the table's header, hence the step of one whole header.
const MdIttElement* formItems(const MEDT* form) { return reinterpret_cast<const MdIttElement*>(form->itt + 1); }

// The data width of an item as the form's tables gave it (doubled for
// wide character items), and the cells that the field output doubles.
bool doubledByMarks(const MdItt2Element& e) {
  // Applies to output kind 2 alone: marks 0x0040 double the cells, 0x0060 do not, because the
  // 0x0020 bit cancels the doubling.
  const WORD marks = e.attributes.marks;
  return e.outputKind == 2 && (marks & 0x0040) && !(marks & 0x0020);
}

MdFormView viewOf(const MEDT* form) {
  MdFormView view;
  // On failure a half-filled view is replaced by an empty one. Callers test the length of a term
  // before they use its data, so they simply find nothing.
  if (MdfFormViewOf(form->definition, form->work, &view) != 0) view = MdFormView{};
  return view;
}

// The picture items and constants of the item table as the field output
// names them.
BYTE outputKindOf(BYTE fkind) {
  // Only the low four bits choose the kind: 0x14 counts as 4 and becomes an image item. The
  // constant is tested first, the other kinds pass through unchanged.
  const BYTE kind = fkind & 0x0F;
  if (kind == MD_ITT_CONSTANT) return MD_OUT_FIXED;
  if (kind == 4) return MD_OUT_IMAGE;
  return kind;
}

}  // namespace

// ---------------------------------------------------------------------------
// Access.

MdWindowForm* MdfWindowFormOf(const PCT* window) { return formOf(window); }

// Element counts from 0 and is not checked, and the form state must exist. The pointer leads into
// a growing buffer, so it must not be kept across the set-up of another form.
MdIttElement* MdfWindowItem(const PCT* window, WORD element) {
  MdWindowForm* wf = formOf(window);
  return reinterpret_cast<MdIttElement*>(static_cast<BYTE*>(wf->buffers[MD_WB_ITEMS].data) + sizeof(MdIttHeader)) +
         element;
}

// The second table has the same shape, a header and then one record per element, so one element
// number addresses both tables.
MdItt2Element* MdfWindowItem2(const PCT* window, WORD element) {
  MdWindowForm* wf = formOf(window);
  return reinterpret_cast<MdItt2Element*>(static_cast<BYTE*>(wf->buffers[MD_WB_ITEMS2].data) + sizeof(MdIttHeader)) +
         element;
}

// One WORD per cell, indexed by an element's it_abaddr plus the cell's number within the element,
// not by a screen position.
WORD* MdfWindowCharacters(const PCT* window) { return static_cast<WORD*>(formOf(window)->buffers[MD_WB_CHARACTERS].data); }

// Serves the buffers whose entries are byte pairs; the caller must name one of those, as the cast
// checks nothing.
MdCellPair* MdfWindowPairs(const PCT* window, MdWindowBuffer which) {
  return static_cast<MdCellPair*>(formOf(window)->buffers[which].data);
}

MdDisplayCell* MdfWindowWork(const PCT* window) {
  return static_cast<MdDisplayCell*>(formOf(window)->buffers[MD_WB_WORK].data);
}

// Row and column count from 1, the index from 0: with 80 columns, row 3 and column 5 give 2 * 80 +
// 4 = 164. A place outside the form gives -1, which callers must test before they index a map.
long MdfMapIndex(const PCT* window, long row, long column) {
  const MdWindowForm* wf = formOf(window);
  const long columns = wf->settings.columns, lines = wf->settings.lines;
  if (row < 1 || column < 1 || row > lines || column > columns) return -1;
  return (row - 1) * columns + (column - 1);
}

// The map holds element numbers plus one, so that 0 can mean an empty cell. The result is the
// element number from 0, or -1 for an empty cell or a place outside the form.
long MdfFieldAt(const PCT* window, long row, long column) {
  const long at = MdfMapIndex(window, row, column);
  if (at < 0) return -1;
  const WORD item = static_cast<const WORD*>(formOf(window)->buffers[MD_WB_MAP_ITEM].data)[at];
  return item ? item - 1 : -1;
}

// Bytes that precede each input field's data in the record: 0 without attribute parts, 3 for plain
// ones, 5 for extended ones, and 6 when the form supports them and header byte 27 says 6.
BYTE MdfAttributePartLength(const BYTE* header) {
  const BYTE kind = header[MD_H_KIND];
  if (!(kind & kAttributeParts)) return 0;
  if (!(kind & kExtendedParts)) return 3;
  return MdfFormSupports(header, kSixAttributeFeature) == 1 && header[27] == 6 ? 6 : 5;
}

// Decodes the form's field record of one element. A form without field records or an item list
// gives all zeros, which the callers take as no special attributes.
MdFieldAttributes MdfFieldAttributesOf(const MEDT* form, WORD element) {
  MdFieldAttributes a{};
  const MdFormView view = viewOf(form);
  const MdTerm& fields = view.terms[MD_TERM_FIELDS];
  const MdTerm& items = view.terms[MD_TERM_ITEMS];
  if (!fields.length || !items.length) return a;
  const BYTE* entry = form->fitElements[element].fie_bsctbl;
  // The records follow the order of the item list, so the index comes from the distance of the
  // element's entry from the list's start, not from the element number.
  const DWORD index = static_cast<DWORD>(entry - items.data) / MD_ITEM_ENTRY;
  // The check of the form made the records one per item list entry.
  const BYTE* r = fields.data + index * MD_FIELD_RECORD;
  a.type = r[0];
  a.flags = r[1];
  a.display = be16(r + 2);
  a.foreground = r[4];
  a.background = r[5];
  a.marks = be16(r + 6);
  a.marks2 = be16(r + 8);
  a.nullCharacter = r[10];
  a.justify = r[11];
  a.page = r[12];
  a.lineWidth = r[13];
  a.firstColumn = r[14];
  std::memcpy(a.name, r + 16, 6);
  const MdTerm& numeric = view.terms[MD_TERM_NUMERIC];
  // The numeric records run parallel to the field records and are optional; without them the
  // editing values stay zero.
  if (numeric.length) {
    const BYTE* e = numeric.data + index * MD_NUMERIC_RECORD;
    a.editFlags = be16(e);
    a.editCharacter = e[2];
    a.decimals = e[3];
    a.grouping = e[4];
    a.numberForm = e[5];
  }
  return a;
}

void MdfBlockName(int index, char* first, char* second) {
  // "B" and the index's letter: 0 to 25 "A" to "Z", 26 to 31 "0" to "5",
  // special areas (32 and more) "S" with the letter of index - 32.
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
  // Index 27 gives "B1", 33 gives "SB". The mask below keeps the letter inside the table of 32, so
  // names repeat from index 64 on, which gives "SA" just as 32 does.
  const int n = index >= 32 ? index - 32 : index;
  *first = index >= 32 ? 'S' : 'B';
  *second = kLetters[n & 31];
}

// ---------------------------------------------------------------------------
// Hyperlinks.

const BYTE* MdfFindUrl(const BYTE* data, DWORD length, DWORD* remaining, BYTE state, int wide) {
  // Sized for the longer pattern in wide form: 9 characters of 2 bytes make 18.
  BYTE patterns[2][18];
  DWORD sizes[2];
  const char* texts[2] = {" http://", " https://"};
  for (int p = 0; p < 2; ++p) {
    const size_t n = std::strlen(texts[p]);
    for (size_t i = 0; i < n; ++i) {
      BYTE c = static_cast<BYTE>(texts[p][i]);
      if (state == 5) {
        // EBCDIC: blank 0x40, a-i 0x81.., p 0x97, s 0xA2, t 0xA3, ':' 0x7A, '/' 0x61.
        switch (c) {
          case ' ': c = 0x40; break;
          case ':': c = 0x7A; break;
          case '/': c = 0x61; break;
          case 'h': c = 0x88; break;
          case 't': c = 0xA3; break;
          case 'p': c = 0x97; break;
          case 's': c = 0xA2; break;
          default: break;
        }
      }
      if (wide) {
        // Wide text is compared with the character in the low byte first and a zero byte after it.
        patterns[p][2 * i] = c;
        patterns[p][2 * i + 1] = 0;
      } else {
        patterns[p][i] = c;
      }
    }
    sizes[p] = static_cast<DWORD>(wide ? 2 * n : n);
  }
  auto upper = [&](BYTE c) -> BYTE {
    if (state == 5) {
      // The letters lie in three separate ranges in EBCDIC, each 0x40 below its capitals: 0x88 (h)
      // becomes 0xC8 (H).
      if ((c >= 0x81 && c <= 0x89) || (c >= 0x91 && c <= 0x99) || (c >= 0xA2 && c <= 0xA9)) return c + 0x40;
      return c;
    }
    return c >= 'a' && c <= 'z' ? static_cast<BYTE>(c - 0x20) : c;
  };
  for (int round = 0; round < 2; ++round) {
    for (int p = 0; p < 2; ++p) {
      const DWORD n = sizes[p];
      if (length <= n) continue;
      // Every start from 0 to length - pattern - 1: a URL needs one letter
      // after its blank.
      for (DWORD at = 0; at + n < length; ++at) {
        if (std::memcmp(data + at, patterns[p], n) != 0) continue;
        const DWORD skip = wide ? 2 : 1;
        *remaining = length - at - skip;
        return data + at + skip;
      }
    }
    for (auto& pattern : patterns)
      for (BYTE& c : pattern) c = upper(c);
  }
  return nullptr;
}

// Returns the link as a new zero-terminated string from MdwHeapAlloc, which the caller has to
// free, and its length without the zero. The result is null, with length 0, when the item is no
// hyperlink, has no text or no link in it, or memory runs out.
char* MdfGetHyperlinkText(PCT* window, WORD element, DWORD* length) {
  *length = 0;
  const MdIttElement* item = MdfWindowItem(window, element);
  if (!(item->it_stflg & MD_IT_HYPERLINK)) return nullptr;
  const MdItt2Element* e2 = MdfWindowItem2(window, element);
  const MdWindowForm* wf = formOf(window);
  const BYTE* text = nullptr;
  DWORD textLength = 0;
  const MEDT* form = window->form;
  if (e2->outputKind == MD_OUT_FIXED) {
    const BYTE* c = form->fitElements[element].fie_exttbl;
    if (c) {
      // A constant's text starts with a length byte, and the characters follow it.
      text = c + 1;
      textLength = c[0];
    }
  } else if (wf->buffers[MD_WB_LINKS].data && e2->dataOffset != MD_NO_RECORD) {
    // The links buffer is addressed with the record's own offsets, so an element without a place
    // in the record has no link text here.
    text = static_cast<const BYTE*>(wf->buffers[MD_WB_LINKS].data) + e2->dataOffset;
    textLength = e2->dataLength;
  }
  if (!text) return nullptr;
  // A constant's text is the form's, in the display code; a data field's
  // link is record data, in the record code.
  const BYTE state = e2->outputKind == MD_OUT_FIXED ? 0 : window->session->recordCodeKind;
  DWORD rest = 0;
  const BYTE* url = MdfFindUrl(text, textLength, &rest, state, 0);
  if (!url) return nullptr;
  // Room for the whole rest of the text and the zero; the link may be shorter, since the copy
  // stops at the first blank or zero byte.
  char* out = static_cast<char*>(MdwHeapAlloc(rest + 1));
  if (!out) return nullptr;
  const BYTE blank = state == 5 ? 0x40 : 0x20;
  DWORD n = 0;
  // The blank is that of the text's own code; the characters are copied without conversion.
  while (n < rest && url[n] != blank && url[n] != 0) {
    out[n] = static_cast<char>(url[n]);
    ++n;
  }
  out[n] = 0;
  *length = n;
  return out;
}

// ---------------------------------------------------------------------------
// The cell map.

void MdfMarkBoxCells(PCT* window, const MdBoxTable* boxes) {
  // A missing table or one without boxes is normal and marks nothing.
  if (!boxes || !boxes->boxes) return;
  auto* flags = MdfWindowPairs(window, MD_WB_MAP_FLAGS);
  for (WORD b = 0; b < boxes->count; ++b) {
    const MdBoxRecord& box = boxes->boxes[b];
    for (long line = box.r1; line < box.r2; ++line)
      for (long column = box.c1; column < box.c2; ++column) {
        const long at = MdfMapIndex(window, line, column);
        // Added to the flags, so the field edges that the cell already has stay.
        if (at >= 0) flags[at].flags |= MD_MAP_BOX;
      }
  }
}

// Enters the elements of the current page into three parallel maps: edge and state flags, the
// cell's number within its element, and the element number plus one. It clears nothing, so a
// change of page has to go through MdfClearCellMap.
void MdfBuildCellMap(PCT* window) {
  MdWindowForm* wf = formOf(window);
  auto* flags = MdfWindowPairs(window, MD_WB_MAP_FLAGS);
  auto* index = static_cast<WORD*>(wf->buffers[MD_WB_MAP_INDEX].data);
  auto* items = static_cast<WORD*>(wf->buffers[MD_WB_MAP_ITEM].data);
  const MdCellPair* states = MdfWindowPairs(window, MD_WB_STATES);
  const bool frames = window->session && window->session->frame3d;
  for (WORD k = 0; k < wf->elements; ++k) {
    const MdItt2Element& e = *MdfWindowItem2(window, k);
    const MdIttElement& item = *MdfWindowItem(window, k);
    if (e.page != window->currentPage || !e.cells) continue;
    const bool image = e.outputKind == MD_OUT_IMAGE;
    // Counts the element's cells across its lines. With 10 cells at 4 per line the third line ends
    // after 2 cells, and cell 9 gets the right edge although it is in the second column.
    WORD n = 0;
    for (WORD line = 0; line < e.lines; ++line)
      for (WORD column = 0; column < e.cellsPerLine && n < e.cells; ++column, ++n) {
        const long at = MdfMapIndex(window, long(e.row) + line, long(e.column) + column);
        // A cell outside the form is left out of the map but still counted, so the numbers of the
        // cells after it stay right.
        if (at < 0) continue;
        BYTE f = 0;
        if (column == 0) f |= MD_MAP_LEFT;
        if (column + 1 == e.cellsPerLine || n + 1 == e.cells) f |= MD_MAP_RIGHT;
        if (line == 0) f |= MD_MAP_TOP;
        if (line + 1 == e.lines) f |= MD_MAP_BOTTOM;
        if (!image && n == 0 && frames && (e.attributes.flags & MD_FA_FRAME)) f |= MD_MAP_FRAME;
        if (item.it_stflg & MD_IT_OUTPUT) f |= MD_MAP_OUTPUT;
        // The states buffer is ordered by element, not by screen position, so it is read with the
        // element's own start plus n.
        if (!image && (states[item.it_abaddr + n].attribute & MD_AT_UNDERLINE)) f |= MD_MAP_UNDERLINE;
        // A box mark survives, while the other flags of the cell are replaced. Where two elements
        // overlap, the one later in the table owns the cell.
        flags[at].flags = static_cast<BYTE>((flags[at].flags & MD_MAP_BOX) | f);
        index[at] = n;
        items[at] = static_cast<WORD>(k + 1);
      }
  }
  if (window->currentPage == 1) MdfMarkBoxCells(window, wf->formBoxes);
}

// The maps must be zeroed before the build, because the build writes only cells that an element
// covers. The window's box tables are marked last, on whichever page is shown.
void MdfClearCellMap(PCT* window) {
  MdWindowForm* wf = formOf(window);
  for (int b : {MD_WB_MAP_FLAGS, MD_WB_MAP_INDEX, MD_WB_MAP_ITEM})
    if (wf->buffers[b].data) std::memset(wf->buffers[b].data, 0, size_t(wf->mapCells) * 2);
  MdfBuildCellMap(window);
  MdfMarkBoxCells(window, window->boxTable);
  MdfMarkBoxCells(window, window->callerBoxTable);
}

// ---------------------------------------------------------------------------
// Block windows.

LONG MdfFreeBlockWindows(PCT* window) {
  // A failure is remembered but does not stop the loops, so the list is empty and the count 0 in
  // the end in either case.
  bool ok = true;
  for (MdListLinks* l = window->blocks.first; l; l = l->next) {
    // The links are the head of the block's record: the same address serves as list node and as
    // PCT, and freeing the node below frees the whole record.
    PCT* block = reinterpret_cast<PCT*>(l);
    block->visibleColumns = block->visibleLines = 0;
    // The windows go first, while their records are still in the list; the records are freed in a
    // second pass.
    if (block->window) ok = MdwDestroyChildWindow(block) == 0 && ok;
  }
  while (MdListLinks* l = MdfListPopFront(&window->blocks)) ok = MdwHeapFree(l) == 0 && ok;
  window->blockCount = 0;
  window->currentBlock = nullptr;
  return ok ? 0 : -1;
}

namespace {

// The block records for count areas: the same count reuses them, more
// take the missing records, fewer destroy and free the surplus from the
// head of the list.
LONG fitBlockRecords(PCT* window, WORD count) {
  // The failure is turned into -2, so that -1 keeps the meaning "no memory" for the caller.
  if (!count) return MdfFreeBlockWindows(window) == 0 ? 0 : -2;
  while (window->blockCount > count) {
    // The record is out of the list before its window is destroyed, so a failure here returns with
    // the record already unlinked.
    PCT* block = reinterpret_cast<PCT*>(MdfListPopFront(&window->blocks));
    if (block->window && MdwDestroyChildWindow(block) != 0) return -2;
    if (MdwHeapFree(block) != 0) return -2;
    --window->blockCount;
  }
  while (window->blockCount < count) {
    auto* block = static_cast<PCT*>(MdwHeapAlloc(sizeof(PCT)));
    if (!block) return -1;
    // Only the tag and the list links are set here; fillBlocks gives the record its area, its
    // owner and the shared tables.
    std::memcpy(block->links.tag, kBlockTag, 4);
    MdfListAppend(&window->blocks, &block->links);
    ++window->blockCount;
  }
  return 0;
}

// Fills the block records from the form's areas in order; the windows that
// are new are made later.
// The form's own ruled lines, field frames and boxes, which the window
// draws with every repaint (its block windows share them).
void showFormLines(PCT* window, const MEDT* form) {
  // The pointers lead into the form itself and nothing is copied, so they hold only as long as the
  // window keeps this form.
  window->lineTable = form->fit->lineTable ? &form->fit->lineTable->table : nullptr;
  window->boxTable = form->fit->boxTable ? &form->fit->boxTable->table : nullptr;
}

// Expects exactly one block record per area, as fitBlockRecords left them, because list and area
// records advance in step. The window's planes and item table must be set before, since their
// pointers are copied into each block.
void fillBlocks(PCT* window, const MdTerm& areas, BYTE frameFlag) {
  WCT* session = window->session;
  // Without a session a cell of 8 by 16 pixels is assumed.
  const int w = session ? session->cellWidth : 8;
  const int h = session ? session->cellHeight + session->lineSpacing : 16;
  const BYTE* a = areas.data;
  for (MdListLinks* l = window->blocks.first; l; l = l->next, a += MD_BLOCK_RECORD) {
    PCT* b = reinterpret_cast<PCT*>(l);
    b->kind = MD_PCT_BLOCK_WINDOW;
    b->owner = window;
    b->session = session;
    b->blockIndex = a[0];
    b->blockType = a[1];
    b->blockLinks = a[2];
    // Types 1 to 6 become single bits: type 1 gives 0x01, type 3 gives 0x04, type 6 gives 0x20.
    // Other types have an empty mask.
    b->linkMask = b->blockType >= 1 && b->blockType <= 6 ? static_cast<WORD>(1u << (b->blockType - 1)) : 0;
    b->blockFrame = frameFlag;
    b->itemFrame = frameFlag;
    b->itemNumber = b->blockIndex;
    MdfBlockName(b->blockIndex, &b->blockName[0], &b->blockName[1]);
    b->homeLine = be16(a + 4);
    b->homeColumn = be16(a + 6);
    b->formLines = be16(a + 8);
    b->formColumns = be16(a + 10);
    // The origin starts at the area's home position, that is, not scrolled.
    b->originColumn = b->homeColumn;
    b->originLine = b->homeLine;
    b->cellWidth = window->cellWidth;
    b->cellHeight = window->cellHeight;
    b->lineSpacing = window->lineSpacing;
    b->fieldTable = window->fieldTable;
    b->lineTable = window->lineTable;
    b->boxTable = window->boxTable;
    b->cellMap = window->cellMap;
    b->characterPlane = window->characterPlane;
    b->attributePlane = window->attributePlane;
    b->itemTable = window->itemTable;
    b->form = window->form;
    b->currentPage = window->currentPage;
    // Pixels from cells that count from 1: home column 5, 10 columns and a cell width of 8 give a
    // left edge of 32 and a right edge of 112.
    b->position = RECT{(b->homeColumn - 1) * w, (b->homeLine - 1) * h, (b->homeColumn - 1 + b->formColumns) * w,
                       (b->homeLine - 1 + b->formLines) * h};
  }
}

// The second item table and the window's own places of every element: the
// character buffer holds every field, constants included, one after the
// other; the record holds the input items of kinds 1 to 3 in item order,
// each with its attribute part before its data.
WORD placeElements(PCT* window, const MEDT* form, BYTE partLength, WORD recordLength) {
  const WORD n = form->fit->elementCount;
  WORD cells = 0;
  DWORD record = 0;
  for (WORD k = 0; k < n; ++k) {
    MdIttElement& item = *MdfWindowItem(window, k);
    MdItt2Element& e = *MdfWindowItem2(window, k);
    const MdFitElement& fit = form->fitElements[k];
    e = MdItt2Element{};
    item.it_itt2elmaddr = &e;
    e.outputKind = outputKindOf(item.it_fkind);
    e.attributes = MdfFieldAttributesOf(form, k);
    // Page 0, also the value of a form without field records, counts as page 1.
    e.page = e.attributes.page ? e.attributes.page : 1;
    e.row = be16(fit.fie_bsctbl + 4);
    e.column = be16(fit.fie_bsctbl + 6);
    const WORD length = item.it_aleng;
    WORD width = length;
    if (k + 1 < n && e.outputKind <= 3) {
      // The form's tables doubled wide character items already.
      const MdIttElement& next = formItems(form)[k + 1];
      // The distance to the next item shows the doubling: a length of 10 with offsets 20 and 40
      // gives 20 cells. The item's own offset must still be the form's here, as it is overwritten
      // further down.
      if ((next.it_fkind & 0x0F) != MD_ITT_CONSTANT && next.it_dbaddr - item.it_dbaddr == 2 * length) width = 2 * length;
    }
    // Set from the length and not from width, so that an item already doubled above is not doubled
    // twice.
    if (doubledByMarks(e)) width = static_cast<WORD>(2 * length);
    e.cells = width;
    if (e.attributes.lineWidth && (e.attributes.flags & MD_FA_RECTANGLE || e.outputKind <= 3)) {
      e.cellsPerLine = e.attributes.lineWidth;
      // Rounded up: 25 cells at 10 per line take 3 lines, the last one partly filled.
      e.lines = static_cast<WORD>((width + e.cellsPerLine - 1) / e.cellsPerLine);
    } else {
      e.cellsPerLine = width;
      e.lines = 1;
    }
    // From here on the offsets count cells in the window's own buffers and no longer places in the
    // form's tables.
    item.it_dbaddr = item.it_abaddr = cells;
    cells = static_cast<WORD>(cells + width);
    // Image items read their picture's name from the record as fields do.
    if ((e.outputKind >= 1 && e.outputKind <= 3) || e.outputKind == MD_OUT_IMAGE) {
      // With parts of 3 bytes and fields of 10 and 5 bytes, the first has its part at 0 and its
      // data at 3, the second 13 and 16, and the record ends at 21. If the form's record holds
      // just 20, the second field and those after it get no place.
      e.attributeOffset = partLength ? record : MD_NO_RECORD;
      e.dataOffset = record + partLength;
      e.dataLength = length;
      record += partLength + length;
      // A field that the form's record length does not hold reads nothing.
      if (record > recordLength) e.attributeOffset = e.dataOffset = MD_NO_RECORD;
    } else {
      e.attributeOffset = e.dataOffset = MD_NO_RECORD;
    }
  }
  return cells;
}

// At least 1, so the work buffers have a size even for a form without elements.
WORD longestField(const PCT* window, WORD n) {
  WORD longest = 1;
  for (WORD k = 0; k < n; ++k) longest = std::max(longest, MdfWindowItem2(window, k)->cells);
  return longest;
}

// Gives each cell its start values: a blank, no colours, the start state and no block. Needs
// wf->cells and the buffers sized for it.
void fillBuffers(PCT* window) {
  MdWindowForm* wf = formOf(window);
  WORD* characters = MdfWindowCharacters(window);
  for (WORD i = 0; i < wf->cells; ++i) characters[i] = 0x0020;
  auto* colours = MdfWindowPairs(window, MD_WB_COLOURS);
  auto* states = MdfWindowPairs(window, MD_WB_STATES);
  auto* blocks = MdfWindowPairs(window, MD_WB_BLOCKS);
  for (WORD i = 0; i < wf->cells; ++i) {
    colours[i] = {0, 0};
    states[i] = {MD_CELL_START, MD_AT_FILLED};
    blocks[i] = {0, 0};
  }
}

// The highest page number that an element names, at least 1; pages without elements below it count
// too.
WORD pageCountOf(const PCT* window, WORD n) {
  WORD pages = 1;
  for (WORD k = 0; k < n; ++k) pages = std::max(pages, MdfWindowItem2(window, k)->page);
  return pages;
}

}  // namespace

// ---------------------------------------------------------------------------
// Image items.

LONG MdfFreeImageItems(PCT* window) {
  MdWindowForm* wf = formOf(window);
  // A window without a form state or without image items has nothing to release and counts as
  // success.
  if (!wf || !wf->buffers[MD_WB_IMAGES].data) return 0;
  MdfReleaseImagePictures(window);
  // The entries are cleared only after their pictures were released; the buffer itself stays for
  // the next form.
  std::memset(wf->buffers[MD_WB_IMAGES].data, 0, wf->buffers[MD_WB_IMAGES].size);
  return 0;
}

// ---------------------------------------------------------------------------
// Set-up, reset, release.

LONG MdfSetupWindowForm(PCT* window, MdRequestNode* node) {
  // Returns 0, or a negative value: -1 when memory runs out, -2 when a window or a free fails, -3
  // when the background cannot be loaded. A failure leaves the steps already done in place;
  // nothing is rolled back.
  auto* form = static_cast<MEDT*>(node->body.request.boundObject);
  WCT* session = window->session;
  MdWindowForm* wf = formOf(window);
  if (!wf) {
    // Made with the window's first form only; later forms reuse the state and its buffers.
    wf = static_cast<MdWindowForm*>(MdwHeapAlloc(sizeof(MdWindowForm)));
    if (!wf) return -1;
    std::memcpy(wf->tag, kFormTag, 4);
    window->fieldTable = wf;
  }
  // 1. What belonged to the form shown before.
  wf->pendingEvent = 0;
  wf->clickedField = 0;
  wf->menuShown = 0;
  // These may point into the form that step 9 releases, so they are dropped before anything can
  // draw with them.
  window->lineTable = nullptr;
  window->boxTable = nullptr;
  window->callerLineTable = nullptr;
  window->callerBoxTable = nullptr;
  // 2. Its buttons and image items.
  if (MdfDestroyControls(window) != 0) return -2;
  if (MdfFreeImageItems(window) != 0) return -2;
  // 3. Block windows.
  const MdFormView view = viewOf(form);
  const MdTerm& areas = view.terms[MD_TERM_BLOCKS];
  // The area term is used only when the form supports the feature; otherwise the count is 0 and
  // existing block windows are freed.
  WORD blocks = MdfFormSupports(form->definition, kBlockFeature) == 1 ? WORD(areas.length / MD_BLOCK_RECORD) : 0;
  blocks = std::min<WORD>(blocks, kMaxBlocks);
  const BYTE frameFlag = form->fit->flags & 0x01;
  // Where the border switch is on, a changed frame flag makes the old block windows unfit for
  // reuse, so they are destroyed before the records are fitted.
  if (session && session->windowInfo && MdfSwitchOn(session->windowInfo, MD_SW_BORDER) &&
      frameFlag != wf->settings.frameFlag) {
    for (MdListLinks* l = window->blocks.first; l; l = l->next) {
      PCT* b = reinterpret_cast<PCT*>(l);
      if (b->window && MdwDestroyChildWindow(b) != 0) return -2;
    }
  }
  // Kept before fitBlockRecords changes the count; step 13 compares with it.
  const WORD hadBlocks = window->blockCount;
  LONG r = fitBlockRecords(window, blocks);
  if (r < 0) return r;
  // 4 to 7. The buffers.
  const WORD n = form->fit->elementCount;
  const size_t ittSize = sizeof(MdIttHeader) + size_t(n) * sizeof(MdIttElement);
  const size_t itt2Size = sizeof(MdIttHeader) + size_t(n) * sizeof(MdItt2Element);
  if ((r = grow(wf->buffers[MD_WB_ITEMS], ittSize)) < 0 || (r = grow(wf->buffers[MD_WB_ITEMS2], itt2Size)) < 0)
    return r;
  std::memset(wf->buffers[MD_WB_ITEMS].data, 0, ittSize);
  std::memset(wf->buffers[MD_WB_ITEMS2].data, 0, itt2Size);
  // 11. The item table copy, each element pointing at its DOLDITT2 element.
  std::memcpy(wf->buffers[MD_WB_ITEMS].data, form->itt, ittSize);
  std::memcpy(wf->buffers[MD_WB_ITEMS2].data, "DOLDITT2", 8);
  wf->elements = n;
  window->itemTable = wf->buffers[MD_WB_ITEMS].data;
  const BYTE partLength = MdfAttributePartLength(form->definition);
  wf->settings.attributePartLength = partLength;
  // Must come after both item tables are in place and before the sizes below, which depend on the
  // cell counts and output kinds it sets.
  wf->cells = placeElements(window, form, partLength, MdfFormRecordLength(form));
  const WORD longest = longestField(window, n);
  // Two cells for each cell of the longest field and two more: a longest field of 10 gives 22.
  wf->workCells = static_cast<WORD>(2 * longest + 2);
  const size_t workBytes = size_t(wf->workCells) * sizeof(MdDisplayCell);
  if ((r = grow(wf->buffers[MD_WB_WORK], workBytes)) < 0 || (r = grow(wf->buffers[MD_WB_WORK2], workBytes)) < 0)
    return r;
  std::memset(wf->buffers[MD_WB_WORK].data, 0, workBytes);
  std::memset(wf->buffers[MD_WB_WORK2].data, 0, workBytes);
  const WORD recordLength = MdfFormRecordLength(form);
  // Only a session with EBCDIC records, code kind 5, needs this buffer.
  if (session && session->recordCodeKind == 5 && (r = grow(wf->buffers[MD_WB_RECORD], recordLength)) < 0) return r;
  const size_t buttonSize = form->bnt ? form->itt->buttonTableSize : 0;
  if ((r = grow(wf->buffers[MD_WB_BUTTONS], buttonSize)) < 0) return r;
  if (buttonSize) std::memset(wf->buffers[MD_WB_BUTTONS].data, 0, buttonSize);
  WORD images = 0;
  for (WORD k = 0; k < n; ++k)
    if (MdfWindowItem2(window, k)->outputKind == MD_OUT_IMAGE) ++images;
  wf->imageItems = images;
  if ((r = grow(wf->buffers[MD_WB_IMAGES], size_t(images) * sizeof(MdImageEntry))) < 0) return r;
  if (images) std::memset(wf->buffers[MD_WB_IMAGES].data, 0, size_t(images) * sizeof(MdImageEntry));
  // One entry per position of the form, 24 lines of 80 columns giving 1920; each of the three maps
  // uses 2 bytes per entry.
  wf->mapCells = static_cast<WORD>(form->fit->columns * form->fit->lines);
  const size_t mapBytes = size_t(wf->mapCells) * 2;
  for (int b : {MD_WB_MAP_FLAGS, MD_WB_MAP_INDEX, MD_WB_MAP_ITEM}) {
    if ((r = grow(wf->buffers[b], mapBytes)) < 0) return r;
    if (mapBytes) std::memset(wf->buffers[b].data, 0, mapBytes);
  }
  const size_t cellBytes = size_t(wf->cells) * 2;
  for (int b : {MD_WB_CHARACTERS, MD_WB_COLOURS, MD_WB_STATES, MD_WB_BLOCKS})
    if ((r = grow(wf->buffers[b], cellBytes)) < 0) return r;
  // 8. The saved settings node, made once.
  if (!wf->saved) {
    wf->saved = static_cast<MdDisplaySettings*>(MdwHeapAlloc(sizeof(MdDisplaySettings)));
    if (!wf->saved) return -1;
  }
  // 9. The new form replaces the one shown before.
  if (window->form && window->form != form && session) MdfReleaseForm(session, window->form);
  window->form = form;
  window->recordSize = recordLength;
  window->requestKind = (form->flags & MD_MEDT_SECOND_KIND) ? 1 : 2;
  window->recordLayoutKind = partLength;
  MdDisplaySettings& s = wf->settings;
  s.columns = form->fit->columns;
  s.lines = form->fit->lines;
  s.addressing = (form->flags & MD_MEDT_SECOND_KIND) ? 1 : 2;
  s.frameFlag = frameFlag;
  s.decimalCharacter = '.';
  s.groupingCharacter = ',';
  s.defaultBackground = MD_COLOUR_BACKGROUND;
  window->formColumns = s.columns;
  window->formLines = s.lines;
  showFormLines(window, form);
  // 10.
  s.pageCount = pageCountOf(window, n);
  *wf->saved = s;
  window->currentPage = 1;
  window->pageCount = s.pageCount;
  window->lastPage = s.pageCount;
  // Has to run before the cell map is built, which reads the underline bit from the states.
  fillBuffers(window);
  std::memcpy(static_cast<BYTE*>(wf->buffers[MD_WB_ITEMS2].data), "DOLDITT2", 8);
  // The screen view the window layer draws from (its planes, cell map,
  // field entries and button controls).
  if ((r = MdfSetupScreenView(window)) < 0) return r;
  MdfProjectScreen(window);
  // 12.
  MdfClearCellMap(window);
  // 13. Block windows: their records, then the windows that are new.
  if (blocks) {
    fillBlocks(window, areas, frameFlag);
    if ((window->stateFlags & kFormSetUp) && blocks == hadBlocks && window->window) {
      // The window shows its new form over its whole visible area first.
      window->stateFlags &= ~kFormSetUp;
      MdwRepaint(window);
      window->stateFlags |= kFormSetUp;
    }
    for (MdListLinks* l = window->blocks.first; l; l = l->next) {
      PCT* b = reinterpret_cast<PCT*>(l);
      // Reused records keep their window and are only resized. Without a main window no block
      // window is made.
      if (!b->window && window->window && MdwCreateBlockWindow(b) != 0) return -2;
      if (b->window && MdwResizeChildWindow(session, b, 3) != 0) return -2;
    }
  }
  window->currentBlock = nullptr;
  // 14. Buttons.
  if (buttonSize) std::memcpy(wf->buffers[MD_WB_BUTTONS].data, form->bnt, buttonSize);
  // 15.
  if (window->window && MdwCheckItemWindow(window->window) != 0) return -2;
  if (session && MdfLoadBackground(session, window) != 0) return -3;
  // 16.
  if (session && session->windowInfo && MdfSwitchOn(session->windowInfo, MD_SW_HYPERLINK) &&
      !(session->sessionOptions & 0x08000000) && (r = grow(wf->buffers[MD_WB_LINKS], recordLength)) < 0)
    return r;
  // Cleared over its full size, which may exceed this form's record, so no link text of an earlier
  // form is left.
  if (wf->buffers[MD_WB_LINKS].data) std::memset(wf->buffers[MD_WB_LINKS].data, 0, wf->buffers[MD_WB_LINKS].size);
  // 17.
  window->stateFlags |= kFormSetUp;
  return 0;
}

// Brings the shown form back to its state after set-up without new buffers. Returns -1 when the
// window has no form or when controls or images cannot be released.
LONG MdfResetWindowForm(PCT* window) {
  MdWindowForm* wf = formOf(window);
  if (!wf || !window->form) return -1;
  wf->menuShown = 0;
  wf->pendingEvent = 0;
  wf->clickedField = 0;
  window->callerLineTable = nullptr;
  window->callerBoxTable = nullptr;
  if (MdfDestroyControls(window) != 0) return -1;
  for (WORD i = 0; i < wf->controls.count; ++i) wf->controls.entries[i].mark = MD_CONTROL_IS_CONTROL;
  // Restores the button table from the form, undoing changes made to the window's copy.
  if (wf->buffers[MD_WB_BUTTONS].data && window->form->bnt)
    std::memcpy(wf->buffers[MD_WB_BUTTONS].data, window->form->bnt, window->form->itt->buttonTableSize);
  if (MdfFreeImageItems(window) != 0) return -1;
  for (WORD k = 0; k < wf->elements; ++k) {
    MdIttElement* item = MdfWindowItem(window, k);
    // Blinking is ended before the flags are zeroed, because these bits are what tells which items
    // blink.
    if (item->it_stflg & (MD_IT_BLINK | MD_IT_BLINK2)) MdfClearBlink(window, k, MD_IT_BLINK | MD_IT_BLINK2);
    item->it_stflg = 0;
    MdfWindowItem2(window, k)->flags = 0;
  }
  fillBuffers(window);
  wf->settings = *wf->saved;
  window->currentPage = 1;
  window->pageCount = wf->settings.pageCount;
  // Comes after the flags, states, settings and page were reset, since the map is derived from
  // them; an earlier build would keep the old output and underline marks.
  MdfClearCellMap(window);
  MdfProjectScreen(window);
  return 0;
}

// Continues after a failure and reports it at the end with -1. Each call stands to the left of "&&
// ok", so it runs even when an earlier one has failed.
LONG MdfReleaseWindowForm(PCT* window) {
  MdWindowForm* wf = formOf(window);
  WCT* session = window->session;
  bool ok = true;
  if (session) ok = MdfFreeBackground(session, window) == 0 && ok;
  if (wf) {
    ok = MdfDestroyControls(window) == 0 && ok;
    wf->controls = MdControlTable{};
    ok = MdfFreeImageItems(window) == 0 && ok;
    for (MdBuffer& b : wf->buffers) ok = release(b) && ok;
    MdfFreeSelections(window);
    if (wf->keyTable) ok = MdwHeapFree(wf->keyTable) == 0 && ok;
    wf->keyTable = nullptr;
    wf->keyTableSize = 0;
    if (wf->saved) ok = MdwHeapFree(wf->saved) == 0 && ok;
    wf->saved = nullptr;
  }
  // The form state must still exist at this point, as block windows reach it through their owner's
  // fieldTable; it is freed only afterwards.
  ok = MdfFreeBlockWindows(window) == 0 && ok;
  MdfFreeFieldStates(window);
  if (wf) ok = MdwHeapFree(wf) == 0 && ok;
  window->fieldTable = nullptr;
  // The planes and tables belonged to the released form state, so the pointers are cleared to keep
  // later drawing away from freed memory.
  window->itemTable = window->cellMap = window->characterPlane = window->attributePlane = nullptr;
  window->colourPlane = window->shadingPlane = nullptr;
  window->fieldEntries = nullptr;
  window->fieldEntryCount = 0;
  window->fieldDrawing = nullptr;
  window->controlTable = nullptr;
  // The form is given back after the parts that were built from it are gone.
  if (window->form && session) MdfReleaseForm(session, window->form);
  window->form = nullptr;
  window->stateFlags &= ~kFormSetUp;
  return ok ? 0 : -1;
}
