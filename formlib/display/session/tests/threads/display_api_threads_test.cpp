// Two threads open, write to and close display sessions of their own at
// once while a third asks DoldGetInfEx in a loop, which walks the session
// list without the API lock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "display_api.h"

namespace {

constexpr int kRounds = 40;

TEST(DisplayApiThreads, OpensWritesAndClosesWhileTheListIsWalked) {
  char pattern[] = "/tmp/dthreads_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string file = std::string(pattern) + "/w.wdi";
  std::ofstream(file, std::ios::binary) << "TITLE \"threads\"\r\n";
  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  std::thread walker([&] {
    while (!done) {
      // No session has a barcode reader open: always null.
      if (DoldGetInfEx(0) != nullptr) ++failures;
    }
  });
  const auto worker = [&] {
    for (int i = 0; i < kRounds; ++i) {
      DoldOpenArea area{};
      area.codeType = 1;
      MpFeedbackArea f{};
      WCT* session = DoldOpenEx(&area, &f, file.c_str(), nullptr);
      if (session == reinterpret_cast<WCT*>(-1)) {
        ++failures;
        continue;
      }
      MpFeedbackArea w{};
      std::memcpy(w.recordKind, "CT", 2);
      std::memcpy(w.verb, "#WID", 4);
      if (DoldWriteEx(session, &w, nullptr) != 0) ++failures;
      MpFeedbackArea c{};
      if (DoldCloseEx(session, &c) != 0) ++failures;
    }
  };
  std::thread first(worker), second(worker);
  first.join();
  second.join();
  done = true;
  walker.join();
  EXPECT_EQ(failures, 0);
  std::system(("rm -rf '" + std::string(pattern) + "'").c_str());
}

}  // namespace
