// The report engine finds the library's entries by ordinal: each ordinal and
// each name reaches the function that the header declares.
#include <gtest/gtest.h>

#include "q9tvzun2/decimal.h"
#include "w32base/w32base.h"

namespace {

// Looks each library entry up twice, by ordinal and by name, and compares both results with the
// function's address as the test itself sees it. The address helper turns the looked-up pointer
// into a plain data pointer, so that functions of different signatures fit one table.
void* address(FARPROC proc) { return reinterpret_cast<void*>(proc); }

TEST(Exports, OrdinalsAndNamesReachTheFunctions) {
  HMODULE module = LoadLibraryA("Q9TVZUN2.DLL");
  // The lookups below need a loaded module, so a failed load ends the test here.
  ASSERT_NE(module, nullptr) << GetLastError();
  const struct {
    WORD ordinal;
    const char* name;
    void* function;
  } exports[] = {
      {2, "dppack", reinterpret_cast<void*>(&dppack)},
      {3, "dpad", reinterpret_cast<void*>(&dpad)},
      {4, "dpdd", reinterpret_cast<void*>(&dpdd)},
      {5, "dpmd", reinterpret_cast<void*>(&dpmd)},
      {6, "dpsd", reinterpret_cast<void*>(&dpsd)},
      {7, "dpunpk", reinterpret_cast<void*>(&dpunpk)},
      {8, "ZUNbintodec", reinterpret_cast<void*>(&ZUNbintodec)},
      {9, "dpczd", reinterpret_cast<void*>(&dpczd)},
  };
  for (const auto& e : exports) {
    EXPECT_EQ(address(GetProcAddress(module, MAKEINTRESOURCE(e.ordinal))), e.function) << e.name;
    EXPECT_EQ(address(GetProcAddress(module, e.name)), e.function) << e.name;
  }
  // The table runs from 2 to 9; its two neighbours must stay unassigned.
  EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCE(1)), nullptr);
  EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCE(10)), nullptr);
  EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
