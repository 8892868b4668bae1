// The version query through the module's export table, as an application
// that loads the library by name reaches it.
#include <gtest/gtest.h>

#include <cstring>

#include "q9tvmick/q9tvmick.h"
#include "w32base/w32base.h"

namespace {

// Checks the version entries twice: called directly, and looked up by name in the loaded module.
// The buffer is two bytes longer than the text and prefilled with 0x5A, so a write past the eighth
// byte would show. The second test compares addresses, which match only if the name lookup reaches
// the same functions the test is linked against.
TEST(VersionLevel, WritesEightBytesAndReturnsTheTerminator) {
  char buffer[PS_VERSIONLEVEL_SIZE + 2];
  std::memset(buffer, 0x5A, sizeof buffer);
  char* end = ps_get_versionlevel(buffer);
  EXPECT_EQ(end, buffer + 7);
  EXPECT_EQ(std::memcmp(buffer, "V7.2L10\0", 8), 0);
  EXPECT_EQ(buffer[8], 0x5A);
  EXPECT_EQ(buffer[9], 0x5A);
}

TEST(VersionLevel, EntriesAnswerByNameThroughTheModule) {
  HMODULE module = LoadLibraryA("Q9TVMICK.DLL");
  ASSERT_NE(module, nullptr) << GetLastError();
  const struct {
    const char* name;
    void* function;
  } exports[] = {
      {"ps_get_versionlevel", reinterpret_cast<void*>(&ps_get_versionlevel)},
      {"ps_get_capability", reinterpret_cast<void*>(&ps_get_capability)},
      {"ps_query_support_level", reinterpret_cast<void*>(&ps_query_support_level)},
  };
  // The name is streamed so that a mismatch tells which export failed.
  for (const auto& e : exports)
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module, e.name)), e.function) << e.name;
  EXPECT_EQ(ps_get_capability(), 1);
  EXPECT_EQ(ps_query_support_level(), 1);
  EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
