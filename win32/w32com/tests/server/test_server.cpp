// The tests' COM server: one class under two ProgIDs, registered into the
// registry by its own DllRegisterServer and reached only through w32com.
#include <atomic>
#include <string>

#include "test_server_ids.h"
#include "w32com/w32com.h"

namespace {

std::atomic<long> gObjects{0};
std::atomic<long> gLocks{0};

std::string guidText(REFGUID g) {
  OLECHAR wide[CHARS_IN_GUID];
  StringFromGUID2(g, wide, CHARS_IN_GUID);
  return std::string(wide, wide + CHARS_IN_GUID - 1);
}

class Widget final : public IUnknown {
 public:
  Widget() { ++gObjects; }
  ~Widget() { --gObjects; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = IsEqualGUID(riid, IID_IUnknown) ? static_cast<IUnknown*>(this) : nullptr;
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

class WidgetFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    bool known = IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IClassFactory);
    *ppv = known ? static_cast<IClassFactory*>(this) : nullptr;
    return known ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // one static object
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    Widget* widget = new Widget;
    HRESULT hr = widget->QueryInterface(riid, ppv);
    widget->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    gLocks += lock ? 1 : -1;
    return S_OK;
  }
};

WidgetFactory gFactory;

bool setValue(const std::string& path, const std::string& value) {
  HKEY key;
  if (RegCreateKeyA(HKEY_CLASSES_ROOT, path.c_str(), &key) != ERROR_SUCCESS) return false;
  LONG r = RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

}  // namespace

extern "C" HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGUID(rclsid, CLSID_ComTestWidget)) return CLASS_E_CLASSNOTAVAILABLE;
  return gFactory.QueryInterface(riid, ppv);
}

extern "C" HRESULT DllCanUnloadNow() { return gObjects == 0 && gLocks == 0 ? S_OK : S_FALSE; }

extern "C" HRESULT DllRegisterServer() {
  char path[MAX_PATH];
  if (!GetModuleFileNameA(GetModuleHandleA("ComTestServer.dll"), path, sizeof path)) return SELFREG_E_CLASS;
  const std::string clsidKey = "CLSID\\" + guidText(CLSID_ComTestWidget);
  bool ok = setValue(clsidKey, "test widget") && setValue(clsidKey + "\\InprocServer32", path) &&
            setValue(clsidKey + "\\ProgID", kWidgetProgId) &&
            setValue(clsidKey + "\\VersionIndependentProgID", kWidgetIndependentProgId);
  for (const char* progId : {kWidgetProgId, kWidgetIndependentProgId}) {
    ok = ok && setValue(progId, "test widget") &&
         setValue(std::string(progId) + "\\CLSID", guidText(CLSID_ComTestWidget));
  }
  return ok ? S_OK : SELFREG_E_CLASS;
}

extern "C" HRESULT DllUnregisterServer() {
  const std::string clsidKey = "CLSID\\" + guidText(CLSID_ComTestWidget);
  for (const std::string& key :
       {clsidKey + "\\InprocServer32", clsidKey + "\\ProgID", clsidKey + "\\VersionIndependentProgID", clsidKey,
        std::string(kWidgetProgId) + "\\CLSID", std::string(kWidgetProgId),
        std::string(kWidgetIndependentProgId) + "\\CLSID", std::string(kWidgetIndependentProgId)}) {
    RegDeleteKeyA(HKEY_CLASSES_ROOT, key.c_str());
  }
  return S_OK;
}
