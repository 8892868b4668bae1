// A libFuzzer program works in a fresh ZUN_HOME made from the default home,
// as the replay test of its corpus does, and removes it when it ends.
#include <cstdlib>
#include <string>

#include "test_home.h"

namespace {

std::string home;

void removeFuzzHome() { zun_test::removeHome(home); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  home = zun_test::makeFreshHome();
  std::atexit(removeFuzzHome);
  return 0;
}
