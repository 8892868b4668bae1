// A fresh process on the test's home after a new boot of the machine:
//   J9HUINST_child_boot BOOT-ID PATH
// Its first use of the home carries out what is pending. Exits 0 when PATH
// is gone afterwards, 1 when it is still there.
#include "w32base/testapi.h"
#include "w32base/w32base.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  ZunTestSetBootId(argv[1]);
  return GetFileAttributesA(argv[2]) == INVALID_FILE_ATTRIBUTES ? 0 : 1;
}
