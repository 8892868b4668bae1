// The support data collection tool's application object and its collectors.
// Each collector copies one kind of diagnostic material into the folder it is
// given (a text ending with "\") and returns a system code: 0 when the
// material was collected or is not there at all, otherwise the code of what
// could not be read or written (8 and 112 stop a collection run).
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "w32base/w32base.h"
#include "w32mfc/w32mfc.h"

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

// The fixed tag of the dialog module's places in the "(tag:place:code)" of
// the internal-error messages.
#define PVRSDT_DIALOG_MODULE_TAG 1196180559

// Statuses (the programs' exit codes, of which Linux keeps the low 8 bits).
#define PVRSDT_STATUS_ACCESS_DENIED (-16)
#define PVRSDT_STATUS_NO_MEMORY (-19)
#define PVRSDT_STATUS_NO_DISK (-20)
#define PVRSDT_STATUS_COLLECT_FAILED (-21)
#define PVRSDT_STATUS_INTERNAL (-22)

// The fixed tag of the start-up module's places.
#define PVRSDT_STARTUP_MODULE_TAG 1413763919

#include <vector>

// The parameters of the command line as the class library's parser hands
// them over: one record each, and a failure flag (no memory for a record).
class CPVRSdtCmdLineInfo : public CCommandLineInfo {
 public:
  struct Param {
    std::string text;
    BOOL isOption;
    BOOL isLast;
  };
  void ParseParam(LPCSTR text, BOOL isOption, BOOL isLast) override;
  std::vector<Param> m_params;
  BOOL m_bFailed = FALSE;
};

class CPVRSdtApp;

// The command-line run: the folder and the marks of the options all, w, m.
class CPVRSdtCmdLine {
 public:
  // 1 when the parameters are usable, else 0 with the status set (-17 an
  // option or folder twice, -18 an unknown option, -4 no folder); copies the
  // marks to the quiet and w flags and all to the four item switches.
  int PVRSdtCmdCheck(CPVRSdtApp& app, const CPVRSdtCmdLineInfo& info);
  // The folder check and the run on a main dialog object without a window.
  void PVRSdtCmdMain(CPVRSdtApp& app);

  std::string m_strFolder;
  BOOL m_bAll = FALSE;
  BOOL m_bW = FALSE;
  BOOL m_bM = FALSE;

 private:
  // The two passes over the records; 0 or the failure's status.
  int AnalizePath(const CPVRSdtCmdLineInfo& info);
};

class CPVRSdtApp : public CWinApp {
 public:
  // userEdition: the edition that collects the logged-on user's material
  // alone on Windows NT; name: the program's name in the usage message.
  explicit CPVRSdtApp(BOOL userEdition = FALSE, LPCSTR name = "ZUNRSdtW")
      : CWinApp(name), m_bUserEdition(userEdition), m_pszProgramName(name) {}

  // The whole start-up and run; FALSE always, so that the program ends at
  // once with ExitInstance's answer.
  BOOL InitInstance() override;
  // Closes the mutex; the status is the exit code.
  int ExitInstance() override;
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

  // ---- the collection run ----
  // The stop rule after an item or a failed folder creation: mode 1 tests the
  // result of slot code, mode 0 the system code itself. 8 (status -19) and
  // 112 (-20) show their message and answer 0 (stop); any other code 1.
  BOOL PVRSdtErrorExit(DWORD code, int mode);
  // Make ZUN_FLD (private to its user), ZUNINFO_FLD or ZUNOPT_FLD in folder
  // (ending with "\") and, on success, add the name and "\" to it; 0 or the
  // creation's system code.
  DWORD PvrSdtPvFldCreate(std::string& folder);
  DWORD PvrSdtPvInfoFldCreate(std::string& folder);
  DWORD PvrSdtPvOptFldCreate(std::string& folder);
  // Moves dest + "ZUN_FLD" (dest ending with "\\") to the first free name
  // ZUN_FLD_bkup000 ... 998; 0, the probe's or the move's code, or 80 when
  // every name is taken.
  DWORD PvrSdtBackUpPvFld(const std::string& dest);
  // Runs the collector of a result slot on folder (ending with "\").
  virtual DWORD PvrSdtCollect(int slot, LPCSTR folder);
  // A message of the tool: its caption, owned by owner, nothing shown when
  // quiet (the answer is then IDOK).
  int PvrSdtMessage(HWND owner, const std::string& text, UINT type) const;
  // The progress text: written by the worker, read by the window thread.
  void SetProgressText(const std::string& text);
  std::string GetProgressText() const;
  // The Japanese text of the tool (code page 932) with the number.
  static std::string Text(unsigned id);
  // The label of a result slot.
  static std::string SlotLabel(int slot);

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
  // The single-instance mutex "ZUNRSdt", shared by both editions.
  HANDLE m_hMutex = nullptr;
  BOOL m_bUserEdition = FALSE;
  LPCSTR m_pszProgramName = "ZUNRSdtW";
  CPVRSdtCmdLineInfo m_cmdInfo;
  CPVRSdtCmdLine m_cmdLine;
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
  // The owner of the worker's messages (the main dialog's window, or none)
  // and the progress bar the worker moves (none when quiet).
  HWND m_hOwnerWnd = nullptr;
  HWND m_hProgressBar = nullptr;

 private:
  mutable std::mutex m_progressLock;
  std::string m_strProgress;
};

// The worker of a collection run; parameter: the application object. Exit
// code 1 when it ended or was cancelled, 0 when a failure stopped it.
DWORD WINAPI PVRSdtMainThread(LPVOID parameter);

// The progress dialog of a run (template 131, modeless): the animation, the
// progress text and bar, and キャンセル, which asks the worker to stop.
class CProgDialog : public CDialog {
 public:
  explicit CProgDialog(CPVRSdtApp& app) : m_app(app) {}
  BOOL OnInitDialog() override;
  // Enter does nothing.
  void OnOK() override;
  // キャンセル and Escape set the cancel flag.
  void OnCancel() override;

  CAnimateCtrl m_animation;
  CProgressCtrl m_progress;

 private:
  CPVRSdtApp& m_app;
};

// The list of the items that could not be collected (template 135, modal):
// one row per failed slot, in slot order, with the system's text of the code.
class CErrEndDialog : public CDialog {
 public:
  CErrEndDialog(CPVRSdtApp& app, CWnd* parent) : CDialog(135u, parent), m_app(app) {}
  BOOL OnInitDialog() override;
  // The system's text of a code in the user's default language, at most
  // 1,024 bytes, its line ends as blanks.
  static std::string ErrorText(DWORD code);

  CListCtrl m_list;

 private:
  CPVRSdtApp& m_app;
};

// The version dialog (template 100): the program's name and the file and
// product versions of its version block.
class CAboutDlg : public CDialog {
 public:
  CAboutDlg(LPCSTR programName, CWnd* parent) : CDialog(100u, parent), m_pszProgramName(programName) {}
  BOOL OnInitDialog() override;

 private:
  LPCSTR m_pszProgramName;
};

// The main dialog of the tool (template 102). A collection runs on it, with
// its window (dialog mode) or without (command-line mode).
class CPVRSdtDlg : public CDialog {
 public:
  explicit CPVRSdtDlg(CPVRSdtApp& app, CWnd* parent = nullptr) : CDialog(102u, parent), m_app(app) {}
  // The two modes' controls and the folder text from the user's temporary
  // folder.
  BOOL OnInitDialog() override;
  // The run: the folder check, the switches, the run and its end; the
  // dialog closes with IDOK after the completion message only.
  void OnOK() override;
  // Enter in the folder box or on the check boxes 1004 and 1005 runs OnOK.
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnMainCancel();
  // The folder browser over the computer's drives, on the folder text
  // (quotes and blanks removed); a chosen folder becomes the text with "\\".
  void OnMainButtonReference();
  // The system menu's command 16 opens the version dialog.
  void OnSysCommand(UINT id, LPARAM lParam);

  // The folder text (at most 259 bytes) and the switches' check boxes.
  std::string m_strFolder;
  int m_nFormatLog = 0, m_nCrashDump = 0, m_nWorkFolder = 0, m_nQuery = 0;
  // Runs one collection: 0 when the worker ended normally, -1 when the run
  // did not start, was stopped or was cancelled.
  int PVRSdtMain();
  // The end of a normal run: 1 when it ended well or quietly, 0 when the
  // failure list was shown.
  int PvrSdtEndProc();
  // Checks the destination folder text (trimmed in place, quotes removed):
  // 1 when it may be used (the application's destination folder is then
  // set), 0 when it was refused; sets the status.
  int PvrSdtFolderCheck(std::string& text);

 protected:
  CPVRSdtApp& m_app;

 private:
  void PvrSdtInternalError(int place, DWORD code);
  void PvrSdtEnableButtons(BOOL enable);
  void DoDataExchange(CDataExchange* dx) override;
  void OnMainOk() { OnOK(); }
  DECLARE_MESSAGE_MAP()
  // Sets the status and shows the message (none when empty); answers 0.
  int PvrSdtFolderRefused(int status, const std::string& message, UINT icon);
};
