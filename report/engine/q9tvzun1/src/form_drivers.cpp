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
#include "pending_calls.h"
#include "q9tvmi00/q9tvmi00.h"
#include "report_run.h"

BYTE cEODflag = 0;
BYTE cSyuBreak = 0;
int iPgeRetf = 0;
int iRepeat2 = 0;

namespace {

constexpr DWORD kDivisionKey = 0x10000;
constexpr DWORD kDivisionPages = 0x20000;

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
  MedItem* divisionItem() const {
    return run_->iDivItem >= 0 ? run_->pMedTbl[run_->iDivItem] : nullptr;
  }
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
    if (line_ == 0 && run_->iPageDivision > 0 && p_.inDivision > 1 &&
        (p_.inDivision - 1) % run_->iPageDivision == 0)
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
  return division(divisionDue_ ? kDivisionKey | kDivisionPages : kDivisionKey);
}

// The output division at a key (and a due page count): the least division
// of the run refuses it until divided outputs are built.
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
  } else if (printingPass()) {
    PvPageRangeStep();
  }
  ZunWinGetmsg();
  if (cWeb && iWebStartPage >= 0) iWebEndPage = p_.page;
  return 0;
}

int Bill::endRun() {
  if (printingPass()) {
    iTpgeNo = 0;
    if (env_->cMultiForm)
      env_->iRunPages += env_->iJobPages;
    else
      env_->iRunPages = p_.page;
    return 0;
  }
  if (countingPass()) {
    PvOnlyBreakPageSet(run_, 1, iBPageNo);
    PvSetBreakFlag(run_, 1);
    for (MedItem** m = run_->pMedTbl; *m; ++m)
      if ((*m)->cOpr == OPR_BSUM) PvOnlyBreakOprSet(*m, 1);
    if (run_->fpIn && run_->fpIn != run_->fpRecordCopy) Zun1Win32_fclose(run_->fpIn);
    run_->fpIn = nullptr;
    throw ZunRestartRun{p_.page};
  }
  // The page count only.
  if (MsgBoxFlag == 1) zunerr(115, ZUN_MSG_INFO_QUIET, long(p_.page));
  if (env_->cMultiForm) {
    env_->iRunPages += p_.page;
    return 0;
  }
  return p_.page;
}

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
    env_->iRunPages += p_.page - 1;
  else
    env_->iRunPages = p_.page - 1;
  return 1;
}

}  // namespace

void PvPointItems(ZunRunTbl* run) {
  for (MedItem** m = run->pMedTbl; m && *m; ++m) (*m)->pData = outputRecord(run) + (*m)->wRecordOffset;
}

void PvResetAccumulators(ZunRunTbl* run) {
  auto packedZero = [](BYTE* acc) {
    std::memset(acc, 0, ZUN_PACKED_SIZE);
    acc[ZUN_PACKED_SIZE - 1] = 0x0C;
  };
  auto extreme = [](BYTE* acc, BYTE sign) {
    std::memset(acc, 0x99, ZUN_PACKED_SIZE - 1);
    acc[ZUN_PACKED_SIZE - 1] = sign;
  };
  for (MedItem** m = run->pMedTbl; m && *m; ++m) {
    MedItem* item = *m;
    if (!item->pData) continue;
    BYTE** acc = item->pAcc;
    switch (item->cOpr) {
      case OPR_SUM:
        if (acc[MED_ACC_FIRST]) packedZero(acc[MED_ACC_FIRST]);
        break;
      case OPR_MEAN:
        if (acc[MED_ACC_FIRST]) packedZero(acc[MED_ACC_FIRST]);
        if (acc[MED_ACC_TOTAL]) packedZero(acc[MED_ACC_TOTAL]);
        break;
      case OPR_MAX:
        if (acc[MED_ACC_FIRST]) extreme(acc[MED_ACC_FIRST], 0x9D);
        break;
      case OPR_MIN:
        if (acc[MED_ACC_FIRST]) extreme(acc[MED_ACC_FIRST], 0x9C);
        break;
      case OPR_CNT:
        if (acc[MED_ACC_FIRST]) packedZero(acc[MED_ACC_FIRST]);
        break;
      case OPR_BSUM:
        if (item->pBreakSum) PvBreakOprSet(run, item, iTpage);
        break;
      default:
        break;
    }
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
  if (ps_write(run->pSession, 0, name, pageSnapshot(run), 0) == 0) return 0;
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
