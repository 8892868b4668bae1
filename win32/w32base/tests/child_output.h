// Shared by the tests that start a second program and judge what it wrote:
// runs it with exactly the arguments and environment given, collects its
// standard output and waits for its end.
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace childtest {

struct ChildOutput {
  std::string out;
  int status = -1;  // as waitpid gives it
};

// args[0] is the program's own name; env holds "NAME=value" entries.
inline ChildOutput runForOutput(const std::string& program, std::vector<std::string> args,
                                std::vector<std::string> env) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int pipeFds[2];
  EXPECT_EQ(pipe(pipeFds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  pid_t pid = 0;
  ChildOutput result;
  EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  waitpid(pid, &result.status, 0);
  return result;
}

}  // namespace childtest
