// The run's pool of zeroed blocks: every block lives until the run frees
// the pool at its end.
#include <vector>

#include "script_parser.h"

namespace {
std::vector<void*>& blocks() {
  static std::vector<void*> b;
  return b;
}
}  // namespace

void* ZunAlloc(size_t bytes) {
  void* block = Pvfralloc(bytes);
  if (block) blocks().push_back(block);
  return block;
}

int ZunFree() {
  for (void* block : blocks()) Pvfrfree(block);
  blocks().clear();
  return 0;
}
