// The engine's side of the print log: the error trace of failing routines,
// the error record and event-log entry of a reported status, the API-call
// trace and the opening of the log context. The print log library is loaded
// by name at first use; without it every hook does nothing.
#include <cstdio>
#include <mutex>

#include "engine.h"
#include "q9tvmplg/q9tvmplg.h"
#include "texts_ja.h"

namespace {

// The print log library's entries, bound by name at the first open: the
// member and the exported name of each.
#define MP_LOG_ENTRIES(X)                   \
  X(open, MpLog_LibraryOpen)                \
  X(close, MpLog_LibraryClose)              \
  X(errInit, MpLog_LogErrInit)              \
  X(errGet, MpLog_LogErrGet)                \
  X(snapshot, MpLog_ErrorSnapShot)          \
  X(errorCode, MpLog_ErrorFileWriteCode)    \
  X(eventOut, MpLog_EventlogOutDev)         \
  X(trace, MpLog_TraceFileWrite)            \
  X(libInfo, MpLog_LibInfo)                 \
  X(environment, MpLog_Environment)         \
  X(version, MpLog_DllVersion)              \
  X(download, MpLog_DownloadFile)           \
  X(printMethod, MpLog_PrintMethod)         \
  X(retry, MpLog_RetryInfomation)           \
  X(mapInfo, MpLog_MapInfomation)           \
  X(capability, MpLog_Capability)           \
  X(deviceCaps, MpLog_DeviceCaps)           \
  X(driverInfo, MpLog_DriverInfomation)     \
  X(devmode, MpLog_DevmodeStruct)           \
  X(fontFile, MpLog_FontFileWriteFont)      \
  X(fontText, MpLogFnt_FileWrite_Text)

// Each member takes its pointer type from the declared prototype and starts null. A member stays
// null when the library or that one export is absent, so callers test the member they need before
// calling it.
struct LogLibrary {
#define MP_LOG_MEMBER(member, name) decltype(&name) member = nullptr;
  MP_LOG_ENTRIES(MP_LOG_MEMBER)
#undef MP_LOG_MEMBER
};

// GetProcAddress gives null for an unknown export, and that null is stored as it is. The step
// through void (*)() lets one function pointer type be cast to another without a compiler warning.
template <typename F>
void bind(HMODULE module, const char* name, F& entry) {
  entry = reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// call_once makes the first caller, on whichever thread, do the loading while others wait. A
// failed load is not tried again: the table stays all null for the rest of the process. The module
// handle is not kept or freed, so the bound pointers stay valid.
const LogLibrary& logLibrary() {
  static LogLibrary library;
  static std::once_flag once;
  std::call_once(once, [] {
    HMODULE module = LoadLibraryA("Q9TVMPLG.DLL");
    if (!module) return;
#define MP_LOG_BIND(member, name) bind(module, #name, library.member);
    MP_LOG_ENTRIES(MP_LOG_BIND)
#undef MP_LOG_BIND
  });
  return library;
}

constexpr DWORD kLogSnapshots = 0x00000001u;
constexpr DWORD kLogPrinter = 0x00000002u;
constexpr DWORD kLogFont = 0x00000004u;
constexpr DWORD kLogTrace = 0x00000008u;
// Covers the low 24 bits only. kLogCollect is bit 29 and lies outside it, so a test that should
// also pass for collection alone has to name both masks.
constexpr DWORD kLogAnyKind = 0x00FFFFFFu;
constexpr DWORD kLogCollect = 0x20000000u;

LOGTBL* logOf(void* log) { return static_cast<LOGTBL*>(log); }

// Stands in for a routine or callee name that the caller passed as null, so the record does not
// carry a null name.
const char* notGiven() { return kTextsJa[0].text; }

bool hasContexts(const MpStatusContext* s) { return s && s->module && s->log; }

// The gate of the mpclg_Trc functions. writeTrace and writeMark use o->log without testing it, so
// they may be called only after this returned true.
bool traceOn(const MpOutput* o) {
  return o && o->log && o->module && (mpLogFlags(o->log) & (kLogTrace | kLogCollect));
}

// The record carries the caller's pointer and not a copy, so the data must stay readable for
// length bytes during the call. The call number stays 0 here; writeMark is what sets it.
void writeTrace(MpOutput* o, BYTE kind, const void* data, DWORD length) {
  if (!logLibrary().trace) return;
  LOGTRACE t{};
  t.kind = kind;
  t.length = length;
  t.data = data;
  logLibrary().trace(logOf(o->log), &t);
}

// A mark is a record of kind 1 with a call number and no data. It comes before the items of the
// same call, which is how the trace tells which call they belong to.
void writeMark(MpOutput* o, BYTE callNumber) {
  if (!logLibrary().trace) return;
  LOGTRACE t{};
  t.kind = 1;
  t.callNumber = callNumber;
  logLibrary().trace(logOf(o->log), &t);
}

// Writes the low byte first whatever the alignment of the target: 0x12345678 becomes 78 56 34 12.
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

// A null log reads as no flags set, so flag tests on it fail without a null check of their own.
DWORD mpLogFlags(const void* log) { return log ? static_cast<const LOGTBL*>(log)->flags : 0; }

void mpLogSetFlags(void* log, DWORD flags) {
  if (log) logOf(log)->flags = flags;
}

// Clears bit 0 and keeps the other flags. After this mpclg_ErrTrace and mpclg_ErrCode return at
// their flag test.
void mpLogClearErrorSnapshots(void* log) { mpLogSetFlags(log, mpLogFlags(log) & ~kLogSnapshots); }

// The error word is zeroed first, so without the library the caller gets null together with 0.
// mpLogLibraryPresent tells that case from an open that the library itself refused.
void* mpclg_Open(LPDWORD errorWord) {
  *errorWord = 0;
  return logLibrary().open ? logLibrary().open(errorWord) : nullptr;
}

// Stores only the pointer; the log does not take over the module table here.
void mpclg_Link(void* log, EXMPTBL* module) {
  if (log) logOf(log)->moduleContext = module;
}

// Loads the library if no hook has done so yet, so the first call can be a slow one.
bool mpLogLibraryPresent() { return logLibrary().open != nullptr; }

void mpclg_Close(void* log) {
  if (log && logLibrary().close) logLibrary().close(logOf(log));
}

void mpclg_LogErrInit(void* log) {
  if (log && logLibrary().errInit) logLibrary().errInit(logOf(log));
}

// *error is set to 0 before the library is asked, so it is defined even when the result is 0
// because there is no log or no entry.
int mpclg_LogErrGet(void* log, DWORD* error) {
  *error = 0;
  return log && logLibrary().errGet ? logLibrary().errGet(logOf(log), error) : 0;
}

// Writes one snapshot for a failing routine. It does nothing unless the status has both contexts
// and the snapshot flag is set. The first parameter is not used.
void mpclg_ErrTrace(void*, const char* file, int line, const char* routine, MpStatusContext* s,
                    const char* callee, DWORD code) {
  if (!hasContexts(s) || !(mpLogFlags(s->log) & kLogSnapshots) || !logLibrary().snapshot) return;
  // A saved status that is not OK takes precedence over the current one, and its two details go
  // with it, so the three values in the record belong to the same failure.
  const bool saved = !mpIsOk(s->savedStatus);
  // The record starts with the effective status, its detail and second
  // detail, which the library keeps without reading them.
  const DWORD head[3] = {saved ? s->savedStatus : s->status, DWORD(saved ? s->savedDetail : s->detail),
                         saved ? s->savedDetail2 : s->detail2};
  LOGSNAPSHOT r{};
  std::memcpy(r.reserved1, head, sizeof head);
  r.sourcePath = file;
  r.line = DWORD(line);
  r.collectingName = routine ? routine : notGiven();
  // Without a routine name the value is 0 too, so the placeholder name is not paired with a real
  // status.
  r.collectingValue = routine ? head[0] : 0;
  r.occurringName = callee ? callee : notGiven();
  // A callee with code 0 is reported with the second detail instead: code 0 and a second detail of
  // 5 give 5. Without a callee the value is 0.
  r.occurringValue = callee ? (code ? code : head[2]) : 0;
  logLibrary().snapshot(logOf(s->log), &r);
}

void mpclg_ErrCode(MpStatusContext* s) {
  if (!hasContexts(s) || !(mpLogFlags(s->log) & kLogSnapshots) || !logLibrary().errorCode) return;
  const bool saved = !mpIsOk(s->savedStatus);
  // Filled by position, so the order status, detail, second detail must match the members of
  // LOGERRCODE.
  const LOGERRCODE r{saved ? s->savedStatus : s->status, DWORD(saved ? s->savedDetail : s->detail),
                       saved ? s->savedDetail2 : s->detail2};
  logLibrary().errorCode(logOf(s->log), &r);
}

// Returns -1 only when the platform query or the write fails. The 0 result covers a written entry
// and also each case where none is due: no contexts, already logged, unsuitable platform or an
// unregistered source.
int MpLogTrc_EventLog(MpStatusContext* s) {
  if (!hasContexts(s) || s->eventLogged || !logLibrary().eventOut) return 0;
  DWORD major = 0, minor = 0, build = 0, errorWord = 0;
  const int platform = ExMpEnvPlatform(&major, &minor, &build, &errorWord);
  if (platform < 0) {
    // The new status is set on a copy, so tracing this secondary failure leaves the status that
    // the caller is reporting unchanged.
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
  // snprintf returns the length the full text needs. At 257 or more the key was cut short, and
  // opening it could test a different key, so the entry is skipped.
  if (n < 0 || n >= int(sizeof key)) return 0;
  HKEY opened = nullptr;
  // The key is opened only to learn whether the event source is registered, and is closed at once.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return 0;
  RegCloseKey(opened);
  const bool saved = !mpIsOk(s->savedStatus);
  LOGEVENT e{};
  e.sourceName = source;
  e.eventType = s->eventLogKind == 2 ? 2 : s->eventLogKind == 1 ? 3 : 1;
  // The top two bits of a Windows event id are its severity: 0x80000001 is a warning, 0x40000001
  // informational and 0xC0000001 an error. The low part is 1 in the three cases. Kinds other than
  // 1 and 2 are treated as errors.
  e.eventId = s->eventLogKind == 2 ? 0x80000001u : s->eventLogKind == 1 ? 0x40000001u : 0xC0000001u;
  e.message = s->message;
  e.errorCode = saved ? s->savedStatus : s->status;
  e.detail1 = DWORD(saved ? s->savedDetail : s->detail);
  e.detail2 = saved ? s->savedDetail2 : s->detail2;
  e.printerId = s->name;
  // The lock is held for the library call alone and released before the result is handled, so the
  // failure trace below does not run under it.
  ExMpModLockThread(1);
  const int result = logLibrary().eventOut(&e);
  ExMpModUnlockThread(1);
  if (result == -1 || result == -2) {
    MpStatusContext copy = *s;
    // The two failures differ in the third byte of the status word, 0x00 for -1 and 0x01 for -2.
    // Other results count as success.
    mpStatus(&copy, MpStatusWord('8', '6', result == -1 ? 0x00 : 0x01, 0x02), LONG(e.errorWord));
    MP_TRACE(&copy, "MpLog_EventLogCtlDev", "MpLog_EventlogOutDev", e.errorWord);
    return -1;
  }
  // Only an error entry sets the mark. Kinds 1 and 2 can therefore be logged repeatedly and do not
  // keep a later error out, while after an error entry no further entry is written for this
  // status.
  if (s->eventLogKind == 0) s->eventLogged = 1;
  return 0;
}

// The collect flag alone is not enough here or in mpclg_Version: 0x20000000 & kLogAnyKind is 0.
// Unlike traceOn, these functions need a non-null o.
void mpclg_Mark(MpOutput* o, const char* text) {
  if (o->log && o->module && (mpLogFlags(o->log) & kLogAnyKind) && logLibrary().libInfo)
    logLibrary().libInfo(logOf(o->log), text);
}

// Collection alone is enough for the environment record, in contrast to mpclg_Mark and
// mpclg_Version.
void mpclg_Header(MpOutput* o) {
  if (o->log && o->module && (mpLogFlags(o->log) & (kLogAnyKind | kLogCollect)) && logLibrary().environment)
    logLibrary().environment(logOf(o->log));
}

void mpclg_Version(MpOutput* o) {
  if (o->log && o->module && (mpLogFlags(o->log) & kLogAnyKind) && logLibrary().version)
    logLibrary().version(logOf(o->log));
}

bool MpLogTrc_Collects(const MpStatusContext* s) {
  return hasContexts(s) && (mpLogFlags(s->log) & (kLogTrace | kLogCollect));
}

void MpLogTrc_DownloadFile(MpStatusContext* s, int kind, LPCSTR path) {
  if (MpLogTrc_Collects(s) && logLibrary().download) logLibrary().download(logOf(s->log), kind, path);
}

// Gives the log table's own path, so the caller must not free it or use it after the log is
// closed. Null stands for both an inactive log and an empty folder.
LPCSTR MpLogTrc_GetDir(const MpStatusContext* s) {
  if (!hasContexts(s) || !(mpLogFlags(s->log) & (kLogAnyKind | kLogCollect))) return nullptr;
  const char* folder = static_cast<const LOGTBL*>(s->log)->paths[0];
  return *folder ? folder : nullptr;
}

// Deletes the collected file before the folder that entry 0 names. An empty path skips its step,
// and neither result is passed on to the caller.
void mpclg_RemoveCollection(void* log, EXMPTBL* module) {
  if (!log || !module) return;
  LOGTBL* l = logOf(log);
  DWORD errorWord = 0;
  if (l->paths[LOG_KIND_HED][0]) ExMpFilUrlDeleteFile(module, l->paths[LOG_KIND_HED], 0, &errorWord);
  if (l->paths[0][0]) ExMpFilDeleteDirectory(l->paths[0], &errorWord);
}

// The form or overlay name with the extension added when it has none.
static void nameWithExtension(char* target, const char* name, size_t length, const char* extension) {
  // The name ends at length, at a NUL or at the first blank, which suits fixed fields padded with
  // blanks: "FORM1   " with length 8 gives n = 5. The target must have room for length + 1 bytes.
  size_t n = 0;
  while (n < length && name[n] && name[n] != ' ') ++n;
  std::memcpy(target, name, n);
  target[n] = 0;
  // Only a dot in the last path component counts as an extension. A separator resets the flag, so
  // "A.B\C" still gets one while "A\B.C" does not.
  bool dotted = false;
  for (size_t i = 0; i < n; ++i) {
    if (name[i] == '.') dotted = true;
    if (name[i] == '\\' || name[i] == '/') dotted = false;
  }
  // The 1 counts the dot, and the strict comparison leaves a byte for the NUL. An extension that
  // does not fit is left off whole, not cut.
  if (n && !dotted && extension && *extension && n + 1 + std::strlen(extension) < LOG_PRINT_METHOD_NAME_SIZE) {
    if (*extension != '.') std::strcat(target, ".");
    std::strcat(target, extension);
  }
}

// Codes of the print-method record of a form change: the form's paper-feed
// kind, paper source (bits 7-5) and paper size code (low 5 bits).
static WORD feedKindCode(BYTE kind) { return kind == 0 ? 1 : kind == 1 ? 2 : kind == 255 ? 3 : 0; }
// Compares the whole byte, so any value not listed, 0 among them, gives 16.
static WORD paperSourceCode(BYTE source) {
  switch (source) {
    case 32: return 1;
    case 64: return 2;
    case 96: return 6;
    case 192: return 255;
    case 224: return 3;
    default: return 16;
  }
}
// Sizes 7 and 8 have codes of their own; the others pass through. 0x27 masks to 7 and gives 33,
// and 0x29 gives 9.
static WORD paperSizeCode(BYTE code) {
  const BYTE size = code & 0x1F;
  return size == 7 ? 33 : size == 8 ? 128 : size;
}

// The form's first overlay name: a text entry of its name list is taken as
// it stands when it is a full path, any other name joined with the
// environment's overlay folder.
static void formOverlayPath(char* target, const PMedDef* media, const char* folder) {
  const BYTE* head = media->constants.nameList;
  // On this and the other early returns the target is left untouched, so the caller must pass it
  // already cleared. MpLogTrc_PrintMethod does so with its zeroed record.
  if (!head || head[0] == 0) return;
  char name[LOG_PRINT_METHOD_NAME_SIZE] = {};
  if (head[1] & 1) {
    const char* text = nullptr;
    // For a text entry the bytes at offset 16 hold a pointer, not characters. memcpy reads it
    // without needing the entry to be aligned.
    std::memcpy(&text, head + 16, sizeof text);
    if (!text) return;
    std::strncpy(name, text, sizeof name - 1);
  } else {
    size_t n = 0;
    while (n < 8 && head[16 + n] && head[16 + n] != ' ') ++n;
    std::memcpy(name, head + 16, n);
  }
  if (!name[0]) return;
  // Without an overlay folder there is nothing to join, so even a relative name is kept as it
  // stands.
  if (ExMpFilFullpathCheck(name) == 0 || !*folder) {
    std::memcpy(target, name, sizeof name);
    return;
  }
  // The 2 allows for a separator and the NUL. A path that would not fit leaves the overlay name
  // empty.
  if (std::strlen(folder) + std::strlen(name) + 2 > LOG_PRINT_METHOD_NAME_SIZE) return;
  ExMpFilCreatePath(folder, name, nullptr, target);
}

// Builds the record from the source that kind selects: 4 the environment, 2 the page control
// block, 1 the current form. A kind whose source pointer is null, or an unknown kind, writes no
// record.
void MpLogTrc_PrintMethod(MpOutput* o, const DITBL* d, int kind, const BYTE* pageControl) {
  if (!o->log || !o->module || !(mpLogFlags(o->log) & kLogPrinter) || !logLibrary().printMethod) return;
  LOGPRINTMETHOD m{};
  m.source = WORD(kind);
  // The counter is raised by one for the record: 0 is reported as page 1.
  m.page = d->pageCounter + 1;
  const DolpEnvRecord* env = o->environment;
  if (kind == 4) {
    m.format = env->formKind;
    m.feed = env->paperSource;
    m.paperSize = env->paperSize;
    // The folder field need not end with a NUL: the name keeps its last byte 0.
    std::memcpy(m.overlayName, env->overlayFolder, strnlen(env->overlayFolder, sizeof m.overlayName - 1));
  } else if (kind == 2 && pageControl) {
    m.format = WORD(pageControl[12] & 0x0F);
    m.feed = pageControl[18];
    m.paperSize = pageControl[26];
    // Both names in the page control block are 8-byte fields. Only the form name gets the
    // environment's suffix; the overlay name goes in without one.
    nameWithExtension(m.formName, reinterpret_cast<const char*>(pageControl + 4), 8, env->formSuffix);
    nameWithExtension(m.overlayName, reinterpret_cast<const char*>(pageControl + 60), 8, nullptr);
  } else if (kind == 1 && o->media) {
    const PMedConst& c = o->media->constants;
    m.format = feedKindCode(c.flag17);
    m.feed = paperSourceCode(c.styleCode1);
    m.paperSize = paperSizeCode(c.paperCode);
    nameWithExtension(m.formName, o->currentFormName, std::strlen(o->currentFormName), env->formSuffix);
    formOverlayPath(m.overlayName, o->media, env->overlayFolder);
  } else {
    return;
  }
  logLibrary().printMethod(logOf(o->log), &m);
}

// Tests the log and the font flag but not the module context, so font records are written for a
// status without a module too.
void MpLogTrc_FontFile(MpStatusContext* s, const MpLogFontSelection& f) {
  if (!s || !s->log || !(mpLogFlags(s->log) & kLogFont) || !logLibrary().fontFile) return;
  LOGFONTREC r{};
  r.pointSize = f.size;
  r.rotation = f.rotation;
  r.decoration = f.decoration;
  r.scaling = f.scaling;
  r.labelHorizontal = f.labelHorizontal;
  r.labelVertical = f.labelVertical;
  r.verticalSize = f.height;
  r.horizontalSize = f.width;
  r.fontName = f.face;
  r.dc = f.dc;
  logLibrary().fontFile(logOf(s->log), &r);
}

void MpLogTrc_FontText(MpStatusContext* s, LONG x, LONG y, LPCSTR text, DWORD length) {
  if (!s || !s->log || !(mpLogFlags(s->log) & kLogFont) || !logLibrary().fontText) return;
  LOGTEXTREC r{};
  r.startX = x;
  r.positionY = y;
  r.length = length;
  r.text = text;
  logLibrary().fontText(logOf(s->log), &r);
}

// Takes the log itself and not a status, for callers that have no status context at hand. LOGRETRY
// is filled by position.
void MpLogTrc_RetryRecord(void* log, const char* call, const char* message, DWORD count) {
  if (!log || !(mpLogFlags(log) & kLogPrinter) || !logLibrary().retry) return;
  const LOGRETRY r{call, message, count};
  logLibrary().retry(logOf(log), &r);
}

void MpLogTrc_PrinterRecords(MpStatusContext* s, const LOGPRTINFO* printer) {
  if (!s || !s->log || !printer || !(mpLogFlags(s->log) & kLogPrinter)) return;
  // Each entry is tested on its own, so a library that lacks one of them still writes the other
  // records.
  const LogLibrary& l = logLibrary();
  if (l.mapInfo) l.mapInfo(logOf(s->log), printer);
  if (l.capability) l.capability(logOf(s->log), printer);
  if (l.deviceCaps) l.deviceCaps(logOf(s->log), printer);
  if (l.driverInfo) l.driverInfo(logOf(s->log), printer);
}

void MpLogTrc_DevmodeRecord(MpStatusContext* s, const LOGPRTINFO* printer, const DEVMODEA* devMode) {
  if (!s || !s->log || !printer || !devMode || !(mpLogFlags(s->log) & kLogPrinter) || !logLibrary().devmode) return;
  logLibrary().devmode(logOf(s->log), printer, devMode);
}

// The open area as the trace keeps it: documented offsets, the preview
// flag and the window, preview and back-end fields cleared.
void mpEncodeOpenArea(const MpOpenArea* a, BYTE out[256]) {
  // Clearing first makes every byte without a field read as 0 in the trace.
  std::memset(out, 0, 256);
  out[0] = a->codeType;
  out[1] = a->tableFlags;
  out[2] = a->codeSwitch;
  out[3] = a->codeOption;
  put32(out + 4, a->flags & ~MP_OPEN_PREVIEW);
  put32(out + 8, a->defaultRecordLength);
  out[16] = a->recordSwitch;
  // Pointers take 4 bytes whatever the pointer size of the build, which keeps the later offsets
  // the same. The logged value identifies an address and cannot be turned back into a 64-bit
  // pointer.
  putPointer(out + 24, a->fieldAttributes);
  putPointer(out + 28, a->formContext);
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
  put32(out + 28, f->optionWord);
  put16(out + 32, f->partitionNumber);
  out[34] = BYTE(f->scope);
  out[35] = f->reserved35;
  put16(out + 36, f->fieldNumber);
  std::memcpy(out + 38, f->itemName, sizeof f->itemName);
  std::memcpy(out + 80, f->returnCode, 2);
  put16(out + 82, f->lineNumber);
  put32(out + 84, f->status);
  put32(out + 92, f->recordLength);
  put16(out + 96, f->pageNumber);
  // Only an address at this point. writeCallHead replaces it when the name itself is logged.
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

// Writes the mark, then the open area as item 2, then the optional items 6, 17 and 20. An optional
// item needs both its flag and a non-null pointer.
void mpclg_TrcOpen(MpOutput* o, const MpOpenArea* open, const void* table) {
  if (!traceOn(o)) return;
  writeMark(o, 1);
  BYTE area[256];
  mpEncodeOpenArea(open, area);
  writeTrace(o, 2, area, sizeof area);
  if (table && (open->tableFlags & 0x80)) {
    const auto* t = static_cast<const BYTE*>(table);
    // A table that starts with the tag is logged by its first 4 bytes only. For any other table
    // the flag byte decides between the long size and 256 bytes.
    const bool tagged = std::strcmp(static_cast<const char*>(table), DOLPENV_TAG) == 0;
    if (tagged)
      writeTrace(o, 6, table, 4);
    else
      writeTrace(o, 6, table, (t[DOLPENV_INFO_LONG_FLAG_OFFSET] & 1) ? DOLPENV_INFO_TABLE_SIZE : 256);
  }
  // The size is fixed, so with this flag set fieldAttributes must point to at least 65536 readable
  // bytes. The colour list below likewise needs 576.
  if ((open->flags & MP_OPEN_TRACE_ATTRS) && open->fieldAttributes)
    writeTrace(o, 17, open->fieldAttributes, 65536);
  if ((open->flags & MP_OPEN_COLOUR_LIST) && open->colourList) writeTrace(o, 20, open->colourList, 576);
}

void mpclg_TrcClose(MpOutput* o) {
  if (traceOn(o)) writeMark(o, 5);
}

void mpclg_TrcHwnd(MpOutput* o) {
  if (traceOn(o)) writeMark(o, 10);
}

namespace {

// Mark of the call and item 16: the feedback area with its long form name.
void writeCallHead(MpOutput* o, int callNumber, const MpFeedbackArea* f) {
  writeMark(o, BYTE(callNumber));
  // The encoded area fills bytes 0 to 255, the size of the name field stands at 256 and the name
  // starts at 272. Zero filling keeps the name terminated after strncpy.
  BYTE area[1312] = {};
  mpEncodeFeedbackArea(f, area);
  const bool longName = (o->openFlags & MP_OPEN_LONG_NAME) && f->longFormName;
  // The address in the slot at 100 gives way to 256, the offset within this item where the name
  // block begins, so a reader of the trace can find the name.
  if (longName) put32(area + 100, 256);
  put32(area + 256, longName ? MP_NAME_SIZE : 16);
  if (longName) std::strncpy(reinterpret_cast<char*>(area + 272), f->longFormName, MP_NAME_SIZE - 1);
  writeTrace(o, 16, area, sizeof area);
}

// Verbs and qualifiers are fixed fields without a NUL, hence memcmp over 4 and 2 bytes. Shorter
// qualifiers must be written with their blank, as in "Y ".
bool verbIs(const MpFeedbackArea* f, const char* verb) { return std::memcmp(f->verb, verb, 4) == 0; }
bool qualifierIs(const MpFeedbackArea* f, const char* q) { return std::memcmp(f->parameter, q, 2) == 0; }

// The length of a control record's data in the trace, by its verb.
DWORD controlDataLength(const MpOutput* o, const MpFeedbackArea* f, const BYTE* record) {
  if (verbIs(f, "PRCT")) return 32;
  if (verbIs(f, "COVL")) {
    WORD a = 0, b = 0;
    std::memcpy(&a, record, 2);
    std::memcpy(&b, record + 2, 2);
    // An 8-byte head and a table of a by b bytes: 3 and 20 give 68. The cast makes the product
    // unsigned; two WORDs would multiply as int and could overflow.
    return 8 + DWORD(a) * b;
  }
  if (verbIs(f, "XINF")) return 540;
  if (verbIs(f, "XFIL")) return o->recordLength;
  if (verbIs(f, "PAPR") && (qualifierIs(f, "NA") || qualifierIs(f, "US"))) return 76;
  if (verbIs(f, "SPLY") && qualifierIs(f, "NA")) return 68;
  if (verbIs(f, "COPY")) return 4;
  if (verbIs(f, "SCAL") && qualifierIs(f, "Y ")) return 16;
  if (verbIs(f, "ORGN") && qualifierIs(f, "Y ")) return 8;
  if ((verbIs(f, "BDIR") || verbIs(f, "BWID")) && qualifierIs(f, "Y ")) return 4;
  // 0 means that the record has no data to log, and mpclg_TrcControl then writes the call head
  // only.
  return 0;
}

}  // namespace

// Mark of the call, item 16 and one further item.
void mpclg_TrcFeedback(MpOutput* o, int callNumber, const MpFeedbackArea* f, int item, const void* data,
                       DWORD length) {
  // Item 0 or null data leaves just the mark and item 16.
  if (!traceOn(o)) return;
  writeCallHead(o, callNumber, f);
  if (item && data) writeTrace(o, BYTE(item), data, length);
}

void mpclg_TrcPage(MpOutput* o, const MpFeedbackArea* f, const BYTE* block) {
  if (!traceOn(o)) return;
  writeCallHead(o, 6, f);
  // The byte at offset 28 is a count that does not include itself, so one is added: a count of 5
  // logs 6 bytes.
  writeTrace(o, 9, block + 28, DWORD(block[28]) + 1);
  writeTrace(o, 7, block, 128);
}

// The check-point information of a "CHKP" record: the group name, the
// placement type and line count, the data reference and, with a qualifier,
// the further field ("PT": the 6-byte group name it points to).
void mpEncodeCheckPoint(const MpFeedbackArea* f, const MpCheckPointRecord* r, BYTE out[32]) {
  std::memset(out, 0, 32);
  std::memcpy(out, r->groupName, 6);
  put16(out + 6, r->placement);
  put16(out + 8, r->lineCount);
  put32(out + 10, DWORD(reinterpret_cast<UINT_PTR>(r->data)));  // the address's low half, as the trace keeps it
  // With a blank qualifier the bytes from 14 on stay 0, as they do for "PT" with a null group
  // pointer.
  if (qualifierIs(f, "  ")) return;
  if (qualifierIs(f, "PT")) {
    if (r->namedGroup) std::memcpy(out + 14, r->namedGroup, 6);
  } else {
    put32(out + 14, r->position);
  }
}

// A check point is logged in three items, 18, 4 and 13, in that order; other records go out whole
// as item 4.
void mpclg_TrcWrite(MpOutput* o, const MpFeedbackArea* f, const void* record, DWORD length) {
  if (!traceOn(o)) return;
  writeCallHead(o, 4, f);
  const bool checkPoint = std::memcmp(f->recordKind, "CT", 2) == 0 && verbIs(f, "CHKP");
  if (!checkPoint) {
    writeTrace(o, 4, record, length);
    return;
  }
  BYTE info[32];
  mpEncodeCheckPoint(f, static_cast<const MpCheckPointRecord*>(record), info);
  writeTrace(o, 18, info, sizeof info);
  // Skips the first 8 bytes of the record, so a length of 80 logs 72. The test keeps the unsigned
  // subtraction from wrapping for lengths below 8.
  writeTrace(o, 4, static_cast<const BYTE*>(record) + 8, length > 8 ? length - 8 : 0);
  BYTE qualifierAndVerb[6];
  // The qualifier comes first here, so "CHKP" with "PT" is logged as "PTCHKP".
  std::memcpy(qualifierAndVerb, f->parameter, 2);
  std::memcpy(qualifierAndVerb + 2, f->verb, 4);
  writeTrace(o, 13, qualifierAndVerb, sizeof qualifierAndVerb);
}

// No length is passed in, so it is derived from the verb. The record must hold as many bytes as
// controlDataLength returns.
void mpclg_TrcControl(MpOutput* o, const MpFeedbackArea* f, const void* record) {
  if (!traceOn(o)) return;
  writeCallHead(o, 4, f);
  const auto* r = static_cast<const BYTE*>(record);
  // Logs the memory block that the record points to and not the record itself. A null address
  // leaves only the call head.
  if (verbIs(f, "XMEM")) {
    const MpMemoryBlockRecord* m = static_cast<const MpMemoryBlockRecord*>(record);
    if (m->address) writeTrace(o, 19, m->address, m->length);
    return;
  }
  const DWORD length = controlDataLength(o, f, r);
  if (length) writeTrace(o, 4, record, length);
}
