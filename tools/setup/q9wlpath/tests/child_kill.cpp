// A second process for the replacement tests, on the test's home:
//   Q9wlpath_child_kill CHECKPOINT FOLDER
// adds FOLDER to the start-up file and is killed (SIGKILL) at CHECKPOINT.
// Exits with the export's result when it gets that far.
#include "q9wlpath/q9wlpath.h"
#include "w32base/testapi.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  ZunTestKillAtCheckpoint(argv[1]);
  return AddToStartupFile(argv[2]);
}
