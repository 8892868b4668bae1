// The client layer's entries, called by the dispatch layer.
#pragma once

#include "session.h"

namespace zundb {

enum class Entry { Startup, Cleanup, GetNextLine, Other };

// Entering and leaving a call of the client layer (the busy, started and
// executed rules); false when the call may not run, *r then holds why.
bool enterCall(Entry entry, Result* r);
void leaveCall(Result* r);
// False (with 0x80000006) while the client library is not loaded.
bool clientLoaded(Result* r);
Result disconnect();
void logIn(const char* name);
void logOut(const char* name, Result r);

Result oracleStartup(ZunDbParam* block);
Result oracleViewChange(ZunDbParam* block);
Result oracleBreak(ZunDbParam* block);
Result oracleDisconnect();
Result oracleCleanup();
Result oracleSqlExecute(ZunDbParam* block);
Result oracleSqlCheck(ZunDbParam* block);
char** oracleSqlGet(ZunDbParam* block);
char* oracleSqlGetNextLine(ZunDbParam* block);
int buildClientList(ZunDbErrorEntry** list);
int dispatchEntry(ZunDbErrorEntry** list);

}  // namespace zundb
