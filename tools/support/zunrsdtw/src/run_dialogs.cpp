// The run on the main dialog: the progress dialog and the window thread's
// loop while the worker collects, the end of a run and its failure list.
#include <cstdio>
#include <string>

#include "q9tvrsoa/q9tvrsoa.h"
#include "zunrsdt/zunrsdt.h"

namespace {

constexpr UINT kProgressTemplate = 131;
constexpr int kAnimation = 1015;
constexpr int kProgressText = 1017;
constexpr int kProgressBar = 1014;
constexpr UINT kAnimationResource = 129;
constexpr int kFailureList = 1016;
// The main dialog's OK, キャンセル and "..." buttons.
constexpr int kMainButtons[] = {1012, 1013, 1001};
// The places of the run's internal errors.
constexpr int kPlaceProgressDialog = 843;
constexpr int kPlaceThreadStart = 890;
constexpr int kPlaceWait = 918;
constexpr int kPlaceExitCode = 927;
// The window thread never waits longer than this for the worker.
constexpr DWORD kWaitMilliseconds = 100;

// Centres the window over the other one, or over the screen without one.
void centre(HWND window, HWND over) {
  RECT own{}, area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  GetWindowRect(window, &own);
  if (over) GetWindowRect(over, &area);
  const int width = own.right - own.left, height = own.bottom - own.top;
  const int x = area.left + ((area.right - area.left) - width) / 2;
  const int y = area.top + ((area.bottom - area.top) - height) / 2;
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Takes every waiting message of the thread, the progress dialog's keys
// first through its dialog-key handling. A quit request is kept for the
// program's loop and asked again after the run (quitCode).
void takeMessages(HWND progress, bool& quit, int& quitCode) {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      quit = true;
      quitCode = static_cast<int>(msg.wParam);
      continue;
    }
    if (progress && IsDialogMessageA(progress, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

}  // namespace

BOOL CProgDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  m_animation.SubclassDlgItem(kAnimation, this);
  m_progress.SubclassDlgItem(kProgressBar, this);
  m_animation.Open(kAnimationResource);
  m_animation.Play(0, 0xFFFF, static_cast<UINT>(-1));
  return TRUE;
}

void CProgDialog::OnOK() {}

void CProgDialog::OnCancel() {
  m_app.m_bCancel = true;
  if (CWnd* button = GetDlgItem(IDCANCEL)) button->EnableWindow(FALSE);
  // The run's loop shows the progress text each turn: the notice goes there.
  m_app.SetProgressText(CPVRSdtApp::Text(13));
  SetDlgItemText(kProgressText, CPVRSdtApp::Text(13).c_str());
}

std::string CErrEndDialog::ErrorText(DWORD code) {
  char text[1024] = {};
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
  std::string result(text, length < sizeof text ? length : sizeof text - 1);
  for (char& c : result) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return result;
}

BOOL CErrEndDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  m_list.SubclassDlgItem(kFailureList, this);
  RECT client{};
  m_list.GetClientRect(&client);
  const int width = client.right - client.left;
  m_list.InsertColumn(0, CPVRSdtApp::Text(14).c_str(), LVCFMT_LEFT, width * 4 / 10);
  m_list.InsertColumn(1, CPVRSdtApp::Text(15).c_str(), LVCFMT_LEFT, width * 5 / 10);
  int row = 0;
  for (int slot = 0; slot < PVRSDT_RESULT_SLOTS; ++slot) {
    if (m_app.m_dwResult[slot] == 0) continue;
    m_list.InsertItem(row, CPVRSdtApp::SlotLabel(slot).c_str());
    m_list.SetItemText(row, 1, ErrorText(m_app.m_dwResult[slot]).c_str());
    ++row;
  }
  return TRUE;
}

void CPVRSdtDlg::PvrSdtInternalError(int place, DWORD code) {
  char text[512];
  std::snprintf(text, sizeof text, CPVRSdtApp::Text(2).c_str(), PVRSDT_DIALOG_MODULE_TAG, place,
                static_cast<int>(code));
  m_app.PvrSdtMessage(m_hWnd, text, MB_OK | MB_ICONERROR);
}

void CPVRSdtDlg::PvrSdtEnableButtons(BOOL enable) {
  for (int id : kMainButtons) {
    if (CWnd* button = GetDlgItem(id)) button->EnableWindow(enable);
  }
  EnableWindow(enable);
}

int CPVRSdtDlg::PVRSdtMain() {
  const bool quiet = m_app.m_bQuiet;
  const bool dialogMode = m_hWnd != nullptr;
  CProgDialog progress(m_app);
  if (!quiet) {
    if (!progress.Create(kProgressTemplate, dialogMode ? this : nullptr)) {
      PvrSdtInternalError(kPlaceProgressDialog, 0);
      return -1;
    }
    centre(progress.m_hWnd, m_hWnd);
    progress.ShowWindow(SW_SHOW);
    if (dialogMode) PvrSdtEnableButtons(FALSE);
    m_app.m_hProgressBar = progress.m_progress.m_hWnd;
  }
  m_app.m_hOwnerWnd = m_hWnd;
  m_app.m_bCancel = false;

  auto endProgress = [&] {
    m_app.m_hProgressBar = nullptr;
    if (quiet) return;
    m_app.SetProgressText("");
    progress.DestroyWindow();
    if (dialogMode) PvrSdtEnableButtons(TRUE);
  };

  DWORD threadId = 0;
  HANDLE worker = CreateThread(nullptr, 0, PVRSdtMainThread, &m_app, 0, &threadId);
  if (!worker) {
    const DWORD code = GetLastError();
    m_app.m_nStatus = PVRSDT_STATUS_INTERNAL;
    PvrSdtInternalError(kPlaceThreadStart, code);
    endProgress();
    return -1;
  }

  bool waitFailed = false, quit = false;
  int quitCode = 0;
  std::string shown;
  for (;;) {
    if (!quiet) {
      std::string text = m_app.GetProgressText();
      if (text != shown) {
        progress.SetDlgItemText(kProgressText, text.c_str());
        shown = std::move(text);
      }
    }
    takeMessages(quiet ? nullptr : progress.m_hWnd, quit, quitCode);
    // Woken by the worker's end or by a message (the worker's bar updates
    // are sent to this thread), at the latest after the wait's limit.
    const DWORD waited = MsgWaitForMultipleObjects(1, &worker, FALSE, kWaitMilliseconds, QS_ALLINPUT);
    if (waited == WAIT_OBJECT_0) break;
    if (waited == WAIT_TIMEOUT || waited == WAIT_OBJECT_0 + 1) continue;
    const DWORD code = GetLastError();
    m_app.m_nStatus = PVRSDT_STATUS_INTERNAL;
    PvrSdtInternalError(kPlaceWait, code);
    waitFailed = true;
    break;
  }

  DWORD exitCode = 1;
  if (!waitFailed && !GetExitCodeThread(worker, &exitCode)) {
    const DWORD code = GetLastError();
    m_app.m_nStatus = PVRSDT_STATUS_INTERNAL;
    PvrSdtInternalError(kPlaceExitCode, code);
    exitCode = 1;  // the worker has ended: the run ends as a normal end
  }
  CloseHandle(worker);
  endProgress();
  if (quit) PostQuitMessage(quitCode);
  if (waitFailed || exitCode == 0 || m_app.m_bCancel) return -1;
  return 0;
}

int CPVRSdtDlg::PvrSdtEndProc() {
  if (m_app.m_bQuiet) return 1;
  for (DWORD result : m_app.m_dwResult) {
    if (result == 0) continue;
    m_app.m_nStatus = PVRSDT_STATUS_COLLECT_FAILED;
    CErrEndDialog(m_app, this).DoModal();
    return 0;
  }
  char text[2048];
  if (m_app.m_bAdmin) {
    std::snprintf(text, sizeof text, CPVRSdtApp::Text(9).c_str(), m_app.m_strDestFolder.c_str());
  } else {
    std::snprintf(text, sizeof text, (CPVRSdtApp::Text(10) + CPVRSdtApp::Text(SdtCmnAdminCheck() ? 11 : 12)).c_str(),
                  m_app.m_strDestFolder.c_str());
  }
  m_app.PvrSdtMessage(m_hWnd, text, MB_OK | MB_ICONINFORMATION);
  m_app.m_nStatus = 0;
  return 1;
}
