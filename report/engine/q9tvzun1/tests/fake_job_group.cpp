// A stand-in of the print-management product's job-group library
// (j9hujgp2) for the engine's tests: its entries take the argument block
// of the engine's stubs, record their calls, and answer as the test
// queued. Built with FAKE_JG_LEAN it lacks PrJgImmWaitEventMultiD and
// PrJgGetSupportStructLevelD, as an older library does.
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "job_group.h"
#include "w32base/module_abi.h"

namespace {

// Answers job-group calls from shared state that a test sets up beforehand through the FakeJg
// controls. Entries first copy their argument block into a per-name log, which the test reads back
// by count or by last block. Both wait entries take from one queue in the order it was filled, so
// a test queues its events before the engine waits. An event handed out belongs to the engine
// until the free entry deletes it.
struct QueuedEvent {
  LONG_PTR result;
  DWORD index;
  DWORD flags;
  DWORD pages;
  DWORD level;
};

std::mutex mutex;
std::map<std::string, std::vector<std::vector<LONG_PTR>>> calls;
std::deque<QueuedEvent> events;
DWORD lastError = 0;
LONG_PTR supportAnswer = 0;
int refuseWaitStarts = 0;
DWORD refuseError = 0;
LONG_PTR nextWait = 0x100;

// The lock ends with this function, which matters because std::mutex is not recursive: the wait
// entries call this first and lock again afterwards. It reads count + 1 slots, so a block for 3
// arguments must hold 4.
void record(const char* name, const LONG_PTR* args, int count) {
  std::lock_guard lock(mutex);
  calls[name].emplace_back(args, args + count + 1);  // the zero slot after them too
}

// The queued index is not part of the block; the multiple wait hands it out through its own
// argument.
PrJgEventInfo* makeEvent(const QueuedEvent& q) {
  auto* e = new PrJgEventInfo{};
  e->dwSize = sizeof *e;
  e->dwLevel = q.level;
  e->dwFlags = q.flags;
  e->dwPages = q.pages;
  e->dwField28 = 99;
  return e;
}

}  // namespace

// Test controls.
ZUN_EXPORT void FakeJgQueueEvent(LONG_PTR result, DWORD index, DWORD flags, DWORD pages, DWORD level) {
  std::lock_guard lock(mutex);
  events.push_back({result, index, flags, pages, level});
}
ZUN_EXPORT void FakeJgSetError(DWORD error) { lastError = error; }
ZUN_EXPORT void FakeJgSupportAnswer(LONG_PTR answer) { supportAnswer = answer; }
ZUN_EXPORT void FakeJgRefuseWaitStarts(int count, DWORD error) {
  refuseWaitStarts = count;
  refuseError = error;
}
ZUN_EXPORT int FakeJgCallCount(const char* name) {
  std::lock_guard lock(mutex);
  return static_cast<int>(calls[name].size());
}
// The argument block of the last call of name (up to 8 slots).
ZUN_EXPORT void FakeJgLastArgs(const char* name, LONG_PTR* out) {
  std::lock_guard lock(mutex);
  const auto& list = calls[name];
  // With no call on record the caller's buffer stays as it was, so preset it before asking.
  if (list.empty()) return;
  std::memcpy(out, list.back().data(), list.back().size() * sizeof(LONG_PTR));
}

// The library's entries.
ZUN_EXPORT LONG_PTR WINAPI PrJgStartJobProcExD(const LONG_PTR* args) {
  record("PrJgStartJobProcExD", args, 3);
  return 0x1234;
}
ZUN_EXPORT LONG_PTR WINAPI PrJgEndJobProcExD(const LONG_PTR* args) {
  record("PrJgEndJobProcExD", args, 1);
  return 1;
}
ZUN_EXPORT LONG_PTR WINAPI PrJgGetLastErrorD(const LONG_PTR* args) {
  record("PrJgGetLastErrorD", args, 0);
  return lastError;
}
ZUN_EXPORT LONG_PTR WINAPI PrJgSetLastErrorD(const LONG_PTR* args) {
  record("PrJgSetLastErrorD", args, 1);
  lastError = static_cast<DWORD>(args[0]);
  return 1;
}
ZUN_EXPORT LONG_PTR WINAPI PrJgImmWaitStartD(const LONG_PTR* args) {
  record("PrJgImmWaitStartD", args, 3);
  // With a count of 2 the first two starts answer 0 with the chosen error, and the third gets the
  // next wait number.
  if (refuseWaitStarts > 0) {
    --refuseWaitStarts;
    lastError = refuseError;
    return 0;
  }
  return nextWait++;
}
ZUN_EXPORT LONG_PTR WINAPI PrJgImmWaitEventD(const LONG_PTR* args) {
  record("PrJgImmWaitEventD", args, 3);
  std::lock_guard lock(mutex);
  if (events.empty()) {
    lastError = PRJG_ERROR_NOT_YET;
    return 0;
  }
  const QueuedEvent q = events.front();
  events.pop_front();
  // Here a result of 0 means failure, with the error carried in flags; any other result delivers
  // an event and answers 1.
  if (!q.result) {
    lastError = q.flags;  // a failed wait: the error to report
    return 0;
  }
  *reinterpret_cast<PrJgEventInfo**>(args[1]) = makeEvent(q);
  return 1;
}
#ifndef FAKE_JG_LEAN
ZUN_EXPORT LONG_PTR WINAPI PrJgImmWaitEventMultiD(const LONG_PTR* args) {
  record("PrJgImmWaitEventMultiD", args, 5);
  std::lock_guard lock(mutex);
  if (events.empty()) return 258;
  const QueuedEvent q = events.front();
  events.pop_front();
  // The sense is the reverse of the single wait: 0 delivers index and event, while another result
  // is returned as it is and both outputs stay untouched.
  if (q.result == 0) {
    *reinterpret_cast<DWORD*>(args[2]) = q.index;
    *reinterpret_cast<PrJgEventInfo**>(args[3]) = makeEvent(q);
  }
  return q.result;
}
ZUN_EXPORT LONG_PTR WINAPI PrJgGetSupportStructLevelD(const LONG_PTR* args) {
  record("PrJgGetSupportStructLevelD", args, 1);
  return supportAnswer;
}
#endif
ZUN_EXPORT LONG_PTR WINAPI PrJgImmWaitEndD(const LONG_PTR* args) {
  record("PrJgImmWaitEndD", args, 1);
  return 1;
}
ZUN_EXPORT LONG_PTR WINAPI PrJgImmFreeEventD(const LONG_PTR* args) {
  record("PrJgImmFreeEventD", args, 1);
  delete reinterpret_cast<PrJgEventInfo*>(args[0]);
  return 1;
}
