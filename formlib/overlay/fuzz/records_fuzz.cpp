// Walks an overlay data stream of outside bytes record by record.
#include <cstddef>
#include <cstdint>

#include "q9tvovl1/overlay_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int available = static_cast<int>(size > 1 << 20 ? 1 << 20 : size);
  foreadkindget(data, available);
  for (int at = 0; at < available;) {
    SHORT cls = 0;
    int length = 0;
    const int rc = foreadclassid(data + at, available - at, &cls, &length);
    if (rc == -100) {
      at += 4;
      continue;
    }
    if (rc != 0 || length == 0) break;
    at += length;
  }
  return 0;
}
