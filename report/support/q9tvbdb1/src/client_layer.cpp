// The client layer's session side: binding the client, start-up, view
// change, break, disconnect and clean-up, with the state rules of entering
// and leaving a call.
#include "client_layer.h"

#include <cstdio>
#include <cstring>

namespace zundb {

// Brings the one database session of the process up and down and decides which calls may run on
// it. A call passes enterCall, works through Oracle client functions bound at run time, and passes
// leaveCall. Startup loads the library, allocates handles, attaches the server and begins the
// session; cleanup ends, detaches, frees and unloads. The steps share the static Session and hand
// on a Result, so that after a failure the later steps are skipped. Break stays outside enterCall
// and works through the atomic flag word, since it has to run beside a busy call.
Session& session() {
  static Session state;
  return state;
}

// With several bits given, one set bit is enough for true.
bool has(uint32_t flag) { return (session().flags.load() & flag) != 0; }
void setFlag(uint32_t flag) { session().flags.fetch_or(flag); }
void clearFlag(uint32_t flag) { session().flags.fetch_and(~flag); }

void logIn(const char* name) {
  if (functionLog()) traceLog(std::string(name) + ":IN");  // no text made while nothing is logged
}

// The position of a failure is taken from the session's last result, so a step has to record its
// failure before it logs its end. ZUNDB_BAD_USER recorded at 20031 gives
// "name:OUT(ERROR)(RC:-1)(20031:80000009)". Without a failure RC is 1 for kInfo and 0 for the
// rest, kNoMoreRows included.
void logOut(const char* name, Result r) {
  if (!functionLog()) return;
  char line[160];
  if (failed(r))
    std::snprintf(line, sizeof line, "%s:OUT(ERROR)(RC:-1)(%d:%08x)", name, session().last.position, r);
  else
    std::snprintf(line, sizeof line, "%s:OUT(RC:%d)", name, r == kInfo ? 1 : 0);
  traceLog(line);
}

namespace {

// A std::string may not be built from a null pointer, and optional block fields can be null.
std::string textOrEmpty(const char* text) { return text ? text : ""; }

template <typename F>
bool bindEntry(HMODULE module, const char* name, F* entry) {
  // void (*)() is the function type every function pointer may pass through.
  *entry = reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
  return *entry != nullptr;
}

// Stops at the first name the module lacks. The entries after it stay null, so the caller has to
// drop the whole table on false.
bool bindAll(Client& c) {
  HMODULE m = c.module;
  return bindEntry(m, "OCIAttrGet", &c.attrGet) && bindEntry(m, "OCIAttrSet", &c.attrSet) &&
         bindEntry(m, "OCIBindByPos", &c.bindByPos) && bindEntry(m, "OCIBreak", &c.breakCall) &&
         bindEntry(m, "OCIDefineArrayOfStruct", &c.defineArrayOfStruct) &&
         bindEntry(m, "OCIDefineByPos", &c.defineByPos) && bindEntry(m, "OCIEnvInit", &c.envInit) &&
         bindEntry(m, "OCIErrorGet", &c.errorGet) && bindEntry(m, "OCIHandleAlloc", &c.handleAlloc) &&
         bindEntry(m, "OCIHandleFree", &c.handleFree) && bindEntry(m, "OCIInitialize", &c.initialize) &&
         bindEntry(m, "OCIParamGet", &c.paramGet) && bindEntry(m, "OCIServerAttach", &c.serverAttach) &&
         bindEntry(m, "OCIServerDetach", &c.serverDetach) && bindEntry(m, "OCISessionBegin", &c.sessionBegin) &&
         bindEntry(m, "OCISessionEnd", &c.sessionEnd) && bindEntry(m, "OCIStmtExecute", &c.stmtExecute) &&
         bindEntry(m, "OCIStmtFetch", &c.stmtFetch) && bindEntry(m, "OCIStmtGetPieceInfo", &c.stmtGetPieceInfo) &&
         bindEntry(m, "OCIStmtPrepare", &c.stmtPrepare) && bindEntry(m, "OCIStmtSetPieceInfo", &c.stmtSetPieceInfo);
}

void unloadClient() {
  Session& s = session();
  if (s.client.module) FreeLibrary(s.client.module);
  // The entries point into the unloaded library, so they are reset together with the module
  // handle.
  s.client = Client();
}

Result loadClient() {
  Session& s = session();
  if (s.client.module) return kOk;
  // Keeps Windows from showing a message box when a library is absent. The error mode belongs to
  // the whole process, so the former value is put back after both attempts.
  const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  s.client.module = LoadLibraryA("oci.dll");
  if (!s.client.module) s.client.module = LoadLibraryA("ora803.dll");
  SetErrorMode(previous);
  if (!s.client.module) return setLast(ZUNDB_NO_MODULE, 20001);
  if (!bindAll(s.client)) {
    // A module handle that stays set therefore means that every entry is bound; the early return
    // above and clientLoaded build on this.
    unloadClient();
    return setLast(ZUNDB_NO_MODULE, 20002);
  }
  return kOk;
}

Result endSession() {
  Session& s = session();
  logIn("SubZunDbSessionEnd");
  Result r = kOk;
  if (has(kSessionBegun)) {
    r = checkClient(s.client.sessionEnd(s.service, s.error, s.user, OCI_DEFAULT), 20010);
    // After a failure the flag stays set, so that the next disconnect or cleanup tries again.
    if (!failed(r)) clearFlag(kSessionBegun);
  }
  logOut("SubZunDbSessionEnd", r);
  return r;
}

// Does nothing while no server is attached, which lets disconnect run at any stage of a start-up.
Result detachServer() {
  Session& s = session();
  if (!has(kAttached)) return kOk;
  const Result r = checkClient(s.client.serverDetach(s.server, s.error, OCI_DEFAULT), 20011);
  if (!failed(r)) clearFlag(kAttached);
  return r;
}

Result connect(const ZunDbStartupFields& f) {
  Session& s = session();
  logIn("SubZunDbConnect");
  // An attachment left from before is given up first, since the same server handle is attached
  // again below.
  Result r = disconnect();
  std::string name;
  if (!failed(r)) r = convertText(s.engineCode, s.clientCode, f.database, &name);
  // Covers a failed disconnect as well as a failed conversion; both are recorded at 20012.
  if (failed(r)) setLast(r, 20012);
  if (!failed(r))
    r = checkClient(s.client.serverAttach(s.server, s.error, reinterpret_cast<const OraText*>(name.c_str()),
                                          static_cast<sb4>(name.size()), OCI_DEFAULT),
                    20013);
  if (!failed(r)) {
    setFlag(kAttached);
    // The service context needs its server before a session can begin on it. kAttached is already
    // set here, so a failure of this step still leads to a detach later.
    r = checkClient(s.client.attrSet(s.service, OCI_HTYPE_SVCCTX, s.server, 0, OCI_ATTR_SERVER, s.error), 20014);
  }
  logOut("SubZunDbConnect", r);
  return r;
}

// Uses two positions: the given one for a failed conversion, the next for the client call. The
// user name takes 20020 and 20021, the password 20022 and 20023.
Result setSessionText(const char* text, ub4 attribute, int position) {
  Session& s = session();
  std::string converted;
  Result r = convertText(s.engineCode, s.clientCode, text, &converted);
  if (failed(r)) return setLast(r, position);
  return checkClient(s.client.attrSet(s.user, OCI_HTYPE_SESSION, converted.data(), static_cast<ub4>(converted.size()),
                                      attribute, s.error),
                     position + 1);
}

Result beginSession(const ZunDbStartupFields& f) {
  Session& s = session();
  logIn("SubZunDbSessionBegin");
  Result r = endSession();
  s.credential = f.credentialKind == ZUNDB_CREDENTIAL_EXTERNAL ? OCI_CRED_EXT : OCI_CRED_RDBMS;
  // With operating-system authentication no name or password is set on the session handle.
  if (!failed(r) && s.credential == OCI_CRED_RDBMS && f.user && f.password) {
    r = setSessionText(f.user, OCI_ATTR_USERNAME, 20020);
    if (!failed(r)) r = setSessionText(f.password, OCI_ATTR_PASSWORD, 20022);
  }
  // A break that came before the session began made no client call, because oracleBreak requires
  // kSessionBegun. This test is what makes it count before the logon starts.
  if (!failed(r) && has(kBreakRequested)) r = setLast(ZUNDB_INTERRUPTED, 20024);
  if (!failed(r)) r = checkClient(s.client.sessionBegin(s.service, s.error, s.user, s.credential, OCI_DEFAULT), 20025);
  if (!failed(r)) {
    setFlag(kSessionBegun);
    // Later statements run on the service context, so the begun session has to be attached to it.
    r = checkClient(s.client.attrSet(s.service, OCI_HTYPE_SVCCTX, s.user, 0, OCI_ATTR_SESSION, s.error), 20026);
  }
  logOut("SubZunDbSessionBegin", r);
  return r;
}

// A handle that already exists is kept. This lets repeated view changes share one statement
// handle.
Result allocate(void** handle, ub4 type, int position) {
  Session& s = session();
  if (*handle) return kOk;
  return checkClient(s.client.handleAlloc(s.env, handle, type, 0, nullptr), position);
}

Result startup(const ZunDbStartupFields& f) {
  Session& s = session();
  logIn("SubZunDbStartup");
  Result r = loadClient();
  if (!failed(r) && !f.database) r = setLast(ZUNDB_BAD_DATABASE, 20030);
  if (!failed(r) && f.credentialKind != ZUNDB_CREDENTIAL_EXTERNAL && !f.user) r = setLast(ZUNDB_BAD_USER, 20031);
  if (!failed(r) && f.credentialKind != ZUNDB_CREDENTIAL_EXTERNAL && !f.password)
    r = setLast(ZUNDB_BAD_PASSWORD, 20032);
  // Order matters from here on: the environment is the parent of the handles, and the error handle
  // comes first among them because the later client calls report through it.
  if (!failed(r) && !s.initialized) {
    r = checkClient(s.client.initialize(OCI_DEFAULT, nullptr, nullptr, nullptr, nullptr), 20033);
    if (!failed(r)) s.initialized = true;
  }
  if (!failed(r) && !s.env) r = checkClient(s.client.envInit(&s.env, OCI_DEFAULT, 0, nullptr), 20034);
  if (!failed(r)) r = allocate(reinterpret_cast<void**>(&s.error), OCI_HTYPE_ERROR, 20035);
  if (!failed(r)) r = allocate(reinterpret_cast<void**>(&s.server), OCI_HTYPE_SERVER, 20036);
  if (!failed(r)) r = allocate(reinterpret_cast<void**>(&s.service), OCI_HTYPE_SVCCTX, 20037);
  if (!failed(r)) r = allocate(reinterpret_cast<void**>(&s.user), OCI_HTYPE_SESSION, 20038);
  if (!failed(r)) r = connect(f);
  if (!failed(r)) r = beginSession(f);
  logOut("SubZunDbStartup", r);
  return r;
}

}  // namespace

// Claims the session for one call. On true the caller must end with leaveCall, or kBusy stays set
// and later calls are refused; on false it must not call leaveCall. *r is set either way.
bool enterCall(Entry entry, Result* r) {
  Session& s = session();
  // Setting the bit and reading the former flags is one atomic step, so of two threads entering
  // together just one finds kBusy clear.
  const uint32_t before = s.flags.fetch_or(kBusy);
  if (before & kBusy) {
    *r = setLast(ZUNDB_BAD_ORDER, 20040);
    return false;
  }
  // Holds the position of the refusal, not a result code.
  Result fail = kOk;
  if (entry == Entry::Startup && (before & kStarted)) fail = 20041;
  if (entry == Entry::GetNextLine && !(before & kExecuted)) fail = 20042;
  if (fail != kOk) {
    clearFlag(kBusy);
    *r = setLast(ZUNDB_BAD_ORDER, static_cast<int>(fail));
    return false;
  }
  // Set before the start-up work and kept if that work fails, so another start-up is refused with
  // 20041 until a cleanup has been entered.
  if (entry == Entry::Startup) setFlag(kStarted);
  if (entry == Entry::Cleanup) clearFlag(kStarted);
  // Any other entry ends the reading of the current query; the next line is then refused with
  // 20042 until kExecuted is set again.
  if (entry != Entry::GetNextLine) clearFlag(kExecuted | kRowsPending);
  s.last = {};
  *r = kOk;
  return true;
}

void leaveCall(Result* r) {
  // kBusy is cleared before the break is tested. A break sets its flag and reads kBusy in one
  // step, so one that still saw the call busy is certain to be noticed here. With the order
  // reversed, a break between the two steps could interrupt the client while the call reported its
  // plain result.
  clearFlag(kBusy);
  if (has(kBreakRequested)) *r = setLast(ZUNDB_INTERRUPTED, 20043);
}

bool clientLoaded(Result* r) {
  if (session().client.module) return true;
  *r = setLast(ZUNDB_BAD_ORDER, 20044);
  return false;
}

Result disconnect() {
  logIn("SubZunDbDisconnect");
  Result r = endSession();
  // Runs even if ending the session failed; the first failure is the one returned.
  const Result detached = detachServer();
  if (!failed(r)) r = detached;
  logOut("SubZunDbDisconnect", r);
  return r;
}

Result oracleStartup(ZunDbParam* block) {
  Session& s = session();
  ZunDbStartupFields& f = block->startup;
  traceOpen(f.traceFlags);
  logIn("Oracle_ZunDbStartup");
  // The size stops at the end of the start-up fields, as the union may be larger than the member
  // in use.
  traceBlock(block, offsetof(ZunDbParam, startup) + sizeof(ZunDbStartupFields));
  traceLog(maskedName(f.database));
  traceLog(textOrEmpty(f.user));
  s.engineCode = 1;
  s.language = f.language;
  s.clientCode = clientCodeFromNlsLang();
  f.clientCode = static_cast<DWORD>(s.clientCode);
  Result r;
  if (enterCall(Entry::Startup, &r)) {
    r = startup(f);
    leaveCall(&r);
  }
  block->result = r;
  logOut("Oracle_ZunDbStartup", r);
  return r;
}

Result oracleViewChange(ZunDbParam* block) {
  Session& s = session();
  logIn("Oracle_ZunDbViewChange");
  traceBlock(block, offsetof(ZunDbParam, view) + sizeof(ZunDbViewFields));
  traceLog(textOrEmpty(block->view.organisation));
  Result r;
  // Tested before enterCall, so a pending break refuses the call without touching kExecuted or the
  // busy state.
  if (has(kBreakRequested))
    r = setLast(ZUNDB_INTERRUPTED, 20050);
  else if (enterCall(Entry::Other, &r)) {
    if (clientLoaded(&r)) {
      logIn("SubZunDbViewChange");
      static const char kStatement[] = "begin fnd_client_info.set_org_context(:Org_id);end;";
      const char* id = block->view.organisation;
      if (!id) r = setLast(ZUNDB_BAD_PARAMETER, 20051);
      if (!failed(r)) r = allocate(reinterpret_cast<void**>(&s.statement), OCI_HTYPE_STMT, 20052);
      if (!failed(r))
        r = checkClient(s.client.stmtPrepare(s.statement, s.error, reinterpret_cast<const OraText*>(kStatement),
                                             sizeof kStatement - 1, OCI_NTV_SYNTAX, OCI_DEFAULT),
                        20053);
      // The client reads the bound text at execution, so the caller's string has to stay unchanged
      // until stmtExecute returns.
      if (!failed(r))
        r = checkClient(s.client.bindByPos(s.statement, &s.bind, s.error, 1, const_cast<char*>(id),
                                           static_cast<sb4>(std::strlen(id)), SQLT_CHR, nullptr, nullptr, nullptr, 0,
                                           nullptr, OCI_DEFAULT),
                        20054);
      if (!failed(r) && has(kBreakRequested)) r = setLast(ZUNDB_INTERRUPTED, 20055);
      if (!failed(r))
        r = checkClient(s.client.stmtExecute(s.service, s.statement, s.error, 1, 0, nullptr, nullptr, OCI_DEFAULT),
                        20056);
      logOut("SubZunDbViewChange", r);
    }
    leaveCall(&r);
  }
  block->result = r;
  logOut("Oracle_ZunDbViewChange", r);
  return r;
}

Result oracleBreak(ZunDbParam* block) {
  Session& s = session();
  logIn("Oracle_ZunDbBreak");
  traceBlock(block, offsetof(ZunDbParam, sql) + sizeof(ZunDbSqlFields));
  logIn("SubZunDbBreak");
  // The request stays in the flags even if nothing is running, and a later step that tests it then
  // stops with ZUNDB_INTERRUPTED. Cleanup clears it.
  const uint32_t flags = s.flags.fetch_or(kBreakRequested);
  Result r = kOk;
  const uint32_t needed = kBusy | kAttached | kSessionBegun;
  // All three bits are required, 8 + 2 + 4 = 14. Flags of 15 lead to the client call; 11, with no
  // session begun, leave just the request.
  if ((flags & needed) == needed && s.client.breakCall) {
    traceLog("function is executing\n");
    // The running call owns the last result: the break's own outcome goes
    // to the block alone.
    const sword rc = s.client.breakCall(s.service, s.error);
    if (rc == OCI_ERROR)
      r = ZUNDB_CLIENT_ERROR;
    else if (rc == OCI_INVALID_HANDLE)
      r = ZUNDB_CLIENT_INVALID_HANDLE;
    else if (rc != OCI_SUCCESS && rc != OCI_SUCCESS_WITH_INFO)
      r = ZUNDB_CLIENT_OTHER;
  }
  logOut("SubZunDbBreak", r);
  block->result = r;
  if (!failed(r)) logOut("Oracle_ZunDbBreak", r);
  return r;
}

Result oracleDisconnect() {
  logIn("Oracle_ZunDbDisconnect");
  Result r;
  if (enterCall(Entry::Other, &r)) {
    // Without a loaded client there is nothing to end, and the kOk from enterCall stands. Handles
    // stay allocated for the next use.
    if (session().client.module) r = disconnect();
    leaveCall(&r);
  }
  logOut("Oracle_ZunDbDisconnect", r);
  return r;
}

Result oracleCleanup() {
  Session& s = session();
  logIn("Oracle_ZunDbCleanup");
  Result r;
  if (!enterCall(Entry::Cleanup, &r)) {
    logOut("Oracle_ZunDbCleanup", r);
    return r;
  }
  logIn("SubZunDbCleanup");
  // A failure here does not stop the cleanup; the rest is released and the result is returned at
  // the end.
  if (s.client.module) r = disconnect();
  s.errorList.clear();
  freeDescription();
  freeLines();
  if (s.client.module) {
    auto release = [&](void** handle, ub4 type) {
      if (*handle) s.client.handleFree(*handle, type);
      *handle = nullptr;
    };
    // Handles go before the environment they were allocated from, and all go before the library
    // whose handleFree is needed.
    release(reinterpret_cast<void**>(&s.statement), OCI_HTYPE_STMT);
    release(reinterpret_cast<void**>(&s.user), OCI_HTYPE_SESSION);
    release(reinterpret_cast<void**>(&s.server), OCI_HTYPE_SERVER);
    release(reinterpret_cast<void**>(&s.service), OCI_HTYPE_SVCCTX);
    release(reinterpret_cast<void**>(&s.error), OCI_HTYPE_ERROR);
    release(reinterpret_cast<void**>(&s.env), OCI_HTYPE_ENV);
  }
  // The bind handle belongs to the statement and went with it, so it is just forgotten.
  s.bind = nullptr;
  // Cleared before leaveCall, so an earlier break does not turn the cleanup into an interrupted
  // call.
  clearFlag(kBreakRequested | kAttached | kSessionBegun);
  logOut("SubZunDbCleanup", r);
  leaveCall(&r);
  unloadClient();
  logOut("Oracle_ZunDbCleanup", r);
  // The trace is shut down after the last log line. With startups at 0 the dispatch layer turns
  // away further calls until the next start-up.
  s.traceFlags = 0;
  s.startups = 0;
  traceClose();
  return r;
}

}  // namespace zundb
