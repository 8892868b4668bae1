// Internals shared by the synchronisation objects, threads and file mappings:
// the state record of events, mutexes and semaphores, named segments that
// processes of one ZUN_HOME share, the wake words that waits sleep on, and the
// identity of the calling thread.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "internal.h"

namespace zun::sync {

// ---- identities -----------------------------------------------------------
// A thread as a mutex owner: the kernel thread id of a process that is told
// apart from a later process with the same number by its start time.
struct Owner {
  std::int32_t pid = 0;
  std::int32_t tid = 0;
  std::uint64_t start = 0;
};
Owner currentOwner();
// The start time of this process (clock ticks after boot, as /proc shows it).
std::uint64_t processStartTime();
// True while process pid with that start time runs (a zombie has ended).
bool processAlive(std::int32_t pid, std::uint64_t start);

// ---- object state -----------------------------------------------------------
enum class StateKind : std::uint32_t { Event = 1, Mutex = 2, Semaphore = 3, Mapping = 4 };

// The state of an event, mutex or semaphore. Plain data, so that it can live
// in a shared segment; lock is process-shared and robust there.
struct SyncState {
  pthread_mutex_t lock;
  StateKind kind;
  // event
  std::uint32_t manualReset;
  std::uint32_t signaled;
  std::uint32_t waiters;      // threads inside a wait on this event
  std::uint64_t pulseCount;   // PulseEvent calls so far
  std::uint32_t pulseTokens;  // auto-reset pulses not yet taken by a waiter
  // mutex
  Owner owner;  // pid 0: not owned
  std::uint32_t recursion;
  std::uint32_t abandoned;
  // semaphore
  std::int32_t count;
  std::int32_t maximum;
};

// Initialises the lock of a state record; shared: for a segment.
void initStateLock(SyncState& state, bool shared);
// Locks a state record; a lock left by a process that died is taken over.
class StateLock {
 public:
  explicit StateLock(SyncState& state);
  ~StateLock();
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;

 private:
  SyncState& state_;
};

// ---- named segments ---------------------------------------------------------
// A named object of this home: a POSIX shared memory segment whose first page
// holds the kind, the full name, the processes that hold it and, for events,
// mutexes and semaphores, their state; a file mapping's data follows the
// first page. The segment is removed when the last process lets it go.
class NamedSegment;
constexpr std::size_t kSegmentHeaderSize = 4096;

struct SegmentRequest {
  std::string name;  // the object name without a Global\ or Local\ prefix
  StateKind kind;
  bool create;             // false: open an existing one only
  std::uint64_t dataSize;  // file mappings: the bytes after the header
  bool readOnly;           // file mappings: created with PAGE_READONLY
};
struct SegmentResult {
  std::shared_ptr<NamedSegment> segment;
  bool existed = false;
  DWORD error = 0;  // when segment is null
};
// Creates or opens a named segment. On creation the state record is zeroed
// and its lock set up; the caller fills in the kind's fields before anyone
// else can see the segment (the namespace lock is held while init runs).
SegmentResult openSegment(const SegmentRequest& request, void (*init)(SyncState&, const void*), const void* initArg);

class NamedSegment {
 public:
  NamedSegment(std::string shmName, int fd, void* header);
  ~NamedSegment();
  NamedSegment(const NamedSegment&) = delete;
  NamedSegment& operator=(const NamedSegment&) = delete;
  SyncState& state();
  std::uint64_t dataSize() const;
  bool readOnly() const;
  int fd() const { return fd_; }
  void* header() const { return header_; }

 private:
  std::string shmName_;
  int fd_;
  void* header_;
};

// Strips a Global\ or Local\ prefix; false with the last error set when the
// name is too long.
bool normaliseName(const char* name, std::string& out);

// ---- waking -----------------------------------------------------------------
// Waits sleep on a wake word that every change of an object's state moves:
// the process word for waits on this process's own objects, the home word (in
// the segment namespace) for waits that include a named object.
std::atomic<std::uint32_t>& processWakeWord();
// The home word, mapped on first use; null when it cannot be set up.
std::atomic<std::uint32_t>* homeWakeWord();
// Sleeps until word differs from seen or timeoutMs passes (INFINITE: no limit).
void waitOnWord(std::atomic<std::uint32_t>& word, std::uint32_t seen, bool shared, DWORD timeoutMs);
// Moves word and wakes every thread sleeping on it.
void wakeWord(std::atomic<std::uint32_t>& word, bool shared);

// ---- mutex ownership ----------------------------------------------------------
// Abandons every mutex the calling thread owns (it is ending): the next
// waiter gets WAIT_ABANDONED. Runs by itself when a thread ends; threads
// that the layer started call it before they report their end.
void abandonOwnedMutexes();

}  // namespace zun::sync
