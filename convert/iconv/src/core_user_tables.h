// User-defined character tables: building a table block from a caller's
// entries, reading and writing the user table file, copying, merging, the
// lead indexes and the adjustment to a descriptor's from-code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "joq.h"

namespace joqcore {

// The memory that tables live in. The front end hands out movable global
// memory (kept locked while the table lives); tests use the C heap.
class Memory {
 public:
  virtual ~Memory() = default;
  // A zeroed block, or null when memory runs out.
  virtual void* allocate(std::size_t bytes) = 0;
  virtual void release(void* block) = 0;
};

// Results of the table operations, as the exports give them.
enum : int { kTableOk = 0, kTableNoMemory = 1, kTableNoFile = 2, kTableBadFormat = -1 };

// A new zeroed table block with room for count entries; null without memory.
joqudtbl* newTable(Memory& memory, std::size_t count);
// Releases the block and its entry array (null does nothing).
void freeTable(Memory& memory, joqudtbl* table);

// Builds a table from count caller entries: sorted by class and source code
// (stable), classes 1 to 5 grouped; a class above 5 ends the table there and
// class-0 entries are left out. The lead indexes are not built.
int buildFromEntries(Memory& memory, const joqudent* entries, std::size_t count, joqudtbl** out);

// Reads a user table file image. The format byte must be 1; the counts must
// fit the file, every class's first entry and count must lie inside the
// entries, and every lead index entry must point into its class; otherwise
// kTableBadFormat. Bytes missing behind the entries read as zero.
int readTableFile(Memory& memory, std::span<const std::uint8_t> file, joqudtbl** out);
// The file image of a table (format byte 1).
std::vector<std::uint8_t> writeTableFile(const joqudtbl& table);

// A copy of a table: block, entries and lead indexes.
int copyTable(Memory& memory, const joqudtbl& table, joqudtbl** out);

// Merges two tables class by class; for one source code in both, the entry
// of first wins unless secondWins. Lead indexes are built (class 5 by its
// second source byte when class5BySecond).
int mergeTables(Memory& memory, const joqudtbl& first, const joqudtbl& second, bool secondWins, bool class5BySecond,
                joqudtbl** out);

// Builds the lead index of each present class from its entries: the first
// entry of each key byte (the first source byte; the second for class 5 when
// class5BySecond).
void buildLeadIndexes(joqudtbl& table, bool class5BySecond);

// Adjusts a table to a descriptor's from-code: the class-1 index also finds
// the single-byte entries of classes 2 and 3 by the from-code's first class
// map, and for EUC sources classes 3 and 5 are keyed by their second byte.
void adjustToFromCode(joqudtbl& table, BYTE fromcode, const BYTE* classMap1);

// True when the table holds entries of class 4 or 5 (user-defined codes).
bool hasDoubleByteEntries(const joqudtbl* table);

}  // namespace joqcore
