// What the class library's dialog tests read back: the layer's message box
// records in the event log.
#pragma once

#include <string>
#include <vector>

#include "w32mfc/w32mfc.h"

namespace w32mfc_test {

// The strings of the layer's message box records (event 2001): caption,
// text, answer, origin, style.
inline std::vector<std::vector<std::string>> messageBoxRecords() {
  std::vector<std::vector<std::string>> out;
  HANDLE log = OpenEventLogA(nullptr, "Application");
  if (!log) return out;
  std::vector<BYTE> buffer(1 << 16);
  DWORD read = 0, needed = 0;
  while (ReadEventLogA(log, EVENTLOG_SEQUENTIAL_READ | EVENTLOG_FORWARDS_READ, 0, buffer.data(),
                       static_cast<DWORD>(buffer.size()), &read, &needed)) {
    for (DWORD at = 0; at < read;) {
      const auto* r = reinterpret_cast<const EVENTLOGRECORD*>(buffer.data() + at);
      if (r->EventID == 2001) {
        std::vector<std::string> strings;
        const char* s = reinterpret_cast<const char*>(r) + r->StringOffset;
        for (int i = 0; i < r->NumStrings; ++i) {
          strings.emplace_back(s);
          s += strings.back().size() + 1;
        }
        out.push_back(strings);
      }
      at += r->Length;
    }
  }
  CloseEventLog(log);
  return out;
}

}  // namespace w32mfc_test
