// Page control and page set of PDF outputs: a page begun at the paper
// size of the device information table (A4 when it gives none) with the
// identity matrix, and ended and counted. Overlays, scaling and the
// print offsets come with the overlay drawing.
#include "engine.h"
#include "pdf/pdf_backend.h"

namespace {

constexpr LONG kA4Width = 59527;  // 1/100 point
constexpr LONG kA4Height = 84188;

}  // namespace

int mppdf_regovl(MpStatusContext*, DITBL*, MpDeviceHead*) { return 0; }

int mppdf_pgctl(MpStatusContext* s, DITBL* device, MpDeviceHead* block) {
  PdfDevice* pdf = pdfOf(block);
  const bool given = device->paperWidth > 0 && device->paperHeight > 0;
  pdf->pageWidth = (given ? device->paperWidth : kA4Width) / 100.0;
  pdf->pageHeight = (given ? device->paperHeight : kA4Height) / 100.0;
  pdf->scaledWidth = pdf->pageWidth * 100;
  pdf->scaledHeight = pdf->pageHeight * 100;
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  const int result = pdfLocked(pdf, pdf->entries.bpag, &pdf->doc, LONG(pdf->pagesEnded + 1),
                               static_cast<const double*>(identity), pdf->pageWidth, pdf->pageHeight);
  if (result != 0) {
    mpStatus(s, pdfLibraryStatus(result, 0x4E30), result);
    MP_TRACE(s, "mppdf_pgctl", "GRAF2PDF_bpag", DWORD(result));
    return -1;
  }
  pdf->pageOpen = 1;
  return 0;
}

int mppdf_pgset(MpStatusContext* s, DITBL*, MpDeviceHead* block) {
  PdfDevice* pdf = pdfOf(block);
  const int result = pdfLocked(pdf, pdf->entries.epag, &pdf->doc);
  pdf->pageOpen = 0;
  if (result != 0) {
    mpStatus(s, pdfLibraryStatus(result, 0x4E31), result);
    MP_TRACE(s, "mppdf_pgset", "GRAF2PDF_epag", DWORD(result));
    return -1;
  }
  ++pdf->pagesEnded;
  return 0;
}
