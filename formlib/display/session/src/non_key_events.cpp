// The input events of a read that are not keys, the help key and the
// hyperlinks, and the redraw steps of a field change.
#include "non_key_events.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "block_layout.h"
#include "caret_place.h"
#include "event_queue.h"
#include "field_checks.h"
#include "field_refresh.h"
#include "input_modes.h"
#include "io_controls.h"
#include "io_internal_requests.h"
#include "key_dispatch.h"
#include "navigation.h"
#include "read_completion.h"
#include "selection_marks.h"
#include "session_calls.h"
#include "window_form.h"
#include "window_info.h"

namespace {

// Request flags of the input shared with the key handlers and the loop:
// the current field's cells changed, the caret follows the cursor.
constexpr DWORD kFieldChanged = 0x00000002;
// The mouse state bits of the I/O block beside event_queue.h's: a left
// click on an input field is held, the pointer is on the pressed link,
// the pressed selection field is shown selected.
constexpr BYTE kClickHeld = 0x01;
constexpr BYTE kInsideLink = 0x20;
constexpr BYTE kPressedShown = 0x40;
constexpr BYTE kModes = MD_MOUSE_KEY_MODE | MD_MOUSE_CLICK_COMPLETES | MD_MOUSE_DRAG_MODE;
constexpr WORD kNoField = 0xFFFF;
// The hyperlink notices: blocks of at least this size.
constexpr size_t kNoticeBlock = 2048;
// Key functions that the scroll directions give.
constexpr BYTE kScrollUpKey = 0xD1, kScrollDownKey = 0xD2, kScrollLeftKey = 0xD3, kScrollRightKey = 0xD4;
// The key function noted when barcode data moves the input on.
constexpr BYTE kBarcodeNext = 225;

WORD wordAt(const BYTE* event, int at) {
  WORD w;
  std::memcpy(&w, event + at, sizeof w);
  return w;
}
long currentOf(const PCT* io) { return io->currentElement ? long(io->currentElement) - 1 : -1; }
int kindOf(const PCT* io, WORD element) { return MdfWindowItem(io, element)->it_fkind & 0x0F; }
const MdWindowInfo* infoOf(const PCT* io) { return io->session ? io->session->windowInfo : nullptr; }
bool switchOn(const PCT* io, MdWindowInfoSwitch which) {
  const MdWindowInfo* info = infoOf(io);
  return info && MdfSwitchOn(info, which);
}
bool itemRequest(const PCT* io) { return io->requestKind & 0x02; }

LONG refuse(PCT* io) { return MdwSound(io->session, 0, 0, 0); }

// Both end flags: the request ends with kind and key.
void endWith(PCT* io, BYTE kind, const char* key) {
  io->readFlags |= MD_READ_STOP | MD_READ_COMPLETE;
  io->completionKind = kind;
  std::memcpy(io->attentionKey, key, 4);
}
// The stop flag alone: the loop makes another field current.
void stopFor(PCT* io, BYTE kind) {
  io->readFlags |= MD_READ_STOP;
  io->requestFlags |= MD_REQUEST_STOP;
  io->completionKind = kind;
}
// A key table entry (four characters, key function, flag byte) ends the
// input: with data when its flag byte has bit 7.
void endWithEntry(PCT* io, const BYTE* entry) {
  endWith(io, (entry[5] & 0x80) ? MD_END_DATA_KEY : MD_END_NO_DATA, reinterpret_cast<const char*>(entry));
  io->lastKeyFunction = entry[4];
}

// The working window of the input: the current block, else the window.
PCT* scrolledWindow(PCT* io) {
  for (MdListLinks* l = io->blocks.first; l; l = l->next) {
    PCT* block = reinterpret_cast<PCT*>(l);
    if (block->blockIndex < 32) return block;
  }
  return io;
}
bool blockWithoutSize(const PCT* io) {
  const PCT* b = io->blocks.first ? io->currentBlock : nullptr;
  return b && (!b->visibleColumns || !b->visibleLines);
}

// The caret of the current field moved to its cursor index.
void caretToCursor(PCT* io) {
  const WORD width = std::max<WORD>(io->fieldLines > 1 && io->cellsPerLine ? io->cellsPerLine : io->cellCount, 1);
  const bool lines = io->fieldLines > 1;
  const bool shown = io->caretOn;
  if (shown) MdfHideFieldCaret(io, io->caretKind, 3);
  io->caretColumn = static_cast<WORD>(io->fieldColumn + (lines ? io->cursorIndex % width : io->cursorIndex));
  io->caretLine = static_cast<WORD>(io->fieldLine + (lines ? io->cursorIndex / width : 0));
  if (shown) MdfShowFieldCaret(io, io->caretKind, 1);
}

// A mouse key's field made current on the loop's road: the field left
// settled, the clicked field made current with the caret on the clicked
// character (kind 32 with a kept click), its cells fetched. -1 failure.
LONG takeMouseKeyField(PCT* io, WORD element, WORD position) {
  io->targetField = element;
  io->keptClick = position;
  io->completionKind = MD_END_OTHER_FIELD;
  io->requestFlags |= MD_REQUEST_STOP;
  if (MdfLeaveField(io) != 0) return -1;
  const LONG r = MdfNextField(io);
  io->requestFlags &= ~MD_REQUEST_STOP;
  if (r != 0 || currentOf(io) != long(element)) return -1;
  return MdfMakeFieldWorkCells(io) == 0 ? 0 : -1;
}

// ---------------------------------------------------------------------------
// Selection fields.
// The control kind of a selection field: 0 check box, 1 radio, 2 push.
int controlKind(const PCT* io, WORD element) {
  switch (MdfSelectionKind(MdfSelectionOf(io, element))) {
    case 1:
      return 1;
    case 3:
      return 2;
    default:
      return 0;
  }
}
bool marked(PCT* io, WORD element) {
  const MdFieldState* s = MdfFieldState(io, element);
  return s && (s->mark & MD_SEL_SELECTED);
}
void setMark(PCT* io, WORD element, bool on) {
  if (MdFieldState* s = MdfFieldState(io, element))
    s->mark = static_cast<BYTE>(on ? s->mark | MD_SEL_SELECTED : s->mark & ~MD_SEL_SELECTED);
  if (MdControlEntry* c = MdfControlOf(io, element))
    c->mark = static_cast<BYTE>(on ? c->mark | MD_CONTROL_CHECKED : c->mark & ~MD_CONTROL_CHECKED);
}
// The field shown selected or not, its mark left as it was; the caret
// hidden around the redraw of the current field.
LONG showSelected(PCT* io, WORD element, bool on) {
  const bool was = marked(io, element);
  if (on)
    MdfSelectField(io, element);
  else
    MdfDeselectField(io, element);
  setMark(io, element, was);
  const bool current = currentOf(io) == long(element) && io->caretOn;
  if (current) MdfHideFieldCaret(io, io->caretKind, 3);
  LONG r = MdfRedrawFieldText(io, element);
  if (MdfRedrawWindowLines(io->blocks.first && io->currentBlock ? io->currentBlock : io) != 0) r = -1;
  if (current) MdfShowFieldCaret(io, io->caretKind, 1);
  return r;
}
LONG showFromMark(PCT* io, WORD element) { return showSelected(io, element, marked(io, element)); }

// The end of a change of a selection field: another field becomes
// current, or the current one ends the input with its selection key.
void selectionChanged(PCT* io, WORD element, bool checked) {
  if (currentOf(io) != long(element)) {
    io->targetField = element;
    io->keptClick = 0;
    stopFor(io, MD_END_OTHER_FIELD);
    return;
  }
  const BYTE* key = MdfSelectionKeyOf(io, element);
  if (!key) return;
  if (!checked && !switchOn(io, MD_SW_SLCSTATECHG)) return;
  endWith(io, checked ? MD_END_CHECKED : MD_END_UNCHECKED, reinterpret_cast<const char*>(key + 2));
}

// Radio style: the group's other checked members that take input lose
// their mark and their selected look.
LONG clearGroupOthers(PCT* io, WORD element) {
  const MdSelectionEntry* group = MdfSelectionOf(io, element);
  if (!group) return 0;
  LONG r = 0;
  const MdSelectionMember* members = MdfSelectionMembers(group);
  for (WORD i = 0; i < group->memberCount; ++i) {
    const WORD m = members[i].element;
    if (m == element || !marked(io, m) || !MdfTakesInput(io, m)) continue;
    setMark(io, m, false);
    if (MdfControlOf(io, m)) {
      if (MdfCheckControl(io, m, false) != 0) r = -1;
    } else if (showSelected(io, m, false) != 0) {
      r = -1;
    }
  }
  return r;
}

// The cells of a field's text: up to its last cell that is not a filler.
WORD textCells(const PCT* io, WORD element) {
  const MdIttElement* item = MdfWindowItem(io, element);
  const MdCellPair* states = MdfWindowPairs(io, MD_WB_STATES);
  WORD n = MdfWindowItem2(io, element)->cells;
  while (n && states && (states[item->it_abaddr + n - 1].attribute & MD_ATTR_FILLER)) --n;
  return n;
}

// The session's mouse options: drag mode where the window information
// shows hyperlinks, click-completes mode with CLICKLF E, mouse keys where
// LMOUSE, MMOUSE or RMOUSE is given.
BYTE mouseOptions(const PCT* io) {
  const MdWindowInfo* info = infoOf(io);
  if (!info) return 0;
  BYTE options = 0;
  if (MdfSwitchOn(info, MD_SW_HYPERLINK)) options |= 0x80;
  if (info->clickLineFeed == 'E') options |= 0x40;
  for (const auto& key : info->mouseKeys)
    if (key[0]) options |= 0x20;
  return options;
}
const char* mouseKeyOf(const PCT* io, BYTE button) {
  const MdWindowInfo* info = infoOf(io);
  if (!info) return nullptr;
  const char* key = info->mouseKeys[button == MD_MOUSE_LEFT ? 0 : button == MD_MOUSE_MIDDLE ? 1 : 2];
  return key[0] ? key : nullptr;
}
bool inScope(const PCT* io, WORD element) {
  if (io->fieldScope & MD_SCOPE_ALL) return true;
  if (io->fieldScope & MD_SCOPE_LIST) {
    for (WORD i = 0; i < io->fieldListCount && io->fieldList; ++i)
      if (io->fieldList[i] == element) return true;
    return false;
  }
  return currentOf(io) == long(element);
}

// The cursor at a clicked character: its first cell, or its last in a
// right-to-left field.
WORD characterCell(PCT* io, WORD element, WORD position) {
  if (MdfRightToLeft(io)) {
    const WORD after = MdfCellGeometry(io, element, position, MD_SPAN_AFTER);
    return static_cast<WORD>(std::min<int>(position + (after ? after - 1 : 0), io->cellCount ? io->cellCount - 1 : 0));
  }
  const WORD back = MdfCellGeometry(io, element, position, MD_SPAN_BACK);
  return static_cast<WORD>(position >= back && back ? position - (back - 1) : position);
}

// Step 5: a left click on an input field.
LONG ordinaryClick(PCT* io, BYTE action, long field, WORD position) {
  if (field < 0) return 0;
  const WORD k = WORD(field);
  const int kind = kindOf(io, k);
  if ((kind == 1 || kind == 3) && MdfTakesInput(io, k)) {
    io->mouseState |= kClickHeld;
    if (currentOf(io) != field) {
      io->targetField = k;
      io->keptClick = position;
      stopFor(io, MD_END_OTHER_FIELD);
      return 0;
    }
    if (io->requestFlags & MD_REQFLAG_REPLACE) return 0;
    if ((io->fieldScope & MD_SCOPE_ONE) && position >= io->cellCount) return 0;
    io->cursorIndex = std::min<WORD>(characterCell(io, k, position), io->cellCount ? io->cellCount - 1 : 0);
    io->requestFlags |= MD_REQUEST_CURSOR_MOVED;
    caretToCursor(io);
  }
  // An object item (the field output's kind 5) double-clicked opens its
  // embedded object when its item names an activation verb.
  if (MdfWindowItem2(io, k)->outputKind == MD_OUT_IMAGE && (action & MD_MOUSE_DOUBLE)) return MdfActivateOleItem(io, k);
  return 0;
}

// Step 6: a selection field pressed and released.
LONG pressSelection(PCT* io, WORD k) {
  const int kind = controlKind(io, k);
  io->pressedField = k;
  io->mouseState |= MD_MOUSE_SELECTION_PRESSED | kClickHeld;
  if (kind == 1 && currentOf(io) == long(k)) return 0;
  if (!marked(io, k) || kind == 2) {
    if (showSelected(io, k, true) != 0) return -1;
    io->mouseState |= kPressedShown;
  }
  return 0;
}
LONG releaseSelection(PCT* io, BYTE action, long field) {
  const WORD k = io->pressedField;
  const bool on = field == long(k);
  if (action & MD_MOUSE_MOVE) {
    if (on && !(io->mouseState & kPressedShown)) {
      io->mouseState |= kPressedShown;
      return showSelected(io, k, true);
    }
    if (!on && (io->mouseState & kPressedShown)) {
      io->mouseState &= static_cast<BYTE>(~kPressedShown);
      return showFromMark(io, k);
    }
    return 0;
  }
  if (!(action & MD_MOUSE_UP)) return 0;
  io->mouseState &= static_cast<BYTE>(~(MD_MOUSE_SELECTION_PRESSED | kClickHeld | kPressedShown));
  io->pressedField = kNoField;
  if (!on) return showFromMark(io, k);
  LONG r = 0;
  bool checked = true;
  switch (controlKind(io, k)) {
    case 1:
      r = clearGroupOthers(io, k);
      setMark(io, k, true);
      if (showSelected(io, k, true) != 0) r = -1;
      break;
    case 2:
      setMark(io, k, true);
      if (showSelected(io, k, false) != 0) r = -1;
      break;
    default:
      checked = !marked(io, k);
      setMark(io, k, checked);
      if (showSelected(io, k, checked) != 0) r = -1;
      break;
  }
  if (MdFieldState* s = MdfFieldState(io, k)) s->state |= MD_FS_CHANGED;
  selectionChanged(io, k, checked);
  return r;
}

// ---------------------------------------------------------------------------
// Device data.
// The cells of the current field: the work cells, else a copy of the
// field's planes.
struct FieldCells {
  std::vector<MdDisplayCell> own;
  MdDisplayCell* cells = nullptr;
  WORD count = 0;
};
FieldCells fieldCells(PCT* io, WORD element) {
  FieldCells f;
  const MdIttElement* item = MdfWindowItem(io, element);
  f.count = io->cellCount ? io->cellCount : MdfWindowItem2(io, element)->cells;
  if (io->cellBuffer && io->cellBufferSize / sizeof(MdDisplayCell) >= f.count) {
    f.cells = static_cast<MdDisplayCell*>(io->cellBuffer);
    return f;
  }
  f.own.resize(f.count);
  f.cells = f.own.data();
  if (WORD* codes = MdfWindowCharacters(io))
    MdwMakeCells(codes + item->it_dbaddr, MdfWindowPairs(io, MD_WB_STATES) + item->it_abaddr, f.cells, f.count);
  return f;
}
// The cells put back into the field's planes and shown.
LONG storeCells(PCT* io, WORD element, const FieldCells& f) {
  const MdIttElement* item = MdfWindowItem(io, element);
  WORD* codes = MdfWindowCharacters(io);
  MdCellPair* states = MdfWindowPairs(io, MD_WB_STATES);
  if (codes && states) MdwSplitCells(f.cells, codes + item->it_dbaddr, states + item->it_abaddr, f.count);
  return MdfRedrawFieldText(io, element);
}

// ---------------------------------------------------------------------------
// Hyperlinks.
// The pooled block of a notice: the list links (tag "URLT"), the block's
// size, then the notice.
struct NoticeBlock {
  MdListLinks links;
  WORD size;
  BYTE reserved[6];
  DoldHyperlinkNotice notice;
};
constexpr size_t kNoticeHead = offsetof(NoticeBlock, notice);

DoldHyperlinkNotice* takeNotice(WCT* session, size_t needed) {
  for (MdListLinks* l = session->hyperlinkNotices.first; l; l = l->next) {
    auto* block = reinterpret_cast<NoticeBlock*>(l);
    if (!block->notice.inUse && block->size >= needed) {
      std::memset(&block->notice, 0, block->size - kNoticeHead);
      return &block->notice;
    }
  }
  const size_t size = std::max(kNoticeBlock, needed);
  auto* block = static_cast<NoticeBlock*>(MdwHeapAlloc(size));
  if (!block) return nullptr;
  std::memcpy(block->links.tag, "URLT", 4);
  block->size = static_cast<WORD>(size);
  MdfListAppend(&session->hyperlinkNotices, &block->links);
  return &block->notice;
}

// The link text in the display code, ended with a zero.
bool linkText(WCT* session, const BYTE* text, WORD length, int unicode, std::vector<char>& out) {
  out.assign(size_t(length) * 2 + 2, 0);
  if (!length) return true;
  MdConversionBlock block{};
  block.source = text;
  block.destination = reinterpret_cast<BYTE*>(out.data());
  block.destinationSize = static_cast<WORD>(out.size() - 1);
  std::memcpy(block.substituteDouble, session->substitute, 2);
  block.substituteSingle = session->placeholderSingle ? session->placeholderSingle : ' ';
  if (unicode == MD_LINK_UCS2) {
    block.sourceLength = static_cast<WORD>(length / 2);
    if (MdwUcs2ToAnsi(&block) != 0) return false;
  } else if (unicode == MD_LINK_RECORD_CODE && (session->recordCodeKind == 1 || session->recordCodeKind == 3 ||
                                                session->recordCodeKind == 4 || session->recordCodeKind == 5)) {
    const bool vud = session->recordCodeKind == 5;
    MdConversionHandle* own = MdwOpenConversion(vud ? MD_CODE_VUD : MD_CODE_EUC, MD_CODE_SJIS, session);
    if (own == MdNoConversion()) return false;
    MdConversionHandle* kept = session->conversion;
    session->conversion = own;
    block.sourceLength = length;
    const LONG r = vud ? MdwConvertToDisplay(session, &block) : MdwEucToSjis(session, &block);
    session->conversion = kept;
    MdwCloseConversion(own);
    if (r != 0) return false;
  } else {
    std::memcpy(out.data(), text, length);
    block.resultLength = length;
  }
  out[std::min<size_t>(block.resultLength, out.size() - 1)] = 0;
  return true;
}

bool startsWithNoCase(const char* text, const char* prefix) {
  return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// The URL the shell opens: base and text joined; without a base only an
// http or https URL, and with one only a URL that stays under the base
// (a text with a scheme of its own would otherwise replace it). -1 no
// memory, -2 no URL.
LONG makeUrl(const char* base, const char* text, std::vector<char>& url) {
  if (!base || !base[0]) {
    if (!startsWithNoCase(text, "http:") && !startsWithNoCase(text, "https:")) return -2;
    url.assign(text, text + std::strlen(text) + 1);
    return 0;
  }
  url.assign(2 * (std::strlen(base) + std::strlen(text)) + 2, 0);
  DWORD needed = 0;
  INT r = MdwMakeUrl(base, text, url.data(), DWORD(url.size()), &needed, 0);
  if (r == -2 && needed > url.size()) {
    url.assign(needed, 0);
    r = MdwMakeUrl(base, text, url.data(), DWORD(url.size()), &needed, 0);
  }
  if (r != 0) return -2;
  if (std::strncmp(url.data(), base, std::strlen(base)) != 0) return -2;
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------

LONG MdfMenuEvent(PCT* io, BYTE* event) {
  const WORD command = wordAt(event, MD_EV_VALUE);
  const MdMenuRecord* menu = io->menuRecord ? io->menuRecord : io->session->menuRecord;
  if (menu && menu->hasDefinition) {
    MdMenuKey key{};
    if (MdwFindMenuKey(menu, command, &key) < 0) return 0;
    if (std::memcmp(key.key, "    ", 4) == 0) return 0;
    endWith(io, (key.flags & 0x08) ? MD_END_DATA_KEY : MD_END_NO_DATA, key.key);
    return 0;
  }
  const char key[4] = {'M', 'N', char(command & 0xFF), char(command >> 8)};
  endWith(io, MD_END_DATA_KEY, key);
  return 0;
}

LONG MdfButtonEvent(PCT* io, BYTE* event) {
  if (blockWithoutSize(io)) return refuse(io);
  MdWindowForm* wf = MdfWindowFormOf(io);
  const WORD index = wordAt(event, MD_EV_VALUE);
  if (!wf || index >= wf->controls.count) return refuse(io);
  const WORD k = wf->controls.entries[index].item;
  const BYTE bits = event[MD_EV_DETAIL];
  const int kind = controlKind(io, k);
  bool checked = true;
  if (kind == 1) {
    if (clearGroupOthers(io, k) != 0) return -1;
    setMark(io, k, true);
  } else if (kind == 2) {
    setMark(io, k, true);
  } else {
    checked = !marked(io, k);
    if (!(bits & (checked ? MD_BUTTON_CHECKED : MD_BUTTON_UNCHECKED))) return 0;
    setMark(io, k, checked);
  }
  if (MdFieldState* s = MdfFieldState(io, k)) s->state |= MD_FS_CHANGED;
  if (currentOf(io) == long(k)) {
    if (kind == 1) return 0;
    selectionChanged(io, k, checked);
    return 0;
  }
  if (itemRequest(io)) {
    if (const BYTE* key = MdfSelectionKeyOf(io, k))
      endWith(io, (key[1] & 0x80) ? MD_END_DATA_KEY : MD_END_NO_DATA, reinterpret_cast<const char*>(key + 2));
    return 0;
  }
  io->targetField = k;
  io->keptClick = 0;
  stopFor(io, MD_END_OTHER_FIELD);
  return 0;
}

LONG MdfScrollEvent(PCT* io, BYTE* event) {
  WCT* session = io->session;
  PCT* w = scrolledWindow(io);
  const WORD code = wordAt(event, MD_EV_CODE);
  const BYTE bits = event[MD_EV_INPUT_KIND];
  // 2. The amount and the direction.
  int direction = 0, amount = 0;
  const bool steps = session->scrollStepsEnabled;
  if (code == MD_EVENT_SCROLL_LINE || code == MD_EVENT_SCROLL_PAGE) {
    direction = bits & (MD_SCROLL_UP | MD_SCROLL_DOWN | MD_SCROLL_LEFT | MD_SCROLL_RIGHT);
    const bool vertical = direction & (MD_SCROLL_UP | MD_SCROLL_DOWN);
    if (code == MD_EVENT_SCROLL_LINE) {
      amount = vertical ? (steps ? session->verticalLineStep : 1) : (steps ? session->horizontalLineStep : 4);
      io->lastScrollLetter = 'B';
    } else {
      amount = vertical ? int(w->visibleLines) - (steps ? session->verticalPageOverlap : 1)
                        : int(w->visibleColumns) - (steps ? session->horizontalPageOverlap : 4);
      io->lastScrollLetter = 'V';
    }
    amount = std::max(amount, 0);
  } else {
    const WORD position = wordAt(event, MD_EV_STRING_LENGTH);
    const bool horizontal = bits == MD_THUMB_HORIZONTAL;
    // The I/O window's bar counts from its first visible column or line.
    int target = position;
    if (w == io) target = position - int(horizontal ? w->firstVisibleColumn : w->firstVisibleLine) + 1;
    const int distance = target - int(horizontal ? w->originColumn : w->originLine);
    io->lastThumbColumn = horizontal ? position : 0;
    io->lastThumbLine = horizontal ? 0 : position;
    io->lastScrollLetter = code == MD_EVENT_THUMB ? 'S' : 'A';
    if (!distance) return 0;
    amount = std::abs(distance);
    direction =
        horizontal ? (distance < 0 ? MD_SCROLL_LEFT : MD_SCROLL_RIGHT) : (distance < 0 ? MD_SCROLL_UP : MD_SCROLL_DOWN);
  }
  if (!direction) return 0;
  const BYTE function = direction == MD_SCROLL_UP     ? kScrollUpKey
                        : direction == MD_SCROLL_DOWN ? kScrollDownKey
                        : direction == MD_SCROLL_LEFT ? kScrollLeftKey
                                                      : kScrollRightKey;
  // 3. An item request hands its scroll keys to the application.
  if (itemRequest(io)) {
    if (const BYTE* entry = MdfFindKey(io, function)) {
      endWithEntry(io, entry);
      return 0;
    }
  }
  // 4.
  const WORD limited = MdfScrollLimit(w, WORD(amount), direction);
  if (!limited) {
    if (itemRequest(io)) return refuse(io);
    const LONG r = MdfAttentionKey(io, function);
    if (io->readFlags & MD_READ_COMPLETE) io->lastKeyFunction = function;
    return r;
  }
  // 5. The view moved by whole cells, the caret hidden around it.
  const int columns = direction == MD_SCROLL_LEFT ? -limited : direction == MD_SCROLL_RIGHT ? limited : 0;
  const int lines = direction == MD_SCROLL_UP ? -limited : direction == MD_SCROLL_DOWN ? limited : 0;
  const WORD oldColumn = w->originColumn, oldLine = w->originLine;
  const bool caret = session->activeIoWindow == io && io->caretOn;
  if (caret) MdfHideFieldCaret(io, io->caretKind, 3);
  w->originColumn = static_cast<WORD>(w->originColumn + columns);
  w->originLine = static_cast<WORD>(w->originLine + lines);
  LONG r = 0;
  if (w->window && MdwScrollClient(w, columns, lines) != 0) r = -1;
  if (caret && MdfShowFieldCaret(io, io->caretKind, 1) != 0) r = -1;
  WORD failed = 0;
  if (MdfNotifyLinkedScroll(w, &failed) != 0) r = -1;
  if (MdfNeedsScrollBars(w) != 0) r = -1;
  if (w != io && MdfSyncScroll(w, 1, oldColumn, oldLine) != 0) r = -1;
  // The caret kept in view: a caret scrolled out of its field's view moves
  // to a character the view shows, or the input to the nearest field
  // towards the view. That step made the other field current and posted
  // the input's next step itself, so the loop only stops (the restart
  // flag: no field change of its own). A range selection keeps the caret
  // where it is.
  if (!io->selections[0].first && MdfKeepCaretVisible(io) == 1) {
    io->readFlags |= MD_READ_STOP;
    io->requestFlags |= MD_REQUEST_RESTART;
  }
  return r;
}

LONG MdfMouseEvent(PCT* io, BYTE* event) {
  const BYTE action = event[MD_EV_ACTION];
  const BYTE button = event[MD_EV_DETAIL];
  long field = static_cast<SHORT>(wordAt(event, MD_EV_FIELD));
  const WORD position = wordAt(event, MD_EV_FIELD_POSITION);
  const bool down = action & (MD_MOUSE_DOWN | MD_MOUSE_DOUBLE);
  // Object items lie outside the screen's cell map (their picture covers
  // their cells): a double click finds one by its place.
  if (field < 0 && (action & MD_MOUSE_DOUBLE)) {
    const long at = MdfFieldAt(io, wordAt(event, MD_EV_LINE), wordAt(event, MD_EV_COLUMN));
    if (at >= 0 && MdfWindowItem2(io, WORD(at))->outputKind == MD_OUT_IMAGE) field = at;
  }
  const bool up = action & MD_MOUSE_UP;
  // 6. A pressed selection field follows the pointer until the release.
  if (io->mouseState & MD_MOUSE_SELECTION_PRESSED) return releaseSelection(io, action, field);
  if (down) {
    io->mouseState &= static_cast<BYTE>(~(kModes | kInsideLink | kClickHeld));
    io->pressedField = kNoField;
    if (field >= 0 && MdfSelectionOf(io, WORD(field)) && MdfTakesInput(io, WORD(field)) &&
        !(MdfWindowItem(io, WORD(field))->it_fkind & MD_ITT_BUTTON))
      return button == MD_MOUSE_LEFT ? pressSelection(io, WORD(field)) : 0;
    const BYTE options = mouseOptions(io);
    const int kind = field >= 0 ? kindOf(io, WORD(field)) : 0;
    // 1 and 4. Drag mode: a link field pressed on its text.
    if ((options & 0x80) && field >= 0 && button == MD_MOUSE_LEFT &&
        (MdfWindowItem(io, WORD(field))->it_stflg & MD_IT_HYPERLINK) && position < textCells(io, WORD(field))) {
      io->mouseState |= MD_MOUSE_DRAG_MODE | kInsideLink;
      io->pressedField = WORD(field);
      return MdfInvertFieldText(io, WORD(field));
    }
    // 2. Click-completes mode: another input field of an item request.
    if ((options & 0x40) && field >= 0 && button == MD_MOUSE_LEFT && itemRequest(io) && (kind == 1 || kind == 3) &&
        currentOf(io) != field) {
      io->mouseState |= MD_MOUSE_CLICK_COMPLETES;
      io->pressedField = WORD(field);
      return 0;
    }
    // 3. Mouse keys: the button with a key of its own.
    if ((options & 0x20) && field >= 0 && mouseKeyOf(io, button)) {
      io->mouseState |= MD_MOUSE_KEY_MODE;
      io->pressedField = WORD(field);
      return 0;
    }
    return button == MD_MOUSE_LEFT ? ordinaryClick(io, action, field, position) : 0;
  }
  const WORD pressed = io->pressedField;
  if (io->mouseState & MD_MOUSE_DRAG_MODE) {
    const bool inside = field == long(pressed) && position < textCells(io, pressed);
    if (action & MD_MOUSE_MOVE) {
      if (inside == bool(io->mouseState & kInsideLink)) return 0;
      io->mouseState ^= kInsideLink;
      return MdfInvertFieldText(io, pressed);
    }
    if (!up || button != MD_MOUSE_LEFT) return 0;
    io->mouseState &= static_cast<BYTE>(~(MD_MOUSE_DRAG_MODE | kInsideLink));
    io->pressedField = kNoField;
    if (!inside) return 0;
    LONG r = MdfInvertFieldText(io, pressed);
    DWORD length = 0;
    if (char* link = MdfGetHyperlinkText(io, pressed, &length)) {
      // A data field's link is its record data; a constant's is the form's
      // text, in the display code already.
      const int code =
          MdfWindowItem2(io, pressed)->outputKind == MD_OUT_FIXED ? MD_LINK_DISPLAY_CODE : MD_LINK_RECORD_CODE;
      // The help key's failures name the URL's fault; a click has no
      // caller to tell, so only the sound says it.
      if (MdfOpenLink(io, reinterpret_cast<const BYTE*>(link), WORD(length), long(pressed), code) != 0) refuse(io);
      MdwHeapFree(link);
    }
    return r;
  }
  if (!up) return 0;
  io->mouseState &= static_cast<BYTE>(~kClickHeld);
  if (io->mouseState & MD_MOUSE_CLICK_COMPLETES) {
    io->mouseState &= static_cast<BYTE>(~MD_MOUSE_CLICK_COMPLETES);
    io->pressedField = kNoField;
    if (field != long(pressed) || button != MD_MOUSE_LEFT) return 0;
    const WORD item =
        io->form && io->form->fitElements ? io->form->fitElements[pressed].fie_fldtnum : WORD(pressed + 1);
    if (io->feedbackArea) io->feedbackArea->clickedItem = item;
    if (MdWindowForm* wf = MdfWindowFormOf(io)) wf->clickedField = item;
    endWith(io, MD_END_CLICK, "MLC0");
    return 0;
  }
  if (io->mouseState & MD_MOUSE_KEY_MODE) {
    io->mouseState &= static_cast<BYTE>(~MD_MOUSE_KEY_MODE);
    io->pressedField = kNoField;
    const char* key = mouseKeyOf(io, button);
    if (field != long(pressed) || !key || !inScope(io, pressed)) return 0;
    if (currentOf(io) != long(pressed) && takeMouseKeyField(io, pressed, position) != 0) return -1;
    io->cursorIndex = std::min<WORD>(position, io->cellCount ? io->cellCount - 1 : 0);
    io->requestFlags |= MD_REQUEST_CURSOR_MOVED;
    caretToCursor(io);
    endWith(io, MD_END_MOUSE_KEY, key);
    return 0;
  }
  return 0;
}

LONG MdfDeviceEvent(PCT* io, BYTE* event) {
  const bool card = event[MD_EV_INPUT_KIND] == MD_DEVICE_INPUT_CARD;
  const BYTE* data = nullptr;
  std::memcpy(&data, event + MD_EV_STRING, sizeof data);
  const WORD length = wordAt(event, MD_EV_STRING_LENGTH);
  const long element = currentOf(io);
  // 1. Where device data may not go.
  if (blockWithoutSize(io) || element < 0 || MdfSelectionOf(io, WORD(element))) return refuse(io);
  const WORD k = WORD(element);
  const BYTE type = io->fieldKind & 0x0F;
  // A mixed field takes barcode data only with its barcode bit, which the
  // form tables do not carry.
  if ((card && (type == 3 || type == 4)) || (!card && (type == 3 || type == 4))) return refuse(io);
  if (card) {
    const MdCellPair* states = MdfWindowPairs(io, MD_WB_STATES);
    const MdIttElement* item = MdfWindowItem(io, k);
    if (!states || !(states[item->it_abaddr].attribute & 0x01)) return refuse(io);
  }
  // 2. The data checked, then entered as one run into the cleared field.
  std::vector<BYTE> text(data, data + (data ? length : 0));
  if (!text.empty() && MdfAcceptChars(io, text.data(), WORD(text.size())) != 0) return refuse(io);
  FieldCells f = fieldCells(io, k);
  const std::vector<MdDisplayCell> saved(f.cells, f.cells + f.count);
  const WORD savedCursor = io->cursorIndex;
  const bool rtl = MdfRightToLeft(io);
  for (WORD i = 0; i < f.count; ++i) MdfMakeFiller(&f.cells[i]);
  io->cursorIndex = rtl && f.count ? WORD(f.count - 1) : 0;
  std::vector<WORD> codes(text.begin(), text.end());
  CharOpRequest request{io, f.cells, f.count, io->cursorIndex, codes.data(), WORD(codes.size()), 1, io->sizeMode};
  if (rtl && !io->session->insertMode && !codes.empty()) {
    request.characters = codes.data() + codes.size() - 1;
    request.count = 1;
  }
  CharOpResult result{};
  const WORD placed = codes.empty() ? 0 : MdfPutChars(&request, &result);
  auto restore = [&]() {
    std::copy(saved.begin(), saved.end(), f.cells);
    io->cursorIndex = savedCursor;
    return refuse(io);
  };
  if (placed < request.count) return restore();
  if (io->fieldLines > 1 && MdfRelayoutField(io) != 0) return restore();
  if (storeCells(io, k, f) != 0) return -1;
  // 3.
  if (MdFieldState* s = MdfFieldState(io, k)) {
    s->flags &= static_cast<BYTE>(~MD_FF_FIRST_CLEARS2);
    s->state |= MD_FS_CHANGED;
  }
  io->requestFlags |= MD_REQUEST_CURSOR_MOVED | kFieldChanged;
  if (card) {
    endWith(io, MD_END_CARD, "I000");
  } else if (switchOn(io, MD_SW_BCRINEND)) {
    endWith(io, MD_END_BARCODE, "BCR0");
  } else if ((io->requestFlags & MD_REQFLAG_REPLACE) || (io->fieldScope & MD_SCOPE_ONE) ||
             MdfNextFieldNoWrap(io, element) < 0) {
    endWith(io, MD_END_FULL_FIELD, "E000");
    MdfSetEndKey(io);
  } else {
    io->lastKeyFunction = kBarcodeNext;
    stopFor(io, MD_END_NEXT_FIELD);
  }
  return 0;
}

LONG MdfTouchEvent(PCT*, BYTE*) { return 0; }

// ---------------------------------------------------------------------------

int MdfIsUrlHelp(PCT* io) {
  MdHelpInfo info{};
  MdfGetHelpInfo(io, &info);
  if (!info.file || !info.fileLength) return 0;
  static const BYTE kAscii[] = {'*', 'U', 'R', 'L', '*'};
  static const BYTE kEbcdic[] = {0x5C, 0xE4, 0xD9, 0xD3, 0x5C};
  static const BYTE kWide[] = {'*', 0, 'U', 0, 'R', 0, 'L', 0, '*', 0};
  const WCT* session = io->session;
  const BYTE* name = kAscii;
  size_t size = sizeof kAscii;
  if (session->codeKind == MD_CODE_KIND_UNICODE) {
    name = kWide;
    size = sizeof kWide;
  } else if (session->recordCodeKind == 5) {
    name = kEbcdic;
  }
  return info.fileLength >= size && std::memcmp(info.file, name, size) == 0 ? 2 : 1;
}

LONG MdfOpenHelpUrl(PCT* io) {
  MdHelpInfo info{};
  MdfGetHelpInfo(io, &info);
  const bool unicode = io->session->codeKind == MD_CODE_KIND_UNICODE;
  return MdfOpenLink(io, info.keyword, info.keywordLength, currentOf(io), unicode ? MD_LINK_UCS2 : MD_LINK_RECORD_CODE);
}

LONG MdfHelpKey(PCT* io) {
  MdHelpInfo info{};
  MdfGetHelpInfo(io, &info);
  if (!info.keyword || !info.keywordLength) return 0;
  if (MdfIsUrlHelp(io) == 2) {
    const LONG r = MdfOpenHelpUrl(io);
    if (r == -1) return -2;
    if (r != 0) return -1;
    return 1;
  }
  MdwShowHelp(io->window);
  return 1;
}

LONG MdfOpenLink(PCT* io, const BYTE* text, WORD length, long field, int unicode) {
  WCT* session = io->session;
  std::vector<char> link;
  if (!linkText(session, text, length, unicode, link)) return -2;
  const MdWindowInfo* info = session->windowInfo;
  const char* base =
      info && info->texts[MD_TX_HPLNKBASE] ? MdfWindowInfoText(info, info->texts[MD_TX_HPLNKBASE]) : nullptr;
  if (!switchOn(io, MD_SW_URLPOST)) {
    std::vector<char> url;
    if (const LONG r = makeUrl(base, link.data(), url)) return r;
    return MdwShellExecute(url.data()) == 0 ? 0 : -3;
  }
  const size_t baseLength = base ? std::strlen(base) : 0;
  const size_t textLength = std::strlen(link.data());
  DoldHyperlinkNotice* notice =
      takeNotice(session, kNoticeHead + offsetof(DoldHyperlinkNotice, strings) + baseLength + textLength + 2);
  if (!notice) return -1;
  if (field >= 0 && io->form) std::memcpy(notice->itemName, MdfFieldAttributesOf(io->form, WORD(field)).name, 6);
  notice->baseOffset = 0;
  notice->baseLength = static_cast<WORD>(baseLength);
  notice->textOffset = static_cast<WORD>(baseLength + 1);
  notice->textLength = static_cast<WORD>(textLength);
  if (baseLength) std::memcpy(notice->strings, base, baseLength);
  std::memcpy(notice->strings + baseLength + 1, link.data(), textLength);
  notice->inUse = 1;
  if (MdwPostNotify(session->notifyWindow, notice) != 0) {
    notice->inUse = 0;
    return -4;
  }
  return 0;
}

void MdfFreeHyperlinkNotices(WCT* session) {
  while (MdListLinks* l = MdfListPopFront(&session->hyperlinkNotices)) MdwHeapFree(l);
}

// ---------------------------------------------------------------------------

namespace {
// The edit options are bits 11 to 14 of the option word, the input
// options bits 15 to 18.
constexpr DWORD kEditOptions = 0x00007800u;
constexpr int kFirstEditBit = 10, kFirstInputBit = 14;
bool optionGroupOn(const MdWindowInfo* info) { return info && (info->optionWords[0] & MD_WINFO_OPTION_GROUP); }
}  // namespace

int MdfTestEditOption(const MdWindowInfo* info, int kind) {
  if (!optionGroupOn(info)) return 1;
  if (kind < 1 || kind > 4) return 0;
  if (!(info->optionWords[1] & kEditOptions)) return 1;
  return (info->optionWords[1] >> (kFirstEditBit + kind)) & 1;
}

int MdfTestInputOption(const MdWindowInfo* info, int kind) {
  if (!optionGroupOn(info) || kind < 1 || kind > 4) return 0;
  return (info->optionWords[1] >> (kFirstInputBit + kind)) & 1;
}

// ---------------------------------------------------------------------------

LONG MdfRedrawFieldText(PCT* io, WORD element) { return MdfRedrawField(io, element); }

LONG MdfRedrawWindowLines(PCT* window) {
  WCT* session = window->session;
  if (!window->window || !session) return 0;
  const RECT area{window->originColumn, window->originLine, window->originColumn + window->visibleColumns,
                  window->originLine + window->visibleLines};
  LONG r = 0;
  if (MdwDrawBoxes(session, window, &area) != 0) r = -1;
  if (MdwDrawRuledLines(session, window, &area) != 0) r = -1;
  if (session->frame3d && MdwDrawFieldFrames(window) != 0) r = -1;
  return r;
}
