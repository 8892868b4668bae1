// Read mode, field scope and input state of a read request.
#include "read_scope.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "display_api.h"
#include "session_calls.h"

namespace {

// A window without a form counts as having no elements, so a name search over it gets a capacity
// of 0.
WORD elementCount(const PCT* window) {
  const MdWindowForm* wf = MdfWindowFormOf(window);
  return wf ? wf->elements : 0;
}
int kindOf(const PCT* window, long element) { return MdfWindowItem(window, WORD(element))->it_fkind & 0x0F; }
bool isSelection(const PCT* window, long element) { return MdfSelectionOf(window, WORD(element)) != nullptr; }
// The block holds the current element counted from 1, with 0 for none; the code here counts from
// 0, with -1 for none. Element 0 is stored as 1. Each direct use of currentElement must take the 1
// off first.
long currentOf(const PCT* window) { return window->currentElement ? long(window->currentElement) - 1 : -1; }
void setCurrent(PCT* window, long element) { window->currentElement = element >= 0 ? WORD(element + 1) : 0; }

// Gives callers one value to return for a refused request. The code is left out when there is no
// feedback area, but the result is still -1.
LONG refuse(MpFeedbackArea* feedback, char first, char second, int site) {
  if (feedback) MdfSetCode(feedback, first, second, site);
  return -1;
}

// The states of the new scope's fields start again (bit 2 kept); then the
// step of the read's field states.
void markScope(PCT* window) {
  if (!MdfFieldStatesOf(window)) return;
  // The loop runs over all field states and not just the new scope's, so marks of an earlier scope
  // go too. It must come before MdfMarkReadFields, whose marks it would otherwise wipe out.
  for (WORD k = 0; k < window->fieldStateCount; ++k) window->fieldStates[k].state &= MD_FS_KEEP;
  MdfMarkReadFields(window);
}

// The current field of a group or of all fields: the field at the
// requested cursor position, the field marked 'C', the first input field.
void chooseCurrent(PCT* window) {
  // A requested position decides alone: when no field lies there, the current field becomes none
  // and the 'C' mark is not tried. MdfReadInputState then sees a position without a field and
  // gives state 7.
  if (window->wantedColumn && window->wantedLine) {
    setCurrent(window, MdfFieldAtCursor(window));
    return;
  }
  long k = MdfCursorMarkField(window);
  if (k < 0) k = MdfNavigate(window, MD_NAV_FIRST, -1);
  if (k < 0) {
    // The bit is added to the group's scope bits and does not replace them. Readers of the scope
    // must therefore test MD_SCOPE_NONE before the list and all-fields bits.
    window->fieldScope |= MD_SCOPE_NONE;
    k = -1;
  }
  setCurrent(window, k);
}

// The list of a group's fields lives behind the field states.
WORD* listRoom(PCT* window) {
  if (!MdfFieldStatesOf(window)) return nullptr;
  // The list begins right after the last state, so the block must have room there for one WORD per
  // element, the capacity that MdfReadScope passes to the name search.
  return reinterpret_cast<WORD*>(window->fieldStates + window->fieldStateCount);
}

bool hasPositionRecord(const PCT* window) {
  MdFormView view;
  return window->form && MdfFormViewOf(window->form->definition, window->form->work, &view) == 0 && view.positionRecord;
}

// Read mode 'N': the next input field after the last input; a field on
// another page moves the page to it.
LONG nextField(PCT* window, MpFeedbackArea* feedback) {
  // The scope has to stand before the marking, and the marking before the search, because both
  // calls get nothing but the window.
  window->fieldScope = MD_SCOPE_NEXT;
  markScope(window);
  const long k = MdfNextReadField(window);
  // Blank is set ahead of the refusals, so a refused read doesn't show a page change left from an
  // earlier one.
  if (feedback) feedback->pageIndicator = ' ';
  // Both failures give the program the same code A1; only the site number tells them apart.
  if (k == -2) return refuse(feedback, 'A', '1', 1102);
  if (k < 0) return refuse(feedback, 'A', '1', 1103);
  const WORD page = MdfWindowItem2(window, WORD(k))->page;
  if (page != window->currentPage) {
    // The page marks and the cell map belong to the page being left, so they are cleared together
    // with the change of page.
    window->currentPage = page;
    window->pageMarks = 0;
    MdfClearCellMap(window);
    if (feedback) feedback->pageIndicator = 'P';
  }
  setCurrent(window, k);
  return 0;
}

}  // namespace

int MdfCursorFromRecord(PCT* window) {
  MdFormView view;
  if (!window->form || MdfFormViewOf(window->form->definition, window->form->work, &view) != 0 || !view.positionRecord)
    return 0;
  // The working record comes first: once MdfConvertRecordFields has set it, it holds the converted
  // text.
  const auto* record = static_cast<const char*>(window->workRecord ? window->workRecord : window->recordArea);
  // The position counts from 1 and eight bytes are read. In a record of 80 bytes, position 73 just
  // fits (72 + 8 = 80) and 74 does not.
  if (!record || view.positionRecord - 1u + 8u > window->recordSize) return 0;
  const char* at = record + view.positionRecord - 1;
  const long line = MdfZonedToInt(at, 4, 1), column = MdfZonedToInt(at + 4, 4, 1);
  const MdDisplaySettings& s = MdfWindowFormOf(window)->settings;
  // Line and column are checked together before either is stored, so a bad pair leaves the
  // position requested earlier as it was.
  if (line < 1 || column < 1 || line > s.lines || column > s.columns) return 0;
  window->wantedLine = WORD(line);
  window->wantedColumn = WORD(column);
  return 1;
}

LONG MdfReadScope(PCT* window, MdRequestNode* request) {
  MpFeedbackArea* feedback = request->body.request.feedbackArea;
  // 1.
  if (hasPositionRecord(window)) MdfCursorFromRecord(window);
  // Taken before the switch writes a new scope; mode 'R' builds on it.
  const BYTE previous = window->fieldScope;
  switch (request->body.request.readMode) {
    case '\0': {
      WORD* list = listRoom(window);
      // The search needs both the room for its result and the name in the feedback area. Lacking
      // either is a failure without a return code, hence -2 and not a refusal.
      if (!list || !feedback) return -2;
      WORD count = 0;
      const int found = MdfFindItemByName(window, feedback->recordNameHead, list, elementCount(window), &count);
      if (found < 0) return refuse(feedback, '2', '4', 1100);
      // A name that matches one element is read like a single field. The current field is set
      // before markScope, since the marking sees only the window.
      if (found == 1) {
        if (kindOf(window, list[0]) == MD_ITT_CONSTANT) return refuse(feedback, 'G', '1', 1101);
        window->fieldScope = MD_SCOPE_ONE;
        setCurrent(window, list[0]);
        markScope(window);
        break;
      }
      window->fieldScope = MD_SCOPE_LIST;
      // The window points into the room behind the field states and has no copy, so the list lasts
      // only as long as that block and until the next search by name overwrites it.
      window->fieldList = list;
      window->fieldListCount = count;
      markScope(window);
      chooseCurrent(window);
      break;
    }
    case ' ': {
      const long k = MdfElementOfItem(window, request->body.request.itemNumber);
      if (k < 0) return refuse(feedback, '2', '7', 1105);
      if (kindOf(window, k) == MD_ITT_CONSTANT) return refuse(feedback, 'G', '1', 1106);
      window->fieldScope = MD_SCOPE_ONE;
      setCurrent(window, k);
      markScope(window);
      break;
    }
    case 'A':
      window->fieldScope = MD_SCOPE_ALL;
      markScope(window);
      chooseCurrent(window);
      break;
    case 'N':
      if (LONG r = nextField(window, feedback); r != 0) return r;
      break;
    case 'R':
      // A read again needs an earlier completion of a kind other than 0 and 14.
      if (window->completionKind == 0 || window->completionKind == 14) return refuse(feedback, '2', '5', 1104);
      // The earlier scope bits stay and the current field is not touched, so the read goes on in
      // the same field. MdfReadInputState and MdfConvertRecordFields mask the added bit off before
      // they compare scopes.
      window->fieldScope = static_cast<BYTE>(previous | MD_SCOPE_REREAD);
      markScope(window);
      break;
    case 'X':
      // No field takes part, so the field states are left unmarked and unchanged; the input state
      // becomes 3.
      window->fieldScope = MD_SCOPE_NONE;
      setCurrent(window, -1);
      break;
    default:
      return refuse(feedback, 'A', '8', 1107);
  }
  // 3. A one-field scope whose requested cursor position misses the input
  // fields takes no input there.
  if ((window->fieldScope & 0x0F) == MD_SCOPE_ONE && window->wantedColumn && window->wantedLine &&
      MdfFieldAtCursor(window) < 0 && window->currentElement)
    MdfFieldState(window, WORD(window->currentElement - 1))->state &= static_cast<BYTE>(~MD_FS_INPUT);
  return 0;
}

DWORD MdfReadInputState(PCT* window) {
  const bool reread = window->fieldScope & MD_SCOPE_REREAD;
  // A read again carries bits 16 and 17 of the old input state over; a new read starts with them
  // at 0.
  const DWORD kept = reread ? window->inputState & 0x30000 : 0;
  const long k = currentOf(window);
  const BYTE scope = window->fieldScope & static_cast<BYTE>(~MD_SCOPE_REREAD);
  auto finish = [&](DWORD state, DWORD word) {
    window->inputState = kept | state;
    // The first-time actions join only a new read that has some action already. A selection field
    // that takes input gives state 4 and word 0x04, which becomes 0x04 + 0x01 + 0x80 = 0x85; on a
    // read again it stays 0x04.
    if (!reread && word) word |= MD_READ_ACT_FIRST | (state == 4 ? MD_READ_ACT_CARET : 0);
    return word;
  };
  if (scope & MD_SCOPE_NONE) return finish(3, 0);
  // Without a current field, a requested position still gets a caret: 0x84 is the caret and
  // emphasis actions, and a new read adds 0x01.
  if (k < 0) return window->wantedColumn && window->wantedLine ? finish(7, 0x84) : finish(3, 0);
  const int kind = kindOf(window, k);
  const bool input = MdfTakesInput(window, WORD(k));
  const bool itemRequest = window->requestKind & 0x02;
  // Selection fields are decided before the kinds below. One that takes no input still gets state
  // 4, unless this is an item request.
  if (isSelection(window, k)) return finish(input || !itemRequest ? 4 : 1, MD_READ_ACT_EMPHASIS);
  if (kind == 4 || kind == MD_ITT_CONSTANT) return finish(3, MD_READ_ACT_EMPHASIS);
  if (kind == 2) return finish(1, MD_READ_ACT_EMPHASIS);
  if (!input) return finish(1, MD_READ_ACT_MODES | MD_READ_ACT_EMPHASIS);
  DWORD word = MD_READ_ACT_MODES | MD_READ_ACT_EMPHASIS;
  const MdItt2Element* e = MdfWindowItem2(window, WORD(k));
  const bool numeric = (e->attributes.type & 0x0F) == 1;
  // Work cells are built only for a single field of one line that is not of type 1. Such a field
  // on a new read ends with 0x44 + 0x02 + 0x81 = 0xC7.
  if ((scope == MD_SCOPE_ONE || scope == MD_SCOPE_NEXT) && e->lines <= 1 && !numeric) word |= MD_READ_ACT_CELLS;
  // A caret letter 'I' in an item request of transfer mode 4 ends the
  // field's input at once.
  if (itemRequest && window->transferMode == 4 && MdfCaretLetter(window, WORD(k)) == 'I') {
    // The state is stored directly and not through finish, which would add the first-time action
    // to a read that is ending.
    window->inputState = kept | 1;
    return MD_READ_ACT_END | kept;
  }
  return finish(4, word);
}

void MdfApplyStartOffset(PCT* window) {
  const MpFeedbackArea* feedback = window->feedbackArea;
  // Start position 0 means none was given. An empty field is left alone too, as the clamp below
  // would give 0 and s - 1 would wrap.
  if (!feedback || !feedback->startPosition || !window->cellCount) return;
  WORD s = std::min(feedback->startPosition, window->cellCount);
  // A start inside a wide character goes to the character after it.
  if (const auto* cells = static_cast<const MdDisplayCell*>(window->cellBuffer))
    s = static_cast<WORD>(
        std::min<int>(s + MdfCountContinuation(cells, WORD(s - 1), window->cellCount, 0), window->cellCount));
  window->editStart = static_cast<WORD>(s - 1);
  // With start 3 in a field of 10 cells, editing starts at index 2, 8 cells remain and the column
  // moves 2 to the right. A right-to-left field keeps its column.
  window->cellCount = static_cast<WORD>(window->cellCount - (s - 1));
  if (!MdfRightToLeft(window)) window->fieldColumn = static_cast<WORD>(window->fieldColumn + s - 1);
}

void MdfApplyMaxLength(PCT* window) {
  const MpFeedbackArea* feedback = window->feedbackArea;
  if (!feedback || !feedback->maximumLength) return;
  int maximum = feedback->maximumLength;
  // For field kinds 3 and 4 with bit 0 of the character size set, the length counts characters of
  // two cells: 5 becomes 10.
  if ((window->fieldKind == 3 || window->fieldKind == 4) && (feedback->characterSize & 0x01)) maximum *= 2;
  // The limit only ever shortens. It is compared with cellCount, which MdfApplyStartOffset also
  // reduces, so the order of the two calls matters.
  if (maximum > window->cellCount) return;
  if (const auto* cells = static_cast<const MdDisplayCell*>(window->cellBuffer))
    maximum -= MdfCountContinuation(cells, WORD(maximum), window->cellCount, 0) ? 1 : 0;
  const WORD old = window->cellCount;
  window->cellCount = static_cast<WORD>(std::max(maximum, 0));
  // A right-to-left field gives up cells on its left: cut from 10 cells to 6, its column moves 4
  // to the right.
  if (MdfRightToLeft(window)) window->fieldColumn = static_cast<WORD>(window->fieldColumn + old - window->cellCount);
}

namespace {

// The converter from the session's record code to Shift-JIS that the
// field output's conversion reads, open for one conversion: EUC for the
// record code kinds 1, 3 and 4, VUD for kind 5, none for Shift-JIS and
// Unicode sessions.
class RecordConverter {
 public:
  // The form has one converter slot, so the constructor puts its own converter there and the
  // destructor puts the former one back. The form must outlive this object.
  explicit RecordConverter(PCT* window) : form_(MdfWindowFormOf(window)) {
    const WCT* session = window->session;
    if (!form_ || !session || session->codeKind == MD_CODE_KIND_UNICODE) return;
    int source = -1;
    switch (session->recordCodeKind) {
      case 1: case 3: case 4: source = MD_CODE_EUC; break;
      case 5: source = MD_CODE_VUD; break;
      default: return;
    }
    kept_ = form_->converter;
    form_->converter = MdwOpenConversion(source, MD_CODE_SJIS, window->session);
    // Set even when the opening failed, so that ok reports the failure and the destructor still
    // restores the kept converter.
    opened_ = true;
  }
  ~RecordConverter() {
    if (!opened_) return;
    if (form_->converter) MdwCloseConversion(form_->converter);
    form_->converter = kept_;
  }
  // A copy would close the same converter a second time, so copying is ruled out.
  RecordConverter(const RecordConverter&) = delete;
  RecordConverter& operator=(const RecordConverter&) = delete;
  // Also true when the session needs no converter; it is false only after a failed opening.
  bool ok() const { return !opened_ || form_->converter; }

 private:
  MdWindowForm* form_;
  MdConversionHandle* kept_ = nullptr;
  bool opened_ = false;
};

}  // namespace

LONG MdfFillFieldFromRecord(PCT* window) {
  const long k = currentOf(window);
  // Having nothing to fill is no error: no current field, another input class or a field outside
  // the record all return 0 and leave the screen arrays alone.
  if (k < 0 || (window->fieldKind != 1 && window->fieldKind != 2)) return 0;
  auto* cells = static_cast<MdDisplayCell*>(window->cellBuffer);
  const MdIttElement* item = MdfWindowItem(window, WORD(k));
  const MdItt2Element* e = MdfWindowItem2(window, WORD(k));
  const auto* record = static_cast<const BYTE*>(window->workRecord ? window->workRecord : window->recordArea);
  if (!cells || !record || e->dataOffset == MD_NO_RECORD || e->dataOffset + e->dataLength > window->recordSize)
    return 0;
  // The count is held to what the cell buffer can take, and all later loops over the cells use it.
  const WORD n = std::min<WORD>(e->cells, WORD(window->cellBufferSize / sizeof(MdDisplayCell)));
  const BYTE* text = record + e->dataOffset;
  // 2. The record's text by the session's record code, converted as the
  // field output converts it (the session's record code kind, through a
  // converter of the record code held for the call), so that the screen
  // shows the read's text as it shows the written one.
  for (WORD i = 0; i < n; ++i) cells[i] = MdDisplayCell{};
  int converted = 0;
  if (e->dataLength) {
    // The object lives only in this block, so the form's own converter is back in place before the
    // steps that follow.
    RecordConverter converter(window);
    converted = converter.ok() ? MdfCellsFromRecord(window, text, e->dataLength, cells, n, BYTE(window->sizeMode << 4))
                               : -1;
  }
  if (converted < 0) {
    // A failed conversion is forgiven when the text holds nothing but blanks and zero bytes, as
    // there is no content to lose; any other byte makes it -1.
    bool empty = true;
    for (WORD i = 0; i < e->dataLength; ++i) empty = empty && (text[i] == ' ' || text[i] == 0);
    if (!empty) return -1;
  }
  // 3. Cells past the request's maximum length are blanks.
  for (WORD i = window->cellCount; i < n; ++i) MdfMakeFiller(&cells[i]);
  // 4. A text of fill characters only is an empty field.
  bool onlyFill = window->fillCharacter != 0 && e->dataLength;
  // Compares the record's bytes and not the converted cells. With fill character '_', the text
  // "____" counts as empty and "__A_" does not.
  for (WORD i = 0; onlyFill && i < e->dataLength; ++i) onlyFill = text[i] == BYTE(window->fillCharacter);
  const WCT* session = window->session;
  if (onlyFill) {
    MdfFillCells(cells, n, 0);
  } else {
    if (MdfRightToLeft(window) && session) {
      MdfJustifyRight(session, cells, n, MD_BLANK_ANY);
      // A number that does not re-edit keeps its right-aligned cells.
      if (window->numericSettings & MD_FIELD_REEDIT)
        MdfNumericReedit(window, cells, window->numericSettings & MD_FIELD_LEADING_ZERO, 0);
    }
    MdfBlankEmptyCells(cells, n);
  }
  // 6. Into the window's screen arrays.
  WORD* codes = MdfWindowCharacters(window) + item->it_dbaddr;
  // Characters and states have separate start offsets in the item, so one index must not be used
  // for both arrays.
  MdCellPair* states = MdfWindowPairs(window, MD_WB_STATES) + item->it_abaddr;
  for (WORD i = 0; i < n; ++i) {
    codes[i] = cells[i].code;
    states[i] = MdCellPair{cells[i].flags, cells[i].attribute};
  }
  MdfWindowItem(window, WORD(k))->it_stflg |= MD_IT_REDRAW;
  if (MdFieldState* state = MdfFieldState(window, WORD(k))) state->flags &= static_cast<BYTE>(~MD_FF_FIRST_CLEARS);
  return 0;
}

LONG MdfConvertRecordFields(PCT* window, int direction) {
  // Other record codes need no working copy, so nothing is done and workRecord stays as it is.
  if (!window->session || window->session->recordCodeKind != 5) return 0;
  const BYTE scope = window->fieldScope & static_cast<BYTE>(~MD_SCOPE_REREAD);
  int selection;
  // Tested first, because chooseCurrent can add this bit to a list or all-fields scope that has no
  // input field.
  if (scope & MD_SCOPE_NONE) return 0;
  if (scope & MD_SCOPE_LIST) {
    selection = MD_CONVERT_LISTED_FIELDS;
  } else if (scope & MD_SCOPE_ALL) {
    selection = MD_CONVERT_ALL_FIELDS;
  } else if (scope & (MD_SCOPE_ONE | MD_SCOPE_NEXT)) {
    selection = MD_CONVERT_CURRENT_FIELD;
  } else {
    return 0;
  }
  MdWindowForm* wf = MdfWindowFormOf(window);
  MdBuffer& copy = wf->buffers[MD_WB_RECORD];
  auto* record = static_cast<BYTE*>(window->recordArea);
  // The copy must hold the whole record, since all of it is copied below and not just the fields.
  if (!record || !copy.data || copy.size < window->recordSize) return -1;
  auto* work = static_cast<BYTE*>(copy.data);
  WORD current = 0;
  if (selection == MD_CONVERT_CURRENT_FIELD) current = window->currentElement ? WORD(window->currentElement - 1) : 0;
  const MdItemList items{selection == MD_CONVERT_LISTED_FIELDS ? window->fieldListCount : WORD(current + 1), current,
                         selection == MD_CONVERT_LISTED_FIELDS ? window->fieldList : nullptr};
  std::vector<WORD> identity;
  if (selection == MD_CONVERT_CURRENT_FIELD) {
    // The current field is passed as a list in which each index equals its element: for element 3
    // the list is 0, 1, 2, 3 with a count of 4.
    for (WORD i = 0; i <= current; ++i) identity.push_back(i);
  }
  MdItemList list = items;
  // The list only borrows the vector's storage, so the vector must live until the conversion has
  // returned.
  if (!identity.empty()) list.elements = identity.data();
  if (direction == MD_RECORD_TO_WORK) {
    // The whole record goes over first, so bytes outside the converted fields are right in the
    // copy as well.
    std::memcpy(work, record, window->recordSize);
    if (MdfConvertFieldData(window, record, work, selection, MD_TO_DISPLAY, &list) != 0) return -1;
    // Set only after success. From then on MdfCursorFromRecord and MdfFillFieldFromRecord read the
    // copy in place of the request's record.
    window->workRecord = work;
    return 0;
  }
  // Back: the working copy is converted into the request's record.
  const BYTE* source = window->workRecord ? static_cast<const BYTE*>(window->workRecord) : work;
  // There is no copy of the whole record on the way back: the request's record changes only where
  // the conversion writes.
  return MdfConvertFieldData(window, source, record, selection, MD_TO_RECORD, &list) != 0 ? -1 : 0;
}

void MdfLoadEmphasisSettings(PCT* window) {
  for (int i = 0; i < 3; ++i) {
    // Everything is cleared before the form is looked at, so each early return leaves the three
    // emphases off and not with an earlier form's values.
    window->emphasis[i] = 0;
    window->emphasisColours[i] = 0;
  }
  window->emphasisOption &= static_cast<BYTE>(~0x07);
  MdFormView view;
  if (!window->form || MdfFormViewOf(window->form->definition, window->form->work, &view) != 0) return;
  const MdTerm& t = view.terms[MD_TERM_EMPHASIS];
  if (t.length != MD_EMPHASIS_TERM) return;
  const bool extended = t.data[0] & MD_EMPHASIS_EXTENDED;
  const MdWindowInfo* info = window->session ? window->session->windowInfo : nullptr;
  // The letter 'W' stands in when the session has no window information or no default colour.
  const char letter = info && info->systemDefaultColour ? info->systemDefaultColour : 'W';
  for (int i = 0; i < 3; ++i) {
    // Byte 0 holds the extended flag, then come three pairs: bytes 1 and 2, 3 and 4, 5 and 6. In
    // extended form the colours are in bytes 7 to 9; otherwise each is the low half of its pair's
    // second byte.
    const BYTE set = t.data[1 + 2 * i], after = t.data[2 + 2 * i];
    // The byte is stored even for an emphasis that is off; the colour left at 0 marks it as off.
    window->emphasis[i] = set;
    // The input emphasis and the error emphasis are on with bit 7; the
    // selection display with bits 7 and 6 both.
    const bool on = i == 2 ? (set & 0xC0) == 0xC0 : (set & 0x80) != 0;
    if (on) window->emphasisColours[i] = MdfMapColourCode(extended ? t.data[7 + i] : BYTE(after & 0x0F), letter);
    // The reverse bit is taken whether or not the emphasis is on: 0x10 in the third pair sets
    // option bit 2.
    if (after & 0x10) window->emphasisOption |= static_cast<BYTE>(1 << i);
  }
}
