// The read completion: the fields of the request's scope stored into the
// caller's record area with their item control letters, the feedback
// fields of the end of a read, the completion posted to the caller's
// notification window, and the end-of-request clean-up of the window.
#include "read_completion.h"

#include <cstring>
#include <vector>

#include "caret_place.h"
#include "cell_operations.h"
#include "display_api.h"
#include "event_queue.h"
#include "field_checks.h"
#include "field_colours.h"
#include "dde_exchange.h"
#include "read_request.h"
#include "selection_marks.h"
#include "field_refresh.h"
#include "window_layer.h"

namespace {

constexpr WORD kNone = 0xFFFF;
// The session's second flag word: the edit option (EDTSPACE) that re-edits
// the fields at the end of a read.
constexpr WORD kEditBlanks = 0x04;

WORD elementCount(const PCT* io) {
  const MdWindowForm* wf = MdfWindowFormOf(io);
  return wf ? wf->elements : 0;
}

int kindOf(const PCT* io, WORD element) { return MdfWindowItem(io, element)->it_fkind & 0x0F; }
bool isInputKind(int kind) { return kind == 1 || kind == 3; }
bool isItemRequest(const PCT* io) { return io->requestKind & 0x02; }
bool noInputScope(const PCT* io) { return io->fieldScope & MD_SCOPE_NONE; }

// The record the read works on: the working record while one is made
// (record code type 5), else the caller's.
BYTE* recordOf(PCT* io) { return static_cast<BYTE*>(io->workRecord ? io->workRecord : io->recordArea); }

// The control part of a field, or kNone: only record layout kinds 3, 5
// and 6 have one, and only items that read the record.
DWORD controlOffsetOf(const PCT* io, WORD element) {
  const BYTE kind = io->recordLayoutKind;
  if (kind != 3 && kind != 5 && kind != 6) return MD_NO_RECORD;
  const MdItt2Element* e = MdfWindowItem2(io, element);
  if (e->attributeOffset == MD_NO_RECORD || e->attributeOffset + kind > io->recordSize) return MD_NO_RECORD;
  return e->attributeOffset;
}

// The byte of the caret letter in a control part.
DWORD caretByte(const PCT* io) { return io->recordLayoutKind == 3 ? 1 : 4; }

// The fields of the request's scope in the order the store takes them:
// the listed fields, all fields that take input, or the current field.
std::vector<WORD> scopeFields(const PCT* io) {
  std::vector<WORD> fields;
  const WORD count = elementCount(io);
  if (io->fieldScope & MD_SCOPE_LIST) {
    for (WORD k = 0; k < io->fieldListCount && io->fieldList; ++k)
      if (io->fieldList[k] < count) fields.push_back(io->fieldList[k]);
  } else if (io->fieldScope & MD_SCOPE_ALL) {
    for (WORD k = 0; k < count; ++k)
      if (MdfTakesInput(io, k)) fields.push_back(k);
  } else if (io->currentElement && io->currentElement <= count) {
    fields.push_back(static_cast<WORD>(io->currentElement - 1));
  }
  return fields;
}

MdFieldState* stateOf(PCT* io, WORD element) {
  return io->fieldStates && element < io->fieldStateCount ? &io->fieldStates[element] : nullptr;
}

// Bit 6 of the error emphasis byte: fields in error keep the read going.
bool errorHighlighting(const PCT* io) { return io->emphasis[1] & 0x40; }

// The fields' own display attributes come back at the end of a read that
// showed an emphasis.
bool restoresColours(const PCT* io) {
  const MdWindowInfo* info = io->session->windowInfo;
  return errorHighlighting(io) || io->emphasis[0] >= 64 || (info && MdfSwitchOn(info, MD_SW_REMOVEEMPHASIS));
}

// The caret letters follow the cursor when the window information's option
// word is in force and asks for them (bit 8 of the session option bits is
// another setting's, VUDEXTN 2).
bool caretLetterOption(const MdWindowInfo* info) {
  return info && (info->presenceWord & MD_WINFO_PRESENT_OPTIONS) && (info->optionWords[1] & MD_WINFO_CARET_LETTER);
}

// The store conversion of a field by its data type.
int storeByType(PCT* io, BYTE* record, MdDisplayCell* cells, MdStoreField* field, WORD count) {
  switch (field->item->dataType) {
    case 1: return MdfStoreNumericField(io, record, cells, field, count);
    case 2: return MdfStoreTextField(io, record, cells, field, count);
    case 3: return MdfStoreMixedField(io, record, cells, field, count);
    case 4: return MdfStoreVarTextField(io, record, cells, field, count);
    default: return MD_STORE_INVALID;
  }
}

// Writes the two characters of a code into the feedback area.
void setCode(PCT* io, char first, char second, int site) {
  if (io->feedbackArea) MdfSetCode(io->feedbackArea, first, second, site);
}

// Bit 7 of the flag byte of the key's table entry: the key asks for data.
bool asksForData(PCT* io) {
  const BYTE* entry = io->keyNumber <= 0xFF ? MdfFindKey(io, static_cast<BYTE>(io->keyNumber)) : nullptr;
  return entry && (entry[5] & 0x80);
}

bool storesNoData(PCT* io) {
  switch (io->completionKind) {
    case MD_END_NO_DATA:
    case MD_END_AT_ONCE:
    case MD_END_RELEASE:
      return true;
    case MD_END_MOUSE:
    case MD_END_SELECTION:
      return !asksForData(io);
    default:
      return false;
  }
}

// The record description of a field for its store conversion, from the
// window's item tables: data type, length and the offsets of its data and
// control parts.
MdItemDefinition itemDefinitionOf(const PCT* io, WORD element, DWORD control) {
  const MdItt2Element* e = MdfWindowItem2(io, element);
  MdItemDefinition item{};
  item.dataType = static_cast<BYTE>(e->attributes.type & 0x0F);
  item.length = e->dataLength;
  item.dataOffset = e->dataOffset;
  item.controlOffset = control == MD_NO_RECORD ? 0 : control;
  item.sizeMode = io->sizeMode;
  item.initialOffset = 0xFFFF;
  return item;
}

// The number of the form the window shows, widened to 32 bits.
DWORD formNumberOf(const PCT* io) {
  MdFormView view;
  if (!io->form || MdfFormViewOf(io->form->definition, io->form->work, &view) != 0) return 0;
  return view.formNumber;
}

HWND notifyOf(const PCT* io) {
  const MpFeedbackArea* f = io->feedbackArea;
  HWND window = f ? reinterpret_cast<HWND>(static_cast<ULONG_PTR>(f->notifyWindow)) : nullptr;
  return window ? window : io->session->notifyWindow;
}

}  // namespace

bool MdfStoreErrorCode(int error, char code[2]) {
  static const char kCodes[15][3] = {"49", "48", "47", "4A", "4B", "4C", "57", "54",
                                     "55", "56", "58", "CQ", "52", "53", "CX"};
  if (error > -1 || error < -15) return false;
  code[0] = kCodes[-error - 1][0];
  code[1] = kCodes[-error - 1][1];
  return true;
}

void MdfPutInputLetter(PCT* io, DWORD controlOffset, char letter, BYTE* record) {
  if (!record || controlOffset == MD_NO_RECORD) return;
  switch (io->recordLayoutKind) {
    case 3: record[controlOffset] = MdfRecordLetter(io->session, letter); break;
    case 5:
    case 6: record[controlOffset + 3] = MdfRecordLetter(io->session, letter); break;
    default: break;
  }
}

int MdfConvertField(PCT* io, WORD element, BYTE* record) {
  const MdIttElement* it = MdfWindowItem(io, element);
  const MdItt2Element* e = MdfWindowItem2(io, element);
  const DWORD control = controlOffsetOf(io, element);
  if (!isInputKind(kindOf(io, element))) {
    if (control != MD_NO_RECORD &&
        record[control + (io->recordLayoutKind == 3 ? 0 : 3)] != MdfRecordLetter(io->session, 'X'))
      MdfPutInputLetter(io, control, ' ', record);
    return 0;
  }
  if (e->dataOffset == MD_NO_RECORD || DWORD(e->dataOffset) + e->dataLength > io->recordSize) return 0;
  const WORD* codes = MdfWindowCharacters(io);
  const MdCellPair* pairs = MdfWindowPairs(io, MD_WB_STATES);
  if (!codes || !pairs) return 0;
  // The work cells from the character and state planes, ended by a zero
  // cell, with room for the numeric checks' item length + 1.
  const WORD cells = e->cells;
  std::vector<MdDisplayCell> work(size_t(cells > e->dataLength ? cells : e->dataLength) + 2u);
  MdwMakeCells(codes + it->it_dbaddr, pairs + it->it_abaddr, work.data(), cells);
  const MdItemDefinition item = itemDefinitionOf(io, element, control);
  const MdFieldState* state = stateOf(io, element);
  MdStoreField field{};
  field.item = &item;
  field.marks = static_cast<BYTE>((state && (state->state & MD_FS_CHANGED) ? MD_MARK_CHANGED : 0) |
                                  (state && (state->state & MD_FS_ERROR) ? MD_MARK_ERROR : 0));
  field.index = element;
  const int result = storeByType(io, record, work.data(), &field, cells);
  if (MdFieldState* s = stateOf(io, element)) {
    if (field.marks & MD_MARK_ERROR && result < 0) s->state |= MD_FS_ERROR;
    if (result >= 0) s->state &= static_cast<BYTE>(~MD_FS_ERROR);
  }
  return result;
}

void MdfStoreField(PCT* io, WORD element, int errors[2], BYTE* record) {
  const int kind = kindOf(io, element);
  if (isInputKind(kind) && MdfTakesInput(io, element)) {
    const int result = MdfConvertField(io, element, record);
    if (result < 0) errors[0] = result;
    if (result == 1) errors[1] = 1;
    return;
  }
  if (kind == 4 || isItemRequest(io) || !MdfTakesInput(io, element) || !MdfSelectionOf(io, element)) return;
  const MdFieldState* state = stateOf(io, element);
  MdfPutInputLetter(io, controlOffsetOf(io, element), state && (state->mark & MD_SEL_SELECTED) ? 'S' : ' ',
                    record);
}

WORD MdfStoreFields(PCT* io, BYTE* record, int errors[2], int noPost) {
  // The field text conversions open the session's code conversion for
  // each text they convert.
  const std::vector<WORD> fields = scopeFields(io);
  const int site = io->fieldScope & MD_SCOPE_LIST ? 1205 : io->fieldScope & MD_SCOPE_ALL ? 1206 : 1207;
  WORD last = 0;
  for (const WORD element : fields) {
    errors[0] = errors[1] = 0;
    MdfStoreField(io, element, errors, record);
    last = static_cast<WORD>(element + 1);
    if (errors[1]) io->readFlags |= MD_READ_CONVERTED;
    char code[2];
    if (!(noPost & 0x01) && MdfStoreErrorCode(errors[0], code)) {
      setCode(io, code[0], code[1], site);
      io->readFlags |= MD_READ_STORE_ERROR;
    }
  }
  if (io->completionKind == MD_END_CARD && io->currentElement) {
    const WORD current = static_cast<WORD>(io->currentElement - 1);
    const MdFieldState* state = stateOf(io, current);
    if (!(state && (state->state & MD_FS_ERROR))) MdfPutInputLetter(io, controlOffsetOf(io, current), 'I', record);
  }
  return last;
}

void MdfResetCaretLetters(PCT* io, BYTE* record) {
  if (!record) return;
  const bool all = caretLetterOption(io->session->windowInfo);
  for (const WORD element : scopeFields(io)) {
    const DWORD control = controlOffsetOf(io, element);
    if (control == MD_NO_RECORD) continue;
    BYTE& letter = record[control + caretByte(io)];
    if (all || letter == MdfRecordLetter(io->session, 'C')) letter = MdfRecordLetter(io->session, ' ');
  }
}

void MdfMarkCaretField(const MdWindowInfo* info, PCT* io) {
  if (!caretLetterOption(info) || !io->currentElement) return;
  const WORD current = static_cast<WORD>(io->currentElement - 1);
  if (current >= elementCount(io) || kindOf(io, current) == 4) return;
  const DWORD control = controlOffsetOf(io, current);
  BYTE* record = recordOf(io);
  if (control != MD_NO_RECORD && record) record[control + caretByte(io)] = MdfRecordLetter(io->session, 'C');
}

void MdfPutHelpEntry(PCT* io, BYTE entry[6]) {
  std::memset(entry, 0, 6);
  if (isItemRequest(io) || !io->currentElement || !io->form || !io->form->fitElements) return;
  const WORD current = static_cast<WORD>(io->currentElement - 1);
  const MdFitElement& fit = io->form->fitElements[MdfWindowItem(io, current)->it_fitno];
  // The form tables point at the item's help text behind the entry's
  // length word; the entry is the length word and the text's first bytes.
  if (!fit.fie_helpaddr) return;
  const BYTE* h = fit.fie_helpaddr - 2;
  const size_t bytes = 2u + fit.fie_helpitmleng;
  std::memcpy(entry, h, bytes < 6 ? bytes : 6);
}

namespace {

// The current area of a read as the cursor table gives it: the first
// block window of the main or an ordinary area, else the window's visible
// area; a side without a size ends where it begins.
struct CurrentArea {
  WORD firstColumn, firstLine, lastColumn, lastLine;
};

WORD lastOf(WORD first, WORD count) { return static_cast<WORD>(count ? first + count - 1 : first); }

CurrentArea currentAreaOf(const PCT* io) {
  const PCT* area = io;
  for (MdListLinks* l = io->blocks.first; l; l = l->next) {
    const PCT* block = reinterpret_cast<const PCT*>(l);
    if (block->blockIndex < 32) {
      area = block;
      break;
    }
  }
  const WORD column = area->originColumn ? area->originColumn : 1;
  const WORD line = area->originLine ? area->originLine : 1;
  const bool sized = area->visibleColumns && area->visibleLines;
  return {column, line, lastOf(column, sized ? area->visibleColumns : 0), lastOf(line, sized ? area->visibleLines : 0)};
}

// Writes numbers as 4-digit zoned numbers at their record offsets: copied
// as they are in sessions whose record code keeps the display's digits,
// through the session's conversion into the caller's record in VUD
// sessions. -1 when a conversion failed.
int putZonedNumbers(PCT* io, const WORD* values, const DWORD* offsets, int count) {
  WCT* session = io->session;
  const bool vud = session->recordCodeKind == 5 && session->codeKind != MD_CODE_KIND_UNICODE;
  BYTE* record = vud ? static_cast<BYTE*>(io->recordArea) : recordOf(io);
  if (!record) return 0;
  MdConversionHandle* handle = vud ? MdwOpenConversion(MD_CODE_SJIS, MD_CODE_VUD, session) : nullptr;
  if (vud && (!handle || handle == MdNoConversion())) return -1;
  int result = 0;
  for (int k = 0; k < count; ++k) {
    if (offsets[k] + MD_CURSOR_DIGITS > io->recordSize) continue;
    char digits[MD_CURSOR_DIGITS];
    MdfIntToZoned(values[k], digits, MD_CURSOR_DIGITS, 0, 0);
    if (!vud) {
      std::memcpy(record + offsets[k], digits, MD_CURSOR_DIGITS);
      continue;
    }
    BYTE converted[2 * MD_CURSOR_DIGITS] = {};
    MdConversionRun run{reinterpret_cast<const BYTE*>(digits), converted, MD_CURSOR_DIGITS, sizeof converted, 0};
    if (MdwConvertRun(handle, &run) != 0 || run.outputLength != MD_CURSOR_DIGITS) {
      result = -1;
      continue;
    }
    std::memcpy(record + offsets[k], converted, MD_CURSOR_DIGITS);
  }
  if (handle) MdwCloseConversion(handle);
  return result;
}

}  // namespace

int MdfPutCursorPosition(PCT* io) {
  MdFormView view;
  if (!io->form || MdfFormViewOf(io->form->definition, io->form->work, &view) != 0) return 0;
  int result = 0;
  // The position half: the caret's line and column where the read takes
  // a requested cursor from.
  if (view.positionRecord) {
    const DWORD at = view.positionRecord - 1u;
    const WORD values[2] = {io->caretLine, io->caretColumn};
    const DWORD offsets[2] = {at, at + MD_CURSOR_DIGITS};
    if (putZonedNumbers(io, values, offsets, 2) != 0) result = -1;
  }
  // The area half.
  if (const MdTerm& t = view.terms[MD_TERM_CURSOR]; t.length == MD_CURSOR_AREA_TERM) {
    const CurrentArea a = currentAreaOf(io);
    const WORD values[4] = {a.firstColumn, a.firstLine, a.lastColumn, a.lastLine};
    DWORD offsets[4];
    for (int k = 0; k < 4; ++k) offsets[k] = DWORD(t.data[2 * k]) << 8 | t.data[2 * k + 1];
    if (putZonedNumbers(io, values, offsets, 4) != 0) result = -1;
  }
  return result;
}

void MdfFillReadFeedback(PCT* io) {
  MpFeedbackArea* f = io->feedbackArea;
  if (!f) return;
  WCT* session = io->session;
  const bool current = io->currentElement && !noInputScope(io);
  f->cursorPosition = current ? static_cast<WORD>(io->cursorIndex + 1) : 0;
  const bool pageOption = io->form && io->form->fit && (io->form->fit->flags & MD_FIT_PAGE_OPTION);
  f->pageIndicator = pageOption ? 'P' : ' ';
  f->pageShown = io->currentPage;
  f->insertIndicator = session->insertMode ? 'I' : ' ';
  f->keyBytes[0] = io->attentionKeyBytes[1];
  f->keyBytes[1] = static_cast<BYTE>(io->keyNumber & 0xFF);
  f->keyValue = io->attentionKeyBytes[0];
  MdfMarkCaretField(session->windowInfo, io);
  BYTE help[6];
  MdfPutHelpEntry(io, help);
  std::memcpy(f->groupNameOut, help, sizeof help);
  WORD item = 0, line = 0;
  if (isItemRequest(io) && io->lastStoredElement && io->form && io->form->fitElements) {
    const MdFitElement& fit =
        io->form->fitElements[MdfWindowItem(io, static_cast<WORD>(io->lastStoredElement - 1))->it_fitno];
    item = fit.fie_itno;
    line = fit.fie_lgno;
  }
  f->fieldNumberOut = item;
  f->itemNumberOut2 = line;
  if (io->completionKind != MD_END_CLICK) f->clickedItem = 0;
  f->scrollLetter = io->lastScrollLetter;
  io->lastScrollLetter = 0;
  f->thumbColumn = io->lastThumbColumn;
  f->thumbLine = io->lastThumbLine;
  io->lastThumbColumn = io->lastThumbLine = 0;
  f->pendingKeyClass = static_cast<BYTE>(MdfPendingKeyClass(io));
  f->formRecordLength = formNumberOf(io);
  MdfPutCursorPosition(io);
  f->dataStored = io->readFlags & MD_READ_DATA_STORED ? ' ' : 'N';
}

int MdfEndRead(PCT* io) {
  WCT* session = io->session;
  if (io->caretOn) MdfHideFieldCaret(io, io->caretKind, 3);
  io->readFlags &= ~MD_READ_CARET_HIDDEN;
  if (io->window) MdwStopBlinkTimer(io);
  MdfResetCaretLetters(io, recordOf(io));
  MdfEndSelectMode(io);
  for (const WORD element : scopeFields(io)) {
    MdFieldState* state = stateOf(io, element);
    if (!state) continue;
    if (!MdfSelectionOf(io, element)) state->flags &= static_cast<BYTE>(~MD_FF_EMPHASIS_ATTRIBUTE);
  }
  io->readFlags &= ~(MD_READ_ACTIVE | MD_READ_PAGE_KEY | MD_READ_PAGE_SECOND | MD_READ_EVENTS | MD_READ_ACCEPTED);
  io->stateFlags &= ~MD_PCT_READ_PENDING;
  io->targetPending = 0;
  // The last read's end drops the events still queued for input, unless
  // the read held the queue: then what was typed ahead stays for the
  // feedback's pending-key class and for the next read.
  if (session->pendingReads && --session->pendingReads == 0) {
    if (session->inputState & MD_INPUT_HOLD_EVENTS) {
      session->inputState &= ~MD_INPUT_HOLD_EVENTS;
    } else {
      session->inputState &= ~0x08u;
      MdfFlushEvents(&session->pibPools[0], 0);
    }
    session->stateFlags &= ~MD_WCT_READS_PENDING;
  }
  return 0;
}

namespace {

// A store that failed leaves the data parts of the scope's fields as the
// caller had them: a refused field must not leave the record half
// converted. The control parts keep the letters the store wrote, which
// mark the field in error.
void keepCallersData(PCT* io, BYTE* record, const std::vector<BYTE>& before) {
  if (!record || before.size() != io->recordSize) return;
  for (const WORD element : scopeFields(io)) {
    const MdItt2Element* e = MdfWindowItem2(io, element);
    if (!e || e->dataOffset == MD_NO_RECORD || DWORD(e->dataOffset) + e->dataLength > io->recordSize) continue;
    std::memcpy(record + e->dataOffset, before.data() + e->dataOffset, e->dataLength);
  }
}

}  // namespace

int MdfCompleteRead(PCT* io, int noPost) {
  BYTE* record = recordOf(io);
  MpFeedbackArea* f = io->feedbackArea;
  // A pending target field is settled.
  io->targetPending = 0;
  io->targetField = kNone;
  io->readFlags &= ~(MD_READ_DATA_STORED | MD_READ_CONVERTED);
  io->lastStoredElement = 0;
  if (!noInputScope(io) && io->completionKind != MD_END_AT_ONCE) {
    if (errorHighlighting(io)) MdfKeepScopeColours(io);
    if (storesNoData(io)) {
      for (const WORD element : scopeFields(io))
        if (MdFieldState* s = stateOf(io, element); s && (s->state & MD_FS_CHANGED))
          s->state &= static_cast<BYTE>(~MD_FS_KEEP);
      setCode(io, '0', '0', 1200);
    } else {
      // The field-exit edits of the session's edit option, before the store.
      if (io->session && (io->session->flags2 & kEditBlanks)) MdfReeditFields(io);
      int errors[2] = {0, 0};
      std::vector<BYTE> before;
      if (record) before.assign(record, record + io->recordSize);
      io->lastStoredElement = record ? MdfStoreFields(io, record, errors, noPost) : 0;
      io->readFlags |= MD_READ_DATA_STORED;
      const bool failed = io->readFlags & MD_READ_STORE_ERROR;
      if (io->readFlags & MD_READ_KEEP_EDIT) {
        io->readFlags &= ~MD_READ_KEEP_EDIT;
      } else if (errorHighlighting(io)) {
        // The input goes on until the user corrects the field.
        for (const WORD element : scopeFields(io))
          if (const MdFieldState* s = stateOf(io, element);
              s && isInputKind(kindOf(io, element)) && (s->state & MD_FS_ERROR)) {
            if (failed) keepCallersData(io, record, before);
            return -1;
          }
      }
      if (failed && !errorHighlighting(io)) keepCallersData(io, record, before);
    }
  }
  // An item request of one field shows the value its store converted.
  if ((io->requestOptions & MD_READ_SHOW_CONVERTED) && (io->fieldScope & MD_SCOPE_ONE) && isItemRequest(io) &&
      (io->readFlags & MD_READ_DATA_STORED) && !(io->readFlags & (MD_READ_STORE_ERROR | MD_READ_CONVERTED)))
    MdfShowConvertedField(io);
  MdfEndRead(io);
  if (!noInputScope(io) && io->completionKind != MD_END_AT_ONCE && restoresColours(io)) MdfRestoreScopeColours(io);
  if (f) std::memcpy(f->keyName, io->attentionKey, 4);
  if (io->completionKind != MD_END_CANCEL && io->completionKind != MD_END_CLOSE) {
    if (io->readFlags & MD_READ_STORE_ERROR) {
      io->readFlags &= ~MD_READ_STORE_ERROR;
      if ((io->readFlags & MD_READ_DATA_STORED) && errorHighlighting(io)) {
        setCode(io, '0', '0', 1201);
        if (io->completionKind == MD_END_SELECTION) setCode(io, 'G', '2', 1202);
      }
    } else if (io->completionKind == MD_END_SELECTION) {
      setCode(io, 'G', '2', 1203);
    } else if (io->completionKind == MD_END_AT_ONCE) {
      setCode(io, 'D', 'C', 1204);
      io->lastStoredElement = io->currentElement;
    }
    MdfReportDdeStatus(io);
  } else {
    io->readFlags &= ~MD_READ_STORE_ERROR;
  }
  MdfFillReadFeedback(io);
  MdfFreeRequestKeys(io);
  for (WORD k = 0; k < io->fieldStateCount && io->fieldStates; ++k) {
    BYTE& state = io->fieldStates[k].state;
    state &= static_cast<BYTE>(~(MD_FS_INPUT | MD_FS_ERROR));
    if (!(io->requestOptions & MD_READ_KEEPS_STATES)) state &= static_cast<BYTE>(~MD_FS_KEEP);
  }
  io->readFlags &= ~MD_READ_KEEP_EDIT;
  if (io->completionKind == MD_END_RELEASE) MdfReleaseWindowForm(io);
  if (!(io->readFlags & MD_READ_DATA_STORED) && io->session->recordCodeKind == 5) io->workRecord = nullptr;
  if (!(noPost & 0x01) && f) {
    HWND notify = notifyOf(io);
    MdfCompleteRequest(io->session, &notify, f, MD_COMPLETION_READ);
  }
  return 0;
}
