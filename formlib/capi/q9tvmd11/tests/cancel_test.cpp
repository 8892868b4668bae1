// The asynchronous cancel posts 0x502 to the window of the block's first
// word, and refuses a block without a window.
#include <gtest/gtest.h>

#include "q9tvmd11/q9tvmd11.h"
#include "w32user/w32user.h"

namespace {

HWND makeWindow() {
  // The static initializer registers the class once per process; a second RegisterClassA with the
  // same name would fail, and both tests call this helper.
  static const ATOM kClass = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "CancelTestWindow";
    return RegisterClassA(&wc);
  }();
  return kClass ? CreateWindowExA(0, "CancelTestWindow", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr)
                : nullptr;
}

TEST(Cancel, PostsTheCancelMessageToTheBlocksWindow) {
  const HWND window = makeWindow();
  ASSERT_NE(window, nullptr);
  // The second word is filled to show that only the first one selects the window.
  const DWORD block[2] = {DWORD(reinterpret_cast<ULONG_PTR>(window)), 0x55};
  EXPECT_EQ(DoldACancelEx(block), 0);
  MSG message{};
  ASSERT_TRUE(PeekMessageA(&message, window, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, 0x502u);
  EXPECT_EQ(message.wParam, 0u);
  EXPECT_EQ(message.lParam, 0);
  // An empty queue now proves that exactly one message was posted.
  EXPECT_FALSE(PeekMessageA(&message, window, 0, 0, PM_REMOVE));
  DestroyWindow(window);
}

TEST(Cancel, ABlockWithoutAWindowIsRefused) {
  // The window is destroyed at once to get a handle number that was valid and no longer is; zero
  // and an arbitrary number complete the cases.
  const HWND gone = makeWindow();
  DestroyWindow(gone);
  const DWORD blocks[][1] = {{DWORD(reinterpret_cast<ULONG_PTR>(gone))}, {0}, {0x7FFFFF}};
  for (const auto& block : blocks) EXPECT_EQ(DoldACancelEx(block), -1) << block[0];
  EXPECT_EQ(DoldACancelEx(nullptr), -1);
}

}  // namespace
