// The trace file: function-log and data records in a temporary file of the
// product's temporary folder, serialised by a named mutex across threads and
// processes.
#include <cstdio>
#include <cstring>

#include "q9tvacmn/common.h"
#include "session.h"

namespace zundb {
namespace {

constexpr const char* kMutexName = "Q9WLBDBT_ZUN_DB_TRACE";
HANDLE traceFile = INVALID_HANDLE_VALUE;
HANDLE traceMutex = nullptr;

void writeAll(const std::string& text) {
  DWORD written = 0;
  WriteFile(traceFile, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string header(const char* tag) {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  char line[96];
  std::snprintf(line, sizeof line, "%s(%08x:%08x) %04d/%02d/%02d %02d:%02d:%02d:%03d\n", tag,
                static_cast<unsigned>(GetCurrentProcessId()), static_cast<unsigned>(GetCurrentThreadId()), t.wYear,
                t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
  return line;
}

void writeRecord(const char* tag, const std::string& text) {
  if (traceFile == INVALID_HANDLE_VALUE) return;
  const DWORD wait = WaitForSingleObject(traceMutex, 5000);
  if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) return;
  std::string record = tag ? header(tag) : std::string();
  record += text;
  if (record.empty() || record.back() != '\n') record += '\n';
  writeAll(record);
  FlushFileBuffers(traceFile);
  ReleaseMutex(traceMutex);
}

bool openFile() {
  char folder[260] = {};
  if (!PrGetTempPath(sizeof folder, folder)) return false;
  char name[MAX_PATH] = {};
  if (GetTempFileNameA(folder, "prd", 0, name) == 0) return false;
  traceMutex = CreateMutexA(nullptr, FALSE, kMutexName);
  if (!traceMutex) return false;
  traceFile = CreateFileA(name, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  return traceFile != INVALID_HANDLE_VALUE;
}

}  // namespace

bool functionLog() { return traceFile != INVALID_HANDLE_VALUE && (session().traceFlags & ZUNDB_TRACE_FUNCTIONS); }
bool dataTrace() { return traceFile != INVALID_HANDLE_VALUE && (session().traceFlags & ZUNDB_TRACE_DATA); }

void traceOpen(DWORD flags) {
  Session& s = session();
  s.traceFlags |= flags & (ZUNDB_TRACE_DATA | ZUNDB_TRACE_FUNCTIONS);
  if (s.traceFlags == 0 || traceFile != INVALID_HANDLE_VALUE) return;
  if (!openFile()) {
    traceClose();
    s.traceFlags = 0;
    return;
  }
  if (s.traceFlags != ZUNDB_TRACE_DATA) {
    char text[48];
    std::snprintf(text, sizeof text, "for Oracle VL:%08x\n", ZUNDB_LEVEL);
    writeRecord("[S] ", text);
  }
}

void traceClose() {
  if (traceFile != INVALID_HANDLE_VALUE) CloseHandle(traceFile);
  if (traceMutex) CloseHandle(traceMutex);
  traceFile = INVALID_HANDLE_VALUE;
  traceMutex = nullptr;
}

void traceLog(const std::string& text) {
  if (functionLog()) writeRecord("[L] ", text);
}

void traceData(const std::string& text) {
  if (dataTrace()) writeRecord(nullptr, text);
}

void traceBlock(const void* block, size_t size) {
  if (!functionLog() || !block) return;
  const auto* bytes = static_cast<const unsigned char*>(block);
  std::string text;
  char hex[4];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
    text += hex;
    if (i % 16 == 15)
      text += '\n';
    else if (i % 4 == 3)
      text += ' ';
  }
  traceLog(text);
}

std::string maskedName(const char* name) {
  if (!name) return {};
  std::string text = name;
  // postgresql://user:password@host: the password never reaches the trace.
  const size_t scheme = text.find("://");
  if (scheme == std::string::npos) return text;
  const size_t at = text.find('@', scheme + 3);
  const size_t colon = text.find(':', scheme + 3);
  if (at != std::string::npos && colon != std::string::npos && colon < at)
    text.replace(colon + 1, at - colon - 1, "****");
  return text;
}

}  // namespace zundb
