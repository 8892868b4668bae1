// Control modules: class factories, the module's counts behind
// DllGetClassObject and DllCanUnloadNow, and class registration in Windows'
// layout under HKEY_CLASSES_ROOT.
#include <string>

#include "w32mfc/olecontrol.h"

// Ties class factories to their control module and writes or removes the registry entries of
// classes. Each factory adds itself to the module's list when constructed and leaves it when
// destroyed; registration and ZunDllGetClassObject walk that list. A factory makes objects through
// its creator function, and the module's object and lock counts decide whether it may be unloaded.
// The free functions build keys on setValue and take them down with subkeysOf and deleteTree.
// UpdateRegistryAll stops at the first factory that fails and doesn't undo the earlier ones.
BOOL COleControlModule::UpdateRegistryAll(BOOL registering) {
  for (COleObjectFactory* factory : m_factories) {
    if (!factory->UpdateRegistry(registering)) return FALSE;
  }
  return TRUE;
}

HRESULT ZunDllGetClassObject(COleControlModule& module, REFCLSID clsid, REFIID iid, LPVOID* object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  for (COleObjectFactory* factory : module.m_factories) {
    if (IsEqualGUID(factory->ClassId(), clsid)) return factory->QueryInterface(iid, object);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

// S_FALSE, keep the module loaded, as long as an object lives or a LockServer lock is held.
HRESULT ZunDllCanUnloadNow(COleControlModule& module) {
  return module.Objects() == 0 && module.Locks() == 0 ? S_OK : S_FALSE;
}

COleObjectFactory::COleObjectFactory(COleControlModule& module, REFCLSID clsid, Creator creator)
    : m_module(module), m_clsid(clsid), m_creator(creator) {
  // The module must be constructed before its factories and outlive them, as the destructor takes
  // this entry out again.
  m_module.m_factories.push_back(this);
}

COleObjectFactory::~COleObjectFactory() { std::erase(m_module.m_factories, this); }

// Succeeds without touching the registry, so such a factory doesn't stop UpdateRegistryAll.
BOOL COleObjectFactory::UpdateRegistry(BOOL) { return TRUE; }

HRESULT COleObjectFactory::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  const bool known = IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IClassFactory);
  *object = known ? static_cast<IClassFactory*>(this) : nullptr;
  // No AddRef is needed here, because the counts below are constants.
  return known ? S_OK : E_NOINTERFACE;
}

// A static object of its module: references do not end it.
ULONG COleObjectFactory::AddRef() { return 2; }
ULONG COleObjectFactory::Release() { return 1; }

HRESULT COleObjectFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  IUnknown* made = m_creator(m_module);
  if (!made) return E_OUTOFMEMORY;
  HRESULT hr = made->QueryInterface(iid, object);
  // Drops the creator's reference. After a successful QueryInterface the caller's remains; after a
  // failed one nothing holds the object and it goes away.
  made->Release();
  return hr;
}

HRESULT COleObjectFactory::LockServer(BOOL lock) {
  m_module.Lock(lock);
  return S_OK;
}

namespace {

std::string guidText(REFGUID g) {
  OLECHAR wide[CHARS_IN_GUID];
  StringFromGUID2(g, wide, CHARS_IN_GUID);
  // CHARS_IN_GUID includes the terminator, which is left out. The text is plain ASCII, so
  // narrowing each character loses nothing.
  return std::string(wide, wide + CHARS_IN_GUID - 1);
}

// The module's path as InprocServer32 names it: its short 8.3 form.
std::string shortModulePath(HINSTANCE module) {
  char path[MAX_PATH];
  if (!GetModuleFileNameA(module, path, sizeof path)) return {};
  char shortPath[MAX_PATH];
  DWORD n = GetShortPathNameA(path, shortPath, sizeof shortPath);
  // When the buffer is too small, GetShortPathNameA returns the size it needs, so n must also be
  // below the buffer's. An empty string means failure, and the callers test for it.
  return n && n < sizeof shortPath ? std::string(shortPath, n) : std::string();
}

bool setValue(const std::string& key, LPCSTR name, const std::string& value) {
  HKEY handle;
  if (RegCreateKeyA(HKEY_CLASSES_ROOT, key.c_str(), &handle) != ERROR_SUCCESS) return false;
  // A null name sets the key's default value. The size must count the terminator: "Apartment" is
  // written as 10 bytes.
  LONG r = RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1));
  RegCloseKey(handle);
  return r == ERROR_SUCCESS;
}

bool setDefault(const std::string& key, const std::string& value) { return setValue(key, nullptr, value); }

bool registerServer(const std::string& classKey, const std::string& path, UINT flags) {
  return setDefault(classKey + "\\InprocServer32", path) &&
         (!(flags & ZUN_REG_APARTMENT_THREADING) ||
          setValue(classKey + "\\InprocServer32", "ThreadingModel", "Apartment"));
}

// Collects the names before anything is deleted, since deleting during the enumeration would shift
// the indexes. A key that can't be opened gives an empty list.
std::vector<std::string> subkeysOf(HKEY parent, const std::string& key) {
  std::vector<std::string> names;
  HKEY handle;
  if (RegOpenKeyExA(parent, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return names;
  char name[256];
  for (DWORD i = 0; RegEnumKeyA(handle, i, name, sizeof name) == ERROR_SUCCESS; ++i) names.emplace_back(name);
  RegCloseKey(handle);
  return names;
}

void deleteTree(const std::string& key) {
  // Subkeys go first because RegDeleteKeyA refuses a key that still has some.
  for (const std::string& sub : subkeysOf(HKEY_CLASSES_ROOT, key)) deleteTree(key + "\\" + sub);
  RegDeleteKeyA(HKEY_CLASSES_ROOT, key.c_str());
}

bool isCategoryMark(const std::string& name) {
  // Registry key names don't depend on case, so neither does the comparison.
  return strcasecmp(name.c_str(), "Implemented Categories") == 0 ||
         strcasecmp(name.c_str(), "Required Categories") == 0;
}

}  // namespace

BOOL ZunRegisterControlClass(HINSTANCE module, REFCLSID clsid, LPCSTR progId, LPCSTR typeName, UINT toolboxBitmapId,
                             UINT flags, DWORD miscStatus, REFGUID typeLibId, WORD majorVersion, WORD minorVersion) {
  const std::string path = shortModulePath(module);
  if (path.empty() || !progId || !typeName) return FALSE;
  const std::string key = "CLSID\\" + guidText(clsid);
  const std::string id = guidText(clsid);
  // The chain stops at the first write that fails; keys written before it stay. Version 1 and 0
  // become "1.0", and MiscStatus\1 holds the status for the content aspect.
  bool ok = setDefault(key, typeName) && setDefault(key + "\\ProgID", progId) && registerServer(key, path, flags) &&
            setDefault(key + "\\ToolboxBitmap32", path + ", " + std::to_string(toolboxBitmapId)) &&
            setDefault(key + "\\MiscStatus", "0") && setDefault(key + "\\MiscStatus\\1", std::to_string(miscStatus)) &&
            setDefault(key + "\\TypeLib", guidText(typeLibId)) &&
            setDefault(key + "\\Version", std::to_string(majorVersion) + "." + std::to_string(minorVersion)) &&
            setDefault(progId, typeName) && setDefault(std::string(progId) + "\\CLSID", id);
  if (ok && (flags & ZUN_REG_INSERTABLE)) {
    // The presence of the key is the mark, so its value is empty.
    ok = setDefault(key + "\\Insertable", "") && setDefault(std::string(progId) + "\\Insertable", "");
  }
  return ok ? TRUE : FALSE;
}

BOOL ZunRegisterPropertyPageClass(HINSTANCE module, REFCLSID clsid, LPCSTR typeName, UINT flags) {
  const std::string path = shortModulePath(module);
  if (path.empty() || !typeName) return FALSE;
  const std::string key = "CLSID\\" + guidText(clsid);
  return setDefault(key, typeName) && registerServer(key, path, flags) ? TRUE : FALSE;
}

BOOL ZunUnregisterClass(REFCLSID clsid, LPCSTR progId) {
  const std::string key = "CLSID\\" + guidText(clsid);
  for (const std::string& sub : subkeysOf(HKEY_CLASSES_ROOT, key)) {
    // Category subkeys are left alone, and while one exists the class key must stay to hold it.
    if (!isCategoryMark(sub)) deleteTree(key + "\\" + sub);
  }
  if (subkeysOf(HKEY_CLASSES_ROOT, key).empty()) {
    RegDeleteKeyA(HKEY_CLASSES_ROOT, key.c_str());
  } else {
    HKEY handle;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_WRITE, &handle) == ERROR_SUCCESS) {
      RegDeleteValueA(handle, nullptr);  // the type name goes; the marks stay
      RegCloseKey(handle);
    }
  }
  // An empty ProgID must not get through: deleteTree would then start at HKEY_CLASSES_ROOT itself.
  if (progId && *progId) deleteTree(progId);
  return TRUE;
}
