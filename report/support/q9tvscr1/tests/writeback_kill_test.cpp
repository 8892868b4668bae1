// A write-back killed at each of its steps: a second process opens a sample
// script, changes it and is killed (SIGKILL) by the library at a chosen step
// of writing it back. Whatever the step, the old or the new script is found
// complete, byte for byte, and the backup follows its rules.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "q9tvscr1/script.h"
#include "q9tvscr1/script_testapi.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::optional<std::string> contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the child on path; its wait status.
int runChild(const fs::path& path, int step, DWORD closeFlags) {
  std::string program = std::string(ZUN_TEST_OUT_DIR) + "/q9tvscr1_child_writeback";
  std::string file = path.string(), stepText = std::to_string(step), flagText = std::to_string(closeFlags);
  char* argv[] = {program.data(), file.data(), stepText.data(), flagText.data(), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return status;
}

class WriteBackKilled : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(std::getenv("ZUN_HOME")) / "killed";
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    old_ = *contents(fs::path(ZUN_TEST_SOURCE_DIR) / "../../../samples/scripts/invoice.zun");
    // The script as an uninterrupted write-back leaves it.
    fs::path reference = folder_ / "reference.zun";
    std::ofstream(reference, std::ios::binary) << old_;
    ASSERT_EQ(runChild(reference, PRSCRIPT_STEP_NONE, PRSCRIPT_CLOSE_WRITE), 0);
    fresh_ = *contents(reference);
    ASSERT_NE(fresh_, old_);
    ASSERT_NE(fresh_.find("MEDNAME     changed\r\n"), std::string::npos);
  }
  fs::path folder_;
  std::string old_, fresh_;
};

enum Holds { Missing, Old, New, Any };

TEST_F(WriteBackKilled, EveryStepLeavesACompleteScript) {
  const DWORD keep = PRSCRIPT_CLOSE_WRITE, drop = PRSCRIPT_CLOSE_WRITE | PRSCRIPT_CLOSE_DELETE_BACKUP;
  const struct {
    int step;
    DWORD flags;
    Holds script, backup, newFile;
  } cases[] = {
      // An old backup of the chosen name is gone before anything is written.
      {PRSCRIPT_STEP_BACKUP_CHOSEN, drop, Old, Missing, Missing},
      {PRSCRIPT_STEP_NEW_FILE_STARTED, drop, Old, Missing, Any},
      {PRSCRIPT_STEP_NEW_FILE_FLUSHED, drop, Old, Missing, New},
      // Between the two renames the old script is whole as the backup and the
      // new one whole beside it.
      {PRSCRIPT_STEP_BACKUP_MADE, drop, Missing, Old, New},
      {PRSCRIPT_STEP_NEW_FILE_IN_PLACE, drop, New, Old, Missing},
      {PRSCRIPT_STEP_BACKUP_DELETED, drop, New, Missing, Missing},
      {PRSCRIPT_STEP_BACKUP_DELETED, keep, New, Old, Missing},
      {PRSCRIPT_STEP_NONE, drop, New, Missing, Missing},
      {PRSCRIPT_STEP_NONE, keep, New, Old, Missing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("step " + std::to_string(c.step) + " flags " + std::to_string(c.flags));
    fs::path script = folder_ / "invoice.zun", backup = folder_ / "invoice.zun.bak",
             newFile = folder_ / "invoice.zun.new";
    for (const fs::path& p : {script, backup, newFile}) fs::remove(p);
    std::ofstream(script, std::ios::binary) << old_;
    std::ofstream(backup, std::ios::binary) << "stale backup\r\n";

    int status = runChild(script, c.step, c.flags);
    if (c.step == PRSCRIPT_STEP_NONE) {
      EXPECT_EQ(status, 0);
    } else {
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), SIGKILL);
    }
    auto check = [&](const fs::path& path, Holds holds) {
      std::optional<std::string> found = contents(path);
      switch (holds) {
        case Missing:
          EXPECT_FALSE(found) << path;
          break;
        case Old:
          EXPECT_EQ(found, old_) << path;
          break;
        case New:
          EXPECT_EQ(found, fresh_) << path;
          break;
        case Any:
          break;
      }
    };
    check(script, c.script);
    check(backup, c.backup);
    check(newFile, c.newFile);

    // A later write-back over what the crash left ends complete and tidy.
    if (c.script != Missing) {
      EXPECT_EQ(runChild(script, PRSCRIPT_STEP_NONE, drop), 0);
      check(script, New);
      check(backup, Missing);
      check(newFile, Missing);
    }
  }
}

}  // namespace
