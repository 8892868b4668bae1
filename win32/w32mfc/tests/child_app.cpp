// A program with an application object, run by the tests. W32MFC_CHILD_MODE
// chooses what InitInstance does:
//   loop   - makes a main window, posts it a message whose handler asks the
//            loop to end with code 3, and answers TRUE;
//   refuse - answers FALSE; ExitInstance answers 7;
//   parse  - writes each parameter as ParseParam receives it ("text|option|
//            last" lines) to standard output and answers FALSE.
#include <cstdio>
#include <string>

#include "w32mfc/w32mfc.h"

namespace {

constexpr UINT kEnd = WM_USER + 1;

class MainWindow : public CWnd {
 protected:
  LRESULT OnEnd(WPARAM code, LPARAM) {
    PostQuitMessage(static_cast<int>(code));
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(MainWindow, CWnd)
ON_MESSAGE(kEnd, OnEnd)
END_MESSAGE_MAP()

class PrintingInfo : public CCommandLineInfo {
 public:
  void ParseParam(LPCSTR text, BOOL isOption, BOOL isLast) override {
    printf("%s|%d|%d\n", text, isOption ? 1 : 0, isLast ? 1 : 0);
  }
};

class ChildApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    char buffer[16] = {};
    GetEnvironmentVariableA("W32MFC_CHILD_MODE", buffer, sizeof buffer);
    mode_ = buffer;
    if (mode_ == "loop") {
      if (!window_.CreateEx(0, nullptr, "main", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr)) return FALSE;
      m_pMainWnd = &window_;
      window_.PostMessage(kEnd, 3);
      return TRUE;
    }
    if (mode_ == "parse") {
      PrintingInfo info;
      ParseCommandLine(info);
      fflush(stdout);
    }
    return FALSE;
  }
  int ExitInstance() override {
    if (mode_ == "refuse") return 7;
    m_pMainWnd = nullptr;
    window_.DestroyWindow();
    return CWinApp::ExitInstance();
  }

 private:
  std::string mode_;
  MainWindow window_;
};

ChildApp theApp;

}  // namespace

ZUN_PROGRAM_APPLICATION(theApp)
