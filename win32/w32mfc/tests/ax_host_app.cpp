// A host program run by the tests in a fresh process: it enables control
// containment, finds the tests' control by its ProgID, contains it in its
// main window and prints what its dispatch answers. Exit code 0 when all
// of that worked.
#include <cstdio>
#include <string>

#include "w32com/axhost.h"
#include "w32mfc/w32mfc.h"

namespace {

class AxHostApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    code_ = run();
    return FALSE;
  }
  int ExitInstance() override { return code_; }

 private:
  int run() {
    if (!ZunEnableControlContainer()) return 2;
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(u"AxTst.AxTstCtl.1", &clsid))) return 3;
    if (!frame_.CreateEx(0, nullptr, "host", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr)) return 4;
    CWnd control;
    if (!control.CreateControl(clsid, "ctl", WS_CHILD | WS_VISIBLE, RECT{0, 0, 100, 50}, &frame_, 1002)) return 5;
    std::u16string name = u"Add";
    LPOLESTR names[] = {name.data()};
    DISPID add = DISPID_UNKNOWN;
    IDispatch* d = control.GetControlDispatch();
    if (FAILED(d->GetIDsOfNames(IID_NULL, names, 1, 0x411, &add))) return 6;
    VARIANT args[2];
    VariantInit(&args[0]), VariantInit(&args[1]);
    args[0].vt = args[1].vt = VT_I4;
    args[0].lVal = 2, args[1].lVal = 40;
    DISPPARAMS params = {args, nullptr, 2, 0};
    VARIANT sum;
    VariantInit(&sum);
    if (FAILED(d->Invoke(add, IID_NULL, 0, DISPATCH_METHOD, &params, &sum, nullptr, nullptr))) return 7;
    std::printf("Add=%d\n", static_cast<int>(sum.lVal));
    control.DestroyWindow();
    frame_.DestroyWindow();
    return 0;
  }

  CWnd frame_;
  int code_ = 1;
};

AxHostApp theApp;

}  // namespace

ZUN_PROGRAM_APPLICATION(theApp)
