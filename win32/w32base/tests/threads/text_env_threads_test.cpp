// Code-page tables built and environment changed from several threads at
// once: the first conversions race to build the table, and each thread sets
// and reads its own variables while the others list the whole block.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "w32base/w32base.h"

namespace {

TEST(TextThreads, FirstConversionsAndEnvironmentChangesRace) {
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      char16_t wide[4];
      if (MultiByteToWideChar(932, 0, "\x93\xFA\x96\x7B", 4, wide, 4) != 2 || wide[0] != u'日') ++failures[t];
      const std::string name = "ZUN_T_THREAD_" + std::to_string(t);
      for (int i = 0; i < 200; ++i) {
        const std::string value = std::to_string(i);
        if (!SetEnvironmentVariableA(name.c_str(), value.c_str())) ++failures[t];
        char buffer[32];
        const std::string pattern = "%" + name + "%";
        if (ExpandEnvironmentStringsA(pattern.c_str(), buffer, sizeof buffer) != value.size() + 1 || value != buffer) {
          ++failures[t];
        }
        if (i % 20 == 0) FreeEnvironmentStringsA(GetEnvironmentStringsA());
      }
      SetEnvironmentVariableA(name.c_str(), nullptr);
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << t;
}

}  // namespace
