// The screen view of an I/O window: the planes, cell map and field entries
// that the window layer draws from, filled from the field output's own
// buffers (one run of cells per field), and the button controls of the
// form's button items.
#include <algorithm>
#include <cstring>

#include "field_drawing.h"
#include "window_form.h"

namespace {

// Grows a buffer (it never shrinks) and clears the bytes in use.
LONG grow(MdBuffer& b, size_t size) {
  if (!b.data || b.size < size) {
    if (b.data && MdwHeapFree(b.data) != 0) return -2;
    b = MdBuffer{};
    if (size) {
      b.data = MdwHeapAlloc(size);
      if (!b.data) return -1;
      b.size = size;
    }
  }
  if (b.data && size) std::memset(b.data, 0, size);
  return 0;
}

template <class T>
T* bufferOf(MdWindowForm* wf, MdWindowBuffer which) {
  return static_cast<T*>(wf->buffers[which].data);
}

MdIttElement* entryOf(MdWindowForm* wf, WORD element) {
  return bufferOf<MdIttElement>(wf, MD_WB_SCREEN_ENTRIES) + element;
}

// The screen cells of an element, in the order of its buffer cells; -1 for
// a cell outside the form.
template <class F>
void eachScreenCell(const PCT* window, const MdItt2Element& e, F f) {
  const WORD perLine = e.cellsPerLine ? e.cellsPerLine : e.cells;
  for (WORD n = 0; n < e.cells && perLine; ++n)
    f(n, MdfMapIndex(window, long(e.row) + n / perLine, long(e.column) + n % perLine));
}

// The button kind of a selection item: the group's kind 0 (one chosen)
// gives radio buttons, 1 (any chosen) check boxes, 2 push buttons.
BYTE buttonKindOf(const MdIttElement& item) {
  const auto* group = static_cast<const MdSelectionEntry*>(item.it_slcaddr);
  if (!group || !group->record) return MD_BUTTON_PUSH;
  switch (group->record[0]) {
    case 0:
      return MD_BUTTON_RADIO;
    case 1:
      return MD_BUTTON_CHECK;
    default:
      return MD_BUTTON_PUSH;
  }
}

bool isButtonControl(const MdIttElement& item) {
  return (item.it_fkind & MD_IT_HAS_BUTTON) && (item.it_fkind & MD_IT_HAS_CONTROLS);
}

// The layer's entry flags of an element shown on the screen.
BYTE shownFlags(const MdIttElement& item) {
  return static_cast<BYTE>(MD_ENTRY_VISIBLE | MD_ENTRY_CHANGED | (item.it_stflg & MD_ENTRY_BLINKS));
}

// The layer's colour index of a colour the field output keeps: its slots
// 16 and 17 and the form colours without a palette colour under the
// default letter W (64) are the session's default colours; 64 + n is the
// palette colour n that the default letter names.
BYTE layerColour(BYTE index) {
  if (index == MD_COLOUR_FOREGROUND || index == 64) return MD_INDEX_FOREGROUND;
  if (index == MD_COLOUR_BACKGROUND) return MD_INDEX_BACKGROUND;
  if (index > 64 && index < 64 + MD_COLOUR_COUNT) return static_cast<BYTE>(index - 64);
  return index;
}

// The layer reads a double-byte character as one code in its first cell;
// the field output keeps one byte a cell, a Unicode session's UCS-2 code
// low byte first.
WORD layerCharacter(const WCT* session, const WORD* cells, const MdCellPair* states, WORD n, WORD count) {
  if ((states[n].flags & MD_CELL_LEAD) != MD_CELL_LEAD || n + 1 >= count || cells[n] > 0xFF) return cells[n];
  const WORD first = cells[n] & 0xFF, second = cells[n + 1] & 0xFF;
  return session && session->codeKind == MD_CODE_KIND_UNICODE ? WORD(second << 8 | first) : WORD(first << 8 | second);
}

// The cells of a VUD session hold the record's own double-byte codes; the
// layer draws Shift-JIS, so those are given through the VUD conversion
// (the session's substitute for a code without a Shift-JIS form).
class VudDisplay {
 public:
  explicit VudDisplay(const WCT* session) : session_(session) {
    if (session && session->recordCodeKind == 5 && session->codeKind != MD_CODE_KIND_UNICODE)
      handle_ = MdwOpenConversion(MD_CODE_VUD, MD_CODE_SJIS, session);
  }
  ~VudDisplay() {
    if (handle_ && handle_ != MdNoConversion()) MdwCloseConversion(handle_);
  }
  VudDisplay(const VudDisplay&) = delete;
  VudDisplay& operator=(const VudDisplay&) = delete;
  bool active() const {
    return session_ && session_->recordCodeKind == 5 && session_->codeKind != MD_CODE_KIND_UNICODE;
  }
  WORD sjisOf(WORD code) const {
    BYTE out[2] = {};
    BYTE kind = 0;
    const MdConversionHandle* usable = handle_ == MdNoConversion() ? nullptr : handle_;
    if (MdwVudCharInfo(usable, code, out, &kind) != 0 || !(out[0] >= 0x81 && (out[0] <= 0x9F || out[0] >= 0xE0)))
      return WORD(session_->substitute[0] << 8 | session_->substitute[1]);
    return WORD(out[0] << 8 | out[1]);
  }

 private:
  const WCT* session_;
  MdConversionHandle* handle_ = nullptr;
};

void projectField(PCT* window, WORD element, const VudDisplay& vud);

LONG update(PCT* window, MdControlEntry* entry, DWORD flags) {
  if (!entry->window) return 0;
  const MdControlUpdate u{window, entry, flags};
  return MdwUpdateControls(&u) == 0 ? 0 : -1;
}

}  // namespace

LONG MdfSetupScreenView(PCT* window) {
  MdWindowForm* wf = MdfWindowFormOf(window);
  const size_t cells = wf->mapCells;
  LONG r;
  for (MdWindowBuffer b :
       {MD_WB_SCREEN_CHARACTERS, MD_WB_SCREEN_COLOURS, MD_WB_SCREEN_ATTRIBUTES, MD_WB_SCREEN_SHADING})
    if ((r = grow(wf->buffers[b], cells * 2)) < 0) return r;
  if ((r = grow(wf->buffers[MD_WB_SCREEN_MAP], cells * sizeof(MdCellMapEntry))) < 0 ||
      (r = grow(wf->buffers[MD_WB_SCREEN_ENTRIES], size_t(wf->elements) * sizeof(MdIttElement))) < 0 ||
      (r = grow(wf->buffers[MD_WB_SCREEN_DRAWING], size_t(wf->elements) * sizeof(MdFieldDrawing))) < 0)
    return r;
  WORD buttons = 0;
  for (WORD k = 0; k < wf->elements; ++k)
    if (isButtonControl(*MdfWindowItem(window, k))) ++buttons;
  if ((r = grow(wf->buffers[MD_WB_CONTROLS], size_t(buttons) * sizeof(MdControlEntry))) < 0) return r;

  const WORD columns = wf->settings.columns;
  auto* drawing = bufferOf<MdFieldDrawing>(wf, MD_WB_SCREEN_DRAWING);
  auto* controls = bufferOf<MdControlEntry>(wf, MD_WB_CONTROLS);
  WORD c = 0;
  for (WORD k = 0; k < wf->elements; ++k) {
    const MdIttElement& item = *MdfWindowItem(window, k);
    const MdItt2Element& e = *MdfWindowItem2(window, k);
    MdIttElement& entry = *entryOf(wf, k);
    entry = item;
    entry.it_stflg = 0;
    entry.it_rgtno = static_cast<WORD>(e.row && e.column ? (e.row - 1) * columns + (e.column - 1) : 0);
    entry.it_aleng = static_cast<WORD>(std::min<int>(e.cells, e.lines * e.cellsPerLine));
    entry.it_fkind = static_cast<BYTE>(item.it_fkind & ~MD_ENTRY_KIND_MASK);
    entry.it_fkind |= static_cast<BYTE>(e.outputKind == MD_OUT_FIXED ? 4 : (item.it_fkind & MD_ENTRY_KIND_MASK));
    drawing[k] = MdFieldDrawing{};
    drawing[k].lines = static_cast<BYTE>(e.lines > 1 ? e.lines : 1);
    drawing[k].buttonKind = buttonKindOf(item);
    if (isButtonControl(item)) {
      controls[c] = MdControlEntry{};
      controls[c].item = k;
      controls[c].mark = MD_CONTROL_IS_CONTROL;
      ++c;
    }
  }
  wf->controls = MdControlTable{c, controls};

  window->characterPlane = wf->buffers[MD_WB_SCREEN_CHARACTERS].data;
  window->colourPlane = wf->buffers[MD_WB_SCREEN_COLOURS].data;
  window->attributePlane = wf->buffers[MD_WB_SCREEN_ATTRIBUTES].data;
  window->shadingPlane = wf->buffers[MD_WB_SCREEN_SHADING].data;
  window->cellMap = wf->buffers[MD_WB_SCREEN_MAP].data;
  window->fieldEntries = wf->buffers[MD_WB_SCREEN_ENTRIES].data;
  window->fieldEntryCount = wf->elements;
  window->fieldDrawing = drawing;
  window->controlTable = &wf->controls;
  MdfSetFirstVisible(window);
  return 0;
}

void MdfSetFirstVisible(PCT* window) {
  // The view's first cell, counted from the origin: the scroll bars stand
  // at it plus the origin - 1, that is at the origin itself.
  if (window->kind != MD_PCT_BLOCK_WINDOW) window->firstVisibleColumn = window->firstVisibleLine = 1;
}

void MdfProjectField(PCT* window, WORD element) {
  const VudDisplay vud(window->session);
  projectField(window, element, vud);
}

namespace {

void projectField(PCT* window, WORD element, const VudDisplay& vud) {
  MdWindowForm* wf = MdfWindowFormOf(window);
  if (!wf || !wf->buffers[MD_WB_SCREEN_ENTRIES].data || element >= wf->elements) return;
  const MdIttElement& item = *MdfWindowItem(window, element);
  const MdItt2Element& e = *MdfWindowItem2(window, element);
  MdIttElement& entry = *entryOf(wf, element);
  auto* characters = bufferOf<WORD>(wf, MD_WB_SCREEN_CHARACTERS);
  auto* colours = bufferOf<MdCellPair>(wf, MD_WB_SCREEN_COLOURS);
  auto* attributes = bufferOf<MdCellPair>(wf, MD_WB_SCREEN_ATTRIBUTES);
  auto* shading = bufferOf<MdCellPair>(wf, MD_WB_SCREEN_SHADING);
  auto* map = bufferOf<MdCellMapEntry>(wf, MD_WB_SCREEN_MAP);
  const bool shown = e.page == window->currentPage && e.outputKind != MD_OUT_IMAGE;
  const WORD* fieldCharacters = MdfWindowCharacters(window) + item.it_abaddr;
  const MdCellPair* fieldColours = MdfWindowPairs(window, MD_WB_COLOURS) + item.it_abaddr;
  const MdCellPair* fieldStates = MdfWindowPairs(window, MD_WB_STATES) + item.it_abaddr;
  const MdCellPair* fieldBlocks = MdfWindowPairs(window, MD_WB_BLOCKS) + item.it_abaddr;
  eachScreenCell(window, e, [&](WORD n, long at) {
    if (at < 0 || (!shown && !((map[at].flags & MD_CELLMAP_FIELD) && map[at].field == element))) return;
    if (!shown) {
      // Only the cells this element held before are given back.
      characters[at] = 0;
      colours[at] = attributes[at] = shading[at] = MdCellPair{};
      map[at] = MdCellMapEntry{};
      return;
    }
    characters[at] = layerCharacter(window->session, fieldCharacters, fieldStates, n, e.cells);
    if (vud.active() && (fieldStates[n].flags & MD_CELL_LEAD) == MD_CELL_LEAD)
      characters[at] = vud.sjisOf(characters[at]);
    colours[at] = {layerColour(fieldColours[n].flags), layerColour(fieldColours[n].attribute)};
    // The states pair is the planes' attribute pair; the second byte keeps
    // the bits the layer reads and is marked changed. The special bit (the
    // layer's own VUD run) is not kept: a VUD session's cells reach the
    // layer already in Shift-JIS (above).
    const BYTE kept = MD_PLANE_HIDDEN | MD_PLANE_UNDERLINE;
    attributes[at].flags = fieldStates[n].flags;
    attributes[at].attribute = static_cast<BYTE>((fieldStates[n].attribute & kept) | MD_PLANE_CHANGED);
    shading[at] = {layerColour(fieldBlocks[n].flags), fieldBlocks[n].attribute};
    map[at] = MdCellMapEntry{MD_CELLMAP_FIELD, attributes[at].flags, colours[at].flags, 0, n, element};
  });
  entry.it_stflg = shown ? shownFlags(item) : 0;
}

}  // namespace

void MdfProjectScreen(PCT* window) {
  MdWindowForm* wf = MdfWindowFormOf(window);
  if (!wf || !wf->buffers[MD_WB_SCREEN_ENTRIES].data) return;
  for (MdWindowBuffer b :
       {MD_WB_SCREEN_CHARACTERS, MD_WB_SCREEN_COLOURS, MD_WB_SCREEN_ATTRIBUTES, MD_WB_SCREEN_SHADING})
    std::memset(wf->buffers[b].data, 0, size_t(wf->mapCells) * 2);
  std::memset(wf->buffers[MD_WB_SCREEN_MAP].data, 0, size_t(wf->mapCells) * sizeof(MdCellMapEntry));
  const VudDisplay vud(window->session);
  for (WORD k = 0; k < wf->elements; ++k) projectField(window, k, vud);
}

MdControlEntry* MdfControlOf(PCT* window, WORD element) {
  MdWindowForm* wf = MdfWindowFormOf(window);
  if (!wf) return nullptr;
  for (WORD i = 0; i < wf->controls.count; ++i)
    if (wf->controls.entries[i].item == element) return &wf->controls.entries[i];
  return nullptr;
}

LONG MdfCreateControls(PCT* window) {
  MdWindowForm* wf = MdfWindowFormOf(window);
  if (!wf || !wf->controls.count || !window->window) return 0;
  MdfProjectScreen(window);
  return MdwCreateButtons(window, &wf->controls) == 0 ? 0 : -1;
}

LONG MdfDestroyControls(PCT* window) {
  MdWindowForm* wf = MdfWindowFormOf(window);
  if (!wf || !wf->controls.count) return 0;
  return MdwDestroyButtons(window, &wf->controls) == 0 ? 0 : -1;
}

LONG MdfShowControl(PCT* window, WORD element, bool shown) {
  MdControlEntry* entry = MdfControlOf(window, element);
  if (!entry) return 0;
  if (!shown) {
    entry->mark &= static_cast<BYTE>(~MD_CONTROL_VISIBLE);
    if (entry->window) ShowWindow(entry->window, SW_HIDE);
    return 0;
  }
  entry->mark |= MD_CONTROL_VISIBLE;
  MdfProjectField(window, element);
  return update(window, entry, MD_UPDATE_PLACE_SHOW | MD_UPDATE_TEXT);
}

LONG MdfCheckControl(PCT* window, WORD element, bool checked) {
  MdControlEntry* entry = MdfControlOf(window, element);
  if (!entry) return 0;
  if (checked)
    entry->mark |= MD_CONTROL_CHECKED;
  else
    entry->mark &= static_cast<BYTE>(~MD_CONTROL_CHECKED);
  return update(window, entry, checked ? MD_UPDATE_CHECK : MD_UPDATE_UNCHECK);
}
