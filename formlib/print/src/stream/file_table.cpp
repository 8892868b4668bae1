// The file table: the seam the core calls for file outputs, dispatching
// by printer model kind (14 this back-end, 15 the PDF back-end), and the
// page control entries, carriage return and horizontal position.
#include "device_commands.h"
#include "engine.h"
#include "pdf/pdf_backend.h"
#include "stream/stream_backend.h"
#include "winprinter/text.h"
#include "xml/xml_backend.h"

namespace {

int refuse(MpStatusContext* s, const char* routine) {
  mpStatus(s, streamStatus("09", 0x3db0));
  MP_TRACE(s, routine, nullptr, 0);
  return -1;
}

// A failed overlay registration of a PDF page that continues: the first
// such failure becomes the output's deferred error.
bool defersOverlayError(MpStatusContext* s, DITBL* d) {
  if (!d->pdf.continueOnError) return false;
  if (!d->deferredStatus || mpIsOk(d->deferredStatus)) {
    d->deferredStatus = s->status;
    d->deferredDetail = s->detail;
  }
  mpccm_StatusReset(s);
  return true;
}

int controlEntry(MpStatusContext* s, DITBL* d, MpDeviceHead* b, int control) {
  switch (control) {
    case 1:
      return mpstm_pgctl(s, d, b);
    case 2:
      return mpstm_pgset(s, d, b);
    case 3:
      return mpstm_csins(s, d);
    case 4:
      return mpstm_csejc(s, d);
    default:  // 5 print, 6 print clear
      return mpstm_print(s, d);
  }
}

// The page's output kind is set by page control; nothing to choose here.
int pageStartEntry(MpStatusContext*, DITBL*, MpDeviceHead*) { return 0; }

// Kind 15 takes the PDF back-end's converters; the others the Windows
// back-end's set-up, which the stream device block shares.
bool isPdf(const DITBL* d) { return d->printer && d->printer->modelKind == MP_PRINTER_PDF; }
MpDeviceHead* blockOf(DITBL* d) { return d->output ? mpccm_GetDevtbl(d->output) : nullptr; }

void singleByteEntry(DITBL* d, PRINF* p, MpConversionRecord* r) {
  if (isPdf(d))
    mppdf_ankcnv(d, blockOf(d), r);
  else
    mpfwr_ankcnv(d, p, r);
}
void doubleByteEntry(DITBL* d, PRINF* p, MpConversionRecord* r) {
  if (isPdf(d))
    mppdf_jpncnv(d, blockOf(d), r);
  else
    mpfwr_jpncnv(d, p, r);
}
int changeEntry(DITBL* d, PRINF* p, int codeSystem) {
  return isPdf(d) ? mppdf_chgiconv(d, blockOf(d), codeSystem) : mpfwr33C_chgiconv(d, p, codeSystem);
}

const MpCodeRoutines kCodes = {singleByteEntry, doubleByteEntry, changeEntry,  mpfcm_CodeCheck,
                               mpfcd_reccode,   mpfcd_outcode,   mpfcd_devcode};

// PDF text is two bytes a character, the UCS-2 code high byte first, when
// the output code is Unicode; the core's text is in the extended Unicode
// form (one byte for an ANK character, a four-byte escape for any other).
// Entries already in two bytes and glyph-file escapes stay as they are.
void pdfCodes(const DITBL* d, MpCharTable* t) {
  if (!isPdf(d) || !d->module || !d->output || d->output->codeSystems[1] != 16) return;
  for (DWORD i = 0; i < t->count; ++i) {
    MpCharEntry& e = t->entries[i];
    if ((e.length != 1 && e.length != 4) || e.escapeKind > 1) continue;
    BYTE ucs2[8] = {};
    DWORD written = 0, consumed = 0;
    if (ExMpCodStrExtUniToUCS2(d->module, ucs2, e.character, e.length, EXMP_CODE_UCS2_BE, nullptr, 0, &written,
                               &consumed) != 0 ||
        written < 2)
      continue;
    e.character[0] = ucs2[0];
    e.character[1] = ucs2[1];
    e.character[2] = e.character[3] = 0;
    e.length = 2;
  }
}

// Character metrics: the PDF back-end's for kind 15, the core's stream
// metrics otherwise (fixed pitch, no widths of their own).
void charSizeEntry(DITBL* d, MpDeviceHead* b, MpCharTable* t) {
  if (isPdf(d))
    mppdf_chrsize(d, b, t);
  else
    mpfcm_StmCharInfo(d, b, t);
}
// The character information of file outputs: the PDF back-end's widths
// (its codes in UCS-2 first); the stream has none of its own and answers 0.
int mpfcm_StmCharInfo2(DITBL* d, MpDeviceHead* b, MpCharTable* t) {
  if (!isPdf(d)) return 0;
  pdfCodes(d, t);
  return kPdfTextRoutines.charInfo(d, b, t);
}
int writeEntry(MpStatusContext* s, DITBL* d, MpDeviceHead* b, MpCharTable* t) {
  pdfCodes(d, t);
  return mpfwr_stmwrt(s, d, b, t);
}

const MpTextRoutines kText = {charSizeEntry, mpfcm_StmCharInfo2, writeEntry, nullptr, nullptr, nullptr};

const MpCommandRoutines kCommands = [] {
  MpCommandRoutines c{};
  c.carriageReturn = mpstm_cr;
  c.horizontalPosition = mpstm_hpa;
  c.ruledLine = mpfvd_stmksn;
  c.box = mpfvd_stmbox;
  c.barcodeData = mpfwr_stmbcd;
  c.barcodeBars = mpfwr_stmrbcd;
  c.mediaLoad = mpfmd_stmvdget;
  c.mediaDraw = mpfmd_stmvdwrt;
  c.mediaRelease = [](MpStatusContext* s, DITBL* d, MpDeviceHead* b, void* media) { mpfmd_stmvddel(s, d, b, media); };
  c.deleteTemporaryFiles = mpfmt_stmdeltmpf;
  c.mediaStart = mpfmd_stmvdstr;
  c.mediaUse = mpfmd_stmvuet;
  c.mediaGraphics = mpfmd_stmgraph;
  c.mediaEnd = mpfmd_stmvdend;
  c.mediaReset = mpfmd_stmvdrst;
  c.oleDraw = mpfol_stmole2wrt;
  return c;
}();

const MpBackendTable kTable = [] {
  MpBackendTable t{};
  t.chooseKind = mpfop_stmtype;
  t.open = mpfop_stmopn;
  t.control = controlEntry;
  t.pageStart = pageStartEntry;
  t.close = mpfcl_stmcls;
  t.commands = &kCommands;
  t.text = &kText;
  t.codes = &kCodes;
  t.margins = mpfop_stmphysofs;
  t.xml = mpXmlRoutines();
  return t;
}();

}  // namespace

const MpBackendTable* mpStreamFileTable() { return &kTable; }

int mpstm_pgctl(MpStatusContext* s, DITBL* d, MpDeviceHead* b) {
  switch (d->printer->modelKind) {
    case MP_PRINTER_STREAM:
      return mpqkv_pgctl(s, d, streamOf(b));
    case MP_PRINTER_PDF:
      if (mppdf_regovl(s, d, b) != 0 && !defersOverlayError(s, d)) {
        MP_TRACE(s, "mpstm_pgctl", "mppdf_regovl", 0);
        return -1;
      }
      return mppdf_pgctl(s, d, b);
    default:
      return refuse(s, "mpstm_pgctl");
  }
}

int mpstm_pgset(MpStatusContext* s, DITBL* d, MpDeviceHead* b) {
  switch (d->printer->modelKind) {
    case MP_PRINTER_STREAM:
      return mpqkv_pgset(s, d, streamOf(b));
    case MP_PRINTER_PDF:
      return mppdf_pgset(s, d, b);
    default:
      return refuse(s, "mpstm_pgset");
  }
}

int mpqkv_pgset(MpStatusContext* s, DITBL*, StreamDevice* stream) {
  if (streamEntry<QkChgpagFn>(stream, kQkChgpag)(stream->stream) == 0) return 0;
  const LONG code = streamError(stream);
  mpStatus(s, streamStatus(code >= 2004 && code <= 2005 ? "GG" : "09", 0x4db1), code);
  MP_TRACE(s, "mpqkv_pgset", "QK_Mchgpag", DWORD(code));
  return -1;
}

int mpstm_cr(MpStatusContext*, DITBL*, MpDeviceHead* b) {
  b->currentX = b->originX;
  return 0;
}

int mpstm_hpa(MpStatusContext*, DITBL*, MpDeviceHead* b, LONG x) {
  b->currentX = x + b->originX;
  return 0;
}
