// A write-back killed at each of its steps: a second process opens a sample
// script, changes it and is killed (SIGKILL) at a chosen step of writing it
// back. Whatever the step, the script's path holds the old or the new script
// complete, byte for byte, and the backup follows its rules. An open after a
// write-back cut short puts the newest whole copy back on the path.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "q9tvalog/log_reader.h"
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

void check(const fs::path& path, Holds holds, const std::string& old, const std::string& fresh) {
  std::optional<std::string> found = contents(path);
  switch (holds) {
    case Missing:
      EXPECT_FALSE(found) << path;
      break;
    case Old:
      EXPECT_EQ(found, old) << path;
      break;
    case New:
      EXPECT_EQ(found, fresh) << path;
      break;
    case Any:
      break;
  }
}

// The value of MEDNAME in ENVIRONMENT of the script at path, opened as a
// caller that creates a missing script opens it; "" when the open failed.
std::string mediumOpenedWithCreate(const fs::path& path) {
  PrScriptHandle h = PrScriptOpen(path.c_str(), PRSCRIPT_OPEN_CREATE | PRSCRIPT_OPEN_TOLERANT);
  if (h == PRSCRIPT_NO_HANDLE) return "";
  char value[64] = "";
  PrScriptGetKeyValue(h, 0, 1, nullptr, value, sizeof value, 0);
  PrScriptClose(h, 0);
  return value;
}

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
      // The backup is a copy: the path keeps the old script until the
      // replace.
      {PRSCRIPT_STEP_BACKUP_MADE, drop, Old, Old, New},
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
    check(script, c.script, old_, fresh_);
    check(backup, c.backup, old_, fresh_);
    check(newFile, c.newFile, old_, fresh_);

    // A later write-back over what the crash left ends complete and tidy.
    EXPECT_EQ(runChild(script, PRSCRIPT_STEP_NONE, drop), 0);
    check(script, New, old_, fresh_);
    check(backup, Missing, old_, fresh_);
    check(newFile, Missing, old_, fresh_);
  }
}

TEST_F(WriteBackKilled, CreateOpenAfterAKillAtTheBackupKeepsTheScript) {
  fs::path script = folder_ / "invoice.zun";
  std::ofstream(script, std::ios::binary) << old_;
  int status = runChild(script, PRSCRIPT_STEP_BACKUP_MADE, PRSCRIPT_CLOSE_WRITE | PRSCRIPT_CLOSE_DELETE_BACKUP);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(mediumOpenedWithCreate(script), "invoice2");
  check(script, Old, old_, fresh_);
}

// What a write-back cut short between renaming the old file away and moving
// the new one in leaves: no script, the old one as the backup, the new one
// beside it. The open puts the new one in place, says so in the operation
// log, and deletes neither copy.
TEST_F(WriteBackKilled, OpenCompletesAWriteBackCutShortBetweenItsRenames) {
  const struct {
    const char* backupName;
    bool backupFolder;  // path.bak is a folder: the backup is path.bak0
  } cases[] = {{"invoice.zun.bak", false}, {"invoice.zun.bak0", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.backupName);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    if (c.backupFolder) fs::create_directory(folder_ / "invoice.zun.bak");
    fs::path script = folder_ / "invoice.zun", backup = folder_ / c.backupName, newFile = folder_ / "invoice.zun.new";
    std::ofstream(backup, std::ios::binary) << old_;
    std::ofstream(newFile, std::ios::binary) << fresh_;
    qalg::clearOperationLog();

    EXPECT_EQ(mediumOpenedWithCreate(script), "changed");
    check(script, New, old_, fresh_);
    check(backup, Old, old_, fresh_);
    check(newFile, Missing, old_, fresh_);
    bool recorded = false;
    for (const qalg::Record& r : qalg::readOperationLog())
      if (r.event == 0x44012E2A && r.values.size() == 5 && r.values[2].number == 1 &&
          r.values[4].text.find("invoice.zun.new") != std::string::npos)
        recorded = true;
    EXPECT_TRUE(recorded);
  }
}

// A backup alone is what a finished write-back keeps: a script deleted on
// purpose does not come back from it.
TEST_F(WriteBackKilled, BackupAloneIsNotPutBack) {
  fs::path script = folder_ / "invoice.zun", backup = folder_ / "invoice.zun.bak";
  std::ofstream(backup, std::ios::binary) << old_;
  EXPECT_EQ(PrScriptOpen(script.c_str(), PRSCRIPT_OPEN_TOLERANT), PRSCRIPT_NO_HANDLE);
  EXPECT_EQ(PrScriptGetLastError(PRSCRIPT_NO_HANDLE, nullptr, 0), SCRIPT_STATE_NO_FILE);
  check(script, Missing, old_, fresh_);
  check(backup, Old, old_, fresh_);
}

}  // namespace
