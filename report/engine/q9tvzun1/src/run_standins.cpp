// The entry's calls into multi-form input and the XML bridge, with the
// least behaviour until those parts of the engine come: multi-form input
// cannot start, XML input cannot be parsed.
#include "entry_options.h"

int PvMFStart(PvEnvTbl*) { return -1; }

void* CreateZunXmlParser(PvEnvTbl*, const char*, const char*, char*, const char*, int) {
  zunerr(175, ZUN_MSG_ERROR, "CreateZunXmlParser");
  return nullptr;
}

// The parser record stands alone until the bridge comes: a zeroed block.
void CloseZunXmlParser(void* parser) {
  if (parser) Pvfrfree(parser);
}
