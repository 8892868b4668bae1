// The test print entry zuntpmain and its page writer ZunTp (test_print.h).
#include "test_print.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "database_input.h"
#include "entry_options.h"
#include "form_drivers.h"
#include "form_load.h"
#include "page_attributes.h"
#include "print_jobs.h"
#include "q9tvacmn/common.h"
#include "q9tvmi00/q9tvmi00.h"
#include "report_run.h"
#include "script_parser.h"
#include "section_printing.h"
#include "temp_claims.h"
#include "temp_print_env.h"
#include "w32base/w32base.h"

namespace {

constexpr size_t kPath = 261;
constexpr size_t kLongestPrinter = 220;
// These are slots for PvLogOutput and not the step numbers in the comments below: kStepAttributes
// is 4 but is logged in step 15.
constexpr int kStepStart = 0, kStepScript = 2, kStepForm = 3, kStepAttributes = 4, kStepOpen = 6;
constexpr int kStepWrite = 17, kStepCancel = 20, kStepDriverEnd = 11, kStepClose = 12;
constexpr BYTE kWholeFull[] = {0x82, 0x6D};  // the full-width N
// Twelve characters, copied by fillField without the terminator.
constexpr const char* kMediaSample = "zun2test.bmp";

// What one call keeps beside its run table.
struct TestPrint {
  ZunRunTbl run{};
  PvEnvTbl env{};
  PrMAParam request{};
  // Set just before the attribute files are created, so that both ends of the run call
  // PrMADeleteFile only for a request that was filled in.
  bool requestFilled = false;
  // False when -m is given without a report name: no script is read, no printer request is made,
  // and the session opens the environment file itself.
  bool script = false;
  char envPath[kPath] = {};  // the temporary print environment file (-n's or the call's own)
  Zun1Win32File* envFile = nullptr;
  char printer[kPath] = {};
  // Room for "CAN" and its terminator; an empty string means there is nothing to restore.
  char savedDialog[4] = {};
  WORD rc = 0;
  // What errorEnd returns: -1 unless usage() has changed it to -2.
  int result = -1;
};

TestPrint* tp = nullptr;

void logStep(int slot) { PvLogOutput(slot, &tp->env, nullptr); }

// The high byte and the low byte of the code are shown apart: 0x0C05 is reported as 12 and 5.
void reportFormLibrary(WORD code) { zunerr(ZUN_MSG_FORM_LIBRARY, ZUN_MSG_ERROR, code >> 8, code & 0xFF); }

// -1 after message 10 with an error trace.
int noMemory(int line) {
  PvErrorTrace(ZUN_EVENT_ALLOCATION_FAILED, 0, __FILE__, DWORD(line));
  zunerr(10, ZUN_MSG_ERROR);
  return -1;
}

int usage() {
  // The -1 returned only stops the calling step; the -2 kept in tp becomes the answer of the whole
  // call.
  zunerr(1, ZUN_MSG_ERROR);
  tp->result = -2;
  return -1;
}

// Opens the call's temporary print environment file for writing.
int openEnvFile() {
  // envPath is filled here even if the open below fails, and errorEnd deletes whatever file it
  // names.
  if (!PvMakeTempFile("ZUN", tp->envPath)) {
    PvErrorTrace(ZUN_EVENT_CALL_FAILED, GetLastError(), __FILE__, __LINE__);
    zunerr(12, ZUN_MSG_ERROR);
    return -1;
  }
  tp->envFile = Zun1Win32_fopen(tp->envPath, "w");
  if (tp->envFile) return 0;
  PvffunctionTrace(ZUN_EVENT_OPEN_FAILED, tp->envPath, __FILE__, __LINE__);
  zunerr(12, ZUN_MSG_ERROR);
  return -1;
}

void closeEnvFile() {
  if (tp->envFile) Zun1Win32_fclose(tp->envFile);
  // Other steps read a null envFile as "not open", and clearing it also lets errorEnd close again
  // without harm.
  tp->envFile = nullptr;
}

int writeEnvLine(const std::string& line) {
  if (Zun1Win32_fputs((line + "\n").c_str(), tp->envFile) >= 0) return 0;
  PvffunctionTrace(ZUN_EVENT_TEMP_ENV_WRITE_FAILED, tp->envPath, __FILE__, __LINE__);
  zunerr(12, ZUN_MSG_ERROR);
  return -1;
}

// DOLMDLG "Y" or "CAN" reads "N" for the call and comes back at its end.
void quietDialogs() {
  char value[8] = {};
  const DWORD n = GetEnvironmentVariableA("DOLMDLG", value, sizeof value);
  // 0 means unset or empty. A longer value gives a count above 3, also when it does not fit the
  // buffer, because the call then answers the size it needs.
  if (n == 0 || n > 3 || (strcasecmp(value, "Y") != 0 && strcasecmp(value, "CAN") != 0)) return;
  std::snprintf(tp->savedDialog, sizeof tp->savedDialog, "%s", value);
  SetEnvironmentVariableA("DOLMDLG", "N");
}

void restoreDialogs() {
  if (tp->savedDialog[0]) SetEnvironmentVariableA("DOLMDLG", tp->savedDialog);
  tp->savedDialog[0] = '\0';
}

int takeAssets(const char* rest, const char* folder) {
  // The option letters are "a:", so "-assetsdir" arrives as the letter a with the argument
  // "ssetsdir"; the folder itself comes in optarg2.
  if (!rest || std::strcmp(rest, "ssetsdir") != 0 || !folder) return usage();
  optflg = 1;
  char* copy = ParamPLENV(folder, 0);
  if (!copy) return noMemory(__LINE__);
  if (PvParamFailed(copy)) {
    zunerr(170, ZUN_MSG_ERROR);
    return -1;
  }
  // A repeated option replaces the earlier folder.
  if (tp->env.pResDir) Pvfrfree(tp->env.pResDir);
  tp->env.pResDir = copy;
  return 0;
}

int takePrinter(const char* name) {
  char* copy = ParamPLENV(name, 0);
  if (!copy) return noMemory(__LINE__);
  if (PvParamFailed(copy)) {
    zunerr(168, ZUN_MSG_ERROR);
    return -1;
  }
  // The block is not in the table yet, so it must be freed here. The limit of 220 also makes the
  // name fit into tp->printer.
  if (std::strlen(copy) > kLongestPrinter) {
    Pvfrfree(copy);
    zunerr(291, ZUN_MSG_ERROR);
    return -1;
  }
  if (tp->env.pPrinterName) Pvfrfree(tp->env.pPrinterName);
  tp->env.pPrinterName = copy;
  std::snprintf(tp->printer, sizeof tp->printer, "%s", copy);
  if (!tp->envFile && openEnvFile() != 0) return -1;
  if (writeEnvLine(std::string("PRTDRV ") + copy) != 0) return -1;
  // A nonzero cPrtf keeps the environment file open after readScript, so that formLines can add to
  // it.
  cPrtf = 2;
  return 0;
}

int takeForm(const char* path) {
  if (cMedf) return usage();
  std::string p = path ? path : "";
  // The quotes are taken off each end on its own, so a path with a quote at one end only loses
  // that one too.
  if (!p.empty() && p.front() == '"') p.erase(0, 1);
  if (!p.empty() && p.back() == '"') p.pop_back();
  std::snprintf(caMedFname, sizeof caMedFname, "%s", p.c_str());
  cMedf = 1;
  return 0;
}

int readOptions(int argc, char** argv) {
  // The option scanner keeps its place in globals, which a former call in the same process has
  // moved.
  ZunResetGetopt();
  for (int letter; (letter = ZUNgetopt(argc, argv, "m:n:a:")) != -1;) {
    int r = 0;
    if (letter == 'a')
      r = takeAssets(zun_optarg, optarg2);
    else if (letter == 'n')
      r = takePrinter(zun_optarg);
    else if (letter == 'm')
      r = takeForm(zun_optarg);
    else
      r = usage();
    if (r != 0) return -1;
  }
  return 0;
}

// Step 6: the form size and name from the script, for this destination.
int reportAttributes() {
  // Static because the table keeps the pointers beyond this function; freeCall sets them to null
  // before PvFree sees the table.
  static char fromScript[] = "!REPORT";
  tp->env.pItemFormSize = fromScript;
  tp->env.pItemFormName = fromScript;
  const int made = PrRAMakeRepAttr(&tp->env);
  if (made == PRMA_NO_MEMORY) return noMemory(__LINE__);
  if (made != 0) {
    PvErrorTrace(ZUN_EVENT_CALL_FAILED, DWORD(made), __FILE__, __LINE__);
    zunerr(175, ZUN_MSG_ERROR, "PrRAMakeRepAttr");
    return -1;
  }
  tp->env.pRepAttrTbl[PRRA_FORM_SIZE].dwState |= PRRA_STATE_APPLIES;
  tp->env.pRepAttrTbl[PRRA_FORM_NAME].dwState |= PRRA_STATE_APPLIES;
  ZunWinGetmsg();
  return 0;
}

int formFolder() {
  // A folder from -assetsdir wins over the RESOURCEDIR setting.
  if (tp->env.pResDir) return 0;
  char* folder = zungetcfg0("RESOURCEDIR", nullptr);
  if (folder == ZUN_CFG_ERROR) return -1;
  if (!folder || !folder[0]) {
    zunerr(254, ZUN_MSG_ERROR);
    return -1;
  }
  tp->env.pResDir = ParamPLENV(folder, 0);
  return tp->env.pResDir ? 0 : noMemory(__LINE__);
}

// Step 8: the script path from the report name, none with -m alone.
int scriptPath(int argc, char** argv) {
  // The first argument after the options is the report name; it may be absent only when -m gave
  // the form.
  if (zun_optind >= argc || !argv[zun_optind]) return cMedf ? 0 : usage();
  std::string name = argv[zun_optind];
  // The pair of quotes goes only if the second quote in the name is its last character, so a name
  // with a further quote inside is left as it is.
  if (name.size() > 1 && name.front() == '"' && name.find('"', 1) == name.size() - 1)
    name = name.substr(1, name.size() - 2);
  char joined[kPath] = {};
  PvConnectPath(tp->env.pResDir, name.c_str(), joined, sizeof joined);
  const std::string path = std::string(joined) + ".zun";
  // A path that would not fit is refused here rather than cut, because formPath relies on the
  // ".zun" at its end.
  if (path.size() >= sizeof caZunName || !joined[0]) return usage();
  std::snprintf(caZunName, sizeof caZunName, "%s", path.c_str());
  std::snprintf(caTitle, sizeof caTitle, "%.64s", name.c_str());
  tp->script = true;
  return 0;
}

// Steps 9 and 10.
int readScript() {
  if (!tp->envFile && openEnvFile() != 0) return -1;
  logStep(kStepScript);
  // The global points at the file for the length of the ScriptInfo call only; it is cleared before
  // the result is tested, so that no failure leaves it pointing at a closed file.
  fpPrtCsen = tp->envFile;
  const int read = ScriptInfo(caZunName, &tp->run, nullptr, nullptr, 1);
  fpPrtCsen = nullptr;
  if (read != 0) return -1;
  // Without -n and -m formLines has nothing to add, so the file is closed now and PvMedCopy can
  // open it again by its path.
  if (!cPrtf && !cMedf) closeEnvFile();
  return 0;
}

// Step 11: the form path.
int formPath() {
  if (cMedf) return 0;
  std::string base = caZunName;
  // Takes off the four characters of ".zun" that scriptPath added; without -m a script path is
  // sure to be set here.
  base.resize(base.size() - 4);
  return PvFindFormFile(&tp->run, base.c_str(), caMedFname, sizeof caMedFname - 1);
}

// Step 13: the form's folder and suffix for -n and -m runs.
int formLines() {
  if (!cPrtf && !cMedf) return 0;
  // With -m alone no earlier step has made the environment file.
  if (!tp->envFile && cMedf && !tp->script && !cPrtf && openEnvFile() != 0) return -1;
  if (!tp->envFile) return 0;
  const std::string path = caMedFname;
  const size_t slash = path.find_last_of('\\');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  // The suffix starts at the first dot: "C:\forms\bill.pmd" gives "pmd", "bill.v2.pmd" gives
  // "v2.pmd", and "bill" or "bill." gives "NONE".
  const size_t dot = file.find('.');
  const std::string suffix = dot == std::string::npos || dot + 1 == file.size() ? "NONE" : file.substr(dot + 1);
  // The single | tries all three lines even if one fails, and one -1 among them makes the result
  // nonzero.
  const int r = writeEnvLine("MEDDIR \"" + folder + "\"") | writeEnvLine("OVLPDIR \"" + folder + "\"") |
                writeEnvLine("MEDSUF " + suffix);
  // PvMedCopy opens the same path next to append its own lines, so the file is closed first.
  closeEnvFile();
  return r != 0 ? -1 : 0;
}

// Step 15: the printer request and its attribute files.
int printerRequest() {
  if (!tp->script) return 0;
  PrMAParam& r = tp->request;
  r.dwType = 1;
  r.dwRequest = 0x100;
  r.dwMode = 0x20 | (tp->env.pPrinterName ? 0 : 0x200);
  // The request borrows these pointers from tp and the globals; both ends of the run call
  // PrMADeleteFile before freeCall releases what they point at.
  r.pScriptPath = caZunName;
  r.pPrintEnvPath = tp->envPath;
  r.pDefaultTitle = caTitle;
  r.pDefaultMediaDir = tp->env.pResDir;
  r.pPrinterDriver = tp->env.pPrinterName;
  r.dwRepAttrBits = tp->env.cRepAttrBits;
  r.dwRepAttrCount = DWORD(tp->env.iRepAttrCount);
  r.pRepAttrTbl = tp->env.pRepAttrTbl;
  tp->requestFilled = true;
  PvLogOutput(kStepAttributes, &tp->env, &r);
  return PvCreateAttributeFiles(&r) == 0 ? 0 : -1;
}

int sessionFailure(const char* name) {
  tp->rc = static_cast<WORD>(ps_get_return_code(tp->run.pSession));
  PvErrLogOutput(&tp->env, name, 1, tp->rc);
  reportFormLibrary(tp->rc);
  return -1;
}

// Steps 16 to 19; 1 when the session did not open (no cancel).
int openSession() {
  // With a script the session reads the print file that the request produced, otherwise the
  // environment file directly.
  const char* file = tp->script ? tp->request.pResultPath[PRMA_PRINT_FILE] : tp->envPath;
  PvLogOutput(kStepOpen, &tp->env, &tp->request);
  PvSetSessionCode(tp->env.cInCode);
  tp->run.pSession = ps_open(file, 2, &tp->rc, nullptr);
  if (!tp->run.pSession) {
    PvErrLogOutput(&tp->env, "ps_open", -1, tp->rc);
    reportFormLibrary(tp->rc);
    return 1;
  }
  ZunWinGetmsg();
  // caFormName is the name of the private copy, so PvMedCopy must have run before.
  if (ps_set_formatsize(tp->run.pSession, tp->env.caFormName, tp->run.wRecLen) != 0)
    return sessionFailure("ps_set_formatsize");
  const char* overlays[] = {tp->env.pOverlayName ? tp->env.pOverlayName : "        "};
  if (ps_set_overlay(tp->run.pSession, 1, overlays) != 0) return sessionFailure("ps_set_overlay");
  const PrRepAttr* a = tp->env.pRepAttrTbl;
  // The form is changed only if the script gave a size or a name; one of them is enough.
  if (a && (a[PRRA_FORM_SIZE].pCurValue || a[PRRA_FORM_NAME].pCurValue)) {
    const int changed =
        PvMFChangeAttrFormSize(&tp->run, a[PRRA_FORM_SIZE].pCurValue, a[PRRA_FORM_NAME].pCurValue, &tp->rc);
    // -11 marks a form library failure with its code in rc; other failures get the general
    // message.
    if (changed == -11) {
      reportFormLibrary(tp->rc);
      return -1;
    }
    if (changed != 0) {
      zunerr(175, ZUN_MSG_ERROR, "PvMFChangeFormSize");
      return -1;
    }
  }
  return 0;
}

void cancel() {
  logStep(kStepCancel);
  // Needs an open session. Failures are only logged, so that the close and the rest of the cleanup
  // still follow.
  if (ps_control_printer(tp->run.pSession, 6, 0, nullptr) != 0)
    PvErrLogOutput(&tp->env, "ps_control_printer", 1, static_cast<WORD>(ps_get_return_code(tp->run.pSession)));
  logStep(kStepClose);
  WORD rc = 0;
  if (ps_close(tp->run.pSession, &rc) != 0) PvErrLogOutput(&tp->env, "ps_close", 1, rc);
  tp->run.pSession = nullptr;
  ZunWinGetmsg();
}

void freeCall() {
  PvDbTblFree(&tp->run.pDbTbl);
  PvTblFree(&tp->run);
  // These two point at static text in reportAttributes, not at blocks from the heap, so PvFree
  // must not find them.
  tp->env.pItemFormSize = tp->env.pItemFormName = nullptr;
  PvFree(&tp->env);
  ZunFree();
}

// Step 25, also after a usage error.
int errorEnd() {
  // Windows does not delete a file that is held open without delete sharing, so the close comes
  // first. Each step below copes with a call that failed early: an empty path, an unfilled request
  // and null table entries are passed over.
  closeEnvFile();
  if (tp->envPath[0]) DeleteFileA(tp->envPath);
  if (tp->requestFilled) PrMADeleteFile(&tp->request);
  PvDelTmpFile(&tp->env);
  restoreDialogs();
  freeCall();
  return tp->result;
}

int runTestPrint(int argc, char** argv) {
  PvEnvTbl& e = tp->env;
  gpPvEnvTbl = &e;
  tp->run.pEnvTbl = &e;
  e.pReportName = caTitle;
  // These globals outlive a call, so the names, the option flags and the page numbers are reset
  // before anything reads them.
  caTitle[0] = caZunName[0] = caMedFname[0] = '\0';
  iPageRet = iEndPage = -1;
  iCommandFlag = 3;
  tp->run.cMode = 1;
  cPrtf = cMedf = 0;
  std::memset(e.pDataFile, 0, sizeof e.pDataFile);
  if (PvLogGetReg(&e) != 0) {
    zunerr(203, ZUN_MSG_ERROR);
    return -1;
  }
  quietDialogs();
  logStep(kStepStart);
  // usage() sets the result to -2, and errorEnd then cleans up and returns it.
  if (argc == 1) return usage(), errorEnd();
  // The order matters: the options may set the folder that formFolder would otherwise look up, and
  // scriptPath joins the report name to that folder.
  if (readOptions(argc, argv) != 0 || reportAttributes() != 0 || formFolder() != 0 || scriptPath(argc, argv) != 0)
    return errorEnd();
  if (tp->script && readScript() != 0) return errorEnd();
  if (formPath() != 0) return errorEnd();
  logStep(kStepForm);
  // formLines needs the final form path and must close the environment file before PvMedCopy
  // appends to it.
  if (MedInfo(caMedFname, &tp->run) != 0 || formLines() != 0 || PvSetRecordLayout(&tp->run) != 0) return errorEnd();
  if (PvMedCopy(caMedFname, tp->envPath, &e) != 0) return errorEnd();
  e.cOutDest = 0x81;
  if (printerRequest() != 0) return errorEnd();
  const int opened = openSession();
  // 1 means that ps_open gave no session, so there is nothing to cancel; other failures leave one
  // open.
  if (opened == 1) return errorEnd();
  if (opened != 0) return cancel(), errorEnd();
  ZunWinGetmsg();
  logStep(kStepWrite);
  const int written = ZunTp(&tp->run);
  // -2 comes from a failed ps_close inside ZunTp, which has already dropped the session, so cancel
  // must not touch it.
  if (written == -2) return errorEnd();
  if (written != 0) return cancel(), errorEnd();
  if (PvDelTmpFile(&e) != 0) return errorEnd();
  DeleteFileA(tp->envPath);
  if (tp->requestFilled) PrMADeleteFile(&tp->request);
  restoreDialogs();
  freeCall();
  return 0;
}

// ---------------------------------------------------------------------------
// The sample page.

bool numericType(BYTE t) {
  return t == 1 || t == MED_TYPE_NUMERIC || t == (MED_TYPE_NUMERIC | MED_TYPE_SIGNED) || t == MED_TYPE_POSTAL;
}

char fillCharacter(const MedItem* item, bool wholeRecord) {
  if (numericType(item->cType)) return '9';
  // This bit counts only on whole-record pages; on partition pages ninesPass handles it and asks
  // for bit 0 as well.
  if (item->cType == MED_TYPE_M && wholeRecord && (item->cAttrFlags & 0x40)) return '9';
  return 'X';
}

// One field's sample at data.
void fillField(const ZunRunTbl* run, const MedItem* item, char* data, bool wholeRecord) {
  const size_t length = item->wLength;
  if (item->cType == MED_TYPE_N) {
    // Full-width characters take two bytes each, and an odd last byte is left alone: a length of 5
    // writes two characters into bytes 0 to 3.
    for (size_t i = 0; i + 1 < length + 1 && i + 2 <= length; i += 2) std::memcpy(data + i, kWholeFull, 2);
    return;
  }
  if (item->cMark) {
    // data points behind the prefix, so the mark goes cPrefix bytes before it, to the first byte
    // of the slot's prefix.
    if (run->cPrefix > 0) data[-int(run->cPrefix)] = 'B';
    if (length >= 12) std::memcpy(data, kMediaSample, 12);
    return;
  }
  if (item->cSubKind == 11) {
    // A length of 5 gives "Z9999".
    if (length >= 1) {
      data[0] = 'Z';
      std::memset(data + 1, '9', length - 1);
    }
    return;
  }
  if (item->cSubKind == 10) {
    // A length of 4 gives "9199"; a field shorter than 2 stays as it is.
    if (length >= 2) {
      std::memset(data, '9', length);
      data[1] = '1';
    }
    return;
  }
  if (item->cSubKind) {
    std::memset(data, '9', length);
    return;
  }
  if (item->cType != MED_TYPE_M && item->cSign == 1) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[16];
    std::snprintf(date, sizeof date, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    // The fill comes first and today's date over it: a length of 10 shows eight date digits and
    // two fill characters, a length of 6 only year and month.
    std::memset(data, fillCharacter(item, wholeRecord), length);
    std::memcpy(data, date, std::min<size_t>(8, length));
    return;
  }
  std::memset(data, fillCharacter(item, wholeRecord), length);
}

size_t slotWidth(const ZunRunTbl* run, const MedItem* item) { return size_t(run->cPrefix) + item->wLength; }

bool header(const MedItem* item) { return (item->cLayout & MED_LAYOUT_HEADER) != 0; }

// Every occurrence of the item: a repeat count fills each slot.
void fillOccurrences(const ZunRunTbl* run, const MedItem* item, char* data, bool wholeRecord) {
  const int repeat = item->wRepeat > 1 ? item->wRepeat : 1;
  // With a prefix of 2 and a length of 5 a slot is 7 wide, so the occurrences start at 0, 7 and 14
  // from data.
  for (int k = 0; k < repeat; ++k) fillField(run, item, data + size_t(k) * slotWidth(run, item), wholeRecord);
}

int wholeRecordPage(ZunRunTbl* run, char* record) {
  // Two passes are needed: the distance between body lines is the sum over all body items, so it
  // is known only after the first pass.
  size_t lineWidth = 0;
  for (MedItem** m = run->pMedTbl; m && *m; ++m) {
    if (header(*m)) continue;
    (*m)->pData = record + (*m)->wRecordOffset;
    if ((*m)->cLayout & MED_LAYOUT_BODY) lineWidth += slotWidth(run, *m);
  }
  for (MedItem** m = run->pMedTbl; m && *m; ++m) {
    if (header(*m)) continue;
    fillOccurrences(run, *m, (*m)->pData, true);
    if (!((*m)->cLayout & MED_LAYOUT_BODY)) continue;
    for (int n = 1; n < int(run->wBodyLines); ++n) fillOccurrences(run, *m, (*m)->pData + size_t(n) * lineWidth, true);
  }
  // Both work on the filled fields and must be done before the single ps_write that sends the
  // whole record.
  if (PrintKumi(run) != 0 || PrintPost(run) != 0) return -1;
  if (ps_write(run->pSession, 0, caWriteName, record, 0) != 0) {
    const WORD rc = static_cast<WORD>(ps_get_return_code(run->pSession));
    PvErrLogOutput(run->pEnvTbl, "ps_write", 1, rc);
    reportFormLibrary(rc);
    return -1;
  }
  return 0;
}

void pointItems(ZunRunTbl* run, char* record) {
  for (MedItem** m = run->pMedTbl; m && *m; ++m)
    if (!((*m)->cLayout & MED_LAYOUT_NO_USER_ITEM)) (*m)->pData = record + (*m)->wRecordOffset;
}

// The '9' pass: items with attribute flags bits 0 and 6; a member at the
// place of the nearest non-member before it.
void ninesPass(ZunRunTbl* run) {
  char* base = nullptr;
  size_t offset = 0;
  for (MedItem** m = run->pMedTbl; m && *m; ++m) {
    MedItem* item = *m;
    // A header counts as a non-member, so it also moves the base for the members behind it.
    const bool member = (item->cLayout & MED_LAYOUT_MEMBER) && !header(item);
    if (!member) {
      base = item->pData;
      offset = 0;
    }
    if ((item->cAttrFlags & 0x41) == 0x41) {
      // Members with slots of 4 and 6 bytes lie at base + 0 and base + 4. A member with no placed
      // item before it has no base and is skipped.
      char* at = member ? (base ? base + offset : nullptr) : item->pData;
      if (at) std::memset(at, '9', item->wLength);
    }
    // A member moves the offset on even if it was not filled itself, so that the ones behind it
    // keep their places.
    if (member) offset += slotWidth(run, item);
  }
}

void fillGroup(ZunRunTbl* run, MedGroup* g) {
  // Headers and items without a place in the record are passed over.
  for (int i = 0; i < g->iItems; ++i)
    if (!header(g->pItems[i]) && g->pItems[i]->pData) fillOccurrences(run, g->pItems[i], g->pItems[i]->pData, false);
  // Runs after the fill, which would otherwise put X's over the nines. It goes through the items
  // of the whole form, not just this group's.
  ninesPass(run);
}

int partitionWrite(ZunRunTbl* run, const MedGroup* g, int kind, int line, const char* record) {
  char name[8] = {};
  // The six bytes of the group name need not end in a zero; the cleared buffer supplies it.
  std::memcpy(name, g->caName, 6);
  if (ps_write_partition(run->pSession, name, kind, line, record) == 0) return 0;
  const WORD rc = static_cast<WORD>(ps_get_return_code(run->pSession));
  PvErrLogOutput(run->pEnvTbl, "ps_write_partition", 1, rc);
  reportFormLibrary(rc);
  return -1;
}

int control(ZunRunTbl* run, int kind) {
  if (ps_control_printer(run->pSession, kind, 0, nullptr) == 0) return 0;
  const WORD rc = static_cast<WORD>(ps_get_return_code(run->pSession));
  PvErrLogOutput(run->pEnvTbl, "ps_control_printer", 1, rc);
  reportFormLibrary(rc);
  return -1;
}

// The height of a variable group, tried twice around a page end; -1 after
// a message.
int measured(ZunRunTbl* run, MedGroup* g, int* position, int limit, int pageControl, int* line) {
  int page = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The second try carries the top bit as well, except when pageControl is 0.
    const int flags = attempt == 0 || pageControl == 0 ? 2 : int(0x80000002u);
    const int h = PvCheckPartition(run, g, nullptr, *position, limit, &page, flags);
    if (h < 0) return -1;
    if (h > 0) return h;
    // A second 0 is no error: the callers test only for a negative height and write the group with
    // a height of 0.
    if (attempt == 1) return 0;
    if (control(run, pageControl) != 0) return -1;
    *position = 0;
    // After this control the group belongs at the top: the caller's line, worked out before the
    // page change, is set back to 0 and so is the group's own advance.
    if (pageControl == 7) {
      *line = 0;
      g->cAttr1 = 0;
    }
  }
  return 0;
}

// The result is the advance carried to the next group, not a line of the page: a cAttr2 of 2
// before a floating group with a cAttr1 of 1 makes 3. Bit 7 stands for an advance of 1.
int nextLine(const MedGroup* g) { return (g->cAttr2 & 0x80) ? 1 : g->cAttr2; }

// The run's line limit: the page-footing line once known, else no limit.
int lineLimit(const ZunRunTbl* run) { return run->iPageLimit > 0 ? run->iPageLimit : 0x7FFF; }

int partitionPage(ZunRunTbl* run, char* record) {
  pointItems(run, record);
  int line = 0, position = 0;
  for (MedGroup** gp = run->pGrpTbl; gp && *gp; ++gp) {
    MedGroup* g = *gp;
    const bool fixed = (g->cAttr1 & 0x80) != 0;
    // A fixed group names its line itself; a floating one adds its own advance to what the group
    // before left in line.
    line = fixed ? g->wFixedLine : line + g->cAttr1;
    fillGroup(run, g);
    // Groups can be written one by one only if the form has this kind bit.
    if (!(run->cMedKind & 0x20)) {
      zunerr(41, ZUN_MSG_ERROR);
      return -1;
    }
    if (fixed) {
      if (partitionWrite(run, g, 2, line, record) != 0) return -1;
      position = PvLineUnit(run) * line + g->wFixedLine;
    } else {
      int height = g->wHeight;
      // Only variable groups are measured here, with page control 0, which leaves line as it is;
      // the others use their stated height.
      if (g->cVariable && (height = measured(run, g, &position, lineLimit(run), 0, &line)) < 0) return -1;
      position += height;
      if (partitionWrite(run, g, 0, line, record) != 0) return -1;
    }
    if (std::strncmp(g->caShortName, "RH", 2) == 0 && cRhInfo == 1 && control(run, 0) != 0) return -1;
    ZunWinGetmsg();
    line = nextLine(g);
  }
  return 0;
}

// The partition (and area) a group lies in, with the area's index.
struct Place {
  MedPart* part = nullptr;
  MedArea* area = nullptr;
};

Place placeOf(const ZunRunTbl* run, const MedGroup* g) {
  for (MedPart** p = run->pPartTbl; p && *p; ++p)
    for (int a = 0; a < (*p)->iAreas; ++a)
      for (MedGroup** q = (*p)->pAreas[a]->ppGroups; q && *q; ++q)
        if (*q == g) return Place{*p, (*p)->pAreas[a]};
  // Both pointers stay null for a group outside the partitions, and the caller then falls back on
  // the run's own line limit.
  return {};
}

bool named(const MedGroup* g, const char* name) {
  char own[7] = {};
  // The short name ends at a blank, a zero or six characters: "HEAD  " matches "HEAD", "HEAD2"
  // does not.
  for (int i = 0; i < 6 && g->caShortName[i] && g->caShortName[i] != ' '; ++i) own[i] = g->caShortName[i];
  return std::strcmp(own, name) == 0;
}

int otherPartitionPage(ZunRunTbl* run, char* record) {
  pointItems(run, record);
  // The writing order is settled before anything is written: HEAD, the floating groups of each
  // partition, the fixed groups, then BODY and FOOT. limits runs parallel to order, entry for
  // entry.
  std::vector<MedGroup*> order;
  std::vector<int> limits;
  auto add = [&](MedGroup* g, int limit) {
    order.push_back(g);
    limits.push_back(limit);
  };
  for (MedGroup** gp = run->pGrpTbl; gp && *gp; ++gp)
    if (named(*gp, "HEAD")) add(*gp, lineLimit(run));
  for (MedPart** p = run->pPartTbl; p && *p; ++p) {
    bool first = true;
    for (int a = 0; a < (*p)->iAreas; ++a) {
      MedArea* area = (*p)->pAreas[a];
      int limit = (*p)->cKind == 0 ? area->wValue[2] : area->wValue[3];
      // The lowest fixed position in an area caps its floating groups: an area limit of 60 with
      // fixed groups at 50 and 55 gives 50. This takes a pass of its own, because a floating group
      // may stand in the list before the fixed one that caps it.
      for (MedGroup** q = area->ppGroups; q && *q; ++q) {
        if ((*q)->cAttr1 & 0x80) {
          const int bound = (*p)->cKind == 0 ? (*q)->wFixedLine : (*q)->wValue[0];
          if (bound < limit) limit = bound;
        }
      }
      for (MedGroup** q = area->ppGroups; q && *q; ++q) {
        if ((*q)->cAttr1 & 0x80) continue;
        // The first floating group of a partition starts at its top without an advance; first is
        // reset per partition, not per area.
        if (first) (*q)->cAttr1 = 0;
        first = false;
        add(*q, limit);
      }
    }
  }
  for (MedGroup** gp = run->pGrpTbl; gp && *gp; ++gp)
    if ((*gp)->cAttr1 & 0x80) add(*gp, lineLimit(run));
  for (MedGroup** gp = run->pGrpTbl; gp && *gp; ++gp)
    if (named(*gp, "BODY") || named(*gp, "FOOT")) add(*gp, lineLimit(run));
  int line = 0, position = 0;
  const MedPart* previous = nullptr;
  for (size_t i = 0; i < order.size(); ++i) {
    MedGroup* g = order[i];
    const Place place = placeOf(run, g);
    // Line and position start again on entering a partition. A group outside the partitions resets
    // only the line, and it clears previous, so the next partition group starts afresh even in the
    // same partition.
    if (place.part && place.part != previous) line = position = 0;
    if (!place.part) line = 0;
    previous = place.part;
    const bool fixed = (g->cAttr1 & 0x80) != 0;
    if (fixed)
      line = !place.part || place.part->cKind == 0 ? g->wFixedLine : g->wValue[0];
    else
      line += g->cAttr1;
    fillGroup(run, g);
    if (fixed) {
      if (partitionWrite(run, g, 2, line, record) != 0) return -1;
      position = PvLineUnit(run) * line + g->wFixedLine;
    } else {
      const int limit = place.area ? limits[i] : lineLimit(run);
      // Unlike in partitionPage, each floating group is measured, and page control 7 may set line
      // back to 0 before the write below.
      int height = measured(run, g, &position, limit, 7, &line);
      if (height < 0) return -1;
      position += height;
      if (partitionWrite(run, g, 0, line, record) != 0) return -1;
    }
    ZunWinGetmsg();
    line = nextLine(g);
  }
  return 0;
}

}  // namespace

int ZunTp(ZunRunTbl* run) {
  // At least one byte is asked for, so a record length of 0 does not look like a failed
  // allocation.
  char* record = static_cast<char*>(Pvfralloc(run->wRecLen ? run->wRecLen : 1));
  if (!record) return noMemory(__LINE__);
  std::memset(record, 0, run->wRecLen);
  // The record is the write record; the run's end frees it.
  run->pRecBuf[1] = record;
  const BYTE kind = run->cMedKind;
  int r = 0;
  // Bit 0x40 wins over 0x80: 0xC0 prints as a whole record, 0xA0 with form type 5 by
  // partitionPage, and 0x20 by otherPartitionPage.
  if ((kind & 0xE0) == 0 || (kind & 0x40))
    r = wholeRecordPage(run, record);
  else if ((kind & 0x80) && run->cFormType == 5)
    r = partitionPage(run, record);
  else
    r = otherPartitionPage(run, record);
  // The session stays open here for runTestPrint to cancel.
  if (r != 0) return -1;
  PvLogOutput(kStepDriverEnd, run->pEnvTbl, nullptr);
  PvLogOutput(kStepClose, run->pEnvTbl, nullptr);
  WORD rc = 0;
  const int closed = ps_close(run->pSession, &rc);
  // Cleared before the result is tested, so a session whose close failed is not used again.
  run->pSession = nullptr;
  if (closed != 0) {
    PvErrLogOutput(run->pEnvTbl, "ps_close", closed, rc);
    reportFormLibrary(rc);
    return -2;
  }
  ZunWinGetmsg();
  return 0;
}

ZUN_EXPORT int zuntpmain(int argc, char** argv) {
  // Declared first and so destroyed last: dead runs are swept before this call makes its files,
  // and the claim is given up only after runTestPrint has removed them.
  const PvTempClaim claim;
  TestPrint call;
  tp = &call;
  const int result = runTestPrint(argc, argv);
  // Both globals point into the local call and must not outlive it.
  gpPvEnvTbl = nullptr;
  tp = nullptr;
  return result;
}
