// The printer's records of the print log: the back-end describes its
// printer (names, handle, context, the capability lists and the paper and
// bin map) in the log's printer record, which the core's hooks hand to the
// print log library when printer logging is on.
#include <algorithm>
#include <cstring>

#include "q9tvmplg/q9tvmplg.h"
#include "winprinter.h"

namespace {

LOGPRTINFO printerRecord(const DEVTBL* b) {
  LOGPRTINFO r{};
  r.printer = b->printer;
  r.printerName = b->printerName;
  r.driverName = b->driverName;
  r.portName = b->portName;
  r.dc = b->printerDc;
  const MpCapabilityLists& l = b->lists;
  // Each name goes with its number: the lists may count fewer names.
  r.binCount = std::min(l.binNameCount, l.binCount);
  r.binNameLength = MP_BIN_NAME;
  r.binNames = l.binNames ? l.binNames[0] : nullptr;
  r.binNumbers = reinterpret_cast<const SHORT*>(l.bins);  // the same 16 bits
  r.paperCount = std::min(l.paperNameCount, l.paperCount);
  r.paperNameLength = MP_PAPER_NAME;
  r.paperNames = l.paperNames ? l.paperNames[0] : nullptr;
  r.paperNumbers = reinterpret_cast<const SHORT*>(l.papers);
  static_assert(sizeof(POINT) == 2 * sizeof(LONG));
  r.paperSizes = reinterpret_cast<const LONG*>(l.paperSizes);  // width, height a paper
  static_assert(sizeof r.mappings == sizeof b->head.paperMap);
  std::memcpy(r.mappings, b->head.paperMap, sizeof r.mappings);
  return r;
}

}  // namespace

void MpLogTrc_PrtInfo(MpStatusContext* s, const DEVTBL* b) {
  const LOGPRTINFO r = printerRecord(b);
  MpLogTrc_PrinterRecords(s, &r);
}

void MpLogTrc_Devmode(MpStatusContext* s, const DEVTBL* b, const DEVMODEA* devMode) {
  const LOGPRTINFO r = printerRecord(b);
  MpLogTrc_DevmodeRecord(s, &r, devMode);
}
