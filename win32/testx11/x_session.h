// What tests of windows shown on X share: an X server of their own (Xvfb
// on a free display), the program under test as a child process driven by
// commands, the X tools run as outside judges, and polling with a generous
// deadline. The presentation's tests and those of the deliverables whose
// windows people use link it (library zun_testx11).
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "child_process.h"

namespace zun_x11_test {

// Runs a shell command; its standard output (and error with 2>&1 in cmd).
std::string run(const std::string& cmd);
// Polls until the condition holds or the deadline (seconds) passes.
bool waitFor(const std::function<bool()>& condition, double seconds = 20);
// The folder for one test's files (made fresh).
std::string scratch(const std::string& name);

class XServer {
 public:
  // Starts Xvfb on a free display, optionally with a window manager.
  XServer();
  ~XServer();
  const std::string& display() const { return display_; }
  bool startWindowManager();

 private:
  zun_test::ChildProcess server_;
  zun_test::ChildProcess windowManager_;
  std::string display_;
};

// The program under test, started with its message log's path and then
// the arguments: it answers "ready" when up, and "ok <command>" to each
// line of commands it reads on its standard input ("quit" ends it).
class DrivenChild {
 public:
  // extraEnv: NAME=value entries set for the child (DISPLAY is the
  // server's unless given).
  DrivenChild(const XServer* server, const std::string& program, const std::vector<std::string>& args,
              const std::vector<std::string>& extraEnv, const std::string& name);
  ~DrivenChild();
  DrivenChild(const DrivenChild&) = delete;
  DrivenChild& operator=(const DrivenChild&) = delete;
  bool ready() const { return ready_; }
  pid_t pid() const { return child_.pid(); }
  // Sends a command and waits for its "ok".
  bool command(const std::string& line);
  std::string log() const;
  // Polls the log for a line containing the text, after the given line.
  bool waitLog(const std::string& text, size_t* afterLine = nullptr, double seconds = 20);
  const std::string& folder() const { return folder_; }

 private:
  bool readAnswer(const std::string& expected);
  zun_test::ChildProcess child_;
  int in_ = -1;
  int out_ = -1;
  bool ready_ = false;
  std::string folder_;
  std::string pending_;
};

// The X window id of the top-level X window with that name, or "".
std::string windowId(const std::string& name);
// Saves an X window's image as a PNG file (xwd, then ImageMagick).
bool grabWindow(const std::string& id, const std::string& png);
// The count of differing pixels of two images (ImageMagick's compare);
// -1 when they cannot be compared.
long differingPixels(const std::string& a, const std::string& b);

}  // namespace zun_x11_test
