// Processes: a child started by a Windows command line sees that command
// line and its argv split by Windows' rules; the parent waits for it, reads
// its exit code, ends it; the program is looked up as Windows looks it up.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "registry_helpers.h"
#include "w32base/w32base.h"

// Each test starts a real child process through CreateProcessA or WinExec and then judges it from
// outside, by its exit code, its process group or a report file it leaves. The fixture puts the
// report's path into ZUN_TEST_REPORT before a start, run() waits for the child to end, and
// reportLines() then reads what the child saw. The report may be read only once the child has
// written it. A test with several starts calls SetUp() again, so that an old report can't pass for
// a new one. Changes to PATH and the current folder act on the whole test process, so the test
// that makes them puts them back.
extern char** environ;

namespace {

// The macro is a string literal, so the path is joined at compile time. Here it serves only as the
// target of the symbolic links in the lookup test; the command lines name the child without a
// folder.
const std::string kChild = ZUN_TEST_OUT_DIR "/w32base_child_process";

class Processes : public testing::Test {
 protected:
  // Runs before each test, and again by hand inside tests that start several children. Each call
  // moves on to a path not used before in this run, and children started later get it through the
  // environment.
  void SetUp() override {
    report_ = regtest::home() + "/report-" + std::to_string(++count_);
    SetEnvironmentVariableA("ZUN_TEST_REPORT", report_.c_str());
  }

  // Starts the command line; the handles go to info.
  BOOL start(const std::string& line, PROCESS_INFORMATION& info, DWORD flags = 0, LPCSTR folder = nullptr,
             STARTUPINFOA* startup = nullptr) {
    STARTUPINFOA plain{};
    plain.cb = sizeof plain;
    // CreateProcessA takes a writable buffer for the command line, so it gets a copy and the
    // caller's string stays const.
    std::string copy = line;
    // With no application name given, the program has to be found from the command line itself,
    // which is what the lookup tests depend on. The null environment hands the caller's own to the
    // child, ZUN_TEST_REPORT included.
    return CreateProcessA(nullptr, copy.data(), nullptr, nullptr, FALSE, flags, nullptr, folder,
                          startup ? startup : &plain, &info);
  }

  // Runs the command line to its end: its exit code.
  DWORD run(const std::string& line, LPCSTR folder = nullptr) {
    PROCESS_INFORMATION info{};
    if (!start(line, info, 0, folder)) {
      ADD_FAILURE() << "CreateProcessA failed with " << GetLastError() << " for " << line;
      // No test expects this value, so a failed start also fails the caller's comparison of exit
      // codes.
      return 0xFFFFFFFFu;
    }
    // The limit of ten seconds turns a child that hangs into a failed expectation instead of a
    // test run that never ends.
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    // The caller owns both handles of a started process, and closing one does not close the other.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return code;
  }

  // The child's report: command line, folder, then its arguments.
  std::vector<std::string> reportLines() {
    std::vector<std::string> lines;
    std::string text = regtest::readFile(report_);
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      lines.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return lines;
  }

  // The first two lines are the command line and the folder, so an argument exists only from the
  // third line on. A report of two lines gives "(no argument)", which no test expects.
  std::string lastArgument() {
    const auto lines = reportLines();
    return lines.size() > 2 ? lines.back() : "(no argument)";
  }

  // Polls because WinExec returns no process handle to wait on. 500 tries with 10 ms between them
  // give the child about five seconds.
  bool waitForReport() {
    for (int i = 0; i < 500; ++i) {
      if (access(report_.c_str(), F_OK) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::string report_;
  // Static because googletest builds a new fixture object for each test; a plain member would
  // start at 0 each time and the tests would share report-1.
  static inline int count_ = 0;
};

TEST_F(Processes, TheChildSeesTheCommandLineUnchangedAndItsArgvSplitAsWindowsSplitsIt) {
  struct Case {
    std::string tail;  // after "w32base_child_process.exe report"
    std::vector<std::string> argv;
  } cases[] = {
      {R"( plain  "two words"	tab)", {"plain", "two words", "tab"}},
      {R"( a\"b "c\"d" e\\"f g"h)", {"a\"b", "c\"d", "e\\f gh"}},
      {R"( C:\dir\ "C:\dir\\" x\\\"y)", {"C:\\dir\\", "C:\\dir\\", "x\\\"y"}},
      {R"( "say ""hi""" "" end)", {"say \"hi\"", "", "end"}},
      {" \"\x95\\\" \x93\xfa\x96\x7b", {"\xe8\xa1\xa8", "\xe6\x97\xa5\xe6\x9c\xac"}},  // 表 (trail byte 0x5C), 日本
  };
  for (const Case& c : cases) {
    // Takes a fresh report path for each case, so a child that writes nothing can't be judged by
    // the report of the case before.
    SetUp();
    const std::string line = "w32base_child_process.exe report" + c.tail;
    EXPECT_EQ(run(line), 7u) << line;
    const auto lines = reportLines();
    // Must stop the test here, because lines.begin() + 2 below is valid only with at least two
    // lines.
    ASSERT_GE(lines.size(), 2u) << line;
    // The command line comes back in the bytes it was sent in, CP932 in the last case, while the
    // arguments below are expected in UTF-8: 0x95 0x5C turns into 0xE8 0xA1 0xA8.
    EXPECT_EQ(lines[0], line);
    // Compares the whole list, so an empty argument has to show up as an empty line of its own, as
    // between say "hi" and end.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), c.argv) << line;
  }
}

TEST_F(Processes, ExitCodesWhileRunningAfterTheEndAndAfterTermination) {
  EXPECT_EQ(run("w32base_child_process exit 0"), 0u);
  EXPECT_EQ(run("w32base_child_process exit 200"), 200u);

  PROCESS_INFORMATION info{};
  // The second flag is what the getpgid check below depends on.
  ASSERT_TRUE(start("w32base_child_process sleep", info, DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP));
  EXPECT_EQ(GetProcessId(info.hProcess), info.dwProcessId);
  EXPECT_EQ(WaitForInputIdle(info.hProcess, 1000), 0u);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  // STILL_ACTIVE is 259, an ordinary number to GetExitCodeProcess; the wait that times out below
  // confirms that the child really runs.
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 50), WAIT_TIMEOUT);
  // The leader of a process group has a group id equal to its own process id, so this equality
  // shows that the child leads a new group. It also shows that dwProcessId is a Linux pid.
  EXPECT_EQ(getpgid(static_cast<pid_t>(info.dwProcessId)), static_cast<pid_t>(info.dwProcessId))
      << "a new process group";

  // A waiter in another thread wakes when the process ends.
  DWORD waited = WAIT_FAILED;
  // Waits on the thread handle, not the process handle, so this also checks that the thread handle
  // is signalled when the process ends.
  std::thread waiter([&] { waited = WaitForSingleObject(info.hThread, INFINITE); });
  // Gives the waiter time to block first; otherwise the wait could begin after the end and would
  // not test the wake-up.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(TerminateProcess(info.hProcess, 42));
  // The join must come before waited is read, since the other thread writes it without a lock.
  waiter.join();
  EXPECT_EQ(waited, WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 42u);
  // Clears the last error so that the code checked below can only come from the refused call.
  SetLastError(0);
  EXPECT_FALSE(TerminateProcess(info.hProcess, 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  // The handle has just been closed, so the same call that gave 42 above must now be refused as
  // using an invalid handle.
  EXPECT_FALSE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// The environment block given replaces the caller's; here it also keeps the
// sanitizer from taking the fault signals first.
TEST_F(Processes, AFaultEndsTheChildWithTheExceptionCodeWindowsGives) {
  std::string block;
  for (char** e = environ; *e; ++e) {
    // Leaves out the caller's own ASAN_OPTIONS, because the block would otherwise hold the name
    // twice. The other entries are copied, each with the zero that ends it.
    if (std::string(*e).rfind("ASAN_OPTIONS=", 0) != 0) block += std::string(*e) + '\0';
  }
  block += "ASAN_OPTIONS=handle_segv=0:handle_sigfpe=0:handle_sigbus=0:handle_sigill=0";
  // The first zero ends the last entry, the second one ends the block.
  block += '\0';
  block += '\0';
  const struct {
    const char* how;
    // The codes are the Windows status values for an integer division by zero and for an access
    // violation; a fault has to arrive as the exit code itself, not as a signal number.
    DWORD code;
  } cases[] = {{"divide", 0xC0000094u}, {"write", 0xC0000005u}};
  for (const auto& c : cases) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // The record was zeroed, so all three standard handles are null.
    startup.dwFlags = STARTF_USESTDHANDLES;  // the child's report goes nowhere
    PROCESS_INFORMATION info{};
    std::string line = std::string("w32base_child_fault ") + c.how;
    ASSERT_TRUE(
        CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, block.data(), nullptr, &startup, &info));
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(code, c.code) << c.how;
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
}

TEST_F(Processes, TheProgramIsFoundWhereWindowsLooks) {
  const std::string home = regtest::home();
  // The results are ignored because the folders may be left from an earlier run. The links are
  // removed and made anew, since symlink() fails when its name exists.
  mkdir((home + "/drive_c/tools").c_str(), 0755);
  mkdir((home + "/drive_c/my tools").c_str(), 0755);
  for (const char* made : {"/drive_c/tools/ZunProg", "/drive_c/my tools/prog"}) unlink((home + made).c_str());
  ASSERT_EQ(symlink(kChild.c_str(), (home + "/drive_c/tools/ZunProg").c_str()), 0);
  ASSERT_EQ(symlink(kChild.c_str(), (home + "/drive_c/my tools/prog").c_str()), 0);
  // 32767 characters is the Windows limit for one environment variable, so the whole PATH fits and
  // can be put back unchanged.
  char saved[32767] = {};
  GetEnvironmentVariableA("PATH", saved, sizeof saved);

  // The first folder doesn't exist and has to be passed over. The link is named ZunProg, so
  // zunprog.exe matches only if the search ignores case and drops the .exe.
  ASSERT_TRUE(SetEnvironmentVariableA("PATH", "C:\\nowhere;C:\\tools"));
  EXPECT_EQ(run("zunprog.exe report via-path"), 7u) << "a Windows PATH, any case, x.exe is our x";
  EXPECT_EQ(lastArgument(), "via-path");
  SetUp();
  ASSERT_TRUE(SetEnvironmentVariableA("PATH", (home + "/drive_c/tools:/usr/bin").c_str()));
  EXPECT_EQ(run("ZunProg report linux-path"), 7u) << "a Linux PATH";
  SetEnvironmentVariableA("PATH", saved);

  SetUp();
  // An unquoted name with a space is found, and its argv splits at the
  // space as Windows' runtime splits it: argv[1] is "tools\prog", no mode.
  EXPECT_EQ(run("C:\\my tools\\prog report spaces"), 98u);
  SetUp();
  EXPECT_EQ(run("\"C:\\my tools\\prog.exe\" report quoted"), 7u);
  char folder[MAX_PATH];
  GetCurrentDirectoryA(sizeof folder, folder);
  PROCESS_INFORMATION info{};
  // The link prog lies in exactly the folder passed for the child, so only a search of that folder
  // could find it. The later run shows that the same name works once the parent itself is in that
  // folder.
  EXPECT_FALSE(start("prog report", info, 0, "C:\\my tools")) << "the child's folder is not searched";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\my tools"));
  SetUp();
  EXPECT_EQ(run("prog report current-folder"), 7u) << "the parent's current folder is";
  SetCurrentDirectoryA(folder);
  SetUp();
  EXPECT_EQ(run("w32base_child_process report folder", "C:\\tools"), 7u);
  const auto lines = reportLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], "C:\\tools") << "the child runs in the folder given";
}

TEST_F(Processes, MissingAndUnrunnableProgramsFailWithWindowsErrors) {
  // An existing file that is no program, so that the third case fails on its content and not on
  // its path.
  regtest::writeFile(regtest::home() + "/drive_c/notes.txt", "not a program");
  struct Case {
    const char* line;
    DWORD error;
    // WinExec reports failure as a value of at most 31, so it can't pass on each CreateProcessA
    // error. ERROR_BAD_EXE_FORMAT is 193 and would look like success; the expected answer is
    // ERROR_BAD_FORMAT, which is 11.
    UINT winExec;
  } cases[] = {
      {"no-such-program-anywhere report", ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND},
      {"C:\\no-such-folder\\x.exe", ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND},
      {"C:\\notes.txt", ERROR_BAD_EXE_FORMAT, ERROR_BAD_FORMAT},
      {"", ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    PROCESS_INFORMATION info{};
    SetLastError(0);
    EXPECT_FALSE(start(c.line, info)) << c.line;
    EXPECT_EQ(GetLastError(), c.error) << c.line;
    EXPECT_EQ(WinExec(c.line, SW_SHOWNORMAL), c.winExec) << c.line;
  }
  PROCESS_INFORMATION info{};
  // A flag that isn't supported has to fail the call; a child that ran at once would break a
  // caller who counts on it being suspended.
  EXPECT_FALSE(start("w32base_child_process exit 0", info, CREATE_SUSPENDED));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  // A bad folder for the child has its own error, so a caller can tell it from a bad path to the
  // program, which gives ERROR_PATH_NOT_FOUND above.
  EXPECT_FALSE(start("w32base_child_process exit 0", info, 0, "C:\\no-such-folder"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
}

TEST_F(Processes, WinExecStartsTheProgramAndAnswersAbove31) {
  EXPECT_GT(WinExec("w32base_child_process report by-winexec", SW_HIDE), 31u);
  ASSERT_TRUE(waitForReport());
  EXPECT_EQ(lastArgument(), "by-winexec");
}

TEST_F(Processes, StandardHandlesOfTheStartupRecord) {
  // The same file by its Linux path: drive C: is the folder drive_c under the test home. The test
  // opens it by one name and reads it back by the other.
  const std::string out = regtest::home() + "/drive_c/child-out.txt";
  HANDLE file = CreateFileA("C:\\child-out.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWMINIMIZED;
  // Only the output handle is set; input and error stay null from the zeroed record. start()
  // passes FALSE for handle inheritance, and the child's output must still reach this file.
  startup.hStdOutput = file;
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(start("w32base_child_process stdout", info, 0, nullptr, &startup));
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  CloseHandle(file);
  EXPECT_EQ(regtest::readFile(out), "to standard output");
}

}  // namespace
