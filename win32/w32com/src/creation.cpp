// In-process creation: the class objects that CoRegisterClassObject put in
// the process's table answer first, then the layer's own classes, then the
// module that HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 names. Modules
// loaded for a class stay loaded until CoFreeUnusedLibraries finds that
// their DllCanUnloadNow allows it.
#include <mutex>
#include <vector>

#include "com_internal.h"

namespace {

using namespace zun::com;

// Turns a class id into a class object and, through it, into a new instance. CoCreateInstance asks
// CoGetClassObject for the factory, which tries the table, the layer's own classes and the
// registered module in that order. One mutex guards the table of registered objects and loaded
// modules. References are dropped and modules freed after it is released, because either can run
// foreign code that comes back here and the mutex is not recursive.
struct RegisteredClass {
  DWORD cookie;
  CLSID clsid;
  IUnknown* object;
};

struct ClassTable {
  std::mutex lock;
  std::vector<RegisteredClass> entries;
  DWORD nextCookie = 1;
  std::vector<HMODULE> servers;  // modules loaded for a class, once each
};

ClassTable& classTable() {
  static ClassTable* table = new ClassTable;  // lives to the process's end, past static destructors
  return *table;
}

// The registered object of clsid, with a reference for the caller.
IUnknown* registeredObject(REFCLSID clsid) {
  ClassTable& t = classTable();
  std::lock_guard<std::mutex> guard(t.lock);
  for (const RegisteredClass& entry : t.entries) {
    if (IsEqualGUID(entry.clsid, clsid)) {
      // The reference is taken under the lock; otherwise CoRevokeClassObject on another thread
      // could drop the last one before the caller has its own.
      entry.object->AddRef();
      return entry.object;
    }
  }
  return nullptr;
}

// Takes over the reference that LoadLibraryA gave. A module serving three classes is loaded three
// times but keeps one reference here, so a single FreeLibrary in CoFreeUnusedLibraries can let it
// go.
void rememberServer(HMODULE module) {
  ClassTable& t = classTable();
  std::lock_guard<std::mutex> guard(t.lock);
  for (HMODULE known : t.servers) {
    if (known == module) {
      FreeLibrary(module);  // one reference of ours is enough
      return;
    }
  }
  t.servers.push_back(module);
}

HRESULT classObjectFromServer(REFCLSID rclsid, REFIID riid, void** ppv) {
  std::string path;
  if (!readClassesValue("CLSID\\" + guidText(rclsid) + "\\InprocServer32", path) || path.empty()) {
    return REGDB_E_CLASSNOTREG;
  }
  HMODULE module = LoadLibraryA(path.c_str());
  if (!module) return CO_E_DLLNOTFOUND;
  auto getClassObject =
      reinterpret_cast<LPFNGETCLASSOBJECT>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
  // A module without the entry point is freed before it reaches the table, so only usable servers
  // are remembered.
  if (!getClassObject) {
    FreeLibrary(module);
    return CO_E_ERRORINDLL;
  }
  // Done before the call, so the module stays loaded and listed even if it refuses this class.
  rememberServer(module);
  return getClassObject(rclsid, riid, ppv);
}

}  // namespace

W32API HRESULT WINAPI CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD, DWORD, LPDWORD lpdwRegister) {
  if (!pUnk || !lpdwRegister) return E_INVALIDARG;
  if (!threadInitialised()) return CO_E_NOTINITIALIZED;
  ClassTable& t = classTable();
  std::lock_guard<std::mutex> guard(t.lock);
  // The table's own reference, given back by CoRevokeClassObject. The cookie handed out with it is
  // the only way to remove the entry.
  pUnk->AddRef();
  *lpdwRegister = t.nextCookie++;
  t.entries.push_back({*lpdwRegister, rclsid, pUnk});
  return S_OK;
}

W32API HRESULT WINAPI CoRevokeClassObject(DWORD dwRegister) {
  IUnknown* object = nullptr;
  {
    ClassTable& t = classTable();
    std::lock_guard<std::mutex> guard(t.lock);
    for (auto it = t.entries.begin(); it != t.entries.end(); ++it) {
      if (it->cookie == dwRegister) {
        // The table's reference moves to the local variable along with the erase, so it can be
        // released once the lock is gone.
        object = it->object;
        t.entries.erase(it);
        break;
      }
    }
  }
  if (!object) return CO_E_OBJNOTREG;
  object->Release();  // outside the lock: the object's end may call back into COM
  return S_OK;
}

W32API HRESULT WINAPI CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, COSERVERINFO*, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!threadInitialised()) return CO_E_NOTINITIALIZED;
  // A registered object wins whatever context was asked for, and its answer is final: if it lacks
  // riid, the search does not go on to the other sources.
  if (IUnknown* object = registeredObject(rclsid)) {
    HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
  }
  // Only in-process servers exist here: a context without them finds nothing.
  if (!(dwClsContext & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER))) return REGDB_E_CLASSNOTREG;
  // Only "not registered" leads on to the registry. Any other failure comes from a class the layer
  // does serve.
  if (HRESULT hr = layerClassObject(rclsid, riid, ppv); hr != REGDB_E_CLASSNOTREG) return hr;
  return classObjectFromServer(rclsid, riid, ppv);
}

W32API HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                                       LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!threadInitialised()) return CO_E_NOTINITIALIZED;
  if (pUnkOuter) return CLASS_E_NOAGGREGATION;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(nullptr, riid, ppv);
  // The factory is needed only for the one call; the new object carries its own reference in ppv.
  factory->Release();
  return hr;
}

W32API void WINAPI CoFreeUnusedLibraries(void) {
  std::vector<HMODULE> unused;
  {
    ClassTable& t = classTable();
    std::lock_guard<std::mutex> guard(t.lock);
    for (auto it = t.servers.begin(); it != t.servers.end();) {
      auto canUnload =
          reinterpret_cast<LPFNCANUNLOADNOW>(reinterpret_cast<void*>(GetProcAddress(*it, "DllCanUnloadNow")));
      // A module without DllCanUnloadNow cannot say that it is idle, so it stays loaded. Those
      // that agree leave the table under the lock and are freed after it.
      if (canUnload && canUnload() == S_OK) {
        unused.push_back(*it);
        it = t.servers.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (HMODULE module : unused) FreeLibrary(module);
}

W32API HRESULT WINAPI CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
  if (!lpszProgID || !lpclsid) return E_INVALIDARG;
  std::string text;
  // Two steps can fail here, a missing key and a text that is no GUID. Both give a null id and the
  // same error.
  if (!readClassesValue(ansiOf(lpszProgID) + "\\CLSID", text) || !parseGuid(text, *lpclsid)) {
    *lpclsid = CLSID_NULL;
    return CO_E_CLASSSTRING;
  }
  return S_OK;
}

// The caller owns the returned text and frees it with CoTaskMemFree.
W32API HRESULT WINAPI ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) {
  if (!lplpszProgID) return E_INVALIDARG;
  *lplpszProgID = nullptr;
  std::string progId;
  if (!readClassesValue("CLSID\\" + guidText(clsid) + "\\ProgID", progId)) return REGDB_E_CLASSNOTREG;
  *lplpszProgID = taskCopy(wideOf(progId));
  return *lplpszProgID ? S_OK : E_OUTOFMEMORY;
}
