// The engine's busy flag lets exactly one of many threads in.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "q9tvzun1/q9tvzun1.h"

// ZunExecCheck returns 0 to the caller that takes the flag and -1 while it is held; ZunExecOff
// frees it for the next round.
TEST(ExecFlag, OneCallerOfManyGetsIn) {
  EXPECT_EQ(ZunExecCheck(), 0);
  EXPECT_EQ(ZunExecCheck(), -1);
  ZunExecOff();
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> in{0}, ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t)
      threads.emplace_back([&] {
        // Counts arrivals so all 16 threads call at nearly the same moment.
        ++ready;
        while (ready.load() < 16) std::this_thread::yield();
        if (ZunExecCheck() == 0) ++in;
      });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(in.load(), 1) << round;
    ZunExecOff();
  }
}
