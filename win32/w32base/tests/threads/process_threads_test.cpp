// Processes from several threads at once: starts, waits and terminations
// racing with the threads that watch the children end.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "w32base/w32base.h"

namespace {

// Starts real child processes and checks that their end reaches whoever waits, whether each thread
// has its own child or several threads share one. The threads store their results in vectors sized
// beforehand, one element each, so no lock is needed, and the main thread reads them after
// joining.
TEST(ProcessThreads, ChildrenStartedAndWaitedForFromManyThreads) {
  constexpr int kThreads = 6;
  std::vector<DWORD> codes(kThreads, 0xFFFFFFFFu);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([i, &codes] {
      // CreateProcessA takes a writable command line, so each thread builds its own string. The
      // codes 10 to 15 differ, so a mix-up between children would show.
      std::string line = "w32base_child_process exit " + std::to_string(10 + i);
      STARTUPINFOA startup{};
      startup.cb = sizeof startup;
      PROCESS_INFORMATION info{};
      // A failed start leaves 0xFFFFFFFF in the thread's element, which the check after the joins
      // reports.
      if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) return;
      if (WaitForSingleObject(info.hProcess, 20000) == WAIT_OBJECT_0) GetExitCodeProcess(info.hProcess, &codes[i]);
      CloseHandle(info.hThread);
      CloseHandle(info.hProcess);
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(codes[i], static_cast<DWORD>(10 + i)) << i;
}

TEST(ProcessThreads, ATerminationWakesEveryWaiter) {
  std::string line = "w32base_child_process sleep";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  std::vector<DWORD> results(4, WAIT_FAILED);
  std::vector<std::thread> waiters;
  for (size_t i = 0; i < results.size(); ++i) {
    waiters.emplace_back([&, i] {
      const HANDLE both[] = {info.hProcess, info.hThread};
      // Odd waiters wait for the process alone, even ones for process and thread together, so both
      // kinds of wait must be woken.
      results[i] = i % 2 ? WaitForSingleObject(info.hProcess, 20000) : WaitForMultipleObjects(2, both, TRUE, 20000);
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the waiters block
  std::thread killer([&] { TerminateProcess(info.hProcess, 3); });
  killer.join();
  for (auto& w : waiters) w.join();
  for (DWORD r : results) EXPECT_EQ(r, WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 3u);
  // Closed only after the joins, because the waiters use these handles.
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
}

}  // namespace
