// A program that faults under a registered filter gets its filter called
// with the exception code, then ends by the signal as without a filter.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

extern char** environ;

namespace {

struct Outcome {
  std::string output;
  int signal = 0;
};

Outcome runChild(const char* how) {
  int out[2];
  EXPECT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string program = ZUN_TEST_OUT_DIR "/w32base_child_fault";
  char* argv[] = {program.data(), const_cast<char*>(how), nullptr};
  // The sanitizers stand aside so that the layer's handler sees the fault.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (std::string(*e).rfind("ASAN_OPTIONS=", 0) != 0 && std::string(*e).rfind("UBSAN_OPTIONS=", 0) != 0)
      env.push_back(*e);
  }
  env.push_back("ASAN_OPTIONS=handle_segv=0:handle_sigfpe=0:handle_sigbus=0:handle_sigill=0:handle_abort=0");
  env.push_back("UBSAN_OPTIONS=halt_on_error=0");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  Outcome outcome;
  char buffer[256];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) outcome.output.append(buffer, n);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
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
