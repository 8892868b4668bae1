// A second process for the write-back tests:
//   child_writeback PATH STEP CLOSEFLAGS
// opens the script at PATH, gives MEDNAME in ENVIRONMENT the value "changed",
// and writes it back with CLOSEFLAGS, killed at the checkpoint of write-back
// step STEP (0: runs to the end). Exits 0 when the write-back succeeded,
// 1 when it failed, 2 when the script did not open.
#include <cstdio>
#include <cstdlib>

#include "q9tvscr1/script.h"
#include "q9tvscr1/script_testapi.h"
#include "w32base/testapi.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s PATH STEP CLOSEFLAGS\n", argv[0]);
    return 2;
  }
  PrScriptHandle h = PrScriptOpen(argv[1], PRSCRIPT_OPEN_TOLERANT);
  if (h == PRSCRIPT_NO_HANDLE) return 2;
  if (PrScriptSetKeyValue(h, 0, 1, nullptr, "changed", 0) != 0) return 1;
  ZunTestKillAtCheckpoint(PrScriptStepCheckpoint(std::atoi(argv[2])));
  return PrScriptClose(h, static_cast<DWORD>(std::strtoul(argv[3], nullptr, 0))) == 0 ? 0 : 1;
}
