// A display session opened through the API for the form tests: one I/O
// window of 40 x 12 cells whose window information finds the forms of the
// test program's form folder.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "display_api.h"
#include "forms_fixture.h"
#include "q9tvmd10/q9tvmd10.h"

namespace forms_test {

// Writes the window information `name` (in the form folder: the folder's
// forms, no suffix, then extra) and opens a session of code type codeType
// with the notification window notify. The session, or (WCT*)-1 with the
// open's code in f.
inline WCT* openFolderSession(const std::string& name, BYTE codeType, HWND notify, MpFeedbackArea& f,
                              const std::string& extra = "") {
  const std::string file = formFolder() + "/" + name;
  std::ofstream(file, std::ios::binary) << "MEDDIR " << formFolder() << "\r\nMEDSUF NONE\r\n" << extra;
  DoldPartitionTable table{};
  table.count = 1;
  table.partitions[0] = {0x00, 0, 0, 0, 1, 1, 40, 12, 0, 0, 0, 0, {}, {}};
  DoldOpenArea area{};
  area.codeType = codeType;
  area.partitionTable = &table;
  area.notifyWindow = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(notify));
  return DoldOpenEx(&area, &f, file.c_str(), nullptr);
}

// Takes the completions posted to a window and judges them as the caller
// does: how many were judged, the last of them in *last.
inline int takeCompletions(HWND to, DoldCompletion* last) {
  int n = 0;
  MSG msg{};
  while (PeekMessageA(&msg, to, MD_MSG_COMPLETION, MD_MSG_COMPLETION, PM_REMOVE)) {
    DoldCompletion c{};
    if (DoldJudgeEx(msg.hwnd, msg.message, msg.wParam, msg.lParam, &c) >= 0) {
      ++n;
      if (last) *last = c;
    }
  }
  return n;
}

// The thread's messages dispatched as an application's loop does, the
// completions posted to the notification window kept aside; completions()
// judges what was kept and what is still queued for it, as the caller
// does: how many were judged, the last of them in *last.
class CompletionPump {
 public:
  void pump(HWND notify) {
    MSG msg{};
    for (int round = 0; round < 6; ++round)
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.hwnd == notify && msg.message == MD_MSG_COMPLETION) {
          posted_.push_back(msg);
          continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
  }
  int completions(HWND notify, DoldCompletion* last) {
    MSG msg{};
    while (PeekMessageA(&msg, notify, MD_MSG_COMPLETION, MD_MSG_COMPLETION, PM_REMOVE)) posted_.push_back(msg);
    int n = 0;
    for (const MSG& m : posted_) {
      DoldCompletion c{};
      if (DoldJudgeEx(m.hwnd, m.message, m.wParam, m.lParam, &c) >= 0) {
        ++n;
        if (last) *last = c;
      }
    }
    posted_.clear();
    return n;
  }

 private:
  std::vector<MSG> posted_;
};

}  // namespace forms_test
