// The least behaviour of the calls that the report run makes into parts of
// the engine still being built (pending_calls.h).
#include "pending_calls.h"

int InitFrameTable(ZunRunTbl*) {
  zunerr(178, ZUN_MSG_ERROR, "InitFrameTable", 0L);
  return -1;
}
int ZunFrame(ZunRunTbl*) {
  zunerr(178, ZUN_MSG_ERROR, "ZunFrame", 0L);
  return -1;
}

