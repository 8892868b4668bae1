// The environment, command line, system folders, names, error mode and the
// version the layer reports. Start-up rules (TEMP, TMP, ZUN_COMMAND_LINE) are
// shown on fresh child processes.
#include <gtest/gtest.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "child_output.h"
#include "w32base/w32base.h"

// Sets two views of the same data side by side: what the Windows calls return, and what the Linux
// side shows through getenv, environ, gethostname and getpwuid. The first tests run inside the
// test process and change state that later tests share, so several of them delete or restore what
// they set. The FreshProcess tests instead build an environment list with baseEnvironment, start a
// child through runChild and compare its status and printed output, split by parseLines where
// single variables matter. Strings with byte escapes are code page 932 text, while the plain
// Japanese literals are UTF-8.
extern char** environ;

namespace {

// Builds the string from the returned length, not from the closing zero. A missing variable and an
// empty one both return 0 and so both give an empty string. Values must stay within 511 bytes,
// because for a longer one the call returns the size needed and not the number of bytes copied.
std::string getVariable(const char* name) {
  char buffer[512];
  const DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  return std::string(buffer, n);
}

TEST(Environment, NamesIgnoreCaseAndKeepTheirSpelling) {
  ASSERT_TRUE(SetEnvironmentVariableA("ZunTestName", "one"));
  EXPECT_EQ(getVariable("ZUNTESTNAME"), "one");
  // Setting the name again in another casing must replace the value and not add a second entry.
  ASSERT_TRUE(SetEnvironmentVariableA("ZUNTESTNAME", "two"));
  EXPECT_EQ(getVariable("zuntestname"), "two");
  // One entry, under its first spelling, in the process environment.
  EXPECT_STREQ(std::getenv("ZunTestName"), "two");
  // getenv compares names exactly, so null here proves that no entry was made under the later
  // spelling.
  EXPECT_EQ(std::getenv("ZUNTESTNAME"), nullptr);

  // A null value deletes the variable. The third spelling shows that deletion ignores case as
  // well.
  ASSERT_TRUE(SetEnvironmentVariableA("zuntestname", nullptr));
  char buffer[8];
  // Cleared first so that the code checked below can only come from the next call.
  SetLastError(0);
  EXPECT_EQ(GetEnvironmentVariableA("ZunTestName", buffer, sizeof buffer), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
  EXPECT_EQ(std::getenv("ZunTestName"), nullptr);
}

TEST(Environment, SizingEmptyValuesAndBadNames) {
  ASSERT_TRUE(SetEnvironmentVariableA("ZUN_T_SIZE", "12345"));
  char buffer[8];
  // The fill tells an untouched buffer from one that was written to.
  std::memset(buffer, 'Z', sizeof buffer);
  EXPECT_EQ(GetEnvironmentVariableA("ZUN_T_SIZE", buffer, 5), 6u);  // needed, with the zero
  EXPECT_EQ(buffer[0], 'Z');
  EXPECT_EQ(GetEnvironmentVariableA("ZUN_T_SIZE", nullptr, 0), 6u);
  // Exactly enough room: the result changes from the size needed, 6, to the length copied, 5. A
  // result below the size passed in is what marks success.
  EXPECT_EQ(GetEnvironmentVariableA("ZUN_T_SIZE", buffer, 6), 5u);
  EXPECT_STREQ(buffer, "12345");

  ASSERT_TRUE(SetEnvironmentVariableA("ZUN_T_EMPTY", ""));
  // A result of 0 alone cannot tell an empty value from a missing one; the last error does. The
  // preset 99 proves that the call itself resets it to 0.
  SetLastError(99);
  EXPECT_EQ(GetEnvironmentVariableA("ZUN_T_EMPTY", buffer, sizeof buffer), 0u);
  EXPECT_EQ(GetLastError(), 0u);  // present but empty

  // An entry is stored as NAME=value, so an equals sign inside the name would shift the point
  // where the value starts. Null and the empty name are refused with the same code.
  for (const char* bad : {static_cast<const char*>(nullptr), "", "A=B"}) {
    SetLastError(0);
    EXPECT_FALSE(SetEnvironmentVariableA(bad, "x"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  EXPECT_TRUE(SetEnvironmentVariableA("ZUN_T_NEVER_SET", nullptr));  // removing a missing one is no error
}

TEST(Environment, StringsBlock) {
  ASSERT_TRUE(SetEnvironmentVariableA("ZUN_T_BLOCK", "\x93\xFA\x96\x7B"));
  char* block = GetEnvironmentStringsA();
  ASSERT_NE(block, nullptr);
  std::vector<std::string> entries;
  // Each step skips one string and its zero. The block ends with an empty string, so two zeros in
  // a row stop the loop.
  for (const char* p = block; *p; p += std::strlen(p) + 1) entries.emplace_back(p);
  EXPECT_NE(std::find(entries.begin(), entries.end(), "ZUN_T_BLOCK=\x93\xFA\x96\x7B"), entries.end());
  // Counting the process's own list shows that the block neither drops nor adds an entry.
  size_t count = 0;
  for (char** e = environ; *e; ++e) ++count;
  EXPECT_EQ(entries.size(), count);
  EXPECT_TRUE(FreeEnvironmentStringsA(block));
  // The written zero and the literal's own zero make this a well-formed block. It is refused
  // because the layer did not hand it out, not because of its content.
  char foreign[] = "A=1\0";
  SetLastError(0);
  EXPECT_FALSE(FreeEnvironmentStringsA(foreign));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Environment, ExpandStrings) {
  ASSERT_TRUE(SetEnvironmentVariableA("ZUN_T_A", "alpha"));
  ASSERT_TRUE(SetEnvironmentVariableA("ZUN_T_B", "\x95\x5C"));  // 表: its second byte is a backslash
  // Deleted so that the name is certain to be unset for the rows that expect it to stay
  // unexpanded.
  ASSERT_TRUE(SetEnvironmentVariableA("ZUN_T_GONE", nullptr));
  struct Case {
    const char* in;
    const char* out;
  };
  // Text between two percent signs is looked up as a name, in any casing. A hit is replaced by its
  // value; a miss is kept as written, percent signs included. A lone percent sign, as in "100%",
  // also stays.
  const Case cases[] = {
      {"%ZUN_T_A%", "alpha"},
      {"x%zun_t_a%y%ZUN_T_B%z", "xalphay\x95\x5Cz"},
      {"%ZUN_T_GONE%", "%ZUN_T_GONE%"},
      {"%ZUN_T_GONE%ZUN_T_A%", "%ZUN_T_GONEalpha"},  // the unknown name's closing % opens the next
      {"100%", "100%"},
      {"%%", "%%"},
      {"50% of %ZUN_T_A%", "50% of alpha"},  // " of " is no variable; its closing % opens the next name
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    char buffer[64];
    // The sizing call and the real call must return the same number, which counts the zero:
    // "%ZUN_T_A%" gives 5 + 1 = 6, and the empty input gives 1.
    const DWORD needed = ExpandEnvironmentStringsA(c.in, nullptr, 0);
    EXPECT_EQ(needed, std::strlen(c.out) + 1);
    EXPECT_EQ(ExpandEnvironmentStringsA(c.in, buffer, sizeof buffer), needed);
    EXPECT_STREQ(buffer, c.out);
  }
  // Prefilled so that the empty string found afterwards must have been written by the call. Four
  // bytes cannot hold "alpha" and its zero.
  char small[4] = "xyz";
  EXPECT_EQ(ExpandEnvironmentStringsA("%ZUN_T_A%", small, sizeof small), 6u);
  EXPECT_STREQ(small, "");  // never a cut-off result
  SetLastError(0);
  EXPECT_EQ(ExpandEnvironmentStringsA(nullptr, small, sizeof small), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Environment, WindowsVariablesAndFolders) {
  EXPECT_EQ(getVariable("windir"), "C:\\WINDOWS");
  EXPECT_EQ(getVariable("SYSTEMROOT"), "C:\\WINDOWS");
  EXPECT_EQ(getVariable("SystemDrive"), "C:");
  const std::string temp = getVariable("TEMP");
  EXPECT_EQ(temp, getVariable("TMP"));
  // Guards the index below, and asks for at least a drive letter, a colon and one more character.
  ASSERT_GE(temp.size(), 3u);
  EXPECT_EQ(temp[1], ':');  // a drive path, never a Linux one

  char buffer[MAX_PATH];
  // On success the length leaves out the zero: "C:\WINDOWS" has 10 characters, and "\system32"
  // adds 9 to make 19. The zero brings the sizes needed to 11 and 20, so a buffer of 10 is one
  // byte short.
  EXPECT_EQ(GetWindowsDirectoryA(buffer, sizeof buffer), 10u);
  EXPECT_STREQ(buffer, "C:\\WINDOWS");
  EXPECT_EQ(GetSystemDirectoryA(buffer, sizeof buffer), 19u);
  EXPECT_STREQ(buffer, "C:\\WINDOWS\\system32");
  EXPECT_EQ(GetWindowsDirectoryA(buffer, 10), 11u);  // short: the size with the zero
  EXPECT_EQ(GetSystemDirectoryA(nullptr, 0), 20u);
}

TEST(SystemNames, ComputerAndUser) {
  char host[256] = {};
  // One byte is held back and the array starts out zeroed, so the name is terminated even if
  // gethostname cuts it without writing a zero.
  gethostname(host, sizeof host - 1);
  // The expected name is the host name up to its first dot, cut to MAX_COMPUTERNAME_LENGTH and put
  // in upper case: "build-7.example" would give "BUILD-7".
  std::string expected(host, std::strcspn(host, "."));
  expected.resize(std::min<size_t>(expected.size(), MAX_COMPUTERNAME_LENGTH));
  // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  for (char& c : expected) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  char name[MAX_COMPUTERNAME_LENGTH + 1];
  // The size goes in as the room available. It comes back as the length without the zero on
  // success, and as the room needed with the zero on failure.
  DWORD size = sizeof name;
  ASSERT_TRUE(GetComputerNameA(name, &size));
  EXPECT_EQ(std::string(name), expected);
  EXPECT_EQ(size, expected.size());
  size = static_cast<DWORD>(expected.size());  // no room for the zero
  SetLastError(0);
  EXPECT_FALSE(GetComputerNameA(name, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
  EXPECT_EQ(size, expected.size() + 1);

  // The two name calls follow different rules. GetUserNameA counts the zero on success too, and a
  // short buffer gives ERROR_INSUFFICIENT_BUFFER where GetComputerNameA gives
  // ERROR_BUFFER_OVERFLOW.
  const std::string user = getpwuid(geteuid())->pw_name;
  char userName[256];
  DWORD userSize = sizeof userName;
  ASSERT_TRUE(GetUserNameA(userName, &userSize));
  EXPECT_EQ(std::string(userName), user);
  EXPECT_EQ(userSize, user.size() + 1);  // with the zero
  // One byte has room for the zero alone, so a user name of one character or more must fail.
  userSize = 1;
  SetLastError(0);
  EXPECT_FALSE(GetUserNameA(userName, &userSize));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(userSize, user.size() + 1);
}

TEST(ErrorMode, ReturnsThePreviousMode) {
  // Each call returns the mode set by the call before it, so the chain checks both values. The
  // last call puts the original mode back for the tests that follow.
  const UINT original = SetErrorMode(SEM_FAILCRITICALERRORS);
  EXPECT_EQ(SetErrorMode(SEM_NOOPENFILEERRORBOX | SEM_FAILCRITICALERRORS), SEM_FAILCRITICALERRORS);
  EXPECT_EQ(SetErrorMode(original), SEM_NOOPENFILEERRORBOX | SEM_FAILCRITICALERRORS);
}

TEST(Version, RecordSizesDecide) {
  OSVERSIONINFOEXA ex;
  std::memset(&ex, 0x55, sizeof ex);
  // The size field chooses the record: 156 bytes for the extended form, 148 for the short one. It
  // must be set after the fill, which overwrites it.
  ex.dwOSVersionInfoSize = sizeof ex;
  ASSERT_EQ(sizeof ex, 156u);
  ASSERT_TRUE(GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&ex)));
  EXPECT_EQ(ex.dwMajorVersion, 5u);
  EXPECT_EQ(ex.dwMinorVersion, 1u);
  EXPECT_EQ(ex.dwBuildNumber, 2600u);
  EXPECT_EQ(ex.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_STREQ(ex.szCSDVersion, "Service Pack 3");
  EXPECT_EQ(ex.wServicePackMajor, 3);
  EXPECT_EQ(ex.wServicePackMinor, 0);
  EXPECT_EQ(ex.wSuiteMask, 0);
  EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);

  // The short record: nothing is written past its 148 bytes.
  OSVERSIONINFOEXA shortRecord;
  std::memset(&shortRecord, 0x55, sizeof shortRecord);
  // The storage is a full extended record, but the size announces the short one. The bytes after
  // 148 therefore belong to the test and can be inspected for stray writes.
  shortRecord.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
  ASSERT_EQ(sizeof(OSVERSIONINFOA), 148u);
  ASSERT_TRUE(GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&shortRecord)));
  EXPECT_EQ(shortRecord.dwBuildNumber, 2600u);
  // This is the first field after the short record, and its two untouched fill bytes read as
  // 0x5555.
  EXPECT_EQ(shortRecord.wServicePackMajor, 0x5555);

  // The size must match exactly. These values lie below, between and above the two accepted sizes,
  // 148 and 156.
  for (DWORD size : {0u, 147u, 152u, 157u, 1000u}) {
    ex.dwOSVersionInfoSize = size;
    SetLastError(0);
    EXPECT_FALSE(GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&ex))) << size;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  }
  // The major version sits in the low byte, the minor in the next and the build in the high word:
  // 5, 1 and 2600 (0x0A28) pack to 0x0A280105.
  const DWORD v = GetVersion();
  EXPECT_EQ(v & 0xFF, 5u);
  EXPECT_EQ(v >> 8 & 0xFF, 1u);
  EXPECT_EQ(v >> 16, 2600u);
}

TEST(Version, TestApiSetsOtherPlatformLevels) {
  // The first seven fields go into the test call; servicePack, reportedBuild and highBit are what
  // must come out. The service pack number follows from the text: "Service Pack 4" gives 4, and
  // the other two texts give 0.
  struct Case {
    DWORD major, minor, build, platform;
    const char* csd;
    BYTE productType;
    WORD suite;
    WORD servicePack;
    DWORD reportedBuild;
    bool highBit;
  };
  // The 9x row reports its version again in the high word of the build: major 4 is 0x04, minor 10
  // is 0x0A and build 2222 is 0x08AE, together 0x040A08AE. The NT rows report the build unchanged.
  const Case cases[] = {
      {4, 10, 2222, VER_PLATFORM_WIN32_WINDOWS, " A ", 0, 0, 0, 0x040A08AEu, true},  // the 9x family
      {4, 0, 1381, VER_PLATFORM_WIN32_NT, "Service Pack 4", VER_NT_SERVER, 0x10, 4, 1381, false},
      {5, 0, 2195, VER_PLATFORM_WIN32_NT, "", VER_NT_WORKSTATION, 0, 0, 2195, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.build);
    ZunTestSetVersion(c.major, c.minor, c.build, c.platform, c.csd, c.productType, c.suite);
    OSVERSIONINFOEXA ex{};
    ex.dwOSVersionInfoSize = sizeof ex;
    ASSERT_TRUE(GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&ex)));
    EXPECT_EQ(ex.dwMajorVersion, c.major);
    EXPECT_EQ(ex.dwMinorVersion, c.minor);
    EXPECT_EQ(ex.dwBuildNumber, c.reportedBuild);
    EXPECT_EQ(ex.dwPlatformId, c.platform);
    EXPECT_STREQ(ex.szCSDVersion, c.csd);
    EXPECT_EQ(ex.wServicePackMajor, c.servicePack);
    EXPECT_EQ(ex.wProductType, c.productType);
    EXPECT_EQ(ex.wSuiteMask, c.suite);
    EXPECT_EQ((GetVersion() & 0x80000000u) != 0, c.highBit);
    // The shift binds tighter than the or, so major 4 and minor 10 give 0x0A04.
    EXPECT_EQ(GetVersion() & 0xFFFF, c.major | c.minor << 8);
  }
  // The version set above stays in force for later calls. Without the reset, RecordSizesDecide
  // would fail when it runs after this test.
  ZunTestResetVersion();
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwBuildNumber, 2600u);
  EXPECT_STREQ(info.szCSDVersion, "Service Pack 3");
}

// ---- fresh processes ----------------------------------------------------------

using ChildResult = childtest::ChildOutput;

// Runs the environment child with args and exactly the environment env.
ChildResult runChild(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  const std::string program = std::string(ZUN_TEST_OUT_DIR) + "/w32base_child_environment";
  // The list starts with the program's own path, as argv[0]. The command-line tests expect it back
  // in drive form.
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  return childtest::runForOutput(program, all, env);
}

// The environment a child needs to run: its library path and sanitizer
// settings, plus its own ZUN_HOME.
std::vector<std::string> baseEnvironment(const std::string& home) {
  std::vector<std::string> env = {"ZUN_HOME=" + home};
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // rfind with position 0 can match only at the start, so this is a prefix test. TEMP, TMP and
    // ZUN_COMMAND_LINE are left out, and a test that needs one adds it itself.
    if (entry.rfind("LD_", 0) == 0 || entry.rfind("ASAN_", 0) == 0 || entry.rfind("UBSAN_", 0) == 0) {
      env.push_back(entry);
    }
  }
  return env;
}

// Maps each name to the rest of its line, with the separator kept in front. A set variable reads
// "=C:\WINDOWS" and one that was not found reads "!203", so the two cannot be confused.
std::map<std::string, std::string> parseLines(const std::string& out) {
  std::map<std::string, std::string> values;
  size_t i = 0;
  while (i < out.size()) {
    size_t end = out.find('\n', i);
    const std::string line = out.substr(i, end - i);
    // Splits at the first of the two signs, so later ones stay in the value. Each line must hold
    // one of them, since substr throws when it starts at npos.
    const size_t sep = line.find_first_of("=!");
    values[line.substr(0, sep)] = line.substr(sep);
    // A last line without a newline is still taken: substr reads to the end, and i then moves
    // there to stop the loop.
    i = end == std::string::npos ? out.size() : end + 1;
  }
  return values;
}

class FreshProcess : public testing::Test {
 protected:
  // The children's home lies inside this process's own. The Linux temporary
  // folder is not looked up: once an earlier test has had the layer prepare
  // this process's environment, TEMP and TMP hold Windows paths.
  void SetUp() override {
    // ZUN_HOME must be set when the tests start, because a path cannot be built from null.
    home_ = std::filesystem::path(std::getenv("ZUN_HOME")) / "fresh-home";
    std::filesystem::create_directories(home_ / "drive_c");
  }
  // Removes what the children left behind, so that no test sees the folders of another.
  void TearDown() override { std::filesystem::remove_all(home_); }
  std::filesystem::path home_;
};

TEST_F(FreshProcess, TempAndTmpAreSetAndAgree) {
  struct Case {
    std::vector<std::string> given;
    std::string expected;  // of both TEMP and TMP
  };
  // With neither variable given, both get the Windows folder. If just one is given, the other
  // takes the same value. A Linux path is turned into its Z: form, so /var/tmp becomes Z:\var\tmp,
  // while a drive path is kept as it is.
  const Case cases[] = {
      {{}, "=C:\\WINDOWS\\TEMP"},
      {{"TEMP=/tmp"}, "=Z:\\tmp"},
      {{"TMP=/var/tmp"}, "=Z:\\var\\tmp"},
      {{"TEMP=D:\\scratch", "TMP=D:\\scratch"}, "=D:\\scratch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // Removed before each case so that the last check shows what this child made, not an earlier
    // one.
    std::filesystem::remove_all(home_ / "drive_c" / "windows");
    std::vector<std::string> env = baseEnvironment(home_.string());
    env.insert(env.end(), c.given.begin(), c.given.end());
    const ChildResult r = runChild({"env", "TEMP", "TMP", "WINDIR"}, env);
    ASSERT_EQ(r.status, 0) << r.out;
    auto values = parseLines(r.out);
    EXPECT_EQ(values["TEMP"], c.expected);
    EXPECT_EQ(values["TMP"], c.expected);
    EXPECT_EQ(values["WINDIR"], "=C:\\WINDOWS");
    // The folder is created just when the default was used; a value given from outside leaves
    // drive_c without it.
    EXPECT_EQ(std::filesystem::is_directory(home_ / "drive_c" / "windows" / "temp"), c.given.empty());
  }
}

TEST_F(FreshProcess, CommandLineInWindowsForm) {
  const std::string program = std::string(ZUN_TEST_OUT_DIR) + "/w32base_child_environment";
  // Each word shows one quoting rule. Blanks or an empty word bring quotes, and an inner quote
  // gets a backslash. A final backslash stays single in an unquoted word but doubles before a
  // closing quote.
  const ChildResult r =
      runChild({"cmdline", "plain", "two words", "say \"hi\"", "end\\", "", "日本", "a 表", "b 表\\"},
               baseEnvironment(home_.string()));
  ASSERT_EQ(r.status, 0);
  // The program as its drive path (Z: outside the home), arguments in CP932.
  std::string expectedProgram = "Z:" + program;
  std::replace(expectedProgram.begin(), expectedProgram.end(), '/', '\\');
  // The trail byte 0x5C of 表 is no backslash: only the real one before a
  // closing quote is doubled.
  EXPECT_EQ(r.out, expectedProgram +
                       " cmdline plain \"two words\" \"say \\\"hi\\\"\" end\\ \"\" \x93\xFA\x96\x7B \"a \x95\x5C\""
                       " \"b \x95\x5C\\\\\"");
}

// Words and values come in the locale's set (here the C locale, taken as
// UTF-8; iconv makes the code page 932 the program must see). A word that is
// not UTF-8 is taken as written, so words typed in code page 932 still work;
// a character that code page 932 lacks is refused with a message.
std::string cp932Of(const std::string& utf8) {
  // The text stands in single quotes in a shell command, so it must not contain one. printf with
  // '%s' adds no newline that would end up in the result.
  const std::string command = "printf '%s' '" + utf8 + "' | iconv -f UTF-8 -t CP932";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[256];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // The status of a pipeline is that of its last command, so text that iconv cannot convert fails
  // here with the text named.
  EXPECT_EQ(pclose(pipe), 0) << utf8;
  return out;
}

TEST_F(FreshProcess, WordsAndValuesFromTheLocaleInCodePage932) {
  // The last word is already in code page 932 and is not valid UTF-8, so it must come back byte
  // for byte. The first two must come back converted.
  const std::string words[] = {"請求 書 2026", "ﾃｽﾄ①", "plain", cp932Of("表示 帳票")};
  ChildResult r = runChild({"argv", words[0], words[1], words[2], words[3]}, baseEnvironment(home_.string()));
  ASSERT_EQ(r.status, 0) << r.out;
  // The program by its drive path, as in the command line.
  std::string program = "Z:" + std::string(ZUN_TEST_OUT_DIR) + "/w32base_child_environment";
  std::replace(program.begin(), program.end(), '/', '\\');
  // The first line counts the words: the program, "argv" and the four words make 6.
  EXPECT_EQ(r.out, "6\n" + program + "\nargv\n" + cp932Of(words[0]) + "\n" + cp932Of(words[1]) + "\nplain\n" + words[3] + "\n");
  std::vector<std::string> env = baseEnvironment(home_.string());
  env.insert(env.end(), {"ZUN_T_KANJI=/srv/帳票/様式", "ZUN_T_SJIS=" + cp932Of("帳票"), "ZUN_T_EMOJI=a😀b"});
  r = runChild({"env", "ZUN_T_KANJI", "ZUN_T_SJIS", "ZUN_T_EMOJI"}, env);
  ASSERT_EQ(r.status, 0) << r.out;
  // A value that cannot be converted does not stop the child. It prints the message, reports the
  // variable as not found and still exits with 0, unlike the refused word below, which ends it
  // with status 2.
  EXPECT_EQ(r.out, "ZUN_T_KANJI=" + cp932Of("/srv/帳票/様式") + "\nZUN_T_SJIS=" + cp932Of("帳票") +
                       "\nw32base_child_environment: the environment variable ZUN_T_EMOJI holds U+1F600, a character "
                       "that code page 932 has no code for; it is taken as unset\nZUN_T_EMOJI!203\n");
  for (const char* mode : {"argv", "cmdline"}) {
    r = runChild({mode, "ok", "請求😀"}, baseEnvironment(home_.string()));
    // The exit code has a meaning only after a normal exit, so death by a signal is ruled out
    // first.
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), 2);
    EXPECT_EQ(r.out,
              "w32base_child_environment: the command-line word \"請求😀\" holds U+1F600, a character that code "
              "page 932 has no code for; write the word without it\n");
  }
}

TEST(Environment, ValuesSetInCodePage932ReadBackAndReachTheLinuxSide) {
  // The value goes in as code page 932 and is kept for the Linux side as UTF-8, as getenv shows.
  // Reading it through the layer converts it back.
  ASSERT_TRUE(SetEnvironmentVariableA("ZUN_T_SET", "\x92\xA0\x95\x5B"));  // 帳票
  EXPECT_STREQ(std::getenv("ZUN_T_SET"), "帳票");
  EXPECT_EQ(getVariable("ZUN_T_SET"), "\x92\xA0\x95\x5B");
  ASSERT_TRUE(SetEnvironmentVariableA("ZUN_T_SET", nullptr));
}

TEST_F(FreshProcess, HandedCommandLineIsReturnedAsIsAndRemoved) {
  std::vector<std::string> env = baseEnvironment(home_.string());
  // The last two bytes are code page 932 and not valid UTF-8; they must arrive unchanged, as must
  // the quotes and blanks.
  env.push_back("ZUN_COMMAND_LINE=C:\\APP\\Q9.EXE /x \"a b\" \x95\x5C");
  const ChildResult line = runChild({"cmdline"}, env);
  EXPECT_EQ(line.out, "C:\\APP\\Q9.EXE /x \"a b\" \x95\x5C");
  // A second child with the same environment shows that the variable is hidden from the program's
  // own lookups.
  const ChildResult vars = runChild({"env", "ZUN_COMMAND_LINE"}, env);
  EXPECT_EQ(vars.out, "ZUN_COMMAND_LINE!203\n");
}

}  // namespace
