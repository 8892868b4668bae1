// A web print library for the report run's tests (module J9MRWS00): the
// print wrapper loads it while _QW_ID exists. It accepts every request, or
// refuses every open or every write with the status that WebRefuseOpen or
// WebRefuseWrites gave, and counts the opens, writes and closes.
#include <atomic>
#include <cstring>

#include "q9tvmp10/q9tvmp10.h"

namespace {

std::atomic<int> opens{0};
std::atomic<int> writes{0};
std::atomic<int> closes{0};
char refusal[2] = {0, 0};
char writeRefusal[2] = {0, 0};
int session = 0;

void status(MpFeedbackArea* area, char first, char second) {
  area->returnCode[0] = first;
  area->returnCode[1] = second;
}

}  // namespace

ZUN_EXPORT void WebRefuseOpen(const char* code) {
  refusal[0] = code ? code[0] : 0;
  refusal[1] = code ? code[1] : 0;
}
ZUN_EXPORT void WebRefuseWrites(const char* code) {
  writeRefusal[0] = code ? code[0] : 0;
  writeRefusal[1] = code ? code[1] : 0;
}
ZUN_EXPORT int WebOpenCount() { return opens.load(); }
ZUN_EXPORT int WebWriteCount() { return writes.load(); }
ZUN_EXPORT int WebCloseCount() { return closes.load(); }

ZUN_EXPORT void* DolpOpenWeb(MpOpenArea*, MpFeedbackArea* feedback, LPCSTR, const void*) {
  ++opens;
  if (refusal[0]) {
    status(feedback, refusal[0], refusal[1]);
    return reinterpret_cast<void*>(-1);
  }
  status(feedback, '0', '0');
  return &session;
}
ZUN_EXPORT int DolpWriteWeb(void*, MpFeedbackArea* area, const void*) {
  ++writes;
  if (!writeRefusal[0]) return status(area, '0', '0'), 0;
  status(area, writeRefusal[0], writeRefusal[1]);
  return -1;
}
ZUN_EXPORT int DolpReadWeb(void*, MpFeedbackArea* area, void*) { return status(area, '0', '0'), 0; }
ZUN_EXPORT int DolpCloseWeb(void*, MpFeedbackArea* area) {
  ++closes;
  return status(area, '0', '0'), 0;
}
ZUN_EXPORT int DolpHwndWeb(void*, HWND) { return 0; }
