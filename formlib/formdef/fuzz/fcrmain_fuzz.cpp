// Fuzz target: fcrmain on a form-definition image in memory, then the
// writer on what it loaded.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "q9tvsmda/q9tvsmda.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const BYTE sub1[] = {'_', 0}, sub2[] = {0x81, 0x51, 0};
  std::vector<BYTE> image(data, data + size);
  FormDefDirEntry directory[FORMDEF_DIRECTORY_ENTRIES]{};
  FormDefBlock blocks[FORMDEF_BLOCK_ENTRIES]{};
  FormDefRequest request{};
  FormDefContext context{};
  FormDefDiag diag{};
  diag.quiet = 1;
  request.name = reinterpret_cast<const char*>(image.data());
  request.sub1 = sub1;
  request.sub2 = sub2;
  request.openState = 2;
  request.handle = INT(image.size());
  request.target = size % 2 ? 4 : 128;
  request.order = (size / 2) % 2;
  context.loadTables = 1;
  context.fixup = 1;
  context.failFree = 2;
  context.directory = directory;
  context.blocks = blocks;
  if (!image.empty()) fcrmain(&request, &context, &diag, 1);
  fcrcancel(&request, &context, &diag);
  return 0;
}
