// The built-in Shift_JIS table: every double-byte code 0x8140-0xFC4B that
// code page 932 assigns, with its Unicode value, in Shift_JIS order. It is
// made once, at first use, from the layer's own code page 932, so that it
// cannot disagree with the rest of the system.
#include <algorithm>
#include <vector>

#include "q9tvttem/q9tvttem.h"
#include "w32base/w32base.h"

namespace {

struct SjisEntry {
  WORD sjis;
  WCHAR unicode;
};

constexpr WORD kFirstCode = 0x8140;
constexpr WORD kLastCode = 0xFC4B;

bool isLeadByte(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool isSecondByte(unsigned b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

std::vector<SjisEntry> makeTable() {
  std::vector<SjisEntry> table;
  for (unsigned lead = kFirstCode >> 8; lead <= (kLastCode >> 8); ++lead) {
    if (!isLeadByte(lead)) continue;
    for (unsigned second = 0x40; second <= 0xFC; ++second) {
      const WORD code = static_cast<WORD>(lead << 8 | second);
      if (!isSecondByte(second) || code < kFirstCode || code > kLastCode) continue;
      const char bytes[2] = {static_cast<char>(lead), static_cast<char>(second)};
      WCHAR unicode = 0;
      if (MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes, 2, &unicode, 1) == 1) table.push_back({code, unicode});
    }
  }
  return table;
}

const std::vector<SjisEntry>& sjisTable() {
  static const std::vector<SjisEntry> table = makeTable();
  return table;
}

}  // namespace

TTEM_API int TtemSjisTableCount() { return static_cast<int>(sjisTable().size()); }

TTEM_API BOOL TtemSjisTableEntry(int index, WORD* sjis, WCHAR* unicode) {
  const auto& table = sjisTable();
  if (index < 0 || static_cast<size_t>(index) >= table.size()) return FALSE;
  if (sjis) *sjis = table[static_cast<size_t>(index)].sjis;
  if (unicode) *unicode = table[static_cast<size_t>(index)].unicode;
  return TRUE;
}

TTEM_API WCHAR TtemSjisToUnicode(WORD sjis) {
  const auto& table = sjisTable();
  const auto found =
      std::lower_bound(table.begin(), table.end(), sjis, [](const SjisEntry& e, WORD code) { return e.sjis < code; });
  return found != table.end() && found->sjis == sjis ? found->unicode : 0;
}

// A linear search in Shift_JIS order: a character that code page 932 holds
// twice gets its lower code (names are short, so the search is cheap).
TTEM_API WORD TtemUnicodeToSjis(WCHAR unicode) {
  for (const SjisEntry& e : sjisTable()) {
    if (e.unicode == unicode) return e.sjis;
  }
  return 0;
}
