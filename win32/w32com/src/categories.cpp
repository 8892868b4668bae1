// The standard component-category manager, one of the layer's own classes:
//   Component Categories\{catid}               value "<locale in hexadecimal>": the description
//   CLSID\{clsid}\Implemented Categories\{catid}
//   CLSID\{clsid}\Required Categories\{catid}
#include <cstdio>

#include "com_internal.h"

namespace {

using namespace zun::com;

// Keeps component categories as registry keys under HKEY_CLASSES_ROOT, so no list is held in
// memory. A class request enters at layerClassObject, which answers with a static factory; the
// factory answers with a static manager, whose register and unregister methods go straight to the
// registry. A class's categories are bare keys, while a category's description is a value named
// after its locale, so 0x411 becomes "411". Lists are worked through in order and stop at the
// first failure, leaving the earlier entries done.
std::string localeName(LCID lcid) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", lcid);
  return text;
}

// Asking for index 0 is enough to tell an empty key from one with children. A key that cannot be
// opened counts as empty.
bool hasSubkeys(const std::string& path) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  char name[256];
  const bool any = RegEnumKeyA(key, 0, name, sizeof name) == ERROR_SUCCESS;
  RegCloseKey(key);
  return any;
}

HRESULT addClassCategories(REFCLSID rclsid, const char* kind, ULONG count, const CATID* catids) {
  // A null list is accepted with a count of 0, since the loop then never reads it.
  if (count && !catids) return E_POINTER;
  for (ULONG i = 0; i < count; ++i) {
    const std::string key = "CLSID\\" + guidText(rclsid) + "\\" + kind + "\\" + guidText(catids[i]);
    HKEY created;
    if (RegCreateKeyA(HKEY_CLASSES_ROOT, key.c_str(), &created) != ERROR_SUCCESS) return E_FAIL;
    // The key gets no value: its presence alone says that the class has the category. Registering
    // twice is harmless, as RegCreateKeyA opens a key that already exists.
    RegCloseKey(created);
  }
  return S_OK;
}

HRESULT removeClassCategories(REFCLSID rclsid, const char* kind, ULONG count, const CATID* catids) {
  if (count && !catids) return E_POINTER;
  const std::string parent = "CLSID\\" + guidText(rclsid) + "\\" + kind;
  for (ULONG i = 0; i < count; ++i) {
    if (!deleteClassesTree(parent + "\\" + guidText(catids[i]))) return E_FAIL;
  }
  // The parent goes only with its last category. If two are listed and one is removed, hasSubkeys
  // still finds the other and the parent stays.
  if (!hasSubkeys(parent)) deleteClassesTree(parent);
  return S_OK;
}

class CategoryManager final : public ICatRegister {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    const bool known = IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_ICatRegister);
    *ppv = known ? static_cast<ICatRegister*>(this) : nullptr;
    return known ? S_OK : E_NOINTERFACE;
  }
  // One object for the process: counting changes nothing.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE RegisterCategories(ULONG cCategories, CATEGORYINFO rgCategoryInfo[]) override {
    if (cCategories && !rgCategoryInfo) return E_POINTER;
    for (ULONG i = 0; i < cCategories; ++i) {
      const CATEGORYINFO& info = rgCategoryInfo[i];
      // The description array holds 128 units. Stopping at 127 keeps the scan inside it even when
      // the text has no terminating zero, and the length found goes to ansiOf, which then needs
      // none.
      size_t length = 0;
      while (length < 127 && info.szDescription[length]) ++length;
      if (!writeClassesValue("Component Categories\\" + guidText(info.catid), localeName(info.lcid).c_str(),
                             ansiOf(info.szDescription, length))) {
        return E_FAIL;
      }
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE UnRegisterCategories(ULONG cCategories, CATID rgcatid[]) override {
    if (cCategories && !rgcatid) return E_POINTER;
    for (ULONG i = 0; i < cCategories; ++i) {
      // deleteClassesTree reports a missing key as gone, so unregistering an unknown category
      // succeeds.
      if (!deleteClassesTree("Component Categories\\" + guidText(rgcatid[i]))) return E_FAIL;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RegisterClassImplCategories(REFCLSID rclsid, ULONG cCategories, CATID rgcatid[]) override {
    return addClassCategories(rclsid, "Implemented Categories", cCategories, rgcatid);
  }
  HRESULT STDMETHODCALLTYPE UnRegisterClassImplCategories(REFCLSID rclsid, ULONG cCategories,
                                                          CATID rgcatid[]) override {
    return removeClassCategories(rclsid, "Implemented Categories", cCategories, rgcatid);
  }
  HRESULT STDMETHODCALLTYPE RegisterClassReqCategories(REFCLSID rclsid, ULONG cCategories, CATID rgcatid[]) override {
    return addClassCategories(rclsid, "Required Categories", cCategories, rgcatid);
  }
  HRESULT STDMETHODCALLTYPE UnRegisterClassReqCategories(REFCLSID rclsid, ULONG cCategories, CATID rgcatid[]) override {
    return removeClassCategories(rclsid, "Required Categories", cCategories, rgcatid);
  }
};

class CategoryManagerFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    const bool known = IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IClassFactory);
    *ppv = known ? static_cast<IClassFactory*>(this) : nullptr;
    return known ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // Built on the first call and kept for the process, which is why QueryInterface can hand it
    // out without counting a reference.
    static CategoryManager manager;
    return manager.QueryInterface(riid, ppv);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

}  // namespace

namespace zun::com {

// REGDB_E_CLASSNOTREG is kept for classes not served here, because CoGetClassObject takes it as
// the sign to go on to the registered modules. Other results, E_NOINTERFACE among them, end its
// search.
HRESULT layerClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (!IsEqualGUID(rclsid, CLSID_StdComponentCategoriesMgr)) return REGDB_E_CLASSNOTREG;
  static CategoryManagerFactory factory;
  return factory.QueryInterface(riid, ppv);
}

}  // namespace zun::com
