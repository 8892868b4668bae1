// The client's handle records and the helpers its calls share.
#pragma once

#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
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
  // A PostgreSQL database: the name given to the attach, and the connection
  // that the session opens with its user. The cancel object answers a break
  // from another thread, under its lock.
  std::string postgresName;
  PGconn* postgres = nullptr;
  PGcancel* cancel = nullptr;
  std::mutex cancelLock;
  int openCursors = 0;  // the cursors of the transaction the client began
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
  // PostgreSQL: the open cursor of a SELECT and the batch of rows in hand.
  std::string cursor;
  PGresult* batch = nullptr;
  int batchRow = -1;
  bool cursorExhausted = false;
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
std::string numberTextOf(const std::string& stored);
std::string dateText(const std::string& stored);
}  // namespace oci

// The PostgreSQL back end (postgres.cpp), for database names that begin
// with postgresql:// or postgres://.
namespace oci::pg {
bool isName(const std::string& name);
sword attach(OCIServer* server, OCIError* error, const std::string& name);
void detach(OCIServer* server);
sword beginSession(OCIServer* server, OCIError* error, const std::string& user, const std::string* password);
void endSession(OCIServer* server);
// The organisation id of the client-info statement, as the session setting
// zun.org_id (read with current_setting('zun.org_id', true)).
sword keepOrganisation(OCIServer* server, OCIError* error, const std::string& organisation);
// Runs a statement with its bound values (nullopt for NULL); a SELECT is
// described and opened as a cursor, its rows come with nextRow.
sword execute(OCIStmt* statement, OCIError* error, ub4 iterations, const std::vector<std::optional<std::string>>& values);
// 1 when the next row is in hand, 0 after the last, -1 on a failure.
int nextRow(OCIStmt* statement, OCIError* error);
// The UTF-8 text of a column of the current row; false for NULL.
bool cell(const OCIStmt* statement, int column, std::string* utf8);
bool executed(const OCIStmt* statement);
void close(OCIStmt* statement);
void cancel(OCIServer* server);
}  // namespace oci::pg
