// The control break tables. In the counting pass every group of a level
// gets a node holding its final value (pages for BTPAGE, the sum for BSUM);
// the printing pass makes the same calls and steps through the same nodes,
// so that a group's head can show a value known only at its end. Each
// recording step can be undone once, for a section laid out again after a
// page break.
#include "break_tables.h"

#include <cstdio>
#include <cstring>

#include "script_text.h"

namespace {

// Keeps, for each break level, a doubly linked list of nodes with one value per group, for page
// counts and for the sums of named items. The PvFstMake functions build the tables and set
// pCurrent to the first node. Flagging a level sets cPending; the recording step then fills or
// steps past pCurrent, clears cPending and sets cDone. The undo through PvBreakTblBack acts on
// cDone and swaps the two flags again. A list grows at its current node and keeps its first node
// until the table is freed.
constexpr BYTE kPackedPlus = 0x0C;

bool validLevel(int level) { return level >= 1 && level <= ZUN_BREAK_LEVELS; }

// Levels from level to 16 as indexes; an invalid level gives an empty range.
int firstIndex(int level) { return level < 1 ? ZUN_BREAK_LEVELS : level - 1; }

// Packed decimal holds two digits a byte and the sign in the last half byte, so zero is 00 bytes
// ending in 0C; all-zero bytes would lack a sign.
void setPackedZero(BYTE* value) {
  std::memset(value, 0, ZUN_PACKED_SIZE);
  value[ZUN_PACKED_SIZE - 1] = kPackedPlus;
}

bool isEnd(const ItemTotalEntry& entry) { return static_cast<BYTE>(entry.caName[0]) == ZUN_TOTAL_END; }

template <typename Node>
void freeList(Node* node) {
  while (node) {
    Node* next = node->pNext;
    Pvfrfree(node);
    node = next;
  }
}

// Makes node the one after the current node and the current one.
template <typename Node>
void insertAfterCurrent(Node*& current, Node* node) {
  node->pPrev = current;
  node->pNext = current->pNext;
  if (node->pNext) node->pNext->pPrev = node;
  current->pNext = node;
  current = node;
}

// Frees the current node; the one before it becomes current.
template <typename Node>
void dropCurrent(Node*& current) {
  // Callers check pPrev first, so the first node of a list is not dropped and pFirst stays valid.
  Node* made = current;
  current = made->pPrev;
  current->pNext = made->pNext;
  if (made->pNext) made->pNext->pPrev = current;
  Pvfrfree(made);
}

LevelTotalEntry* sumLevel(MedItem* med, int level) {
  ItemTotalEntry* entry = med->pBreakSum;
  if (!entry || !entry->pLevels || !validLevel(level)) return nullptr;
  return &entry->pLevels->level[level - 1];
}

int sumLevelOf(const MedItem* med) { return med->sBreakLevel[MED_LEVEL_BSUM]; }

// Every BSUM item of the form linked to an entry with a level total table.
template <typename Visit>
int forEachBreakSumItem(ZunRunTbl* run, Visit visit) {
  if (!run->pMedTbl) return 0;
  for (MedItem** p = run->pMedTbl; *p; ++p) {
    MedItem* med = *p;
    if (med->cOpr != OPR_BSUM || !med->pBreakSum || !med->pBreakSum->pLevels) continue;
    if (visit(med) != 0) return -1;
  }
  return 0;
}

// Names count as equal when their first ZUN_TOTAL_NAME_SIZE - 1 bytes match, the same length that
// an entry stores, so a cut name still finds its entry.
bool sameName(const char* a, const char* b) { return std::strncmp(a, b, ZUN_TOTAL_NAME_SIZE - 1) == 0; }

}  // namespace

// Reads the level suffix of an operator: -12( gives 12 and leaves the cursor on the parenthesis,
// while no suffix gives 1 and leaves it in place. A bad suffix such as -0 or -17 returns -1 with
// *level unchanged, but the cursor has moved past it.
int PvCheckBreakNum(short* level, char** cursor) {
  char* p = *cursor;
  if (*p != '-') {
    *level = 1;
    return 0;
  }
  ++p;
  int value = 0;
  bool bad = false;
  while (*p && !zunscript::isBlank(*p) && *p != '(') {
    // Digits stop counting once the level is out of range, so that a long
    // run of them cannot overflow.
    if (!zunscript::isDigit(*p))
      bad = true;
    else if (value <= ZUN_BREAK_LEVELS)
      value = value * 10 + (*p - '0');
    ++p;
  }
  *cursor = p;
  if (bad || !validLevel(value)) return -1;
  *level = static_cast<short>(value);
  return 0;
}

int PvItTblSizeCount(ZunRunTbl* run) {
  int count = 0;
  if (!run->ppUsrTbl) return 0;
  for (UsrRec** p = run->ppUsrTbl; *p; ++p) {
    if ((*p)->cOpr != OPR_BSUM && (*p)->cOpr != OPR_TSUM) continue;
    bool seen = false;
    // Looks back for the same name: operands A, B, A give 2, since the third finds its name among
    // the earlier ones.
    for (UsrRec** q = run->ppUsrTbl; q != p && !seen; ++q)
      seen = ((*q)->cOpr == OPR_BSUM || (*q)->cOpr == OPR_TSUM) && sameName((*q)->caOperand1, (*p)->caOperand1);
    if (!seen) ++count;
  }
  return count;
}

int PvMakeItemTOprTbl(ItemTotalEntry** out, ZunRunTbl* run) {
  const int count = PvItTblSizeCount(run);
  auto* table = static_cast<ItemTotalEntry*>(Pvfralloc(sizeof(ItemTotalEntry) * (count + 1)));
  if (!table) return -1;
  // The extra entry carries the end mark at which the table's loops stop. The others stay as
  // allocated; PvFstMakeTOprTbl takes a name starting with a zero byte as free, so this relies on
  // zeroed memory.
  table[count].caName[0] = static_cast<char>(ZUN_TOTAL_END);
  *out = table;
  return 0;
}

int PvMakeBreakTOprTbl(LevelTotalTbl** out) {
  *out = static_cast<LevelTotalTbl*>(Pvfralloc(sizeof(LevelTotalTbl)));
  return *out ? 0 : -1;
}

int PvMakePointTOprTbl(SumNode** work) {
  *work = static_cast<SumNode*>(Pvfralloc(sizeof(SumNode)));
  if (!*work) return -1;
  setPackedZero((*work)->caValue);
  return 0;
}

// Binds an item to the entry of its name, making table, entry, levels and first node as needed. A
// table made here reaches run only at the end and is freed on failure, while one that run already
// had is kept.
int PvFstMakeTOprTbl(ZunRunTbl* run, UsrRec* item, MedItem* med, int opr) {
  ItemTotalEntry* table = run->pItemTotalTbl;
  const bool made = !table;
  if (made && PvMakeItemTOprTbl(&table, run) != 0) return -1;
  auto fail = [&] {
    if (made) PvItemTOprTblFree(table);
    return -1;
  };
  ItemTotalEntry* entry = nullptr;
  // Entries fill from the front, so the first free one shows that the name is not there yet.
  for (ItemTotalEntry* e = table; !isEnd(*e) && !entry; ++e)
    if (e->caName[0] == '\0' || sameName(e->caName, item->caOperand1)) entry = e;
  if (!entry) return fail();
  if (entry->caName[0] == '\0') {
    // The entry keeps the first 111 bytes of the operand's name.
    const size_t n = strnlen(item->caOperand1, ZUN_TOTAL_NAME_SIZE - 1);
    std::memcpy(entry->caName, item->caOperand1, n);
    entry->caName[n] = '\0';
    // A name that begins with the end mark would end the table early.
    if (static_cast<BYTE>(entry->caName[0]) == ZUN_TOTAL_END) return fail();
  }
  if (opr == OPR_BSUM) {
    if (!validLevel(item->sSumBreakLevel)) return fail();
    if (!entry->pLevels && PvMakeBreakTOprTbl(&entry->pLevels) != 0) return fail();
    // Items with the same name and level share this entry and its node list; level 2 is level[1].
    LevelTotalEntry& level = entry->pLevels->level[item->sSumBreakLevel - 1];
    if (!level.pFirst && PvMakePointTOprTbl(&level.pFirst) != 0) return fail();
    // A new pass binds the items again and starts at the first group.
    level.pCurrent = level.pFirst;
  }
  run->pItemTotalTbl = table;
  med->pBreakSum = entry;
  return 0;
}

int PvMakeBreakTbl(BreakPageTbl** out) {
  *out = static_cast<BreakPageTbl*>(Pvfralloc(sizeof(BreakPageTbl)));
  if (!*out) return -1;
  // The counter starts at 1 and each PvBreakPageCount adds 1, so it stands one above the pages
  // counted.
  for (BreakPageLevel& level : (*out)->level) level.iCounter = 1;
  return 0;
}

int PvMakePointTbl(PageNode** work) {
  *work = static_cast<PageNode*>(Pvfralloc(sizeof(PageNode)));
  if (!*work) return -1;
  (*work)->iValue = 1;
  return 0;
}

// Operators other than BTPAGE need no node list and just make sure that the table exists. On
// failure a table made here is freed and run keeps what it had.
int PvFstMakeBreakTbl(ZunRunTbl* run, UsrRec* item, int opr) {
  BreakPageTbl* table = run->pBreakTbl;
  const bool made = !table;
  if (made && PvMakeBreakTbl(&table) != 0) return -1;
  if (opr == OPR_BTPAGE) {
    BreakPageLevel* level = validLevel(item->sTpageBreakLevel) ? &table->level[item->sTpageBreakLevel - 1] : nullptr;
    if (!level || (!level->pFirst && PvMakePointTbl(&level->pFirst) != 0)) {
      if (made) PvBreakTblFree(table);
      return -1;
    }
    level->pCurrent = level->pFirst;
  }
  run->pBreakTbl = table;
  return 0;
}

// Compares each break item's input with its MED_ACC_FIRST area over wLength bytes, from level 1
// upwards, and stops at the first difference: if levels 2 and 5 both changed, the result is 2.
// With no change it returns 0 and stores ZUN_NO_BREAK.
short PvGetBreakLevelNow(ZunRunTbl* run) {
  for (int i = 0; i < ZUN_BREAK_LEVELS; ++i) {
    const MedItem* item = run->pBreakItem[i];
    if (!item || !item->pInput || !item->pAcc[MED_ACC_FIRST]) continue;
    if (std::memcmp(item->pInput, item->pAcc[MED_ACC_FIRST], item->wLength) != 0) {
      run->sBreakLevelNow = static_cast<short>(i + 1);
      return run->sBreakLevelNow;
    }
  }
  run->sBreakLevelNow = ZUN_NO_BREAK;
  return 0;
}

// A break at level 3 also ends the groups of levels 4 to 16, so all of these become pending.
// Clearing cDone on every level means that an older step can no longer be undone.
void PvBkBreakPageFlag(ZunRunTbl* run, int level) {
  if (!run->pBreakTbl) return;
  for (int i = 0; i < ZUN_BREAK_LEVELS; ++i) {
    BreakPageLevel& l = run->pBreakTbl->level[i];
    if (i >= firstIndex(level)) l.cPending = 1;
    l.cDone = 0;
  }
}

void PvSetBreakFlag(ZunRunTbl* run, int level) {
  if (!run->pItemTotalTbl) return;
  for (ItemTotalEntry* e = run->pItemTotalTbl; !isEnd(*e); ++e) {
    if (!e->pLevels) continue;
    for (int i = 0; i < ZUN_BREAK_LEVELS; ++i) {
      LevelTotalEntry& l = e->pLevels->level[i];
      if (i >= firstIndex(level) && l.pCurrent) l.cPending = 1;
      l.cDone = 0;
    }
  }
}

void PvBreakPageCount(ZunRunTbl* run) {
  if (!run->pBreakTbl) return;
  for (BreakPageLevel& l : run->pBreakTbl->level) ++l.iCounter;
}

// Records the end of the pending groups, pages before sums. It does nothing unless sBreakLevelNow
// holds a valid level, and PvBreakTblBack checks the same field, so the level must still stand
// when the step is undone.
int PvBreakTblSet(ZunRunTbl* run, int counting) {
  if (!validLevel(run->sBreakLevelNow)) return 0;
  if (run->pBreakTbl && PvSyuBreakPageSet(run, counting) != 0) return -1;
  if (!run->pItemTotalTbl) return 0;
  return forEachBreakSumItem(run, [&](MedItem* med) { return PvBreakOprSet(run, med, counting); });
}

void PvBreakTblBack(ZunRunTbl* run, int counting) {
  if (!validLevel(run->sBreakLevelNow)) return;
  if (run->pBreakTbl) PvBreakPageBack(run, counting);
  if (!run->pItemTotalTbl) return;
  forEachBreakSumItem(run, [&](MedItem* med) {
    PvBreakOprSetBack(run, med, counting);
    return 0;
  });
}

// Resets counters and flags for a pass; pCurrent is left alone, as binding the items puts it back
// to the first node.
void PvBreakOprInit(ZunRunTbl* run) {
  run->sBreakLevelNow = ZUN_NO_BREAK;
  if (run->pBreakTbl) {
    for (BreakPageLevel& l : run->pBreakTbl->level) {
      l.iCounter = 1;
      l.cPending = 0;
      l.cDone = 0;
    }
  }
  if (!run->pItemTotalTbl) return;
  for (ItemTotalEntry* e = run->pItemTotalTbl; !isEnd(*e); ++e) {
    if (!e->pLevels) continue;
    for (LevelTotalEntry& l : e->pLevels->level) {
      l.cPending = 0;
      l.cDone = 0;
    }
  }
}

// The first item to handle a pending level clears cPending, so a second item with the same name
// and level does not add or skip another node.
int PvBreakOprSet(ZunRunTbl* run, MedItem* med, int counting) {
  const int level = sumLevelOf(med);
  LevelTotalEntry* l = sumLevel(med, level);
  if (!l || !l->cPending) return 0;
  if (counting) {
    // The sum must go into the current node before the new node becomes current.
    PvOnlyBreakOprSet(med, level);
    if (PvReadMakeItPointTbl(run, med->pBreakSum, level) != 0) return -1;
  } else {
    PvWriteMoveItPointTbl(run, med->pBreakSum, level);
  }
  l->cPending = 0;
  l->cDone = 1;
  return 0;
}

void PvOnlyBreakOprSet(MedItem* med, int level) {
  LevelTotalEntry* l = sumLevel(med, level);
  BYTE* total = med->pAcc[MED_ACC_TOTAL];
  if (!l || !l->pCurrent || !total) return;
  std::memcpy(l->pCurrent->caValue, total, ZUN_PACKED_SIZE);
  // The accumulator starts the next group at zero, as its sum now lives in the node.
  setPackedZero(total);
}

int PvReadMakeItPointTbl(ZunRunTbl* /*run*/, ItemTotalEntry* entry, int level) {
  if (!entry || !entry->pLevels || !validLevel(level)) return 0;
  LevelTotalEntry& l = entry->pLevels->level[level - 1];
  if (!l.pCurrent) return 0;
  SumNode* node = nullptr;
  if (PvMakePointTOprTbl(&node) != 0) return -1;
  // The list ends in a spare node: after three recorded groups it has four, the last still zero.
  insertAfterCurrent(l.pCurrent, node);
  return 0;
}

void PvWriteMoveItPointTbl(ZunRunTbl* /*run*/, ItemTotalEntry* entry, int level) {
  if (!entry || !entry->pLevels || !validLevel(level)) return;
  LevelTotalEntry& l = entry->pLevels->level[level - 1];
  // With as many steps as in the counting pass this stops at the spare node; one more gives null,
  // from which no step back is made.
  if (l.pCurrent) l.pCurrent = l.pCurrent->pNext;
}

void PvBreakOprSetBack(ZunRunTbl* run, MedItem* med, int counting) {
  const int level = sumLevelOf(med);
  LevelTotalEntry* l = sumLevel(med, level);
  if (!l || !l->cDone) return;
  if (counting)
    PvReadMakeItPointTblBack(med, level);
  else
    PvWriteMoveItPointTblBack(run, med->pBreakSum, level);
  l->cPending = 1;
  l->cDone = 0;
}

// Takes back a counting step: the spare node goes, and the sum moved into the node before it
// returns to the accumulator, so that the group can be recorded again.
void PvReadMakeItPointTblBack(MedItem* med, int level) {
  LevelTotalEntry* l = sumLevel(med, level);
  if (!l || !l->pCurrent || !l->pCurrent->pPrev) return;
  dropCurrent(l->pCurrent);
  if (med->pAcc[MED_ACC_TOTAL]) std::memcpy(med->pAcc[MED_ACC_TOTAL], l->pCurrent->caValue, ZUN_PACKED_SIZE);
}

void PvWriteMoveItPointTblBack(ZunRunTbl* /*run*/, ItemTotalEntry* entry, int level) {
  if (!entry || !entry->pLevels || !validLevel(level)) return;
  LevelTotalEntry& l = entry->pLevels->level[level - 1];
  if (l.pCurrent && l.pCurrent->pPrev) l.pCurrent = l.pCurrent->pPrev;
}

void PvOnlyBreakPageSet(ZunRunTbl* run, int level, int value) {
  if (!run->pBreakTbl) return;
  for (int i = firstIndex(level); i < ZUN_BREAK_LEVELS; ++i) {
    BreakPageLevel& l = run->pBreakTbl->level[i];
    if (l.pCurrent) l.pCurrent->iValue = value;
  }
}

void PvSyuOnlyBreakPageSet(ZunRunTbl* run, int level) {
  if (!run->pBreakTbl) return;
  for (int i = firstIndex(level); i < ZUN_BREAK_LEVELS; ++i) {
    BreakPageLevel& l = run->pBreakTbl->level[i];
    if (l.pCurrent) l.pCurrent->iValue = l.iCounter;
  }
}

// Records one less than the counter, which started at 1: after three counted pages it is 4, and 3
// is stored.
void PvSyuBKBreakPageSet(ZunRunTbl* run, int level) {
  if (!run->pBreakTbl) return;
  for (int i = firstIndex(level); i < ZUN_BREAK_LEVELS; ++i) {
    BreakPageLevel& l = run->pBreakTbl->level[i];
    if (l.pCurrent) l.pCurrent->iValue = l.iCounter - 1;
  }
}

int PvReadMakePointTbl(ZunRunTbl* run, int level) {
  if (!run->pBreakTbl) return 0;
  for (int i = firstIndex(level); i < ZUN_BREAK_LEVELS; ++i) {
    BreakPageLevel& l = run->pBreakTbl->level[i];
    if (!l.pCurrent) continue;
    PageNode* node = nullptr;
    if (PvMakePointTbl(&node) != 0) return -1;
    insertAfterCurrent(l.pCurrent, node);
  }
  return 0;
}

void PvWriteMovePointTbl(ZunRunTbl* run, int level) {
  if (!run->pBreakTbl) return;
  for (int i = firstIndex(level); i < ZUN_BREAK_LEVELS; ++i) {
    BreakPageLevel& l = run->pBreakTbl->level[i];
    if (l.pCurrent) l.pCurrent = l.pCurrent->pNext;
  }
}

int PvBreakPageSet(ZunRunTbl* run, int level, int value, int counting) {
  if (!counting) {
    PvWriteMovePointTbl(run, level);
    return 0;
  }
  PvOnlyBreakPageSet(run, level, value);
  return PvReadMakePointTbl(run, level);
}

namespace {

// The first level whose flag is set, 17 when none is.
template <typename Flag>
int firstLevelWith(const BreakPageTbl& table, Flag flag) {
  for (int i = 0; i < ZUN_BREAK_LEVELS; ++i)
    if (flag(table.level[i])) return i + 1;
  // A result of 17 makes firstIndex return 16, so the level loops that get it do nothing.
  return ZUN_BREAK_LEVELS + 1;
}

}  // namespace

// One step covers the first pending level and all higher numbered ones, and their counters start
// again at 1 for the new groups.
int PvSyuBreakPageSet(ZunRunTbl* run, int counting) {
  if (!run->pBreakTbl) return 0;
  const int level = firstLevelWith(*run->pBreakTbl, [](const BreakPageLevel& l) { return l.cPending != 0; });
  if (counting) {
    PvSyuBKBreakPageSet(run, level);
    if (PvReadMakePointTbl(run, level) != 0) return -1;
  } else {
    PvWriteMovePointTbl(run, level);
  }
  if (!validLevel(level)) return 0;
  for (int i = level - 1; i < ZUN_BREAK_LEVELS; ++i) {
    BreakPageLevel& l = run->pBreakTbl->level[i];
    l.iCounter = 1;
    l.cPending = 0;
    l.cDone = 1;
  }
  return 0;
}

void PvBreakPageBack(ZunRunTbl* run, int counting) {
  if (!run->pBreakTbl) return;
  // cDone marks the levels of the last step, so the same range is found again and becomes pending.
  const int level = firstLevelWith(*run->pBreakTbl, [](const BreakPageLevel& l) { return l.cDone != 0; });
  if (counting)
    PvReadMakePointTblBack(run, level);
  else
    PvWriteMovePointTblBack(run, level);
  for (int i = firstIndex(level); i < ZUN_BREAK_LEVELS && validLevel(level); ++i) {
    BreakPageLevel& l = run->pBreakTbl->level[i];
    l.cPending = 1;
    l.cDone = 0;
  }
}

void PvReadMakePointTblBack(ZunRunTbl* run, int level) {
  if (!run->pBreakTbl) return;
  for (int i = firstIndex(level); i < ZUN_BREAK_LEVELS; ++i) {
    BreakPageLevel& l = run->pBreakTbl->level[i];
    if (!l.pCurrent || !l.pCurrent->pPrev) continue;
    dropCurrent(l.pCurrent);
    // Reverses the minus 1 of PvSyuBKBreakPageSet: a stored 3 brings the counter back to 4.
    l.iCounter = l.pCurrent->iValue + 1;
  }
}

void PvWriteMovePointTblBack(ZunRunTbl* run, int level) {
  if (!run->pBreakTbl) return;
  for (int i = firstIndex(level); i < ZUN_BREAK_LEVELS; ++i) {
    BreakPageLevel& l = run->pBreakTbl->level[i];
    if (!l.pCurrent || !l.pCurrent->pPrev) continue;
    l.pCurrent = l.pCurrent->pPrev;
    l.iCounter = l.pCurrent->iValue;
  }
}

// The level tables are reached through the entries, so they go first. Items bound to the table
// still hold pBreakSum pointers into it and must not use them afterwards.
void PvItemTOprTblFree(ItemTotalEntry* table) {
  if (!table) return;
  for (ItemTotalEntry* e = table; !isEnd(*e); ++e) PvBreakTOprTblFree(e->pLevels);
  Pvfrfree(table);
}

void PvBreakTOprTblFree(LevelTotalTbl* table) {
  if (!table) return;
  for (LevelTotalEntry& l : table->level) freeList(l.pFirst);
  Pvfrfree(table);
}

void PvBreakTblFree(BreakPageTbl* table) {
  if (!table) return;
  for (BreakPageLevel& l : table->level) freeList(l.pFirst);
  Pvfrfree(table);
}
