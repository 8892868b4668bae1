// The start of an input request in an I/O window: the request recorded in
// the window's input state, the form set up when it is new to the window,
// the field scope and current field chosen, the fields that take input
// prepared and emphasised, and either the end at once or the input left
// running until a key, a cancel or the close of the session window ends
// it. Every failure ends in a completion with its return code.
#include "read_request.h"

#include <cstring>

#include "display_api.h"
#include "io_internal_requests.h"
#include "read_completion.h"
#include "read_scope.h"

namespace {

// The key number of an input that ends at once.
constexpr WORD kEndAtOnceKey = 125;
// Option bits 31 and 30: the first step holds the session's queue, sounds
// the error sound first.
constexpr DWORD kHoldQueueOption = 0x80000000u;
constexpr DWORD kSoundOption = 0x40000000u;
// Transfer mode 3 ("CL") resets the fields to the form's initial state.
constexpr BYTE kResetMode = 3;

struct SavedScope {
  BYTE scope;
  WORD listCount;
  WORD* list;
  DWORD currentId;
  WORD current;
};

SavedScope saveScope(const PCT* io) {
  return SavedScope{io->fieldScope, io->fieldListCount, io->fieldList, io->currentFieldId, io->currentElement};
}

void restoreScope(PCT* io, const SavedScope& s) {
  io->fieldScope = s.scope;
  io->fieldListCount = s.listCount;
  io->fieldList = s.list;
  io->currentFieldId = s.currentId;
  io->currentElement = s.current;
}

void recordRequest(PCT* io, MdRequestNode* node) {
  MdRequestFields& r = node->body.request;
  io->currentRequest = node;
  io->requestKey = node->body.key;
  io->transferMode = node->body.key.op.operation;
  io->requestOptions = node->body.key.optionBits;
  io->feedbackArea = r.feedbackArea;
  io->recordArea = r.recordArea;
  io->workRecord = nullptr;
  io->readFlags = 0;
  io->completionKind = 0;
  io->keyNumber = 0;
  std::memset(io->attentionKey, ' ', sizeof io->attentionKey);
  // The frame side's mode selection is the read's mode character.
  r.readMode = r.outputMode;
}

// The bound form set up in the window when it is new there; the code of a
// failure is set.
bool setUpForm(PCT* io, MdRequestNode* node) {
  MpFeedbackArea* f = node->body.request.feedbackArea;
  auto* form = static_cast<MEDT*>(node->body.request.boundObject);
  const bool isNew = (node->body.request.dataFlags & 0x01) || !io->fieldTable || io->form != form;
  if (!form) return true;
  if (!isNew) {
    node->body.request.boundObject = nullptr;
    if (io->transferMode == kResetMode && MdfResetWindowForm(io) != 0) return MdfSetCode(f, 'C', 'X', 1302), false;
    if (io->fieldScope & MD_SCOPE_NONE) io->completionKind = 0;
    return true;
  }
  const LONG r = MdfSetupWindowForm(io, node);
  if (io->form != form && (node->body.request.dataFlags & 0x01)) MdfReleaseForm(io->session, form);
  node->body.request.boundObject = nullptr;
  if (r == 0) return true;
  if (r == -1) MdfSetCode(f, '2', '1', 1300);
  else if (r == -3) MdfSetCode(f, '4', '2', 1324);
  else MdfSetCode(f, 'C', 'X', 1301);
  return false;
}

// The failure path: the scope is cleared for the clean-up, then put back,
// and the completion carries the code that the failing step set.
LONG fail(PCT* io, const SavedScope& saved) {
  io->fieldScope = 0;
  io->fieldListCount = 0;
  io->fieldList = nullptr;
  io->currentFieldId = 0;
  io->currentElement = 0;
  MdfEndRead(io);
  restoreScope(io, saved);
  WCT* session = io->session;
  MpFeedbackArea* f = io->feedbackArea;
  HWND notify = f && f->notifyWindow ? reinterpret_cast<HWND>(static_cast<ULONG_PTR>(f->notifyWindow))
                                     : session->notifyWindow;
  const LONG posted = MdfCompleteRequest(session, &notify, f, MD_COMPLETION_READ);
  io->currentRequest = nullptr;
  return posted;
}

// The read's fields marked for input (transfer modes 1 and 3, 2 with a new
// form) unless the request asks for no field input.
bool marksInput(const PCT* io, bool newForm) {
  if (io->requestOptions & MD_READ_NO_FIELD_INPUT) return false;
  const BYTE mode = io->transferMode;
  return (mode == 1 && !(io->fieldScope & MD_SCOPE_REREAD)) || mode == kResetMode || (mode == 2 && newForm);
}

// The current field's place and size in the input state, which the caret
// placement reads (until the field attribute load of the input modes
// fills the whole field record).
void takeFieldGeometry(PCT* io) {
  const MdItt2Element* e = MdfWindowItem2(io, static_cast<WORD>(io->currentElement - 1));
  io->fieldColumn = e->column;
  io->fieldLine = e->row;
  io->cellCount = e->cells;
  io->cellsPerLine = static_cast<BYTE>(e->cellsPerLine);
  io->fieldLines = static_cast<BYTE>(e->lines);
}

}  // namespace

LONG MdfIoReadRequest(PCT* io, MdRequestNode* node) {
  recordRequest(io, node);
  MpFeedbackArea* f = io->feedbackArea;
  if (f) MdfSetCode(f, '0', '0', 1303);
  const bool newForm = node->body.request.dataFlags & 0x01;
  // The scope before the read, which a failure puts back.
  SavedScope saved = saveScope(io);
  if (!setUpForm(io, node)) return fail(io, saved);
  saved = saveScope(io);
  io->readFlags |= MD_READ_ACTIVE;
  if (!MdfFieldStatesOf(io)) return MdfSetCode(f, 'C', 'X', 1307), fail(io, saved);
  const LONG scope = MdfReadScope(io, node);
  if (scope == -2) return MdfSetCode(f, 'C', 'X', 1307), fail(io, saved);
  if (scope == -1) {
    // The scope step set its own code; the form is still shown.
    io->completionKind = 0;
    MdfShowReadData(io, newForm);
    if (io->window) MdwRepaint(io);
    return fail(io, saved);
  }
  if (MdfShowReadData(io, newForm) != 0) return MdfSetCode(f, 'C', 'X', 1308), fail(io, saved);
  if (marksInput(io, newForm)) MdfMarkReadFields(io);
  const DWORD actions = MdfReadInputState(io);
  if (actions & MD_READ_ACT_CELLS) {
    MdfApplyStartOffset(io);
    MdfApplyMaxLength(io);
  }
  if ((actions & MD_READ_ACT_EMPHASIS) && MdfApplyReadEmphasis(io) != 0)
    return MdfSetCode(f, 'C', 'X', 1311), fail(io, saved);
  // The current field's page becomes the window's.
  if (io->currentElement) {
    const WORD page = MdfWindowItem2(io, static_cast<WORD>(io->currentElement - 1))->page;
    if (page && page != io->currentPage) {
      io->currentPage = page;
      MdfBuildCellMap(io);
    }
  }
  io->readFlags &= ~MD_READ_CARET_HIDDEN;
  if (io->window) MdwRepaint(io);
  io->stateFlags |= MD_PCT_READ_PENDING;
  if (actions & MD_READ_ACT_END) {
    io->completionKind = MD_END_AT_ONCE;
    io->keyNumber = kEndAtOnceKey;
    return MdfCompleteRead(io, 0);
  }
  // The input runs: the caret in the current field, the window active.
  if (io->currentElement && io->window) {
    if (!(io->fieldScope & MD_SCOPE_REREAD)) takeFieldGeometry(io);
    MdfPlaceCaret(io);
    if (MdfShowFieldCaret(io, io->caretKind, 0) != 0) return MdfSetCode(f, 'C', 'X', 1316), fail(io, saved);
  }
  // The first input step, posted to the window itself.
  const BYTE flags = static_cast<BYTE>(((io->requestOptions & kHoldQueueOption) ? 0x01 : 0) |
                                       ((io->requestOptions & kSoundOption) ? 0x02 : 0));
  const LONG posted = MdfPostInputStep(io, MD_STEP_FIRST, flags);
  if (posted == -2) return MdfSetCode(f, 'G', '3', 1322), fail(io, saved);
  if (posted != 0) return MdfSetCode(f, 'C', 'X', 1323), fail(io, saved);
  return 0;
}
