// The test stand-in of the OLE drawing library (module kind 6): it keeps a
// copy of every drawing record it receives, with the file name the record
// points to, and answers POleDraw with the value the test sets. It draws
// nothing. Never installed: the system's edition has no OLE library.
#include "q9tvole2/fake_ole.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
FakeOleCalls calls;
}

ZUN_EXPORT FakeOleCalls* fakeOleCalls(void) { return &calls; }

ZUN_EXPORT int POleInit(void) {
  ++calls.inits;
  return 0;
}

ZUN_EXPORT int POleDraw(PoleDrawRecord* record) {
  if (calls.draws < FAKE_OLE_RECORDS) {
    FakeOleDraw& d = calls.received[calls.draws];
    std::memcpy(&d.record, record, sizeof d.record);
    std::strncpy(d.fileName, record->fileName ? record->fileName : "", sizeof d.fileName - 1);
  }
  ++calls.draws;
  return calls.answer;
}

// The end is also noted in the file ZUN_FAKE_OLE_LOG names: the library is
// unloaded right after it.
ZUN_EXPORT int POleExit(void) {
  ++calls.exits;
  if (const char* log = std::getenv("ZUN_FAKE_OLE_LOG")) {
    if (FILE* f = std::fopen(log, "a")) {
      std::fputs("POleExit\n", f);
      std::fclose(f);
    }
  }
  return 0;
}
