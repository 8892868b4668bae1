// The entry's calls into the report run, multi-form input, Base64 barcode
// data and the calculator, with the least behaviour until those parts of
// the engine come: the run reads its own options and succeeds, multi-form
// input cannot start, Base64 data cannot be decoded, the calculator
// computes nothing.
#include "arithmetic.h"
#include "case_operator.h"
#include "string_operators.h"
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

// Base64 barcode data cannot be decoded until the attribute services come.
int DecodeBase64(const char*, int, char*, int*) { return 175; }

// The expression calculator until it comes: every expression is refused as
// empty (error 11 at its start).
int zuncal(const char*, ZunRunTbl*, MedItem*, int, int) { return 11; }

// The CASE and string operators until they come: their set-up cannot bind
// them (message 175 with the routine's name), their operators fail.
int CaseOperatorSet(ZunRunTbl*, UsrRec*, MedItem*, char**) { return 175; }
int OperateCase(ZunRunTbl*, MedItem*, int, int) { return -1; }
int HeadStrAndTailStrOperatorSet(ZunRunTbl*, UsrRec*, MedItem*) { return 175; }
int XMediaOperatorSet(ZunRunTbl*, UsrRec*, MedItem*) { return 175; }
int ConnectStrOperatorSet(ZunRunTbl*, UsrRec*, MedItem*, char**) { return 175; }
int OperateHeadStrTailStr(ZunRunTbl*, char*, char*, MedItem*, int, int) { return -1; }
int OperateXMedia(ZunRunTbl*, MedItem*, int, int) { return -1; }
int OperateConnectStr(ZunRunTbl*, MedItem*, int, int) { return -1; }
