// The thread's last error, its mapping from errno, failure injection, kill
// checkpoints and the clock of the test API.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <map>
#include <mutex>
#include <string>

#include "internal.h"

namespace {

// Keeps one process-wide block of test settings behind a mutex, beside an error code that each
// thread holds for itself. The ZunTest functions write the settings, and the functions in
// namespace zun read them back for the layer: whether a call should fail, how much a read may
// deliver, what time it is, how far to scale a sleep. With nothing set, calls pass, reads keep
// their size and both clocks follow the real ones. Each function takes the lock itself and the
// mutex is not recursive, so none of them may call another while holding it.
thread_local DWORD lastError = 0;

// Counts down in two stages: remaining falls to 0 first, then failing. A rule made with k = 3 and
// count = 2 starts as {2, 2}, so calls 1 and 2 pass, 3 and 4 fail, and 5 passes again.
struct FailureRule {
  int remaining;  // calls to let pass before the failing ones
  int failing;    // calls that fail from then on
  DWORD error;
};

struct TestState {
  std::mutex mutex;
  std::map<std::string, FailureRule> failures;
  int shortReadAfter = -1;  // ReadFile calls to let pass before the short one; -1 none
  DWORD shortReadBytes = 0;
  double sleepScale = 1.0;
  double waitScale = 1.0;
  bool clockSet = false;
  long long clockBase = 0;                               // unix ms at the time it was set
  std::chrono::steady_clock::time_point clockSetAt{};    // when it was set
  long long tickOffset = 0;                              // added to the tick count
  bool counting = false;                                 // since the first ZunTestResetCallCounts
  std::map<std::string, long> calls;
  std::string killAt;                                    // checkpoint that kills the process
};

TestState& testState() {
  static TestState* state = new TestState;  // lives until exit; modules may call late
  return *state;
}

}  // namespace

W32API DWORD WINAPI GetLastError(void) { return lastError; }
W32API void WINAPI SetLastError(DWORD dwErrCode) { lastError = dwErrCode; }

namespace zun {

DWORD errorFromErrno(int e) {
  switch (e) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    // EROFS shares this label with EACCES and EPERM, so the value is tested again to give it an
    // error of its own.
    case EROFS: return e == EROFS ? ERROR_WRITE_PROTECT : ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EBUSY: return ERROR_BUSY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EAGAIN: return ERROR_LOCK_VIOLATION;
    case ESPIPE: return ERROR_SEEK;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case EIO: return ERROR_GEN_FAILURE;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case ENOSYS:
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case EFBIG: return ERROR_ARITHMETIC_OVERFLOW;
    default: return ERROR_GEN_FAILURE;
  }
}

// Call this directly after the failing system call, since a library call in between may overwrite
// errno.
DWORD setErrorFromErrno() {
  DWORD e = errorFromErrno(errno);
  SetLastError(e);
  return e;
}

// A call is counted before any rule is looked at, so calls made to fail count too. On true the
// last error is already set and the caller only has to return its own failure value.
bool injectedFailure(const char* fn) {
  TestState& state = testState();
  std::lock_guard lock(state.mutex);
  if (state.counting) ++state.calls[fn];
  if (state.failures.empty()) return false;
  auto it = state.failures.find(fn);
  if (it == state.failures.end()) return false;
  if (it->second.remaining > 0) {
    --it->second.remaining;
    return false;
  }
  SetLastError(it->second.error);
  // Erasing the used-up rule lets later calls pass; left in place with remaining at 0, it would go
  // on failing them.
  if (--it->second.failing <= 0) state.failures.erase(it);
  return true;
}

DWORD shortReadLimit(DWORD asked) {
  TestState& state = testState();
  std::lock_guard lock(state.mutex);
  if (state.shortReadAfter < 0) return asked;
  // The decrement also disarms: with k = 2 the field starts at 1, the first read passes and leaves
  // 0, the second is shortened and leaves -1.
  if (state.shortReadAfter-- > 0) return asked;
  return asked < state.shortReadBytes ? asked : state.shortReadBytes;
}

long long nowUnixMilliseconds() {
  TestState& state = testState();
  std::lock_guard lock(state.mutex);
  if (state.clockSet) {
    // A set clock keeps running: set to 5000, it reads 5250 after 250 ms. The steady clock
    // measures the gap, so changes to the system time do not disturb it.
    auto ran = std::chrono::steady_clock::now() - state.clockSetAt;
    return state.clockBase + std::chrono::duration_cast<std::chrono::milliseconds>(ran).count();
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

unsigned long long tickMilliseconds() {
  long long offset;
  {
    TestState& state = testState();
    std::lock_guard lock(state.mutex);
    offset = state.tickOffset;
  }
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                .count();
  return static_cast<unsigned long long>(ms + offset);
}

double sleepScale() {
  TestState& state = testState();
  std::lock_guard lock(state.mutex);
  return state.sleepScale;
}

}  // namespace zun

W32API void ZunTestSetSleepScale(double scale) {
  TestState& state = testState();
  std::lock_guard lock(state.mutex);
  state.sleepScale = scale < 0 ? 0 : scale;
}

W32API void ZunTestSetWaitScale(double scale) {
  TestState& state = testState();
  std::lock_guard lock(state.mutex);
  state.waitScale = scale < 0 ? 0 : scale;
}

W32API DWORD ZunTestScaledWait(DWORD milliseconds) {
  // These two values mean "forever" and "do not wait", so no scale may change them.
  if (milliseconds == INFINITE || milliseconds == 0) return milliseconds;
  TestState& state = testState();
  std::lock_guard lock(state.mutex);
  const double scaled = milliseconds * state.waitScale;
  // The cap keeps a long finite wait from turning into INFINITE and the cast within DWORD's range.
  // Fractions are cut off: 1 ms at scale 0.5 becomes 0.
  return scaled >= static_cast<double>(INFINITE - 1) ? INFINITE - 1 : static_cast<DWORD>(scaled);
}

W32API void ZunTestFailCall(const char* fn, int k, DWORD error) {
  TestState& state = testState();
  std::lock_guard lock(state.mutex);
  if (k <= 0) {
    state.failures.erase(fn);
    return;
  }
  // Replaces an earlier rule for the same function, including its progress.
  state.failures[fn] = FailureRule{k - 1, 1, error};
}

W32API void ZunTestFailCalls(const char* fn, int k, int count, DWORD error) {
  TestState& state = testState();
  std::lock_guard lock(state.mutex);
  if (k <= 0 || count <= 0) {
    state.failures.erase(fn);
    return;
  }
  state.failures[fn] = FailureRule{k - 1, count, error};
}

W32API BOOL ZunTestCallFails(const char* fn) { return zun::injectedFailure(fn) ? TRUE : FALSE; }

W32API void ZunTestShortReadFile(int k, DWORD delivered) {
  TestState& state = testState();
  std::lock_guard lock(state.mutex);
  state.shortReadAfter = k > 0 ? k - 1 : -1;
  state.shortReadBytes = delivered;
}

W32API void ZunTestResetCallCounts(void) {
  TestState& state = testState();
  std::lock_guard lock(state.mutex);
  state.counting = true;
  state.calls.clear();
}

W32API LONG ZunTestCallCount(const char* fn) {
  TestState& state = testState();
  std::lock_guard lock(state.mutex);
  auto it = state.calls.find(fn);
  return it == state.calls.end() ? 0 : static_cast<LONG>(it->second);
}

W32API void ZunTestKillAtCheckpoint(const char* name) {
  TestState& state = testState();
  std::lock_guard lock(state.mutex);
  state.killAt = name ? name : "";
}

W32API void ZunTestCheckpoint(const char* name) {
  TestState& state = testState();
  bool kill;
  {
    std::lock_guard lock(state.mutex);
    // The empty test keeps an unarmed state from matching a checkpoint with an empty name.
    kill = !state.killAt.empty() && state.killAt == name;
  }
  if (kill) std::raise(SIGKILL);
}

// Call counts, the kill checkpoint, the scales and the clock stay as they are.
W32API void ZunTestClearFailures(void) {
  TestState& state = testState();
  std::lock_guard lock(state.mutex);
  state.failures.clear();
  state.shortReadAfter = -1;
}

// Moves only the wall clock; the tick count keeps its offset.
W32API void ZunTestSetClock(LONGLONG unixMilliseconds) {
  TestState& state = testState();
  std::lock_guard lock(state.mutex);
  state.clockSet = true;
  state.clockBase = unixMilliseconds;
  state.clockSetAt = std::chrono::steady_clock::now();
}

W32API void ZunTestAdvanceClock(LONGLONG milliseconds) {
  TestState& state = testState();
  std::lock_guard lock(state.mutex);
  // The first advance freezes the present time as the base; a clock that is already set just has
  // its base moved.
  if (!state.clockSet) {
    state.clockSet = true;
    state.clockBase = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
    state.clockSetAt = std::chrono::steady_clock::now();
  }
  state.clockBase += milliseconds;
  state.tickOffset += milliseconds;
}

W32API void ZunTestRealClock(void) {
  TestState& state = testState();
  std::lock_guard lock(state.mutex);
  state.clockSet = false;
  // After an advance this makes the tick count jump back by the amount that was added.
  state.tickOffset = 0;
}
