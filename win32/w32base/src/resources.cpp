// String and data resources from the tables a module registers with its
// descriptor. Resource handles are small numbers, like every handle the
// layer gives out.
#include <strings.h>

#include <cstring>
#include <deque>

#include "module_internal.h"

namespace zun {
namespace {

// Serves strings and raw data straight out of the tables in each module's descriptor. A string is
// copied to the caller in one call, while data goes through a chain: find the entry, turn it into
// a handle, then load, lock or size it through that handle. The finding calls hold the module
// table's mutex; the handle list has its own mutex and is shared by the whole process.
constexpr ULONG_PTR kFirstResourceHandle = 0x20000000;

// Entries are only ever appended, so an index, and with it a handle, keeps its meaning: the third
// entry is 0x20000002 for good.
struct ResourceHandles {
  std::mutex mutex;
  std::deque<const ZunDataResource*> entries;  // index + first handle = HRSRC
};

ResourceHandles& resourceHandles() {
  static ResourceHandles* r = new ResourceHandles;
  return *r;
}

// Finding the same entry again gives the same handle, so repeated lookups do not grow the list.
HRSRC handleForEntry(const ZunDataResource* entry) {
  ResourceHandles& r = resourceHandles();
  std::lock_guard lock(r.mutex);
  for (size_t i = 0; i < r.entries.size(); ++i) {
    if (r.entries[i] == entry) return reinterpret_cast<HRSRC>(kFirstResourceHandle + i);
  }
  r.entries.push_back(entry);
  return reinterpret_cast<HRSRC>(kFirstResourceHandle + r.entries.size() - 1);
}

const ZunDataResource* entryForHandle(const void* handle) {
  auto value = reinterpret_cast<ULONG_PTR>(handle);
  ResourceHandles& r = resourceHandles();
  std::lock_guard lock(r.mutex);
  if (value < kFirstResourceHandle || value - kFirstResourceHandle >= r.entries.size()) return nullptr;
  return r.entries[value - kFirstResourceHandle];
}

// Resource ids match by number, names by text without regard to case; a
// "#123" text names the number 123, as on Windows.
bool sameId(const char* a, const char* b) {
  // Gives the number of an id, or false for a plain name. The integer test must come first,
  // because such an id is no pointer and must not be read.
  auto number = [](const char* id, WORD& out) {
    if (IS_INTRESOURCE(id)) {
      out = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(id));
      return true;
    }
    if (id[0] == '#') {
      out = static_cast<WORD>(std::strtoul(id + 1, nullptr, 10));
      return true;
    }
    return false;
  };
  WORD na = 0, nb = 0;
  bool ia = number(a, na), ib = number(b, nb);
  // A number never equals a name: 123 matches "#123" but not "123".
  if (ia || ib) return ia && ib && na == nb;
  return strcasecmp(a, b) == 0;
}

// Null both for an unknown module and for one without resources. Both callers hold the module
// table's mutex around it.
const ZunResourceTables* tablesOf(HMODULE module) {
  Module* m = findModule(module);
  if (!m || !m->descriptor || !m->descriptor->resources) return nullptr;
  return m->descriptor->resources;
}

}  // namespace
}  // namespace zun

using namespace zun;

W32API int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
  std::lock_guard lock(moduleTable().mutex);
  const ZunResourceTables* tables = tablesOf(hInstance);
  // Only an unknown module fails here; a known one without tables goes on and ends as a string not
  // found.
  if (!tables && !findModule(hInstance)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  if (!lpBuffer || cchBufferMax <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  for (size_t i = 0; tables && i < tables->stringCount; ++i) {
    const ZunStringResource& s = tables->strings[i];
    if (s.id != uID) continue;
    // Cut to the buffer without splitting a double-byte character.
    size_t n = std::strlen(s.text);
    // One byte is kept for the terminator. With a buffer of 4 and two double-byte characters, room
    // is 3: the first takes 2, the second would need 4, so 2 bytes are copied and returned.
    size_t room = static_cast<size_t>(cchBufferMax) - 1;
    size_t copied = 0;
    while (copied < n) {
      size_t step = (isLeadByte932(static_cast<unsigned char>(s.text[copied])) && copied + 1 < n) ? 2 : 1;
      if (copied + step > room) break;
      copied += step;
    }
    std::memcpy(lpBuffer, s.text, copied);
    lpBuffer[copied] = 0;
    return static_cast<int>(copied);
  }
  lpBuffer[0] = 0;
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return 0;
}

W32API HRSRC WINAPI FindResourceExA(HMODULE hModule, LPCSTR lpType, LPCSTR lpName, WORD wLanguage) {
  std::lock_guard lock(moduleTable().mutex);
  Module* m = findModule(hModule);
  if (!m) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  const ZunResourceTables* tables = tablesOf(hModule);
  const ZunDataResource* best = nullptr;
  bool typeSeen = false;
  bool nameSeen = false;
  for (size_t i = 0; tables && i < tables->dataCount; ++i) {
    const ZunDataResource& r = tables->data[i];
    if (!sameId(r.type, lpType)) continue;
    typeSeen = true;
    if (!sameId(r.name, lpName)) continue;
    nameSeen = true;
    // An exact language ends the search at once; a neutral match may still be replaced by a later
    // entry.
    if (r.language == wLanguage) {
      best = &r;
      break;
    }
    // A neutral request takes the module's Japanese resource, else any.
    if (PRIMARYLANGID(wLanguage) == LANG_NEUTRAL && (!best || r.language == 1041)) best = &r;
  }
  // The error tells how far the search came: no such type, no such name, or only the language
  // missing.
  if (!best) {
    SetLastError(!typeSeen ? ERROR_RESOURCE_TYPE_NOT_FOUND
                           : !nameSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_LANG_NOT_FOUND);
    return nullptr;
  }
  return handleForEntry(best);
}

W32API HRSRC WINAPI FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) {
  return FindResourceExA(hModule, lpType, lpName, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
}

W32API HGLOBAL WINAPI LoadResource(HMODULE, HRSRC hResInfo) {
  if (!entryForHandle(hResInfo)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The loaded handle is the HRSRC itself, which is why LockResource can look it up in the same
  // list.
  return reinterpret_cast<HGLOBAL>(hResInfo);
}

W32API LPVOID WINAPI LockResource(HGLOBAL hResData) {
  const ZunDataResource* entry = entryForHandle(hResData);
  return entry ? const_cast<void*>(entry->data) : nullptr;
}

W32API DWORD WINAPI SizeofResource(HMODULE, HRSRC hResInfo) {
  const ZunDataResource* entry = entryForHandle(hResInfo);
  if (!entry) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return entry->size;
}

// FALSE is the success result of this call on Windows; the handle stays usable.
W32API BOOL WINAPI FreeResource(HGLOBAL) { return FALSE; }
