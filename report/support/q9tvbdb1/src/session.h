// The one session of the process and the helpers its steps share.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "oci/oci.h"
#include "q9tvbdb1/database.h"
#include "w32base/w32base.h"

namespace zundb {

// Result of a step: 0, 1 (with information), 2 (no more rows, internal) or
// a result code.
using Result = uint32_t;
inline constexpr Result kOk = 0;
inline constexpr Result kInfo = 1;
inline constexpr Result kNoMoreRows = 2;
inline bool failed(Result r) { return r != kOk && r != kInfo && r != kNoMoreRows; }

// State flags: one word changed by atomic read-modify-write, so that a
// break from another thread and the running call never undo each other.
enum Flag : uint32_t {
  kStarted = 1,
  kAttached = 2,
  kSessionBegun = 4,
  kBusy = 8,
  kBreakRequested = 16,
  kExecuted = 32,
  kRowsPending = 64,
};

// The 21 entries of the client, bound by name.
struct Client {
  HMODULE module = nullptr;
  decltype(&OCIAttrGet) attrGet = nullptr;
  decltype(&OCIAttrSet) attrSet = nullptr;
  decltype(&OCIBindByPos) bindByPos = nullptr;
  decltype(&OCIBreak) breakCall = nullptr;
  decltype(&OCIDefineArrayOfStruct) defineArrayOfStruct = nullptr;
  decltype(&OCIDefineByPos) defineByPos = nullptr;
  decltype(&OCIEnvInit) envInit = nullptr;
  decltype(&OCIErrorGet) errorGet = nullptr;
  decltype(&OCIHandleAlloc) handleAlloc = nullptr;
  decltype(&OCIHandleFree) handleFree = nullptr;
  decltype(&OCIInitialize) initialize = nullptr;
  decltype(&OCIParamGet) paramGet = nullptr;
  decltype(&OCIServerAttach) serverAttach = nullptr;
  decltype(&OCIServerDetach) serverDetach = nullptr;
  decltype(&OCISessionBegin) sessionBegin = nullptr;
  decltype(&OCISessionEnd) sessionEnd = nullptr;
  decltype(&OCIStmtExecute) stmtExecute = nullptr;
  decltype(&OCIStmtFetch) stmtFetch = nullptr;
  decltype(&OCIStmtGetPieceInfo) stmtGetPieceInfo = nullptr;
  decltype(&OCIStmtPrepare) stmtPrepare = nullptr;
  decltype(&OCIStmtSetPieceInfo) stmtSetPieceInfo = nullptr;
};

// One column's cell of the indicator array.
struct Cell {
  sb2 indicator;
  ub2 length;
  ub2 returnCode;
  ub2 reserved;
};

struct Column {
  OCIDefine* define = nullptr;
  ub2 type = 0;
  ub2 width = 0;
  bool isLong = false;
  uint32_t offset = 0;
};

struct Description {
  std::vector<Column> columns;
  bool hasLong = false;
  uint32_t rowSize = 0;
  uint32_t rows = 1;
  std::vector<Cell> cells;
  std::vector<char> data;
  std::string longValue;  // the LONG value of the current row
  void clear() { *this = Description(); }
};

struct Lines {
  std::vector<char*> entries;  // owned lines, NULL entries, the shared empty line
  size_t count = 0;
  size_t position = 0;
  size_t handedOut = 0;
};

struct LastResult {
  Result code = 0;
  int position = 0;
};

struct Session {
  std::atomic<uint32_t> flags{0};
  std::atomic<int> startups{0};
  Client client;
  bool initialized = false;  // OCIInitialize runs once per process
  OCIEnv* env = nullptr;
  OCIError* error = nullptr;
  OCIServer* server = nullptr;
  OCISvcCtx* service = nullptr;
  OCISession* user = nullptr;
  OCIStmt* statement = nullptr;
  OCIBind* bind = nullptr;
  ub4 credential = OCI_CRED_RDBMS;
  char delimiter = 0x1f;
  int engineCode = 1;
  int clientCode = 0;
  DWORD language = 0;
  uint32_t rowsPerFetch = 16;
  Lines lines;
  Description description;
  LastResult last;          // client layer
  LastResult dispatchLast;  // dispatch layer
  std::vector<ZunDbErrorEntry> errorList;
  ZunDbErrorEntry singleEntry{};
  DWORD traceFlags = 0;
};

Session& session();

bool has(uint32_t flag);
void setFlag(uint32_t flag);
void clearFlag(uint32_t flag);

// Stores a step's result with its position; returns it.
Result setLast(Result code, int position);
// Maps a client return code, stores it with the position (0 on success)
// and traces the client's records for 1 and -1.
Result checkClient(sword rc, int position);

// Text conversion between the engine (Shift-JIS) and the client code.
Result convertText(int fromCode, int toCode, const char* text, std::string* out);
int clientCodeFromNlsLang();

// Texts of the result codes (Shift-JIS).
const char* japaneseText(Result code);
const char* englishText(Result code);

// Trace.
void traceOpen(DWORD flags);
void traceClose();
void traceLog(const std::string& text);   // function-log record
void traceData(const std::string& text);  // data record
void traceBlock(const void* block, size_t size);
bool functionLog();
bool dataTrace();
void traceClientRecords();
std::string maskedName(const char* name);

// Statements.
Result executeOne(const char* text, int position);
Result describeAndDefine();
// Fetches one batch and appends its lines to the array; the count of lines.
Result fetchBatch(std::vector<char*>* lines, size_t* made);
void freeLines();
char* sharedEmptyLine();
void freeDescription();

}  // namespace zundb
