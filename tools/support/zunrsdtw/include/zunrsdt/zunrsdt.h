// The support data collection tool's application object and its collectors.
// Each collector copies one kind of diagnostic material into the folder it is
// given (a text ending with "\") and returns a system code: 0 when the
// material was collected or is not there at all, otherwise the code of what
// could not be read or written (8 and 112 stop a collection run).
#pragma once

#include <atomic>
#include <string>

#include "w32base/w32base.h"

// Kinds that PvrSdtCheckPath gives.
#define PVRSDT_PATH_FILE 0u
#define PVRSDT_PATH_FOLDER 1u
#define PVRSDT_PATH_MISSING 2u
#define PVRSDT_PATH_DENIED 3u
#define PVRSDT_PATH_NO_DRIVE 4u
#define PVRSDT_PATH_NOT_READY 5u
#define PVRSDT_PATH_OTHER 9u

// What path names (a pattern with "*" is decided by its first match); code
// receives 0 when it was found, 3 for an empty path or a drive that does not
// exist, else the lookup's system code.
DWORD PvrSdtCheckPath(LPCSTR path, DWORD* code);
// Removes white space at both ends of text, in place.
void PvrSdtTrimText(std::string& text);

// Result slots of a collection run.
#define PVRSDT_RESULT_SLOTS 19

class CPVRSdtApp {
 public:
  // Start-up: keeps the system kind that GetVersionExA reports (Windows NT,
  // and whether its major version is 4, or Windows 95/98/Me); 0 or the
  // query's system code.
  DWORD PvrSdtReadSystemKind();
  bool IsWinNT() const { return m_dwPlatform == VER_PLATFORM_WIN32_NT; }

  // The collectors; dest is the folder to fill, ending with "\".
  DWORD PvrSdtObsRegSoftwareInfoGet(LPCSTR dest);
  DWORD PvrSdtObsRegServiceInfoGet(LPCSTR dest);
  DWORD PvrSdtObsRegPrinterInfoGet(LPCSTR dest);
  DWORD PvrSdtObsRegUserInfoGet(LPCSTR dest);
  DWORD PvrSdtObsAppEventLogGet(LPCSTR dest);
  DWORD PvrSdtObsSysEventLogGet(LPCSTR dest);
  DWORD PvrSdtObsUmEventLogGet(LPCSTR dest);
  DWORD PvrSdtObsPrintLogInfoGet(LPCSTR dest);
  DWORD PvrSdtObsLogServiceLogInfoGet(LPCSTR dest);
  DWORD PvrSdtClientLogGet(LPCSTR dest);
  DWORD PvrSdtObsFileSys32InfoGet(LPCSTR dest);
  DWORD PvrSdtObsFilePVInfoGet(LPCSTR dest);
  DWORD PvrSdtObsFileOsDiagInfoGet(LPCSTR dest);
  DWORD PvrSdtObsFormatLogGet(LPCSTR dest);
  DWORD PvrSdtObsCrashDumpGet(LPCSTR dest);
  DWORD PvrSdtObsDrWatsonLogGet(LPCSTR dest);
  DWORD PvrSdtObsPVTempGet(LPCSTR dest);
  DWORD PvrSdtObsQueryGet(LPCSTR dest);

  // Parts of the collectors above.
  DWORD PvrSdtObsFileOsDiagInfoGetNT(LPCSTR dest);
  DWORD PvrSdtObsFileOsDiagInfoGet2000(LPCSTR dest);
  DWORD PvrSdtObsFileOsDiagInfoGet9X(LPCSTR dest);
  DWORD PvrSdtObsFileOsDiagChangeName(LPCSTR dest);
  DWORD PvrSdtObsQueryWorkGet(LPCSTR dest);
  DWORD PvrSdtObsQueryTempGet(LPCSTR dest);
  // The Dr. Watson files: the crash dump's path; the log's path on Windows
  // NT, the folder of the log files on Windows 95/98/Me.
  DWORD PvrSdtGetCrashDumpFileName(std::string& name);
  DWORD PvrSdtGetDrWatsonLogFileName(std::string& name);

  // The program's exit code.
  int m_nStatus = 0;
  // Options m (quiet) and w (recorded only).
  BOOL m_bQuiet = FALSE;
  BOOL m_bWOption = FALSE;
  // VER_PLATFORM_WIN32_NT or VER_PLATFORM_WIN32_WINDOWS; on NT, major version 4.
  DWORD m_dwPlatform = VER_PLATFORM_WIN32_NT;
  BOOL m_bNT4 = FALSE;
  // 1 collects the system-wide material, 0 the logged-on user's only.
  BOOL m_bAdmin = FALSE;
  BOOL m_bCmdLineMode = FALSE;
  // The single-instance mutex.
  HANDLE m_hMutex = nullptr;
  // The destination folder of a run, ending with "\".
  std::string m_strDestFolder;
  // The system code of each item of the last run.
  DWORD m_dwResult[PVRSDT_RESULT_SLOTS] = {};
  // The optional items: formatting logs, crash dump and Dr. Watson log,
  // product work folder, query definitions.
  BOOL m_bFormatLog = FALSE;
  BOOL m_bCrashDump = FALSE;
  BOOL m_bWorkFolder = FALSE;
  BOOL m_bQuery = FALSE;
  // Set by the window thread, read by the worker between items.
  std::atomic<bool> m_bCancel{false};
};
