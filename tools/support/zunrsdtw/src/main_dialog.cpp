// The main dialog: the two modes' controls, the folder text and the run
// started by OK or by Enter.
#include <cstdio>
#include <string>
#include <vector>

#include "q9tvrsoa/q9tvrsoa.h"
#include "zunrsdt/zunrsdt.h"

namespace {

// Shows the main dialog and turns its choices into a run. OnInitDialog arranges the controls for
// the administrator or the user mode and proposes the temporary folder, and the browse button can
// replace that folder. OnOK moves the controls into the members through DoDataExchange, copies
// them to m_app and starts the collection. After OK the dialog closes when PVRSdtMain gives 0 and
// PvrSdtEndProc gives 1; otherwise it stays open for another try.
constexpr int kFolderBox = 1000;
constexpr int kOk = 1012;
constexpr int kCancel = 1013;
constexpr int kUserSettingsCheck = 1002, kUserSettingsLabel = 1007;
constexpr int kSystemCheck = 1003, kSystemLabel = 1011;
constexpr int kFormatLogCheck = 1005, kCrashDumpCheck = 1004, kWorkFolderCheck = 1019, kQueryCheck = 1016;
constexpr int kMaxFolderBytes = 259;
// Windows keeps the low four bits of a system command id for itself, so they are zero here and
// OnSysCommand masks them out. The value also has to stay below 0xF000, where the system's own
// commands begin.
constexpr UINT kAboutCommand = 16;
constexpr UINT kAboutText = 101;

// "a.b.c.d" of a version's two words.
std::string versionText(DWORD high, DWORD low) {
  char text[64];
  std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", static_cast<unsigned long>(HIWORD(high)),
                static_cast<unsigned long>(LOWORD(high)), static_cast<unsigned long>(HIWORD(low)),
                static_cast<unsigned long>(LOWORD(low)));
  return text;
}

// The browser's callback: its caption, and the initial selection (data).
int CALLBACK BrowseCallbackProc(HWND browser, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED) {
    SetWindowTextA(browser, CPVRSdtApp::Text(33).c_str());
    // TRUE tells the browser that data is a path string and not an item id list.
    if (data && *reinterpret_cast<LPCSTR>(data)) SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, data);
  }
  return 0;
}

}  // namespace

BEGIN_MESSAGE_MAP(CPVRSdtDlg, CDialog)
ON_BN_CLICKED(1012, OnMainOk)
ON_BN_CLICKED(1013, OnMainCancel)
ON_BN_CLICKED(1001, OnMainButtonReference)
ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

void CPVRSdtDlg::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, kFolderBox, m_strFolder);
  // The length check directly follows the exchange of the same box, as it applies to the control
  // exchanged last. With the ending null, 259 bytes just fill a MAX_PATH buffer.
  DDV_MaxChars(dx, m_strFolder, kMaxFolderBytes);
  DDX_Check(dx, kFormatLogCheck, m_nFormatLog);
  DDX_Check(dx, kCrashDumpCheck, m_nCrashDump);
  DDX_Check(dx, kWorkFolderCheck, m_nWorkFolder);
  DDX_Check(dx, kQueryCheck, m_nQuery);
}

BOOL CAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(1100, m_pszProgramName);
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  DWORD ignored = 0;
  // A size of 0 skips the version block below, and the two version fields keep the template's
  // text.
  const DWORD size = length ? GetFileVersionInfoSizeA(path, &ignored) : 0;
  std::vector<BYTE> block(size);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  // fixed points into block, so block must live until both texts are made.
  if (size && GetFileVersionInfoA(path, 0, size, block.data()) &&
      VerQueryValueA(block.data(), "\\", reinterpret_cast<LPVOID*>(&fixed), &fixedSize) && fixed) {
    char text[128];
    // Text 34, like text 35 below, serves as the format and has to take exactly one string.
    std::snprintf(text, sizeof text, CPVRSdtApp::Text(34).c_str(),
                  versionText(fixed->dwFileVersionMS, fixed->dwFileVersionLS).c_str());
    SetDlgItemText(1101, text);
    std::snprintf(text, sizeof text, CPVRSdtApp::Text(35).c_str(),
                  versionText(fixed->dwProductVersionMS, fixed->dwProductVersionLS).c_str());
    SetDlgItemText(1102, text);
  }
  return TRUE;
}

void CPVRSdtDlg::OnSysCommand(UINT id, LPARAM lParam) {
  if ((id & 0xFFF0u) == kAboutCommand) {
    CAboutDlg(m_app.m_pszProgramName, this).DoModal();
    return;
  }
  CDialog::OnSysCommand(id, lParam);
}

BOOL CPVRSdtDlg::OnInitDialog() {
  char about[256] = {};
  if (LoadStringA(GetModuleHandleA(nullptr), kAboutText, about, sizeof about) > 0) {
    // FALSE asks for the window's own copy of the system menu, which may be changed; TRUE would
    // reset it.
    if (HMENU menu = GetSystemMenu(m_hWnd, FALSE)) {
      AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
      AppendMenuA(menu, MF_STRING, kAboutCommand, about);
    }
  }
  const auto show = [this](int id, BOOL visible) {
    if (CWnd* item = GetDlgItem(id)) item->ShowWindow(visible ? SW_SHOW : SW_HIDE);
  };
  const auto disable = [this](int id) {
    if (CWnd* item = GetDlgItem(id)) item->EnableWindow(FALSE);
  };
  if (m_app.m_bAdmin) {
    show(kUserSettingsLabel, FALSE);
    show(kUserSettingsCheck, FALSE);
    // This box takes no part in DoDataExchange, so it is checked directly, and disabled because
    // the mode is not the user's choice. The user mode does the same with its own box.
    CheckDlgButton(kSystemCheck, BST_CHECKED);
    disable(kSystemCheck);
    m_nFormatLog = m_nCrashDump = m_nWorkFolder = m_nQuery = 1;
  } else {
    for (int id : {kSystemLabel, kSystemCheck, kCrashDumpCheck, kWorkFolderCheck, kQueryCheck}) show(id, FALSE);
    CheckDlgButton(kUserSettingsCheck, BST_CHECKED);
    disable(kUserSettingsCheck);
    m_nFormatLog = 1;
  }
  // The user's temporary folder in long names, trimmed; empty when either
  // step fails.
  char temp[MAX_PATH] = {};
  const DWORD length = GetTempPathA(sizeof temp, temp);
  m_strFolder.clear();
  // A length of the buffer's size or more means that the path did not fit and temp holds no usable
  // path.
  if (length > 0 && length < sizeof temp && SdtCmnGetLongFileName(temp) == 0) {
    m_strFolder = temp;
    PvrSdtTrimText(m_strFolder);
  }
  // The base call comes last because it carries the members set above to the controls; made
  // earlier, it would show their old values.
  return CDialog::OnInitDialog();
}

void CPVRSdtDlg::OnOK() {
  if (UpdateData(TRUE) && PvrSdtFolderCheck(m_strFolder)) {
    m_app.m_bFormatLog = m_nFormatLog == 1;
    // The last three options also need the administrator mode: their boxes are hidden in the user
    // mode, and their members must not switch them on there.
    m_app.m_bCrashDump = m_app.m_bAdmin && m_nCrashDump == 1;
    m_app.m_bWorkFolder = m_app.m_bAdmin && m_nWorkFolder == 1;
    m_app.m_bQuery = m_app.m_bAdmin && m_nQuery == 1;
    m_app.m_bQuiet = FALSE;
    m_app.m_bWOption = FALSE;
    // PvrSdtEndProc takes a nonzero slot as a failure, so results left by an earlier try would
    // fail this run too.
    for (DWORD& result : m_app.m_dwResult) result = 0;
    if (PVRSdtMain() == 0 && PvrSdtEndProc() == 1) {
      EndDialog(IDOK);
      return;
    }
  }
  // The folder box again, its whole text selected (the caret shown).
  SetDlgItemText(kFolderBox, m_strFolder.c_str());
  if (CWnd* box = GetDlgItem(kFolderBox)) {
    box->SetFocus();
    box->SendMessage(EM_SETSEL, 0, -1);
  }
}

// Enter in one of the listed controls starts the run at once, and TRUE ends the key's handling
// there. With the focus elsewhere, such as on the browse button, the key goes on to the base
// class.
BOOL CPVRSdtDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
    const HWND focus = ::GetFocus();
    for (int id : {kFolderBox, kCrashDumpCheck, kFormatLogCheck}) {
      CWnd* item = GetDlgItem(id);
      if (item && item->m_hWnd == focus) {
        OnOK();
        return TRUE;
      }
    }
  }
  return CDialog::PreTranslateMessage(msg);
}

void CPVRSdtDlg::OnMainCancel() { EndDialog(IDCANCEL); }

void CPVRSdtDlg::OnMainButtonReference() {
  if (!UpdateData(TRUE)) return;
  PvrSdtTrimText(m_strFolder);
  // The size test keeps a single quote character from counting as both the opening and the closing
  // one.
  if (m_strFolder.size() >= 2 && m_strFolder.front() == '"' && m_strFolder.back() == '"') {
    m_strFolder = m_strFolder.substr(1, m_strFolder.size() - 2);
    PvrSdtTrimText(m_strFolder);
  }
  std::string initial = m_strFolder;
  // The browser gets the folder without its last "\", except for a drive root: "C:\Data\" becomes
  // "C:\Data", while "C:\" is cut to "C:" and then restored, since "C:" alone means the drive's
  // current folder.
  if (!initial.empty() && initial.back() == '\\') initial.pop_back();
  if (initial.size() == 2 && initial[1] == ':') initial += "\\";

  LPITEMIDLIST drives = nullptr;
  // Without the drives' id list the root stays null, and the browser starts from the desktop.
  if (FAILED(SHGetSpecialFolderLocation(m_hWnd, CSIDL_DRIVES, &drives))) drives = nullptr;
  char name[MAX_PATH] = {};
  const std::string title = CPVRSdtApp::Text(32);
  BROWSEINFOA browse{};
  browse.hwndOwner = m_hWnd;
  browse.pidlRoot = drives;
  browse.pszDisplayName = name;
  browse.lpszTitle = title.c_str();
  browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN;
  browse.lpfn = BrowseCallbackProc;
  // initial and title are passed as bare pointers, so both strings must outlive the browser call.
  browse.lParam = reinterpret_cast<LPARAM>(initial.c_str());
  LPITEMIDLIST chosen = SHBrowseForFolderA(&browse);
  // Null means that the user cancelled; the box then keeps its text, which the next UpdateData
  // reads again.
  if (chosen) {
    char path[MAX_PATH] = {};
    if (SHGetPathFromIDListA(chosen, path)) {
      m_strFolder = path;
      if (m_strFolder.empty() || m_strFolder.back() != '\\') m_strFolder += "\\";
      SetDlgItemText(kFolderBox, m_strFolder.c_str());
    }
    ILFree(chosen);
  }
  if (drives) ILFree(drives);
}
