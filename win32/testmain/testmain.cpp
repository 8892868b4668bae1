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

// Debian's fontconfig loses two small blocks while it parses its own
// configuration at FcInit (the drawing library finds fonts through it): the
// leak check of every test program leaves that library out and checks the
// rest.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
