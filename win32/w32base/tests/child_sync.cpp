// A second process for the tests of named objects: it opens what the test
// made and acts on it. Exit codes: 0 done, 1 a wait timed out, 3 bad block
// content, 10 + the error when an open failed, 64 bad usage.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "w32base/w32base.h"

namespace {

int openFailed() { return 10 + static_cast<int>(GetLastError()); }

// The host side of the plug-in channel: copies the text out of the block,
// answers in its second half, tells the test twice and waits to be let go.
int host(const char* mapping, const char* semaphore, const char* event) {
  HANDLE block = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, mapping);
  HANDLE posted = OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, semaphore);
  HANDLE done = OpenEventA(EVENT_ALL_ACCESS, FALSE, event);
  if (!block || !posted || !done) return openFailed();
  auto* view = static_cast<char*>(MapViewOfFile(block, FILE_MAP_ALL_ACCESS, 0, 0, 4096));
  if (!view) return openFailed();
  const std::string text(view);
  if (text.rfind("[Profile]", 0) != 0) return 3;
  std::snprintf(view + 2048, 2048, "ack %zu", text.size());
  if (!ReleaseSemaphore(posted, 2, nullptr)) return 4;
  const DWORD result = WaitForSingleObject(done, 10000);
  UnmapViewOfFile(view);
  CloseHandle(block);
  return result == WAIT_OBJECT_0 ? 0 : 1;
}

// Takes the mutex, says so, and ends while owning it: by returning from
// main, by _exit (no exit handlers), or by being killed while it waits.
int ownMutex(const char* mutexName, const char* eventName, const std::string& how) {
  HANDLE mutex = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, mutexName);
  HANDLE owned = OpenEventA(EVENT_ALL_ACCESS, FALSE, eventName);
  if (!mutex || !owned) return openFailed();
  if (WaitForSingleObject(mutex, 10000) != WAIT_OBJECT_0) return 1;
  SetEvent(owned);
  if (how == "exit") return 0;
  if (how == "_exit") _exit(0);
  for (;;) pause();
}

int waitEvent(const char* name, DWORD ms) {
  HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, name);
  if (!event) return openFailed();
  return WaitForSingleObject(event, ms) == WAIT_OBJECT_0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "host" && argc == 5) return host(argv[2], argv[3], argv[4]);
  if (mode == "own-mutex" && argc == 5) return ownMutex(argv[2], argv[3], argv[4]);
  if (mode == "wait-event" && argc == 4) return waitEvent(argv[2], static_cast<DWORD>(std::atoi(argv[3])));
  std::fprintf(stderr, "usage: %s host|own-mutex|wait-event ...\n", argv[0]);
  return 64;
}
