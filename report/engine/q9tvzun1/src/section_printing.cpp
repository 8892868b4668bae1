// The section printers of summary forms. Lines are counted in the form's
// line unit: a fixed partition takes its height value (or the units of its
// lines before it), a variable one the lines the form library measures; the
// second attribute byte adds lines after a partition and is kept as the
// extra-line byte that the next write and the page-end test read.
#include "section_printing.h"

#include <cstring>
#include <optional>
#include <vector>

#include "arithmetic.h"
#include "break_tables.h"
#include "entry_options.h"
#include "form_drivers.h"
#include "form_load.h"
#include "group_indication.h"
#include "input_records.h"
#include "item_attributes.h"
#include "operator_binding.h"
#include "output_division.h"
#include "q9tvmi00/q9tvmi00.h"
#include "unicode_records.h"

namespace {

constexpr int kNotFitting = 0x80000001;
constexpr int kFitControl = 20;

bool counting() { return iTpage != 0; }
bool skipping() { return iPageRet > 0 || iEndPage == 0; }
bool writes() { return !counting() && !skipping(); }

char* workRecord(ZunRunTbl* run) { return run->pRecBuf[0]; }
char* writeRecord(ZunRunTbl* run) { return run->pRecBuf[1]; }

int lowBits(BYTE b) { return b & 0x7F; }

int traced(int line) {
  PvErrorTrace(ZUN_EVENT_CALL_FAILED, 0, __FILE__, DWORD(line));
  return -1;
}

int formLibraryFailure(ZunRunTbl* run, const char* call) {
  const WORD rc = static_cast<WORD>(ps_get_return_code(run->pSession));
  PvErrLogOutput(run->pEnvTbl, call, 1, rc);
  zunerr(ZUN_MSG_FORM_LIBRARY, ZUN_MSG_ERROR, rc >> 8, rc & 0xFF);
  return -1;
}

MedGroup* partitionOf(const ZunRunTbl* run, const ExtRec* paragraph) {
  MedGroup* g = PvFindPartition(run, paragraph->caPartition);
  if (!g) zunerr(48, ZUN_MSG_ERROR, paragraph->caPartition);
  return g;
}

bool fixedHeight(const MedGroup* g) { return !g->cVariable; }

// A fixed partition's height with A lines before it.
int fixedUnits(const ZunRunTbl* run, const MedGroup* g, int a) {
  const int pv = PvLineUnit(run), hv = g->wHeight;
  return hv > pv ? hv + pv * a : pv * (a + 1);
}

// What filling a partition changes besides the work record: the running
// values of the totals, of every item, since the paragraph's statements
// reach items of other partitions. A trial that is undone gives them back
// with the work record, so that a record is counted once, where it prints.
bool runningTotal(const MedItem* item) {
  switch (item->cOpr) {
    case OPR_SUM:
    case OPR_MEAN:
    case OPR_MAX:
    case OPR_MIN:
    case OPR_CNT:
    case OPR_BSUM:
    case OPR_TSUM:
      return true;
    default:
      return false;
  }
}

class TrialState {
 public:
  explicit TrialState(ZunRunTbl* run) : run_(run), record_(workRecord(run), workRecord(run) + run->wRecLen) {
    for (MedItem** m = run->pMedTbl; m && *m; ++m) {
      if (!runningTotal(*m)) continue;
      for (BYTE* acc : (*m)->pAcc)
        if (acc) totals_.push_back({acc, std::vector<BYTE>(acc, acc + ZUN_PACKED_SIZE)});
    }
  }
  void restore() const {
    std::memcpy(workRecord(run_), record_.data(), record_.size());
    for (const auto& [acc, value] : totals_) std::memcpy(acc, value.data(), value.size());
  }

 private:
  ZunRunTbl* run_;
  std::vector<char> record_;
  std::vector<std::pair<BYTE*, std::vector<BYTE>>> totals_;
};

// Common steps 2 to 4: the partition's items from the current record, the
// record-only items, the statements and the conditional attributes, then
// the work record copied to the write record.
int fillPartition(ZunRunTbl* run, MedGroup* g, ExtRec* paragraph, int page, int line, int pass) {
  if (PvSetGroupItems(run, g, page, line, pass) != 0) return -1;
  if (paragraph->ppProc && ProcExec(paragraph->ppProc, run) != 0) return -1;
  const int attributes = OperateAttribute(run, 0, 0);
  if (attributes == -1) zunerr(500, ZUN_MSG_ERROR);
  if (attributes < 0) return -1;
  std::memcpy(writeRecord(run), workRecord(run), run->wRecLen);
  return 0;
}

int writePartition(ZunRunTbl* run, const MedGroup* g, int mode, int value) {
  if (!writes()) return 0;
  char name[8] = {};
  std::memcpy(name, g->caName, 6);
  if (ps_write_partition(run->pSession, name, mode, value, PvOutputRecord(run, writeRecord(run))) != 0)
    return formLibraryFailure(run, "ps_write_partition");
  ZunWinGetmsg();
  return 0;
}

// Step 7: the line after a detail or control partition.
void advance(ZunRunTbl* run, const MedGroup* g, int a, int measured, int* line) {
  const int pv = PvLineUnit(run);
  if (fixedHeight(g))
    *line += g->wHeight > pv ? g->wHeight + pv * (a - 1) : pv * a;
  else
    *line += pv * (a - 1) + measured;
  *line += lowBits(g->cAttr2) * pv;
  run->cExtraLine = g->cAttr2;
}

bool isParagraph(const ExtRec* p, BYTE kind) { return p && p->cKind == kind; }

ExtRec* nextParagraph(ZunRunTbl* run, const ExtRec* p) {
  for (ExtRec** slot = run->ppExtTbl; *slot; ++slot)
    if (*slot == p) return slot[1];
  return nullptr;
}

// The next record's split, again: 1 the previous record, 2 the current.
int splitAgain(ZunRunTbl* run, BYTE which) {
  cBunkaif = which;
  return DataRead(run, DATAREAD_BODY) < 0 ? -1 : 0;
}

int pageEnd(ZunRunTbl* run, int* page, int* pageInDivision, int* line, bool detail, BYTE headGroup);

}  // namespace

int PvLineUnit(const ZunRunTbl* run) { return run->wPageValue ? run->wPageValue : 1; }

MedGroup* PvFindPartition(const ZunRunTbl* run, const char* name) {
  char wanted[7] = {};
  for (int i = 0; i < 6 && name[i] && name[i] != ' '; ++i) wanted[i] = name[i];
  for (MedGroup** g = run->pGrpTbl; g && *g; ++g) {
    char own[7] = {};
    for (int i = 0; i < 6 && (*g)->caShortName[i] && (*g)->caShortName[i] != ' '; ++i) own[i] = (*g)->caShortName[i];
    if (std::strcmp(own, wanted) == 0) return *g;
  }
  return nullptr;
}

int PvSetGroupItems(ZunRunTbl* run, MedGroup* group, int page, int line, int pass) {
  MedItem* lastOwner = nullptr;
  for (int i = 0; i < group->iItems; ++i) {
    MedItem* item = group->pItems[i];
    if (item->cLayout & MED_LAYOUT_NO_USER_ITEM) {
      // The nearest item before it that has a user item stands for it, once.
      MedItem* owner = nullptr;
      for (MedItem** m = run->pMedTbl; *m && *m != item; ++m)
        if (!((*m)->cLayout & MED_LAYOUT_NO_USER_ITEM)) owner = *m;
      if (!owner || owner == lastOwner) continue;
      item = lastOwner = owner;
    }
    if (RecDataSet(run, item, 0, page, line) != 0) return traced(__LINE__);
  }
  if (RecDataSet_RecordOnly(run, pass, 0, page, line) != 0) return traced(__LINE__);
  return 0;
}

void PvResetGroupTotals(MedGroup* group) {
  for (int i = 0; i < group->iItems; ++i) {
    MedItem* item = group->pItems[i];
    PvResetTotal(item);
    if (item->cOpr == OPR_SUM && item->pData) std::memset(item->pData, '0', item->wLength);
  }
}

int PrintPHF(ZunRunTbl* run, int* page, int* pageInDivision, int* line, ExtRec* paragraph) {
  (void)pageInDivision;
  MedGroup* g = partitionOf(run, paragraph);
  if (!g) return -1;
  if ((paragraph->cKind == PARA_PAGE_HEAD || paragraph->cKind == PARA_HEAD) && !cPatGrp &&
      PvBreakTblSet(run, iTpage) != 0) {
    zunerr(10, ZUN_MSG_ERROR);
    return -1;
  }
  *line = g->wFixedLine;
  if (fillPartition(run, g, paragraph, *page, *line, 0) != 0) return -1;
  if (writePartition(run, g, 0, 0) != 0) return -1;
  const int pv = PvLineUnit(run);
  if (g->wHeight > pv) *line += g->wHeight - pv;
  run->cExtraLine = 0;
  return 0;
}

int PrintRH(ZunRunTbl* run, int* page, int* pageInDivision, int* line, ExtRec* paragraph) {
  MedGroup* g = partitionOf(run, paragraph);
  if (!g) return -1;
  *line = g->wFixedLine;
  if (fillPartition(run, g, paragraph, *page, *line, 1) != 0) return -1;
  if (writePartition(run, g, 0, 0) != 0) return -1;
  if (cRhInfo == 2) {
    const int pv = PvLineUnit(run);
    if (g->wHeight > pv) *line += g->wHeight - pv;
    run->cExtraLine = g->cAttr2;
    return 0;
  }
  *line = 0;
  run->cExtraLine = 0;
  if (cRhInfo != 1) return 0;
  // The report heading on a page of its own: the page is counted and ended.
  ++*page;
  ++*pageInDivision;
  ++run->iRunPage;
  if (!counting()) ++run->pEnvTbl->iJobPages;
  if (PvPageRangeStep()) return 3;
  if (!counting() && !skipping() && !iPgeRetf && ps_control_printer(run->pSession, 0, 0, nullptr) != 0)
    return formLibraryFailure(run, "ps_control_printer");
  iPgeRetf = 0;
  return 0;
}

int PrintEHF(ZunRunTbl* run, int* page, int* pageInDivision, int* line, ExtRec* paragraph) {
  (void)pageInDivision;
  MedGroup* g = partitionOf(run, paragraph);
  if (!g) return -1;
  const int pv = PvLineUnit(run);
  if (g->cAttr1 & 0x80) *line = g->wFixedLine;
  int height = 0;
  if (fixedHeight(g)) {
    height = (g->wHeight > pv ? g->wHeight : pv) + pv * lowBits(g->cAttr2);
    if (fillPartition(run, g, paragraph, *page, *line, 0) != 0) return -1;
  } else {
    height = PvCheckPartition(run, g, paragraph, *line, 0x7FFF, page, kNotFitting);
    if (height < 1) return traced(__LINE__);
  }
  if (writePartition(run, g, 0, lowBits(g->cAttr1) + lowBits(run->cExtraLine)) != 0) return -1;
  *line += height + pv * (lowBits(g->cAttr1) - 1);
  run->cExtraLine = g->cAttr2;
  return 0;
}

namespace {

// Page end: the feet, the counters, the range, the eject and the heads.
int pageEnd(ZunRunTbl* run, int* page, int* pageInDivision, int* line, bool detail, BYTE headGroup) {
  const bool resplit = detail && !run->pEnvTbl->cEfpfOldOperate && cReadFirst > 1;
  const BYTE saved = cPatGrp;
  if (run->ppEopFoot && *run->ppEopFoot && !run->cFootPrinted) {
    if (resplit && splitAgain(run, 1) != 0) return -1;
    cPatGrp = resplit ? 1 : saved;
    if (PrintEHF(run, page, pageInDivision, line, *run->ppEopFoot) != 0) return -1;
  }
  if (run->ppPageFoot && *run->ppPageFoot) {
    if (resplit && splitAgain(run, 1) != 0) return -1;
    cPatGrp = resplit ? 1 : saved;
    if (PrintPHF(run, page, pageInDivision, line, *run->ppPageFoot) != 0) return -1;
  }
  ++*page;
  ++*pageInDivision;
  ++run->iRunPage;
  PvBreakPageCount(run);
  if (!counting()) ++run->pEnvTbl->iJobPages;
  if (PvPageRangeStep()) return 3;
  if (resplit && splitAgain(run, 2) != 0) return -1;
  *line = 0;
  if (!counting() && !skipping() && !iPgeRetf) {
    if (run->iPageDivision > 0) {
      if (*pageInDivision >= 2 && (*pageInDivision - 1) % run->iPageDivision == 0 &&
          PvDivideOutput(run, PV_DIVIDE_PAGES) < 0)
        return -1;
    } else if (ps_control_printer(run->pSession, 0, 0, nullptr) != 0) {
      return formLibraryFailure(run, "ps_control_printer");
    }
    if (iPrintDiv > 0 && *page % iPrintDiv == 0 && PsCloseOpen(run) != 0) return -1;
  }
  iPgeRetf = 0;
  // The heads show the page's record: the record in hand, which the page's
  // details print, also when the items hold the record before it for the
  // feet of a break (a control heading or footing ended the page). That
  // record comes back for the paragraph that goes on.
  const bool previousInHand = !detail && run->cPreviousSplit;
  if (previousInHand && splitAgain(run, 2) != 0) return -1;
  cPatGrp = previousInHand ? 0 : headGroup;
  if (run->ppPageHead && *run->ppPageHead && PrintPHF(run, page, pageInDivision, line, *run->ppPageHead) != 0)
    return -1;
  cPatGrp = 0;
  if (run->ppEopHead && *run->ppEopHead && PrintEHF(run, page, pageInDivision, line, *run->ppEopHead) != 0)
    return -1;
  if (previousInHand && splitAgain(run, 1) != 0) return -1;
  cPatGrp = saved;
  run->cFootPrinted = 0;
  return 0;
}

bool activeFollows(ZunRunTbl* run, const ExtRec* p) {
  for (ExtRec* n = nextParagraph(run, p); n; n = nextParagraph(run, n))
    if (n->cActive && n->cKind != PARA_PAGE_FOOT) return true;
  return false;
}

}  // namespace

int PrintCHF(ZunRunTbl* run, int* page, int* pageInDivision, int* line, ExtRec* paragraph, int limit) {
  if (std::strcmp(paragraph->caPartition, "$FF") == 0) {
    if (paragraph->ppProc && ProcExec(paragraph->ppProc, run) != 0) return -1;
    if (!(cEODflag && !activeFollows(run, paragraph))) {
      const BYTE head = activeFollows(run, paragraph) ? 1 : 0;
      const int r = pageEnd(run, page, pageInDivision, line, false, head);
      if (r != 0) return r;
    }
    run->cFootPrinted = 1;
    return 0;
  }
  MedGroup* g = partitionOf(run, paragraph);
  if (!g) return -1;
  const bool heading = paragraph->cKind == PARA_CNTL_HEAD;
  // The fill of a trial that fits is the fill that prints.
  std::optional<TrialState> tried;
  auto heightAt = [&](int* lim) {
    int height = 0;
    if (g->cAttr1 & 0x80) {
      *line = g->wFixedLine;
      height = g->wHeight > PvLineUnit(run) ? g->wHeight : PvLineUnit(run);
    } else if (fixedHeight(g)) {
      height = fixedUnits(run, g, lowBits(g->cAttr1));
    } else if (!run->cExtraLine && *line < *lim) {
      if (heading && splitAgain(run, 2) != 0) return -1;
      if (heading) run->cPreviousSplit = 0;
      if (heading && PvBreakTblSet(run, iTpage) != 0) return -1;
      tried.emplace(run);
      height = PvCheckPartition(run, g, paragraph, *line, *lim, page, 1);
      if (height < 0) return -1;
      if (height == 0) {
        if (splitAgain(run, 1) != 0) return -1;
        PvBreakTblBack(run, iTpage);
      }
    }
    return height;
  };
  int height = heightAt(&limit);
  if (height < 0) return -1;
  if (limit < *line + height || (run->cExtraLine & 0x80) || height == 0) {
    // Measured to fit by the form library but beyond the run's limit: the
    // partition is filled again on the next page.
    if (tried && height > 0) tried->restore();
    const int r = pageEnd(run, page, pageInDivision, line, false, 1);
    if (r != 0) return r;
    height = heightAt(&limit);
    if (height < 0) return -1;
  }
  if (heading && run->cPreviousSplit) {
    if (splitAgain(run, 2) != 0) return -1;
    run->cPreviousSplit = 0;
  }
  if (heading && PvBreakTblSet(run, iTpage) != 0) return -1;
  const int a = lowBits(g->cAttr1);
  if (fixedHeight(g) || height == 0) {
    if (fillPartition(run, g, paragraph, *page, *line + a, 0) != 0) return -1;
  }
  const bool fixedLine = g->cAttr1 & 0x80;
  if (writePartition(run, g, fixedLine ? 2 : 0, fixedLine ? g->wFixedLine : a + lowBits(run->cExtraLine)) != 0)
    return -1;
  advance(run, g, fixedLine ? 1 : a, height, line);
  PvResetGroupTotals(g);
  run->cFootPrinted = 1;
  return 0;
}

namespace {

// Step 8 of PrintDE: the control paragraphs that the new record fires.
// The record just read holds another value of the division item than the
// one before it (kept among the break keys' previous values).
bool divisionKeyChanged(const ZunRunTbl* run) {
  if (run->iDivItem < 0 || !run->cItemDivision) return false;
  const MedItem* item = run->pMedTbl[run->iDivItem];
  if (!item->pInput || !item->pAcc[MED_ACC_FIRST]) return false;
  return std::memcmp(item->pInput, item->pAcc[MED_ACC_FIRST], item->wLength) != 0;
}

int detectBreaks(ZunRunTbl* run) {
  for (ExtRec** slot = run->ppExtTbl; *slot; ++slot) {
    ExtRec* p = *slot;
    if (p->cKind == PARA_DETAIL) {
      p->cActive = 1;
      continue;
    }
    if (p->cKind != PARA_CNTL_HEAD && p->cKind != PARA_CNTL_FOOT) {
      p->cActive = 0;
      continue;
    }
    p->cActive = 0;
    if (std::strcmp(p->caName, "$EOD") == 0) continue;
    int level = -1;
    for (int l = 0; l < ZUN_BREAK_LEVELS; ++l)
      if (run->pBreakItem[l] && std::strcmp(run->pBreakItem[l]->caName, p->caName) == 0) level = l;
    if (level < 0) {
      zunerr(62, ZUN_MSG_ERROR, p->caName);
      return -1;
    }
    for (int l = level; l >= 0; --l) {
      const MedItem* key = run->pBreakItem[l];
      if (!key || !key->pInput || !key->pAcc[MED_ACC_FIRST]) continue;
      if (std::memcmp(key->pInput, key->pAcc[MED_ACC_FIRST], key->wLength) == 0) continue;
      p->cActive = 1;
      cSyuBreak = 1;
      cBunkaif = 1;
      break;
    }
  }
  return 0;
}

}  // namespace

int PrintDE(ZunRunTbl* run, int* page, int* pageInDivision, int* line, ExtRec* paragraph, int limit) {
  MedGroup* g = partitionOf(run, paragraph);
  if (!g) return -1;
  // The feet of a break showed the previous record; the detail shows the
  // current one.
  if (run->cPreviousSplit && splitAgain(run, 2) != 0) return -1;
  run->cPreviousSplit = 0;
  const bool conditioned = paragraph->ppIf && *paragraph->ppIf;
  bool print = true;
  if (conditioned) {
    if (cBunkaif && splitAgain(run, 2) != 0) return -1;
    const int r = ProcIf(*paragraph->ppIf, run);
    if (r < 0) return -1;
    if (r == 1) {
      const ExtRec* next = nextParagraph(run, paragraph);
      if (!(iConditionf && !isParagraph(next, PARA_DETAIL))) return 2;
      print = false;
    } else {
      iDEhit = 1;
    }
  }
  if (print) {
    const int a = lowBits(g->cAttr1);
    int height = 0;
    if (fixedHeight(g)) {
      height = fixedUnits(run, g, a);
    } else if (!run->cExtraLine && !run->cForcedPage && *line < limit) {
      if (PvBreakTblSet(run, iTpage) != 0) return -1;
      run->cSuppressSave = cSyuBreak;
      // The trial only measures: the fill that prints follows, on the next
      // page when it did not fit.
      const TrialState before(run);
      height = PvCheckPartition(run, g, paragraph, *line, limit, page, 1);
      if (height < 0) return -1;
      before.restore();
      if (height == 0) PvBreakTblBack(run, iTpage);
    }
    const bool newPage = limit < *line + height || (run->cExtraLine & 0x80) || run->cForcedPage || height == 0;
    if (newPage) {
      run->cForcedPage = 0;
      const int r = pageEnd(run, page, pageInDivision, line, true, 0);
      if (r != 0) return r;
    }
    if (PvBreakTblSet(run, iTpage) != 0) return -1;
    int measured = 0;
    if (!fixedHeight(g)) {
      measured = PvCheckPartition(run, g, paragraph, *line, limit, page, kNotFitting);
      if (measured <= 0) return traced(__LINE__);
    } else {
      if (fillPartition(run, g, paragraph, *page, *line + a, 0) != 0) return -1;
      GrpSupGroupCheck(&run->grpQueue, cSyuBreak || newPage || *line == 0);
      std::memcpy(writeRecord(run), workRecord(run), run->wRecLen);
    }
    cSyuBreak = 0;
    if (writePartition(run, g, 0, a + lowBits(run->cExtraLine)) != 0) return -1;
    advance(run, g, a, measured, line);
    GrpSupGroupSetBack(&run->grpQueue);
    if (iConditionf && isParagraph(nextParagraph(run, paragraph), PARA_DETAIL)) return 0;
  }
  // The next record, and the control breaks it makes.
  for (int l = 0; l < ZUN_BREAK_LEVELS; ++l) {
    MedItem* key = run->pBreakItem[l];
    if (key && key->pInput && key->pAcc[MED_ACC_FIRST]) std::memcpy(key->pAcc[MED_ACC_FIRST], key->pInput, key->wLength);
  }
  const int got = DataRead(run, DATAREAD_BODY);
  if (got != 0) return got == DATAREAD_END ? 1 : -1;
  run->cForcedPage = run->cPageBreak;
  if (divisionKeyChanged(run)) {
    run->cDivisionPending = 1;
    if (PvKeepDivisionItemData(run, run->pMedTbl[run->iDivItem]) != 0) return -1;
  }
  if (detectBreaks(run) != 0) return -1;
  const short level = PvGetBreakLevelNow(run);
  if (level > 0) {
    PvBkBreakPageFlag(run, level);
    PvSetBreakFlag(run, level);
  }
  if (cBunkaif) {
    if (splitAgain(run, 1) != 0) return -1;
    run->cPreviousSplit = 1;
  }
  run->cFootPrinted = 0;
  return 0;
}

int PvCheckPartition(ZunRunTbl* run, MedGroup* group, ExtRec* paragraph, int line, int limit, int* page,
                     int flags) {
  if (group->cAttr1 & 0x80) {
    zunerr(175, ZUN_MSG_ERROR, "PvCheckPartition");
    return -1;
  }
  std::optional<TrialState> saved;
  if (flags & 1) saved.emplace(run);
  const int a = lowBits(group->cAttr1);
  // Without a paragraph the record already holds the partition's data (the
  // test print's samples).
  if (paragraph && fillPartition(run, group, paragraph, *page, line + a, 0) != 0) return -1;
  const int pv = PvLineUnit(run);
  // The fit request is the print engine's check data: the write name, the
  // placement (99 when nothing is written: the room left is measured from
  // the top), the lines before the partition, the record, and the room or
  // limit in fifths of a line. The answer, the partition's height in fifths
  // of a line, comes back in the position.
  MpCheckPointRecord request{};
  std::memset(request.groupName, ' ', sizeof request.groupName);
  for (int i = 0; i < 6 && group->caName[i]; ++i) request.groupName[i] = group->caName[i];
  if (!writes()) {
    request.placement = 99;
    const LONG room = LONG(limit - line - (a + lowBits(run->cExtraLine)) * pv) * 5;
    if (room < 0) return 0;
    request.position = DWORD(room);
  } else {
    request.lineCount = WORD(a + lowBits(run->cExtraLine));
    request.position = DWORD(LONG(limit) * 5);
  }
  request.data = PvOutputRecord(run, (flags & 1) ? workRecord(run) : writeRecord(run));
  const int option = 2 | (run->cFormType != 5 ? 1 : 0);
  if (ps_control_printer(run->pSession, kFitControl, option, &request) == 0) {
    const LONG fifths = request.position > 0 ? LONG(request.position) : 5;
    return int((fifths + 4) / 5);
  }
  const WORD rc = static_cast<WORD>(ps_get_return_code(run->pSession));
  if (rc == (WORD('I') << 8 | WORD('0'))) {
    if (flags < 0) return formLibraryFailure(run, "ps_control_printer");
    if (saved) saved->restore();
    return 0;
  }
  return formLibraryFailure(run, "ps_control_printer");
}
