// Synchronisation, threads, waits, time, interlocked operations and named
// shared memory. Named events, mutexes, semaphores and mappings are shared by
// every process of one ZUN_HOME.
#pragma once

#include "w32base/types.h"

// Declares the waitable objects, threads, locks, clocks, atomic operations and shared mappings of
// the Win32 API. Create and open calls yield handles that the wait calls block on and CloseHandle
// releases, whereas a critical section is a record in the caller's memory, set up by an initialize
// call before its first use and deleted after its last. Shared memory takes two steps, a mapping
// handle and then a view of it, and each is released by its own call.
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
// With at most 64 handles, the index added to a result stays unambiguous: signalled results end at
// 0x3F, below WAIT_ABANDONED_0, and abandoned ones at 0xBF, below WAIT_TIMEOUT.
#define MAXIMUM_WAIT_OBJECTS 64
// GetExitCodeThread reports this for a running thread, so a thread that itself returns 259 looks
// as if it never ended. Waiting on the handle tells the two apart.
#define STILL_ACTIVE 259u

#define SYNCHRONIZE 0x00100000u
#define EVENT_ALL_ACCESS 0x001F0003u
#define EVENT_MODIFY_STATE 0x0002u
#define MUTEX_ALL_ACCESS 0x001F0001u
#define SEMAPHORE_ALL_ACCESS 0x001F0003u
#define SEMAPHORE_MODIFY_STATE 0x0002u

#define PAGE_NOACCESS 0x01u
#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define PAGE_WRITECOPY 0x08u
#define SEC_COMMIT 0x08000000u
#define FILE_MAP_COPY 0x0001u
#define FILE_MAP_WRITE 0x0002u
#define FILE_MAP_READ 0x0004u
#define FILE_MAP_ALL_ACCESS 0x000F001Fu

#define CREATE_SUSPENDED 0x00000004u
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

#define DUPLICATE_CLOSE_SOURCE 0x00000001u
#define DUPLICATE_SAME_ACCESS 0x00000002u

// A recursive critical section; the record holds the layer's own lock.
typedef struct _CRITICAL_SECTION {
  // The lock's state belongs to this record at its address, so the record must not be copied or
  // moved between initialization and deletion.
  void* LockSemaphore;  // the layer's lock object
  LONG LockCount;
  LONG RecursionCount;
  HANDLE OwningThread;
  ULONG_PTR SpinCount;
  void* DebugInfo;
} CRITICAL_SECTION, *LPCRITICAL_SECTION, *PCRITICAL_SECTION;

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);

W32API void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
W32API BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount);
// The owning thread may enter again without blocking, but other threads get in only after as many
// LeaveCriticalSection calls as there were entries.
W32API void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
W32API BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
W32API void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
W32API void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// With bManualReset FALSE, a satisfied wait resets the event, so one SetEvent lets one waiter
// through; with TRUE it stays signalled until ResetEvent. If the name already exists, the existing
// event is opened and both state arguments are ignored.
W32API HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                                  LPCSTR lpName);
W32API HANDLE WINAPI OpenEventA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
W32API BOOL WINAPI SetEvent(HANDLE hEvent);
W32API BOOL WINAPI ResetEvent(HANDLE hEvent);
W32API BOOL WINAPI PulseEvent(HANDLE hEvent);
W32API HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
W32API HANDLE WINAPI OpenMutexA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
W32API BOOL WINAPI ReleaseMutex(HANDLE hMutex);
W32API HANDLE WINAPI CreateSemaphoreA(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount,
                                      LONG lMaximumCount, LPCSTR lpName);
W32API HANDLE WINAPI OpenSemaphoreA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
// A release that would pass the maximum fails and adds nothing: with a count of 2 and a maximum of
// 3, releasing 2 leaves 2.
W32API BOOL WINAPI ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount);

W32API DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
W32API DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds);

W32API HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                                  LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter, DWORD dwCreationFlags,
                                  LPDWORD lpThreadId);
W32API void WINAPI ExitThread(DWORD dwExitCode);
W32API BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
W32API DWORD WINAPI ResumeThread(HANDLE hThread);
W32API BOOL WINAPI SetThreadPriority(HANDLE hThread, int nPriority);
W32API int WINAPI GetThreadPriority(HANDLE hThread);
W32API DWORD WINAPI GetCurrentThreadId(void);
W32API DWORD WINAPI GetCurrentProcessId(void);
W32API HANDLE WINAPI GetCurrentProcess(void);
// A pseudo handle that means whichever thread uses it. To hand it to another thread, turn it into
// a real handle with DuplicateHandle first.
W32API HANDLE WINAPI GetCurrentThread(void);
W32API BOOL WINAPI DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                                   LPHANDLE lpTargetHandle, DWORD dwDesiredAccess, BOOL bInheritHandle,
                                   DWORD dwOptions);
W32API BOOL WINAPI CloseHandle(HANDLE hObject);

W32API void WINAPI Sleep(DWORD dwMilliseconds);
W32API DWORD WINAPI SleepEx(DWORD dwMilliseconds, BOOL bAlertable);
// Wraps to 0 after 2^32 ms, about 49.7 days. Unsigned subtraction still gives the elapsed time:
// from 0xFFFFFFF0 to 0x10 is 0x20, or 32 ms, while comparing the two directly goes wrong.
W32API DWORD WINAPI GetTickCount(void);
W32API void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime);
W32API void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime);
W32API void WINAPI GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);
W32API BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
W32API BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);

W32API LONG WINAPI InterlockedIncrement(LONG volatile* Addend);
W32API LONG WINAPI InterlockedDecrement(LONG volatile* Addend);
W32API LONG WINAPI InterlockedExchange(LONG volatile* Target, LONG Value);
// Returns the value from before the addition, unlike InterlockedIncrement, which returns the new
// one: adding 1 to 5 gives 5 here and 6 there.
W32API LONG WINAPI InterlockedExchangeAdd(LONG volatile* Addend, LONG Value);
// The new value comes before the expected one. The result is the old value, so the exchange took
// place exactly when it equals Comperand.
W32API LONG WINAPI InterlockedCompareExchange(LONG volatile* Destination, LONG Exchange, LONG Comperand);
W32API PVOID WINAPI InterlockedExchangePointer(PVOID volatile* Target, PVOID Value);
W32API PVOID WINAPI InterlockedCompareExchangePointer(PVOID volatile* Destination, PVOID Exchange, PVOID Comperand);

W32API HANDLE WINAPI CreateFileMappingA(HANDLE hFile, LPSECURITY_ATTRIBUTES lpFileMappingAttributes, DWORD flProtect,
                                        DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCSTR lpName);
W32API HANDLE WINAPI OpenFileMappingA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
W32API LPVOID WINAPI MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                                   DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap);
W32API BOOL WINAPI UnmapViewOfFile(LPCVOID lpBaseAddress);
W32API BOOL WINAPI FlushViewOfFile(LPCVOID lpBaseAddress, SIZE_T dwNumberOfBytesToFlush);

#define CreateEvent CreateEventA
#define OpenEvent OpenEventA
#define CreateMutex CreateMutexA
#define OpenMutex OpenMutexA
#define CreateSemaphore CreateSemaphoreA
#define OpenSemaphore OpenSemaphoreA
#define CreateFileMapping CreateFileMappingA
#define OpenFileMapping OpenFileMappingA
