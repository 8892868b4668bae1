// The entry's calls into multi-form input, with the least behaviour until
// that part of the engine comes: multi-form input cannot start.
#include "entry_options.h"
#include "input_records.h"

int PvMFStart(PvEnvTbl*) { return -1; }

// Multi-form input cannot start yet (PvMFStart refuses it): a record is
// taken whole.
const char* PvMFDataChek(ZunRunTbl*, const char* record, int) { return record; }
