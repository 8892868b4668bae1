// Many threads opening, reading and closing at once: no handle is handed
// out twice while it is open, and every thread reads back its own bytes.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../test_files.h"

using namespace uratest;

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 60;
constexpr int kOpenAtOnce = 30;  // 240 open files: the table grows while threads work

TEST(UraThreads, HandlesStayDistinctAndNoDataIsLost) {
  const std::string folder = workFolder();
  for (int t = 0; t < kThreads; ++t) {
    writeFile(folder + "/t" + std::to_string(t), std::string(1000 + t, static_cast<char>('a' + t)));
  }
  std::mutex openLock;
  std::set<UraHandle> open;
  std::atomic<int> failures{0};
  auto worker = [&](int t) {
    const std::string path = folder + "/t" + std::to_string(t);
    const std::string expected(1000 + t, static_cast<char>('a' + t));
    for (int round = 0; round < kRounds; ++round) {
      std::vector<UraHandle> mine;
      for (int i = 0; i < kOpenAtOnce; ++i) {
        const UraHandle file = openForRead(path);
        if (file < URA_FIRST_HANDLE) {
          ++failures;
          continue;
        }
        std::lock_guard<std::mutex> lock(openLock);
        if (!open.insert(file).second) ++failures;  // handed out twice
        mine.push_back(file);
      }
      for (const UraHandle file : mine) {
        if (readAll(file) != expected) ++failures;
        {
          std::lock_guard<std::mutex> lock(openLock);
          open.erase(file);
        }
        if (!UraCloseHandle(file)) ++failures;
      }
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(worker, t);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  const UraHandle first = openForRead(folder + "/t0");
  EXPECT_EQ(first, 1500) << "every entry was freed";
  EXPECT_TRUE(UraCloseHandle(first));
}

}  // namespace
