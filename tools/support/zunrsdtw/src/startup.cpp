// The start-up of the tool's programs: the command line, the system kind,
// the single-instance mutex, the edition rule, then the dialog or the
// command-line run; and the command line's analysis.
#include <cstdio>
#include <new>
#include <string>

#include "q9tvrsoa/q9tvrsoa.h"
#include "zunrsdt/zunrsdt.h"

namespace {

// Takes a run from the command line to the exit code. ParseParam gathers the words; InitInstance
// has them analysed, checks the system kind, the single instance and the rights in that order,
// then opens the dialog or goes on to PVRSdtCmdMain. Refusals are recorded in m_nStatus, which
// ExitInstance returns, so a later refusal replaces an earlier one. InitInstance returns FALSE on
// every path: the work is over by then and no message loop follows. The mutex stays open until
// ExitInstance.
constexpr const char* kMutexName = "ZUNRSdt";
constexpr int kPlaceVersion = 129;
constexpr int kPlaceMutex = 157;

// Compares an option's word without regard to case.
bool isWord(const std::string& text, const char* word) { return lstrcmpiA(text.c_str(), word) == 0; }

}  // namespace

void CPVRSdtCmdLineInfo::ParseParam(LPCSTR text, BOOL isOption, BOOL isLast) {
  // Once memory has run out, later words are dropped; InitInstance reads the mark and ends before
  // a partial list is analysed.
  if (m_bFailed) return;
  try {
    m_params.push_back({text ? text : "", isOption, isLast});
  } catch (const std::bad_alloc&) {
    m_bFailed = TRUE;
  }
}

int CPVRSdtCmdLine::AnalizePath(const CPVRSdtCmdLineInfo& info) {
  // The m option is looked for in a pass of its own, so a refusal in the second pass can't hide
  // it: options zz and m give -18, yet m_bM is TRUE.
  for (const auto& p : info.m_params) {
    if (!p.isOption || !isWord(p.text, "m")) continue;
    if (m_bM) return -17;
    m_bM = TRUE;
  }
  for (const auto& p : info.m_params) {
    if (p.isOption) {
      if (isWord(p.text, "m")) continue;
      BOOL* mark = isWord(p.text, "all") ? &m_bAll : isWord(p.text, "w") ? &m_bW : nullptr;
      if (!mark) return -18;
      if (*mark) return -17;
      *mark = TRUE;
      continue;
    }
    // The bare word all is the switch too, before or after the folder, so a folder can't be given
    // by that name alone. A second all, in either form, gives -17, as does a second folder.
    const bool all = isWord(p.text, "all");
    if (!m_strFolder.empty() && !all) return -17;
    if (all) {
      if (m_bAll) return -17;
      m_bAll = TRUE;
    } else {
      m_strFolder = p.text;
    }
  }
  return m_strFolder.empty() ? -4 : 0;
}

int CPVRSdtCmdLine::PVRSdtCmdCheck(CPVRSdtApp& app, const CPVRSdtCmdLineInfo& info) {
  const int status = AnalizePath(info);
  app.m_bQuiet = m_bM;
  app.m_bWOption = m_bW;
  app.m_bFormatLog = app.m_bCrashDump = app.m_bWorkFolder = app.m_bQuery = m_bAll;
  if (status == 0) return 1;
  app.m_nStatus = status;
  return 0;
}

void CPVRSdtCmdLine::PVRSdtCmdMain(CPVRSdtApp& app) {
  CPVRSdtDlg dialog(app);
  std::string folder = m_strFolder;
  if (!dialog.PvrSdtFolderCheck(folder)) return;
  for (DWORD& result : app.m_dwResult) result = 0;
  // Only a run that reached its end gets the closing step; a cancelled or stopped one keeps the
  // status PVRSdtMain left.
  if (dialog.PVRSdtMain() == 0) dialog.PvrSdtEndProc();
}

BOOL CPVRSdtApp::InitInstance() {
  m_nStatus = 0;
  try {
    ParseCommandLine(m_cmdInfo);
  } catch (const std::bad_alloc&) {
    m_nStatus = PVRSDT_STATUS_INTERNAL;
    return FALSE;
  }
  if (m_cmdInfo.m_bFailed) {
    m_nStatus = PVRSDT_STATUS_NO_MEMORY;
    return FALSE;
  }
  m_bCmdLineMode = !m_cmdInfo.m_params.empty();
  // The analysis comes first, so that the quiet mark holds for every message.
  const int usable = m_bCmdLineMode ? m_cmdLine.PVRSdtCmdCheck(*this, m_cmdInfo) : 0;

  auto startFailed = [this](int place, DWORD code) {
    char text[512];
    std::snprintf(text, sizeof text, Text(40).c_str(), PVRSDT_STARTUP_MODULE_TAG, place, static_cast<int>(code));
    m_nStatus = -1;
    PvrSdtMessage(nullptr, text, MB_OK | MB_ICONERROR);
  };
  if (const DWORD code = PvrSdtReadSystemKind()) {
    startFailed(kPlaceVersion, code);
    return FALSE;
  }
  m_hMutex = CreateMutexA(nullptr, FALSE, kMutexName);
  if (!m_hMutex) {
    startFailed(kPlaceMutex, GetLastError());
    return FALSE;
  }
  // CreateMutexA returns a handle even when the name is already taken, so only the last error,
  // read before another call changes it, tells a second instance.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    m_nStatus = -2;
    PvrSdtMessage(nullptr, Text(41), MB_OK | MB_ICONERROR);
    return FALSE;
  }
  if (!IsWinNT()) {
    m_bAdmin = TRUE;
  } else if (m_bUserEdition) {
    m_bAdmin = FALSE;
  } else {
    m_bAdmin = SdtCmnAdminCheck() ? TRUE : FALSE;
    if (!m_bAdmin) {
      m_nStatus = -3;
      PvrSdtMessage(nullptr, Text(42), MB_OK | MB_ICONERROR);
      return FALSE;
    }
  }
  if (!m_bCmdLineMode) {
    CPVRSdtDlg dialog(*this);
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
  } else if (usable) {
    m_cmdLine.PVRSdtCmdMain(*this);
  } else if (m_nStatus == -17 || m_nStatus == -18) {
    char text[512];
    std::snprintf(text, sizeof text, Text(43).c_str(), m_pszProgramName);
    PvrSdtMessage(nullptr, text, MB_OK | MB_ICONERROR);
  } else if (m_nStatus == -4) {
    PvrSdtMessage(nullptr, Text(20), MB_OK | MB_ICONEXCLAMATION);
  }
  return FALSE;
}

int CPVRSdtApp::ExitInstance() {
  if (m_hMutex) {
    CloseHandle(m_hMutex);
    m_hMutex = nullptr;
  }
  return m_nStatus;
}
