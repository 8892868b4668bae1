// The test's child processes: own process group, death signal, quiet pipes.
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace zun_test {

namespace {

// The environment the child gets, built before the fork: after it only
// calls that are safe in the child of a threaded process are made.
std::vector<std::string> childEnvironment(const ChildProcess::Options& options) {
  auto named = [](const std::string& entry, const std::string& name) {
    return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=';
  };
  std::vector<std::string> result;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool dropped = false;
    for (const std::string& name : options.unset) dropped = dropped || named(entry, name);
    for (const std::string& set : options.environment) dropped = dropped || named(entry, set.substr(0, set.find('=')));
    if (!dropped) result.push_back(entry);
  }
  for (const std::string& set : options.environment) result.push_back(set);
  return result;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& t : texts) result.push_back(t.data());
  result.push_back(nullptr);
  return result;
}

bool given(const ChildProcess::Options& options, int childFd) {
  for (const auto& d : options.descriptors)
    if (d.second == childFd) return true;
  return false;
}

[[noreturn]] void runChild(pid_t parent, const ChildProcess::Options& options, int quiet, char** argv, char** envp) {
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(126);  // the test ended before the signal was armed
  // Lift the given descriptors above the targets first, so that one
  // target never overwrites another's source.
  std::vector<std::pair<int, int>> lifted;
  for (const auto& d : options.descriptors) lifted.push_back({fcntl(d.first, F_DUPFD, 100), d.second});
  const int null = open("/dev/null", O_RDWR);
  if (!given(options, 0)) dup2(null, 0);
  if (!given(options, 1)) dup2(quiet, 1);
  if (!given(options, 2)) dup2(quiet, 2);
  for (const auto& d : lifted) dup2(d.first, d.second);
  int highest = 2;
  for (const auto& d : options.descriptors) highest = d.second > highest ? d.second : highest;
  close_range(static_cast<unsigned>(highest) + 1, ~0U, 0);
  if (!options.folder.empty() && chdir(options.folder.c_str()) != 0) _exit(127);
  execvpe(argv[0], argv, envp);
  _exit(127);
}

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    stop();
    pid_ = other.pid_;
    other.pid_ = -1;
  }
  return *this;
}

ChildProcess::~ChildProcess() { stop(); }

bool ChildProcess::start(const std::vector<std::string>& argv, const Options& options) {
  stop();
  if (argv.empty()) return false;
  std::vector<std::string> args = argv;
  std::vector<std::string> env = childEnvironment(options);
  std::vector<char*> argp = pointers(args);
  std::vector<char*> envp = pointers(env);
  const int quiet = options.outputFile.empty()
                        ? open("/dev/null", O_WRONLY | O_CLOEXEC)
                        : open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (quiet < 0) return false;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) runChild(parent, options, quiet, argp.data(), envp.data());
  close(quiet);
  if (pid < 0) return false;
  setpgid(pid, pid);  // also here: the group exists before start returns
  pid_ = pid;
  return true;
}

int ChildProcess::wait(double seconds) {
  if (pid_ <= 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (true) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return status;
    }
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool ChildProcess::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    killpg(pid_, SIGKILL);  // what the child left in its group goes with it
    pid_ = -1;
    return false;
  }
  return true;
}

void ChildProcess::stop(double graceSeconds) {
  if (pid_ <= 0) return;
  const pid_t group = pid_;
  killpg(group, SIGTERM);
  if (wait(graceSeconds) == -1 && pid_ > 0) {
    killpg(group, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  killpg(group, SIGKILL);  // any other member of the group
}

}  // namespace zun_test
