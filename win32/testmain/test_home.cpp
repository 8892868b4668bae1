// Every test process gets a fresh ZUN_HOME, copied from the default home that
// scripts/setup installs, so that tests running side by side never see each
// other's registry, logs or drives. ZUN_TEST_KEEP_HOME=1 keeps the folder for
// a look after a failure.
#include "test_home.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace zun_test {

// The Linux temporary folder: TMP and TEMP may already hold their Windows
// form when a module attached before main used the layer's environment.
static fs::path linuxTemporaryFolder() {
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir && *tmpdir ? fs::path(tmpdir) : fs::path(P_tmpdir);
}

// The operating system's diagnostics programs of a home are links to the
// layer's system report program, as scripts/make-home makes them.
static void linkSystemReportProgram(const fs::path& home) {
  const fs::path drive = home / "drive_c";
  for (const fs::path& link : {drive / "windows/system32/Winmsd.exe",
                               drive / "Program Files/Common Files/Microsoft Shared/MSInfo/MSINFO32.EXE"}) {
    fs::create_directories(link.parent_path());
    fs::create_symlink(ZUN_SYSTEM_REPORT_PROGRAM, link);
  }
}

std::string makeFreshHome() {
  fs::path base = linuxTemporaryFolder() / "zun-test-homes";
  fs::create_directories(base);
  std::string pattern = (base / "home-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::exit(2);
  }
  fs::copy(ZUN_HOME_TEMPLATE, pattern, fs::copy_options::recursive);
  for (const char* folder : {"drive_c/windows/system32", "drive_c/windows/temp", "registry", "log", "temp"}) {
    fs::create_directories(fs::path(pattern) / folder);
  }
  linkSystemReportProgram(pattern);
  setenv("ZUN_HOME", pattern.c_str(), 1);
  return pattern;
}

void removeHome(const std::string& home) {
  const char* keep = std::getenv("ZUN_TEST_KEEP_HOME");
  if (keep && *keep == '1') return;
  std::error_code ignored;
  fs::remove_all(home, ignored);
}

}  // namespace zun_test
