// Page metafiles: every page of a metafile output is drawn into an enhanced
// metafile that refers to the printer (or screen) context. In output mode 2
// the page files are the output, named by the print environment; in output
// mode 3 they are temporary files that the N-up sheets take up later.
#include <cstdio>
#include <cstring>

#include "text.h"
#include "winprinter.h"

namespace {

constexpr size_t kNameLimit = MP_NAME_SIZE;        // names stay shorter than this
constexpr size_t kPrefixLimit = MP_NAME_SIZE - 7;  // room for five digits and ".EMF"

bool empty(const char* text) { return !text || !text[0]; }
bool hasDrive(const char* path) { return path[0] && path[1] == ':'; }

// Always returns 0, so callers can return its result directly as their own failure. An error of 0
// marks a bad setting or an overlong name, not a failed system call.
int nameFailure(MpStatusContext* s, const char* callee, DWORD error) {
  mpWinStatus(s, "GM", 0x02B4, error);
  MP_TRACE(s, "mpfwr067_emfname", callee, error);
  return 0;
}

// The page number (the 0-based number + 1) with the configured digits;
// a longer number keeps its last digits.
void pageDigits(const DITBL* d, char out[16]) {
  // No setting means five digits, and more than ten are cut to ten. Counter 4 gives "00005" by
  // default; counter 1233 with three digits gives "234", the same as counter 233.
  const int digits = d->pageNumberDigits ? (d->pageNumberDigits > 10 ? 10 : d->pageNumberDigits) : 5;
  char all[16];
  const int length = std::snprintf(all, sizeof all, "%0*lu", digits, static_cast<unsigned long>(d->pageCounter + 1));
  std::strcpy(out, all + (length > digits ? length - digits : 0));
}

bool joined(char* out, const char* a, const char* b, const char* c, const char* d) {
  // snprintf returns the length it wanted to write, so a cut name is reported as a failure and not
  // used. Unneeded parts are passed as empty strings.
  return size_t(std::snprintf(out, kNameLimit, "%s%s%s%s", a, b, c, d)) < kNameLimit;
}

RECT pageFrame(const DITBL* d) {
  // The frame of an enhanced metafile is given in 0.01 mm: a page width of 72000 is ten inches and
  // gives 25400.
  return {0, 0, LONG(mpfop_sizeto001mm(d->pageWidth)), LONG(mpfop_sizeto001mm(d->pageHeight))};
}

RECT deviceFrame(const DEVTBL* b) {
  DWORD error = 0;
  // HORZSIZE and VERTSIZE are in whole millimetres, hence the factor 100.
  return {0, 0, ExApi_GetDeviceCaps(b->printerDc, HORZSIZE, &error) * 100,
          ExApi_GetDeviceCaps(b->printerDc, VERTSIZE, &error) * 100};
}

// N-up pages always use the form's page size. Otherwise kinds 4 to 6, or a missing base name,
// select the device's size.
bool pageFrameWanted(const DITBL* d) {
  const bool nUp = mpOutputMode(d) == 3;
  if (empty(d->metafileBaseName)) return nUp;
  return nUp || d->metafileKind < 4 || d->metafileKind > 6;
}

// The handle and the flag are cleared together, since mpfwr066_clsemf decides by the flag alone
// whether there is something to close.
void forgetMetafile(DEVTBL* b) {
  b->drawing = nullptr;
  b->state &= ~MP_DEVTBL_METAFILE_OPEN;
}

}  // namespace

// Builds the output name and returns 1, or 0 with the status set. Kinds 1 and 4 take the path as
// the complete name, kinds 2 and 5 add the page number, and the others use the base name without a
// number. Kinds 4 to 6 are named like 1 to 3 and differ only in the frame.
int mpfwr067_emfname(MpStatusContext* s, DITBL* d, DEVTBL*, char name[MP_NAME_SIZE]) {
  const char* path = d->metafilePath ? d->metafilePath : "";
  const char* base = d->metafileBaseName ? d->metafileBaseName : "";
  const BYTE kind = d->metafileKind;
  char number[16];
  pageDigits(d, number);
  if (kind == 1 || kind == 4) {
    if (!hasDrive(path) || std::strlen(path) >= kNameLimit) return nameFailure(s, nullptr, 0);
    std::strcpy(name, path);
    return 1;
  }
  char stem[MP_NAME_SIZE];
  DWORD error = 0;
  if (kind == 2 || kind == 5) {
    // A nonzero answer from the directory check makes the path a name prefix: "C:\out\page" with
    // number 00005 gives "C:\out\page00005.EMF". Otherwise the path is the folder and the base
    // name is needed.
    if (!empty(path) && ExMpFilCheckDir(path, &error) != 0) {
      if (std::strlen(path) >= kPrefixLimit || !joined(name, path, number, ".EMF", ""))
        return nameFailure(s, nullptr, 0);
      return 1;
    }
    if (empty(base) || !joined(stem, base, number, "", "")) return nameFailure(s, nullptr, 0);
  } else {
    if (empty(base) || !joined(stem, base, "", "", "")) return nameFailure(s, nullptr, 0);
  }
  // Without a path the file goes to the current directory.
  if (empty(path)) {
    char folder[MP_NAME_SIZE];
    if (ExApi_GetCurrentDirectory(sizeof folder, folder, &error) == 0)
      return nameFailure(s, "ExApi_GetCurrentDirectory", error);
    return joined(name, folder, "\\", stem, ".EMF") ? 1 : nameFailure(s, nullptr, 0);
  }
  if (!hasDrive(path)) return nameFailure(s, nullptr, 0);
  // The path can't be empty here, so reading its last character is valid.
  const bool endsInSeparator = path[std::strlen(path) - 1] == '\\';
  return joined(name, path, endsInSeparator ? "" : "\\", stem, ".EMF") ? 1 : nameFailure(s, nullptr, 0);
}

int mpfwr069_gettmpf(MpStatusContext* s, DITBL* d) {
  DWORD error = 0;
  char folder[MP_NAME_SIZE];
  // The name of the next call is set before each step, so the one trace at the end reports the
  // step that failed.
  const char* callee = "ExMpFilGetTempPath";
  if (ExMpFilGetTempPath(folder, &error) == 0) {
    callee = "ExMpFilGetTempFile";
    if (ExMpFilGetTempFile(folder, "EMF", d->temporaryPageFile, &error) == 0) {
      callee = "ExMpFilUrlCreateFile";
      const UraHandle file =
          ExMpFilUrlCreateFile(d->module, d->temporaryPageFile, 1, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0, &error);
      if (file != URA_HANDLE_FAILED && file != URA_HANDLE_REFUSED) {
        // The file is only created here and closed at once; the metafile is written to it later by
        // name.
        ExMpFilUrlCloseHandle(d->module, file, &error);
        return 1;
      }
    }
  }
  // An empty name tells mpfwr064_opnemf and mpfmt_deltmpf that there is no temporary file.
  d->temporaryPageFile[0] = 0;
  mpWinStatus(s, "21", 0x02B6, error);
  MP_TRACE(s, "mpfwr069_gettmpf", callee, error);
  return 0;
}

// Returns the new context without storing it; mpfwr_nextemf puts it into b->drawing. The open flag
// is set only on success, so a failure leaves nothing to close.
HDC mpfwr064_opnemf(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  mpfwr_origin(d, b);
  const RECT frame = pageFrameWanted(d) ? pageFrame(d) : deviceFrame(b);
  char name[MP_NAME_SIZE] = {};
  const char* file = name;
  if (mpOutputMode(d) == 2) {
    if (!mpfwr067_emfname(s, d, b, name)) return nullptr;
  } else {
    // A skipped page reuses the temporary file of an earlier call if there is one, while a page
    // that counts gets a new file each time.
    if (!(d->skipMode && d->temporaryPageFile[0]) && !mpfwr069_gettmpf(s, d)) {
      MP_TRACE(s, "mpfwr064_opnemf", "mpfwr069_gettmpf", 0);
      return nullptr;
    }
    file = d->temporaryPageFile;
  }
  DWORD error = 0;
  HDC dc = ExApi_CreateEnhMetaFile(b->printerDc, file, &frame, nullptr, &error);
  if (!dc) {
    mpWinStatus(s, "GM", 0x02B0, error);
    MP_TRACE(s, "mpfwr064_opnemf", "ExApi_CreateEnhMetaFile", error);
    return nullptr;
  }
  b->state |= MP_DEVTBL_METAFILE_OPEN;
  return dc;
}

int mpfwr066_clsemf(MpStatusContext* s, DITBL*, DEVTBL* b, int) {
  // Nothing open counts as success, so callers may close without checking first.
  if (!(b->state & MP_DEVTBL_METAFILE_OPEN)) return 1;
  // The fonts are reset while the context still exists, before the close destroys it.
  if (b->fonts) mpfcm_FontReset(b, &b->fonts->table);
  DWORD error = 0;
  HENHMETAFILE metafile = ExApi_CloseEnhMetaFile(b->drawing, &error);
  // The context is gone either way.
  forgetMetafile(b);
  if (!metafile) {
    mpWinStatus(s, "GM", 0x02B1, error);
    MP_TRACE(s, "mpfwr066_clsemf", "ExApi_CloseEnhMetaFile", error);
    return 0;
  }
  // For a metafile on disk this releases only the handle; the file itself stays.
  if (!ExApi_DeleteEnhMetaFile(metafile, &error)) {
    mpWinStatus(s, "GM", 0x02B3, error);
    MP_TRACE(s, "mpfwr066_clsemf", "ExApi_DeleteEnhMetaFile", error);
    return 0;
  }
  return 1;
}

// The previous page must be closed first, because b->drawing is overwritten. If opening fails,
// b->drawing is null.
int mpfwr_nextemf(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  if (!mpfwr066_clsemf(s, d, b, 1)) return -1;
  b->drawing = mpfwr064_opnemf(s, d, b);
  return b->drawing ? 0 : -1;
}

// Form 0 ends the document and gives up the printer context; any other form keeps the context and
// resets it. Both close the metafile first, as it was created with that context as its reference.
int mpfwr063_deldcemf(MpStatusContext* s, DITBL* d, DEVTBL* b, int form) {
  DWORD error = 0;
  if (form == 0) {
    if (b->state & MP_DEVTBL_DOC_STARTED) {
      if (mpfpg393_enddoc(b->printerDc, d, b) < 0) {
        mpSpoolStatus(s, d, b, 0x1BB7, 0x0ABE);
        MP_TRACE(s, "mpfwr063_deldcemf", "mpfpg393_enddoc", d->lastSpoolerError);
        return -1;
      }
      // Clearing the flag keeps a second call from ending the document again.
      b->state &= ~MP_DEVTBL_DOC_STARTED;
    }
    mpfwr_destroydlg(d, b);
    if (!mpfwr066_clsemf(s, d, b, 1)) return -1;
    if (b->printerDc) ExApi_DeleteDC(b->printerDc, &error);
    b->printerDc = nullptr;
    mpccm_SetSlot(int(d->handleIndex), kSlotPrinterDc, 0);
    return 0;
  }
  if (!mpfwr066_clsemf(s, d, b, 1)) return -1;
  // A successful reset returns the same handle, so any other value is a failure.
  if (mpfpg394_resetdc(b->printerDc, d, b) != b->printerDc) {
    mpSpoolStatus(s, d, b, 0x1BBA, 0x0ABE);
    MP_TRACE(s, "mpfwr063_deldcemf", "mpfpg394_resetdc", d->lastSpoolerError);
    return -1;
  }
  // The reset may have changed the resolution, so the stored values are read again.
  mpfwr_readresolution(d, b);
  return 0;
}

namespace {

int referenceFailure(MpStatusContext* s, DWORD error) {
  mpWinStatus(s, "21", 0x02B0, error);
  MP_TRACE(s, "mpfwr038_emfctl", "ExApi_CreateDC", error);
  return -1;
}

HDC referenceContext(const DEVTBL* b, DWORD* error) {
  // The context takes its settings from secondDevMode, so changed page attributes must pass
  // through mpfpg396_DocumentProperties before this call.
  return ExApi_CreateDC(b->driverName, b->printerName, nullptr, b->secondDevMode, error);
}

}  // namespace

int mpfwr038_emfctl(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  DWORD error = 0;
  if (mpOnScreen(d)) {
    // On screen the handle is borrowed from printerDc and must not be deleted separately.
    b->referenceDc = b->printerDc;
  } else {
    if (!b->referenceDc && !(b->referenceDc = referenceContext(b, &error))) return referenceFailure(s, error);
    // The reference context is kept from page to page and rebuilt only when an attribute changed.
    // It is set to null after deletion, so a failed merge leaves no dead handle and the next call
    // creates a new one.
    if (mpfop_pagedevmode(d, b)) {
      ExApi_DeleteDC(b->referenceDc, &error);
      b->referenceDc = nullptr;
      if (mpfpg396_DocumentProperties(d, b, b->owner, b->printer, b->printerName, b->secondDevMode, b->thirdDevMode,
                                      DM_IN_BUFFER | DM_OUT_BUFFER) < 0) {
        mpWinStatus(s, "86", 0x0ABD, d->lastSpoolerError);
        MP_TRACE(s, "mpfwr038_emfctl", "mpfpg396_DocumentProperties", d->lastSpoolerError);
        return -1;
      }
      if (!(b->referenceDc = referenceContext(b, &error))) return referenceFailure(s, error);
    }
  }
  if (mpfwr_nextemf(s, d, b) < 0) {
    mpWinStatus(s, "21", 0x02B0, 0);
    MP_TRACE(s, "mpfwr038_emfctl", "mpfwr064_opnemf", 0);
    return -1;
  }
  mpfwr_mapmode(d, b, b->drawing);
  mpfwr_origin(d, b);
  // A skipped page still gets its metafile, mapping and origin, but no overlays or background.
  if (d->skipMode) return 0;
  if (mpfvd094_ovlent(s, d, b, 2) < 0) return -1;
  return mpfwr037_bkptn(s, d, b);
}

int mpfmt_deltmpf(MpStatusContext* s, DITBL* d, MpDeviceHead* head, const MpTempFileList* files, int closeFlag) {
  if (d->pageSelectionSkip) return 0;
  // The cast works only if head is the first part of a DEVTBL, so callers must pass the head of a
  // complete table.
  auto* b = reinterpret_cast<DEVTBL*>(head);
  if (closeFlag == 1 && !mpfwr066_clsemf(s, d, b, 1)) return -1;
  if (!files || !files->names) return 0;
  // Both limits apply, so a used count larger than the list can't read past its end. Empty names,
  // left by a failed creation, are passed over.
  for (WORD i = 0; i < files->used && i < files->count; ++i) {
    DWORD error = 0;
    // A file already gone is no failure: the list only names what to remove.
    if (files->names[i][0]) ExMpFilUrlDeleteFile(d->module, files->names[i], 0, &error);
  }
  return 0;
}
