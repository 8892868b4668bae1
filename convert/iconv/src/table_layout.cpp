/*
 * Describes the expected byte layout of each named conversion table and checks table data against
 * it. The list of layouts is built once, on first use, and lookups return pointers into it. A
 * check compares the size first, because the later steps read at fixed offsets, then the values of
 * a class map, then each region in turn. It returns an empty string if all is well, or else a text
 * about the first problem found.
 */
#include "table_layout.h"

#include <array>

namespace joqtables {

namespace {

constexpr std::size_t kIndexBytes = 512;

// The index starts where the list ends, so one number serves as both. entries(0, 2072) is a list
// in bytes 0 to 2071, then 256 two-byte index values up to 2583, so the next region starts at
// 2584.
Region entries(std::size_t at, std::size_t index) { return {RegionKind::Entries, at, index, index}; }
// Index 0 means that the list has none. That is unambiguous because no index can start at the
// beginning of a table.
Region codes(std::size_t at, std::size_t end, std::size_t index = 0) { return {RegionKind::Codes, at, end, index}; }
Region walked(std::size_t at, std::size_t end) { return {RegionKind::WalkedList, at, end, 0}; }
// Takes a size, unlike its neighbours, which take an end: bytes(2604, 96) covers 2604 up to 2700.
Region bytes(std::size_t at, std::size_t size) { return {RegionKind::Bytes, at, at + size, 0}; }

std::vector<Layout> makeLayouts() {
  std::vector<Layout> all;
  for (const char* name :
       {"M_646", "M_ASCII", "M_EASCII", "M_EKANA", "M_JIS8", "M_JKANA", "M_SJIS", "M_UJIS", "M_UNICODE"}) {
    all.push_back({name, TableKind::ClassMap, 512, {}});
  }
  for (const char* name : {"A88592646",    "A88592646DA",  "A88592646DE", "A88592646EN", "A88592646ES", "A88592646FR",
                           "A88592646IT",  "A88592646SV",  "A64628859",   "A646DA28859", "A646DE28859", "A646EN28859",
                           "A646ES28859",  "A646FR28859",  "A646IT28859", "A646SV28859", "ASCII2JIS8",  "ASCII2JIS",
                           "ASCII2EASCII", "ASCII2EKANA",  "JIS82JIS8",   "JIS82JIS",    "JIS82EKANA",  "JKANA2JIS8",
                           "JKANA2EKANA",  "EASCII2ASCII", "EKANA2ASCII", "EKANA2JIS8",  "EKANA2JKANA", "JIS82JKANA"}) {
    all.push_back({name, TableKind::ByteMap, 256, {}});
  }
  for (const char* name : {"EASCII2VUD", "EKANA2VUD", "VUDDVTBL"}) all.push_back({name, TableKind::VudMap, 512, {}});
  // The numbers of a new entry have to add up to its size. For MSJE the last index starts at 2290
  // and takes 512 bytes, which gives 2802.
  auto ex = [&](const char* name, std::size_t size, std::vector<Region> regions) {
    all.push_back({name, TableKind::Exception, size, std::move(regions)});
  };
  // Into VUD.
  ex("SJJC", 2590, {entries(0, 2072), codes(2584, 2590)});
  ex("SJJE", 2584, {entries(0, 2072)});
  ex("MSJC", 712, {entries(0, 200)});
  ex("MSJE", 2802, {entries(0, 1476), codes(1988, 2290, 2290)});
  ex("UJJC", 2796, {entries(0, 2072), walked(2584, 2604), bytes(2604, 96), bytes(2700, 96)});
  ex("UJJE", 5060, {entries(0, 2072), entries(2584, 4356), bytes(4868, 96), bytes(4964, 96)});
  ex("SOJC", 904, {entries(0, 200), bytes(712, 96), bytes(808, 96)});
  ex("SOJE", 2180, {entries(0, 1476), bytes(1988, 96), bytes(2084, 96)});
  ex("JIJC", 2590, {entries(0, 2072), codes(2584, 2590)});
  ex("JIJE", 2584, {entries(0, 2072)});
  // Out of VUD.
  ex("JCJI", 2450, {entries(0, 1928), codes(2440, 2450)});
  ex("JEJI", 3982, {entries(0, 2072), codes(2584, 3470, 3470)});
  ex("JCSJ", 2450, {entries(0, 1928), codes(2440, 2450)});
  ex("JESJ", 3982, {entries(0, 2072), codes(2584, 3470, 3470)});
  ex("JCMS", 708, {entries(0, 196)});
  ex("JEMS", 3020, {entries(0, 1472), codes(1984, 2508, 2508)});
  ex("JCUJ", 2558, {entries(0, 1928), walked(2440, 2460), bytes(2460, 98)});
  ex("JEUJ", 4966, {entries(0, 2072), entries(2584, 4356), bytes(4868, 98)});
  ex("JCSO", 806, {entries(0, 196), bytes(708, 98)});
  ex("JESO", 3982, {entries(0, 1472), codes(1984, 3372, 3372), bytes(3884, 98)});
  // Between EUC and Shift-JIS.
  ex("UJMS", 3418, {entries(0, 820), entries(1332, 1984), codes(2496, 2906, 2906)});
  ex("SOMS", 1376, {entries(0, 44), codes(556, 864, 864)});
  ex("SOSJ", 922, {codes(0, 410, 410)});
  ex("MSUJ", 2496, {entries(0, 820), entries(1332, 1984)});
  ex("MSSO", 1582, {entries(0, 272), entries(784, 1060), bytes(1572, 10)});
  ex("SJSO", 922, {codes(0, 410, 410)});
  return all;
}

// Class and index values are stored low byte first, while the list keys below are read high byte
// first.
std::uint16_t le16(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8));
}

// Checks a list of items of width bytes (key = the first two bytes) that ends
// with a zero key; entry lists and indexed lists must be sorted.
std::string checkIndexedList(std::span<const std::uint8_t> d, const Region& r, std::size_t width) {
  std::vector<std::uint16_t> keys;
  std::size_t p = r.at;
  for (;; p += width) {
    // Tested before the item is read. The closing item must fit in the region as a whole too.
    if (p + width > r.end) return "list at " + std::to_string(r.at) + " has no end inside its region";
    const std::uint16_t key = static_cast<std::uint16_t>((d[p] << 8) | d[p + 1]);
    if (key == 0) break;
    // Four-byte entries must be sorted with or without an index, two-byte codes only if they have
    // one. Equal neighbours fail as well, so a sorted list has no duplicates.
    const bool mustSort = width == 4 || r.index != 0;
    if (mustSort && !keys.empty() && key <= keys.back()) return "list at " + std::to_string(r.at) + " is not sorted";
    keys.push_back(key);
  }
  // p still stands on the closing item, whose second half must be zero too.
  if (width == 4 && (d[p + 2] != 0 || d[p + 3] != 0)) return "list at " + std::to_string(r.at) + " ends unclean";
  if (r.index == 0) return {};
  std::array<long, 256> first;
  first.fill(-1);
  // Walking backwards leaves the lowest position for each lead byte. Keys 8140, 8145 and 8201 give
  // 0 for 81 and 2 for 82.
  for (std::size_t n = keys.size(); n-- > 0;) first[keys[n] >> 8] = static_cast<long>(n);
  for (int b = 0; b < 256; ++b) {
    // A lead byte without keys is stored as 0, the same value as that of the first key's lead
    // byte, so a reader of the index still has to compare the key.
    const long want = first[b] < 0 ? 0 : first[b];
    if (le16(d, r.index + 2 * b) != want) {
      return "index at " + std::to_string(r.index) + " is wrong for byte " + std::to_string(b);
    }
  }
  return {};
}

std::string checkWalkedList(std::span<const std::uint8_t> d, const Region& r) {
  // Items are four bytes long and a zero first byte ends the list. Order is not checked. The
  // region 2584 to 2604 has room for five items, the closing one included.
  for (std::size_t p = r.at; p + 4 <= r.end; p += 4) {
    if (d[p] == 0) return {};
  }
  return "list at " + std::to_string(r.at) + " has no end inside its region";
}

}  // namespace

const std::vector<Layout>& layouts() {
  // Built on the first call and not changed afterwards, so the pointers from findLayout stay
  // valid.
  static const std::vector<Layout> all = makeLayouts();
  return all;
}

const Layout* findLayout(std::string_view name) {
  for (const Layout& l : layouts()) {
    if (l.name == name) return &l;
  }
  return nullptr;
}

std::string checkTable(const Layout& layout, std::span<const std::uint8_t> data) {
  // All offsets used below come from the layout, so data of another size must be turned away
  // before anything is read.
  if (data.size() != layout.size) {
    return "size " + std::to_string(data.size()) + " instead of " + std::to_string(layout.size);
  }
  if (layout.kind == TableKind::ClassMap) {
    for (std::size_t b = 0; b < 256; ++b) {
      if (le16(data, 2 * b) > 7) return "class of byte " + std::to_string(b) + " above 7";
    }
  }
  for (const Region& r : layout.regions) {
    std::string why;
    switch (r.kind) {
      case RegionKind::Entries:
        why = checkIndexedList(data, r, 4);
        break;
      case RegionKind::Codes:
        why = checkIndexedList(data, r, 2);
        break;
      case RegionKind::WalkedList:
        why = checkWalkedList(data, r);
        break;
      case RegionKind::Bytes:
        // For plain bytes only the room they take is known, and the size check has covered that.
        break;
    }
    if (!why.empty()) return why;
  }
  return {};
}

}  // namespace joqtables
