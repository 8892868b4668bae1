// Threads: CreateThread on POSIX threads, suspension until ResumeThread, exit
// codes, priorities (kept, not applied: an unprivileged Linux process cannot
// raise them), the current thread and process, and DuplicateHandle within the
// process.
#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include "sync_internal.h"

namespace {

class ThreadObject : public zun::KernelObject {
 public:
  ThreadObject() : KernelObject(zun::ObjectKind::Thread) {}
  bool waitable() const override { return true; }
  DWORD tryAcquire() override { return finished() ? WAIT_OBJECT_0 : WAIT_TIMEOUT; }

  bool finished() {
    std::lock_guard lock(mutex);
    return done;
  }
  void finish(DWORD code) {
    {
      std::lock_guard lock(mutex);
      exitCode = code;
      done = true;
    }
    zun::notifyObjectChange();
  }

  std::mutex mutex;
  std::condition_variable changed;
  LPTHREAD_START_ROUTINE start = nullptr;
  LPVOID parameter = nullptr;
  DWORD suspendCount = 0;
  bool running = false;  // the new thread has told its id
  bool done = false;
  DWORD exitCode = STILL_ACTIVE;
  DWORD exitRequested = 0;  // what ExitThread asked for
  int priority = THREAD_PRIORITY_NORMAL;
  DWORD threadId = 0;
};

// The calling thread's object: made by CreateThread, or made on demand for a
// thread that the layer did not start (then it ends with exit code 0).
struct CurrentThread {
  std::shared_ptr<ThreadObject> object;
  bool adopted = false;
  ~CurrentThread() {
    if (adopted && object) object->finish(0);
  }
};
thread_local CurrentThread current;

std::shared_ptr<ThreadObject> currentThreadObject() {
  if (!current.object) {
    current.object = std::make_shared<ThreadObject>();
    current.object->threadId = GetCurrentThreadId();
    current.object->running = true;
    current.adopted = true;
  }
  return current.object;
}

bool isCurrentThreadPseudo(HANDLE h) { return reinterpret_cast<LONG_PTR>(h) == -2; }
bool isCurrentProcessPseudo(HANDLE h) { return reinterpret_cast<LONG_PTR>(h) == -1; }

// Runs when the thread function returns or ExitThread unwinds the thread:
// first the mutexes it owns are abandoned, then waiters see it end.
struct ThreadEnd {
  ThreadObject& self;
  DWORD* code;
  ~ThreadEnd() {
    zun::sync::abandonOwnedMutexes();
    self.finish(code ? *code : self.exitRequested);
  }
};

void* runThread(void* arg) {
  std::shared_ptr<ThreadObject> self = std::move(*static_cast<std::shared_ptr<ThreadObject>*>(arg));
  delete static_cast<std::shared_ptr<ThreadObject>*>(arg);
  current.object = self;
  {
    std::unique_lock lock(self->mutex);
    self->threadId = GetCurrentThreadId();
    self->running = true;
    self->changed.notify_all();
    self->changed.wait(lock, [&] { return self->suspendCount == 0; });
  }
  DWORD result = 0;
  DWORD* code = nullptr;
  {
    ThreadEnd end{*self, code};
    result = self->start(self->parameter);
    end.code = &result;
  }
  return nullptr;
}

bool validPriority(int priority) {
  switch (priority) {
    case THREAD_PRIORITY_IDLE:
    case THREAD_PRIORITY_LOWEST:
    case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_NORMAL:
    case THREAD_PRIORITY_ABOVE_NORMAL:
    case THREAD_PRIORITY_HIGHEST:
    case THREAD_PRIORITY_TIME_CRITICAL:
      return true;
    default:
      return false;
  }
}

std::shared_ptr<ThreadObject> threadOf(HANDLE h) {
  if (isCurrentThreadPseudo(h)) return currentThreadObject();
  return zun::lookupAs<ThreadObject>(h);
}

}  // namespace

W32API HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                                  LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
  if (zun::injectedFailure("CreateThread")) return nullptr;
  if (!lpStartAddress) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = std::make_shared<ThreadObject>();
  object->start = lpStartAddress;
  object->parameter = lpParameter;
  object->suspendCount = (dwCreationFlags & CREATE_SUSPENDED) ? 1 : 0;

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  size_t defaultStack = 0;
  pthread_attr_getstacksize(&attributes, &defaultStack);
  // A smaller stack than the default is not granted: the system's threads
  // were sized for Windows' frames, and sanitizers need more.
  if (dwStackSize > defaultStack) pthread_attr_setstacksize(&attributes, dwStackSize);
  auto* arg = new std::shared_ptr<ThreadObject>(object);
  pthread_t thread;
  const int error = pthread_create(&thread, &attributes, runThread, arg);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    delete arg;
    SetLastError(error == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : zun::errorFromErrno(error));
    return nullptr;
  }
  {
    std::unique_lock lock(object->mutex);
    object->changed.wait(lock, [&] { return object->running; });
  }
  if (lpThreadId) *lpThreadId = object->threadId;
  return zun::insertHandle(object);
}

W32API void WINAPI ExitThread(DWORD dwExitCode) {
  std::shared_ptr<ThreadObject> self = currentThreadObject();
  {
    std::lock_guard lock(self->mutex);
    self->exitRequested = dwExitCode;
  }
  if (current.adopted) {
    // Not started by CreateThread: nothing unwinds into ThreadEnd.
    zun::sync::abandonOwnedMutexes();
    self->finish(dwExitCode);
    current.object.reset();
  }
  pthread_exit(nullptr);
}

W32API BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
  auto thread = threadOf(hThread);
  if (!thread) return FALSE;
  if (!lpExitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(thread->mutex);
  *lpExitCode = thread->exitCode;
  return TRUE;
}

W32API DWORD WINAPI ResumeThread(HANDLE hThread) {
  if (zun::injectedFailure("ResumeThread")) return static_cast<DWORD>(-1);
  auto thread = threadOf(hThread);
  if (!thread) return static_cast<DWORD>(-1);
  std::lock_guard lock(thread->mutex);
  const DWORD previous = thread->suspendCount;
  if (previous > 0 && --thread->suspendCount == 0) thread->changed.notify_all();
  return previous;
}

W32API BOOL WINAPI SetThreadPriority(HANDLE hThread, int nPriority) {
  auto thread = threadOf(hThread);
  if (!thread) return FALSE;
  if (!validPriority(nPriority)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(thread->mutex);
  thread->priority = nPriority;
  return TRUE;
}

W32API int WINAPI GetThreadPriority(HANDLE hThread) {
  auto thread = threadOf(hThread);
  if (!thread) return THREAD_PRIORITY_ERROR_RETURN;
  std::lock_guard lock(thread->mutex);
  return thread->priority;
}

W32API DWORD WINAPI GetCurrentThreadId(void) { return static_cast<DWORD>(zun::sync::currentOwner().tid); }
W32API DWORD WINAPI GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }
W32API HANDLE WINAPI GetCurrentProcess(void) { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }
W32API HANDLE WINAPI GetCurrentThread(void) { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2)); }

// Only within this process: both process handles must be GetCurrentProcess().
// The new handle names the same object, so state (a file's position, an
// event's signal) is shared, as on Windows.
W32API BOOL WINAPI DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                                   LPHANDLE lpTargetHandle, DWORD, BOOL, DWORD dwOptions) {
  if (zun::injectedFailure("DuplicateHandle")) return FALSE;
  for (HANDLE process : {hSourceProcessHandle, hTargetProcessHandle}) {
    if (isCurrentProcessPseudo(process)) continue;
    SetLastError(zun::lookupHandle(process) ? ERROR_NOT_SUPPORTED : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::shared_ptr<zun::KernelObject> object;
  if (isCurrentThreadPseudo(hSourceHandle)) {
    object = currentThreadObject();
  } else if (isCurrentProcessPseudo(hSourceHandle)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  } else {
    object = zun::lookupHandle(hSourceHandle);
  }
  if (!object || object->kind() == zun::ObjectKind::Find) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!lpTargetHandle && !(dwOptions & DUPLICATE_CLOSE_SOURCE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (lpTargetHandle) *lpTargetHandle = zun::insertHandle(object);
  if ((dwOptions & DUPLICATE_CLOSE_SOURCE) && !isCurrentThreadPseudo(hSourceHandle)) zun::removeHandle(hSourceHandle);
  return TRUE;
}
