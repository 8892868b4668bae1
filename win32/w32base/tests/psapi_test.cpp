// The process's module list and module information, reached as callers
// reach them: through the PSAPI module's export table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "w32base/w32base.h"

namespace {

using EnumModules = BOOL(WINAPI*)(HANDLE, HMODULE*, DWORD, LPDWORD);
using ModuleInformation = BOOL(WINAPI*)(HANDLE, HMODULE, LPMODULEINFO, DWORD);

// Loads PSAPI.DLL for each test and takes both functions from its export table, so the tests also
// cover the module's exports. SetUp stops at the first missing piece, which keeps a test body from
// calling a null pointer. TearDown gives back the reference that SetUp took; the handle in psapi
// serves the tests as a module known to be loaded.
class ProcessModules : public testing::Test {
 protected:
  void SetUp() override {
    setenv("ZUN_MODULE_PATH", ZUN_TEST_OUT_DIR "/modules", 1);
    psapi = LoadLibraryA("PSAPI.DLL");
    ASSERT_NE(psapi, nullptr) << GetLastError();
    // The detour through void* keeps the compiler from warning about a cast between unlike
    // function types.
    enumModules = reinterpret_cast<EnumModules>(reinterpret_cast<void*>(GetProcAddress(psapi, "EnumProcessModules")));
    information =
        reinterpret_cast<ModuleInformation>(reinterpret_cast<void*>(GetProcAddress(psapi, "GetModuleInformation")));
    ASSERT_NE(enumModules, nullptr);
    ASSERT_NE(information, nullptr);
  }
  void TearDown() override { FreeLibrary(psapi); }

  // Asks twice: the first call has no room and only learns the size in bytes, the second fills a
  // list of that size. No module may be loaded or freed between the calls, or the list would no
  // longer match.
  std::vector<HMODULE> modules() {
    DWORD needed = 0;
    EXPECT_TRUE(enumModules(GetCurrentProcess(), nullptr, 0, &needed));
    std::vector<HMODULE> list(needed / sizeof(HMODULE));
    EXPECT_TRUE(enumModules(GetCurrentProcess(), list.data(), needed, &needed));
    return list;
  }

  HMODULE psapi = nullptr;
  EnumModules enumModules = nullptr;
  ModuleInformation information = nullptr;
};

TEST_F(ProcessModules, ListHoldsTheProgramAndLoadedLibraries) {
  HMODULE fake = LoadLibraryA("ZunFakeA.dll");
  ASSERT_NE(fake, nullptr);
  std::vector<HMODULE> list = modules();
  EXPECT_NE(std::find(list.begin(), list.end(), GetModuleHandleA(nullptr)), list.end());
  EXPECT_NE(std::find(list.begin(), list.end(), fake), list.end());
  EXPECT_NE(std::find(list.begin(), list.end(), psapi), list.end());
  // Drops the only reference this test holds, so the module must be gone from a list taken
  // afterwards.
  FreeLibrary(fake);
  list = modules();
  EXPECT_EQ(std::find(list.begin(), list.end(), fake), list.end());
}

TEST_F(ProcessModules, ShortBufferGetsTheFirstHandlesAndTheWholeSize) {
  std::vector<HMODULE> all = modules();
  ASSERT_GE(all.size(), 2u);
  HMODULE first = nullptr;
  DWORD needed = 0;
  // Too little room is no error here: the call succeeds, fills the one slot, and still reports the
  // size for all modules. With three modules and handles of 8 bytes, needed would be 24.
  EXPECT_TRUE(enumModules(GetCurrentProcess(), &first, sizeof first, &needed));
  EXPECT_EQ(first, all[0]);
  EXPECT_EQ(needed, all.size() * sizeof(HMODULE));
}

TEST_F(ProcessModules, InformationSpansTheModulesCode) {
  MODULEINFO info{};
  ASSERT_TRUE(information(GetCurrentProcess(), psapi, &info, sizeof info)) << GetLastError();
  auto base = reinterpret_cast<ULONG_PTR>(info.lpBaseOfDll);
  // The address of a function that belongs to the module has to lie inside the range reported for
  // it. The end is exclusive, hence the strict comparison.
  auto code = reinterpret_cast<ULONG_PTR>(reinterpret_cast<void*>(&GetModuleInformation));
  EXPECT_LE(base, code);
  EXPECT_LT(code, base + info.SizeOfImage);

  ASSERT_TRUE(information(GetCurrentProcess(), GetModuleHandleA(nullptr), &info, sizeof info));
  EXPECT_NE(info.lpBaseOfDll, nullptr);
  EXPECT_GT(info.SizeOfImage, 0u);

  // A module with an attach entry has it as its entry point.
  HMODULE fake = LoadLibraryA("ZunFakeA.dll");
  ASSERT_NE(fake, nullptr);
  ASSERT_TRUE(information(GetCurrentProcess(), fake, &info, sizeof info));
  EXPECT_NE(info.EntryPoint, nullptr);
  FreeLibrary(fake);
}

TEST_F(ProcessModules, RefusesOtherProcessesAndUnknownModules) {
  // A made-up value that isn't the handle of the current process.
  HANDLE other = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(0x7777));
  DWORD needed = 0;
  EXPECT_FALSE(enumModules(other, nullptr, 0, &needed));
  MODULEINFO info{};
  EXPECT_FALSE(information(GetCurrentProcess(), reinterpret_cast<HMODULE>(static_cast<ULONG_PTR>(0x123)), &info,
                           sizeof info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // One byte less than the structure needs; the call has to refuse it and not fill a part.
  EXPECT_FALSE(information(GetCurrentProcess(), psapi, &info, sizeof info - 1));
}

}  // namespace
