// A libFuzzer program works in a fresh ZUN_HOME made from the default home,
// as the replay test of its corpus does, and removes it when it ends. The
// home lies in memory (/dev/shm) where the machine has it and TMPDIR names
// no other place: inputs that write the registry or files then cost no
// disk flushes.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "test_home.h"

namespace {

std::string home;

void removeFuzzHome() { zun_test::removeHome(home); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmpdir = std::getenv("TMPDIR");
  if ((!tmpdir || !*tmpdir) && access("/dev/shm", W_OK | X_OK) == 0) setenv("TMPDIR", "/dev/shm", 1);
  home = zun_test::makeFreshHome();
  std::atexit(removeFuzzHome);
  return 0;
}
