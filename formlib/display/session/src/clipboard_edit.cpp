// Copy, cut, delete and paste in the I/O window, on the range selection
// and the current field, through the window layer's clipboard text.
#include "clipboard_edit.h"

#include <algorithm>
#include <cstring>

#include "caret_place.h"
#include "event_queue.h"
#include "navigation.h"
#include "range_selection.h"
#include "read_completion.h"
#include "window_form.h"

namespace {

// Request flag: the current field changed during the request.
constexpr DWORD kFieldChanged = 0x00000002;
// The field flag byte's bit that keeps a field's contents to itself.
constexpr BYTE kWithheld = 0x04;
// The completion kind of a change to another field.
constexpr BYTE kFieldChange = 32;
constexpr BYTE kCtrl = 0x04;
constexpr BYTE kShift = 0x02;

WORD word(const BYTE* event, int at) {
  WORD w;
  std::memcpy(&w, event + at, sizeof w);
  return w;
}

void refuse(PCT* io) { MdwSound(io->session, 0, 0, 0); }

bool unicodeSession(const WCT* session) { return session && session->codeKind == MD_CODE_KIND_UNICODE; }
// The record code kind as the field output takes it today: the conversion
// state 5 holds VUD (EBCDIC-based) text.
bool vudSession(const WCT* session) { return session && !unicodeSession(session) && session->recordCodeKind == 5; }

BYTE flagsOf(PCT* io, WORD element) {
  const MdFieldState* state = MdfFieldState(io, element);
  return state ? state->flags : 0;
}

// Button fields, constants, fields whose first cell is protected and
// fields that withhold their contents give blanks.
bool withholds(PCT* io, WORD element) {
  const MdIttElement* item = MdfWindowItem(io, element);
  if ((item->it_fkind & 0x0F) == 5 || (item->it_fkind & MD_IT_HAS_BUTTON)) return true;
  if (flagsOf(io, element) & kWithheld) return true;
  const MdItt2Element* e = MdfWindowItem2(io, element);
  const long at = MdfMapIndex(io, e->row, e->column);
  const auto* planes = static_cast<const MdCellPair*>(io->attributePlane);
  return at >= 0 && planes && (planes[at].attribute & 0x01);
}

struct CopyCells {
  WORD* codes;
  MdCellPair* pairs;
  DWORD used = 0;
  void put(WORD code, BYTE flags, BYTE attribute = 0) {
    codes[used] = code;
    pairs[used] = MdCellPair{flags, attribute};
    ++used;
  }
  void blank() { put(' ', MD_CELL_START); }
};

// One screen cell of the run into the copy cells.
void copyCell(PCT* io, CopyCells& out, DWORD cell) {
  const WCT* session = io->session;
  WORD characters[2] = {};
  MdCellPair pair{};
  const long element = MdfCellField(io, cell, characters, &pair);
  if (element < 0 || withholds(io, WORD(element))) return out.blank();
  if (flagsOf(io, WORD(element)) & MD_FF_PLACEHOLDER_SHOWN) {
    if ((pair.flags & MD_CELL_LEAD) == MD_CELL_LEAD) return out.put(session->placeholderFirst, MD_CELL_LEAD);
    if (pair.flags & MD_CELL_DOUBLE) return out.put(session->placeholderSecond, MD_CELL_DOUBLE);
    return out.put(session->placeholderSingle, MD_CELL_START);
  }
  if (!(pair.flags & MD_CELL_DOUBLE) && (characters[0] == 0 || !(pair.flags & MD_CELL_START))) return out.blank();
  out.put(characters[0], BYTE(pair.flags & (MD_CELL_LEAD | MD_CELL_MODES)), pair.attribute);
}

// The copy text of a VUD session: its double-byte characters of the
// record code in Shift-JIS (as the screen shows them), a character without
// a Shift-JIS form as its escape while the maker's input method is active,
// else as the session's substitute; NUL-terminated.
int vudClipText(WCT* session, const WORD* codes, const MdCellPair* pairs, WORD count, BYTE* text, WORD room) {
  if (!room) return -1;
  MdConversionHandle* handle = MdwOpenConversion(MD_CODE_VUD, MD_CODE_SJIS, session);
  const MdConversionHandle* usable = handle == MdNoConversion() ? nullptr : handle;
  const bool escapes = MdwVudDisplayInfoLoaded() && MdwIsQirImeActiveNow();
  const BYTE substitute[2] = {session->substitute[0] ? session->substitute[0] : BYTE(0x81),
                              session->substitute[0] ? session->substitute[1] : BYTE(0x40)};
  size_t used = 0;
  auto put = [&](const BYTE* bytes, size_t n) {
    if (used + n + 1 > room) return false;
    std::memcpy(text + used, bytes, n);
    used += n;
    return true;
  };
  for (WORD i = 0; i < count; ++i) {
    if (!(pairs[i].flags & MD_CELL_START)) continue;
    const BYTE low = BYTE(codes[i] & 0xFF);
    if ((pairs[i].flags & MD_CELL_LEAD) != MD_CELL_LEAD || i + 1 >= count) {
      if (!put(&low, 1)) break;
      continue;
    }
    BYTE pair[2] = {low, BYTE(codes[i + 1] & 0xFF)};
    ++i;
    if (!(pairs[i - 1].attribute & MD_ATTR_RECORD_CODE)) {
      if (!put(pair, 2)) break;
      continue;
    }
    BYTE sjis[2] = {};
    BYTE kind = 0;
    const WORD vud = WORD(pair[0] << 8 | pair[1]);
    const bool shown =
        MdwVudCharInfo(usable, vud, sjis, &kind) == 0 && sjis[0] >= 0x81 && (sjis[0] <= 0x9F || sjis[0] >= 0xE0);
    BYTE escape[8];
    const bool fits = shown     ? put(sjis, 2)
                      : escapes ? put(escape, size_t(MdwEncodeGetaEscape(vud, escape)))
                                : put(substitute, 2);
    if (!fits) break;
  }
  text[used] = 0;
  if (handle && handle != MdNoConversion()) MdwCloseConversion(handle);
  return 0;
}

class Blocks {
 public:
  ~Blocks() {
    for (void* b : blocks_)
      if (b) MdwHeapFree(b);
  }
  void* take(size_t size) { return blocks_[count_++] = MdwHeapAlloc(size); }

 private:
  void* blocks_[4] = {};
  int count_ = 0;
};

// The cells of a field: the current field's own, or a copy made from the
// window's buffers (written back with put).
struct FieldCells {
  PCT* io;
  WORD element;
  MdDisplayCell* cells = nullptr;
  WORD count = 0;
  WORD offset = 0;  // field position of cells[0]
  bool current = false;
  MdDisplayCell* own = nullptr;

  FieldCells(PCT* w, WORD k) : io(w), element(k) {
    current = io->currentElement == k + 1 && io->cellBuffer;
    if (current) {
      cells = static_cast<MdDisplayCell*>(io->cellBuffer);
      count = io->cellCount;
      offset = io->editStart;
      return;
    }
    const MdIttElement* item = MdfWindowItem(io, k);
    count = MdfWindowItem2(io, k)->cells;
    own = static_cast<MdDisplayCell*>(MdwHeapAlloc(size_t(count ? count : 1) * sizeof(MdDisplayCell)));
    if (!own) return;
    cells = own;
    MdwMakeCells(MdfWindowCharacters(io) + item->it_abaddr, MdfWindowPairs(io, MD_WB_STATES) + item->it_abaddr, own,
                 count);
  }
  ~FieldCells() {
    if (own) MdwHeapFree(own);
  }
  void put() {
    if (current || !own) return;
    const MdIttElement* item = MdfWindowItem(io, element);
    MdwSplitCells(own, MdfWindowCharacters(io) + item->it_abaddr, MdfWindowPairs(io, MD_WB_STATES) + item->it_abaddr,
                  count);
  }
};

}  // namespace

LONG MdfCopySelection(PCT* io) {
  WCT* session = io->session;
  DWORD first = 0, end = 0;
  if (!(io->rangeSelection.flags & MD_RS_EXTENDED) || !MdfSelectedCells(io, &first, &end)) return 0;
  const DWORD width = io->formColumns ? io->formColumns : 1;
  const bool breaks = session->sessionOptions & MD_OPT_COPY_LINE_BREAKS;
  const DWORD cells = end - first;
  const DWORD lineBreaks = breaks ? (end - 1) / width - first / width : 0;
  const DWORD total = cells + 2 * lineBreaks;
  const size_t textSize = 8 * size_t(cells) + 2 * lineBreaks + 2;
  Blocks blocks;
  auto* text = static_cast<BYTE*>(blocks.take(textSize));
  CopyCells out{static_cast<WORD*>(blocks.take(total * sizeof(WORD))),
                static_cast<MdCellPair*>(blocks.take(total * sizeof(MdCellPair)))};
  if (!text || !out.codes || !out.pairs || total > 0xFFFF || textSize > 0xFFFF) return -1;
  // Only the area's columns count (a block's part of the form); a line
  // break stands before each later line's first area column.
  const PCT::RangeSelection& s = io->rangeSelection;
  const DWORD left = s.firstColumn ? s.firstColumn - 1 : 0, right = s.lastColumn ? s.lastColumn - 1 : width - 1;
  for (DWORD cell = first; cell < end; ++cell) {
    const DWORD column = cell % width;
    if (column < left || column > right) continue;
    if (breaks && cell != first && column == left) {
      out.put(0x0D, MD_CELL_START);
      out.put(0x0A, MD_CELL_START);
    }
    copyCell(io, out, cell);
  }
  const WORD used = WORD(out.used), room = WORD(textSize);
  int r;
  if (unicodeSession(session))
    r = MdwCellsToCodes(out.codes, out.pairs, used, text, room);
  else if (vudSession(session))
    r = vudClipText(session, out.codes, out.pairs, used, text, room);
  else
    r = MdwCellsToClipText(out.codes, out.pairs, used, text, room);
  if (r != 0) return -1;
  // The clipboard copies the block whole: its zeroed tail ends the text.
  if (MdwSetClipboardText(text, session->frameWindow) != 0) return -1;
  const MdMenuRecord* menu = io->menuRecord;
  if (menu && menu->specialCommands[MD_MENU_COPY_KIND - MD_MENU_SPECIAL_FIRST]) {
    MdwEnableMenuItem(io, menu->specialCommands[MD_MENU_COPY_KIND - MD_MENU_SPECIAL_FIRST], 1);
    if (const WORD paste = menu->specialCommands[MD_MENU_PASTE_KIND - MD_MENU_SPECIAL_FIRST])
      MdwEnableMenuItem(io, paste, 0);
  }
  return 0;
}

long MdfSelectedField(PCT* io) {
  DWORD first = 0, end = 0;
  if (!(io->rangeSelection.flags & MD_RS_EXTENDED) || !MdfSelectedCells(io, &first, &end)) {
    io->rangeSelection.runCount = 0;
    return -1;
  }
  const DWORD width = io->formColumns ? io->formColumns : 1;
  if (first / width != (end - 1) / width) return -1;
  const long element = MdfCellField(io, first, nullptr, nullptr);
  if (element < 0 || MdfCellField(io, end - 1, nullptr, nullptr) != element) return -1;
  const int kind = MdfWindowItem(io, WORD(element))->it_fkind & 0x0F;
  if ((kind != 1 && kind != 3) || !MdfTakesInput(io, WORD(element))) return -1;
  // The current field of a one-line request: both ends within what it shows.
  const MdItt2Element* e = MdfWindowItem2(io, WORD(element));
  if (io->currentElement == element + 1 && !MdfRightToLeft(io) && e->lines <= 1 && io->fieldColumn) {
    const DWORD column = first % width + 1, last = (end - 1) % width + 1;
    if (column < io->fieldColumn || last >= DWORD(io->fieldColumn) + io->cellCount) return -1;
  }
  return element;
}

LONG MdfCutSelection(PCT* io) {
  if (MdfSelectedField(io) < 0) {
    refuse(io);
    return 0;
  }
  if (MdfCopySelection(io) != 0) return -1;
  return MdfDeleteSelection(io, io);
}

LONG MdfDeleteSelection(PCT* io, PCT*) {
  const long element = MdfSelectedField(io);
  if (element < 0) {
    refuse(io);
    return 0;
  }
  DWORD first = 0, end = 0;
  MdfSelectedCells(io, &first, &end);
  const auto* map = static_cast<const MdCellMapEntry*>(io->cellMap);
  const WORD from = map[first].position, to = WORD(map[end - 1].position + 1);
  MdfSettleSelection(io);
  if (MdfDrawSelection(io) != 0) {
    refuse(io);
    return -1;
  }
  FieldCells field(io, WORD(element));
  if (!field.cells) return -1;
  MdDisplayCell* cells = field.cells;
  const WORD n = field.count;
  const WORD a = WORD(std::clamp<int>(from - field.offset, 0, n)), b = WORD(std::clamp<int>(to - field.offset, 0, n));
  const bool rtl = field.current && MdfRightToLeft(io);
  MdFieldState* state = MdfFieldState(io, WORD(element));
  WORD cursor = a;
  if (state && (state->flags & (kWithheld | MD_FF_FIRST_CLEARS))) {
    // A field whose first input clears it is emptied whole.
    MdfFillCells(cells, n, 0);
    cursor = rtl && n ? WORD(n - 1) : 0;
    state->flags &= BYTE(~(kWithheld | MD_FF_FIRST_CLEARS));
    if (state->flags & MD_FF_PLACEHOLDER) state->flags |= MD_FF_PLACEHOLDER_SHOWN;
  } else if (!rtl) {
    const WORD removed = WORD(b - a);
    for (WORD i = a; i + removed < n; ++i) cells[i] = cells[i + removed];
    for (WORD i = WORD(n - removed); i < n; ++i) MdfMakeFiller(&cells[i]);
    if (field.current && io->fieldLines > 1) MdfRelayoutField(io);
  } else {
    const WORD removed = WORD(b - a);
    for (int i = b - 1; i >= removed; --i) cells[i] = cells[i - removed];
    for (WORD i = 0; i < removed; ++i) MdfMakeFiller(&cells[i]);
    if (io->numericSettings & MD_FIELD_REEDIT)
      MdfNumericReedit(io, cells, io->numericSettings & MD_FIELD_LEADING_ZERO, 0);
    cursor = b ? WORD(b - 1) : 0;
  }
  if (field.current) {
    io->cursorIndex = cursor;
    io->requestFlags |= MD_REQUEST_CURSOR_MOVED | kFieldChanged;
    return 0;
  }
  // Another field: its cells back, shown, marked changed, and the input
  // moves there.
  field.put();
  if (MdfRedrawField(io, WORD(element)) != 0) return -1;
  if (state) state->state |= MD_FS_CHANGED;
  io->targetField = WORD(element);
  io->targetPending = 1;
  io->readFlags |= MD_READ_STOP;
  io->completionKind = kFieldChange;
  return 0;
}

DWORD MdfCutPasteText(const BYTE* text, DWORD length, DWORD cells) {
  DWORD i = 0;
  while (i < length && i < cells) {
    const BYTE b = text[i];
    const DWORD n = (b >= 0x80 && b <= 0x9F) || b >= 0xE0 ? 2 : 1;
    if (i + n > cells || i + n > length) break;
    i += n;
  }
  return i;
}

namespace {

// The pasted text into display cells by the session's code: the cells
// used, or -1 when the conversion failed.
int pasteCells(PCT* io, const MdClipboardText* clip, MdDisplayCell* cells, WORD room) {
  WCT* session = io->session;
  const BYTE mode = BYTE(io->sizeMode << 4);
  const DWORD fieldCells = io->cellCount;
  if (unicodeSession(session)) {
    const DWORD characters = std::min<DWORD>(clip->length / 2, fieldCells);
    if (MdwUtf8ToCells(session, clip->text, WORD(characters * 2), cells, room, BYTE(0x02 | mode), 2) < 0) return -1;
    // The cells not written carry no start mark and are passed over.
    return room;
  }
  const DWORD length = MdfCutPasteText(clip->text, clip->length, fieldCells);
  if (!vudSession(session)) return MdwSjisToCells(clip->text, WORD(length), cells, room, mode);
  // Through the record code (conversion (0, 2)) and back into cells, so
  // that the cells hold what typed characters would.
  MdConversionHandle* toRecord = MdwOpenConversion(MD_CODE_SJIS, MD_CODE_VUD, session);
  MdConversionHandle* toCells = MdwOpenConversion(MD_CODE_VUD, MD_CODE_SJIS, session);
  int r = -1;
  // Shift codes around each double-byte run at most double the text.
  const DWORD vudRoom = std::min<DWORD>(2 * length + 8, 0xFFFF);
  auto* vud = static_cast<BYTE*>(MdwHeapAlloc(vudRoom));
  if (vud && toRecord != MdNoConversion() && toCells != MdNoConversion()) {
    MdConversionRun run{clip->text, vud, WORD(length), WORD(vudRoom), 0};
    if (!length)
      r = 0;
    else if (MdwConvertRun(toRecord, &run) == 0)
      r = run.outputLength ? MdwVudToCells(toCells, vud, run.outputLength, cells, room, mode) : 0;
  }
  if (vud) MdwHeapFree(vud);
  if (toRecord && toRecord != MdNoConversion()) MdwCloseConversion(toRecord);
  if (toCells && toCells != MdNoConversion()) MdwCloseConversion(toCells);
  return r;
}

// Enters one character (its cells) at the cursor as typing does: the
// cells it took, 0 when the field did not take it.
WORD enterCharacter(PCT* io, MdDisplayCell* field, const MdDisplayCell* ch, bool wide, bool* full) {
  WCT* session = io->session;
  const WORD codes[2] = {ch[0].code, wide ? ch[1].code : WORD(0)};
  CharOpRequest request{io, field, io->cellCount, io->cursorIndex, codes, 1, BYTE(wide ? 2 : 1), io->sizeMode};
  CharOpResult result{};
  const bool rtl = MdfRightToLeft(io);
  WORD placed;
  if (!session->insertMode)
    placed = rtl ? MdfOverwriteRtl(session, &request, &result) : MdfPutChars(&request, &result);
  else if (!rtl)
    placed = MdfInsertChars(session, &request, &result);
  else
    placed = wide ? MdfInsertDbRtl(session, &request, &result) : MdfInsertCharsRtl(session, &request, &result);
  if (!placed) return 0;
  *full = result.flags & MD_CHAROP_FIELD_FULL;
  if (!rtl || !session->insertMode) io->cursorIndex = WORD(io->cursorIndex + result.written);
  return result.written ? result.written : 1;
}

}  // namespace

LONG MdfPaste(PCT* io) {
  WCT* session = io->session;
  auto* field = static_cast<MdDisplayCell*>(io->cellBuffer);
  const long element = io->currentElement ? long(io->currentElement) - 1 : -1;
  if (element < 0 || !field || (io->fieldKind != 1 && io->fieldKind != 3) || (flagsOf(io, WORD(element)) & kWithheld)) {
    refuse(io);
    return 1;
  }
  MdClipboardText* clip = nullptr;
  // The session's own text format: UTF-16 in Unicode sessions.
  const UINT format = unicodeSession(session) ? CF_UNICODETEXT : CF_TEXT;
  const LONG got = MdwGetClipboardText(session->frameWindow, format, &clip);
  if (got < 0) {
    refuse(io);
    return -1;
  }
  if (got == 1 || !clip) return 0;
  const WORD room = WORD(std::min<DWORD>(DWORD(io->cellCount) * 4 + 8, 0x7FFF));
  auto* cells = static_cast<MdDisplayCell*>(MdwHeapAlloc(size_t(room) * sizeof(MdDisplayCell)));
  const int used = cells ? pasteCells(io, clip, cells, room) : -1;
  if (used < 0) {
    if (cells) MdwHeapFree(cells);
    MdwFreeClipboardText(clip);
    refuse(io);
    return -1;
  }
  MdFieldState* state = MdfFieldState(io, WORD(element));
  if (used && state && (state->flags & MD_FF_FIRST_CLEARS)) {
    MdfFillCells(field, io->cellCount, 0);
    io->cursorIndex = MdfRightToLeft(io) && io->cellCount ? WORD(io->cellCount - 1) : 0;
    io->requestFlags |= MD_REQUEST_CURSOR_MOVED;
    state->flags &= BYTE(~MD_FF_FIRST_CLEARS);
    if (state->flags & MD_FF_PLACEHOLDER) state->flags |= MD_FF_PLACEHOLDER_SHOWN;
  }
  const bool growsRight = !MdfRightToLeft(io) || !session->insertMode;
  for (int i = 0; i < used;) {
    if (!(cells[i].flags & MD_CELL_START)) {
      ++i;
      continue;
    }
    const bool wide = (cells[i].flags & MD_CELL_LEAD) == MD_CELL_LEAD && i + 1 < used;
    const WORD step = wide ? 2 : 1;
    if (!wide && cells[i].code < 0x20) {
      i += step;
      continue;
    }
    bool full = false;
    if (!enterCharacter(io, field, cells + i, wide, &full)) break;
    io->requestFlags |= kFieldChanged;
    if (state) state->state |= MD_FS_CHANGED;
    i += step;
    if (growsRight && (full || io->cursorIndex >= io->cellCount)) break;
  }
  MdfMarkDbCells(io, field, io->cellCount);
  MdwHeapFree(cells);
  MdwFreeClipboardText(clip);
  return 0;
}

LONG MdfClipboardKey(PCT* io, BYTE* event) {
  bool paste = false;
  const WORD code = word(event, MD_EV_CODE), key = word(event, MD_EV_KEY);
  const BYTE shift = MdfEventShift(event);
  if (code == MD_EVENT_KEY && event[MD_EV_INPUT_KIND] == MD_KEY_CHARACTER)
    paste = shift == kCtrl && (key == 'V' || key == 'v' || key == 0x16);
  else if (code == MD_EVENT_KEY && event[MD_EV_INPUT_KIND] == MD_KEY_FUNCTION)
    paste = (key == MD_KEY_INSERT && shift == kShift) || key == MD_KEY_PASTE;
  else if (code == MD_EVENT_MENU)
    paste = MdfMenuCommandIs(io, word(event, MD_EV_COMMAND), MD_MENU_PASTE_KIND);
  if (!paste) return 0;
  // A paste while a selection is being made is taken and does nothing.
  if (io->rangeSelection.flags & MD_RS_ACTIVE) return 1;
  return MdfPaste(io) < 0 ? -1 : 1;
}
