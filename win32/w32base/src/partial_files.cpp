// Partial files of documents that a killed process left behind (files.h).
// Their names carry the writer's process id; a writer that is gone can no
// longer end the document, and a living one holds its file unshared, so
// that even a reused id never loses a document being written.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "internal.h"

namespace {

// The writer's process id of "<output>.part-<pid>" or "<output>.part-<pid>-<job>",
// or 0 for another name.
pid_t writerOf(const std::string& name) {
  const size_t at = name.rfind(".part-");
  if (at == std::string::npos) return 0;
  const char* digits = name.c_str() + at + 6;
  char* end = nullptr;
  const unsigned long pid = std::strtoul(digits, &end, 10);
  if (end == digits || pid == 0 || pid > 0x7FFFFFFF) return 0;
  if (*end == '-') {
    const char* job = end + 1;
    std::strtoul(job, &end, 10);
    if (end == job) return 0;
  }
  return *end == '\0' ? pid_t(pid) : 0;
}

bool gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

W32API void ZunRemoveDeadPartialFiles(LPCSTR folder) {
  if (!folder) return;
  const DWORD savedError = GetLastError();
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((std::string(folder) + "*.part-*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const pid_t writer = writerOf(found.cFileName);
      if (writer == 0 || writer == getpid() || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
      if (gone(writer)) DeleteFileA((std::string(folder) + found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  SetLastError(savedError);
}
