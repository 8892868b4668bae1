// Overlays that the printer keeps itself: the driver overlay of print
// method 6, registered through the printer overlay library (module kind 26)
// at every new device context and removed again, and the printer form of
// model kind 9 ("ESC", "EC3", "EG3"), set once through the printer-option
// library (kind 27) with a new device context made from the settings it
// returns.
#include <cstring>
#include <vector>

#include "overlays.h"

namespace {

constexpr BYTE kDraw = 0x01, kClearFirst = 0x10, kReferenced = 0x20;
constexpr WORD kFormSet = 0x4000;  // PRINF overlay capability: the printer form is set

template <typename F>
F entryAs(FARPROC p) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(p));
}

// The status of an error number of the printer overlay library: 1, 3 and
// 2, 4, 5 by the table; any other number keeps the status and sets only
// the error value.
int driverFail(MpStatusContext* s, DWORD number, WORD detail1, WORD detail3, WORD detail245, const char* routine,
               const char* callee) {
  switch (number) {
    case 1:
      mpWinStatus(s, "9F", detail1, number);
      break;
    case 3:
      mpWinStatus(s, "86", detail3, number);
      break;
    case 2:
    case 4:
    case 5:
      mpWinStatus(s, "09", detail245, number);
      break;
    default:
      s->detail = LONG(number);
      break;
  }
  MP_TRACE(s, routine, callee, number);
  return -1;
}

}  // namespace

int mpfvd036_devovlclr(MpStatusContext* s, DITBL*, DEVTBL* b) {
  auto clear = entryAs<MpPrClearOverlay>(b->figures.printerOverlay[1]);
  if (!clear) return 0;  // never bound: nothing was registered
  DWORD number = 0;
  if (clear(b->printerName, b->devMode, &number) != 0) return 0;
  return driverFail(s, number, 0x2B0, 0xCB8, 0x32B0, "mpfvd036_devovlclr", "dv_Clearovl");
}

int mpfvd035_devovl(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  const char* const routine = "mpfvd035_devovl";
  if (mpfvd351_devovlld(s, d, b) < 0) {
    MP_TRACE(s, routine, "mpfvd351_devovlld", 0);
    return -1;
  }
  const BYTE flags = d->overlayState[1];
  if ((flags & kClearFirst) && mpfvd036_devovlclr(s, d, b) < 0) {
    MP_TRACE(s, routine, "mpfvd036_devovlclr", 0);
    return -1;
  }
  if (!(flags & (kReferenced | kDraw))) return 0;
  const char* name = mpOverlayCurrentName(b);
  char path[MP_NAME_SIZE] = {};
  DWORD error = 0;
  if (!mpOverlayFind(d, name, path, &error)) std::strncpy(path, name, sizeof path - 1);
  MpLogTrc_DownloadFile(s, 3, path);
  DWORD values[2] = {0, 0}, number = 0;
  auto set = entryAs<MpPrSetOverlay>(b->figures.printerOverlay[0]);
  if (set(b->printerName, path, values, b->devMode, &number) != 0) return 0;
  return driverFail(s, number, 0x2B1, 0xCB9, 0x32B1, routine, "dv_Setoverlay");
}

int mpfvd310_ovcso(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  const char* const routine = "mpfvd310_ovcso";
  if (mpOutputMode(d) != 1) return 0;  // pages spooled as metafiles keep their context
  DWORD error = 0;
  if (!b->modules.printerOptionWindow && mpfvd_ovlwindow(d, b, mpModuleInstance()) < 0)
    return mpOverlayFail(s, routine, "mpfvd_ovlwindow", "86", 0x2A3, b->errorWord, 0);
  if (b->drawing) {
    if (b->printerDc == b->drawing) b->printerDc = nullptr;
    ExApi_DeleteDC(b->drawing, &error);
    b->drawing = nullptr;
  }
  if (mpfvd355_csold(s, d, b) < 0) return -1;
  std::vector<BYTE> buffer(std::max<size_t>(b->devModeSize, sizeof(DEVMODEA)), 0);
  auto* devMode = reinterpret_cast<DEVMODEA*>(buffer.data());
  if (b->devMode) std::memcpy(buffer.data(), b->devMode, b->devModeSize);
  HWND window = b->modules.printerOptionWindow;
  auto current = entryAs<MpKvgwGetCurPrinterOp>(b->figures.printerOption[0]);
  const int got = current(window, b->printer, devMode, b->printerName, b->portName);
  if (got != 0) return mpOverlayFail(s, routine, "dv_getprint", "91", 0x12A6, 0, got);
  char path[MP_NAME_SIZE] = {};
  if (!mpOverlayFind(d, b->head.overlays[0].name, path, &error))
    return mpOverlayFail(s, routine, "MpFindFile", "91", 0x12A7, error, 0);
  if (mpOverlayLogFile(s, path, routine, 0x2A2, 0x2AD) < 0) return -1;
  auto setForm = entryAs<MpKvgwSetFormOp>(b->figures.printerOption[1]);
  const int set =
      setForm(window, b->printer, devMode, b->printerName, b->portName, path, d->winOverlay.formValue, 0, 0);
  if ((set & 0xFFFF) != 0) return mpOverlayFail(s, routine, "dv_setform", "91", 0x12A4, 0, set);
  HDC dc = ExApi_CreateDC(b->driverName, b->printerName, nullptr, devMode, &error);
  if (!dc) return mpOverlayFail(s, routine, "ExApi_CreateDC", "21", 0x2AC, error, 0);
  b->drawing = b->printerDc = dc;
  d->printer->resolutionX = WORD(ExApi_GetDeviceCaps(dc, LOGPIXELSX, &error));
  d->printer->resolutionY = WORD(ExApi_GetDeviceCaps(dc, LOGPIXELSY, &error));
  mpccm_SetSlot(int(d->handleIndex), kSlotPrinterDc, reinterpret_cast<UINT_PTR>(dc));
  d->printer->overlayCapability |= kFormSet;
  return 0;
}
