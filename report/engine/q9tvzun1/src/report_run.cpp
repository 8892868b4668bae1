// The report run Plenvmain: options, script, form, item binding, print
// control file, data source, temporary print environment, print session,
// the driver of the form kind, and the end that removes what the run made.
#include "report_run.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "break_tables.h"
#include "data_attributes.h"
#include "entry_options.h"
#include "form_drivers.h"
#include "form_load.h"
#include "frame_forms.h"
#include "group_indication.h"
#include "input_records.h"
#include "item_attributes.h"
#include "literal_conversion.h"
#include "multi_form.h"
#include "operator_binding.h"
#include "output_division.h"
#include "page_attributes.h"
#include "print_jobs.h"
#include "q9tvacmn/common.h"
#include "q9tvdiv1/division.h"
#include "q9tvmi00/q9tvmi00.h"
#include "q9tvscr1/script.h"
#include "script_parser.h"
#include "temp_claims.h"
#include "temp_print_env.h"
#include "w32base/w32base.h"

ZunRunTbl gZunRunTbl;
int iSvrFlag = 0;
int MsgBoxFlag = 0;
char cWeb = 0;
int iWebStartPage = -1;
int iWebEndPage = -1;
BYTE cQidSet = 0;
char caPrtCsen[261] = {};
char caZunName[261] = {};
char caDataFile[261] = {};

namespace {

constexpr size_t kPathSize = 261;
constexpr size_t kFormPathSize = 260;
constexpr int kPrintFlags = 2;
constexpr int kSkippedHeadLines = 3;
constexpr DWORD kScriptOpenFlags = 8;
constexpr DWORD kScriptCloseFlags = 0x1000000;
constexpr int kFlagSection = 8;
constexpr int kGroupBreakComKey = 105;
constexpr DWORD kKeyReadFlags = 10;
constexpr const char* kFixPitchKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\GRE_Initialize";

// Step numbers of the operation log.
enum : int {
  kStepScript = 2,
  kStepForm = 3,
  kStepOpen = 6,
  kStepDataFile = 7,
  kStepBill = 9,
  kStepSummary = 10,
  kStepDriverEnd = 11,
  kStepClose = 12,
  kStepFormSize = 18,
  kStepOverlay = 19,
  kStepCancel = 20,
  kStepFrame = 30,
};

// What one call of Plenvmain keeps beside the run table.
struct RunCall {
  PvEnvTbl* env = nullptr;
  int argc = 0;
  char** argv = nullptr;
  int mode = 0;           // as passed
  bool countRun = false;  // run mode 11
  bool divided = false;
  bool controlCreated = false;
  bool dbConnected = false;
  PrMAParam* request = nullptr;
};

RunCall call;

PvEnvTbl* env() { return call.env; }
ZunRunTbl& run() { return gZunRunTbl; }

void logStep(int slot) { PvLogOutput(slot, env(), nullptr); }

void logText(const char* text) { PvLogFile(env()->caLogFile, env()->dwLogSize, text); }

bool keepFiles() {
  char value[4] = {};
  const DWORD length = GetEnvironmentVariableA("PVDELFILE", value, sizeof value);
  return length == 1 && (value[0] == 'N' || value[0] == 'n');
}

bool counting() { return iTpage != 0; }

// Copies text into out when it fits.
bool fitInto(char* out, size_t size, const std::string& text) {
  if (text.size() + 1 > size) return false;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

// The form storage folder joined with the report name and ".dat".
std::string defaultDataPath(const PvEnvTbl* e) {
  std::string folder = e->pResDir ? e->pResDir : "";
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder + caTitle + ".dat";
}

bool readable(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

// ---------------------------------------------------------------------------
// Steps 1 to 8.

void startCall(int mode) {
  PvEnvTbl* e = env();
  e->pCurrentNode = e->pMfState;
  e->iReportCount = 1;
  e->iReportPages = 1;
  iTpage = 0;
  cQidSet = 0;
  call.countRun = mode == ZUN_RUN_COUNT;
  if (mode == ZUN_RUN_PREVIEW) {
    MsgBoxFlag = 1;
    iViewFlag = 1;
  } else if (mode == ZUN_RUN_COUNT) {
    MsgBoxFlag = 0;
    iViewFlag = 0;
  } else if (mode == ZUN_RUN_PRINT) {
    MsgBoxFlag = 1;
  } else {
    MsgBoxFlag = 1;
    iViewFlag = 0;
  }
  iSvrFlag = (mode >= ZUN_RUN_PREVIEW && mode <= ZUN_RUN_PRINT) ? 0 : mode;
}

bool webMode() {
  char value[8] = {};
  return GetEnvironmentVariableA("_QW_ID", value, sizeof value) > 0;
}

// A fresh run table for the next pass or report: the session, the break
// and operator tables, the record copy, the database table and the input
// of multi-form input come through.
void resetRunTable(ZunDbTbl* db) {
  ZunRunTbl& r = run();
  void* session = r.pSession;
  BreakPageTbl* breaks = r.pBreakTbl;
  ItemTotalEntry* totals = r.pItemTotalTbl;
  void* operators = r.pItemOprTbl;
  Zun1Win32File* copy = r.fpRecordCopy;
  Zun1Win32File* rows = r.fpTmp;
  Zun1Win32File* kept = env()->cMultiForm ? r.fpIn : nullptr;
  std::memset(&r, 0, sizeof r);
  std::memset(pUsrTbl, 0, sizeof pUsrTbl);
  std::memset(pExtTbl, 0, sizeof pExtTbl);
  r.pSession = session;
  r.pBreakTbl = breaks;
  r.pItemTotalTbl = totals;
  r.pItemOprTbl = operators;
  r.fpRecordCopy = copy;
  r.fpTmp = rows;
  r.fpIn = kept;
  r.pEnvTbl = env();
  r.ppUsrTbl = pUsrTbl;
  r.ppExtTbl = pExtTbl;
  r.iDivItem = -1;
  r.pDbTbl = db;
}

// Steps 3 to 5 of every pass: the kept tables come through a restart.
int startPass(int argc) {
  ZunRunTbl& r = run();
  ZunDbTbl* db = r.pDbTbl;
  const bool restart = iTpgeNo != 0;
  PvTblFree(&r);
  if (!restart) PvDbTblFree(&db);
  // A later report of multi-form input takes the range left after the
  // reports before it (the working copy).
  const int* range = env()->cMultiForm ? env()->iPageRangeCopy : env()->iPageRange;
  iPageRet = range[0];
  iEndPage = range[1];
  // The mark of the range's first page goes with the range: the page and
  // column driver, which ends pages without a page control, never takes
  // it back, and the next run's first page control would be left out.
  iPgeRetf = 0;
  if (call.countRun && iTpage != 3) iTpage = 2;
  env()->cEndOfData = 0;
  iOvlpf = 0;
  cWeb = webMode() ? 1 : 0;
  if (argc == 1) {
    zunerr(1, ZUN_MSG_ERROR);
    return -2;
  }
  resetRunTable(db ? db : InitDbTbl());
  if (!r.pDbTbl) {
    zunerr(10, ZUN_MSG_ERROR);
    return -1;
  }
  if (!restart) caDataFile[0] = '\0';
  cMedf = cPrtf = 0;
  caMedFname[0] = caMedName[0] = '\0';
  if (env()->pDataFile[0]) std::snprintf(caDataFile, sizeof caDataFile, "%s", env()->pDataFile);
  return 0;
}

// Step 7.
int takePageRange() {
  if (iPageRet >= 1 && iEndPage != -1 && iEndPage < iPageRet + 1) {
    zunerr(120, ZUN_MSG_ERROR);
    return -1;
  }
  if (cWeb) {
    iWebStartPage = iPageRet >= 0 ? iPageRet + 1 : 1;
    iWebEndPage = iEndPage > 0 ? iEndPage : -1;
    iPageRet = iEndPage = -1;
  } else if (iPageRet >= 0 && iEndPage > 0) {
    iEndPage -= iPageRet;
  }
  if (cMedf && env()->pOvdFile) cMedf = 2;
  run().pDbTbl->cDataCode = env()->cInCode;
  return 0;
}

// ---------------------------------------------------------------------------
// Steps 10 to 16.

int makeScriptPath() {
  const std::string base = PvUnquoted(env()->pReportPath);
  if (base.empty() || !fitInto(caZunName, sizeof caZunName, base + ".zun")) {
    zunerr(1, ZUN_MSG_ERROR);
    return -1;
  }
  return 0;
}

int createControlFile() {
  if (!PvMakeTempFile("ZUN", caPrtCsen)) {
    PvErrorTrace(ZUN_EVENT_CALL_FAILED, GetLastError(), __FILE__, __LINE__);
    zunerr(12, ZUN_MSG_ERROR);
    return -1;
  }
  call.controlCreated = true;
  fpPrtCsen = Zun1Win32_fopen(caPrtCsen, "w");
  if (!fpPrtCsen) {
    PvErrorTrace(ZUN_EVENT_OPEN_FAILED, GetLastError(), __FILE__, __LINE__);
    zunerr(12, ZUN_MSG_ERROR);
    return -1;
  }
  return 0;
}

void closeControlFile() {
  if (fpPrtCsen) Zun1Win32_fclose(fpPrtCsen);
  fpPrtCsen = nullptr;
}

int attributeTables() {
  // A script without items has lost its data definition section (a damaged
  // heading line reads as a value): the script's fault, not the engine's.
  if (!run().ppUsrTbl || !run().ppUsrTbl[0]) {
    zunerr(97, ZUN_MSG_ERROR);
    return -1;
  }
  char* itemName = nullptr;
  int key = 0;
  const int result = MakeAttributeTbl(caZunName, &run(), 90, &itemName, &key);
  switch (result) {
    case 0:
      return 0;
    case 10:
    case 209:
    case 210:
      zunerr(result, ZUN_MSG_ERROR, "MakeAttributeTbl");
      break;
    case 441:
    case 442:
    case 498:
    case 499:
      zunerr(result, ZUN_MSG_ERROR, caZunName);
      break;
    case 493:
    case 496:
      zunerr(result, ZUN_MSG_ERROR, itemName ? itemName : "", static_cast<long>(key));
      break;
    default:
      zunerr(175, ZUN_MSG_ERROR, "MakeAttribute");
      break;
  }
  return -1;
}

bool jpn98FixPitch() {
  DWORD value = 0;
  return PrCmnGetRegDWord(HKEY_LOCAL_MACHINE, kFixPitchKey, "Jpn98FixPitch", &value) == ERROR_SUCCESS && value == 1;
}

bool controlLine(const char* key, const char* separator, const char* value) {
  const std::string line = std::string(key) + separator + value + "\n";
  if (Zun1Win32_fputs(line.c_str(), fpPrtCsen) >= 0) return true;
  PvErrorTrace(ZUN_EVENT_SCRIPT_ENV_WRITE_FAILED, GetLastError(), __FILE__, __LINE__);
  zunerr(12, ZUN_MSG_ERROR);
  return false;
}

// Step 14.
int writeControlLines() {
  if (iTpgeNo || !fpPrtCsen) return 0;
  const PvEnvTbl* e = env();
  bool ok = true;
  if (e->cInCode == 4) ok = controlLine("VUDEXTN", " ", "Y");
  ok = ok && controlLine("CONTSPOOL", " ", e->caContSpool);
  if (ok && e->cBarNlEnd == 2) ok = controlLine("BAR128DATALEN", "  ", "LEN");
  if (ok && e->cBarNlEnd <= 1) ok = controlLine("BAR128DATALEN", "  ", "NL1");
  if (ok && !(e->cEnvFlags & 0x10)) ok = controlLine("AUTOMEDIATYPE!!!", " ", "Y");
  if (ok && jpn98FixPitch()) ok = controlLine("CORRECTPOS", "  ", "NONE");
  if (ok && !e->cQkUndefFont) ok = controlLine("QKUNDEFFONT!!!", "  ", "FLD");
  if (ok && !e->cCmpctEven2E) ok = controlLine("CMPCTEVEN2E", "  ", "Y");
  if (ok && !e->cOvlCorrect) ok = controlLine("OVLCORRECT", "  ", "Y");
  if (!ok) return -1;
  // The control file is the run's own work file, read back on this machine
  // and deleted with the run: its lines need no flush to disk (the file
  // layer writes every line straight to the system).
  if (!cPrtf && !cMedf) closeControlFile();
  return 0;
}

// Step 16.
int checkScriptSettings() {
  if (iTpgeNo) iTpage = 0;
  const ZunRunTbl& r = run();
  const bool delimited = r.cFieldType == FIELD_VARIABLE || r.cFieldType == FIELD_CSV;
  if (delimited && (r.cDelimiter == DELIM_NONE || r.cDelimiter == ' ')) {
    zunerr(88, ZUN_MSG_ERROR);
    return -1;
  }
  if (r.cFieldType == FIELD_XML && (env()->cLfCode || env()->cFfCode)) {
    zunerr(461, ZUN_MSG_ERROR);
    return -1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Steps 17 to 22.

std::string formSuffix(const char* suffix, const char* whenEmpty) {
  if (!suffix[0]) return whenEmpty;
  if (std::strcmp(suffix, "NONE") == 0) return "";
  return std::string(".") + suffix;
}

// Step 19.
int writeFormLines() {
  if (iTpgeNo) return 0;
  if (fpPrtCsen) {
    char folder[MAX_PATH] = {}, extension[MAX_PATH] = {};
    PvDividePath(caMedFname, folder, nullptr, extension);
    std::string dir = folder;
    if (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    const std::string quoted = "\"" + (dir.empty() ? std::string(".") : dir) + "\"";
    const bool ok = controlLine("MEDDIR", " ", quoted.c_str()) &&
                    (cMedf == 2 || controlLine("OVLPDIR", " ", quoted.c_str())) &&
                    controlLine("MEDSUF", " ", extension[0] ? extension : "NONE");
    closeControlFile();
    if (!ok) return -1;
  }
  if (cWeb && (iWebStartPage > 1 || iWebEndPage > 0)) {
    Zun1Win32File* file = Zun1Win32_fopen(caPrtCsen, "a+");
    if (!file) {
      zunerr(12, ZUN_MSG_ERROR);
      return -1;
    }
    char line[64];
    if (iWebEndPage <= 0)
      std::snprintf(line, sizeof line, "PRTPAGE %d-\n", iWebStartPage);
    else if (iWebStartPage <= 1)
      std::snprintf(line, sizeof line, "PRTPAGE 1-%d\n", iWebEndPage);
    else
      std::snprintf(line, sizeof line, "PRTPAGE %d-%d\n", iWebStartPage, iWebEndPage);
    const bool ok = Zun1Win32_fputs(line, file) >= 0;
    Zun1Win32_fclose(file);
    if (!ok) {
      zunerr(12, ZUN_MSG_ERROR);
      return -1;
    }
  }
  return 0;
}

bool oracleInput() {
  const ZunDbTbl* db = run().pDbTbl;
  return db && db->pConnect && db->pConnect->dbType == ZUN_DBTYPE_ORACLE;
}

// The report-head SELECT of the script's SQL RH section.
bool headingQuery() {
  const ZunDbTbl* db = run().pDbTbl;
  if (db->pRhSql && db->pRhSql[0].pText) return true;
  return db->pExec && db->pExec->sql.heading && db->pExec->sql.heading[0];
}

int loadForm() {
  ZunRunTbl& r = run();
  logStep(kStepForm);
  if (MedInfo(caMedFname, &r) != 0 || PvSetRecordLayout(&r) != 0) return -1;
  if ((r.cMedKind & 0xFC) != 0xA0 && oracleInput() && headingQuery()) {
    zunerr(161, ZUN_MSG_ERROR);
    return -1;
  }
  if (cPost && r.pMedTbl) {
    for (MedItem** item = r.pMedTbl; *item; ++item) {
      if (((*item)->cType & 0x7F) != 6) continue;
      (*item)->cType = 4;
      break;
    }
  }
  return 0;
}

// The index in pMedTbl of the form item of that long or short name, or -1.
int formItemIndex(const char* name) {
  const ZunRunTbl& r = run();
  for (int i = 0; r.pMedTbl && r.pMedTbl[i]; ++i)
    if (std::strcmp(r.pMedTbl[i]->caName, name) == 0 || std::strcmp(r.pMedTbl[i]->caShortName, name) == 0) return i;
  return -1;
}

// Step 20.
int divisionKind() { return PvDivisionKind(env()); }

int readDivision() {
  ZunRunTbl& r = run();
  BOOL item = FALSE, page = FALSE;
  const char* value1 = nullptr;
  const char* value2 = nullptr;
  int detail = 0;
  if (!PrGetDivisionInfo(divisionKind(), caZunName, &item, &page, &value1, &value2, &detail)) {
    if (detail == 3)
      zunerr(10, ZUN_MSG_ERROR);
    else if (detail == 4)
      zunerr(246, ZUN_MSG_ERROR);
    else
      zunerr(245, ZUN_MSG_ERROR, static_cast<long>(detail));
    return -1;
  }
  r.cItemDivision = item ? 1 : 0;
  r.iPageDivision = page && value2 ? std::atoi(value2) : 0;
  r.pDivValue[0] = const_cast<char*>(value1);
  r.pDivValue[1] = const_cast<char*>(value2);
  call.divided = item || page;
  env()->cDivision = call.divided ? 1 : 0;
  if (item && value1) r.iDivItem = formItemIndex(value1);
  if (!call.divided) return 0;
  if (oracleInput()) {
    zunerr(260, ZUN_MSG_ERROR);
    return -1;
  }
  if (env()->cMultiForm) {
    zunerr(362, ZUN_MSG_ERROR);
    return -1;
  }
  return 0;
}

MedItem* findFormItem(const UsrRec* item) {
  const int index = formItemIndex(item->caName);
  return index >= 0 ? run().pMedTbl[index] : nullptr;
}

// The item of the same name in the other data definition (report heading
// or body) that a SHARED item takes its data from.
const UsrRec* sharedCounterpart(const UsrRec* item) {
  for (UsrRec** u = run().ppUsrTbl; *u; ++u)
    if (*u != item && std::strcmp((*u)->caName, item->caName) == 0) return *u;
  return nullptr;
}

bool groupItem(const MedItem* item) { return (item->cLayout & 0x08) != 0; }

int bindAttributes(UsrRec* item, MedItem* form) {
  char* operand = nullptr;
  char* name = nullptr;
  int key = 0;
  const int result = AttributeOperatorSet(&run(), item, form, &operand, &name, &key);
  static constexpr struct {
    int result, message;
  } kMessages[] = {{0x35, 492}, {0x130, 493}, {0x131, 494}, {0x132, 495}, {0x133, 496}};
  if (result == 0) return 0;
  for (const auto& row : kMessages) {
    if (row.result != result) continue;
    zunerr(row.message, ZUN_MSG_ERROR, name ? name : "", operand ? operand : "", static_cast<long>(key));
    return -1;
  }
  zunerr(175, ZUN_MSG_ERROR, "AttributeOperatorSet");
  return -1;
}

int bindItem(UsrRec* item, DWORD& total) {
  ZunRunTbl& r = run();
  MedItem* form = findFormItem(item);
  if (!form) {
    zunerr(43, ZUN_MSG_ERROR, item->caName);
    return -1;
  }
  const bool card = r.cMedKind == 0;
  if (card ? std::max<int>(item->sRepeat, 1) != std::max<int>(form->wRepeat, 1) : item->sRepeat != 0) {
    zunerr(r.cMedKind == 0 ? 86 : 95, ZUN_MSG_ERROR, item->caName);
    return -1;
  }
  if (item->cOpr == OPR_SHARED) {
    const UsrRec* other = sharedCounterpart(item);
    if (!other) {
      zunerr(139, ZUN_MSG_ERROR, item->caName);
      return -1;
    }
    if (other->cOpr == OPR_SHARED) {
      zunerr(140, ZUN_MSG_ERROR, item->caName);
      return -1;
    }
  }
  if (item->cOpr && groupItem(form)) {
    zunerr(114, ZUN_MSG_ERROR, item->caName);
    return -1;
  }
  // The item takes input unless its operator computes it.
  form->cBufferFlags |= MED_BUF_INPUT;
  if (item->cOpr && OperatorSet(&r, item, form) != 0) return -1;
  if (item->pAttrTbl && groupItem(form)) {
    zunerr(497, ZUN_MSG_ERROR, item->caName);
    return -1;
  }
  if (item->pAttrTbl && bindAttributes(item, form) != 0) return -1;
  // Only an item that takes input gets an input data area: the value of a
  // computed item is its field, which its operands then read.
  const size_t repeat = form->wRepeat > 1 ? form->wRepeat : 1;
  if ((form->cBufferFlags & MED_BUF_INPUT) && !form->pInput && form->wLength) {
    form->pInput = static_cast<char*>(Pvfralloc(form->wLength * repeat));
    if (!form->pInput) {
      zunerr(10, ZUN_MSG_ERROR);
      return -1;
    }
  }
  total += static_cast<DWORD>(item->sLength ? item->sLength : form->wLength) + r.cPrefix;
  return 0;
}

// Step 22.
int bindItems() {
  ZunRunTbl& r = run();
  if (!r.ppUsrTbl[0]) {
    zunerr(97, ZUN_MSG_ERROR);
    return -1;
  }
  DWORD total = 0;
  for (UsrRec** item = r.ppUsrTbl; *item; ++item)
    if (bindItem(*item, total) != 0) return -1;
  // Items that no data item names are filled through the item before them;
  // a named item whose operator computes it (PAGE, SET ...) is its own.
  std::set<const MedItem*> named;
  for (int i = 0; r.ppUsrTbl[i]; ++i) named.insert(PvUsrMedItem(&r, i));
  for (MedItem** m = r.pMedTbl; m && *m; ++m)
    if (!named.count(*m)) (*m)->cLayout |= MED_LAYOUT_NO_USER_ITEM;
  r.wDataLength = static_cast<WORD>(total);
  return 0;
}

// ---------------------------------------------------------------------------
// Step 23: the data source.

// Copies standard input into a temporary file that both passes read.
Zun1Win32File* copyOfInput(Zun1Win32File* input) {
  Zun1Win32File* copy = Zun1Win32_tmpfile();
  if (!copy) return nullptr;
  char buffer[4096];
  size_t read = 0;
  while ((read = Zun1Win32_freadEx(buffer, 1, sizeof buffer, input)) > 0) {
    if (Zun1Win32_fwrite(buffer, 1, read, copy) != read) {
      Zun1Win32_fclose(copy);
      return nullptr;
    }
  }
  // A work file deleted on closing: back to its start, no flush to disk.
  if (Zun1Win32_fseek(copy, 0, 0) != 0) {
    Zun1Win32_fclose(copy);
    return nullptr;
  }
  return copy;
}

int openInputFile() {
  ZunRunTbl& r = run();
  const bool standardInput = !caDataFile[0] && strcasecmp(r.caDataFile, "stdin") == 0;
  if (!caDataFile[0] && !standardInput) {
    if (r.caDataFile[0]) {
      std::snprintf(caDataFile, sizeof caDataFile, "%s", r.caDataFile);
    } else if (!PvDefaultDataFile(env(), caDataFile, sizeof caDataFile)) {
      zunerr(44, ZUN_MSG_ERROR, PvPathInOneForm(defaultDataPath(env())).c_str());
      return -1;
    }
  }
  if (r.fpRecordCopy) {
    r.fpIn = r.fpRecordCopy;
    return Zun1Win32_fseek(r.fpIn, 0, 0) == 0 ? 0 : -1;
  }
  r.fpIn = standardInput ? Zun1Win32_fopenStdin() : Zun1Win32_fopen(caDataFile, "r");
  if (!r.fpIn) {
    zunerr(44, ZUN_MSG_ERROR, standardInput ? "stdin" : PvPathInOneForm(caDataFile).c_str());
    return -1;
  }
  if (standardInput && (iTpage == 1 || iTpage == 3)) {
    Zun1Win32File* copy = copyOfInput(r.fpIn);
    Zun1Win32_fclose(r.fpIn);
    r.fpIn = r.fpRecordCopy = copy;
    if (!copy) {
      zunerr(12, ZUN_MSG_ERROR);
      return -1;
    }
  }
  return 0;
}

// A counting pass over database rows copies them to a work file (the
// record reader writes each row it hands on), which the printing pass
// reads instead of the query, whose rows the counting pass took.
int keepRowsForPrintingPass() {
  ZunRunTbl& r = run();
  if (iTpage != 1 && iTpage != 3) return 0;
  r.fpTmp = Zun1Win32_tmpfile();
  if (!r.fpTmp) {
    zunerr(12, ZUN_MSG_ERROR);
    return -1;
  }
  return 0;
}

// The printing pass reads the rows that the counting pass kept, from the
// start; the work file goes with the run as a record copy does.
int readCountedRows() {
  ZunRunTbl& r = run();
  if (!r.fpTmp) return 0;
  r.fpRecordCopy = r.fpTmp;
  r.fpTmp = nullptr;
  r.fpIn = r.fpRecordCopy;
  if (Zun1Win32_fseek(r.fpIn, 0, 0) != 0) {
    zunerr(12, ZUN_MSG_ERROR);
    return -1;
  }
  return 0;
}

int openDataSource() {
  ZunRunTbl& r = run();
  logStep(kStepDataFile);
  // The reports of multi-form input read on in the file the first opened;
  // the pass after a counting pass reads its report's records again.
  if (env()->cMultiForm && r.fpIn) {
    env()->cSavedInput = 1;
    if (iTpgeNo) return Zun1Win32_fseek(r.fpIn, long(env()->dwReportStart), 0) == 0 ? 0 : -1;
    env()->dwReportStart = r.fpIn->logicalPosition;
    static_cast<PvReportNode*>(env()->pCurrentNode)->dwStart = env()->dwReportStart;
    return 0;
  }
  PvResetRecordLines();
  if (oracleInput()) {
    // The rows' fields are split at the database's separator.
    if (iTpgeNo) {
      r.cDelimiter = r.pDbTbl->pExec->sql.delimiter;
      return readCountedRows();
    }
    if (ZunDbExec(r.pDbTbl) != 0) return -1;
    r.cDelimiter = r.pDbTbl->pExec->sql.delimiter;
    call.dbConnected = true;
    return keepRowsForPrintingPass();
  }
  if (r.cFieldType == FIELD_XML) {
    r.fpIn = Zun1Win32_fopenS(caDataFile, "r");
    if (!r.fpIn) {
      zunerr(175, ZUN_MSG_ERROR, "Zun1Win32_fopenS");
      return -1;
    }
    return 0;
  }
  if (iSvrFlag == 1) return 0;
  if (openInputFile() != 0) return -1;
  if (env()->cFfCode) r.fpIn->formFeedMode = env()->cFfCode;
  if (iSvrFlag == 2) {
    char line[kPathSize];
    for (int i = 0; i < kSkippedHeadLines && Zun1Win32_fgets(line, sizeof line, r.fpIn); ++i) {
    }
  }
  return 0;
}

void closeInput() {
  ZunRunTbl& r = run();
  if (r.fpIn && r.fpIn != r.fpRecordCopy) Zun1Win32_fclose(r.fpIn);
  r.fpIn = nullptr;
}

void dropRecordCopy() {
  ZunRunTbl& r = run();
  if (r.fpIn == r.fpRecordCopy) r.fpIn = nullptr;
  if (r.fpRecordCopy) Zun1Win32_fclose(r.fpRecordCopy);
  r.fpRecordCopy = nullptr;
  if (r.fpTmp) Zun1Win32_fclose(r.fpTmp);
  r.fpTmp = nullptr;
}

// ---------------------------------------------------------------------------
// Steps 25 to 34.

bool needsSession() {
  const ZunRunTbl& r = run();
  return iTpage == 0 || ((r.cFormType == 5 || r.cFormType == 6) && r.cVariableHeight);
}

int makeRequest() {
  if (call.request) return 0;
  auto* request = static_cast<PrMAParam*>(ZunAlloc(sizeof(PrMAParam)));
  if (!request) {
    zunerr(10, ZUN_MSG_ERROR);
    return -1;
  }
  if (!SubPrmkCallWin32API_WaitFileReady(caPrtCsen)) {
    zunerr(210, ZUN_MSG_ERROR, "SubPrmkCallWin32API_WaitFileReady");
    return -1;
  }
  if (PvAttrFile(env(), request, caZunName, caPrtCsen) != 0) return -1;
  call.request = request;
  env()->pMaParam = request;
  return 0;
}

// Step 26.
int divisionTitle() {
  ZunRunTbl& r = run();
  const BYTE readFirst = cReadFirst;
  const int read = DataRead(&r, 0);
  if (read == 1) {
    zunerr(52, ZUN_MSG_ERROR);
    return -1;
  }
  if (read != 0) {
    zunerr(44, ZUN_MSG_ERROR, caDataFile);
    return -1;
  }
  if (r.iDivItem >= 0 && PvKeepDivisionItemData(&r, r.pMedTbl[r.iDivItem]) != 0) return -1;
  // The driver reads the first record again: the title only looked at it.
  if (Zun1Win32_fseek(r.fpIn, -long(r.fpIn->lastConsumed), 1) != 0) {
    zunerr(44, ZUN_MSG_ERROR, caDataFile);
    return -1;
  }
  cReadFirst = readFirst;
  return PvAnnounceDivision(&r, 0);
}

void reportFormLibrary(WORD code) {
  if (code != kRefusedDestination) zunerr(ZUN_MSG_FORM_LIBRARY, ZUN_MSG_ERROR, code >> 8, code & 0xFF);
}

// The report attribute's value for this report, null when it has none.
const char* currentAttribute(int id) {
  const PvEnvTbl* e = env();
  return e->pRepAttrTbl && id < e->iRepAttrCount ? e->pRepAttrTbl[id].pCurValue : nullptr;
}

// The second and later reports of multi-form input.
bool laterReport() { return env()->cMultiForm && env()->pCurrentNode != env()->pMfState; }

// Step 24 for later reports: their scripts' report attributes.
int scriptAttributes() {
  const int code = PrRAGetScriptAttr(caZunName, PRSCRIPT_NO_HANDLE, call.request ? call.request : env()->pMaParam);
  switch (code) {
    case 0:
      return 0;
    case -9:
    case -5:
      zunerr(287, ZUN_MSG_ERROR);
      break;
    case -8:
      zunerr(210, ZUN_MSG_ERROR, "PrRAGetScriptAttr");
      break;
    case -7:
      zunerr(209, ZUN_MSG_ERROR, "PrRAGetScriptAttr");
      break;
    case -6:
      zunerr(13, ZUN_MSG_ERROR, caZunName);
      break;
    case -1:
      zunerr(10, ZUN_MSG_ERROR);
      break;
    default:
      zunerr(175, ZUN_MSG_ERROR, "PrRAGetScriptAttr");
  }
  return -1;
}

// Step 30: a later report of a print run starts on a fresh sheet.
int whitePages() {
  if (!laterReport() || counting() || !(call.mode == 0 || call.mode == ZUN_RUN_PRINT)) return 0;
  WORD rc = 0;
  const int result = PvMFOutputWhitePages(&run(), env(), env()->pMaParam, &rc);
  if (result == 0) return 0;
  if (result == -11)
    reportFormLibrary(rc);
  else if (result == -2)
    zunerr(10, ZUN_MSG_ERROR);
  else
    zunerr(175, ZUN_MSG_ERROR, "PvMFOutputWhitePages");
  return -1;
}

int openSession() {
  ZunRunTbl& r = run();
  PvSetSessionCode(env()->cInCode);
  if (r.pSession) return 0;
  logStep(kStepOpen);
  WORD rc = 0;
  r.pSession = pv_ps_open(call.request->pResultPath[PRMA_PRINT_FILE], kPrintFlags, &rc, nullptr, &r);
  if (!r.pSession) {
    PvErrLogOutput(env(), "ps_open", -1, rc);
    reportFormLibrary(rc);
    return -1;
  }
  env()->cSessionOpened = 1;
  return 0;
}

int sessionFailure(const char* name) {
  const WORD rc = static_cast<WORD>(ps_get_return_code(run().pSession));
  PvErrLogOutput(env(), name, 1, rc);
  reportFormLibrary(rc);
  return -1;
}

// Steps 31 and 32.
int setUpSession() {
  ZunRunTbl& r = run();
  PvEnvTbl* e = env();
  logStep(kStepFormSize);
  if (ps_set_formatsize(r.pSession, e->caFormName, r.wRecLen) != 0) return sessionFailure("ps_set_formatsize");
  if (counting()) return 0;
  logStep(kStepOverlay);
  const char* overlays[] = {e->pOverlayName ? e->pOverlayName : "        "};
  if (ps_set_overlay(r.pSession, 1, overlays) != 0) return sessionFailure("ps_set_overlay");
  WORD rc = 0;
  if (laterReport()) {
    const int changed = PvMFChangeAttributes(&r, e, e->pMaParam, &rc);
    if (changed == -11) {
      reportFormLibrary(rc);
      return -1;
    }
    if (changed != 0) {
      zunerr(175, ZUN_MSG_ERROR, "PvMFChangeAttributes");
      return -1;
    }
    return 0;
  }
  // The first report's own paper comes with its print environment; only a
  // scaled output names its paper here.
  const char* paper = e->iOutputScale ? "OT" : nullptr;
  if (PvMFChangeAttrFormSize(&r, paper, currentAttribute(PRRA_FORM_NAME), &rc) != 0) {
    zunerr(175, ZUN_MSG_ERROR, "PvMFChangeFomrSize");
    return -1;
  }
  if (e->iOutputScale && e->pOutputScale && ps_control_printer(r.pSession, 13, 'Y', e->pOutputScale) != 0)
    return sessionFailure("ps_control_printer");
  if (e->pAtPos) {
    LONG position[2] = {};
    long x = 0, y = 0;
    if (SubPrSetAtPos(e->pAtPos, &x, &y) != 0) {
      zunerr(175, ZUN_MSG_ERROR, "SubPrSetAtPos");
      return -1;
    }
    position[0] = static_cast<LONG>(x);
    position[1] = static_cast<LONG>(y);
    if (ps_control_printer(r.pSession, 14, 'Y', position) != 0) return sessionFailure("ps_control_printer");
  }
  return 0;
}

void packedZero(BYTE* value) {
  std::memset(value, 0, ZUN_PACKED_SIZE);
  value[ZUN_PACKED_SIZE - 1] = 0x0C;
}

// Step 33.
int prepareItems() {
  ZunRunTbl& r = run();
  std::memset(r.pScratch, 0, sizeof r.pScratch);
  if (r.iDivItem >= 0 && r.pMedTbl) r.pMedTbl[r.iDivItem]->cBufferFlags |= 0x08;
  if (r.cPartMark) {
    static const char* const kShort[] = {"RH", "PH", "DE", "PF"};
    static constexpr BYTE kKinds[] = {PARA_REPORT_HEAD, PARA_PAGE_HEAD, PARA_DETAIL, PARA_PAGE_FOOT};
    for (ExtRec** p = r.ppExtTbl; *p; ++p)
      for (size_t i = 0; i < 4; ++i)
        if ((*p)->cKind == kKinds[i]) std::snprintf((*p)->caPartition, sizeof(*p)->caPartition, "%s", kShort[i]);
  }
  for (char*& buffer : r.pRecBuf) {
    buffer = static_cast<char*>(Pvfralloc(r.wRecLen ? r.wRecLen : 1));
    if (!buffer) {
      zunerr(10, ZUN_MSG_ERROR);
      return -1;
    }
  }
  for (MedItem** m = r.pMedTbl; m && *m; ++m) {
    BYTE* acc = (*m)->pAcc[MED_ACC_FIRST];
    // A BREAK key's first slot is its previous-value buffer (the item's
    // length), not a packed accumulator.
    if (!acc || (*m)->cOpr == OPR_BREAK) continue;
    packedZero(acc);
    // The running values start where a partition's reset starts them, in
    // the slot their operator keeps them: MAX from the most negative value,
    // MIN from the most positive.
    PvResetTotal(*m);
  }
  return 0;
}

// Step 34.
int readGroupBreakCom() {
  PrScriptHandle script = PrScriptOpen(caZunName, kScriptOpenFlags);
  if (script == PRSCRIPT_NO_HANDLE) {
    const int message = PvErrMapByScript(script, __FILE__, __LINE__, SCRIPT_ERR_OPEN, 0);
    zunerr(message ? message : 13, ZUN_MSG_ERROR, caZunName);
    return -1;
  }
  char value[65] = {};
  const int read =
      PrScriptGetKeyValue(script, kFlagSection, kGroupBreakComKey, nullptr, value, sizeof value - 1, kKeyReadFlags);
  if (read == -1) {
    const int message = PvErrMapByScript(script, __FILE__, __LINE__, SCRIPT_ERR_KEY, 0);
    if (message) {
      zunerr(message, ZUN_MSG_ERROR, caZunName);
      PrScriptClose(script, kScriptCloseFlags);
      return -1;
    }
  }
  if (read > 0 && std::atoi(value) == 1) run().cGroupBreakCom = 1;
  PrScriptClose(script, kScriptCloseFlags);
  return 0;
}

// Step 35: the driver's result.
int dispatch() {
  ZunRunTbl& r = run();
  switch (r.cMedKind & 0xFC) {
    case 0x00:
    case 0x40:
      logStep(kStepBill);
      return ZunBill(&r);
    case 0xA0:
      if (r.cFormType == 6) {
        logStep(kStepFrame);
        return FrmGrpSupScrRead(&r, caZunName) != 0 ? -1 : ZunFrame(&r);
      }
      logStep(kStepSummary);
      return GrpSupScrRead(&r, caZunName) != 0 ? -1 : ZunShukei(&r);
    case 0x20:
      zunerr(45, ZUN_MSG_ERROR);
      return -1;
    case 0x80:
      zunerr(41, ZUN_MSG_ERROR);
      return -1;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------
// The ends.

void deleteIfThere(const char* path) {
  if (path && path[0] && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) SubPrmkCallWin32API_DeleteFile(path);
}

// Kept attribute files stay on disk; their paths go with the request.
void forgetAttributeFiles() {
  if (!call.request) return;
  for (char*& path : call.request->pResultPath) {
    std::free(path);
    path = nullptr;
  }
}

void deleteRunFiles(bool attributeFiles) {
  if (keepFiles()) return;
  if (call.controlCreated) deleteIfThere(caPrtCsen);
  if (attributeFiles && call.request) PrMADeleteFile(call.request);
}

// The dummy metafile of a page-count pass goes with the run.
void deleteDummyMetafile() {
  if (!env()->pDummyMeta) return;
  deleteIfThere(env()->pDummyMeta);
  Pvfrfree(env()->pDummyMeta);
  env()->pDummyMeta = nullptr;
}

void freeRun() {
  ZunRunTbl& r = run();
  deleteDummyMetafile();
  std::snprintf(env()->pDataFile, sizeof env()->pDataFile, "%s", caDataFile);
  PrFreeDivAttrInfo();
  forgetAttributeFiles();
  PvTblFree(&r);
  PvDbTblFree(&r.pDbTbl);
  PvMFReset(env());
  env()->pMaParam = nullptr;
  call.request = nullptr;
  ZunFree();
}

int runAfterCommand() {
  ZunRunTbl& r = run();
  if (r.pAftExec && r.pAftExec[0]) PvRunScriptCommand("AFTEXEC", r.pAftExec, env());
  return 0;
}

int errorEnd(int result);

int normalEnd() {
  ZunRunTbl& r = run();
  logStep(kStepDriverEnd);
  if (!PvFirstPageReached(env())) return errorEnd(-1);
  if (!counting()) {
    logStep(kStepClose);
    WORD rc = 0;
    const int closed = ps_close(r.pSession, &rc);
    r.pSession = nullptr;
    if (closed != 0) {
      PvErrLogOutput(env(), "ps_close", closed, rc);
      reportFormLibrary(rc);
      return errorEnd(-1);
    }
    PvDelTmpFile(env());
  }
  ZunWinGetmsg();
  closeInput();
  dropRecordCopy();
  runAfterCommand();
  deleteRunFiles(!counting());
  if (call.dbConnected) DbClean(r.pDbTbl);
  freeRun();
  return 0;
}

int errorEnd(int result) {
  ZunRunTbl& r = run();
  closeControlFile();
  closeInput();
  if (r.pSession) {
    WORD rc = 0;
    if (result < 0) {
      logStep(kStepCancel);
      if (ps_control_printer(r.pSession, 6, 0, nullptr) != 0)
        PvErrLogOutput(env(), "ps_control_printer", 1, static_cast<WORD>(ps_get_return_code(r.pSession)));
    }
    logStep(kStepClose);
    const int closed = ps_close(r.pSession, &rc);
    r.pSession = nullptr;
    if (closed != 0) {
      PvErrLogOutput(env(), "ps_close", closed, rc);
      if (result > 0) {
        reportFormLibrary(rc);
        result = -1;
      }
    }
  }
  PvDelTmpFile(env());
  dropRecordCopy();
  const bool pageCountPass = iTpage == 2;
  deleteRunFiles(!counting());
  if (pageCountPass && needsSession() && call.request) PrMADeleteFile(call.request);
  if (call.dbConnected) DbClean(r.pDbTbl);
  freeRun();
  if (pageCountPass) return result;
  return result == 1 ? 0 : result;
}

// Steps 9 to 35 of one form; a nonzero result takes the error end.
int runForm() {
  ZunRunTbl& r = run();
  if (makeScriptPath() != 0) return -1;
  if (!iTpgeNo && !call.controlCreated && createControlFile() != 0) return -1;
  logStep(kStepScript);
  if (ScriptInfo(caZunName, &r, pProcTbl, pIfTbl, 0) != 0) return -1;
  // The flag kept the form keys of the first report while the next
  // report's script was read; the next record that names another report
  // sets it again.
  env()->cReportChange = 0;
  // A count of the pages of every report (TPAGE-ALL) replays the job from
  // the report where it began.
  if (env()->cMultiForm && iTpage == 3 && !env()->pResumeNode) env()->pResumeNode = env()->pCurrentNode;
  if (attributeTables() != 0 || writeControlLines() != 0) return -1;
  if (r.pBefExec && r.pBefExec[0] && !PvRunScriptCommand("BEFEXEC", r.pBefExec, env())) return -1;
  if (cQidSet) SetEnvironmentVariableA("DOLPQID", nullptr);
  if (checkScriptSettings() != 0) return -1;
  if (!cMedf && PvFindFormFile(&r, env()->pReportPath, caMedFname, kFormPathSize) != 0) return -1;
  if (loadForm() != 0 || writeFormLines() != 0 || readDivision() != 0) return -1;
  if (!call.divided) {
    if (env()->cInCode != 0) {
      logText("PvDataCnv()");
      if (PvDataCnv(&r) != 0) return -1;
    }
    if (r.cFormType == 6 && InitFrameTable(&r) != 0) return -1;
  }
  if (bindItems() != 0 || openDataSource() != 0) return -1;
  if (env()->cRepAttrBits && PvAttrParseDataAttributes(&r) < 0) return -1;
  // Fetched once, in the pass that prints: a second fetch of the same
  // values would mark them unchanged.
  if (laterReport() && !counting() && (env()->cRepAttrBits & PRRA_STATE_FROM_SCRIPT) && scriptAttributes() != 0)
    return -1;
  if (needsSession()) {
    if (iTpage != 0 && !r.pFormWork) {
      r.pFormWork = static_cast<char*>(Pvfralloc(r.wRecLen ? r.wRecLen : 1));
      if (!r.pFormWork) {
        zunerr(10, ZUN_MSG_ERROR);
        return -1;
      }
    }
    if (PvMedCopy(caMedFname, caPrtCsen, env()) != 0 || makeRequest() != 0) return -1;
    if (call.divided && divisionTitle() != 0) return -1;
    if (openSession() != 0 || whitePages() != 0 || setUpSession() != 0) return -1;
  }
  if (prepareItems() != 0 || readGroupBreakCom() != 0) return -1;
  return 0;
}

// Step 9: the next report of multi-form input. 0 to run it; otherwise the
// result that ends the run (the pages of a page-count run that met the end
// of the data, or -1 after a message).
int changeReport(int* result) {
  ZunRunTbl& r = run();
  PvEnvTbl* e = env();
  std::memset(pMedSortTbl, 0, sizeof pMedSortTbl);
  if (!counting()) {
    if (r.pBreakTbl) PvBreakTblFree(r.pBreakTbl);
    if (r.pItemTotalTbl) PvItemTOprTblFree(r.pItemTotalTbl);
    r.pBreakTbl = nullptr;
    r.pItemTotalTbl = nullptr;
  }
  PvTblFree(&r);
  resetRunTable(r.pDbTbl);
  logText((std::string("PvChangeForm [") + (e->pMfReportName ? e->pMfReportName : "") + "]").c_str());
  PvReportNode* next = PvChangeForm(&r, static_cast<PvReportNode*>(e->pCurrentNode), caZunName);
  if (!next) {
    logStep(kStepDriverEnd);
    *result = e->iRunPages;
    return 1;
  }
  const long code = PvChangeFormCode(next);
  if (code < 0 && code >= -10) {
    zunerr(code == -2 ? 10 : 400, ZUN_MSG_ERROR);
    *result = -1;
    return 1;
  }
  e->pCurrentNode = next;
  if (!counting()) ++e->iReportCount;
  return 0;
}

// Step 35's way back to step 9: a record named another report, or a
// page-count run goes on to the end of the data.
bool nextReportDue() {
  return env()->cMultiForm && (env()->cReportChange || iTpage == 2 || iTpage == 3) && iEndPage != 0;
}

int runPass() {
  if (const int start = startPass(call.argc); start != 0) return start == -2 ? -2 : errorEnd(start);
  if (const int options = PvReadRunOptions(call.argc, call.argv, run().pDbTbl); options != 0) return errorEnd(options);
  if (takePageRange() != 0) return errorEnd(-1);
  if (!counting() && PrRAInit(env()) != 0) {
    zunerr(175, ZUN_MSG_ERROR, "PrRAInit");
    return errorEnd(-1);
  }
  if (runForm() != 0) return errorEnd(-1);
  for (;;) {
    const int driven = dispatch();
    if (driven != 0) {
      logStep(kStepDriverEnd);
      ZunWinGetmsg();
      return errorEnd(driven);
    }
    if (!nextReportDue()) break;
    int result = 0;
    if (changeReport(&result) != 0) return errorEnd(result);
    // The reports before used up the page range of the job.
    if (iEndPage == 0) break;
    if (runForm() != 0) return errorEnd(-1);
  }
  return normalEnd();
}

bool allowedByMachine() {
  DWORD value = 0;
  return PrCmnGetRegDWord(HKEY_LOCAL_MACHINE, ZUN_RUN_COMMANDS_KEY, ZUN_RUN_COMMANDS_VALUE, &value) == ERROR_SUCCESS &&
         value == 1;
}

}  // namespace

bool PvRunScriptCommand(const char* keyword, const char* command, PvEnvTbl* e) {
  if (!allowedByMachine()) {
    const std::string line = std::string(keyword) + " refused: HKEY_LOCAL_MACHINE\\" + ZUN_RUN_COMMANDS_KEY + "\\" +
                             ZUN_RUN_COMMANDS_VALUE + " is not 1";
    PvLogFileLevel1(e ? e->caLogFile : "", e ? e->dwLogSize : 0, line.c_str());
    zunerr(122, ZUN_MSG_ERROR, command);
    return false;
  }
  if (WinExec(command, SW_SHOWNOACTIVATE) > 31) return true;
  zunerr(122, ZUN_MSG_ERROR, command);
  return false;
}

int PvFindFormFile(const ZunRunTbl* r, const char* reportPath, char* out, size_t size) {
  const std::string name = PvUnquoted(r->caMedName[0] ? r->caMedName : (reportPath ? reportPath : ""));
  std::string tried;
  if (!r->caMedDir[0]) {
    tried = name + formSuffix(r->caMedSuf, ".pmd");
    if (fitInto(out, size, tried)) return 0;
  } else {
    // A folder of the list joins the report's own name, not its base path.
    char base[MAX_PATH] = {};
    PvDividePath(name.c_str(), nullptr, base, nullptr);
    const std::string own = r->caMedName[0] ? name : std::string(base);
    const std::string suffix = formSuffix(r->caMedSuf, ".smd");
    const std::string list = r->caMedDir;
    for (size_t start = 0; start <= list.size();) {
      size_t end = list.find(';', start);
      if (end == std::string::npos) end = list.size();
      const std::string folder = list.substr(start, end - start);
      start = end + 1;
      if (folder.empty()) continue;
      tried = folder + "\\" + own + suffix;
      if (tried.size() < size && readable(tried.c_str())) return fitInto(out, size, tried) ? 0 : -1;
    }
  }
  zunerr(40, ZUN_MSG_ERROR, PvPathInOneForm(tried).c_str());
  return -1;
}

bool PvDefaultDataFile(const PvEnvTbl* e, char* out, size_t size) { return fitInto(out, size, defaultDataPath(e)); }

bool PvFirstPageReached(const PvEnvTbl* e) {
  const int first = e->iPageRange[0] + 1;
  if (!e->cMultiForm && !cWeb && e->iPageRange[0] >= 1 && iPageRet >= 0) {
    zunerr(133, ZUN_MSG_ERROR, static_cast<long>(first), static_cast<long>(first - 1 - iPageRet));
    return false;
  }
  if (e->cMultiForm && e->iPageRange[0] >= 1 && e->iRunPages <= first - 1) {
    zunerr(133, ZUN_MSG_ERROR, static_cast<long>(first), static_cast<long>(e->iRunPages));
    return false;
  }
  if (cWeb && iWebEndPage > 0 && iWebStartPage > iWebEndPage) {
    zunerr(133, ZUN_MSG_ERROR, static_cast<long>(iWebStartPage), static_cast<long>(iWebEndPage));
    return false;
  }
  return true;
}

void PvTblFree(ZunRunTbl* r) {
  if (!r->pEnvTbl) return;
  PvDelTmpFile(r->pEnvTbl);
  std::memset(r->pScratch, 0, sizeof r->pScratch);
  for (char*& buffer : r->pRecBuf) {
    if (buffer) Pvfrfree(buffer);
    buffer = nullptr;
  }
  if (r->pFormWork) Pvfrfree(r->pFormWork);
  r->pFormWork = nullptr;
  // The input data areas are the run's; the items, groups and partitions
  // go with the form load's tables.
  for (MedItem** m = r->pMedTbl; m && *m; ++m) {
    if ((*m)->pInput) Pvfrfree((*m)->pInput);
    (*m)->pInput = nullptr;
  }
  PvMedTblFree(r);
  r->pMedTbl = nullptr;
  if (r->ppUsrTbl) PvScriptTblFree(r, pProcTbl, pIfTbl);
}

int Plenvmain(int argc, char** argv, int mode, PvEnvTbl* e) {
  call = RunCall{};
  call.env = e;
  call.argc = argc;
  call.argv = argv;
  call.mode = mode;
  std::memset(&gZunRunTbl, 0, sizeof gZunRunTbl);
  caPrtCsen[0] = '\0';
  gZunRunTbl.pEnvTbl = e;
  startCall(mode);
  iTpgeNo = 0;
  for (;;) {
    try {
      return runPass();
    } catch (const ZunRestartRun& restart) {
      iTpgeNo = restart.iPages;
    }
  }
}
