// Character-control steps of the text commands. Until the code conversion
// of records and the character layout are built, the text stays as it
// stands and a text command's characters go to the back-end's run writer
// as one run at the current position.
#include <cstdlib>

#include "device_commands.h"

// The table keeps the text whole as the line of one run, from the current
// x and on the current line's baseline.
int mpfchr001_setcharctltbl(MpStatusContext* s, DITBL* d, MpDeviceHead* b, const BYTE* text, DWORD length,
                            MpCharTable** table) {
  if (!d->charTable) {
    d->charTable = static_cast<MpCharTable*>(std::calloc(1, sizeof(MpCharTable)));
    if (!d->charTable) {
      mpStatus(s, MpStatusWord('2', '1', 0xb2, 0x00));
      MP_TRACE(s, "mpfchr001_setcharctltbl", "mpfchr000_getcharctltbl", 0);
      return -1;
    }
  }
  MpCharTable* t = d->charTable;
  t->text = text;
  t->textLength = length;
  t->count = t->byteCount = length;
  t->start = 0;
  t->lineCount = length;
  t->startX = b->currentX;
  t->endX = b->currentX;
  t->baselineY = b->currentY + b->print.baselineOffset;
  t->availableWidth = b->print.fieldWidth;
  *table = t;
  return 0;
}

int mpfchr_SingleLine(MpStatusContext*, DITBL*, MpDeviceHead*, MpCharTable*) { return 0; }

int mpfchr300_write(MpStatusContext* s, DITBL* d, MpDeviceHead* b, MpCharTable* table) {
  if (!table || table->lineCount == 0) return 0;
  const MpTextRoutines* text = mpBackendText(d);
  if (!text || !text->runWrite) return 0;
  if (text->runWrite(s, d, b, table) < 0) {
    MP_TRACE(s, "mpfchr300_write", "mpfwr_CharWrite", 0);
    return -1;
  }
  return 0;
}

int mpfchr100_devwrtmain(MpStatusContext* s, DITBL* d, MpDeviceHead* b, MpCharTable* table) {
  if (d->pageSelectionSkip) return 0;
  return mpfchr300_write(s, d, b, table);
}

int mpfchr_StrikeOut(MpStatusContext*, DITBL*, MpDeviceHead*, MpCharTable*) { return 0; }
int mpfchr_Underline(MpStatusContext*, DITBL*, MpDeviceHead*, MpCharTable*) { return 0; }
void mpfchr_FreeTable(MpCharTable*) {}

void mpfchr_ReleaseTable(DITBL* d) {
  std::free(d->charTable);
  d->charTable = nullptr;
}
