// A read running in a session that one thread opened, cancelled from a
// second thread by the asynchronous cancel of every read: the owner's loop
// serves the cancel, and the read's completion reaches the owner's
// notification window only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "display_api.h"
#include "q9tvmd10/q9tvmd10.h"
#include "read_completion.h"

namespace {

class Engine : public testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(MdwAttach(GetModuleHandleA(nullptr))); }
  void TearDown() override { MdwDetach(); }
};
testing::Environment* const gEngine = testing::AddGlobalTestEnvironment(new Engine);

std::string code(const MpFeedbackArea& f) { return std::string(f.returnCode, 2); }

MpFeedbackArea request(const char* mode, const char* group, DWORD callerWord) {
  MpFeedbackArea f{};
  std::memcpy(f.recordKind, mode, 2);
  std::memset(f.formName, ' ', 8);
  std::memcpy(f.formName, "THREAD", 6);
  std::memset(f.recordName, ' ', 8);
  std::memcpy(f.recordName, group, std::strlen(group));
  f.partitionNumber = 1;
  f.callerWord = callerWord;
  return f;
}

// Serves the owner's messages until done, leaving the completions queued.
void serveUntil(const std::atomic<bool>& done, WCT* session) {
  MSG msg{};
  while (!done) {
    while (PeekMessageA(&msg, session->frameWindow, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    for (MdListLinks* l = session->ioWindows.first; l; l = l->next)
      while (PeekMessageA(&msg, reinterpret_cast<PCT*>(l)->window, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    usleep(200);
  }
}

int completionsOf(HWND window) {
  int n = 0;
  MSG msg{};
  while (PeekMessageA(&msg, window, MD_MSG_COMPLETION, MD_MSG_COMPLETION, PM_REMOVE)) {
    DoldCompletion c{};
    if (DoldJudgeEx(msg.hwnd, msg.message, msg.wParam, msg.lParam, &c) >= 0 && c.kind == MD_COMPLETION_READ) ++n;
  }
  return n;
}

TEST(ReadCancelThreads, ASecondThreadCancelsTheOwnersReads) {
  char pattern[] = "/tmp/rthreads_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  std::ofstream(folder + "/t.json") << R"({"layout": 2, "edition": 9, "columns": 20, "lines": 4, "record": 20,
    "h28": 8, "fields": true, "entries": [{"row": 1, "col": 1, "len": 8, "kind": 1, "type": 2}]})";
  ASSERT_EQ(std::system(("python3 " ZUN_FORM_GENERATOR " --display " + folder + "/t.json " + folder +
                         "/THREAD >/dev/null").c_str()),
            0);
  std::ofstream(folder + "/t.wdi", std::ios::binary) << "MEDDIR " << folder << "\r\nMEDSUF NONE\r\n";
  HWND notify = CreateWindowExA(0, "STATIC", "notify", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  DoldPartitionTable table{};
  table.count = 1;
  table.partitions[0] = {0x00, 0, 0, 0, 1, 1, 20, 4, 0, 0, 0, 0, {}, {}};
  DoldOpenArea area{};
  area.codeType = 1;
  area.partitionTable = &table;
  area.notifyWindow = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(notify));
  MpFeedbackArea o{};
  WCT* session = DoldOpenEx(&area, &o, (folder + "/t.wdi").c_str(), nullptr);
  ASSERT_NE(session, reinterpret_cast<WCT*>(-1)) << code(o);
  std::string record(20, ' ');
  MpFeedbackArea w = request("  ", "@ALLF", 1);
  ASSERT_GE(DoldWriteEx(session, &w, record.data()), 0);
  EXPECT_EQ(completionsOf(notify), 0);
  MSG msg{};
  while (PeekMessageA(&msg, notify, 0, 0, PM_REMOVE)) {
  }

  // The asynchronous cancel of all reads, posted from the second thread:
  // the completion reaches the owner's window, none the second thread.
  MpFeedbackArea r2 = request("  ", "@ALLF", 0x62);
  ASSERT_GE(DoldReadEx(session, &r2, record.data()), 0) << code(r2);
  EXPECT_EQ(session->pendingReads, 1);
  int strayCompletions = 0;
  std::atomic<bool> done{false};
  std::thread poster([&] {
    PostMessageA(session->frameWindow, MD_MSG_CANCEL, 0, 0);
    MSG own{};
    for (int i = 0; i < 50; ++i) {
      while (PeekMessageA(&own, nullptr, MD_MSG_COMPLETION, MD_MSG_COMPLETION, PM_REMOVE)) ++strayCompletions;
      usleep(1000);
    }
    done = true;
  });
  serveUntil(done, session);
  poster.join();
  EXPECT_EQ(strayCompletions, 0);
  EXPECT_EQ(completionsOf(notify), 1);
  EXPECT_EQ(code(r2), "5A");
  EXPECT_EQ(std::string(r2.keyName, 4), "RC00");
  EXPECT_EQ(session->pendingReads, 0);

  // DoldCancelEx from the second thread with a running read's caller
  // word: the API's send to the owner's window lets the API lock go while
  // it waits, so the owner's procedure can take it; the read ends with
  // "RC00" and no completion reaches anyone.
  MpFeedbackArea r3 = request("  ", "@ALLF", 0x63);
  ASSERT_GE(DoldReadEx(session, &r3, record.data()), 0) << code(r3);
  std::atomic<bool> cancelled{false};
  LONG cancelResult = -2;
  MpFeedbackArea cancel{};
  cancel.callerWord = 0x63;
  std::thread canceller([&] {
    cancelResult = DoldCancelEx(session, &cancel, nullptr);
    cancelled = true;
  });
  serveUntil(cancelled, session);
  canceller.join();
  EXPECT_EQ(cancelResult, 0) << code(cancel);
  EXPECT_EQ(code(cancel), "00");
  EXPECT_EQ(std::string(r3.keyName, 4), "RC00");
  EXPECT_EQ(session->pendingReads, 0);
  EXPECT_EQ(completionsOf(notify), 0);

  MpFeedbackArea c{};
  EXPECT_EQ(DoldCloseEx(session, &c), 0) << code(c);
  DestroyWindow(notify);
  std::system(("rm -rf '" + folder + "'").c_str());
}

}  // namespace
