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

int PvMFOutputWhitePages(ZunRunTbl*, PvEnvTbl*, PrMAParam*, WORD*) { return 0; }
int PvMFChangeAttrFormSize(ZunRunTbl*, const char*, const char*, WORD*) { return 0; }
int PvMFChangeAttributes(ZunRunTbl*, PvEnvTbl*, PrMAParam*, WORD*) { return 0; }
int PvAttrParseDataAttributes(ZunRunTbl*) { return 1; }
int PvMFConvertPMToOAPages(PvEnvTbl*, int pages) { return pages; }
