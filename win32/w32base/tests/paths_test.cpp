// Paths handed out are Windows drive paths; paths taken in may be Windows
// or Linux paths. Exercised through GetFullPathNameA and the folder calls.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "w32base/w32base.h"

namespace {

// A folder made anew: what an earlier run of the test in this process left
// in it goes first.
int freshFolder(const std::string& path) {
  std::filesystem::remove_all(path);
  return mkdir(path.c_str(), 0755);
}

std::string home() { return std::getenv("ZUN_HOME"); }

std::string fullPath(const char* in) {
  char buffer[MAX_PATH];
  DWORD n = GetFullPathNameA(in, sizeof buffer, buffer, nullptr);
  return n ? std::string(buffer, n) : std::string("<error ") + std::to_string(GetLastError()) + ">";
}

}  // namespace

TEST(Paths, FullPathNamesMapLinuxAndWindowsFormsToDrives) {
  const std::string c = home() + "/drive_c";
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {c + "/windows", "C:\\windows"},
      {"C:\\WINDOWS\\..\\x\\.\\y.txt", "C:\\x\\y.txt"},
      {"c:/a/b", "C:\\a\\b"},
      {"/usr/lib", "Z:\\usr\\lib"},
      {"Z:\\etc\\hosts", "Z:\\etc\\hosts"},
  };
  for (const auto& k : cases) EXPECT_EQ(fullPath(k.in.c_str()), k.out) << k.in;
}

TEST(Paths, UnconfiguredDriveIsPathNotFound) {
  HANDLE h = CreateFileA("Q:\\nothing.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(Paths, ConfiguredDriveLetterIsAFolderOfTheHome) {
  const std::string d = home() + "/drive_d";
  ASSERT_EQ(freshFolder(d), 0);
  std::ofstream(d + "/Form.DAT") << "x";
  EXPECT_EQ(fullPath((d + "/Form.DAT").c_str()), "D:\\Form.DAT");
  // Names are matched without regard to case, as Windows does.
  EXPECT_NE(GetFileAttributesA("D:\\FORM.dat"), INVALID_FILE_ATTRIBUTES);
}

namespace {

// Sets the home folder's write time an hour back, as a home that has not
// changed for a while.
void ageHome() {
  struct stat st;
  ASSERT_EQ(stat(home().c_str(), &st), 0);
  const timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec - 3600, st.st_mtim.tv_nsec}};
  ASSERT_EQ(utimensat(AT_FDCWD, home().c_str(), times, 0), 0);
}

}  // namespace

// The drive folders are listed again whenever the home changed: a drive
// made, removed or relinked is seen by the next conversion, also when the
// change follows a conversion in the same second.
TEST(Paths, DriveFoldersFollowTheHomeAtOnce) {
  const std::string e = home() + "/drive_e", f = home() + "/drive_f", target = home() + "/elsewhere",
                    other = home() + "/another";
  ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
  std::ofstream(target + "/b.txt") << "b";
  ageHome();
  std::string onZ = "Z:" + e + "\\a.txt";
  for (char& c : onZ) c = c == '/' ? '\\' : c;
  EXPECT_EQ(fullPath((e + "/a.txt").c_str()), onZ);
  ASSERT_EQ(mkdir(e.c_str(), 0755), 0);
  EXPECT_EQ(fullPath((e + "/a.txt").c_str()), "E:\\a.txt");
  ageHome();
  EXPECT_EQ(fullPath((e + "/a.txt").c_str()), "E:\\a.txt");
  ASSERT_EQ(rmdir(e.c_str()), 0);
  ASSERT_EQ(symlink(target.c_str(), f.c_str()), 0);
  EXPECT_EQ(fullPath((e + "/a.txt").c_str()), onZ);
  EXPECT_EQ(fullPath((target + "/b.txt").c_str()), "F:\\b.txt");  // through the link
  ageHome();
  EXPECT_EQ(fullPath((target + "/b.txt").c_str()), "F:\\b.txt");
  // The link pointed elsewhere: the other folder is F, the first one is not.
  ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
  std::ofstream(other + "/c.txt") << "c";
  ASSERT_EQ(unlink(f.c_str()), 0);
  ASSERT_EQ(symlink(other.c_str(), f.c_str()), 0);
  EXPECT_EQ(fullPath((other + "/c.txt").c_str()), "F:\\c.txt");
  std::string targetOnZ = "Z:" + target + "\\b.txt";
  for (char& c : targetOnZ) c = c == '/' ? '\\' : c;
  EXPECT_EQ(fullPath((target + "/b.txt").c_str()), targetOnZ);
  // Within the same second as the listing before: F is gone.
  ASSERT_EQ(unlink(f.c_str()), 0);
  std::string otherOnZ = "Z:" + other + "\\c.txt";
  for (char& c : otherOnZ) c = c == '/' ? '\\' : c;
  EXPECT_EQ(fullPath((other + "/c.txt").c_str()), otherOnZ);
  ASSERT_EQ(std::remove((other + "/c.txt").c_str()), 0);
  ASSERT_EQ(rmdir(other.c_str()), 0);
  ASSERT_EQ(std::remove((target + "/b.txt").c_str()), 0);
  ASSERT_EQ(rmdir(target.c_str()), 0);
}

// ---- folder calls -------------------------------------------------------------

namespace {

class EnvironmentVariable {
 public:
  explicit EnvironmentVariable(const char* name) : name_(name) {
    const char* value = std::getenv(name);
    had_ = value != nullptr;
    if (had_) value_ = value;
  }
  ~EnvironmentVariable() {
    if (had_) {
      setenv(name_, value_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  void set(const char* value) {
    if (value) {
      setenv(name_, value, 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_;
  std::string value_;
};

std::string tempPath() {
  char buffer[MAX_PATH];
  DWORD n = GetTempPathA(sizeof buffer, buffer);
  return std::string(buffer, n);
}

// A path handed out names, when taken back in, the same file.
void expectRoundTrip(const std::string& windowsPath, const std::string& linuxPath) {
  struct stat real;
  ASSERT_EQ(stat(linuxPath.c_str(), &real), 0) << linuxPath;
  HANDLE h = CreateFileA(windowsPath.c_str(), 0, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << windowsPath;
  BY_HANDLE_FILE_INFORMATION info;
  ASSERT_TRUE(GetFileInformationByHandle(h, &info));
  CloseHandle(h);
  EXPECT_EQ(info.nFileIndexLow, static_cast<DWORD>(real.st_ino)) << windowsPath;
}

}  // namespace

TEST(Folders, TemporaryPathComesFromTmpThenTempThenTheWindowsFolder) {
  EnvironmentVariable tmp("TMP"), temp("TEMP");
  const std::string c = home() + "/drive_c";
  ASSERT_EQ(freshFolder((c + "/Scratch")), 0);
  const std::optional<std::string> none;
  struct Case {
    std::optional<std::string> tmp, temp;
    std::string expected;
  } cases[] = {
      {none, none, "C:\\WINDOWS\\TEMP\\"},
      {c + "/Scratch", "/var", "C:\\Scratch\\"},
      {"", "C:\\scratch\\", "C:\\scratch\\"},  // a drive path comes back as written
      {none, "/var/tmp", "Z:\\var\\tmp\\"},
  };
  for (const auto& k : cases) {
    tmp.set(k.tmp ? k.tmp->c_str() : nullptr);
    temp.set(k.temp ? k.temp->c_str() : nullptr);
    EXPECT_EQ(tempPath(), k.expected) << k.tmp.value_or("-") << " " << k.temp.value_or("-");
  }
  tmp.set(nullptr);
  temp.set(nullptr);
  char small[4];
  EXPECT_EQ(GetTempPathA(sizeof small, small), std::string("C:\\windows\\temp\\").size() + 1);
  expectRoundTrip(tempPath(), c + "/windows/temp");
}

TEST(Folders, TemporaryFileNames) {
  EnvironmentVariable tmp("TMP"), temp("TEMP");
  tmp.set(nullptr);
  temp.set(nullptr);
  const std::string folder = home() + "/drive_c/windows/temp";
  char name[MAX_PATH];
  UINT number = GetTempFileNameA(tempPath().c_str(), "HEDxyz", 0, name);
  ASSERT_NE(number, 0u);
  char expected[MAX_PATH];
  std::snprintf(expected, sizeof expected, "C:\\windows\\temp\\HED%04X.TMP", number);
  EXPECT_STREQ(name, expected);
  struct stat st;
  ASSERT_EQ(stat((folder + "/" + std::string(name).substr(16)).c_str(), &st), 0);  // made, empty
  EXPECT_EQ(st.st_size, 0);
  expectRoundTrip(name, folder + "/" + std::string(name).substr(16));
  // The next one is another file.
  char second[MAX_PATH];
  ASSERT_NE(GetTempFileNameA("C:\\windows\\temp", "HED", 0, second), 0u);
  EXPECT_STRNE(name, second);
  // A number of the caller's: that name, and no file.
  EXPECT_EQ(GetTempFileNameA(folder.c_str(), "MF", 0x1A2B, name), 0x1A2Bu);
  EXPECT_STREQ(name, "C:\\windows\\temp\\MF1A2B.TMP");
  EXPECT_NE(stat((folder + "/MF1A2B.TMP").c_str(), &st), 0);
  // A folder that does not exist.
  EXPECT_EQ(GetTempFileNameA("C:\\no\\such\\folder", "HED", 0, name), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
}

TEST(Folders, CurrentFolderAndRelativeNames) {
  const std::string c = home() + "/drive_c";
  ASSERT_EQ(freshFolder((c + "/Work")), 0);
  std::ofstream(c + "/Work/a.txt") << "x";
  ASSERT_TRUE(SetCurrentDirectoryA("c:\\work"));
  char buffer[MAX_PATH];
  ASSERT_EQ(GetCurrentDirectoryA(sizeof buffer, buffer), 7u);
  EXPECT_STREQ(buffer, "C:\\Work");
  EXPECT_EQ(GetCurrentDirectoryA(5, buffer), 8u);  // too small: the size needed
  char* filePart = nullptr;
  ASSERT_EQ(GetFullPathNameA("sub\\..\\b.txt", sizeof buffer, buffer, &filePart), 13u);
  EXPECT_STREQ(buffer, "C:\\Work\\b.txt");
  EXPECT_STREQ(filePart, "b.txt");
  EXPECT_EQ(fullPath("\\x"), "C:\\x");
  EXPECT_EQ(fullPath("C:\\Work\\"), "C:\\Work\\");  // a trailing separator stays
  EXPECT_EQ(fullPath("Q:\\a\\..\\b"), "Q:\\b");     // a drive without a folder, by the text alone
  expectRoundTrip(fullPath("A.TXT"), c + "/Work/a.txt");
  // Into a folder given as a Linux path; the Windows form comes out.
  ASSERT_TRUE(SetCurrentDirectoryA((c + "/windows").c_str()));
  EXPECT_EQ(GetCurrentDirectoryA(sizeof buffer, buffer), 10u);
  EXPECT_STREQ(buffer, "C:\\windows");
  expectRoundTrip(buffer, c + "/windows");
  struct Case {
    const char* path;
    DWORD error;
  } refused[] = {{"C:\\nowhere", ERROR_FILE_NOT_FOUND}, {"C:\\Work\\a.txt", ERROR_DIRECTORY}};
  for (const auto& k : refused) {
    EXPECT_FALSE(SetCurrentDirectoryA(k.path)) << k.path;
    EXPECT_EQ(GetLastError(), k.error) << k.path;
  }
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
  EXPECT_EQ(GetCurrentDirectoryA(sizeof buffer, buffer), 3u);
  EXPECT_STREQ(buffer, "C:\\");
}

TEST(Folders, SearchPathLooksInEachFolderInTurn) {
  const std::string c = home() + "/drive_c";
  for (const char* folder : {"/s1", "/s2"}) ASSERT_EQ(freshFolder((c + folder)), 0);
  std::ofstream(c + "/s1/only1.dat") << "1";
  std::ofstream(c + "/s2/Form.DAT") << "2";
  std::ofstream(c + "/s1/form.dat") << "1";
  const std::string list = "C:\\s1;" + c + "/s2";
  struct Case {
    const char* name;
    const char* extension;
    std::string found;  // empty: not found
    const char* filePart;
  } cases[] = {
      {"FORM.DAT", nullptr, "C:\\s1\\form.dat", "form.dat"},
      {"only1", ".dat", "C:\\s1\\only1.dat", "only1.dat"},
      {"only1.x", ".dat", "", nullptr},  // a name with an extension gets none added
      {"C:\\s2\\form.dat", nullptr, "C:\\s2\\Form.DAT", "Form.DAT"},
      {"missing.dat", nullptr, "", nullptr},
  };
  for (const auto& k : cases) {
    char buffer[MAX_PATH];
    char* filePart = nullptr;
    SetLastError(0);
    DWORD n = SearchPathA(list.c_str(), k.name, k.extension, sizeof buffer, buffer, &filePart);
    if (k.found.empty()) {
      EXPECT_EQ(n, 0u) << k.name;
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << k.name;
      continue;
    }
    ASSERT_EQ(n, k.found.size()) << k.name;
    EXPECT_EQ(std::string(buffer), k.found);
    EXPECT_STREQ(filePart, k.filePart);
  }
  char small[8];
  EXPECT_EQ(SearchPathA(list.c_str(), "only1.dat", nullptr, sizeof small, small, nullptr),
            std::string("C:\\s1\\only1.dat").size() + 1);
  // Without a path: the current folder is one of the places.
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\s2"));
  char buffer[MAX_PATH];
  EXPECT_GT(SearchPathA(nullptr, "form.dat", nullptr, sizeof buffer, buffer, nullptr), 0u);
  EXPECT_STREQ(buffer, "C:\\s2\\Form.DAT");
  expectRoundTrip(buffer, c + "/s2/Form.DAT");
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
}
