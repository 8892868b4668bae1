// The DDE exchange at the end of an input request: when the attention key
// that ends the input is listed by a DDEATTN definition, the screen's data
// go to the application's server program as one block and its reply either
// ends the input with the server's key or fills the fields and lets the
// input go on. The conversation is the window layer's DDE client; it lives
// for one exchange.
#include "dde_exchange.h"

#include <cstring>
#include <new>
#include <vector>

#include "caret_place.h"
#include "display_api.h"
#include "event_queue.h"
#include "input_modes.h"
#include "io_internal_requests.h"
#include "navigation.h"
#include "output_converter.h"
#include "read_completion.h"
#include "edit_keys.h"
#include "read_scope.h"
#include "selection_marks.h"

namespace {

// The clipboard formats and items of the exchange.
constexpr char kPokeFormat[] = "DolSmedForm";
constexpr char kPokeItem[] = "DolSmeddata";
constexpr char kReplyFormat[] = "DolRecordForm";
constexpr char kReplyItem[] = "DolRecord";
constexpr size_t kServiceSize = 261;
constexpr BYTE kWaitCursor = 1;
// Session close item: greyed during processing, greyed now.
constexpr BYTE kGreyDuringProcessing = 0x01;
constexpr BYTE kGreyedNow = 0x02;
// Session state bits that keep the cursor shape as it is.
constexpr DWORD kCursorBusyStates = 0xE0;

void putWord(BYTE* at, WORD value) {
  at[0] = static_cast<BYTE>(value & 0xFF);
  at[1] = static_cast<BYTE>(value >> 8);
}
WORD wordAt(const BYTE* at) { return static_cast<WORD>(at[0] | at[1] << 8); }

bool isItemRequest(const PCT* io) { return io->requestKind & 0x02; }

bool fieldKindTakesData(const PCT* io, WORD element) {
  const int kind = MdfWindowItem(io, element)->it_fkind & 0x0F;
  return kind >= 1 && kind <= 3;
}

WORD elementCount(const PCT* io) {
  const MdWindowForm* wf = MdfWindowFormOf(io);
  return wf ? wf->elements : 0;
}

// Bit 7 of the flag byte of the key's table entry: the key asks for data.
bool keyAsksForData(PCT* io) {
  const BYTE* entry = io->keyNumber <= 0xFF ? MdfFindKey(io, static_cast<BYTE>(io->keyNumber)) : nullptr;
  return entry && (entry[5] & 0x80);
}

bool exchangeWithData(PCT* io) {
  switch (io->completionKind) {
    case MD_END_NO_DATA:
    case MD_END_RELEASE:
      return false;
    case MD_END_MOUSE:
    case MD_END_SELECTION:
      return keyAsksForData(io);
    default:
      return true;
  }
}

// The input of the window left as the end of input leaves it: the caret
// hidden, the input state suspended.
LONG leaveInputForExchange(PCT* io) {
  if (MdfLeaveField(io) != 0) return -1;
  return MdfEndInputState(io);
}

// The cursor's cell in the I/O window (1-based), from the caret's cell of
// the form.
WORD windowCell(WORD formCell, WORD origin) {
  const WORD first = origin ? origin : 1;
  return formCell >= first ? static_cast<WORD>(formCell - first + 1) : 0;
}

// The item name of the current field when the cell under the cursor
// belongs to a field; zeros otherwise.
void putItemName(const PCT* io, BYTE* at) {
  if (!io->currentElement || !io->supplementaryNames || !io->cellMap) return;
  const long cell = MdfMapIndex(io, io->caretLine, io->caretColumn);
  if (cell < 0) return;
  if (!(static_cast<const MdCellMapEntry*>(io->cellMap)[cell].flags & MD_CELLMAP_FIELD)) return;
  std::memcpy(at, io->supplementaryNames + size_t(io->currentElement - 1) * 6, 6);
}

void fillHead(const PCT* io, BYTE* block) {
  if (const MpFeedbackArea* f = io->feedbackArea) {
    std::memcpy(block + MD_DDE_FORM_NAME, f->formName, 8);
    std::memcpy(block + MD_DDE_GROUP_NAME, f->recordName, 6);
  }
  putItemName(io, block + MD_DDE_ITEM_NAME);
  putWord(block + MD_DDE_CURSOR_COLUMN, windowCell(io->caretColumn, io->originColumn));
  putWord(block + MD_DDE_CURSOR_LINE, windowCell(io->caretLine, io->originLine));
  std::memcpy(block + MD_DDE_KEY, io->attentionKey, 4);
  block[MD_DDE_CODE_KIND] = io->session->codeKind;
}

// The block's record: the request's record area, then, for an exchange
// with data, the fields of the scope stored into it. The store writes
// the record code itself (a VUD session's fields arrive in EBCDIC, the
// attribute parts stay as the record area had them). 0, or -1.
LONG fillRecord(PCT* io, BYTE* record) {
  if (io->recordArea) std::memcpy(record, io->recordArea, io->recordSize);
  if (!exchangeWithData(io)) return 0;
  int errors[2] = {0, 0};
  // The block's record is the read's working record while it is stored
  // (a field that shows its edited value reads it from there).
  void* const work = io->workRecord;
  io->workRecord = record;
  MdfStoreFields(io, record, errors, 1);
  io->workRecord = work;
  return 0;
}

// One field's data from the reply's record, marked changed.
LONG takeFieldFromRecord(PCT* io, const BYTE* record, WORD element) {
  const MdItt2Element* e = MdfWindowItem2(io, element);
  if (e->dataOffset == MD_NO_RECORD || DWORD(e->dataOffset) + e->dataLength > io->recordSize) return 0;
  const LONG r = MdfOutputFieldData(io, nullptr, record + e->dataOffset, element);
  if (MdFieldState* s = MdfFieldState(io, element)) s->state |= MD_FS_CHANGED;
  return r;
}

// Whether the close item of the session window's system menu is grey now
// (the session open may have greyed it for the session's life).
bool closeItemGreyed(WCT* session) {
  HMENU system = GetSystemMenu(session->frameWindow, FALSE);
  if (!system) return false;
  const UINT state = GetMenuState(system, SC_CLOSE, MF_BYCOMMAND);
  return state != UINT(-1) && (state & MF_GRAYED);
}

// The close item this exchange greyed is given back, whether the input
// goes on or completes.
void enableCloseItem(PCT* io, WCT* session) {
  if (!(io->ddeState & MD_DDE_CLOSE_GREYED)) return;
  MdwEnableCloseMenu(session);
  session->closeItemGrey &= static_cast<BYTE>(~kGreyedNow);
  io->ddeState &= static_cast<BYTE>(~MD_DDE_CLOSE_GREYED);
}

void releaseExchange(PCT* io, WCT* session, void* savedWork) {
  MdwDdeDisconnect(session);
  enableCloseItem(io, session);
  io->ddeState &= static_cast<BYTE>(~(MD_DDE_RUNNING | MD_DDE_CANCELLED));
  io->workRecord = savedWork;
}

// The new current field's place and size, which the caret placement reads
// (the field attribute load of the input modes fills the rest).
void takeFieldGeometry(PCT* io) {
  const MdItt2Element* e = MdfWindowItem2(io, static_cast<WORD>(io->currentElement - 1));
  io->fieldColumn = e->column;
  io->fieldLine = e->row;
  io->cellCount = e->cells;
  io->cellsPerLine = static_cast<BYTE>(e->cellsPerLine);
  io->fieldLines = static_cast<BYTE>(e->lines);
}

// An exchange after which the input does not resume (it completes, or
// failed): the resume mark cleared and the normal cursor back, which the
// resume steps would have done.
void endWithoutResume(PCT* io) {
  io->exchangeRunning = 0;
  MdwSetCursorShape(io->session, 0);
}

}  // namespace

void MdfDdeServiceName(const char* program, char* buffer, size_t size) {
  if (!buffer || !size) return;
  std::memset(buffer, 0, size);
  if (!program) return;
  const size_t end = std::strlen(program);
  size_t start = end, count = 0;
  while (start > 0) {
    const char c = program[start - 1];
    if (c == '/' || c == ':' || c == '\\') break;
    if (c == '.') {
      count = 0;
    } else {
      ++count;
    }
    --start;
  }
  // The characters after the stop point, as many as counted since the
  // first dot: the file name up to that dot.
  const size_t n = count < size - 1 ? count : size - 1;
  std::memcpy(buffer, program + start, n);
}

const MdDdeDefinition* MdfFindDdeEntry(const MdListHead* definitions, const char key[4]) {
  if (!definitions) return nullptr;
  for (const MdListLinks* l = definitions->first; l; l = l->next) {
    const auto* d = reinterpret_cast<const MdDdeDefinition*>(l);
    for (WORD k = 0; d->items && k < d->itemCount; ++k)
      if (std::memcmp(d->items + size_t(k) * 4, key, 4) == 0) return d;
  }
  return nullptr;
}

void MdfReportDdeStatus(PCT* io) {
  MpFeedbackArea* f = io->feedbackArea;
  if (f) {
    switch (io->ddeStatus) {
      case MD_DDE_NO_MEMORY_START: MdfSetCode(f, 'G', '7', 1001); break;
      case MD_DDE_NO_CONVERSATION: MdfSetCode(f, 'G', '6', 1002); break;
      case MD_DDE_EXCHANGE_FAILED: MdfSetCode(f, 'G', '9', 1003); break;
      case MD_DDE_NO_BUFFERS: MdfSetCode(f, '2', '1', 1004); break;
      default: break;
    }
  }
  io->ddeStatus = 0;
}

bool MdfNoteDdeCancel(PCT* io) {
  if (!(io->ddeState & MD_DDE_RUNNING)) return false;
  io->ddeState |= MD_DDE_CANCELLED;
  return true;
}

LONG MdfPutDdeReply(PCT* io, const BYTE* record) {
  // The field output reads the record in the record code and converts it
  // itself (VUD sessions through the converter opened here).
  void* const savedWork = io->workRecord;
  const BYTE* data = record;
  io->workRecord = const_cast<BYTE*>(data);
  MdOutputConverter converter(io);
  LONG result = converter.ok() ? 0 : -1;
  WORD code = 0;
  long one = -1;
  const WORD count = elementCount(io);
  if (result == 0) {
    if (io->fieldScope & MD_SCOPE_LIST) {
      code = MD_UPD_GROUP;
      for (WORD k = 0; k < io->fieldListCount && io->fieldList; ++k) {
        const WORD element = io->fieldList[k];
        if (element < count && fieldKindTakesData(io, element) && takeFieldFromRecord(io, data, element) != 0)
          result = -1;
      }
    } else if (io->fieldScope & MD_SCOPE_ALL) {
      code = MD_UPD_ALL;
      for (WORD k = 0; k < count; ++k)
        if (fieldKindTakesData(io, k) && takeFieldFromRecord(io, data, k) != 0) result = -1;
    } else if (io->currentElement && io->currentElement <= count &&
               fieldKindTakesData(io, static_cast<WORD>(io->currentElement - 1))) {
      code = MD_UPD_ONE;
      one = io->currentElement - 1;
      if (takeFieldFromRecord(io, data, static_cast<WORD>(one)) != 0) result = -1;
    }
  }
  if (converter.close() != 0) result = -1;
  io->workRecord = savedWork;
  if (result == 0 && code && MdfRedrawFields(io, code, one, io->fieldList, io->fieldListCount) != 0) result = -1;
  return result;
}

LONG MdfTakeDdeReply(PCT* io, const BYTE* reply, size_t length) {
  const size_t recordSize = io->recordSize;
  // A reply too short to hold its status, or an accepted one without its
  // whole record, is a failed request: nothing of it is used.
  if (length < 2) {
    io->ddeStatus = MD_DDE_EXCHANGE_FAILED;
    return 1;
  }
  if (wordAt(reply + MD_DDE_REPLY_STATUS) != 0) return 2;
  if (length < MD_DDE_REPLY_HEAD + recordSize) {
    io->ddeStatus = MD_DDE_EXCHANGE_FAILED;
    return 1;
  }
  const BYTE* record = reply + MD_DDE_REPLY_HEAD;
  if (io->recordArea) std::memcpy(io->recordArea, record, recordSize);
  static const BYTE kNoKey[4] = {0, 0, 0, 0};
  if (std::memcmp(reply + MD_DDE_REPLY_KEY, kNoKey, 4) != 0) {
    std::memcpy(io->attentionKey, reply + MD_DDE_REPLY_KEY, 4);
    return 1;
  }
  return MdfPutDdeReply(io, record) == 0 ? 2 : -1;
}

LONG MdfRunDdeExchange(PCT* io) {
  WCT* session = io->session;
  // 1. Which inputs exchange.
  const BYTE kind = io->completionKind;
  if (kind == MD_END_KEY || kind == MD_END_AT_ONCE || kind == MD_END_RELEASE || isItemRequest(io)) return 0;
  const MdDdeDefinition* dde =
      session->windowInfo ? MdfFindDdeEntry(&session->windowInfo->ddeDefinitions, io->attentionKey) : nullptr;
  if (!dde) return 0;
  // 2. The input state left as the end of input leaves it.
  if (leaveInputForExchange(io) != 0) return -1;
  // 3. The exchange is marked for the resume steps; the wait cursor, and
  // the close item greyed while the server works.
  io->exchangeRunning = 1;
  if (session->pendingReads <= 1 && !(session->stateFlags & kCursorBusyStates)) MdwSetCursorShape(session, kWaitCursor);
  if ((session->closeItemGrey & kGreyDuringProcessing) && !(session->closeItemGrey & kGreyedNow) &&
      !closeItemGreyed(session) && MdwDisableCloseMenu(session) == 0) {
    session->closeItemGrey |= kGreyedNow;
    io->ddeState |= MD_DDE_CLOSE_GREYED;
  }
  // 4. The conversation with the server program.
  io->ddeStatus = 0;
  char service[kServiceSize];
  MdfDdeServiceName(dde->name, service, sizeof service);
  const LONG connected = MdwDdeConnect(0, session, dde->name, service, dde->topic ? dde->topic : "");
  if (connected != 0) {
    io->ddeStatus = connected == -1 ? MD_DDE_NO_MEMORY_START : MD_DDE_NO_CONVERSATION;
    enableCloseItem(io, session);
    endWithoutResume(io);
    return 0;
  }
  // 5. The buffers.
  void* const savedWork = io->workRecord;
  io->ddeState |= MD_DDE_RUNNING;
  const size_t recordSize = io->recordSize;
  std::vector<BYTE> block, reply;
  try {
    block.assign(MD_DDE_HEAD + recordSize, 0);
    reply.assign(MD_DDE_REPLY_HEAD + recordSize, 0);
  } catch (const std::bad_alloc&) {
    io->ddeStatus = MD_DDE_NO_BUFFERS;
    releaseExchange(io, session, savedWork);
    endWithoutResume(io);
    return 0;
  }
  // 6. The data block.
  fillHead(io, block.data());
  if (fillRecord(io, block.data() + MD_DDE_HEAD) != 0) {
    releaseExchange(io, session, savedWork);
    endWithoutResume(io);
    return -1;
  }
  // 7. Poke and request.
  MdDdeExchange exchange{kPokeItem, kPokeFormat, block.data(), static_cast<DWORD>(block.size()),
                         kReplyItem, kReplyFormat, reply.data(), static_cast<DWORD>(reply.size()), 0};
  LONG result;
  if (MdwDdeExchange(session, &exchange) != 0) {
    io->ddeStatus = MD_DDE_EXCHANGE_FAILED;
    result = 1;
  } else {
    // 8. The reply, as long as the server sent it.
    result = MdfTakeDdeReply(io, reply.data(), exchange.replyLength);
  }
  // 9. A cancel that came meanwhile ends the input, unless the request
  // failed (the input then ends with its own key).
  const bool failed = io->ddeStatus == MD_DDE_EXCHANGE_FAILED;
  if (result != -1 && !failed && (io->ddeState & MD_DDE_CANCELLED)) {
    io->completionKind = MD_END_CANCEL;
    std::memcpy(io->attentionKey, "RC00", 4);
    if (io->feedbackArea) MdfSetCode(io->feedbackArea, '5', 'A', 1000);
    result = 1;
  }
  // 10. Always.
  releaseExchange(io, session, savedWork);
  if (result != 2) endWithoutResume(io);
  return result;
}

LONG MdfDdeResumeField(PCT* io) {
  if (!io->exchangeRunning || !(io->fieldScope & (MD_SCOPE_ALL | MD_SCOPE_LIST))) return 0;
  const long element = MdfCursorMarkField(io);
  if (element < 0) return 0;
  io->currentElement = static_cast<WORD>(element + 1);
  takeFieldGeometry(io);
  MdfLoadFieldAttributes(io);
  return 0;
}

LONG MdfDdeResumeInput(PCT* io) {
  if (!io->exchangeRunning) return 0;
  // The caret's place in the current field; the restart shows it there
  // and resumes the input.
  if (io->currentElement) MdfDefaultCaretPlace(io);
  const LONG result = MdfRestartInput(io, 0);
  io->exchangeRunning = 0;
  MdwSetCursorShape(io->session, 0);
  return result;
}
