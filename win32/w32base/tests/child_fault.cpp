// Second process of the fault-filter tests: registers a filter that prints
// what it got, then faults as argv[1] says ("divide" or "write"); a second
// argument "joined" sends its standard error to its standard output.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "w32base/w32base.h"

namespace {

LONG WINAPI report(PEXCEPTION_POINTERS e) {
  char line[160];
  int n = std::snprintf(line, sizeof line, "code=%08x params=%u p0=%lx p1=%lx address=%s\n",
                        e->ExceptionRecord->ExceptionCode, e->ExceptionRecord->NumberParameters,
                        static_cast<unsigned long>(e->ExceptionRecord->ExceptionInformation[0]),
                        static_cast<unsigned long>(e->ExceptionRecord->ExceptionInformation[1]),
                        e->ExceptionRecord->ExceptionAddress ? "set" : "null");
  if (write(1, line, n) < 0) return EXCEPTION_CONTINUE_SEARCH;
  return EXCEPTION_CONTINUE_SEARCH;
}

// The sanitizer's own check would stop the division before the processor
// faults.
__attribute__((no_sanitize_undefined, noinline)) int divide(int a, volatile int* b) { return a / *b; }

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::strcmp(argv[2], "joined") == 0) dup2(1, 2);
  SetUnhandledExceptionFilter(report);
  volatile int zero = 0;
  if (argc > 1 && std::strcmp(argv[1], "divide") == 0) return divide(10, &zero);
  if (argc > 1 && std::strcmp(argv[1], "write") == 0) {
    volatile int* nowhere = reinterpret_cast<int*>(static_cast<long>(zero) + 16);
    *nowhere = 1;
  }
  return 0;
}
