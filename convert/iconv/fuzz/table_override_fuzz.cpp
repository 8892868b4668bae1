#include <cstddef>
#include <cstdint>
#include <string>

#include "joqframe.h"
#include "table_layout.h"

// An installation's table file: the first byte picks the table, the rest is
// its content. What the check accepts must be safe for the routines' walks.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto& all = joqtables::layouts();
  const joqtables::Layout& layout = all[data[0] % all.size()];
  const std::span<const std::uint8_t> table(data + 1, size - 1);
  if (!joqtables::checkTable(layout, table).empty()) return 0;
  for (const joqtables::Region& r : layout.regions) {
    if (r.kind != joqtables::RegionKind::Entries && r.kind != joqtables::RegionKind::Codes) continue;
    joqframe::PairTable t;
    if (r.kind == joqtables::RegionKind::Entries) {
      t = joqframe::pairTableAt(table.data() + r.at, r.index - r.at);
    } else {
      t.list = table.data() + r.at;
      t.listIndex = r.index ? table.data() + r.index : nullptr;
    }
    for (int lead = 0; lead < 256; ++lead) {
      for (int trail = 0; trail < 256; trail += 7) {
        WORD target;
        joqframe::lookupPair(t, static_cast<BYTE>(lead), static_cast<BYTE>(trail), &target);
        joqframe::listed(t, static_cast<BYTE>(lead), static_cast<BYTE>(trail));
      }
    }
  }
  return 0;
}
