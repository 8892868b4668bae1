// A server or program that a test starts (Xvfb, a window manager, cupsd, an
// HTTP server, the program under test): it lives in a process group of its
// own and ends with the test. The object's end stops the whole group; a test
// process that dies without reaching it takes the child with it
// (PR_SET_PDEATHSIG), so no run of the suite leaves a process behind. The
// child's standard output and error never stay on the test's pipes: they go
// to /dev/null unless the test gives a descriptor or a file for them.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace zun_test {

class ChildProcess {
 public:
  struct Options {
    // Descriptors of the test handed to the child: {test's fd, child's fd}
    // (for example a pipe's end as the child's standard input, 0). Every
    // other descriptor of the test is closed in the child.
    std::vector<std::pair<int, int>> descriptors;
    // Where standard output and error go when no descriptor is given for
    // them: "" for /dev/null, else a file made (or appended to) for them.
    std::string outputFile;
    // NAME=value entries added to (or replacing in) the child's environment.
    std::vector<std::string> environment;
    // Names removed from the child's environment.
    std::vector<std::string> unset;
    // The child's working folder ("" keeps the test's).
    std::string folder;
  };

  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ~ChildProcess();

  // Starts argv[0] (looked up on PATH) with the arguments. The child is
  // bound to the calling thread's life: start it from the thread that keeps
  // it (the test's main thread). False when it cannot be started.
  bool start(const std::vector<std::string>& argv, const Options& options);
  bool start(const std::vector<std::string>& argv) { return start(argv, Options{}); }

  // Ends the child's process group: SIGTERM, up to `graceSeconds` to go,
  // then SIGKILL; reaps the child. Nothing when none runs.
  void stop(double graceSeconds = 2.0);
  // Waits until the child ends by itself, up to `seconds`; its exit status
  // (as waitpid gives it) or -1 when it still runs (then it is left running).
  int wait(double seconds);
  // Whether the child still runs (reaps it when it has ended).
  bool running();

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

}  // namespace zun_test
