// Helpers of the run and dialog tests: the tool's message boxes as the
// layer logs them.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "collector_test_support.h"

namespace sdtwtest {

// Calls visit for each record of the Application log with the event id, in
// the log's order.
inline void forEachApplicationRecord(DWORD event, const std::function<void(const EVENTLOGRECORD&)>& visit) {
  HANDLE log = OpenEventLogA(nullptr, "Application");
  if (!log) return;
  std::vector<BYTE> buffer(1 << 16);
  DWORD read = 0, needed = 0;
  while (ReadEventLogA(log, EVENTLOG_SEQUENTIAL_READ | EVENTLOG_FORWARDS_READ, 0, buffer.data(),
                       static_cast<DWORD>(buffer.size()), &read, &needed)) {
    for (DWORD at = 0; at < read;) {
      const auto* r = reinterpret_cast<const EVENTLOGRECORD*>(buffer.data() + at);
      at += r->Length;
      if (r->EventID == event) visit(*r);
    }
  }
  CloseEventLog(log);
}

// The layer's message box records (event 2001) of the Application log in
// their order: the position among all of them and the text, of the caption's
// boxes only (of all when it is empty).
inline std::vector<std::pair<size_t, std::string>> messageBoxRecordsOf(const std::string& caption, DWORD event = 2001) {
  std::vector<std::pair<size_t, std::string>> out;
  size_t position = 0;
  forEachApplicationRecord(event, [&](const EVENTLOGRECORD& r) {
    if (r.NumStrings < 2) return;
    const char* first = reinterpret_cast<const char*>(&r) + r.StringOffset;
    const std::string boxCaption = first, text = first + boxCaption.size() + 1;
    if (caption.empty() || boxCaption == caption) out.emplace_back(position, text);
    ++position;
  });
  return out;
}

// The keys (template names or captions) of the dialogs that the layer
// answered after the mark of its dialog records (event 2002).
inline std::vector<std::string> dialogsSince(size_t mark) {
  std::vector<std::string> keys;
  size_t position = 0;
  forEachApplicationRecord(2002, [&](const EVENTLOGRECORD& r) {
    if (r.NumStrings < 1) return;
    if (position++ >= mark) keys.emplace_back(reinterpret_cast<const char*>(&r) + r.StringOffset);
  });
  return keys;
}
inline size_t dialogMark() { return dialogsSince(0).size(); }

// The number of message box records now.
inline size_t messageBoxMark() { return messageBoxRecordsOf("").size(); }

// The texts of the tool's message boxes (caption 障害調査用情報採取) logged
// after the mark.
inline std::vector<std::string> messagesSince(size_t mark) {
  std::vector<std::string> texts;
  for (const auto& [position, text] : messageBoxRecordsOf(sjis("障害調査用情報採取"))) {
    if (position >= mark) texts.push_back(text);
  }
  return texts;
}

// An application object whose collectors are the test's: each call is
// recorded with the bar's position and range as the collector sees them.
class ScriptedApp : public CPVRSdtApp {
 public:
  struct Call {
    int slot;
    int position;
    int upper;
    std::string folder;
  };
  DWORD PvrSdtCollect(int slot, LPCSTR folder) override {
    int position = -1, upper = -1;
    if (m_hProgressBar) {
      position = static_cast<int>(SendMessageA(m_hProgressBar, PBM_GETPOS, 0, 0));
      upper = static_cast<int>(SendMessageA(m_hProgressBar, PBM_GETRANGE, FALSE, 0));
    }
    calls.push_back({slot, position, upper, folder});
    if (auto step = script.find(slot); step != script.end()) return step->second(*this);
    return 0;
  }
  std::vector<int> slots() const {
    std::vector<int> out;
    for (const Call& c : calls) out.push_back(c.slot);
    return out;
  }
  std::vector<std::pair<int, int>> positions() const {
    std::vector<std::pair<int, int>> out;
    for (const Call& c : calls) out.emplace_back(c.slot, c.position);
    return out;
  }
  // What a slot's collector does (its answer), instead of 0.
  std::map<int, std::function<DWORD(ScriptedApp&)>> script;
  std::vector<Call> calls;
};

}  // namespace sdtwtest
