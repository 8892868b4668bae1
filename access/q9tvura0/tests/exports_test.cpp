// The library as its callers bind it: loaded by name, every entry found by
// its name and by its ordinal (callers that link by ordinal and the
// platform layer that binds nine entries by name).
#include <gtest/gtest.h>

#include "test_files.h"

namespace {

TEST(UraExports, EveryEntryByNameAndOrdinal) {
  struct Export {
    const char* name;
    WORD ordinal;
    FARPROC address;
  };
  const auto address = [](auto fn) { return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(fn)); };
  const Export exports[] = {
      {"UraCreateFile", 1, address(&UraCreateFile)},   {"UraReadFile", 2, address(&UraReadFile)},
      {"UraCloseHandle", 3, address(&UraCloseHandle)}, {"UraSetFilePointer", 4, address(&UraSetFilePointer)},
      {"UraGetFileSize", 5, address(&UraGetFileSize)}, {"UraSearchPath", 6, address(&UraSearchPath)},
      {"QWebMakeURL", 7, address(&QWebMakeURL)},       {"UraMakeURL", 8, address(&UraMakeURL)},
      {"UraMakePath", 9, address(&UraMakePath)},       {"UraWriteFile", 10, address(&UraWriteFile)},
      {"UraChkProtcol", 11, address(&UraChkProtcol)},  {"UraCreateFileAsFile", 12, address(&UraCreateFileAsFile)},
      {"UraDeleteFile", 13, address(&UraDeleteFile)},
  };
  HMODULE module = LoadLibraryA("q9tvura0.dll");
  ASSERT_NE(module, nullptr) << GetLastError();
  for (const Export& e : exports) {
    EXPECT_EQ(GetProcAddress(module, e.name), e.address) << e.name;
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCE(e.ordinal)), e.address) << e.name;
  }
  EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCE(14)), nullptr);
  EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
