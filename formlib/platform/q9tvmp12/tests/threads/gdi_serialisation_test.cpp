// The GDI serialisation flag: 0 until a module open on Windows 95, 98 or Me
// sets it for the rest of the process; class G wrappers then take lock 1.
// The flag is never cleared: the test runs in a child process of its own.
#include <gtest/gtest.h>

#include "lock_probe.h"
#include "q9tvmp12/q9tvmp12.h"
#include "steps_in_child.h"

namespace {

TEST(GdiSerialisation, ClassGLocksOnlyAfterAnOpenOnWindows98) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(zun_test::stepsInChild([] {
                DWORD error = 0;
                auto classG = [&] { ExApi_GetStockObject(0, &error); };
                ZunTestSetVersion(4, 10, 1998, 1, " A ", 0, 0);
                EXPECT_FALSE(waitsForLock(1, classG)) << "no module open yet";
                ZunTestResetVersion();
                EXMPTBL* nt = ExMpModOpen(&error);
                ASSERT_NE(nt, nullptr);
                EXPECT_FALSE(waitsForLock(1, classG)) << "an open on the NT family leaves the flag";
                ZunTestSetVersion(4, 10, 1998, 1, " A ", 0, 0);
                EXMPTBL* win98 = ExMpModOpen(&error);
                ASSERT_NE(win98, nullptr);
                ZunTestResetVersion();
                EXPECT_TRUE(waitsForLock(1, classG));
                EXPECT_TRUE(waitsForLock(1, [&] { ExApi_CharNext("ab", &error); }));
                EXPECT_FALSE(waitsForLock(1, [&] { ExApi_Sleep(0, &error); })) << "class N stays unlocked";
                ExMpModClose(win98);
                ExMpModClose(nt);
                EXPECT_TRUE(waitsForLock(1, classG)) << "the flag outlives the contexts";
              })),
              testing::ExitedWithCode(0), "");
}

}  // namespace
