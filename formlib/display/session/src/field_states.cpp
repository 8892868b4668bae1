// The field states of an input request: the state records of the window's
// fields, the item control letters of the request's record, and the step
// that decides from them which fields of the request's scope take input.
#include <cstring>

#include "navigation.h"

namespace {

// Field states are the I/O window's; a block window uses its owner's.
PCT* ioOf(PCT* window) { return window->kind == MD_PCT_BLOCK_WINDOW && window->owner ? window->owner : window; }
const PCT* ioOf(const PCT* window) {
  return window->kind == MD_PCT_BLOCK_WINDOW && window->owner ? window->owner : window;
}

WORD elementCount(const PCT* window) {
  const MdWindowForm* wf = MdfWindowFormOf(window);
  return wf ? wf->elements : 0;
}

// The control part of a field in the request's record, or null: record
// layout kinds 3, 5 and 6 carry one before each input item's data.
const BYTE* controlPart(const PCT* window, WORD element) {
  const PCT* io = ioOf(window);
  const BYTE kind = io->recordLayoutKind;
  if (kind != 3 && kind != 5 && kind != 6) return nullptr;
  const auto* record = static_cast<const BYTE*>(io->workRecord ? io->workRecord : io->recordArea);
  if (!record || element >= elementCount(io)) return nullptr;
  const MdItt2Element* e = MdfWindowItem2(io, element);
  if (e->attributeOffset == MD_NO_RECORD || e->attributeOffset + kind > io->recordSize) return nullptr;
  return record + e->attributeOffset;
}

// A control letter of a VUD record (record code kind 5) is EBCDIC, as the
// store writes it: the blank and the capital letters read as their ASCII
// selves, any other byte as no letter.
char ebcdicLetter(BYTE b) {
  if (b == 0x40) return ' ';
  if (b >= 0xC1 && b <= 0xC9) return static_cast<char>('A' + (b - 0xC1));
  if (b >= 0xD1 && b <= 0xD9) return static_cast<char>('J' + (b - 0xD1));
  if (b >= 0xE2 && b <= 0xE9) return static_cast<char>('S' + (b - 0xE2));
  return 0;
}

char letterAt(const PCT* window, WORD element, int kind3Index, int otherIndex) {
  const BYTE* part = controlPart(window, element);
  if (!part) return 0;
  const BYTE b = part[ioOf(window)->recordLayoutKind == 3 ? kind3Index : otherIndex];
  const WCT* session = window->session;
  return session && session->recordCodeKind == 5 ? ebcdicLetter(b) : static_cast<char>(b);
}

int kindOf(const PCT* window, WORD element) { return MdfWindowItem(window, element)->it_fkind & 0x0F; }

// Both bits 10 and 11 of the field's display word: the field is not shown.
bool notShown(const PCT* window, WORD element) {
  return (MdfWindowItem2(window, element)->attributes.display & 0x0C00) == 0x0C00;
}

// The first cell of the field carries the non-display bit.
bool firstCellHidden(const PCT* window, WORD element) {
  const MdCellPair* states = MdfWindowPairs(window, MD_WB_STATES);
  const MdIttElement* item = MdfWindowItem(window, element);
  return states && MdfWindowItem2(window, element)->cells && (states[item->it_abaddr].attribute & MD_AT_HIDDEN);
}

bool isItemRequest(const PCT* window) { return ioOf(window)->requestKind & 0x02; }

void markSelectionField(PCT* window, WORD element, MdFieldState* state) {
  if (notShown(window, element)) return;
  const char protection = MdfProtectionLetter(window, element);
  if (protection == 'N') return;
  if (isItemRequest(window)) {
    if (kindOf(window, element) == 2 && !(window->fieldScope & 0x42)) return;
  } else if (MdfHasControlLetters(window, element)) {
    const char input = MdfInputLetter(window, element);
    if (input == 'X' || input == 'D') return;
    if (protection == 'S' && firstCellHidden(window, element)) return;
  }
  state->state |= MD_FS_INPUT;
}

// Transfer modes 1 and 3 show the record's data as the field holds it.
bool showsAsHeld(const PCT* window) { return window->transferMode == 1 || window->transferMode == 3; }

void markTextField(PCT* window, WORD element, MdFieldState* state) {
  const char input = MdfInputLetter(window, element);
  if (input == 'X' || input == 'D') return;
  state->state |= MD_FS_INPUT;
  if (window->fieldScope & MD_SCOPE_REREAD) return;
  state->flags &= static_cast<BYTE>(~MD_FF_FIRST_CLEARS);
  if (input == 'P') {
    state->flags |= MD_FF_PLACEHOLDER;
    state->flags |= showsAsHeld(window) ? MD_FF_PLACEHOLDER_SHOWN : MD_FF_FIRST_CLEARS;
    return;
  }
  state->flags &= static_cast<BYTE>(~MD_FF_PLACEHOLDER);
  if (state->flags & MD_FF_PLACEHOLDER_SHOWN) {
    state->flags &= static_cast<BYTE>(~MD_FF_PLACEHOLDER_SHOWN);
    // The placeholder leaves the screen with the field's own data.
    if (!showsAsHeld(window)) MdfRedrawField(window, element);
  }
}

}  // namespace

MdFieldState* MdfFieldStatesOf(PCT* window) {
  PCT* io = ioOf(window);
  const WORD n = elementCount(io);
  if (io->fieldStates && io->fieldStateCount == n) return io->fieldStates;
  MdfFreeFieldStates(io);
  if (!n) return nullptr;
  // The records, then room for a read's list of n fields (read_scope.cpp).
  const size_t size = sizeof(MdFieldState) * n + sizeof(WORD) * n;
  auto* states = static_cast<MdFieldState*>(MdwHeapAlloc(size));
  if (!states) return nullptr;
  std::memset(states, 0, size);
  // The selection table chose the first member of kind 0 groups.
  const MdIttElement* formItems =
      io->form && io->form->itt ? reinterpret_cast<const MdIttElement*>(io->form->itt + 1) : nullptr;
  for (WORD k = 0; formItems && k < n; ++k)
    if (formItems[k].it_slcaddr && (formItems[k].it_stflg & MD_ITEM_SELECTED)) states[k].mark |= MD_SEL_SELECTED;
  io->fieldStates = states;
  io->fieldStateCount = n;
  return states;
}

MdFieldState* MdfFieldState(PCT* window, WORD element) {
  MdFieldState* states = MdfFieldStatesOf(window);
  return states && element < ioOf(window)->fieldStateCount ? &states[element] : nullptr;
}

void MdfFreeFieldStates(PCT* window) {
  PCT* io = ioOf(window);
  if (io->fieldStates && io->fieldList == reinterpret_cast<WORD*>(io->fieldStates + io->fieldStateCount)) {
    io->fieldList = nullptr;
    io->fieldListCount = 0;
  }
  if (io->fieldStates) MdwHeapFree(io->fieldStates);
  io->fieldStates = nullptr;
  io->fieldStateCount = 0;
}

bool MdfTakesInput(const PCT* window, WORD element) {
  const PCT* io = ioOf(window);
  return io->fieldStates && element < io->fieldStateCount && (io->fieldStates[element].state & MD_FS_INPUT);
}

bool MdfHasControlLetters(const PCT* window, WORD element) { return controlPart(window, element) != nullptr; }
char MdfInputLetter(const PCT* window, WORD element) { return letterAt(window, element, 0, 3); }
char MdfProtectionLetter(const PCT* window, WORD element) { return letterAt(window, element, 2, 2); }
char MdfCaretLetter(const PCT* window, WORD element) { return letterAt(window, element, 1, 4); }

void MdfMarkInputField(PCT* window, WORD element) {
  if (element >= elementCount(window)) return;
  MdFieldState* state = MdfFieldState(window, element);
  if (!state) return;
  const int kind = kindOf(window, element);
  if (kind < 1 || kind > 4) return;
  state->state &= static_cast<BYTE>(~MD_FS_INPUT);
  if (MdfSelectionOf(window, element)) {
    markSelectionField(window, element, state);
  } else if (kind == 1 || kind == 3) {
    markTextField(window, element, state);
  }
}

void MdfMarkReadFields(PCT* window) {
  const WORD n = elementCount(window);
  const BYTE scope = window->fieldScope & static_cast<BYTE>(~MD_SCOPE_REREAD);
  if (scope & MD_SCOPE_NONE) return;
  if (scope & MD_SCOPE_LIST) {
    for (WORD i = 0; i < window->fieldListCount && window->fieldList; ++i)
      MdfMarkInputField(window, window->fieldList[i]);
  } else if (scope & (MD_SCOPE_ALL | MD_SCOPE_NEXT)) {
    for (WORD k = 0; k < n; ++k) MdfMarkInputField(window, k);
  } else if ((scope & MD_SCOPE_ONE) && window->currentElement) {
    MdfMarkInputField(window, static_cast<WORD>(window->currentElement - 1));
  }
}

int MdfShowsRecordData(const PCT* window, WORD element) {
  if (!MdfHasControlLetters(window, element) || kindOf(window, element) == 4) return 1;
  const char input = MdfInputLetter(window, element);
  return input == 'D' || input == 'X' ? 0 : 1;
}

// ---------------------------------------------------------------------------
// Selection groups.

const MdSelectionEntry* MdfSelectionOf(const PCT* window, WORD element) {
  if (element >= elementCount(window)) return nullptr;
  return static_cast<const MdSelectionEntry*>(MdfWindowItem(window, element)->it_slcaddr);
}

WORD MdfSelectionNumber(const PCT* window, const MdSelectionEntry* group) {
  const PCT* io = ioOf(window);
  if (!group || !io->form || !io->form->fit || !io->form->fit->selectionTable) return 0;
  MdSelectionTable* table = io->form->fit->selectionTable;
  auto* e = MdfFirstEntry<MdSelectionEntry>(table);
  for (WORD g = 1; g <= table->count; ++g, e = MdfNextEntry(e))
    if (e == group) return g;
  return 0;
}

const MdSelectionEntry* MdfSelectionByNumber(const PCT* window, WORD number) {
  const PCT* io = ioOf(window);
  if (!number || !io->form || !io->form->fit || !io->form->fit->selectionTable) return nullptr;
  MdSelectionTable* table = io->form->fit->selectionTable;
  if (number > table->count) return nullptr;
  auto* e = MdfFirstEntry<MdSelectionEntry>(table);
  for (WORD g = 1; g < number; ++g) e = MdfNextEntry(e);
  return e;
}

int MdfSelectionKind(const MdSelectionEntry* group) { return group ? group->record[0] + 1 : 0; }

const MdSelectionMember* MdfSelectionMembers(const MdSelectionEntry* group) {
  return reinterpret_cast<const MdSelectionMember*>(group + 1);
}
