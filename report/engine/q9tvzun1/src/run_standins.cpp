// The entry's calls into the report run and multi-form input, with the
// least behaviour until those parts of the engine come: the run reads its
// own options and succeeds, multi-form input cannot start.
#include "entry_options.h"
#include "input_records.h"

int Plenvmain(int argc, char** argv, int, PvEnvTbl*) {
  ZunDbTbl* db = InitDbTbl();
  if (!db) {
    zunerr(10, ZUN_MSG_ERROR);
    return -1;
  }
  const int result = PvReadRunOptions(argc, argv, db);
  PvDbTblFree(&db);
  return result;
}

int PvMFStart(PvEnvTbl*) { return -1; }

// Multi-form input cannot start yet (PvMFStart refuses it): a record is
// taken whole.
const char* PvMFDataChek(ZunRunTbl*, const char* record, int) { return record; }
