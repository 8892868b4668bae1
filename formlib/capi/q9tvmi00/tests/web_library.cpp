// The recording web library; WEB_DISPLAY builds the display one.
#include <cstring>
#include <mutex>
#include <vector>

#include "web_recording.h"

namespace {

std::mutex mutex;
std::vector<WebCall> calls;
int answerResult = 0;
char answerStatus[2] = {'0', '0'};
int sessionToken;

WebCall& record(const char* entry, const MpFeedbackArea* area, const void* data) {
  calls.emplace_back();
  WebCall& c = calls.back();
  std::memset(&c, 0, sizeof c);
  std::strncpy(c.entry, entry, sizeof c.entry - 1);
  if (area) std::memcpy(&c.area, area, sizeof c.area);
  c.recordAddress = data;
  if (data && area) {
    c.recordSize = 16;
    if (std::memcmp(area->recordKind, "CT", 2) == 0 && std::memcmp(area->verb, "COVL", 4) == 0) {
      WORD count = 0;
      std::memcpy(&count, data, sizeof count);
      c.recordSize = 12 + 520 * size_t(count);
      if (c.recordSize > sizeof c.record) c.recordSize = sizeof c.record;
    }
    std::memcpy(c.record, data, c.recordSize);
  }
  return c;
}

int answer(MpFeedbackArea* area) {
  area->returnCode[0] = answerStatus[0];
  area->returnCode[1] = answerStatus[1];
  const int result = answerResult;
  answerResult = 0;
  answerStatus[0] = answerStatus[1] = '0';
  return result;
}

void* opened(const char* entry, const void* open, size_t openSize, MpFeedbackArea* feedback, const char* name,
             const void* information) {
  std::lock_guard lock(mutex);
  WebCall& c = record(entry, feedback, nullptr);
  std::memcpy(c.openArea, open, openSize);
  c.openInformation = information;
  if (name) std::strncpy(c.name, name, sizeof c.name - 1);
  if (answerResult < 0) {
    answer(feedback);
    return reinterpret_cast<void*>(-1);
  }
  answer(feedback);
  return &sessionToken;
}

int recorded(const char* entry, MpFeedbackArea* area, const void* data) {
  std::lock_guard lock(mutex);
  record(entry, area, data);
  return answer(area);
}

}  // namespace

ZUN_EXPORT int WebCallCount() {
  std::lock_guard lock(mutex);
  return int(calls.size());
}
ZUN_EXPORT const WebCall* WebCallAt(int index) {
  std::lock_guard lock(mutex);
  return index >= 0 && size_t(index) < calls.size() ? &calls[size_t(index)] : nullptr;
}
ZUN_EXPORT void WebClear() {
  std::lock_guard lock(mutex);
  calls.clear();
}
ZUN_EXPORT void WebAnswer(int result, const char* status) {
  std::lock_guard lock(mutex);
  answerResult = result;
  answerStatus[0] = status[0];
  answerStatus[1] = status[1];
}

#ifdef WEB_DISPLAY
ZUN_EXPORT WCT* DoldOpenWeb(DoldOpenArea* open, MpFeedbackArea* feedback, LPCSTR name, const void* information) {
  return static_cast<WCT*>(opened("DoldOpenWeb", open, sizeof *open, feedback, name, information));
}
ZUN_EXPORT LONG DoldCloseWeb(WCT*, MpFeedbackArea* feedback) { return recorded("DoldCloseWeb", feedback, nullptr); }
#else
ZUN_EXPORT void* DolpOpenWeb(MpOpenArea* open, MpFeedbackArea* feedback, LPCSTR name, const void* information) {
  return opened("DolpOpenWeb", open, sizeof *open, feedback, name, information);
}
ZUN_EXPORT int DolpWriteWeb(void*, MpFeedbackArea* area, const void* data) {
  return recorded("DolpWriteWeb", area, data);
}
ZUN_EXPORT int DolpReadWeb(void*, MpFeedbackArea* area, void* data) { return recorded("DolpReadWeb", area, data); }
ZUN_EXPORT int DolpCloseWeb(void*, MpFeedbackArea* area) { return recorded("DolpCloseWeb", area, nullptr); }
ZUN_EXPORT int DolpHwndWeb(void*, HWND window) {
  std::lock_guard lock(mutex);
  WebCall& c = record("DolpHwndWeb", nullptr, nullptr);
  c.recordAddress = window;
  return answerResult;
}
#endif
