// The Windows 95/98/Me report: the composition at the report's start, then
// the dump; nothing on the NT family.
#include "sdt_test_support.h"

namespace {

using sdttest::Folder;
namespace fs = std::filesystem;

// The tests replace the Windows version that the library sees; the fixture puts it back in
// TearDown, which also runs when an ASSERT has ended a test early.
class SdtOsInfo9X : public testing::Test {
 protected:
  void TearDown() override { ZunTestResetVersion(); }
};

// GetWindowsDirectoryA and GetSystemDirectoryA share this signature. The check is an EXPECT
// because ASSERT cannot be used in a function that returns a value.
std::string folderOf(UINT (*query)(LPSTR, UINT)) {
  char folder[MAX_PATH];
  EXPECT_GT(query(folder, sizeof folder), 0u);
  return folder;
}

TEST_F(SdtOsInfo9X, Windows98ReportThenDump) {
  Folder f("osinfo");
  HKEY key = nullptr;
  // The key stays without values or subkeys, so its dump is just the one header line expected at
  // the end.
  ASSERT_EQ(
      RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\SdtOs", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  RegCloseKey(key);
  // The build number is 0x040A07CE, whose upper half repeats version 4.10; the expected text shows
  // it whole, as 67766222. The spaces around "A" must survive as well.
  ZunTestSetVersion(4, 10, 67766222, VER_PLATFORM_WIN32_WINDOWS, " A ", 0, 0);
  EXPECT_EQ(SdtCmnGetOsInfo9X(f.win("os.txt").c_str(), "HKEY_CURRENT_USER\\Software\\SdtOs"), 0u);
  // The words in code page 932, as iconv turns them from UTF-8.
  const std::string words = sdttest::commandOutput(
      "printf '[OSバージョン情報]\\nOS名 : Windows 98\\nOSバージョン ： 4.10.67766222  A \\n\\n"
      "[Windowsディレクトリ]\\n%s\\n\\n[システムディレクトリ]\\n%s\\n\\n[環境変数]\\n' '" +
      folderOf(GetWindowsDirectoryA) + "' '" + folderOf(GetSystemDirectoryA) + "' | iconv -f UTF-8 -t CP932");
  ASSERT_FALSE(words.empty());
  // The composed part ends its lines with \n, the dump with \r\n; comparing the whole file keeps
  // both.
  EXPECT_EQ(sdttest::readFile(f.lin("os.txt")), words + "[HKEY_CURRENT_USER\\Software\\SdtOs]\r\n");
}

TEST_F(SdtOsInfo9X, ClassificationAndOtherSystems) {
  Folder f("osclass");
  const struct {
    DWORD major, minor, platform;
    const char* name;  // null: not such a system
  } cases[] = {
      {4, 0, VER_PLATFORM_WIN32_WINDOWS, "Windows 95"}, {4, 90, VER_PLATFORM_WIN32_WINDOWS, "Windows Me"},
      {5, 0, VER_PLATFORM_WIN32_WINDOWS, "Windows Me"}, {4, 3, VER_PLATFORM_WIN32_WINDOWS, nullptr},
      {3, 10, VER_PLATFORM_WIN32_WINDOWS, nullptr},     {4, 10, VER_PLATFORM_WIN32_NT, nullptr},
      {5, 1, VER_PLATFORM_WIN32_NT, nullptr},
  };
  for (const auto& c : cases) {
    std::error_code ignored;
    // A report left by the case before would make the fs::exists check fail for the systems that
    // must write nothing.
    fs::remove(f.lin("os.txt"), ignored);
    ZunTestSetVersion(c.major, c.minor, 1, c.platform, "", 0, 0);
    EXPECT_EQ(SdtCmnGetOsInfo9X(f.win("os.txt").c_str(), "HKEY_CURRENT_USER"), 0u) << c.major << "." << c.minor;
    const std::string report = sdttest::readFile(f.lin("os.txt"));
    if (c.name) {
      // The two escaped bytes are the character 名 in code page 932. The closing \n makes the name
      // match to its end.
      EXPECT_NE(report.find(std::string("OS\x96\xbc : ") + c.name + "\n"), std::string::npos) << c.name;
    } else {
      EXPECT_FALSE(fs::exists(f.lin("os.txt"))) << c.major << "." << c.minor;
    }
  }
  ZunTestResetVersion();
  EXPECT_EQ(SdtCmnGetOsInfo9X(f.win("nt.txt").c_str(), "HKEY_CURRENT_USER"), 0u);
  EXPECT_FALSE(fs::exists(f.lin("nt.txt")));
}

}  // namespace
