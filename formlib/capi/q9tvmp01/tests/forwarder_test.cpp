// The forwarder over the real print environment library, and a test build
// of it whose string resource names a library lacking DolpEnvClose.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "q9tvmp11/q9tvmp11.h"
#include "w32base/w32base.h"

namespace {

namespace fs = std::filesystem;

// The name may also be an ordinal made with MAKEINTRESOURCE; an entry that is not found gives
// null.
template <typename T>
T bind(HMODULE m, const char* name) {
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

// Holds one load of a forwarder module for the length of a test. When the load fails the entry
// pointers stay null, so a test must assert module before it calls through them.
struct Forwarder {
  explicit Forwarder(const char* name) : module(LoadLibraryA(name)) {
    if (!module) return;
    open = bind<decltype(&DolpEnvOpen)>(module, "DolpEnvOpen");
    read = bind<decltype(&DolpEnvRead)>(module, "DolpEnvRead");
    write = bind<decltype(&DolpEnvWrite)>(module, "DolpEnvWrite");
    close = bind<decltype(&DolpEnvClose)>(module, "DolpEnvClose");
  }
  ~Forwarder() {
    if (module) FreeLibrary(module);
  }
  HMODULE module;
  decltype(&DolpEnvOpen) open = nullptr;
  decltype(&DolpEnvRead) read = nullptr;
  decltype(&DolpEnvWrite) write = nullptr;
  decltype(&DolpEnvClose) close = nullptr;
};

TEST(Forwarder, OpensReadsWritesAndClosesThroughThePrintEnvironmentLibrary) {
  // The forwarder's side sees this same file as C:\mp01.env, the path given to open below.
  const fs::path env = fs::path(std::getenv("ZUN_HOME")) / "drive_c" / "mp01.env";
  // The temporary stream is closed at the end of this statement, so the text is on disk before
  // open reads it.
  std::ofstream(env, std::ios::binary) << "PRTNAME     Forwarded\r\nSTREAM      2\r\n";
  Forwarder f("Q9TVMP01.DLL");
  ASSERT_NE(f.module, nullptr) << GetLastError();
  ASSERT_EQ(bind<decltype(&DolpEnvClose)>(f.module, MAKEINTRESOURCE(5)), f.close);
  // Loading the forwarder alone must not load the library; the first open does that.
  EXPECT_EQ(GetModuleHandleA("Q9TVMP11.DLL"), nullptr);

  DWORD detail = 99;
  DolpEnvRecord* record = f.open(nullptr, nullptr, "C:\\mp01.env", nullptr, nullptr, 1, &detail, nullptr);
  ASSERT_NE(record, nullptr) << detail;
  EXPECT_NE(GetModuleHandleA("Q9TVMP11.DLL"), nullptr);
  EXPECT_STREQ(record->printerName, "Forwarded");
  // The length is given without a terminating zero: "C:\forms" has 8 characters.
  EXPECT_EQ(f.write(record, "MEDDIR", "C:\\forms", 8, &detail), 0);
  const void* value = nullptr;
  DWORD count = 0;
  EXPECT_EQ(f.read(record, "MEDDIR", &value, &count, &detail), 0);
  EXPECT_EQ(std::string(static_cast<const char*>(value), count), "C:\\forms");
  // The library's refusal passes through unchanged.
  EXPECT_EQ(f.write(record, "BAD KEY", "x", 1, &detail), -1);
  EXPECT_NE(detail, 0u);

  // This was the only open, so the count falls from 1 to 0, the binding is cleared and the one
  // load is freed. The second close below then answers -1 before it looks at the record.
  EXPECT_EQ(f.close(record, nullptr, &detail), 0);
  EXPECT_EQ(GetModuleHandleA("Q9TVMP11.DLL"), nullptr);
  // Without an open, nothing is bound.
  EXPECT_EQ(f.close(record, nullptr, &detail), -1);
}

TEST(Forwarder, ALibraryLackingAnEntryIsRefusedAndFreed) {
  setenv("ZUN_MODULE_PATH", MP01_TEST_MODULES, 1);
  Forwarder f("Q9TVMP1T.DLL");
  ASSERT_NE(f.module, nullptr) << GetLastError();
  DWORD detail = 0;
  // The load succeeds, but the missing DolpEnvClose makes the forwarder free the library before it
  // counts an open. The library's own open is not reached, so null arguments are enough.
  EXPECT_EQ(f.open(nullptr, nullptr, nullptr, nullptr, nullptr, 0, &detail, nullptr), nullptr);
  EXPECT_EQ(GetModuleHandleA("mp11part.dll"), nullptr);
  const void* value = nullptr;
  DWORD count = 0;
  // The refused open left nothing bound, so read answers -1 without using the null record.
  EXPECT_EQ(f.read(nullptr, "MEDDIR", &value, &count, &detail), -1);
  unsetenv("ZUN_MODULE_PATH");
}

}  // namespace
