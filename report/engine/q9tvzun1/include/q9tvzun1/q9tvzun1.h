// The report engine library: its exported message function, the reader of
// the environment file config.zun, the message pump and the option state.
#pragma once

#include <cstddef>

#include "w32base/module_abi.h"
#include "w32base/types.h"

struct Zun1Win32File;

// Message kinds of zunerr.
inline constexpr int ZUN_MSG_ERROR = 0;
inline constexpr int ZUN_MSG_INFO = 1;
inline constexpr int ZUN_MSG_WARNING = 2;
inline constexpr int ZUN_MSG_INFO_QUIET = 3;  // information, the box not brought to the front
// Special message numbers.
inline constexpr int ZUN_MSG_SET_OWNER = 0;      // first value: the owner window of later boxes
inline constexpr int ZUN_MSG_HOLD = -1;          // later messages are formatted and logged, not shown
inline constexpr int ZUN_MSG_END_HOLD = -2;      // shows the last message formatted
inline constexpr int ZUN_MSG_FORM_LIBRARY = 50;  // values: the two characters of a return code

// Reports engine message msgNo (1 to 566) with up to three values that
// match its text's conversions (%s a const char*, %ld a long, %c an int).
// Returns the message box's answer, the event report's result, or 0.
ZUN_EXPORT int zunerr(int msgNo, int kind, ...);

// The value of key in config.zun of the install folder: a pointer into a
// buffer that the next call overwrites, NULL when the key is missing, or
// (char*)-1 after a reported error.
ZUN_EXPORT char* zungetcfg(const char* key);

// One line of file through the engine file layer, NULL at the end, or
// (char*)-2 when the line is longer than ZUN_FGETS_LONGEST characters.
inline constexpr size_t ZUN_FGETS_LONGEST = 0x8400;
ZUN_EXPORT char* ZunFgets(char* buffer, int size, Zun1Win32File* file);
// Stores a value that the engine keeps for outside programs.
ZUN_EXPORT void SetZunFgets(int value);

// Removes, translates and dispatches every message waiting in the calling
// thread's queue, up to and including a WM_QUIT (which is not posted
// again). Returns 0.
ZUN_EXPORT int ZunWinGetmsg(void);

// One entry of a run's report attribute table: the attribute's id, its
// state (the descriptor's flags plus PRRA_STATE_*), its descriptor, the
// option text (not owned, NULL when not given) and an owned copy of its
// current value (NULL when none).
struct PrRAttrInfo;
struct PrRepAttr {
  int iId;
  DWORD dwState;
  const PrRAttrInfo* pInfo;
  const char* pOptValue;
  char* pCurValue;
};
inline constexpr DWORD PRRA_STATE_FROM_SCRIPT = 0x01;  // option value "!REPORT"
inline constexpr DWORD PRRA_STATE_DIRECT = 0x02;       // a direct option value
inline constexpr DWORD PRRA_STATE_APPLIES = 0x10;      // applies to the current destination
inline constexpr DWORD PRRA_STATE_CHANGED = 0x20;      // the current value changed
inline constexpr int PRRA_COUNT = 7;
// Entries of the table by id.
enum : int {
  PRRA_FORM_SIZE = 0,
  PRRA_FORM_NAME = 1,
  PRRA_PRINT_BIN = 2,
  PRRA_PRINT_BIN_NAME = 3,
  PRRA_COPIES = 4,
  PRRA_PRINT_SIDE = 5,
  PRRA_SIDE_CHANGE = 6,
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
  PrRepAttr* pRepAttrTbl;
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

// Request flags and mode flags of PrMAParam.
inline constexpr DWORD PRMA_REQUEST_JOB = 0x01;
inline constexpr DWORD PRMA_REQUEST_ARCHIVE = 0x02;
inline constexpr DWORD PRMA_REQUEST_FAX = 0x04;
inline constexpr DWORD PRMA_REQUEST_DELIVERY = 0x08;
inline constexpr DWORD PRMA_REQUEST_PDF = 0x10;
inline constexpr DWORD PRMA_REQUEST_VALID = 0x100;
inline constexpr DWORD PRMA_MODE_NO_OVERLAY_NAME = 0x02;
inline constexpr DWORD PRMA_MODE_NO_COPIES = 0x20;
inline constexpr DWORD PRMA_MODE_NO_PRTDRV = 0x200;

// Result codes of the destination attribute files.
enum : int {
  PRMA_OK = 0,
  PRMA_NO_MEMORY = -1,
  PRMA_BAD_VALUE = -2,
  PRMA_NO_DRIVER = -3,
  PRMA_FAILED = -4,
  PRMA_SHARING = -5,
  PRMA_NOT_FOUND = -6,
  PRMA_DISK_FULL = -7,
  PRMA_NO_RESOURCES = -8,
  PRMA_ACCESS_DENIED = -9,
  PRMA_NOT_ALLOWED = -11,
};

// Writes the destination attribute files of the request next to its print
// environment file and stores their paths in its results; on failure no
// file is left and the results are zero. Returns a PRMA_* code.
ZUN_EXPORT int PrMACreateFile(PrMAParam* request);
// Deletes the attribute files named by the request's results, frees the
// paths and zeroes the fields.
ZUN_EXPORT void PrMADeleteFile(PrMAParam* request);

// The caller's result block of an engine call: 98 32-bit words on the
// 32-bit system; the metafile path and the extra settings text are
// pointers here, so the fields after the metafile path moved.
struct ZunMainResult {
  DWORD dwPages[8];           // out: pages per result slot (always 0 here)
  DWORD dwPassBack;           // in, copied back unchanged
  BYTE cPrintDialog;          // nonzero: PRTDIALG Y
  BYTE cMetaDc;               // 1: METADC DSP, other METADC PRT
  BYTE cMetaOut;              // 2 RP, 3 MP, other nonzero FP, 0 none
  BYTE cEditPat;              // nonzero: EDITPAT N
  const char* pMetaFile;      // METAFILE path
  char caXmlRecordFile[261];  // in and out: the XML input's record file
  const char* pExtraText;     // lines appended to the print environment file
  DWORD dwUnused[20];         // zero on return
};

// Run modes of an engine call.
inline constexpr int ZUN_RUN_PREVIEW = 10;
inline constexpr int ZUN_RUN_COUNT = 11;
inline constexpr int ZUN_RUN_PRINT = 12;

// Runs one report: argv[0] is not read, the options follow and the last
// plain word is the report name. Returns 0, for mode 11 the page count or
// the run's negative result, otherwise -1 on failure. result may be NULL.
ZUN_EXPORT int zunmain5020(int argc, char** argv, int mode, ZunMainResult* result);
ZUN_EXPORT int zunmain(int argc, char** argv, int mode);

// The process-wide busy flag of engine runs: ZunExecCheck sets it and
// returns 0, or returns -1 when it is already set (one atomic step);
// ZunExecOff clears it.
ZUN_EXPORT int ZunExecCheck();
ZUN_EXPORT void ZunExecOff();

// The option scanner over argv with the option string: the lower-case
// letter, '?' for an error, -1 at the end (optind then indexes the last
// plain word).
ZUN_EXPORT int ZUNgetopt(int argc, char** argv, const char* options);

// Sets the run mode by which messages are routed; returns value.
ZUN_EXPORT int ScmkComFlagChange(int value);
