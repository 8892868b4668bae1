// The layer's test API: hooks that tests call to steer the layer. Production
// code never calls these, and no environment switch replaces them.
#pragma once

#include "w32base/types.h"

// Sleep() sleeps its time multiplied by scale; 0 skips the sleeps, 1 (the
// default) sleeps as asked. Retry loops of the system sleep through Sleep().
W32API void ZunTestSetSleepScale(double scale);
// The time-outs of WaitForSingleObject, WaitForMultipleObjects and the
// message waits are multiplied by scale (1, the default, waits as asked;
// INFINITE stays INFINITE), so that a test reaches a time-out of minutes.
W32API void ZunTestSetWaitScale(double scale);
// The time-out that the layer's waits use for milliseconds under the wait
// scale; for the layer's other libraries.
W32API DWORD ZunTestScaledWait(DWORD milliseconds);

// The k-th next call (1 = the next one) of the layer function named fn fails
// with error; calls before and after it behave normally. k 0 removes the rule.
W32API void ZunTestFailCall(const char* fn, int k, DWORD error);
// The count calls from the k-th next one on (k 1 = the next one) of fn fail
// with error, e.g. to run a retry loop to its end.
W32API void ZunTestFailCalls(const char* fn, int k, int count, DWORD error);

// For the layer's other libraries (drawing, windows, printing ...): TRUE when
// a ZunTestFailCall rule makes this call of fn fail; the rule's error is then
// the thread's last error. They call it first thing in fallible functions.
W32API BOOL ZunTestCallFails(const char* fn);
// Removes every failure rule and the short-read rule.
W32API void ZunTestClearFailures(void);

// The k-th next ReadFile call (1 = the next one) succeeds but delivers at
// most `delivered` bytes, fewer than it was asked for, as a pipe or a
// network file may; calls before and after it read as usual. k 0 removes
// the rule.
W32API void ZunTestShortReadFile(int k, DWORD delivered);
// Call counts of the layer functions that can be failed by a rule: from the
// first ZunTestResetCallCounts on, every call of such a function is counted
// by name; a reset sets every count back to 0.
W32API void ZunTestResetCallCounts(void);
W32API LONG ZunTestCallCount(const char* fn);
// Kills the process with SIGKILL when it reaches the checkpoint named name,
// so that a test sees what a crash at that moment leaves on disk; null or ""
// turns it off.
W32API void ZunTestKillAtCheckpoint(const char* name);
// For the system's libraries: marks a moment at which a crash matters (the
// steps of replacing a file). Does nothing unless a test asked for a kill
// there.
W32API void ZunTestCheckpoint(const char* name);

// Runs the detach entry of the library module, then its attach entry, as a
// process that freed the library and loaded it again would, while its code
// stays loaded (a library linked at load time included): what the library
// keeps for the process starts afresh. FALSE for a handle that is no library,
// or when the attach refuses (error 1114).
W32API BOOL ZunTestRestartModule(HMODULE module);

// Whether the thread waits in EnterCriticalSection for a section that
// another thread holds: a test sees a call wait for a lock without taking
// a pause as proof.
W32API BOOL ZunTestThreadWaitsForCriticalSection(DWORD threadId);
// The threads inside a wait on the event (WaitForSingleObject and
// WaitForMultipleObjects); -1 for a handle that is no event.
W32API LONG ZunTestEventWaiters(HANDLE hEvent);

// Sets the clock that GetSystemTime, GetLocalTime, GetSystemTimeAsFileTime
// and GetTickCount report, as milliseconds since 1970-01-01 UTC; the clock
// then runs on from there. ZunTestAdvanceClock moves it forward.
// ZunTestRealClock returns to the real clock.
W32API void ZunTestSetClock(LONGLONG unixMilliseconds);
W32API void ZunTestAdvanceClock(LONGLONG milliseconds);
W32API void ZunTestRealClock(void);

// Sets what GetVersion and GetVersionExA report.
W32API void ZunTestSetVersion(DWORD major, DWORD minor, DWORD build, DWORD platformId, const char* csdVersion,
                              BYTE productType, WORD suiteMask);
// Returns to the built-in version (NT 5.1, build 2600, Service Pack 3).
W32API void ZunTestResetVersion(void);

// GetDiskFreeSpaceExA answers that many free bytes (to the caller and in
// all) for paths on the drive letter; 0 returns to the real figure.
W32API void ZunTestSetDiskFreeSpace(char drive, ULONGLONG bytes);

// Delayed file operations compare this boot id, instead of the kernel's,
// with the one the home remembers: a new id stands for a new boot of the
// machine. Null returns to the kernel's boot id.
W32API void ZunTestSetBootId(LPCSTR bootId);
