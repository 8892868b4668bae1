// The layer's test API: failures of chosen calls, the clock and the sleep
// scale, seen through ordinary calls.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "w32base/w32base.h"

namespace {

// Drives the test API through ordinary layer calls: failures are armed, the clock is set or sleeps
// are scaled, and the effect is read from the results. This probe makes exactly one CreateFileA
// call, so the number of probes equals the number of calls the failure counter sees. The settings
// outlast a single call, so the tests put them back.
bool opens() {
  const std::string path = std::string(std::getenv("ZUN_HOME")) + "/probe.txt";
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

}  // namespace

TEST(TestApi, FailuresHitTheChosenCallsOnly) {
  struct Case {
    // The first failing call, counted from 1, and how many fail in a row: 2 and 3 fail calls 2, 3
    // and 4, giving "oxxxo".
    int k, count;
    std::string pattern;  // o: opens, x: fails
  } cases[] = {{1, 1, "xoooo"}, {3, 1, "ooxoo"}, {2, 3, "oxxxo"}, {1, 100, "xxxxx"}};
  for (const auto& c : cases) {
    ZunTestFailCalls("CreateFileA", c.k, c.count, ERROR_SHARING_VIOLATION);
    std::string seen;
    for (int i = 0; i < 5; ++i) {
      bool ok = opens();
      seen += ok ? 'o' : 'x';
      if (!ok) {
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
      }
    }
    EXPECT_EQ(seen, c.pattern) << c.k << "," << c.count;
    // With a count of 100 only five failures are used up; the rest would spill into the next case.
    ZunTestClearFailures();
  }
  ZunTestFailCall("CreateFileA", 2, ERROR_ACCESS_DENIED);
  EXPECT_TRUE(opens());
  EXPECT_FALSE(opens());
  EXPECT_TRUE(opens());
}

TEST(TestApi, ClockAndSleeps) {
  ZunTestSetClock(946684800000LL);  // 2000-01-01 00:00:00 UTC
  SYSTEMTIME st;
  GetSystemTime(&st);
  EXPECT_EQ(st.wYear, 2000);
  EXPECT_EQ(st.wMonth, 1);
  const DWORD before = GetTickCount();
  ZunTestAdvanceClock(3600000);
  GetSystemTime(&st);
  EXPECT_EQ(st.wHour, 1);
  // At least, not exactly, since real time may also pass between the two readings.
  EXPECT_GE(GetTickCount() - before, 3600000u);
  ZunTestRealClock();
  GetSystemTime(&st);
  EXPECT_GT(st.wYear, 2020);

  ZunTestSetSleepScale(0);
  // Measured with the standard library's clock, independent of the layer's GetTickCount.
  auto start = std::chrono::steady_clock::now();
  Sleep(60000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  ZunTestSetSleepScale(1);
}
