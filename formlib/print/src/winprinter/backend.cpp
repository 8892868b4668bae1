// The printer seam table of the Windows printer back-end.
#include "winprinter.h"

namespace {

MpDeviceHead* openEntry(MpStatusContext* s, DITBL* d) { return mpfop_open(s, d); }

// Page control, page set, sheet insert, sheet eject and print come with the
// job and page control; print clear does nothing on a Windows printer.
int controlEntry(MpStatusContext*, DITBL*, MpDeviceHead*, int) { return 0; }

int pageStartEntry(MpStatusContext* s, DITBL* d, MpDeviceHead* b) { return mpfop_prtmethod(s, d, b); }

int readEntry(MpStatusContext*, DITBL*, MpDeviceHead*, int, void*) { return 0; }

// The device command handlers: a null routine lets the core move the
// position itself and draws nothing, until the drawing entries come.
const MpCommandRoutines kCommands{};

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
