// Database access for the report engine: one session per process on the
// database client library, heading and detail queries handed out as
// delimited text lines, a break from a second thread, an error list and a
// trace file.
#pragma once

#include <cstdint>

#include "w32base/module_abi.h"
#include "w32base/types.h"

inline constexpr DWORD ZUNDB_LEVEL = 0x60100000;
inline constexpr DWORD ZUNDB_TYPE_ORACLE = 2;
inline constexpr DWORD ZUNDB_CREDENTIAL_EXTERNAL = 2;
inline constexpr DWORD ZUNDB_TRACE_DATA = 1;
inline constexpr DWORD ZUNDB_TRACE_FUNCTIONS = 2;
inline constexpr int ZUNDB_LINE_LIMIT = 32768;

// Result codes: ZUNDB_RESULT_BASE + n.
inline constexpr DWORD ZUNDB_RESULT_BASE = 0x80000000;
inline constexpr DWORD ZUNDB_NO_MODULE = 0x80000001;
inline constexpr DWORD ZUNDB_NO_MEMORY = 0x80000002;
inline constexpr DWORD ZUNDB_INTERNAL = 0x80000004;
inline constexpr DWORD ZUNDB_BAD_PARAMETER = 0x80000005;
inline constexpr DWORD ZUNDB_BAD_ORDER = 0x80000006;
inline constexpr DWORD ZUNDB_BAD_TYPE = 0x80000007;
inline constexpr DWORD ZUNDB_BAD_DATABASE = 0x80000008;
inline constexpr DWORD ZUNDB_BAD_USER = 0x80000009;
inline constexpr DWORD ZUNDB_BAD_PASSWORD = 0x8000000A;
inline constexpr DWORD ZUNDB_BAD_SQL = 0x8000000B;
inline constexpr DWORD ZUNDB_BAD_DELIMITER = 0x8000000C;
inline constexpr DWORD ZUNDB_CLIENT_ERROR = 0x8000000D;
inline constexpr DWORD ZUNDB_CLIENT_OTHER = 0x8000000E;
inline constexpr DWORD ZUNDB_CLIENT_NEED_DATA = 0x8000000F;
inline constexpr DWORD ZUNDB_CLIENT_INVALID_HANDLE = 0x80000010;
inline constexpr DWORD ZUNDB_BAD_DATA_TYPE = 0x80000011;
inline constexpr DWORD ZUNDB_INTERRUPTED = 0x80000012;
inline constexpr DWORD ZUNDB_LINE_TOO_LONG = 0x80000013;
inline constexpr DWORD ZUNDB_CONVERSION_FAILED = 0x80000014;

extern "C" {

// The caller's parameter block: a common head and the fields of the entry.
struct ZunDbStartupFields {
  DWORD traceFlags;      // bit 0 data trace, bit 1 function log; -1 both
  DWORD credentialKind;  // 2: operating-system authentication
  const char* database;  // Shift-JIS, required
  const char* user;      // Shift-JIS, required unless external
  const char* password;  // Shift-JIS, required unless external
  DWORD language;        // kept, no effect
  DWORD clientCode;      // out: 0 unknown, 1 Shift-JIS, 2 EUC, 4 UTF-8
  DWORD reserved[2];
};

struct ZunDbSqlFields {
  DWORD reserved;
  DWORD rowsPerFetch;   // 0: 16; above 1024: 1024
  const char* heading;  // Shift-JIS or NULL
  const char* detail;   // Shift-JIS or NULL
  DWORD delimiter;      // lowest byte; 0 is refused
};

struct ZunDbViewFields {
  const char* organisation;  // bound unchanged
  DWORD reserved[4];
};

struct ZunDbParam {
  DWORD level;   // ZUNDB_LEVEL
  DWORD dbType;  // ZUNDB_TYPE_ORACLE
  DWORD result;  // out: 0, 1 (with information) or a result code
  union {
    ZunDbStartupFields startup;
    ZunDbSqlFields sql;
    ZunDbViewFields view;
  };
};

struct ZunDbErrorEntry {
  int32_t clientCode;  // the client's error number, 0 for the library's own
  int32_t position;
  uint32_t result;
  uint32_t reserved;
  char text[512];  // Shift-JIS
};
}

ZUN_EXPORT int ZunDbStartup(ZunDbParam* block);
ZUN_EXPORT int ZunDbCleanup(int dbType);
ZUN_EXPORT int ZunDbDisconnect(int dbType);
ZUN_EXPORT int ZunDbViewChange(ZunDbParam* block);
ZUN_EXPORT int ZunDbSqlCheck(ZunDbParam* block);
// A NULL-ended array of lines, or NULL on failure.
ZUN_EXPORT char** ZunDbSqlGet(ZunDbParam* block);
ZUN_EXPORT int ZunDbSqlExecute(ZunDbParam* block);
// The next line; NULL at the end; ZUNDB_LINE_FAILED on failure.
ZUN_EXPORT char* ZunDbSqlGetNextLine(ZunDbParam* block);
ZUN_EXPORT int ZunDbBreak(ZunDbParam* block);
ZUN_EXPORT int ZunDbGetLastError(int dbType, ZunDbErrorEntry** list);

inline char* const ZUNDB_LINE_FAILED = reinterpret_cast<char*>(static_cast<intptr_t>(-1));
