// The cancel wrapper goes to the asynchronous cancel, or fails while
// _QW_ID exists and no web display library is there.
#include <gtest/gtest.h>

#include "q9tvmd01/q9tvmd01.h"
#include "w32base/testapi.h"
#include "w32base/w32base.h"
#include "w32user/w32user.h"

namespace {

void restartWith(const char* qwId) {
  SetEnvironmentVariableA("_QW_ID", qwId);
  ASSERT_TRUE(ZunTestRestartModule(GetModuleHandleA("Q9TVMD01.DLL")));
}

TEST(CancelWrapper, ForwardsOrFailsByTheVariable) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "CancelWrapperTest";
  ASSERT_NE(RegisterClassA(&wc), 0);
  const HWND window = CreateWindowExA(0, "CancelWrapperTest", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  const DWORD block[1] = {DWORD(reinterpret_cast<ULONG_PTR>(window))};
  MSG message{};
  EXPECT_EQ(DoldACancel(block), 0);
  ASSERT_TRUE(PeekMessageA(&message, window, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, 0x502u);

  restartWith("");
  EXPECT_EQ(DoldACancel(block), -1);
  EXPECT_FALSE(PeekMessageA(&message, window, 0, 0, PM_REMOVE));
  restartWith(nullptr);
  SetEnvironmentVariableA("_QW_ID", "1");  // set only after attach
  EXPECT_EQ(DoldACancel(block), -1);
  SetEnvironmentVariableA("_QW_ID", nullptr);
  DestroyWindow(window);
  UnregisterClassA("CancelWrapperTest", nullptr);
}

}  // namespace
