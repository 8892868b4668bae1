// A judge library for tests: DoldJudgeSD records the four arguments of
// every call and answers what the test set.
#include <atomic>
#include <mutex>

#include "w32base/module_abi.h"
#include "w32base/types.h"

namespace {

std::mutex gMutex;
LONG gAnswer = 0;
LONG gCalls = 0;
ULONG_PTR gLast[4] = {};

}  // namespace

ZUN_EXPORT LONG DoldJudgeSD(ULONG_PTR session, ULONG_PTR feedback, ULONG_PTR recorded, ULONG_PTR reserved) {
  std::lock_guard lock(gMutex);
  ++gCalls;
  gLast[0] = session;
  gLast[1] = feedback;
  gLast[2] = recorded;
  gLast[3] = reserved;
  return gAnswer;
}

// The answer of the following calls.
ZUN_EXPORT void ZunSimJudgeAnswer(LONG answer) {
  std::lock_guard lock(gMutex);
  gAnswer = answer;
}

// The number of calls so far; the last call's arguments into last.
ZUN_EXPORT LONG ZunSimJudgeCalls(ULONG_PTR* last) {
  std::lock_guard lock(gMutex);
  if (last) {
    for (int i = 0; i < 4; ++i) last[i] = gLast[i];
  }
  return gCalls;
}
