// User-defined character tables: building, sorting, the file format and its
// checks, copying, merging and the adjustment to a from-code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "builtin_tables.h"
#include "core_user_tables.h"
#include "joqframe.h"

using namespace joqcore;

namespace {

// The C heap, with an optional failure of the n-th allocation and a count of
// live blocks so that tests see every block released.
class HeapMemory : public Memory {
 public:
  void* allocate(std::size_t bytes) override {
    // While failAt_ is 0 the test short-circuits and nothing is counted. Once armed, calls_ runs
    // on past failAt_, so a single allocation fails and later ones succeed again.
    if (failAt_ && ++calls_ == failAt_) return nullptr;
    void* p = std::calloc(1, bytes);
    if (p) live_.insert(p);
    return p;
  }
  void release(void* block) override {
    if (!block) return;
    // A failed ASSERT returns from this function, so a block that is unknown or was already
    // released is reported and never reaches std::free.
    ASSERT_EQ(live_.erase(block), 1u);
    std::free(block);
  }
  // Counting restarts here, so n is relative to this call; 0 turns the failure off.
  void failAllocation(int n) {
    failAt_ = n;
    calls_ = 0;
  }
  std::size_t live() const { return live_.size(); }

 private:
  std::set<void*> live_;
  int failAt_ = 0, calls_ = 0;
};

// Bytes not given stay zero. The copies are unchecked, so each list must fit its array in
// joqudent.
joqudent entry(BYTE cls, std::initializer_list<BYTE> source, BYTE kind, std::initializer_list<BYTE> target) {
  joqudent e{};
  e.cls = cls;
  std::copy(source.begin(), source.end(), e.source);
  e.kind = kind;
  std::copy(target.begin(), target.end(), e.target);
  return e;
}

const BYTE* classMap(const char* name) {
  // The names are compared by content; a name that no table carries yields nullptr.
  for (const auto& t : joqtables::kBuiltinTables) {
    if (std::string(t.name) == name) return t.data;
  }
  return nullptr;
}

class UserTables : public ::testing::Test {
 protected:
  // Runs even after a fatal ASSERT has ended the test body, so a test that stops before its
  // freeTable calls reports its live blocks here too.
  void TearDown() override { EXPECT_EQ(memory_.live(), 0u); }
  HeapMemory memory_;
};

TEST_F(UserTables, EntriesAreSortedAndGroupedByClass) {
  const joqudent in[] = {entry(3, {0xB2}, 3, {0xB2}), entry(1, {0x41}, 1, {0x61}), entry(3, {0xB1}, 3, {0xB1})};
  joqudtbl* t = nullptr;
  ASSERT_EQ(buildFromEntries(memory_, in, 3, &t), kTableOk);
  // Class c sets bit c - 1: classes 1 and 3 give 0x01 | 0x04 = 0x05. The class 1 entry takes slot
  // 0 and the two class 3 entries slots 1 and 2, ordered by source byte although B2 came first.
  EXPECT_EQ(t->classbits, 0x05);
  EXPECT_EQ(t->start[1], 0u);
  EXPECT_EQ(t->count[1], 1u);
  EXPECT_EQ(t->start[3], 1u);
  EXPECT_EQ(t->count[3], 2u);
  EXPECT_EQ(t->total, 3u);
  EXPECT_EQ(t->entries[1].source[0], 0xB1);
  EXPECT_EQ(t->entries[2].source[0], 0xB2);
  freeTable(memory_, t);
}

TEST_F(UserTables, AClassAboveFiveEndsTheTableAndEqualKeysKeepTheirOrder) {
  const joqudent in[] = {entry(4, {0xF0, 0x40}, 4, {1}), entry(6, {0x41}, 1, {}), entry(4, {0xF0, 0x40}, 4, {2}),
                         entry(0, {0x42}, 1, {})};
  joqudtbl* t = nullptr;
  ASSERT_EQ(buildFromEntries(memory_, in, 4, &t), kTableOk);
  // The class 6 entry stands second in the input, yet the class 4 entry behind it is kept: the
  // table does not end where the high class stood in the input. The class 0 entry is not counted
  // either.
  EXPECT_EQ(t->classbits, 0x08);
  EXPECT_EQ(t->total, 2u);
  EXPECT_EQ(t->entries[0].target[0], 1);
  EXPECT_EQ(t->entries[1].target[0], 2);
  EXPECT_EQ(t->entries[2].cls, 0);  // nothing kept behind the table
  freeTable(memory_, t);
}

TEST_F(UserTables, FileRoundTripAndLookups) {
  const joqudent in[] = {entry(4, {0xF0, 0x50}, 4, {0x80, 0xA2}), entry(4, {0xF0, 0x40}, 4, {0x80, 0xA1}),
                         entry(4, {0xF1, 0x40}, 4, {0x81, 0xA1}), entry(1, {0x41}, 7, {})};
  joqudtbl* built = nullptr;
  ASSERT_EQ(buildFromEntries(memory_, in, 4, &built), kTableOk);
  // The lookups below start from the lead indexes, which travel in the file, so they must be
  // filled before writing.
  buildLeadIndexes(*built, false);
  const std::vector<std::uint8_t> file = writeTableFile(*built);
  // A 56-byte header, four entries of 8 bytes, and one index of 256 four-byte numbers for each
  // class present, here 1 and 4.
  EXPECT_EQ(file.size(), 56u + 4 * 8 + 2 * 1024);
  joqudtbl* read = nullptr;
  ASSERT_EQ(readTableFile(memory_, file, &read), kTableOk);
  // Both keys share the run of F0 and were given in descending order; the binary search on the
  // second byte relies on the build having sorted them.
  for (BYTE second : {0x40, 0x50}) {
    const joqudent* e = joqframe::findDouble(read, 4, 0xF0, second);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->target[1], second == 0x40 ? 0xA1 : 0xA2);
  }
  EXPECT_NE(joqframe::findDouble(read, 4, 0xF1, 0x40), nullptr);
  EXPECT_EQ(joqframe::findSingle(read, 0x41)->kind, 7);
  freeTable(memory_, built);
  freeTable(memory_, read);
}

TEST_F(UserTables, FilesThatDoNotFitTheirEntriesAreRefused) {
  const joqudent in[] = {entry(4, {0xF0, 0x40}, 4, {0x80, 0xA1}), entry(4, {0xF0, 0x41}, 4, {0x80, 0xA2})};
  joqudtbl* built = nullptr;
  ASSERT_EQ(buildFromEntries(memory_, in, 2, &built), kTableOk);
  buildLeadIndexes(*built, false);
  const std::vector<std::uint8_t> good = writeTableFile(*built);
  freeTable(memory_, built);
  auto put32 = [](std::vector<std::uint8_t>& d, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  struct Case {
    const char* what;
    std::size_t at;
    std::uint32_t value;
  };
  // The header holds six 32-bit starts from offset 8 and six counts from 32, so +16 addresses
  // class 4. The entries begin at 56, and after the two of them comes the only index, that of
  // class 4.
  const std::size_t index4 = 56 + 2 * 8;
  // Some values pass a careless 32-bit check: 0x20000000 entries of 8 bytes wrap to size 0, and
  // 0xFFFFFFFF + 2 wraps to a total of 1. Start 1 with count 2 would need slot 2, while only 0 and
  // 1 exist. Lead 0x33 has no entries, yet its index value is still checked.
  const Case cases[] = {
      {"format byte 2", 0, 2},
      {"count beyond the file", 32 + 16, 200},
      {"count whose size overflows", 32 + 16, 0x20000000u},
      {"counts adding up past 32 bits", 32 + 4, 0xFFFFFFFFu},
      {"first entry outside the entries", 8 + 16, 1},
      {"lead index outside its class", index4 + 4 * 0xF0, 2},
      {"lead index far outside", index4 + 4 * 0x33, 0x7FFFFFFFu},
  };
  for (const Case& c : cases) {
    // Each case damages a new copy of the good file, so a refusal can only come from that one
    // field.
    std::vector<std::uint8_t> bad = good;
    if (c.at == 0) {
      bad[0] = static_cast<std::uint8_t>(c.value);
    } else {
      put32(bad, c.at, c.value);
    }
    joqudtbl* t = nullptr;
    EXPECT_EQ(readTableFile(memory_, bad, &t), kTableBadFormat) << c.what;
    EXPECT_EQ(t, nullptr);
  }
  // A file cut inside its lead index reads the rest as zeros.
  std::vector<std::uint8_t> shortFile(good.begin(), good.begin() + static_cast<long>(index4 + 100));
  // The file ends at byte 172, while the slot for F0 would lie at 72 + 4 * 240 = 1032.
  joqudtbl* t = nullptr;
  ASSERT_EQ(readTableFile(memory_, shortFile, &t), kTableOk);
  EXPECT_EQ(t->index[4][0xF0], 0u);
  freeTable(memory_, t);
  // Cut inside the entries: refused.
  shortFile.resize(56 + 12);
  EXPECT_EQ(readTableFile(memory_, shortFile, &t), kTableBadFormat);
  EXPECT_EQ(readTableFile(memory_, {}, &t), kTableBadFormat);
}

TEST_F(UserTables, MergeKeepsOneEntryPerCodeByPriority) {
  const joqudent mem[] = {entry(4, {0xF0, 0x40}, 4, {0x11}), entry(4, {0xF0, 0x42}, 4, {0x12})};
  const joqudent file[] = {entry(4, {0xF0, 0x40}, 4, {0x21}), entry(4, {0xF0, 0x41}, 4, {0x22}),
                           entry(2, {0x5C}, 1, {0x5C})};
  joqudtbl *a = nullptr, *b = nullptr;
  ASSERT_EQ(buildFromEntries(memory_, mem, 2, &a), kTableOk);
  ASSERT_EQ(buildFromEntries(memory_, file, 3, &b), kTableOk);
  for (bool fileWins : {false, true}) {
    joqudtbl* m = nullptr;
    // F0 40 is in both tables and collapses to one entry, so 2 + 3 inputs give 4. The inputs have
    // had no buildLeadIndexes call, and neither does the result before it is searched: the merge
    // has to deliver usable indexes itself.
    ASSERT_EQ(mergeTables(memory_, *a, *b, fileWins, false, &m), kTableOk);
    EXPECT_EQ(m->total, 4u);
    EXPECT_EQ(m->count[4], 3u);
    EXPECT_EQ(joqframe::findDouble(m, 4, 0xF0, 0x40)->target[0], fileWins ? 0x21 : 0x11);
    EXPECT_EQ(joqframe::findDouble(m, 4, 0xF0, 0x41)->target[0], 0x22);
    EXPECT_EQ(joqframe::findDouble(m, 4, 0xF0, 0x42)->target[0], 0x12);
    // Class 2 came from the file only; its index points at its merged place.
    EXPECT_EQ(m->start[2], 0u);
    EXPECT_EQ(m->index[2][0x5C], 0u);
    EXPECT_EQ(m->start[4], 1u);
    EXPECT_EQ(m->index[4][0xF0], 1u);
    freeTable(memory_, m);
  }
  freeTable(memory_, a);
  freeTable(memory_, b);
}

TEST_F(UserTables, RunningOutOfMemoryReleasesWhatWasTaken) {
  const joqudent in[] = {entry(1, {0x41}, 1, {0x61})};
  joqudtbl* t = nullptr;
  ASSERT_EQ(buildFromEntries(memory_, in, 1, &t), kTableOk);
  // With n = 2 the first block has already been handed out when the failure comes; TearDown
  // notices if it was not given back.
  for (int n : {1, 2}) {
    memory_.failAllocation(n);
    joqudtbl* copy = nullptr;
    EXPECT_EQ(copyTable(memory_, *t, &copy), kTableNoMemory);
    EXPECT_EQ(copy, nullptr);
    // The counter must be armed again before each call, because the previous one has used up its
    // failure.
    memory_.failAllocation(n);
    EXPECT_EQ(mergeTables(memory_, *t, *t, false, false, &copy), kTableNoMemory);
    memory_.failAllocation(n);
    EXPECT_EQ(buildFromEntries(memory_, in, 1, &copy), kTableNoMemory);
  }
  memory_.failAllocation(0);
  freeTable(memory_, t);
}

TEST_F(UserTables, AdjustmentToTheFromCode) {
  // Shift-JIS: kana entries (class 3) become reachable through class 1.
  const joqudent in[] = {entry(1, {0x41}, 1, {0xC1}), entry(3, {0xB1}, 3, {0x81})};
  joqudtbl* t = nullptr;
  ASSERT_EQ(buildFromEntries(memory_, in, 2, &t), kTableOk);
  buildLeadIndexes(*t, false);
  // The class-1 slot for B1 is still 0 and leads to the entry for 41, whose source byte does not
  // match.
  EXPECT_EQ(joqframe::findSingle(t, 0xB1), nullptr);
  adjustToFromCode(*t, JOQ_SJIS, classMap("M_SJIS"));
  // The entry found lies in slot 1, beyond the single class 1 entry. The lookup accepts it because
  // it bounds the slot by the table's total, not by the class's count.
  ASSERT_NE(joqframe::findSingle(t, 0xB1), nullptr);
  EXPECT_EQ(joqframe::findSingle(t, 0xB1)->target[0], 0x81);
  EXPECT_EQ(joqframe::findSingle(t, 0x41)->target[0], 0xC1);
  freeTable(memory_, t);

  // EUC: class 5 is keyed by its second byte (the byte after SS3).
  const joqudent euc[] = {entry(5, {0x8F, 0xA1, 0xA1}, 5, {1}), entry(4, {0xA4, 0xA2}, 4, {2})};
  ASSERT_EQ(buildFromEntries(memory_, euc, 2, &t), kTableOk);
  EXPECT_EQ(t->entries[0].cls, 4);  // class 4 sorts first
  buildLeadIndexes(*t, false);
  adjustToFromCode(*t, JOQ_UJIS, classMap("M_UJIS"));
  // SS3 is the same for every three-byte code, so only the second byte can tell runs apart. The
  // slot under 8F must be empty afterwards.
  EXPECT_EQ(t->index[5][0xA1], 1u);
  EXPECT_EQ(t->index[5][0x8F], 0u);
  EXPECT_TRUE(hasDoubleByteEntries(t));
  freeTable(memory_, t);

  // The user-defined code takes the whole class-2 index.
  const joqudent user[] = {entry(2, {0x31}, 1, {0x41})};
  ASSERT_EQ(buildFromEntries(memory_, user, 1, &t), kTableOk);
  buildLeadIndexes(*t, false);
  t->index[2][0x31] = 0;
  // This from-code is adjusted without a class map.
  adjustToFromCode(*t, JOQ_USER, nullptr);
  // Bit 0 stands for class 1, which has no entries here; the adjustment sets it all the same.
  EXPECT_EQ(t->classbits & 1, 1);
  EXPECT_NE(joqframe::findSingle(t, 0x31), nullptr);
  EXPECT_FALSE(hasDoubleByteEntries(t));
  freeTable(memory_, t);
}

}  // namespace
