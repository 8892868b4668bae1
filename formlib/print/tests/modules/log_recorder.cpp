// A test stand-in of the print log library: a log context with the library's
// head, error snapshots appended as "routine|callee|status" lines to the file
// named by MP10_TEST_LOG_FILE.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "w32base/w32base.h"

namespace {
struct LogHead {
  HGLOBAL blockHandle;
  char tag[8];
  DWORD flags;
};
struct LogSnapshot {
  BYTE head[16];
  LPCSTR sourcePath;
  DWORD line;
  BYTE unset[8];
  LPCSTR routine;
  DWORD routineStatus;
  LPCSTR callee;
  DWORD calleeCode;
};
}  // namespace

ZUN_EXPORT void* MpLog_LibraryOpen(LPDWORD errorWord) {
  *errorWord = 0;
  auto* head = static_cast<LogHead*>(std::calloc(1, sizeof(LogHead)));
  std::memcpy(head->tag, "LOGTBL", 7);
  return head;
}

ZUN_EXPORT void MpLog_LibraryClose(void* log) { std::free(log); }

ZUN_EXPORT int MpLog_ErrorSnapShot(void*, const LogSnapshot* s) {
  const char* path = std::getenv("MP10_TEST_LOG_FILE");
  if (!path) return 0;
  FILE* f = std::fopen(path, "a");
  if (!f) return 0;
  std::fprintf(f, "%s|%s|%08x\n", s->routine, s->callee, s->routineStatus);
  std::fclose(f);
  return 1;
}
