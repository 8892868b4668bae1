// The printer seam table of the Windows printer back-end.
#include "winprinter.h"

namespace {

// Joins the core's back-end interface to this printer's own routines. The thin entries turn the
// device head the core holds back into a DEVTBL and pass the other arguments on, and a routine's
// result goes back unchanged. Two constant tables gather them: the command table hangs by address
// on the back-end table, and mpWinPrinterTable hands out the outer one. The adapters keep no state
// of their own; what a call needs comes with it in the DITBL and the device block.
MpDeviceHead* openEntry(MpStatusContext* s, DITBL* d) { return mpfop_open(s, d); }

// The address is taken over without adjustment, so the head must sit at offset 0 of DEVTBL and the
// block must belong to this back-end. A null pointer stays null.
DEVTBL* blockOf(MpDeviceHead* b) { return reinterpret_cast<DEVTBL*>(b); }

// Page control, page set, sheet insert, sheet eject and print; print clear
// does nothing on a Windows printer.
int controlEntry(MpStatusContext* s, DITBL* d, MpDeviceHead* b, int control) {
  // Numbers outside 1 to 5 reach the default and give 0 without touching the device, which is how
  // print clear passes through.
  switch (control) {
    case 1:
      return mpfwr_pgctl(s, d, blockOf(b));
    case 2:
      return mpfwr032_pgset(s, d, blockOf(b));
    case 3:
      return mpfwr033_csins(s, d, blockOf(b));
    case 4:
      return mpfwr034_csejc(s, d, blockOf(b));
    case 5:
      return mpfwr035_print(s, d, blockOf(b));
    default:
      return 0;
  }
}

int pageStartEntry(MpStatusContext* s, DITBL* d, MpDeviceHead* b) { return mpfop_prtmethod(s, d, b); }

// The printer's unprintable margins, which the core's postal-code boxes
// and N-up sheets keep clear of.
void marginsEntry(DITBL* d, MpDeviceHead* b, LONG out[2]) { mpfop_physofs(d, blockOf(b), out); }
// The DITBL is dropped: the lookup needs only the block and the paper name, and answers through
// the two output pointers.
void paperSizeEntry(DITBL*, MpDeviceHead* b, const char* name, LONG* width, LONG* height) {
  mpfop_papersize(blockOf(b), name, width, height);
}

// ID reads (kind 1) and barcode reads (kind 2) come from the special device.
int readEntry(MpStatusContext* s, DITBL* d, MpDeviceHead* b, int kind, void* data) {
  // The kind alone decides what data points to, and the cast is unchecked: the caller must pass an
  // MpIdReadBlock with 1 and an MpBarcodeReadBlock with 2. Other kinds give 0 and leave the data
  // as it was.
  if (kind == 1) return mpfrd040_idrd(s, d, blockOf(b), static_cast<MpIdReadBlock*>(data));
  if (kind == 2) return mpfrd041_bcdrd(s, d, blockOf(b), static_cast<MpBarcodeReadBlock*>(data));
  return 0;
}

int postalCodeEntry(MpStatusContext* s, DITBL* d, MpDeviceHead* b, const BYTE* record) {
  return mpfwr046_post(s, d, blockOf(b), record);
}
int idWriteEntry(MpStatusContext* s, DITBL* d, MpDeviceHead* b, const BYTE* header, const BYTE* data, WORD length) {
  return mpfwr048_wrid(s, d, blockOf(b), header, data, length);
}

int carriageReturnEntry(MpStatusContext* s, DITBL* d, MpDeviceHead* b) { return mpfwr022_cr(s, d, blockOf(b)); }
int positionEntry(MpStatusContext* s, DITBL* d, MpDeviceHead* b, LONG x) { return mpfwr023_hpa(s, d, blockOf(b), x); }

int ruledLineEntry(MpStatusContext* s, DITBL* d, MpDeviceHead* b, const BYTE* rule) {
  return mpfvd021_ksn(s, d, blockOf(b), rule);
}
int boxEntry(MpStatusContext* s, DITBL* d, MpDeviceHead* b, const BYTE* box) {
  return mpfvd022_box(s, d, blockOf(b), box);
}
int barcodeDataEntry(MpStatusContext* s, DITBL* d, MpDeviceHead* b, const BYTE* header, const BYTE* data, WORD length) {
  return mpfwr049_wrbcd(s, d, blockOf(b), header, data, length);
}
int barcodeBarsEntry(MpStatusContext* s, DITBL* d, MpDeviceHead* b, const BYTE* header, const BYTE* data, WORD length) {
  return mpfwr030_wrrbc(s, d, blockOf(b), header, data, length);
}

// Media cross the interface as a plain void*. The value is the global memory handle itself, so the
// core should hand back what mediaLoad gave it and not read through it.
HGLOBAL mediaOf(void* media) { return static_cast<HGLOBAL>(media); }

void* mediaLoadEntry(MpStatusContext* s, DITBL* d, MpDeviceHead* b, LPCSTR file, int kind, int* loaded, int remove) {
  return mpfmd021_vdget(s, d, blockOf(b), file, kind, loaded, remove);
}
int mediaDrawEntry(MpStatusContext* s, DITBL* d, MpDeviceHead* b, void* media, const RECT* rectangle, int option) {
  return mpfmd025_vdwrt(s, d, blockOf(b), mediaOf(media), rectangle, option);
}
void mediaReleaseEntry(MpStatusContext* s, DITBL* d, MpDeviceHead* b, void* media) {
  mpfmd027_vddel(s, d, blockOf(b), mediaOf(media));
}
int mediaStartEntry(MpStatusContext* s, DITBL* d, MpDeviceHead* b) { return mpfmd020_vdstr(s, d, blockOf(b)); }
int mediaUseEntry(MpStatusContext* s, DITBL* d, MpDeviceHead* b) { return mpfmd022_vduet(s, d, blockOf(b)); }
int mediaGraphicsEntry(MpStatusContext* s, DITBL* d, MpDeviceHead* b) { return mpfmd023_graph(s, d, blockOf(b)); }
int mediaEndEntry(MpStatusContext* s, DITBL* d, MpDeviceHead* b) { return mpfmd029_vdend(s, d, blockOf(b)); }
int mediaResetEntry(MpStatusContext* s, DITBL* d, MpDeviceHead* b) { return mpfmd030_vdrst(s, d, blockOf(b)); }
int oleEntry(MpStatusContext* s, DITBL* d, MpDeviceHead* b, LPCSTR file, const RECT* rectangle, int mode) {
  return mpfol_ole2wrt(s, d, blockOf(b), file, rectangle, mode);
}

// The device command handlers. Protection marks (command 69) have no
// Windows routine: the executor leaves them out on a Windows printer.
const MpCommandRoutines kCommands = [] {
  // Value-initialisation leaves a slot that is not assigned below at null, and that null is what
  // marks a command without a routine here. A field added to the struct stays null until it is
  // bound in this list.
  MpCommandRoutines c{};
  c.carriageReturn = carriageReturnEntry;
  c.horizontalPosition = positionEntry;
  c.ruledLine = ruledLineEntry;
  c.box = boxEntry;
  c.barcodeData = barcodeDataEntry;
  c.barcodeBars = barcodeBarsEntry;
  c.postalCode = postalCodeEntry;
  c.idWrite = idWriteEntry;
  // Bound without an adapter, so the signature of mpfmt_deltmpf has to match the slot's type
  // exactly.
  c.deleteTemporaryFiles = mpfmt_deltmpf;
  c.mediaLoad = mediaLoadEntry;
  c.mediaDraw = mediaDrawEntry;
  c.mediaRelease = mediaReleaseEntry;
  c.mediaStart = mediaStartEntry;
  c.mediaUse = mediaUseEntry;
  c.mediaGraphics = mediaGraphicsEntry;
  c.mediaEnd = mediaEndEntry;
  c.mediaReset = mediaResetEntry;
  c.oleDraw = oleEntry;
  return c;
}();

const MpBackendTable kTable = [] {
  MpBackendTable t{};
  t.chooseKind = mpfop_PrtType;
  t.open = openEntry;
  t.control = controlEntry;
  t.pageStart = pageStartEntry;
  t.read = readEntry;
  t.close = mpfcl_close;
  t.localTime = mpfcm_GetTime;
  // Only the address is stored, so the command table must stay at namespace scope; a table local
  // to this lambda would be gone when it returns.
  t.commands = &kCommands;
  t.text = &kMpWinTextRoutines;
  t.codes = &kMpWinCodeRoutines;
  t.margins = marginsEntry;
  t.paperSize = paperSizeEntry;
  t.nup = &kMpWinNupRoutines;
  t.overlayReset = mpfvd_ovlreset;
  return t;
}();

}  // namespace

// The table is constant and has static storage, so a caller may keep the pointer and has nothing
// to release.
const MpBackendTable* mpWinPrinterTable() { return &kTable; }
