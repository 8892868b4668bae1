// The registry functions on the store of registry_store.cpp. An open key is
// a handle (a number below 2^32) that names its root and path; every call
// resolves the path afresh, so that a key another process deleted answers
// ERROR_KEY_DELETED instead of stale data.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

#include "registry_store.h"

namespace {

using zun::reg::Key;
using zun::reg::Root;

// Request bits that lie outside KEY_ALL_ACCESS. grantedAccess turns them into key rights, so no
// handle ever stores them.
constexpr DWORD kMaximumAllowed = 0x02000000u;
constexpr DWORD kGenericAll = 0x10000000u;
constexpr DWORD kGenericExecute = 0x20000000u;
constexpr DWORD kGenericWrite = 0x40000000u;
constexpr DWORD kGenericRead = 0x80000000u;

// What an open handle stands for: a place in the tree, not a pointer to a Key, since the key may
// vanish between calls. The fields are const, so threads sharing a handle can read them without a
// lock.
class RegistryKeyObject : public zun::KernelObject {
 public:
  RegistryKeyObject(Root root, std::vector<std::string> path, DWORD access)
      : KernelObject(zun::ObjectKind::Other), root(root), path(std::move(path)), access(access) {}
  const Root root;
  const std::vector<std::string> path;
  // The rights fixed at opening; onKey tests each call against them.
  const DWORD access;
};

// A handle's root, path and rights copied out, so that a call keeps working on them even if
// another thread closes the handle meanwhile.
struct KeyRef {
  Root root = Root::LocalMachine;
  std::vector<std::string> path;
  DWORD access = KEY_ALL_ACCESS;
};

// Compares the whole pointer-sized value: 0x80000001 matches, but on 64 bits a sign-extended
// 0xffffffff80000001 does not. root is left untouched when the answer is false.
bool predefinedRoot(HKEY h, Root& root) {
  switch (reinterpret_cast<ULONG_PTR>(h)) {
    case 0x80000000u:
      root = Root::ClassesRoot;
      return true;
    case 0x80000001u:
      root = Root::CurrentUser;
      return true;
    case 0x80000002u:
      root = Root::LocalMachine;
      return true;
    case 0x80000003u:
      root = Root::Users;
      return true;
    case 0x80000005u:
      root = Root::CurrentConfig;
      return true;
    default:
      return false;
  }
}

// Predefined roots are tested first, as they are not in the handle table; they get an empty path
// and full rights. On failure out keeps its former contents.
LONG resolveHandle(HKEY h, KeyRef& out) {
  if (predefinedRoot(h, out.root)) {
    out.path.clear();
    out.access = KEY_ALL_ACCESS;
    return ERROR_SUCCESS;
  }
  // The cast also turns away handles of other kernel objects, such as a process handle, so they
  // give ERROR_INVALID_HANDLE like an unknown one.
  auto key = std::dynamic_pointer_cast<RegistryKeyObject>(zun::lookupHandle(h));
  if (!key) return ERROR_INVALID_HANDLE;
  out.root = key->root;
  out.path = key->path;
  out.access = key->access;
  return ERROR_SUCCESS;
}

// Reduces the request to plain key rights: generic read with KEY_SET_VALUE gives KEY_READ plus
// KEY_SET_VALUE. A request of 0 gives no rights; such a handle opens, but onKey then refuses it
// every call that needs a right.
DWORD grantedAccess(REGSAM sam) {
  if (sam & (kMaximumAllowed | kGenericAll)) return KEY_ALL_ACCESS;
  DWORD access = sam & KEY_ALL_ACCESS;
  if (sam & (kGenericRead | kGenericExecute)) access |= KEY_READ;
  if (sam & kGenericWrite) access |= KEY_WRITE;
  return access;
}

// Follows the first count parts and gives null at the first one missing. A count of 0 gives from
// itself; RegDeleteKeyA passes one less than the length to reach the parent.
Key* walk(Key& from, const std::vector<std::string>& path, size_t count) {
  Key* key = &from;
  for (size_t i = 0; i < count && key; ++i) key = key->findSubkey(path[i]);
  return key;
}
Key* walk(Key& from, const std::vector<std::string>& path) { return walk(from, path, path.size()); }

// A null or empty subKey adds no parts, so the result names the base key itself.
std::vector<std::string> joined(const std::vector<std::string>& base, LPCSTR subKey) {
  std::vector<std::string> path = base;
  for (std::string& part : zun::reg::splitKeyPath(subKey ? subKey : "")) path.push_back(std::move(part));
  return path;
}

long long nowMs() { return zun::nowUnixMilliseconds(); }

// FILETIME counts 100-nanosecond ticks from 1601, hence 10,000 ticks for each millisecond plus the
// ticks between 1601 and 1970. A time of 1000 ms gives 116444736010000000, split into its low and
// high 32 bits.
FILETIME fileTimeOf(long long unixMs) {
  const ULONGLONG ticks = static_cast<ULONGLONG>(unixMs) * 10000ULL + 116444736000000000ULL;
  return FILETIME{static_cast<DWORD>(ticks & 0xffffffffu), static_cast<DWORD>(ticks >> 32)};
}

// ---- the test hook that denies keys --------------------------------------------

struct DeniedKeys {
  // Guards folded, which test code may change while other threads open keys.
  std::mutex mutex;
  std::set<std::string> folded;  // root name and path, folded
};

// Allocated once and never freed, so it stays usable for calls made while static objects are
// destroyed at exit.
DeniedKeys& deniedKeys() {
  static DeniedKeys* d = new DeniedKeys;
  return *d;
}

// The root's name comes first, so equal paths under two roots stay distinct; folding the whole
// makes the lookup follow the registry's name comparison. Both the hook and isDenied must build
// their strings here, or they would not match.
std::string foldedFullPath(Root root, const std::vector<std::string>& path) {
  std::string full = zun::reg::rootName(root);
  for (const std::string& part : path) full += "\\" + part;
  return zun::reg::foldName(full);
}

// Matches the exact key only: denying a key does not deny its subkeys. It is asked on opening,
// creating and deleting, so a handle opened earlier goes on working.
bool isDenied(Root root, const std::vector<std::string>& path) {
  DeniedKeys& d = deniedKeys();
  std::lock_guard guard(d.mutex);
  return !d.folded.empty() && d.folded.count(foldedFullPath(root, path)) != 0;
}

// Takes the long or the short name of a root, "HKEY_CURRENT_USER" or "HKCU", and leaves root alone
// when neither fits.
bool rootOfName(const std::string& name, Root& root) {
  static const struct {
    const char* full;
    const char* brief;
    Root root;
  } roots[] = {{"HKEY_CLASSES_ROOT", "HKCR", Root::ClassesRoot},
               {"HKEY_CURRENT_USER", "HKCU", Root::CurrentUser},
               {"HKEY_LOCAL_MACHINE", "HKLM", Root::LocalMachine},
               {"HKEY_USERS", "HKU", Root::Users},
               {"HKEY_CURRENT_CONFIG", "HKCC", Root::CurrentConfig}};
  for (const auto& r : roots) {
    if (zun::reg::sameName(name, r.full) || zun::reg::sameName(name, r.brief)) {
      root = r.root;
      return true;
    }
  }
  return false;
}

// ---- opening and creating ----------------------------------------------------------

HKEY newKeyHandle(Root root, std::vector<std::string> path, DWORD access) {
  // The table shares ownership of the object; RegCloseKey takes it out again.
  return static_cast<HKEY>(zun::insertHandle(std::make_shared<RegistryKeyObject>(root, std::move(path), access)));
}

// The result is cleared before anything can fail, so a caller never sees an old handle after an
// error. The missing key is told apart from a missing parent: a vanished parent gives
// ERROR_KEY_DELETED, a vanished or unknown subkey ERROR_FILE_NOT_FOUND.
LONG openKey(HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  KeyRef parent;
  if (LONG r = resolveHandle(hKey, parent)) return r;
  std::vector<std::string> path = joined(parent.path, lpSubKey);
  if (isDenied(parent.root, path)) return ERROR_ACCESS_DENIED;
  LONG result = zun::reg::withTree(parent.root, zun::reg::Check::File, [&](Key& tree, bool&) -> LONG {
    Key* from = walk(tree, parent.path);
    if (!from) return ERROR_KEY_DELETED;
    return walk(tree, path) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
  // The handle is made only after the tree has confirmed the key. The path is moved away here,
  // which is possible because the lambda that refers to it has finished.
  if (result == ERROR_SUCCESS) *phkResult = newKeyHandle(parent.root, std::move(path), grantedAccess(samDesired));
  return result;
}

// Opens the key when it exists, else creates it with every missing key on the way.
LONG createKey(HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  KeyRef parent;
  if (LONG r = resolveHandle(hKey, parent)) return r;
  std::vector<std::string> path = joined(parent.path, lpSubKey);
  if (isDenied(parent.root, path)) return ERROR_ACCESS_DENIED;
  // Checks all names below the parent before the tree is touched, so that a bad last part cannot
  // leave the earlier ones created.
  for (size_t i = parent.path.size(); i < path.size(); ++i) {
    if (!zun::reg::storableKeyName(path[i])) return ERROR_INVALID_NAME;
  }
  DWORD disposition = REG_OPENED_EXISTING_KEY;
  LONG result = zun::reg::withTree(parent.root, zun::reg::Check::Write, [&](Key& tree, bool& changed) -> LONG {
    Key* key = walk(tree, parent.path);
    if (!key) return ERROR_KEY_DELETED;
    // An existing key needs no right to create subkeys, and changed stays false because nothing
    // was altered.
    if (walk(tree, path)) return ERROR_SUCCESS;
    if (!(parent.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    const long long now = nowMs();
    // Starts below the parent, where key already stands. With parent path {"Software"} and subkey
    // "A\B", the loop runs for 1 and 2 and steps through A into B; parts that already exist are
    // entered, not replaced.
    for (size_t i = parent.path.size(); i < path.size(); ++i) {
      bool created = false;
      key = &key->subkeyOrNew(path[i], now, created);
    }
    changed = true;
    // At least the last part was missing, as the walk above failed, so the call counts as a
    // creation even when the upper parts existed.
    disposition = REG_CREATED_NEW_KEY;
    return ERROR_SUCCESS;
  });
  if (result != ERROR_SUCCESS) return result;
  // Written on success only; after an error the caller's variable is untouched.
  if (lpdwDisposition) *lpdwDisposition = disposition;
  *phkResult = newKeyHandle(parent.root, std::move(path), grantedAccess(samDesired));
  return ERROR_SUCCESS;
}

// Resolves hKey for a call that needs access, and runs fn on its key.
LONG onKey(HKEY hKey, DWORD needed, bool forWrite, const std::function<LONG(Key&, bool&)>& fn) {
  // The order decides the error: a bad handle first, then missing rights, and only then a deleted
  // key.
  KeyRef ref;
  if (LONG r = resolveHandle(hKey, ref)) return r;
  // All needed bits must be granted, not just one of them; a needed of 0 passes with any handle.
  if ((ref.access & needed) != needed) return ERROR_ACCESS_DENIED;
  // A predefined root is a key no call opened, so a call on it checks the
  // file as an open does; a key opened before answers by the change counter.
  Root root;
  const zun::reg::Check check = forWrite                   ? zun::reg::Check::Write
                                : predefinedRoot(hKey, root) ? zun::reg::Check::File
                                                             : zun::reg::Check::Counter;
  return zun::reg::withTree(ref.root, check, [&](Key& tree, bool& changed) -> LONG {
    // fn runs inside withTree and gets a reference into the tree, so it must copy out what the
    // caller needs and keep no pointer to the key.
    Key* key = walk(tree, ref.path);
    return key ? fn(*key, changed) : ERROR_KEY_DELETED;
  });
}

// Copies a name with its zero into a buffer of *size characters, as the
// enumeration calls do: ERROR_MORE_DATA when it does not fit.
LONG copyName(const std::string& name, LPSTR buffer, LPDWORD size) {
  // Room for the zero is needed too: a name of 4 characters needs *size of at least 5, and *size
  // becomes 4 afterwards. When it is too short, neither the buffer nor *size changes.
  if (*size <= name.size()) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// Hands a value's type and data to the caller: the size alone when data
// is null, ERROR_MORE_DATA with the size needed when the buffer is short.
LONG copyValue(const zun::reg::Value& value, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  // The type is given before the size test, so a caller with a short buffer still learns it.
  if (lpType) *lpType = value.type;
  const auto size = static_cast<DWORD>(value.data.size());
  if (lpData) {
    // Callers must have made sure that lpcbData is not null when lpData is given. No part of the
    // data is copied when it does not fit: 10 bytes into a buffer of 4 set the size to 10 and
    // leave the buffer alone.
    if (*lpcbData < size) {
      *lpcbData = size;
      return ERROR_MORE_DATA;
    }
    std::memcpy(lpData, value.data.data(), size);
  }
  if (lpcbData) *lpcbData = size;
  return ERROR_SUCCESS;
}

// Shared by both RegEnumKey calls. The index is a position in the tree as it stands now; nothing
// is remembered between calls, so adding or deleting subkeys during an enumeration can shift what
// an index means.
LONG enumKey(HKEY hKey, DWORD index, LPSTR lpName, LPDWORD lpcchName, LPSTR lpClass, LPDWORD lpcchClass,
             LPFILETIME lpftLastWriteTime) {
  if (!lpName || !lpcchName || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
  return onKey(hKey, KEY_ENUMERATE_SUB_KEYS, false, [&](Key& key, bool&) -> LONG {
    if (index >= key.subkeys.size()) return ERROR_NO_MORE_ITEMS;
    const Key& sub = *key.subkeys[index];
    if (LONG r = copyName(sub.name, lpName, lpcchName)) return r;
    // Keys carry no class here, so the class is an empty string, which still needs one character
    // for its zero.
    if (lpClass && copyName("", lpClass, lpcchClass) != ERROR_SUCCESS) return ERROR_MORE_DATA;
    if (lpftLastWriteTime) *lpftLastWriteTime = fileTimeOf(sub.lastWriteMs);
    return ERROR_SUCCESS;
  });
}

}  // namespace

W32API LONG WINAPI RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  if (zun::injectedFailure("RegOpenKeyA")) return static_cast<LONG>(GetLastError());
  // No second handle is made: the caller holds one handle under two variables, and one RegCloseKey
  // ends both. The handle is still resolved, so a bad one is reported.
  if (phkResult && (!lpSubKey || !*lpSubKey)) {  // the same handle back, as Windows does
    KeyRef ref;
    if (LONG r = resolveHandle(hKey, ref)) return r;
    *phkResult = hKey;
    return ERROR_SUCCESS;
  }
  return openKey(hKey, lpSubKey, KEY_ALL_ACCESS, phkResult);
}

W32API LONG WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  if (zun::injectedFailure("RegOpenKeyExA")) return static_cast<LONG>(GetLastError());
  // The options argument is ignored.
  return openKey(hKey, lpSubKey, samDesired, phkResult);
}

W32API LONG WINAPI RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  if (zun::injectedFailure("RegCreateKeyA")) return static_cast<LONG>(GetLastError());
  // As in RegOpenKeyA, an empty name gives back the handle passed in, without a new one to close.
  if (phkResult && (!lpSubKey || !*lpSubKey)) {
    KeyRef ref;
    if (LONG r = resolveHandle(hKey, ref)) return r;
    *phkResult = hKey;
    return ERROR_SUCCESS;
  }
  return createKey(hKey, lpSubKey, KEY_ALL_ACCESS, phkResult, nullptr);
}

W32API LONG WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM samDesired,
                                   LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (zun::injectedFailure("RegCreateKeyExA")) return static_cast<LONG>(GetLastError());
  // The class, options and security arguments are ignored, so a key asked for as volatile is
  // stored like any other.
  return createKey(hKey, lpSubKey, samDesired, phkResult, lpdwDisposition);
}

W32API LONG WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                                    LPDWORD lpcbData) {
  if (zun::injectedFailure("RegQueryValueExA")) return static_cast<LONG>(GetLastError());
  // A size without a buffer is a query for the length, and leaving out both asks for the type or
  // mere existence.
  if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  // A null name and an empty one both mean the key's unnamed default value.
  const std::string name = lpValueName ? lpValueName : "";
  return onKey(hKey, KEY_QUERY_VALUE, false, [&](Key& key, bool&) -> LONG {
    const zun::reg::Value* value = key.findValue(name);
    return value ? copyValue(*value, lpType, lpData, lpcbData) : ERROR_FILE_NOT_FOUND;
  });
}

W32API LONG WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                                  DWORD cbData) {
  if (zun::injectedFailure("RegSetValueExA")) return static_cast<LONG>(GetLastError());
  if (!lpData && cbData) return ERROR_NOACCESS;
  const std::string name = lpValueName ? lpValueName : "";
  // Takes exactly cbData bytes, zeros included, and adds no terminator: a string is stored with
  // its zero only if the caller counted it. Null data with a count of 0 stores an empty value.
  std::string data(reinterpret_cast<const char*>(lpData), lpData ? cbData : 0);
  return onKey(hKey, KEY_SET_VALUE, true, [&](Key& key, bool& changed) -> LONG {
    const zun::reg::Value* existing = key.findValue(name);
    // Setting what is already there leaves changed false and the key's write time as it was.
    if (existing && existing->type == dwType && existing->data == data) return ERROR_SUCCESS;
    // data is moved only after the comparison above, which still needs it.
    key.setValue(name, dwType, std::move(data));
    key.lastWriteMs = nowMs();
    changed = true;
    return ERROR_SUCCESS;
  });
}

W32API LONG WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
  if (zun::injectedFailure("RegDeleteValueA")) return static_cast<LONG>(GetLastError());
  const std::string name = lpValueName ? lpValueName : "";
  return onKey(hKey, KEY_SET_VALUE, true, [&](Key& key, bool& changed) -> LONG {
    if (!key.removeValue(name)) return ERROR_FILE_NOT_FOUND;
    key.lastWriteMs = nowMs();
    changed = true;
    return ERROR_SUCCESS;
  });
}

// Works on the path rather than through onKey, because the parent must be changed, not the key
// itself. A null or empty subkey therefore deletes the key the handle names.
W32API LONG WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
  if (zun::injectedFailure("RegDeleteKeyA")) return static_cast<LONG>(GetLastError());
  KeyRef ref;
  if (LONG r = resolveHandle(hKey, ref)) return r;
  std::vector<std::string> path = joined(ref.path, lpSubKey);
  if (path.empty()) return ERROR_ACCESS_DENIED;  // a root key cannot go
  if (isDenied(ref.root, path)) return ERROR_ACCESS_DENIED;
  return zun::reg::withTree(ref.root, zun::reg::Check::Write, [&](Key& tree, bool& changed) -> LONG {
    if (!walk(tree, ref.path)) return ERROR_KEY_DELETED;
    // The path has at least one part here, so the count cannot wrap. For {"Software", "A"} this
    // stops at Software, and A is looked up beneath it.
    Key* parent = walk(tree, path, path.size() - 1);
    Key* key = parent ? parent->findSubkey(path.back()) : nullptr;
    if (!key) return ERROR_FILE_NOT_FOUND;
    if (!key->subkeys.empty()) return ERROR_ACCESS_DENIED;  // NT deletes only keys without subkeys
    parent->removeSubkey(path.back());
    // The parent's time moves because its list of subkeys changed; the deleted key has none left
    // to update.
    parent->lastWriteMs = nowMs();
    changed = true;
    return ERROR_SUCCESS;
  });
}

W32API LONG WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD, LPSTR lpClass,
                                 LPDWORD lpcchClass, LPFILETIME lpftLastWriteTime) {
  if (zun::injectedFailure("RegEnumKeyExA")) return static_cast<LONG>(GetLastError());
  return enumKey(hKey, dwIndex, lpName, lpcchName, lpClass, lpcchClass, lpftLastWriteTime);
}

W32API LONG WINAPI RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName) {
  if (zun::injectedFailure("RegEnumKeyA")) return static_cast<LONG>(GetLastError());
  // cchName is this call's own copy, so the name's length is not handed back; the caller relies on
  // the ending zero.
  return enumKey(hKey, dwIndex, lpName, &cchName, nullptr, nullptr, nullptr);
}

W32API LONG WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD,
                                 LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (zun::injectedFailure("RegEnumValueA")) return static_cast<LONG>(GetLastError());
  if (!lpValueName || !lpcchValueName || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  return onKey(hKey, KEY_QUERY_VALUE, false, [&](Key& key, bool&) -> LONG {
    if (dwIndex >= key.values.size()) return ERROR_NO_MORE_ITEMS;
    // Refers into the tree and is valid only within this lambda.
    const zun::reg::Value& value = key.values[dwIndex];
    // The name goes out before the data. If the data then does not fit, *lpcchValueName already
    // holds the name's length without its zero, so a caller who retries must set it to the buffer
    // size again, or the name will fail to fit.
    if (LONG r = copyName(value.name, lpValueName, lpcchValueName)) return r;
    return copyValue(value, lpType, lpData, lpcbData);
  });
}

W32API LONG WINAPI RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                    LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                    LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                    LPDWORD lpcbSecurityDescriptor, LPFILETIME lpftLastWriteTime) {
  if (zun::injectedFailure("RegQueryInfoKeyA")) return static_cast<LONG>(GetLastError());
  if (lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
  return onKey(hKey, KEY_QUERY_VALUE, false, [&](Key& key, bool&) -> LONG {
    if (lpClass && copyName("", lpClass, lpcchClass) != ERROR_SUCCESS) return ERROR_MORE_DATA;
    if (!lpClass && lpcchClass) *lpcchClass = 0;
    size_t maxSubKey = 0, maxValueName = 0, maxValue = 0;
    // Name lengths leave out the zero, so a caller adds 1 for its buffer; with subkeys "Ab" and
    // "Games" the answer is 5. The value length is in stored bytes, with a string's zero counted
    // if it was stored. An empty key gives 0 for all.
    for (const auto& sub : key.subkeys) maxSubKey = std::max(maxSubKey, sub->name.size());
    for (const auto& value : key.values) {
      maxValueName = std::max(maxValueName, value.name.size());
      maxValue = std::max(maxValue, value.data.size());
    }
    if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(key.subkeys.size());
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = static_cast<DWORD>(maxSubKey);
    if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
    if (lpcValues) *lpcValues = static_cast<DWORD>(key.values.size());
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = static_cast<DWORD>(maxValueName);
    if (lpcbMaxValueLen) *lpcbMaxValueLen = static_cast<DWORD>(maxValue);
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    if (lpftLastWriteTime) *lpftLastWriteTime = fileTimeOf(key.lastWriteMs);
    return ERROR_SUCCESS;
  });
}

// Every change reaches the file (synced) before its call returns, so a
// flush only checks that the key is still there.
W32API LONG WINAPI RegFlushKey(HKEY hKey) {
  if (zun::injectedFailure("RegFlushKey")) return static_cast<LONG>(GetLastError());
  // No right is asked for, so any open key can be flushed; a deleted one gives ERROR_KEY_DELETED.
  return onKey(hKey, 0, false, [](Key&, bool&) -> LONG { return ERROR_SUCCESS; });
}

W32API LONG WINAPI RegCloseKey(HKEY hKey) {
  if (zun::injectedFailure("RegCloseKey")) return static_cast<LONG>(GetLastError());
  Root root;
  // Predefined roots hold no table entry, so closing one succeeds and does nothing.
  if (predefinedRoot(hKey, root)) return ERROR_SUCCESS;
  // The type is checked before removal, so that a handle of another kind is not closed by mistake.
  if (!std::dynamic_pointer_cast<RegistryKeyObject>(zun::lookupHandle(hKey))) return ERROR_INVALID_HANDLE;
  zun::removeHandle(hKey);
  return ERROR_SUCCESS;
}

W32API ULONGLONG WINAPI ZunRegistryChangeStamp(HKEY hRoot) {
  Root root;
  // 0 is kept for a handle that is no predefined root, opened keys included; adding 1 sets a root
  // whose stamp is still 0 apart from that.
  return predefinedRoot(hRoot, root) ? zun::reg::changeStamp(root) + 1 : 0;
}

W32API void ZunTestDenyRegistryKey(LPCSTR keyPath, BOOL denied) {
  // The first part names the root and the rest the key, so "HKCU\Software" denies Software under
  // the current user. A null path or an unknown root changes nothing.
  std::vector<std::string> parts = zun::reg::splitKeyPath(keyPath ? keyPath : "");
  Root root;
  if (parts.empty() || !rootOfName(parts[0], root)) return;
  parts.erase(parts.begin());
  DeniedKeys& d = deniedKeys();
  std::lock_guard guard(d.mutex);
  if (denied) {
    // The set holds each key once, so denying it twice is undone by a single call with denied
    // false.
    d.folded.insert(foldedFullPath(root, parts));
  } else {
    d.folded.erase(foldedFullPath(root, parts));
  }
}
