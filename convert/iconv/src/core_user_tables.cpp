/*
 * Builds, reads, writes, copies and merges tables of source and target codes. Entries lie grouped
 * by class 1 to 5; a class bit, a start and a count describe each group, and a lead index leads
 * from a key byte to the first entry with it. Each operation that makes a table fills a fresh one
 * from newTable and hands it out only on success, and the caller frees it with freeTable. After
 * buildFromEntries, buildLeadIndexes has to run before the indexes can be used, and
 * adjustToFromCode may only follow that, since it works on finished indexes.
 */
#include "core_user_tables.h"

#include <algorithm>
#include <cstring>

#include "joqframe.h"

namespace joqcore {

namespace {

std::uint32_t le32(std::span<const std::uint8_t> d, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | (at + i < d.size() ? d[at + i] : 0);
  return v;
}

void put32(std::vector<std::uint8_t>& d, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) d[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Compares four raw bytes, so cls must stay a single byte directly in front of the source bytes in
// joqudent.
bool keyLess(const joqudent& a, const joqudent& b) {
  return std::memcmp(&a, &b, 4) < 0;  // class, then the source bytes
}

int compareSource(const joqudent& a, const joqudent& b) { return std::memcmp(a.source, b.source, 3); }

// Class k has bit k - 1, so class 4 is 0x08.
bool classPresent(const joqudtbl& t, int k) { return (t.classbits >> (k - 1)) & 1; }

// The byte that keys an entry of class k in the lead index.
BYTE keyByte(const joqudent& e, int k, bool class5BySecond) {
  return (k == 5 && class5BySecond) ? e.source[1] : e.source[0];
}

// Runs backwards so that the first entry of each key byte is written last and stays: start 2 and
// count 3 visit entries 4, 3 and 2. A key without an entry keeps 0, which is also the number of
// the first entry, so a reader must check the key of the entry it finds.
void indexClass(joqudtbl& t, int k, bool bySecond) {
  std::memset(t.index[k], 0, sizeof t.index[k]);
  for (DWORD n = t.start[k] + t.count[k]; n-- > t.start[k];) {
    t.index[k][bySecond ? t.entries[n].source[1] : t.entries[n].source[0]] = n;
  }
}

}  // namespace

joqudtbl* newTable(Memory& memory, std::size_t count) {
  auto* table = static_cast<joqudtbl*>(memory.allocate(sizeof(joqudtbl)));
  if (!table) return nullptr;
  // Room for at least one entry is requested, so an empty table also has a real array and null can
  // only mean that memory ran out.
  table->entries = static_cast<joqudent*>(memory.allocate(std::max<std::size_t>(count, 1) * sizeof(joqudent)));
  if (!table->entries) {
    memory.release(table);
    return nullptr;
  }
  table->format = 1;
  return table;
}

void freeTable(Memory& memory, joqudtbl* table) {
  if (!table) return;
  memory.release(table->entries);
  memory.release(table);
}

int buildFromEntries(Memory& memory, const joqudent* entries, std::size_t count, joqudtbl** out) {
  *out = nullptr;
  joqudtbl* t = newTable(memory, count);
  if (!t) return kTableNoMemory;
  std::copy(entries, entries + count, t->entries);
  // The stable sort keeps the caller's order among entries with the same class and source code.
  // Such duplicates all stay in the table.
  std::stable_sort(t->entries, t->entries + count, keyLess);
  // Walk the sorted entries class by class.
  std::size_t n = 0;
  while (n < count && t->entries[n].cls == 0) ++n;
  const std::size_t skipped = n;
  // Class 0 sorts to the front and is moved out. Classes 4, 0, 1, 7 become 0, 1, 4, 7 and then 1,
  // 4, 7; the loop below stops at 7, which leaves a total of 2.
  if (skipped) std::memmove(t->entries, t->entries + skipped, (count - skipped) * sizeof(joqudent));
  n = 0;
  const std::size_t kept = count - skipped;
  while (n < kept && t->entries[n].cls <= 5) {
    const int k = t->entries[n].cls;
    t->classbits |= static_cast<BYTE>(1u << (k - 1));
    t->start[k] = static_cast<DWORD>(n);
    while (n < kept && t->entries[n].cls == k) ++n;
    t->count[k] = static_cast<DWORD>(n - t->start[k]);
  }
  t->total = static_cast<DWORD>(n);
  // Clears what the move left behind and the entries above class 5, since the array keeps room for
  // all count entries.
  std::memset(t->entries + n, 0, (count - n) * sizeof(joqudent));
  *out = t;
  return kTableOk;
}

int readTableFile(Memory& memory, std::span<const std::uint8_t> file, joqudtbl** out) {
  *out = nullptr;
  if (file.empty() || file[0] != 1) return kTableBadFormat;
  const BYTE classbits = file.size() > 1 ? file[1] : 0;
  std::uint64_t total = 0;
  DWORD start[6] = {}, count[6] = {};
  for (int k = 1; k <= 5; ++k) {
    start[k] = le32(file, 8 + 4 * k);
    count[k] = le32(file, 32 + 4 * k);
    // The sum takes in all five counts, whether or not the class bit is set. It is 64 bits wide,
    // so five 32-bit counts cannot wrap past the size check.
    total += count[k];
  }
  // The entries must lie inside the file, each class inside the entries.
  if (JOQ_UDFILE_HEADER + total * sizeof(joqudent) > file.size()) {
    return kTableBadFormat;
  }
  for (int k = 1; k <= 5; ++k) {
    if ((classbits >> (k - 1) & 1) && std::uint64_t{start[k]} + count[k] > total) return kTableBadFormat;
  }
  joqudtbl* t = newTable(memory, static_cast<std::size_t>(total));
  if (!t) return kTableNoMemory;
  t->classbits = classbits;
  std::copy(std::begin(start), std::end(start), t->start);
  std::copy(std::begin(count), std::end(count), t->count);
  t->total = static_cast<DWORD>(total);
  std::memcpy(t->entries, file.data() + JOQ_UDFILE_HEADER, static_cast<std::size_t>(total) * sizeof(joqudent));
  // An index of 256 numbers follows the entries for each present class only, in class order.
  // Absent classes take no space, so the position must not advance for them.
  std::size_t at = JOQ_UDFILE_HEADER + static_cast<std::size_t>(total) * sizeof(joqudent);
  for (int k = 1; k <= 5; ++k) {
    if (!classPresent(*t, k)) continue;
    for (int b = 0; b < 256; ++b, at += 4) {
      const DWORD v = le32(file, at);
      // Zero passes as "no entry" wherever the class starts. With start 5 and count 3 the values
      // 0, 5, 6 and 7 are accepted.
      if (v != 0 && (v < start[k] || v >= std::uint64_t{start[k]} + count[k])) {
        freeTable(memory, t);
        return kTableBadFormat;
      }
      t->index[k][b] = v;
    }
  }
  *out = t;
  return kTableOk;
}

std::vector<std::uint8_t> writeTableFile(const joqudtbl& t) {
  std::vector<std::uint8_t> d(JOQ_UDFILE_HEADER + t.total * sizeof(joqudent), 0);
  d[0] = 1;
  d[1] = t.classbits;
  for (int k = 0; k < 6; ++k) {
    put32(d, 8 + 4 * k, t.start[k]);
    put32(d, 32 + 4 * k, t.count[k]);
  }
  std::memcpy(d.data() + JOQ_UDFILE_HEADER, t.entries, t.total * sizeof(joqudent));
  for (int k = 1; k <= 5; ++k) {
    if (!classPresent(t, k)) continue;
    // Each index is appended at the current end, which gives the order that readTableFile expects.
    const std::size_t at = d.size();
    d.resize(at + JOQ_UDFILE_INDEX);
    for (int b = 0; b < 256; ++b) put32(d, at + 4 * b, t.index[k][b]);
  }
  return d;
}

int copyTable(Memory& memory, const joqudtbl& table, joqudtbl** out) {
  *out = nullptr;
  joqudtbl* t = newTable(memory, table.total);
  if (!t) return kTableNoMemory;
  // The block copy below overwrites the entries pointer. Without saving and restoring it, both
  // tables would share one array and the new one would be lost.
  joqudent* entries = t->entries;
  std::memcpy(t, &table, sizeof(joqudtbl));
  t->entries = entries;
  std::copy(table.entries, table.entries + table.total, entries);
  *out = t;
  return kTableOk;
}

// Walks both tables in step, so each class must already be sorted by source code in both. The sum
// of the totals is enough room, because a code found in both takes only one place.
int mergeTables(Memory& memory, const joqudtbl& first, const joqudtbl& second, bool secondWins, bool class5BySecond,
                joqudtbl** out) {
  *out = nullptr;
  joqudtbl* t = newTable(memory, std::size_t{first.total} + second.total);
  if (!t) return kTableNoMemory;
  DWORD n = 0;
  for (int k = 1; k <= 5; ++k) {
    const bool inFirst = classPresent(first, k), inSecond = classPresent(second, k);
    if (!inFirst && !inSecond) continue;
    const joqudent* a = first.entries + first.start[k];
    // An absent class becomes an empty range, whatever its start and count hold.
    const joqudent* aEnd = inFirst ? a + first.count[k] : a;
    const joqudent* b = second.entries + second.start[k];
    const joqudent* bEnd = inSecond ? b + second.count[k] : b;
    t->start[k] = n;
    while (a < aEnd || b < bEnd) {
      if (b == bEnd || (a < aEnd && compareSource(*a, *b) < 0)) {
        t->entries[n++] = *a++;
      } else if (a == aEnd || compareSource(*b, *a) < 0) {
        t->entries[n++] = *b++;
      } else {  // the same source code in both: one entry goes in
        t->entries[n++] = secondWins ? *b : *a;
        ++a;
        ++b;
      }
    }
    t->count[k] = n - t->start[k];
    t->classbits |= static_cast<BYTE>(1u << (k - 1));
  }
  t->total = n;
  buildLeadIndexes(*t, class5BySecond);
  *out = t;
  return kTableOk;
}

void buildLeadIndexes(joqudtbl& t, bool class5BySecond) {
  for (int k = 1; k <= 5; ++k) {
    if (classPresent(t, k)) indexClass(t, k, k == 5 && class5BySecond);
  }
}

namespace {

// Points the class-1 index at the class-from entries for every byte whose
// class in the from-code's first class map is byteClass.
void joinSingleBytes(joqudtbl& t, int from, int byteClass, const BYTE* classMap1) {
  // The range and key checks are needed because an index value of 0 can mean no entry. Afterwards
  // the class-1 index may point outside class 1's own range, a state that readTableFile rejects.
  if (!classPresent(t, from) || !classMap1) return;
  for (int b = 0; b < 256; ++b) {
    if (joqframe::classOf(classMap1, static_cast<BYTE>(b)) != byteClass) continue;
    const DWORD n = t.index[from][b];
    if (n >= t.start[from] && n < t.start[from] + t.count[from] && keyByte(t.entries[n], from, false) == b) {
      t.index[1][b] = n;
    }
  }
}

bool isEuc(BYTE code) { return code == JOQ_UJIS || code == JOQ_S90 || code == JOQ_EUCHP; }
bool isUnicode(BYTE code) { return code == JOQ_UCS2 || code == JOQ_UCS2LE || code == JOQ_UTF8; }
bool keepsClassThreeApart(BYTE code) {
  return (code >= JOQ_8859 && code <= JOQ_646SV) || code == JOQ_ASCII || code == JOQ_JISKANA7 || code == JOQ_JISKANA ||
         isEuc(code);
}

}  // namespace

// Unicode sources leave the table as it is. Without a class map the joins do nothing, but the
// class-1 bit and the EUC indexes are still set.
void adjustToFromCode(joqudtbl& t, BYTE fromcode, const BYTE* classMap1) {
  if (isUnicode(fromcode)) return;
  if (t.classbits & 0x07) {
    // Marks class 1 as present even when it has no entries of its own, because its index is about
    // to lead into classes 2 and 3.
    t.classbits |= 0x01;
    if (fromcode == JOQ_USER) {
      if (classPresent(t, 2)) std::memcpy(t.index[1], t.index[2], sizeof t.index[1]);
      // When both classes are present, the index of class 3 replaces the one just copied from
      // class 2.
      if (classPresent(t, 3)) std::memcpy(t.index[1], t.index[3], sizeof t.index[1]);
      return;
    }
    joinSingleBytes(t, 2, 1, classMap1);
    if (!keepsClassThreeApart(fromcode)) joinSingleBytes(t, 3, 2, classMap1);
  }
  // Class-5 UJIS codes share the lead byte 0x8F, so an index by first byte would send them all to
  // one entry. The second byte tells them apart.
  if (isEuc(fromcode)) {
    for (int k : {3, 5}) {
      if (classPresent(t, k)) indexClass(t, k, true);
    }
  }
}

// A class bit alone is not enough: the class must also have a count. A null table gives false.
bool hasDoubleByteEntries(const joqudtbl* t) {
  return t && ((classPresent(*t, 4) && t->count[4]) || (classPresent(*t, 5) && t->count[5]));
}

}  // namespace joqcore
