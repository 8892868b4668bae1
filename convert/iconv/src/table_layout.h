// The 68 tables of the front end: their names, sizes and, for the pair
// exception tables, where each region starts. The generator places its data
// by these layouts, and the reader of an installation's table files checks a
// file against them before it replaces a built-in table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace joqtables {

enum class TableKind { ClassMap, ByteMap, VudMap, Exception };

// A region of a pair exception table.
enum class RegionKind {
  Entries,     // 4-byte entries, key = first 2 bytes, sorted, all-zero end; indexed
  WalkedList,  // 4-byte entries walked from the start, ended by a first byte 0
  Codes,       // 2-byte codes ended by a zero pair; indexed when index != 0
  Bytes,       // a byte table (lead table, row table), any values
};

struct Region {
  RegionKind kind;
  std::size_t at;
  std::size_t end;    // where the list must have ended (exclusive)
  std::size_t index;  // 256 little-endian 16-bit numbers, 0 when none
};

struct Layout {
  std::string_view name;
  TableKind kind;
  std::size_t size;
  std::vector<Region> regions;  // exception tables only
};

// Every table, in a fixed order.
const std::vector<Layout>& layouts();
const Layout* findLayout(std::string_view name);

// Checks data against the layout: the exact size, class values 0-7 in class
// maps, and in exception tables lists that end inside their region, sorted
// keys and index entries that point at the first entry of their key byte (0
// where no entry has it). Empty when the data fits; else why it does not.
std::string checkTable(const Layout& layout, std::span<const std::uint8_t> data);

}  // namespace joqtables
