// The shell: programs start as processes, documents and URLs go to the open
// command of the settings, every call is in the event log; deleting trees.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "registry_helpers.h"
#include "w32base/w32base.h"

namespace {

// Checks the shell calls from the outside: a child program writes down the command line and
// argument it got, and the tests compare that report, the exit code and the event log with what
// they asked for. The fixture names the report file in the environment and stores the child as the
// open command, so both must be in place before a call is made. The deletion tests need no child;
// they build real folders under the home's drive_c and look at the disk directly afterwards.
const std::string kChild = ZUN_TEST_OUT_DIR "/w32base_child_process";

std::string lin(const std::string& name) { return regtest::home() + "/drive_c/" + name; }
bool exists(const std::string& path) {
  // lstat looks at a link itself, so a link whose target is gone still counts as existing.
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

class Shell : public testing::Test {
 protected:
  // Also called in the middle of a test to begin a new round: the raised count gives a new report
  // path, so reportLines cannot pick up the report of the round before.
  void SetUp() override {
    report_ = regtest::home() + "/shell-report-" + std::to_string(++count_);
    SetEnvironmentVariableA("ZUN_TEST_REPORT", report_.c_str());
    // The open command: our child, which reports what it was given.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Zun\\Layer", &key), ERROR_SUCCESS);
    const std::string command = "\"" + kChild + "\" report";
    // The size of a REG_SZ value includes the terminating zero, hence the + 1.
    RegSetValueExA(key, "ShellOpenCommand", 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                   static_cast<DWORD>(command.size() + 1));
    RegCloseKey(key);
  }

  std::vector<std::string> reportLines() {
    // ShellExecuteA hands back no process to wait for, so the report file is polled for: 500
    // rounds of 10 ms, about 5 seconds at most.
    for (int i = 0; i < 500 && access(report_.c_str(), F_OK) != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::string> lines;
    const std::string text = regtest::readFile(report_);
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\n', at);
      lines.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return lines;
  }

  // ShellExecuteExA that keeps the process, waited for: the exit code.
  DWORD executeAndWait(LPCSTR verb, LPCSTR file, LPCSTR parameters) {
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof info;
    // Without this flag hProcess is not filled in, and there would be nothing to wait for or to
    // read the exit code from.
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = verb;
    info.lpFile = file;
    info.lpParameters = parameters;
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExA(&info)) {
      ADD_FAILURE() << "ShellExecuteExA failed with " << GetLastError() << " for " << file;
      // A value that cannot be mistaken for the 7 the callers expect.
      return 0xFFFFFFFFu;
    }
    // By the old HINSTANCE convention values up to 32 are error codes, so success must be above
    // 32.
    EXPECT_GT(reinterpret_cast<UINT_PTR>(info.hInstApp), 32u);
    EXPECT_NE(info.hProcess, nullptr);
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    return code;
  }

  // The first string of the log's last entry, or an empty text when there is no entry or it has no
  // strings. Read it before another shell call adds its own entry.
  std::string lastEvent() {
    const auto events = regtest::readEventLog("Application");
    return events.empty() || events.back().strings.empty() ? "" : events.back().strings[0];
  }

  std::string report_;
  static inline int count_ = 0;
};

TEST_F(Shell, AProgramStartsAsAProcessThatTheCallerWaitsFor) {
  // The 7 comes from the child itself, which shows that the handle belongs to the started program
  // and that its exit code is passed on.
  EXPECT_EQ(executeAndWait("open", "w32base_child_process.exe", "report \"shell program\""), 7u);
  const auto lines = reportLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "w32base_child_process.exe report \"shell program\"");
  EXPECT_EQ(lines[2], "shell program");
  EXPECT_NE(lastEvent().find("ShellExecute open \"w32base_child_process.exe\" with \"report \"shell program\"\": "
                             "started as a program, process "),
            std::string::npos)
      << lastEvent();
}

TEST_F(Shell, DocumentsAndUrlsOpenWithTheCommandOfTheSettings) {
  mkdir(lin("my docs").c_str(), 0755);
  regtest::writeFile(lin("my docs/form 1.pdf"), "%PDF");
  EXPECT_EQ(executeAndWait(nullptr, "C:\\my docs\\form 1.pdf", nullptr), 7u);
  auto lines = reportLines();
  ASSERT_EQ(lines.size(), 3u);
  // The command line carries the document's Windows path in quotes, while the argument the child
  // receives is the Linux path; the space in the name must not split it in two.
  EXPECT_EQ(lines[0], "\"" + kChild + "\" report \"C:\\my docs\\form 1.pdf\"");
  EXPECT_EQ(lines[2], lin("my docs/form 1.pdf")) << "the document's Linux path";
  EXPECT_NE(lastEvent().find("opened with"), std::string::npos);

  SetUp();
  // The space, the ampersand and the quotes would each be damaged if the URL were split, unescaped
  // or treated as a path.
  const char* url = "https://example.com/a b?x=1&y=\"2\"";
  EXPECT_EQ(executeAndWait("open", url, nullptr), 7u);
  lines = reportLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], url) << "the URL unchanged";

  SetUp();
  const HINSTANCE result = ShellExecuteA(nullptr, "explore", "C:\\my docs", nullptr, nullptr, SW_SHOW);
  EXPECT_GT(reinterpret_cast<UINT_PTR>(result), 32u);
  lines = reportLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], lin("my docs"));
}

TEST_F(Shell, FailuresGiveShellErrorsAndAreLogged) {
  // The file exists, so the print case fails because of its verb and the missing folder case
  // because of its directory, not for want of the file.
  regtest::writeFile(lin("letter.txt"), "text");
  struct Case {
    const char* verb;
    const char* file;
    const char* directory;
    // What ShellExecuteA returns and ShellExecuteExA leaves in hInstApp; the error field is the
    // matching GetLastError value.
    UINT_PTR instance;
    DWORD error;
  } cases[] = {
      {"open", "C:\\missing.pdf", nullptr, SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
      {"open", "no-such-program.exe", nullptr, SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
      {"open", "letter.txt", "C:\\no-such-folder", SE_ERR_PNF, ERROR_PATH_NOT_FOUND},
      {"print", "C:\\letter.txt", nullptr, SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
      {"open", "", nullptr, SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(ShellExecuteA(nullptr, c.verb, c.file, nullptr, c.directory, SW_SHOW)),
              c.instance)
        << c.file;
    // Checked before the ShellExecuteExA call below, so that the entry can only come from
    // ShellExecuteA.
    EXPECT_NE(lastEvent().find("failed with error " + std::to_string(c.error)), std::string::npos) << lastEvent();
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof info;
    info.lpVerb = c.verb;
    info.lpFile = c.file;
    info.lpDirectory = c.directory;
    EXPECT_FALSE(ShellExecuteExA(&info)) << c.file;
    EXPECT_EQ(GetLastError(), c.error) << c.file;
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(info.hInstApp), c.instance) << c.file;
  }
  SHELLEXECUTEINFOA wrongSize{};
  wrongSize.cbSize = 12;
  EXPECT_FALSE(ShellExecuteExA(&wrongSize));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Returns SHFileOperationA's result, 0 or an error code. pFrom is a list of zero-terminated names
// closed by an empty one, so callers put a '\0' after each name, the last included: "C:\tree" plus
// '\0' plus the string's own zero is a list of one.
int deleteNames(const std::string& names, FILEOP_FLAGS flags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI) {
  SHFILEOPSTRUCTA op{};
  op.wFunc = FO_DELETE;
  op.pFrom = names.c_str();  // the string's own zero ends the list
  op.fFlags = flags;
  return SHFileOperationA(&op);
}

TEST(ShellDelete, ATreeGoesWholeAndALinkInItIsNotFollowed) {
  // Parents come before their children, as mkdir makes one level at a time.
  for (const char* folder : {"tree", "tree/a", "tree/a/b", "kept"}) mkdir(lin(folder).c_str(), 0755);
  regtest::writeFile(lin("tree/a/b/deep.txt"), "d");
  regtest::writeFile(lin("tree/top.txt"), "t");
  // A file without write permission must not stop the deletion of the tree.
  chmod(lin("tree/top.txt").c_str(), 0444);
  regtest::writeFile(lin("kept/outside.txt"), "o");
  // If the deletion followed this link, it would remove outside.txt, which lies outside the tree.
  ASSERT_EQ(symlink(lin("kept").c_str(), lin("tree/a/link").c_str()), 0);

  EXPECT_EQ(deleteNames(std::string("C:\\tree") + '\0'), 0);
  EXPECT_FALSE(exists(lin("tree")));
  EXPECT_TRUE(exists(lin("kept/outside.txt")));
}

TEST(ShellDelete, WildcardsSeveralNamesAndRefusals) {
  mkdir(lin("w").c_str(), 0755);
  mkdir(lin("w/sub.tmp").c_str(), 0755);
  for (const char* f : {"w/a.tmp", "w/B.TMP", "w/keep.txt", "one.txt", "two.txt"}) regtest::writeFile(lin(f), "x");
  // These flags replace the default ones. The pattern also matches the folder sub.tmp, which
  // FOF_FILESONLY spares, and B.TMP, because case does not count.
  EXPECT_EQ(deleteNames(std::string("C:\\w\\*.tmp") + '\0', FOF_FILESONLY | FOF_NOCONFIRMATION), 0);
  EXPECT_FALSE(exists(lin("w/a.tmp")));
  EXPECT_FALSE(exists(lin("w/B.TMP")));
  EXPECT_TRUE(exists(lin("w/sub.tmp"))) << "files only";
  EXPECT_TRUE(exists(lin("w/keep.txt")));
  // The length must be given, or the string would end at the first zero: 10 characters and a zero,
  // twice, make 22.
  EXPECT_EQ(deleteNames(std::string("C:\\one.txt\0C:\\two.txt\0", 22)), 0);
  EXPECT_FALSE(exists(lin("one.txt")));
  EXPECT_FALSE(exists(lin("two.txt")));

  regtest::writeFile(lin("w/held.txt"), "h");
  // The handle does not share deletion, so the file cannot be removed while it is open.
  HANDLE held = CreateFileA("C:\\w\\held.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(deleteNames(std::string("C:\\w\\held.txt") + '\0'), ERROR_SHARING_VIOLATION);
  CloseHandle(held);
  EXPECT_TRUE(exists(lin("w/held.txt")));

  // The root of a drive is refused as a whole; keep.txt, checked below, shows that nothing under
  // it was touched.
  EXPECT_EQ(deleteNames(std::string("C:\\") + '\0'), ERROR_ACCESS_DENIED);
  EXPECT_EQ(deleteNames(std::string("Z:\\") + '\0'), ERROR_ACCESS_DENIED);
  EXPECT_EQ(deleteNames(std::string("C:\\not-there") + '\0'), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(exists(lin("w/keep.txt")));
  SHFILEOPSTRUCTA copy{};
  copy.wFunc = FO_COPY;
  copy.pFrom = "C:\\w\\keep.txt\0";
  copy.pTo = "C:\\w\\copy.txt\0";
  EXPECT_EQ(SHFileOperationA(&copy), ERROR_NOT_SUPPORTED);
}

}  // namespace
