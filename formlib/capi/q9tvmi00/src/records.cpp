// Record requests of printer sessions: data records, partition and
// line-shift writes, control records with their verbs, overlay changes and
// the owner window. Each request gets a zeroed 256-byte area (or the
// caller's, for the through variants) that the target records as its
// current area while the engine works; the engine's status characters are
// copied back to the target.
#include <cstring>

#include "interface.h"
#include "q9tvmiue/zoned.h"

using namespace mi;

namespace mi {

DWORD nextRequestKey() {
  State& s = state();
  for (;;) {
    const DWORD key = ++s.nextRequestKey;
    if (key == 0) continue;
    bool used = false;
    for (Session* session = s.sessions.head; session && !used; session = session->next) {
      for (Target* t = session->targets.head; t && !used; t = t->next) used = t->requestKey == key;
    }
    if (!used) return key;
  }
}

Checked check(void* handle, Kind kind, bool needsTarget) {
  Checked c;
  c.r = resolve(handle);
  if (!c.r) return c.refusal = MI_WRONG_SESSION, c;
  const Session* s = c.r.session;
  const bool display = s->kind == MI_SESSION_DISPLAY;
  const bool asynchronous = s->mode == PS_OPEN_ASYNCHRONOUS;
  bool fits = true;
  switch (kind) {
    case Kind::kAny:
      break;
    case Kind::kPrinter:
      fits = !display;
      break;
    case Kind::kDisplay:
      fits = display;
      break;
    case Kind::kSynchronous:
      fits = !asynchronous;
      break;
    case Kind::kSynchronousDisplay:
      fits = display && !asynchronous;
      break;
    case Kind::kAsynchronousDisplay:
      fits = display && asynchronous;
      break;
  }
  if (!fits) return c.refusal = MI_WRONG_SESSION, c;
  if (needsTarget && !c.r.target) {
    setCode(c.r.session->returnCode, '2', '2');
    c.refusal = 1;
  }
  return c;
}

Request* startRequest(Target* target, const void* record, MpFeedbackArea* callersArea) {
  auto* request = allocate<Request>();
  MpFeedbackArea* area = callersArea ? callersArea : allocate<MpFeedbackArea>();
  if (!request || !area) {
    release(request);
    if (!callersArea) release(area);
    setCode(target->returnCode, '2', '1');
    return nullptr;
  }
  request->flags = callersArea ? MI_REQUEST_CALLERS_AREA : 0;
  request->area = area;
  request->target = target;
  target->requests.append(request);
  target->currentArea = area;
  target->currentRecord = record;
  target->requestKey = nextRequestKey();
  return request;
}

void endRequest(Request* request) {
  Target* target = request->target;
  if (target->currentArea == request->area) {
    target->currentArea = nullptr;
    target->currentRecord = nullptr;
  }
  target->requests.remove(request);
  if (!(request->flags & MI_REQUEST_CALLERS_AREA)) release(request->area);
  release(request);
}

Request* findRequest(const Session* session, const MpFeedbackArea* area) {
  if (!area) return nullptr;
  for (Target* t = session->targets.head; t; t = t->next) {
    for (Request* q = t->requests.head; q; q = q->next) {
      if (q->area == area) return q;
    }
  }
  return nullptr;
}

// Bytes 2-9: a group of up to 6 characters, blank padded (the print
// engine compares the whole 8-byte name), or, for data records without a
// group, "@ALLF" and three blanks for all fields.
void fillGroupName(MpFeedbackArea* a, const char* group) {
  std::memset(a->recordName, ' ', sizeof a->recordName);
  for (int i = 0; group && i < 6 && group[i]; ++i) a->recordName[i] = group[i];
}

void fillGroup(MpFeedbackArea* a, const char* group) {
  if (group && *group)
    fillGroupName(a, group);
  else
    std::memcpy(a->recordName, "@ALLF   ", 8);
}

void fillMode(MpFeedbackArea* a, const char* mode) { std::memcpy(a->recordKind, mode, 2); }

void copyFormName(char* to, const char* name) {
  std::memset(to, 0, 8);
  for (size_t i = 0; i < 8 && name[i]; ++i) to[i] = name[i];
}

void passToSession(Target* target, bool withAttention) {
  Session* s = target->session;
  copyCode(s->returnCode, target->returnCode);
  if (withAttention) std::memcpy(s->attention, target->attention, sizeof s->attention);
  freeTarget(s, target);
}

// A display area's full status: the two status characters and the four of
// the attention code, the name of the key that ended a read, which the
// display engine writes at byte 88 (bytes 82-87 hold the frame's size and
// cell sizes after an open, and nothing a read sets).
void copyFullStatus(Target* target, const MpFeedbackArea* area) {
  copyCode(target->returnCode, area->returnCode);
  std::memcpy(target->attention, area->keyName, sizeof target->attention);
  target->lastFieldNumber = area->fieldNumberOut;
}

}  // namespace mi

namespace {

constexpr int kWrongSession = MI_WRONG_SESSION;
constexpr int kPassThroughKind = MI_PASS_THROUGH_KIND;

void put32(BYTE* at, DWORD value) { std::memcpy(at, &value, sizeof value); }

// Digits of verbs: the unsigned 16-bit conversion without a sign zone; a
// longer value keeps its low-order digits.
void digits(char* to, int value, int count) {
  zoned::writeUnsigned(WORD(value), ZONED_UNSIGNED, to, count, zoned::kShortDigits);
}

// One request of a printer target from its start to its end.
class PendingRequest {
 public:
  // Caller holds the lock; false (with "21" on the target) when memory runs out.
  bool start(Target* target, const void* record, MpFeedbackArea* callersArea = nullptr) {
    target_ = target;
    request_ = startRequest(target, record, callersArea);
    return request_ != nullptr;
  }
  MpFeedbackArea* area() const { return request_->area; }
  // Copies the engine's status to the target and frees the request.
  void finish() {
    Locked lock;
    copyCode(target_->returnCode, request_->area->returnCode);
    target_->requestKey = 0;
    endRequest(request_);
  }

 private:
  Target* target_ = nullptr;
  Request* request_ = nullptr;
};

// A printer data record or read: mode "  ", group, form name, format size.
void fillDataRecord(MpFeedbackArea* a, const Target* t, int kind, const char* group) {
  if (kind == kPassThroughKind) return;
  fillMode(a, "  ");
  fillGroup(a, group);
  std::memcpy(a->formName, t->formName, sizeof a->formName);
  a->recordLength = t->formatSize;
}

// Sends one request of a printer target built by fill; answers the
// engine's result, or -1 after "21" when no area could be had.
template <typename Fill, typename Send>
int printerRequest(Target* target, const void* record, Fill fill, Send send) {
  PendingRequest request;
  {
    Locked lock;
    if (!request.start(target, record)) return -1;
  }
  fill(request.area());
  const int result = send(target->session->engineHandle, request.area());
  request.finish();
  return result;
}

int setFormat(void* handle, const char* formName, const DWORD* size) {
  Locked lock;
  const Resolved r = resolve(handle);
  if (!r) return kWrongSession;
  Target* t = r.target;
  if (!t && !(t = addTarget(r.session, 0, 0))) {
    setCode(r.session->returnCode, '2', '1');
    return 1;
  }
  if (formName) copyFormName(t->formName, formName);
  t->formatSize = size ? *size : 0;
  if (size && r.session->kind == MI_SESSION_DISPLAY) r.session->feedback->formatSize = *size;
  if (size && r.session->kind == MI_SESSION_PRINTER) r.session->feedback->recordLength = *size;
  return 0;
}

// ps_write and ps_read on printer sessions.
template <typename Send>
int dataRequest(int operation, void* handle, int kind, const char* group, const void* record, LONG_PTR extra,
                Send send) {
  const LONG_PTR hooked = consultHook(operation, arg(handle), arg(kind), arg(group), arg(record), arg(extra));
  if (hooked != kHookDeclines) return int(hooked);
  Target* target;
  bool display;
  {
    Locked lock;
    const Checked c = check(handle, Kind::kSynchronous, true);
    if (c.refusal) return c.refusal;
    target = c.r.target;
    display = c.r.session->kind == MI_SESSION_DISPLAY;
  }
  if (display)
    return displayRecordRequest(operation == kOpRead, handle, target, kind, group, const_cast<void*>(record));
  const int result = printerRequest(
      target, record, [&](MpFeedbackArea* a) { fillDataRecord(a, target, kind, group); }, send);
  return result < 0 ? 1 : 0;
}

// ps_write_through and ps_read_through on printer sessions: the caller's
// area as it stands; a session without a target lends a temporary one.
template <typename Send>
int throughRequest(void* handle, MpFeedbackArea* area, const void* record, bool isRead, Send send) {
  Target* target = nullptr;
  bool display;
  PendingRequest request;
  {
    Locked lock;
    const Checked c = check(handle, Kind::kSynchronous, false);
    if (c.refusal) return c.refusal;
    if (!area || !record) return 1;
    display = c.r.session->kind == MI_SESSION_DISPLAY;
    if (!display) {
      target = c.r.target;
      if (!target && !(target = addTarget(c.r.session, 0, 1))) {
        setCode(c.r.session->returnCode, '2', '1');
        return 1;
      }
      if (!request.start(target, record, area)) {
        if (target->temporary) passToSession(target, isRead);
        return 1;
      }
    }
  }
  if (display) return displayThroughRequest(isRead, handle, area, const_cast<void*>(record));
  const int result = send(target->session->engineHandle, area);
  request.finish();
  if (target->temporary) {
    Locked lock;
    passToSession(target, isRead);
  }
  return result < 0 ? 1 : 0;
}

// The printer-only entries' checks; target is set when the request may go.
int printerTarget(void* handle, Target*& target) {
  Locked lock;
  const Checked c = check(handle, Kind::kPrinter, true);
  target = c.r.target;
  return c.refusal;
}

// Positioning words of partition ("PW") and line-shift ("FW") writes.
void positioningWord(char* verb, bool partition, int kind, int value) {
  static const char* const kPartitionWords[] = {"APAG", "BPAG", "ABLK", "BBLK"};
  if (kind == 0 || kind == 1 || (partition && kind == 2)) {
    verb[0] = kind == 0 ? 'A' : kind == 2 ? 'P' : partition ? 'B' : 'S';
    digits(verb + 1, value, 3);
  } else if (partition && kind >= 3 && kind <= 6) {
    std::memcpy(verb, kPartitionWords[kind - 3], 4);
  }
}

int positionedWrite(int operation, void* handle, const char* group, int kind, int value, const void* record) {
  const LONG_PTR hooked = consultHook(operation, arg(handle), arg(group), arg(kind), arg(value), arg(record));
  if (hooked != kHookDeclines) return int(hooked);
  Target* target;
  if (const int refusal = printerTarget(handle, target)) return refusal;
  const bool partition = operation == kOpWritePartition;
  const int result = printerRequest(
      target, record,
      [&](MpFeedbackArea* a) {
        fillMode(a, partition ? "PW" : "FW");
        fillGroupName(a, group);
        std::memcpy(a->formName, target->formName, sizeof a->formName);
        a->recordLength = target->formatSize;
        positioningWord(a->verb, partition, kind, value);
      },
      [&](void* engine, MpFeedbackArea* a) { return DolpWrite(engine, a, record); });
  return result == 0 ? 0 : 1;
}

// ---------------------------------------------------------------------------
// Control records.

enum class ControlData { kZeroRecord, kData, kCopyCount };

struct ControlRequest {
  const char* verb = nullptr;       // null: no verb
  const char* qualifier = nullptr;  // null: none
  char digits[2] = {};              // a numeric qualifier
  ControlData data = ControlData::kZeroRecord;
};

const char* pick(const char* const* table, int size, int q) { return q >= 0 && q < size ? table[q] : nullptr; }

// A character qualifier: ' ' gives two blanks, a listed letter the letter
// and a blank.
const char* letterQualifier(int q, const char* letters) {
  static const char* const kBlank = "  ";
  static const char* const kLetters[] = {"B ", "F ", "N ", "Y "};
  static const char kLetterOf[] = "BFNY";
  if (q == ' ') return kBlank;
  for (int i = 0; i < 4; ++i) {
    if (q == kLetterOf[i] && std::strchr(letters, q)) return kLetters[i];
  }
  return nullptr;
}

ControlRequest controlRequest(int kind, int q) {
  static const char* const kInsertion[] = {"RST ", "AIN ", "BIN ", "INS "};
  static const char* const kLower[] = {"LMS ", "LHP "};
  static const char* const kUpper[] = {"UMS ", "US1 ", "US2 "};
  static const char* const kPaper[] = {"  ", "A2", "A3", "A4", "A5", "A6", "B3", "B4",
                                       "B5", "B6", "PS", "LT", "LG", "NA", "US", "SY"};
  static const char* const kFeed[] = {"  ", "PO", "LA", "SY"};
  static const char* const kSupplyNames[] = {"CF", "MA", "AT", "NA", "SY"};
  static const char* const kCheck[] = {"  ", "PT", "PG", "FR"};
  static const char* const kDataVerbs[] = {"PRCT", "CAN ", "BLCK", "PAPR", "FTYP", "SPLY", "COPY", "BOTH", "SCAL",
                                           "ORGN", "BDIR", "BWID", "XFIL", "XMEM", "XINF", "CHKP", "BKMK"};
  ControlRequest c;
  switch (kind) {
    case 0:
      c.verb = "PAGE";
      return c;
    case 1:
      c.verb = "LVP ";
      digits(c.digits, q, 2);
      c.qualifier = c.digits;
      return c;
    case 2:
      c.verb = pick(kInsertion, 4, q);
      return c;
    case 3:
      c.verb = pick(kLower, 2, q);
      return c;
    case 4:
      c.verb = pick(kUpper, 3, q);
      return c;
    default:
      break;
  }
  if (kind < 5 || kind > 21) return c;
  c.verb = kDataVerbs[kind - 5];
  c.data = (kind == 6 || kind == 7) ? ControlData::kZeroRecord
           : kind == 11             ? ControlData::kCopyCount
                                    : ControlData::kData;
  switch (kind) {
    case 8:
      c.qualifier = pick(kPaper, 16, q);
      break;
    case 9:
      c.qualifier = pick(kFeed, 4, q);
      break;
    case 10:
      if (q == 0)
        c.qualifier = "  ";
      else if (q >= 900 && q <= 904)
        c.qualifier = kSupplyNames[q - 900];
      else
        digits(c.digits, q, 2), c.qualifier = c.digits;
      break;
    case 12:
      c.qualifier = letterQualifier(q, "BFN");
      break;
    case 13:
      c.qualifier = letterQualifier(q, "NY");
      break;
    case 14:
    case 15:
    case 16:
      c.qualifier = letterQualifier(q, "Y");
      break;
    case 20:
      c.qualifier = pick(kCheck, 4, q);
      break;
    default:
      break;
  }
  return c;
}

// Frees an overlay or control record when the call ends.
struct OwnedRecord {
  BYTE* bytes = nullptr;
  ~OwnedRecord() { release(bytes); }
};

}  // namespace

ZUN_EXPORT int WINAPI ps_set_format(void* handle, const char* formName) {
  const LONG_PTR hooked = consultHook(kOpSetFormat, arg(handle), arg(formName));
  if (hooked != kHookDeclines) return int(hooked);
  return setFormat(handle, formName, nullptr);
}

ZUN_EXPORT int WINAPI ps_set_formatsize(void* handle, const char* formName, DWORD size) {
  const LONG_PTR hooked = consultHook(kOpSetFormatSize, arg(handle), arg(formName), arg(size));
  if (hooked != kHookDeclines) return int(hooked);
  return setFormat(handle, formName, &size);
}

ZUN_EXPORT int WINAPI ps_write(void* handle, int kind, const char* group, const void* record, LONG_PTR extra) {
  return dataRequest(kOpWrite, handle, kind, group, record, extra,
                     [&](void* engine, MpFeedbackArea* a) { return DolpWrite(engine, a, record); });
}

ZUN_EXPORT int WINAPI ps_read(void* handle, int kind, const char* group, void* record, LONG_PTR extra) {
  return dataRequest(kOpRead, handle, kind, group, record, extra,
                     [&](void* engine, MpFeedbackArea* a) { return DolpRead(engine, a, record); });
}

ZUN_EXPORT int WINAPI ps_write_through(void* handle, MpFeedbackArea* requestArea, const void* record) {
  return throughRequest(handle, requestArea, record, false,
                        [&](void* engine, MpFeedbackArea* a) { return DolpWrite(engine, a, record); });
}

ZUN_EXPORT int WINAPI ps_read_through(void* handle, MpFeedbackArea* requestArea, void* record) {
  return throughRequest(handle, requestArea, record, true,
                        [&](void* engine, MpFeedbackArea* a) { return DolpRead(engine, a, record); });
}

ZUN_EXPORT int WINAPI ps_write_partition(void* handle, const char* group, int kind, int value, const void* record) {
  return positionedWrite(kOpWritePartition, handle, group, kind, value, record);
}

ZUN_EXPORT int WINAPI ps_write_lineshift(void* handle, const char* group, int kind, int value, const void* record) {
  return positionedWrite(kOpWriteLineshift, handle, group, kind, value, record);
}

ZUN_EXPORT int WINAPI ps_control_printer(void* handle, int kind, int qualifier, const void* data) {
  const LONG_PTR hooked = consultHook(kOpControlPrinter, arg(handle), arg(kind), arg(qualifier), arg(data));
  if (hooked != kHookDeclines) return int(hooked);
  Target* target;
  if (const int refusal = printerTarget(handle, target)) return refusal;
  OwnedRecord zero;
  zero.bytes = allocate<BYTE>(16);
  if (!zero.bytes) {
    Locked lock;
    setCode(target->returnCode, '2', '1');
    return 1;
  }
  const ControlRequest c = controlRequest(kind, qualifier);
  const void* record = zero.bytes;
  if (c.data == ControlData::kData) record = data;
  if (c.data == ControlData::kCopyCount) put32(zero.bytes, DWORD(qualifier));
  const int result = printerRequest(
      target, record,
      [&](MpFeedbackArea* a) {
        fillMode(a, "CT");
        if (c.verb) std::memcpy(a->verb, c.verb, 4);
        if (c.qualifier) std::memcpy(a->parameter, c.qualifier, 2);
        if (kind == 17) a->recordLength = data ? DWORD(std::strlen(static_cast<const char*>(data))) : 0;
        std::memcpy(a->formName, target->formName, sizeof a->formName);
      },
      [&](void* engine, MpFeedbackArea* a) {
        const int written = DolpWrite(engine, a, record);
        // A check request's answer, the measured height of its group, comes
        // back in the check data's position: the caller has no other way to
        // the engine's feedback area.
        if (written == 0 && kind == 20 && data)
          static_cast<MpCheckPointRecord*>(const_cast<void*>(data))->position = a->writerValue;
        return written;
      });
  return result == 0 ? 0 : 1;
}

ZUN_EXPORT int WINAPI ps_set_overlay(void* handle, int count, const char* const* names) {
  Target* target;
  if (const int refusal = printerTarget(handle, target)) return refusal;
  // A name must leave room for its terminator in its slot.
  bool fits = count >= 0 && count <= PS_MAX_OVERLAYS;
  for (int i = 0; fits && names && i < count; ++i) fits = !names[i] || std::strlen(names[i]) < PS_OVERLAY_SLOT;
  if (!fits) {
    Locked lock;
    setCode(target->returnCode, '2', '6');
    return 1;
  }
  OwnedRecord record;
  record.bytes = allocate<BYTE>(12 + size_t(PS_OVERLAY_SLOT) * size_t(count));
  if (!record.bytes) {
    Locked lock;
    setCode(target->returnCode, '2', '1');
    return 1;
  }
  const WORD head[2] = {WORD(count), WORD(PS_OVERLAY_SLOT)};
  std::memcpy(record.bytes, head, sizeof head);
  for (int i = 0; names && i < count; ++i) {
    if (names[i]) std::strcpy(reinterpret_cast<char*>(record.bytes + 8 + PS_OVERLAY_SLOT * i), names[i]);
  }
  const int result = printerRequest(
      target, record.bytes,
      [&](MpFeedbackArea* a) {
        fillMode(a, "CT");
        std::memcpy(a->verb, "COVL", 4);
        std::memcpy(a->parameter, "  ", 2);
      },
      [&](void* engine, MpFeedbackArea* a) { return DolpWrite(engine, a, record.bytes); });
  return result < 0 ? 1 : 0;
}

ZUN_EXPORT int WINAPI ps_set_hwnd(void* handle, HWND window) {
  void* engine;
  {
    Locked lock;
    const Checked c = check(handle, Kind::kPrinter, false);
    if (c.refusal) return c.refusal;
    engine = c.r.session->engineHandle;
  }
  return DolpHwnd(engine, window) == 0 ? 0 : 1;
}
