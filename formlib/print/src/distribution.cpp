// The exported print API: one call fanned out over the outputs of a session
// (the environments listed under DISTRIBUTE) and the results merged.
#include "output_calls.h"

namespace {

constexpr char kTag[] = "MPDisCtl";  // compared on its first 8 bytes
constexpr size_t kTagLength = 8;
constexpr DWORD kDataSize = 65535;

// The session handle.
struct MPDisCtl {
  // The control block sits at the start of the first sub-area, and its address is the handle the
  // caller holds. The two feedback work areas and the data buffers are shared by the exported
  // calls, so a call that nests another must save what it still needs first.
  char tag[sizeof kTag];
  HGLOBAL blockHandle;
  DWORD outputCount;
  MpOpenArea openWork;
  MpOpenArea openResult;
  MpFeedbackArea feedbackWork;
  MpFeedbackArea firstError;
  MpFeedbackArea cancelArea;
  BYTE* dataWork;
  BYTE* dataSave;
  MpOutput** outputs;  // null where an output was closed by a re-entered close
  LONG activeCalls;    // exported calls walking the outputs right now
  BYTE freePending;    // closed while an outer call was walking: freed when it ends
};

DWORD statusOf(const char* code, BYTE site, BYTE group) { return MpStatusWord(code[0], code[1], site, group); }

// Takes the two code characters back out of the low 16 bits of the word: a word ending in 0x3033
// gives '0' and '3'.
void storeCode(MpFeedbackArea* f, DWORD word, LONG detail = 0, DWORD detail2 = 0) {
  f->returnCode[0] = mpCodeFirst(word);
  f->returnCode[1] = mpCodeSecond(word);
  f->status = word;
  f->detail = detail;
  f->detail2 = detail2;
}

bool reports(const MpFeedbackArea& f, const char* code) {
  return f.returnCode[0] == code[0] && f.returnCode[1] == code[1];
}

// One request obtains the block, both data buffers and the output pointer array, so the single
// handle kept in blockHandle frees all four. Returns null with errorWord filled when the request
// fails.
MPDisCtl* allocate(DWORD count, DWORD* errorWord) {
  ExMpSubArea list[5] = {{nullptr, sizeof(MPDisCtl)},
                         {nullptr, kDataSize},
                         {nullptr, kDataSize},
                         {nullptr, DWORD(count * sizeof(MpOutput*))},
                         {nullptr, EXMP_SUBAREA_END}};
  HGLOBAL handle = ExMpMemSpget(list, errorWord);
  if (!handle) return nullptr;
  auto* c = static_cast<MPDisCtl*>(list[0].address);
  std::memcpy(c->tag, kTag, sizeof kTag);
  c->blockHandle = handle;
  c->outputCount = count;
  c->dataWork = static_cast<BYTE*>(list[1].address);
  c->dataSave = static_cast<BYTE*>(list[2].address);
  c->outputs = static_cast<MpOutput**>(list[3].address);
  return c;
}

// The block itself lies in the memory given back, so nothing may use c after this call.
void release(MPDisCtl* c) {
  c->tag[0] = 0;
  ExMpMemSpdel(c->blockHandle);
}

// Checks the handle of every call but open; stores "03" with the call's site.
MPDisCtl* checkHandle(void* handle, MpFeedbackArea* f, BYTE site) {
  // -1 is what a failed open returns, so it is refused here before the tag is read through it.
  // Both values report the fixed site 0x31 instead of the caller's.
  if (!handle || handle == reinterpret_cast<void*>(-1)) {
    storeCode(f, statusOf("03", 0x31, 0x30));
    return nullptr;
  }
  auto* c = static_cast<MPDisCtl*>(handle);
  if (std::memcmp(c->tag, kTag, kTagLength) != 0) {
    storeCode(f, statusOf("03", site, 0x30));
    return nullptr;
  }
  return c;
}

// Marks the block in use for the length of one exported call; a close that
// a window procedure runs inside the call leaves the freeing to it.
class Walk {
 public:
  // Example: a write holds the count at 1 and a window procedure closes the session, raising it to
  // 2. The close sets freePending and drops the count to 1, so the block survives; the write then
  // skips the nulled outputs, and its own end brings the count to 0 and frees the block.
  explicit Walk(MPDisCtl* c) : c_(c) { __atomic_add_fetch(&c_->activeCalls, 1, __ATOMIC_ACQ_REL); }
  ~Walk() {
    if (__atomic_sub_fetch(&c_->activeCalls, 1, __ATOMIC_ACQ_REL) == 0 && c_->freePending) release(c_);
  }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

 private:
  MPDisCtl* c_;
};

// Leaves a record of kind 1 open. The detail word is local, so the detail of the step that failed
// before this call is still there for the caller to report.
void closeEnvironment(DolpEnvRecord* env, int kind) {
  DWORD detail = 0;
  if (kind != 1) DolpEnvClose(env, nullptr, &detail);
}

// Every failure returns -1, not null. A session is all or nothing: if one output cannot be opened,
// those already open are closed again.
void* openSession(MpOpenArea* open, MpFeedbackArea* f, LPCSTR environmentFile, const void* table,
                  int guardSwitch) {
  MpStatusContext s{};
  mpccm_StatusInit(&s);
  s.message = "OPEN error.";
  if (!f) return reinterpret_cast<void*>(-1);
  if (!open) {
    storeCode(f, statusOf("10", 0x10, 0x30));
    return reinterpret_cast<void*>(-1);
  }
  int kind = 0;
  DWORD detail = 0;
  const char* name = environmentFile ? environmentFile : "";
  DolpEnvRecord* env = mpcop002_pflopen(open, name, table, &kind, &detail);
  if (!env) {
    // Only kind 3 can give "C3", and only when its detail is not the resource one; every other
    // failure to get the record becomes "21".
    const bool fromTable = kind != 3;
    storeCode(f, fromTable || detail == DOLPENV_DETAIL_RESOURCE ? statusOf("21", 0x12, 0) : statusOf("C3", 0x10, 0x30),
              LONG(detail));
    return reinterpret_cast<void*>(-1);
  }
  const void* names = nullptr;
  DWORD count = 0;
  if (DolpEnvRead(env, "DISTRIBUTE", &names, &count, &detail) != 0) {
    closeEnvironment(env, kind);
    storeCode(f, statusOf("C4", 0x11, 0x30), LONG(detail));
    return reinterpret_cast<void*>(-1);
  }
  // Without DISTRIBUTE names the session still has one output, opened under the environment file
  // name itself with the caller's table and index -1.
  const DWORD outputs = count ? count : 1;
  DWORD errorWord = 0;
  MPDisCtl* c = allocate(outputs, &errorWord);
  if (!c) {
    closeEnvironment(env, kind);
    storeCode(f, statusOf("21", 0x15, 0), LONG(errorWord));
    return reinterpret_cast<void*>(-1);
  }
  // The names stay in the environment record until every output is open.
  bool failed = false;
  DWORD opened = 0;
  for (DWORD i = 0; i < outputs; ++i) {
    // Written into the caller's own area, then copied, so each output starts from the caller's
    // request with only the index changed.
    open->outputIndex = count ? LONG(i) : -1;
    c->openWork = *open;
    c->feedbackWork = *f;
    // The names are fixed-width entries laid end to end: output 2 starts at 2 * DOLPENV_NAME_SIZE.
    const char* outputName = count ? static_cast<const char*>(names) + i * DOLPENV_NAME_SIZE : name;
    MpOutput* o = DolpOpenLib(&c->openWork, &c->feedbackWork, outputName, count ? nullptr : table, name,
                              guardSwitch);
    // Overwritten on each pass, so the caller receives the answer of the last output tried, which
    // is the failing one when the loop breaks.
    c->firstError = c->feedbackWork;
    c->openResult = c->openWork;
    if (!o) {
      failed = true;
      break;
    }
    c->outputs[opened++] = o;
  }
  *open = c->openResult;
  *f = c->firstError;
  closeEnvironment(env, kind);
  if (failed) {
    // Closes in reverse order; with two outputs open it closes 1, then 0. The caller's feedback
    // was copied out above, so the answers of these closes do not replace the open error.
    for (DWORD i = opened; i-- > 0;) DolpCloseLib(c->outputs[i], &c->feedbackWork);
    release(c);
    return reinterpret_cast<void*>(-1);
  }
  return c;
}

// Write, page, overlay and line calls: 0 and 99 are not failures; a "92"
// cancels every output and ends the call.
template <typename Call>
int writeFamily(void* handle, MpFeedbackArea* f, Call call) {
  if (!f) return -1;
  MPDisCtl* c = checkHandle(handle, f, 0x33);
  if (!c) return -1;
  Walk walk(c);
  bool failed = false;
  int firstResult = 0, lastResult = 0;
  for (DWORD i = 0; i < c->outputCount; ++i) {
    MpOutput* o = c->outputs[i];
    if (!o) continue;
    // Each output gets a fresh copy of the caller's feedback, which stays unchanged until the loop
    // is over.
    c->feedbackWork = *f;
    lastResult = call(o, &c->feedbackWork);
    if (lastResult == 0 || lastResult == 99) continue;
    if (reports(c->feedbackWork, "92")) {
      // The cancel works through feedbackWork and may overwrite firstError too, so the "92" answer
      // is kept apart and restored for the caller. It takes precedence over an earlier failure.
      c->cancelArea = c->feedbackWork;
      DolpCancelEx(c, &c->feedbackWork);
      *f = c->cancelArea;
      return lastResult;
    }
    if (!failed) {
      failed = true;
      c->firstError = c->feedbackWork;
      firstResult = lastResult;
    }
  }
  if (failed) {
    *f = c->firstError;
    return firstResult;
  }
  *f = c->feedbackWork;
  // Only the last output called decides this: a 99 followed by a 0 from a later output ends as 0.
  if (lastResult == 99) {
    storeCode(f, statusOf("I0", 0x90, 0x30));
    return -1;
  }
  return 0;
}

}  // namespace

ZUN_EXPORT void* DolpOpenEx(MpOpenArea* open, MpFeedbackArea* feedback, LPCSTR environmentFile,
                            const void* printInfoTable) {
  return openSession(open, feedback, environmentFile, printInfoTable, 0);
}

ZUN_EXPORT void* DolpOpenPPEx(MpOpenArea* open, MpFeedbackArea* feedback, LPCSTR environmentFile,
                              const void* printInfoTable) {
  return openSession(open, feedback, environmentFile, printInfoTable, 1);
}

ZUN_EXPORT int DolpReadEx(void* handle, MpFeedbackArea* f, void* data) {
  if (!f) return -1;
  MPDisCtl* c = checkHandle(handle, f, 0x32);
  if (!c) return -1;
  Walk walk(c);
  // Bounds the copies to the work buffers: a record length of 70000 is cut to 65535.
  const DWORD length = f->recordLength < kDataSize ? f->recordLength : kDataSize;
  bool failed = false;
  int firstResult = 0;
  for (DWORD i = 0; i < c->outputCount; ++i) {
    MpOutput* o = c->outputs[i];
    if (!o) continue;
    c->feedbackWork = *f;
    // The previous output may have changed the buffer, so it is refilled from the caller's data,
    // which is not written until the end.
    if (data && length) std::memcpy(c->dataWork, data, length);
    const int result = DolpReadLib(o, &c->feedbackWork, data ? c->dataWork : nullptr);
    if (result == 0) continue;
    if (reports(c->feedbackWork, "92")) {
      c->cancelArea = c->feedbackWork;
      DolpCancelEx(c, &c->feedbackWork);
      *f = c->cancelArea;
      if (data && length) std::memcpy(data, c->dataWork, length);
      return result;
    }
    if (!failed) {
      failed = true;
      firstResult = result;
      c->firstError = c->feedbackWork;
      // Later outputs reuse dataWork, so the data belonging to the first failure is saved to be
      // returned with its feedback and result.
      if (data && length) std::memcpy(c->dataSave, c->dataWork, length);
    }
  }
  *f = failed ? c->firstError : c->feedbackWork;
  if (data && length) std::memcpy(data, failed ? c->dataSave : c->dataWork, length);
  return failed ? firstResult : 0;
}

ZUN_EXPORT int DolpWriteEx(void* handle, MpFeedbackArea* feedback, const void* record) {
  // The inner f is the session's work copy, not the caller's feedback. The record pointer goes to
  // every output as it is, without the buffering that the read does.
  return writeFamily(handle, feedback, [&](MpOutput* o, MpFeedbackArea* f) { return DolpWriteLib(o, f, record); });
}

ZUN_EXPORT int DolpPgctlEx(void* handle, MpFeedbackArea* feedback, const void* pageControl) {
  return writeFamily(handle, feedback,
                     [&](MpOutput* o, MpFeedbackArea* f) { return DolpPgctlLib(o, f, pageControl); });
}

ZUN_EXPORT int DolpChgovlEx(void* handle, MpFeedbackArea* feedback, const void* overlayList) {
  return writeFamily(handle, feedback,
                     [&](MpOutput* o, MpFeedbackArea* f) { return DolpChgovlLib(o, f, overlayList); });
}

ZUN_EXPORT int DolpLWriteEx(void* handle, MpFeedbackArea* feedback, const void* lineRecord) {
  return writeFamily(handle, feedback,
                     [&](MpOutput* o, MpFeedbackArea* f) { return DolpLWriteLib(o, f, lineRecord); });
}

// Closes every output that is not busy. An output busy with another call
// answers "CC" and stays open: the session then answers -1 with "CC" and
// stays valid, so that it can be closed again. The block is freed once no
// output is left, and only after every call walking it has ended.
ZUN_EXPORT int DolpCloseEx(void* handle, MpFeedbackArea* f) {
  if (!f) return -1;
  MPDisCtl* c = checkHandle(handle, f, 0x34);
  if (!c) return -1;
  bool failed = false, busy = false;
  int result = 0;
  MpFeedbackArea busyArea{};
  {
    // The inner scope ends this walk before the return, and that end may free the block.
    // Everything needed from c must be copied out inside the braces.
    Walk walk(c);
    for (DWORD i = 0; i < c->outputCount; ++i) {
      MpOutput* o = c->outputs[i];
      if (!o) continue;
      c->feedbackWork = *f;
      const int r = DolpCloseLib(o, &c->feedbackWork);
      if (r != 0 && reports(c->feedbackWork, "CC")) {
        busy = true;
        busyArea = c->feedbackWork;
        continue;
      }
      // Any answer but "CC" counts as closed, even a failure, so a repeated close only reaches the
      // outputs that were busy.
      c->outputs[i] = nullptr;
      if (r == 0) continue;
      // The first failure is kept unless a later one is "92", which replaces it.
      if (!failed || reports(c->feedbackWork, "92")) {
        failed = true;
        result = r;
        c->firstError = c->feedbackWork;
      }
    }
    // Returning before freePending is set is what keeps the block alive for another close.
    if (busy) {
      *f = busyArea;
      return -1;
    }
    *f = failed ? c->firstError : c->feedbackWork;
    c->freePending = 1;  // freed by the last walk to end (this one, unless re-entered)
  }
  // Uses locals only, since c may already be freed.
  return failed ? result : 0;
}

ZUN_EXPORT int DolpHwndEx(void* handle, HWND window) {
  if (!handle || handle == reinterpret_cast<void*>(-1)) return -1;
  auto* c = static_cast<MPDisCtl*>(handle);
  // There is no feedback area to report through: a wrong tag answers 0, while a null or -1 handle
  // answers -1.
  if (std::memcmp(c->tag, kTag, kTagLength) != 0) return 0;
  Walk walk(c);
  int result = 0;
  for (DWORD i = 0; i < c->outputCount; ++i) {
    MpOutput* o = c->outputs[i];
    if (!o) continue;
    const int r = DolpHwndLib(o, window);
    // Every open output receives the window, and the first nonzero answer is returned.
    if (r != 0 && result == 0) result = r;
  }
  return result;
}

ZUN_EXPORT int DolpCancelEx(void* handle, MpFeedbackArea* f) {
  if (!f) return -1;
  MPDisCtl* c = checkHandle(handle, f, 0x35);
  if (!c) return -1;
  Walk walk(c);
  bool failed = false;
  int result = 0;
  // A local area is needed because the write and read calls pass feedbackWork as f; using that as
  // scratch would change the input of the next output. It stays zeroed if no output is left.
  MpFeedbackArea work{};
  for (DWORD i = 0; i < c->outputCount; ++i) {
    MpOutput* o = c->outputs[i];
    if (!o) continue;
    work = *f;
    const int r = DolpCancelLib(o, &work);
    // A failure does not end the loop, so the remaining outputs are still cancelled.
    if (r != 0 && !failed) {
      failed = true;
      result = r;
      c->firstError = work;
    }
  }
  *f = failed ? c->firstError : work;
  return result;
}
