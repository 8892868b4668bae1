/*
 * Provides what the exports share: locked global memory, the registry of live descriptors, the
 * table resources and the binding of a code-set pair to a descriptor. registerDescriptor makes a
 * handle live, a LiveDescriptor holds it for one call, and retire ends it. The registry's mutex
 * guards only the map, while each descriptor has a mutex of its own, so work on one does not hold
 * up another. For a binding, bindDescriptor gets the names from the core and applyBinding turns
 * them into a routine and resource handles.
 */
#include <cstring>
#include <map>

#include "frontend.h"
#include "table_override.h"
#include "table_symbols.h"

namespace joqfe {

// ---- memory -----------------------------------------------------------------

void* GlobalMemory::allocate(std::size_t bytes) { return allocateBlock(bytes).address; }
void GlobalMemory::release(void* block) {
  // The handle can be found from the address because allocateBlock leaves the block locked, so it
  // does not move.
  if (block) releaseBlock(GlobalHandle(block));
}
GlobalMemory& memory() {
  static GlobalMemory m;
  return m;
}

Block allocateBlock(std::size_t bytes) {
  Block b;
  // GHND gives movable, zero-filled memory. The table code relies on the zeros for its counts,
  // class bits and indexes.
  b.handle = GlobalAlloc(GHND, bytes);
  if (!b.handle) return b;
  b.address = GlobalLock(b.handle);
  if (!b.address) {
    GlobalFree(b.handle);
    b.handle = nullptr;
  }
  return b;
}

void releaseBlock(HGLOBAL handle) {
  if (!handle) return;
  GlobalUnlock(handle);
  GlobalFree(handle);
}

// ---- live descriptors ---------------------------------------------------------

namespace {

struct Registry {
  std::mutex mutex;
  std::map<HGLOBAL, std::shared_ptr<std::mutex>> live;
};
// One registry for the module's life: it goes with the module, so a
// program that loads and frees the front end again and again keeps
// nothing of it.
Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

void registerDescriptor(HGLOBAL handle) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // Every registration gets a new mutex, even for a handle value used before. The constructor
  // below depends on that to recognise a reused handle.
  r.live[handle] = std::make_shared<std::mutex>();
}

LiveDescriptor::LiveDescriptor(joqdesc cd) : handle_(static_cast<HGLOBAL>(cd)) {
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.live.find(handle_);
    if (it == r.live.end()) return;
    // The shared pointer keeps the mutex alive for waiting calls after retire has erased the map
    // entry.
    mutex_ = it->second;
  }
  // The registry lock is already released here. Waiting with it held would deadlock with retire,
  // which takes it while its caller holds the descriptor's mutex.
  lock_ = std::unique_lock(*mutex_);
  // A call that waited while another closed the descriptor finds it gone.
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.live.find(handle_);
    // Comparing the mutexes catches a handle that was closed and given to a new descriptor during
    // the wait: it is in the map again, but with another mutex.
    if (it == r.live.end() || it->second != mutex_) return;
  }
  auto* state = static_cast<joqstate*>(GlobalLock(handle_));
  if (!state) return;
  if (state->selfhandle != handle_ || state->closed) {
    // The destructor unlocks only when state_ is set, so this path has to undo its own lock.
    GlobalUnlock(handle_);
    return;
  }
  state_ = state;
}

LiveDescriptor::~LiveDescriptor() {
  // The block is unlocked before the members are destroyed, so the descriptor's mutex is still
  // held at this point.
  if (state_) GlobalUnlock(handle_);
}

void LiveDescriptor::retire() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.live.erase(handle_);
  // With state_ null the destructor leaves the block alone, so its memory and lock are now the
  // caller's to release. The mutex stays held until this object goes.
  state_ = nullptr;
}

// ---- resources ------------------------------------------------------------------

namespace {

HMODULE g_module = nullptr;

constexpr WORD kJapanese = 0x0411;

}  // namespace

HMODULE ownModule() {
  if (!g_module) g_module = ZunModuleOfAddress(reinterpret_cast<const void*>(&ownModule));
  return g_module;
}

HGLOBAL loadTable(const char* name) {
  // A null name gives a null handle, so a binding can leave table slots empty.
  if (!name) return nullptr;
  HRSRC r = FindResourceExA(ownModule(), RT_RCDATA, name, kJapanese);
  return r ? LoadResource(ownModule(), r) : nullptr;
}

namespace {

// An installation's complete tables replace the built-in ones when the front
// end starts; a refused file leaves its table and is reported in the log.
void useInstalledTables() {
  const char* home = std::getenv("ZUN_HOME");
  std::string folder =
      home && *home ? home : std::string(std::getenv("HOME") ? std::getenv("HOME") : "") + "/.local/share/zun";
  folder += "/convert/tables";
  const joqtables::OverrideResult result = joqtables::applyOverrides(folder);
  if (result.refused.empty()) return;
  HANDLE log = RegisterEventSourceA(nullptr, "Q9TVICNV");
  for (const std::string& why : result.refused) {
    const std::string text = "conversion table file refused, built-in table kept: " + why;
    LPCSTR strings[] = {text.c_str()};
    if (log) ReportEventA(log, EVENTLOG_WARNING_TYPE, 0, 1, nullptr, 1, 0, strings, nullptr);
  }
  if (log) DeregisterEventSource(log);
}

BOOL attach(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = module;
    useInstalledTables();
  }
  // Loading succeeds even when table files were refused, since the built-in tables remain in use.
  return TRUE;
}

}  // namespace

// ---- binding ----------------------------------------------------------------------

bool applyBinding(joqstate* st, const joqcore::Binding& b) {
  // The routine is looked up before anything is changed, so a false result leaves the state as it
  // was.
  auto routine = routineOf(GetProcAddress(st->dllblock->module, b.routine.c_str()));
  if (!routine) return false;
  st->routine = routine;
  // Five bytes are a four-character family and its terminator, so b.family must hold at least four
  // characters.
  std::memcpy(st->dllblock->family, b.family.c_str(), 5);
  for (int i = 0; i < 3; ++i) {
    st->clsres[i] = loadTable(b.classMaps[i]);
    st->sbres[i] = loadTable(b.byteMaps[i]);
    // The addresses would still belong to the previous binding's tables, so they are cleared along
    // with the new handles.
    st->clsmap[i] = nullptr;
    st->sbmap[i] = nullptr;
  }
  st->pairres = loadTable(b.exception);
  st->pairtbl = nullptr;
  st->substbyte = b.substbyte;
  st->kanjiesc = b.kanjiesc;
  st->jisfinal = b.jisfinal;
  st->shiftin = b.shiftin;
  return true;
}

LONG bindDescriptor(joqstate* st, BYTE to, BYTE from, joqdllblock* dll, joqcore::BindKind kind) {
  if (!st || !dll) return -1;
  const joqcore::Binding b = joqcore::bindPair(from, to, std::string(dll->family, strnlen(dll->family, 4)), kind);
  if (b.refused) return -1;
  // applyBinding works through st->dllblock, so the caller's block is put in for the call and the
  // old one restored on success and failure alike.
  joqdllblock* saved = st->dllblock;
  st->dllblock = dll;
  const bool bound = applyBinding(st, b);
  st->dllblock = saved;
  return bound ? 0 : -1;
}

// ---- registry and files -------------------------------------------------------------

std::optional<std::string> readMachineValue(const char* key, const char* value) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return std::nullopt;
  char area[80] = {};
  // One byte is held back, so the zero-filled area stays terminated even if the stored text is
  // not. A value over 79 bytes makes the query fail and yields empty text.
  DWORD type = 0, size = sizeof area - 1;
  const LONG rc = RegQueryValueExA(k, value, nullptr, &type, reinterpret_cast<BYTE*>(area), &size);
  RegCloseKey(k);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return std::string();
  return std::string(area, strnlen(area, sizeof area - 1));
}

bool readWholeFile(const std::string& path, std::size_t limit, std::string* data, DWORD share) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  data->clear();
  char buffer[4096];
  while (data->size() < limit) {
    DWORD got = 0;
    // Keeps the last read within the limit: with 5000 bytes allowed, it asks for 4096 and then
    // 904.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(sizeof buffer, limit - data->size()));
    // A read error ends the loop like the end of the file, and the function still returns true
    // with what it has read.
    if (!ReadFile(f, buffer, want, &got, nullptr) || got == 0) break;
    data->append(buffer, got);
  }
  CloseHandle(f);
  return true;
}

void releaseExtensionTables(joqext* ext) {
  joqcore::freeTable(memory(), ext->udtbl);
  joqcore::freeTable(memory(), ext->memtbl);
  joqcore::freeTable(memory(), ext->filetbl);
  // Clearing the pointers makes a second call harmless, since freeTable ignores null.
  ext->udtbl = ext->memtbl = ext->filetbl = nullptr;
}

}  // namespace joqfe

ZUN_MODULE_ENTRY(joqfe::attach)

namespace {

const ZunDataResource kTableResources[] = {
#include "table_resources.inc"
};

}  // namespace

ZUN_MODULE_RESOURCES(nullptr, 0, kTableResources, sizeof kTableResources / sizeof kTableResources[0])
