// The backbone of the C interface: the lists and their lock, handle lookup,
// the hidden window of each thread, and the session entries.
#include <cstring>

#include "interface.h"

namespace mi {

// Both settings are process-wide. openEngine copies them into the open area, so a change reaches
// sessions opened afterwards, not those already open. They are atomic because ps_set_codetype
// stores them without taking the lock.
std::atomic<BYTE> codeType{0};
std::atomic<BYTE> codeOption{0};

State& state() {
  static State s;
  return s;
}

// Null is accepted so that cleanup paths can pass members that were not set yet. Blocks must come
// from LocalAlloc.
void release(void* block) {
  if (block) LocalFree(block);
}

// This system's hook declines every call.
LONG_PTR consultHook(int, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR) { return kHookDeclines; }

// The handle may be a session or one of its targets. It is only compared with listed addresses and
// not dereferenced, so a stale or foreign pointer gives an empty result. A session handle also
// yields its first target, or null when it has none. The caller must hold the lock, because the
// lists are walked here.
Resolved resolve(void* handle) {
  Resolved r;
  if (!handle) return r;
  for (Session* s = state().sessions.head; s && !r; s = s->next) {
    if (s == handle) {
      r.session = s;
      r.target = s->targets.head;
      break;
    }
    for (Target* t = s->targets.head; t; t = t->next) {
      if (t == handle) {
        r.session = s;
        r.target = t;
        // This leaves the inner loop only; the outer one stops because r is now set.
        break;
      }
    }
  }
  // A session answers only to the thread that opened it. From another thread a valid handle looks
  // just like an unknown one.
  if (r && r.session->ownerThread != GetCurrentThreadId()) return Resolved{};
  return r;
}

// Codes are two bare characters without a terminator, so they must not be handled as C strings.
void setCode(char* to, char first, char second) {
  to[0] = first;
  to[1] = second;
}

void copyCode(char* to, const char* from) { setCode(to, from[0], from[1]); }

// A target, when there is one, takes the code in place of its session, matching the choice
// ps_get_return_code makes when reading.
void setResultCode(const Resolved& r, char first, char second) {
  setCode(r.target ? r.target->returnCode : r.session->returnCode, first, second);
}

WORD returnCodeOf(const char* code) { return PsReturnCode(code[0], code[1]); }

// The session owns the new target and frees it in discardSession at the latest. When memory runs
// out the session stays unchanged. The caller holds the lock.
Target* addTarget(Session* session, WORD windowNumber, WORD temporary) {
  Target* t = allocate<Target>();
  if (!t) return nullptr;
  t->windowNumber = windowNumber;
  t->temporary = temporary;
  t->session = session;
  session->targets.append(t);
  return t;
}

void freeTarget(Session* session, Target* target) {
  // Requests still pending go first, since they are reachable only through the target. An area
  // lent by the caller stays untouched; only areas made by startRequest are released.
  while (Request* request = target->requests.head) {
    target->requests.remove(request);
    if (!(request->flags & MI_REQUEST_CALLERS_AREA)) release(request->area);
    release(request);
  }
  session->targets.remove(target);
  release(target);
}

}  // namespace mi

using namespace mi;

namespace {

constexpr char kHiddenWindowTitle[] = "Dolm-I";
constexpr char kNoMemory[] = "21";
constexpr char kUnknownId[] = "13";
constexpr char kNoWindow[] = "10";
constexpr ULONG_PTR kBackgroundBrush = 5;

// The class name is the library's own file name without folder and ending
// (the part before the first '.' within its first ten characters).
void deriveClassName(HINSTANCE instance, char* out, size_t size) {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(instance, path, sizeof path);
  const char* name = path;
  // After the loop, name points behind the last separator, so "C:\app\forms.x.dll" gives "forms"
  // and a twelve-letter file name is cut to ten letters.
  for (const char* p = path; *p; ++p) {
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  }
  size_t n = 0;
  while (n + 1 < size && n < 10 && name[n] && name[n] != '.') {
    out[n] = name[n];
    ++n;
  }
  out[n] = '\0';
}

BOOL registerHiddenClass(HINSTANCE instance) {
  State& s = state();
  // The name is kept in the state because createHiddenWindow and the unregistering at unload need
  // the same string again.
  deriveClassName(instance, s.className, sizeof s.className);
  WNDCLASSA wc{};
  wc.style = CS_GLOBALCLASS;
  wc.lpfnWndProc = MiWndProc;
  wc.cbWndExtra = sizeof(void*);
  wc.hInstance = instance;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(kBackgroundBrush));
  wc.lpszClassName = s.className;
  return RegisterClassA(&wc) != 0;
}

BOOL moduleEntry(HINSTANCE instance, DWORD reason, LPVOID) {
  State& s = state();
  if (reason == DLL_PROCESS_ATTACH) {
    // The lock has to exist before an entry function can run, so it is set up at load time. Thread
    // notifications fall through both branches and simply answer TRUE.
    InitializeCriticalSection(&s.lock);
    s.instance = instance;
    if (!registerHiddenClass(instance)) {
      DeleteCriticalSection(&s.lock);
      return FALSE;
    }
  } else if (reason == DLL_PROCESS_DETACH) {
    UnregisterClassA(s.className, s.instance);
    DeleteCriticalSection(&s.lock);
  }
  return TRUE;
}

void writeReturnCode(WORD* returnCode, const char* code) {
  if (returnCode) *returnCode = returnCodeOf(code);
}

// The hidden window of the calling thread's other sessions (caller holds the lock).
HWND threadHiddenWindow() {
  const DWORD thread = GetCurrentThreadId();
  for (Session* s = state().sessions.head; s; s = s->next) {
    // Windows ties a window to the thread that created it, so sessions share one per thread.
    // IsWindow skips a handle whose window has been destroyed in the meantime.
    if (s->windowThread == thread && s->hiddenWindow && IsWindow(s->hiddenWindow)) return s->hiddenWindow;
  }
  return nullptr;
}

// True when session is the only listed session whose window belongs to the
// calling thread (caller holds the lock).
bool lastOfThread(const Session* session) {
  const DWORD thread = GetCurrentThreadId();
  for (Session* s = state().sessions.head; s; s = s->next) {
    if (s != session && s->windowThread == thread) return false;
  }
  return true;
}

// WS_VISIBLE is left out, so the window does not appear on creation despite its maximized style.
HWND createHiddenWindow() {
  return CreateWindowExA(0, state().className, kHiddenWindowTitle, WS_OVERLAPPEDWINDOW | WS_MAXIMIZE | WS_CLIPCHILDREN,
                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, state().instance,
                         nullptr);
}

// Frees what ps_open made for an unlisted session.
void discardSession(Session* s) {
  while (Target* t = s->targets.head) freeTarget(s, t);
  // Works for half-built sessions too, as prepareSession may have stopped at any step. It neither
  // closes the engine nor destroys the hidden window; callers deal with those first. A block
  // supplied through an ID is left alone because it outlives the session.
  release(s->name);
  if (s->ownsIdBlock) freeIdBlock(s->idBlock, s->kind == MI_SESSION_DISPLAY);
  release(s->feedback);
  release(s->attentionRegistration);
  release(s->endKeyRegistration);
  release(s);
}

// The session's own open block when no ID block is given.
bool makeOwnBlock(Session* s) {
  if (s->kind == MI_SESSION_DISPLAY) {
    // The partition table is only a zero count.
    auto* block = allocate<PsDisplayIdBlock>();
    void* table = allocate<BYTE>(PS_PARTITION_TABLE_HEAD);
    // Both allocations are tried before the check, so either pointer may be null when they are
    // released.
    if (!block || !table) {
      release(block);
      release(table);
      return false;
    }
    block->openArea.partitionTable = static_cast<const DoldPartitionTable*>(static_cast<void*>(table));
    s->idBlock = block;
    s->openArea = &block->openArea;
  } else {
    auto* block = allocate<PsPrinterIdBlock>();
    if (!block) return false;
    s->idBlock = block;
    s->openArea = &block->openArea;
  }
  // Set last, once the block is complete, because discardSession frees the block on the strength
  // of this flag.
  s->ownsIdBlock = 1;
  return true;
}

// Checks the given ID block against the session kind; its open information
// is what the engine gets.
bool useGivenBlock(Session* s, void* id, const void*& openInformation) {
  Locked lock;
  IdFound found = findId(id);
  const char wanted = s->kind == MI_SESSION_DISPLAY ? PS_DISPLAY_ID_TAG : PS_PRINTER_ID_TAG;
  // Refuses an unknown ID, the ID of a partition, and a block made for the other session kind. The
  // casts below rely on the tag having matched.
  if (!found || found.partition || idTag(found.block) != wanted) return false;
  s->idBlock = found.block;
  if (s->kind == MI_SESSION_DISPLAY) {
    auto* block = static_cast<PsDisplayIdBlock*>(found.block);
    block->openArea.flags = DOLD_OPEN_INFORMATION_GIVEN;
    s->applicationWindow = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(block->postWindow));
    s->openArea = &block->openArea;
    openInformation = block->openInformation;
  } else {
    auto* block = static_cast<PsPrinterIdBlock*>(found.block);
    block->openArea.tableFlags = 0x80;
    s->openArea = &block->openArea;
    openInformation = block->printInformation;
  }
  return true;
}

DWORD partitionCountOf(const Session* s) {
  if (s->kind != MI_SESSION_DISPLAY) return 0;
  // A block of our own has a table count of zero, yet the session counts as having one partition.
  // A given block states its number in the first WORD of its table.
  if (s->ownsIdBlock) return 1;
  WORD count = 0;
  std::memcpy(&count, static_cast<const PsDisplayIdBlock*>(s->idBlock)->openArea.partitionTable, sizeof count);
  return count;
}

// Needs the hidden window and the feedback area in place. Failure is reported as kEngineRefused,
// not as null.
void* openEngine(Session* s, const char* name, const void* openInformation) {
  if (s->kind == MI_SESSION_DISPLAY) {
    auto* open = static_cast<DoldOpenArea*>(s->openArea);
    open->notifyWindow = handleNumber(s->hiddenWindow);
    open->codeType = codeType.load();
    open->codeOption = codeOption.load();
    return DoldOpen(open, s->feedback, name, openInformation);
  }
  auto* open = static_cast<MpOpenArea*>(s->openArea);
  open->ownerWindow = handleNumber(s->hiddenWindow);
  open->codeType = codeType.load();
  open->codeOption = codeOption.load();
  return DolpOpen(open, s->feedback, name, openInformation);
}

void* const kEngineRefused = reinterpret_cast<void*>(-1);

// Builds everything of the session but the engine open; false sets code.
bool prepareSession(Session* s, const char* name, void* id, const void*& openInformation, const char*& code) {
  // Running out of memory is the assumed reason for each early return; only a refused ID replaces
  // it with its own code.
  code = kNoMemory;
  if (name) {
    const size_t length = std::strlen(name) + 1;
    s->name = allocate<char>(length);
    if (!s->name) return false;
    // The session keeps its own copy, so the name handed to the engine does not depend on the
    // caller's buffer.
    std::memcpy(s->name, name, length);
  }
  if (id) {
    if (!useGivenBlock(s, id, openInformation)) return code = kUnknownId, false;
  } else if (!makeOwnBlock(s)) {
    return false;
  }
  s->feedback = allocate<MpFeedbackArea>();
  if (!s->feedback) return false;
  s->partitionCount = partitionCountOf(s);
  return true;
}

}  // namespace

ZUN_MODULE_ENTRY(moduleEntry)

ZUN_EXPORT void* WINAPI ps_open(const char* name, DWORD flags, WORD* returnCode, void* id) {
  Session* s = allocate<Session>();
  if (!s) return writeReturnCode(returnCode, kNoMemory), nullptr;
  s->ownerThread = GetCurrentThreadId();
  s->kind = (flags & PS_OPEN_DISPLAY) ? MI_SESSION_DISPLAY : MI_SESSION_PRINTER;
  // All bits of the constant must be set; a partial match opens a synchronous session.
  s->mode = (flags & PS_OPEN_ASYNCHRONOUS) == PS_OPEN_ASYNCHRONOUS ? PS_OPEN_ASYNCHRONOUS : 0;
  const LONG_PTR hooked = consultHook(kOpOpen, arg(name), arg(flags), arg(returnCode), arg(id));
  if (hooked == 0) {
    Locked lock;
    state().sessions.append(s);
    return s;
  }
  // Nothing but the bare session exists at this point, so release is enough.
  if (hooked != kHookDeclines) return release(s), nullptr;

  const void* openInformation = nullptr;
  const char* code = nullptr;
  if (!prepareSession(s, name, id, openInformation, code)) {
    discardSession(s);
    return writeReturnCode(returnCode, code), nullptr;
  }
  {
    Locked lock;
    s->hiddenWindow = threadHiddenWindow();
  }
  // Creating a window calls MiWndProc before returning, and this happens with the lock released.
  if (!s->hiddenWindow) s->hiddenWindow = createHiddenWindow();
  if (!s->hiddenWindow) {
    discardSession(s);
    return writeReturnCode(returnCode, kNoWindow), nullptr;
  }
  s->windowThread = GetCurrentThreadId();
  {
    Locked lock;
    // The window and its thread are stored before the session is listed, since other calls search
    // the list by them. Listing precedes the engine open, so a refused open has to take the
    // session off again.
    state().sessions.append(s);
  }
  s->engineHandle = openEngine(s, s->name, openInformation);
  if (s->engineHandle != kEngineRefused) return s;

  // The engine's status must be read before discardSession frees the feedback area.
  writeReturnCode(returnCode, s->feedback->returnCode);
  bool destroyWindow;
  {
    Locked lock;
    // Decided under the same lock as the removal. The window itself is destroyed after the lock is
    // released, but before discardSession frees the session holding its handle.
    destroyWindow = lastOfThread(s);
    state().sessions.remove(s);
  }
  if (destroyWindow) DestroyWindow(s->hiddenWindow);
  discardSession(s);
  return nullptr;
}

ZUN_EXPORT int WINAPI ps_close(void* handle, WORD* returnCode) {
  const LONG_PTR hooked = consultHook(kOpClose, arg(handle), arg(returnCode));
  Session* s;
  {
    Locked lock;
    // A target handle closes its whole session, with all its other targets.
    s = resolve(handle).session;
    if (!s) return 2;
    if (hooked != kHookDeclines) {
      state().sessions.remove(s);
      discardSession(s);
      return int(hooked);
    }
  }
  const int closed = s->kind == MI_SESSION_DISPLAY ? DoldClose(static_cast<WCT*>(s->engineHandle), s->feedback)
                                                   : DolpClose(s->engineHandle, s->feedback);
  int result = 0;
  // A failed engine close is reported with 1 and the engine's code, but the session is torn down
  // all the same, so its handle is invalid afterwards.
  if (closed != 0) {
    writeReturnCode(returnCode, s->feedback->returnCode);
    result = 1;
  }
  bool destroyWindow;
  {
    Locked lock;
    State& st = state();
    for (Event* e = st.events.head; e;) {
      // The successor is fetched first because freeEvent ends the life of e. Events are matched by
      // engine handle, not by session address.
      Event* next = e->next;
      if (e->completion.session == s->engineHandle) freeEvent(e);
      e = next;
    }
    destroyWindow = lastOfThread(s);
    st.sessions.remove(s);
  }
  if (destroyWindow) DestroyWindow(s->hiddenWindow);
  discardSession(s);
  return result;
}

ZUN_EXPORT int WINAPI ps_get_return_code(void* handle) {
  const LONG_PTR hooked = consultHook(kOpGetReturnCode, arg(handle));
  if (hooked != kHookDeclines) return int(hooked);
  Locked lock;
  const Resolved r = resolve(handle);
  if (!r) return 2;
  return returnCodeOf(r.target ? r.target->returnCode : r.session->returnCode);
}

// The buffer needs five bytes: four characters and the terminator. A null buffer is skipped and
// still answers 0.
ZUN_EXPORT int WINAPI ps_get_attention(void* handle, char* out) {
  const LONG_PTR hooked = consultHook(kOpGetAttention, arg(handle), arg(out));
  if (hooked != kHookDeclines) return int(hooked);
  Locked lock;
  const Resolved r = resolve(handle);
  if (!r) return 2;
  if (out) {
    std::memcpy(out, r.target ? r.target->attention : r.session->attention, 4);
    out[4] = '\0';
  }
  return 0;
}

ZUN_EXPORT void WINAPI ps_set_codetype(int type, int option) {
  // Types 0 to 7 and 16 pass, with option 0 or 1. A call such as (8, 0) or (7, 2) is ignored and
  // leaves both settings as they were.
  if (!((type >= 0 && type <= 7) || type == 16) || (option != 0 && option != 1)) return;
  codeType.store(BYTE(type));
  codeOption.store(BYTE(option));
}

ZUN_EXPORT int WINAPI ps_set_window(void* handle, HWND window) {
  Locked lock;
  const Resolved r = resolve(handle);
  if (!r) return 2;
  // Replaces the window that useGivenBlock may have taken from the ID block.
  r.session->applicationWindow = window;
  return 0;
}

ZUN_EXPORT int WINAPI ps_register_callback(void* handle, int which, PsSessionCallback proc, LONG user) {
  Locked lock;
  const Resolved r = resolve(handle);
  if (!r || r.session->kind != MI_SESSION_DISPLAY) return 2;
  // 1 sets the end callback and 2 the query-end callback; another number changes nothing.
  if (which == 1) {
    r.session->endProc = proc;
    r.session->endUser = user;
  } else if (which == 2) {
    r.session->queryEndProc = proc;
    r.session->queryEndUser = user;
  }
  return 0;
}

ZUN_EXPORT int WINAPI ps_set_endproc(void* handle, PsSessionCallback proc, LONG user) {
  return ps_register_callback(handle, 1, proc, user);
}

ZUN_EXPORT LONG_PTR WINAPI ps_get_iowindow(void* handle, int number) {
  Locked lock;
  const Resolved r = resolve(handle);
  if (!r || r.session->kind != MI_SESSION_DISPLAY || r.session->partitionCount < 1) return 2;
  // The upper bound is included: with three partitions the numbers 0 to 3 are accepted.
  if (number < 0 || DWORD(number) > r.session->partitionCount) return 1;
  // Each call adds a new target, even for a number already asked for. The result is its handle,
  // while 1 and 2 are refusals, so callers must test for these before using it.
  Target* t = addTarget(r.session, WORD(number), 0);
  return t ? reinterpret_cast<LONG_PTR>(t) : 1;
}
