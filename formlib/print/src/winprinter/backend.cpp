// The printer seam table of the Windows printer back-end.
#include "winprinter.h"

namespace {

MpDeviceHead* openEntry(MpStatusContext* s, DITBL* d) { return mpfop_open(s, d); }

DEVTBL* blockOf(MpDeviceHead* b) { return reinterpret_cast<DEVTBL*>(b); }

// Page control, page set, sheet insert, sheet eject and print; print clear
// does nothing on a Windows printer.
int controlEntry(MpStatusContext* s, DITBL* d, MpDeviceHead* b, int control) {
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

int readEntry(MpStatusContext*, DITBL*, MpDeviceHead*, int, void*) { return 0; }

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

// The device command handlers: a null routine lets the core move the
// position itself and draws nothing, until the drawing entries come.
const MpCommandRoutines kCommands = [] {
  MpCommandRoutines c{};
  c.carriageReturn = carriageReturnEntry;
  c.horizontalPosition = positionEntry;
  c.ruledLine = ruledLineEntry;
  c.box = boxEntry;
  c.barcodeData = barcodeDataEntry;
  c.barcodeBars = barcodeBarsEntry;
  c.deleteTemporaryFiles = mpfmt_deltmpf;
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
  t.commands = &kCommands;
  t.text = &kMpWinTextRoutines;
  t.codes = &kMpWinCodeRoutines;
  return t;
}();

}  // namespace

const MpBackendTable* mpWinPrinterTable() { return &kTable; }
