// Reads outside bytes as a media record stream and walks what was built.
#include <cstddef>
#include <cstdint>

#include "media_walk.h"

HINSTANCE mpModuleInstance() { return nullptr; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  int error = 0;
  PMedDef* m = pmed_LoadStream(data, DWORD(size), &error);
  if (!m) return 0;
  fuzzWalkMedia(m);
  pmed_Release(m, 0);
  return 0;
}
