// Windows of another process: a child process's window is queried, sent to
// (with 64-bit parameters, texts and copied data, and a call back into this
// process while it waits), moved, made a parent, and reached by a broadcast.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "w32user/w32user.h"

namespace {

LRESULT CALLBACK host(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_USER + 3) return 77;
  return DefWindowProcA(hwnd, msg, wp, lp);
}

TEST(OtherProcesses, AWindowOfAChildProcessAnswersAsIfItWereLocal) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = host;
  wc.lpszClassName = "Host";
  RegisterClassA(&wc);
  HWND mine = CreateWindowExA(0, "Host", "host", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                              nullptr);
  ASSERT_NE(mine, nullptr);

  const std::string child = std::string(ZUN_TEST_OUT_DIR) + "/w32user_child_peer";
  FILE* out = popen(child.c_str(), "r");
  ASSERT_NE(out, nullptr);
  unsigned long long number = 0;
  ASSERT_EQ(fscanf(out, "%llx", &number), 1);
  HWND peer = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(number));

  EXPECT_TRUE(IsWindow(peer));
  char text[64] = {};
  EXPECT_EQ(GetWindowTextA(peer, text, sizeof text), 11);
  EXPECT_STREQ(text, "peer window");
  EXPECT_EQ(GetClassNameA(peer, text, sizeof text), 4);
  EXPECT_STREQ(text, "Peer");
  RECT r{};
  ASSERT_TRUE(GetWindowRect(peer, &r));
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.right, 310);
  DWORD pid = 0;
  EXPECT_NE(GetWindowThreadProcessId(peer, &pid), 0u);
  EXPECT_NE(pid, static_cast<DWORD>(getpid()));

  const WPARAM big = 0x100000002ull;
  EXPECT_EQ(SendMessageA(peer, WM_USER + 1, big, 0x300000004ll), 0x400000006ll);
  // The peer calls this process back while this call waits for it.
  EXPECT_EQ(SendMessageA(peer, WM_USER + 2, reinterpret_cast<WPARAM>(mine), 0), 78);

  EXPECT_TRUE(SetWindowTextA(peer, "renamed"));
  EXPECT_EQ(SendMessageA(peer, WM_GETTEXT, 5, reinterpret_cast<LPARAM>(text)), 4);
  EXPECT_STREQ(text, "rena");
  const BYTE bytes[] = {1, 2, 3};
  COPYDATASTRUCT copy{100, sizeof bytes, const_cast<BYTE*>(bytes)};
  EXPECT_EQ(SendMessageA(peer, WM_COPYDATA, reinterpret_cast<WPARAM>(mine), reinterpret_cast<LPARAM>(&copy)), 106);

  EXPECT_TRUE(MoveWindow(peer, 50, 60, 200, 100, TRUE));
  ASSERT_TRUE(GetClientRect(peer, &r));
  EXPECT_EQ(r.right, 200 - 2 * GetSystemMetrics(SM_CXFRAME));
  // The host's embedding: this process's window becomes a child of the peer's.
  SetWindowLongPtrA(mine, GWL_STYLE, WS_CHILD | WS_VISIBLE);
  EXPECT_EQ(SetParent(mine, peer), GetDesktopWindow());
  EXPECT_EQ(GetParent(mine), peer);

  EXPECT_TRUE(PostMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0));
  EXPECT_TRUE(PostMessageA(peer, WM_USER + 9, 0, 0));
  char line[64] = {};
  ASSERT_NE(fgets(line, sizeof line, out), nullptr);  // the rest of the handle line
  ASSERT_NE(fgets(line, sizeof line, out), nullptr);
  EXPECT_STREQ(line, "fontchange 1\n");
  EXPECT_EQ(pclose(out), 0);
  EXPECT_FALSE(IsWindow(peer));
  EXPECT_EQ(SendMessageA(peer, WM_USER + 1, 1, 1), 0);
  DestroyWindow(mine);
}

}  // namespace
