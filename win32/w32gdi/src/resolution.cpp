// The resolution extension: a DC that reports a printer's pixels an inch.
#include "w32gdi/resolution.h"

#include "gdi_internal.h"

using namespace zun::gdi;

W32API BOOL WINAPI ZunGdiSetDeviceResolution(HDC hdc, int dpiX, int dpiY) {
  if (dpiX <= 0 || dpiY <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  GdiLock lock(gdiMutex());
  auto dc = lookupDc(hdc);
  if (!dc) return FALSE;
  dc->dpiX = dpiX;
  dc->dpiY = dpiY;
  return TRUE;
}
