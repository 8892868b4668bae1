// The driver of page, column, label and whole-page forms (ZunBill) and the
// page's group writers: records are read a cycle at a time into the output
// record, body line after body line; a page ends after every cycle (kind
// 0x00) or when the body is full or a record asks for it (kind 0x40); a
// control key that changes inside a page ends the page early and carries
// the record that changed it onto the next page.
#include "form_drivers.h"

#include <cstring>
#include <vector>

#include "arithmetic.h"
#include "break_tables.h"
#include "entry_options.h"
#include "form_load.h"
#include "input_records.h"
#include "item_attributes.h"
#include "multi_form.h"
#include "operator_binding.h"
#include "output_division.h"
#include "q9tvmi00/q9tvmi00.h"
#include "report_run.h"
#include "section_printing.h"
#include "unicode_records.h"

BYTE cEODflag = 0;
BYTE cSyuBreak = 0;
int iPgeRetf = 0;
int iRepeat2 = 0;

namespace {

constexpr DWORD kDivisionKey = PV_DIVIDE_ITEM;
constexpr DWORD kDivisionPages = PV_DIVIDE_PAGES;

bool printingPass() { return iTpage == 0; }
bool countingPass() { return iTpage == 1 || iTpage == 3; }

int noMemory() {
  PvErrorTrace(ZUN_EVENT_CALL_FAILED, 10, __FILE__, __LINE__);
  zunerr(10, ZUN_MSG_ERROR);
  return -1;
}

int traced(int line) {
  PvErrorTrace(ZUN_EVENT_CALL_FAILED, 0, __FILE__, DWORD(line));
  return -1;
}

char* outputRecord(ZunRunTbl* run) { return run->pRecBuf[0]; }
char* pageSnapshot(ZunRunTbl* run) { return run->pRecBuf[1]; }

void takeSnapshot(ZunRunTbl* run) { std::memcpy(pageSnapshot(run), outputRecord(run), run->wRecLen); }

bool isBarcode(const MedItem* item) { return (item->cType & 0x7F) == 7 || item->cSubKind; }

// An "X" in the prefix byte of every barcode field of the snapshot keeps
// the page's barcodes from printing (a page that continues a group).
void applyBarcodeMark(ZunRunTbl* run, bool marked) {
  if (!marked || run->cPrefix == 0) return;
  for (MedItem** m = run->pMedTbl; *m; ++m) {
    if (!(*m)->pData || !isBarcode(*m)) continue;
    const size_t at = size_t((*m)->pData - outputRecord(run)) - run->cPrefix;
    pageSnapshot(run)[at] = 'X';
  }
}

// Body lines from line to the last get an "X" in the prefix byte of every
// body field: nothing is printed on them.
void markEmptyLines(ZunRunTbl* run, int line) {
  if (run->cPrefix == 0) return;
  for (MedItem** m = run->pMedTbl; *m; ++m) {
    if (!((*m)->cLayout & MED_LAYOUT_BODY) || !(*m)->pData) continue;
    for (int l = line; l < int(run->wBodyLines); ++l) {
      const size_t at = size_t((*m)->pData - outputRecord(run)) + size_t(l) * size_t(run->iLineWidth) - run->cPrefix;
      pageSnapshot(run)[at] = 'X';
    }
  }
}

// The key as a warning shows it: a zoned last byte becomes its digit, a
// minus zone with a "-" behind it.
void keyText(const MedItem* item, const char* key, int length, char* out) {
  std::memcpy(out, key, size_t(length));
  out[length] = '\0';
  if (!ZunIsNumeric(item) || length == 0) return;
  BYTE& last = reinterpret_cast<BYTE&>(out[length - 1]);
  if ((last & 0xF0) == 0x40) {
    last = BYTE(last - 0x10);
  } else if ((last & 0xF0) == 0x50) {
    last = BYTE(last - 0x20);
    out[length] = '-';
    out[length + 1] = '\0';
  }
}

// The end of a run of either driver with its page count: the run's result
// in a printing pass, the restart of the run with the page count after a
// counting pass, the page count in a page-count run.
// The pages of the reports before this one in a multi-form job (in a
// replay the job's total already holds every report).
int pagesBefore(const PvEnvTbl* env) {
  return env->cReplay ? PvPagesBefore(env, static_cast<const PvReportNode*>(env->pCurrentNode)) : env->iJobPageTotal;
}

}  // namespace

int PvEndOfRun(ZunRunTbl* run, int pages, bool summary) {
  PvEnvTbl* env = run->pEnvTbl;
  if (printingPass()) {
    iTpgeNo = 0;
    // The run's pages count every report of multi-form input so far.
    if (env->cMultiForm)
      env->iRunPages = pagesBefore(env) + pages;
    else
      env->iRunPages = pages;
    return 0;
  }
  // A count over every report of multi-form input goes on to the next
  // report; the replay of the job prints them.
  if (iTpage == 3 && env->cMultiForm) {
    env->iRunPages = env->iJobPageTotal + pages;
    return 0;
  }
  if (countingPass()) {
    if (summary)
      PvSyuOnlyBreakPageSet(run, 1);
    else
      PvOnlyBreakPageSet(run, 1, iBPageNo);
    PvSetBreakFlag(run, 1);
    for (MedItem** m = run->pMedTbl; *m; ++m)
      if ((*m)->cOpr == OPR_BSUM) PvOnlyBreakOprSet(*m, 1);
    // Multi-form input keeps its file: the next pass reads the report's
    // records again from where they begin.
    if (!env->cMultiForm) {
      if (run->fpIn && run->fpIn != run->fpRecordCopy) Zun1Win32_fclose(run->fpIn);
      run->fpIn = nullptr;
    }
    throw ZunRestartRun{pages};
  }
  // The page count only.
  if (MsgBoxFlag == 1) zunerr(115, ZUN_MSG_INFO_QUIET, long(pages));
  if (env->cMultiForm) {
    env->iRunPages = env->iJobPageTotal + pages;
    return 0;
  }
  return pages;
}

namespace {

// The page counters of one run of the driver.
struct Pages {
  int page = 1;
  int inDivision = 1;
  int groupPage = 1;
};

class Bill {
 public:
  explicit Bill(ZunRunTbl* run) : run_(run), env_(run->pEnvTbl) {}
  ~Bill() {
    if (previousKey_) Pvfrfree(previousKey_);
  }
  int drive();

 private:
  enum class Read { Records, Final, Accounting, Failed };

  int setUp();
  Read readCycle();
  int fillLine();
  int breakItem(MedItem* item, const UsrRec* user);
  int controlBreak(MedItem* item, const UsrRec* user);
  int breakInsidePage(MedItem* item, const UsrRec* user);
  int overflowWarning(MedItem* item);
  int endLine();
  int writePage(bool divisionDue);
  void countPage();
  int finalPage();
  int endRun();
  int division(DWORD reason);
  bool pageEnds() const;
  MedItem* divisionItem() const { return run_->iDivItem >= 0 ? run_->pMedTbl[run_->iDivItem] : nullptr; }
  int keyLength(const MedItem* item) const { return int(item->wSlotWidth) - int(run_->cPrefix); }

  ZunRunTbl* run_;
  PvEnvTbl* env_;
  Pages p_;
  int line_ = 0;
  int recordsRead_ = 0;
  bool emptyPageOpen_ = false;
  bool barcodeMark_ = false;
  bool divisionDue_ = false;
  bool rangeDone_ = false;
  char* previousKey_ = nullptr;
};

int Bill::setUp() {
  cPatGrp = 0;
  cSyuBreak = 0;
  cEODflag = 0;
  barcodeMark_ = false;
  PvPointItems(run_);
  if (BufferInit(run_->pMedTbl, run_->iLineWidth, run_->wBodyLines, 0, run_) != 0) return -1;
  takeSnapshot(run_);
  iBPageNo = 1;
  PvBreakOprInit(run_);
  previousKey_ = static_cast<char*>(Pvfralloc(run_->wRecLen ? run_->wRecLen : 1));
  if (!previousKey_) return noMemory();
  return 0;
}

// Reads iRepeat records (the labels of a sheet, else one).
Bill::Read Bill::readCycle() {
  ii = 0;
  iRepeat2 = 0;
  for (int k = 0; k < iRepeat; ++k) {
    const int got = DataRead(run_, DATAREAD_BODY);
    if (got < 0) return Read::Failed;
    if (got == DATAREAD_END) {
      cEODflag = 1;
      if (recordsRead_ == 0) {
        zunerr(52, ZUN_MSG_ERROR);
        return Read::Failed;
      }
      if (iSheelf && iRepeat2 == 0) return Read::Accounting;
      if (emptyPageOpen_) {
        // The page that the last full page opened stays empty: it is taken back.
        --p_.page;
        --p_.inDivision;
        iBPageNo = iBPageNo > 1 ? iBPageNo - 1 : 1;
        if (printingPass()) --env_->iJobPages;
        return Read::Accounting;
      }
      return iSheelf ? Read::Records : Read::Final;
    }
    ++recordsRead_;
    ++ii;
    ++iRepeat2;
    if (line_ == 0 && run_->iPageDivision > 0 && p_.inDivision > 1 && (p_.inDivision - 1) % run_->iPageDivision == 0)
      divisionDue_ = true;
    emptyPageOpen_ = false;
  }
  return Read::Records;
}

// The warning of a key that goes on past a full body (warning 47).
int Bill::overflowWarning(MedItem* item) {
  if (!printingPass()) return 0;
  const int length = keyLength(item);
  if (length < 0) return traced(__LINE__);
  std::vector<char> text(size_t(length) + 2);
  keyText(item, item->pData, length, text.data());
  if (!iSvrFlag && !iViewFlag && cWarn != 'N') zunerr(47, ZUN_MSG_WARNING, text.data());
  if (iNotPrBar && run_->cPrefix) barcodeMark_ = true;
  return 0;
}

// A key change: the break flags, totals and break pages of its level, and a
// key division when the item divides the output.
int Bill::controlBreak(MedItem* item, const UsrRec* user) {
  PvSetBreakFlag(run_, user->sBreakLevel);
  PvResetAccumulators(run_);
  if (PvBreakPageSet(run_, user->sBreakLevel, line_ == 0 ? iBPageNo - 1 : iBPageNo, iTpage) != 0) return noMemory();
  p_.groupPage = 1;
  iBPageNo = 1;
  std::memcpy(previousKey_, item->pData, size_t(keyLength(item)));
  if (item != divisionItem()) return 0;
  if (PvKeepDivisionItemData(run_, item) != 0) return -1;
  return division(divisionDue_ ? kDivisionKey | kDivisionPages : kDivisionKey);
}

// The output division at a key (and a due page count).
int Bill::division(DWORD reason) {
  if (countingPass()) return 0;
  const int r = PvDivideOutput(run_, reason);
  if (r < 0) return traced(__LINE__);
  divisionDue_ = false;
  p_.inDivision = 1;
  return 0;
}

// A key that changed on a later line: the page so far is written without
// the record that changed it, which opens the next page on line 0.
int Bill::breakInsidePage(MedItem* item, const UsrRec* user) {
  cSyuBreak = 1;
  if (pDenPgef) writeCounter(pDenPgef, iDenPgef, p_.page + 1);
  if (pDenPgef2) writeCounter(pDenPgef2, iDenPgef2, 1);
  const bool written = PvPageInRange();
  if (written) {
    markEmptyLines(run_, line_);
    if (writePage(false) != 0) return -1;
  }
  barcodeMark_ = false;
  if (controlBreak(item, user) != 0) return -1;
  if (BufferInit(run_->pMedTbl, run_->iLineWidth, run_->wBodyLines, line_ + 1, run_) != 0) return -1;
  line_ = 0;
  ++p_.page;
  ++p_.inDivision;
  if (printingPass()) ++env_->iJobPages;
  PvBreakPageCount(run_);
  iBPageNo = 1;
  if (pBodyf) writeCounter(pBodyf, iBodyf, 1);
  if (PvPageRangeStep()) rangeDone_ = true;
  p_.groupPage = 1;
  return 0;
}

int Bill::breakItem(MedItem* item, const UsrRec* user) {
  if (item->cLayout & MED_LAYOUT_BODY) {
    zunerr(item == divisionItem() ? 248 : 63, ZUN_MSG_ERROR, item->caName);
    return -1;
  }
  const int length = keyLength(item);
  if (length < 0) return traced(__LINE__);
  const bool same = std::memcmp(previousKey_, item->pData, size_t(length)) == 0;
  if (line_ == 0 && p_.page == 1) {
    std::memcpy(previousKey_, item->pData, size_t(length));
    return 0;
  }
  if (line_ == 0) {
    cSyuBreak = 1;
    return same ? overflowWarning(item) : controlBreak(item, user);
  }
  return same ? 0 : breakInsidePage(item, user);
}

// The current record into the current line: every data item in the
// script's order, the break keys checked as they come.
int Bill::fillLine() {
  for (int i = 0; run_->ppUsrTbl[i]; ++i) {
    const UsrRec* user = run_->ppUsrTbl[i];
    if (i == 0) {
      pDenPgef = pDenPgef2 = pBodyf = nullptr;
      iDenPgef = iDenPgef2 = iBodyf = 0;
    }
    ZunWinGetmsg();
    MedItem* item = PvUsrMedItem(run_, i);
    if (!item) {
      zunerr(43, ZUN_MSG_ERROR, user->caName);
      return -1;
    }
    if (RecDataSet(run_, item, line_, p_.page, 0) != 0) return traced(__LINE__);
    if (item->cOpr == OPR_BREAK && breakItem(item, user) != 0) return -1;
    if (rangeDone_) return 0;
  }
  return 0;
}

int Bill::endLine() {
  cSyuBreak = 0;
  if (OperateAttribute(run_, line_ * run_->iLineWidth, 0) == -1) {
    zunerr(500, ZUN_MSG_ERROR);
    return -1;
  }
  takeSnapshot(run_);
  ++line_;
  return 0;
}

bool Bill::pageEnds() const {
  if ((run_->cMedKind & 0xFC) == 0x00) return true;
  return line_ >= int(run_->wBodyLines) || run_->cPageBreak == 1;
}

int Bill::writePage(bool divisionDue) {
  if (PrintKumi(run_) != 0 || PrintPost(run_) != 0) return -1;
  applyBarcodeMark(run_, barcodeMark_);
  if (divisionDue && division(kDivisionPages) != 0) return -1;
  if (PvWritePage(run_, caWriteName) != 0) return -1;
  run_->cPageBreak = 0;
  return 0;
}

void Bill::countPage() {
  ++p_.page;
  ++p_.inDivision;
  ++iBPageNo;
  ++p_.groupPage;
  if (printingPass()) ++env_->iJobPages;
  PvBreakPageCount(run_);
  if (PvPageRangeStep()) rangeDone_ = true;
}

// The last page at the end of the data.
int Bill::finalPage() {
  if ((run_->cMedKind & 0xFC) == 0x00) {
    // The page counted ahead after the last cycle.
    --p_.page;
    if (printingPass()) --env_->iJobPages;
  } else if (PvPageInRange()) {
    markEmptyLines(run_, line_);
    if (PrintKumi(run_) != 0 || PrintPost(run_) != 0) return -1;
    applyBarcodeMark(run_, barcodeMark_);
    if (divisionDue_ && division(kDivisionPages) != 0) return -1;
    if (PvWritePage(run_, caWriteName) != 0) return -1;
    // The written page counts in the range like every other: a range that
    // begins on the last page has reached its first page.
    PvPageRangeStep();
  } else if (printingPass()) {
    PvPageRangeStep();
  }
  ZunWinGetmsg();
  if (cWeb && iWebStartPage >= 0) iWebEndPage = p_.page;
  return 0;
}

int Bill::endRun() { return PvEndOfRun(run_, p_.page, false); }

int Bill::drive() {
  if (setUp() != 0) return -1;
  for (;;) {
    const Read got = readCycle();
    if (got == Read::Failed) return -1;
    if (got == Read::Accounting) return endRun();
    if (got == Read::Final) return finalPage() != 0 ? -1 : endRun();
    if (fillLine() != 0) return -1;
    if (rangeDone_) break;
    if (endLine() != 0) return -1;
    if (cEODflag) return finalPage() != 0 ? -1 : endRun();
    if (!pageEnds()) continue;
    const bool full = line_ >= int(run_->wBodyLines);
    if (PvPageInRange() && writePage(divisionDue_) != 0) return -1;
    ZunWinGetmsg();
    if (BufferInit(run_->pMedTbl, run_->iLineWidth, run_->wBodyLines, 0, run_) != 0) return -1;
    line_ = 0;
    countPage();
    if (rangeDone_) break;
    emptyPageOpen_ = (run_->cMedKind & 0xFC) == 0x40 && full;
  }
  // The last page of the range was written.
  if (env_->cMultiForm)
    env_->iRunPages = pagesBefore(env_) + p_.page - 1;
  else
    env_->iRunPages = p_.page - 1;
  return 1;
}

// The summary-form driver: the report heading, the heading phase, then the
// paragraphs over and over until the data ends, and the footings.
class Summary {
 public:
  explicit Summary(ZunRunTbl* run) : run_(run) {}
  int drive();

 private:
  int setUp();
  void limits();
  int firstRecord();
  int headingPhase(size_t* at);
  int mainLoop(size_t at);
  int footings(size_t from);
  int section(ExtRec* p, size_t* at);
  int divide();
  size_t count() const {
    size_t n = 0;
    while (run_->ppExtTbl[n]) ++n;
    return n;
  }
  ExtRec* at(size_t i) const { return run_->ppExtTbl[i]; }

  ZunRunTbl* run_;
  int page_ = 1;
  int inDivision_ = 1;
  int line_ = 0;
  int detailLimit_ = 0;
  int headLimit_ = 0;
  int footLimit_ = 0;
  size_t last_ = 0;  // the paragraph that met the end of the data
  bool heading_ = false;
};

int Summary::setUp() {
  cReadFirst = cRhInfo ? 0xFF : 0;
  iBPageNo = 0;
  PvBreakOprInit(run_);
  cSyuBreak = 0;
  cEODflag = 0;
  // The first page's heads take the first record (a counting pass before
  // this one ended in its footing phase).
  cPatGrp = 0;
  if (!run_->ppExtTbl || !run_->ppExtTbl[0]) {
    zunerr(27, ZUN_MSG_ERROR);
    return -1;
  }
  PvPointItems(run_);
  if (BufferInit(run_->pMedTbl, run_->iLineWidth, run_->wBodyLines, 0, run_) != 0) return -1;
  takeSnapshot(run_);
  for (size_t i = 0; at(i); ++i)
    if (at(i)->cKind == PARA_DETAIL) return 0;
  zunerr(89, ZUN_MSG_ERROR);
  return -1;
}

// The page-footing line and the room kept for the control footings.
void Summary::limits() {
  const int pv = PvLineUnit(run_);
  const MedGroup* pf = PvFindPartition(run_, "PF");
  const int footLine = pf ? pf->wFixedLine : int(run_->wConstA);
  int room = 0;
  int fixedFoot = -1;
  for (MedGroup** g = run_->pGrpTbl; g && *g; ++g) {
    if ((*g)->caShortName[0] != 'C' || (*g)->caShortName[1] != 'F') continue;
    const int extra = ((*g)->cAttr2 & 0x7F) * pv;
    room += ((*g)->cAttr1 & 0x80) ? extra : ((*g)->cAttr1 & 0x7F) * pv + (*g)->wHeight - pv + extra;
    if (((*g)->cAttr1 & 0x80) && fixedFoot < 0) fixedFoot = (*g)->wFixedLine;
  }
  footLimit_ = footLine;
  if (run_->cPaging == 'M' && fixedFoot >= 0)
    detailLimit_ = headLimit_ = footLimit_ = fixedFoot;
  else if (run_->cPaging == 'P')
    detailLimit_ = headLimit_ = footLine;
  else
    detailLimit_ = headLimit_ = footLine - room;
  run_->iPageLimit = footLine;
}

int Summary::firstRecord() {
  int mode = DATAREAD_BODY;
  if (at(0)->cKind == PARA_REPORT_HEAD) {
    const int got = DataRead(run_, DATAREAD_REPORT_HEAD);
    if (got == DATAREAD_END) {
      zunerr(52, ZUN_MSG_ERROR);
      return -1;
    }
    if (got < 0) return -1;
    if (got == DATAREAD_NO_HEAD) mode = DATAREAD_SPLIT_AGAIN;
    const int r = PrintRH(run_, &page_, &inDivision_, &line_, at(0));
    if (r != 0) return r;
  }
  const int got = DataRead(run_, mode);
  if (got == DATAREAD_END) {
    zunerr(52, ZUN_MSG_ERROR);
    return -1;
  }
  return got < 0 ? -1 : 0;
}

// A printer's result: 3 the range is done, 1 the end of the data.
int Summary::section(ExtRec* p, size_t* i) {
  switch (p->cKind) {
    case PARA_PAGE_HEAD:
      // Page heads print in the heading phase and at page ends only.
      return heading_ && cRhInfo != 2 ? PrintPHF(run_, &page_, &inDivision_, &line_, p) : 0;
    case PARA_CNTL_HEAD:
      if (!p->cActive) return 0;
      cPatGrp = 0;
      return PrintCHF(run_, &page_, &inDivision_, &line_, p, headLimit_);
    case PARA_CNTL_FOOT:
      if (!p->cActive) return 0;
      cPatGrp = 1;
      return PrintCHF(run_, &page_, &inDivision_, &line_, p, footLimit_);
    case PARA_DETAIL: {
      cPatGrp = 0;
      // An ELSE holds when no DETAIL condition of this record held: the
      // first DETAIL of the run starts each record afresh (the last
      // record's hit made every later ELSE fail, and the run stopped with
      // message 68).
      if (*i == 0 || at(*i - 1)->cKind != PARA_DETAIL) iDEhit = 0;
      const int r = PrintDE(run_, &page_, &inDivision_, &line_, p, detailLimit_);
      if (r == 2) {
        const ExtRec* next = at(*i + 1);
        if (iConditionf) {
          iDEhit = 0;
          return 0;
        }
        if (!next || next->cKind != PARA_DETAIL) {
          zunerr(68, ZUN_MSG_ERROR);
          return -1;
        }
        return 0;
      }
      if (r == 0 && !iConditionf)
        while (at(*i + 1) && at(*i + 1)->cKind == PARA_DETAIL) ++*i;
      return r;
    }
    default:
      return 0;
  }
}

int Summary::headingPhase(size_t* i) {
  for (size_t k = 0; at(k); ++k)
    if (at(k)->cKind < PARA_CNTL_FOOT) at(k)->cActive = 1;
  heading_ = true;
  for (*i = at(0)->cKind == PARA_REPORT_HEAD ? 1 : 0; at(*i) && at(*i)->cKind < PARA_CNTL_FOOT; ++*i) {
    const int r = section(at(*i), i);
    if (r != 0) {
      heading_ = false;
      return r;
    }
  }
  heading_ = false;
  return 0;
}

// A division item that changed: the page feet close the part, the next
// part opens on a new page with its page heads.
int Summary::divide() {
  run_->cDivisionPending = 0;
  if (!countingPass() && !PvPageInRange()) return 0;
  for (size_t k = 0; at(k); ++k)
    if (at(k)->cKind == PARA_PAGE_FOOT && PrintPHF(run_, &page_, &inDivision_, &line_, at(k)) != 0) return -1;
  if (!countingPass()) {
    const int r = PvDivideOutput(run_, PV_DIVIDE_ITEM);
    if (r < 0) return r;
  }
  ++page_;
  inDivision_ = 1;
  ++run_->iRunPage;
  if (!countingPass()) ++run_->pEnvTbl->iJobPages;
  line_ = 0;
  if (cBunkaif) {
    cBunkaif = 2;
    if (DataRead(run_, DATAREAD_BODY) < 0) return -1;
  }
  for (size_t k = 0; at(k); ++k)
    if (at(k)->cKind == PARA_PAGE_HEAD && PrintPHF(run_, &page_, &inDivision_, &line_, at(k)) != 0) return -1;
  return 0;
}

int Summary::mainLoop(size_t i) {
  for (;;) {
    if (!at(i)) {
      i = 0;
      if (run_->cDivisionPending && divide() != 0) return -1;
    }
    const int r = section(at(i), &i);
    if (r == 1) {
      last_ = i;
      return 1;
    }
    if (r != 0) return r;
    ++i;
  }
}

// The end of the data: the control and page footings from the paragraph
// that met it to the end of the list.
int Summary::footings(size_t from) {
  for (size_t k = 0; at(k); ++k)
    if (at(k)->cKind > PARA_DETAIL) at(k)->cActive = 1;
  cEODflag = 1;
  cPatGrp = 1;
  for (size_t k = from; at(k); ++k) {
    int r = 0;
    if (at(k)->cKind == PARA_CNTL_FOOT)
      r = PrintCHF(run_, &page_, &inDivision_, &line_, at(k), footLimit_);
    else if (at(k)->cKind == PARA_PAGE_FOOT)
      r = PrintPHF(run_, &page_, &inDivision_, &line_, at(k));
    if (r != 0) return r;
  }
  if (PvPageRangeStep()) return 3;
  if (cWeb && iWebStartPage >= 0) iWebEndPage = page_;
  return 0;
}

int Summary::drive() {
  if (setUp() != 0) return -1;
  limits();
  int r = firstRecord();
  if (r == 3) return 1;
  if (r != 0) return -1;
  size_t i = 0;
  r = headingPhase(&i);
  if (r == 1) {
    last_ = i;
  } else if (r == 0) {
    r = mainLoop(i);
  }
  if (r == 3) return 1;
  if (r != 1) return -1;
  r = footings(last_);
  if (r == 3) return 1;
  if (r != 0) return -1;
  return PvEndOfRun(run_, page_, true);
}

}  // namespace

void PvPointItems(ZunRunTbl* run) {
  for (MedItem** m = run->pMedTbl; m && *m; ++m) (*m)->pData = outputRecord(run) + (*m)->wRecordOffset;
}

void PvResetTotal(MedItem* item) {
  auto packedZero = [](BYTE* acc) {
    if (!acc) return;
    std::memset(acc, 0, ZUN_PACKED_SIZE);
    acc[ZUN_PACKED_SIZE - 1] = 0x0C;
  };
  auto extreme = [](BYTE* acc, BYTE sign) {
    if (!acc) return;
    std::memset(acc, 0x99, ZUN_PACKED_SIZE - 1);
    acc[ZUN_PACKED_SIZE - 1] = sign;
  };
  BYTE** acc = item->pAcc;
  switch (item->cOpr) {
    case OPR_SUM:
      packedZero(acc[MED_ACC_TOTAL]);
      break;
    case OPR_MEAN:
      packedZero(acc[MED_ACC_TOTAL]);
      packedZero(acc[MED_ACC_COUNT]);
      break;
    case OPR_MAX:
      extreme(acc[MED_ACC_TOTAL], 0x9D);
      break;
    case OPR_MIN:
      extreme(acc[MED_ACC_TOTAL], 0x9C);
      break;
    case OPR_CNT:
      packedZero(acc[MED_ACC_FIRST]);
      break;
    default:
      break;
  }
}

void PvResetAccumulators(ZunRunTbl* run) {
  for (MedItem** m = run->pMedTbl; m && *m; ++m) {
    if (!(*m)->pData) continue;
    if ((*m)->cOpr == OPR_BSUM) {
      if ((*m)->pBreakSum) PvBreakOprSet(run, *m, iTpage);
      continue;
    }
    PvResetTotal(*m);
  }
}

bool PvPageInRange() { return iTpage == 0 && iPageRet < 1 && iEndPage != 0; }

bool PvPageRangeStep() {
  bool done = false;
  if (iPageRet >= 0) {
    if (iPageRet == 0 && iEndPage > 0 && --iEndPage == 0 && iTpage == 0) done = true;
    if (iPageRet-- == 1) iPgeRetf = 1;
  } else if (iEndPage > 0 && --iEndPage == 0 && iTpage == 0) {
    done = true;
  }
  return done;
}

int PvWritePage(ZunRunTbl* run, const char* name) {
  if (ps_write(run->pSession, 0, name, PvOutputRecord(run, pageSnapshot(run)), 0) == 0) return 0;
  const WORD rc = static_cast<WORD>(ps_get_return_code(run->pSession));
  PvErrLogOutput(run->pEnvTbl, "ps_write", 1, rc);
  zunerr(ZUN_MSG_FORM_LIBRARY, ZUN_MSG_ERROR, rc >> 8, rc & 0xFF);
  return -1;
}

int PrintKumi(ZunRunTbl* run) {
  if (iFreep) return 0;
  for (MedItem** m = run->pMedTbl; *m; ++m) {
    const MedItem* item = *m;
    if (!(item->cLayout & MED_LAYOUT_HEADER) || !item->pData) continue;
    if (pageSnapshot(run)[item->pData - outputRecord(run)] == '\0') continue;
    if (PvWritePage(run, item->caShortName) != 0) return -1;
  }
  return 0;
}

int PrintPost(ZunRunTbl* run) {
  if (!iFreep || !cPost) return 0;
  return PvWritePage(run, "ZIP");
}

int ZunBill(ZunRunTbl* run) {
  Bill bill(run);
  return bill.drive();
}

int ZunShukei(ZunRunTbl* run) {
  Summary summary(run);
  return summary.drive();
}
