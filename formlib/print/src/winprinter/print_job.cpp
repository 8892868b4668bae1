// The print job on a Windows printer: the start of the spooler document
// (owner window, datatype, abort procedure, abort dialog), the start of a
// page, the blank pages that keep two-sided printing on the right side, and
// the change of the device context when a page's attributes change.
#include <cstring>

#include "winprinter.h"

namespace {

bool printing(const DITBL* d) { return mpOutputMode(d) == 1; }

// The context pages start and end on: the current one when printing, the
// printer context for metafile outputs.
HDC pageContext(const DITBL* d, const DEVTBL* b) { return printing(d) ? b->drawing : b->printerDc; }

// Answers -1 so that a caller can report and leave in one return statement. The cause is taken
// from the fields the last spooler wrapper left, so no other wrapper may run between the failed
// call and this one.
int spoolFailure(MpStatusContext* s, const DITBL* d, const DEVTBL* b, WORD cancelled, WORD other) {
  mpSpoolStatus(s, d, b, cancelled, other);
  return -1;
}

// Takes a null handle, so the datatype check can free both of its blocks on every path, whichever
// of them it got.
void freeLocked(HGLOBAL memory) {
  if (!memory) return;
  ExMpMemUnlock(memory);
  ExMpMemFree(memory);
}

// A locked block of size bytes, or null with the failing callee named.
void* lockedMemory(DWORD size, HGLOBAL* memory, const char** callee, DWORD* error) {
  *memory = ExMpMemAlloc(size, error);
  if (!*memory) {
    *callee = "ExMpMemAlloc";
    return nullptr;
  }
  void* p = ExMpMemLock(*memory, error);
  if (!p) {
    // The handle is cleared as well as freed, because the caller passes it to freeLocked
    // afterwards and would otherwise unlock and free it a second time.
    ExMpMemFree(*memory);
    *memory = nullptr;
    *callee = "ExMpMemLock";
  }
  return p;
}

}  // namespace

// A spooler call that failed on its output says why by the platform's
// class of the error: a full disk "20", memory "21", a file, folder or
// right (a read-only output folder's 5) "18", so that the user reads of
// the file and not of memory; any other error "86".
const char* mpSpoolerErrorCode(DWORD error) {
  switch (ExMpFilErrorChk(error)) {
    case 1:
      return "20";
    case 2:
      return "21";
    case 3:
      return "18";
    default:
      return "86";
  }
}

void mpSpoolStatus(MpStatusContext* s, const DITBL* d, const DEVTBL* b, WORD cancelled, WORD other) {
  // A cancel comes from two sides: error 63 from the spooler, kept as printCancelled by the retry
  // loops, or the block's cancelRequest. Either one gives "92" with the cancelled detail, whatever
  // the error number; only without a cancel is the number classed.
  const bool byCancel = d->printCancelled || b->cancelRequest == 1;
  const DWORD error = d->lastSpoolerError;
  mpWinStatus(s, byCancel ? "92" : mpSpoolerErrorCode(error), byCancel ? cancelled : other, error);
}

void mpfwr_readresolution(DITBL* d, DEVTBL* b) {
  DWORD error = 0;
  // Asks the printer context and not the drawing one, because for metafile outputs the drawing
  // context is the metafile's. printerDc must therefore be set before the call.
  d->printer->resolutionX = WORD(ExApi_GetDeviceCaps(b->printerDc, LOGPIXELSX, &error));
  d->printer->resolutionY = WORD(ExApi_GetDeviceCaps(b->printerDc, LOGPIXELSY, &error));
}

// ---- start of document ------------------------------------------------------------

int mpfwr320_crwin(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  DWORD error = 0;
  char className[64] = {};
  ExApi_LoadString(d->moduleInstance, 170, className, sizeof className, &error);
  HWND window =
      ExApi_CreateWindow(className, "Dolm", WS_OVERLAPPEDWINDOW | WS_DISABLED, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, d->moduleInstance, nullptr, &b->errorWord);
  if (!window) {
    mpWinStatus(s, "86", 0x0AB8, b->errorWord);
    MP_TRACE(s, "mpfwr320_crwin", "ExApi_CreateWindow", b->errorWord);
    return -1;
  }
  ExApi_ShowWindow(window, SW_HIDE, &error);
  b->owner = window;
  // The flag tells this window, made here, from one handed in through ownerWindow.
  b->state |= MP_DEVTBL_OWN_WINDOW;
  return 0;
}

bool mpDatatypeOffered(const char* offered, const char* requested) {
  // These two match as part of a longer name: "EMF" is met by "NT EMF 1.008" and "RAW" by "RAW [FF
  // appended]". Any other datatype must be equal to the offered name, letter case included.
  if (std::strcmp(requested, "RAW") == 0 || std::strcmp(requested, "EMF") == 0)
    return std::strstr(offered, requested) != nullptr;
  return std::strcmp(offered, requested) == 0;
}

// Answers 1 when the print processor offers the datatype, 0 when it does not and -1 when a query
// failed. callee follows the call in progress, so that the trace names the one that failed.
int mpfpg273_winsplchk(MpStatusContext* s, DITBL*, DEVTBL* b, const char* datatype) {
  DWORD error = 0, needed = 0, count = 0;
  const char* callee = "ExApi_GetPrinter";
  HGLOBAL infoMemory = nullptr, typesMemory = nullptr;
  int answer = -1;
  // The first call has no buffer and only fetches the size, so its failure is expected and not
  // looked at. If the size stays 0, info is null and the answer remains -1.
  ExApi_GetPrinter(b->printer, 2, nullptr, 0, &needed, &error);
  auto* info = needed ? static_cast<PRINTER_INFO_2A*>(lockedMemory(needed, &infoMemory, &callee, &error)) : nullptr;
  if (info && ExApi_GetPrinter(b->printer, 2, reinterpret_cast<LPBYTE>(info), needed, &needed, &error)) {
    callee = "ExApi_EnumPrintProcessorDatatypes";
    // Cleared because it still holds the size of the printer record; the test for "no datatype"
    // further down relies on 0 meaning that this query asked for no room.
    needed = 0;
    ExApi_EnumPrintProcessorDatatypes(info->pServerName, info->pPrintProcessor, 1, nullptr, 0, &needed, &count, &error);
    auto* types = needed ? static_cast<BYTE*>(lockedMemory(needed, &typesMemory, &callee, &error)) : nullptr;
    if (types && ExApi_EnumPrintProcessorDatatypes(info->pServerName, info->pPrintProcessor, 1, types, needed, &needed,
                                                   &count, &error)) {
      const auto* list = reinterpret_cast<const DATATYPES_INFO_1A*>(types);
      answer = 0;
      for (DWORD i = 0; i < count && answer == 0; ++i)
        if (list[i].pName && mpDatatypeOffered(list[i].pName, datatype)) answer = 1;
    } else if (!needed) {
      answer = 0;  // the print processor names no datatype
    }
  }
  if (answer < 0) MP_TRACE(s, "mpfpg273_winsplchk", callee, error);
  // The printer record is kept until here because the server and processor names given to the
  // enumeration lie inside its block.
  freeLocked(typesMemory);
  freeLocked(infoMemory);
  return answer;
}

int mpfwr_stdoc(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  // The caller's window comes first. A hidden one is made only when bit 0x01 of the dialog flags
  // asks for it and the block has no owner yet, so repeated starts don't make a second window.
  if (d->ownerWindow) {
    b->owner = d->ownerWindow;
  } else if ((d->abortDialogFlags & 0x01) && !b->owner && mpfwr320_crwin(s, d, b) < 0) {
    return -1;
  }
  const bool dialogWanted = !b->abortDialog;
  // Metafile outputs start no spooler document here; only the abort dialog is brought up, and the
  // state flag keeps a later call from doing it again.
  if (!printing(d)) {
    if (dialogWanted && !(b->state & MP_DEVTBL_ABORT_SHOWN) && !mpfwr093_abtdlg(s, d, b)) {
      MP_TRACE(s, "mpfwr_stdoc", "mpfwr093_abtdlg", 0);
      return -1;
    }
    return 0;
  }
  // Makes the call harmless while a document is open. mpfpg290_chgdeldc clears the flag, so the
  // next call after it starts a new document.
  if (b->state & MP_DEVTBL_DOC_STARTED) return 0;
  const char* datatype = d->datatype && d->datatype[0] ? d->datatype : nullptr;
  // A datatype that isn't offered, or couldn't be checked, is dropped rather than failing the job:
  // with null the spooler uses the printer's default.
  if (datatype && mpfpg273_winsplchk(s, d, b, datatype) != 1) datatype = nullptr;
  const DOCINFOA document{sizeof(DOCINFOA), d->documentName ? d->documentName : "", nullptr, datatype, 0};
  DWORD error = 0;
  // The abort procedure has to be set before StartDoc. This call runs outside the retry loops,
  // which record errors themselves, so its error is stored by hand for mpSpoolStatus.
  const bool procedureSet = ExApi_SetAbortProc(b->drawing, mpfcm301_abprc, &error) > 0;
  if (!procedureSet && d->lastSpoolerError == 0) d->lastSpoolerError = error;
  if (!procedureSet || mpfpg392_startdoc(b->drawing, d, b, &document) < 0) {
    MP_TRACE(s, "mpfwr_stdoc", procedureSet ? "mpfpg392_startdoc" : "ExApi_SetAbortProc", d->lastSpoolerError);
    return spoolFailure(s, d, b, 0x1BB2, 0x0ABA);
  }
  b->state |= MP_DEVTBL_DOC_STARTED;
  b->state &= ~MP_DEVTBL_ABORTED;
  // By now the document is open and flagged as started, so -1 from here, unlike the earlier
  // failures, leaves a document to be ended.
  if (dialogWanted && !mpfwr093_abtdlg(s, d, b)) return -1;
  return 0;
}

// ---- pages ------------------------------------------------------------------------

int mpfwr_stpage(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  // A page already open is left as it is, since the wrapper then answers 0 without calling the
  // spooler.
  if (printing(d) && mpfpg390_startpage(b->drawing, d, b) < 0) return spoolFailure(s, d, b, 0x1AB2, 0x0AB4);
  return 0;
}

// Carries out a pending change of sheet by ending the open page and starting the next. With no
// page open, the end is a no-op and only the start takes place.
int mpfwr_newsheet(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  if (!(b->state & MP_DEVTBL_NEW_SHEET)) return 0;
  const bool p = printing(d);
  HDC dc = pageContext(d, b);
  if (mpfpg391_endpage(dc, d, b) < 0) return spoolFailure(s, d, b, p ? 0x1ABC : 0x1ABD, p ? 0x02B9 : 0x0BB5);
  // Cleared between the two calls: if the end fails the request stays pending, and if the start
  // fails the finished end is not asked for again.
  b->state &= ~MP_DEVTBL_NEW_SHEET;
  if (mpfpg390_startpage(dc, d, b) < 0) return spoolFailure(s, d, b, p ? 0x1AB4 : 0x1AB5, p ? 0x0AB6 : 0x0AB7);
  return 0;
}

// Moves the output on by one page and leaves the page state as it found it: an open page is ended
// and a new one started, while with none open an empty page is started and ended.
int mpfpg293_pgskip(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  if (!(b->state & MP_DEVTBL_DOC_STARTED)) return 0;
  const bool p = printing(d);
  HDC dc = pageContext(d, b);
  // Read before the calls below, because they change this very flag.
  const bool wasOpen = b->state & MP_DEVTBL_PAGE_STARTED;
  if (!wasOpen && mpfpg390_startpage(dc, d, b) < 0)
    return spoolFailure(s, d, b, p ? 0x1AB6 : 0x1AB7, p ? 0x0AB6 : 0x0AB7);
  if (mpfpg391_endpage(dc, d, b) < 0) return spoolFailure(s, d, b, p ? 0x1BB0 : 0x1BB1, p ? 0x02B9 : 0x0BB5);
  if (wasOpen && mpfpg390_startpage(dc, d, b) < 0)
    return spoolFailure(s, d, b, p ? 0x1AB8 : 0x1AB9, p ? 0x0AB6 : 0x0AB7);
  return 0;
}

// ---- context change -----------------------------------------------------------------

namespace {

// Bits of the changed mask passed to mpfpg292_chgsel.
constexpr DWORD kCopiesChanged = 4, kDuplexChanged = 32;

// An overlay answer other than 0 rules out a reset in any mode. Mode 1 then allows every change,
// and mode 2 all but copies and duplex: changed = 1 passes, while 5 (1 + 4) and 32 do not. Other
// modes allow none.
bool resetAllowed(const DITBL* d, DWORD changed, int overlayAnswer) {
  if (overlayAnswer != 0) return false;
  if (d->contextChangeMode == 1) return true;
  return d->contextChangeMode == 2 && !(changed & (kCopiesChanged | kDuplexChanged));
}

// The sides of the sheet kept in step when the context is only reset.
int keepSides(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  const bool back = b->duplexState & 0x02;
  // With state 0x01 a front has gone out without its back, so one blank page fills it and the
  // state becomes 0x03, unless duplexPage is 0x202. State 0x03 needs nothing.
  if (d->skipMode) {
    // The state still describes the last page output.
    if ((b->duplexState & 0x01) && !back) {
      if (mpfpg293_pgskip(s, d, b) < 0) return -1;
      if (d->duplexPage != 0x202) b->duplexState |= 0x02;
    }
    return 0;
  }
  // With no new sheet pending, a page is skipped only when the next side is a back, so that the
  // changed page begins on a front.
  if (!(b->state & MP_DEVTBL_NEW_SHEET)) return back ? mpfpg293_pgskip(s, d, b) : 0;
  if (back) return 0;  // the start of page emits it
  if (mpfpg293_pgskip(s, d, b) < 0) return -1;
  // The skip has just done the work of the pending request; left set, the flag would make
  // mpfwr_newsheet move on one page more.
  b->state &= ~MP_DEVTBL_NEW_SHEET;
  return 0;
}

// Both ways of changing the context run this after the page has ended and before the new settings
// reach a context.
int overlayAndMerge(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  if (d->printMethod == 6 && mpfvd035_devovl(s, d, b) < 0) return -1;
  return mpfpg340_intdv(s, d, b);
}

}  // namespace

// Answers 1 when a reset will do and the sides are already in step, 0 when it will not, with
// nothing output, and -1 on failure.
int mpfpg292_chgsel(MpStatusContext* s, DITBL* d, DEVTBL* b, DWORD changed, int overlayAnswer) {
  if (!resetAllowed(d, changed, overlayAnswer)) return 0;
  if (keepSides(s, d, b) < 0) {
    MP_TRACE(s, "mpfpg292_chgsel", "mpfpg293_pgskip", 0);
    return -1;
  }
  return 1;
}

// The full change: the document is ended and the context deleted and made anew, so a printed job
// continues as a second spooler document.
int mpfpg290_chgdeldc(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  DWORD error = 0;
  if (printing(d)) {
    if (b->drawing) {
      if (b->state & MP_DEVTBL_DOC_STARTED) {
        // Page, document and context are closed in this order; a page that isn't open is passed
        // over by the wrapper.
        if (mpfpg391_endpage(b->drawing, d, b) < 0) return spoolFailure(s, d, b, 0x1ABE, 0x0CB7);
        if (mpfpg393_enddoc(b->drawing, d, b) < 0) return spoolFailure(s, d, b, 0x1BB6, 0x02B5);
        b->state &= ~MP_DEVTBL_DOC_STARTED;
      }
      mpfwr_destroydlg(d, b);
      ExApi_DeleteDC(b->drawing, &error);
      // When printing, both fields hold the same handle, so both are cleared, and the slot too, to
      // leave no deleted context behind.
      b->drawing = b->printerDc = nullptr;
      mpccm_SetSlot(int(d->handleIndex), kSlotPrinterDc, 0);
    }
  } else if (mpfwr063_deldcemf(s, d, b, 0) < 0) {
    return -1;
  }
  if (overlayAndMerge(s, d, b) < 0) return -1;
  HDC dc = ExApi_CreateDC(b->driverName, b->printerName, nullptr, b->secondDevMode, &error);
  if (!dc) {
    mpWinStatus(s, "21", 0x02B0, error);
    MP_TRACE(s, "mpfpg290_chgdeldc", "ExApi_CreateDC", error);
    return -1;
  }
  // Both fields take the printer context first, which the resolution is then read from; for
  // metafile outputs the drawing context is replaced afterwards.
  b->printerDc = b->drawing = dc;
  mpfwr_readresolution(d, b);
  mpccm_SetSlot(int(d->handleIndex), kSlotPrinterDc, reinterpret_cast<UINT_PTR>(dc));
  if (!printing(d)) {
    b->drawing = mpfwr064_opnemf(s, d, b);
    if (!b->drawing) return -1;
  }
  return 0;
}

int mpfpg291_chgresetdc(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  // ResetDC is not allowed between StartPage and EndPage, so the open page ends first. The
  // document stays open, unlike in mpfpg290_chgdeldc.
  if (printing(d) && (b->state & MP_DEVTBL_DOC_STARTED) && mpfpg391_endpage(b->drawing, d, b) < 0)
    return spoolFailure(s, d, b, 0x1ABF, 0x0CB7);
  if (overlayAndMerge(s, d, b) < 0) return -1;
  if (printing(d)) {
    // The wrapper answers the same handle on success and null on any failure, so this one
    // comparison covers both.
    if (mpfpg394_resetdc(b->drawing, d, b) != b->drawing) return spoolFailure(s, d, b, 0x1BB9, 0x02B5);
    // The new settings may carry another resolution.
    mpfwr_readresolution(d, b);
    return 0;
  }
  if (mpfwr063_deldcemf(s, d, b, 1) < 0) return -1;
  return mpfwr_nextemf(s, d, b);
}
