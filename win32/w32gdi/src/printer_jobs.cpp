// What printer DCs do for print jobs beyond documents and pages: the abort
// procedure, device mode changes between pages (ResetDCA) and the printer
// escapes.
#include <algorithm>
#include <cstring>

#include "metafile_record.h"
#include "printer_page.h"

using namespace zun::gdi;

namespace {

constexpr int kEscapes[] = {ABORTDOC, QUERYESCSUPPORT, SETABORTPROC, GETPHYSPAGESIZE, GETPRINTINGOFFSET, PASSTHROUGH};

bool escapeCarriedOut(int escape) {
  for (int e : kEscapes)
    if (e == escape) return true;
  return false;
}

// PASSTHROUGH: the input is a 16-bit count and that many bytes for the
// device. A printer DC keeps them with its page, a metafile DC records
// them; the count, SP_ERROR for a count past the input or a DC that takes
// no device bytes, 0 for other DCs.
int passThrough(HDC hdc, int cjIn, LPCSTR pvIn) {
  if (!pvIn || cjIn < 2) return SP_ERROR;
  WORD count = 0;
  std::memcpy(&count, pvIn, 2);
  if (count > cjIn - 2) return SP_ERROR;
  GdiLock lock(gdiMutex());
  auto dc = lookupDc(hdc);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return SP_ERROR;
  }
  if (auto* recorder = dc->type == OBJ_ENHMETADC ? dynamic_cast<EmfRecorder*>(dc->vector.get()) : nullptr) {
    recorder->escape(PASSTHROUGH, reinterpret_cast<const BYTE*>(pvIn), size_t(count) + 2);
    return count;
  }
  PrinterDevice* p = dynamic_cast<PrinterDevice*>(dc->vector.get());
  if (!p) return 0;
  if (!p->inDocument()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  p->passThrough(reinterpret_cast<const BYTE*>(pvIn) + 2, count);
  return count;
}

}  // namespace

W32API int WINAPI ZunGdiPassThroughCount(HDC hdc) {
  GdiLock lock(gdiMutex());
  PrinterDevice* p = printerDeviceOf(hdc);
  return p ? static_cast<int>(p->passedThrough().size()) : -1;
}

W32API DWORD WINAPI ZunGdiGetPassThrough(HDC hdc, int index, BYTE* buffer, DWORD size, int* page) {
  GdiLock lock(gdiMutex());
  PrinterDevice* p = printerDeviceOf(hdc);
  if (!p || index < 0 || static_cast<size_t>(index) >= p->passedThrough().size()) return 0;
  const PrinterDevice::PassThrough& kept = p->passedThrough()[static_cast<size_t>(index)];
  if (page) *page = kept.page;
  if (buffer) std::memcpy(buffer, kept.bytes.data(), std::min<size_t>(size, kept.bytes.size()));
  return static_cast<DWORD>(kept.bytes.size());
}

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
    case PASSTHROUGH:
      return passThrough(hdc, cjIn, pvIn);
    default:
      return 0;  // not carried out
  }
}
