// The engine entry: one call builds the output-environment table from the
// options, config.zun and the report script, then runs the report once (a
// preview, a page count or a print) or once per enabled destination, of
// which only the print destination runs.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "entry_options.h"
#include "multi_form.h"
#include "xml_input.h"
#include "entry_texts_ja.h"
#include "q9tvacmn/common.h"
#include "q9tvchcv/char_conv.h"
#include "q9tvscr1/script.h"
#include "temp_claims.h"
#include "w32base/w32base.h"

// Each call creates a Call on the heap, publishes its table through gpPvEnvTbl and lets prepare
// fill it from options, script and config.zun. Control then passes to runOnce or runDestinations,
// both of which give the finished table to Plenvmain. Results gather in Call's own image and reach
// the caller's block only in successfulEnd or errorExit, which also free what the call holds. The
// table pointer, the page range, the title and the option position are process globals reset or
// reused by every call, so calls must not overlap.
int iPageRet = -1;
int iEndPage = -1;
char caTitle[66] = {};

namespace {

constexpr size_t kLogLineRoom = 512;
constexpr size_t kPathRoom = 261;
constexpr DWORD kScriptOpenFlags = 0x108;
constexpr DWORD kScriptCloseFlags = 0x1000000;
constexpr DWORD kKeyReadFlags = 10;
constexpr int kFieldTypeKey = 5;
// Output keys 11 to 18 of script section 0 become bits 0 to 7 of a destination set, so key 16 is
// bit 0x20.
constexpr int kFirstOutputKey = 11;
constexpr int kOutputKeys = 8;
constexpr size_t kXmlRecordSize = sizeof(ZunXmlParser);
constexpr const char* kDocumentGeneratorKey = "SOFTWARE\\Halvex\\Tandrel/Dranth";

// The state of one call beside its table.
struct Call {
  PvEnvTbl env;
  // Work copy of the caller's result block; env.pResult points here, so the run never writes to
  // the caller's memory directly.
  ZunMainResult image;
  TitleLimits limits;
  ZunEntryOptions found;
  ZunMainResult* block = nullptr;
  int mode = 0;
  // What errorExit returns in count mode; it stays -1 unless the option reading or Plenvmain
  // supplies another value.
  int result = -1;
  char* scriptPath = nullptr;
  char* nameCopy = nullptr;
  PrScriptHandle script = PRSCRIPT_NO_HANDLE;
  DolmdlgHold dolmdlg;
  bool xmlRecordGiven = false;
};

// Only the fields listed here are carried in, while copyResultOut later replaces the whole block.
// A new field that the caller must find unchanged has to be added to this list.
void copyResultIn(Call& c) {
  if (!c.block) return;
  c.image.dwPassBack = c.block->dwPassBack;
  c.image.cPrintDialog = c.block->cPrintDialog;
  c.image.cMetaDc = c.block->cMetaDc;
  c.image.cMetaOut = c.block->cMetaOut;
  c.image.cEditPat = c.block->cEditPat;
  c.image.pMetaFile = c.block->pMetaFile;
  std::memcpy(c.image.caXmlRecordFile, c.block->caXmlRecordFile, sizeof c.image.caXmlRecordFile);
  // The caller's array may lack a terminator, and the name is used as a C string from here on.
  c.image.caXmlRecordFile[sizeof c.image.caXmlRecordFile - 1] = '\0';
  c.image.pExtraText = c.block->pExtraText;
  c.xmlRecordGiven = c.image.caXmlRecordFile[0] != '\0';
}

void copyResultOut(Call& c) {
  if (c.block) *c.block = c.image;
}

// Writes the command line in lines of at most 512 bytes, the value after
// -w as the mask.
bool logCommandLine(Call& c, int argc, char** argv) {
  const char* const head = kEntryTexts[0].text;
  const char* const tail = kEntryTexts[1].text;
  std::string line = std::string(head) + " : ";
  bool maskNext = false;
  auto flush = [&] {
    PvLogFileLevel1(c.env.caLogFile, c.env.dwLogSize, line.c_str());
    line.clear();
  };
  for (int i = 1; i < argc; ++i) {
    std::string word = maskNext ? ZUN_PASSWORD_MASK : argv[i];
    // Handles the value joined to its switch: -wabc is logged as -w followed by the mask.
    if (!maskNext && word.size() > 2 && word[0] == '-' && (word[1] == 'w' || word[1] == 'W'))
      word = word.substr(0, 2) + ZUN_PASSWORD_MASK;
    // A separate -w masks the word after it. When that word is itself -w it counts as the value,
    // so in "-w -w x" the second -w is masked and x is shown.
    maskNext = strcasecmp(argv[i], "-w") == 0 && !maskNext;
    word += ' ';
    // The word's trailing blank is already counted, so the line is written out before a word that
    // would bring it to 512 bytes.
    if (line.size() + word.size() >= kLogLineRoom && !line.empty()) flush();
    line += word;
  }
  if (line.size() + std::strlen(tail) >= kLogLineRoom) flush();
  line += tail;
  flush();
  return true;
}

// Depends on zun_optind standing at the first word after the options; gives null when no word is
// left.
const char* reportNameWord(int argc, char** argv) { return zun_optind < argc ? argv[zun_optind] : nullptr; }

bool openScript(Call& c, const char* path) {
  c.script = PrScriptOpen(path, kScriptOpenFlags);
  if (c.script != PRSCRIPT_NO_HANDLE) return true;
  // A failed open yields no handle to ask, so the library's last error is read with the no-handle
  // value to tell a memory shortage from a script that cannot be opened.
  if (PrScriptGetLastError(PRSCRIPT_NO_HANDLE, nullptr, 0) == SCRIPT_STATE_NO_MEMORY)
    zunerr(10, ZUN_MSG_ERROR);
  else
    zunerr(13, ZUN_MSG_ERROR, path);
  return false;
}

// May be called repeatedly: the handle is reset after closing, so errorExit can call it whether or
// not a run has closed the script already.
void closeScript(Call& c) {
  if (c.script == PRSCRIPT_NO_HANDLE) return;
  PrScriptClose(c.script, kScriptCloseFlags);
  PrScriptCleanup();
  c.script = PRSCRIPT_NO_HANDLE;
}

// A failed version query counts as the NT family, which makes the input code of XML records 3
// rather than 0.
bool windowsNtFamily() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  return !GetVersionExA(&version) || version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

// XML records read from a record file that is already there: a zeroed
// parser record stands for the parser; the file is the result block's
// record file when it gives one, else the data file.
bool useGivenXmlRecords(Call& c) {
  c.env.pXmlParser = Pvfralloc(kXmlRecordSize);
  if (!c.env.pXmlParser) {
    zunerr(10, ZUN_MSG_ERROR);
    return false;
  }
  std::memset(c.env.pXmlParser, 0, kXmlRecordSize);
  if (c.xmlRecordGiven) std::memcpy(c.env.pDataFile, c.image.caXmlRecordFile, sizeof c.env.pDataFile);
  return true;
}

// Step 6: the script and XML input. Multi-form XML input (-grpdelimit XML)
// names its reports in the records, so no parser can be started for a
// report: its records come from a record file the caller made.
bool openReportScript(Call& c, int argc, char** argv) {
  // Multi-form input leaves without opening a script, because the report name is not settled yet;
  // runDestinations opens it later from the report path.
  if (c.env.cMultiForm) {
    if (!c.env.cXmlInput) return true;
    c.env.cInCode = windowsNtFamily() ? 3 : 0;
    return useGivenXmlRecords(c);
  }
  char* name = ParamPLENV(reportNameWord(argc, argv), 0);
  if (!name) {
    zunerr(10, ZUN_MSG_ERROR);
    return false;
  }
  // Tested before the pointer is stored in c.nameCopy, so the failure marker never reaches the
  // code that frees that field.
  if (PvParamFailed(name)) {
    zunerr(1, ZUN_MSG_ERROR);
    return false;
  }
  c.nameCopy = name;
  c.scriptPath = SubMakeScriptPath(&c.env, name);
  if (!c.scriptPath || !openScript(c, c.scriptPath)) return false;
  char fieldType[16] = {};
  if (PrScriptGetKeyValue(c.script, 0, kFieldTypeKey, nullptr, fieldType, sizeof fieldType, kKeyReadFlags) > 0 &&
      strcasecmp(fieldType, "XML") == 0)
    c.env.cXmlInput = 1;
  if (!c.env.cXmlInput) return true;
  c.env.cInCode = windowsNtFamily() ? 3 : 0;
  // A parser is started only when the caller named no record file; otherwise that file replaces
  // the data file and no parsing takes place.
  if (!c.xmlRecordGiven) {
    c.env.pXmlParser = CreateZunXmlParser(&c.env, c.env.pResDir, name, c.env.pDataFile, c.env.pXmlRoot, c.env.cInCode);
    return c.env.pXmlParser != nullptr;
  }
  return useGivenXmlRecords(c);
}

// Steps 7 to 9: the input and internal codes and the conversions.
bool setUpCodes(Call& c) {
  // The entry presets the code to 255, so a value nobody replaced is caught here along with bad
  // ones: both give the warning and continue as 0.
  if (c.env.cInCode > 4) {
    zunerr(398, ZUN_MSG_WARNING);
    c.env.cInCode = 0;
  }
  // Input codes 1 and 2 share internal code 3; 0, 3 and 4 are used as they are.
  c.env.cCvCode = (c.env.cInCode == 1 || c.env.cInCode == 2) ? 3 : c.env.cInCode;
  if (PvOpenCnvHandle(&c.env) != 0) return false;
  int status = 0;
  c.env.pCvEnv = PrCvCharSetEnv(c.env.cCvCode, &status);
  if (c.env.pCvEnv) return true;
  if (status == 2)
    zunerr(10, ZUN_MSG_ERROR);
  else
    zunerr(178, ZUN_MSG_ERROR, "PrCvCharSetEnv", static_cast<long>(status));
  return false;
}

bool startMultiForm(Call& c) {
  if (!c.env.cMultiForm) return true;
  PvLogFile(c.env.caLogFile, c.env.dwLogSize, "PvMFStart");
  const int result = PvMFStart(&c.env);
  static constexpr struct {
    int result;
    int message;
  } kMessages[] = {{-2, 10}, {-3, 358}, {-4, 359}, {-5, 360}, {-7, 355}, {-8, 354}, {-9, 400}, {-10, 419}};
  if (result == 0) return true;
  // Result -12 ends the call without a message from here.
  if (result == -12) return false;
  // Used for results without a row: -4 finds message 359, while -6 keeps 357.
  int message = 357;
  for (const auto& row : kMessages)
    if (row.result == result) message = row.message;
  zunerr(message, ZUN_MSG_ERROR);
  return false;
}

bool isReportWord(const char* value) { return value && strcasecmp(value, "!REPORT") == 0; }

bool setReportText(char*& field) {
  // The new text is made before the old one is freed, so a memory failure leaves the field valid
  // for the later cleanup.
  char* text = ParamPLENV("!REPORT", 0);
  if (!text) {
    zunerr(10, ZUN_MSG_ERROR);
    return false;
  }
  if (field) Pvfrfree(field);
  field = text;
  return true;
}

// Step 11: the per-item tray switches go together.
bool checkItemSwitches(Call& c) {
  PvEnvTbl& e = c.env;
  // A lone !REPORT is copied to its missing partner. When both switches are given, either both or
  // neither may be !REPORT; a mix is refused with message 408 or 407, depending on which one holds
  // it.
  if (isReportWord(e.pItemPrintBin) && !e.pItemPrintBinName) {
    if (!setReportText(e.pItemPrintBinName)) return false;
  } else if (isReportWord(e.pItemPrintBinName) && !e.pItemPrintBin) {
    if (!setReportText(e.pItemPrintBin)) return false;
  } else if (isReportWord(e.pItemPrintBin) && !isReportWord(e.pItemPrintBinName) && e.pItemPrintBinName) {
    zunerr(408, ZUN_MSG_ERROR);
    return false;
  } else if (isReportWord(e.pItemPrintBinName) && !isReportWord(e.pItemPrintBin) && e.pItemPrintBin) {
    zunerr(407, ZUN_MSG_ERROR);
    return false;
  }
  // Without an output scale or paper code, both item form fields are set to !REPORT, replacing any
  // text they held.
  if (!e.pOutputScale && !e.pPaperCode) return setReportText(e.pItemFormSize) && setReportText(e.pItemFormName);
  return true;
}

bool makeReportAttributes(Call& c) {
  const int result = PrRAMakeRepAttr(&c.env);
  if (result == 0) return true;
  if (result == -1)
    zunerr(10, ZUN_MSG_ERROR);
  else
    zunerr(175, ZUN_MSG_ERROR, "PrRAMakeRepAttr");
  return false;
}

// A length key of TitleLimits: 0 becomes 1, above 255 becomes 255.
bool readLength(const char* key, DWORD* field, const char* envFile) {
  const char* value = zungetcfg0(key, envFile);
  // The error marker is an invalid address, so it must be ruled out before the value is read. A
  // missing key is no error and keeps the default already in the field.
  if (value == ZUN_CFG_ERROR) return false;
  if (!value) return true;
  // Text without leading digits converts to 0 and so becomes 1, as do negative numbers; "300"
  // becomes 255.
  const long number = std::strtol(value, nullptr, 10);
  *field = static_cast<DWORD>(number < 1 ? 1 : number > 255 ? 255 : number);
  return true;
}

// A one-word key compared with word; *flag is 1 when it matches.
bool readSwitch(const char* key, const char* word, BYTE* flag, const char* envFile) {
  // Unlike readLength, a missing key does not keep the old flag but sets it to 0; false means only
  // that config.zun could not be read.
  const char* value = zungetcfg0(key, envFile);
  if (value == ZUN_CFG_ERROR) return false;
  *flag = value && strcasecmp(value, word) == 0 ? 1 : 0;
  return true;
}

bool readConfigKeys(Call& c) {
  PvEnvTbl& e = c.env;
  const char* file = e.pEnvFile;
  const char* value = zungetcfg0("NUMNULL", file);
  if (value == ZUN_CFG_ERROR) return false;
  // Both null switches are case-sensitive and clear bits that the entry presets to 3: Z removes
  // 0x01 and P removes 0x02, so both together leave 0 of that preset.
  if (value && std::strcmp(value, "Z") == 0) e.cEnvFlags &= static_cast<BYTE>(~0x01);
  if ((value = zungetcfg0("BARNULL", file)) == ZUN_CFG_ERROR) return false;
  if (value && std::strcmp(value, "P") == 0) e.cEnvFlags &= static_cast<BYTE>(~0x02);
  // Defaults go in first because readLength leaves the field of a missing key untouched.
  c.limits = {64, 1, 30, 29, 3, 60, 3};
  if (!readLength("MAXLEN-TTL", &c.limits.dwMaxTtl, file)) return false;
  if ((value = zungetcfg0("ATTL-MODE", file)) == ZUN_CFG_ERROR) return false;
  // Only the first character counts, and one other than 2 or 3 selects mode 1.
  if (value) c.limits.dwAttlMode = value[0] == '2' ? 2 : value[0] == '3' ? 3 : 1;
  if (!readLength("MAXLEN-ATTL-TTL", &c.limits.dwMaxAttlTtl, file) ||
      !readLength("MAXLEN-ATTL-KEY", &c.limits.dwMaxAttlKey, file) ||
      !readLength("MAXLEN-ATTL-NUM", &c.limits.dwMaxAttlNum, file) ||
      !readLength("MAXLEN-PTTL-TTL", &c.limits.dwMaxPttlTtl, file) ||
      !readLength("MAXLEN-PTTL-NUM", &c.limits.dwMaxPttlNum, file))
    return false;
  if ((value = zungetcfg0("CONTSPOOL", file)) == ZUN_CFG_ERROR) return false;
  // Cut to seven characters to leave room for the terminator in the eight-byte field.
  std::snprintf(e.caContSpool, sizeof e.caContSpool, "%.7s", value ? value : "LV1");
  if (!readSwitch("RECORDCAL", "Y", &e.cRecordCal, file)) return false;
  // With iBarBase64 at 1 the value is fixed at 2 and BARNLEND is not consulted; otherwise Y gives
  // 1, N gives 3, and a missing or different word gives 0.
  if (e.iBarBase64 == 1) {
    e.cBarNlEnd = 2;
  } else {
    if ((value = zungetcfg0("BARNLEND", file)) == ZUN_CFG_ERROR) return false;
    e.cBarNlEnd = !value ? 0 : strcasecmp(value, "Y") == 0 ? 1 : strcasecmp(value, "N") == 0 ? 3 : 0;
  }
  BYTE automatic = 0;
  if (!readSwitch("AUTOMEDIATYPE!!!", "N", &automatic, file)) return false;
  // The switch is read into a byte of its own because it is one bit among others in cEnvFlags; the
  // bit is cleared too, so config.zun decides it whatever was there before.
  e.cEnvFlags = static_cast<BYTE>(automatic ? (e.cEnvFlags | 0x10) : (e.cEnvFlags & ~0x10));
  return readSwitch("EFPF-OLD-OPERATE", "Y", &e.cEfpfOldOperate, file) &&
         readSwitch("CSVOVERSEPARATE", "COMPATIBLEMODE", &e.cCsvOverSeparate, file) &&
         readSwitch("QKUNDEFFONT!!!", "DEF", &e.cQkUndefFont, file) &&
         readSwitch("CMPCTEVEN2E", "N", &e.cCmpctEven2E, file) && readSwitch("OVLCORRECT", "N", &e.cOvlCorrect, file);
}

// Step 13: the run's report name, the page range, the install folder and
// the config.zun keys.
bool takeRunSettings(Call& c, int argc, char** argv) {
  PvEnvTbl& e = c.env;
  // Multi-form input prefers the name in the table, which is why this step has to follow
  // startMultiForm.
  const char* name = e.cMultiForm && e.pMfReportName ? e.pMfReportName : reportNameWord(argc, argv);
  if (!name) {
    zunerr(1, ZUN_MSG_ERROR);
    return false;
  }
  // The copy made for opening the script is replaced. The result is stored straight over the freed
  // pointer, so a failure leaves null and freeCallValues does not free it twice.
  if (c.nameCopy) Pvfrfree(c.nameCopy);
  c.nameCopy = ParamPLENV(name, 0);
  if (!c.nameCopy) {
    zunerr(10, ZUN_MSG_ERROR);
    return false;
  }
  e.iPageRange[0] = iPageRet;
  e.iPageRange[1] = iEndPage;
  // The third entry is the start page with "not given" turned into 0: pages 3 to 5 give 3, 5, 3,
  // and no range gives -1, -1, 0.
  e.iPageRange[2] = iPageRet == -1 ? 0 : iPageRet;
  e.iPageRangeCopy[0] = iPageRet;
  e.iPageRangeCopy[1] = iEndPage;
  char install[kPathRoom] = {};
  PvGetRegString("InstallPath", install, sizeof install, "", 0);
  char* installCopy = ParamPLENV(install, 0);
  if (!installCopy) {
    zunerr(10, ZUN_MSG_ERROR);
    return false;
  }
  e.pInstallPath = installCopy;
  if (!readConfigKeys(c)) return false;
  // Closes config.zun after the last key; when a read fails before this, endCall closes it if it
  // is still open.
  zungetcfg0(nullptr, nullptr);
  return true;
}

// Step 15: the report base path and the name of message prefixes.
void makeReportPath(Call& c) {
  // Surrounding quotes are dropped first. A name that fails the path check is joined to the
  // resource folder when there is one; otherwise it is used unchanged.
  const std::string name = PvUnquoted(c.nameCopy);
  if (!PrCmnCheckFilePath(name.c_str()) && c.env.pResDir)
    PvConnectPath(c.env.pResDir, name.c_str(), c.env.pReportPath, sizeof c.env.pReportPath);
  else
    std::snprintf(c.env.pReportPath, sizeof c.env.pReportPath, "%s", name.c_str());
  // env.pReportName points at caTitle, so filling the array is enough to make the name visible
  // through the table.
  std::snprintf(caTitle, sizeof caTitle, "%.65s", name.c_str());
}

int runOnce(Call& c, int argc, char** argv) {
  closeScript(c);
  // Destination 1 with the entry's 0x80 mark added.
  c.env.cOutDest = 0x81;
  if (c.mode == ZUN_RUN_PREVIEW) {
    c.env.cEnvFlags |= 0x80;
    if (!c.env.pPrinterName) c.env.cEnvFlags |= 0x08;
  }
  const int start = c.mode == ZUN_RUN_PREVIEW ? 227 : c.mode == ZUN_RUN_COUNT ? 184 : 181;
  zunerr(start, ZUN_MSG_INFO);
  const int result = Plenvmain(argc, argv, c.mode, &c.env);
  if (result == 0) {
    zunerr(c.mode == ZUN_RUN_PREVIEW ? 228 : 182, ZUN_MSG_INFO);
    return 0;
  }
  // A positive result also takes this path in count mode: it gets message 185 rather than 186, and
  // errorExit returns the number to the caller.
  if (c.mode == ZUN_RUN_COUNT)
    zunerr(result < 0 ? 186 : 185, ZUN_MSG_INFO);
  else
    zunerr(c.mode == ZUN_RUN_PREVIEW ? 229 : 183, ZUN_MSG_INFO);
  c.result = result;
  return -1;
}

// The script's destination set: one bit per OUTPUT key whose value begins
// with "1".
BYTE scriptDestinations(Call& c) {
  BYTE set = 0;
  for (int i = 0; i < kOutputKeys; ++i) {
    // Room for one character and its terminator, as only the first character is tested.
    char value[2] = {};
    if (PrScriptGetKeyValue(c.script, 0, kFirstOutputKey + i, nullptr, value, sizeof value, kKeyReadFlags) > 0 &&
        value[0] == '1')
      set |= static_cast<BYTE>(1u << i);
  }
  return set;
}

// A key that cannot be opened for whatever reason counts as absent. The state is then no longer 0,
// so the check is not repeated within the call.
void probeDocumentGenerator(PvEnvTbl& e) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kDocumentGeneratorKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    RegCloseKey(key);
    e.iDranthState = 1;
  } else {
    e.iDranthState = 2;
  }
}

int runDestinations(Call& c, int argc, char** argv) {
  // Still closed here for multi-form input; otherwise openReportScript has left the script open.
  if (c.script == PRSCRIPT_NO_HANDLE) {
    const std::string path = std::string(c.env.pReportPath) + ".zun";
    if (!openScript(c, path.c_str())) return -1;
  }
  BYTE set = scriptDestinations(c);
  closeScript(c);
  if (!set && !c.found.bDirect) {
    zunerr(204, ZUN_MSG_ERROR);
    return -1;
  }
  // A direct set replaces the script's set outright, whereas a method set may only narrow it. With
  // script set 0x03, method set 0x05 leaves 0x04 uncovered and ends with message 244.
  if (c.found.bDirect) {
    set = c.found.cDirectSet;
  } else if (c.found.bMethod) {
    if ((c.found.cMethodSet & ~set) != 0) {
      zunerr(244, ZUN_MSG_ERROR);
      return -1;
    }
    set = c.found.cMethodSet;
  }
  if ((set & 0x20) && c.env.iDranthState == 0) probeDocumentGenerator(c.env);
  // Bit 0x01 is the print destination; a set without it fails even if other bits are on.
  if (!(set & 0x01)) {
    zunerr(204, ZUN_MSG_ERROR);
    return -1;
  }
  c.env.cOutDest = 0x81;
  zunerr(181, ZUN_MSG_INFO);
  const int result = Plenvmain(argc, argv, c.mode, &c.env);
  if (result != 0) {
    zunerr(183, ZUN_MSG_INFO);
    c.result = result;
    return -1;
  }
  zunerr(182, ZUN_MSG_INFO);
  // Assets are deleted here only after a successful run; errorExit does the same for a failed one.
  if (c.env.pAssets) PrprintDeleteAssets(c.env.pAssets, nullptr, nullptr, nullptr);
  return 0;
}

void freeCallValues(Call& c) {
  for (char** text : {&c.scriptPath, &c.nameCopy, &c.found.pTtlInfo}) {
    if (*text) Pvfrfree(*text);
    *text = nullptr;
  }
}

// The record file this call made goes back to the caller and outlives it.
void handBackXmlRecord(Call& c) {
  // Nothing is handed back when the caller supplied the record file, passed no block, or no data
  // file name exists.
  if (!c.env.cXmlInput || !c.block || c.xmlRecordGiven || !c.env.pDataFile[0]) return;
  ZunXmlKeepRecordFile(c.env.pXmlParser);
  std::memcpy(c.image.caXmlRecordFile, c.env.pDataFile, sizeof c.image.caXmlRecordFile);
}

void endCall(Call& c) {
  // Restores the environment variable and closes config.zun before the table is freed; the global
  // pointer is cleared last, since the table must stay published while PvFree works on it.
  c.dolmdlg.restore();
  if (ConfOpenf) zungetcfg0(nullptr, nullptr);
  PvFree(&c.env);
  gpPvEnvTbl = nullptr;
}

int successfulEnd(Call& c) {
  // Writes the file name into the image, so it must come before copyResultOut, and it needs the
  // parser that endCall's cleanup follows.
  handBackXmlRecord(c);
  copyResultOut(c);
  freeCallValues(c);
  endCall(c);
  return 0;
}

int errorExit(Call& c) {
  // A count of zero or more is a usable answer although it arrives through the error exit, so its
  // record file is kept for the caller as well.
  if (c.env.cXmlInput && c.mode == ZUN_RUN_COUNT && c.result >= 0) handBackXmlRecord(c);
  copyResultOut(c);
  freeCallValues(c);
  closeScript(c);
  if (c.env.pAssets) PrprintDeleteAssets(c.env.pAssets, nullptr, nullptr, nullptr);
  endCall(c);
  // Modes other than the page count report every failure as -1; the details are in the messages.
  return c.mode == ZUN_RUN_COUNT ? c.result : -1;
}

// Steps 5 to 16; false when the call ends through the error exit.
bool prepare(Call& c, int argc, char** argv) {
  // Only c.mode is mapped; env.iRunMode and iCommandFlag keep the number the caller passed.
  if (c.mode == 13) c.mode = ZUN_RUN_PREVIEW;
  if (c.mode == 14) c.mode = ZUN_RUN_COUNT;
  if (c.mode == 15 || c.mode == 16) c.mode = 0;
  if (argc <= 1) {
    zunerr(1, ZUN_MSG_ERROR);
    return false;
  }
  c.found.iResult = -1;
  const bool options =
      PvReadEntryOptions(argc, argv, &c.env, &c.found) == 0 && PvCheckEntryOptions(&c.env, &c.found) == 0;
  if (!options) {
    c.result = c.found.iResult;
    return false;
  }
  // takeRunSettings reads the report word through zun_optind again, so its position is saved and
  // put back in case the steps between move it.
  const int reportWord = zun_optind;
  // The order matters: opening the script can set the XML flag and input code from which
  // setUpCodes derives the conversions.
  if (!openReportScript(c, argc, argv) || !setUpCodes(c) || !startMultiForm(c) || !checkItemSwitches(c) ||
      !makeReportAttributes(c))
    return false;
  zun_optind = reportWord;
  if (!takeRunSettings(c, argc, argv)) return false;
  makeReportPath(c);
  if (c.mode == 20) c.mode = ZUN_RUN_PREVIEW;
  if (c.mode == 21) c.mode = ZUN_RUN_COUNT;
  if (c.mode == 22) c.mode = 0;
  return true;
}

}  // namespace

void DolmdlgHold::hold() {
  char value[8] = {};
  const DWORD length = GetEnvironmentVariableA("DOLMDLG", value, sizeof value);
  // Zero means unset or empty. A value too long for the buffer returns the size it needs, which is
  // over 4, so the buffer is not read in that case.
  if (length == 0 || length > 4) return;
  if (strcasecmp(value, "Y") != 0 && strcasecmp(value, "CAN") != 0) return;
  std::strcpy(value_, value);
  // Remembers whether the change took effect, so restore writes the old value back only then.
  changed_ = SetEnvironmentVariableA("DOLMDLG", "N") != FALSE;
}

void DolmdlgHold::restore() {
  if (changed_) SetEnvironmentVariableA("DOLMDLG", value_);
  changed_ = false;
}

ZUN_EXPORT int zunmain5020(int argc, char** argv, int mode, ZunMainResult* result) {
  // Declared first, so it is destroyed last, after the Call has been deleted.
  const PvTempClaim claim;
  auto* c = new (std::nothrow) Call();
  if (!c) return -1;
  std::memset(&c->env, 0, sizeof c->env);
  c->block = result;
  c->mode = mode;
  copyResultIn(*c);
  // These globals keep the previous call's range until reset, and the option reading that follows
  // may not set them.
  iPageRet = iEndPage = -1;
  gpPvEnvTbl = &c->env;
  caTitle[0] = '\0';
  c->env.pReportName = caTitle;
  c->env.cEnvFlags = 3;
  c->env.pResult = &c->image;
  c->env.cInCode = 255;
  c->env.iRunMode = iCommandFlag = mode;
  c->limits = {64, 1, 30, 29, 3, 60, 3};
  c->env.pTitleLimits = &c->limits;
  // Has to precede logCommandLine, which takes the log file and size from the table just zeroed.
  PvLogGetReg(&c->env);
  logCommandLine(*c, argc, argv);
  c->dolmdlg.hold();
  int code = -1;
  if (!prepare(*c, argc, argv)) {
    code = errorExit(*c);
  } else {
    const bool once = c->mode == ZUN_RUN_PREVIEW || c->mode == ZUN_RUN_COUNT || c->mode == ZUN_RUN_PRINT;
    const int run = once ? runOnce(*c, argc, argv) : runDestinations(*c, argc, argv);
    code = run == 0 ? successfulEnd(*c) : errorExit(*c);
  }
  delete c;
  return code;
}

// Without a result block nothing is passed in or out, so an XML record file made by the call is
// not handed back.
ZUN_EXPORT int zunmain(int argc, char** argv, int mode) { return zunmain5020(argc, argv, mode, nullptr); }
