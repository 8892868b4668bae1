// The home is private to its user: a home made by scripts/make-home or by the
// layer's first use has every folder 0700 and every file 0600 whatever the
// umask, another local user can neither list it nor read its registry store
// or logs, and what the system writes elsewhere for others keeps the umask.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "registry_helpers.h"
#include "w32base/w32base.h"

namespace fs = std::filesystem;

namespace {

mode_t modeOf(const fs::path& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::string octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%03o", static_cast<unsigned>(mode));
  return text;
}

// Every folder and file under root (root included) whose mode is not the
// private one, as "path mode" lines. Symbolic links (the home's links to the
// system report program) are passed over: Linux never reads a link's own
// mode, and what it names is not the home's.
std::vector<std::string> notPrivate(const fs::path& root) {
  std::vector<std::string> found;
  auto check = [&](const fs::path& p) {
    if (fs::is_symlink(fs::symlink_status(p))) return;
    const mode_t mode = modeOf(p);
    const mode_t wanted = fs::is_directory(fs::symlink_status(p)) ? 0700 : 0600;
    if (mode != wanted) found.push_back(p.string() + " " + octal(mode));
  };
  check(root);
  for (const auto& entry : fs::recursive_directory_iterator(root)) check(entry.path());
  return found;
}

// A folder that every user may enter, holding the homes of one test, with
// ZUN_HOME pointed at one of them until the end.
class PrivateHome : public testing::Test {
 protected:
  void SetUp() override {
    savedHome_ = std::getenv("ZUN_HOME");
    savedUmask_ = umask(022);
    char pattern[] = "/tmp/zun-private-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    chmod(base_.c_str(), 0755);
    // Without TEMP and TMP the layer's temporary folder is the home's own,
    // as in a process started without them.
    for (const char* name : {"TEMP", "TMP"}) {
      char value[MAX_PATH] = {};
      if (GetEnvironmentVariableA(name, value, sizeof value)) savedTemp_.emplace_back(name, value);
      SetEnvironmentVariableA(name, nullptr);
    }
  }
  void TearDown() override {
    setenv("ZUN_HOME", savedHome_.c_str(), 1);
    umask(savedUmask_);
    for (const auto& [name, value] : savedTemp_) SetEnvironmentVariableA(name.c_str(), value.c_str());
    fs::remove_all(base_);
  }
  void useHome(const fs::path& home) { setenv("ZUN_HOME", home.c_str(), 1); }

  // What the layer writes at a home's first use: registry values (and so
  // the store's lock), a delayed move, an event, the temporary folder with
  // a temporary file, and a print-log-like folder and file in it.
  static void firstUse() {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\ZunTest", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Proxy", 0, REG_SZ, reinterpret_cast<const BYTE*>("secret"), 7), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_TRUE(MoveFileExA("C:\\WINDOWS\\TEMP\\gone.txt", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    HANDLE source = RegisterEventSourceA(nullptr, "ZunTest");
    ASSERT_NE(source, nullptr);
    const char* text = "form data";
    ASSERT_TRUE(ReportEventA(source, EVENTLOG_ERROR_TYPE, 0, 7, nullptr, 1, 0, &text, nullptr));
    DeregisterEventSource(source);
    char temp[MAX_PATH] = {};
    ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
    ASSERT_STREQ(temp, "C:\\WINDOWS\\TEMP\\");
    char name[MAX_PATH] = {};
    ASSERT_NE(GetTempFileNameA(temp, "HED", 0, name), 0u);
    ASSERT_TRUE(CreateDirectoryA("C:\\WINDOWS\\TEMP\\DOLMPLOG", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    HANDLE log = CreateFileA("C:\\WINDOWS\\TEMP\\DOLMPLOG\\ERR.TMP", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(log, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(log, "printer error", 13, &written, nullptr);
    CloseHandle(log);
    ASSERT_TRUE(WritePrivateProfileStringA("section", "key", "value", "C:\\WINDOWS\\TEMP\\job.ini"));
  }

  std::string savedHome_;
  std::vector<std::pair<std::string, std::string>> savedTemp_;
  mode_t savedUmask_ = 0;
  fs::path base_;
};

TEST_F(PrivateHome, FirstUseMakesEveryPartPrivateWhateverTheUmask) {
  for (mode_t mask : {mode_t{022}, mode_t{000}}) {
    SCOPED_TRACE("umask " + octal(mask));
    const fs::path home = base_ / ("home-" + octal(mask)) / "zun";
    useHome(home);
    ZunTestSetBootId(("boot-" + octal(mask)).c_str());
    umask(mask);
    firstUse();
    ASSERT_TRUE(fs::exists(home / "registry" / "HKEY_CURRENT_USER.reg"));
    ASSERT_TRUE(fs::exists(home / "registry" / ".lock"));
    ASSERT_TRUE(fs::exists(home / "log" / "Application.evt"));
    ASSERT_TRUE(fs::exists(home / "boot-id"));
    EXPECT_EQ(notPrivate(home), std::vector<std::string>{});
    // The folder above the home is the user's own and follows the umask.
    EXPECT_EQ(modeOf(home.parent_path()), 0777 & ~mask);
  }
}

// Output for others, outside the home's own parts, keeps the umask: a
// printer's output folder, a drive folder mapped to a group folder.
TEST_F(PrivateHome, OutputElsewhereKeepsTheUmask) {
  const fs::path home = base_ / "zun";
  const fs::path group = base_ / "group";
  fs::create_directories(home / "drive_c");
  fs::create_directories(group);
  fs::create_directory_symlink(group, home / "drive_d");
  useHome(home);
  for (mode_t mask : {mode_t{022}, mode_t{000}}) {
    SCOPED_TRACE("umask " + octal(mask));
    umask(mask);
    const std::string tag = octal(mask);
    const fs::path out = base_ / ("out" + tag);
    fs::create_directory(out);
    for (const std::string& folder :
         std::vector<std::string>{"Z:" + out.string(), "D:\\reports" + tag, "C:\\forms" + tag}) {
      ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) << folder;
      const std::string file = folder + "\\page-1.pdf";
      HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(h, INVALID_HANDLE_VALUE) << file;
      CloseHandle(h);
    }
    EXPECT_EQ(modeOf(out / "page-1.pdf"), 0666 & ~mask);
    EXPECT_EQ(modeOf(group / ("reports" + tag)), 0777 & ~mask);
    EXPECT_EQ(modeOf(group / ("reports" + tag) / "page-1.pdf"), 0666 & ~mask);
    EXPECT_EQ(modeOf(home / "drive_c" / ("forms" + tag) / "page-1.pdf"), 0666 & ~mask);
  }
}

// A folder made with a security descriptor is its creator's alone, whatever
// the umask and wherever it lies; its descriptor's access list, when it has
// one, is set on it as SetFileSecurityA sets it.
TEST_F(PrivateHome, AFolderMadeWithADescriptorIsPrivateWhateverTheUmask) {
  const fs::path home = base_ / "zun";
  fs::create_directories(home / "drive_c");
  useHome(home);
  const fs::path out = base_ / "out";
  fs::create_directory(out);
  SECURITY_DESCRIPTOR descriptor{};
  ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
  SECURITY_ATTRIBUTES security{sizeof security, &descriptor, FALSE};
  for (mode_t mask : {mode_t{022}, mode_t{000}, mode_t{077}}) {
    SCOPED_TRACE("umask " + octal(mask));
    umask(mask);
    const std::string tag = octal(mask);
    for (const std::string& folder : {"Z:" + (out / ("private" + tag)).string(), "C:\\private" + tag}) {
      ASSERT_TRUE(CreateDirectoryA(folder.c_str(), &security)) << folder;
      EXPECT_FALSE(CreateDirectoryA(folder.c_str(), &security));
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    }
    EXPECT_EQ(modeOf(out / ("private" + tag)), 0700u);
    EXPECT_EQ(modeOf(home / "drive_c" / ("private" + tag)), 0700u);
  }
  // A descriptor of another revision: the list cannot be set, no folder stays.
  umask(022);
  SECURITY_DESCRIPTOR faulty = descriptor;
  faulty.Control |= SE_DACL_PRESENT;
  faulty.Revision = 7;
  security.lpSecurityDescriptor = &faulty;
  const std::string refused = "Z:" + (out / "refused").string();
  EXPECT_FALSE(CreateDirectoryA(refused.c_str(), &security));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SECURITY_DESCR));
  EXPECT_FALSE(fs::exists(out / "refused"));
}

// The product's temporary folder of a user (C:\Users\<user>\Zun\Temp, in
// any case) is private with what is made in it; its neighbours keep the
// umask.
TEST_F(PrivateHome, TheUsersTemporaryFolderOfTheProductIsPrivate) {
  const fs::path home = base_ / "zun";
  fs::create_directories(home / "drive_c");
  useHome(home);
  umask(022);
  const struct {
    const char* folder;
    mode_t folderMode, fileMode;
  } cases[] = {
      {"C:\\Users\\ann\\Zun\\Temp", 0700, 0600},
      {"C:\\Users\\bob\\ZUN\\TEMP", 0700, 0600},
      {"C:\\Users\\ann\\Zun\\Templates", 0755, 0644},
      {"C:\\Users\\ann\\Documents", 0755, 0644},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    for (size_t at = std::string(c.folder).find('\\', 3); at != std::string::npos;
         at = std::string(c.folder).find('\\', at + 1))
      CreateDirectoryA(std::string(c.folder).substr(0, at).c_str(), nullptr);
    ASSERT_TRUE(CreateDirectoryA(c.folder, nullptr));
    char name[MAX_PATH] = {};
    ASSERT_NE(GetTempFileNameA(c.folder, "ZUN", 0, name), 0u);
    std::string linux = home.string() + "/drive_c/" + std::string(c.folder + 3);
    for (char& ch : linux)
      if (ch == '\\') ch = '/';
    EXPECT_EQ(modeOf(linux), c.folderMode);
    const std::string file = name;
    EXPECT_EQ(modeOf(linux + "/" + file.substr(file.rfind('\\') + 1)), c.fileMode);
  }
}

// Runs what as the user nobody in a child; its exit status.
int asNobody(const std::function<int()>& what) {
  const passwd* nobody = getpwnam("nobody");
  if (!nobody) return -1;
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(100);
    _exit(what());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

TEST_F(PrivateHome, AnotherUserCanReadNothingOfIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  const fs::path home = base_ / "zun";
  const fs::path out = base_ / "out";
  fs::create_directory(out);
  useHome(home);
  firstUse();
  HANDLE h = CreateFileA(("Z:" + out.string() + "\\page.pdf").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  const std::vector<fs::path> secrets = {home / "registry" / "HKEY_CURRENT_USER.reg", home / "log" / "Application.evt",
                                         home / "drive_c" / "windows" / "temp" / "DOLMPLOG" / "ERR.TMP"};
  auto blocked = [](const fs::path& p, bool folder) {
    return folder ? access(p.c_str(), R_OK | X_OK) != 0 : open(p.c_str(), O_RDONLY) < 0;
  };
  EXPECT_EQ(asNobody([&] {
              int failures = 0;
              if (!blocked(home, true)) ++failures;
              for (const fs::path& p : secrets) {
                if (!blocked(p, false)) ++failures;
              }
              // The control: the printed page beside the home is readable.
              if (blocked(out / "page.pdf", false)) failures += 10;
              return failures;
            }),
            0);
  // And with the home opened up, the files themselves still refuse.
  chmod(home.c_str(), 0755);
  for (const char* folder :
       {"registry", "log", "drive_c", "drive_c/windows", "drive_c/windows/temp", "drive_c/windows/temp/DOLMPLOG"}) {
    chmod((home / folder).c_str(), 0755);
  }
  EXPECT_EQ(asNobody([&] {
              int readable = 0;
              for (const fs::path& p : secrets) {
                if (!blocked(p, false)) ++readable;
              }
              return readable;
            }),
            0);
}

TEST_F(PrivateHome, AnOpenHomeIsReportedOnceAndLeftAsItIs) {
  const fs::path home = base_ / "zun";
  fs::create_directory(home);
  chmod(home.c_str(), 0777);
  useHome(home);
  firstUse();
  firstUse();
  int reports = 0;
  for (const auto& record : regtest::readEventLog("System")) {
    if (record.source == "ZunHome") {
      ++reports;
      ASSERT_EQ(record.strings.size(), 1u);
      EXPECT_NE(record.strings[0].find("777"), std::string::npos) << record.strings[0];
    }
  }
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(modeOf(home), 0777u);
}

TEST_F(PrivateHome, MakeHomeScriptMakesAPrivateHomeWhateverTheUmask) {
  const std::string script = std::string(ZUN_TEST_SOURCE_DIR) + "/../../scripts/make-home";
  for (mode_t mask : {mode_t{022}, mode_t{000}}) {
    SCOPED_TRACE("umask " + octal(mask));
    const fs::path home = base_ / ("setup-" + octal(mask)) / "zun";
    const std::string command = "umask " + octal(mask) + " && ZUN_HOME=" + home.string() + " " + script + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_TRUE(fs::exists(home / "registry" / "HKEY_LOCAL_MACHINE.reg"));
    ASSERT_TRUE(fs::is_directory(home / "drive_c" / "windows" / "temp"));
    EXPECT_EQ(notPrivate(home), std::vector<std::string>{});
    EXPECT_EQ(modeOf(home.parent_path()), 0777 & ~mask);
    // Run again over a home whose owner opened a file: it stays as set.
    chmod((home / "registry" / "HKEY_LOCAL_MACHINE.reg").c_str(), 0640);
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(modeOf(home / "registry" / "HKEY_LOCAL_MACHINE.reg"), 0640u);
  }
}

}  // namespace
