// Calls on one descriptor from several threads are serialised by the front
// end: every conversion gives the whole answer, and a close while others
// convert leaves them with -1, never with a released block.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "joq.h"
#include "w32base/w32base.h"

namespace {

struct Api {
  joq_iconv_open_fn open;
  joq_iconv_fn conv;
  joq_iconv_close_fn close;
};

Api load() {
  setenv("ZUN_MODULE_PATH", JOQ_FAKE_TABLE_DIR, 1);
  HMODULE m = LoadLibraryA("Q9TVICNV");
  auto fn = [&](const char* name) { return reinterpret_cast<void (*)()>(GetProcAddress(m, name)); };
  return {reinterpret_cast<joq_iconv_open_fn>(fn("iconv_open")), reinterpret_cast<joq_iconv_fn>(fn("iconv")),
          reinterpret_cast<joq_iconv_close_fn>(fn("iconv_close"))};
}

LONG convert(const Api& api, joqdesc cd, const std::string& in, std::string* out) {
  std::vector<BYTE> buffer(64);
  const BYTE* ip = reinterpret_cast<const BYTE*>(in.data());
  DWORD il = static_cast<DWORD>(in.size());
  BYTE* op = buffer.data();
  DWORD ol = static_cast<DWORD>(buffer.size());
  const LONG r = api.conv(cd, &ip, &il, &op, &ol);
  out->assign(reinterpret_cast<char*>(buffer.data()), static_cast<std::size_t>(op - buffer.data()));
  return r;
}

TEST(DescriptorThreads, ConversionsOnOneDescriptorAreSerialised) {
  const Api api = load();
  joqdesc cd = api.open("VUDAUGKANA", "SJIS");
  ASSERT_NE(cd, JOQ_NO_DESC);
  // Each text starts and ends in single-byte mode, so every call's answer is
  // the same whatever ran before it.
  const std::string text =
      "A\x88\x9F"
      "B";
  std::string expected;
  ASSERT_EQ(convert(api, cd, text, &expected), 0);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        std::string out;
        if (convert(api, cd, text, &out) != 0 || out != expected) ++wrong;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(api.close(cd), 0);
}

TEST(DescriptorThreads, CloseWhileOthersConvert) {
  const Api api = load();
  joqdesc cd = api.open("SJIS", "UJIS");
  ASSERT_NE(cd, JOQ_NO_DESC);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < 300; ++i) {
        std::string out;
        const LONG r = convert(api, cd, "A\xB4\xC1", &out);
        if (r == -1) break;  // closed meanwhile
      }
    });
  }
  go = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(api.close(cd), 0);
  for (auto& t : threads) t.join();
  std::string out;
  EXPECT_EQ(convert(api, cd, "A", &out), -1);
}

}  // namespace
