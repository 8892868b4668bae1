/*
 * Decodes in one forward pass over two kinds of item, told apart by the top bit of the first byte:
 * a fill item continues at the running position, while a literal block carries its own offset and
 * moves that position.
 */
#include "decoder.h"

#include <cstring>

namespace q9tvmcmp {

namespace {

constexpr BYTE kFillItem = 0x80;
constexpr DWORD kFillItemSize = 3;
constexpr DWORD kHeaderSize = 4;

DWORD wordAt(const BYTE* p) { return static_cast<DWORD>(p[0]) << 8 | p[1]; }

}  // namespace

bool walkItems(const BYTE* data, DWORD length, DWORD held, BYTE* target) {
  DWORD at = 0;
  DWORD position = 0;
  while (at < length) {
    const BYTE* item = data + at;
    const DWORD left = length - at;
    if (item[0] & kFillItem) {
      if (left < kFillItemSize) return false;
      const DWORD count = wordAt(item) & 0x7FFF;
      // position never exceeds held, so the subtraction cannot wrap.
      if (count > held - position) return false;
      if (target) std::memset(target + position, item[2], count);
      position += count;
      at += kFillItemSize;
    } else {
      if (left < kHeaderSize) return false;
      const DWORD count = wordAt(item);
      const DWORD offset = wordAt(item + 2);
      // offset is compared with held first, which keeps held - offset from wrapping.
      if (count > left - kHeaderSize || offset > held || count > held - offset) return false;
      if (target) std::memcpy(target + offset, item + kHeaderSize, count);
      position = offset + count;
      at += kHeaderSize + count;
    }
  }
  return true;
}

}  // namespace q9tvmcmp
