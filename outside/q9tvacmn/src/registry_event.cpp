// A number from the registry, and the product's event report.
#include "q9tvacmn/common.h"
#include "w32base/errors.h"

namespace {

// The identifier's two high bits: 3 error, 2 warning, else information.
WORD eventType(DWORD eventId) {
  // 0xC0000412 shifted by 30 gives 3, an error; both 0 and 1 fall to information.
  switch (eventId >> 30) {
    case 3:
      return EVENTLOG_ERROR_TYPE;
    case 2:
      return EVENTLOG_WARNING_TYPE;
    default:
      return EVENTLOG_INFORMATION_TYPE;
  }
}

}  // namespace

ZUN_EXPORT LONG PrCmnGetRegDWord(HKEY root, const char* keyPath, const char* valueName, DWORD* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  HKEY key = nullptr;
  LONG status = RegOpenKeyExA(root, keyPath, 0, KEY_READ, &key);
  if (status != ERROR_SUCCESS) return status;
  DWORD type = 0;
  // The value is read into a local, so the caller's result changes only on full success.
  DWORD value = 0;
  DWORD length = sizeof value;
  status = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(&value), &length);
  // Closed before the status is looked at, so a failed query leaves no key open.
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return status;
  // A short text such as "7" also fits into four bytes, so type and length are both checked.
  if (type != REG_DWORD || length != sizeof value) return ERROR_INVALID_DATA;
  *result = value;
  return ERROR_SUCCESS;
}

ZUN_EXPORT BOOL PsCmnReportEvent_Zun(DWORD eventId, WORD insertCount, const char** inserts, void* data,
                                     DWORD dataSize) {
  HANDLE source = RegisterEventSourceA(nullptr, PRCMN_EVENT_SOURCE);
  if (!source) return FALSE;
  // Without data the size is passed as 0, whatever dataSize says.
  BOOL reported =
      ReportEventA(source, eventType(eventId), 0, eventId, nullptr, insertCount, data ? dataSize : 0, inserts, data);
  DeregisterEventSource(source);
  return reported;
}
