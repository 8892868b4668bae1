// Reads outside bytes as an overlay file (through a temporary file) and
// walks the records of what was read, and of the raw bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "q9tvovl1/overlay_decoders.h"
#include "q9tvovl1/overlay_records.h"

namespace {

// Feeds one fuzz input to the record reader and to eight drawing decoders, first as raw bytes and
// then as the stream foreaddata places in a buffer from a temporary file. walk steps by the record
// lengths it is told, while decode starts again at the beginning for each decoder and lets it move
// its own position. Return codes only steer the loops; no decoded value is compared with an
// expected one.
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
    // A zero length would leave at unchanged and repeat the same record forever.
    if (rc != 0 || length == 0) break;
    at += length;
  }
}

// Runs every decoder over the stream until it fails or stops advancing.
void decode(const BYTE* data, int available) {
  FoOptions options{};
  fosetlinedef(&options);
  fosetorgpoint(&options, 100, -100);
  for (int decoder = 0; decoder < 8; ++decoder) {
    const BYTE* p = data;
    int left = available;
    for (int round = 0; round < 64 && left > 0; ++round) {
      const BYTE* before = p;
      FoDrawInfo info{};
      int a = 0, b = 0, c = 0;
      SHORT value = 0, width = 0;
      int rc = -1;
      switch (decoder) {
        case 0: rc = fordline(&p, &left, &info, 240, &a, &b, &c, &value, &width, &options); break;
        case 1: rc = fordsegline(&p, &left, &info, 400, &a, &b, &options); break;
        case 2: rc = fordrect(&p, &left, &info, 1440, &a, &b, &options); break;
        case 3: rc = fordcircle(&p, &left, &info, 160, &a, &b, &options); break;
        case 4: rc = fordellipse(&p, &left, &info, 240, &a, &b, &c, &options); break;
        case 5: rc = fordarchatch(&p, &left, &info, 240, &a, &b, &options); break;
        case 6: {
          FoImageInfo image{};
          FoImageCorners corners{&a, &b};
          rc = fordbmpimg(&p, &left, &image, 240, &corners, &options);
          break;
        }
        case 7: {
          FoTextInfo text{};
          FoTextContext context{};
          context.startOut = &a;
          context.position1 = &b;
          context.position2 = &c;
          // Rounds 0 to 3 pair data kinds 0, 1, 2, 3 with text codes 2, 3, 2, 3; then the pairs
          // repeat.
          context.dataKind = static_cast<BYTE>(round % 4);
          context.textCode = static_cast<SHORT>(2 + round % 2);
          rc = fordcharacter(&p, &left, &text, 240, &context, &options);
          break;
        }
      }
      if (rc != 0 || p == before) break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // 1 << 20 is 1048576 bytes, which also keeps the casts of size to int exact.
  if (size > 1 << 20) return 0;
  walk(data, static_cast<int>(size));
  decode(data, static_cast<int>(size));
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
      // Kind 1 has a 256-byte header and a 128-byte block header before its stream, 256 + 128 =
      // 384; otherwise 4 bytes follow the header, 256 + 4 = 260.
      const int start = kind == 1 ? 384 : 260;
      walk(buffer.data() + start, readSize - start);
      decode(buffer.data() + start, readSize - start);
      char id[8];
      pcom_fogetid(buffer.data(), 1, id);
    }
  }
  // Reached also after a short write or a refused file, so the temporary file goes in those cases
  // too.
  std::remove(path);
  return 0;
}
