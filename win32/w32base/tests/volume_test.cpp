// 8.3 short names and their long forms, drive types and volume queries.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "text_support.h"
#include "w32base/w32base.h"

namespace {


// Checks short and long names, drive types and volume figures by making real folders, files and
// links below the host folder in ZUN_HOME and then asking for them by Windows path. ZUN_HOME must
// be set, since its value goes straight into a string. The ShortNames fixture fills the C drive's
// folder, and shortPath and longPath turn each answer or error into text, so that one comparison
// covers both.
std::string driveC() { return std::string(std::getenv("ZUN_HOME")) + "/drive_c"; }

// The call returns the length without the terminator on success, 0 on failure, and the size needed
// when the buffer is too small. Only a nonzero n below the buffer size is therefore a result.
std::string shortPath(const std::string& path) {
  char buffer[MAX_PATH];
  DWORD n = GetShortPathNameA(path.c_str(), buffer, sizeof buffer);
  return n && n < sizeof buffer ? std::string(buffer, n) : "<error " + std::to_string(GetLastError()) + ">";
}

std::string longPath(const std::string& path) {
  char buffer[MAX_PATH];
  DWORD n = GetLongPathNameA(path.c_str(), buffer, sizeof buffer);
  return n && n < sizeof buffer ? std::string(buffer, n) : "<error " + std::to_string(GetLastError()) + ">";
}

// Runs before each test, so the folders may already exist; mkdir then fails harmlessly and the
// files are written again. The ~N numbers depend on the neighbours in a folder, so adding a
// similar name here can change the expected results.
class ShortNames : public testing::Test {
 protected:
  void SetUp() override {
    const std::string c = driveC();
    for (const char* folder : {"/Program Files", "/Program Data", "/names"}) mkdir((c + folder).c_str(), 0755);
    for (const char* file : {"readme.txt", "a+b=c.text", ".bashrc", "verylongname.html", "日本語のファイル名.txt",
                             "two.dots.here.doc"}) {
      std::ofstream(c + "/names/" + file) << "x";
    }
  }
};

}  // namespace

TEST_F(ShortNames, AreMadeAsWindowsMakesThem) {
  // A path and its expected short form. In a+b=c.text the characters not allowed in 8.3 names
  // become underscores and the extension is cut to three letters. In two.dots.here.doc only the
  // last dot survives, and the base is cut to six before ~1. The Japanese base keeps three
  // characters, which are six bytes in code page 932.
  struct Case {
    std::string path;
    std::string shortForm;
  } cases[] = {
      {"C:\\Program Files", "C:\\PROGRA~2"},  // "Program Data" sorts first and takes ~1
      {"C:\\Program Data", "C:\\PROGRA~1"},
      {"C:\\names\\readme.txt", "C:\\names\\readme.txt"},  // already a valid 8.3 name
      {"C:\\names\\a+b=c.text", "C:\\names\\A_B_C~1.TEX"},
      {"C:\\names\\.bashrc", "C:\\names\\BASHRC~1"},
      {"C:\\names\\verylongname.html", "C:\\names\\VERYLO~1.HTM"},
      {"C:\\names\\two.dots.here.doc", "C:\\names\\TWODOT~1.DOC"},
      {cp932("C:\\names\\日本語のファイル名.txt"), cp932("C:\\names\\日本語~1.TXT")},
      {"c:/Program Files/", "c:\\PROGRA~2\\"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shortPath(c.path), c.shortForm) << c.path;
    // A path with forward slashes is left out of the way back, because its short form has
    // backslashes and cannot give the original spelling again.
    if (c.path.find('/') == std::string::npos) {
      EXPECT_EQ(longPath(c.shortForm), c.path) << c.shortForm;
    }
  }
}

TEST_F(ShortNames, MissingPathsAndShortBuffers) {
  // Error 2 means the file is missing from an existing folder, error 3 that the folder itself is
  // missing.
  EXPECT_EQ(shortPath("C:\\names\\missing.txt"), "<error 2>");
  EXPECT_EQ(shortPath("C:\\nowhere\\x.txt"), "<error 3>");
  char small[4];
  // A buffer that is too small gives the size needed with the terminator, here 11 + 1 = 12.
  EXPECT_EQ(GetShortPathNameA("C:\\Program Files", small, sizeof small), std::string("C:\\PROGRA~2").size() + 1);
}

TEST(Drives, TypesAndVolumes) {
  EXPECT_EQ(GetDriveTypeA("C:\\"), DRIVE_FIXED);
  EXPECT_EQ(GetDriveTypeA("Q:\\"), DRIVE_NO_ROOT_DIR);
  // Bit 0 stands for A, so C is bit 2 and Z is bit 25.
  EXPECT_TRUE(GetLogicalDrives() & (1u << ('C' - 'A')));
  EXPECT_TRUE(GetLogicalDrives() & (1u << ('Z' - 'A')));

  ULARGE_INTEGER free{}, total{};
  ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\", &free, &total, nullptr));
  EXPECT_GT(total.QuadPart, 0u);
  // The test hook sets a drive's free bytes to the byte; 0 returns to the real figure.
  ULARGE_INTEGER allFree{};
  ZunTestSetDiskFreeSpace('c', 104857600);
  ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\windows", &free, &total, &allFree));
  EXPECT_EQ(free.QuadPart, 104857600u);
  EXPECT_EQ(allFree.QuadPart, 104857600u);
  // The figure was set for C alone, so another drive must not report it.
  ASSERT_TRUE(GetDiskFreeSpaceExA("Z:\\", &free, nullptr, nullptr));
  EXPECT_NE(free.QuadPart, 104857600u);
  ZunTestSetDiskFreeSpace('C', 0);
  ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\", &free, nullptr, nullptr));
  EXPECT_NE(free.QuadPart, 104857600u);

  char name[32], system[32];
  DWORD serial = 0, length = 0, flags = 0;
  ASSERT_TRUE(GetVolumeInformationA("C:\\", name, sizeof name, &serial, &length, &flags, system, sizeof system));
  EXPECT_STREQ(system, "NTFS");
  EXPECT_EQ(length, 255u);

  // A configured drive whose folder is gone answers like a drive without its medium.
  const std::string x = std::string(std::getenv("ZUN_HOME")) + "/drive_x";
  // Needed because symlink fails if the name already exists.
  unlink(x.c_str());  // an earlier run's
  ASSERT_EQ(symlink("/nonexistent-zun-folder", x.c_str()), 0);
  // The type is still answered although the link leads nowhere; only the queries that need the
  // volume fail.
  EXPECT_EQ(GetDriveTypeA("X:\\"), DRIVE_FIXED);
  EXPECT_FALSE(GetVolumeInformationA("X:\\", name, sizeof name, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
  EXPECT_FALSE(GetDiskFreeSpaceExA("X:\\", &free, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
}

TEST_F(ShortNames, FindsMatchThemAndReportThem) {
  mkdir((driveC() + "/web").c_str(), 0755);
  std::ofstream(driveC() + "/web/page.html") << "x";
  WIN32_FIND_DATAA data;
  // The long name page.html does not fit *.htm, but its short name PAGE~1.HTM does, so the search
  // has to compare both.
  HANDLE find = FindFirstFileA("C:\\web\\*.htm", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "page.html");  // found by its short name
  EXPECT_STREQ(data.cAlternateFileName, "PAGE~1.HTM");
  EXPECT_FALSE(FindNextFileA(find, &data));
  FindClose(find);
  find = FindFirstFileA("C:\\names\\readme.txt", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cAlternateFileName, "");  // a valid 8.3 name has no other
  FindClose(find);
}
