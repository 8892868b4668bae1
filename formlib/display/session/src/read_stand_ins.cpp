// The least behaviour of the read's calls into later parts: no selection
// field is pressed yet, and no exchange runs, so there is no status to
// report; the error display makes the first error field current without
// emphasising it; key events find no handler yet and are consumed with the
// error sound.
#include "read_stand_ins.h"

#include "navigation.h"

void MdfEndSelectMode(PCT*) {}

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

LONG MdfKeyDispatch(PCT* io, BYTE*) { return refuseEvent(io); }
