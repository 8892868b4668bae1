// The report engine's information lines and error traces, each one record
// of the operation log.
#include <cerrno>

#include "filelayer/file_layer.h"
#include "q9tvalog/operation_log.h"
#include "w32base/errors.h"

namespace {

// A null text becomes an empty string, so the log call has a string to read even when the caller
// has none.
const char* orEmpty(const char* text) { return text ? text : ""; }

// Keeps the thread's last error across the log call, so a caller may log between a failed Win32
// call and its own GetLastError. The answer is a constant 1 and says nothing about whether the
// record was written.
int writeLine(DWORD level, const char* text) {
  DWORD kept = GetLastError();
  QalgObsWriteA(nullptr, QALG_TAG_ZUNS, level, ZUN_EVENT_INFORMATION, 1, QALG_TYPE_STRI, orEmpty(text));
  SetLastError(kept);
  return 1;
}

}  // namespace

int PvLogFile(const char*, DWORD, const char* text) { return writeLine(QALG_LEVEL_INFO, text); }

int PvLogFileLevel1(const char*, DWORD, const char* text) { return writeLine(QALG_LEVEL_ERROR, text); }

void PvErrorTrace(DWORD event, DWORD detail, const char* sourceFile, DWORD sourceLine) {
  DWORD kept = GetLastError();
  QalgObsWriteA(nullptr, QALG_TAG_ZUNS, QALG_LEVEL_ERROR, event, 3, QALG_TYPE_4BYT, detail, QALG_TYPE_STRI,
                orEmpty(sourceFile), QALG_TYPE_4BYT, sourceLine);
  SetLastError(kept);
}

void PvffunctionTrace(DWORD event, const char* path, const char* sourceFile, DWORD sourceLine) {
  DWORD kept = GetLastError();
  // errno is copied before the log call, which could change it.
  DWORD libraryError = static_cast<DWORD>(errno);
  QalgObsWriteA(nullptr, QALG_TAG_ZUNS, QALG_LEVEL_ERROR, event, 4, QALG_TYPE_STRI, orEmpty(path), QALG_TYPE_4BYT,
                libraryError, QALG_TYPE_STRI, orEmpty(sourceFile), QALG_TYPE_4BYT, sourceLine);
  SetLastError(kept);
}
