// Named objects shared by the processes of one ZUN_HOME. Each lives in a POSIX
// shared memory segment whose name is derived from a hash of the home folder
// and of the object name, so that different homes never meet. A hub segment
// per home holds the home's wake word and the processes that use named
// objects; an exclusive flock on it serialises creating, opening and removing
// segments, so that nobody ever sees a half-made segment.
#include <fcntl.h>
#include <linux/futex.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <new>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "sync_internal.h"

namespace zun::sync {
namespace {

std::int32_t currentPid();  // below, with the rest of the identity

constexpr std::uint32_t kSegmentMagic = 0x5A554E53;  // "ZUNS"
constexpr int kSegmentHolders = 64;
constexpr int kHubHolders = 200;

struct Holder {
  std::int32_t pid;
  std::uint32_t count;
  std::uint64_t start;
};

struct SegmentHeader {
  std::uint32_t magic;
  StateKind kind;
  std::uint64_t dataSize;
  std::uint32_t readOnly;
  std::uint32_t nameLength;
  char name[MAX_PATH + 4];
  Holder holders[kSegmentHolders];
  SyncState state;
};
static_assert(sizeof(SegmentHeader) <= kSegmentHeaderSize);

struct HubBlock {
  std::atomic<std::uint32_t> wake;
  std::uint32_t reserved;
  Holder holders[kHubHolders];
};
static_assert(sizeof(HubBlock) <= kSegmentHeaderSize);
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

std::uint64_t fnv1a(std::string_view text, std::uint64_t hash = 0xcbf29ce484222325ull) {
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::string hex64(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// Removes holders that have ended; true when a living one remains.
template <std::size_t N>
bool pruneHolders(Holder (&holders)[N]) {
  bool alive = false;
  for (Holder& h : holders) {
    if (h.pid == 0) continue;
    if (processAlive(h.pid, h.start)) {
      alive = true;
    } else {
      h = Holder{};
    }
  }
  return alive;
}

template <std::size_t N>
bool addHolder(Holder (&holders)[N]) {
  const std::int32_t pid = currentPid();
  Holder* free = nullptr;
  for (Holder& h : holders) {
    if (h.pid == pid && h.start == processStartTime()) {
      ++h.count;
      return true;
    }
    if (h.pid == 0 && !free) free = &h;
  }
  if (!free) return false;
  *free = Holder{pid, 1, processStartTime()};
  return true;
}

// Drops one (or, with all, every) hold of this process; true when a living
// process still holds it (holds of processes that died are cleared).
template <std::size_t N>
bool dropHolder(Holder (&holders)[N], bool all) {
  const std::int32_t pid = currentPid();
  for (Holder& h : holders) {
    if (h.pid == pid && h.start == processStartTime()) {
      if (all || --h.count == 0) h = Holder{};
    }
  }
  return pruneHolders(holders);
}

// The namespace of this process's home: the hub and the segments it maps.
struct Namespace {
  std::mutex mutex;  // flock does not exclude threads sharing one descriptor
  bool ready = false;
  bool closed = false;  // the process is exiting: holds were given up
  std::string prefix;   // "/zun.<home hash>"
  int hubFd = -1;
  HubBlock* hub = nullptr;
  std::unordered_map<std::string, std::weak_ptr<NamedSegment>> segments;
};

Namespace& space() {
  static Namespace* ns = new Namespace;  // kept until exit: objects are closed late
  return *ns;
}

std::atomic<HubBlock*> mappedHub{nullptr};

class FileLock {
 public:
  explicit FileLock(int fd) : fd_(fd) { lockWholeFile(fd_, LOCK_EX); }
  ~FileLock() { flock(fd_, LOCK_UN); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
};

void leaveNamespace();

// Opens (or creates) the hub and registers this process in it. Called with
// ns.mutex held. A hub that its last user removed while we opened it is
// reopened, so that every process of the home meets in the same one.
bool openHub(Namespace& ns) {
  if (ns.ready) return true;
  ns.prefix = "/zun." + hex64(fnv1a(homeDirectory()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd = shm_open(ns.prefix.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    FileLock lock(fd);
    struct stat st {};
    if (fstat(fd, &st) != 0) {
      close(fd);
      return false;
    }
    if (st.st_nlink == 0) {  // removed meanwhile
      close(fd);
      continue;
    }
    if (static_cast<std::size_t>(st.st_size) < kSegmentHeaderSize && ftruncate(fd, kSegmentHeaderSize) != 0) {
      close(fd);
      return false;
    }
    void* base = mmap(nullptr, kSegmentHeaderSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) {
      close(fd);
      return false;
    }
    auto* hub = static_cast<HubBlock*>(base);
    pruneHolders(hub->holders);
    if (!addHolder(hub->holders)) {
      munmap(base, kSegmentHeaderSize);
      close(fd);
      errno = EMFILE;
      return false;
    }
    ns.hubFd = fd;
    ns.hub = hub;
    ns.ready = true;
    mappedHub.store(hub, std::memory_order_release);
    std::atexit(leaveNamespace);
    return true;
  }
  return false;
}

// At exit the process gives up its holds on every segment and on the hub;
// whatever nobody holds any more is removed. The mappings stay until the
// process image goes, since other threads may still be running.
void leaveNamespace() {
  Namespace& ns = space();
  // Segments that other threads let go meanwhile die here, after the locks.
  std::vector<std::shared_ptr<NamedSegment>> held;
  std::lock_guard guard(ns.mutex);
  if (!ns.ready || ns.closed) return;
  FileLock lock(ns.hubFd);
  for (auto& [shmName, weak] : ns.segments) {
    if (auto segment = weak.lock()) {
      auto* header = static_cast<SegmentHeader*>(segment->header());
      if (!dropHolder(header->holders, true)) shm_unlink(shmName.c_str());
      held.push_back(std::move(segment));
    }
  }
  if (!dropHolder(ns.hub->holders, true)) shm_unlink(ns.prefix.c_str());
  ns.closed = true;
}

void initHeader(SegmentHeader& header, const SegmentRequest& request) {
  new (&header) SegmentHeader{};
  header.kind = request.kind;
  header.dataSize = request.dataSize;
  header.readOnly = request.readOnly ? 1 : 0;
  header.nameLength = static_cast<std::uint32_t>(request.name.size());
  std::memcpy(header.name, request.name.data(), request.name.size());
  initStateLock(header.state, true);
  header.state.kind = request.kind;
}

bool sameName(const SegmentHeader& header, const std::string& name) {
  return header.nameLength == name.size() && std::memcmp(header.name, name.data(), name.size()) == 0;
}

std::size_t segmentFileSize(std::uint64_t dataSize) {
  const std::uint64_t page = kSegmentHeaderSize;
  return static_cast<std::size_t>(kSegmentHeaderSize + (dataSize + page - 1) / page * page);
}

}  // namespace

// ---- identities ---------------------------------------------------------------

namespace {

// This process's identity, read once; a child made by fork reads it anew.
std::atomic<std::int32_t> cachedPid{0};
std::atomic<std::uint64_t> cachedStart{0};
thread_local std::int32_t cachedTid = 0;

std::uint64_t readStartTime() {
  std::ifstream in("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  // Field 3 (state) comes first; the start time is field 22.
  for (int i = 3; i < 22 && (fields >> field); ++i) {
  }
  std::uint64_t value = 0;
  fields >> value;
  return value;
}

void forgetIdentityAfterFork() {
  cachedPid = 0;
  cachedStart = 0;
  cachedTid = 0;  // the forking thread's copy is the child's only thread
}

[[maybe_unused]] const int forkHandler = pthread_atfork(nullptr, nullptr, forgetIdentityAfterFork);

std::int32_t currentPid() {
  std::int32_t pid = cachedPid.load(std::memory_order_relaxed);
  if (pid == 0) {
    pid = static_cast<std::int32_t>(getpid());
    cachedPid.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

}  // namespace

std::uint64_t processStartTime() {
  std::uint64_t start = cachedStart.load(std::memory_order_relaxed);
  if (start == 0) {
    start = readStartTime();
    cachedStart.store(start, std::memory_order_relaxed);
  }
  return start;
}

bool processAlive(std::int32_t pid, std::uint64_t start) {
  if (pid == currentPid()) return start == processStartTime();
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
  std::ifstream in(path);
  if (!in) return false;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return false;
  std::istringstream fields(text.substr(close + 2));
  std::string state;
  fields >> state;
  if (state == "Z" || state == "X" || state == "x") return false;
  std::string field;
  for (int i = 4; i < 22 && (fields >> field); ++i) {
  }
  std::uint64_t value = 0;
  fields >> value;
  return value == start;
}

Owner currentOwner() {
  if (cachedTid == 0) cachedTid = static_cast<std::int32_t>(syscall(SYS_gettid));
  return Owner{currentPid(), cachedTid, processStartTime()};
}

// ---- state locks ----------------------------------------------------------------

void initStateLock(SyncState& state, bool shared) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  if (shared) {
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  }
  pthread_mutex_init(&state.lock, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

StateLock::StateLock(SyncState& state) : state_(state) {
  // The lock is held only for a few instructions; a process that died
  // inside leaves the state as it was before or after its change.
  if (pthread_mutex_lock(&state_.lock) == EOWNERDEAD) pthread_mutex_consistent(&state_.lock);
}

StateLock::~StateLock() { pthread_mutex_unlock(&state_.lock); }

// ---- segments -------------------------------------------------------------------

bool normaliseName(const char* name, std::string& out) {
  std::string_view text(name);
  for (std::string_view prefix : {"Global\\", "Local\\"}) {
    if (text.substr(0, prefix.size()) == prefix) {
      text.remove_prefix(prefix.size());
      break;
    }
  }
  if (text.size() > MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  out.assign(text);
  return true;
}

NamedSegment::NamedSegment(std::string shmName, int fd, void* header)
    : shmName_(std::move(shmName)), fd_(fd), header_(header) {}

NamedSegment::~NamedSegment() {
  Namespace& ns = space();
  {
    std::lock_guard guard(ns.mutex);
    if (!ns.closed) {
      FileLock lock(ns.hubFd);
      if (!dropHolder(static_cast<SegmentHeader*>(header_)->holders, false)) shm_unlink(shmName_.c_str());
    }
    auto it = ns.segments.find(shmName_);
    if (it != ns.segments.end() && it->second.expired()) ns.segments.erase(it);
  }
  munmap(header_, kSegmentHeaderSize);
  close(fd_);
}

SyncState& NamedSegment::state() { return static_cast<SegmentHeader*>(header_)->state; }
std::uint64_t NamedSegment::dataSize() const { return static_cast<SegmentHeader*>(header_)->dataSize; }
bool NamedSegment::readOnly() const { return static_cast<SegmentHeader*>(header_)->readOnly != 0; }

SegmentResult openSegment(const SegmentRequest& request, void (*init)(SyncState&, const void*), const void* initArg) {
  SegmentResult result;
  std::shared_ptr<NamedSegment> found;  // may be the last hold: released after the locks
  Namespace& ns = space();
  std::lock_guard guard(ns.mutex);
  if (ns.closed || !openHub(ns)) {
    result.error = ns.closed ? ERROR_INVALID_HANDLE : errorFromErrno(errno);
    return result;
  }
  FileLock lock(ns.hubFd);
  const std::string shmName = ns.prefix + "." + hex64(fnv1a(request.name, 0x84222325cbf29ce4ull));

  // Already mapped by this process: share the mapping.
  if (auto it = ns.segments.find(shmName); it != ns.segments.end()) {
    if ((found = it->second.lock())) {
      auto* header = static_cast<SegmentHeader*>(found->header());
      if (header->kind != request.kind || !sameName(*header, request.name)) {
        result.error = ERROR_INVALID_HANDLE;
        return result;
      }
      result.segment = found;
      result.existed = true;
      return result;
    }
  }

  bool fresh = false;
  int fd = shm_open(shmName.c_str(), O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && errno == ENOENT) {
    if (!request.create) {
      result.error = ERROR_FILE_NOT_FOUND;
      return result;
    }
    fd = shm_open(shmName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    fresh = true;
  }
  if (fd < 0) {
    result.error = errorFromErrno(errno);
    return result;
  }
  struct stat st {};
  fstat(fd, &st);
  if (static_cast<std::size_t>(st.st_size) < kSegmentHeaderSize) fresh = true;  // never finished: a crash
  void* base = MAP_FAILED;
  if (!fresh) base = mmap(nullptr, kSegmentHeaderSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (base != MAP_FAILED) {
    auto* header = static_cast<SegmentHeader*>(base);
    if (header->magic != kSegmentMagic || !pruneHolders(header->holders)) {
      // Left by processes that have all ended: it no longer exists.
      fresh = true;
      munmap(base, kSegmentHeaderSize);
      base = MAP_FAILED;
      if (!request.create) {
        shm_unlink(shmName.c_str());
        close(fd);
        result.error = ERROR_FILE_NOT_FOUND;
        return result;
      }
    } else if (header->kind != request.kind || !sameName(*header, request.name)) {
      munmap(base, kSegmentHeaderSize);
      close(fd);
      result.error = ERROR_INVALID_HANDLE;
      return result;
    }
  }
  if (fresh) {
    if (ftruncate(fd, 0) != 0 || ftruncate(fd, static_cast<off_t>(segmentFileSize(request.dataSize))) != 0) {
      result.error = errorFromErrno(errno);
      close(fd);
      shm_unlink(shmName.c_str());
      return result;
    }
    base = mmap(nullptr, kSegmentHeaderSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) {
      result.error = errorFromErrno(errno);
      close(fd);
      shm_unlink(shmName.c_str());
      return result;
    }
    auto* header = static_cast<SegmentHeader*>(base);
    initHeader(*header, request);
    if (init) init(header->state, initArg);
    header->magic = kSegmentMagic;
  }
  auto* header = static_cast<SegmentHeader*>(base);
  if (!addHolder(header->holders)) {
    munmap(base, kSegmentHeaderSize);
    close(fd);
    result.error = ERROR_NO_SYSTEM_RESOURCES;
    return result;
  }
  result.segment = std::make_shared<NamedSegment>(shmName, fd, base);
  result.existed = !fresh;
  ns.segments[shmName] = result.segment;
  return result;
}

// ---- waking ---------------------------------------------------------------------

std::atomic<std::uint32_t>& processWakeWord() {
  static std::atomic<std::uint32_t> word{0};
  return word;
}

std::atomic<std::uint32_t>* homeWakeWord() {
  HubBlock* hub = mappedHub.load(std::memory_order_acquire);
  return hub ? &hub->wake : nullptr;
}

void waitOnWord(std::atomic<std::uint32_t>& word, std::uint32_t seen, bool shared, DWORD timeoutMs) {
  timespec limit{};
  timespec* timeout = nullptr;
  if (timeoutMs != INFINITE) {
    limit.tv_sec = timeoutMs / 1000;
    limit.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
    timeout = &limit;
  }
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), shared ? FUTEX_WAIT : FUTEX_WAIT_PRIVATE, seen, timeout,
          nullptr, 0);
}

void wakeWord(std::atomic<std::uint32_t>& word, bool shared) {
  word.fetch_add(1, std::memory_order_seq_cst);
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), shared ? FUTEX_WAKE : FUTEX_WAKE_PRIVATE, INT_MAX,
          nullptr, nullptr, 0);
}

}  // namespace zun::sync
