// Control requests of display sessions: one pattern for every entry (the
// hook, the session checks, the target, the request area and record, the
// send, and an immediate or a queued completion), then the registrations
// kept between calls and the field numbers.
#include <cstring>

#include "interface.h"

using namespace mi;

namespace {

// Also the zeroed room that namesRecord leaves behind its last name.
constexpr size_t kZeroRecord = 16;
constexpr size_t kAttentionRecord = 164;
// The record holds a 16-bit count at byte 32 and 8-byte entries from byte 36. With 16 entries that
// ends at 36 + 8 x 16 = 164, the record size, so these constants must change together.
constexpr size_t kAttentionCountAt = 32;
constexpr size_t kAttentionEntriesAt = 36;
constexpr size_t kAttentionEntry = 8;
constexpr WORD kMaxAttentions = 16;
// Room for a 4-byte head and one 4-byte entry per row of kEndKeys: 4 + 4 x 24 = 100. A new row in
// that table needs a larger record.
constexpr size_t kEndKeyRecord = 100;
constexpr size_t kEndKeyEntriesAt = 4;
constexpr size_t kEndKeyEntry = 4;

// How a call gets its target: kNeeds makes check demand one, and kOwn refuses a handle without
// one. kTemporary and kDefault add one when it is missing; the temporary one is given up when the
// call ends, the default one stays with the session.
enum class TargetUse { kNeeds, kTemporary, kDefault, kOwn };
enum class Completion { kImmediate, kQueued };

// What an entry asks of the pattern.
struct ControlSpec {
  TargetUse target = TargetUse::kNeeds;
  bool notAsynchronous = false;
  bool printerToo = false;  // "#MDT" and "#MDL" go to printer sessions as well
  // With kQueued, send waits for the completion before it returns. The entries that choose it also
  // set notAsynchronous, so an asynchronous session is refused before anything is sent.
  Completion completion = Completion::kImmediate;
};

// Record fields are reached through memcpy because their offsets in a byte block need not be
// aligned for a 16-bit access.
void put16(BYTE* at, WORD value) { std::memcpy(at, &value, sizeof value); }
WORD get16(const BYTE* at) {
  WORD v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

// Four verb bytes and two qualifier bytes are copied without a terminator, so shorter names must
// be padded with blanks. A null argument leaves the bytes as fillMode set them.
void fillControl(MpFeedbackArea* a, const char* name, const char* qualifier) {
  fillMode(a, "CT");
  if (name) std::memcpy(a->verb, name, 4);
  if (qualifier) std::memcpy(a->parameter, qualifier, 2);
}

// One control request from its checks to its end. The record is the
// entry's own (a zeroed block of recordSize, or a record it keeps) unless
// it hands one.
class Control {
 public:
  explicit Control(const ControlSpec& spec) : spec_(spec) {}
  // Cleanup runs on every return path, early refusals included. Entries must therefore take their
  // results out of the own record while the Control still exists.
  ~Control() { finish(); }
  // A copy would end the same request and free the same record twice.
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // Checks and makes the area (and a zeroed record of recordSize); a
  // nonzero answer is the entry's result.
  int begin(void* handle, size_t recordSize = kZeroRecord) {
    // The lock covers the checks, the new target and the new request as one step, and is released
    // when begin returns.
    Locked lock;
    const Checked c = check(handle, spec_.printerToo ? Kind::kAny : Kind::kDisplay, spec_.target == TargetUse::kNeeds);
    if (c.refusal) return c.refusal;
    session_ = c.r.session;
    if (spec_.notAsynchronous && session_->mode == PS_OPEN_ASYNCHRONOUS) return MI_WRONG_SESSION;
    target_ = c.r.target;
    if (!target_ && spec_.target == TargetUse::kOwn) return MI_WRONG_SESSION;
    if (!target_) {
      // The last argument is 1 for a temporary target and 0 for one that stays.
      target_ = addTarget(session_, 0, spec_.target == TargetUse::kTemporary ? 1 : 0);
      // Without a target there is nowhere else to keep the code, so "21" goes to the session.
      if (!target_) return setCode(session_->returnCode, '2', '1'), 1;
    }
    if (recordSize) ownRecord_ = allocate<BYTE>(recordSize);
    // A failed record allocation skips startRequest, so both failures leave through the same exit
    // below. A recordSize of 0 is no failure: the request starts without a record and the entry
    // supplies one later.
    request_ = (recordSize && !ownRecord_) ? nullptr : startRequest(target_, ownRecord_);
    if (!request_) {
      setCode(target_->returnCode, '2', '1');
      return 1;
    }
    record_ = ownRecord_;
    request_->area->callerWord = target_->requestKey;
    return 0;
  }
  // Valid only after begin answered 0, and no longer after a queued wait, because send then gives
  // the request up.
  MpFeedbackArea* area() const { return request_->area; }
  BYTE* ownRecord() const { return ownRecord_; }
  Target* target() const { return target_; }
  Session* session() const { return session_; }
  // The record handed in is borrowed: finish frees only the own record, so a caller's buffer is
  // left alone.
  void useRecord(const void* record) { record_ = record; }
  bool printer() const { return session_->kind == MI_SESSION_PRINTER; }
  // The record stays with the caller of keep (it is not freed at the end).
  BYTE* keepRecord() {
    BYTE* kept = ownRecord_;
    ownRecord_ = nullptr;
    return kept;
  }

  // Sends and completes the request; 0 or 1 (or the wait's result).
  int send(void* handle) {
    // For a queued request this field carries the hidden window's handle number, not a length, and
    // must be set before the send.
    if (spec_.completion == Completion::kQueued) request_->area->recordLength = handleNumber(session_->hiddenWindow);
    const void* record = record_;
    void* engine = session_->engineHandle;
    // No lock is taken here around the engine call, so the session and its request are used
    // without it while the engine works.
    const LONG sent = printer() ? DolpWrite(engine, request_->area, record)
                                : DoldWrite(static_cast<WCT*>(engine), request_->area, record);
    // A positive answer means the request was queued, but only for a kQueued entry. The same
    // answer to a kImmediate entry falls through and becomes result 1, as -1 does.
    if (spec_.completion == Completion::kQueued && sent > 0) {
      const int result = waitFor(handle, nullptr, false, true);
      Locked lock;
      // The request is settled here and the pointer cleared, so that finish does not end it a
      // second time.
      settle(request_);
      request_ = nullptr;
      return result;
    }
    {
      Locked lock;
      copyCode(target_->returnCode, request_->area->returnCode);
    }
    return sent == 0 ? 0 : 1;
  }
  // The target is removed from its session and freed when the call ends.
  void dropTarget() { dropTarget_ = true; }

 private:
  void finish() {
    Locked lock;
    // The request ends before its record is released, since startRequest was given the record's
    // address.
    if (request_) endRequest(request_);
    release(ownRecord_);
    // A refusal in begin can come before a target is known; then there is nothing more to undo.
    if (!target_) return;
    if (dropTarget_) {
      freeTarget(session_, target_);
    } else if (target_->temporary && spec_.target == TargetUse::kTemporary) {
      // A request still with the engine keeps its target until ps_close.
      if (target_->requests.count)
        copyCode(session_->returnCode, target_->returnCode);
      else
        passToSession(target_, false);
    }
  }

  ControlSpec spec_;
  Session* session_ = nullptr;
  Target* target_ = nullptr;
  Request* request_ = nullptr;
  BYTE* ownRecord_ = nullptr;
  const void* record_ = nullptr;
  bool dropTarget_ = false;
};

// Operation 0 skips the hook. In the entries, an answer other than kHookDeclines is returned as
// the result and nothing is sent.
LONG_PTR hooked(int operation, LONG_PTR a = 0, LONG_PTR b = 0, LONG_PTR c = 0, LONG_PTR d = 0) {
  return operation ? consultHook(operation, a, b, c, d) : kHookDeclines;
}

// Count (16 bits) then each name as four characters, blank padded, from
// byte 4 (menus from byte 2).
BYTE* namesRecord(Control& control, void* handle, int count, const char* const* names, size_t firstAt, int& refusal) {
  // A negative count is taken as none. With count 2 and firstAt 4 the record has 4 + 8 + 16 = 28
  // bytes, and the names start at bytes 4 and 8.
  const size_t n = count > 0 ? size_t(count) : 0;
  refusal = control.begin(handle, firstAt + 4 * n + kZeroRecord);
  if (refusal) return nullptr;
  BYTE* record = control.ownRecord();
  put16(record, WORD(n));
  for (size_t i = 0; i < n; ++i) {
    char* slot = reinterpret_cast<char*>(record + firstAt + 4 * i);
    std::memset(slot, ' ', 4);
    // Copying stops at four characters or the terminator, so "AB" becomes "AB" and two blanks, and
    // "ABCDE" becomes "ABCD". A null array or a null name leaves a blank slot.
    for (size_t k = 0; names && names[i] && k < 4 && names[i][k]; ++k) slot[k] = names[i][k];
  }
  return record;
}

// The attention code table, in table order.
struct AttentionRow {
  DWORD bit;
  // Four characters and a terminator; only the four go into a record.
  char code[5];
};
// One row for each of the 16 low mask bits, as many as a record has entries, so a fresh record can
// hold the full mask. The row order decides the order of the entries.
constexpr AttentionRow kAttentionCodes[] = {{0x8000, "XT00"}, {0x4000, "XB00"}, {0x2000, "F091"}, {0x1000, "F092"},
                                            {0x800, "F093"},  {0x400, "F094"},  {0x200, "XU00"},  {0x100, "XD00"},
                                            {0x80, "XL00"},   {0x40, "XM00"},   {0x20, "XC00"},   {0x10, "XF00"},
                                            {0x8, "XR00"},    {0x4, "XH00"},    {0x2, "E010"},    {0x1, "E100"}};

// The end-key table, in table order.
struct EndKeyRow {
  DWORD bit;
  WORD key;
};
// Bits 0 to 2 and 15 to 19 have no row, so a mask with only those bits gives an empty list.
constexpr EndKeyRow kEndKeys[] = {
    {0x80000000, 89}, {0x40000000, 90}, {0x20000000, 601}, {0x10000000, 164}, {0x8000000, 165}, {0x4000000, 106},
    {0x2000000, 105}, {0x1000000, 136}, {0x800000, 137},   {0x400000, 142},   {0x200000, 143},  {0x100000, 141},
    {0x4000, 606},    {0x2000, 607},    {0x1000, 590},     {0x800, 591},      {0x400, 1118},    {0x200, 1119},
    {0x100, 1102},    {0x80, 1103},     {0x40, 1630},      {0x20, 1631},      {0x10, 1614},     {0x8, 1615}};

// Compares the first four bytes of each 8-byte entry; the other four play no part.
bool holdsCode(const BYTE* record, WORD count, const char* code) {
  for (WORD i = 0; i < count; ++i) {
    if (std::memcmp(record + kAttentionEntriesAt + kAttentionEntry * i, code, 4) == 0) return true;
  }
  return false;
}

// Appends the mask's codes in table order (a kept record only those it
// does not hold yet), up to the record's 16 entries.
void addAttentionCodes(BYTE* record, DWORD mask, bool kept) {
  WORD count = get16(record + kAttentionCountAt);
  if (mask == 0) {
    // An empty mask clears the list by its count alone; the old entry bytes stay behind it.
    count = 0;
  } else if (!kept || count < kMaxAttentions) {
    for (const AttentionRow& row : kAttentionCodes) {
      // Example: a kept record holds "XT00" and the mask is 0xC000. "XT00" is skipped as present,
      // "XB00" goes to byte 36 + 8 = 44, and the count becomes 2.
      if (!(mask & row.bit) || (kept && holdsCode(record, count, row.code)) || count >= kMaxAttentions) continue;
      std::memcpy(record + kAttentionEntriesAt + kAttentionEntry * count, row.code, 4);
      ++count;
    }
  }
  put16(record + kAttentionCountAt, count);
}

// The options of "#MDT" and "#FMT" into the area; the record is the
// options' data.
void fillMediaOptions(Control& control, const PsMediaOptions* options) {
  MpFeedbackArea* a = control.area();
  // Blanked first, so that "IT" appears only when the item flag asks for it. Without options the
  // area gets nothing more and the zeroed own record is sent.
  std::memcpy(a->parameter, "  ", 2);
  if (!options) return;
  if (options->flags & PS_MEDIA_ITEM) {
    std::memcpy(a->parameter, "IT", 2);
    a->optionItem = options->itemValue;
  }
  // Other option bits are masked off, and bits already set in the area byte are kept.
  a->optionFlags = BYTE(a->optionFlags | (options->flags & PS_MEDIA_FLAG_BITS));
  a->check.layoutBuffer = options->layoutBuffer;
  a->check.layoutSize = options->layoutSize;
  a->check.attributeBuffer1 = options->attributeBuffer1;
  a->check.attributeSize1 = options->attributeSize1;
  a->check.attributeBuffer2 = options->attributeBuffer2;
  a->check.attributeSize2 = options->attributeSize2;
  // From here the caller's data is the record, even when it is null.
  control.useRecord(options->data);
}

// "#MDT" and "#FMT": the default target's format size becomes 0 and, on
// success, its form name the given one.
int mediaRequest(void* handle, const char* verb, const char* formName, const DWORD* value,
                 const PsMediaOptions* options) {
  ControlSpec spec;
  spec.target = TargetUse::kDefault;
  // The value pointer tells the two requests apart: ps_register_med passes one and may go to a
  // printer session, ps_get_user_info passes null and is limited to display sessions.
  spec.printerToo = value != nullptr;
  Control control(spec);
  if (const int refusal = control.begin(handle)) return refusal;
  fillControl(control.area(), verb, nullptr);
  if (formName) copyFormName(control.area()->formName, formName);
  if (control.printer()) {
    // The printer road's record is a zeroed scratch word.
    std::memcpy(control.area()->parameter, "  ", 2);
  } else {
    fillMediaOptions(control, options);
  }
  // The pointer field carries a plain 32-bit number, widened with zeros; it is not an address to
  // follow.
  if (value) control.area()->userFormData = reinterpret_cast<const void*>(static_cast<ULONG_PTR>(*value));
  {
    Locked lock;
    // Cleared before the send, so the size stays 0 even when the request fails. The form name
    // below changes only on success.
    control.target()->formatSize = 0;
  }
  const int result = control.send(handle);
  if (result == 0 && formName) {
    Locked lock;
    copyFormName(control.target()->formName, formName);
  }
  return result;
}

// The common shape of the simple entries: name and qualifier, the window
// number at 32 when asked.
int simpleControl(void* handle, const ControlSpec& spec, const char* name, const char* qualifier, bool windowNumber,
                  const void* record = nullptr) {
  Control control(spec);
  if (const int refusal = control.begin(handle)) return refusal;
  fillControl(control.area(), name, qualifier);
  if (windowNumber) control.area()->partitionNumber = control.target()->windowNumber;
  // Without a caller's record the zeroed 16-byte own record is sent.
  if (record) control.useRecord(record);
  return control.send(handle);
}

int moveWindow(int operation, void* handle, int kind, const LONG* position, const LONG* size) {
  const LONG_PTR h = hooked(operation, arg(handle), arg(kind), arg(position), arg(size));
  if (h != kHookDeclines) return int(h);
  ControlSpec spec;
  spec.target = TargetUse::kTemporary;
  spec.notAsynchronous = true;
  spec.completion = Completion::kQueued;
  Control control(spec);
  if (const int refusal = control.begin(handle)) return refusal;
  const int low = kind & 0xF;
  // Only the low four bits choose: 2 sizes, 1 moves, and other values do both. Kind 0x12 gives
  // "SZ", kind 0 gives "MS".
  const char* qualifier = low == 2 ? "SZ" : low == 1 ? "MV" : "MS";
  fillControl(control.area(), "#WIN", qualifier);
  BYTE* record = control.ownRecord();
  // The first byte is the one difference between the two move entries in the request: 1 for
  // ps_move_window, 0 for ps_move_window_lc.
  record[0] = operation == kOpMoveWindow ? 1 : 0;
  // A pure resize leaves bytes 2 to 5 zero. Otherwise a null position is sent as 0, 0, and a
  // coordinate keeps its low 16 bits, so -1 travels as 0xFFFF.
  if (low != 2) {
    put16(record + 2, WORD(position ? position[0] : 0));
    put16(record + 4, WORD(position ? position[1] : 0));
  }
  // Filled whenever a size is given, for a pure move too; without one, bytes 6 to 9 stay zero.
  if (size) {
    put16(record + 6, WORD(size[0]));
    put16(record + 8, WORD(size[1]));
  }
  return control.send(handle);
}

}  // namespace

ZUN_EXPORT int WINAPI ps_get_caret_lc(void* handle, LONG* position) {
  const LONG_PTR h = hooked(kOpGetCaret, arg(handle), arg(position));
  if (h != kHookDeclines) return int(h);
  ControlSpec spec;
  spec.target = TargetUse::kTemporary;
  Control control(spec);
  if (const int refusal = control.begin(handle)) return refusal;
  fillControl(control.area(), "#GCP", nullptr);
  control.area()->partitionNumber = control.target()->windowNumber;
  const int result = control.send(handle);
  // The position must be read before control ends and frees the record. The values are unsigned
  // 16-bit numbers, and the record starts zeroed, so one the engine did not fill gives 0, 0.
  if (position) {
    position[0] = get16(control.ownRecord());
    position[1] = get16(control.ownRecord() + 2);
  }
  return result;
}

ZUN_EXPORT int WINAPI ps_set_caret_lc(void* handle, const LONG* position) {
  const LONG_PTR h = hooked(kOpSetCaret, arg(handle), arg(position));
  if (h != kHookDeclines) return int(h);
  ControlSpec spec;
  spec.target = TargetUse::kTemporary;
  Control control(spec);
  if (const int refusal = control.begin(handle)) return refusal;
  fillControl(control.area(), "#SCP", nullptr);
  control.area()->partitionNumber = control.target()->windowNumber;
  // A null position leaves the record zeroed, which sends 0, 0.
  if (position) {
    put16(control.ownRecord(), WORD(position[0]));
    put16(control.ownRecord() + 2, WORD(position[1]));
  }
  return control.send(handle);
}

ZUN_EXPORT int WINAPI ps_buzzer(void* handle, int flags) {
  const LONG_PTR h = hooked(kOpBuzzer, arg(handle), arg(flags));
  if (h != kHookDeclines) return int(h);
  // Builds the four-character verb from the flag bits. Flags 0x8011 give "BZ", then '3' for low
  // bits 1, then '2' for a nonzero second digit: "BZ32". Flags 0 give "#B1" and a blank.
  char name[5] = {};
  std::memcpy(name, (flags & 0x8000) ? "BZ" : "#B", 2);
  const int low = flags & 0xF;
  name[2] = low == 0 ? '1' : low == 1 ? '3' : '2';
  name[3] = (flags & 0xF0) ? '2' : ' ';
  ControlSpec spec;
  spec.target = TargetUse::kTemporary;
  return simpleControl(handle, spec, name, nullptr, true);
}

ZUN_EXPORT HWND WINAPI ps_get_window(void* handle, LONG_PTR) {
  ControlSpec spec;
  spec.target = TargetUse::kTemporary;
  Control control(spec);
  if (control.begin(handle)) return nullptr;
  fillControl(control.area(), "#WID", nullptr);
  // Refusals and failed requests both end as null, so the caller learns the reason only from the
  // kept return code.
  if (control.send(handle) != 0) return nullptr;
  DWORD window;
  // The engine's answer is a 32-bit handle number at the start of the record, widened to pointer
  // size below.
  std::memcpy(&window, control.ownRecord(), sizeof window);
  return reinterpret_cast<HWND>(static_cast<ULONG_PTR>(window));
}

ZUN_EXPORT int WINAPI ps_get_clicked_field(void* handle) {
  Control control(ControlSpec{});
  // Failure is reported as 0 because the result is a field number, not the usual 0, 1 or 2.
  if (control.begin(handle)) return 0;
  fillControl(control.area(), "GMCN", nullptr);
  control.area()->partitionNumber = control.target()->windowNumber;
  if (control.send(handle) != 0) return 0;
  return get16(control.ownRecord());
}

ZUN_EXPORT int WINAPI ps_control_preread(void* handle, int kind) {
  const LONG_PTR h = hooked(kOpControlPreread, arg(handle), arg(kind));
  if (h != kHookDeclines) return int(h);
  ControlSpec spec;
  spec.target = TargetUse::kTemporary;
  Control control(spec);
  if (const int refusal = control.begin(handle)) return refusal;
  fillControl(control.area(), kind == 0 ? "BSTR" : kind == 1 ? "BSTP" : "BCLR", nullptr);
  const int result = control.send(handle);
  // Declared after control, so this lock is released before control's destructor takes its own.
  Locked lock;
  copyFullStatus(control.target(), control.area());
  Session* s = control.session();
  // A temporary target does not outlive the call, so its attention is copied to the session first.
  if (control.target()->temporary) std::memcpy(s->attention, control.target()->attention, sizeof s->attention);
  return result;
}

ZUN_EXPORT int WINAPI ps_write_indicater(void* handle, const void* data, LONG_PTR, LONG_PTR) {
  ControlSpec spec;
  spec.notAsynchronous = true;
  spec.completion = Completion::kQueued;
  return simpleControl(handle, spec, "#IDC", nullptr, false, data);
}

ZUN_EXPORT int WINAPI ps_add_attention(void* handle, const void* data) {
  return simpleControl(handle, ControlSpec{}, "#EKY", nullptr, false, data);
}

ZUN_EXPORT int WINAPI ps_delete_attention(void* handle) {
  Control control(ControlSpec{});
  if (const int refusal = control.begin(handle)) return refusal;
  fillControl(control.area(), "#EKY", nullptr);
  // The verb is the same as in ps_add_attention; four blanks in place of a key are what this entry
  // sends to delete.
  std::memset(control.ownRecord(), ' ', 4);
  return control.send(handle);
}

ZUN_EXPORT int WINAPI ps_enable_attention(void* handle, int enable, int count, const char* const* names) {
  ControlSpec spec;
  spec.notAsynchronous = true;
  spec.completion = Completion::kQueued;
  Control control(spec);
  int refusal = 0;
  // namesRecord also runs begin, so the area and target may be used only after it answered a
  // record.
  if (!namesRecord(control, handle, count, names, 4, refusal)) return refusal;
  // The qualifier speaks of the mask, not of the keys: enabling attentions turns the mask off, so
  // a nonzero enable sends "OF".
  fillControl(control.area(), "MASK", enable ? "OF" : "ON");
  std::memcpy(control.area()->formName, control.target()->formName, sizeof control.area()->formName);
  return control.send(handle);
}

ZUN_EXPORT int WINAPI ps_register_attention(void* handle, DWORD mask) {
  const LONG_PTR h = hooked(kOpRegisterAttention, arg(handle), arg(mask));
  if (h != kHookDeclines) return int(h);
  Control control(ControlSpec{});
  // Size 0 gives no own record, because this one may have to outlive the call and is managed
  // below.
  if (const int refusal = control.begin(handle, 0)) return refusal;
  Session* s = control.session();
  BYTE* record;
  bool kept;
  {
    Locked lock;
    kept = s->attentionRegistration != nullptr;
    record = kept ? s->attentionRegistration : allocate<BYTE>(kAttentionRecord);
    // The record is taken out of the session while the request runs; from here this function owns
    // it and must store or free it on every path.
    s->attentionRegistration = nullptr;
    if (!record) return setCode(control.target()->returnCode, '2', '1'), 1;
  }
  addAttentionCodes(record, mask, kept);
  fillControl(control.area(), "#ADA", nullptr);
  control.area()->partitionNumber = control.target()->windowNumber;
  control.useRecord(record);
  const int result = control.send(handle);
  Locked lock;
  // Only a successful call with a nonzero mask hands the record back to the session, where the
  // next call adds to it. After a failure or a zero mask it is freed, and the next call starts
  // with an empty list.
  if (result == 0 && mask != 0)
    s->attentionRegistration = record;
  else
    release(record);
  return result;
}

ZUN_EXPORT int WINAPI ps_register_endkey(void* handle, DWORD mask) {
  Control control(ControlSpec{});
  if (const int refusal = control.begin(handle, kEndKeyRecord)) return refusal;
  BYTE* record = control.ownRecord();
  WORD count = 0;
  for (const EndKeyRow& row : kEndKeys) {
    // Each key takes the first two bytes of a 4-byte entry. Mask 0x4010 puts 606 at byte 4 and
    // 1614 at byte 8, and the count is 2.
    if (mask & row.bit) put16(record + kEndKeyEntriesAt + kEndKeyEntry * count++, row.key);
  }
  put16(record, count);
  fillControl(control.area(), "#SKY", nullptr);
  const int result = control.send(handle);
  Session* s = control.session();
  Locked lock;
  // Unlike the attention codes, end keys are not merged: the new list replaces the old one, and a
  // failed or empty registration leaves none.
  release(s->endKeyRegistration);
  // keepRecord moves ownership to the session; without it control's destructor would free the
  // record that was just stored.
  s->endKeyRegistration = result == 0 && count ? control.keepRecord() : nullptr;
  return result;
}

ZUN_EXPORT int WINAPI ps_modify_menu(void* handle, int kind, int count, const char* const* items) {
  const LONG_PTR h = hooked(kOpModifyMenu, arg(handle), arg(kind), arg(count), arg(items));
  if (h != kHookDeclines) return int(h);
  // The blanks are part of the verbs, since fillControl copies four bytes.
  static const char* const kNames[] = {"SPM ", "SAM ", "MCS ", "MCC "};
  ControlSpec spec;
  spec.notAsynchronous = true;
  spec.completion = Completion::kQueued;
  Control control(spec);
  int refusal = 0;
  // The names start at byte 2, directly behind the 16-bit count, not at byte 4 as in
  // ps_enable_attention.
  if (!namesRecord(control, handle, count, items, 2, refusal)) return refusal;
  fillControl(control.area(), kind >= 0 && kind <= 3 ? kNames[kind] : nullptr, "MD");
  control.area()->partitionNumber = control.target()->windowNumber;
  return control.send(handle);
}

ZUN_EXPORT int WINAPI ps_enable_menu(void* handle, int flag) {
  ControlSpec spec;
  spec.notAsynchronous = true;
  spec.completion = Completion::kQueued;
  return simpleControl(handle, spec, flag == 1 ? "MDN " : "MRS ", nullptr, true);
}

ZUN_EXPORT int WINAPI ps_move_window_lc(void* handle, int kind, const LONG* position, const LONG* size) {
  return moveWindow(kOpMoveWindowLc, handle, kind, position, size);
}

ZUN_EXPORT int WINAPI ps_move_window(void* handle, int kind, const LONG* position, const LONG* size) {
  return moveWindow(kOpMoveWindow, handle, kind, position, size);
}

ZUN_EXPORT int WINAPI ps_handle_window(void* handle, int kind, LONG_PTR unused) {
  const LONG_PTR h = hooked(kOpHandleWindow, arg(handle), arg(kind), arg(unused));
  if (h != kHookDeclines) return int(h);
  const int low = kind & 0xF;
  // The low digit is tested first, and the second digit counts only when the low one is not 1, 2
  // or 3. Kind 0x10 gives "AC", 0x12 gives "IC", and 0x20 gives "HD".
  const char* qualifier = low == 2 ? "IC" : low == 1 ? "ZM" : low == 3 ? "UZ" : ((kind >> 4) & 0xF) == 1 ? "AC" : "HD";
  ControlSpec spec;
  spec.target = TargetUse::kTemporary;
  spec.notAsynchronous = true;
  spec.completion = Completion::kQueued;
  return simpleControl(handle, spec, "#WIN", qualifier, false);
}

ZUN_EXPORT int WINAPI ps_set_title(void* handle, const char* title) {
  ControlSpec spec;
  spec.notAsynchronous = true;
  spec.completion = Completion::kQueued;
  // The title text itself is the record, with no copy made here; a null title sends the zeroed
  // record.
  return simpleControl(handle, spec, "#TLC", nullptr, false, title);
}

ZUN_EXPORT int WINAPI ps_clear_media(void* handle, int flag, const char* group, const void* record, LONG_PTR) {
  ControlSpec spec;
  spec.notAsynchronous = true;
  spec.completion = Completion::kQueued;
  Control control(spec);
  if (const int refusal = control.begin(handle)) return refusal;
  MpFeedbackArea* a = control.area();
  fillControl(a, "CVD ", nullptr);
  std::memcpy(a->formName, control.target()->formName, sizeof a->formName);
  // A missing or empty group name selects "@ALLVD", padded to the eight bytes of recordName.
  if (group && *group)
    fillGroupName(a, group);
  else
    std::memcpy(a->recordName, "@ALLVD  ", 8);
  a->scope = flag == 0 ? 'V' : 0;
  a->partitionNumber = control.target()->windowNumber;
  control.useRecord(record);
  return control.send(handle);
}

ZUN_EXPORT int WINAPI ps_register_med(void* handle, const char* formName, DWORD value, const PsMediaOptions* options) {
  return mediaRequest(handle, "#MDT", formName, &value, options);
}

ZUN_EXPORT int WINAPI ps_get_user_info(void* handle, const char* formName, const PsMediaOptions* options) {
  return mediaRequest(handle, "#FMT", formName, nullptr, options);
}

// Needs a handle that already has a target, because a success removes that target; adding one just
// for this call would be pointless.
ZUN_EXPORT int WINAPI ps_unregister_med(void* handle, const char* formName) {
  ControlSpec spec;
  spec.target = TargetUse::kOwn;
  spec.printerToo = true;
  Control control(spec);
  if (const int refusal = control.begin(handle)) return refusal;
  fillControl(control.area(), "#MDL", nullptr);
  if (formName) copyFormName(control.area()->formName, formName);
  const int result = control.send(handle);
  // This only marks the target. It is freed by control's destructor after the request has ended,
  // so the handle must not be used again after a 0.
  if (result == 0) control.dropTarget();
  return result;
}

// Nothing is sent to the engine: mode and field are only stored in the target, under the lock.
ZUN_EXPORT int WINAPI ps_set_field_number(void* handle, int mode, int field) {
  Locked lock;
  const Resolved r = resolve(handle);
  if (!r || r.session->kind != MI_SESSION_DISPLAY) return MI_WRONG_SESSION;
  Target* t = r.target;
  // A session without a target gets a lasting one, since a temporary one would lose the setting at
  // the end of the call.
  if (!t && !(t = addTarget(r.session, 0, 0))) {
    setCode(r.session->returnCode, '2', '1');
    return 1;
  }
  t->positioningMode = char(mode);
  // The field number counts only with mode ' '. Mode 'A' with field 5 stores 0.
  t->fieldNumber = mode == ' ' ? WORD(field) : 0;
  return 0;
}

ZUN_EXPORT int WINAPI ps_get_field_number(void* handle) {
  Locked lock;
  const Resolved r = resolve(handle);
  if (!r || r.session->kind != MI_SESSION_DISPLAY || !r.target) return 0;
  // This is the target's lastFieldNumber, not the fieldNumber that ps_set_field_number stores. A
  // bad handle or a session without a target gives 0.
  return r.target->lastFieldNumber;
}
