// The engine's side of the print log: the error trace of failing routines,
// the error record and event-log entry of a reported status, the API-call
// trace and the opening of the log context. The print log library is loaded
// by name at first use; without it every hook does nothing.
#include <cstdio>
#include <mutex>

#include "engine.h"
#include "texts_ja.h"

namespace {

// The records the print log library takes, in its layout.
struct LogHead {  // the start of the log context
  HGLOBAL blockHandle;
  char tag[8];
  DWORD flags;
};
struct LogSnapshot {
  DWORD status;
  LONG detail;
  DWORD detail2;
  BYTE unset1[4];
  LPCSTR sourcePath;
  DWORD line;
  BYTE unset2[8];
  LPCSTR routine;
  DWORD routineStatus;
  LPCSTR callee;
  DWORD calleeCode;
};
struct LogErrorCode {
  DWORD status;
  DWORD detail;
  DWORD detail2;
};
struct LogEvent {
  LPCSTR sourceName;
  WORD eventType;
  DWORD eventId;
  LPCSTR message;
  DWORD errorCode;
  DWORD detail1;
  DWORD detail2;
  DWORD unused;
  LPCSTR printerId;
  DWORD errorWord;
};
struct LogTrace {
  BYTE kind;
  BYTE callNumber;
  BYTE reserved[2];
  DWORD length;
  const void* data;
};

struct LogLibrary {
  void* (*open)(LPDWORD) = nullptr;
  void (*close)(void*) = nullptr;
  void* (*errInit)(void*) = nullptr;
  int (*errGet)(void*, LPDWORD) = nullptr;
  int (*snapshot)(void*, const LogSnapshot*) = nullptr;
  int (*errorCode)(void*, const LogErrorCode*) = nullptr;
  int (*eventOut)(LogEvent*) = nullptr;
  void (*trace)(void*, const LogTrace*) = nullptr;
  int (*libInfo)(void*, LPCSTR) = nullptr;
};

template <typename F>
void bind(HMODULE module, const char* name, F& entry) {
  entry = reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

const LogLibrary& logLibrary() {
  static LogLibrary library;
  static std::once_flag once;
  std::call_once(once, [] {
    HMODULE module = LoadLibraryA("Q9TVMPLG.DLL");
    if (!module) return;
    bind(module, "MpLog_LibraryOpen", library.open);
    bind(module, "MpLog_LibraryClose", library.close);
    bind(module, "MpLog_LogErrInit", library.errInit);
    bind(module, "MpLog_LogErrGet", library.errGet);
    bind(module, "MpLog_ErrorSnapShot", library.snapshot);
    bind(module, "MpLog_ErrorFileWriteCode", library.errorCode);
    bind(module, "MpLog_EventlogOutDev", library.eventOut);
    bind(module, "MpLog_TraceFileWrite", library.trace);
    bind(module, "MpLog_LibInfo", library.libInfo);
  });
  return library;
}

constexpr DWORD kLogSnapshots = 0x00000001u;
constexpr DWORD kLogTrace = 0x00000008u;
constexpr DWORD kLogAnyKind = 0x00FFFFFFu;
constexpr DWORD kLogCollect = 0x20000000u;

const char* notGiven() { return kTextsJa[0].text; }

bool hasContexts(const MpStatusContext* s) { return s && s->module && s->log; }

bool traceOn(const MpOutput* o) {
  return o && o->log && o->module && (mpLogFlags(o->log) & (kLogTrace | kLogCollect));
}

void writeTrace(MpOutput* o, BYTE kind, const void* data, DWORD length) {
  if (!logLibrary().trace) return;
  LogTrace t{};
  t.kind = kind;
  t.length = length;
  t.data = data;
  logLibrary().trace(o->log, &t);
}

void writeMark(MpOutput* o, BYTE callNumber) {
  if (!logLibrary().trace) return;
  LogTrace t{};
  t.kind = 1;
  t.callNumber = callNumber;
  logLibrary().trace(o->log, &t);
}

void put32(BYTE* at, DWORD v) {
  for (int i = 0; i < 4; ++i) at[i] = BYTE(v >> (8 * i));
}
void put16(BYTE* at, WORD v) {
  at[0] = BYTE(v);
  at[1] = BYTE(v >> 8);
}
// A pointer in a 4-byte slot of a logged area: its low 32 bits.
void putPointer(BYTE* at, const void* p) { put32(at, DWORD(reinterpret_cast<UINT_PTR>(p))); }

}  // namespace

DWORD mpLogFlags(const void* log) { return log ? static_cast<const LogHead*>(log)->flags : 0; }

void mpLogSetFlags(void* log, DWORD flags) {
  if (log) static_cast<LogHead*>(log)->flags = flags;
}

void mpLogClearErrorSnapshots(void* log) { mpLogSetFlags(log, mpLogFlags(log) & ~kLogSnapshots); }

void* mpclg_Open(LPDWORD errorWord) {
  *errorWord = 0;
  return logLibrary().open ? logLibrary().open(errorWord) : nullptr;
}

bool mpLogLibraryPresent() { return logLibrary().open != nullptr; }

void mpclg_Close(void* log) {
  if (log && logLibrary().close) logLibrary().close(log);
}

void mpclg_LogErrInit(void* log) {
  if (log && logLibrary().errInit) logLibrary().errInit(log);
}

int mpclg_LogErrGet(void* log, DWORD* error) {
  *error = 0;
  return log && logLibrary().errGet ? logLibrary().errGet(log, error) : 0;
}

void mpclg_ErrTrace(void*, const char* file, int line, const char* routine, MpStatusContext* s,
                    const char* callee, DWORD code) {
  if (!hasContexts(s) || !(mpLogFlags(s->log) & kLogSnapshots) || !logLibrary().snapshot) return;
  const bool saved = !mpIsOk(s->savedStatus);
  LogSnapshot r{};
  r.status = saved ? s->savedStatus : s->status;
  r.detail = saved ? s->savedDetail : s->detail;
  r.detail2 = saved ? s->savedDetail2 : s->detail2;
  r.sourcePath = file;
  r.line = DWORD(line);
  r.routine = routine ? routine : notGiven();
  r.routineStatus = routine ? r.status : 0;
  r.callee = callee ? callee : notGiven();
  r.calleeCode = callee ? (code ? code : r.detail2) : 0;
  logLibrary().snapshot(s->log, &r);
}

void mpclg_ErrCode(MpStatusContext* s) {
  if (!hasContexts(s) || !(mpLogFlags(s->log) & kLogSnapshots) || !logLibrary().errorCode) return;
  const bool saved = !mpIsOk(s->savedStatus);
  const LogErrorCode r{saved ? s->savedStatus : s->status, DWORD(saved ? s->savedDetail : s->detail),
                       saved ? s->savedDetail2 : s->detail2};
  logLibrary().errorCode(s->log, &r);
}

int MpLogTrc_EventLog(MpStatusContext* s) {
  if (!hasContexts(s) || s->eventLogged || !logLibrary().eventOut) return 0;
  DWORD major = 0, minor = 0, build = 0, errorWord = 0;
  const int platform = ExMpEnvPlatform(&major, &minor, &build, &errorWord);
  if (platform < 0) {
    MpStatusContext copy = *s;
    mpStatus(&copy, MpStatusWord('8', '6', 0x00, 0x02), LONG(errorWord));
    MP_TRACE(&copy, "MpLog_EventLogCtlDev", "ExMpEnvPlatform", errorWord);
    return -1;
  }
  if (platform < 3 || platform > 99) return 0;
  const char* source = ExMpModGetEventSrcName();
  if (!source || !*source) return 0;
  char key[257];
  const int n = std::snprintf(key, sizeof key, "SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application\\%s",
                              source);
  if (n < 0 || n >= int(sizeof key)) return 0;
  HKEY opened = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return 0;
  RegCloseKey(opened);
  const bool saved = !mpIsOk(s->savedStatus);
  LogEvent e{};
  e.sourceName = source;
  e.eventType = s->eventLogKind == 2 ? 2 : s->eventLogKind == 1 ? 3 : 1;
  e.eventId = s->eventLogKind == 2 ? 0x80000001u : s->eventLogKind == 1 ? 0x40000001u : 0xC0000001u;
  e.message = s->message;
  e.errorCode = saved ? s->savedStatus : s->status;
  e.detail1 = DWORD(saved ? s->savedDetail : s->detail);
  e.detail2 = saved ? s->savedDetail2 : s->detail2;
  e.printerId = s->name;
  ExMpModLockThread(1);
  const int result = logLibrary().eventOut(&e);
  ExMpModUnlockThread(1);
  if (result == -1 || result == -2) {
    MpStatusContext copy = *s;
    mpStatus(&copy, MpStatusWord('8', '6', result == -1 ? 0x00 : 0x01, 0x02), LONG(e.errorWord));
    MP_TRACE(&copy, "MpLog_EventLogCtlDev", "MpLog_EventlogOutDev", e.errorWord);
    return -1;
  }
  if (s->eventLogKind == 0) s->eventLogged = 1;
  return 0;
}

void mpclg_Mark(MpOutput* o, const char* text) {
  if (o->log && o->module && (mpLogFlags(o->log) & kLogAnyKind) && logLibrary().libInfo)
    logLibrary().libInfo(o->log, text);
}

// The open area as the trace keeps it: documented offsets, the preview
// flag and the window, preview and back-end fields cleared.
void mpEncodeOpenArea(const MpOpenArea* a, BYTE out[256]) {
  std::memset(out, 0, 256);
  out[0] = a->codeType;
  out[1] = a->tableFlags;
  out[2] = a->codeSwitch;
  out[3] = a->codeOption;
  put32(out + 4, a->flags & ~MP_OPEN_PREVIEW);
  put32(out + 8, a->defaultRecordLength);
  out[16] = a->recordSwitch;
  putPointer(out + 24, a->fieldAttributes);
  put32(out + 28, a->formContext);
  put32(out + 32, a->handleIndex);
  put32(out + 36, DWORD(a->outputIndex));
  putPointer(out + 240, a->colourList);
  put32(out + 252, a->guard);
}

void mpEncodeFeedbackArea(const MpFeedbackArea* f, BYTE out[256]) {
  std::memset(out, 0, 256);
  std::memcpy(out + 0, f->recordKind, 2);
  std::memcpy(out + 2, f->recordName, 8);
  std::memcpy(out + 10, f->formName, 8);
  std::memcpy(out + 18, f->verb, 4);
  std::memcpy(out + 22, f->parameter, 2);
  put32(out + 24, f->callerWord);
  std::memcpy(out + 28, f->displayArea, sizeof f->displayArea);
  std::memcpy(out + 80, f->returnCode, 2);
  put16(out + 82, f->lineNumber);
  put32(out + 84, f->status);
  put32(out + 92, f->recordLength);
  put16(out + 96, f->pageNumber);
  putPointer(out + 100, f->longFormName);
  putPointer(out + 164, f->userFormData);
  put32(out + 172, DWORD(f->detail));
  put32(out + 176, f->detail2);
  putPointer(out + 184, f->dateRecord);
  put16(out + 188, f->partitionIndex);
  put16(out + 190, f->partitionCount);
  put32(out + 192, f->pageNumber32);
  put32(out + 196, f->writerValue);
  put32(out + 252, f->controlParameter);
}

void mpclg_TrcOpen(MpOutput* o, const MpOpenArea* open, const void* table) {
  if (!traceOn(o)) return;
  writeMark(o, 1);
  BYTE area[256];
  mpEncodeOpenArea(open, area);
  writeTrace(o, 2, area, sizeof area);
  if (table && (open->tableFlags & 0x80)) {
    const auto* t = static_cast<const BYTE*>(table);
    const bool tagged = std::strcmp(static_cast<const char*>(table), DOLPENV_TAG) == 0;
    if (tagged)
      writeTrace(o, 6, table, 4);
    else
      writeTrace(o, 6, table, (t[DOLPENV_INFO_LONG_FLAG_OFFSET] & 1) ? DOLPENV_INFO_TABLE_SIZE : 256);
  }
  if ((open->flags & MP_OPEN_TRACE_ATTRS) && open->fieldAttributes)
    writeTrace(o, 17, open->fieldAttributes, 65536);
  if ((open->flags & MP_OPEN_COLOUR_LIST) && open->colourList) writeTrace(o, 20, open->colourList, 576);
}

// Mark of the call, item 16 (the feedback area with its long form name) and
// one further item.
void mpclg_TrcFeedback(MpOutput* o, int callNumber, const MpFeedbackArea* f, int item, const void* data,
                       DWORD length) {
  if (!traceOn(o)) return;
  writeMark(o, BYTE(callNumber));
  BYTE area[1312] = {};
  mpEncodeFeedbackArea(f, area);
  const bool longName = (o->openFlags & MP_OPEN_LONG_NAME) && f->longFormName;
  if (longName) put32(area + 100, 256);
  put32(area + 256, longName ? MP_NAME_SIZE : 16);
  if (longName)
    std::strncpy(reinterpret_cast<char*>(area + 272), f->longFormName, MP_NAME_SIZE - 1);
  writeTrace(o, 16, area, sizeof area);
  if (item && data) writeTrace(o, BYTE(item), data, length);
}

void mpclg_TrcClose(MpOutput* o) {
  if (traceOn(o)) writeMark(o, 5);
}

void mpclg_TrcHwnd(MpOutput* o) {
  if (traceOn(o)) writeMark(o, 10);
}
