/*
 * Writes the library's operation-log records, at error level for failures and at info level for a
 * handle or environment made. Each writer saves the thread's last error before the log call and
 * restores it afterwards, so a caller can still read it.
 */
#include "trace.h"

#include "q9tvalog/operation_log.h"
#include "q9tvchcv/char_conv.h"
#include "w32base/errors.h"

namespace q9tvchcv {

namespace {

void traceError(DWORD event, DWORD group, DWORD position, DWORD error) {
  DWORD kept = GetLastError();
  // The 3 counts the type and value pairs that follow and must change with them.
  QalgObsWriteA(nullptr, QALG_TAG_PVST, QALG_LEVEL_ERROR, event, 3, QALG_TYPE_4BYT, group, QALG_TYPE_4BYT, position,
                QALG_TYPE_4BYT, error);
  SetLastError(kept);
}

}  // namespace

void traceRefused(DWORD group, DWORD position, DWORD error) { traceError(PRCV_EVENT_ARGUMENT, group, position, error); }

void traceSystemCall(DWORD group, DWORD position) {
  // The error is read before anything else runs, so call this straight after the failure.
  traceError(PRCV_EVENT_SYSTEM_CALL, group, position, GetLastError());
}

void traceHandleMade(const char* fromCode, const char* toCode) {
  DWORD kept = GetLastError();
  QalgObsWriteA(nullptr, QALG_TAG_PVST, QALG_LEVEL_INFO, PRCV_EVENT_HANDLE_MADE, 2, QALG_TYPE_STRI, fromCode,
                QALG_TYPE_STRI, toCode);
  SetLastError(kept);
}

void traceEnvironmentMade(int codeIndex) {
  DWORD kept = GetLastError();
  QalgObsWriteA(nullptr, QALG_TAG_PVST, QALG_LEVEL_INFO, PRCV_EVENT_ENV_MADE, 1, QALG_TYPE_4BYT,
                static_cast<DWORD>(codeIndex));
  SetLastError(kept);
}

}  // namespace q9tvchcv
