// A program that faults under a registered filter gets its filter called
// with the exception code, then ends by the signal as without a filter.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "child_output.h"

extern char** environ;

namespace {

struct Outcome {
  std::string output;
  int signal = 0;
};

// The child under the sanitizer options given, or with the sanitizers
// standing aside so that only the layer's handler sees the fault.
Outcome runChild(const char* how, const char* asanOptions =
                                      "handle_segv=0:handle_sigfpe=0:handle_sigbus=0:handle_sigill=0:handle_abort=0") {
  const std::string program = ZUN_TEST_OUT_DIR "/w32base_child_fault";
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (std::string(*e).rfind("ASAN_OPTIONS=", 0) != 0 && std::string(*e).rfind("UBSAN_OPTIONS=", 0) != 0)
      env.push_back(*e);
  }
  env.push_back(std::string("ASAN_OPTIONS=") + asanOptions);
  env.push_back("UBSAN_OPTIONS=halt_on_error=0");
  const childtest::ChildOutput child = childtest::runForOutput(program, {program, how, "joined"}, env);
  Outcome outcome;
  outcome.output = child.out;
  if (WIFSIGNALED(child.status)) outcome.signal = WTERMSIG(child.status);
  return outcome;
}

}  // namespace

TEST(FaultFilters, FilterSeesTheExceptionThenTheDefaultActionFollows) {
  struct Case {
    const char* how;
    std::string report;
    int signal;
  } cases[] = {
      {"divide", "code=c0000094 params=0 p0=0 p1=0 address=set\n", SIGFPE},
      {"write", "code=c0000005 params=2 p0=1 p1=10 address=set\n", SIGSEGV},
  };
  for (const auto& c : cases) {
    Outcome o = runChild(c.how);
    EXPECT_EQ(o.output, c.report) << c.how;
    EXPECT_EQ(o.signal, c.signal) << c.how;
  }
}

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer the sanitizer's handler, installed before the
// layer's, still reports the wild access once the filter has seen it.
TEST(FaultFilters, SanitizerReportsTheFaultAfterTheFilter) {
  Outcome o = runChild("write", "handle_segv=1:abort_on_error=0:detect_leaks=0");
  EXPECT_EQ(o.output.rfind("code=c0000005 params=2 p0=1 p1=10 address=set\n", 0), 0u) << o.output;
  EXPECT_NE(o.output.find("ERROR: AddressSanitizer: SEGV on unknown address"), std::string::npos) << o.output;
}
#endif
