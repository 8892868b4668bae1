// What the test stand-in of the OLE drawing library records.
#pragma once

#include "q9tvole2/q9tvole2.h"

#define FAKE_OLE_RECORDS 8
struct FakeOleDraw {
  PoleDrawRecord record;  // as received (its name address is the caller's)
  char fileName[1040];    // the name it pointed to
};
struct FakeOleCalls {
  int inits, draws, exits;
  int answer;  // POleDraw's result
  FakeOleDraw received[FAKE_OLE_RECORDS];
};
typedef FakeOleCalls* (*FakeOleCallsEntry)(void);
