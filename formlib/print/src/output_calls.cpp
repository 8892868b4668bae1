// The per-output calls: each enters its output through the handle table,
// does its work on the output's status context, writes its timing line and
// stores the result into the feedback area.
#include "output_calls.h"

namespace {

bool isOutput(const MpOutput* o) { return o && o != reinterpret_cast<const MpOutput*>(-1); }

DWORD badHandle() { return MpStatusWord('0', '3', 0x31, 0x30); }

// Stores a status that no output's context holds (bad arguments).
int storeLocal(MpFeedbackArea* f, DWORD word, const char* message) {
  MpStatusContext local{};
  mpccm_StatusInit(&local);
  local.message = message;
  mpStatus(&local, word);
  return mpccm_SetStatus(f, &local);
}

// Enters the output with a context of the call's own, so that a busy
// output's context, in use by the call that holds it, is left alone.
bool enter(MpOutput* o, MpFeedbackArea* f, const char* message, int* index) {
  MpStatusContext local{};
  mpccm_StatusInit(&local);
  local.message = message;
  return mpccm_HandleEnter(o, f, &local, index) == 0;
}

void leave(int index) { mpccm_SetSlot(index, kSlotBusy, 0); }

constexpr DWORD kAnyLog = 0x00FFFFFFu;
constexpr DWORD kCollect = 0x20000000u;
constexpr DWORD kKeepCollection = 0x10000000u;
constexpr DWORD kSnapshotWritten = 0x40000000u;
constexpr DWORD kErrorsOnly = 0x80000000u;

// Only the used-file collection is on: nothing else is worth keeping.
bool onlyCollecting(DWORD flags) { return (flags & kCollect) && !(flags & kAnyLog); }

// At close the collection goes when it was kept for errors and none was
// written, or when it only collected files; bit 28 keeps it.
bool collectionDropped(DWORD flags) {
  if (flags & kKeepCollection) return false;
  return ((flags & kErrorsOnly) && !(flags & kSnapshotWritten)) || onlyCollecting(flags);
}

MpStatusContext* resetContext(MpOutput* o, const char* message) {
  MpStatusContext* s = o->statusContext;
  mpccm_StatusReset(s);
  s->message = message;
  return s;
}

// The common frame of the calls on an open output: entered, worked on the
// output's reset context, timed, left, and the status stored.
template <typename Work>
int runOnOutput(MpOutput* o, MpFeedbackArea* f, const char* message, const char* name, DWORD start, Work work) {
  if (!isOutput(o)) return storeLocal(f, badHandle(), message);
  int index = -1;
  if (!enter(o, f, message, &index)) return -1;
  MpStatusContext* s = resetContext(o, message);
  const int result = work(s);
  mpc_TimeLog(o->module, name, o->timingFile, start, 0);
  leave(index);
  const int stored = mpccm_SetStatus(f, s);
  return result < 0 ? result : stored;
}

// The frame of read, page, overlay and line calls, which refuse a missing
// record.
template <typename Work>
int runEntry(MpOutput* o, MpFeedbackArea* f, const void* data, const char* message, const char* name,
             Work work) {
  const DWORD start = mpc_TimeStart();
  if (!f) return -1;
  if (!data) return storeLocal(f, MpStatusWord('0', '3', 0x30, 0x30), message);
  return runOnOutput(o, f, message, name, start, work);
}

// A record or line write: refused with the cancel status once the output is
// cancelled; a failure that was a cancel cancels the output, and any other
// becomes a cancel where the device turns errors into cancels. 0 or -1.
template <typename Write>
int cancellableWrite(MpOutput* o, MpStatusContext* s, Write write) {
  if (o->cancelled) {
    mpStatus(s, MpStatusWord('9', '2', 0x00, 0x10));
    return -1;
  }
  if (write() >= 0) return 0;
  const bool wasCancel = mpIsCode(mpEffectiveStatus(s), "92");
  if (o->device->cancelOnError && !wasCancel) {
    mpStatus(s, MpStatusWord('9', '2', 0x01, 0x10));
    s->savedStatus = s->status;
    s->savedDetail = s->savedDetail2 = 0;
  }
  if (wasCancel) o->cancelled = 1;
  return -1;
}

}  // namespace

MpOutput* DolpOpenLib(MpOpenArea* open, MpFeedbackArea* f, LPCSTR environmentFile, const void* table,
                      LPCSTR exportedFile, int guardSwitch) {
  const DWORD start = mpc_TimeStart();
  MpStatusContext s{};
  mpccm_StatusInit(&s);
  s.message = "OPEN error.";
  if (environmentFile && *environmentFile) s.name = environmentFile;
  if (!f) return nullptr;
  if (!open || !environmentFile) {
    mpStatus(&s, MpStatusWord('1', '0', 0x10, 0x30));
    mpccm_SetStatus(f, &s);
    return nullptr;
  }
  DWORD errorWord = 0;
  EXMPTBL* module = ExMpModOpen(&errorWord);
  if (!module) {
    mpStatus(&s, MpStatusWord('2', '1', 0x16, 0), LONG(errorWord));
    mpccm_SetStatus(f, &s);
    return nullptr;
  }
  void* log = mpclg_Open(&errorWord);
  if (!log && mpLogLibraryPresent()) {
    mpStatus(&s, MpStatusWord('2', '1', 0x14, 0), LONG(errorWord));
    mpccm_SetStatus(f, &s);
    ExMpModClose(module);
    return nullptr;
  }
  s.module = module;
  s.log = log;
  mpclg_Link(log, module);
  mpccm_SetStatus(f, &s);

  auto release = [&] {
    mpclg_Close(log);
    ExMpModClose(module);
  };
  if (guardSwitch == 1 && open->guard != MP_OPEN_GUARD) {
    mpStatus(&s, MpStatusWord('F', '1', 0x10, 0x30));
    mpccm_SetStatus(f, &s);
    release();
    return nullptr;
  }
  const int index = mpccm_HandleTake();
  if (index < 0) {
    mpStatus(&s, MpStatusWord('1', '0', 0x11, 0));
    mpccm_SetStatus(f, &s);
    release();
    return nullptr;
  }
  open->handleIndex = DWORD(index);
  MpOutput* o = mpcop000_open(&s, open, environmentFile, table, exportedFile, module, mpModuleInstance());
  if (!o) {
    mpccm_SetStatus(f, &s);
    if (onlyCollecting(mpLogFlags(log))) mpclg_RemoveCollection(log, module);
    release();
    mpccm_HandleFree(index);
    open->handleIndex = 0;
    return nullptr;
  }
  o->statusContext = &o->ownStatus;
  o->ownStatus = s;
  o->ownStatus.name = o->environment->messageName[0] ? o->environment->messageName : o->environmentName;
  o->ownStatus.message = nullptr;
  o->device->statusContext = &o->ownStatus;
  mpccm_SetSlot(index, kSlotOutput, reinterpret_cast<UINT_PTR>(o));
  open->handleIndex = 0;
  mpc_TimeLog(module, "DolpOpenLib", o->timingFile, start, 1);
  return o;
}

int DolpReadLib(MpOutput* o, MpFeedbackArea* f, void* data) {
  return runEntry(o, f, data, "READ error.", "DolpReadLib",
                  [&](MpStatusContext* s) { return mpcrd000_read(s, o, f, data); });
}

int DolpWriteLib(MpOutput* o, MpFeedbackArea* f, const void* record) {
  const DWORD start = mpc_TimeStart();
  if (!f) return -1;
  if (!isOutput(o)) return storeLocal(f, badHandle(), "WRITE error.");
  int index = -1;
  if (!enter(o, f, "WRITE error.", &index)) return -1;
  MpStatusContext* s = resetContext(o, "WRITE error.");
  int result = cancellableWrite(o, s, [&] { return mpcwr000_write(s, o, f, record); });
  if (result == 0 && o->recordNotOutput) result = 99;
  mpc_TimeLog(o->module, "DolpWriteLib", o->timingFile, start, 0);
  leave(index);
  if (result == 99) return 99;
  const int stored = mpccm_SetStatus(f, s);
  return result < 0 ? -1 : stored;
}

int DolpPgctlLib(MpOutput* o, MpFeedbackArea* f, const void* block) {
  return runEntry(o, f, block, "WRITE error.", "DolpPgctlLib",
                  [&](MpStatusContext* s) { return mpclb001_pgwrt(s, o, f, block); });
}

int DolpChgovlLib(MpOutput* o, MpFeedbackArea* f, const void* list) {
  return runEntry(o, f, list, "WRITE error.", "DolpChgovlLib",
                  [&](MpStatusContext* s) { return mpclb002_ovchg(s, o, f, list); });
}

int DolpLWriteLib(MpOutput* o, MpFeedbackArea* f, const void* line) {
  return runEntry(o, f, line, "WRITE error.", "DolpLWriteLib", [&](MpStatusContext* s) {
    return cancellableWrite(o, s, [&] { return mpclb003_lnwrt(s, o, f, line); });
  });
}

int DolpCloseLib(MpOutput* o, MpFeedbackArea* f) {
  const DWORD start = mpc_TimeStart();
  if (!f) return -1;
  if (!isOutput(o)) return storeLocal(f, badHandle(), "CLOSE error.");
  int index = -1;
  if (!enter(o, f, "CLOSE error.", &index)) return -1;  // a busy output stays open
  // The output moves onto a context of this call: its block is freed below.
  char environmentName[MP_NAME_SIZE];
  std::memcpy(environmentName, o->environmentName, MP_NAME_SIZE);
  MpStatusContext s{};
  mpccm_StatusInit(&s);
  s.message = "CLOSE error.";
  s.module = o->module;
  s.log = o->log;
  s.name = environmentName;
  s.eventLogged = o->ownStatus.eventLogged;
  o->statusContext = &s;
  o->device->statusContext = &s;
  char timingFile[MP_NAME_SIZE];
  std::memcpy(timingFile, o->timingFile, MP_NAME_SIZE);
  EXMPTBL* module = o->module;
  void* log = o->log;
  const int closed = mpccl000_close(&s, o, f);
  ExMpModSetUrapara(module, nullptr);
  mpc_TimeLog(module, "DolpCloseLib", timingFile, start, 0);
  leave(index);
  mpccm_HandleFree(index);
  const int stored = mpccm_SetStatus(f, &s);
  if (collectionDropped(mpLogFlags(log))) mpclg_RemoveCollection(log, module);
  mpclg_Close(log);
  ExMpModClose(module);
  return closed < 0 ? -1 : stored;
}

int DolpHwndLib(MpOutput* o, HWND window) {
  const DWORD start = mpc_TimeStart();
  if (!window || !isOutput(o)) return -1;
  MpFeedbackArea scratch{};
  int index = -1;
  if (!enter(o, &scratch, nullptr, &index)) return -1;
  mpclg_TrcHwnd(o);
  DITBL* d = o->device;
  if (d->windowFlags & MP_WINDOW_USES_OWNER) {
    DWORD errorWord = 0;
    if (!ExApi_IsWindow(window, &errorWord)) {
      leave(index);
      return -1;
    }
    d->windowFlags |= MP_WINDOW_OWNER_SET;
    d->ownerWindow = window;
  }
  mpc_TimeLog(o->module, "DolpHwndLib", o->timingFile, start, 0);
  leave(index);
  return 0;
}

int DolpCancelLib(MpOutput* o, MpFeedbackArea* f) {
  const DWORD start = mpc_TimeStart();
  if (!f) return -1;
  return runOnOutput(o, f, "CANCEL error.", "DolpCancelLib", start, [&](MpStatusContext*) {
    if (!o->cancelled) {
      o->device->controlFlags |= MP_CONTROL_CANCEL;
      o->cancelled = 1;
    }
    return 0;
  });
}
