// The CASE and CONNECTSTR item parsers. Their tables are not built yet: an
// item with either operator is refused, so that no script runs with an
// operator the engine cannot carry out.
#include "script_parser.h"

namespace {
constexpr int kNotBuilt = 175;
}

int MakeCaseTbl(char* text, char** end, UsrRec* /*item*/, int /*nameLength*/) {
  *end = text;
  return kNotBuilt;
}

int MakeConnectStrTbl(char* text, char** end, UsrRec* /*item*/, int /*nameLength*/) {
  *end = text;
  return kNotBuilt;
}
