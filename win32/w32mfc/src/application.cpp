// Application objects: the module entry that runs a library's InitInstance
// and ExitInstance, the program's run with its message loop, and the
// command-line parse.
#include <atomic>

#include "internal.h"

namespace {

// Set only while ZunRunProgramApplication runs a program; module applications never enter it, so
// CWinApp::Program() answers null outside that run.
std::atomic<CWinApp*> runningProgram{nullptr};

// The command line after the program's name, as Windows splits it: a
// quoted name runs to its closing quote.
LPCSTR afterProgramName(LPCSTR line) {
  if (!line) return "";
  const char* at = line;
  while (*at == ' ' || *at == '\t') ++at;
  // A quoted name may hold blanks: "C:\My App\a.exe" /x gives /x, while an unquoted name ends at
  // its first blank.
  if (*at == '"') {
    ++at;
    while (*at && *at != '"') ++at;
    // Steps over the closing quote, but not past the end of a line that lacks one.
    if (*at) ++at;
  } else {
    while (*at && *at != ' ' && *at != '\t') ++at;
  }
  while (*at == ' ' || *at == '\t') ++at;
  return at;
}

}  // namespace

CCommandLineInfo::~CCommandLineInfo() = default;

void CCommandLineInfo::ParseParam(LPCSTR, BOOL, BOOL) {}

CWinApp::CWinApp(LPCSTR appName) : m_pszAppName(appName) {}

CWinApp::~CWinApp() {
  // The exchange needs a modifiable expected value. It clears the pointer only if this object is
  // the running program, so destroying another application object leaves it alone.
  CWinApp* self = this;
  runningProgram.compare_exchange_strong(self, nullptr);
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return static_cast<int>(m_msgCur.wParam); }

CWinApp* CWinApp::Program() { return runningProgram.load(); }

// Control hosts are offered the message first, then each window from the target up through its
// parents that has a permanent object. TRUE means it was consumed and PumpMessage must not
// dispatch it. A message without a window skips the walk.
BOOL CWinApp::PreTranslateMessage(MSG* msg) {
  if (zun::mfc::offerToControlHosts(msg)) return TRUE;
  for (HWND hwnd = msg->hwnd; hwnd; hwnd = ::GetParent(hwnd)) {
    CWnd* object = CWnd::FromHandlePermanent(hwnd);
    if (object && object->PreTranslateMessage(msg)) return TRUE;
  }
  return FALSE;
}

BOOL CWinApp::OnIdle(LONG) {
  CWnd::DeleteTempMap();
  return FALSE;
}

BOOL CWinApp::PumpMessage() {
  if (!GetMessageA(&m_msgCur, nullptr, 0, 0)) return FALSE;
  if (!PreTranslateMessage(&m_msgCur)) {
    TranslateMessage(&m_msgCur);
    DispatchMessageA(&m_msgCur);
  }
  return TRUE;
}

// Idle calls go on while the queue is empty and OnIdle answers TRUE; after FALSE, PumpMessage
// blocks until a message comes. The peek leaves the message queued for PumpMessage to take. The
// count restarts at 0 after each message.
int CWinApp::Run() {
  LONG idleCount = 0;
  for (;;) {
    MSG peek;
    while (!PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!OnIdle(idleCount++)) break;
    }
    if (!PumpMessage()) break;
    idleCount = 0;
  }
  return ExitInstance();
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
  const int count = __argc;
  char** words = __argv;
  for (int i = 1; i < count; ++i) {
    LPCSTR text = words[i];
    const BOOL isOption = text[0] == '-' || text[0] == '/';
    // For the words /s file, the calls are ("s", TRUE, FALSE) and then ("file", FALSE, TRUE).
    info.ParseParam(isOption ? text + 1 : text, isOption, i == count - 1);
  }
}

W32MFC_API int ZunRunProgramApplication(CWinApp& app) {
  // The instance, command line and running program are set before InitInstance, which may use
  // them.
  app.m_hInstance = reinterpret_cast<HINSTANCE>(GetModuleHandleA(nullptr));
  app.m_lpCmdLine = afterProgramName(GetCommandLineA());
  runningProgram = &app;
  const int code = app.InitInstance() ? app.Run() : app.ExitInstance();
  CWnd::DeleteTempMap();
  runningProgram = nullptr;
  return code;
}

W32MFC_API BOOL ZunRunModuleApplication(CWinApp& app, HINSTANCE module, DWORD reason) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      app.m_hInstance = module;
      // A FALSE answer at process attach makes Windows refuse the module's load.
      return app.InitInstance();
    case DLL_PROCESS_DETACH:
      // A refused attach is followed by this detach call too.
      if (app.m_hInstance) app.ExitInstance();
      app.m_hInstance = nullptr;
      return TRUE;
    default:
      return TRUE;
  }
}
