// Close of a Windows output: overlays finished, the spooler document ended
// or aborted, the windows and contexts taken down, the printer and every
// module the output loaded released, the viewer started for previews, and
// the device block freed. A failing step is noted and the sequence goes on,
// so nothing is left behind.
#include <initializer_list>

#include "overlays.h"
#include "text.h"
#include "winprinter.h"

namespace {

bool printing(const DITBL* d) { return mpOutputMode(d) == 1; }
bool dialogEnabled(const DITBL* d) { return d->abortDialogFlags & 0x01; }

void freeLocked(HGLOBAL* memory) {
  if (!*memory) return;
  ExMpMemUnlock(*memory);
  ExMpMemFree(*memory);
  *memory = nullptr;
}

void unload(HMODULE* module) {
  if (*module) FreeLibrary(*module);
  *module = nullptr;
}

void unload(MpDevmodeModule* m) {
  unload(&m->module);
  m->entry = nullptr;
}

void deleteBrushes(DEVTBL* b) {
  DWORD error = 0;
  for (int i = 0; b->shadings && i < MP_SHADINGS; ++i) {
    if (b->shadings[i].brush) ExApi_DeleteObject(b->shadings[i].brush, &error);
    if (b->shadings[i].bitmap) ExApi_DeleteObject(b->shadings[i].bitmap, &error);
    b->shadings[i] = MpShading{};
  }
}

// The screen context comes from CreateDC as the printer's does, so it is
// deleted as well.
void deleteContext(HDC* dc) {
  DWORD error = 0;
  if (*dc) ExApi_DeleteDC(*dc, &error);
  *dc = nullptr;
}

void restoreOwner(DEVTBL* b) {
  DWORD error = 0;
  if (b->owner) ExApi_EnableWindow(b->owner, TRUE, &error);
}

// Step 2: the document ended, or aborted after a cancel. Answers false when
// the end of document failed.
bool endOrAbort(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  bool ok = true;
  if (d->deviceClass == 1 && d->printer->specialPageControl) {
    ok = mpfcl302_imdcls(s, d, b) == 0;
  } else if (d->controlFlags & MP_CONTROL_CANCEL) {
    if (!(b->state & MP_DEVTBL_ABORTED)) {
      mpfcl_abortdoc(d, b);
      b->state |= MP_DEVTBL_ABORTED;
    }
    mpfwr_cancelled(d, b);
    restoreOwner(b);
    mpfwr_destroydlg(d, b);
  } else if (!dialogEnabled(d)) {
    if (b->state & MP_DEVTBL_DOC_STARTED) ok = mpfwr393_enddoc(s, d, b) == 1;
  } else {
    if (b->cancelRequest == 1) {
      mpfcl_abortdoc(d, b);
      mpfwr_cancelled(d, b);
    } else if (!(b->state & MP_DEVTBL_ABORTED) && (b->state & MP_DEVTBL_DOC_STARTED)) {
      ok = mpfwr393_enddoc(s, d, b) == 1;
    }
    restoreOwner(b);
    mpfwr_destroydlg(d, b);
  }
  b->state &= ~MP_DEVTBL_DOC_STARTED;
  return ok;
}

void destroyWindows(DEVTBL* b) {
  DWORD error = 0;
  if ((b->state & MP_DEVTBL_OWN_WINDOW) && b->owner) ExApi_DestroyWindow(b->owner, &error);
  if (b->state & MP_DEVTBL_OWN_WINDOW) b->owner = nullptr;
  if (b->modules.printerOptionWindow) ExApi_DestroyWindow(b->modules.printerOptionWindow, &error);
  b->modules.printerOptionWindow = nullptr;
}

// Step 4: the contexts (of every device class: the special device's
// context is made at open as well), and for ordinary printers the driver
// overlay and the printer (the special-device close released that).
bool releaseContexts(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  bool ok = true;
  if (d->deviceClass != 1) b->cancelDisabled = 0;
  if (!mpOnScreen(d) && b->referenceDc && b->referenceDc != b->printerDc) deleteContext(&b->referenceDc);
  b->referenceDc = nullptr;
  if (printing(d)) {
    if (b->drawing != b->printerDc) deleteContext(&b->drawing);  // a metafile left from the open
    b->drawing = nullptr;
  } else {
    ok = mpfwr066_clsemf(s, d, b, 1) == 1;
    b->drawing = nullptr;
  }
  deleteContext(&b->printerDc);
  mpccm_SetSlot(int(d->handleIndex), kSlotPrinterDc, 0);
  if (d->deviceClass == 1) return ok;
  if (d->printMethod == 6 && b->modules.printerOverlay) {
    if (mpfvd036_devovlclr(s, d, b) < 0) ok = false;
    unload(&b->modules.printerOverlay);
  }
  if (!mpOnScreen(d)) mpfcl_freeprt(d, b);
  return ok;
}

// Step 5: every module the output loaded; the conversion handles are
// released under lock 0.
void unloadModules(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  mpfmd_closemedia(s, d, b);  // before the modules: the OLE library ends first
  MpOutputModules& m = b->modules;
  for (void*& handle : m.conversionHandles) {
    if (handle && m.conversionRelease) {
      ExMpModLockThread(0);
      m.conversionRelease(handle);
      ExMpModUnlockThread(0);
    }
    handle = nullptr;
  }
  m.conversionRelease = nullptr;
  for (HMODULE* module : {&m.conversion, &m.asciiEbcdic, &m.charInfo, &m.barcode, &m.postalBarcode, &m.mediaConverter,
                          &m.externalChars, &m.mediaImage})
    unload(module);
  unload(&b->extension);
  unload(&b->exitModule);
}

bool viewerWanted(const DITBL* d, const DEVTBL* b) {
  if (d->deviceClass == 1 && d->printer->specialPageControl) return false;
  if (b->state & MP_DEVTBL_ABORTED) return false;
  return d->previewMode == 1 || d->previewMode == 2;
}

}  // namespace

int mpfwr393_enddoc(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  if (!printing(d)) return 1;
  if (mpfpg393_enddoc(b->drawing, d, b) >= 0) return 1;
  const DWORD error = d->lastSpoolerError;
  mpWinStatus(s, d->printCancelled ? "92" : mpSpoolerErrorCode(error), d->printCancelled ? 0x1BB4 : 0x0222, error);
  MP_TRACE(s, "mpfwr393_enddoc", "mpfpg393_enddoc", d->lastSpoolerError);
  return 0;
}

void mpfcl_abortdoc(DITBL* d, DEVTBL* b) {
  if (printing(d)) mpfpg391_endpage(b->drawing, d, b);
  DWORD error = 0;
  if (b->state & MP_DEVTBL_DOC_STARTED) ExApi_AbortDoc(b->printerDc, &error);
  b->state &= ~MP_DEVTBL_DOC_STARTED;
}

// The DEVMODE buffers are freed for every device class: the printer open
// makes them for the special device too.
void mpfcl_freeprt(DITBL*, DEVTBL* b) {
  mpfop_freedevmode(b);
  freeLocked(&b->printerInfoMemory);
  b->printerInfo = nullptr;
  DWORD error = 0;
  if (b->printer) ExApi_ClosePrinter(b->printer, &error);
  b->printer = nullptr;
  if (b->modules.specialDevice) {
    unload(&b->modules.specialDevice);
    freeLocked(&b->modules.specialWork);
    b->special = MpSpecialDevice{};
  }
}

int mpfcl_ovlend(MpStatusContext*, DITBL* d, DEVTBL* b) {
  MpOutputModules& m = b->modules;
  DWORD error = 0;
  auto dropMetafile = [&] {
    if (m.overlayMetafile) ExApi_DeleteEnhMetaFile(m.overlayMetafile, &error);
    m.overlayMetafile = nullptr;
  };
  if (m.overlayLoader) {
    mpfcl_devovlend(d, b);
    if (d->printMethod == 0) dropMetafile();
    mpfvd_freeoverlayloader(b);  // the overlay module through foprintdelete, then the loader
  } else if (d->printMethod == 0 && m.overlayMetafile) {
    dropMetafile();
  } else {
    unload(&m.printerOption);
  }
  return 0;
}

int mpfcl302_imdcls(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  const MpSpecialDevice& m = b->special;
  bool failed = false;
  const bool retry = d->specialDeviceError;
  const WORD n = retry ? (m.retry ? m.retry(b->drawing, 1) : 0) : (m.startPrint ? m.startPrint(b->drawing) : 0);
  if (n != 0) {
    if (n == 8)
      mpWinStatus(s, "40", 0x0220, n);
    else if (n == 1)
      mpWinStatus(s, "86", retry ? 0x0221 : 0x0223, n);
    else if (n == 2)
      mpWinStatus(s, "09", 0x0220, n);
    else if (n == 256)
      mpfwr095_imderr(s, d, b, n);
    else
      mpWinStatus(s, "86", 0x02BC, n);  // a code the close does not list
    d->specialDeviceError = 1;
    MP_TRACE(s, "mpfcl302_imdcls", retry ? "dv_retry" : "dv_stprint", n);
    failed = true;
  }
  b->state &= ~MP_DEVTBL_SPECIAL_PENDING;
  const WORD closed = m.close ? m.close(b->drawing) : 0;
  // The library made the device context and released it with its close.
  if (m.close) b->printerDc = b->drawing = nullptr;
  if (closed != 0) {
    mpWinStatus(s, "40", closed == 8 ? 0x0220 : 0x0221, closed);
    d->specialDeviceError = 1;
    MP_TRACE(s, "mpfcl302_imdcls", "dv_imdcls", closed);
    failed = true;
  }
  mpfcl_freeprt(d, b);
  if (!failed) return 0;
  MP_TRACE(s, "mpfcl302_imdcls", nullptr, 0);
  return -1;
}

int mpfcl_closedev(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  bool ok = true;
  mpNupRelease(d, b);
  if (mpfcl_ovlend(s, d, b) < 0) ok = false;
  mpfvd_freeoverlaylib(d, b);
  // The fonts, the code conversion descriptors and modules, the glyph
  // library and the text work area.
  mpTextRelease(b);
  deleteBrushes(b);
  if (!endOrAbort(s, d, b)) ok = false;
  destroyWindows(b);
  if (!releaseContexts(s, d, b)) ok = false;
  unloadModules(s, d, b);
  mpfop_prtlistdel(&b->lists);
  ExApi_EndWin32Api(d->module);
  if (viewerWanted(d, b) && mpfpv_callviewer(d, b) < 0) ok = false;
  if (ok) return 0;
  MP_TRACE(s, "mpfcl_closedev", nullptr, 0);
  return -1;
}

int mpfcl_close(MpStatusContext* s, DITBL* d, MpDeviceHead* head) {
  auto* b = reinterpret_cast<DEVTBL*>(head);
  const int result = mpfcl_closedev(s, d, b);
  mpccm_SetSlot(int(d->handleIndex), kSlotAbortDialog, 0);
  ExMpMemSpdel(b->block);
  return result;
}
