// Events, mutexes, semaphores, waits, critical sections and interlocked
// operations. An object's state is a SyncState record: in private memory for
// an unnamed object, in a named segment for a named one, so that both take
// the same code. Waiters sleep on a wake word that every state change moves;
// a wait that includes a named object sleeps on the home's word, which the
// other processes of the home move as well.
#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

#include "sync_internal.h"
#include "w32base/testapi.h"

namespace zun::sync {

// Internal result of a wait on an auto-reset event that took a pulse rather
// than the signal; undoing it gives the pulse back.
constexpr DWORD kAcquiredPulse = 0x10000;
// A ticket no pulse count is expected to reach. acquireEvent skips its pulse check when it gets
// this value, so a plain tryAcquire can take a signal but not a pulse.
constexpr std::uint64_t kNoTicket = ~std::uint64_t{0};

// One class serves events, mutexes and semaphores, and the kind in the state record picks the
// behaviour. Either segment_ or own_ holds the record, and state_ points into whichever it is, so
// the methods need not know if the object is named. Objects must be held by a shared_ptr, because
// taking a mutex calls shared_from_this.
class SyncObject : public KernelObject, public std::enable_shared_from_this<SyncObject> {
 public:
  // The state is reached through the member, not the parameter, which has been moved from by then.
  // This depends on segment_ being declared before state_.
  SyncObject(ObjectKind kind, std::shared_ptr<NamedSegment> segment)
      : KernelObject(kind), segment_(std::move(segment)), state_(&segment_->state()) {}
  explicit SyncObject(ObjectKind kind) : KernelObject(kind), own_(std::make_unique<SyncState>()), state_(own_.get()) {
    // A private record gets its lock here. The constructor for a named object leaves the lock
    // alone, since the record may already be in use elsewhere.
    initStateLock(*state_, false);
  }
  ~SyncObject() override {
    // The lock of a named record is not destroyed, because other objects over the same segment may
    // still use it.
    if (own_) pthread_mutex_destroy(&own_->lock);
  }

  SyncState& state() { return *state_; }
  bool named() const { return segment_ != nullptr; }
  bool waitable() const override { return true; }
  DWORD tryAcquire() override { return resultOf(acquire(kNoTicket)); }
  // WAIT_OBJECT_0 is enough to undo an event here: tryAcquire passes no ticket, so it cannot have
  // taken a pulse that would need its token back.
  void releaseAcquire() override { undo(WAIT_OBJECT_0); }

  // A wait on an event registers, so that PulseEvent knows it has waiters;
  // the ticket tells pulses before the wait from pulses during it.
  std::uint64_t beginWait();
  void endWait();
  // Takes the signal when there is one: WAIT_OBJECT_0, WAIT_ABANDONED,
  // kAcquiredPulse or WAIT_TIMEOUT.
  DWORD acquire(std::uint64_t ticket);
  // Gives back what acquire took (a wait for all that could not complete).
  void undo(DWORD how);
  // Keeps the internal pulse code from reaching callers of the wait functions, who see a pulse as
  // an ordinary signal.
  static DWORD resultOf(DWORD how) { return how == kAcquiredPulse ? WAIT_OBJECT_0 : how; }
  // A mutex created owned: the calling thread's ownership ends with it.
  void adoptOwnership();

 private:
  DWORD acquireEvent(std::uint64_t ticket);
  DWORD acquireMutex();
  DWORD acquireSemaphore();

  // Keep this order of declaration: both constructors set state_ from the owner declared above it.
  std::shared_ptr<NamedSegment> segment_;
  std::unique_ptr<SyncState> own_;
  SyncState* state_;
};

namespace {

// The ids alone are not enough, since the system can hand out the ids of an ended owner again. The
// start value tells the two apart.
bool sameOwner(const Owner& a, const Owner& b) { return a.pid == b.pid && a.tid == b.tid && a.start == b.start; }

// The mutexes that this thread owns; abandoned when the thread ends.
struct OwnedMutexes {
  // Holds one entry per ownership, not per recursion level. The shared pointer keeps an owned
  // mutex alive even when its last handle is closed.
  std::vector<std::shared_ptr<SyncObject>> list;
  ~OwnedMutexes() { abandonOwnedMutexes(); }
};
thread_local OwnedMutexes owned;

}  // namespace

// Hands over whatever this thread still owns: each record is freed and marked abandoned, so that
// the next taker gets WAIT_ABANDONED. The list is swapped out first, so a second call finds it
// empty and returns early.
void abandonOwnedMutexes() {
  std::vector<std::shared_ptr<SyncObject>> mutexes;
  mutexes.swap(owned.list);
  if (mutexes.empty()) return;
  const Owner me = currentOwner();
  for (auto& mutex : mutexes) {
    SyncState& s = mutex->state();
    StateLock lock(s);
    // An entry in the list does not prove ownership. The shared record decides, and one that names
    // another owner by now must stay untouched.
    if (sameOwner(s.owner, me)) {
      s.owner = Owner{};
      s.recursion = 0;
      s.abandoned = 1;
    }
  }
  // One notification after the loop covers all the mutexes, and no state lock is held while
  // waiters are woken.
  notifyObjectChange();
}

// Must run on the thread that created the mutex, because the list is thread-local. initMutex has
// already written the owner into the record, and this adds the matching list entry.
void SyncObject::adoptOwnership() { owned.list.push_back(shared_from_this()); }

// Must come before the first attempt to acquire, and each call needs one endWait. Counting the
// waiter and reading the pulse count under one lock means a pulse either precedes the ticket or
// finds this waiter counted.
std::uint64_t SyncObject::beginWait() {
  if (state_->kind != StateKind::Event) return kNoTicket;
  StateLock lock(*state_);
  ++state_->waiters;
  return state_->pulseCount;
}

void SyncObject::endWait() {
  if (state_->kind != StateKind::Event) return;
  StateLock lock(*state_);
  // When the last waiter leaves, unused pulse tokens go too, or a pulse would outlive its waiters.
  // Example: one waiter, a pulse grants 1 token, the waiter times out before taking it; the count
  // drops to 0 and the token is cleared.
  if (state_->waiters > 0 && --state_->waiters == 0) state_->pulseTokens = 0;
}

DWORD SyncObject::acquire(std::uint64_t ticket) {
  switch (state_->kind) {
    case StateKind::Event:
      return acquireEvent(ticket);
    case StateKind::Mutex:
      return acquireMutex();
    case StateKind::Semaphore:
      return acquireSemaphore();
    case StateKind::Mapping:
      break;
  }
  return WAIT_FAILED;
}

// A standing signal is tried first and the pulse second, so a waiter does not spend a token when
// the signal alone would release it.
DWORD SyncObject::acquireEvent(std::uint64_t ticket) {
  SyncState& s = *state_;
  StateLock lock(s);
  if (s.signaled) {
    // An auto-reset event lets one taker through. Clearing the signal under the same lock as the
    // test keeps two threads from both seeing it.
    if (!s.manualReset) s.signaled = 0;
    return WAIT_OBJECT_0;
  }
  // The count moved after beginWait, so a pulse came during this wait. Example: with ticket 4, one
  // PulseEvent makes the count 5 and the check passes; a wait begun after it holds ticket 5 and is
  // not released by it.
  if (ticket != kNoTicket && s.pulseCount != ticket) {
    if (s.manualReset) return WAIT_OBJECT_0;  // a pulse released every waiter
    // For an auto-reset event a newer count is not enough, since every waiter sees it. The token
    // decides which of them gets through.
    if (s.pulseTokens > 0) {
      --s.pulseTokens;
      return kAcquiredPulse;
    }
  }
  return WAIT_TIMEOUT;
}

// Does not block. It either takes the mutex for the calling thread or reports WAIT_TIMEOUT, and
// the caller decides whether to sleep and try again.
DWORD SyncObject::acquireMutex() {
  SyncState& s = *state_;
  const Owner me = currentOwner();
  DWORD result = WAIT_TIMEOUT;
  {
    StateLock lock(s);
    // A pid of 0 marks a free mutex. The owner taking it again just goes one level deeper and adds
    // no second list entry.
    if (s.owner.pid != 0 && sameOwner(s.owner, me)) {
      ++s.recursion;
      return WAIT_OBJECT_0;
    }
    // A thread of this process that ended has abandoned its mutexes on its
    // way out; an owner in another process is checked for being alive.
    const bool ownerGone = s.owner.pid != 0 && s.owner.pid != me.pid && !processAlive(s.owner.pid, s.owner.start);
    if (s.owner.pid != 0 && !ownerGone) return WAIT_TIMEOUT;
    // Both ways of losing an owner give WAIT_ABANDONED: a mark left by a thread that ended, or an
    // owning process found dead just now. The mutex is taken in either case, and the mark is
    // cleared below so that it is reported once.
    result = (ownerGone || s.abandoned) ? WAIT_ABANDONED : WAIT_OBJECT_0;
    s.owner = me;
    s.recursion = 1;
    s.abandoned = 0;
  }
  // The list belongs to this thread, so it needs no lock and is updated after the state lock is
  // released.
  owned.list.push_back(shared_from_this());
  return result;
}

DWORD SyncObject::acquireSemaphore() {
  SyncState& s = *state_;
  StateLock lock(s);
  if (s.count <= 0) return WAIT_TIMEOUT;
  --s.count;
  return WAIT_OBJECT_0;
}

// The reverse of acquire, and also the last step of ReleaseMutex. It takes the state lock itself,
// so the caller must not hold it. The argument must be the raw result of acquire, as resultOf
// would turn a pulse into a plain signal and the wrong thing would be given back.
void SyncObject::undo(DWORD how) {
  SyncState& s = *state_;
  {
    StateLock lock(s);
    switch (s.kind) {
      case StateKind::Event:
        if (how == kAcquiredPulse) {
          ++s.pulseTokens;
        } else if (!s.manualReset) {
          s.signaled = 1;
        }
        break;
      case StateKind::Mutex:
        // An outer level still owns the mutex. No waiter could take it, so the list entry stays
        // and nobody is woken.
        if (s.recursion > 1) {
          --s.recursion;
          return;
        }
        s.owner = Owner{};
        s.recursion = 0;
        // A wait that took an abandoned mutex and had to give it back restores the mark, so that
        // the next taker still learns of it. ReleaseMutex passes WAIT_OBJECT_0, which leaves the
        // mark clear.
        s.abandoned = how == WAIT_ABANDONED ? 1 : 0;
        break;
      case StateKind::Semaphore:
        ++s.count;
        break;
      case StateKind::Mapping:
        return;
    }
  }
  if (s.kind == StateKind::Mutex) {
    auto it = std::find_if(owned.list.begin(), owned.list.end(), [this](auto& m) { return m.get() == this; });
    // This object may have no entry. Each opening of a named mutex makes its own SyncObject over
    // the shared record, and the entry is under the one that took it.
    if (it != owned.list.end()) owned.list.erase(it);
  }
  // Comes after the state lock is released, so that a woken waiter can take that lock at once.
  notifyObjectChange();
}

}  // namespace zun::sync

namespace zun {

// Both words have to move, even for an unnamed object: a thread waiting on a mix of named and
// unnamed objects sleeps on the home's word alone. Call it after the state has changed, since
// waiters look at the state again when they wake. Without a home word the process's own word
// serves everyone.
void notifyObjectChange() {
  sync::wakeWord(sync::processWakeWord(), false);
  if (auto* home = sync::homeWakeWord()) sync::wakeWord(*home, true);
}

}  // namespace zun

using zun::sync::StateKind;
using zun::sync::SyncObject;
using zun::sync::SyncState;

namespace {

// These structs carry the creation arguments through the untyped arg pointer of makeSyncObject.
// Each must be paired with its own init function, as the compiler cannot check the cast.
struct EventInit {
  BOOL manualReset;
  BOOL initialState;
};
struct SemaphoreInit {
  LONG initial;
  LONG maximum;
};

void initEvent(SyncState& s, const void* arg) {
  auto* init = static_cast<const EventInit*>(arg);
  s.kind = StateKind::Event;
  s.manualReset = init->manualReset ? 1 : 0;
  s.signaled = init->initialState ? 1 : 0;
}

// Here arg points to a plain BOOL. Without an initial owner the owner fields are left as they are,
// so the record must arrive with none. The thread's own list is not touched; CreateMutexA does
// that through adoptOwnership.
void initMutex(SyncState& s, const void* arg) {
  s.kind = StateKind::Mutex;
  if (*static_cast<const BOOL*>(arg)) {
    s.owner = zun::sync::currentOwner();
    s.recursion = 1;
  }
}

// The counts are not checked here; CreateSemaphoreA has already refused a maximum below 1 and an
// initial count outside 0 to the maximum.
void initSemaphore(SyncState& s, const void* arg) {
  auto* init = static_cast<const SemaphoreInit*>(arg);
  s.kind = StateKind::Semaphore;
  s.count = init->initial;
  s.maximum = init->maximum;
}

zun::ObjectKind objectKindOf(StateKind kind) {
  switch (kind) {
    case StateKind::Event:
      return zun::ObjectKind::Event;
    case StateKind::Mutex:
      return zun::ObjectKind::Mutex;
    case StateKind::Semaphore:
      return zun::ObjectKind::Semaphore;
    case StateKind::Mapping:
      break;
  }
  return zun::ObjectKind::Mapping;
}

// Creates an unnamed object, or creates or opens a named one (then the last
// error is ERROR_ALREADY_EXISTS when it existed, and the initial state given
// here is ignored). isNew tells the caller whether init ran.
std::shared_ptr<SyncObject> makeSyncObject(StateKind kind, LPCSTR name, bool create,
                                           void (*init)(SyncState&, const void*), const void* arg, bool& isNew) {
  isNew = false;
  // An empty name counts as no name. Such an object can be created but not opened, as there is
  // nothing to look it up by.
  if (!name || !*name) {
    if (!create) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    auto object = std::make_shared<SyncObject>(objectKindOf(kind));
    // No lock is needed: no other thread can reach the object before it has a handle.
    init(object->state(), arg);
    isNew = true;
    SetLastError(ERROR_SUCCESS);
    return object;
  }
  zun::sync::SegmentRequest request{"", kind, create, 0, false};
  if (!zun::sync::normaliseName(name, request.name)) return nullptr;
  zun::sync::SegmentResult result = zun::sync::openSegment(request, init, arg);
  if (!result.segment) {
    SetLastError(result.error);
    return nullptr;
  }
  isNew = !result.existed;
  // Callers of the create functions read this through GetLastError to learn whether they made the
  // object, so it is set on success too. Opening an existing object is the normal case and reports
  // ERROR_SUCCESS.
  SetLastError(result.existed && create ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return std::make_shared<SyncObject>(objectKindOf(kind), std::move(result.segment));
}

// The handle of an existing named object of kind, or null with the error.
HANDLE openNamed(StateKind kind, LPCSTR name) {
  bool isNew = false;
  // The init function may be null here because create is false, so no new record is to be set up.
  auto object = makeSyncObject(kind, name, false, nullptr, nullptr, isNew);
  return object ? zun::insertKeepingError(object) : nullptr;
}

// The object of kind behind h, or null with ERROR_INVALID_HANDLE.
std::shared_ptr<SyncObject> syncObjectOf(HANDLE h, StateKind kind) {
  auto object = std::dynamic_pointer_cast<SyncObject>(zun::lookupHandle(h));
  // The cast gives null both for an unknown handle and for an object of another class. The kind is
  // checked as well, because events, mutexes and semaphores share one class and SetEvent on a
  // mutex must fail.
  if (!object || object->state().kind != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return object;
}

}  // namespace

// ---- events -----------------------------------------------------------------------

W32API HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName) {
  if (zun::injectedFailure("CreateEventA")) return nullptr;
  EventInit init{bManualReset, bInitialState};
  bool isNew = false;
  auto object = makeSyncObject(StateKind::Event, lpName, true, initEvent, &init, isNew);
  return object ? zun::insertKeepingError(object) : nullptr;
}

W32API HANDLE WINAPI OpenEventA(DWORD, BOOL, LPCSTR lpName) {
  if (zun::injectedFailure("OpenEventA")) return nullptr;
  return openNamed(StateKind::Event, lpName);
}

namespace {

// The shared path of SetEvent, ResetEvent and PulseEvent. The change runs under the state lock and
// must not take it again; waiters are notified after the inner block has released it.
BOOL changeEvent(HANDLE hEvent, void (*change)(SyncState&)) {
  auto event = syncObjectOf(hEvent, StateKind::Event);
  if (!event) return FALSE;
  {
    zun::sync::StateLock lock(event->state());
    change(event->state());
  }
  zun::notifyObjectChange();
  return TRUE;
}

}  // namespace

W32API BOOL WINAPI SetEvent(HANDLE hEvent) {
  if (zun::injectedFailure("SetEvent")) return FALSE;
  return changeEvent(hEvent, [](SyncState& s) { s.signaled = 1; });
}

W32API BOOL WINAPI ResetEvent(HANDLE hEvent) {
  if (zun::injectedFailure("ResetEvent")) return FALSE;
  return changeEvent(hEvent, [](SyncState& s) { s.signaled = 0; });
}

// Releases the threads waiting at this moment (all of them for a manual-reset
// event, one for an auto-reset event) and leaves the event reset.
W32API BOOL WINAPI PulseEvent(HANDLE hEvent) {
  if (zun::injectedFailure("PulseEvent")) return FALSE;
  return changeEvent(hEvent, [](SyncState& s) {
    // Raising the count is all a manual-reset event needs, since every registered waiter then sees
    // a ticket that no longer matches.
    ++s.pulseCount;
    // Tokens never outnumber the waiters. Example: with two waiters, two pulses raise the tokens
    // from 0 to 2 and a third adds nothing; with no waiters the pulse leaves no token behind.
    if (!s.manualReset && s.waiters > s.pulseTokens) ++s.pulseTokens;
    s.signaled = 0;
  });
}

// ---- mutexes ----------------------------------------------------------------------

W32API HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCSTR lpName) {
  if (zun::injectedFailure("CreateMutexA")) return nullptr;
  bool isNew = false;
  auto object = makeSyncObject(StateKind::Mutex, lpName, true, initMutex, &bInitialOwner, isNew);
  if (!object) return nullptr;
  // Ownership is asked for but not given when the named mutex already existed. Listing it then
  // would claim a mutex this thread does not hold.
  if (isNew && bInitialOwner) object->adoptOwnership();
  return zun::insertKeepingError(object);
}

W32API HANDLE WINAPI OpenMutexA(DWORD, BOOL, LPCSTR lpName) {
  if (zun::injectedFailure("OpenMutexA")) return nullptr;
  return openNamed(StateKind::Mutex, lpName);
}

W32API BOOL WINAPI ReleaseMutex(HANDLE hMutex) {
  if (zun::injectedFailure("ReleaseMutex")) return FALSE;
  auto mutex = syncObjectOf(hMutex, StateKind::Mutex);
  if (!mutex) return FALSE;
  {
    SyncState& s = mutex->state();
    zun::sync::StateLock lock(s);
    const zun::sync::Owner me = zun::sync::currentOwner();
    if (s.owner.pid != me.pid || s.owner.tid != me.tid || s.owner.start != me.start) {
      SetLastError(ERROR_NOT_OWNER);
      return FALSE;
    }
    // Leaving an inner level frees nothing, so it returns without waking anyone.
    if (s.recursion > 1) {
      --s.recursion;
      return TRUE;
    }
  }
  // The block above ends first because undo takes the same lock. The gap between them is harmless
  // to ownership: the record still names this thread, so no other thread can take the mutex.
  mutex->undo(WAIT_OBJECT_0);
  return TRUE;
}

// ---- semaphores -------------------------------------------------------------------

W32API HANDLE WINAPI CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount, LPCSTR lpName) {
  if (zun::injectedFailure("CreateSemaphoreA")) return nullptr;
  if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SemaphoreInit init{lInitialCount, lMaximumCount};
  bool isNew = false;
  auto object = makeSyncObject(StateKind::Semaphore, lpName, true, initSemaphore, &init, isNew);
  return object ? zun::insertKeepingError(object) : nullptr;
}

W32API HANDLE WINAPI OpenSemaphoreA(DWORD, BOOL, LPCSTR lpName) {
  if (zun::injectedFailure("OpenSemaphoreA")) return nullptr;
  return openNamed(StateKind::Semaphore, lpName);
}

W32API BOOL WINAPI ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount) {
  if (zun::injectedFailure("ReleaseSemaphore")) return FALSE;
  auto semaphore = syncObjectOf(hSemaphore, StateKind::Semaphore);
  if (!semaphore) return FALSE;
  if (lReleaseCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  {
    SyncState& s = semaphore->state();
    zun::sync::StateLock lock(s);
    // Written as a subtraction because count plus release could overflow a LONG. Example: with a
    // count of 3 and a maximum of 5, releasing 3 compares 3 > 2 and fails, leaving the count as it
    // was; releasing 2 compares 3 > 3 and passes.
    if (s.count > s.maximum - lReleaseCount) {
      SetLastError(ERROR_TOO_MANY_POSTS);
      return FALSE;
    }
    // The previous count is written on success alone; a refused release leaves the caller's
    // variable unchanged.
    if (lpPreviousCount) *lpPreviousCount = s.count;
    s.count += lReleaseCount;
  }
  zun::notifyObjectChange();
  return TRUE;
}

// ---- waits --------------------------------------------------------------------------

namespace {

// The current process and thread (pseudo handles) are signalled only when
// they end, which a wait of their own never sees.
class NeverSignalled : public zun::KernelObject {
 public:
  NeverSignalled() : KernelObject(zun::ObjectKind::Other) {}
  bool waitable() const override { return true; }
  // Since nothing is ever acquired, there is never anything to give back.
  DWORD tryAcquire() override { return WAIT_TIMEOUT; }
};

// One entry of a wait. The shared pointer keeps the object alive if its handle is closed
// meanwhile, and sync is a plain pointer to that same object, null for objects of other classes.
struct Waited {
  std::shared_ptr<zun::KernelObject> object;
  SyncObject* sync = nullptr;  // when it is one of ours
  std::uint64_t ticket = zun::sync::kNoTicket;
};

DWORD acquireOne(Waited& w) { return w.sync ? w.sync->acquire(w.ticket) : w.object->tryAcquire(); }

void undoOne(Waited& w, DWORD how) {
  if (w.sync) {
    w.sync->undo(how);
  } else {
    w.object->releaseAcquire();
  }
}

// Tries the objects in the caller's order and stops at the first success, so the lowest index wins
// and later objects are left untouched.
DWORD attemptAny(std::vector<Waited>& objects) {
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const DWORD how = acquireOne(objects[i]);
    if (how == WAIT_TIMEOUT) continue;
    if (how == WAIT_FAILED) return WAIT_FAILED;
    // The index is added to the base code. Example: a pulse taken at index 1 gives 0 + 1 = 1, and
    // an abandoned mutex at index 2 gives 0x80 + 2 = 0x82. With at most 64 objects the sum stays
    // below WAIT_TIMEOUT.
    return static_cast<DWORD>(SyncObject::resultOf(how) + i);
  }
  return WAIT_TIMEOUT;
}

// Takes the objects one after another and gives all of them back when one is not available. The
// raw results are kept in taken, at the same index as the object, because undoOne needs to know
// how each was acquired.
DWORD attemptAll(std::vector<Waited>& objects) {
  std::vector<DWORD> taken;
  for (Waited& w : objects) {
    const DWORD how = acquireOne(w);
    if (how == WAIT_TIMEOUT || how == WAIT_FAILED) {
      // Walks backwards from the last object taken. The test decrements before the body runs, so
      // an empty list does nothing.
      for (std::size_t i = taken.size(); i-- > 0;) undoOne(objects[i], taken[i]);
      return how;
    }
    taken.push_back(how);
  }
  for (std::size_t i = 0; i < taken.size(); ++i) {
    // Everything has been taken by now; the first abandoned mutex decides the result, even when
    // there are more.
    if (taken[i] == WAIT_ABANDONED) return static_cast<DWORD>(WAIT_ABANDONED_0 + i);
  }
  return WAIT_OBJECT_0;
}

bool resolveObjects(DWORD count, const HANDLE* handles, bool all, std::vector<Waited>& out) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // One shared object stands for both pseudo handles, -1 and -2.
  static const auto never = std::make_shared<NeverSignalled>();
  for (DWORD i = 0; i < count; ++i) {
    const auto value = reinterpret_cast<LONG_PTR>(handles[i]);
    std::shared_ptr<zun::KernelObject> object = (value == -1 || value == -2) ? never : zun::lookupHandle(handles[i]);
    if (!object || !object->waitable()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    Waited w;
    // Must be read before the move on the next line empties object.
    w.sync = dynamic_cast<SyncObject*>(object.get());
    w.object = std::move(object);
    out.push_back(std::move(w));
  }
  if (all) {  // one object twice cannot be taken "all at once"
    for (std::size_t i = 0; i < out.size(); ++i) {
      for (std::size_t j = i + 1; j < out.size(); ++j) {
        // The shared never object is exempt: the process and thread pseudo handles both map to it,
        // and waiting for the two together is not a duplicate.
        if (out[i].object == out[j].object && out[i].object.get() != never.get()) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return false;
        }
      }
    }
  }
  return true;
}

// How long one sleep may last: a mutex owned by another process is looked
// at again now and then, since a process that dies moves no wake word.
constexpr DWORD kForeignOwnerPollMs = 50;

// Registers on every event, then repeats an attempt and a sleep until something is acquired, an
// attempt fails or the time is up. A failure in resolveObjects returns before any registration, so
// there is nothing to undo.
DWORD waitForObjects(DWORD count, const HANDLE* handles, bool all, DWORD milliseconds) {
  std::vector<Waited> objects;
  if (!resolveObjects(count, handles, all, objects)) return WAIT_FAILED;
  bool anyNamed = false;
  bool poll = false;
  for (Waited& w : objects) {
    if (!w.sync) continue;
    w.ticket = w.sync->beginWait();
    if (w.sync->named()) {
      anyNamed = true;
      // An owner that dies in another process wakes nobody, so a wait on a named mutex has to look
      // again by itself.
      poll = poll || w.sync->state().kind == StateKind::Mutex;
    }
  }
  std::atomic<std::uint32_t>* homeWord = anyNamed ? zun::sync::homeWakeWord() : nullptr;
  std::atomic<std::uint32_t>& word = homeWord ? *homeWord : zun::sync::processWakeWord();
  const auto start = std::chrono::steady_clock::now();
  DWORD result = WAIT_TIMEOUT;
  for (;;) {
    // The word must be read before the attempt. If an object changes between a failed attempt and
    // the sleep, the word no longer equals seen, and that difference is what keeps the change from
    // being slept through.
    const std::uint32_t seen = word.load(std::memory_order_seq_cst);
    result = all ? attemptAll(objects) : attemptAny(objects);
    // A timeout of 0 makes exactly one attempt and does not sleep.
    if (result != WAIT_TIMEOUT || milliseconds == 0) break;
    DWORD slice = INFINITE;
    if (milliseconds != INFINITE) {
      const auto waited =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      // Time is checked after an attempt, so the objects are tried once more after the last sleep.
      // The elapsed time is rounded down to whole milliseconds, so the wait does not give up
      // early.
      if (waited.count() >= static_cast<long long>(milliseconds)) break;
      slice = static_cast<DWORD>(milliseconds - waited.count());
    }
    // Example: a 200 ms wait with 130 ms gone has 70 ms left, but sleeps for 50 ms at most when it
    // includes a named mutex.
    if (poll) slice = std::min(slice, kForeignOwnerPollMs);
    zun::sync::waitOnWord(word, seen, homeWord != nullptr, slice);
  }
  // Every way out of the loop comes through here, so the waiter counts taken by beginWait are
  // always given back.
  for (Waited& w : objects) {
    if (w.sync) w.sync->endWait();
  }
  return result;
}

}  // namespace

W32API DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  if (zun::injectedFailure("WaitForSingleObject")) return WAIT_FAILED;
  return waitForObjects(1, &hHandle, false, ZunTestScaledWait(dwMilliseconds));
}

W32API DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) {
  if (zun::injectedFailure("WaitForMultipleObjects")) return WAIT_FAILED;
  return waitForObjects(nCount, lpHandles, bWaitAll != FALSE, ZunTestScaledWait(dwMilliseconds));
}

// ---- critical sections --------------------------------------------------------------

namespace {

// The lock behind a critical section: recursive, and it knows its owner so
// that a Leave by another thread cannot release it.
struct SectionLock {
  pthread_mutex_t mutex;
  // Atomic because LeaveCriticalSection reads it without knowing that it holds the mutex. Relaxed
  // order is enough: a thread merely has to recognise its own id, which it stored itself. 0 means
  // no owner.
  std::atomic<std::int32_t> owner{0};
};

SectionLock* sectionLock(LPCRITICAL_SECTION cs) { return static_cast<SectionLock*>(cs->LockSemaphore); }

// The threads that wait for a critical section another thread holds.
std::mutex& sectionWaitersLock() {
  static std::mutex lock;
  return lock;
}
// Callers must hold sectionWaitersLock for as long as they use the reference.
std::vector<std::int32_t>& sectionWaiters() {
  static std::vector<std::int32_t> waiting;
  return waiting;
}

// Calls come in pairs on one thread, true and then false. The erase relies on finding the entry
// that the first call added.
void noteSectionWait(bool waiting) {
  const std::int32_t me = zun::sync::currentOwner().tid;
  std::lock_guard<std::mutex> guard(sectionWaitersLock());
  auto& list = sectionWaiters();
  if (waiting)
    list.push_back(me);
  else
    list.erase(std::find(list.begin(), list.end(), me));
}

// Call it with the mutex held, which is what protects the plain fields of the section. LockCount
// runs one behind RecursionCount: -1 when free, 0 after one entry, 1 after two.
void noteEntered(LPCRITICAL_SECTION cs, SectionLock* lock) {
  const std::int32_t me = zun::sync::currentOwner().tid;
  lock->owner.store(me, std::memory_order_relaxed);
  ++cs->RecursionCount;
  cs->LockCount = cs->RecursionCount - 1;
  cs->OwningThread = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(me));
}

}  // namespace

W32API void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  auto* lock = new SectionLock;
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  // A thread may enter a section it already holds; with a recursive mutex its trylock then
  // succeeds instead of blocking it on itself.
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&lock->mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
  *lpCriticalSection = CRITICAL_SECTION{};
  // Set after the structure is cleared, which would otherwise wipe the pointer.
  lpCriticalSection->LockSemaphore = lock;
  lpCriticalSection->LockCount = -1;
}

W32API BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount) {
  InitializeCriticalSection(lpCriticalSection);
  // Set last because the initialisation clears the structure. The count is merely recorded:
  // EnterCriticalSection does not spin.
  lpCriticalSection->SpinCount = dwSpinCount;
  return TRUE;
}

W32API void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  SectionLock* lock = sectionLock(lpCriticalSection);
  // Succeeds at once for a free section and for one this thread already holds, so those entries
  // stay clear of the shared list of waiters and its lock.
  if (pthread_mutex_trylock(&lock->mutex) != 0) {
    // Only the contended road says where the thread waits (for the tests).
    noteSectionWait(true);
    pthread_mutex_lock(&lock->mutex);
    noteSectionWait(false);
  }
  noteEntered(lpCriticalSection, lock);
}

// The answer holds for the moment of the call; the thread may enter the section right after.
W32API BOOL ZunTestThreadWaitsForCriticalSection(DWORD threadId) {
  std::lock_guard<std::mutex> guard(sectionWaitersLock());
  const auto& waiting = sectionWaiters();
  return std::find(waiting.begin(), waiting.end(), static_cast<std::int32_t>(threadId)) != waiting.end();
}

W32API LONG ZunTestEventWaiters(HANDLE hEvent) {
  const std::shared_ptr<zun::KernelObject> object = zun::lookupHandle(hEvent);
  auto* sync = dynamic_cast<SyncObject*>(object.get());
  // -1 tells a handle that is not an event from an event with 0 waiters.
  if (!sync || sync->state().kind != zun::sync::StateKind::Event) return -1;
  zun::sync::StateLock lock(sync->state());
  return static_cast<LONG>(sync->state().waiters);
}

W32API BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  SectionLock* lock = sectionLock(lpCriticalSection);
  if (pthread_mutex_trylock(&lock->mutex) != 0) return FALSE;
  noteEntered(lpCriticalSection, lock);
  return TRUE;
}

W32API void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  SectionLock* lock = sectionLock(lpCriticalSection);
  if (lock->owner.load(std::memory_order_relaxed) != zun::sync::currentOwner().tid) return;  // not ours to leave
  // All fields are updated before the unlock, since another thread may enter and write them right
  // after it. Example: after two entries the first Leave makes RecursionCount 1 and LockCount 0
  // and keeps the owner; the second makes them 0 and -1 and clears it.
  if (--lpCriticalSection->RecursionCount == 0) {
    lpCriticalSection->OwningThread = nullptr;
    lock->owner.store(0, std::memory_order_relaxed);
  }
  lpCriticalSection->LockCount = lpCriticalSection->RecursionCount - 1;
  // Runs at every level, because the recursive mutex counts its entries too and becomes free with
  // the last one.
  pthread_mutex_unlock(&lock->mutex);
}

// No thread may hold the section or wait for it, since the mutex is destroyed. Clearing the
// structure also clears the lock pointer, so a second call returns early.
W32API void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  SectionLock* lock = sectionLock(lpCriticalSection);
  if (!lock) return;
  pthread_mutex_destroy(&lock->mutex);
  delete lock;
  *lpCriticalSection = CRITICAL_SECTION{};
}

// ---- interlocked operations ---------------------------------------------------------

W32API LONG WINAPI InterlockedIncrement(LONG volatile* Addend) {
  // Returns the new value, as InterlockedDecrement does: a count going from 1 to 0 returns 0.
  // InterlockedExchangeAdd returns the value from before the addition.
  return __atomic_add_fetch(Addend, 1, __ATOMIC_SEQ_CST);
}
W32API LONG WINAPI InterlockedDecrement(LONG volatile* Addend) {
  return __atomic_sub_fetch(Addend, 1, __ATOMIC_SEQ_CST);
}
W32API LONG WINAPI InterlockedExchange(LONG volatile* Target, LONG Value) {
  return __atomic_exchange_n(Target, Value, __ATOMIC_SEQ_CST);
}
W32API LONG WINAPI InterlockedExchangeAdd(LONG volatile* Addend, LONG Value) {
  return __atomic_fetch_add(Addend, Value, __ATOMIC_SEQ_CST);
}
W32API LONG WINAPI InterlockedCompareExchange(LONG volatile* Destination, LONG Exchange, LONG Comperand) {
  // On a mismatch the builtin writes the value it found into Comperand; on a match Comperand
  // already equals it. Returning Comperand thus gives the old value either way. Example: with 7
  // stored and a comperand of 5, nothing is exchanged and 7 comes back.
  __atomic_compare_exchange_n(Destination, &Comperand, Exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return Comperand;
}
W32API PVOID WINAPI InterlockedExchangePointer(PVOID volatile* Target, PVOID Value) {
  return __atomic_exchange_n(Target, Value, __ATOMIC_SEQ_CST);
}
W32API PVOID WINAPI InterlockedCompareExchangePointer(PVOID volatile* Destination, PVOID Exchange, PVOID Comperand) {
  __atomic_compare_exchange_n(Destination, &Comperand, Exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return Comperand;
}
