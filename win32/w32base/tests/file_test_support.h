// Shared by the file, find and path tests: a fresh folder on drive C: per
// test, small file helpers, and a second layer process (child_files) that
// holds a file open while the test acts on it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "w32base/w32base.h"

extern char** environ;

namespace filetest {

inline std::string home() { return std::getenv("ZUN_HOME"); }

// A folder C:\<test name> made for the test and removed after it.
class FolderTest : public testing::Test {
 protected:
  void SetUp() override {
    name_ = testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name_) {
      if (c == '/') c = '_';
    }
    linux_ = home() + "/drive_c/" + name_;
    std::filesystem::create_directories(linux_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(linux_, ignored);
  }
  // The Windows and Linux paths of an entry of the folder.
  std::string win(const std::string& entry = "") const { return "C:\\" + name_ + (entry.empty() ? "" : "\\" + entry); }
  std::string lin(const std::string& entry = "") const { return linux_ + (entry.empty() ? "" : "/" + entry); }

  void put(const std::string& entry, const std::string& text) const { std::ofstream(lin(entry)) << text; }
  std::string contents(const std::string& entry) const {
    std::ifstream in(lin(entry));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool exists(const std::string& entry) const { return access(lin(entry).c_str(), F_OK) == 0; }

 private:
  std::string name_;
  std::string linux_;
};

// The child program started with args; its standard input stays open until
// the object goes, so that a "hold" child keeps its handle until then.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string program = std::string(ZUN_TEST_OUT_DIR) + "/w32base_child_files";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  ~Child() { finish(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // One line of the child's output, without its newline.
  std::string line() {
    std::string text;
    char c;
    while (output_ >= 0 && read(output_, &c, 1) == 1 && c != '\n') text += c;
    return text;
  }
  // Lets the child go and waits for it.
  void finish() {
    if (input_ >= 0) close(input_);
    input_ = -1;
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
    if (output_ >= 0) close(output_);
    output_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
};

inline std::string hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

}  // namespace filetest
