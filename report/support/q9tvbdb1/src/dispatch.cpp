// The exported entries: checks of the block, the type and the session, then
// the client layer of the database type.
#include "client_layer.h"

namespace zundb {
namespace {

Result dispatchFail(Result code, int position) {
  session().dispatchLast = {code, position};
  return code;
}

// The dispatch checks of an entry with a block; false when the call goes
// no further (the block's result then says why).
bool dispatchBlock(ZunDbParam* block, int position, bool needsSession) {
  session().dispatchLast = {};
  if (!block) {
    dispatchFail(ZUNDB_BAD_PARAMETER, position);
    return false;
  }
  if (block->dbType != ZUNDB_TYPE_ORACLE) {
    block->result = dispatchFail(ZUNDB_BAD_TYPE, position + 1);
    return false;
  }
  if (needsSession && session().startups == 0) {
    block->result = dispatchFail(ZUNDB_BAD_ORDER, position + 2);
    return false;
  }
  return true;
}

int status(Result r) { return failed(r) ? -1 : 0; }

}  // namespace
}  // namespace zundb

using namespace zundb;

ZUN_EXPORT int ZunDbStartup(ZunDbParam* block) {
  if (!dispatchBlock(block, 10001, false)) return -1;
  ++session().startups;
  return status(oracleStartup(block));
}

ZUN_EXPORT int ZunDbCleanup(int dbType) {
  session().dispatchLast = {};
  if (dbType != static_cast<int>(ZUNDB_TYPE_ORACLE)) {
    dispatchFail(ZUNDB_BAD_TYPE, 10010);
    return -1;
  }
  if (session().startups == 0) {
    traceClose();
    session().traceFlags = 0;
    return 0;
  }
  return status(oracleCleanup());
}

ZUN_EXPORT int ZunDbDisconnect(int dbType) {
  session().dispatchLast = {};
  if (dbType != static_cast<int>(ZUNDB_TYPE_ORACLE)) {
    dispatchFail(ZUNDB_BAD_TYPE, 10020);
    return -1;
  }
  if (session().startups == 0) return 0;
  return status(oracleDisconnect());
}

ZUN_EXPORT int ZunDbViewChange(ZunDbParam* block) {
  if (!dispatchBlock(block, 10030, true)) return -1;
  return status(oracleViewChange(block));
}

ZUN_EXPORT int ZunDbSqlCheck(ZunDbParam* block) {
  if (!dispatchBlock(block, 10040, true)) return -1;
  return status(oracleSqlCheck(block));
}

ZUN_EXPORT char** ZunDbSqlGet(ZunDbParam* block) {
  if (!dispatchBlock(block, 10050, true)) return nullptr;
  return oracleSqlGet(block);
}

ZUN_EXPORT int ZunDbSqlExecute(ZunDbParam* block) {
  if (!dispatchBlock(block, 10060, true)) return -1;
  return status(oracleSqlExecute(block));
}

ZUN_EXPORT char* ZunDbSqlGetNextLine(ZunDbParam* block) {
  if (!dispatchBlock(block, 10070, true)) return ZUNDB_LINE_FAILED;
  return oracleSqlGetNextLine(block);
}

// Called from another thread while a query runs: the running call owns the
// last result, so the break leaves it alone unless it is refused.
ZUN_EXPORT int ZunDbBreak(ZunDbParam* block) {
  if (!block) {
    dispatchFail(ZUNDB_BAD_PARAMETER, 10080);
    return -1;
  }
  if (block->dbType != ZUNDB_TYPE_ORACLE) {
    block->result = dispatchFail(ZUNDB_BAD_TYPE, 10081);
    return -1;
  }
  if (session().startups == 0) {
    block->result = dispatchFail(ZUNDB_BAD_ORDER, 10082);
    return 0;
  }
  return status(oracleBreak(block));
}

ZUN_EXPORT int ZunDbGetLastError(int dbType, ZunDbErrorEntry** list) {
  if (!list) return 0;
  Session& s = session();
  if (dbType == static_cast<int>(ZUNDB_TYPE_ORACLE)) {
    logIn("Oracle_ZunDbGetLastError");
    const int count = buildClientList(list);
    if (count > 0) return count;
    if (s.dispatchLast.position != 0 && s.dispatchLast.code != 0) return dispatchEntry(list);
    return 0;
  }
  if (s.dispatchLast.code == 0) s.dispatchLast = {ZUNDB_BAD_TYPE, 10090};
  return dispatchEntry(list);
}
