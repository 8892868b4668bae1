// A second process for the delayed-move tests, on the same ZUN_HOME:
//   FROM TO [replace]   MoveFileExA(FROM, TO, MOVEFILE_DELAY_UNTIL_REBOOT ...)
//   FROM -              the same with no target: a deletion at the next boot
// Exits 0 on success, else with the error number (at most 255).
#include <cstring>

#include "w32base/w32base.h"

int main(int argc, char** argv) {
  if (argc < 3) return 255;
  DWORD flags = MOVEFILE_DELAY_UNTIL_REBOOT;
  if (argc > 3 && std::strcmp(argv[3], "replace") == 0) flags |= MOVEFILE_REPLACE_EXISTING;
  const char* target = std::strcmp(argv[2], "-") == 0 ? nullptr : argv[2];
  if (MoveFileExA(argv[1], target, flags)) return 0;
  const DWORD e = GetLastError();
  return e == 0 || e > 255 ? 255 : static_cast<int>(e);
}
