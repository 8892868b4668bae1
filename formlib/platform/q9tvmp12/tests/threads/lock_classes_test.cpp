// Lock 1 as the wrappers and the layer's own calls take it: observed from a
// second thread while the test holds the lock, and two class A calls that
// must not overlap.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "lock_probe.h"
#include "q9tvmp12/q9tvmp12.h"

namespace {

using namespace std::chrono_literals;

BOOL succeedingTransparentBlt(HDC, int, int, int, int, HDC, int, int, int, int, UINT) { return TRUE; }

// On the NT family class G takes no lock, class A always, class N never;
// the layer's memory, module and environment calls take it too.
TEST(LockClasses, ObservedWhileTheTestHoldsLockOne) {
  DWORD error = 0;
  HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  char text[EXMP_ENV_VALUE_SIZE];
  const struct {
    const char* call;
    bool waits;
    std::function<void()> run;
  } cases[] = {
      {"A GetCurrentProcessId", true, [&] { ExApi_GetCurrentProcessId(&error); }},
      {"A GetProfileString", true, [&] { ExApi_GetProfileString("intl", "iCountry", "", text, 16, &error); }},
      {"A GetFileAttributes", true, [&] { ExApi_GetFileAttributes("C:\\", &error); }},
      {"A ZeroMemory", true, [&] { ExApi_ZeroMemory(text, sizeof text); }},
      {"G TransparentBlt", false,
       [&] { ExApi_TransparentBlt(nullptr, 0, 0, 1, 1, nullptr, 0, 0, 1, 1, 0, succeedingTransparentBlt, &error); }},
      {"G GetStockObject", false, [&] { ExApi_GetStockObject(0, &error); }},
      {"G CharNext", false, [&] { ExApi_CharNext("ab", &error); }},
      {"N WaitForSingleObject", false, [&] { ExApi_WaitForSingleObject(event, 0, &error); }},
      {"N Sleep", false, [&] { ExApi_Sleep(0, &error); }},
      {"N LoadString", false, [&] { ExApi_LoadString(GetModuleHandleA("Q9TVMP12"), 1, text, 32, &error); }},
      {"memory", true, [&] { ExMpMemFree(ExMpMemAlloc(16, &error)); }},
      {"environment", true, [&] { ExMpEnvGetEnv("PATH", text); }},
      {"module", true, [&] { ExMpModUnload(ExMpModLoad("Q9TVMD12", &error)); }},
  };
  for (const auto& c : cases) EXPECT_EQ(waitsForLock(1, c.run), c.waits) << c.call;
  CloseHandle(event);
}

TEST(LockClasses, LocksAreReentrantAndIndependent) {
  DWORD error = 0;
  ExMpModLockThread(1);
  ExMpModLockThread(1);  // the holding thread may enter again
  ExMpModUnlockThread(1);
  ExMpModUnlockThread(1);
  ExMpModLockThread(3);  // no such lock: nothing happens
  ExMpModUnlockThread(3);
  EXPECT_FALSE(waitsForLock(2, [&] { ExApi_GetCurrentProcessId(&error); }));
  EXPECT_FALSE(waitsForLock(0, [&] { ExApi_GetCurrentProcessId(&error); }));
  EXPECT_TRUE(waitsForLock(2, [&] {
    ExMpModLockThread(2);
    ExMpModUnlockThread(2);
  }));
}

// Whether the thread is blocked in the kernel in the system call.
bool blockedInSystemCall(DWORD threadId, long call) {
  std::ifstream in("/proc/self/task/" + std::to_string(threadId) + "/syscall");
  long number = -1;
  return (in >> number) && number == call;
}

// The first call blocks inside its Windows call (opening a FIFO that has no
// writer yet); a second class A call on another thread must wait for it.
TEST(LockClasses, TwoClassACallsAreSerialised) {
  char folder[] = "/tmp/mp12-fifo-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string fifo = std::string(folder) + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<bool> firstDone{false}, secondDone{false};
  std::atomic<DWORD> firstId{0}, secondId{0};
  HANDLE reader = INVALID_HANDLE_VALUE;
  std::thread first([&] {
    firstId = GetCurrentThreadId();
    DWORD error = 0;
    reader = ExApi_CreateFile(fifo.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr, &error);
    firstDone = true;
  });
  // The first call waits for a writer, inside lock 1.
  waitUntil([&] { return firstId != 0 && blockedInSystemCall(firstId, SYS_openat); });
  std::thread second([&] {
    secondId = GetCurrentThreadId();
    DWORD error = 0;
    ExApi_GetFileAttributes(folder, &error);
    secondDone = true;
  });
  waitUntil([&] { return secondDone || (secondId != 0 && ZunTestThreadWaitsForCriticalSection(secondId)); });
  EXPECT_FALSE(firstDone);
  EXPECT_FALSE(secondDone) << "the second call ran while the first held lock 1";
  const int writer = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  first.join();
  second.join();
  EXPECT_TRUE(secondDone);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  CloseHandle(reader);
  close(writer);
  unlink(fifo.c_str());
  rmdir(folder);
}

// A retrying allocation holds lock 1 only around each attempt, never across
// its 500 ms pauses: other class A calls go through meanwhile.
TEST(LockClasses, NoLockIsHeldWhileARetrySleeps) {
  ZunTestSetSleepScale(0.04);  // 20 ms pauses, about 1.2 s in all
  std::atomic<bool> allocationDone{false};
  std::thread allocation([&] {
    DWORD error = 0;
    ExMpMemAlloc(0x80000000u, &error);
    allocationDone = true;
  });
  std::this_thread::sleep_for(100ms);
  DWORD error = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 10; ++i) ExApi_GetCurrentProcessId(&error);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(allocationDone);
  EXPECT_LT(took, 150ms);
  allocation.join();
  ZunTestSetSleepScale(1);
}

}  // namespace
