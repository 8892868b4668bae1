// DocumentPropertiesA: the size of a device mode, a printer's default one,
// and a caller's device mode merged into it.
#include <cstddef>
#include <cstring>

#include "printer_store.h"

using namespace zun::spool;

namespace {

constexpr LONG kIdOk = 1;

std::optional<OpenedPrinter> printerFor(HANDLE hPrinter, LPSTR pDeviceName) {
  if (hPrinter) return openedPrinter(hPrinter);
  if (!pDeviceName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  auto p = loadPrinter(pDeviceName);
  if (!p) return std::nullopt;
  return OpenedPrinter{*p, defaultDevmode(*p), nullptr};
}

// A private block of our own driver, whole and of the same version, is the
// caller's settings and goes back out as it came in.
bool ownDriverExtra(const DEVMODEA* in) {
  if (in->dmDriverExtra != kDriverExtra || in->dmDriverVersion != kDriverVersion) return false;
  BYTE tag[kDriverExtra];
  fillDriverExtra(tag);
  return std::memcmp(reinterpret_cast<const BYTE*>(in) + in->dmSize, tag, 4) == 0;
}

}  // namespace

W32API LONG WINAPI DocumentPropertiesA(HWND, HANDLE hPrinter, LPSTR pDeviceName, PDEVMODEA pDevModeOutput,
                                       PDEVMODEA pDevModeInput, DWORD fMode) {
  if (ZunTestCallFails("DocumentPropertiesA")) return -1;
  auto opened = printerFor(hPrinter, pDeviceName);
  if (!opened) return -1;
  if (fMode == 0) return static_cast<LONG>(sizeof(DEVMODEA) + kDriverExtra);
  if ((fMode & DM_OUT_BUFFER) && !pDevModeOutput) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  DEVMODEA result = opened->devmode;
  BYTE extra[kDriverExtra];
  fillDriverExtra(extra);
  if ((fMode & DM_IN_BUFFER) && pDevModeInput) {
    DEVMODEA in;
    if (!readDevmode(pDevModeInput, in)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return -1;
    }
    mergeDevmode(opened->printer, in, result);
    if (ownDriverExtra(pDevModeInput))
      std::memcpy(extra, reinterpret_cast<const BYTE*>(pDevModeInput) + pDevModeInput->dmSize, kDriverExtra);
  }
  // Headless: a prompt answers as if the user took the settings shown.
  if (fMode & DM_OUT_BUFFER) {
    BYTE* out = reinterpret_cast<BYTE*>(pDevModeOutput);
    std::memmove(out, &result, sizeof(DEVMODEA));
    std::memmove(out + sizeof(DEVMODEA), extra, kDriverExtra);
  }
  return kIdOk;
}
