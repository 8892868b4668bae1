// AddToStartupFile and DeleteFromStartupFile on AUTOEXEC.BAT of drive C:,
// byte for byte with its CR LF line ends (dos2unix counts them), the boot
// folder's registry value, and replacements cut short by a kill or a failed
// rename.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "q9wlpath/q9wlpath.h"
#include "w32base/testapi.h"

// Each case puts a known AUTOEXEC.BAT on the test home's drive, calls an edit and compares the
// bytes left behind. The tables go through runCases, which also checks line ends and leftover
// temporary files. The kill cases run the edit in a child process on the same home, because
// SIGKILL ends whichever process reaches the checkpoint. The file and the BootDir value are shared
// by the fixture's tests, so two of them must not run at once on one home.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Keeps a missing file apart from an empty one: removing the only PATH line must leave "", while
// an edit without a start-up file must leave kNone.
const std::string kNone = "(none)";

// ZUN_HOME must be set before a test runs, since a path cannot be built from the null that getenv
// returns otherwise.
fs::path driveC() { return fs::path(std::getenv("ZUN_HOME")) / "drive_c"; }
fs::path startupFile() { return driveC() / "AUTOEXEC.BAT"; }

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return kNone;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The start-up file as the case gives it; kNone for none.
void placeStartupFile(const std::string& text) {
  // Removing a file that is not there is no error, so this also serves the first case and those
  // that start with kNone.
  fs::remove(startupFile());
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // edit opens the file.
  if (text != kNone) std::ofstream(startupFile(), std::ios::binary) << text;
}

std::string commandOutput(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return text;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
  pclose(pipe);
  return text;
}

// dos2unix's counts of DOS and Unix line ends, "<dos> <unix>".
std::string lineEnds(const fs::path& path) {
  // The zeros stand when sscanf matches nothing: without dos2unix the result is "0 0", which fails
  // each case that expects line ends.
  unsigned dos = 0, unix = 0;
  std::sscanf(commandOutput("dos2unix --info=du '" + path.string() + "'").c_str(), "%u %u", &dos, &unix);
  return std::to_string(dos) + " " + std::to_string(unix);
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // The search resumes behind each match, so matches do not overlap. An empty what would never
  // move on and loop forever.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// The boot folder's value, as bytes of the given type.
void setBootDir(const std::string& bytes, DWORD type = REG_SZ) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SETUP", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The size is that of the string, so a closing zero is stored only if the caller counted it in:
  // std::string("C:\\", 4) is three characters and their zero.
  ASSERT_EQ(RegSetValueExA(key, "BootDir", 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// Writes a good BootDir before each test, because one test stores refused values and then deletes
// the whole SETUP key. RegCreateKeyExA in setBootDir makes the key again when it is gone. The
// teardown runs after a failed ASSERT as well, so an injected failure does not outlive its test.
class StartupFile : public ::testing::Test {
 protected:
  void SetUp() override { setBootDir(std::string("C:\\", 4)); }
  void TearDown() override { ZunTestClearFailures(); }
};

struct Case {
  const char* what;
  std::string before;
  int result;
  // With result 1 it means that the call succeeded and had nothing to change, as when the folder
  // is already present.
  std::optional<std::string> after;  // none: the same as before
};

void runCases(const std::vector<Case>& cases, int (*edit)(LPCSTR), const char* folder) {
  for (const Case& c : cases) {
    placeStartupFile(c.before);
    EXPECT_EQ(edit(folder), c.result) << c.what;
    const std::string expected = c.after.value_or(c.before);
    EXPECT_EQ(contents(startupFile()), expected) << c.what;
    // Without a file there is nothing for dos2unix to count.
    if (expected != kNone) {
      // The 0 demands that no line feed stands without its carriage return: a result of four CR LF
      // lines must read "4 0".
      EXPECT_EQ(lineEnds(startupFile()), std::to_string(count(expected, "\r\n")) + " 0") << c.what;
    }
    // On a case-sensitive file system the two spellings are different files, so both are looked
    // for.
    for (const char* temporary : {"autoexec.$$$", "AUTOEXEC.$$$"}) {
      EXPECT_FALSE(fs::exists(driveC() / temporary)) << c.what << ": " << temporary;
    }
  }
}

// Presence is looked for on all PATH lines, but only the last is extended: c:\appbin on the first
// of two lines already leaves the file alone. The comparison ignores case and takes whole folders,
// so C:\APPBIN2 does not count as C:\APPBIN.
TEST_F(StartupFile, AddingPutsTheFolderFirstOnTheLastPathLineOrAppendsOne) {
  // "REM " and 4,996 letters make 5,000 bytes before the CR LF; the line must come through whole.
  const std::string longLine = "REM " + std::string(4996, 'x') + "\r\n";
  runCases(
      {
          {"no start-up file", kNone, 1, "PATH=C:\\APPBIN;\r\n"},
          {"the SET form", "SET PATH=C:\\WINDOWS;C:\\WINDOWS\\COMMAND\r\n", 1,
           "SET PATH=C:\\APPBIN;C:\\WINDOWS;C:\\WINDOWS\\COMMAND\r\n"},
          {"the PATH form keeps its spacing", "PATH = C:\\DOS\r\n", 1, "PATH = C:\\APPBIN;C:\\DOS\r\n"},
          {"two PATH lines: only the last is extended",
           "@ECHO OFF\r\nPATH=C:\\DOS\r\nset\tpath=%PATH%;C:\\UTIL\r\nREM end\r\n", 1,
           "@ECHO OFF\r\nPATH=C:\\DOS\r\nset\tpath=C:\\APPBIN;%PATH%;C:\\UTIL\r\nREM end\r\n"},
          {"present on the first of two lines", "PATH=C:\\DOS;c:\\appbin\r\nSET PATH=%PATH%;C:\\UTIL\r\n", 1,
           std::nullopt},
          {"present on the second of two lines", "PATH=C:\\DOS\r\nSET PATH=C:\\APPBIN;%PATH%\r\n", 1, std::nullopt},
          {"a longer folder is another folder", "PATH=C:\\APPBIN2\r\n", 1, "PATH=C:\\APPBIN;C:\\APPBIN2\r\n"},
          {"REM PATH is no PATH line", "REM PATH=C:\\OLD\r\n", 1, "REM PATH=C:\\OLD\r\nPATH=C:\\APPBIN;\r\n"},
          {"REM PATH before a PATH line", "REM PATH=C:\\OLD\r\nPATH=C:\\DOS\r\n", 1,
           "REM PATH=C:\\OLD\r\nPATH=C:\\APPBIN;C:\\DOS\r\n"},
          {"a last line without a line feed", "@ECHO OFF\r\nPROMPT $P$G", 1,
           "@ECHO OFF\r\nPROMPT $P$GPATH=C:\\APPBIN;\r\n"},
          {"a line of 5,000 bytes before the PATH line", longLine + "PATH=C:\\DOS\r\nREM after\r\n", 1,
           longLine + "PATH=C:\\APPBIN;C:\\DOS\r\nREM after\r\n"},
          {"a SET form without = has no place for the folder", "SET PATH C:\\DOS\r\n", 0, std::nullopt},
      },
      AddToStartupFile, "C:\\APPBIN");
}

// A line goes when nothing or only %PATH% is left on it: "SET PATH=%PATH%;C:\APPBIN" disappears,
// while "PATH=C:\APPBIN;C:\DOS" becomes "PATH=C:\DOS". A folder that is not found still gives 1, a
// missing file 0.
TEST_F(StartupFile, RemovingTakesTheFolderOffEverySetPathLine) {
  runCases(
      {
          {"no start-up file", kNone, 0, std::nullopt},
          {"left only %PATH%: the line goes", "SET PATH=C:\\APPBIN;%PATH%\r\n", 1, ""},
          {"left empty: the line goes", "PATH=C:\\APPBIN\r\n", 1, ""},
          {"another case, after the first folder", "PATH=C:\\DOS;c:\\appbin\r\n", 1, "PATH=C:\\DOS\r\n"},
          {"every SET/PATH line, never REM",
           "@ECHO OFF\r\nPATH=C:\\APPBIN;C:\\DOS\r\nSET PATH=%PATH%;C:\\APPBIN\r\nREM PATH=C:\\APPBIN\r\n", 1,
           "@ECHO OFF\r\nPATH=C:\\DOS\r\nREM PATH=C:\\APPBIN\r\n"},
          {"a longer folder is another folder", "PATH=C:\\APPBIN2;C:\\DOS\r\n", 1, std::nullopt},
      },
      DeleteFromStartupFile, "C:\\APPBIN");
}

TEST_F(StartupFile, TheBootFolderMustBeATextOfUpToFourCharacters) {
  struct Boot {
    const char* what;
    std::string bytes;
    DWORD type;
    int result;
  } boots[] = {
      {"a drive root", std::string("C:\\", 4), REG_SZ, 1},
      {"of another type, which is not looked at", std::string("C:\\", 4), REG_BINARY, 1},
      {"more than four characters", std::string("C:\\AB\\", 7), REG_SZ, 0},
      {"five bytes without their zero", "C:\\AB", REG_SZ, 0},
  };
  for (const Boot& b : boots) {
    setBootDir(b.bytes, b.type);
    placeStartupFile("PATH=C:\\DOS\r\n");
    // Where the boot folder is accepted, this makes the line PATH=C:\APPBIN;C:\DOS and the removal
    // below takes the folder off again. Accepted and refused values therefore end with the same
    // text, and the results tell them apart.
    EXPECT_EQ(AddToStartupFile("C:\\APPBIN"), b.result) << b.what;
    EXPECT_EQ(DeleteFromStartupFile("C:\\APPBIN"), b.result) << b.what;
    EXPECT_EQ(contents(startupFile()), "PATH=C:\\DOS\r\n") << b.what;
  }
  EXPECT_EQ(AddToStartupFile(""), 0);
  EXPECT_EQ(DeleteFromStartupFile(nullptr), 0);
  HKEY key = nullptr;
  // RegDeleteKeyA takes a subkey's name under an open key, so the parent is opened here.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0, KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteKeyA(key, "SETUP"), ERROR_SUCCESS);
  RegCloseKey(key);
  // Cleared so that the code checked below cannot be left over from an earlier call.
  SetLastError(0);
  EXPECT_EQ(AddToStartupFile("C:\\APPBIN"), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << "the registry's result";
}

// The child's wait status.
int runChild(const std::string& checkpoint) {
  std::string program = ZUN_TEST_OUT_DIR "/Q9wlpath_child_kill";
  // argv needs writable characters, hence the local copies, which must live until posix_spawn has
  // returned.
  std::string point = checkpoint, folder = "C:\\APPBIN";
  char* argv[] = {program.data(), point.data(), folder.data(), nullptr};
  pid_t pid;
  // Passing environ on gives the child the same ZUN_HOME, and so the same AUTOEXEC.BAT.
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return status;
}

TEST_F(StartupFile, AReplacementCutShortLeavesTheOldFileOrTheNewOne) {
  const std::string old = "@ECHO OFF\r\nPATH=C:\\DOS\r\n", fresh = "@ECHO OFF\r\nPATH=C:\\APPBIN;C:\\DOS\r\n";
  struct Kill {
    const char* checkpoint;
    std::string holds;
  } kills[] = {
      {"Q9wlpath.copy-open", old},
      {"Q9wlpath.copy-written", old},
      {"Q9wlpath.replaced", fresh},
  };
  for (const Kill& k : kills) {
    placeStartupFile(old);
    const int status = runChild(k.checkpoint);
    // A child that never reaches its checkpoint exits normally with the export's result and is
    // stopped here, so a misspelt checkpoint cannot pass as a kill.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << k.checkpoint << " " << status;
    EXPECT_EQ(contents(startupFile()), k.holds) << k.checkpoint;
    fs::remove(driveC() / "autoexec.$$$");  // what a crash may leave; the next run writes it anew
  }
  for (int edit = 0; edit < 2; ++edit) {
    placeStartupFile(old);
    ZunTestFailCall("MoveFileExA", 1, ERROR_ACCESS_DENIED);
    // The removal names C:\DOS because that folder is on the line; C:\APPBIN would leave nothing
    // to rewrite and no rename to fail.
    EXPECT_EQ(edit == 0 ? AddToStartupFile("C:\\APPBIN") : DeleteFromStartupFile("C:\\DOS"), 0) << edit;
    EXPECT_EQ(contents(startupFile()), old) << edit;
    // Unlike a killed process, one whose rename failed is still running and must take its
    // temporary file away.
    EXPECT_FALSE(fs::exists(driveC() / "autoexec.$$$")) << edit;
    EXPECT_FALSE(fs::exists(driveC() / "AUTOEXEC.$$$")) << edit;
  }
}

TEST(StartupFileExports, BothEntriesByNameAndOrdinal) {
  HMODULE module = LoadLibraryA("Q9wlpath.DLL");
  ASSERT_NE(module, nullptr) << GetLastError();
  // Brings functions to the one pointer type that GetProcAddress returns, so that the addresses
  // can be compared.
  const auto address = [](auto fn) { return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(fn)); };
  // MAKEINTRESOURCE passes the ordinal in place of a name. Ordinals 1 and 2 are part of the
  // interface: swapping them would send a caller that imports by number to the other edit.
  EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCE(1)), address(&AddToStartupFile));
  EXPECT_EQ(GetProcAddress(module, "AddToStartupFile"), address(&AddToStartupFile));
  EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCE(2)), address(&DeleteFromStartupFile));
  EXPECT_EQ(GetProcAddress(module, "DeleteFromStartupFile"), address(&DeleteFromStartupFile));
  FreeLibrary(module);
}

}  // namespace
