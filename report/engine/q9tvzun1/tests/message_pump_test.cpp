// ZunWinGetmsg: queued messages reach their window; a WM_QUIT ends the pump.
#include <gtest/gtest.h>

#include <vector>

#include "engine.h"
#include "w32user/w32user.h"

namespace {

// Messages in the order the window procedure got them. It stands outside the test because the
// procedure is a plain callback that is handed no test object; the test clears it before each of
// its two parts.
std::vector<UINT> seen;

LRESULT CALLBACK recordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Creating and destroying the window sends system messages to this procedure too. Their numbers
  // lie below WM_USER, so only the posted test messages are recorded.
  if (msg >= WM_USER) seen.push_back(msg);
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST(MessagePump, DispatchesUntilTheQueueIsEmptyOrAQuitIsTaken) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = recordingProc;
  wc.lpszClassName = "ZunPumpTest";
  seen.clear();
  UnregisterClassA("ZunPumpTest", nullptr);  // a class of an earlier repetition
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND window = CreateWindowExA(0, "ZunPumpTest", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);

  PostMessageA(window, WM_USER + 1, 0, 0);
  PostMessageA(window, WM_USER + 2, 0, 0);
  EXPECT_EQ(ZunWinGetmsg(), 0);
  EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));

  seen.clear();
  PostMessageA(window, WM_USER + 3, 0, 0);
  // The quit stands between two messages, so the pump has to stop in the middle of the queue:
  // WM_USER + 3 is dispatched, the quit is taken, and WM_USER + 4 is still waiting for the
  // PeekMessageA below.
  PostMessageA(window, WM_QUIT, 0, 0);
  PostMessageA(window, WM_USER + 4, 0, 0);
  EXPECT_EQ(ZunWinGetmsg(), 0);
  EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 3}));
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 4u);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));  // the quit was not posted again
  DestroyWindow(window);
  // Empties the thread's queue, so that nothing left over reaches a later test.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  UnregisterClassA("ZunPumpTest", nullptr);
}

}  // namespace
