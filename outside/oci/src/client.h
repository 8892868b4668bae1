// The client's handle records and the helpers its calls share.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "oci/oci.h"

// Character set of the client side, from NLS_LANG.
enum class ClientCharset { Cp932, Utf8, EucJp };

// Every handle begins with its type, so that a wrong or freed handle is
// refused with OCI_INVALID_HANDLE instead of being used as something else.
struct HandleHead {
  ub4 magic = 0;
  ub4 type = 0;
};
inline constexpr ub4 kHandleMagic = 0x4f434948;

struct ErrorRecord {
  sb4 code;
  std::string text;  // "ORA-nnnnn: message\n" in the client character set
};

struct OCIEnv {
  HandleHead head;
  ClientCharset charset = ClientCharset::Cp932;
};

struct OCIError {
  HandleHead head;
  OCIEnv* environment = nullptr;
  std::vector<ErrorRecord> records;
};

struct OCIServer {
  HandleHead head;
  OCIEnv* environment = nullptr;
  sqlite3* database = nullptr;
  std::atomic<bool> breakRequested{false};
  OCISession* activeSession = nullptr;  // answers client_org_id() in statements
};

struct OCISession {
  HandleHead head;
  std::string user;
  std::string password;
  bool begun = false;
  std::string organisation;  // kept by the client-info statement
};

struct OCISvcCtx {
  HandleHead head;
  OCIServer* server = nullptr;
  OCISession* session = nullptr;
};

struct OCIParam {
  ub2 type = 0;
  ub2 size = 0;
};

struct OCIDefine {
  HandleHead head;
  OCIStmt* owner = nullptr;  // holds the piece state of a LONG value
  ub4 position = 0;
  char* value = nullptr;
  sb4 size = 0;
  ub2 type = 0;
  char* indicator = nullptr;
  char* length = nullptr;
  char* returnCode = nullptr;
  bool dynamic = false;
  ub4 valueSkip = 0, indicatorSkip = sizeof(sb2), lengthSkip = sizeof(ub2), returnCodeSkip = sizeof(ub2);
};

struct OCIBind {
  HandleHead head;
  ub4 position = 0;
  const char* value = nullptr;  // read at execution, as the caller may fill it late
  sb4 size = 0;
  const sb2* indicator = nullptr;
};

// A LONG value handed out in pieces: what is left and where the next
// piece goes.
struct PieceState {
  bool active = false;
  bool first = true;
  std::string rest;
  char* buffer = nullptr;
  ub4* length = nullptr;
  sb2* indicator = nullptr;
  ub2* returnCode = nullptr;
};

struct OCIStmt {
  HandleHead head;
  OCIEnv* environment = nullptr;
  std::string text;  // UTF-8
  ub2 kind = 0;
  bool clientInfo = false;
  sqlite3_stmt* compiled = nullptr;
  OCISvcCtx* service = nullptr;
  bool done = false;
  std::vector<OCIParam> columns;
  std::vector<OCIParam> params;  // stable addresses for OCIParamGet
  std::vector<OCIDefine*> defines;
  std::vector<OCIBind*> binds;
  PieceState piece;
};

// Error records of the calls: the table of numbers and messages lives in
// errors.cpp (and in docs/database.md).
namespace oci {
void clearErrors(OCIError* error);
sword fail(OCIError* error, sb4 code, const std::string& detail = {});
void addInfo(OCIError* error, sb4 code);
sb4 errorFromSqlite(int sqliteCode, const char* message);

ClientCharset charsetFromNlsLang();
std::string toUtf8(ClientCharset from, const std::string& text, bool* ok);
std::string fromUtf8(ClientCharset to, const std::string& text, bool* ok);

// Type map of a declared column type: client type code and described size.
OCIParam describeDeclaredType(const char* declared);
// A column value in the client's text form for its type.
std::string numberText(sqlite3_stmt* statement, int column);
std::string dateText(const std::string& stored);
}  // namespace oci
