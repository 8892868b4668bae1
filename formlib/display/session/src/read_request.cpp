// The start of an input request in an I/O window: the request recorded in
// the window's input state, the form set up when it is new to the window,
// the field scope and current field chosen, the fields that take input
// prepared and emphasised, and either the end at once or the input left
// running until a key, a cancel or the close of the session window ends
// it. Every failure ends in a completion with its return code.
#include "read_request.h"

#include <cstring>
#include <vector>

#include "block_layout.h"
#include "caret_place.h"
#include "display_api.h"
#include "event_queue.h"
#include "field_refresh.h"
#include "form_cache.h"
#include "input_modes.h"
#include "io_internal_requests.h"
#include "key_dispatch.h"
#include "read_completion.h"
#include "read_scope.h"
#include "window_events.h"
#include "window_form.h"

namespace {

// The key number of an input that ends at once.
constexpr WORD kEndAtOnceKey = 125;
// Option bits 31 and 30: the first step holds the session's queue, sounds
// the error sound first.
constexpr DWORD kHoldQueueOption = 0x80000000u;
constexpr DWORD kSoundOption = 0x40000000u;
// Transfer mode 3 ("CL") resets the fields to the form's initial state.
constexpr BYTE kResetMode = 3;
// Request options: bring the window up (20), test the caret's visibility
// (27), resolve the caller's key list (28).
constexpr DWORD kBringUpOption = 0x00100000u;
constexpr DWORD kCaretTestOption = 0x08000000u;
constexpr DWORD kKeyListOption = 0x10000000u;
// The entries of a caller's key list that are looked at, at most.
constexpr WORD kKeyListLimit = 256;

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
  MdfFreeRequestKeys(io);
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
  io->requestFlags = 0;
  io->targetField = 0xFFFF;
  std::memset(io->attentionKey, ' ', sizeof io->attentionKey);
  // The frame side's mode selection is the read's mode character.
  r.readMode = r.outputMode;
  // The caller's key list and the display area (0: the whole form).
  const MpFeedbackArea* f = r.feedbackArea;
  io->callerKeys = f ? const_cast<void*>(f->keyList) : nullptr;
  io->areaColumns = f && f->displayColumns ? f->displayColumns : io->formColumns;
  io->areaLines = f && f->displayLines ? f->displayLines : io->formLines;
  io->areaFirstColumn = f && f->displayFirstColumn ? f->displayFirstColumn : 1;
  io->areaFirstLine = f && f->displayFirstLine ? f->displayFirstLine : 1;
}

// A key table (6-byte entries: key function, flag byte, attention key) in
// the layout the key-code resolution reads (attention key, function, flag
// byte).
std::vector<BYTE> nameFirst(const BYTE* entries, WORD count) {
  std::vector<BYTE> out(MD_KEY_ENTRY * size_t{count});
  for (WORD i = 0; i < count; ++i) {
    const BYTE* e = entries + MD_KEY_ENTRY * i;
    BYTE* o = out.data() + MD_KEY_ENTRY * i;
    std::memcpy(o, e + 2, 4);
    o[4] = e[0];
    o[5] = e[1];
  }
  return out;
}

// The entries of the caller's key list: a 16-bit count, then 8-byte
// entries (attention key, key function, flag byte, two more bytes); a zero
// name ends the list early.
WORD keyListCount(const BYTE* list) {
  WORD count;
  std::memcpy(&count, list, sizeof count);
  if (count > kKeyListLimit) count = kKeyListLimit;
  WORD n = 0;
  while (n < count && list[2 + 8 * n]) ++n;
  return n;
}

// Option 28: the caller's key list takes its key functions and flag bytes
// from the session's key table and from the form's, then its values from
// the window's key-name list.
void resolveKeyList(PCT* io) {
  auto* list = static_cast<BYTE*>(io->callerKeys);
  if (!(io->requestOptions & kKeyListOption) || !list) return;
  const WORD count = keyListCount(list);
  BYTE* entries = list + 2;
  WCT* session = io->session;
  const WORD sessionCount = session->sessionKeyCount < 32 ? session->sessionKeyCount : 32;
  const std::vector<BYTE> sessionKeys = nameFirst(&session->sessionKeys[0][0], sessionCount);
  MdfResolveKeyCodes(entries, count, sessionKeys.data(), sessionCount);
  MdFormView view;
  if (io->form && MdfFormViewOf(io->form->definition, io->form->work, &view) == 0) {
    const MdTerm& keys = view.terms[MD_TERM_KEYS];
    if (keys.length && DWORD(keys.data[0]) * MD_KEY_ENTRY + 1 <= keys.length) {
      const std::vector<BYTE> formKeys = nameFirst(keys.data + 1, keys.data[0]);
      MdfResolveKeyCodes(entries, count, formKeys.data(), keys.data[0]);
    }
  }
  const MdWindowForm* wf = MdfWindowFormOf(io);
  constexpr size_t kKeyTableHead = 36;
  if (wf && wf->keyTable && wf->keyTableSize > kKeyTableHead)
    MdfResolveKeyNames(entries, count, wf->keyTable + kKeyTableHead,
                       static_cast<WORD>((wf->keyTableSize - kKeyTableHead) / 8));
}

// The read's key blocks made from its caller's key list (option 28): the
// names of user keys ("EF", key code, shift state) make its user-key list,
// the codes of trapped keys ("EF"/"ED", two base-36 digits) its
// trapped-key table, and the other entries that have a key function its
// key list, which is then the read's only list of attention keys. False
// when there is no memory for them.
bool buildRequestKeys(PCT* io) {
  const auto* list = static_cast<const BYTE*>(io->callerKeys);
  if (!(io->requestOptions & kKeyListOption) || !list) return true;
  const WORD count = keyListCount(list);
  std::vector<BYTE> keys, users;
  std::vector<BYTE> trapped(MD_TRAP_TABLE_SIZE, 0);
  bool anyTrapped = false;
  for (WORD i = 0; i < count; ++i) {
    const BYTE* e = list + 2 + 8 * i;
    const char* name = reinterpret_cast<const char*>(e);
    BYTE user[4];
    if (MdfUserKeyEntryOf(name, user)) {
      users.insert(users.end(), user, user + 4);
    } else if (MdfTrapKeyCode(trapped.data(), name)) {
      anyTrapped = true;
    } else if (e[4]) {
      keys.insert(keys.end(), e, e + 8);
    }
  }
  const size_t keyBytes = keys.empty() ? 0 : 2 + keys.size();
  const size_t userBytes = users.empty() ? 0 : 2 + users.size();
  const size_t trapBytes = anyTrapped ? MD_TRAP_TABLE_SIZE : 0;
  if (!keyBytes && !userBytes && !trapBytes) return true;
  auto* block = static_cast<BYTE*>(MdwHeapAlloc(keyBytes + userBytes + trapBytes));
  if (!block) return false;
  io->requestKeyBlock = block;
  auto putList = [](BYTE* at, const std::vector<BYTE>& entries, size_t size) {
    const WORD n = static_cast<WORD>(entries.size() / size);
    std::memcpy(at, &n, sizeof n);
    std::memcpy(at + 2, entries.data(), entries.size());
  };
  if (keyBytes) {
    putList(block, keys, 8);
    io->requestKeys = io->exclusiveKeys = block;
  }
  if (userBytes) {
    putList(block + keyBytes, users, 4);
    io->userKeys = block + keyBytes;
  }
  if (trapBytes) {
    std::memcpy(block + keyBytes + userBytes, trapped.data(), MD_TRAP_TABLE_SIZE);
    io->trappedKeys = block + keyBytes + userBytes;
  }
  return true;
}

const HWND* focusTarget(PCT* io, bool blockChanged) {
  return blockChanged && io->currentBlock ? &io->currentBlock->window : &io->window;
}

// The read's window takes the keyboard when it stands inside the session's
// frame (on the frame, the client window or another I/O window). Activating
// the frame leaves the focus on the frame, and the frame hands it on to the
// current window only when it gets the focus again, which without a window
// manager never happens: typed keys would reach no read. The active window
// and the focus stay one. A focus outside the session (a window of the
// application) stays where it is.
void takeKeyboardFromFrame(PCT* io, bool blockChanged) {
  const WCT* session = io->session;
  const HWND* target = focusTarget(io, blockChanged);
  HWND focus = GetFocus();
  if (!*target || focus == *target) return;
  const bool inSession = focus ? focus == session->frameWindow || IsChild(session->frameWindow, focus)
                               : GetActiveWindow() == session->frameWindow;
  if (inSession) MdwSetFocus(target, 1);
}

// The window made the session's active one when the read may activate it:
// 1 when it was activated, -1 with the code set on a failure. The active
// window is given the keyboard when the session's frame holds it.
int activate(PCT* io, MpFeedbackArea* f, bool blockChanged) {
  WCT* session = io->session;
  if (!io->window || !IsWindowVisible(io->window) || (io->stateFlags & MD_PCT_HIDDEN_BY_FRAME)) return 0;
  if (session->activeIoWindow == io) {
    takeKeyboardFromFrame(io, blockChanged);
    return 0;
  }
  if (session->inputState & MD_INPUT_KEEP_FOCUS) {
    if (MdwSetFocus(focusTarget(io, blockChanged), 1) != 0)
      return MdfSetCode(f, 'C', 'X', io->currentBlock ? 1319 : 1317), -1;
  } else if (MdfActivateIoWindow(io) != 0) {
    return MdfSetCode(f, 'C', 'X', 1318), -1;
  }
  session->activeIoWindow = io;
  takeKeyboardFromFrame(io, blockChanged);
  return 1;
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
  MdfFreeRequestKeys(io);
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
  // The input, error and selection emphasis of the read come from its form.
  MdfLoadEmphasisSettings(io);
  if (marksInput(io, newForm)) MdfMarkReadFields(io);
  resolveKeyList(io);
  if (!buildRequestKeys(io)) return MdfSetCode(f, '2', '1', 1325), fail(io, saved);
  // The current field's place, size and attributes.
  if (io->currentElement && !(io->fieldScope & MD_SCOPE_REREAD)) {
    takeFieldGeometry(io);
    if (MdfLoadFieldAttributes(io) != 0) return MdfSetCode(f, 'C', 'X', 1309), fail(io, saved);
  }
  const DWORD actions = MdfReadInputState(io);
  if (io->currentElement && (actions & MD_READ_ACT_DATA)) {
    if (MdfMakeFieldWorkCells(io) != 0 || MdfFillFieldFromRecord(io) != 0)
      return MdfSetCode(f, 'C', 'X', 1310), fail(io, saved);
  }
  if (actions & MD_READ_ACT_CELLS) {
    if (io->currentElement && MdfMakeFieldWorkCells(io) != 0) return MdfSetCode(f, 'C', 'X', 1310), fail(io, saved);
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
  if (io->currentElement) MdfPlaceCaret(io);
  // 10. A caret outside the view is noted hidden.
  if ((io->requestOptions & kCaretTestOption) && (io->requestFlags & MD_REQUEST_FREE_CURSOR)) {
    const PCT* w = MdfWorkingWindow(io);
    if (MdfCaretVisibility(io, MdCellPoint{w->originColumn, w->originLine},
                           MdCellSize{w->visibleColumns, w->visibleLines}, MdCellPoint{io->caretColumn, io->caretLine},
                           nullptr, 1))
      io->readFlags |= MD_READ_CARET_HIDDEN;
  }
  // 11. The window output.
  if (io->window) MdwRepaint(io);
  io->stateFlags |= MD_PCT_READ_PENDING;
  // 12. The current field's block.
  bool blockChanged = false;
  if (io->blocks.first && io->currentElement) {
    const MdItt2Element* e = MdfWindowItem2(io, static_cast<WORD>(io->currentElement - 1));
    for (MdListLinks* l = io->blocks.first; l; l = l->next) {
      PCT* b = reinterpret_cast<PCT*>(l);
      if (e->column < b->areaFirstColumn || e->column >= b->areaFirstColumn + b->areaColumns ||
          e->row < b->areaFirstLine || e->row >= b->areaFirstLine + b->areaLines)
        continue;
      blockChanged = b != io->currentBlock;
      io->currentBlock = b;
      break;
    }
  }
  // 13. The start hooks of the input.
  if (MdwReadStartHook(io) != 0) return MdfSetCode(f, 'C', 'X', 1313), fail(io, saved);
  MdwReadFieldHook(io);
  if (actions & MD_READ_ACT_END) {
    io->completionKind = MD_END_AT_ONCE;
    io->keyNumber = kEndAtOnceKey;
    return MdfCompleteRead(io, 0);
  }
  // 14. The field's input mode on the status line and the keyboard.
  bool activateNote = false;
  if (io->currentElement && (actions & MD_READ_ACT_MODES)) {
    if (io->session->statusLineOn && io->window && MdwShowInputMode(io) != 0)
      return MdfSetCode(f, 'C', 'X', 1314), fail(io, saved);
    const LONG mode = MdfSetFieldInputMode(io);
    if (mode < 0) return MdfSetCode(f, 'C', 'X', 1316), fail(io, saved);
    activateNote = mode == 1;
  }
  // 15. The window becomes the active one.
  const int activated = activate(io, f, blockChanged);
  if (activated < 0) return fail(io, saved);
  // 16. Brought up to the top of the session's windows.
  if ((io->requestOptions & kBringUpOption) && io->window) {
    if (!IsWindowVisible(io->window)) MdwShowChildWindow(io);
    if (MdwActivateChildWindow(io, 0) != 0) return MdfSetCode(f, 'C', 'X', 1320), fail(io, saved);
    MdfListUnlink(&io->session->ioWindows, &io->links);
    MdfListPushFront(&io->session->ioWindows, &io->links);
  }
  // 17. The linked windows follow the window's scroll positions.
  WORD failedWindow = 0;
  if (io->window && (io->horizontalLinks || io->verticalLinks) && MdfNotifyLinkedScroll(io, &failedWindow) != 0)
    return MdfSetCode(f, 'C', 'X', 1321), fail(io, saved);
  // The caret in the current field.
  if (io->currentElement && io->window) {
    if (MdfShowFieldCaret(io, io->caretKind, 0) != 0) return MdfSetCode(f, 'C', 'X', 1316), fail(io, saved);
  }
  // 18. The first input step, posted to the window itself.
  const BYTE flags = static_cast<BYTE>(((io->requestOptions & kHoldQueueOption) || activateNote ? 0x01 : 0) |
                                       ((io->requestOptions & kSoundOption) ? 0x02 : 0));
  const LONG posted = MdfPostInputStep(io, MD_STEP_FIRST, flags);
  if (posted == -2) return MdfSetCode(f, 'G', '3', 1322), fail(io, saved);
  if (posted != 0) return MdfSetCode(f, 'C', 'X', 1323), fail(io, saved);
  return 0;
}

void MdfFreeRequestKeys(PCT* io) {
  if (!io->requestKeyBlock) return;
  MdwHeapFree(io->requestKeyBlock);
  io->requestKeyBlock = nullptr;
  io->requestKeys = io->exclusiveKeys = io->userKeys = io->trappedKeys = nullptr;
}
