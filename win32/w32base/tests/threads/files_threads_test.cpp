// Opens racing for one file from many threads: the sharing check and its
// recording are one step, so an exclusive open is never held twice.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "w32base/w32base.h"

namespace {

// Hammers the layer's file calls from eight threads, first with competing handles and then with a
// single shared one. Atomic counters collect what the threads see, and the checks follow once all
// of them have joined.
TEST(FileThreads, ExclusiveOpensNeverOverlap) {
  const std::string path = std::string(std::getenv("ZUN_HOME")) + "/drive_c/race.bin";
  HANDLE make = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(make, INVALID_HANDLE_VALUE);
  CloseHandle(make);
  std::atomic<int> holders{0}, overlaps{0}, opened{0}, refused{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
          // Other errors are not counted, so they make the final sum fall short of 1600.
          if (GetLastError() == ERROR_SHARING_VIOLATION) ++refused;
          continue;
        }
        // The increment yields the new count; anything but 1 means another thread holds the file
        // too.
        if (++holders != 1) ++overlaps;
        DWORD n;
        WriteFile(h, "x", 1, &n, nullptr);
        // Must come before CloseHandle: once the file is closed another thread may open it at once
        // and would count a false overlap.
        --holders;
        ++opened;
        CloseHandle(h);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(overlaps.load(), 0);
  // Without this, a run in which every open was refused would pass.
  EXPECT_GT(opened.load(), 0);
  EXPECT_EQ(opened.load() + refused.load(), 8 * 200);
}

TEST(FileThreads, OneHandleSharedByThreads) {
  const std::string path = std::string(std::getenv("ZUN_HOME")) + "/drive_c/shared.bin";
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (DWORD t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (DWORD i = 0; i < 100; ++i) {
        OVERLAPPED at{};
        // Each thread has its own block of 100 four-byte records: thread 2 with i = 5 writes 2005
        // at offset 820. The explicit offset keeps the threads from depending on the handle's
        // shared file position.
        at.Offset = (t * 100 + i) * 4;
        DWORD n;
        const DWORD value = t * 1000 + i;
        if (!LockFile(h, at.Offset, 0, 4, 0) || !WriteFile(h, &value, 4, &n, &at) ||
            !UnlockFile(h, at.Offset, 0, 4, 0)) {
          ++failures;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(GetFileSize(h, nullptr), 8u * 100u * 4u);
  for (DWORD t = 0; t < 8; ++t) {
    OVERLAPPED at{};
    // The last record of each thread; for thread 7 that is 7099 at offset 3196, the end of the
    // 3200 bytes.
    at.Offset = (t * 100 + 99) * 4;
    DWORD value = 0, n;
    ASSERT_TRUE(ReadFile(h, &value, 4, &n, &at));
    EXPECT_EQ(value, t * 1000 + 99);
  }
  CloseHandle(h);
}

}  // namespace
