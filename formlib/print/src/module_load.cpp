// Load and unload of the print engine: the two window classes the Windows
// back-end creates its windows from, its abort dialog's template, the
// cleared handle table and the Windows printer back-end as the printers'
// seam table.
#include "engine.h"
#include "winprinter/winprinter.h"
#include "w32user/w32user.h"

namespace {

constexpr UINT kClassNameResources[2] = {170, 171};

const ZunStringResource kStrings[] = {
    {104, "VDDspGetCharInfo"},
    {170, "Q9TVMP10 WClass"},
    {171, "KVGWGN2X WClass"},
};

HINSTANCE moduleInstance = nullptr;
char classNames[2][32];
bool registered[2];

LRESULT WINAPI secondClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD errorWord = 0;
  return ExApi_DefWindowProc(window, message, wParam, lParam, &errorWord);
}

void registerClasses(HINSTANCE instance) {
  WNDPROC procedures[2] = {mpfcm300_wproc, secondClassProc};
  for (int i = 0; i < 2; ++i) {
    if (LoadStringA(instance, kClassNameResources[i], classNames[i], sizeof classNames[i]) <= 0) continue;
    WNDCLASSA c{};
    c.lpfnWndProc = procedures[i];
    c.hInstance = instance;
    c.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    c.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    c.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    c.lpszClassName = classNames[i];
    registered[i] = RegisterClassA(&c) != 0;
  }
}

BOOL WINAPI attachDetach(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    moduleInstance = instance;
    registerClasses(instance);
    mpccm_HandleClear();
    MpSetBackend(MP_BACKEND_PRINTER, mpWinPrinterTable());
  } else if (reason == DLL_PROCESS_DETACH) {
    for (int i = 0; i < 2; ++i)
      if (registered[i]) UnregisterClassA(classNames[i], instance);
  }
  return TRUE;  // a failed registration does not fail the load
}

}  // namespace

ZUN_MODULE_ENTRY(attachDetach)
ZUN_MODULE_RESOURCES(kStrings, sizeof kStrings / sizeof kStrings[0], &kMpAbortDialogResource, 1)

HINSTANCE mpModuleInstance() { return moduleInstance; }

ZUN_EXPORT LRESULT mpfcm300_wproc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD errorWord = 0;
  return ExApi_DefWindowProc(window, message, wParam, lParam, &errorWord);
}
