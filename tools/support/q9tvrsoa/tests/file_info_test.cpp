// The file information list on real files: versions as readelf shows the
// module's version section, sizes and times as stat and date give them in
// the test's time zone, attributes as the layer reports them.
#include <cstdlib>
#include <ctime>

#include "sdt_test_support.h"

namespace {

using sdttest::Folder;
namespace fs = std::filesystem;

// "[<folder>直下]\n" in code page 932.
std::string header(const std::string& folder) { return "[" + folder + "\x92\xbc\x89\xba]\n"; }

// The FileVersion of a module's version section, as readelf shows it.
std::string readelfFileVersion(const std::string& file) {
  const std::string dump = sdttest::commandOutput("readelf -p .zunver '" + file + "'");
  const std::string key = "FileVersion=";
  const size_t at = dump.find(key);
  if (at == std::string::npos) return "";
  // readelf shows each line feed of the text as a backslash and an n.
  const size_t end = dump.find_first_of("\\\n", at);
  return dump.substr(at + key.size(), end - at - key.size());
}

// Size and "y/m/d h:m" without leading zeros, from coreutils in zone tz.
std::string statSize(const std::string& file) {
  std::string s = sdttest::commandOutput("stat -c %s '" + file + "'");
  return s.substr(0, s.find('\n'));
}
std::string dateOf(const std::string& file, const std::string& tz) {
  std::string s = sdttest::commandOutput("TZ=" + tz + " date -r '" + file + "' +%-Y/%-m/%-d\\ %-H:%-M");
  return s.substr(0, s.find('\n'));
}
std::string attributesOf(const std::string& windowsPath) {
  char text[16];
  wsprintfA(text, "0x%x", GetFileAttributesA(windowsPath.c_str()));
  return text;
}

class SdtFileInfo : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TZ");
    oldTz_ = old ? old : "";
    hadTz_ = old != nullptr;
    setenv("TZ", GetParam(), 1);
    tzset();
  }
  void TearDown() override {
    if (hadTz_) {
      setenv("TZ", oldTz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  std::string oldTz_;
  bool hadTz_ = false;
};

TEST_P(SdtFileInfo, LinesOfModulePlainFileAndSubfolder) {
  Folder f("info");
  fs::create_directories(f.lin("list"));
  fs::copy_file(std::string(ZUN_TEST_BIN_DIR) + "/q9tvrsoa.so", f.lin("list/q9tvrsoa.dll"));
  sdttest::writeFile(f.lin("list/plain.txt"), "plain text");
  sdttest::writeFile(f.lin("list/sub/inner.txt"), "inner");
  const std::string version = readelfFileVersion(f.lin("list/q9tvrsoa.dll"));
  ASSERT_FALSE(version.empty());

  const auto line = [&](const std::string& relative, const std::string& versionText) {
    const std::string win = f.win("list\\" + relative);
    return win + "\tFileVersion : " + versionText + "\tFileSize : " + statSize(f.lin("list/" + relative)) +
           "\tFileTime : " + dateOf(f.lin("list/" + relative), GetParam()) + "\tAttributes : " + attributesOf(win) +
           "\n";
  };
  // A file without a version block has a single tab for its version.
  const std::string plain = line("plain.txt", "\t");
  const std::string module = line("q9tvrsoa.dll", version);
  const std::string inner = line("sub\\inner.txt", "\t");
  EXPECT_NE(plain.find("FileVersion : \t\tFileSize"), std::string::npos);

  const std::string report = f.win("report.txt");
  EXPECT_EQ(SdtCmnFileInfo(f.win("list\\").c_str(), report.c_str(), 0), 0u);
  const std::string flat = header(f.win("list")) + plain + module;
  EXPECT_EQ(sdttest::readFile(f.lin("report.txt")), flat);
  // A second call on the report appends a section after an empty line.
  EXPECT_EQ(SdtCmnFileInfo(f.win("list").c_str(), report.c_str(), 1), 0u);
  EXPECT_EQ(sdttest::readFile(f.lin("report.txt")), flat + "\n" + header(f.win("list")) + plain + module + inner);
}

INSTANTIATE_TEST_SUITE_P(Zones, SdtFileInfo, testing::Values("Asia/Tokyo", "UTC"));

TEST(SdtFileInfoErrors, MissingFolderEmptyFolderAndArguments) {
  Folder f("infoerr");
  EXPECT_EQ(SdtCmnFileInfo(f.win("missing").c_str(), f.win("r1.txt").c_str(), 0), 3u);
  EXPECT_EQ(sdttest::readFile(f.lin("r1.txt")), header(f.win("missing")));
  fs::create_directories(f.lin("empty"));
  EXPECT_EQ(SdtCmnFileInfo(f.win("empty").c_str(), f.win("r2.txt").c_str(), 1), 0u);
  EXPECT_EQ(sdttest::readFile(f.lin("r2.txt")), header(f.win("empty")));
  EXPECT_EQ(SdtCmnFileInfo("", f.win("r3.txt").c_str(), 0), 87u);
  EXPECT_EQ(SdtCmnFileInfo(f.win("empty").c_str(), nullptr, 0), 87u);
  EXPECT_FALSE(fs::exists(f.lin("r3.txt")));
}

}  // namespace
