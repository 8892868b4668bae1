// main() of the test programs: GoogleTest in a fresh ZUN_HOME.
#include <gtest/gtest.h>

#include <string>

#include "test_home.h"

int main(int argc, char** argv) {
  // Listing the tests (CTest's discovery) needs no home; look before
  // GoogleTest takes its flags out of the arguments.
  bool listing = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]).rfind("--gtest_list_tests", 0) == 0) listing = true;
  }
  testing::InitGoogleTest(&argc, argv);
  if (listing) return RUN_ALL_TESTS();
  const std::string home = zun_test::makeFreshHome();
  const int result = RUN_ALL_TESTS();
  zun_test::removeHome(home);
  return result;
}

// fontconfig keeps what it parses of its configuration for the life of the
// process and frees it only in FcFini, which nothing may call while other
// libraries (cairo among them) may still hold its patterns: LeakSanitizer is
// told so rather than every test program ending with a false report.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
