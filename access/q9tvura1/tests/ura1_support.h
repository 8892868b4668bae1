// Helpers of the download library's tests: the local servers, and the
// window library's stand-in that records the progress messages.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "q9tvura1/q9tvura1.h"
#include "test_servers.h"
#include "w32base/w32base.h"
#include "w32inet/w32inet.h"

namespace ura1test {

using zun_test::TestServers;

// One recorded call: a message (window, number, wParam, lParam), or an
// EnableWindow as number 0 with wParam the new state.
typedef std::tuple<ULONG_PTR, UINT, WPARAM, LPARAM> Message;

inline HMODULE fakeUser() {
  static HMODULE module = LoadLibraryA(ZUN_TEST_OUT_DIR "/ura1_modules/w32user.so");
  return module;
}

inline std::vector<Message> takeMessages() {
  typedef int (*Take)(HWND*, UINT*, WPARAM*, LPARAM*, int);
  auto take = reinterpret_cast<Take>(reinterpret_cast<void (*)()>(GetProcAddress(fakeUser(), "ZunFakeUserTake")));
  HWND w[64];
  UINT m[64];
  WPARAM wp[64];
  LPARAM lp[64];
  int n = take ? take(w, m, wp, lp, 64) : 0;
  std::vector<Message> out;
  for (int i = 0; i < n; ++i) out.emplace_back(reinterpret_cast<ULONG_PTR>(w[i]), m[i], wp[i], lp[i]);
  return out;
}

inline HWND testWindow() { return reinterpret_cast<HWND>(0x00A0B0C0); }

class UraTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TestServers::get();
    ASSERT_NE(fakeUser(), nullptr);
  }
  void SetUp() override { takeMessages(); }
  void TearDown() override {
    ZunTestSetInternetErrorDlgAnswer(ERROR_CANCELLED, nullptr, nullptr, 0);
    ZunTestSetInternetTimeoutScale(1);
    QWSetCtrlmode(0);
    QWSetUraCache(1);
  }
  TestServers& servers() { return TestServers::get(); }
  std::string http(const std::string& path) { return servers().http(path); }
  std::string port(const char* name) { return std::to_string(servers().port(name)); }
  static std::string body(CQWInet& s, LONG result) {
    return result > 0 && s.GetData() ? std::string(reinterpret_cast<char*>(s.GetData()), result) : std::string();
  }
};

}  // namespace ura1test
