// The entry's calls into the report run, multi-form input and the XML
// bridge, with the least behaviour until those parts of the engine come:
// the run reads its own options and succeeds, multi-form input cannot
// start, XML input cannot be parsed, the calculator computes nothing.
#include "arithmetic.h"
#include "entry_options.h"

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

void* CreateZunXmlParser(PvEnvTbl*, const char*, const char*, char*, const char*, int) {
  zunerr(175, ZUN_MSG_ERROR, "CreateZunXmlParser");
  return nullptr;
}

// The parser record stands alone until the bridge comes: a zeroed block.
void CloseZunXmlParser(void* parser) {
  if (parser) Pvfrfree(parser);
}

// The expression calculator until it comes: every expression is refused as
// empty (error 11 at its start).
int zuncal(const char*, ZunRunTbl*, MedItem*, int, int) { return 11; }
