// Application objects. A library module has one: InitInstance runs at the
// module's attach entry (FALSE fails the load) and ExitInstance at its
// detach. A program has one: InitInstance at the start, the message loop
// when it answers TRUE, then ExitInstance, whose answer is the exit code.
#pragma once

#include <string>

#include "w32base/module_abi.h"
#include "w32mfc/window.h"

// The command-line information object: ParseCommandLine hands it each
// parameter of the program in turn. A program derives from it for options
// of its own.
class W32MFC_API CCommandLineInfo {
 public:
  CCommandLineInfo() = default;
  virtual ~CCommandLineInfo();
  // text: the parameter, without its option mark; isOption: it began with
  // "/" or "-"; isLast: no parameter follows. The base records nothing.
  virtual void ParseParam(LPCSTR text, BOOL isOption, BOOL isLast);
};

class W32MFC_API CWinApp {
 public:
  explicit CWinApp(LPCSTR appName = nullptr);
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  // TRUE: the module loads, or the program runs its message loop.
  virtual BOOL InitInstance();
  // The program's exit code: by default the quit request's code (0 when no
  // loop ran). A module's answer is not used.
  virtual int ExitInstance();
  // The message loop until the quit request, then ExitInstance.
  virtual int Run();
  // Offers a message of the loop to the objects of its window and of the
  // window's parents, nearest first; TRUE when one took it.
  virtual BOOL PreTranslateMessage(MSG* msg);
  // Called when the queue is empty (count: the calls since the last
  // message); frees the temporary window objects. TRUE asks to be called
  // again before waiting.
  virtual BOOL OnIdle(LONG count);
  // Takes one message: FALSE at the quit request (kept in m_msgCur).
  BOOL PumpMessage();
  // Hands the program's parameters to info.ParseParam, in order.
  void ParseCommandLine(CCommandLineInfo& info);

  // The running program's application object, or null.
  static CWinApp* Program();

  LPCSTR m_pszAppName = nullptr;
  HINSTANCE m_hInstance = nullptr;
  // The command line after the program's name.
  LPCSTR m_lpCmdLine = "";
  // The main window: its destruction asks the loop to end (code 0).
  CWnd* m_pMainWnd = nullptr;
  // The message the loop took last (the quit request after the loop).
  MSG m_msgCur{};
  int m_nCmdShow = SW_SHOWNORMAL;
};

// The program's entry: runs the application object as described above and
// returns the exit code.
W32MFC_API int ZunRunProgramApplication(CWinApp& app);
// A module's attach and detach entry for its application object.
W32MFC_API BOOL ZunRunModuleApplication(CWinApp& app, HINSTANCE module, DWORD reason);

// A program whose main() runs the application object app.
#define ZUN_PROGRAM_APPLICATION(app) \
  int main() { return ZunRunProgramApplication(app); }

// A library module's entry for its application object app.
#define ZUN_MODULE_APPLICATION(app)                                        \
  namespace {                                                              \
  BOOL zunModuleApplicationEntry(HINSTANCE module, DWORD reason, LPVOID) { \
    return ZunRunModuleApplication((app), module, reason);                 \
  }                                                                        \
  }                                                                        \
  ZUN_MODULE_ENTRY(zunModuleApplicationEntry)

// One line for a library module whose application object has nothing of its
// own: the class, its one object and the module's entry.
#define ZUN_DECLARE_MODULE_APPLICATION(theClass) \
  class theClass : public CWinApp {};            \
  namespace {                                    \
  theClass zunTheApplication;                    \
  }                                              \
  ZUN_MODULE_APPLICATION(zunTheApplication)
