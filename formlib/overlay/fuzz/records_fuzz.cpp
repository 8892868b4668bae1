// Reads outside bytes as an overlay file (through a temporary file) and
// walks the records of what was read, and of the raw bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "q9tvovl1/overlay_records.h"

namespace {

void walk(const BYTE* data, int available) {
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 20) return 0;
  walk(data, static_cast<int>(size));
  char path[] = "/tmp/ovlfuzzXXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  const bool written = write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  if (written) {
    std::vector<BYTE> buffer(65536);
    int capacity = static_cast<int>(buffer.size()), readSize = 0;
    char kind = 0;
    SHORT textCode = 0, dataKind = 0;
    if (foreaddata(FCS_MODE_READ, 3, path, buffer.data(), &capacity, &readSize, &kind, &textCode, &dataKind, nullptr,
                   nullptr) == 0) {
      const int start = kind == 1 ? 384 : 260;
      walk(buffer.data() + start, readSize - start);
      char id[8];
      pcom_fogetid(buffer.data(), 1, id);
    }
  }
  std::remove(path);
  return 0;
}
