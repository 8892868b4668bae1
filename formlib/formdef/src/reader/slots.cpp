// The header slot operations (positions and lengths of the tables in the
// converted header), the rotation of the order-A rows, and the placing of
// tables in the context's memory blocks.
#include <cstring>

#include "reader.h"

namespace fdr {
namespace {

// Reads and writes the position and length slots of the converted header H, and manages where
// tables lie in memory. The slot functions share rows(c), the row list in order A or B, and shift
// their row numbers by the 0x40 flag of the layout byte, so list and header must agree on the
// order. fcrplace hands out space in blocks that fcrnewblk adds, and fcrrotate reorders the
// directory rows. fcrputaddr leaves a pointer, position and length table beside the header, which
// tablePlace and FormDefTable later read back.
FormDefDirEntry& entry(FormDefContext* c, int n) { return c->directory[n]; }
BYTE* converted(FormDefContext* c) { return c->directory[FORMDEF_CONVERTED].data; }
unsigned convertedLength(FormDefContext* c) { return c->directory[FORMDEF_CONVERTED].length; }

}  // namespace

// A slot counts only when it is nonzero and lies inside H.
bool slotCounts(FormDefContext* c, unsigned slot) { return slot != 0 && slot < convertedLength(c); }

// Takes the layout byte from the converted header (which 2), from the read side (3), or otherwise
// from the converted header when there is one and else the read side. With no header the byte
// counts as 0, so both flags come out clear. Flag kind 1 gives 0 or 1, which callers add to row
// numbers; other kinds give 0 or 2.
INT fcrhdrflag(FormDefContext* c, int which, int flagKind) {
  const BYTE* h = nullptr;
  if (which == 2) h = converted(c);
  else if (which == 3) h = entry(c, 0).data;
  else h = converted(c) ? converted(c) : entry(c, 0).data;
  const BYTE b = h ? h[FORMDEF_H_LAYOUT] : 0;
  if (flagKind == 1) return b & 0x40 ? 1 : 0;
  return b & 0x01 ? 2 : 0;
}

// Derives the read side's lengths from the converted header's positions: a nonzero position closes
// the table before it, so positions 384 and 444 give the earlier table 60 bytes. e is the table
// still open and p its start; at first that is the header itself, at 0.
void fcrlenfrompos(FormDefContext* c, int sameOrder) {
  const BYTE* h = converted(c);
  const TableRow* r = rows(c);
  const bool little = sameOrder != 0;
  // The overflow row is the one without slots, 63 in order B and 64 in order A, so the loop itself
  // skips it.
  const int fill = fcrhdrflag(c, 2, 1) ? 64 : 63;
  DWORD p = 0;
  int e = 0;
  for (int t = 1; t < kTables; ++t) {
    if (!slotCounts(c, r[t].posSlot) || (r[t].posSlot + 4u > convertedLength(c))) continue;
    const DWORD q = get32(h + r[t].posSlot, little);
    // An empty table leaves p and e alone, so the next nonzero position still closes the table
    // that is open.
    if (q == 0) {
      entry(c, t).length = 0;
      continue;
    }
    // A position before the previous one makes no layout: the previous
    // table gets no bytes.
    const DWORD d = q >= p ? q - p : 0;
    // Lengths are stored as 16 bits, at most 0xFFFE, and the excess goes to the overflow row: a
    // gap of 0x12000 gives 0xFFFE and 0x2002.
    if (d >= 0xFFFF) {
      entry(c, e).length = 0xFFFE;
      entry(c, fill).length = WORD(d - 0xFFFE > 0xFFFE ? 0xFFFE : d - 0xFFFE);
    } else {
      entry(c, e).length = WORD(d);
    }
    // If the first position found belongs to a row past 63, the header keeps 384 bytes and the
    // rest goes to the overflow row: q = 640 gives 384 and 256.
    if (t > 63 && p == 0 && d >= 512) {
      entry(c, fill).length = WORD(q - 384 > 0xFFFE ? 0xFFFE : q - 384);
      entry(c, 0).length = 384;
    }
    p = q;
    e = t;
  }
  // No position follows the last table, so the total size from the header closes it.
  const DWORD size = get32(h + FORMDEF_H_SIZE, little);
  const DWORD rest = size >= p ? size - p : 0;
  entry(c, e).length = WORD(rest > 0xFFFE ? 0xFFFE : rest);
}

void fcrputlen(FormDefContext* c, int sameOrder) {
  BYTE* h = converted(c);
  const TableRow* r = rows(c);
  const bool little = sameOrder != 0;
  const int s = fcrhdrflag(c, 2, 1);
  FormDefDirEntry* d = c->directory + FORMDEF_CONVERTED;
  // Slot 260 holds table 5's length in units of 2 bytes, so 300 is written as 150. The directory
  // value is halved just for the loop and restored after it.
  const WORD length5 = d[5].length;
  d[5].length = WORD(length5 / 2);
  for (int t = 1; t < kTables; ++t) {
    // Row 65 + s shares slot 260 with table 5 and would overwrite its value. Rows 1 and 64 + s are
    // written below as single-byte counts, in units of 6 and 10 bytes, and row 2 gets no length
    // here.
    if (t == 1 || t == 2 || t == 64 + s || t == 65 + s) continue;
    if (slotCounts(c, r[t].lenSlot) && r[t].lenSlot + 2u <= convertedLength(c)) put16(h + r[t].lenSlot, d[t].length, little);
  }
  d[5].length = length5;
  if (slotCounts(c, r[1].lenSlot)) h[r[1].lenSlot] = BYTE(d[1].length / 6);
  if (convertedLength(c) > 256 && slotCounts(c, r[64 + s].lenSlot)) h[r[64 + s].lenSlot] = BYTE(d[64 + s].length / 10);
}

void fcrgetpos(FormDefContext* c, DWORD* positions, int sameOrder) {
  const BYTE* h = converted(c);
  const TableRow* r = rows(c);
  const bool pmd = fccIsPmdFile(h[13]) != 0;
  for (int t = 0; t < kTables; ++t) {
    const unsigned slot = r[t].posSlot;
    // Slots from 384 on are read just for headers that fccIsPmdFile accepts; otherwise their
    // positions are 0.
    const bool counted = slotCounts(c, slot) && slot + 4u <= convertedLength(c) && (slot < 384 || pmd);
    positions[t] = counted ? get32(h + slot, sameOrder != 0) : 0;
  }
  const int s = fcrhdrflag(c, 2, 1);
  // Row 63 + s and row 71 have no position slot, so the loop gave them 0; both get the fixed
  // position 256.
  positions[63 + s] = 256;
  positions[71] = 256;
}

void fcrputpos(FormDefContext* c, const DWORD* positions, int sameOrder) {
  BYTE* h = converted(c);
  const TableRow* r = rows(c);
  for (int t = 1; t < kTables; ++t)
    if (slotCounts(c, r[t].posSlot) && r[t].posSlot + 4u <= convertedLength(c))
      put32(h + r[t].posSlot, positions[t], sameOrder != 0);
  // The four bytes at 172 repeat table 9's position, so the copy has to come after the loop has
  // filled that slot.
  if (convertedLength(c) >= 176) std::memcpy(h + 172, h + r[9].posSlot, 4);
}

// The addresses of the converted tables go into the pointer table beside
// the header; the position slots keep the tables' positions.
void fcrputaddr(FormDefContext* c, int /*sameOrder*/) {
  BYTE* h = converted(c);
  BYTE* side = h + addressTableOffset(convertedLength(c));
  BYTE** table = reinterpret_cast<BYTE**>(side);
  DWORD* places = reinterpret_cast<DWORD*>(side + kTables * sizeof(BYTE*));
  const int s = fcrhdrflag(c, 2, 1);
  // The converted tables follow each other in row order as the file holds
  // them, from the end of the header.
  DWORD position = convertedLength(c);
  // Positions add up in row order while results are stored under the order B number: with s set,
  // row 63 goes to 68 and row 64 to 63. Adding up in order B would give wrong positions for these
  // rows.
  for (int row = 1; row < kTables; ++row) {
    // The pointer table is numbered in order B, the numbering after rotation.
    int t = row;
    if (s && row >= 63 && row <= 68) t = row == 63 ? 68 : row - 1;
    const FormDefDirEntry& e = c->directory[FORMDEF_CONVERTED + row];
    table[t] = e.length ? e.data : nullptr;
    places[t] = e.length ? position : 0;
    places[kTables + t] = e.length;
    position += e.length;
  }
  table[0] = h;
  places[0] = 0;
  places[kTables] = convertedLength(c);
  if (convertedLength(c) >= 176) std::memcpy(h + 172, h + rows(c)[9].posSlot, 4);
}

// Direction 1 turns order A into order B on the converted side: row 63 moves to 68 and 64 to 68
// move down one. Other directions undo this, on the read side when fixup is 1. Nothing records the
// present order, so a second call in the same direction scrambles the rows.
void fcrrotate(FormDefContext* c, int direction) {
  FormDefDirEntry* d = c->directory + (direction == 1 ? FORMDEF_CONVERTED : c->fixup == 1 ? 0 : FORMDEF_CONVERTED);
  if (direction == 1) {
    const FormDefDirEntry first = d[63];
    for (int t = 63; t < 68; ++t) d[t] = d[t + 1];
    d[68] = first;
  } else {
    const FormDefDirEntry last = d[68];
    for (int t = 68; t > 63; --t) d[t] = d[t - 1];
    d[63] = last;
  }
}

// First fit: the table goes to the first free byte of the first block with enough room, searching
// from block 1 for the read side and from 10 for the converted side. Nothing is allocated here; on
// kNoMemory the entry and the blocks are unchanged.
INT fcrplace(FormDefContext* c, bool conv, int table) {
  FormDefDirEntry& e = entry(c, conv ? FORMDEF_CONVERTED + table : table);
  DWORD length = e.length;
  // The converted header also reserves room for the address table that fcrputaddr writes behind
  // it.
  if (conv && table == 0) length = DWORD(addressTableOffset(e.length) + kAddressTable);
  const int first = conv ? 10 : 1;
  const int count = conv ? c->convBlocks : c->readBlocks;
  for (int b = first; b < first + count && b < FORMDEF_BLOCK_ENTRIES; ++b) {
    FormDefBlock& block = c->blocks[b];
    if (block.pointer && block.free >= length) {
      e.data = block.pointer + block.size - block.free;
      e.block = SHORT(b);
      block.free -= length;
      return 0;
    }
  }
  return kNoMemory;
}

INT fcrnewblk(FormDefContext* c, FormDefDiag* diag) {
  if (c->convBlocks >= 10) return frseterr(kNoMemory, diag);
  FormDefBlock& block = c->blocks[10 + c->convBlocks];
  block.pointer = static_cast<BYTE*>(fralloc(kScratch, &block.handle));
  if (!block.pointer) return frseterr(kNoMemory, diag);
  block.size = block.free = kScratch;
  // Counted only after the allocation succeeded, since fcrplace searches just the counted blocks.
  ++c->convBlocks;
  return 0;
}

}  // namespace fdr

namespace fdr {

// Takes the order B number. A null header, a number out of range or an empty table gives a null
// pointer with zeros. The side table is found from the header's own size, which must equal the
// length fcrputaddr used.
TablePlace tablePlace(const BYTE* header, int table) {
  if (!header || table < 0 || table >= kTables) return {nullptr, 0, 0};
  const BYTE* side = header + addressTableOffset(headerSize(header));
  const DWORD* places = reinterpret_cast<const DWORD*>(side + kTables * sizeof(BYTE*));
  BYTE* data = nullptr;
  std::memcpy(&data, side + size_t(table) * sizeof(BYTE*), sizeof data);
  if (!data) return {nullptr, 0, 0};
  return {data, places[table], places[kTables + table]};
}

}  // namespace fdr

ZUN_EXPORT BYTE* FormDefTable(const BYTE* header, INT table) {
  // Entry 0 is the header itself, so it is not handed out as a table.
  if (table < 1) return nullptr;
  return const_cast<BYTE*>(fdr::tablePlace(header, table).data);
}

ZUN_EXPORT const BYTE* FormDefFontNameTable(const FormDefContext*) { return nullptr; }
