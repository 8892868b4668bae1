// Load and unload of the print engine: the two window classes the Windows
// back-end creates its windows from, its abort dialog's template, the
// cleared handle table and the Windows printer back-end as the printers'
// seam table.
#include "engine.h"
#include "stream/stream_backend.h"
#include "winprinter/winprinter.h"
#include "w32user/w32user.h"

namespace {

// Indexes both this array and the parallel arrays below: entry 0 is loaded into classNames[0] and
// recorded in registered[0]. Both ids must keep an entry in kStrings.
constexpr UINT kClassNameResources[2] = {170, 171};

const ZunStringResource kStrings[] = {
    {104, "VDDspGetCharInfo"},
    {108, "FBarCodeGetFunc"},
    {109, "FBarCodeDraw"},
    {113, "FGetBarCodeSize"},
    {114, "FMultiBarCodeDraw"},
    {115, "foprintload"},
    {116, "foprintdelete"},
    {117, "foreadd33"},
    {118, "fogetid"},
    {119, "foprintgdi"},
    {120, "foprint_getwork1"},
    {121, "foprint_getwork2"},
    {122, "fovditofm"},
    {123, "foprintove1"},
    {124, "foprintove0"},
    {125, "foprintcovcm1"},
    {126, "foprintovcm0"},
    {127, "foprintovcl"},
    {128, "fosethatch"},
    {129, "foprint_getdpi"},
    {130, "foprintdch"},
    {132, "focreateenhmeta"},
    {133, "fogetreadsize"},
    {135, "FGetSizePostBarCode"},
    {136, "FDrawPostBarCode"},
    {151, "KvgwGetCurPrinterOp"},
    {152, "KvgwSetFormOp"},
    {153, "KvgwSetCurPrinterOp"},
    {170, "Q9TVMP10 WClass"},
    {171, "KVGWGN2X WClass"},
    {202, "foExtLine"},
    {203, "foExtRectangle"},
    {210, "FBarCodeDrawEx"},
    {211, "FUspBarCodeDraw"},
    {212, "FGetUspBarCodeSize"},
    {213, "FFIMDraw"},
    {214, "FGetFIMSize"},
    {220, "F2DCodeDraw"},
    {221, "F2DCodeGetFunc"},
    {222, "FGet2DCodeSize"},
};

HINSTANCE moduleInstance = nullptr;
// Kept for the life of the module because detach unregisters by name. Each slot holds at most 31
// characters and the terminator.
char classNames[2][32];
// True only where RegisterClassA succeeded, so detach leaves alone a class this module does not
// own.
bool registered[2];

LRESULT WINAPI secondClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD errorWord = 0;
  return ExApi_DefWindowProc(window, message, wParam, lParam, &errorWord);
}

void registerClasses(HINSTANCE instance) {
  // The order pairs with the name ids: "Q9TVMP10 WClass" (170) gets mpfcm300_wproc, "KVGWGN2X
  // WClass" (171) gets secondClassProc.
  WNDPROC procedures[2] = {mpfcm300_wproc, secondClassProc};
  for (int i = 0; i < 2; ++i) {
    // LoadStringA returns the length without the terminator and 0 when the string is missing. That
    // class is then skipped, its registered flag stays false, and the loop still tries the other
    // one.
    if (LoadStringA(instance, kClassNameResources[i], classNames[i], sizeof classNames[i]) <= 0) continue;
    WNDCLASSA c{};
    c.lpfnWndProc = procedures[i];
    c.hInstance = instance;
    c.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    c.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // A stock brush belongs to the system, so nothing has to delete it at unload.
    c.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    c.lpszClassName = classNames[i];
    registered[i] = RegisterClassA(&c) != 0;
  }
}

BOOL WINAPI attachDetach(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    // Until this assignment mpModuleInstance answers null.
    moduleInstance = instance;
    registerClasses(instance);
    mpccm_HandleClear();
    MpSetBackend(MP_BACKEND_PRINTER, mpWinPrinterTable());
    // File outputs get their own table here, next to the printer one.
    MpSetBackend(MP_BACKEND_FILE, mpStreamFileTable());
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
  // Receives the error word the call demands; it is dropped, and only the LRESULT goes back to
  // Windows.
  DWORD errorWord = 0;
  return ExApi_DefWindowProc(window, message, wParam, lParam, &errorWord);
}
