// The PostgreSQL back end through libpq: the attach checks that the named
// server answers, the session connects with its user, statements run as
// prepared statements (described before they run) and a SELECT is fetched
// in batches through a cursor; a break cancels the running command.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <vector>

#include "client.h"

namespace {

// Rows that one FETCH brings.
constexpr int kBatchRows = 1000;

// Type OIDs of the PostgreSQL catalogue that the type map names.
enum : Oid {
  // The server's built-in types keep these numbers in each database, so they can be compared
  // directly with what PQftype returns.
  kBool = 16,
  kBytea = 17,
  kName = 19,
  kInt8 = 20,
  kInt2 = 21,
  kInt4 = 23,
  kText = 25,
  kOid = 26,
  kFloat4 = 700,
  kFloat8 = 701,
  kBpchar = 1042,
  kVarchar = 1043,
  kDate = 1082,
  kTime = 1083,
  kTimestamp = 1114,
  kTimestampTz = 1184,
  kNumeric = 1700,
};

// Turns a column's type and type modifier into the type and size that the client is told. For
// varchar and bpchar the modifier is the declared length plus 4, and -1 when no length was
// declared.
OCIParam describeType(Oid type, int modifier) {
  switch (type) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
    case kFloat4:
    case kFloat8:
    case kNumeric:
      return {SQLT_NUM, 22};
    case kText:
      return {SQLT_LNG, 0};
    case kVarchar:
      // varchar(20) arrives with modifier 24 and becomes SQLT_CHR of 20. Without a declared length
      // there is no size to give, so the column is described as a LONG, like text.
      return modifier > 4 ? OCIParam{SQLT_CHR, static_cast<ub2>(modifier - 4)} : OCIParam{SQLT_LNG, 0};
    case kBpchar:
      // char(3) arrives with modifier 7 and gives 3; a modifier of 4 or less falls back to a
      // length of 1.
      return {SQLT_AFC, static_cast<ub2>(modifier > 4 ? modifier - 4 : 1)};
    case kDate:
    case kTimestamp:
    case kTimestampTz:
      return {SQLT_DAT, 7};
    case kBytea:
      return {SQLT_BIN, 2000};
    case kName:
      return {SQLT_CHR, 64};
    default:  // kBool, kTime and everything else: their text
      return {SQLT_CHR, 4000};
  }
}

// The client's error number for a PostgreSQL error state.
sb4 errorFromState(const char* state) {
  // Exact states are looked up before the class test below. 08P01 depends on that order: it has to
  // give 1036, while the other states of class 08 give 3114.
  static const std::map<std::string, sb4> kStates = {
      {"42601", 900}, {"42703", 904}, {"42883", 904}, {"42P01", 942}, {"23505", 1},    {"23502", 1400},
      {"57014", 1013}, {"42501", 1031}, {"25006", 1031}, {"22P02", 1722}, {"42P02", 1036}, {"08P01", 1036},
  };
  // A result can lack a state, for instance when libpq itself raised the error; that gives the
  // general number 600.
  if (!state) return 600;
  const std::string s = state;
  if (auto found = kStates.find(s); found != kStates.end()) return found->second;
  if (s.rfind("08", 0) == 0) return 3114;
  return 600;
}

// libpq ends its messages with a newline, which is cut off here. A null message gives an empty
// text.
std::string trimmed(const char* message) {
  std::string text = message ? message : "";
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

// Records the failure in error and returns the code of oci::fail. A null result means that libpq
// got no result object at all, so the text comes from the connection and the number is 3114. The
// result is not freed here; the caller clears it afterwards.
sword resultFailure(OCIError* error, const PGresult* result, PGconn* connection) {
  if (!result) return oci::fail(error, 3114, trimmed(PQerrorMessage(connection)));
  return oci::fail(error, errorFromState(PQresultErrorField(result, PG_DIAG_SQLSTATE)),
                   trimmed(PQresultErrorMessage(result)));
}

bool succeeded(const PGresult* result) {
  // PQresultStatus accepts a null result and reports it as a fatal error, so it may be asked
  // before the null test.
  const ExecStatusType status = PQresultStatus(result);
  return result && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK);
}

// Runs a command without parameters; false (and the error) when it failed.
bool run(PGconn* connection, OCIError* error, const std::string& command) {
  PGresult* result = PQexec(connection, command.c_str());
  const bool ok = succeeded(result);
  // The failure has to be recorded before PQclear, because the message and the state belong to the
  // result. Callers that pass a null error only want the command tried.
  if (!ok && error) resultFailure(error, result, connection);
  PQclear(result);
  return ok;
}

// The statement with its placeholders (:name, :1, ?) written as $1, $2 ...
// in order of first appearance; a name used twice is one parameter. Quoted
// text and identifiers and the :: cast are left alone.
std::string numberedPlaceholders(const std::string& text, int* count) {
  std::string out;
  // Maps a lower-case name to its number. "a = :Id and b = ? and c = :id" becomes "a = $1 and b =
  // $2 and c = $1" with a count of 2: each ? takes a new number, while a repeated name takes its
  // first one and uses no further bind position.
  std::map<std::string, int> names;
  *count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'' || c == '"') {
      const size_t end = text.find(c, i + 1);
      // The quoted stretch is copied with both quotes, or up to the end of the text when the
      // closing quote is absent. A doubled quote needs no case of its own: 'it''s' is copied as
      // two neighbouring stretches.
      const size_t stop = end == std::string::npos ? text.size() : end + 1;
      out.append(text, i, stop - i);
      i = stop - 1;
      continue;
    }
    // Both colons are consumed together; otherwise the second one in x::int would be read as the
    // start of a placeholder named int.
    if (c == ':' && i + 1 < text.size() && text[i + 1] == ':') {
      out += "::";
      ++i;
      continue;
    }
    const bool named = c == ':' && i + 1 < text.size() &&
                       (std::isalnum(static_cast<unsigned char>(text[i + 1])) || text[i + 1] == '_');
    if (!named && c != '?') {
      out += c;
      continue;
    }
    std::string name;
    if (named) {
      size_t j = i + 1;
      while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
      name = text.substr(i + 1, j - i - 1);
      for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      // Stops on the last character of the name, since the loop's own ++i then steps past it.
      i = j - 1;
    }
    int number = 0;
    if (named) {
      // emplace leaves an existing entry as it is, so the count grows only when the name is new.
      auto [entry, added] = names.emplace(name, *count + 1);
      if (added) ++*count;
      number = entry->second;
    } else {
      number = ++*count;
    }
    out += "$" + std::to_string(number);
  }
  return out;
}

// The counter is atomic and shared by the whole process, so two statements never get the same
// cursor name within a connection, even when threads execute at the same time.
std::string newCursorName() {
  static std::atomic<unsigned> next{0};
  return "zun_cursor_" + std::to_string(++next);
}

}  // namespace

namespace oci::pg {

bool isName(const std::string& name) {
  return name.rfind("postgresql://", 0) == 0 || name.rfind("postgres://", 0) == 0;
}

// PQping does not log in, so wrong credentials only show up in beginSession. A server that answers
// but currently refuses connections still passes. No connection is kept; only the name is stored,
// for beginSession to connect with.
sword attach(OCIServer* server, OCIError* error, const std::string& name) {
  char* message = nullptr;
  PQconninfoOption* options = PQconninfoParse(name.c_str(), &message);
  PQconninfoFree(options);
  const std::string detail = trimmed(message);
  PQfreemem(message);
  if (!options) return oci::fail(error, 12154, detail);
  const PGPing answer = PQping(name.c_str());
  if (answer == PQPING_NO_RESPONSE || answer == PQPING_NO_ATTEMPT) return oci::fail(error, 12154, "no server answers");
  server->postgresName = name;
  return OCI_SUCCESS;
}

void detach(OCIServer* server) {
  endSession(server);
  server->postgresName.clear();
}

// Replaces any earlier session. The new connection is stored in the server only once it is fully
// set up, so after a failure the server has no session.
sword beginSession(OCIServer* server, OCIError* error, const std::string& user, const std::string* password) {
  endSession(server);
  // The database name may itself name a user and password; the session's
  // own take their place. Text goes both ways in UTF-8, dates in ISO form.
  std::vector<const char*> keys = {"dbname", "user", "client_encoding"};
  std::vector<const char*> values = {server->postgresName.c_str(), user.c_str(), "UTF8"};
  // Without a password the key is left out altogether, and one given in the database name stays in
  // force.
  if (password) {
    keys.push_back("password");
    values.push_back(password->c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  // The final 1 lets libpq expand dbname as a connection string. Later keys override earlier ones,
  // which is why dbname has to stay first in the list.
  PGconn* connection = PQconnectdbParams(keys.data(), values.data(), 1);
  if (PQstatus(connection) != CONNECTION_OK) {
    const std::string detail = trimmed(PQerrorMessage(connection));
    PQfinish(connection);
    return oci::fail(error, 1017, detail);
  }
  if (!run(connection, error, "SET DateStyle = ISO, YMD")) {
    PQfinish(connection);
    return OCI_ERROR;
  }
  // Taken only now because endSession locks the same mutex, which is not recursive. The lock keeps
  // cancel from seeing a half-stored session.
  std::lock_guard<std::mutex> lock(server->cancelLock);
  server->postgres = connection;
  server->cancel = PQgetCancel(connection);
  return OCI_SUCCESS;
}

// Can be called with no session open. Clearing openCursors tells close, for statements that still
// hold a cursor name, that there is nothing left to send to the server.
void endSession(OCIServer* server) {
  std::lock_guard<std::mutex> lock(server->cancelLock);
  if (server->cancel) PQfreeCancel(server->cancel);
  if (server->postgres) PQfinish(server->postgres);
  server->cancel = nullptr;
  server->postgres = nullptr;
  server->openCursors = 0;
}

// The value travels as a parameter, so it needs no quoting. The false makes the setting last for
// the session instead of only the current transaction.
sword keepOrganisation(OCIServer* server, OCIError* error, const std::string& organisation) {
  const char* value = organisation.c_str();
  PGresult* result =
      PQexecParams(server->postgres, "select set_config('zun.org_id', $1, false)", 1, nullptr, &value, nullptr, nullptr, 0);
  const sword outcome = succeeded(result) ? OCI_SUCCESS : resultFailure(error, result, server->postgres);
  PQclear(result);
  return outcome;
}

// Expects the statement's earlier cursor to be closed already, as OCIStmtExecute does. A SELECT
// leaves an open cursor and no rows yet; anything else runs to its end here.
sword execute(OCIStmt* statement, OCIError* error, ub4 iterations,
              const std::vector<std::optional<std::string>>& values) {
  PGconn* connection = statement->service->server->postgres;
  if (!connection) return oci::fail(error, 1012);
  int count = 0;
  const std::string text = numberedPlaceholders(statement->text, &count);
  // The empty name is the connection's unnamed statement, which the next prepare replaces, so
  // nothing has to be dropped. Null parameter types leave the server to infer them, and the values
  // can all be sent as text.
  PGresult* prepared = PQprepare(connection, "", text.c_str(), count, nullptr);
  if (!succeeded(prepared)) {
    const sword failure = resultFailure(error, prepared, connection);
    PQclear(prepared);
    return failure;
  }
  PQclear(prepared);
  // Tested after the prepare, so a faulty statement reports its own error first, and before
  // anything has run.
  if (statement->kind != OCI_STMT_SELECT && iterations == 0) return oci::fail(error, 24333);
  if (values.size() > static_cast<size_t>(count)) return oci::fail(error, 1036);
  // Positions without a bound value stay null pointers, which libpq sends as NULL. The pointers
  // refer to the strings in values, which must outlive the calls below.
  std::vector<const char*> parameters(static_cast<size_t>(count), nullptr);
  for (size_t i = 0; i < values.size(); ++i)
    if (values[i]) parameters[i] = values[i]->c_str();

  PGresult* described = PQdescribePrepared(connection, "");
  if (!succeeded(described)) {
    const sword failure = resultFailure(error, described, connection);
    PQclear(described);
    return failure;
  }
  statement->columns.clear();
  for (int i = 0; i < PQnfields(described); ++i)
    statement->columns.push_back(describeType(PQftype(described, i), PQfmod(described, i)));
  statement->params = statement->columns;
  PQclear(described);

  if (statement->kind != OCI_STMT_SELECT) {
    PGresult* result = PQexecPrepared(connection, "", count, parameters.data(), nullptr, nullptr, 0);
    const sword outcome = succeeded(result) ? OCI_SUCCESS : resultFailure(error, result, connection);
    PQclear(result);
    return outcome;
  }
  // Cursors live in a transaction: the client begins one for the first
  // open cursor and ends it with the last.
  OCIServer* server = statement->service->server;
  if (server->openCursors == 0 && !run(connection, error, "BEGIN")) return OCI_ERROR;
  const std::string cursor = newCursorName();
  const std::string declare = "DECLARE " + cursor + " NO SCROLL CURSOR FOR " + text;
  // This goes through the unnamed statement again and replaces the one prepared above, which was
  // needed only for checking and describing. The text holds the same $n, so the same parameters
  // fit.
  PGresult* opened = PQexecParams(connection, declare.c_str(), count, nullptr, parameters.data(), nullptr, nullptr, 0);
  if (!succeeded(opened)) {
    const sword failure = resultFailure(error, opened, connection);
    PQclear(opened);
    // With no cursor open, the BEGIN above was sent for this statement alone and is undone.
    // Otherwise the transaction belongs to other cursors too and is ended by their close.
    if (server->openCursors == 0) run(connection, nullptr, "ROLLBACK");
    return failure;
  }
  ++server->openCursors;
  PQclear(opened);
  // A cursor name is set only after success, and executed() relies on that.
  statement->cursor = cursor;
  statement->batchRow = -1;
  statement->cursorExhausted = false;
  return OCI_SUCCESS;
}

// Returns 1 when the statement stands on a row, 0 after the last and -1 on a failure. Rows are
// served from the current batch; the next FETCH is sent only when that is used up.
int nextRow(OCIStmt* statement, OCIError* error) {
  if (statement->batch && statement->batchRow + 1 < PQntuples(statement->batch)) {
    ++statement->batchRow;
    return 1;
  }
  PQclear(statement->batch);
  statement->batch = nullptr;
  statement->batchRow = -1;
  if (statement->cursorExhausted) return 0;
  PGconn* connection = statement->service->server->postgres;
  const std::string fetch = "FETCH FORWARD " + std::to_string(kBatchRows) + " FROM " + statement->cursor;
  PGresult* batch = PQexec(connection, fetch.c_str());
  if (!succeeded(batch)) {
    resultFailure(error, batch, connection);
    PQclear(batch);
    return -1;
  }
  const int rows = PQntuples(batch);
  // A short batch proves the end and saves a round trip. 2500 rows take three fetches (1000, 1000,
  // 500); exactly 2000 also take three, the last bringing none.
  statement->cursorExhausted = rows < kBatchRows;
  if (rows == 0) {
    PQclear(batch);
    return 0;
  }
  statement->batch = batch;
  statement->batchRow = 0;
  return 1;
}

// Returns false for NULL or when no batch is held. The length is taken from libpq, and the bytes
// are copied, so the text outlives the batch.
bool cell(const OCIStmt* statement, int column, std::string* utf8) {
  if (!statement->batch || PQgetisnull(statement->batch, statement->batchRow, column)) return false;
  utf8->assign(PQgetvalue(statement->batch, statement->batchRow, column),
               static_cast<size_t>(PQgetlength(statement->batch, statement->batchRow, column)));
  return true;
}

bool executed(const OCIStmt* statement) { return !statement->cursor.empty(); }

// Frees the batch and gives up the cursor. Repeated calls are harmless because the name is cleared
// at the end, so a cursor is counted down only once.
void close(OCIStmt* statement) {
  PQclear(statement->batch);
  statement->batch = nullptr;
  statement->batchRow = -1;
  OCIServer* server = statement->service ? statement->service->server : nullptr;
  if (server && server->postgres && !statement->cursor.empty() && server->openCursors > 0) {
    // After a failure or a break the transaction only takes a rollback.
    const bool failed = PQtransactionStatus(server->postgres) == PQTRANS_INERROR;
    // The last cursor ends the transaction, and that closes the cursor as well. While others
    // remain, a healthy transaction gets a CLOSE; a failed one gets nothing, since the server
    // would refuse the command.
    if (--server->openCursors == 0)
      run(server->postgres, nullptr, failed ? "ROLLBACK" : "COMMIT");
    else if (!failed)
      run(server->postgres, nullptr, "CLOSE " + statement->cursor);
  }
  statement->cursor.clear();
}

void cancel(OCIServer* server) {
  // Held during the whole request, so that endSession cannot free the cancel object while PQcancel
  // uses it.
  std::lock_guard<std::mutex> lock(server->cancelLock);
  if (!server->cancel) return;
  char message[256];
  PQcancel(server->cancel, message, sizeof message);
}

}  // namespace oci::pg
