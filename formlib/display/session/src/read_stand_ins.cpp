// The least behaviour of the read's calls into later parts: no selection
// field is pressed yet; key events find no handler yet and are consumed
// with the error sound.
#include "read_stand_ins.h"

#include "navigation.h"

void MdfEndSelectMode(PCT*) {}

namespace {

LONG refuseEvent(PCT* io) {
  MdwSound(io->session, 0, 0, 0);
  return 0;
}

}  // namespace

LONG MdfKeyDispatch(PCT* io, BYTE*) { return refuseEvent(io); }
