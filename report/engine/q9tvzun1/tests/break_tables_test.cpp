// The control break tables: building them from user items, the break level
// of a record, the pending and done flags per level, and sequences of
// records, breaks and pages run as a counting pass and again as a printing
// pass, with the undo of a recording step.
#include "break_tables.h"

#include <cstring>

#include "engine_fixture.h"

namespace {

// A 19-byte packed decimal of a small value (36 digits and the sign C).
std::vector<BYTE> packed(unsigned long value) {
  std::vector<BYTE> bytes(ZUN_PACKED_SIZE, 0);
  bytes[ZUN_PACKED_SIZE - 1] = 0x0C;
  int nibble = 1;  // the sign takes nibble 0 of the last byte
  for (; value; value /= 10, ++nibble) {
    const size_t at = ZUN_PACKED_SIZE - 1 - static_cast<size_t>(nibble / 2);
    bytes[at] |= static_cast<BYTE>((value % 10) << ((nibble % 2) ? 4 : 0));
  }
  return bytes;
}

std::vector<BYTE> bytesOf(const BYTE* p) { return std::vector<BYTE>(p, p + ZUN_PACKED_SIZE); }

class BreakTablesTest : public zun1test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    std::memset(&run_, 0, sizeof run_);
    std::memset(usr_, 0, sizeof usr_);
    run_.ppUsrTbl = usrSlots_;
  }
  void TearDown() override {
    PvItemTOprTblFree(run_.pItemTotalTbl);
    PvBreakTblFree(run_.pBreakTbl);
    EngineTest::TearDown();
  }
  UsrRec* user(int i, unsigned char opr, const char* operand, short level) {
    UsrRec& u = usr_[i];
    u.cOpr = opr;
    std::strcpy(u.caOperand1, operand);
    u.sSumBreakLevel = opr == OPR_BSUM ? level : 0;
    u.sTpageBreakLevel = opr == OPR_BTPAGE ? level : 0;
    usrSlots_[i] = &u;
    return &u;
  }
  // A one-byte break key of the form, its value and its previous value.
  static void breakKey(MedItem& key, char* input, BYTE* previous) {
    key.wLength = 1;
    key.pInput = input;
    key.pAcc[MED_ACC_FIRST] = previous;
  }
  // A BSUM item of the form at level, with its total accumulator.
  static void sumItem(MedItem& item, short level, BYTE* total) {
    item.cOpr = OPR_BSUM;
    item.sBreakLevel[MED_LEVEL_BSUM] = level;
    item.pAcc[MED_ACC_TOTAL] = total;
    std::memcpy(total, packed(0).data(), ZUN_PACKED_SIZE);
  }
  // One break key at level 1, one BSUM item over AMT at level 1 and one
  // BTPAGE item at level 1, bound as the item binding binds them.
  void bindReport() {
    user(0, OPR_BSUM, "AMT", 1);
    user(1, OPR_BTPAGE, "", 1);
    breakKey(key_, keyInput_, keyPrevious_);
    run_.pBreakItem[0] = &key_;
    sumItem(sum_, 1, total_);
    medSlots_[0] = &key_;
    medSlots_[1] = &sum_;
    run_.pMedTbl = medSlots_;
    bind();
  }
  // The binding of the items, at the start of each pass.
  void bind() {
    ASSERT_EQ(PvFstMakeTOprTbl(&run_, &usr_[0], &sum_, OPR_BSUM), 0);
    ASSERT_EQ(PvFstMakeBreakTbl(&run_, &usr_[1], OPR_BTPAGE), 0);
  }
  BreakPageLevel& pageLevel(int level) { return run_.pBreakTbl->level[level - 1]; }
  LevelTotalEntry& sumLevel(int level) { return run_.pItemTotalTbl[0].pLevels->level[level - 1]; }

  // A record of the given key; a break records the group before it.
  void record(char key, unsigned long groupSum, int counting) {
    keyInput_[0] = key;
    const short level = PvGetBreakLevelNow(&run_);
    if (level) {
      PvBkBreakPageFlag(&run_, level);
      PvSetBreakFlag(&run_, level);
      ASSERT_EQ(PvBreakTblSet(&run_, counting), 0);
      heads_.push_back(head());
    }
    keyPrevious_[0] = key;
    // The BSUM operator adds the record's amount to the total.
    std::memcpy(total_, packed(groupSum).data(), ZUN_PACKED_SIZE);
  }
  // The end of the data breaks every level.
  void end(int counting) {
    run_.sBreakLevelNow = 1;
    PvBkBreakPageFlag(&run_, 1);
    PvSetBreakFlag(&run_, 1);
    ASSERT_EQ(PvBreakTblSet(&run_, counting), 0);
  }
  // What a group head shows: its recorded pages and sum.
  std::pair<int, std::vector<BYTE>> head() {
    const PageNode* page = pageLevel(1).pCurrent;
    const SumNode* sum = sumLevel(1).pCurrent;
    return {page ? page->iValue : -1, sum ? bytesOf(sum->caValue) : std::vector<BYTE>{}};
  }
  // Groups A (three records over two pages), B (one page), C (two pages);
  // each group starts on a new page.
  void runPass(int counting) {
    PvBreakOprInit(&run_);
    keyPrevious_[0] = 'A';
    heads_.clear();
    heads_.push_back(head());
    PvBreakPageCount(&run_);
    record('A', 10, counting);
    record('A', 30, counting);
    PvBreakPageCount(&run_);
    record('A', 60, counting);
    record('B', 5, counting);
    PvBreakPageCount(&run_);
    record('C', 1, counting);
    PvBreakPageCount(&run_);
    PvBreakPageCount(&run_);
    record('C', 3, counting);
    end(counting);
  }

  ZunRunTbl run_{};
  UsrRec usr_[4]{};
  UsrRec* usrSlots_[5] = {};
  MedItem key_{}, sum_{};
  MedItem* medSlots_[3] = {};
  char keyInput_[1] = {};
  BYTE keyPrevious_[ZUN_PACKED_SIZE] = {};
  BYTE total_[ZUN_PACKED_SIZE] = {};
  std::vector<std::pair<int, std::vector<BYTE>>> heads_;
};

TEST_F(BreakTablesTest, CheckBreakNumReadsTheLevelAfterADash) {
  const struct {
    const char* text;
    int result;
    short level;
    const char* rest;
  } cases[] = {
      {"(A)", 0, 1, "(A)"},
      {"", 0, 1, ""},
      {"-3(A)", 0, 3, "(A)"},
      {"-16 x", 0, 16, " x"},
      {"-0", -1, 0, ""},
      {"-17", -1, 0, ""},
      {"-", -1, 0, ""},
      {"-1A", -1, 0, ""},
      {"-1/", -1, 0, ""},
      {"-000000000000000000000000000012", 0, 12, ""},
      {"-99999999999999999999999", -1, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    char* cursor = text.data();
    short level = 0;
    EXPECT_EQ(PvCheckBreakNum(&level, &cursor), c.result);
    if (c.result == 0) {
      EXPECT_EQ(level, c.level);
    }
    EXPECT_STREQ(cursor, c.rest);
  }
}

TEST_F(BreakTablesTest, TotalsShareAnEntryPerOperandName) {
  UsrRec* a = user(0, OPR_BSUM, "AMT", 2);
  UsrRec* b = user(1, OPR_BSUM, "AMT", 3);
  UsrRec* c = user(2, OPR_TSUM, "QTY", 0);
  user(3, OPR_SUM, "OTHER", 0);
  EXPECT_EQ(PvItTblSizeCount(&run_), 2);
  MedItem ma{}, mb{}, mc{};
  ASSERT_EQ(PvFstMakeTOprTbl(&run_, a, &ma, OPR_BSUM), 0);
  ASSERT_EQ(PvFstMakeTOprTbl(&run_, b, &mb, OPR_BSUM), 0);
  ASSERT_EQ(PvFstMakeTOprTbl(&run_, c, &mc, OPR_TSUM), 0);
  ItemTotalEntry* table = run_.pItemTotalTbl;
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(ma.pBreakSum, &table[0]);
  EXPECT_EQ(mb.pBreakSum, &table[0]);
  EXPECT_EQ(mc.pBreakSum, &table[1]);
  EXPECT_STREQ(table[0].caName, "AMT");
  EXPECT_STREQ(table[1].caName, "QTY");
  EXPECT_EQ(static_cast<BYTE>(table[2].caName[0]), ZUN_TOTAL_END);
  ASSERT_NE(table[0].pLevels, nullptr);
  EXPECT_EQ(table[1].pLevels, nullptr);
  // A first node, +0, at each level a BSUM uses, and no other.
  for (int level = 1; level <= ZUN_BREAK_LEVELS; ++level) {
    const LevelTotalEntry& l = table[0].pLevels->level[level - 1];
    if (level == 2 || level == 3) {
      ASSERT_NE(l.pFirst, nullptr);
      EXPECT_EQ(l.pCurrent, l.pFirst);
      EXPECT_EQ(bytesOf(l.pFirst->caValue), packed(0));
    } else {
      EXPECT_EQ(l.pFirst, nullptr);
    }
  }
  // A further name finds no free entry.
  UsrRec* d = user(3, OPR_TSUM, "NEW", 0);
  MedItem md{};
  EXPECT_EQ(PvFstMakeTOprTbl(&run_, d, &md, OPR_TSUM), -1);

  // The page table: a first node of value 1 at the BTPAGE level.
  UsrRec* p = user(0, OPR_BTPAGE, "", 4);
  ASSERT_EQ(PvFstMakeBreakTbl(&run_, p, OPR_BTPAGE), 0);
  ASSERT_NE(run_.pBreakTbl, nullptr);
  ASSERT_NE(run_.pBreakTbl->level[3].pFirst, nullptr);
  EXPECT_EQ(run_.pBreakTbl->level[3].pFirst->iValue, 1);
  EXPECT_EQ(run_.pBreakTbl->level[3].pCurrent, run_.pBreakTbl->level[3].pFirst);
  EXPECT_EQ(run_.pBreakTbl->level[0].pCurrent, nullptr);
  PvItemTOprTblFree(nullptr);
  PvBreakTblFree(nullptr);
}

TEST_F(BreakTablesTest, LevelsAndFlags) {
  bindReport();
  // No break item slot: no level, and recording does nothing.
  run_.pBreakItem[0] = nullptr;
  EXPECT_EQ(PvGetBreakLevelNow(&run_), 0);
  EXPECT_EQ(run_.sBreakLevelNow, ZUN_NO_BREAK);
  ASSERT_EQ(PvBreakTblSet(&run_, 1), 0);
  EXPECT_EQ(sumLevel(1).pFirst->pNext, nullptr);
  EXPECT_EQ(pageLevel(1).pFirst->pNext, nullptr);

  // The first slot that differs gives the level.
  MedItem inner{};
  char innerInput[2] = {'x', 'y'};
  BYTE innerPrevious[ZUN_PACKED_SIZE] = {'x', 'z'};
  breakKey(inner, innerInput, innerPrevious);
  inner.wLength = 2;
  run_.pBreakItem[0] = &key_;
  run_.pBreakItem[2] = &inner;
  keyInput_[0] = keyPrevious_[0] = 'K';
  EXPECT_EQ(PvGetBreakLevelNow(&run_), 3);
  EXPECT_EQ(run_.sBreakLevelNow, 3);
  keyInput_[0] = 'L';
  EXPECT_EQ(PvGetBreakLevelNow(&run_), 1);

  // A break at level 3 sets pending from 3 on; done is cleared everywhere.
  for (int i = 0; i < ZUN_BREAK_LEVELS; ++i) pageLevel(i + 1).cDone = 1;
  PvBkBreakPageFlag(&run_, 3);
  for (int level = 1; level <= ZUN_BREAK_LEVELS; ++level) {
    EXPECT_EQ(pageLevel(level).cPending, level >= 3 ? 1 : 0) << level;
    EXPECT_EQ(pageLevel(level).cDone, 0) << level;
  }
  // The sum levels only where a node is current (level 1 here): level 1 is
  // below 3, so nothing is pending; from level 1 it is.
  PvSetBreakFlag(&run_, 3);
  for (int level = 1; level <= ZUN_BREAK_LEVELS; ++level) EXPECT_EQ(sumLevel(level).cPending, 0) << level;
  PvSetBreakFlag(&run_, 1);
  EXPECT_EQ(sumLevel(1).cPending, 1);
  EXPECT_EQ(sumLevel(2).cPending, 0);

  PvBreakPageCount(&run_);
  EXPECT_EQ(pageLevel(16).iCounter, 2);
  PvBreakOprInit(&run_);
  EXPECT_EQ(run_.sBreakLevelNow, ZUN_NO_BREAK);
  EXPECT_EQ(pageLevel(16).iCounter, 1);
  EXPECT_EQ(pageLevel(3).cPending, 0);
  EXPECT_EQ(sumLevel(1).cPending, 0);
}

TEST_F(BreakTablesTest, ThePrintingPassReadsWhatTheCountingPassRecorded) {
  bindReport();
  runPass(1);
  // One node per group, and the node opened after the last group.
  std::vector<int> pages;
  for (const PageNode* n = pageLevel(1).pFirst; n; n = n->pNext) pages.push_back(n->iValue);
  EXPECT_EQ(pages, (std::vector<int>{2, 1, 2, 1}));
  std::vector<std::vector<BYTE>> sums;
  for (const SumNode* n = sumLevel(1).pFirst; n; n = n->pNext) sums.push_back(bytesOf(n->caValue));
  EXPECT_EQ(sums, (std::vector<std::vector<BYTE>>{packed(60), packed(5), packed(3), packed(0)}));
  EXPECT_EQ(bytesOf(total_), packed(0));

  bind();
  runPass(0);
  // The head of the n-th group shows the n-th node.
  const std::vector<std::pair<int, std::vector<BYTE>>> expected = {{2, packed(60)}, {1, packed(5)}, {2, packed(3)}};
  EXPECT_EQ(heads_, expected);
  EXPECT_EQ(pageLevel(1).cDone, 1);
  EXPECT_EQ(sumLevel(1).cDone, 1);
}

TEST_F(BreakTablesTest, UndoRightAfterARecordRestoresIt) {
  bindReport();
  PvBreakOprInit(&run_);
  keyPrevious_[0] = 'A';
  PvBreakPageCount(&run_);
  PvBreakPageCount(&run_);
  record('A', 60, 1);
  record('B', 5, 1);  // records group A: 2 pages, 60
  SumNode* first = sumLevel(1).pFirst;
  ASSERT_NE(first->pNext, nullptr);
  EXPECT_EQ(sumLevel(1).pCurrent, first->pNext);
  EXPECT_EQ(pageLevel(1).iCounter, 1);

  // The section did not fit: undo restores the sum and the counter.
  std::memcpy(total_, packed(0).data(), ZUN_PACKED_SIZE);
  PvBreakTblBack(&run_, 1);
  EXPECT_EQ(bytesOf(total_), packed(60));
  EXPECT_EQ(sumLevel(1).pCurrent, first);
  EXPECT_EQ(first->pNext, nullptr);
  EXPECT_EQ(pageLevel(1).pCurrent, pageLevel(1).pFirst);
  EXPECT_EQ(pageLevel(1).pFirst->pNext, nullptr);
  EXPECT_EQ(pageLevel(1).iCounter, 3);
  EXPECT_EQ(pageLevel(1).cPending, 1);
  EXPECT_EQ(pageLevel(1).cDone, 0);
  EXPECT_EQ(sumLevel(1).cPending, 1);
  EXPECT_EQ(sumLevel(1).cDone, 0);
  // A second undo has nothing to undo.
  PvBreakTblBack(&run_, 1);
  EXPECT_EQ(sumLevel(1).pCurrent, first);

  // After a page break the group is recorded again, with the new page.
  PvBreakPageCount(&run_);
  ASSERT_EQ(PvBreakTblSet(&run_, 1), 0);
  EXPECT_EQ(pageLevel(1).pFirst->iValue, 3);
  EXPECT_EQ(bytesOf(first->caValue), packed(60));
  EXPECT_EQ(bytesOf(total_), packed(0));
  ASSERT_NE(first->pNext, nullptr);
  EXPECT_EQ(sumLevel(1).pCurrent, first->pNext);

  // In the printing pass undo steps back to the node before.
  bind();
  PvBreakOprInit(&run_);
  run_.sBreakLevelNow = 1;
  PvBkBreakPageFlag(&run_, 1);
  PvSetBreakFlag(&run_, 1);
  ASSERT_EQ(PvBreakTblSet(&run_, 0), 0);
  EXPECT_EQ(sumLevel(1).pCurrent, first->pNext);
  PvBreakTblBack(&run_, 0);
  EXPECT_EQ(sumLevel(1).pCurrent, first);
  EXPECT_EQ(pageLevel(1).pCurrent, pageLevel(1).pFirst);
  EXPECT_EQ(pageLevel(1).iCounter, 3);
  EXPECT_EQ(sumLevel(1).cPending, 1);
}

// Two levels: the outer key and the inner key, a BSUM and a BTPAGE item at
// each. The n-th group of every level reads the n-th node of its level.
TEST_F(BreakTablesTest, EveryLevelKeepsItsOwnGroups) {
  // The item total table is sized by the names of all BSUM items.
  UsrRec* innerSum = user(2, OPR_BSUM, "QTY", 2);
  UsrRec* innerPages = user(3, OPR_BTPAGE, "", 2);
  bindReport();
  MedItem inner{}, qty{};
  char innerInput[1] = {};
  BYTE innerPrevious[ZUN_PACKED_SIZE] = {};
  BYTE qtyTotal[ZUN_PACKED_SIZE] = {};
  breakKey(inner, innerInput, innerPrevious);
  run_.pBreakItem[1] = &inner;
  sumItem(qty, 2, qtyTotal);
  MedItem* items[] = {&key_, &sum_, &inner, &qty, nullptr};
  run_.pMedTbl = items;
  auto bindAll = [&] {
    bind();
    ASSERT_EQ(PvFstMakeTOprTbl(&run_, innerSum, &qty, OPR_BSUM), 0);
    ASSERT_EQ(PvFstMakeBreakTbl(&run_, innerPages, OPR_BTPAGE), 0);
  };
  using Head = std::vector<std::pair<int, std::vector<BYTE>>>;
  auto heads = [&] {
    Head h;
    for (int level = 1; level <= 2; ++level) {
      const PageNode* page = pageLevel(level).pCurrent;
      const SumNode* sum = run_.pItemTotalTbl[level - 1].pLevels->level[level - 1].pCurrent;
      h.push_back({page ? page->iValue : -1, sum ? bytesOf(sum->caValue) : std::vector<BYTE>{}});
    }
    return h;
  };
  std::vector<Head> seen;
  auto step = [&](char outer, char innerKey, unsigned long amount, unsigned long quantity, int counting) {
    keyInput_[0] = outer;
    innerInput[0] = innerKey;
    const short level = PvGetBreakLevelNow(&run_);
    if (level) {
      PvBkBreakPageFlag(&run_, level);
      PvSetBreakFlag(&run_, level);
      ASSERT_EQ(PvBreakTblSet(&run_, counting), 0);
      seen.push_back(heads());
    }
    keyPrevious_[0] = static_cast<BYTE>(outer);
    innerPrevious[0] = static_cast<BYTE>(innerKey);
    std::memcpy(total_, packed(amount).data(), ZUN_PACKED_SIZE);
    std::memcpy(qtyTotal, packed(quantity).data(), ZUN_PACKED_SIZE);
  };
  auto pass = [&](int counting) {
    bindAll();
    PvBreakOprInit(&run_);
    keyPrevious_[0] = 'A';
    innerPrevious[0] = 'x';
    seen.assign(1, heads());
    PvBreakPageCount(&run_);
    step('A', 'x', 10, 1, counting);
    step('A', 'x', 30, 3, counting);
    step('A', 'y', 40, 4, counting);  // the inner level breaks
    PvBreakPageCount(&run_);
    step('B', 'y', 5, 5, counting);  // the outer level breaks, and with it the inner
    PvBreakPageCount(&run_);
    run_.sBreakLevelNow = 1;
    PvBkBreakPageFlag(&run_, 1);
    PvSetBreakFlag(&run_, 1);
    ASSERT_EQ(PvBreakTblSet(&run_, counting), 0);
  };
  pass(1);
  auto pages = [&](int level) {
    std::vector<int> values;
    for (const PageNode* n = pageLevel(level).pFirst; n; n = n->pNext) values.push_back(n->iValue);
    return values;
  };
  auto sums = [&](int level) {
    std::vector<std::vector<BYTE>> values;
    for (const SumNode* n = run_.pItemTotalTbl[level - 1].pLevels->level[level - 1].pFirst; n; n = n->pNext)
      values.push_back(bytesOf(n->caValue));
    return values;
  };
  EXPECT_EQ(pages(1), (std::vector<int>{2, 1, 1}));
  EXPECT_EQ(pages(2), (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(sums(1), (std::vector<std::vector<BYTE>>{packed(40), packed(5), packed(0)}));
  EXPECT_EQ(sums(2), (std::vector<std::vector<BYTE>>{packed(3), packed(4), packed(5), packed(0)}));

  pass(0);
  const std::vector<Head> expected = {
      {{2, packed(40)}, {1, packed(3)}},  // the first group of each level
      {{2, packed(40)}, {1, packed(4)}},  // the second inner group, in the same outer one
      {{1, packed(5)}, {1, packed(5)}},   // the second outer group and the third inner one
  };
  EXPECT_EQ(seen, expected);
}

}  // namespace
