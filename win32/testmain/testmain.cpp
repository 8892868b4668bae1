// main() of the test programs. Every test process gets a fresh ZUN_HOME,
// copied from the default home that scripts/setup installs, so that tests
// running side by side never see each other's registry, logs or drives.
// ZUN_TEST_KEEP_HOME=1 keeps the folder for a look after a failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string makeFreshHome() {
  fs::path base = fs::temp_directory_path() / "zun-test-homes";
  fs::create_directories(base);
  std::string pattern = (base / "home-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    perror("mkdtemp");
    std::exit(2);
  }
  fs::copy(ZUN_HOME_TEMPLATE, pattern, fs::copy_options::recursive);
  for (const char* folder : {"drive_c/windows/system32", "drive_c/windows/temp", "registry", "log", "temp"}) {
    fs::create_directories(fs::path(pattern) / folder);
  }
  return pattern;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  bool listing = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]).rfind("--gtest_list_tests", 0) == 0) listing = true;
  }
  if (listing) return RUN_ALL_TESTS();
  const std::string home = makeFreshHome();
  setenv("ZUN_HOME", home.c_str(), 1);
  const int result = RUN_ALL_TESTS();
  const char* keep = std::getenv("ZUN_TEST_KEEP_HOME");
  if (!(keep && *keep == '1')) {
    std::error_code ignored;
    fs::remove_all(home, ignored);
  }
  return result;
}
