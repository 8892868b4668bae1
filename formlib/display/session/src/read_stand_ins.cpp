// The least behaviour of the read's calls into later parts: no exchange
// runs, so there is no status to report; the error display makes the
// first error field current without emphasising it; the input events but
// keys find no handler yet and are consumed with the error sound (a touch
// event does nothing).
#include "read_stand_ins.h"

#include "navigation.h"

void MdfReportDdeStatus(PCT* io) { io->ddeStatus = 0; }

void MdfShowErrorFields(PCT* io) {
  for (WORD k = 0; k < io->fieldStateCount && io->fieldStates; ++k) {
    if (!(io->fieldStates[k].state & MD_FS_ERROR)) continue;
    io->currentElement = static_cast<WORD>(k + 1);
    return;
  }
}

namespace {

LONG refuseEvent(PCT* io) {
  MdwSound(io->session, 0, 0, 0);
  return 0;
}

}  // namespace

LONG MdfMenuEvent(PCT* io, BYTE*) { return refuseEvent(io); }
LONG MdfButtonEvent(PCT* io, BYTE*) { return refuseEvent(io); }
LONG MdfScrollEvent(PCT* io, BYTE*) { return refuseEvent(io); }
LONG MdfMouseEvent(PCT* io, BYTE*) { return refuseEvent(io); }
LONG MdfDeviceEvent(PCT* io, BYTE*) { return refuseEvent(io); }
LONG MdfTouchEvent(PCT*, BYTE*) { return 0; }
