// The job-group stubs: the library is loaded on first use and each entry
// bound once; without the library every stub gives its unavailable result.
#include "job_group.h"

#include <cstring>
#include <initializer_list>
#include <map>
#include <string>

#include "w32base/w32base.h"

namespace {

// Forwards job-group calls to a library that is loaded at run time, so the engine also starts
// where it is not installed. A public function goes through bind, which loads the library and
// looks up the entry, and then through call, which packs the arguments into one block. The library
// handle and the map of found entries are shared by all stubs. The wait functions also raise the
// event information they receive to level 2.
constexpr const char* kLibrary = "j9hujgp2.dll";

HMODULE library = nullptr;
std::map<std::string, PrJgEntry>& boundEntries() {
  static std::map<std::string, PrJgEntry> entries;
  return entries;
}

// A failed load is not remembered, so the next stub tries again.
bool load() {
  if (library) return true;
  // Keeps Windows from showing its own error box when the library cannot be loaded.
  const UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS);
  library = LoadLibraryA(kLibrary);
  // Read before the error mode is put back, as that call could change the last error.
  const DWORD error = GetLastError();
  SetErrorMode(mode);
  if (library) return true;
  // Other load errors keep the Windows code in the low bits: error 193 (0xC1) becomes 0xE00800C1.
  SetLastError(error == ERROR_FILE_NOT_FOUND || error == ERROR_MOD_NOT_FOUND ? PRJG_ERROR_UNAVAILABLE
                                                                             : PRJG_ERROR_LOAD | error);
  return false;
}

// Needs a loaded library. Only entries that were found are stored, so a missing one is asked for
// again each time.
PrJgEntry lookUp(const char* name) {
  auto& entries = boundEntries();
  if (auto found = entries.find(name); found != entries.end()) return found->second;
  auto entry = reinterpret_cast<PrJgEntry>(reinterpret_cast<void*>(GetProcAddress(library, name)));
  if (entry) entries[name] = entry;
  return entry;
}

// The bound library entry of the stub, or null with the last error set.
PrJgEntry bind(const char* name, bool tellLibrary = false) {
  if (!load()) return nullptr;
  if (PrJgEntry entry = lookUp(name)) return entry;
  // The library is told first and the thread's error set last, so that the call into the library
  // cannot overwrite it.
  if (tellLibrary) PrJgSetLastError(PRJG_ERROR_UNAVAILABLE);
  SetLastError(PRJG_ERROR_UNAVAILABLE);
  return nullptr;
}

LONG_PTR call(PrJgEntry entry, std::initializer_list<LONG_PTR> arguments) {
  // Takes at most seven arguments: the zeroed block has eight slots and the one behind the last
  // argument must stay zero.
  LONG_PTR block[8] = {};
  size_t n = 0;
  for (LONG_PTR a : arguments) block[n++] = a;
  return entry(block);
}

template <typename... Args>
LONG_PTR stub(const char* name, LONG_PTR unavailable, Args... arguments) {
  PrJgEntry entry = bind(name);
  return entry ? call(entry, {static_cast<LONG_PTR>(arguments)...}) : unavailable;
}

LONG_PTR ptr(const void* p) { return reinterpret_cast<LONG_PTR>(p); }

// Brings the library's event information to level 2.
void adjustInfoLevel(PrJgEventInfo* event) {
  if (!event) return;
  // Tested before the level is overwritten below. Information already at level 2 is left
  // untouched.
  if (event->dwLevel == 1) event->dwField28 = 0;
  if (event->dwLevel != 2) {
    event->dwLevel = 2;
    std::memcpy(event->caTag, "EVED", 4);
  }
}

// Uses lookUp and not bind, so a missing entry does not set the last error after a wait that
// succeeded.
bool hasMultiWait() { return load() && lookUp("PrJgImmWaitEventMultiD") != nullptr; }

}  // namespace

void PrJgForgetLibrary() {
  // The entries point into the library, so they are dropped together with it; a later call through
  // one would jump into unloaded code.
  boundEntries().clear();
  if (library) FreeLibrary(library);
  library = nullptr;
}

LONG_PTR PrJgStartJobProcEx(const void* jobInformation, const char* attributeFile, void* work) {
  return stub("PrJgStartJobProcExD", 0, ptr(jobInformation), ptr(attributeFile), ptr(work));
}
LONG_PTR PrJgResetJobProcEx(LONG_PTR first, LONG_PTR second, LONG_PTR third) {
  return stub("PrJgResetJobProcExD", 0, first, second, third);
}
LONG_PTR PrJgEndJobProcEx(LONG_PTR job) { return stub("PrJgEndJobProcExD", 0, job); }
LONG_PTR PrJgAbortJobProcEx(LONG_PTR job) { return stub("PrJgAbortJobProcExD", 0, job); }
LONG_PTR PrJgStartJobProc(LONG_PTR first, LONG_PTR second, LONG_PTR third) {
  return stub("PrJgStartJobProcD", 0, first, second, third);
}
LONG_PTR PrJgEndJobProc(LONG_PTR job) { return stub("PrJgEndJobProcD", 0, job); }
LONG_PTR PrJgAbortJobProc(LONG_PTR job) { return stub("PrJgAbortJobProcD", 0, job); }

DWORD PrJgGetLastError() {
  // Saved first, since loading and binding may change the thread's error. The library's own error
  // wins when it is nonzero; when the entry cannot be bound, the error set by bind is returned.
  const DWORD own = GetLastError();
  PrJgEntry entry = bind("PrJgGetLastErrorD");
  if (!entry) return GetLastError();
  const DWORD error = static_cast<DWORD>(call(entry, {}));
  return error ? error : own;
}

LONG_PTR PrJgSetLastError(DWORD error) {
  if (!load()) return 0;
  // Does not go through bind, which itself calls this function when an entry is missing.
  PrJgEntry entry = lookUp("PrJgSetLastErrorD");
  return entry ? call(entry, {static_cast<LONG_PTR>(error)}) : 0;
}

LONG_PTR PrJgGetSupportStructLevel(DWORD* level) {
  if (!load()) return 0;
  if (PrJgEntry entry = lookUp("PrJgGetSupportStructLevelD")) {
    // A zero result counts as no answer. The level is then derived from the entries: 1 when the
    // library has PrJgStartJobProcExD, otherwise 0.
    if (const LONG_PTR result = call(entry, {ptr(level)})) return result;
  }
  if (!level) {
    SetLastError(PRJG_ERROR_NULL_OUTPUT);
    return 0;
  }
  *level = lookUp("PrJgStartJobProcExD") ? 1 : 0;
  return 1;
}

LONG_PTR PrJgImmWaitStart(const void* job, DWORD waitKind, void* context) {
  return stub("PrJgImmWaitStartD", 0, ptr(job), waitKind, ptr(context));
}

LONG_PTR PrJgImmWaitEvent(LONG_PTR wait, PrJgEventInfo** event, DWORD timeout) {
  const LONG_PTR result = stub("PrJgImmWaitEventD", 0, wait, ptr(event), timeout);
  // Here a nonzero result is success, and the event is adjusted only if the library has the
  // multi-wait entry. In the two functions below, 0 is success.
  if (result && event && hasMultiWait()) adjustInfoLevel(*event);
  return result;
}

LONG_PTR PrJgImmWaitEventMulti(const LONG_PTR* waits, LONG_PTR count, DWORD* index, PrJgEventInfo** event,
                               DWORD timeout) {
  PrJgEntry entry = bind("PrJgImmWaitEventMultiD", true);
  // 0 would mean success here, so an unavailable entry gives -1.
  if (!entry) return -1;
  const LONG_PTR result = call(entry, {ptr(waits), count, ptr(index), ptr(event), timeout});
  if (result == 0 && event) adjustInfoLevel(*event);
  return result;
}

LONG_PTR PrJgImmWaitAllPrintOut(LONG_PTR first, LONG_PTR second, LONG_PTR third, PrJgEventInfo** event, LONG_PTR fifth,
                                LONG_PTR sixth) {
  PrJgEntry entry = bind("PrJgImmWaitAllPrintOutD", true);
  if (!entry) return -1;
  const LONG_PTR result = call(entry, {first, second, third, ptr(event), fifth, sixth});
  if (result == 0 && event) adjustInfoLevel(*event);
  return result;
}

LONG_PTR PrJgImmWaitEnd(LONG_PTR wait) { return stub("PrJgImmWaitEndD", 0, wait); }
LONG_PTR PrJgImmWaitCancel(LONG_PTR wait) { return stub("PrJgImmWaitCancelD", 0, wait); }
LONG_PTR PrJgImmWaitCancelMulti(LONG_PTR wait) {
  PrJgEntry entry = bind("PrJgImmWaitCancelMultiD", true);
  return entry ? call(entry, {wait}) : 0;
}
LONG_PTR PrJgImmFreeEvent(PrJgEventInfo* event) { return stub("PrJgImmFreeEventD", 0, ptr(event)); }
LONG_PTR PrJgImmCheckStatus(LONG_PTR wait) { return stub("PrJgImmCheckStatusD", 0, wait); }
