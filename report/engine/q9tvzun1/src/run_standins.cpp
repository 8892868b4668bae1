// The entry's calls into the report run, multi-form input and Base64
// barcode data, with the least behaviour until those parts of the engine
// come: the run reads its own options and succeeds, multi-form input
// cannot start, Base64 data cannot be decoded.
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

// Base64 barcode data cannot be decoded until the attribute services come.
int DecodeBase64(const char*, int, char*, int*) { return 175; }
