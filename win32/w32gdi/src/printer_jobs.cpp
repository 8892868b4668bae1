// What printer DCs do for print jobs beyond documents and pages: the abort
// procedure, device mode changes between pages (ResetDCA) and the printer
// escapes.
#include <cstring>

#include "printer_page.h"

using namespace zun::gdi;

namespace {

constexpr int kEscapes[] = {ABORTDOC, QUERYESCSUPPORT, SETABORTPROC, GETPHYSPAGESIZE, GETPRINTINGOFFSET};

bool escapeCarriedOut(int escape) {
  for (int e : kEscapes)
    if (e == escape) return true;
  return false;
}

}  // namespace

W32API int WINAPI SetAbortProc(HDC hdc, ABORTPROC proc) {
  GdiLock lock(gdiMutex());
  PrinterDevice* p = printerDeviceOf(hdc);
  if (!p) return SP_ERROR;
  p->setAbortProc(proc);
  return 1;
}

W32API HDC WINAPI ResetDCA(HDC hdc, const DEVMODEA* lpdm) {
  if (ZunTestCallFails("ResetDCA")) return nullptr;
  GdiLock lock(gdiMutex());
  PrinterDevice* p = printerDeviceOf(hdc);
  if (!p) return nullptr;
  if (!lpdm || lpdm->dmSize < offsetof(DEVMODEA, dmFormName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ZunPrinterSetup setup{};
  if (!setupForReset(*p, lpdm, setup)) return nullptr;
  p->reset(setup);
  p->setDevmode(lpdm);
  return hdc;
}

W32API int WINAPI Escape(HDC hdc, int iEscape, int cjIn, LPCSTR pvIn, LPVOID pvOut) {
  switch (iEscape) {
    case QUERYESCSUPPORT: {
      if (!pvIn || cjIn < static_cast<int>(sizeof(int))) return 0;
      int asked = 0;
      std::memcpy(&asked, pvIn, sizeof asked);
      GdiLock lock(gdiMutex());
      return printerDeviceOf(hdc) && escapeCarriedOut(asked) ? 1 : 0;
    }
    case ABORTDOC:
      return AbortDoc(hdc);
    case SETABORTPROC:
      return SetAbortProc(hdc, reinterpret_cast<ABORTPROC>(const_cast<char*>(pvIn)));
    case GETPHYSPAGESIZE:
    case GETPRINTINGOFFSET: {
      if (!pvOut) return SP_ERROR;
      GdiLock lock(gdiMutex());
      if (!printerDeviceOf(hdc)) return SP_ERROR;
      const bool size = iEscape == GETPHYSPAGESIZE;
      POINT pt{GetDeviceCaps(hdc, size ? PHYSICALWIDTH : PHYSICALOFFSETX),
               GetDeviceCaps(hdc, size ? PHYSICALHEIGHT : PHYSICALOFFSETY)};
      std::memcpy(pvOut, &pt, sizeof pt);
      return 1;
    }
    default:
      return 0;  // not carried out (PASSTHROUGH among them)
  }
}
