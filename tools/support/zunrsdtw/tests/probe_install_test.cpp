// The path probe, the blank trimmer, and the install-based items when the
// product's install value is absent, empty or unreadable.
#include <unistd.h>

#include <algorithm>
#include <map>

#include "collector_test_support.h"

namespace {

using namespace sdtwtest;

class Probe : public CollectorTest {};

// The probe returns a kind and stores a system code beside it. A pattern takes the kind of what it
// matches: app*.txt finds app1.txt, a file, and s* finds sub, a folder. A missing name gives 2
// when its parent folder exists and 3 when that is missing too.
TEST_F(Probe, KindsAndCodes) {
  sdttest::writeFile(folder.lin("logs/app1.txt"), "x");
  fs::create_directories(folder.lin("logs/sub"));
  // The row for a missing drive means something only if Q: does not exist on this machine.
  ASSERT_EQ(GetDriveTypeA("Q:\\"), DRIVE_NO_ROOT_DIR);
  const struct {
    std::string path;
    const char* failure;  // a find made to fail with failureCode
    // In the rows with a failure the forced code must come back unchanged as code, while kind
    // sorts it: 21 is not ready, 5 denied, and 32 falls under other.
    DWORD failureCode, kind, code;
  } cases[] = {
      {"", nullptr, 0, PVRSDT_PATH_MISSING, 3},
      {"C:\\", nullptr, 0, PVRSDT_PATH_FOLDER, 0},
      {"Q:\\anything", nullptr, 0, PVRSDT_PATH_NO_DRIVE, 3},
      {folder.win("logs\\app*.txt"), nullptr, 0, PVRSDT_PATH_FILE, 0},
      {folder.win("logs\\s*"), nullptr, 0, PVRSDT_PATH_FOLDER, 0},
      {folder.win("logs\\"), nullptr, 0, PVRSDT_PATH_FOLDER, 0},
      {folder.win("logs\\none*.txt"), nullptr, 0, PVRSDT_PATH_MISSING, 2},
      {folder.win("nofolder\\file.txt"), nullptr, 0, PVRSDT_PATH_MISSING, 3},
      {folder.win("logs"), "FindFirstFileA", ERROR_NOT_READY, PVRSDT_PATH_NOT_READY, 21},
      {folder.win("logs\\app1.txt"), "FindFirstFileA", ERROR_ACCESS_DENIED, PVRSDT_PATH_DENIED, 5},
      {folder.win("logs"), "FindFirstFileA", ERROR_SHARING_VIOLATION, PVRSDT_PATH_OTHER, 32},
  };
  for (const auto& c : cases) {
    if (c.failure) ZunTestFailCall(c.failure, 1, c.failureCode);
    // No row expects 99, so a probe that left the code unset would be noticed even where 0 is
    // expected.
    DWORD code = 99;
    EXPECT_EQ(PvrSdtCheckPath(c.path.c_str(), &code), c.kind) << c.path;
    EXPECT_EQ(code, c.code) << c.path;
    ZunTestClearFailures();
  }
}

// The same outcome as the forced refusal above, but brought about by real permissions, which do
// not stop root.
TEST_F(Probe, DeniedFolderOfTheFileSystem) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  sdttest::writeFile(folder.lin("closed/a.txt"), "x");
  fs::permissions(folder.lin("closed"), fs::perms::none);
  DWORD code = 0;
  EXPECT_EQ(PvrSdtCheckPath(folder.win("closed\\a.txt").c_str(), &code), PVRSDT_PATH_DENIED);
  EXPECT_EQ(code, 5u);
  // Access is given back so that the folder can be deleted afterwards. The checks above are not
  // fatal, so this line is reached even when they fail.
  fs::permissions(folder.lin("closed"), fs::perms::owner_all);
}

// Blanks inside the text stay, as in "a b". The last row has bytes above 0x7F, which are negative
// in a signed char and must not be taken for blanks.
TEST(TrimText, BothEndsOnly) {
  const struct {
    const char* text;
    const char* trimmed;
  } cases[] = {{"  C:\\a b\\ \t\r\n", "C:\\a b\\"},
               {"", ""},
               {" \t ", ""},
               {"x", "x"},
               {"\x83\x65\x83\x58 ", "\x83\x65\x83\x58"}};
  for (const auto& c : cases) {
    std::string text = c.text;
    PvrSdtTrimText(text);
    EXPECT_EQ(text, c.trimmed);
  }
}

// InstallPath is left to the tests, since its state is what they vary.
class InstallValue : public CollectorTest {
 protected:
  // Every collector that reads the install folder, on both system families.
  std::vector<std::pair<std::string, DWORD>> installItems() {
    // The codes are gathered, not checked, because the tests expect different ones. Two families
    // with four items give eight results, labelled like "NT print log".
    std::vector<std::pair<std::string, DWORD>> results;
    for (DWORD platform : {VER_PLATFORM_WIN32_NT, VER_PLATFORM_WIN32_WINDOWS}) {
      const bool nt = platform == VER_PLATFORM_WIN32_NT;
      // Gives version 5.1 for NT and 4.10 for the other family; the collectors choose their
      // sources by it.
      useVersion(nt ? 5 : 4, nt ? 1 : 10, platform);
      const std::string family = nt ? "NT " : "9x ";
      results.push_back({family + "event file", app.PvrSdtObsUmEventLogGet(dest.c_str())});
      results.push_back({family + "print log", app.PvrSdtObsPrintLogInfoGet(dest.c_str())});
      results.push_back({family + "log service", app.PvrSdtObsLogServiceLogInfoGet(dest.c_str())});
      results.push_back({family + "product files", app.PvrSdtObsFilePVInfoGet(dest.c_str())});
    }
    return results;
  }
};

TEST_F(InstallValue, AbsentGivesNothingToCollect) {
  ValueGuard install(HKEY_LOCAL_MACHINE, kProductKey, "InstallPath", std::nullopt);
  // Material that would be found under the default install folder stays uncollected.
  ValueGuard obs(HKEY_LOCAL_MACHINE, std::string(kProductKey) + "\\Log Service\\ZUNS", "ObsAutoFMT", "ZUNS");
  // An absent value counts as a product that is not installed, so it is no error for any of the
  // eight.
  for (const auto& [item, result] : installItems()) EXPECT_EQ(result, 0u) << item;
  EXPECT_TRUE(destNames().empty());
}

// A value that is present but names no folder is not treated like an absent one: the print log
// item gives 3 here and 0 in the test above.
TEST_F(InstallValue, EmptyTextNamesNoFolder) {
  ValueGuard install(HKEY_LOCAL_MACHINE, kProductKey, "InstallPath", "");
  // Without a folder, the paths that are probed have no drive: the probe's 3
  // (the NT log-service item reads only its absent values).
  const std::map<std::string, DWORD> expected = {
      {"NT event file", 0}, {"NT print log", 3}, {"NT log service", 0}, {"NT product files", 3},
      {"9x event file", 0}, {"9x print log", 3}, {"9x log service", 3}, {"9x product files", 3},
  };
  // at() throws for a label the table lacks, so an item added to installItems cannot slip through
  // without an expected code.
  for (const auto& [item, result] : installItems()) EXPECT_EQ(result, expected.at(item)) << item;
  EXPECT_TRUE(destNames().empty());
}

TEST_F(InstallValue, UnreadableValueFailsWithItsCode) {
  ZunTestDenyRegistryKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\ZUN2000", TRUE);
  const auto results = installItems();
  // Access is restored right after the calls and before the checks, so that the denial does not
  // reach other tests.
  ZunTestDenyRegistryKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\ZUN2000", FALSE);
  // 5 is ERROR_ACCESS_DENIED. A value that cannot be read must stay distinct from an absent one,
  // which gives 0.
  for (const auto& [item, result] : results) EXPECT_EQ(result, 5u) << item;
}

}  // namespace
