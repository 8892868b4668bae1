// The X server, program under test and X tools of tests of shown windows.
#include "x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace zun_x11_test {

namespace {

std::string tmpRoot() {
  const char* t = std::getenv("TMPDIR");
  return (t && *t) ? t : "/tmp";
}

}  // namespace

// The exit status is dropped, so callers judge by the text or by the file the command leaves. A
// pipe that cannot be opened gives the same empty string as a silent command.
std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

// The condition is tried before the clock is looked at, so it runs at least once even with zero
// seconds. A slow condition is not interrupted and can overrun the deadline.
bool waitFor(const std::function<bool()>& condition, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  while (true) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string scratch(const std::string& name) {
  // The process id keeps test programs running side by side apart. Within one process the names
  // must differ: a second call with the same name empties the first folder.
  const std::string folder = tmpRoot() + "/zun-x11-" + std::to_string(getpid()) + "-" + name;
  run("rm -rf '" + folder + "'");
  mkdir(folder.c_str(), 0700);
  return folder;
}

XServer::XServer() {
  // A child that is gone answers a write with EPIPE, not with the end of
  // the test before it has ended its children.
  signal(SIGPIPE, SIG_IGN);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  // -noreset: without it the server forgets the keyboard map each time
  // its last client leaves.
  zun_test::ChildProcess::Options options;
  options.descriptors = {{fds[1], fds[1]}};
  server_.start(
      {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
      options);
  // With this copy open, read() would not see the end of the pipe when the server dies, and the
  // loop below would wait out its 20 seconds.
  close(fds[1]);
  std::string number;
  char c = 0;
  pollfd p{fds[0], POLLIN, 0};
  while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
  // Set for the whole process, because run() starts xprop, xwininfo and xwd without naming a
  // display.
  setenv("DISPLAY", display_.c_str(), 1);
}

XServer::~XServer() {
  // The window manager is a client of the server, so it goes first.
  windowManager_.stop();
  server_.stop();
}

bool XServer::startWindowManager() {
  zun_test::ChildProcess::Options options;
  options.environment = {"DISPLAY=" + display_, "HOME=" + tmpRoot() + "/zun-x11-wm-" + std::to_string(getpid())};
  if (!windowManager_.start({"openbox", "--sm-disable"}, options)) return false;
  // A started process may not manage windows yet. xprop prints a window id only once a window
  // manager has announced itself on the root window.
  return waitFor(
      [] { return run("xprop -root _NET_SUPPORTING_WM_CHECK 2>&1").find("window id") != std::string::npos; });
}

DrivenChild::DrivenChild(const XServer* server, const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& extraEnv, const std::string& name) {
  folder_ = scratch(name);
  const std::string logPath = folder_ + "/messages.log";
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
  mkdir((folder_ + "/home").c_str(), 0700);
  zun_test::ChildProcess::Options options;
  options.descriptors = {{in[0], 0}, {out[1], 1}};
  options.outputFile = folder_ + "/stderr.log";
  options.unset = {"ZUN_PRESENTATION"};
  options.environment = {"HOME=" + folder_ + "/home"};
  if (server) options.environment.push_back("DISPLAY=" + server->display());
  for (const std::string& e : extraEnv) options.environment.push_back(e);
  std::vector<std::string> argv{program, logPath};
  argv.insert(argv.end(), args.begin(), args.end());
  const bool started = child_.start(argv, options);
  // The child has its own copies. Keeping these open would hide its death: reads of its answers
  // would not end and writes to it would not fail.
  close(in[0]);
  close(out[1]);
  in_ = in[1];
  out_ = out[0];
  ready_ = started && readAnswer("ready");
}

DrivenChild::~DrivenChild() {
  if (child_.pid() > 0 && in_ >= 0) {
    const std::string quit = "quit\n";
    [[maybe_unused]] ssize_t n = write(in_, quit.data(), quit.size());
  }
  // Closing gives a child that missed "quit" an end of input. out_ stays open through the wait, so
  // that a last answer does not hit a broken pipe.
  if (in_ >= 0) close(in_);
  if (child_.wait(10) == -1) child_.stop();
  if (out_ >= 0) close(out_);
  // The test's files go with it, unless kept to look at.
  const char* keep = std::getenv("ZUN_TEST_KEEP_HOME");
  if (!(keep && std::string(keep) == "1")) run("rm -rf '" + folder_ + "'");
}

bool DrivenChild::readAnswer(const std::string& expected) {
  // Only the first word is answered: "click 10 20" waits for "ok click".
  const std::string want = "ok " + expected.substr(0, expected.find(' '));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    size_t nl = 0;
    // One read may bring several lines or half of one; the rest stays in pending_ for the next
    // turn or call. Lines other than the wanted one are dropped.
    while ((nl = pending_.find('\n')) != std::string::npos) {
      const std::string line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      if (line == want) return true;
    }
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char buffer[256];
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<size_t>(n));
  }
  return false;
}

bool DrivenChild::command(const std::string& line) {
  const std::string text = line + "\n";
  if (write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
  return readAnswer(line);
}

std::string DrivenChild::log() const {
  std::ifstream f(folder_ + "/messages.log");
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool DrivenChild::waitLog(const std::string& text, size_t* afterLine, double seconds) {
  const size_t from = afterLine ? *afterLine : 0;
  return waitFor(
      [&] {
        std::istringstream in(log());
        std::string line;
        size_t n = 0;
        while (std::getline(in, line)) {
          ++n;
          if (n > from && line.find(text) != std::string::npos) {
            if (afterLine) *afterLine = n;
            return true;
          }
        }
        return false;
      },
      seconds);
}

std::string windowId(const std::string& name) {
  // The whole tree: under a window manager the X window is a child of its
  // frame.
  std::istringstream in(run("xwininfo -root -tree 2>/dev/null"));
  std::string line;
  // The quotes make the whole title count: "Note" does not find "Notes".
  const std::string quoted = "\"" + name + "\"";
  while (std::getline(in, line)) {
    const size_t at = line.find(quoted);
    if (at == std::string::npos) continue;
    const size_t id = line.find("0x");
    if (id != std::string::npos && id < at) return line.substr(id, line.find(' ', id) - id);
  }
  return "";
}

bool grabWindow(const std::string& id, const std::string& png) {
  const std::string xwd = png + ".xwd";
  run("xwd -silent -id " + id + " -out '" + xwd + "' 2>/dev/null && convert 'xwd:" + xwd + "' -alpha off 'png:" + png +
      "' 2>/dev/null");
  return access(png.c_str(), R_OK) == 0;
}

long differingPixels(const std::string& a, const std::string& b) {
  const std::string out = run("compare -metric AE '" + a + "' '" + b + "' null: 2>&1");
  char* end = nullptr;
  // A large count may come in exponent form: 1.2e+06 read as an integer would stop at 1. Text that
  // does not start with a number leaves end at the beginning, which gives -1.
  const double n = std::strtod(out.c_str(), &end);
  return end == out.c_str() ? -1 : static_cast<long>(n);
}

}  // namespace zun_x11_test
