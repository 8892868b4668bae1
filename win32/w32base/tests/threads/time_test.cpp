// Time, Sleep and the interlocked operations.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "w32base/w32base.h"

namespace {

using Clock = std::chrono::steady_clock;

// Checks wall clock, tick and performance counters, sleeps, wait timeouts and the interlocked
// operations. The test clock and the two scales outlast a single test, so TearDown returns to the
// real clock and sets both scales to 1.0, even after a failure. A test that changes one of them
// has to use this fixture. Elapsed time in the scale tests is measured with the standard steady
// clock, independent of the calls under test.
class TimeTest : public testing::Test {
 protected:
  void TearDown() override {
    ZunTestRealClock();
    ZunTestSetSleepScale(1.0);
    ZunTestSetWaitScale(1.0);
  }
};

TEST_F(TimeTest, TestClockMovesTheWallClock) {
  // 2024-02-29 23:59:58.750 UTC, a Thursday.
  const LONGLONG instant = 1709251198750LL;
  ZunTestSetClock(instant);
  SYSTEMTIME st{};
  GetSystemTime(&st);
  EXPECT_EQ(st.wYear, 2024);
  EXPECT_EQ(st.wMonth, 2);
  EXPECT_EQ(st.wDay, 29);
  // Days count from Sunday as 0, so Thursday is 4.
  EXPECT_EQ(st.wDayOfWeek, 4);
  EXPECT_EQ(st.wHour, 23);
  EXPECT_EQ(st.wMinute, 59);
  EXPECT_EQ(st.wSecond, 58);
  // The clock runs on from the instant it was set to, so the milliseconds may already be past 750.
  EXPECT_GE(st.wMilliseconds, 750);

  FILETIME ft{};
  GetSystemTimeAsFileTime(&ft);
  const ULONGLONG value = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  // A FILETIME counts steps of 100 ns from 1601. The sum adds the milliseconds between 1601 and
  // 1970, and the factor 10000 turns milliseconds into such steps.
  const ULONGLONG expected = (instant + 11644473600000ULL) * 10000ULL;
  EXPECT_GE(value, expected);
  EXPECT_LT(value, expected + 10000ULL * 1000);  // within a second of it

  const std::time_t seconds = instant / 1000;
  std::tm local{};
  // The C library converts the same second, so the comparison holds in whatever time zone the test
  // runs.
  localtime_r(&seconds, &local);
  GetLocalTime(&st);
  EXPECT_EQ(st.wHour, local.tm_hour);
  EXPECT_EQ(st.wDay, local.tm_mday);

  const DWORD ticks = GetTickCount();
  // Moves the tick count and the wall clock together: 23:59:58.750 plus 5 s is 00:00:03.750 on the
  // first of March.
  ZunTestAdvanceClock(5000);
  EXPECT_GE(GetTickCount() - ticks, 5000u);
  GetSystemTime(&st);
  EXPECT_EQ(st.wMonth, 3);  // leap day over
  EXPECT_EQ(st.wDay, 1);
}

TEST_F(TimeTest, PerformanceCounterRunsForward) {
  LARGE_INTEGER frequency{}, first{}, second{};
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  ASSERT_GT(frequency.QuadPart, 0);
  ASSERT_TRUE(QueryPerformanceCounter(&first));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(QueryPerformanceCounter(&second));
  const double seconds =
      static_cast<double>(second.QuadPart - first.QuadPart) / static_cast<double>(frequency.QuadPart);
  EXPECT_GE(seconds, 0.019);
  EXPECT_LT(seconds, 2.0);
}

TEST_F(TimeTest, SleepFollowsTheSleepScale) {
  struct Case {
    double scale;
    DWORD ms;
    long long atLeast, below;
  };
  // The scale multiplies the time: 500 ms at 0.1 become 50, and 100000 at 0.0 become none. In the
  // scaled cases the upper bound lies below the unscaled time, so ignoring the scale fails.
  for (const Case& c : {Case{1.0, 60, 60, 1000}, Case{0.0, 100000, 0, 100}, Case{0.1, 500, 50, 450}}) {
    ZunTestSetSleepScale(c.scale);
    const auto start = Clock::now();
    Sleep(c.ms);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_GE(took, c.atLeast) << c.scale;
    EXPECT_LT(took, c.below) << c.scale;
  }
}

TEST_F(TimeTest, WaitTimeOutsFollowTheWaitScale) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  // Each 60000 ms wait shrinks to 60 ms, so the two calls together take at least 120.
  ZunTestSetWaitScale(0.001);
  auto start = Clock::now();
  EXPECT_EQ(WaitForSingleObject(event, 60000), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForMultipleObjects(1, &event, FALSE, 60000), static_cast<DWORD>(WAIT_TIMEOUT));
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_GE(took, 120);
  EXPECT_LT(took, 5000);
  // Scaling must leave INFINITE alone, or an endless wait would turn into one that times out.
  EXPECT_EQ(ZunTestScaledWait(INFINITE), INFINITE);
  EXPECT_EQ(ZunTestScaledWait(0), 0u);
  // The sleep scale leaves waits alone.
  ZunTestSetWaitScale(1.0);
  ZunTestSetSleepScale(0.0);
  start = Clock::now();
  EXPECT_EQ(WaitForSingleObject(event, 100), static_cast<DWORD>(WAIT_TIMEOUT));
  took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_GE(took, 100);
  CloseHandle(event);
}

TEST(Interlocked, ResultsAndAtomicity) {
  LONG volatile value = 5;
  // Increment and decrement return the new value, the exchange calls the old one: the add returns
  // 9 and leaves 12.
  EXPECT_EQ(InterlockedIncrement(&value), 6);
  EXPECT_EQ(InterlockedDecrement(&value), 5);
  EXPECT_EQ(InterlockedExchange(&value, 9), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&value, 3), 9);
  EXPECT_EQ(value, 12);
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 7), 12);  // no match: unchanged
  EXPECT_EQ(value, 12);
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 12), 12);
  EXPECT_EQ(value, 1);
  int a = 0, b = 0;
  PVOID volatile pointer = &a;
  EXPECT_EQ(InterlockedExchangePointer(&pointer, &b), &a);
  // The pointer holds &b, which does not match the comparand &a, so nothing is stored and &b comes
  // back.
  EXPECT_EQ(InterlockedCompareExchangePointer(&pointer, &a, &a), &b);
  EXPECT_EQ(pointer, &b);

  LONG volatile counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      // Four threads with 10000 steps each must give exactly 40000; a lost update would show as
      // less.
      for (int i = 0; i < 10000; ++i) InterlockedIncrement(&counter);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
}

}  // namespace
