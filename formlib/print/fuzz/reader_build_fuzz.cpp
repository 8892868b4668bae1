// Reads outside bytes as a form-definition file through the reader (an
// image in memory) and builds a media definition from its tables.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "media_walk.h"
#include "reader_tables.h"

// Each input goes through the reader, and only a successful read of kind 0 goes on to the media
// build. The definition is walked once both the build and the grid conversion return 0. The
// binding holds the request, context and tables throughout.
HINSTANCE mpModuleInstance() { return nullptr; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 19) return 0;
  auto b = std::make_unique<PMedReaderBinding>();
  FormDefRequest& r = b->request;
  const BYTE half[2] = {'_', 0}, full[3] = {0x81, 0x51, 0};
  // The name field carries the image's address and handle its byte count, so no terminator is
  // needed.
  r.name = reinterpret_cast<const char*>(data);
  r.openState = 2;
  r.handle = INT(size);
  r.sub1 = half;
  r.sub2 = full;
  r.keep25 = r.keep26 = 1;
  r.textForm = 0xC0;
  r.openMode = 1;
  r.target = 4;
  r.targetNum = 2;
  r.flags = 3;
  pmed_BindContext(b.get());
  b->context.failFree = 2;
  if (fcrmain(&r, &b->context, &b->diag, 1) >= 0 && r.kind == 0) {
    PMedLoadParams load{};
    load.recordCodeSystem = 1;
    load.halfSubstitute[0] = '_';
    LONG error = 0, detail = 0;
    PMedLoadWork work{};
    work.lastError = &error;
    work.lastDetail = &detail;
    work.optionFlags = 0;
    PMedDef* m = pmed_NewDef();
    if (m && pmed_BuildFromHeader(m, &work, b->directory[FORMDEF_CONVERTED].data, &load) == 0 &&
        pmed_ConvertGrid(m) == 0)
      fuzzWalkMedia(m);
    // Also reached when the build fails.
    pmed_Release(m, 1);
  }
  // Runs after failed reads too, and after the build has finished with the reader's tables.
  fcmfree(&b->context, &b->diag, 2);
  return 0;
}
