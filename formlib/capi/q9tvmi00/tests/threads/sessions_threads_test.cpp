// Sessions belong to the thread that opened them: every other thread gets
// 2 and changes nothing; threads with sessions of their own work at once,
// each with its own hidden window.
#include <thread>
#include <vector>

#include "../display_fixture.h"

namespace {

using namespace mi_test;

// These tests drive the ps_ calls from several threads while web mode, switched on before the
// first test and off after the last, routes them to recording libraries. One test uses a single
// session from a foreign thread, another runs threads that each hold two sessions, and the last
// lets two threads wait for posted completions. Worker threads only fill result slots of their
// own. The main thread joins them before it checks those slots, so the results need no lock.
class SessionThreads : public testing::Test {
 protected:
  static void SetUpTestSuite() { switchWeb(true); }
  static void TearDownTestSuite() { switchWeb(false); }
};

TEST_F(SessionThreads, AnotherThreadsCallsAnswer2AndChangeNothing) {
  WORD rc = 0;
  void* s = ps_open(nullptr, 0, &rc, nullptr);
  ASSERT_NE(s, nullptr);
  // This name and length are what the foreign thread tries to replace with "THIEF" and 1. The last
  // write shows whether either change got through.
  ASSERT_EQ(ps_set_formatsize(s, "OWNER", 5), 0);
  char record[16] = {};
  ASSERT_EQ(ps_write(s, 0, nullptr, record, 0), 0);
  // Taken after a successful write, so a foreign call that altered the session's return code would
  // show up in the later comparison.
  const int before = ps_get_return_code(s);
  std::vector<int> results;
  std::thread other([&] {
    const char* names[] = {"A"};
    MpFeedbackArea area{};
    char out[5];
    results = {ps_close(s, nullptr),
               ps_get_return_code(s),
               ps_get_attention(s, out),
               ps_set_window(s, nullptr),
               ps_set_format(s, "THIEF"),
               ps_set_formatsize(s, "THIEF", 1),
               ps_write(s, 0, nullptr, record, 0),
               ps_read(s, 0, nullptr, record, 0),
               ps_write_through(s, &area, record),
               ps_read_through(s, &area, record),
               ps_write_partition(s, "G", 0, 1, record),
               ps_write_lineshift(s, "G", 0, 1, record),
               ps_control_printer(s, 0, 0, nullptr),
               ps_set_overlay(s, 1, names),
               ps_set_hwnd(s, nullptr),
               int(ps_get_iowindow(s, 1)),
               ps_register_callback(s, 1, nullptr, 0)};
  });
  // The join must come before the loop, because the other thread assigns the results vector.
  other.join();
  for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], 2) << "call " << i;
  EXPECT_EQ(ps_get_return_code(s), before);
  WebLibrary web;
  ASSERT_TRUE(web.bindTo("J9MRWS00.DLL"));
  // Earlier calls are dropped so that last() can only be the write that follows.
  web.clear();
  ASSERT_EQ(ps_write(s, 0, nullptr, record, 0), 0);
  EXPECT_EQ(std::memcmp(web.last()->area.formName, "OWNER\0\0\0", 8), 0);
  EXPECT_EQ(web.last()->area.recordLength, 5u);
  EXPECT_EQ(ps_close(s, nullptr), 0);
}

TEST_F(SessionThreads, ThreadsWorkAtOnceWithTheirOwnHiddenWindows) {
  constexpr int kThreads = 4;
  constexpr int kWrites = 50;
  std::vector<HWND> windows(kThreads);
  std::vector<int> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      WORD rc = 0;
      void* a = ps_open(nullptr, 0, &rc, nullptr);
      void* b = ps_open(nullptr, 0, &rc, nullptr);
      // A failed open is counted in this thread's slot, and the main thread reports it after the
      // join.
      if (!a || !b) return void(++failures[size_t(t)]);
      const LONG_PTR id = ps_create_printerID();
      ps_set_formatsize(a, "FORM", DWORD(t));
      ps_set_format(b, "FORM");
      char record[16] = {};
      for (int i = 0; i < kWrites; ++i) {
        if (ps_write(a, 0, "G", record, 0) != 0 || ps_control_printer(b, 11, i, nullptr) != 0) ++failures[size_t(t)];
      }
      DWORD owner = 0;
      // Passing the previous window back in continues the search, so the loop visits each
      // top-level window of this class and title. Windows of other threads are skipped by thread
      // id. It runs while both sessions are open, and the count must be 1 because a and b share
      // one window.
      for (HWND w = nullptr; (w = FindWindowExA(nullptr, w, "Q9TVMI00", "Dolm-I"));) {
        if (GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId()) windows[size_t(t)] = w, ++owner;
      }
      if (owner != 1) ++failures[size_t(t)];
      if (ps_close(a, nullptr) != 0 || ps_close(b, nullptr) != 0) ++failures[size_t(t)];
      if (ps_release_idata(reinterpret_cast<void*>(id)) != 0) ++failures[size_t(t)];
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[size_t(t)], 0) << "thread " << t;
  for (int t = 0; t < kThreads; ++t) {
    // Each pair is compared once; four threads give six pairs.
    for (int u = t + 1; u < kThreads; ++u) EXPECT_NE(windows[size_t(t)], windows[size_t(u)]);
  }
}

// Each thread's display completions reach its own hidden window and only
// its own waits, also a wait for any session.
TEST_F(SessionThreads, DisplayCompletionsStayWithTheirThread) {
  WebDisplay web;
  ASSERT_TRUE(web.bind());
  // This setting is shared by the whole library, so it is made before either thread starts.
  web.autoComplete(MD_COMPLETION_WRITE);
  constexpr int kRounds = 100;
  struct Outcome {
    int written = 0, waited = 0;
  } outcome[2];
  auto run = [&](Outcome& out) {
    WORD rc = 0;
    void* s = ps_open("window.wdf", PS_OPEN_DISPLAY, &rc, nullptr);
    // An early return leaves both counters at 0, which then fails the checks against kRounds.
    if (!s || ps_set_format(s, "THREAD") != 0) return;
    char record[16] = {};
    for (int i = 0; i < kRounds; ++i) {
      out.written += ps_write(s, 0, nullptr, record, 0) == 0;
      void* reported = nullptr;
      // The null session waits for any session, so a completion that belonged to the other thread
      // would report a handle other than s and the round would not count.
      if (ps_awrite(s, 0, nullptr, record, 0) == 0 && ps_wait(nullptr, &reported) == 0 && reported == s) ++out.waited;
    }
    ps_close(s, nullptr);
  };
  std::thread first(run, std::ref(outcome[0]));
  std::thread second(run, std::ref(outcome[1]));
  first.join();
  second.join();
  // Switched off only after both joins; a thread still running would otherwise get 0 for its
  // request and no completion.
  web.autoComplete(0);
  for (const Outcome& o : outcome) {
    EXPECT_EQ(o.written, kRounds);
    EXPECT_EQ(o.waited, kRounds);
  }
}

}  // namespace
