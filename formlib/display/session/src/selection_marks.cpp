// Selection marking and the input end keys (docs/display-keys.md).
#include "selection_marks.h"

#include <cstring>

#include "caret_place.h"
#include "field_drawing.h"
#include "key_dispatch.h"

namespace {

// Keeps three things in step for a selection field: the mark bit in its field state, the check of
// its button control if it has a window, and otherwise the colour and state pairs of its cells.
// MdfSelectField and MdfDeselectField change mark and pairs but draw nothing; toggle, flash and
// the end of a press wrap them with the redraw, and the first two also with hiding and showing the
// caret. The remaining functions serve the input keys: they end or refuse an input, choose its end
// key, close up a field's cells or swap its colours.
struct FieldPairs {
  MdCellPair* colours;
  MdCellPair* states;
  WORD count;
};

// The field's colour and state pairs: its length in characters, doubled
// when its first cell holds a half-width double-byte character.
FieldPairs pairsOf(PCT* io, WORD element) {
  const MdIttElement* item = MdfWindowItem(io, element);
  const MdItt2Element* e = MdfWindowItem2(io, element);
  MdCellPair* colours = MdfWindowPairs(io, MD_WB_COLOURS);
  MdCellPair* states = MdfWindowPairs(io, MD_WB_STATES);
  // An empty result has a null colours pointer and a count of 0, so callers test colours alone
  // before they touch a cell.
  if (!item || !e || !colours || !states) return {};
  FieldPairs p{colours + item->it_abaddr, states + item->it_abaddr, e->cells};
  return p;
}

// Both bits must be set: 0x80 alone gives 0x80, not 0xC0, and the selection stays undisplayed.
bool showsSelection(const PCT* io) { return (io->emphasis[2] & MD_SELECTION_SHOWN) == MD_SELECTION_SHOWN; }

LONG checkControl(PCT* io, MdControlEntry* control, bool check) {
  // A control without a window is no failure; the field's mark already holds the selection.
  if (!control->window) return 0;
  const MdControlUpdate u{io, control, DWORD(check ? MD_UPDATE_CHECK : MD_UPDATE_UNCHECK)};
  return MdwUpdateControls(&u) == 0 ? 0 : -1;
}

void setMark(PCT* io, WORD element, bool selected) {
  if (MdFieldState* s = MdfFieldState(io, element))
    s->mark = static_cast<BYTE>(selected ? s->mark | MD_SEL_SELECTED : s->mark & ~MD_SEL_SELECTED);
}

// A window not yet made has nothing to redraw.
LONG redraw(PCT* io, WORD element) { return !io->window || MdfRedrawField(io, element) == 0 ? 0 : -1; }
// Element 0 stands for no current field, so there is no caret to show and the result is success.
LONG showCaret(PCT* io) { return !io->window || !io->currentElement ? 0 : MdfShowFieldCaret(io, io->caretKind, 0); }

bool isControl(PCT* io, WORD element) {
  const MdControlEntry* c = MdfControlOf(io, element);
  return c && c->window;
}

}  // namespace

// The mark is set before any display work, so it holds even when the display is off, the pairs are
// missing or the control update fails. The caller redraws.
LONG MdfSelectField(PCT* window, WORD element) {
  setMark(window, element, true);
  if (MdControlEntry* control = MdfControlOf(window, element); control && control->window)
    return checkControl(window, control, true);
  if (!showsSelection(window)) return 0;
  MdFieldState* state = MdfFieldState(window, element);
  const FieldPairs p = pairsOf(window, element);
  if (!state || !p.colours) return 0;
  // The options decide two things separately: whose foreground goes into each pair, and whether
  // the reverse bit is set. The second colour byte and the underline come from the field state in
  // either case.
  const BYTE options = window->emphasisFlags;
  const BYTE foreground =
      (options & MD_SELECTION_KEEP_COLOUR) ? state->colours[0] : static_cast<BYTE>(window->emphasisColours[2] & 0xFF);
  const BYTE reverse = (options & MD_SELECTION_REVERSE) ? MD_PLANE_REVERSE : 0;
  for (WORD i = 0; i < p.count; ++i) {
    p.colours[i].flags = foreground;
    p.colours[i].attribute = state->colours[1];
    p.states[i].flags = static_cast<BYTE>((p.states[i].flags & ~MD_PLANE_REVERSE) | reverse);
    p.states[i].attribute =
        static_cast<BYTE>((p.states[i].attribute & ~MD_PLANE_UNDERLINE) | (state->attribute & MD_PLANE_UNDERLINE));
  }
  // Records that the pairs now differ from the field's own colours; MdfDeselectField clears it
  // when it puts them back.
  state->flags |= MD_FF_EMPHASIS_ATTRIBUTE;
  return 0;
}

LONG MdfDeselectField(PCT* window, WORD element) {
  setMark(window, element, false);
  if (MdControlEntry* control = MdfControlOf(window, element); control && control->window)
    return checkControl(window, control, false);
  if (!showsSelection(window)) return 0;
  MdFieldState* state = MdfFieldState(window, element);
  const FieldPairs p = pairsOf(window, element);
  if (!state || !p.colours) return 0;
  // Rebuilds every pair from the field state, not from a saved copy, so deselecting a field that
  // was never shown selected does no harm to its colours.
  for (WORD i = 0; i < p.count; ++i) {
    p.colours[i].flags = state->colours[0];
    p.colours[i].attribute = state->colours[1];
    p.states[i].flags = static_cast<BYTE>((p.states[i].flags & ~MD_PLANE_REVERSE) | (state->attribute & 0x80));
    p.states[i].attribute =
        static_cast<BYTE>((p.states[i].attribute & ~MD_PLANE_UNDERLINE) | (state->attribute & MD_PLANE_UNDERLINE));
  }
  state->flags &= static_cast<BYTE>(~MD_FF_EMPHASIS_ATTRIBUTE);
  return 0;
}

LONG MdfToggleSelection(PCT* io, WORD element) {
  const bool control = isControl(io, element);
  if (!control && io->caretOn) MdfHideFieldCaret(io, io->caretKind, 0);
  const MdFieldState* s = MdfFieldState(io, element);
  // Read before the calls below, because both change the mark that this decision and the result
  // depend on. A field without a state counts as unselected.
  const bool wasSelected = s && (s->mark & MD_SEL_SELECTED);
  LONG r = wasSelected ? MdfDeselectField(io, element) : MdfSelectField(io, element);
  if (!control) {
    if (r == 0) r = redraw(io, element);
    // The caret comes back even when the redraw failed, since it was hidden above.
    if (showCaret(io) != 0) r = -1;
  }
  if (r != 0) return -1;
  return wasSelected ? 1 : 0;
}

LONG MdfFlashSelection(PCT* io, WORD element) {
  const bool control = isControl(io, element);
  if (!control && io->caretOn) MdfHideFieldCaret(io, io->caretKind, 0);
  LONG r = MdfSelectField(io, element);
  if (!control && r == 0) r = redraw(io, element);
  if (r == 0) r = MdfDeselectField(io, element);
  if (!control && r == 0) r = redraw(io, element);
  if (!control && showCaret(io) != 0) r = -1;
  // MdfDeselectField has just cleared the mark, so it is set again last, and also after a failure:
  // the field ends marked though its display is the unselected one.
  setMark(io, element, true);
  return r == 0 ? 0 : -1;
}

void MdfEndSelectMode(PCT* io) {
  // Without either press bit there is nothing to end, and pressedField is not read.
  if (!(io->mouseState & (0x01 | MD_MOUSE_SELECTION_PRESSED))) return;
  const WORD element = io->pressedField;
  if (io->requestFlags & MD_REQFLAG_PRESSED_SHOWN) {
    const MdSelectionEntry* group = MdfSelectionOf(io, element);
    const MdFieldState* s = MdfFieldState(io, element);
    const bool checked = s && (s->mark & MD_SEL_SELECTED);
    // The display follows the mark again; the mark itself stays.
    const BYTE kept = s ? s->mark : 0;
    // Only a marked field of a kind 2 group goes back to the selected display; a marked field of
    // another kind is shown unselected. Both calls rewrite the mark, hence the saved copy.
    if (group && MdfSelectionKind(group) == 2 && checked)
      MdfSelectField(io, element);
    else
      MdfDeselectField(io, element);
    if (MdFieldState* w = MdfFieldState(io, element)) w->mark = kept;
    redraw(io, element);
  }
  io->requestFlags &= ~MD_REQFLAG_PRESSED_SHOWN;
  io->mouseState &= static_cast<BYTE>(~(0x01 | MD_MOUSE_SELECTION_PRESSED));
}

// The key's own assignment is tried first, and its flags decide whether the input ends with or
// without field data. Only an unassigned key moves on to another field, and only when the
// request's scope covers several.
LONG MdfLeaveFieldByKey(PCT* io, BYTE function) {
  MdKeyLookup found;
  if (MdfLookUpKey(io, function, &found) == 0) {
    io->keyNumber = function;
    MdfEndInputWith(io, (found.flags & MD_KEYFLAG_RETURNS_FIELDS) ? MD_END_DATA_KEY : MD_END_NO_DATA, found.key);
    return 0;
  }
  if (io->fieldScope & (MD_SCOPE_ALL | MD_SCOPE_LIST)) {
    io->keyNumber = function;
    MdfEndInputWith(io, MD_END_NEXT_FIELD, nullptr, true);
    return 0;
  }
  return MdfRefuseKey(io);
}

void MdfSetEndKey(PCT* io) {
  // "E000" needs both a request of kind 1 and a key list without 225; any other case gives "E100".
  // Four bytes are copied, with no terminating NUL.
  const bool ownEnd = MdfFindKeyInList(static_cast<const BYTE*>(io->requestKeys), 225, nullptr) == 0;
  std::memcpy(io->attentionKey, io->requestKind == 1 && !ownEnd ? "E000" : "E100", 4);
}

bool MdfDropMarkedCells(MdDisplayCell* cells, WORD count, WORD start) {
  bool dropped = false;
  WORD i = start;
  // After a removal i stays put, because the next cell has moved into its place. Cells A, cut, B
  // with count 3 become A, B, filler. The last cell is never tested, and the loop ends only if
  // MdfMakeFiller leaves MD_CELL_CUT off.
  while (count >= 2 && i + 1 < count) {
    if (!(cells[i].flags & MD_CELL_CUT)) {
      ++i;
      continue;
    }
    std::memmove(&cells[i], &cells[i + 1], sizeof(MdDisplayCell) * (count - i - 1));
    MdfMakeFiller(&cells[count - 1]);
    dropped = true;
  }
  return dropped;
}

LONG MdfInvertFieldText(PCT* io, WORD element) {
  const FieldPairs p = pairsOf(io, element);
  if (!p.colours) return -1;
  const WORD* characters = MdfWindowCharacters(io);
  const MdIttElement* item = MdfWindowItem(io, element);
  // Leading and trailing filler cells keep their colours.
  auto filler = [&](WORD i) { return (p.states[i].attribute & MD_ATTR_FILLER) || !characters[item->it_dbaddr + i]; };
  WORD first = 0, last = p.count;
  while (first < last && filler(first)) ++first;
  while (last > first && filler(WORD(last - 1))) --last;
  // Runs from last - 1 down to first; with five cells and fillers at 0 and 4 it swaps cells 3, 2
  // and 1. Fillers between characters are swapped too, and a field of fillers only is just
  // redrawn. A second call swaps the colours back.
  for (WORD i = last; i-- > first;) {
    const BYTE f = p.colours[i].flags;
    p.colours[i].flags = p.colours[i].attribute;
    p.colours[i].attribute = f;
  }
  return redraw(io, element);
}
