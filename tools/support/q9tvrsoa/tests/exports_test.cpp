// The library as the tool binds it: loaded by name, every entry found by its
// name and by its ordinal.
#include "sdt_test_support.h"

namespace {

TEST(SdtExports, EveryEntryByNameAndOrdinal) {
  struct Export {
    const char* name;
    WORD ordinal;
    FARPROC address;
  };
  // Casting through void (*)() brings entries of different signatures to the one type that
  // GetProcAddress returns.
  const auto address = [](auto fn) { return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(fn)); };
  // The ordinals are written out rather than counted, so two swapped exports fail the test.
  const Export exports[] = {
      {"SdtCmnAdminCheck", 1, address(&SdtCmnAdminCheck)},
      {"SdtCmnCreateDirectory", 2, address(&SdtCmnCreateDirectory)},
      {"SdtCmnDeleteDirectory", 3, address(&SdtCmnDeleteDirectory)},
      {"SdtCmnDiskFreeSpace", 4, address(&SdtCmnDiskFreeSpace)},
      {"SdtCmnFileCopy", 5, address(&SdtCmnFileCopy)},
      {"SdtCmnFileInfo", 6, address(&SdtCmnFileInfo)},
      {"SdtCmnGetLongFileName", 7, address(&SdtCmnGetLongFileName)},
      {"SdtCmnStartupCommand", 8, address(&SdtCmnStartupCommand)},
      {"SdtCmnGetOsInfo9X", 9, address(&SdtCmnGetOsInfo9X)},
      {"SdtCmnPathChk", 10, address(&SdtCmnPathChk)},
      {"SdtCmnPressInfo", 11, address(&SdtCmnPressInfo)},
      {"SdtCmnRegList", 12, address(&SdtCmnRegList)},
      {"SdtCmnRegValue", 13, address(&SdtCmnRegValue)},
  };
  HMODULE module = LoadLibraryA("q9tvrsoa.dll");
  // Stops here on failure, since the lookups below need a loaded module.
  ASSERT_NE(module, nullptr) << GetLastError();
  for (const Export& e : exports) {
    // Equal addresses also show that loading by name gave the module this test is linked with, not
    // a second copy.
    EXPECT_EQ(GetProcAddress(module, e.name), e.address) << e.name;
    // MAKEINTRESOURCE puts the ordinal into the pointer's low word, which is how the lookup tells
    // it from a name.
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCE(e.ordinal)), e.address) << e.name;
  }
  // One past the last ordinal, so an entry added at 14 must be listed above.
  EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCE(14)), nullptr);
  EXPECT_EQ(SdtCmnPressInfo("a", "b"), 0u);
  EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
