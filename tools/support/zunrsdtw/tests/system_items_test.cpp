// The file lists of the Windows system folder and the product, the OS
// diagnostics on each system, and the system report program itself.
#include <sys/wait.h>

#include "collector_test_support.h"

namespace {

using namespace sdtwtest;

// Both listing collectors write a heading with the folder's path, then lines that begin with a
// file's full path and a tab; the tests look for these two parts.
class FileLists : public CollectorTest {
 protected:
  // Moves the home's C:\windows\system32 aside for one test.
  struct SystemFolderAside {
    SystemFolderAside() { fs::rename(driveC("windows/system32"), driveC("windows/system32.aside")); }
    ~SystemFolderAside() {
      // The test makes windows/System itself, so it goes before system32 comes back. The error
      // code overload keeps remove_all from throwing out of the destructor.
      std::error_code ignored;
      fs::remove_all(driveC("windows/System"), ignored);
      fs::rename(driveC("windows/system32.aside"), driveC("windows/system32"));
    }
  };
  std::string header(const std::string& folderText) const { return "[" + folderText + sjis("直下") + "]\n"; }
};

TEST_F(FileLists, SystemFolderSystem32ElseSystem) {
  EXPECT_EQ(app.PvrSdtObsFileSys32InfoGet(dest.c_str()), 0u);
  std::string list = sdttest::readFile(destLin("system_info.txt"));
  EXPECT_EQ(list.rfind(header("C:\\WINDOWS\\System32"), 0), 0u) << list;
  // The newline before and the tab after make this match a whole path at the start of a line.
  EXPECT_NE(list.find("\nC:\\WINDOWS\\System32\\Winmsd.exe\t"), std::string::npos) << list;

  fs::remove(destLin("system_info.txt"));
  // From here neither folder exists until the test writes one; the destructor puts system32 back
  // even when an expectation fails.
  SystemFolderAside aside;
  EXPECT_EQ(app.PvrSdtObsFileSys32InfoGet(dest.c_str()), 3u) << "neither folder: the listing's code";
  sdttest::writeFile(driveC("windows/System/drv.sys"), "driver");
  fs::remove(destLin("system_info.txt"));
  EXPECT_EQ(app.PvrSdtObsFileSys32InfoGet(dest.c_str()), 0u);
  list = sdttest::readFile(destLin("system_info.txt"));
  // The heading has its suffix right after the path, so a list of System32 could not pass for one
  // of System.
  EXPECT_EQ(list.rfind(header("C:\\WINDOWS\\System"), 0), 0u) << list;
  EXPECT_NE(list.find("\nC:\\WINDOWS\\System\\drv.sys\t"), std::string::npos) << list;
}

TEST_F(FileLists, ProductFolderWholeTree) {
  // The collector takes the folder to list from this value, here one with a file at its top and
  // another two levels down.
  ValueGuard install(HKEY_LOCAL_MACHINE, kProductKey, "InstallPath", folder.win("install"));
  sdttest::writeFile(folder.lin("install/config.zun"), "[ENV]\n");
  sdttest::writeFile(folder.lin("install/bin/sub/tool.exe"), "tool");
  EXPECT_EQ(app.PvrSdtObsFilePVInfoGet(dest.c_str()), 0u);
  const std::string list = sdttest::readFile(destLin("ZUN_FileInfo.txt"));
  EXPECT_EQ(list.rfind(header(folder.win("install")), 0), 0u) << list;
  for (const char* file : {"config.zun", "bin\\sub\\tool.exe"}) {
    EXPECT_NE(list.find("\n" + folder.win("install\\") + file + "\t"), std::string::npos) << file;
  }
  ZunTestFailCall("FindFirstFileA", 1, ERROR_ACCESS_DENIED);
  EXPECT_EQ(app.PvrSdtObsFilePVInfoGet(dest.c_str()), 5u);
}

// One collector serves all these systems and chooses its way by version: later NT runs msinfo32,
// NT 4 moves a program's report, and Windows 98 writes its own.
class OsDiagnostics : public CollectorTest {
 protected:
  // EXPECT is used here because ASSERT needs a function that returns void.
  std::string computerName() const {
    char name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = sizeof name;
    EXPECT_TRUE(GetComputerNameA(name, &size));
    return name;
  }
};

TEST_F(OsDiagnostics, LaterNTRunsTheReportProgramThroughMsinfo32) {
  // A destination whose path holds a blank: the report path travels quoted.
  fs::create_directories(folder.lin("os report"));
  const std::string destination = folder.win("os report\\");
  ASSERT_EQ(app.PvrSdtObsFileOsDiagInfoGet(destination.c_str()), 0u);
  const std::string reportLin = folder.lin("os report/ZUN_OsInfo.txt");
  const std::string report = sdttest::readFile(reportLin);
  EXPECT_NE(report.find("\r\nKernel release: " + sdttest::commandOutput("uname -r | tr -d '\\n'") + "\r\n"),
            std::string::npos)
      << report;
  OSVERSIONINFOA version{};
  // GetVersionExA fails unless the structure's size is set first.
  version.dwOSVersionInfoSize = sizeof version;
  ASSERT_TRUE(GetVersionExA(&version));
  char system[256];
  std::snprintf(system, sizeof system, "\r\nSystem: Windows NT %lu.%lu build %lu %s\r\n",
                static_cast<unsigned long>(version.dwMajorVersion), static_cast<unsigned long>(version.dwMinorVersion),
                static_cast<unsigned long>(version.dwBuildNumber), version.szCSDVersion);
  EXPECT_NE(report.find(system), std::string::npos) << report;
  EXPECT_NE(report.find("\r\nComputer name: " + computerName() + "\r\n"), std::string::npos) << report;
  EXPECT_NE(sdttest::commandOutput("file -b '" + reportLin + "'").find("with CRLF line terminators"),
            std::string::npos);
}

TEST_F(OsDiagnostics, NT4MovesTheComputerNameReport) {
  useVersion(4, 0, VER_PLATFORM_WIN32_NT);
  ASSERT_EQ(app.PvrSdtObsFileOsDiagInfoGet(dest.c_str()), 0u);
  // A single name shows that the program's own file was moved and not copied.
  EXPECT_EQ(destNames(), std::vector<std::string>{"ZUN_OsInfo.txt"});
  EXPECT_NE(sdttest::readFile(destLin("ZUN_OsInfo.txt")).find("\r\nComputer name: " + computerName() + "\r\n"),
            std::string::npos);

  // The program's file is not there to be moved: the move's code.
  fs::remove(destLin("ZUN_OsInfo.txt"));
  ZunTestFailCall("MoveFileA", 1, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(app.PvrSdtObsFileOsDiagInfoGet(dest.c_str()), 2u);
  EXPECT_FALSE(fs::exists(destLin("ZUN_OsInfo.txt")));
}

TEST_F(OsDiagnostics, Windows98WritesItsOwnReport) {
  // Version 4 alone does not tell this system from NT 4.0; the platform id does.
  useVersion(4, 10, VER_PLATFORM_WIN32_WINDOWS);
  const char* environment = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
  // Without the environment key the report stands, and the dump's 2 is the item's code.
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, environment);
  EXPECT_EQ(app.PvrSdtObsFileOsDiagInfoGet(dest.c_str()), 2u);
  EXPECT_EQ(sdttest::readFile(destLin("ZUN_OsInfo.txt")).rfind(sjis("[OSバージョン情報]\n"), 0), 0u);
  fs::remove(destLin("ZUN_OsInfo.txt"));
  ValueGuard path(HKEY_LOCAL_MACHINE, environment, "Path", "C:\\ZUN\\bin");
  ASSERT_EQ(app.PvrSdtObsFileOsDiagInfoGet(dest.c_str()), 0u);
  const std::string report = sdttest::readFile(destLin("ZUN_OsInfo.txt"));
  EXPECT_EQ(report.rfind(sjis("[OSバージョン情報]\nOS名 : Windows 98\n"), 0), 0u) << report;
  // The report's own lines end in LF and those of the registry dump in CRLF, both in one file.
  EXPECT_NE(report.find(std::string("\n[HKEY_LOCAL_MACHINE\\") + environment + "]\r\n <ValueName> Path\r\n"),
            std::string::npos)
      << report;
}

TEST_F(OsDiagnostics, AProgramThatDoesNotStartFailsTheItem) {
  for (DWORD major : {5u, 4u}) {
    // The loop covers 5.1 and 4.0; both start their program through ShellExecuteExA, so the same
    // injected error serves both.
    useVersion(major, major == 5 ? 1 : 0, VER_PLATFORM_WIN32_NT);
    ZunTestFailCall("ShellExecuteExA", 1, ERROR_ACCESS_DENIED);
    EXPECT_EQ(app.PvrSdtObsFileOsDiagInfoGet(dest.c_str()), 5u) << major;
    EXPECT_TRUE(destNames().empty()) << major;
  }
}

// Runs the program itself through the shell, without the collectors. Exit status 0 goes with one
// written file, 1 with words it does not take and 2 with a report it cannot write.
TEST(SystemReportProgram, WordsItTakesAndRefuses) {
  // The paths in the table name this folder as C:\msinfo32_words, so the two must change together.
  Folder f("msinfo32_words");
  const std::string program = ZUN_TEST_BIN_DIR "/msinfo32";
  char computer[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = sizeof computer;
  ASSERT_TRUE(GetComputerNameA(computer, &size));
  const struct {
    const char* words;
    int status;
    const char* written;  // null: nothing
  } cases[] = {
      {"/report 'C:\\msinfo32_words\\out.txt'", 0, "out.txt"},
      {"/REPORT 'C:\\msinfo32_words\\upper.txt'", 0, "upper.txt"},
      {"/a /f", 0, ""},  // the computer's name
      {"", 1, nullptr},
      {"/report", 1, nullptr},
      {"/a", 1, nullptr},
      {"/x /f", 1, nullptr},
      {"/report 'C:\\msinfo32_words\\no folder\\out.txt'", 2, nullptr},
  };
  for (const auto& c : cases) {
    int status = -1;
    // With /a /f no path is given and the file lands in the current folder, hence the cd.
    sdttest::commandOutput("cd '" + f.linux + "' && '" + program + "' " + c.words + " 2>/dev/null", &status);
    // The status is in wait form, where an exit code of 1 reads as 256, so it is unpacked before
    // the comparison.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << c.words << " " << status;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(f.linux)) names.push_back(e.path().filename().string());
    // Null expects an empty folder, an empty text the computer's name with .txt (HOST gives
    // HOST.txt), and any other text is the file name itself.
    const std::string expected = c.written == nullptr ? "" : *c.written ? c.written : std::string(computer) + ".txt";
    EXPECT_EQ(names, expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{expected}) << c.words;
    // The next case must find the folder empty, or its listing would hold this file too.
    for (const std::string& name : names) fs::remove(f.linux + "/" + name);
  }
}

}  // namespace
