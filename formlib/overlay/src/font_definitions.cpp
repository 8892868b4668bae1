// Font definition records: the 8-byte font names an overlay's texts select
// by number, gathered into the overlay's font table.
#include <cstring>
#include <vector>

#include "decoder_internal.h"
#include "w32base/module_abi.h"

using namespace fodecode;

namespace {

constexpr int kNameSize = 8;
constexpr int kTableLimit = static_cast<int>(sizeof(FoFontTable::names));

// The body of a chained-length record from its first length word: the
// chunks' bytes joined. False when a length word or chunk runs past
// available.
bool joinChunks(const BYTE* p, int available, std::vector<BYTE>* body) {
  int at = 0;
  for (;;) {
    if (at + 2 > available) return false;
    const unsigned w = be16(p + at);
    const int n = static_cast<int>(w & 0x7FFF);
    if (at + 2 + n > available) return false;
    body->insert(body->end(), p + at + 2, p + at + 2 + n);
    at += 2 + n;
    if (!(w & 0x8000)) return true;
  }
}

const BYTE* replacementOf(const BYTE* name, const FoFontReplacement* table) {
  for (; table && table->from[0] != 0; ++table)
    if (std::memcmp(table->from, name, kNameSize) == 0) return table->to;
  return name;
}

}  // namespace

ZUN_EXPORT int foreadfontdef(const BYTE* record, int length, FoFontTable* target,
                             const FoFontReplacement* replacements) {
  if (!record || !target || length < 2 || target->used < 0 || target->used > kTableLimit) return 0;
  if (record[0] == 0x11 && record[1] == 0xBF) {
    record += 2;
    length -= 2;
  }
  std::vector<BYTE> body;
  if (!joinChunks(record, length, &body) || body.size() % kNameSize != 0) return 0;
  if (static_cast<long long>(target->used) + static_cast<long long>(body.size()) > kTableLimit) return 0;
  for (std::size_t at = 0; at < body.size(); at += kNameSize) {
    std::memcpy(target->names + target->used, replacementOf(body.data() + at, replacements), kNameSize);
    target->used += kNameSize;
  }
  return 1;
}
