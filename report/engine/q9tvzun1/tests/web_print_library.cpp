// A web print library for the report run's tests (module J9MRWS00): the
// print wrapper loads it while _QW_ID exists. It accepts every request, or
// refuses every open or every write with the status that WebRefuseOpen or
// WebRefuseWrites gave, counts the opens, writes and closes, and keeps a
// line of every write: its kind, name, positioning word and record text,
// and the text of the print environment file of the last open; WebReset
// forgets all of it. A check request (CHKP) measures one line, and with
// WebFitRoom a page holds that many partitions: a check beyond them does
// not fit (I0).
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "q9tvmp10/q9tvmp10.h"
#include "w32base/w32base.h"

namespace {

std::atomic<int> opens{0};
std::atomic<int> writes{0};
std::atomic<int> closes{0};
char refusal[2] = {0, 0};
std::atomic<int> opensBeforeRefusal{-1};  // refusal applies after this many opens; -1 to every open
char writeRefusal[2] = {0, 0};
int session = 0;
std::mutex logLock;
std::string recordLog;
size_t recordLength = 0;
std::string openEnvironment;
std::atomic<int> fitRoom{0};         // partitions a page holds; 0 for no limit
std::atomic<int> pagePartitions{0};  // partitions written since the last page control

// The text of the print environment file an open names (read through the
// layer, which takes its Windows path), or "".
std::string fileText(LPCSTR name) {
  if (!name || !*name) return "";
  HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "";
  std::string text;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
  CloseHandle(file);
  return text;
}

void status(MpFeedbackArea* area, char first, char second) {
  area->returnCode[0] = first;
  area->returnCode[1] = second;
}

bool isVerb(const MpFeedbackArea* area, const char* verb) {
  return std::memcmp(area->recordKind, "CT", 2) == 0 && std::memcmp(area->verb, verb, 4) == 0;
}

// The page model of the check requests: a partition write takes room, a
// page control gives it back; a check answers one line (five fifths) where
// room is left and "does not fit" where none is.
int measured(MpFeedbackArea* area) {
  if (isVerb(area, "PAGE")) pagePartitions = 0;
  if (std::memcmp(area->recordKind, "PW", 2) == 0) ++pagePartitions;
  if (isVerb(area, "CHKP")) {
    if (fitRoom > 0 && pagePartitions >= fitRoom) {
      status(area, 'I', '0');
      return -1;
    }
    area->writerValue = 5;
  }
  status(area, '0', '0');
  return 0;
}

}  // namespace

ZUN_EXPORT void WebRefuseOpen(const char* code) {
  refusal[0] = code ? code[0] : 0;
  refusal[1] = code ? code[1] : 0;
  opensBeforeRefusal = -1;
}
// Accepts the next opens good ones, then refuses with code.
ZUN_EXPORT void WebRefuseOpensAfter(int good, const char* code) {
  WebRefuseOpen(code);
  opensBeforeRefusal = opens.load() + good;
}
ZUN_EXPORT void WebRefuseWrites(const char* code) {
  writeRefusal[0] = code ? code[0] : 0;
  writeRefusal[1] = code ? code[1] : 0;
}
ZUN_EXPORT void WebFitRoom(int partitions) {
  fitRoom = partitions;
  pagePartitions = 0;
}
ZUN_EXPORT int WebOpenCount() { return opens.load(); }
ZUN_EXPORT int WebWriteCount() { return writes.load(); }
ZUN_EXPORT int WebCloseCount() { return closes.load(); }
// How many bytes of each record the log keeps, and the log since the last
// call (one line a write: kind, name, the four positioning bytes in hex,
// the record's bytes with anything but printable ASCII as '.', or the
// qualifier of a control record).
ZUN_EXPORT void WebLogRecords(int length) {
  std::lock_guard<std::mutex> hold(logLock);
  recordLength = length > 0 ? size_t(length) : 0;
  recordLog.clear();
}
ZUN_EXPORT const char* WebRecordLog() {
  std::lock_guard<std::mutex> hold(logLock);
  static std::string copy;
  copy = recordLog;
  return copy.c_str();
}

// Back to a library that accepts every request, with no count, log or
// page limit: the state of one test does not reach the next.
ZUN_EXPORT void WebReset() {
  WebRefuseOpen(nullptr);
  WebRefuseWrites(nullptr);
  WebFitRoom(0);
  opens = writes = closes = 0;
  WebLogRecords(0);
  std::lock_guard<std::mutex> hold(logLock);
  openEnvironment.clear();
}

// The print environment file of the last open, as it was at the open.
ZUN_EXPORT const char* WebOpenEnvironment() {
  std::lock_guard<std::mutex> hold(logLock);
  static std::string copy;
  copy = openEnvironment;
  return copy.c_str();
}

ZUN_EXPORT void* DolpOpenWeb(MpOpenArea*, MpFeedbackArea* feedback, LPCSTR environment, const void*) {
  const int open = ++opens;
  {
    const std::string text = fileText(environment);
    std::lock_guard<std::mutex> hold(logLock);
    openEnvironment = text;
  }
  if (refusal[0] && (opensBeforeRefusal < 0 || open > opensBeforeRefusal)) {
    status(feedback, refusal[0], refusal[1]);
    return reinterpret_cast<void*>(-1);
  }
  status(feedback, '0', '0');
  return &session;
}
ZUN_EXPORT int DolpWriteWeb(void*, MpFeedbackArea* area, const void* record) {
  ++writes;
  {
    std::lock_guard<std::mutex> hold(logLock);
    std::string name(area->recordName, strnlen(area->recordName, sizeof area->recordName));
    name.erase(name.find_last_not_of(' ') + 1);
    char word[16];
    std::snprintf(word, sizeof word, "%02X%02X%02X%02X", BYTE(area->verb[0]), BYTE(area->verb[1]), BYTE(area->verb[2]),
                  BYTE(area->verb[3]));
    recordLog += std::string(area->recordKind, 2) + " " + name + " " + word + " ";
    // Control records are shorter than the form's records: only data and
    // partition records show their bytes, control records their qualifier.
    const bool data = std::memcmp(area->recordKind, "CT", 2) != 0;
    for (size_t i = 0; !data && i < 2; ++i) recordLog += area->parameter[i] >= 0x20 ? area->parameter[i] : ' ';
    const auto* bytes = data ? static_cast<const unsigned char*>(record) : nullptr;
    for (size_t i = 0; bytes && i < recordLength; ++i)
      recordLog += bytes[i] >= 0x20 && bytes[i] < 0x7F ? char(bytes[i]) : '.';
    recordLog += "\n";
  }
  if (writeRefusal[0]) {
    status(area, writeRefusal[0], writeRefusal[1]);
    return -1;
  }
  return measured(area);
}
ZUN_EXPORT int DolpReadWeb(void*, MpFeedbackArea* area, void*) { return status(area, '0', '0'), 0; }
ZUN_EXPORT int DolpCloseWeb(void*, MpFeedbackArea* area) {
  ++closes;
  return status(area, '0', '0'), 0;
}
ZUN_EXPORT int DolpHwndWeb(void*, HWND) { return 0; }
