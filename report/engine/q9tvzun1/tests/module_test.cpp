// The module as other programs reach it: its exports by name and ordinal,
// and the usage text that only the installed Zun2prt shows.
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>

#include "engine_fixture.h"

extern char** environ;

using zun1test::EngineTest;

namespace {

TEST(Module, ExportsByNameAndOrdinal) {
  HMODULE module = LoadLibraryA("Q9TVZUN1.DLL");
  ASSERT_NE(module, nullptr);
  struct Export {
    const char* name;
    WORD ordinal;
  };
  for (const Export& e :
       {Export{"zunmain", 1}, Export{"zunmain5020", 2}, Export{"ZUNgetopt", 6}, Export{"ScmkComFlagChange", 17},
        Export{"zungetcfg", 7}, Export{"zunerr", 8}, Export{"ZunWinGetmsg", 12}, Export{"SetZunFgets", 18},
        Export{"ZunFgets", 19}, Export{"optarg", 20}, Export{"opterr", 21}, Export{"optind", 22}}) {
    FARPROC byName = GetProcAddress(module, e.name);
    EXPECT_NE(byName, nullptr) << e.name;
    EXPECT_EQ(GetProcAddress(module, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(e.ordinal))), byName) << e.name;
  }
  // The option state is data: the engine's optind is a variable one can set.
  int* optind = reinterpret_cast<int*>(GetProcAddress(module, "optind"));
  ASSERT_NE(optind, nullptr);
  *optind = 3;
  EXPECT_EQ(*optind, 3);
  *optind = 0;
  FreeLibrary(module);
}

class UsageTest : public EngineTest {
 protected:
  // Copies the program into folder (of drive C:) and runs it there without
  // words: it shows its usage text and exits 2.
  void runFrom(const std::string& folder) {
    namespace fs = std::filesystem;
    const fs::path target = fs::path(std::getenv("ZUN_HOME")) / "drive_c" / folder;
    fs::create_directories(target);
    fs::copy_file(ZUN_USAGE_PROGRAM, target / "Zun2prt", fs::copy_options::overwrite_existing);
    const std::string program = (target / "Zun2prt").string();
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
  }
  void setInstallPath(const char* path) {
    registry_.keep("SOFTWARE\\Orvane\\ZUN2000", "InstallPath");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\ZUN2000", &key), ERROR_SUCCESS);
    RegSetValueExA(key, "InstallPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                   static_cast<DWORD>(std::strlen(path) + 1));
    RegCloseKey(key);
  }
};

TEST_F(UsageTest, OnlyTheInstalledProgramShowsTheUsageText) {
  setInstallPath("C:\\Zun Test");
  runFrom("elsewhere");
  EXPECT_TRUE(newEvents().empty());
  runFrom("zun test");  // the folder compares without regard to case
  const std::vector<zun1test::Event> events = newEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].source, "ZunReport");
  EXPECT_EQ(events[0].id, 0x44020000u + 1100);
  EXPECT_EQ(events[0].strings, (std::vector<std::string>{"[-]", "[-]"}));  // run mode 0, no call
}

}  // namespace
