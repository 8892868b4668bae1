// The PDF back-end's device block, the binding of the writer library, its
// version capabilities, the trial document, the document start and end,
// and the close that releases everything.
#include <cstring>

#include "device_commands.h"
#include "engine.h"
#include "pdf/pdf_backend.h"

namespace {

constexpr int kKindInit = 34;
constexpr int kKindWriter = 35;
constexpr double kIdentity[6] = {1, 0, 0, 1, 0, 0};
constexpr double kTrialPage = 72;  // points

void lockZero() { ExMpModLockThread(0); }
void unlockZero() { ExMpModUnlockThread(0); }
// Stands in for both lock and unlock from version 6010 on, so that pdfLocked needs no case of its
// own.
void noLock() {}

// The three writer options, copied from the device information table.
void takeOptions(DITBL* device, PdfDevice* pdf) {
  // Null becomes an empty string, so later code can test the first character without a null check.
  // Only the pointers are taken: the table's strings have to stay valid as long as the device
  // block uses them.
  pdf->settingFile = device->pdf.settingFile ? device->pdf.settingFile : "";
  pdf->outputFile = device->pdf.outputFile ? device->pdf.outputFile : "";
  pdf->option = device->pdf.option;
}

// Turns a library result into a status and keeps the raw result as its detail.
void failLibrary(MpStatusContext* s, int result, WORD location, const char* routine, const char* callee) {
  mpStatus(s, pdfLibraryStatus(result, location), result);
  MP_TRACE(s, routine, callee, DWORD(result));
}

// Releases a document that is not written.
void dropDocument(PdfDevice* pdf) {
  // Needs the entry points, so it has to run before mppdf_FreePdfLib clears them. Zeroing the
  // document afterwards makes a repeated call do nothing.
  if (pdf->doc.document && pdf->entries.quit) pdfLocked(pdf, pdf->entries.quit, &pdf->doc);
  std::memset(&pdf->doc, 0, sizeof pdf->doc);
}

void removeFile(PdfDevice* pdf, const char* name) {
  // The error is not passed on: a file that cannot be removed does not change the caller's result.
  DWORD error = 0;
  ExMpFilUrlDeleteFile(pdf->module, name, 0, &error);
}

// The unwinding of a failed open after the conversions were opened.
void unwindOpen(PdfDevice* pdf, int failedStep) {
  // The step is the one that failed, as mppdf_open counts them: 2 the conversions, 3
  // mppdf_LoadAsp, 4 the library and all that follows. A failure at 3 therefore closes the
  // conversions and frees the block, while one at 2 frees the block only.
  if (failedStep >= 4) {
    dropDocument(pdf);
    mppdf_FreeFontTbl(pdf);
    mppdf_FreePdfLib(pdf);
    mppdf_FreeAsp(pdf);
  }
  if (failedStep >= 3) mppdf_CloseCode(pdf);
  mppdf_FreeSpace(pdf);
}

}  // namespace

DWORD pdfLibraryStatus(int result, WORD location) {
  if (result == GRAF2PDF_FILE_ERROR) return pdfStatus("18", location);
  if (result == GRAF2PDF_NO_MEMORY) return pdfStatus("21", location);
  return pdfStatus("9M", location);
}

// The device block and its overlay control come from one allocation, so the single handle in
// blockHandle releases both.
PdfDevice* mppdf_GetSpace(MpStatusContext* s, DITBL* device) {
  ExMpSubArea list[] = {
      {nullptr, sizeof(PdfDevice)}, {nullptr, sizeof(PdfOverlayControl)}, {nullptr, EXMP_SUBAREA_END}};
  DWORD error = 0;
  HGLOBAL handle = ExMpMemSpget(list, &error);
  if (!handle) {
    mpStatus(s, pdfStatus("21", 0x0E10), LONG(error));
    MP_TRACE(s, "mppdf_GetSpace", "ExMpMemSpget", error);
    return nullptr;
  }
  auto* pdf = static_cast<PdfDevice*>(list[0].address);
  // Later code relies on the zeros: no modules, no overlay table, no document and version 0 until
  // each is set.
  std::memset(pdf, 0, sizeof *pdf);
  pdf->overlayControl = static_cast<PdfOverlayControl*>(list[1].address);
  std::memset(pdf->overlayControl, 0, sizeof *pdf->overlayControl);
  std::memcpy(pdf->head.tag, "DEVTBL", 7);
  std::memcpy(pdf->overlayControl->tag, "OVLCTL", 7);
  pdf->blockHandle = handle;
  pdf->module = device->module;
  // Library calls are locked until mppdf_ChkVersion finds a version that does without.
  pdf->lock = lockZero;
  pdf->unlock = unlockZero;
  if (mppdf_vdstr(s, device, &pdf->head, 1) != 0) {
    MP_TRACE(s, "mppdf_GetSpace", "mppdf_vdstr", 0);
    // Nothing but this memory exists yet, so it is released directly instead of through
    // mppdf_FreeSpace.
    ExMpMemSpdel(handle);
    return nullptr;
  }
  return pdf;
}

// The block goes last because the releases before it read their handles from it. Those parts may
// already be gone after a normal close; the overlay table and the media area are then skipped.
void mppdf_FreeSpace(PdfDevice* pdf) {
  mppdf_freebarcode(pdf);
  mppdf_freeovltbl(pdf);
  mppdf_vdend(nullptr, nullptr, &pdf->head);  // what an unwound open left
  ExMpMemSpdel(pdf->blockHandle);
}

// If the second module fails the first stays loaded. mppdf_open then unwinds from step 4, where
// mppdf_FreePdfLib unloads whichever of the two is there.
int mpfpdf_LoadPdfLib(MpStatusContext* s, DITBL* device, PdfDevice* pdf) {
  DWORD error = 0;
  pdf->initModule = ExMpModLoad(ExMpModGetName(device->module, kKindInit), &error);
  if (!pdf->initModule) {
    mpStatus(s, pdfStatus("9H", 0x0E10), LONG(error));
    MP_TRACE(s, "mpfpdf_LoadPdfLib", "ExMpModLoad", error);
    return -1;
  }
  pdf->writerModule = ExMpModLoad(ExMpModGetName(device->module, kKindWriter), &error);
  if (!pdf->writerModule) {
    mpStatus(s, pdfStatus("9H", 0x0E11), LONG(error));
    MP_TRACE(s, "mpfpdf_LoadPdfLib", "ExMpModLoad", error);
    return -1;
  }
  return 0;
}

// Binds every entry the back-end may use, but only the six tested below are required. The others
// can be null in older libraries, so a caller has to check an optional entry before using it, as
// the image, overlay and bookmark code does.
int mppdf_GetPdfAdr(MpStatusContext* s, DITBL* device, PdfDevice* pdf) {
  PdfEntries& e = pdf->entries;
  pdfBind(pdf->initModule, "GRAF2PDF_initF", &e.initF);
  pdfBind(pdf->writerModule, "GRAF2PDF_bpag", &e.bpag);
  pdfBind(pdf->writerModule, "GRAF2PDF_epag", &e.epag);
  pdfBind(pdf->writerModule, "GRAF2PDF_moji", &e.moji);
  pdfBind(pdf->writerModule, "GRAF2PDF_gogo", &e.gogo);
  pdfBind(pdf->writerModule, "GRAF2PDF_QFontInfo", &e.fontInfo);
  pdfBind(pdf->writerModule, "GRAF2PDF_Qgogo", &e.quickGogo);
  pdfBind(pdf->writerModule, "GRAF2PDF_QFontInfo2", &e.fontInfo2);
  pdfBind(pdf->writerModule, "GRAF2PDF_version", &e.version);
  pdfBind(pdf->writerModule, "GRAF2PDF_quit", &e.quit);
  pdfBind(pdf->writerModule, "GRAF2PDF_lnes", &e.lines);
  pdfBind(pdf->writerModule, "GRAF2PDF_rect", &e.rectangle);
  pdfBind(pdf->writerModule, "GRAF2PDF_path", &e.path);
  pdfBind(pdf->writerModule, "GRAF2PDF_arctocurve", &e.arcToCurve);
  pdfBind(pdf->writerModule, "GRAF2PDF_fjov", &e.registerOverlay);
  pdfBind(pdf->writerModule, "GRAF2PDF_doov", &e.placeOverlay);
  pdfBind(pdf->writerModule, "GRAF2PDF_ddxy", &e.resolution);
  pdfBind(pdf->writerModule, "GRAF2PDF_fimg", &e.image);
  pdfBind(pdf->writerModule, "GRAF2PDF_fimm", &e.maskedImage);
  pdfBind(pdf->writerModule, "GRAF2PDF_olol", &e.outline);
  pdfBind(pdf->writerModule, "GRAF2PDF_bcdeGetFunc", &e.barcodeKinds);
  pdfBind(pdf->writerModule, "GRAF2PDF_bcde", &e.barcode);
  pdfBind(pdf->writerModule, "GRAF2PDF_mbcd", &e.barcodeAddOn);
  pdfBind(pdf->writerModule, "GRAF2PDF_bcdeQuery", &e.barcodeQuery);
  pdfBind(pdf->writerModule, "GRAF2PDF_titl", &e.title);
  if (!e.initF || !e.bpag || !e.epag || !e.moji || !e.gogo || !e.fontInfo) {
    mpStatus(s, pdfStatus("9H", 0x0E13));
    MP_TRACE(s, "mppdf_GetPdfAdr", "ExMpModGetAddress", 0);
    return -1;
  }
  // For a text option of at most 1 the second text function takes the place of the first if the
  // library has it. A local pointer is used so that a library without it keeps the entry already
  // bound.
  if (device->pdf.textOption <= 1) {
    decltype(&GRAF2PDF_moji2) second = nullptr;
    pdfBind(pdf->writerModule, "GRAF2PDF_moji2", &second);
    if (second) e.moji = second;
  }
  return 0;
}

void mppdf_FreePdfLib(PdfDevice* pdf) {
  if (pdf->initModule) ExMpModUnload(pdf->initModule);
  if (pdf->writerModule) ExMpModUnload(pdf->writerModule);
  pdf->initModule = pdf->writerModule = nullptr;
  // The addresses point into the modules just unloaded. Clearing them lets tests such as the one
  // in dropDocument see that nothing can be called any more.
  pdf->entries = PdfEntries{};
}

// Adds the abilities of the loaded version to the printer information. Each threshold includes the
// lower ones: 7010 also passes the tests for 5020, 6010 and 6020.
void mppdf_ChkVersion(DITBL* device, PdfDevice* pdf) {
  pdf->lock = lockZero;
  pdf->unlock = unlockZero;
  if (!pdf->entries.version) return;
  Graf2PdfVersion v{};
  // On failure the version stays 0, which leaves every feature tied to a version switched off and
  // the lock in place.
  if (pdfLocked(pdf, pdf->entries.version, &v) != 0) return;
  // Major 80 and minor 10 give 8010, the form in which all version limits of the back-end are
  // written.
  const int version = v.major * 100 + v.minor;
  pdf->version = version;
  PRINF* p = device->printer;
  if (version >= 5020) {
    p->commandSupport |= MP_CMDSUP_BARCODE_BARS;
    p->functionFlags |= 0x0300;
    p->commandMasks[0] |= 0x0800;
  }
  if (version >= 6010) {
    p->capByte2 |= 0x06;
    p->commandSupport |= 0x1000;
    // Replaced only after the version call, which itself still ran under the lock.
    pdf->lock = pdf->unlock = noLock;
  }
  if (version >= 6020) {
    p->capByte1 |= 0x04;
    // The version alone is not enough: the second font query must have been bound as well.
    pdf->formTwo = pdf->entries.fontInfo2 != nullptr;
  }
  if (version >= 7010) {
    p->capByte1 |= 0x10;
    p->capByte2 |= 0x08;
  }
  if (version >= 8010) p->capByte1 |= 0x40;
}

// Proves the setting file and the output path before any real page is made, by writing a one-page
// document under the output name and deleting it again. An unusable path thus fails the open, not
// the end of the job.
int mppdf_ChkOutPdf(MpStatusContext* s, DITBL* device, PdfDevice* pdf) {
  takeOptions(device, pdf);
  // Without an output name the file gets a temporary name at the end:
  // there is no path to prove.
  if (!*pdf->outputFile) return 0;
  std::memset(&pdf->doc, 0, sizeof pdf->doc);
  const PdfEntries& e = pdf->entries;
  int result = pdfLocked(pdf, e.initF, &pdf->doc, pdf->settingFile);
  if (result != 0) {
    failLibrary(s, result, 0x4E10, "mppdf_ChkOutPdf", "GRAF2PDF_initF");
    std::memset(&pdf->doc, 0, sizeof pdf->doc);
    return -1;
  }
  const char* callee = "GRAF2PDF_bpag";
  // Page 1, unscaled and 72 points square, is all the trial needs to have something to write.
  result = pdfLocked(pdf, e.bpag, &pdf->doc, LONG(1), kIdentity, kTrialPage, kTrialPage);
  if (result == 0) {
    callee = "GRAF2PDF_epag";
    result = pdfLocked(pdf, e.epag, &pdf->doc);
  }
  if (result != 0) {
    failLibrary(s, result, 0x4E10, "mppdf_ChkOutPdf", callee);
    dropDocument(pdf);
    return -1;
  }
  // The quicker write is preferred for the trial where the library has it; the real output in
  // mppdf_EndPdf uses the normal one.
  result = pdfLocked(pdf, e.quickGogo ? e.quickGogo : e.gogo, &pdf->doc, pdf->outputFile);
  // After a write call the document counts as finished whatever the result, so it is cleared here
  // and not passed to the quit entry.
  std::memset(&pdf->doc, 0, sizeof pdf->doc);
  if (result != 0) {
    failLibrary(s, result, 0x4E10, "mppdf_ChkOutPdf", "GRAF2PDF_gogo");
    return -1;
  }
  removeFile(pdf, pdf->outputFile);
  return 0;
}

// Starts the real document in the same field the trial used, so the trial must have finished with
// it. A failed start zeroes the field, and the unwinding then finds no document to quit.
int mppdf_StartPdf(MpStatusContext* s, DITBL* device, PdfDevice* pdf) {
  takeOptions(device, pdf);
  std::memset(&pdf->doc, 0, sizeof pdf->doc);
  const int result = pdfLocked(pdf, pdf->entries.initF, &pdf->doc, pdf->settingFile);
  if (result != 0) {
    failLibrary(s, result, 0x4E10, "mppdf_StartPdf", "GRAF2PDF_initF");
    std::memset(&pdf->doc, 0, sizeof pdf->doc);
    return -1;
  }
  // The job title names the document, as it names the spooler's job.
  if (pdf->entries.title && device->documentName && *device->documentName)
    pdfLocked(pdf, pdf->entries.title, &pdf->doc, device->documentName);
  // mppdf_pgstr numbers each page as this count plus one, so the first page is 1.
  pdf->pagesEnded = 0;
  return 0;
}

// Builds the back-end in order of dependence and returns the block's head, or null after undoing
// what was done. The caller gives the head back to mpfpdf_close.
MpDeviceHead* mppdf_open(MpStatusContext* s, DITBL* device) {
  PdfDevice* pdf = mppdf_GetSpace(s, device);
  if (!pdf) {
    MP_TRACE(s, "mppdf_open", "mppdf_GetSpace", 0);
    return nullptr;
  }
  // Names the step in progress, so that unwindOpen knows how far the open came.
  int step = 2;
  bool ok = mppdf_OpenCode(s, device, pdf) == 0;
  if (ok) ok = (step = 3, mppdf_LoadAsp(s, device, pdf) == 0);
  if (ok) {
    step = 4;
    ok = mpfpdf_LoadPdfLib(s, device, pdf) == 0 && mppdf_GetPdfAdr(s, device, pdf) == 0;
  }
  if (ok) {
    mppdf_ChkVersion(device, pdf);
    // Has to follow mppdf_ChkVersion, which sets the printer flags according to the library's
    // version.
    mpDeriveCommandCapabilities(device->printer);
    // The checks stop at the first failure. All three belong to step 4, so the unwinding drops a
    // document that was started even when only the font table failed.
    ok = mppdf_ChkOutPdf(s, device, pdf) == 0 && mppdf_StartPdf(s, device, pdf) == 0 &&
         mppdf_InitFontTbl(s, device, pdf) == 0;
  }
  if (!ok) {
    MP_TRACE(s, "mppdf_open", nullptr, 0);
    unwindOpen(pdf, step);
    return nullptr;
  }
  return &pdf->head;
}

// Writes the document and reports -1 if that fails. The library, its entries and the output name
// must still be there, which is why the close calls this first.
int mppdf_EndPdf(MpStatusContext* s, DITBL* device, PdfDevice* pdf) {
  const char* name = pdf->outputFile;
  DWORD error = 0;
  if (!name || !*name) {
    char folder[EXMP_PATH_SIZE] = "";
    char temporary[EXMP_PATH_SIZE] = "";
    if (ExMpFilGetTempPath(folder, &error) != 0) {
      mpStatus(s, pdfStatus("18", 0x0E20), LONG(error));
      dropDocument(pdf);
      return -1;
    }
    if (ExMpFilGetTempFile(folder, "mpd", temporary, &error) != 0) {
      mpStatus(s, pdfStatus("18", 0x0E21), LONG(error));
      dropDocument(pdf);
      return -1;
    }
    // Only the base of the temporary name is used. The output goes to the same base with the
    // extension pdf, so a file under the first name would be left behind.
    removeFile(pdf, temporary);
    char base[EXMP_PATH_SIZE] = "";
    ExMpFilSplitPath(temporary, folder, base, nullptr, 1);
    ExMpFilCreatePath(folder, base, "pdf", pdf->temporaryOutput);
    name = pdf->temporaryOutput;
  }
  // A page still open is not ended: what it holds is not written.
  if (pdf->pageOpen) MP_TRACE(s, "mppdf_EndPdf", nullptr, 0);
  // An output without a finished page writes no file and still counts as a success; the started
  // document is only released.
  if (pdf->pagesEnded == 0) {
    dropDocument(pdf);
    return 0;
  }
  const int result = pdfLocked(pdf, pdf->entries.gogo, &pdf->doc, name);
  std::memset(&pdf->doc, 0, sizeof pdf->doc);
  // The log gets the file before the removal below can take it away.
  MpLogTrc_DownloadFile(s, 0, name);
  if (result != 0) failLibrary(s, result, 0x4E20, "mppdf_EndPdf", "GRAF2PDF_gogo");
  // After a failed write the file is removed too, so no partial output remains.
  if (result != 0 || device->pdf.deleteOutput) removeFile(pdf, name);
  return result == 0 ? 0 : -1;
}

int mpfpdf_close(MpStatusContext* s, DITBL* device, MpDeviceHead* block) {
  // The cast requires the head to be the first member of PdfDevice.
  auto* pdf = reinterpret_cast<PdfDevice*>(block);
  // Every step runs whatever the earlier ones gave.
  const int result = mppdf_EndPdf(s, device, pdf);
  // Unloading is possible only now that the document has been written or dropped, since both go
  // through the library's entries.
  mppdf_FreePdfLib(pdf);
  mppdf_FreeAsp(pdf);
  mppdf_CloseCode(pdf);
  mppdf_freeovltbl(pdf);
  mppdf_vdend(s, device, block);
  mppdf_FreeFontTbl(pdf);
  mppdf_FreeSpace(pdf);
  return result;
}

// Assigns the values every version has. mppdf_ChkVersion later adds bits to them, so running this
// afterwards would erase what it found: capByte2 starts as 0x01, becomes 0x07 at 6010 and 0x0F at
// 7010.
void mppdf_SetPrinf(const DolpEnvRecord*, DITBL* device) {
  PRINF* p = device->printer;
  p->outputClass = 1;
  p->printerClass = 5;
  // Bit 0x0001 is the one mppdf_regovl tests before it registers overlays.
  p->functionFlags = 0x0017;
  p->capByte2 = 0x01;
  p->colour = 1;
  p->capWord6 = 0xFFFFFFFFu;
  p->capByte7 = 7;
  p->capByte8 = 16;
  p->duplexForms = 0x20;
  p->capWord10 = 1;
  p->capByte11 = 1;
  p->modelKind = MP_PRINTER_PDF;
  p->commandMasks[0] = 0x071F;
  p->commandMasks[1] = 0x671F;
  p->overlayCapability = 0x69;
  p->resolutionX = 72;
  p->resolutionY = 72;
  p->generalDriver = 1;
}
