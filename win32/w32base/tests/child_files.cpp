// A second layer process for the file tests.
//   hold PATH ACCESS SHARE [FLAGS]  opens PATH (OPEN_ALWAYS), prints
//                                   "ready ERROR", keeps the handle until
//                                   its standard input ends
//   lock PATH OFFSET LENGTH         opens PATH shared, locks the range,
//                                   prints "ready ERROR", waits the same way
//   open PATH ACCESS SHARE          tries one open, prints its error (0 when
//                                   it opened) and exits
// Numbers may be given in hex with 0x.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "w32base/w32base.h"

namespace {

DWORD number(const char* text) { return static_cast<DWORD>(std::strtoul(text, nullptr, 0)); }

void waitForEndOfInput() {
  char line[64];
  while (std::fgets(line, sizeof line, stdin)) {
  }
}

int hold(const char* path, DWORD access, DWORD share, DWORD flags) {
  HANDLE h = CreateFileA(path, access, share, nullptr, OPEN_ALWAYS, flags, nullptr);
  std::printf("ready %u\n", h == INVALID_HANDLE_VALUE ? GetLastError() : 0u);
  std::fflush(stdout);
  waitForEndOfInput();
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  return 0;
}

int lock(const char* path, DWORD offset, DWORD length) {
  HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         0, nullptr);
  DWORD error = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  if (!error && !LockFile(h, offset, 0, length, 0)) error = GetLastError();
  std::printf("ready %u\n", error);
  std::fflush(stdout);
  waitForEndOfInput();
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  return 0;
}

int tryOpen(const char* path, DWORD access, DWORD share) {
  HANDLE h = CreateFileA(path, access, share, nullptr, OPEN_EXISTING, 0, nullptr);
  std::printf("%u\n", h == INVALID_HANDLE_VALUE ? GetLastError() : 0u);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string verb = argc > 1 ? argv[1] : "";
  if (verb == "hold" && argc >= 5)
    return hold(argv[2], number(argv[3]), number(argv[4]), argc > 5 ? number(argv[5]) : 0);
  if (verb == "lock" && argc == 5) return lock(argv[2], number(argv[3]), number(argv[4]));
  if (verb == "open" && argc == 5) return tryOpen(argv[2], number(argv[3]), number(argv[4]));
  std::fprintf(stderr, "usage: hold|lock|open ...\n");
  return 2;
}
