// States, their texts, the process-wide last error and the error records.
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "q9tvalog/operation_log.h"
#include "script_internal.h"
#include "state_texts_ja.h"
#include "w32base/errors.h"

namespace scr {

namespace {

// Keeps the outcome of operations and the table of open scripts. A failing operation stores its
// state and a detail number in its script and, for most states, writes an event record; without a
// live script the pair goes to the process-wide error instead. PrScriptGetLastError reads back
// whichever applies. The table and the process-wide pair each have their own mutex, while the
// state inside a script is written without one.
constexpr DWORD kEventStateSet = 0xC4012CEF;
constexpr DWORD kEventInnerStep = 0xC4012CEE;
constexpr DWORD kEventResult = 0xC4012CED;
constexpr DWORD kEventWriteBackRecovered = 0x44012E2A;
// Added to the place so that the detail shows where a state was set: place 42 becomes 100042.
constexpr int kDetailBase = 100000;

// Guards both values together, so that a reader never gets the state of one error with the detail
// of another.
std::mutex otherMutex;
int otherState = 0;
int otherDetail = 0;

// The table owns the scripts; lookup lends a plain pointer that is good only until removeScript
// hands the owner out.
std::mutex tableMutex;
std::map<PrScriptHandle, std::unique_ptr<Script>> table;
PrScriptHandle nextHandle = 1;

// A record of the library (module) at place with one value, or with two
// values and a text; the thread's last error is kept.
void record(DWORD event, int module, int place, int nValues, DWORD v1, DWORD v2 = 0, const char* text = nullptr,
            DWORD level = QALG_LEVEL_ERROR) {
  // Writing the record may itself change the last error, which callers may still want to read or
  // translate.
  DWORD kept = GetLastError();
  if (nValues == 1) {
    QalgObsWriteA(nullptr, QALG_TAG_ZUNS, level, event, 3, QALG_TYPE_2BYT, DWORD(module), QALG_TYPE_2BYT, DWORD(place),
                  QALG_TYPE_4BYT, v1);
  } else {
    QalgObsWriteA(nullptr, QALG_TAG_ZUNS, level, event, 5, QALG_TYPE_2BYT, DWORD(module), QALG_TYPE_2BYT, DWORD(place),
                  QALG_TYPE_4BYT, v1, QALG_TYPE_4BYT, v2, QALG_TYPE_STRI, text ? text : "");
  }
  SetLastError(kept);
}

}  // namespace

int failNoRecord(Script& script, int state, int place) {
  script.state = state;
  script.detail = kDetailBase + place;
  return state;
}

int fail(Script& script, int state, int place) {
  failNoRecord(script, state, place);
  // Callers ask for sections and keys that may be absent, so these two states are not logged as
  // errors.
  if (state != SCRIPT_STATE_NO_SECTION && state != SCRIPT_STATE_NO_KEY)
    record(kEventStateSet, kModuleLibrary, place, 3, DWORD(state), DWORD(script.handle), script.path.c_str());
  return state;
}

void traceResult(int place, int result) { record(kEventResult, kModuleLibrary, place, 1, DWORD(result)); }
void traceInner(int place, int result) { record(kEventInnerStep, kModuleLibrary, place, 1, DWORD(result)); }
// GetLastError is read before record runs, so call this directly after the failed system call,
// with no other call between.
void traceSystemCall(DWORD event, int place, int module) { record(event, module, place, 1, GetLastError()); }
void traceRecovered(int place, int how, const std::string& path) {
  record(kEventWriteBackRecovered, kModuleLibrary, place, 3, DWORD(how), 0, path.c_str(), QALG_LEVEL_INFO);
}

void setOtherError(int state, int detail) {
  std::lock_guard lock(otherMutex);
  otherState = state;
  otherDetail = detail;
}

void otherError(int& state, int& detail) {
  std::lock_guard lock(otherMutex);
  state = otherState;
  detail = otherDetail;
}

// Codes not listed, 0 included, end as SCRIPT_STATE_FILE_ACCESS, so the result is never
// SCRIPT_STATE_OK.
int stateFromWindowsError(DWORD error) {
  switch (error) {
    case 2:
    case 3:
      return SCRIPT_STATE_NO_FILE;
    case 32:
      return SCRIPT_STATE_WRITE_DENIED;
    case 5:
      return SCRIPT_STATE_ACCESS_DENIED;
    case 8:
    case 14:
    case 84:
    case 1130:
      return SCRIPT_STATE_NO_MEMORY;
    case 4:
    case 36:
    case 100:
    case 147:
    case 155:
    case 164:
    case 170:
    case 1450:
    case 1721:
      return SCRIPT_STATE_NO_RESOURCES;
    case 39:
    case 112:
      return SCRIPT_STATE_DISK_FULL;
    default:
      return SCRIPT_STATE_FILE_ACCESS;
  }
}

Script* lookup(PrScriptHandle handle) {
  std::lock_guard lock(tableMutex);
  auto it = table.find(handle);
  return it == table.end() ? nullptr : it->second.get();
}

// Numbers are not reused soon, so that a stale handle finds nothing.
PrScriptHandle insertScript(std::unique_ptr<Script> script) {
  std::lock_guard lock(tableMutex);
  while (table.count(nextHandle)) nextHandle = nextHandle == 0x7FFFFFFF ? 1 : nextHandle + 1;
  PrScriptHandle handle = nextHandle;
  // Wraps to 1 after the largest LONG, which keeps handles positive and clear of
  // PRSCRIPT_NO_HANDLE.
  nextHandle = nextHandle == 0x7FFFFFFF ? 1 : nextHandle + 1;
  // Must come before the move below, which leaves the local pointer empty.
  script->handle = handle;
  table.emplace(handle, std::move(script));
  return handle;
}

std::unique_ptr<Script> removeScript(PrScriptHandle handle) {
  std::lock_guard lock(tableMutex);
  auto it = table.find(handle);
  if (it == table.end()) return nullptr;
  // Ownership passes to the caller, so the script is destroyed after the table's lock is released.
  // An unknown or already removed handle gives null.
  auto script = std::move(it->second);
  table.erase(it);
  return script;
}

}  // namespace scr

using namespace scr;

ZUN_EXPORT int PrScriptGetLastError(PrScriptHandle handle, char* buffer, int size) {
  int state, detail;
  // Uses lookup and not enter, since enter would reset the very state that is asked for.
  if (Script* script = lookup(handle)) {
    state = script->state;
    detail = script->detail;
  } else {
    otherError(state, detail);
  }
  if (buffer && size > 0) {
    buffer[0] = '\0';
    const char* text = "";
    for (size_t i = 0; i < kStateTexts_count; ++i)
      if (int(kStateTexts[i].id) == state) text = kStateTexts[i].text;
    if (state != 0) {
      int n = copyText(text, std::strlen(text), buffer, size);
      // The numbers are added only where they surely fit: " (100042 - 14)" takes 14 characters
      // plus the terminator. In a tighter buffer the text stands alone.
      if (n + 24 < size) std::snprintf(buffer + n, size_t(size - n), " (%d - %d)", detail, state);
    }
  }
  return state;
}
