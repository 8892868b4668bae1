// The report engine's own records and globals, shared by its sources.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

#include "filelayer/file_layer.h"
#include "q9tvzun1/q9tvzun1.h"
#include "w32base/types.h"

// The output-environment table of one engine call, published through
// gpPvEnvTbl while the call runs. Text fields are copies the call owns.
struct PvEnvTbl {
  char* pTitle;
  char* pResDir;
  char pDataFile[261];
  char* pVisualDir;
  char* pReportName;
  BYTE cOutDest;  // 1..8 as in caOutStr; the entry adds 0x80
  char* pEnvFile;
  char* pAttrFile;
  char* pPrtInfoFile;
  int iPrtMode;
  char* pPrinterName;
  // Device names of the destinations archive, FAX, Notes, Corvanel,
  // e-mail, file and application.
  char* pDeviceName[7];
  char* pCopies;
  char caFormName[16];
  char* pOverlayName;
  // The copied form, the placeholder and the overlay file of the temporary
  // print environment, and the print-management job state.
  char* pCopiedForm;
  char* pPlaceholder;
  char* pOverlayFile;
  void* pJobState;
  BYTE cEnvFlags;
  BYTE cInCode;
  // Log context: the log settings handed to every operation-log call.
  char caLogFile[262];
  DWORD dwLogSize;
  PrMAParam* pMaParam;
  void* pTitleLimits;
  HANDLE hTitleInfo;
  int iMsgBox;
  char* pOvdFile;
  ZunMainResult* pResult;
  int iRunPages;
  int iPageRange[3];
  char* pAssets;
  int iRunMode;
  BYTE cXmlInput;
  // 1: the session's output reads the UCS-2 of records high byte first
  // (the PDF file output); set at each open of the session.
  BYTE cUcs2HighFirst;
  void* pXmlParser;
  BYTE cLfCode;
  BYTE cFfCode;
  int iNoData;
  char* pDummyMeta;
  BYTE cEfpfOldOperate;
  BYTE cQkUndefFont;
  BYTE cCmpctEven2E;
  BYTE cOvlCorrect;
  BYTE cMultiForm;
  char* pMfReportName;
  BYTE cReportChange;
  BYTE cGrpDelimit;
  char pReportPath[261];
  int iGrpBytes;
  int iReportCount;
  int iJobPages;
  int iJobPageTotal;    // pages of the finished reports of multi-form input
  DWORD dwReportStart;  // multi-form input: where the current report's records begin in the data file
  int iReportPages;
  HANDLE hKeptInput;
  HANDLE hReportInput;
  BYTE cSavedInput;
  BYTE cReplay;
  BYTE cJobStarted;
  BYTE cSessionOpened;
  BYTE cEndOfData;
  void* pResumeNode;
  void* pMfState;
  void* pCurrentNode;
  int iPageRangeCopy[2];
  char* pTtlComment;
  char* pPrintBin;
  char* pPrintBinName;
  char* pItemFormSize;
  char* pItemFormName;
  char* pItemPrintBin;
  char* pItemPrintBinName;
  char* pItemCopy;
  char* pItemPrintSide;
  char* pPrintSide;
  char* pDuplex;
  char* pSideChange;
  char* pOutputScale;
  int iOutputScale;
  char* pAtPos;
  char* pPaperCode;
  char* pObPaperCode;
  char* pObPaperMsg;
  char* pInstallPath;
  char* pXmlRoot;
  int iBarBase64;
  BYTE cCsvOverSeparate;
  int iDranthState;  // document generator: 0 not probed, 1 present, 2 absent
  int iOverlayOff;
  char* pSetText;
  BYTE cCvCode;
  void* pCvEnv;
  void* hUcs2ToUtf8;
  void* hSjisToCode;
  void* hCodeToSjis;
  char* pInCodeReportName;
  char* pInCodeFirstReportName;
  BYTE cRepAttrBits;
  int iRepAttrCount;
  PrRepAttr* pRepAttrTbl;
  int iWhiteCheckPages;  // pages of the run at the last white-page check
  int iWhitePages;
  int iWhitePageCapacity;
  void* pWhitePages;
  char caContSpool[8];
  BYTE cRecordCal;
  BYTE cBarNlEnd;
  BYTE cDivision;  // the report is divided (item or page division)
};

// The table of the running call, NULL between calls.
extern PvEnvTbl* gpPvEnvTbl;
// The run mode as the caller passed it.
extern int iCommandFlag;
// Set by the script parser from the script's ERRMSG.
extern char cErrMsg;
// 1 while config.zun is open.
extern int ConfOpenf;
// The option scanner's exported state (ELF symbols with a prefix).
extern "C" char* zun_optarg;
extern "C" int zun_opterr;
extern "C" int zun_optind;

// Written in the place of the database password in logged command lines.
inline constexpr const char* ZUN_PASSWORD_MASK = "********";

// config.zun: key NULL closes the file, ZUN_CFG_OPEN_ONLY only opens it;
// path (the -in0 value) is used only when the file is not yet open, NULL
// for the install folder's file.
#define ZUN_CFG_OPEN_ONLY (reinterpret_cast<const char*>(-1))
#define ZUN_CFG_ERROR (reinterpret_cast<char*>(-1))
char* zungetcfg0(const char* key, const char* path);

// Forgets the process's reporting state (the box-always decision, the hold,
// the owner window), as a new process starts; for tests.
void ZunResetMessageState();

// The message of a form-library return code (its two characters) for the
// current destination, by MsgHandleTbl; defaultMessage when no row matches.
int PvPsFuncError(int defaultMessage, int c1, int c2);

// Formats a message as zunerr does and writes it to the operation log
// only (a warning the settings do not show).
void PvLogMessage(int msgNo, ...);

// Hands a message to the outside event report.
int CallQwReport(int msgNo, int kind, const char* format, va_list values);

// Operation-log routines that take the engine's tables.
void PvErrLogOutput(PvEnvTbl* env, const char* name, int value, DWORD detail);
// A command line with the database password (the word after -w) masked.
std::string PvMaskCommandLine(const char* line);
// A path as a message or the operation log shows it: a Linux path that a
// name was joined to with a backslash shows slashes only (the bytes after
// a Shift-JIS lead byte are part of its character, not separators).
std::string PvPathInOneForm(std::string path);
int PvLogOutput(int slot, PvEnvTbl* env, const PrMAParam* request);
int PvLogAttrFileOut(PvEnvTbl* env, const char* path);
int PvLogGetReg(PvEnvTbl* env);

// Association rows (a word and its number), ended by a row whose word is
// NULL and that holds the default.
struct PrAssocStr {
  const char* pStr;
  DWORD dwValue;
};
extern const PrAssocStr PrMACmpctTypeNumAssocTable[5];
extern const PrAssocStr PrMAPrintSideNumAssocTable[3];
extern const PrAssocStr PrMASideChangeAssocTable[3];
// The first row whose word is key (case-sensitive when exact), the default
// row for a NULL key, NULL when none of the count rows matches.
const PrAssocStr* PrAssocStrGetData(const PrAssocStr* table, int count, const char* key, int exact);

// Check types of PrMACheckParam and PrMACheckAttribute.
inline constexpr DWORD PRMA_CHECK_ARCHIVE_DATE = 0x10000;
inline constexpr DWORD PRMA_CHECK_HOLD_TIME = 0x20000;
inline constexpr DWORD PRMA_CHECK_COPIES = 0x30000;
inline constexpr DWORD PRMA_CHECK_TWO_PARTS = 0x40000;
inline constexpr DWORD PRMA_CHECK_THREE_PARTS = 0x50000;
inline constexpr DWORD PRMA_CHECK_FILE = 0x60000;
inline constexpr DWORD PRMA_CHECK_PDF_EMBED = 0x80000;
inline constexpr DWORD PRMA_CHECK_PRINT_BIN = 0x90000;
inline constexpr DWORD PRMA_CHECK_NUMBER_9999 = 0xA0000;
inline constexpr DWORD PRMA_CHECK_YES_NO = 0xB0000;
inline constexpr DWORD PRMA_CHECK_ARCHIVE_SEARCH = 0xC0000;
inline constexpr DWORD PRMA_CHECK_ARCHIVE_MAIL = 0xD0000;
inline constexpr DWORD PRMA_CHECK_NOT_EMPTY = 0xE0000;
inline constexpr DWORD PRMA_CHECK_ARCHIVE_TIME = 0xF0000;
inline constexpr DWORD PRMA_CHECK_NUMBER_99 = 0x100000;
inline constexpr DWORD PRMA_CHECK_NUMBER_999 = 0x110000;
inline constexpr DWORD PRMA_CHECK_PRINT_SIDE = 0x120000;
inline constexpr DWORD PRMA_CHECK_OUTPUT_SCALE = 0x130000;
inline constexpr DWORD PRMA_CHECK_POSITION = 0x140000;
inline constexpr DWORD PRMA_CHECK_TEXT_64 = 0x1D0000;

// A request value with one pair of surrounding double quotes and the
// blanks around it removed.
std::string PrMACleanValue(const char* value);
// A run of decimal digits within low..high, nothing else.
bool PrMAIsNumberIn(const std::string& text, long low, long high);
// The result code of a Windows error and of a script-library state.
int PrMAWin32ErrorCode(DWORD error);
int PrMAScriptStateCode(int state);
int PrMACheckParam(DWORD checkType, const char* value);
int PrMACheckAttribute(DWORD kind, const char* value);
int PrMAGetDolmCopyG(const char* value, WORD* copies);
// A print position "x,y" in twips; 0, or -1 when it does not parse.
int SubPrSetAtPos(const char* text, long* x, long* y);
// An operation-log record of the destination code (module number, source
// line, a number and a text).
void PrMALogRecord(DWORD event, WORD module, DWORD line, DWORD detail, const char* text);
// The internal-error event of a result code.
DWORD dwInternalErrorLogMsgNo(int code);

// Report attributes: the descriptor of each of the seven (a word map turns
// an option's words into values).
struct PrStrMap {
  const char* pWord;
  const char* pValue;
};
struct PrRAttrInfo {
  int iId;
  const char* pOption;
  int iSection;
  const char* pKey;
  DWORD dwFlags;
  DWORD dwDestination;  // 0 any, else the destination type
  DWORD dwCheck;        // check kind of PrMACheckAttribute, 0 none
  const char* pDefault;
  const PrStrMap* pMap;
  char* PvEnvTbl::*pOptionField;
};
// Report attributes.
int PrRAMakeRepAttr(PvEnvTbl* env);
void PrRAFreeRepAttr(PvEnvTbl* env);
int PrRAInit(PvEnvTbl* env);
int PrRAGetScriptAttr(const char* scriptPath, LONG script, PrMAParam* request);
int PrRASetAttrDataFromFile(PrRepAttr* entry, const char* value);
int SubPrRAGetAttrData(LONG script, PrRepAttr* entry);

// Form asset deletion: 1 when every requested action succeeded.
int PrprintDeleteAssets(const char* flags, const char* formName, const char* folder, const char* dataFile);
int SubPrprintDeleteFile(const char* path);
int SubPrprintRemoveDir(const char* folder);
int SubPrprintResetAttributes(const char* path, DWORD attributes);
int SubPrprintDeleteForm(const char* folder, const char* formName);
int SubSearchAndDeleteFile(const char* folder, const char* pattern);
