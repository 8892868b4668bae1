// The fields' own colours at the end of input and the error emphasis.
// During a read the input fields show the form's input emphasis over the
// attributes they had, which the emphasis saved (the first set); when the
// read ends they get those back. A field that fails its exit check with
// the error emphasis on is shown in the error colours, its look before
// kept as the second set, and the input goes to the first such field.
#include "field_colours.h"

#include <vector>

#include "caret_place.h"
#include "cell_operations.h"
#include "field_checks.h"
#include "field_refresh.h"
#include "form_cache.h"
#include "input_modes.h"
#include "io_internal_requests.h"
#include "navigation.h"
#include "output_converter.h"
#include "read_completion.h"
#include "screen_cells.h"

namespace {

constexpr BYTE kFirstReverse = 0x80;
constexpr BYTE kFirstBit3 = 0x08;
constexpr BYTE kSecondUnderline = 0x02;
constexpr BYTE kStateSaved = MD_FS_COLOURS_SAVED | MD_FS_SECOND_SAVED | MD_FS_EMPHASIS | MD_FS_ERROR_SHOWN;
// The error emphasis byte (PCT::emphasis[1]).
constexpr BYTE kErrorColourGiven = 0x80;
constexpr BYTE kErrorEmphasisOn = 0x40;
constexpr BYTE kErrorRestoreAtOnce = 0x20;
constexpr BYTE kErrorUnderline = 0x08;
// The emphasis flags byte (PCT::emphasisFlags).
constexpr BYTE kErrorReversedOwnColours = 0x02;
constexpr BYTE kErrorKeepForeground = 0x20;
// The completion kind of an error display.
constexpr BYTE kErrorShown = 48;

WORD elementCount(const PCT* io) {
  const MdWindowForm* wf = MdfWindowFormOf(io);
  return wf ? wf->elements : 0;
}
int kindOf(const PCT* io, WORD element) { return MdfWindowItem(io, element)->it_fkind & 0x0F; }
bool isInputKind(int kind) { return kind == 1 || kind == 3; }

// The field's cells in the window's colour and state pairs.
struct Cells {
  WORD position;
  WORD count;
  MdCellPair* colours;
  MdCellPair* states;
};
Cells cellsOf(PCT* io, WORD element) {
  const MdIttElement* item = MdfWindowItem(io, element);
  return Cells{item->it_abaddr, MdfWindowItem2(io, element)->cells, MdfWindowPairs(io, MD_WB_COLOURS) + item->it_abaddr,
               MdfWindowPairs(io, MD_WB_STATES) + item->it_abaddr};
}

// The attribute byte of a set from a cell: bits 7 and 3 of the first
// attribute byte, bit 1 of the second.
BYTE attributeOf(const MdCellPair& states) {
  return static_cast<BYTE>((states.flags & (kFirstReverse | kFirstBit3)) | (states.attribute & kSecondUnderline));
}

void fillField(PCT* io, WORD element, BYTE foreground, BYTE background, BYTE attribute) {
  const Cells c = cellsOf(io, element);
  const BYTE marks[2] = {static_cast<BYTE>(attribute & (kFirstReverse | kFirstBit3)),
                         static_cast<BYTE>(attribute & kSecondUnderline)};
  MdfFillScreenCells(io, c.position, c.count, MdCellPair{foreground, background}, marks);
}

// The window (0) or block window (1 + n) that shows a field.
int redrawIndexOf(PCT* io, WORD element) {
  PCT* block = MdfBlockOfField(io, element);
  if (!block) return 0;
  int n = 0;
  for (MdListLinks* l = io->blocks.first; l && n < MD_REDRAW_BLOCKS; l = l->next, ++n)
    if (reinterpret_cast<PCT*>(l) == block) return 1 + n;
  return 0;
}

// Whether a field's cells overlap ruled lines or boxes.
bool overlapsLines(PCT* io, WORD element) {
  const MdItt2Element* e = MdfWindowItem2(io, element);
  const MdCellPair* map = MdfWindowPairs(io, MD_WB_MAP_FLAGS);
  const MdWindowForm* wf = MdfWindowFormOf(io);
  const long at = MdfMapIndex(io, e->row, e->column);
  for (WORD n = 0; map && at >= 0 && n < e->cells && at + n < long(wf->mapCells); ++n)
    if (map[at + n].flags & MD_MAP_BOX) return true;
  return false;
}

void noteRedraw(PCT* io, WORD element, MdRedrawList* list) {
  if (!list) return;
  list->fieldRedrawn = true;
  if (overlapsLines(io, element)) list->marks[redrawIndexOf(io, element)] = 1;
}

// The field drawn again from its cells.
void redrawField(PCT* io, WORD element, MdRedrawList* list) {
  noteRedraw(io, element, list);
  if (io->window) MdfRedrawField(io, element);
}

// The lines and boxes of every window the list marks, and the visible
// area of every window when a field was redrawn (or always).
void redrawMarked(PCT* io, const MdRedrawList& list, bool areas) {
  WCT* session = io->session;
  auto redrawOne = [&](PCT* target, BYTE mark) {
    if (!target->window) return;
    const RECT visible{target->originColumn, target->originLine, target->originColumn + target->visibleColumns,
                       target->originLine + target->visibleLines};
    if (mark) {
      MdwDrawBoxes(session, target, &visible);
      MdwDrawRuledLines(session, target, &visible);
    }
    if (areas) MdwRepaint(target);
  };
  if (!io->blocks.first) {
    redrawOne(io, list.marks[0]);
    return;
  }
  int n = 0;
  for (MdListLinks* l = io->blocks.first; l && n < MD_REDRAW_BLOCKS; l = l->next, ++n)
    redrawOne(reinterpret_cast<PCT*>(l), list.marks[1 + n]);
}

// The fields of the request's scope: listed fields in list order, all
// fields in field order, or the current field.
std::vector<WORD> scopeFields(const PCT* io) {
  std::vector<WORD> fields;
  const WORD count = elementCount(io);
  if (io->fieldScope & MD_SCOPE_NONE) return fields;
  if (io->fieldScope & MD_SCOPE_LIST) {
    for (WORD k = 0; k < io->fieldListCount && io->fieldList; ++k)
      if (io->fieldList[k] < count) fields.push_back(io->fieldList[k]);
  } else if (io->fieldScope & MD_SCOPE_ALL) {
    for (WORD k = 0; k < count; ++k) fields.push_back(k);
  } else if (io->currentElement && io->currentElement <= count) {
    fields.push_back(static_cast<WORD>(io->currentElement - 1));
  }
  return fields;
}

// Input fields of kinds 1 and 3 that take input, not selection fields.
bool ownColoursApply(const PCT* io, WORD element) {
  return isInputKind(kindOf(io, element)) && !MdfSelectionOf(io, element) && MdfTakesInput(io, element);
}

// The window information's option word, when in force, asks the error
// display to settle the emphasis attribute; its emphasis option.
const MdWindowInfo* infoOf(const PCT* io) { return io->session ? io->session->windowInfo : nullptr; }
bool errorAttributeRule(const PCT* io) {
  const MdWindowInfo* info = infoOf(io);
  return info && (info->presenceWord & MD_WINFO_PRESENT_OPTIONS) &&
         (info->optionWords[1] & MD_WINFO_OPTION_ERROR_ATTRIBUTE);
}
bool emphasisOptionOn(const PCT* io) {
  const MdWindowInfo* info = infoOf(io);
  return info && (info->presenceWord & MD_WINFO_PRESENT_EMPHASIS);
}
// The form's colour byte of its input emphasis (0) or error emphasis (1):
// its colour code in the low four bits, and bit 5 when the emphasis shows
// the emphasis attribute too.
constexpr BYTE kColourShowsAttribute = 0x20;
BYTE formColourByte(const PCT* io, int which) {
  MdFormView view;
  if (!io->form || MdfFormViewOf(io->form->definition, io->form->work, &view) != 0) return 0;
  const MdTerm& t = view.terms[MD_TERM_EMPHASIS];
  return t.length == MD_EMPHASIS_TERM ? t.data[2 + 2 * which] : 0;
}

// The emphasis attribute (bit 3 of the first attribute byte) put on or
// taken off the field's cells; either way it no longer waits for the
// field output (the field's emphasis attribute flag).
void setEmphasisAttribute(PCT* io, WORD element, MdFieldState* state, bool on) {
  const Cells c = cellsOf(io, element);
  for (WORD i = 0; i < c.count; ++i)
    c.states[i].flags = static_cast<BYTE>(on ? c.states[i].flags | kFirstBit3 : c.states[i].flags & ~kFirstBit3);
  state->flags &= static_cast<BYTE>(~MD_FF_EMPHASIS_ATTRIBUTE);
}
// The attribute of a field given the error look: without an error colour
// the option word's rule takes it off; with one the form's error colour
// byte shows it, else the rule leaves it to the field output (the flag).
void settleErrorAttribute(PCT* io, WORD element, MdFieldState* state) {
  const bool rule = errorAttributeRule(io);
  if (!(io->emphasis[1] & kErrorColourGiven)) {
    if (rule) setEmphasisAttribute(io, element, state, false);
  } else if (formColourByte(io, 1) & kColourShowsAttribute) {
    setEmphasisAttribute(io, element, state, true);
  } else if (rule) {
    state->flags |= MD_FF_EMPHASIS_ATTRIBUTE;
  }
}
// A corrected field back in its input emphasis: the form's emphasis colour
// byte shows the attribute, else the rule leaves it to the field output;
// not when the window information's emphasis option stands for the form's.
void settleInputAttribute(PCT* io, WORD element, MdFieldState* state) {
  if (emphasisOptionOn(io) || !(io->emphasis[0] & 0x80)) return;
  if (formColourByte(io, 0) & kColourShowsAttribute)
    setEmphasisAttribute(io, element, state, true);
  else if (errorAttributeRule(io))
    state->flags |= MD_FF_EMPHASIS_ATTRIBUTE;
}

}  // namespace

void MdfKeepOwnColours(PCT* io, WORD element) {
  MdFieldState* state = MdfFieldState(io, element);
  if (!state || (state->state & MD_FS_COLOURS_SAVED) || !ownColoursApply(io, element)) return;
  const Cells c = cellsOf(io, element);
  if (!c.count) return;
  MdfSaveFieldColours(state, c.colours, c.states);
  state->state |= MD_FS_COLOURS_SAVED;
}

int MdfRestoreFieldColours(PCT* io, WORD element, MdRedrawList* list) {
  MdFieldState* state = MdfFieldState(io, element);
  if (!state || !(state->state & MD_FS_COLOURS_SAVED) || !ownColoursApply(io, element)) return 0;
  int redrawn = 0;
  if (state->state & (MD_FS_EMPHASIS | MD_FS_ERROR_SHOWN)) {
    fillField(io, element, state->colours[0], state->colours[1], state->attribute);
    redrawField(io, element, list);
    redrawn = 1;
  }
  state->state &= static_cast<BYTE>(~kStateSaved);
  return redrawn;
}

void MdfKeepScopeColours(PCT* io) {
  for (const WORD element : scopeFields(io)) MdfKeepOwnColours(io, element);
}

void MdfRestoreScopeColours(PCT* io) {
  MdRedrawList list{};
  for (const WORD element : scopeFields(io)) MdfRestoreFieldColours(io, element, &list);
  redrawMarked(io, list, list.fieldRedrawn);
}

int MdfErrorMode(const PCT* io) {
  if (!(io->emphasis[1] & kErrorEmphasisOn)) return MD_ERROR_OFF;
  return io->emphasis[1] & kErrorRestoreAtOnce ? MD_ERROR_RESTORE : MD_ERROR_KEEP;
}

BYTE MdfShowFieldError(PCT* io, WORD element, MdRedrawList* list, int mode, const MdCellPair& colours,
                       const BYTE marks[2], bool setOnly) {
  MdFieldState* state = MdfFieldState(io, element);
  if (!state) return 0;
  if (!isInputKind(kindOf(io, element))) {
    if (mode != MD_ERROR_KEEP) state->state &= static_cast<BYTE>(~MD_FS_INPUT);
    return state->state;
  }
  const Cells c = cellsOf(io, element);
  if (!c.count) return state->state;
  // The field's look before its first error display.
  if (!(state->state & MD_FS_SECOND_SAVED)) {
    state->secondColours[0] = c.colours[0].flags;
    state->secondColours[1] = c.colours[0].attribute;
    state->secondAttribute = attributeOf(c.states[0]);
    state->state |= MD_FS_SECOND_SAVED;
  }
  if ((state->state & MD_FS_ERROR) || setOnly) {
    if (!(state->state & MD_FS_ERROR_SHOWN)) {
      state->state |= MD_FS_ERROR_SHOWN;
      MdfFillScreenCells(io, c.position, c.count, colours, marks);
      settleErrorAttribute(io, element, state);
    }
    if (setOnly) return state->state;
    redrawField(io, element, list);
    if (mode == MD_ERROR_OFF) state->state &= static_cast<BYTE>(~MD_FS_INPUT);
    return state->state;
  }
  if (mode == MD_ERROR_RESTORE) {
    if (MdfTakesInput(io, element) && (state->state & (MD_FS_EMPHASIS | MD_FS_ERROR_SHOWN)) &&
        (state->state & MD_FS_COLOURS_SAVED)) {
      fillField(io, element, state->colours[0], state->colours[1], state->attribute);
      setEmphasisAttribute(io, element, state, false);
      redrawField(io, element, list);
    }
    state->state &= static_cast<BYTE>(~kStateSaved);
    return state->state;
  }
  if (state->state & MD_FS_ERROR_SHOWN) {
    state->state &= static_cast<BYTE>(~MD_FS_ERROR_SHOWN);
    if (state->state & MD_FS_SECOND_SAVED) {
      fillField(io, element, state->secondColours[0], state->secondColours[1], state->secondAttribute);
      setEmphasisAttribute(io, element, state, false);
    }
    settleInputAttribute(io, element, state);
    redrawField(io, element, list);
  }
  if (mode == MD_ERROR_OFF) state->state &= static_cast<BYTE>(~MD_FS_INPUT);
  return state->state;
}

LONG MdfShowErrorFields(PCT* io) {
  const int mode = MdfErrorMode(io);
  const BYTE error = io->emphasis[1];
  // The parts of the error look fixed for every field.
  // The option word's rule fixes the reverse bit off and takes what is
  // not fixed from the field's first saved set.
  const bool rule = errorAttributeRule(io);
  bool fixUnderline = false, fixReverse = false, fixForeground = false;
  BYTE reverse = 0;
  if (mode != MD_ERROR_OFF) {
    fixUnderline = error & kErrorUnderline;
    if (error & kErrorColourGiven) {
      if (io->emphasisFlags & kErrorReversedOwnColours) {
        fixReverse = true;
        reverse = kFirstReverse;
      } else if (rule) {
        fixReverse = true;
      }
      fixForeground = !(io->emphasisFlags & kErrorKeepForeground);
    }
  }
  const BYTE errorColour = static_cast<BYTE>(io->emphasisColours[1] & 0xFF);
  const bool touches = fixUnderline || fixReverse || fixForeground || mode == MD_ERROR_RESTORE || rule;
  MdRedrawList list{};
  if (touches) {
    for (const WORD element : scopeFields(io)) {
      MdFieldState* state = MdfFieldState(io, element);
      if (!state || !isInputKind(kindOf(io, element))) {
        static const BYTE kNone[2] = {0, 0};
        MdfShowFieldError(io, element, &list, mode, MdCellPair{}, kNone, false);
        continue;
      }
      const Cells c = cellsOf(io, element);
      if (!c.count) continue;
      // What is not fixed comes from the field: its look before the first
      // error display when kept, else its first cell; the background
      // always from its first cell.
      const bool first = rule && (state->state & MD_FS_COLOURS_SAVED);
      const bool second = !first && (state->state & MD_FS_SECOND_SAVED);
      const BYTE ownAttribute = first ? state->attribute : second ? state->secondAttribute : attributeOf(c.states[0]);
      const BYTE ownForeground = first ? state->colours[0] : second ? state->secondColours[0] : c.colours[0].flags;
      const BYTE ownBackground = first ? state->colours[1] : c.colours[0].attribute;
      const MdCellPair colours{fixForeground ? errorColour : ownForeground, ownBackground};
      const BYTE marks[2] = {
          static_cast<BYTE>((fixReverse ? reverse : ownAttribute & kFirstReverse) | (ownAttribute & kFirstBit3)),
          static_cast<BYTE>(fixUnderline ? kSecondUnderline : ownAttribute & kSecondUnderline)};
      MdfShowFieldError(io, element, &list, mode, colours, marks, false);
    }
    redrawMarked(io, list, true);
  }
  // The input goes on in the field the next-field step finds for an
  // error display.
  io->completionKind = kErrorShown;
  return MdfNextField(io) == 0 ? 0 : -1;
}

LONG MdfConvertFieldForOutput(PCT* io, MpFeedbackArea* feedback, const BYTE* attributes, const BYTE* data,
                              WORD element) {
  (void)feedback;
  // Numeric items convert as numbers, text items as text; other items show
  // nothing of the record.
  const BYTE type = MdfWindowItem2(io, element)->attributes.type & 0x0F;
  if (type < 1 || type > 4 || !data) return 1;
  MdOutputConverter converter(io);
  if (!converter.ok()) return -1;
  const LONG output = MdfOutputFieldData(io, attributes, data, element);
  return converter.close() == 0 && output == 0 ? 0 : -1;
}

LONG MdfShowConvertedField(PCT* io) {
  if (!io->currentElement || io->currentElement > elementCount(io)) return 1;
  const WORD element = static_cast<WORD>(io->currentElement - 1);
  MdRedrawList list{};
  MdfRestoreFieldColours(io, element, &list);
  redrawMarked(io, list, list.fieldRedrawn);
  const MdItt2Element* e = MdfWindowItem2(io, element);
  const auto* record = static_cast<const BYTE*>(io->workRecord ? io->workRecord : io->recordArea);
  if (!record || e->dataOffset == MD_NO_RECORD || DWORD(e->dataOffset) + e->dataLength > io->recordSize) return 1;
  const BYTE* part = e->attributeOffset == MD_NO_RECORD ? nullptr : record + e->attributeOffset;
  const LONG converted = MdfConvertFieldForOutput(io, io->feedbackArea, part, record + e->dataOffset, element);
  if (converted != 0) return converted;
  MdIttElement* item = MdfWindowItem(io, element);
  item->it_stflg |= MD_IT_REDRAW;
  const LONG drawn = io->window ? MdfRedrawFields(io, MD_UPD_ONE, element, nullptr, 0) : 0;
  item->it_stflg &= static_cast<BYTE>(~MD_IT_REDRAW);
  return drawn == 0 ? 0 : -1;
}

namespace {

// The current-field data of a window, kept while another field's are
// loaded and put back afterwards.
struct CurrentField {
  explicit CurrentField(PCT* io)
      : io(io),
        element(io->currentElement),
        column(io->fieldColumn),
        line(io->fieldLine),
        cells(io->cellCount),
        cursor(io->cursorIndex),
        perLine(io->cellsPerLine),
        lines(io->fieldLines),
        kind(io->fieldKind),
        editing(io->editingFlags),
        numeric(io->numericSettings),
        modes(io->inputModeFlags),
        decimals(io->decimalPlaces),
        fill(io->fillCharacter),
        size(io->sizeMode) {}
  ~CurrentField() {
    io->currentElement = element;
    io->fieldColumn = column;
    io->fieldLine = line;
    io->cellCount = cells;
    io->cursorIndex = cursor;
    io->cellsPerLine = perLine;
    io->fieldLines = lines;
    io->fieldKind = kind;
    io->editingFlags = editing;
    io->numericSettings = numeric;
    io->inputModeFlags = modes;
    io->decimalPlaces = decimals;
    io->fillCharacter = fill;
    io->sizeMode = size;
  }
  PCT* io;
  WORD element, column, line, cells, cursor;
  BYTE perLine, lines, kind, editing;
  decltype(PCT::numericSettings) numeric;
  decltype(PCT::inputModeFlags) modes;
  decltype(PCT::decimalPlaces) decimals;
  decltype(PCT::fillCharacter) fill;
  decltype(PCT::sizeMode) size;
};

// The item's fill character where the field's input attributes give none:
// the record's byte is the display code's in sessions that do not convert
// single-byte characters.
void takeItemFill(PCT* io, const MdItemDefinition* item) {
  const BYTE code = io->session ? io->session->recordCodeKind : 0;
  if (!io->fillCharacter && item->fillByte && item->fillByte != ' ' && code != 5)
    io->fillCharacter = static_cast<char>(item->fillByte);
}

}  // namespace

int MdfShowEditedValue(PCT* block, const MdItemDefinition* item) {
  const WORD count = elementCount(block);
  if (!item) return 0;
  for (WORD k = 0; k < count; ++k) {
    const MdItt2Element* e = MdfWindowItem2(block, k);
    if (!isInputKind(kindOf(block, k)) || e->dataOffset != item->dataOffset) continue;
    WORD* codes = MdfWindowCharacters(block);
    MdCellPair* states = MdfWindowPairs(block, MD_WB_STATES);
    if (!codes || !states || !e->cells) return 0;
    const MdIttElement* it = MdfWindowItem(block, k);
    // 1. The cells from the planes: the current field of a one-field scope
    // as far as it is scrolled in, another field its own length.
    const bool current = block->currentElement == k + 1;
    const bool single = current && (block->fieldScope & (MD_SCOPE_ONE | MD_SCOPE_NEXT)) &&
                        !(block->requestFlags & MD_REQFLAG_REPLACE) && block->fieldLines <= 1;
    const WORD cells = single && block->cellCount && block->cellCount <= e->cells ? block->cellCount : e->cells;
    std::vector<MdDisplayCell> row(e->cells);
    MdwMakeCells(codes + it->it_dbaddr, states + it->it_abaddr, row.data(), e->cells);
    // The field's own current-field data for the edit steps.
    const CurrentField kept(block);
    if (!current) {
      block->currentElement = static_cast<WORD>(k + 1);
      if (MdfLoadFieldAttributes(block) != 0) return -1;
    }
    block->cellCount = cells;
    // 2. Justified by the field's settings.
    MdfEditFieldCells(row.data(), block, cells, k);
    // 3. Numbers edited by their pattern with the item's fill character.
    if ((block->fieldKind & 0x0F) == 1 && (e->attributes.justify & 0x01)) {
      takeItemFill(block, item);
      if (MdfNumericReedit(block, row.data(), block->numericSettings & MD_FIELD_LEADING_ZERO, 0) < 0) return -1;
    }
    // 4. Double-width characters that a line end would split move on.
    const BYTE size = block->sizeMode;
    if ((size == 1 || size == 3) && e->lines > 1 && e->cellsPerLine)
      MdfWrapDoubleByte(row.data(), e->cells, e->cells, e->cellsPerLine, e->attributes.firstColumn);
    // 5. Into the planes, and the field drawn again.
    MdwSplitCells(row.data(), codes + it->it_dbaddr, states + it->it_abaddr, e->cells);
    MdIttElement* drawn = MdfWindowItem(block, k);
    drawn->it_stflg |= MD_IT_REDRAW;
    const LONG r = block->window ? MdfRedrawFields(block, MD_UPD_ONE, k, nullptr, 0) : 0;
    drawn->it_stflg &= static_cast<BYTE>(~MD_IT_REDRAW);
    return r == 0 ? 0 : -1;
  }
  return 0;
}
