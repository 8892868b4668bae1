// The display side of a read's field states: the fields' cells marked as
// field cells, the input emphasis over the colours of the input fields
// (their own colours saved), and the selection fields set from the
// record's control letters.
#include "navigation.h"

namespace {

// Gives 0 for a window without a form, so the loops over its elements simply do nothing.
WORD elementCount(const PCT* window) {
  const MdWindowForm* wf = MdfWindowFormOf(window);
  return wf ? wf->elements : 0;
}
int kindOf(const PCT* window, WORD element) { return MdfWindowItem(window, element)->it_fkind & 0x0F; }
bool isSelection(const PCT* window, WORD element) { return MdfSelectionOf(window, element) != nullptr; }
bool switchOn(const PCT* window, MdWindowInfoSwitch which) {
  return window->session && window->session->windowInfo && MdfSwitchOn(window->session->windowInfo, which);
}
// Both bits of 0x0C00 have to be set; a field with just one of them still counts as shown.
bool notShown(const PCT* window, WORD element) {
  return (MdfWindowItem2(window, element)->attributes.display & 0x0C00) == 0x0C00;
}

// The field's cells in the window's planes, from its start offset.
struct Cells {
  MdCellPair* colours;
  MdCellPair* states;
  WORD count;
};
// Element numbers passed here count from 0, while currentElement counts from 1 and is 0 for none.
// The current field's cells begin at editStart, so that must be settled before the call: 10 cells
// with editStart 4 give 6 cells from the fifth on. An offset at or past the end gives count 0, and
// cell 0 may then not be read.
Cells cellsOf(PCT* window, WORD element) {
  const MdIttElement* item = MdfWindowItem(window, element);
  const MdItt2Element* e = MdfWindowItem2(window, element);
  const WORD offset = window->currentElement == element + 1 ? window->editStart : 0;
  const WORD count = e->cells > offset ? WORD(e->cells - offset) : 0;
  return Cells{MdfWindowPairs(window, MD_WB_COLOURS) + item->it_abaddr + offset,
               MdfWindowPairs(window, MD_WB_STATES) + item->it_abaddr + offset, count};
}

bool firstCellHidden(PCT* window, WORD element) {
  const Cells c = cellsOf(window, element);
  return c.count && (c.states[0].attribute & MD_AT_HIDDEN);
}
void setHidden(PCT* window, WORD element, bool hidden) {
  const Cells c = cellsOf(window, element);
  for (WORD i = 0; i < c.count; ++i)
    c.states[i].attribute =
        static_cast<BYTE>(hidden ? c.states[i].attribute | MD_AT_HIDDEN : c.states[i].attribute & ~MD_AT_HIDDEN);
}

void markRedraw(PCT* window, WORD element) { MdfWindowItem(window, element)->it_stflg |= MD_IT_REDRAW; }

bool selected(PCT* window, WORD element) {
  const MdFieldState* s = MdfFieldState(window, element);
  return s && (s->mark & MD_SEL_SELECTED);
}

// Calls f with element numbers from 0 until it returns false. The scope bits are tested in order
// of precedence: none, list, all or next, then the current field. A list bit without a list
// pointer falls through to the later cases.
template <class F>
void eachScopeField(PCT* window, F f) {
  const BYTE scope = window->fieldScope & static_cast<BYTE>(~MD_SCOPE_REREAD);
  if (scope & MD_SCOPE_NONE) return;
  if ((scope & MD_SCOPE_LIST) && window->fieldList) {
    for (WORD i = 0; i < window->fieldListCount; ++i)
      if (!f(window->fieldList[i])) return;
  } else if (scope & (MD_SCOPE_ALL | MD_SCOPE_NEXT)) {
    for (WORD k = 0; k < elementCount(window); ++k)
      if (!f(k)) return;
  } else if (window->currentElement) {
    f(WORD(window->currentElement - 1));
  }
}

}  // namespace

LONG MdfShowReadData(PCT* window, int dataFlag) {
  (void)dataFlag;
  const BYTE scope = window->fieldScope & static_cast<BYTE>(~MD_SCOPE_REREAD);
  auto mark = [&](WORD k) {
    const int kind = kindOf(window, k);
    const MdItt2Element* e = MdfWindowItem2(window, k);
    if (kind < 1 || kind > 3 || e->page != window->currentPage) return true;
    // Request bit 0x02 marks the field whatever it shows; otherwise it has to show record data.
    if ((window->requestKind & 0x02) || MdfShowsRecordData(window, k))
      MdfMarkFieldCells(window, k, e->cells, MD_MAP_OUTPUT, true);
    return true;
  };
  // With request bit 0x02 the loop reaches the whole form, even where the scope names no field.
  if ((window->requestKind & 0x02) || (scope & MD_SCOPE_ALL)) {
    for (WORD k = 0; k < elementCount(window); ++k) mark(k);
  } else {
    eachScopeField(window, mark);
  }
  return 0;
}

// Keeps the look of one cell for the whole field. The masks 0x88 and 0x02 share no bit, so both
// parts fit into one byte: flags 0x91 and attribute 0x06 are kept as 0x82. Call it before the
// emphasis is written, or the emphasised colours are saved as the field's own.
void MdfSaveFieldColours(MdFieldState* state, const MdCellPair* colours, const MdCellPair* attributes) {
  state->colours[0] = colours->flags;
  state->colours[1] = colours->attribute;
  state->attribute = static_cast<BYTE>((attributes->flags & 0x88) | (attributes->attribute & 0x02));
}

// Builds the emphasis from the saved colours, not from the cells, so MdfSaveFieldColours has to
// run first and a repeated call with the same settings gives the same cells.
void MdfApplyInputEmphasis(PCT* window, WORD element) {
  MdFieldState* state = MdfFieldState(window, element);
  if (!state) return;
  const BYTE emphasis = window->emphasis[0];
  const bool on = emphasis & 0x80, underline = emphasis & 0x40;
  if (!on && !underline) return;
  const Cells c = cellsOf(window, element);
  BYTE first = state->attribute & 0x80, second = state->attribute & 0x02;
  BYTE foreground = state->colours[0];
  if (on) {
    // Option bit 0x10 keeps the field's own foreground; bit 0x01 below can still add the 0x80
    // flag.
    if (!(window->emphasisOption & 0x10)) foreground = static_cast<BYTE>(window->emphasisColours[0] & 0xFF);
    if (window->emphasisOption & 0x01) first |= 0x80;
  }
  if (underline) second |= 0x02;
  // Every cell gets the colours saved from the first one, so differing colours within the field
  // are levelled. In the state plane only bits 0x80 and 0x02 change.
  for (WORD i = 0; i < c.count; ++i) {
    c.colours[i].flags = foreground;
    c.colours[i].attribute = state->colours[1];
    c.states[i].flags = static_cast<BYTE>((c.states[i].flags & 0x7F) | first);
    c.states[i].attribute = static_cast<BYTE>((c.states[i].attribute & ~0x02) | second);
  }
  markRedraw(window, element);
}

// A result equal to element means either that this field is the chosen one or that no other was
// found. A field chosen by letter goes before one already selected; among selected members the
// first in member order wins.
WORD MdfChosenGroupField(PCT* window, WORD element) {
  const long byLetter = MdfSelectedByLetter(window, element);
  if (byLetter != element) return WORD(byLetter);
  const MdSelectionEntry* g = MdfSelectionOf(window, element);
  if (g && MdfSelectionKind(g) == 1) {
    const MdSelectionMember* members = MdfSelectionMembers(g);
    for (WORD i = 0; i < g->memberCount; ++i)
      if (MdfTakesInput(window, members[i].element) && selected(window, members[i].element)) return members[i].element;
  }
  return element;
}

// Brings the selection mark in line with the display attributes, the control letters and the
// protection letter, in that order, so protection has the last word. Without a field state or a
// selection entry nothing happens.
LONG MdfSetSelectionFromRecord(PCT* window, WORD element) {
  MdFieldState* state = MdfFieldState(window, element);
  const MdSelectionEntry* g = MdfSelectionOf(window, element);
  if (!state || !g) return 0;
  const BYTE before = state->mark;
  if (notShown(window, element)) {
    state->mark = static_cast<BYTE>((state->mark | MD_SEL_DISABLED) & ~MD_SEL_SELECTED);
  } else {
    if (!(state->mark & MD_SEL_BUTTON_DISABLED)) state->mark |= MD_SEL_SHOW;
    state->mark = static_cast<BYTE>(MdfTakesInput(window, element) ? state->mark & ~MD_SEL_DISABLED
                                                                   : state->mark | MD_SEL_DISABLED);
    const int style = MdfSelectionKind(g);
    if (kindOf(window, element) == 2 && MdfHasControlLetters(window, element)) {
      const char letter = MdfInputLetter(window, element);
      if (style == 2) {
        // In this style each field stands alone: "X" leaves its mark as it is, and letters other
        // than "S", "D" and "X" deselect it.
        if (letter == 'S' || letter == 'D')
          MdfSelectField(window, element);
        else if (letter != 'X')
          MdfDeselectField(window, element);
      } else if (style == 1) {
        if (letter == 'S') {
          // Several fields of the group may carry "S". If the letters choose field 7, field 4 is
          // deselected despite its own "S".
          if (MdfChosenGroupField(window, element) == element)
            MdfSelectField(window, element);
          else
            MdfDeselectField(window, element);
        } else if (letter != 'X') {
          const bool currentGroup = MdfSelectionNumber(window, g) == window->selectionGroup && window->selectionGroup;
          if (currentGroup) {
            // In the window's current group the current field keeps its mark and the others lose
            // theirs.
            if (window->currentElement != element + 1) MdfDeselectField(window, element);
          } else {
            bool otherSelected = false;
            const MdSelectionMember* members = MdfSelectionMembers(g);
            for (WORD i = 0; i < g->memberCount; ++i)
              if (members[i].element != element && MdfTakesInput(window, members[i].element) &&
                  selected(window, members[i].element))
                otherSelected = true;
            // A group without a choice falls to the first eligible field handled. With members 3,
            // 4 and 5 unselected and no letter choosing another, field 3 is selected; field 4 then
            // finds 3 marked and is deselected.
            if (MdfChosenGroupField(window, element) == element && MdfTakesInput(window, element) && !otherSelected)
              MdfSelectField(window, element);
            else
              MdfDeselectField(window, element);
          }
        }
      }
    }
    // The protection letter disables the field and its button.
    const char protection = MdfProtectionLetter(window, element);
    // "S" keeps a hidden field hidden but does not hide a visible one; "N" hides it in either
    // case. Other letters bring a hidden field back.
    if (protection == 'N' || (protection == 'S' && firstCellHidden(window, element))) {
      state->mark |= MD_SEL_DISABLED | MD_SEL_BUTTON_DISABLED;
      setHidden(window, element, true);
    } else if (firstCellHidden(window, element)) {
      state->mark &= static_cast<BYTE>(~MD_SEL_BUTTON_DISABLED);
      setHidden(window, element, false);
    }
  }
  // Compared with the mark at entry, so bits set and cleared again on the way cause no redraw.
  if (state->mark != before) markRedraw(window, element);
  return 0;
}

// Returns -1 without a field state. Fields must already be marked as input fields, since kinds 1
// and 3 are passed over without MD_FS_INPUT.
LONG MdfEmphasiseField(PCT* window, WORD element) {
  MdFieldState* state = MdfFieldState(window, element);
  if (!state) return -1;
  const int kind = kindOf(window, element);
  const Cells c = cellsOf(window, element);
  if (isSelection(window, element)) {
    // A selected field keeps the colours saved earlier; its present cells are not taken as its
    // own.
    if (!(state->mark & MD_SEL_SELECTED) && c.count) {
      MdfSaveFieldColours(state, c.colours, c.states);
      state->state |= MD_FS_COLOURS_SAVED;
    }
    if (!(window->requestKind & 0x02)) return MdfSetSelectionFromRecord(window, element);
    return 0;
  }
  if ((kind != 1 && kind != 3) || !(state->state & MD_FS_INPUT) || !c.count) return 0;
  // REMOVEEMPHASIS: the emphasis is applied (and later removed) whatever
  // the form's emphasis byte says.
  if ((window->emphasis[0] >= 64 || switchOn(window, MD_SW_REMOVEEMPHASIS)) && MdfInputLetter(window, element) != 'B') {
    MdfSaveFieldColours(state, c.colours, c.states);
    state->state |= MD_FS_COLOURS_SAVED | MD_FS_EMPHASIS;
    MdfApplyInputEmphasis(window, element);
  }
  return 0;
}

// Stops at the first field that reports an error and returns that code; fields handled before it
// keep their emphasis. An empty scope gives 0.
LONG MdfApplyReadEmphasis(PCT* window) {
  LONG r = 0;
  eachScopeField(window, [&](WORD k) {
    r = MdfEmphasiseField(window, k);
    return r == 0;
  });
  return r;
}
