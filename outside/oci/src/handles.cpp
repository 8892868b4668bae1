// Handles and attributes, the environment, the server and the session.
#include <pwd.h>
#include <unistd.h>

#include <cstring>

#include "client.h"

namespace {

// Creates, checks and frees the client's handles, and carries a connection from attach to logon,
// break and detach. Each handle starts with a head holding a mark and its type, which the entry
// points test before casting. The server handle owns the connection, SQLite or PostgreSQL; the
// service context only points to a server and a session. Attach must precede session begin, and
// the session should be ended before its handle is freed, because the server keeps a pointer to
// the active one.
template <typename T>
T* make(ub4 type) {
  T* handle = new T();
  handle->head = {kHandleMagic, type};
  return handle;
}

// Reads the head through an untyped pointer, which works because head is the first member of every
// handle record. Null gives false.
bool isHandle(const void* handle, ub4 type) {
  const auto* head = static_cast<const HandleHead*>(handle);
  return handle && head->magic == kHandleMagic && head->type == type;
}

// Covers both back ends: the SQLite statement is finalized if there is one, and the PostgreSQL
// side is asked to close in either case.
void closeStatement(OCIStmt* statement) {
  if (statement->compiled) sqlite3_finalize(statement->compiled);
  statement->compiled = nullptr;
  oci::pg::close(statement);
}

// The statement owns its defines and binds, so pointers the caller got for them end here too.
void freeStatement(OCIStmt* statement) {
  closeStatement(statement);
  for (OCIDefine* d : statement->defines) delete d;
  for (OCIBind* b : statement->binds) delete b;
  delete statement;
}

// client_org_id(): the organisation id the session keeps, NULL without one,
// so that views and queries can filter by it.
void clientOrgId(sqlite3_context* context, int, sqlite3_value**) {
  // The server was registered as the function's user data, so the active session is looked up at
  // each call and a later logon is seen without registering again.
  const auto* server = static_cast<const OCIServer*>(sqlite3_user_data(context));
  const OCISession* session = server->activeSession;
  if (!session || session->organisation.empty())
    sqlite3_result_null(context);
  else
    sqlite3_result_text(context, session->organisation.data(), static_cast<int>(session->organisation.size()),
                        SQLITE_TRANSIENT);
}

// Uses the effective user id, and gives an empty name if the system has no entry for it. The name
// is copied into a string because getpwuid returns storage it may reuse.
std::string operatingSystemUser() {
  if (const passwd* entry = getpwuid(geteuid())) return entry->pw_name;
  return {};
}

}  // namespace

// Nothing needs setting up: the allocator callbacks are ignored, and handles are made with new.
ZUN_EXPORT sword OCIInitialize(ub4, void*, void* (*)(void*, size_t), void* (*)(void*, void*, size_t),
                               void (*)(void*, void*)) {
  return OCI_SUCCESS;
}

ZUN_EXPORT sword OCIEnvInit(OCIEnv** environment, ub4, size_t, void**) {
  if (!environment) return OCI_INVALID_HANDLE;
  *environment = make<OCIEnv>(OCI_HTYPE_ENV);
  (*environment)->charset = oci::charsetFromNlsLang();
  return OCI_SUCCESS;
}

// The parent must be the environment for every type, even for handles that do not keep a pointer
// to it.
ZUN_EXPORT sword OCIHandleAlloc(const void* parent, void** handle, ub4 type, size_t, void**) {
  if (!isHandle(parent, OCI_HTYPE_ENV) || !handle) return OCI_INVALID_HANDLE;
  // The parent arrives as const by the interface, but the new handles store a plain pointer to it.
  auto* environment = const_cast<OCIEnv*>(static_cast<const OCIEnv*>(parent));
  switch (type) {
    case OCI_HTYPE_ERROR: {
      auto* e = make<OCIError>(type);
      e->environment = environment;
      *handle = e;
      return OCI_SUCCESS;
    }
    case OCI_HTYPE_SERVER: {
      auto* s = make<OCIServer>(type);
      s->environment = environment;
      *handle = s;
      return OCI_SUCCESS;
    }
    case OCI_HTYPE_SVCCTX:
      *handle = make<OCISvcCtx>(type);
      return OCI_SUCCESS;
    case OCI_HTYPE_SESSION:
      *handle = make<OCISession>(type);
      return OCI_SUCCESS;
    case OCI_HTYPE_STMT: {
      auto* s = make<OCIStmt>(type);
      s->environment = environment;
      *handle = s;
      return OCI_SUCCESS;
    }
    default:
      return OCI_INVALID_HANDLE;
  }
}

ZUN_EXPORT sword OCIHandleFree(void* handle, ub4 type) {
  if (!isHandle(handle, type)) return OCI_INVALID_HANDLE;
  static_cast<HandleHead*>(handle)->magic = 0;
  switch (type) {
    case OCI_HTYPE_ENV:
      delete static_cast<OCIEnv*>(handle);
      break;
    case OCI_HTYPE_ERROR:
      delete static_cast<OCIError*>(handle);
      break;
    case OCI_HTYPE_SERVER: {
      auto* server = static_cast<OCIServer*>(handle);
      // sqlite3_close_v2 puts off the real close while compiled statements remain, so a
      // statement's finalize may still follow it.
      if (server->database) sqlite3_close_v2(server->database);
      oci::pg::detach(server);
      delete server;
      break;
    }
    case OCI_HTYPE_SVCCTX:
      delete static_cast<OCISvcCtx*>(handle);
      break;
    case OCI_HTYPE_SESSION:
      delete static_cast<OCISession*>(handle);
      break;
    case OCI_HTYPE_STMT:
      freeStatement(static_cast<OCIStmt*>(handle));
      break;
    default:
      return OCI_INVALID_HANDLE;
  }
  return OCI_SUCCESS;
}

// Service contexts take a server or a session, and sessions take a user name or password. Every
// other combination gives 24315, including a null or wrongly typed handle as the value, so a link
// can be replaced but not cleared this way.
ZUN_EXPORT sword OCIAttrSet(void* handle, ub4 handleType, void* value, ub4 size, ub4 attribute, OCIError* error) {
  if (!isHandle(handle, handleType)) return OCI_INVALID_HANDLE;
  oci::clearErrors(error);
  if (handleType == OCI_HTYPE_SVCCTX && attribute == OCI_ATTR_SERVER && isHandle(value, OCI_HTYPE_SERVER)) {
    static_cast<OCISvcCtx*>(handle)->server = static_cast<OCIServer*>(value);
    return OCI_SUCCESS;
  }
  if (handleType == OCI_HTYPE_SVCCTX && attribute == OCI_ATTR_SESSION && isHandle(value, OCI_HTYPE_SESSION)) {
    static_cast<OCISvcCtx*>(handle)->session = static_cast<OCISession*>(value);
    return OCI_SUCCESS;
  }
  if (handleType == OCI_HTYPE_SESSION && (attribute == OCI_ATTR_USERNAME || attribute == OCI_ATTR_PASSWORD)) {
    auto* session = static_cast<OCISession*>(handle);
    // Takes exactly size bytes, with no terminator needed; a null value stores an empty string.
    std::string text = value ? std::string(static_cast<const char*>(value), size) : std::string();
    (attribute == OCI_ATTR_USERNAME ? session->user : session->password) = std::move(text);
    return OCI_SUCCESS;
  }
  return oci::fail(error, 24315, "illegal attribute type");
}

ZUN_EXPORT sword OCIAttrGet(const void* handle, ub4 handleType, void* value, ub4* size, ub4 attribute,
                            OCIError* error) {
  if (!value) return OCI_INVALID_HANDLE;
  oci::clearErrors(error);
  // Descriptors are handled before isHandle because an OCIParam has no head to test.
  if (handleType == OCI_DTYPE_PARAM && handle) {
    const auto* param = static_cast<const OCIParam*>(handle);
    if (attribute == OCI_ATTR_DATA_TYPE || attribute == OCI_ATTR_DATA_SIZE) {
      *static_cast<ub2*>(value) = attribute == OCI_ATTR_DATA_TYPE ? param->type : param->size;
      if (size) *size = sizeof(ub2);
      return OCI_SUCCESS;
    }
    return oci::fail(error, 24315, "illegal attribute type");
  }
  if (!isHandle(handle, handleType)) return OCI_INVALID_HANDLE;
  if (handleType == OCI_HTYPE_STMT) {
    const auto* statement = static_cast<const OCIStmt*>(handle);
    if (attribute == OCI_ATTR_STMT_TYPE) {
      *static_cast<ub2*>(value) = statement->kind;
      if (size) *size = sizeof(ub2);
      return OCI_SUCCESS;
    }
    // The count is that of the described columns, so it is 0 while the statement has none.
    if (attribute == OCI_ATTR_PARAM_COUNT) {
      *static_cast<ub4*>(value) = static_cast<ub4>(statement->columns.size());
      if (size) *size = sizeof(ub4);
      return OCI_SUCCESS;
    }
  }
  return oci::fail(error, 24315, "illegal attribute type");
}

ZUN_EXPORT sword OCIServerAttach(OCIServer* server, OCIError* error, const OraText* name, sb4 nameLength, ub4) {
  if (!isHandle(server, OCI_HTYPE_SERVER) || !isHandle(error, OCI_HTYPE_ERROR)) return OCI_INVALID_HANDLE;
  oci::clearErrors(error);
  // A PostgreSQL server is recognised by its name, not its connection, since the connection is
  // opened only when the session begins.
  if (server->database || !server->postgresName.empty())
    return oci::fail(error, 24309, "already attached to a server");
  std::string raw = name ? std::string(reinterpret_cast<const char*>(name),
                                       nameLength < 0 ? std::strlen(reinterpret_cast<const char*>(name))
                                                      : static_cast<size_t>(nameLength))
                         : std::string();
  // The name comes in the client character set, while SQLite expects a UTF-8 path; a name that
  // cannot be converted is reported like an unknown one.
  bool ok = true;
  const std::string path = oci::toUtf8(server->environment->charset, raw, &ok);
  if (!ok || path.empty()) return oci::fail(error, 12154);
  // Cleared before the back ends part, so that neither starts with a break left from an earlier
  // attachment.
  server->breakRequested = false;
  if (oci::pg::isName(path)) return oci::pg::attach(server, error, path);
  // An existing database only: a mistyped name must not create an empty one.
  sqlite3* database = nullptr;
  // The full mutex mode lets several threads use this one connection, with SQLite serializing
  // their calls.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(path.c_str(), &database, flags, nullptr) != SQLITE_OK) {
    // SQLite usually hands back a connection even when the open fails, and it must be closed;
    // closing null does nothing.
    sqlite3_close_v2(database);
    return oci::fail(error, 12154);
  }
  // Gives finer codes such as 2067 instead of 19, which is why errorFromSqlite masks with 0xff.
  sqlite3_extended_result_codes(database, 1);
  sqlite3_create_function(database, "client_org_id", 0, SQLITE_UTF8, server, clientOrgId, nullptr, nullptr);
  server->database = database;
  server->breakRequested = false;
  return OCI_SUCCESS;
}

ZUN_EXPORT sword OCIServerDetach(OCIServer* server, OCIError* error, ub4) {
  if (!isHandle(server, OCI_HTYPE_SERVER)) return OCI_INVALID_HANDLE;
  oci::clearErrors(error);
  if (!server->database && server->postgresName.empty())
    return oci::fail(error, 24324, "service handle not initialized");
  if (server->database) sqlite3_close_v2(server->database);
  server->database = nullptr;
  oci::pg::detach(server);
  return OCI_SUCCESS;
}

// A database logon needs both a user name and a password, or it fails with 1017, as does an
// unknown credential kind. An external logon fills in the name itself.
ZUN_EXPORT sword OCISessionBegin(OCISvcCtx* service, OCIError* error, OCISession* session, ub4 credential, ub4) {
  if (!isHandle(service, OCI_HTYPE_SVCCTX) || !isHandle(session, OCI_HTYPE_SESSION) ||
      !isHandle(error, OCI_HTYPE_ERROR))
    return OCI_INVALID_HANDLE;
  oci::clearErrors(error);
  OCIServer* server = service->server;
  if (!server || (!server->database && server->postgresName.empty())) return oci::fail(error, 3114);
  if (credential == OCI_CRED_EXT) {
    session->user = operatingSystemUser();
    session->password.clear();
  } else if (credential != OCI_CRED_RDBMS || session->user.empty() || session->password.empty()) {
    return oci::fail(error, 1017);
  }
  // Only here is the PostgreSQL connection opened. A null password pointer marks an external
  // logon. On failure the session stays unbegun and the back end's result is passed on.
  if (!server->postgresName.empty()) {
    const sword connected =
        oci::pg::beginSession(server, error, session->user, credential == OCI_CRED_RDBMS ? &session->password : nullptr);
    if (connected != OCI_SUCCESS) return connected;
  }
  session->begun = true;
  // client_org_id() answers from this session from now on; a second session begun on the same
  // server takes its place.
  server->activeSession = session;
  return OCI_SUCCESS;
}

ZUN_EXPORT sword OCISessionEnd(OCISvcCtx* service, OCIError* error, OCISession* session, ub4) {
  if (!isHandle(service, OCI_HTYPE_SVCCTX) || !isHandle(session, OCI_HTYPE_SESSION)) return OCI_INVALID_HANDLE;
  oci::clearErrors(error);
  if (!session->begun) return oci::fail(error, 1012);
  session->begun = false;
  // Cleared so that the next logon on this handle does not inherit the organisation.
  session->organisation.clear();
  // If another session has since become the active one, it and the connection are left alone.
  if (service->server && service->server->activeSession == session) {
    service->server->activeSession = nullptr;
    oci::pg::endSession(service->server);
  }
  return OCI_SUCCESS;
}

ZUN_EXPORT sword OCIErrorGet(void* handle, ub4 record, OraText* sqlState, sb4* code, OraText* buffer, ub4 size,
                             ub4 type) {
  if (type != OCI_HTYPE_ERROR || !isHandle(handle, OCI_HTYPE_ERROR)) return OCI_INVALID_HANDLE;
  const auto* error = static_cast<const OCIError*>(handle);
  // Records count from 1, so record 1 is element 0. Reading does not remove them; they stay until
  // a call clears this error handle.
  if (record == 0 || record > error->records.size()) return OCI_NO_DATA;
  const ErrorRecord& r = error->records[record - 1];
  if (code) *code = r.code;
  // Six bytes, five characters and the terminator, so the caller's buffer must hold at least that
  // many.
  if (sqlState) std::memcpy(sqlState, "HY000", 6);
  if (buffer && size > 0) {
    // Leaves room for the terminator: a size of 10 copies at most 9 bytes. A longer text is cut
    // without notice.
    const size_t n = std::min<size_t>(r.text.size(), size - 1);
    std::memcpy(buffer, r.text.data(), n);
    buffer[n] = 0;
  }
  return OCI_SUCCESS;
}

// The break reports its outcome to the interrupted call, not here.
ZUN_EXPORT sword OCIBreak(void* handle, OCIError*) {
  // Accepts a service context or a server handle. A context with no server set is answered like a
  // bad handle.
  OCIServer* server = nullptr;
  if (isHandle(handle, OCI_HTYPE_SVCCTX))
    server = static_cast<OCISvcCtx*>(handle)->server;
  else if (isHandle(handle, OCI_HTYPE_SERVER))
    server = static_cast<OCIServer*>(handle);
  if (!server) return OCI_INVALID_HANDLE;
  // Atomic, because the break usually comes from a different thread than the call it stops.
  server->breakRequested = true;
  // Stops SQLite statements that are running now; they end with SQLITE_INTERRUPT, which
  // errorFromSqlite turns into 1013.
  if (server->database) sqlite3_interrupt(server->database);
  oci::pg::cancel(server);
  return OCI_SUCCESS;
}
