// Reads outside bytes as a caller's user media table and registers it in
// a form cache of its own.
#include <cstddef>
#include <cstdint>

#include "media_walk.h"
#include "user_media_image.h"

HINSTANCE mpModuleInstance() { return nullptr; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UserMediaImage image;
  if (size > 1u << 19 || !image.make(data, size)) return 0;
  MpFormCache cache{};
  PMedCacheEntry entry{};
  cache.capacity = 1;
  cache.entries = &entry;
  cache.freeList.head = cache.freeList.tail = &entry;
  cache.load.recordCodeSystem = 1;
  cache.load.halfSubstitute[0] = '_';
  if (mpccm113_umtbl(&cache, "FUZZ", image.table()) == 0) {
    fuzzWalkMedia(entry.media);
    pmed_Release(entry.media, 1);
  }
  return 0;
}
