// The report engine's own records and globals, shared by its sources.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

#include "filelayer/file_layer.h"
#include "q9tvzun1/q9tvzun1.h"
#include "w32base/types.h"

struct PrMAParam;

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
  DWORD* pResult;
  int iRunPages;
  int iPageRange[3];
  char* pAssets;
  int iRunMode;
  BYTE cXmlInput;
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
  void* pRepAttrTbl;
  int iWhitePages;
  int iWhitePageCapacity;
  void* pWhitePages;
  char caContSpool[8];
  BYTE cRecordCal;
  BYTE cBarNlEnd;
};

// The output-destination request of a run; strings belong to the caller,
// NULL for a value not given.
struct PrMAParam {
  DWORD dwType;  // destination type 1..8
  DWORD dwRequest;
  DWORD dwMode;
  const char* pScriptPath;
  const char* pPrintEnvPath;
  const char* pDefaultTitle;
  const char* pDefaultMediaDir;
  const char* pSourceAttrFile[6];
  const char* pTitle;
  const char* pPrinterDriver;
  const char* pCopies;
  const char* pMediaDir2;
  const char* pMessageHost;
  const char* pHoldResumeTime;
  const char* pArchiveDate;
  const char* pNotesConnection;
  const char* pGroupwareConnection;
  DWORD dwJobPrintMode;
  const char* pFaxReceiverFile;
  const char* pMailReceiverFile;
  const char* pArchiveFaxReceiverFile;
  const char* pArchiveMailRecord;
  const char* pArchiveDbPath;
  const char* pFileFolder;
  DWORD dwFileOutputKind;
  const char* pPdfSubtitle;
  const char* pPdfAuthor;
  BYTE cPdfPrint;
  BYTE cPdfModify;
  BYTE cPdfSelect;
  BYTE cPdfAnnotate;
  BYTE cPdfArchiveMode;
  const char* pPdfEmbed;
  const char* pPdfOpenPassword;
  const char* pPdfSecurityPassword;
  const char* pMediaDir3;
  const char* pMediaDir1;
  const char* pComment;
  const char* pPaperBin;
  const char* pMappedPaperBin;
  const char* pArchiveMaker;
  const char* pArchiveSubtitle[4];
  const char* pArchiveTerm;
  const char* pArchiveDeleteType;
  const char* pArchiveSearchIndex;
  const char* pArchiveMailMode;
  const char* pArchiveFaxSender;
  const char* pArchiveFaxReceiver;
  const char* pArchiveFaxSubject;
  const char* pArchiveFaxComment;
  const char* pFaxSender;
  const char* pFaxReceiver;
  const char* pFaxSubject;
  const char* pFaxComment;
  const char* pMailTo;
  const char* pArchiveTime;
  const char* pJobPriority;
  DWORD dwBannerOff;
  const char* pPrintSide;
  const char* pSideChange;
  DWORD dwRepAttrBits;
  DWORD dwRepAttrCount;
  void* pRepAttrTbl;
  char* pResultPath[6];  // out: the attribute files #0-#5
  DWORD dwHoldFlags;
  DWORD dwCompactType;
  DWORD dwPrintSideNo;
  DWORD dwSideChangeNo;
};

// Indexes of the attribute files in PrMAParam's results.
inline constexpr int PRMA_PRINT_FILE = 0;
inline constexpr int PRMA_JOB_FILE = 1;
inline constexpr int PRMA_ARCHIVE_FILE = 2;
inline constexpr int PRMA_FAX_FILE = 3;
inline constexpr int PRMA_DELIVERY_FILE = 4;
inline constexpr int PRMA_PDF_FILE = 5;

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

// Hands a message to the outside event report.
int CallQwReport(int msgNo, int kind, const char* format, va_list values);

// Operation-log routines that take the engine's tables.
void PvErrLogOutput(PvEnvTbl* env, const char* name, int value, DWORD detail);
// A command line with the database password (the word after -w) masked.
std::string PvMaskCommandLine(const char* line);
int PvLogOutput(int slot, PvEnvTbl* env, const PrMAParam* request);
int PvLogAttrFileOut(PvEnvTbl* env, const char* path);
int PvLogGetReg(PvEnvTbl* env);
