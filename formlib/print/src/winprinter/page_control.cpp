// Page control on a Windows printer: at the start of a page the page's
// attributes reach the DEVMODE (with ResetDC or a new context), the spooler
// document and page start, a blank back side is emitted where two-sided
// printing needs one, and the context is mapped to 1/1440 inch; at the end
// of a page the page ends and the thread's messages are served. Positions
// crossing the entry table are in 1/7200 inch.
#include "overlays.h"
#include "text.h"
#include "winprinter.h"

namespace {

bool printing(const DITBL* d) { return mpOutputMode(d) == 1; }
bool specialDevice(const DITBL* d) { return d->deviceClass == 1; }
bool specialPages(const DITBL* d) { return specialDevice(d) && d->printer->specialPageControl; }

// With model kind 9 the output types "ESC", "EC3" and "EG3" leave the
// overlay entry out.
bool specialTypes(const DITBL* d) { return mpOverlayPrinterForm(d); }

constexpr BYTE kOverlayDraw = 0x01, kOverlayReferenced = 0x20, kOverlaysOff = 0x40;
BYTE& overlayFlags(DITBL* d) { return d->overlayState[1]; }

int fail(MpStatusContext* s, const char* routine, const char* callee) {
  MP_TRACE(s, routine, callee, 0);
  return -1;
}

// An overlay or background failure: remembered for later with the
// continue-on-error setting (overlays are then off for the page), else the
// page control fails.
int overlayFailure(MpStatusContext* s, DITBL* d) {
  if (d->deferErrors != 1) return -1;
  if (d->deferredStatus == 0 || mpIsOk(d->deferredStatus)) {
    d->deferredStatus = s->status;
    d->deferredDetail = s->detail;
  }
  overlayFlags(d) |= kOverlaysOff;
  mpStatus(s, MP_STATUS_OK);
  return 0;
}

int overlayEntry(MpStatusContext* s, DITBL* d, DEVTBL* b) { return specialTypes(d) ? 0 : mpfvd094_ovlent(s, d, b, 2); }

// Screen output and confirmed print dialogs: only the next page metafile.
int mpfwr055_dspctl(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  if (!printing(d) && mpfwr_nextemf(s, d, b) < 0) return -1;
  return overlayEntry(s, d, b);
}

// The device-overlay pass-through around the end of a page.
bool deviceOverlays(const DITBL* d) {
  const BYTE flags = d->overlayState[1];
  return d->printMethod == 3 && (flags & (kOverlayDraw | kOverlayReferenced)) && !(flags & kOverlaysOff);
}

}  // namespace

void mpfwr_origin(DITBL* d, DEVTBL* b) {
  MpDeviceHead& h = b->head;
  if (d->marginSetting != -1 && (h.originX != b->correctedX || h.originY != b->correctedY)) {
    LONG margins[2] = {};
    mpfop_physofs(d, b, margins);
    h.originX -= margins[0];
    h.originY -= margins[1];
    b->correctedX = h.originX;
    b->correctedY = h.originY;
  }
  h.currentX = h.originX;
  h.currentY = h.originY;
}

void mpfwr_mapmode(DITBL* d, DEVTBL* b, HDC dc) {
  DWORD error = 0;
  SIZE viewport{d->printer->resolutionX, d->printer->resolutionY};
  if (mpOnScreen(d)) {
    // The screen's pixels per inch, measured through the twips mapping.
    ExApi_SetMapMode(dc, MM_TWIPS, &error);
    POINT inch{1440, 1440};
    ExApi_LPtoDP(dc, &inch, 1, &error);
    b->screenTwipsX = inch.x;
    b->screenTwipsY = inch.y;
    viewport = {inch.x, -inch.y};
  }
  ExApi_SetMapMode(dc, MM_ANISOTROPIC, &error);
  ExApi_SetWindowExtEx(dc, 1440, 1440, nullptr, &error);
  ExApi_SetViewportExtEx(dc, viewport.cx, viewport.cy, nullptr, &error);
  ExApi_SetBkMode(dc, TRANSPARENT, &error);
  if (dc == b->drawing) mpfwr357_defft(d, b);  // the default font of the page
}

int mpfwr037_bkptn(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  if (d->backgroundImage && d->backgroundImage[0] && d->orientationCode != 3 &&
      mpfmd037_bkptn(s, d, b, d->backgroundImage, d->winMedia.backgroundOverlay) == 0 && !mpIsOk(s->status) &&
      overlayFailure(s, d) < 0)
    return -1;
  if ((overlayFlags(d) & kOverlaysOff) || specialTypes(d)) return 0;
  const BYTE method = d->printMethod;
  int r = 0;
  if ((overlayFlags(d) & kOverlayReferenced) && method != 3 && method != 1 && method != 5) {
    r = mpfvd033_ovref(s, d, b);
  } else if ((overlayFlags(d) & kOverlayDraw) || method == 1 || method == 5) {
    r = mpfvd032_ovget(s, d, b);
    if (r >= 0) ++b->overlayControl->counters[0];
  }
  return r < 0 ? overlayFailure(s, d) : 0;
}

int mpfwr_pgattr(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  if (mpOutputMode(d) != 2 && specialTypes(d) && mpfvd094_ovlent(s, d, b, 1) < 0) return -1;
  const bool dialogKept = b->state & MP_DEVTBL_DIALOG_OK;
  if ((d->printer->overlayCapability & 0x4000) || mpOnScreen(d) || dialogKept) {
    mpfwr_origin(d, b);
    return (mpOnScreen(d) || dialogKept) ? mpfwr055_dspctl(s, d, b) : 0;
  }
  const DWORD changed = mpfop_pagedevmode(d, b);
  const int overlayAnswer = mpfvd_ovlchgsel(d, b);
  const bool exitEveryPage = b->exitModule.entry && d->exitModulePerPage == 1;
  if (!changed && !overlayAnswer && !exitEveryPage) {
    if (!printing(d) && mpfwr_nextemf(s, d, b) < 0) return -1;
  } else {
    const int choice = mpfpg292_chgsel(s, d, b, changed, overlayAnswer);
    if (choice < 0) return -1;
    if ((choice == 1 ? mpfpg291_chgresetdc(s, d, b) : mpfpg290_chgdeldc(s, d, b)) < 0) return -1;
  }
  MpLogTrc_Devmode(s, b, b->devMode);
  mpfwr_origin(d, b);
  return overlayEntry(s, d, b);
}

int mpfwr031_pgctl(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  b->drawingDone = 1;
  if (specialPages(d)) {
    const int r = mpfwr041_impgctl(s, d, b);
    if (r < 0) MP_TRACE(s, "mpfwr031_pgctl", "mpfwr041_impgctl", 0);
    return r;
  }
  if (mpOutputMode(d) == 3) return mpfwr038_emfctl(s, d, b) < 0 ? fail(s, "mpfwr031_pgctl", "mpfwr038_emfctl") : 0;
  if (printing(d)) b->drawing = b->printerDc;
  if (mpfwr_cancelcheck(s, d, b, 0x12B4) < 0) return fail(s, "mpfwr031_pgctl", "mpfwr360_brkchk");
  if (mpfwr_pgattr(s, d, b) < 0) return fail(s, "mpfwr031_pgctl", "mpfwr_pgattr");
  if (!d->skipMode) {
    if (mpfwr_stdoc(s, d, b) < 0) return fail(s, "mpfwr031_pgctl", "mpfwr_stdoc");
    if (mpfwr_stpage(s, d, b) < 0) return fail(s, "mpfwr031_pgctl", "mpfwr_stpage");
    if (mpfwr_newsheet(s, d, b) < 0) return fail(s, "mpfwr031_pgctl", "mpfwr_newsheet");
  }
  mpfwr_mapmode(d, b, b->drawing);
  if (!d->skipMode && mpfwr037_bkptn(s, d, b) < 0) return fail(s, "mpfwr031_pgctl", "mpfwr037_bkptn");
  return 0;
}

int mpfwr_pgctl(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  const int r = mpfwr031_pgctl(s, d, b);
  if (b->drawing) ExMpUniSetDChpr(d->module, b->drawing);
  return r;
}

int mpfwr032_pgset(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  if (specialPages(d)) return mpfwr042_impgset(s, d, b);
  if (mpfwr_cancelcheck(s, d, b, 0x12B5) < 0) return -1;
  const bool dialog = d->abortDialogFlags & 0x01;
  const bool overlays = deviceOverlays(d);
  if (overlays && mpfwr_devovlesc(s, d, b, 1) < 0) return -1;
  if (printing(d)) {
    if (mpfpg391_endpage(b->drawing, d, b) < 0) {
      if (dialog && b->cancelRequest == 1) {
        mpfwr_cancelled(d, b);
        mpWinStatus(s, "92", 0x12B6, d->lastSpoolerError);
      } else {
        mpSpoolStatus(s, d, b, 0x1AB1, 0x0BB6);
      }
      return -1;
    }
  } else if (!mpfwr066_clsemf(s, d, b, 2)) {
    return -1;
  }
  if (overlays && mpfwr_devovlesc(s, d, b, 0) < 0) return -1;
  overlayFlags(d) &= 0x0E;
  if (dialog && b->cancelRequest == 1) {
    mpfwr_cancelled(d, b);
    mpWinStatus(s, "92", 0x12B6, 0);
    return -1;
  }
  if (printing(d) && b->fonts) mpfcm_FontReset(b, &b->fonts->table);
  mpfwr_pumpmsg(b);
  return 0;
}

int mpfwr022_cr(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  if (mpfwr_cancelcheck(s, d, b, 0x12B2) < 0) return -1;
  b->head.currentX = b->head.originX;
  return 0;
}

int mpfwr023_hpa(MpStatusContext* s, DITBL* d, DEVTBL* b, LONG x) {
  if (mpfwr_cancelcheck(s, d, b, 0x12B3) < 0) return -1;
  b->head.currentX = b->head.originX + x;
  return 0;
}

namespace {

// Sheet insert, sheet eject and print: the special device's own, else only
// the cancel check.
int sheetEntry(MpStatusContext* s, DITBL* d, DEVTBL* b, int (*special)(MpStatusContext*, DITBL*, DEVTBL*),
               const char* routine, WORD detail) {
  if (!specialDevice(d)) return mpfwr_cancelcheck(s, d, b, detail);
  if (special(s, d, b) < 0) return fail(s, routine, nullptr);
  return 0;
}

}  // namespace

int mpfwr033_csins(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  return sheetEntry(s, d, b, mpfwr043_imcsins, "mpfwr033_csins", 0x12B9);
}

int mpfwr034_csejc(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  return sheetEntry(s, d, b, mpfwr044_imcsejc, "mpfwr034_csejc", 0x12BA);
}

int mpfwr035_print(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  return sheetEntry(s, d, b, mpfwr045_imprint, "mpfwr035_print", 0x12BB);
}
