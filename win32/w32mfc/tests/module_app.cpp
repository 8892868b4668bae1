// A test module with an application object: InitInstance answers as the
// variable W32MFC_TEST_INIT says ("0" refuses), and ExitInstance leaves
// W32MFC_TEST_EXIT set to "ran" for the test to read.
#include <string>

#include "w32mfc/w32mfc.h"

namespace {

class TestModuleApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    char answer[8] = {};
    GetEnvironmentVariableA("W32MFC_TEST_INIT", answer, sizeof answer);
    return std::string(answer) != "0";
  }
  int ExitInstance() override {
    SetEnvironmentVariableA("W32MFC_TEST_EXIT", "ran");
    return 0;
  }
};

TestModuleApp theApp;

}  // namespace

ZUN_MODULE_APPLICATION(theApp)
