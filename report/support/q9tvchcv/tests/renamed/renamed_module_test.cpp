// The library finds its character routines through its own file name: the
// same code loaded under another name cannot make an environment.
#include <gtest/gtest.h>

#include "q9tvchcv/char_conv.h"
#include "w32base/w32base.h"

namespace {

template <typename F>
F entry(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

TEST(RenamedModule, EnvironmentsFailWithStatus3) {
  HMODULE module = LoadLibraryA(ZUN_TEST_OUT_DIR "/modules/ChcvRenamed.so");
  ASSERT_NE(module, nullptr) << GetLastError();
  ASSERT_EQ(GetModuleHandleA("Q9tvchcv.dll"), nullptr);
  auto setEnv = entry<PrCvEnv* (*)(int, int*)>(module, "PrCvCharSetEnv");
  ASSERT_NE(setEnv, nullptr);
  int status = -1;
  EXPECT_EQ(setEnv(PRCV_CODE_SJIS, &status), nullptr);
  EXPECT_EQ(status, PRCV_STATUS_NO_ROUTINE);
  // Conversion handles do not need the routines.
  auto start = entry<PrCvHandle* (*)(const char*, const char*, int*)>(module, "PrCvStartCharConv");
  auto end = entry<void (*)(PrCvHandle*)>(module, "PrCvEndCharConv");
  PrCvHandle* handle = start("UTF8", "sjis", &status);
  EXPECT_NE(handle, nullptr);
  EXPECT_EQ(status, PRCV_STATUS_OK);
  end(handle);
  EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
