// The path-form check, the free-space test, the administrator test, long
// names and start-and-wait.
#include <unistd.h>

#include "sdt_test_support.h"

namespace {

using sdttest::Folder;
namespace fs = std::filesystem;

TEST(SdtPathChk, AbsoluteDrivePathsOnly) {
  const struct {
    const char* path;
    DWORD result;
  } cases[] = {
      {"C:\\a b\\c", 0},         {"z:\\", 0}, {"C:", 87},    {"C:a", 87},   {"C:\\a\\\\b", 87}, {"C:\\a \\b", 87},
      {"\\\\server\\share", 87}, {"", 87},    {nullptr, 87}, {"1:\\a", 87}, {"C:/a", 87},
  };
  for (const auto& c : cases) EXPECT_EQ(SdtCmnPathChk(c.path), c.result) << (c.path ? c.path : "(null)");
}

TEST(SdtDiskFreeSpace, BoundaryOfTheRequiredBytes) {
  const struct {
    ULONGLONG freeBytes;
    const char* path;
    DWORD megabytes;
    DWORD result;
  } cases[] = {
      {104857600, "C:\\", 100, 1}, {104857599, "C:\\", 100, 0}, {104857600, "C:\\windows", 100, 1},
      {104857600, "", 100, 0},     {104857600, nullptr, 1, 0},  {104857600, "Q:\\", 1, 0},
      {104857600, "C:\\", 0, 1},
  };
  for (const auto& c : cases) {
    ZunTestSetDiskFreeSpace('C', c.freeBytes);
    EXPECT_EQ(SdtCmnDiskFreeSpace(c.path, c.megabytes), c.result) << (c.path ? c.path : "(null)") << " " << c.freeBytes;
  }
  ZunTestSetDiskFreeSpace('C', 0);
  EXPECT_EQ(SdtCmnDiskFreeSpace("C:\\", 1), 1u);  // the real figure again
}

TEST(SdtAdminCheck, RootYesNobodyNo) {
  if (geteuid() != 0) GTEST_SKIP() << "dropping to another user needs root";
  EXPECT_EQ(SdtCmnAdminCheck(), 1u);
  // The token is the process's own: another user's answer comes from a child.
  int status = -1;
  EXPECT_EQ(sdttest::commandOutput(ZUN_TEST_OUT_DIR "/sdt_admin_child", &status), "0\n");
  EXPECT_EQ(status, 0);
}

TEST(SdtGetLongFileName, ShortNamesMissingLevelsAndTheLimit) {
  Folder f("longnames");
  sdttest::writeFile(f.lin("Long Folder Name/another long file.txt"), "x");
  const std::string full = f.win("Long Folder Name\\another long file.txt");
  char path[MAX_PATH];
  ASSERT_GT(GetShortPathNameA(full.c_str(), path, sizeof path), 0u);
  ASSERT_NE(std::string(path), full);
  EXPECT_EQ(SdtCmnGetLongFileName(path), 0u);
  EXPECT_EQ(std::string(path), full);

  // The first level stays as typed; a missing level keeps the rest as given.
  std::strcpy(path, "c:\\NoSuchFolder\\Rest\\of it");
  EXPECT_EQ(SdtCmnGetLongFileName(path), 0u);
  EXPECT_STREQ(path, "c:\\NoSuchFolder\\Rest\\of it\\");
  std::strcpy(path, (f.windows + "\\long folder name\\missing\\x").c_str());
  EXPECT_EQ(SdtCmnGetLongFileName(path), 0u);
  EXPECT_EQ(std::string(path), f.win("Long Folder Name\\missing\\x\\"));

  // Short names that stand for a path past the limit leave the argument as it was.
  std::string deep = f.lin("");
  for (int i = 0; i < 4; ++i) deep += std::string(70, static_cast<char>('a' + i)) + "/";
  fs::create_directories(deep);
  std::string shortDeep = f.windows;
  for (int i = 0; i < 4; ++i) shortDeep += "\\" + std::string(6, static_cast<char>('A' + i)) + "~1";
  std::strcpy(path, shortDeep.c_str());
  EXPECT_EQ(SdtCmnGetLongFileName(path), 206u);
  EXPECT_EQ(std::string(path), shortDeep);
  EXPECT_EQ(SdtCmnGetLongFileName(nullptr), 87u);
}

TEST(SdtStartupCommand, ReturnsAfterTheProgramEnded) {
  Folder f("startup");
  const std::string program = "Z:" + std::string(ZUN_TEST_OUT_DIR) + "/sdt_marker_program";
  const std::string marker = f.lin("marker.txt");
  EXPECT_EQ(SdtCmnStartupCommand(program.c_str(), (marker + " one two").c_str(), f.windows.c_str()), 0u);
  // The program writes the file just before it exits: it is there on return.
  EXPECT_EQ(sdttest::readFile(marker), "one\ntwo\n" + fs::canonical(f.linux).string() + "\n");
  EXPECT_EQ(SdtCmnStartupCommand(f.win("no such program.exe").c_str(), "", f.windows.c_str()), 2u);
  EXPECT_EQ(SdtCmnStartupCommand("", "", nullptr), 87u);
}

}  // namespace
