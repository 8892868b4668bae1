// DeleteFileEx on both families: the delayed move that the next boot carries
// out on the NT family, and WININIT.INI's [RENAME] entries, byte for byte,
// on the Windows 95 family.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "j9huinst/j9huinst.h"
#include "w32base/testapi.h"

namespace {

namespace fs = std::filesystem;

// Checks DeleteFileEx by what it leaves on disk and in the registry of the home that ZUN_HOME
// names, which must be set. The NT test schedules a deletion, then runs child processes under the
// same and the next boot id to see when the file goes. The Windows 95 tests report another system
// version through a fixture and compare the whole of WININIT.INI after the call. The last test
// looks the function up in the loaded library.
fs::path driveC() { return fs::path(std::getenv("ZUN_HOME")) / "drive_c"; }
fs::path wininit() { return driveC() / "windows" / "WININIT.INI"; }

// A file that cannot be opened gives nullopt, an empty one an empty string. Binary mode keeps the
// line ends as they lie on disk.
std::optional<std::string> contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Asks for the size first, then reads that many bytes, zeros included; a missing key or value
// gives an empty string.
std::string pendingValue() {
  HKEY key = nullptr;
  std::string data;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return data;
  }
  DWORD size = 0, type = 0;
  if (RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    data.assign(size, '\0');
    RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
  }
  RegCloseKey(key);
  return data;
}

// The child exits 0 when the path is gone and 1 when it is still there. 127 means the program did
// not start, -1 that it did not exit normally.
int runChild(const std::string& bootId, const std::string& path) {
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string program = ZUN_TEST_OUT_DIR "/J9HUINST_child_boot";
    execl(program.c_str(), program.c_str(), bootId.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DeleteAtRestartNt, TheDelayedMoveDeletesTheFileAtTheNextBootOnly) {
  // Start from a boot of its own that the home remembers, with nothing
  // pending; the next boot has another id.
  static int runs = 0;
  // Process id and run count keep the id new when the test is repeated, in this process or
  // another.
  const std::string boot = "j9huinst-" + std::to_string(getpid()) + "-" + std::to_string(++runs);
  const std::string nextBoot = boot + "-next";
  ZunTestSetBootId(boot.c_str());
  GetFileAttributesA("C:\\");
  fs::remove(wininit());
  writeFile(driveC() / "APP" / "In Use Library.dll", "code");
  char path[] = "C:\\APP\\In Use Library.dll";
  ASSERT_EQ(DeleteFileEx(path), 1);
  EXPECT_STREQ(path, "C:\\APP\\In Use Library.dll") << "the NT family leaves the caller's string";
  // The explicit length keeps the zeros, at which a plain literal would end: 29 characters of path
  // with its prefix, then one zero for its end, one for the empty target that means deletion, and
  // one for the end of the list, 32 in all.
  EXPECT_EQ(pendingValue(), std::string("\\??\\C:\\APP\\In Use Library.dll\0\0\0", 32));
  EXPECT_TRUE(fs::exists(driveC() / "APP" / "In Use Library.dll"));
  EXPECT_FALSE(fs::exists(wininit()));
  EXPECT_EQ(runChild(boot, path), 1) << "the same boot deletes nothing";
  EXPECT_EQ(runChild(nextBoot, path), 0) << "the next boot deletes it";
  EXPECT_FALSE(fs::exists(driveC() / "APP" / "In Use Library.dll"));
  EXPECT_EQ(DeleteFileEx(nullptr), 0);
}

class DeleteAtRestart95 : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reported platform is what sends DeleteFileEx to WININIT.INI instead of the delayed move,
    // so it has to be set before any call. TearDown takes it back, so that later tests do not
    // inherit it.
    ZunTestSetVersion(4, 10, 2222, VER_PLATFORM_WIN32_WINDOWS, " A ", 0, 0);
    fs::remove_all(driveC() / "windows");
    fs::remove_all(driveC() / "APP");
    fs::create_directories(driveC() / "windows");
    // The files have to exist, since the short path of a missing file cannot be had. A.DL is the
    // beginning of A.DLL, which the prefix case below relies on.
    for (const char* name : {"A.DLL", "A.DL", "ab.cdef"}) writeFile(driveC() / "APP" / name, "x");
    writeFile(driveC() / "Program Files" / "Application" / "resident library.dll", "x");
  }
  void TearDown() override {
    ZunTestResetVersion();
    ZunTestClearFailures();
  }
};

// WININIT.INI before and after one call, byte for byte; none is a file that
// does not exist.
TEST_F(DeleteAtRestart95, TheEntryGoesRightAfterTheRenameSectionOrThroughTheProfileFunction) {
  const std::string none = "(none)";
  // In the prefix case the entry for A.DL matches the start of the line for A.DLL, but the L left
  // over is no blank, so a new line goes in under the header. The cases without a file or a
  // section pass through the profile function instead of the copy.
  struct Case {
    const char* what;
    std::string before;
    const char* path;
    int result;
    std::string after;
  } cases[] = {
      {"no WININIT.INI", none, "C:\\APP\\A.DLL", 1, "[RENAME]\r\nNUL=C:\\APP\\A.DLL\r\n"},
      {"after the first [RENAME], ahead of what follows",
       "[Other]\r\nK=1\r\n[rename]\r\nC:\\NEW.DLL=C:\\OLD.DLL\r\n[RENAME]\r\n", "C:\\APP\\A.DLL", 1,
       "[Other]\r\nK=1\r\n[rename]\r\nNUL=C:\\APP\\A.DLL\r\nC:\\NEW.DLL=C:\\OLD.DLL\r\n[RENAME]\r\n"},
      {"a header without a line feed at the end", "[RENAME]", "C:\\APP\\A.DLL", 1,
       "[RENAME]\r\nNUL=C:\\APP\\A.DLL\r\n"},
      {"already there, in another case and with blanks after it", "[RENAME]\r\nnul=c:\\app\\a.dll  \r\n",
       "C:\\APP\\A.DLL", 1, "[RENAME]\r\nnul=c:\\app\\a.dll  \r\n"},
      {"a line that only begins with the entry names another file", "[RENAME]\r\nNUL=C:\\APP\\A.DLL\r\n",
       "C:\\APP\\A.DL", 1, "[RENAME]\r\nNUL=C:\\APP\\A.DL\r\nNUL=C:\\APP\\A.DLL\r\n"},
      {"a commented entry does not count", "[RENAME]\r\n;NUL=C:\\APP\\A.DLL\r\n", "C:\\APP\\A.DLL", 1,
       "[RENAME]\r\nNUL=C:\\APP\\A.DLL\r\n;NUL=C:\\APP\\A.DLL\r\n"},
      {"no section: the profile function adds it", "[Other]\r\nK=1\r\n", "C:\\APP\\A.DLL", 1,
       "[Other]\r\nK=1\r\n[RENAME]\r\nNUL=C:\\APP\\A.DLL\r\n"},
      {"a commented header is no section", ";[RENAME]\r\n", "C:\\APP\\A.DLL", 1,
       ";[RENAME]\r\n[RENAME]\r\nNUL=C:\\APP\\A.DLL\r\n"},
      {"a path that does not exist", "[RENAME]\r\n", "C:\\APP\\MISSING.DLL", 0, "[RENAME]\r\n"},
      {"an empty path", "[RENAME]\r\n", "", 0, "[RENAME]\r\n"},
  };
  for (const Case& c : cases) {
    fs::remove(wininit());
    if (c.before != none) writeFile(wininit(), c.before);
    // A writable copy, because the call may put the short path into the string.
    std::string path = c.path;
    EXPECT_EQ(DeleteFileEx(path.data()), c.result) << c.what;
    EXPECT_EQ(contents(wininit()).value_or(none), c.after) << c.what;
    EXPECT_FALSE(fs::exists(driveC() / "windows" / "WININIT.@@@")) << c.what;
  }
}

TEST_F(DeleteAtRestart95, ALongPathIsEnteredInItsShortFormOnceWhichTheCallerGetsBack) {
  char path[] = "C:\\Program Files\\Application\\resident library.dll";
  char expected[MAX_PATH];
  ASSERT_GT(GetShortPathNameA(path, expected, sizeof expected), 0u);
  ASSERT_NE(std::strstr(expected, "PROGRA~1"), nullptr) << expected;
  ASSERT_EQ(DeleteFileEx(path), 1);
  EXPECT_STREQ(path, expected);
  // The first call has already shortened its own string, so a fresh long path is needed to show
  // that both calls arrive at the same entry. The second finds it in the scan and leaves the file
  // alone.
  char again[] = "C:\\Program Files\\Application\\resident library.dll";
  ASSERT_EQ(DeleteFileEx(again), 1);
  EXPECT_EQ(contents(wininit()), "[RENAME]\r\nNUL=" + std::string(expected) + "\r\n") << "one NUL= line";
}

// "ab.cdef" has the longer short name "AB~1.CDE": the entry takes it, and
// the caller's buffer of the path's own length is left as it was (the
// address sanitizer would see a byte written past it).
TEST_F(DeleteAtRestart95, AShortPathLongerThanThePathGivenIsNotWrittenBack) {
  const std::string given = "C:\\APP\\ab.cdef";
  // The buffer holds 14 characters and the zero, 15 bytes; the short path has 15 characters and
  // would need 16.
  auto buffer = std::make_unique<char[]>(given.size() + 1);
  std::memcpy(buffer.get(), given.c_str(), given.size() + 1);
  ASSERT_EQ(DeleteFileEx(buffer.get()), 1);
  EXPECT_EQ(std::string(buffer.get()), given);
  EXPECT_EQ(contents(wininit()), "[RENAME]\r\nNUL=C:\\APP\\AB~1.CDE\r\n");
}

TEST_F(DeleteAtRestart95, AFailedReplacementLeavesWininitAsItWas) {
  const std::string before = "[RENAME]\r\nC:\\NEW.DLL=C:\\OLD.DLL\r\n";
  writeFile(wininit(), before);
  // On this route the only such move is the one that puts the finished copy in place of
  // WININIT.INI, so the failure comes after the copy is written and its removal is tested too.
  ZunTestFailCall("MoveFileExA", 1, ERROR_ACCESS_DENIED);
  char path[] = "C:\\APP\\A.DLL";
  EXPECT_EQ(DeleteFileEx(path), 0);
  EXPECT_EQ(contents(wininit()), before);
  EXPECT_FALSE(fs::exists(driveC() / "windows" / "WININIT.@@@"));
}

TEST(DeleteAtRestartExports, TheEntryByNameAndOrdinalOne) {
  HMODULE module = LoadLibraryA("J9HUINST.DLL");
  ASSERT_NE(module, nullptr) << GetLastError();
  const auto entry = reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&DeleteFileEx));
  // The ordinal stands in the place of the name pointer. Both lookups must give the address this
  // program is linked to, so renumbering the export would fail here.
  EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCE(1)), entry);
  EXPECT_EQ(GetProcAddress(module, "DeleteFileEx"), entry);
  FreeLibrary(module);
}

}  // namespace
