// Line reading for outside programs, and the option scanner's exported state.
#include <cstring>

#include "engine.h"

extern "C" {
__attribute__((visibility("default"))) char* zun_optarg = nullptr;
__attribute__((visibility("default"))) int zun_opterr = 0;
__attribute__((visibility("default"))) int zun_optind = 0;
}

namespace {
int zunFgetsValue = 0;
}

// Hands back the buffer on success and null when nothing was read. A text longer than
// ZUN_FGETS_LONGEST with no newline at that index gives the pointer value -2, so callers must test
// for it before dereferencing.
ZUN_EXPORT char* ZunFgets(char* buffer, int size, Zun1Win32File* file) {
  char* line = Zun1Win32_fgets(buffer, size, file);
  if (!line) return nullptr;
  if (std::strlen(line) > ZUN_FGETS_LONGEST && line[ZUN_FGETS_LONGEST] != '\n') return reinterpret_cast<char*>(-2);
  return line;
}

ZUN_EXPORT void SetZunFgets(int value) { zunFgetsValue = value; }
