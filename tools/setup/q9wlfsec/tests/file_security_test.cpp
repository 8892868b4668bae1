// The access lists PvSetSecurityFileAndDir gives, as getfacl shows them, and
// as the user nobody meets them; and the failures that leave a list as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "q9wlfsec/q9wlfsec.h"
#include "w32base/testapi.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string out;
};

// A command run without a shell: its exit status (-1 when it did not end
// normally) and its standard output.
Outcome run(std::vector<std::string> args) {
  // The pipe carries only the child's standard output, because its standard error goes to
  // /dev/null.
  int fds[2];
  if (pipe(fds) != 0) return {-1, ""};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    const int quiet = open("/dev/null", O_WRONLY);  // a refused write's complaint is expected
    dup2(quiet, 2);
    close(fds[0]);
    close(fds[1]);
    // The pointers in argv refer into args, so args must not change until execvp has taken them.
    // execvp needs the closing null to find the end of the list.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails, so a tool that is not installed shows up as status 127.
    // _exit ends the forked copy without running the test program's exit handlers.
    _exit(127);
  }
  // The parent must give up its own write end first, or the read loop below would never meet the
  // end of the output.
  close(fds[1]);
  std::string text;
  char buffer[4096];
  // The output is drained before waitpid: a child that writes more than the pipe holds would
  // otherwise block while the parent waits for it.
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// Leaving out the header drops the file name, owner and group, so the text depends on the entries
// alone and can be compared whole.
std::string accessList(const fs::path& path) {
  return run({"getfacl", "--omit-header", "--absolute-names", "-a", path.string()}).out;
}
// The default list is what a folder hands to things made in it. For a plain file the result is
// empty text.
std::string defaultList(const fs::path& path) {
  return run({"getfacl", "--omit-header", "--absolute-names", "-d", path.string()}).out;
}

void writeFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Files in a folder outside the home (which nobody may not search), so that
// the user nobody reaches them; removed after each test.
class FileSecurity : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip leaves SetUp before folder_ is set, and TearDown then has nothing to remove.
    if (geteuid() != 0) GTEST_SKIP() << "giving files to nobody and adm needs root";
    char name[] = "/tmp/q9wlfsec-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
    // mkdtemp makes the folder with mode 0700, which would stop nobody from reaching the files
    // inside.
    chmod(name, 0755);
  }
  void TearDown() override {
    if (!folder_.empty()) fs::remove_all(folder_);
  }
  fs::path item(const std::string& name, const std::string& owner) {
    const fs::path path = folder_ / name;
    writeFile(path, "#!/bin/sh\necho ran\n");
    // Mode 0644 gives no one the right to execute, so a script that runs later owes that to its
    // access list. Setting it outright also makes the starting point independent of the umask.
    chmod(path.c_str(), 0644);
    if (!owner.empty()) {
      EXPECT_EQ(run({"chown", owner, path.string()}).status, 0) << owner;
    }
    return path;
  }
  fs::path folder_;
};

TEST_F(FileSecurity, GetfaclShowsTheListOfEachKindOfPath) {
  // Administrators appear here as the user root and the group adm, Everyone as the owner, group
  // and other entries.
  const std::string everyoneFull = "user::rwx\nuser:root:rwx\ngroup::rwx\ngroup:adm:rwx\nmask::rwx\nother::rwx\n\n";
  const auto readOnlyFile = [](const char* owner, const char* group) {
    // Owner and group vary because root and adm count as Administrators: a file of root shows
    // user::rwx and one in group adm group::rwx, while nobody and nogroup get only Everyone's r-x.
    return std::string("user::") + owner + "\nuser:root:rwx\ngroup::" + group +
           "\ngroup:adm:rwx\nmask::rwx\nother::r-x\n\n";
  };
  struct Case {
    const char* what;
    bool folder;
    const char* owner;  // for chown; "" keeps root's
    // Passed on unchanged. Only 1 restricts a file, so 2 must give the full list, and a folder
    // ignores the flag altogether.
    int readOnly;
    std::string access, inherited;
  } cases[] = {
      {"folder", true, "", 0, everyoneFull, everyoneFull},
      {"folder, read-only flag 1", true, "", 1, everyoneFull, everyoneFull},
      {"file of root, read-only", false, "", 1, readOnlyFile("rwx", "r-x"), ""},
      {"file of root in group adm, read-only", false, "root:adm", 1, readOnlyFile("rwx", "rwx"), ""},
      {"file of nobody, read-only", false, "nobody:nogroup", 1, readOnlyFile("r-x", "r-x"), ""},
      {"file of nobody, flag 2", false, "nobody:nogroup", 2, everyoneFull, ""},
      {"file of root, flag 0", false, "", 0, everyoneFull, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path path = folder_ / ("item" + std::to_string(n++));
    if (c.folder) {
      fs::create_directory(path);
    } else {
      // item puts the name under folder_ again, so it creates the file at the very path held here.
      item(path.filename(), c.owner);
    }
    EXPECT_EQ(PvSetSecurityFileAndDir(c.readOnly, c.folder ? 1 : 0, path.c_str()), 1) << c.what;
    EXPECT_EQ(accessList(path), c.access) << c.what;
    EXPECT_EQ(defaultList(path), c.inherited) << c.what;
  }
}

TEST_F(FileSecurity, AFileMadeInTheFolderAfterwardsInheritsItsEntries) {
  const fs::path folder = folder_ / "installed";
  fs::create_directory(folder);
  ASSERT_EQ(PvSetSecurityFileAndDir(0, 1, folder.c_str()), 1);
  const std::string later = (folder / "later.dat").string();
  HANDLE file = CreateFileA(later.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
  CloseHandle(file);
  const std::string list = accessList(later);
  // The line feed in front ties each entry to the start of a line. The entries are matched as
  // beginnings, so other::rw accepts both rw- and rwx, and a remark getfacl puts behind an entry
  // does no harm.
  for (const char* entry : {"\nuser:root:rwx", "\ngroup:adm:rwx", "\nother::rw"}) {
    EXPECT_NE(list.find(entry), std::string::npos) << entry << " in\n" << list;
  }
}

TEST_F(FileSecurity, NobodyReadsAndRunsAReadOnlyFileAndWritesAnOther) {
  const fs::path readOnly = item("readonly.sh", "");
  const fs::path writable = item("writable.sh", "");
  ASSERT_EQ(PvSetSecurityFileAndDir(1, 0, readOnly.c_str()), 1);
  ASSERT_EQ(PvSetSecurityFileAndDir(2, 0, writable.c_str()), 1);
  // The command runs as nobody, who is neither root nor in adm, so only Everyone's entry can let
  // it through.
  const auto asNobody = [](const std::vector<std::string>& command) {
    std::vector<std::string> args{"runuser", "-u", "nobody", "--"};
    args.insert(args.end(), command.begin(), command.end());
    return run(args);
  };
  const Outcome ran = asNobody({readOnly.string()});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, "ran\n");
  EXPECT_EQ(asNobody({"cat", readOnly.string()}).status, 0);
  // The shell opens the file for appending before echo runs, so a refused write shows as a nonzero
  // status.
  EXPECT_NE(asNobody({"sh", "-c", "echo more >> " + readOnly.string()}).status, 0);
  EXPECT_EQ(asNobody({"sh", "-c", "echo more >> " + writable.string()}).status, 0);
  std::ifstream in(writable);
  // The last line proves that the append reached the file, not just that the shell reported
  // success.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "#!/bin/sh\necho ran\nmore\n");
}

// Every failure gives 0 and leaves the list that was there.
TEST_F(FileSecurity, AFailureGivesZeroAndLeavesTheOldList) {
  const std::string home = std::getenv("ZUN_HOME");
  fs::create_directories(home + "/drive_d");
  const fs::path onFat = home + "/drive_d/plain.txt";
  writeFile(onFat, "p");
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zun\\Layer\\Drives\\D", &key), ERROR_SUCCESS);
  const DWORD on = 1;
  // The first case below, on drive D, depends on this value being set before the call.
  RegSetValueExA(key, "NoAccessLists", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof on);
  RegCloseKey(key);
  const fs::path file = item("kept.txt", "");
  struct Case {
    const char* what;
    std::string path;
    // Each account takes two lookups, one for the size and one for the data, so calls 1 and 2
    // belong to Administrators and 3 and 4 to Everyone. With 4, the Administrators entry is
    // already built in memory when the failure comes.
    int failingLookup;  // the LookupAccountNameA call made to fail, 0 none
  } cases[] = {
      {"drive without access lists", "D:\\plain.txt", 0},   {"missing path", (folder_ / "missing.txt").string(), 0},
      {"first lookup of Administrators", file.string(), 1}, {"second lookup of Administrators", file.string(), 2},
      {"first lookup of Everyone", file.string(), 3},       {"second lookup of Everyone", file.string(), 4},
  };
  for (const Case& c : cases) {
    // The Linux tools need the host path, while the call under test gets the drive path.
    const fs::path linux = c.path.rfind("D:", 0) == 0 ? onFat : fs::path(c.path);
    if (fs::exists(linux)) {
      // An entry for nobody is one the call never writes, so a list that had been replaced could
      // not equal the one saved here.
      ASSERT_EQ(run({"setfacl", "-m", "u:nobody:r", linux.string()}).status, 0);
    }
    const std::string before = fs::exists(linux) ? accessList(linux) : "";
    if (c.failingLookup) ZunTestFailCall("LookupAccountNameA", c.failingLookup, ERROR_ACCESS_DENIED);
    EXPECT_EQ(PvSetSecurityFileAndDir(1, 0, c.path.c_str()), 0) << c.what;
    // Cleared before the next case, so that a planned failure cannot carry over into it.
    ZunTestClearFailures();
    if (fs::exists(linux)) {
      EXPECT_EQ(accessList(linux), before) << c.what;
    }
  }
}

// Stands outside the fixture, so it also runs without root.
TEST(FileSecurityExports, TheOneEntryByOrdinalTwoAndByName) {
  HMODULE module = LoadLibraryA("Q9WLFSEC.DLL");
  ASSERT_NE(module, nullptr) << GetLastError();
  const auto entry = reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&PvSetSecurityFileAndDir));
  // The address must equal that of the directly linked function, so the loaded module has to be
  // the same copy and not a second one.
  EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCE(2)), entry);
  EXPECT_EQ(GetProcAddress(module, "PvSetSecurityFileAndDir"), entry);
  EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCE(1)), nullptr);
  FreeLibrary(module);
}

}  // namespace
