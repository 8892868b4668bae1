// Moves and deletions delayed until the next boot: kept in the registry as
// Windows keeps them, carried out once at the next boot id and not before.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "registry_helpers.h"
#include "w32base/w32base.h"

namespace {

const char* kSessionManager = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";

// Where the file that the layer calls C:\name lies on the Linux side. The tests prepare and
// inspect files through this path, independently of the functions under test.
std::string lin(const std::string& name) { return regtest::home() + "/drive_c/" + name; }
bool exists(const std::string& name) {
  struct stat st;
  // lstat does not follow links, so a link counts as existing even if its target is gone.
  return lstat(lin(name).c_str(), &st) == 0;
}

// PendingFileRenameOperations as stored, or "(none)".
std::string pendingValue() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_READ, &key) != ERROR_SUCCESS) return "(none)";
  DWORD type = 0, size = 0;
  std::string data = "(none)";
  // Asks for the size first and fetches the data after that. The string keeps all bytes, including
  // the zeros between and after the entries, so tests can compare the exact layout.
  if (RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    data.assign(size, '\0');
    RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    EXPECT_EQ(type, REG_MULTI_SZ);
  }
  RegCloseKey(key);
  return data;
}

// Runs the helper program in a process of its own and returns its exit code, or -1 if a signal
// ended it.
int runChild(const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string program = ZUN_TEST_OUT_DIR "/w32base_child_delayed";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only if execv failed. _exit keeps the forked copy from carrying on with the
    // remaining tests.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts a new boot of the machine as the layer sees it; the next use of
// the home carries out what is pending.
std::string simulateBoot() {
  // Counts across all tests of the process, so no boot id comes twice and each call is seen as a
  // new boot.
  static int boots = 0;
  const std::string id = "zun-test-boot-" + std::to_string(++boots);
  ZunTestSetBootId(id.c_str());
  // The result does not matter; the call is there because it uses the home, which sets off the
  // pending operations.
  GetFileAttributesA("C:\\");
  return id;
}

class DelayedMoves : public testing::Test {
 protected:
  void SetUp() override { simulateBoot(); }  // nothing pending from an earlier test
};

TEST_F(DelayedMoves, AMoveSetInOneRunHappensAtTheNextBootAndNotBefore) {
  regtest::writeFile(lin("new.dll"), "new");
  regtest::writeFile(lin("old.dll"), "old");
  regtest::writeFile(lin("gone.tmp"), "x");
  // The children run on the kernel's boot id: let the home remember it first.
  ZunTestSetBootId(nullptr);
  GetFileAttributesA("C:\\");
  // The child's third argument shows up in the stored value as the "!" before the target, which
  // permits replacing it.
  ASSERT_EQ(runChild({"C:\\new.dll", "C:\\old.dll", "replace"}), 0);
  ASSERT_EQ(runChild({"C:\\gone.tmp", "-"}), 0);
  // Entries come in pairs of source and target, and an empty target means deletion. The length is
  // given because of the embedded zeros: 15 + 16 for the move, 16 + 1 for the deletion and 1 to
  // end the list make 49.
  EXPECT_EQ(pendingValue(), std::string("\\??\\C:\\new.dll\0!\\??\\C:\\old.dll\0\\??\\C:\\gone.tmp\0\0\0", 49));

  // Another run in the same boot changes nothing.
  ASSERT_EQ(runChild({"C:\\nothing-here", "C:\\still-nothing"}), 0);
  EXPECT_EQ(regtest::readFile(lin("old.dll")), "old");
  EXPECT_TRUE(exists("new.dll"));
  EXPECT_TRUE(exists("gone.tmp"));

  const std::string boot = simulateBoot();
  EXPECT_EQ(regtest::readFile(lin("old.dll")), "new");
  EXPECT_FALSE(exists("new.dll"));
  EXPECT_FALSE(exists("gone.tmp"));
  EXPECT_EQ(pendingValue(), "(none)");
  EXPECT_EQ(regtest::readFile(regtest::home() + "/boot-id"), boot + "\n")
      << "the home remembers the boot it was last used in";
}

TEST_F(DelayedMoves, AnOperationThatCannotBeDoneIsDroppedAndReported) {
  regtest::writeFile(lin("a.txt"), "A");
  regtest::writeFile(lin("b.txt"), "B");
  ASSERT_TRUE(MoveFileExA("C:\\a.txt", "C:\\b.txt", MOVEFILE_DELAY_UNTIL_REBOOT));  // may not replace
  ASSERT_TRUE(MoveFileExA("C:\\missing.txt", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  // The log may already hold events from earlier boots, so the new ones are looked for behind this
  // count.
  const size_t before = regtest::readEventLog("System").size();
  simulateBoot();
  EXPECT_EQ(regtest::readFile(lin("a.txt")), "A");
  EXPECT_EQ(regtest::readFile(lin("b.txt")), "B");
  EXPECT_EQ(pendingValue(), "(none)");
  const auto events = regtest::readEventLog("System");
  // One event for each failed operation, in the order they were requested. An ASSERT, since the
  // lines below index into the new events.
  ASSERT_EQ(events.size(), before + 2);
  EXPECT_EQ(events[before].source, "ZunSessionManager");
  EXPECT_NE(events[before].strings.at(0).find("C:\\a.txt"), std::string::npos);
  // 183 is ERROR_ALREADY_EXISTS, since b.txt was in the way.
  EXPECT_NE(events[before].strings.at(0).find("error 183"), std::string::npos);
  // 2 is ERROR_FILE_NOT_FOUND. The closing parenthesis keeps longer numbers that begin with 2 from
  // matching.
  EXPECT_NE(events[before + 1].strings.at(0).find("error 2)"), std::string::npos);
}

TEST_F(DelayedMoves, BadRequestsAreRefusedAndNothingIsRecorded) {
  struct Case {
    const char* what;
    const char* from;
    const char* to;
    DWORD flags;
    DWORD error;
  } cases[] = {
      {"copy allowed", "C:\\a", "C:\\b", MOVEFILE_COPY_ALLOWED, ERROR_INVALID_PARAMETER},
      {"no source", nullptr, "C:\\b", 0, ERROR_INVALID_PARAMETER},
      {"wildcard", "C:\\a*", nullptr, 0, ERROR_INVALID_NAME},
      {"unconfigured drive", "Q:\\a", nullptr, 0, ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_FALSE(MoveFileExA(c.from, c.to, MOVEFILE_DELAY_UNTIL_REBOOT | c.flags)) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  // SetUp's boot cleared the list, so anything found here would come from one of the refused
  // requests.
  EXPECT_EQ(pendingValue(), "(none)");
}

}  // namespace
