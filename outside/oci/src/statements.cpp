// Statements: prepare, execute, describe, define, bind, fetch in batches and
// long values in pieces.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "client.h"

namespace {

// Tells whether a pointer from the client is a handle of the wanted type, by the magic number and
// type in the head at its start. Null gives false.
bool isHandle(const void* handle, ub4 type) {
  const auto* head = static_cast<const HandleHead*>(handle);
  return handle && head->magic == kHandleMagic && head->type == type;
}

// Serves comparison only: blanks inside quoted text vanish too, so the result is not meant to be
// run.
std::string lowerWithoutBlanks(const std::string& text) {
  std::string out;
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c)))
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Classifies by the first word, after blanks and opening parentheses, so "(SELECT 1)" counts as a
// SELECT. A text starting with "with" is treated as a query whose rows are fetched. Any other word
// gives 0, which the execute functions handle like the kinds that bring no rows.
ub2 statementKind(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (std::isspace(static_cast<unsigned char>(text[i])) || text[i] == '(')) ++i;
  std::string word;
  while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])))
    word += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i++])));
  if (word == "select" || word == "with") return OCI_STMT_SELECT;
  if (word == "update") return OCI_STMT_UPDATE;
  if (word == "delete") return OCI_STMT_DELETE;
  if (word == "insert") return OCI_STMT_INSERT;
  if (word == "create") return OCI_STMT_CREATE;
  if (word == "drop") return OCI_STMT_DROP;
  if (word == "alter") return OCI_STMT_ALTER;
  if (word == "begin") return OCI_STMT_BEGIN;
  if (word == "declare") return OCI_STMT_DECLARE;
  return 0;
}

// Drops whatever the last execute left in either back end: the compiled SQLite statement, the
// PostgreSQL cursor and a half-read LONG. Text, binds, defines and columns stay, so the statement
// can be executed again.
void closeCompiled(OCIStmt* statement) {
  if (statement->compiled) sqlite3_finalize(statement->compiled);
  statement->compiled = nullptr;
  statement->done = false;
  statement->piece = {};
  oci::pg::close(statement);
}

// Has to be called before another call on the same database, because sqlite3_errmsg describes the
// latest one.
sword sqliteFailure(OCIError* error, sqlite3* database, int rc) {
  return oci::fail(error, oci::errorFromSqlite(rc, sqlite3_errmsg(database)), sqlite3_errmsg(database));
}

// Binds every value as text to the compiled SQLite statement. Parameters that the client left
// unbound stay NULL, as SQLite starts them.
sword bindParameters(OCIStmt* statement, OCIError* error) {
  for (const OCIBind* bind : statement->binds) {
    if (static_cast<int>(bind->position) > sqlite3_bind_parameter_count(statement->compiled))
      return oci::fail(error, 1036);
    const int index = static_cast<int>(bind->position);
    // An indicator of -1, a null pointer and a size of zero or less all mean NULL, so an empty
    // text is bound as NULL. boundValues follows the same rule.
    if ((bind->indicator && *bind->indicator == -1) || !bind->value || bind->size <= 0) {
      sqlite3_bind_null(statement->compiled, index);
      continue;
    }
    bool ok = true;
    const std::string value =
        oci::toUtf8(statement->environment->charset, std::string(bind->value, static_cast<size_t>(bind->size)), &ok);
    if (!ok) return oci::fail(error, 1722, "bind value not in the client character set");
    // SQLITE_TRANSIENT makes SQLite take its own copy; value is gone at the end of this pass,
    // before the statement is stepped.
    sqlite3_bind_text(statement->compiled, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  }
  return OCI_SUCCESS;
}

// The bound values in UTF-8 by position (nullopt for NULL), for PostgreSQL.
sword boundValues(const OCIStmt* statement, OCIError* error, std::vector<std::optional<std::string>>* values) {
  for (const OCIBind* bind : statement->binds) {
    // Binds may come in any order, so the list only grows. Binding position 3 and then 1 gives
    // three entries, with the second left empty and sent as NULL. Positions start at 1, as
    // OCIBindByPos refuses 0.
    if (values->size() < bind->position) values->resize(bind->position);
    std::optional<std::string>& slot = (*values)[bind->position - 1];
    if ((bind->indicator && *bind->indicator == -1) || !bind->value || bind->size <= 0) {
      slot.reset();
      continue;
    }
    bool ok = true;
    slot = oci::toUtf8(statement->environment->charset, std::string(bind->value, static_cast<size_t>(bind->size)), &ok);
    if (!ok) return oci::fail(error, 1722, "bind value not in the client character set");
  }
  return OCI_SUCCESS;
}

// columns is what defines and fetches work from; params is the copy whose entries OCIParamGet
// hands out. For a column that is an expression SQLite has no declared type and passes a null
// pointer on.
void describeColumns(OCIStmt* statement) {
  statement->columns.clear();
  const int count = sqlite3_column_count(statement->compiled);
  for (int i = 0; i < count; ++i)
    statement->columns.push_back(oci::describeDeclaredType(sqlite3_column_decltype(statement->compiled, i)));
  statement->params = statement->columns;
}

// The value of a column in the client's text form; false for NULL (an empty
// text counts as NULL, as in Oracle).
bool columnValue(OCIStmt* statement, int column, std::string* out) {
  const OCIParam& param = statement->columns[static_cast<size_t>(column)];
  std::string utf8;
  sqlite3_stmt* s = statement->compiled;
  // Without a compiled SQLite statement the row is in the PostgreSQL batch.
  if (!s) {
    if (!oci::pg::cell(statement, column, &utf8)) return false;
    if (param.type == SQLT_NUM) utf8 = oci::numberTextOf(utf8);
    if (param.type == SQLT_DAT) utf8 = oci::dateText(utf8);
  } else if (sqlite3_column_type(s, column) == SQLITE_NULL)
    return false;
  else if (param.type == SQLT_NUM)
    utf8 = oci::numberText(s, column);
  else {
    const unsigned char* text = sqlite3_column_text(s, column);
    // The byte count is asked after sqlite3_column_text, so that it is the length of the text form
    // just produced.
    utf8.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(s, column)));
    if (param.type == SQLT_DAT) utf8 = oci::dateText(utf8);
  }
  // Tested before the padding below, which would otherwise turn an empty text into blanks.
  if (utf8.empty()) return false;
  bool ok = true;
  *out = oci::fromUtf8(statement->environment->charset, utf8, &ok);
  if (!ok) *out = utf8;  // a character without a counterpart: the stored bytes
  // Fixed-length columns are filled up with blanks after the conversion, so the size counts bytes
  // in the client's character set: "ab" in a column of size 5 is returned with three blanks added.
  if (param.type == SQLT_AFC && out->size() < param.size) out->append(param.size - out->size(), ' ');
  return true;
}

template <typename T>
T* at(char* base, ub4 skip, ub4 row) {
  // Finds a row's slot in a client array: with a skip of 22, row 2 starts at byte 44. An array
  // that the client did not pass stays null, and the callers test for that. Widening to size_t
  // comes before the multiplication, so it is not done in 32 bits.
  return base ? reinterpret_cast<T*>(base + static_cast<size_t>(skip) * row) : nullptr;
}

// Fills row `row` of every define; true when some value was cut to its buffer.
// A LONG value is left in the piece state.
bool fillRow(OCIStmt* statement, ub4 row) {
  bool truncated = false;
  for (OCIDefine* d : statement->defines) {
    std::string value;
    const bool present = columnValue(statement, static_cast<int>(d->position) - 1, &value);
    auto* indicator = at<sb2>(d->indicator, d->indicatorSkip, row);
    auto* length = at<ub2>(d->length, d->lengthSkip, row);
    auto* returnCode = at<ub2>(d->returnCode, d->returnCodeSkip, row);
    // Nothing is copied for a LONG. The whole converted value moves into the piece state, marked
    // active and first, and OCIStmtFetch then asks the client for a buffer.
    if (d->dynamic) {
      if (indicator) *indicator = present ? 0 : -1;
      if (returnCode) *returnCode = present ? 0 : 1405;
      if (present) statement->piece = {true, true, std::move(value), nullptr, nullptr, nullptr, nullptr};
      continue;
    }
    if (!present) {
      if (indicator) *indicator = -1;
      if (length) *length = 0;
      if (returnCode) *returnCode = 1405;
      continue;
    }
    const size_t room = static_cast<size_t>(std::max<sb4>(d->size, 0));
    // Only the value's bytes are copied, with no terminator; the client learns the length from its
    // length array.
    const size_t n = std::min(room, value.size());
    if (d->value) std::memcpy(at<char>(d->value, d->valueSkip, row), value.data(), n);
    const bool cut = n < value.size();
    truncated |= cut;
    // When cut, the indicator carries the full length, capped at what an sb2 can hold. A 40-byte
    // value in a 30-byte buffer gives indicator 40, length 30 and return code 1406; a value that
    // fits gives 0 in both indicator and return code.
    if (indicator) *indicator = cut ? static_cast<sb2>(std::min<size_t>(value.size(), 32767)) : 0;
    if (length) *length = static_cast<ub2>(n);
    if (returnCode) *returnCode = cut ? 1406 : 0;
  }
  return truncated;
}

// 1 when the statement stands on its next row, 0 after the last, -1 on a
// failure (recorded in error).
int nextRow(OCIStmt* statement, OCIError* error) {
  if (!statement->compiled) return oci::pg::nextRow(statement, error);
  const int rc = sqlite3_step(statement->compiled);
  if (rc == SQLITE_ROW) return 1;
  if (rc == SQLITE_DONE) return 0;
  sqliteFailure(error, statement->service->server->database, rc);
  return -1;
}

// Copies the next part of a LONG into the buffer named by OCIStmtSetPieceInfo. With 5000 bytes and
// buffers of 2000, the calls deliver 2000, 2000 and 1000 bytes; the first two return OCI_NEED_DATA
// and the last OCI_SUCCESS.
sword nextPiece(OCIStmt* statement, OCIError* error) {
  PieceState& piece = statement->piece;
  if (!piece.buffer || !piece.length) return oci::fail(error, 24307);
  // The client's length works both ways: it holds the room in the buffer on entry and the bytes
  // written on return.
  const size_t n = std::min<size_t>(*piece.length, piece.rest.size());
  std::memcpy(piece.buffer, piece.rest.data(), n);
  *piece.length = static_cast<ub4>(n);
  piece.rest.erase(0, n);
  // Forgetting the buffer forces a new OCIStmtSetPieceInfo before each piece; without one, the
  // next fetch fails with 24307 instead of writing over the last piece.
  piece.buffer = nullptr;
  piece.first = false;
  if (!piece.rest.empty()) return OCI_NEED_DATA;
  // Indicator and return code are written with the last piece only, once the value is complete.
  if (piece.indicator) *piece.indicator = 0;
  if (piece.returnCode) *piece.returnCode = 0;
  piece.active = false;
  return OCI_SUCCESS;
}

}  // namespace

// Only stores and classifies the text; the database sees it first in OCIStmtExecute, so syntax
// errors are reported there.
ZUN_EXPORT sword OCIStmtPrepare(OCIStmt* statement, OCIError* error, const OraText* text, ub4 length, ub4, ub4) {
  if (!isHandle(statement, OCI_HTYPE_STMT) || !isHandle(error, OCI_HTYPE_ERROR)) return OCI_INVALID_HANDLE;
  oci::clearErrors(error);
  closeCompiled(statement);
  statement->columns.clear();
  // The statement owns its defines and binds. Pointers that the client got from OCIDefineByPos or
  // OCIBindByPos are invalid after a new prepare.
  for (OCIDefine* d : statement->defines) delete d;
  for (OCIBind* b : statement->binds) delete b;
  statement->defines.clear();
  statement->binds.clear();
  bool ok = true;
  statement->text =
      oci::toUtf8(statement->environment->charset, std::string(reinterpret_cast<const char*>(text), length), &ok);
  if (!text || !ok) return oci::fail(error, 900);
  statement->kind = statementKind(statement->text);
  // This one block is recognised here and never sent to a database; OCIStmtExecute carries out its
  // effect itself. Case and blanks do not matter, so "BEGIN
  // fnd_client_info.set_org_context(:org_id); END;" matches, but a different placeholder name does
  // not.
  statement->clientInfo = lowerWithoutBlanks(statement->text) == "beginfnd_client_info.set_org_context(:org_id);end;";
  return OCI_SUCCESS;
}

// A SELECT is made ready and described here, and its rows come with OCIStmtFetch. Other statements
// run to their end. The server decides the back end: an open PostgreSQL connection is used first,
// otherwise the SQLite database.
ZUN_EXPORT sword OCIStmtExecute(OCISvcCtx* service, OCIStmt* statement, OCIError* error, ub4 iterations, ub4,
                                const OCISnapshot*, OCISnapshot*, ub4) {
  if (!isHandle(service, OCI_HTYPE_SVCCTX) || !isHandle(statement, OCI_HTYPE_STMT) || !isHandle(error, OCI_HTYPE_ERROR))
    return OCI_INVALID_HANDLE;
  oci::clearErrors(error);
  OCIServer* server = service->server;
  if (!server || (!server->database && !server->postgres) || !service->session || !service->session->begun)
    return oci::fail(error, 1012);
  if (statement->text.empty()) return oci::fail(error, 24337);
  // A break left over from earlier work must not stop the fetches of this statement.
  service->server->breakRequested = false;
  // Must come before the new service is stored: closing a PostgreSQL cursor finds its server
  // through the service of the previous execute.
  closeCompiled(statement);
  statement->service = service;
  if (statement->clientInfo) {
    // The organisation has to be bound at position 1, and that bind must be the first one made;
    // otherwise the call ends with 1008.
    const OCIBind* bind = statement->binds.empty() ? nullptr : statement->binds.front();
    if (!bind || bind->position != 1) return oci::fail(error, 1008);
    // The bytes are taken as bound, for exactly the given size. A null value or a size of zero or
    // less gives an empty organisation.
    service->session->organisation.assign(bind->value ? bind->value : "",
                                          bind->value ? static_cast<size_t>(std::max<sb4>(bind->size, 0)) : 0);
    if (server->postgres) return oci::pg::keepOrganisation(server, error, service->session->organisation);
    return OCI_SUCCESS;
  }
  if (server->postgres) {
    std::vector<std::optional<std::string>> values;
    if (sword bound = boundValues(statement, error, &values); bound != OCI_SUCCESS) return bound;
    const sword outcome = oci::pg::execute(statement, error, iterations, values);
    if (outcome != OCI_SUCCESS) closeCompiled(statement);
    return outcome;
  }
  sqlite3* database = server->database;
  int rc = sqlite3_prepare_v2(database, statement->text.c_str(), -1, &statement->compiled, nullptr);
  // After a failed prepare SQLite leaves compiled null, so closeCompiled finalizes nothing and the
  // error message is still there to be read.
  if (rc != SQLITE_OK) {
    closeCompiled(statement);
    return sqliteFailure(error, database, rc);
  }
  if (statement->kind != OCI_STMT_SELECT && iterations == 0) {
    closeCompiled(statement);
    return oci::fail(error, 24333);
  }
  if (sword bound = bindParameters(statement, error); bound != OCI_SUCCESS) {
    closeCompiled(statement);
    return bound;
  }
  // Columns are known only from here on, so defines for a newly prepared statement have to follow
  // its execute.
  describeColumns(statement);
  if (statement->kind == OCI_STMT_SELECT) return OCI_SUCCESS;  // rows come with OCIStmtFetch
  // Stepping goes on until the end so that the statement completes; rows that it returns on the
  // way are dropped.
  while ((rc = sqlite3_step(statement->compiled)) == SQLITE_ROW) {
  }
  // The error is recorded before closeCompiled, since finalizing is another call on the same
  // database.
  sword result = rc == SQLITE_DONE ? OCI_SUCCESS : sqliteFailure(error, database, rc);
  closeCompiled(statement);
  return result;
}

// Positions count from 1; 0 or one past the last column gives 24334. The descriptor points into
// the statement's own params, so it must not be used after the next execute, which describes the
// columns anew.
ZUN_EXPORT sword OCIParamGet(const void* handle, ub4 handleType, OCIError* error, void** parameter, ub4 position) {
  if (handleType != OCI_HTYPE_STMT || !isHandle(handle, OCI_HTYPE_STMT) || !parameter) return OCI_INVALID_HANDLE;
  oci::clearErrors(error);
  auto* statement = const_cast<OCIStmt*>(static_cast<const OCIStmt*>(handle));
  if (position == 0 || position > statement->params.size()) return oci::fail(error, 24334, "no descriptor");
  *parameter = &statement->params[position - 1];
  return OCI_SUCCESS;
}

ZUN_EXPORT sword OCIDefineByPos(OCIStmt* statement, OCIDefine** define, OCIError* error, ub4 position, void* value,
                                sb4 size, ub2 type, void* indicator, ub2* length, ub2* returnCode, ub4 mode) {
  if (!isHandle(statement, OCI_HTYPE_STMT) || !define) return OCI_INVALID_HANDLE;
  oci::clearErrors(error);
  // Checked against the columns of the last execute. Prepare empties that list, so a define
  // between prepare and execute fails with 1007.
  if (position == 0 || position > statement->columns.size()) return oci::fail(error, 1007);
  const ub2 columnType = statement->columns[position - 1].type;
  const bool dynamic = mode == OCI_DYNAMIC_FETCH;
  // Binary and large-object columns cannot be defined at all; this includes bytea columns, which
  // are described as SQLT_BIN.
  if (columnType == SQLT_BLOB || columnType == SQLT_CLOB || columnType == SQLT_BIN || columnType == SQLT_LBI)
    return oci::fail(error, 932, "inconsistent datatypes");
  // SQLT_LNG and piecewise fetching only go together: either one without the other is refused, and
  // so is an ordinary define without a buffer.
  if (dynamic != (type == SQLT_LNG) || (!dynamic && !value)) return oci::fail(error, 932, "inconsistent datatypes");
  // A second define of the same position changes the existing one in place, so the pointer handed
  // out earlier stays valid and fillRow handles the column once per row.
  auto found = std::find_if(statement->defines.begin(), statement->defines.end(),
                            [&](const OCIDefine* d) { return d->position == position; });
  OCIDefine* d = found != statement->defines.end() ? *found : statement->defines.emplace_back(new OCIDefine());
  d->head = {kHandleMagic, OCI_HTYPE_DEFINE};
  d->owner = statement;
  d->position = position;
  d->value = static_cast<char*>(value);
  d->size = size;
  d->type = type;
  d->indicator = static_cast<char*>(indicator);
  d->length = reinterpret_cast<char*>(length);
  d->returnCode = reinterpret_cast<char*>(returnCode);
  d->dynamic = dynamic;
  // The default skips describe dense arrays: with a size of 22, rows start at bytes 0, 22 and 44.
  // OCIDefineArrayOfStruct must therefore come after the define, because defining again resets its
  // skips.
  d->valueSkip = static_cast<ub4>(std::max<sb4>(size, 0));
  d->indicatorSkip = sizeof(sb2);
  d->lengthSkip = d->returnCodeSkip = sizeof(ub2);
  *define = d;
  return OCI_SUCCESS;
}

// Sets the distance in bytes from one row's slot to the next in each of the four arrays, so that
// the values can lie inside an array of structures.
ZUN_EXPORT sword OCIDefineArrayOfStruct(OCIDefine* define, OCIError* error, ub4 valueSkip, ub4 indicatorSkip,
                                        ub4 lengthSkip, ub4 returnCodeSkip) {
  if (!isHandle(define, OCI_HTYPE_DEFINE)) return OCI_INVALID_HANDLE;
  oci::clearErrors(error);
  define->valueSkip = valueSkip;
  define->indicatorSkip = indicatorSkip;
  define->lengthSkip = lengthSkip;
  define->returnCodeSkip = returnCodeSkip;
  return OCI_SUCCESS;
}

// Only the pointers are kept. Value and indicator are read at each execute, so they must stay
// valid until then, and new contents take effect without binding again. A position beyond the last
// placeholder is noticed only at execute, with 1036.
ZUN_EXPORT sword OCIBindByPos(OCIStmt* statement, OCIBind** bind, OCIError* error, ub4 position, void* value, sb4 size,
                              ub2 type, void* indicator, ub2*, ub2*, ub4, ub4*, ub4) {
  if (!isHandle(statement, OCI_HTYPE_STMT) || !bind) return OCI_INVALID_HANDLE;
  oci::clearErrors(error);
  if (position == 0) return oci::fail(error, 1036);
  if (type != SQLT_CHR && type != SQLT_AFC) return oci::fail(error, 932, "inconsistent datatypes");
  // Binding a position again replaces its entry, which keeps its place in the list.
  auto found = std::find_if(statement->binds.begin(), statement->binds.end(),
                            [&](const OCIBind* b) { return b->position == position; });
  OCIBind* b = found != statement->binds.end() ? *found : statement->binds.emplace_back(new OCIBind());
  b->head = {kHandleMagic, OCI_HTYPE_BIND};
  b->position = position;
  b->value = static_cast<const char*>(value);
  b->size = size;
  b->indicator = static_cast<const sb2*>(indicator);
  *bind = b;
  return OCI_SUCCESS;
}

ZUN_EXPORT sword OCIStmtFetch(OCIStmt* statement, OCIError* error, ub4 rows, ub2, ub4) {
  if (!isHandle(statement, OCI_HTYPE_STMT) || !isHandle(error, OCI_HTYPE_ERROR)) return OCI_INVALID_HANDLE;
  oci::clearErrors(error);
  // One of the two is set only after a successful SELECT. Other statements close themselves in
  // execute, so fetching from them gives 24338.
  if (!statement->compiled && !oci::pg::executed(statement)) return oci::fail(error, 24338);
  // While a LONG is only partly read, the call delivers its next piece and does not move to
  // another row; the number of rows asked for plays no part.
  if (statement->piece.active) return nextPiece(statement, error);
  OCIServer* server = statement->service->server;
  bool truncated = false;
  ub4 fetched = 0;
  while (fetched < rows && !statement->done) {
    // exchange reads and clears the flag in one step, so a single break ends a single fetch.
    if (server->breakRequested.exchange(false)) return oci::fail(error, 1013);
    const int step = nextRow(statement, error);
    if (step == 0) {
      // Remembered because SQLite would start the query over if it were stepped again after its
      // end.
      statement->done = true;
      break;
    }
    if (step < 0) {
      // The break may itself have caused this failure; clearing the flag keeps it from being
      // reported a second time by the next fetch.
      server->breakRequested = false;
      return OCI_ERROR;
    }
    truncated |= fillRow(statement, fetched++);
    // The row's other columns are already filled at this point. The client now calls
    // OCIStmtGetPieceInfo, OCIStmtSetPieceInfo and OCIStmtFetch in turn until the value is
    // complete, so a row with a LONG value ends the batch.
    if (statement->piece.active) return OCI_NEED_DATA;
  }
  if (truncated) oci::addInfo(error, 24345);
  // OCI_NO_DATA can still come with rows: if 10 are asked for and 3 are left, those 3 are filled
  // in. When the count comes out even, the end shows only in the next call.
  if (fetched < rows) return OCI_NO_DATA;
  return truncated ? OCI_SUCCESS_WITH_INFO : OCI_SUCCESS;
}

// Tells the client which define the waiting piece belongs to. Outside a piecewise read it fails
// with 24307. Null output pointers are skipped.
ZUN_EXPORT sword OCIStmtGetPieceInfo(OCIStmt* statement, OCIError* error, void** handle, ub4* handleType,
                                     ub1* direction, ub4* iteration, ub4* index, ub1* piece) {
  if (!isHandle(statement, OCI_HTYPE_STMT)) return OCI_INVALID_HANDLE;
  oci::clearErrors(error);
  if (!statement->piece.active) return oci::fail(error, 24307);
  // A piece becomes active only in fillRow, for a dynamic define, and that define is the one
  // looked up here.
  auto dynamic =
      std::find_if(statement->defines.begin(), statement->defines.end(), [](const OCIDefine* d) { return d->dynamic; });
  if (handle) *handle = *dynamic;
  if (handleType) *handleType = OCI_HTYPE_DEFINE;
  if (direction) *direction = OCI_PARAM_OUT;
  if (iteration) *iteration = 0;
  if (index) *index = 0;
  // It counts as the first piece until nextPiece has copied something; the last piece is not
  // announced here but shows in the result of OCIStmtFetch.
  if (piece) *piece = statement->piece.first ? OCI_FIRST_PIECE : OCI_NEXT_PIECE;
  return OCI_SUCCESS;
}

// Names the buffer for the next piece without copying anything. Buffer, length, indicator and
// return code are used by the following OCIStmtFetch, so they must still be valid then.
ZUN_EXPORT sword OCIStmtSetPieceInfo(void* handle, ub4 handleType, OCIError* error, const void* buffer, ub4* length,
                                     ub1, const void* indicator, ub2* returnCode) {
  if (handleType != OCI_HTYPE_DEFINE || !isHandle(handle, OCI_HTYPE_DEFINE)) return OCI_INVALID_HANDLE;
  oci::clearErrors(error);
  auto* define = static_cast<OCIDefine*>(handle);
  if (!define->dynamic || !buffer || !length) return oci::fail(error, 24307);
  // The define is only the way to its statement, which holds the piece state.
  OCIStmt* owner = define->owner;
  owner->piece.buffer = static_cast<char*>(const_cast<void*>(buffer));
  owner->piece.length = length;
  owner->piece.indicator = static_cast<sb2*>(const_cast<void*>(indicator));
  owner->piece.returnCode = returnCode;
  return OCI_SUCCESS;
}
