// Events, mutexes, semaphores, waits, critical sections and threads within
// one process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "w32base/testapi.h"
#include "w32base/w32base.h"

namespace {

using Clock = std::chrono::steady_clock;

// Exercises the Win32 synchronization and thread calls on live objects, often through waits with a
// zero timeout, which report an object's state without blocking. Where several threads take part,
// the tests join them, wait on their handles or poll with waitUntil, which measures its deadline
// with msSince, before they trust a shared counter. Handle closes what a scope created, also when
// an ASSERT leaves the test early. Raw HANDLE variables appear where a test closes or gives up a
// handle at a moment of its own choosing.
long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Closes a handle at the end of a scope.
struct Handle {
  // Owned by this object. It is null when the create call failed, and the destructor then has
  // nothing to close.
  HANDLE h;
  explicit Handle(HANDLE value) : h(value) {}
  ~Handle() {
    if (h) CloseHandle(h);
  }
  // Copying is ruled out because two copies would close the same handle twice.
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  // Lets a Handle go straight into API calls and HANDLE arrays. The value is only borrowed: it
  // must not be closed by the receiver or used after the Handle's scope ends.
  operator HANDLE() const { return h; }
};

// Stack size 0 asks for the default, and the thread id is not wanted. The caller owns the returned
// handle; closing it does not end the thread.
HANDLE startThread(DWORD (*fn)(LPVOID), void* arg, DWORD flags = 0) {
  return CreateThread(nullptr, 0, fn, arg, flags, nullptr);
}

// A successful wait leaves a manual-reset event set, so two in a row succeed until ResetEvent. The
// auto-reset event starts signalled, and the first wait uses that signal up.
TEST(Events, ManualStaysSetAutoReleasesOne) {
  Handle manual(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  Handle automatic(CreateEventA(nullptr, FALSE, TRUE, nullptr));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  ASSERT_TRUE(SetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(ResetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
}

// Polls until the condition holds; the deadline only keeps a broken run
// from hanging (the test then fails).
bool waitUntil(const std::function<bool()>& condition) {
  const auto start = Clock::now();
  while (!condition()) {
    // Looked at only after the condition failed, so a condition that comes true late in a long
    // pause still counts if it is seen first.
    if (msSince(start) > 60000) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Each SetEvent of an auto-reset event lets exactly one waiting thread go:
// the others are back inside their waits with the signal taken.
TEST(Events, AutoResetWakesOneWaiterPerSignal) {
  Handle event(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    // The lambdas hold references to the event and the counter, so the threads must be joined
    // before either goes out of scope.
    waiters.emplace_back([&] {
      if (WaitForSingleObject(event, 60000) == WAIT_OBJECT_0) ++woken;
    });
  }
  // All four must be inside the wait before the first signal. A SetEvent that finds nobody waiting
  // stays latched, and further ones on an already set event add nothing.
  ASSERT_TRUE(waitUntil([&] { return ZunTestEventWaiters(event) == 4; }));
  for (int i = 1; i <= 4; ++i) {
    SetEvent(event);
    // Both halves matter: the counter shows who came out, the waiter count shows that the rest are
    // still inside. After the first signal that is 1 woken and 3 waiting. Holding back the next
    // SetEvent until then also keeps two signals from merging into one.
    EXPECT_TRUE(waitUntil([&] { return woken == i && ZunTestEventWaiters(event) == 4 - i; })) << i;
    EXPECT_EQ(woken.load(), i);
  }
  for (auto& t : waiters) t.join();
}

TEST(Events, PulseReleasesCurrentWaitersAndLeavesItReset) {
  for (BOOL manual : {TRUE, FALSE}) {
    SCOPED_TRACE(manual);
    Handle event(CreateEventA(nullptr, manual, FALSE, nullptr));
    ASSERT_TRUE(PulseEvent(event));  // nobody waits: nothing happens
    // A pulse without waiters is not remembered, not even by the auto-reset event.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
      waiters.emplace_back([&] {
        if (WaitForSingleObject(event, 60000) == WAIT_OBJECT_0) ++woken;
      });
    }
    ASSERT_TRUE(waitUntil([&] { return ZunTestEventWaiters(event) == 3; }));  // all of them inside the wait
    PulseEvent(event);
    // A pulse frees all current waiters of a manual-reset event but just one of an auto-reset
    // event, which leaves 0 or 2 threads waiting.
    const int expected = manual ? 3 : 1;
    EXPECT_TRUE(waitUntil([&] { return woken == expected && ZunTestEventWaiters(event) == 3 - expected; }));
    EXPECT_EQ(woken.load(), expected);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    // For the auto-reset event i runs over 1 and 2, and each round waits until the counter has
    // passed i before it signals again. For the manual one all three are out and the loop does not
    // run.
    for (int i = expected; i < 3; ++i) {  // lets the others go, one signal each
      SetEvent(event);
      EXPECT_TRUE(waitUntil([&] { return woken > i; }));
    }
    for (auto& t : waiters) t.join();
    EXPECT_EQ(woken.load(), 3);
  }
}

TEST(Waits, TimeOutsAreKept) {
  Handle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  auto start = Clock::now();
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  EXPECT_LT(msSince(start), 50);
  start = Clock::now();
  EXPECT_EQ(WaitForSingleObject(event, 120), WAIT_TIMEOUT);
  // The lower bound is strict because a wait must not end early; the upper one is loose because
  // the scheduler may resume the thread late.
  EXPECT_GE(msSince(start), 120);
  EXPECT_LT(msSince(start), 1000);

  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SetEvent(event);
  });
  start = Clock::now();
  EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
  // The clock starts after the setter thread was launched, so part of its 50 ms sleep may already
  // be over; 40 allows for that.
  EXPECT_GE(msSince(start), 40);
  setter.join();
}

TEST(Waits, AnyGivesTheLowestSignalledIndex) {
  Handle a(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  Handle b(CreateEventA(nullptr, FALSE, TRUE, nullptr));
  Handle c(CreateEventA(nullptr, FALSE, TRUE, nullptr));
  HANDLE all[] = {a, b, c};
  // Only the object that ended the wait is consumed. The first call takes b at index 1 and leaves
  // c set, the second takes c at index 2, and the third finds nothing.
  EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_TIMEOUT);
}

// A wait for all takes nothing unless it can take everything.
TEST(Waits, AllTakesEverythingAtOnce) {
  Handle event(CreateEventA(nullptr, FALSE, TRUE, nullptr));
  Handle semaphore(CreateSemaphoreA(nullptr, 0, 1, nullptr));
  Handle mutex(CreateMutexA(nullptr, FALSE, nullptr));
  HANDLE all[] = {event, mutex, semaphore};
  // The semaphore starts at 0, so the wait cannot be completed although the event and the mutex
  // are both available.
  EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 30), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);  // still signalled
  // The check above used up the auto-reset signal, and the second wait for all needs it again.
  SetEvent(event);
  // This has to run on another thread: mutexes are recursive, so this thread would get in even if
  // the failed wait had kept the mutex.
  std::thread other([&] {  // the mutex is free for another thread
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    ReleaseMutex(mutex);
  });
  other.join();

  // Supplies the missing object while the main thread is normally already waiting, so the wait
  // must notice the change and then take all three.
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ReleaseSemaphore(semaphore, 1, nullptr);
  });
  EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 5000), WAIT_OBJECT_0);
  releaser.join();
  // The completed wait consumed the event's signal and the semaphore's count, and it made this
  // thread the mutex owner, which the successful release shows.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(mutex));
}

TEST(Waits, BadArgumentsFail) {
  Handle event(CreateEventA(nullptr, TRUE, TRUE, nullptr));
  HANDLE heap = HeapCreate(0, 0, 0);
  HANDLE many[MAXIMUM_WAIT_OBJECTS + 1];
  // The same valid handle fills every slot, one more than the limit, so in the count cases only
  // the count can be the reason for the failure.
  for (HANDLE& h : many) h = event;
  HANDLE twice[] = {event, event};
  HANDLE bogus = reinterpret_cast<HANDLE>(0x7777770);
  // One call of WaitForMultipleObjects and the error it must leave behind.
  struct Case {
    DWORD count;
    const HANDLE* handles;
    BOOL all;
    DWORD error;
  };
  // A repeated handle is refused only when waiting for all. The heap handle is real, but a heap is
  // not something a thread can wait on.
  for (const Case& c : {Case{0, many, FALSE, ERROR_INVALID_PARAMETER},
                        Case{MAXIMUM_WAIT_OBJECTS + 1, many, FALSE, ERROR_INVALID_PARAMETER},
                        Case{1, nullptr, FALSE, ERROR_INVALID_PARAMETER}, Case{2, twice, TRUE, ERROR_INVALID_PARAMETER},
                        Case{1, &bogus, FALSE, ERROR_INVALID_HANDLE}, Case{1, &heap, FALSE, ERROR_INVALID_HANDLE}}) {
    // Cleared so that a code left by the previous case cannot pass for this one's.
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles, c.all, 0), WAIT_FAILED) << c.count;
    EXPECT_EQ(GetLastError(), c.error) << c.count;
  }
  EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);  // a wait for any may name one twice
  HeapDestroy(heap);
}

TEST(Mutexes, OwnershipIsRecursive) {
  // Created already owned, so the wait on the next line brings the depth to 2. It takes two
  // releases to free the mutex, and the third one fails.
  Handle mutex(CreateMutexA(nullptr, TRUE, nullptr));
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  std::thread other([&] {
    // Run on a second thread because the owner itself would get in at once. The same thread then
    // shows that a release needs ownership, not just a handle.
    EXPECT_EQ(WaitForSingleObject(mutex, 20), WAIT_TIMEOUT);
    SetLastError(0);
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  });
  other.join();
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
}

TEST(Mutexes, ExcludeEachOther) {
  Handle mutex(CreateMutexA(nullptr, FALSE, nullptr));
  int counter = 0;  // guarded by the mutex only
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
        // A plain int on purpose: without exclusion, increments from different threads could
        // overwrite each other and the total would fall short of 4 * 500 = 2000.
        ++counter;
        ReleaseMutex(mutex);
      }
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(counter, 2000);
}

// Hands the wait result back as the thread's exit code and returns without releasing, so the mutex
// is still owned when the thread ends.
DWORD WINAPI takeMutexAndEnd(LPVOID arg) { return WaitForSingleObject(static_cast<HANDLE>(arg), 0); }

// A mutex whose owner thread ended is abandoned: the next wait gets
// WAIT_ABANDONED and the ownership, the one after it is ordinary again.
TEST(Mutexes, OwnerThreadEndingAbandonsIt) {
  Handle mutex(CreateMutexA(nullptr, FALSE, nullptr));
  Handle thread(startThread(takeMutexAndEnd, mutex.h));
  ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  // Proves that the thread really took the mutex; otherwise the check for abandonment below would
  // say nothing.
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  ASSERT_EQ(code, WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(mutex));

  // This owner is a std::thread, not one started through CreateThread, and its end must abandon
  // the mutex as well.
  std::thread foreign([&] { ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); });
  foreign.join();
  HANDLE both[] = {thread, mutex};
  // The ended thread stays signalled at index 0. The abandoned mutex is at index 1, and it turns
  // the result of the whole wait into WAIT_ABANDONED_0 + 1, still with ownership granted.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 1000), WAIT_ABANDONED_0 + 1);
  EXPECT_TRUE(ReleaseMutex(mutex));
}

TEST(Semaphores, CountStopsAtItsMaximum) {
  Handle semaphore(CreateSemaphoreA(nullptr, 1, 3, nullptr));
  LONG previous = -1;
  // The count goes from 1 to the maximum of 3, and the value before the release is reported.
  ASSERT_TRUE(ReleaseSemaphore(semaphore, 2, &previous));
  EXPECT_EQ(previous, 1);
  SetLastError(0);
  // One more would make 4. The release is refused and the count stays 3, as the three successful
  // waits below show.
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, &previous));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  struct Bad {
    LONG initial, maximum;
  };
  // In turn: a maximum below one, a negative start, and a start above the maximum.
  for (Bad b : {Bad{0, 0}, Bad{-1, 5}, Bad{6, 5}}) {
    EXPECT_EQ(CreateSemaphoreA(nullptr, b.initial, b.maximum, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
}

TEST(Objects, CallsOnTheWrongKindFail) {
  Handle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  Handle mutex(CreateMutexA(nullptr, FALSE, nullptr));
  // These handles are open and valid but name another kind of object, and the answer is the same
  // as for an invalid handle.
  EXPECT_FALSE(ReleaseMutex(event));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(SetEvent(mutex));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(ReleaseSemaphore(event, 1, nullptr));
  // Kept out of a Handle, whose destructor would close it a second time.
  HANDLE closed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  CloseHandle(closed);
  EXPECT_FALSE(SetEvent(closed));
  EXPECT_EQ(WaitForSingleObject(closed, 0), WAIT_FAILED);

  // Makes the next CreateEventA fail with the given code, so the error path can be tested without
  // running out of memory.
  ZunTestFailCall("CreateEventA", 1, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
}

// Named objects within one process: one object, found again by name.
TEST(NamedObjects, SecondCreateOpensTheFirst) {
  // A nonzero start value shows that creating a new named object resets the error, which is how
  // callers tell it from opening an old one.
  SetLastError(1);
  Handle first(CreateEventA(nullptr, TRUE, FALSE, "zun-test-event"));
  ASSERT_NE(first.h, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  // The arguments ask for a signalled auto-reset event, but the object exists, so they are
  // ignored. The Global prefix leads to the same object as the bare name.
  Handle second(CreateEventA(nullptr, FALSE, TRUE, "Global\\zun-test-event"));
  ASSERT_NE(second.h, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);  // the first one's state
  SetEvent(first);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);  // manual reset, as created

  // All kinds of objects share one set of names, so a name held by an event cannot be created or
  // opened as something else.
  EXPECT_EQ(CreateMutexA(nullptr, FALSE, "zun-test-event"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, "zun-test-event"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, "ZUN-TEST-EVENT"), nullptr);  // names are case-sensitive
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  Handle opened(OpenEventA(EVENT_ALL_ACCESS, FALSE, "Local\\zun-test-event"));
  EXPECT_NE(opened.h, nullptr);
}

TEST(NamedObjects, LastCloseRemovesTheObject) {
  HANDLE a = CreateSemaphoreA(nullptr, 2, 2, "zun-test-semaphore");
  HANDLE b = OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, "zun-test-semaphore");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
  CloseHandle(a);
  // The object lives as long as one handle is open: closing a leaves b usable, with its count
  // carried on from 2 to 1 and now to 0.
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
  CloseHandle(b);
  EXPECT_EQ(OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, "zun-test-semaphore"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  Handle fresh(CreateSemaphoreA(nullptr, 0, 1, "zun-test-semaphore"));
  // This code is what proves the semaphore is new, since the old one had also been drained to 0.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_TIMEOUT);
}

// Threads that make and close one named object over and over always meet in
// a single object, never see a half-made one, and leave nothing behind.
TEST(NamedObjects, ConcurrentCreateAndClose) {
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        // Whichever thread comes first creates the semaphore with a count of 1, and the others
        // open it. Each takes the one count and returns it before closing, so waits are short and
        // the count never goes above 1.
        HANDLE h = CreateSemaphoreA(nullptr, 1, 1000, "zun-test-churn");
        if (!h) {
          ++failures;
          continue;
        }
        if (WaitForSingleObject(h, 5000) != WAIT_OBJECT_0) ++failures;
        if (!ReleaseSemaphore(h, 1, nullptr)) ++failures;
        CloseHandle(h);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  // The last of the closes must have removed the name along with the object.
  EXPECT_EQ(OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, "zun-test-churn"), nullptr);
}

TEST(CriticalSections, RecursiveAndExclusive) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  // One enter and one successful try by the same thread make a depth of 2, which the two leaves
  // after the join undo.
  EXPECT_EQ(cs.RecursionCount, 2);
  std::thread other([&] {
    EXPECT_FALSE(TryEnterCriticalSection(&cs));
    LeaveCriticalSection(&cs);  // not the owner: no effect
  });
  other.join();
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);

  long counter = 0;
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        EnterCriticalSection(&cs);
        // Entered twice so that the inner leave must keep the section held. The total of 4 * 2000
        // = 8000 is reached only if no increment is lost.
        EnterCriticalSection(&cs);
        ++counter;
        LeaveCriticalSection(&cs);
        LeaveCriticalSection(&cs);
      }
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(counter, 8000);
  DeleteCriticalSection(&cs);
}

// A global because the thread function is a plain function without captures. The test clears it
// first, so repeated runs in one process start clean.
std::atomic<bool> suspendedRan{false};
DWORD WINAPI noteRunning(LPVOID) {
  suspendedRan = true;
  return 42;
}

TEST(Threads, SuspendedUntilResumed) {
  suspendedRan = false;
  DWORD id = 0;
  Handle thread(CreateThread(nullptr, 0, noteRunning, nullptr, CREATE_SUSPENDED, &id));
  ASSERT_NE(thread.h, nullptr);
  EXPECT_NE(id, 0u);
  // The 100 ms give a thread that wrongly started running the time to set the flag.
  EXPECT_EQ(WaitForSingleObject(thread, 100), WAIT_TIMEOUT);
  EXPECT_FALSE(suspendedRan);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  // ResumeThread returns the suspend count from before the call: 1 here, and 0 at the end, when
  // the thread is no longer suspended.
  EXPECT_EQ(ResumeThread(thread), 1u);
  EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(suspendedRan);
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(ResumeThread(thread), 0u);
}

// Writes its own id into the caller's DWORD, which must stay alive until the thread has ended, and
// leaves with code 7 through ExitThread.
DWORD WINAPI exitEarly(LPVOID arg) {
  *static_cast<DWORD*>(arg) = GetCurrentThreadId();
  ExitThread(7);
  return 99;  // never reached
}

TEST(Threads, ExitThreadSetsTheCodeAndIdsMatch) {
  DWORD seenId = 0;
  DWORD id = 0;
  Handle thread(CreateThread(nullptr, 1 << 20, exitEarly, &seenId, 0, &id));
  ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(seenId, id);
  EXPECT_NE(id, GetCurrentThreadId());
}

TEST(Threads, CurrentThreadAndDuplicates) {
  // Both are fixed pseudo-handles, not entries that need closing. The thread one means whichever
  // thread uses it, so another thread can only be reached through a duplicate.
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(GetCurrentProcess()), -1);
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(GetCurrentThread()), -2);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(GetCurrentThread(), &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL));
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_BELOW_NORMAL);
  // A value between the named priority levels is refused.
  EXPECT_FALSE(SetThreadPriority(GetCurrentThread(), 5));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Restored because the priority belongs to the thread that also runs the following tests.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
  EXPECT_EQ(GetThreadPriority(reinterpret_cast<HANDLE>(0x999990)), THREAD_PRIORITY_ERROR_RETURN);

  // A real handle to a thread that the layer did not start.
  HANDLE foreign = nullptr;
  // Set after foreign has been written, so once the main thread sees it, the handle can be read
  // without a race.
  std::atomic<bool> go{false};
  std::thread t([&] {
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &foreign, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    go = true;
    // Keeps the thread alive long enough for the zero wait to find it still running.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  });
  while (!go) std::this_thread::yield();
  EXPECT_EQ(WaitForSingleObject(foreign, 0), WAIT_TIMEOUT);
  t.join();
  EXPECT_EQ(WaitForSingleObject(foreign, 1000), WAIT_OBJECT_0);
  CloseHandle(foreign);

  Handle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  HANDLE copy = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS));
  EXPECT_NE(copy, event.h);
  // The copy has a handle value of its own but the same object behind it, so a signal through one
  // is seen through the other.
  SetEvent(copy);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  HANDLE moved = nullptr;
  // Closing the source is part of the duplication. The old handle is therefore dead afterwards,
  // and only moved still needs closing.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), copy, GetCurrentProcess(), &moved, 0, FALSE,
                              DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE));
  EXPECT_FALSE(CloseHandle(copy));
  EXPECT_TRUE(CloseHandle(moved));
  EXPECT_FALSE(DuplicateHandle(GetCurrentProcess(), copy, GetCurrentProcess(), &moved, 0, FALSE, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Threads, BadHandlesAndArguments) {
  DWORD code = 0;
  HANDLE bogus = reinterpret_cast<HANDLE>(0x999990);
  EXPECT_FALSE(GetExitCodeThread(bogus, &code));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // Failure is -1 because 0 is a valid suspend count.
  EXPECT_EQ(ResumeThread(bogus), static_cast<DWORD>(-1));
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  Handle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  EXPECT_FALSE(GetExitCodeThread(event, &code));  // not a thread
}

}  // namespace
