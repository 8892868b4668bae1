// The test stand-in of the printer overlay library (module kind 26): every
// call is appended to the file ZUN_PRINTER_LIBRARY_LOG names, one line of
// its name and arguments; ZUN_PR_ERROR, when set, makes Pr_SetOverlay and
// Pr_ClearOverlay fail with that error number. Never installed.
#include <cstdio>
#include <cstdlib>

#include "w32spool/w32spool.h"

namespace {

void note(const char* format, const char* a, const char* b = "", unsigned long c = 0, unsigned long d = 0) {
  if (const char* log = std::getenv("ZUN_PRINTER_LIBRARY_LOG")) {
    if (FILE* f = std::fopen(log, "a")) {
      std::fprintf(f, format, a, b, c, d);
      std::fputc('\n', f);
      std::fclose(f);
    }
  }
}

int answer(DWORD* error) {
  const char* failure = std::getenv("ZUN_PR_ERROR");
  if (!failure) return 1;
  *error = DWORD(std::strtoul(failure, nullptr, 10));
  return 0;
}

}  // namespace

ZUN_EXPORT int Pr_SetOverlay(LPCSTR printer, LPCSTR path, DWORD* values, DEVMODEA*, DWORD* error) {
  note("Pr_SetOverlay|%s|%s|%lu,%lu", printer, path, values[0], values[1]);
  return answer(error);
}

ZUN_EXPORT int Pr_ClearOverlay(LPCSTR printer, DEVMODEA*, DWORD* error) {
  note("Pr_ClearOverlay|%s", printer);
  return answer(error);
}

ZUN_EXPORT int Pr_SetScale(void) { return 1; }
ZUN_EXPORT int Pr_ClearScale(void) { return 1; }
