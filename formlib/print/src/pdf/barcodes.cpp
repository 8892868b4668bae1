// Barcodes of PDF outputs: the record's kind as the library's kind bit,
// its data by the kind's rules, the attribute record, the symbol's area
// (asked of the library for the kinds of a fixed size) and the drawing.
#include <cstring>

#include "engine.h"
#include "pdf/pdf_backend.h"

void mppdf_freebarcode(PdfDevice* pdf) {
  if (pdf->barcodeHandle) {
    ExMpMemUnlock(pdf->barcodeHandle);
    ExMpMemFree(pdf->barcodeHandle);
  }
  pdf->barcodeHandle = nullptr;
  pdf->barcodeData = nullptr;
}
