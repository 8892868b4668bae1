// Named events, mutexes, semaphores and shared memory used by this process
// and a second one (w32base_child_sync) of the same home.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "w32base/w32base.h"

extern char** environ;

namespace {

const std::string kChild = std::string(ZUN_TEST_OUT_DIR) + "/w32base_child_sync";

// Starts the child with args; home, when given, replaces ZUN_HOME.
pid_t spawnChild(const std::vector<std::string>& args, const std::string& home = "") {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (!home.empty() && std::strncmp(*e, "ZUN_HOME=", 9) == 0) continue;
    env.emplace_back(*e);
  }
  if (!home.empty()) env.push_back("ZUN_HOME=" + home);
  std::vector<char*> argv{const_cast<char*>(kChild.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, kChild.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

int exitCodeOf(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int runChild(const std::vector<std::string>& args, const std::string& home = "") {
  const pid_t pid = spawnChild(args, home);
  return pid > 0 ? exitCodeOf(pid) : -1;
}

// The plug-in channel: a 4096-byte block named after a window handle, handed
// to the host process, with a semaphore and an event for the hand-shake.
TEST(SharedObjects, BlockSemaphoreAndEventWithAChild) {
  char name[32];
  std::snprintf(name, sizeof name, "qvplug_%08x.mem", 0x1a2b3cu);
  HANDLE block = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  auto* view = static_cast<char*>(MapViewOfFile(block, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  const std::string text = "[Profile]\r\nForm=sample\r\n";
  std::memcpy(view, text.c_str(), text.size() + 1);
  HANDLE posted = CreateSemaphoreA(nullptr, 0, 2, "zun-test-posted");
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, "zun-test-done");
  ASSERT_NE(posted, nullptr);
  ASSERT_NE(done, nullptr);

  const pid_t child = spawnChild({"host", name, "zun-test-posted", "zun-test-done"});
  ASSERT_GT(child, 0);
  HANDLE twice[] = {posted, posted};
  EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(posted, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(posted, 0), WAIT_TIMEOUT);
  EXPECT_EQ(std::string(view + 2048), "ack " + std::to_string(text.size()));

  // A second create finds the child's view of the same block.
  HANDLE again = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8192, name);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(MapViewOfFile(again, FILE_MAP_READ, 0, 0, 8192), nullptr);  // it keeps its first size
  EXPECT_TRUE(CloseHandle(again));
  HANDLE reader = OpenFileMappingA(FILE_MAP_READ, FALSE, name);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(MapViewOfFile(reader, FILE_MAP_WRITE, 0, 0, 0), nullptr);  // opened for reading only
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  auto* readView = static_cast<const char*>(MapViewOfFile(reader, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(readView, nullptr);
  EXPECT_EQ(std::string(readView), text);
  UnmapViewOfFile(readView);
  CloseHandle(reader);
  EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, name), nullptr);  // a name of another kind
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  ASSERT_TRUE(SetEvent(done));
  EXPECT_EQ(exitCodeOf(child), 0);
  UnmapViewOfFile(view);
  CloseHandle(block);
  CloseHandle(posted);
  CloseHandle(done);
  EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, name), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(SharedObjects, ChildWaitsForOurEvent) {
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, "zun-test-go");
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(runChild({"wait-event", "zun-test-go", "50"}), 1);  // times out
  const pid_t child = spawnChild({"wait-event", "zun-test-go", "10000"});
  Sleep(100);
  SetEvent(event);
  EXPECT_EQ(exitCodeOf(child), 0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);  // the child took the signal
  CloseHandle(event);
  EXPECT_EQ(runChild({"wait-event", "zun-test-go", "0"}), 10 + ERROR_FILE_NOT_FOUND);
}

TEST(SharedObjects, OtherHomesDoNotSeeOurObjects) {
  HANDLE event = CreateEventA(nullptr, TRUE, TRUE, "zun-test-home");
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(runChild({"wait-event", "zun-test-home", "0"}), 0);
  // Beside the test's own home (TMP and TEMP hold their Windows form once
  // the layer has set them, so the Linux temporary folder is not asked).
  const std::filesystem::path other = std::filesystem::path(std::getenv("ZUN_HOME")).parent_path() /
                                      ("other-home-" + std::to_string(getpid()));
  std::filesystem::create_directories(other);
  EXPECT_EQ(runChild({"wait-event", "zun-test-home", "0"}, other.string()), 10 + ERROR_FILE_NOT_FOUND);
  std::filesystem::remove_all(other);
  CloseHandle(event);
}

// However the owning process ends, the mutex is abandoned: the next waiter
// gets it with WAIT_ABANDONED.
TEST(SharedObjects, MutexOfAnEndedProcessIsAbandoned) {
  for (const char* how : {"exit", "_exit", "kill"}) {
    SCOPED_TRACE(how);
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "zun-test-mutex");
    HANDLE owned = CreateEventA(nullptr, FALSE, FALSE, "zun-test-owned");
    ASSERT_NE(mutex, nullptr);
    const pid_t child = spawnChild({"own-mutex", "zun-test-mutex", "zun-test-owned", how});
    ASSERT_EQ(WaitForSingleObject(owned, 10000), WAIT_OBJECT_0);
    if (std::string(how) == "kill") {
      EXPECT_EQ(WaitForSingleObject(mutex, 50), WAIT_TIMEOUT);  // still owned
      kill(child, SIGKILL);
    }
    // Not reaped yet: the child may still be a zombie.
    EXPECT_EQ(WaitForSingleObject(mutex, 10000), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
    exitCodeOf(child);
    CloseHandle(mutex);
    CloseHandle(owned);
  }
}

}  // namespace
