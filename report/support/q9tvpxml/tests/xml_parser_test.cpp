// The XML parser library loaded as the report engine loads it: the parser
// thread started by ordinal on a parser block ends at once with exit code 0
// and leaves the block as it was; the structure entries make nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "w32base/w32base.h"

namespace {

TEST(XmlParser, ThreadEndsAtOnceAndLeavesTheBlockAlone) {
  HMODULE module = LoadLibraryA("Q9TVPXML.dll");
  ASSERT_NE(module, nullptr);
  auto thread = reinterpret_cast<LPTHREAD_START_ROUTINE>(GetProcAddress(module, MAKEINTRESOURCE(1)));
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(reinterpret_cast<FARPROC>(thread), GetProcAddress(module, "PvXmlParserThread"));

  // A parser block as the engine makes it: zero-filled behind its tag, with
  // the status word and two events further on.
  alignas(8) unsigned char block[256] = {};
  std::memcpy(block, "PXML", 4);
  unsigned char before[sizeof block];
  std::memcpy(before, block, sizeof block);
  DWORD id = 0;
  HANDLE handle = CreateThread(nullptr, 0, thread, block, 0, &id);
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(WaitForSingleObject(handle, 5000), WAIT_OBJECT_0);
  DWORD exitCode = STILL_ACTIVE;
  ASSERT_TRUE(GetExitCodeThread(handle, &exitCode));
  EXPECT_EQ(exitCode, 0u);
  CloseHandle(handle);
  EXPECT_EQ(std::memcmp(block, before, sizeof block), 0);

  using Create = void*(WINAPI*)(ULONG_PTR, ULONG_PTR, ULONG_PTR);
  using Free = void(WINAPI*)(void*);
  auto create = reinterpret_cast<Create>(GetProcAddress(module, MAKEINTRESOURCE(2)));
  auto release = reinterpret_cast<Free>(GetProcAddress(module, MAKEINTRESOURCE(3)));
  ASSERT_NE(create, nullptr);
  ASSERT_NE(release, nullptr);
  EXPECT_EQ(reinterpret_cast<FARPROC>(create), GetProcAddress(module, "PvXmlCreateXmlStruct"));
  EXPECT_EQ(reinterpret_cast<FARPROC>(release), GetProcAddress(module, "PvXmlFreeXmlStruct"));
  EXPECT_EQ(create(1, 2, 3), nullptr);
  release(block);
  EXPECT_EQ(std::memcmp(block, before, sizeof block), 0);
  EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCE(4)), nullptr);
  EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
