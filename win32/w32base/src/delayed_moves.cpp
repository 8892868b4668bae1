// Delayed moves and deletions. MoveFileExA with MOVEFILE_DELAY_UNTIL_REBOOT
// appends a pair of names to PendingFileRenameOperations, as Windows does:
// "\??\C:\from" and "\??\C:\to" for a move, "!\??\C:\to" when the move may
// replace the target, an empty second name for a deletion. The first time a
// home is used after the machine booted (its boot id differs from the one
// remembered in $ZUN_HOME/boot-id) the layer carries the pairs out in order
// and removes them; a pair that cannot be carried out is dropped and reported
// in the System event log, as Windows drops it.
#include "delayed_moves.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

#include "file_object.h"
#include "registry_store.h"

namespace {

constexpr const char* kValueName = "PendingFileRenameOperations";
constexpr const char* kNtPrefix = "\\??\\";
constexpr DWORD kEventMoveFailed = 2001;

using Pair = std::pair<std::string, std::string>;  // stored first and second name, CP932

const std::vector<std::string>& sessionManagerPath() {
  static const std::vector<std::string> path =
      zun::reg::splitKeyPath("SYSTEM\\CurrentControlSet\\Control\\Session Manager");
  return path;
}

std::vector<Pair> decodePairs(const std::string& data) {
  const std::vector<std::string> strings = zun::splitAtZeros(data);
  std::vector<Pair> pairs;
  for (size_t i = 0; i + 1 < strings.size() && !strings[i].empty(); i += 2)
    pairs.emplace_back(strings[i], strings[i + 1]);
  return pairs;
}

std::string encodePairs(const std::vector<Pair>& pairs) {
  std::string data;
  for (const Pair& p : pairs) data += p.first + '\0' + p.second + '\0';
  return data + '\0';
}

zun::reg::Key* findSessionManager(zun::reg::Key& root) {
  zun::reg::Key* key = &root;
  for (const std::string& part : sessionManagerPath()) {
    key = key->findSubkey(part);
    if (!key) return nullptr;
  }
  return key;
}

std::vector<Pair> pairsOf(zun::reg::Key* key) {
  if (!key) return {};
  zun::reg::Value* value = key->findValue(kValueName);
  return value && value->type == REG_MULTI_SZ ? decodePairs(value->data) : std::vector<Pair>{};
}

// The name as it is stored: the full Windows form of the path.
std::optional<std::string> storedName(LPCSTR path) {
  std::optional<std::string> linux = zun::linuxPathOf(path);
  if (!linux) return std::nullopt;
  return kNtPrefix + zun::toWindowsPath(*linux);
}

std::optional<std::string> linuxPathOfStored(std::string_view stored) {
  if (stored.rfind(kNtPrefix, 0) == 0) stored.remove_prefix(4);
  return zun::toLinuxPath(stored);
}

// ---- boot ---------------------------------------------------------------------

struct BootState {
  std::mutex mutex;
  std::optional<std::string> testBootId;  // test API
  std::string checkedHome;                // the home and boot last looked at
  std::string checkedBoot;
};

BootState& bootState() {
  static BootState* state = new BootState;  // lives until exit; modules may call late
  return *state;
}

std::string firstLineOf(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The boot does not change while a process runs: read once, not at every
// path the layer resolves.
const std::string& kernelBootId() {
  static const std::string id = firstLineOf("/proc/sys/kernel/random/boot_id");
  return id;
}

void reportFailure(const Pair& pair, DWORD error) {
  std::ostringstream text;
  text << "The delayed operation on " << zun::cp932ToUtf8(pair.first);
  if (!pair.second.empty()) text << " to " << zun::cp932ToUtf8(pair.second);
  text << " could not be carried out (error " << error << ").";
  zun::writeLayerEvent("System", "ZunSessionManager", EVENTLOG_WARNING_TYPE, kEventMoveFailed, text.str());
}

DWORD deleteStored(const std::string& from) {
  struct stat st;
  if (lstat(from.c_str(), &st) != 0) return zun::errorForPath(from, errno);
  const int r = S_ISDIR(st.st_mode) ? rmdir(from.c_str()) : unlink(from.c_str());
  return r == 0 ? ERROR_SUCCESS : zun::errorForPath(from, errno);
}

DWORD moveStored(const std::string& from, std::string_view storedTarget) {
  const bool replace = !storedTarget.empty() && storedTarget[0] == '!';
  if (replace) storedTarget.remove_prefix(1);
  std::optional<std::string> to = linuxPathOfStored(storedTarget);
  if (!to) return GetLastError();
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to->c_str(), replace ? 0 : RENAME_NOREPLACE) == 0) {
    return ERROR_SUCCESS;
  }
  return errno == EEXIST ? ERROR_ALREADY_EXISTS : zun::errorForPath(from, errno);
}

void carryOut(const Pair& pair) {
  std::optional<std::string> from = linuxPathOfStored(pair.first);
  DWORD error = from ? (pair.second.empty() ? deleteStored(*from) : moveStored(*from, pair.second)) : GetLastError();
  if (error != ERROR_SUCCESS) reportFailure(pair, error);
}

// Removes the pairs that were carried out from the front of the value; a
// pair added meanwhile stays for the next boot.
void dropCarriedOut(const std::vector<Pair>& done) {
  zun::reg::withTree(zun::reg::Root::LocalMachine, zun::reg::Check::Write, [&](zun::reg::Key& root, bool& changed) -> LONG {
    zun::reg::Key* key = findSessionManager(root);
    std::vector<Pair> pairs = pairsOf(key);
    if (!key || pairs.size() < done.size() || !std::equal(done.begin(), done.end(), pairs.begin())) {
      return ERROR_SUCCESS;
    }
    pairs.erase(pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(done.size()));
    if (pairs.empty()) {
      key->removeValue(kValueName);
    } else {
      key->setValue(kValueName, REG_MULTI_SZ, encodePairs(pairs));
    }
    key->lastWriteMs = zun::nowUnixMilliseconds();
    changed = true;
    return ERROR_SUCCESS;
  });
}

bool writeBootId(const std::string& home, const std::string& boot) {
  const std::string path = home + "/boot-id", temporary = path + ".tmp-" + std::to_string(getpid());
  int fd = zun::openPrivateFile(temporary, O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  const std::string line = boot + '\n';
  const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  if (close(fd) != 0 || !written) return false;
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// Under a lock that every process of the home takes, so that one of them
// carries the operations out and the others find the boot id written.
void carryOutOnceForBoot(const std::string& home, const std::string& boot) {
  int fd = zun::openPrivateFile(home + "/boot-id.lock", O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  if (zun::lockWholeFile(fd, LOCK_EX) && firstLineOf(home + "/boot-id") != boot) {
    std::vector<Pair> pending;
    zun::reg::withTree(zun::reg::Root::LocalMachine, zun::reg::Check::File, [&](zun::reg::Key& root, bool&) -> LONG {
      pending = pairsOf(findSessionManager(root));
      return ERROR_SUCCESS;
    });
    for (const Pair& pair : pending) carryOut(pair);
    if (!pending.empty()) dropCarriedOut(pending);
    writeBootId(home, boot);
  }
  close(fd);  // releases the lock
}

}  // namespace

namespace zun {

DWORD scheduleDelayedMove(LPCSTR existing, LPCSTR target, DWORD flags) {
  if (flags & MOVEFILE_COPY_ALLOWED) return ERROR_INVALID_PARAMETER;  // no copy waits for a boot
  std::optional<std::string> first = storedName(existing);
  if (!first) return GetLastError();
  std::string second;
  if (target && *target) {
    std::optional<std::string> to = storedName(target);
    if (!to) return GetLastError();
    second = (flags & MOVEFILE_REPLACE_EXISTING ? "!" : "") + *to;
  }
  return static_cast<DWORD>(reg::withTree(reg::Root::LocalMachine, reg::Check::Write, [&](reg::Key& root, bool& changed) -> LONG {
    const long long now = nowUnixMilliseconds();
    reg::Key* key = &root;
    for (const std::string& part : sessionManagerPath()) {
      bool created = false;
      key = &key->subkeyOrNew(part, now, created);
    }
    std::vector<Pair> pairs = pairsOf(key);
    pairs.emplace_back(*first, second);
    key->setValue(kValueName, REG_MULTI_SZ, encodePairs(pairs));
    key->lastWriteMs = now;
    changed = true;
    return ERROR_SUCCESS;
  }));
}

void runPendingBootOperations() {
  thread_local bool busy = false;  // the work itself uses paths and the registry
  if (busy) return;
  const std::string home = homeDirectory();
  BootState& state = bootState();
  std::lock_guard guard(state.mutex);
  const std::string boot = state.testBootId ? *state.testBootId : kernelBootId();
  if (boot.empty() || (home == state.checkedHome && boot == state.checkedBoot)) return;
  struct stat st;
  if (stat(home.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;  // no home yet: nothing to use
  busy = true;
  carryOutOnceForBoot(home, boot);
  busy = false;
  state.checkedHome = home;
  state.checkedBoot = boot;
}

}  // namespace zun

W32API void ZunTestSetBootId(LPCSTR bootId) {
  BootState& state = bootState();
  std::lock_guard guard(state.mutex);
  state.testBootId = bootId ? std::optional<std::string>(bootId) : std::nullopt;
}
