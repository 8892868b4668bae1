// The tests' COM server: one class under two ProgIDs, registered into the
// registry by its own DllRegisterServer and reached only through w32com.
#include <atomic>
#include <string>

#include "ComTestLib.h"
#include "test_server_ids.h"
#include "w32com/w32com.h"

namespace {

// Implements an in-process COM server around one scriptable object. DllGetClassObject hands out a
// static factory, the factory creates widgets, and a widget checks each Invoke against a generated
// member table before it reads a property, writes one or runs a method, one of which fires an
// event to the connected sinks. Type information comes from a type library held as a resource in
// the server's own module. Registration writes the class keys, the categories and then the type
// library, and unregistration takes them away in the opposite order. Two global counters decide
// whether the module may be unloaded.
std::atomic<long> gObjects{0};
// Kept apart from the object count: a client can hold the server loaded through LockServer while
// no widget exists.
std::atomic<long> gLocks{0};

std::string guidText(REFGUID g) {
  OLECHAR wide[CHARS_IN_GUID];
  StringFromGUID2(g, wide, CHARS_IN_GUID);
  // The buffer includes the terminating null, so one character is left off: 39 becomes a text of
  // 38. Narrowing is harmless as a GUID's text is plain ASCII.
  return std::string(wide, wide + CHARS_IN_GUID - 1);
}

// The object's state, one field a property of the dispatch interface.
struct WidgetState {
  // Owned by the widget and freed in its destructor. Null stands for an empty caption.
  BSTR caption = nullptr;
  VARIANT_BOOL enabled = VARIANT_FALSE;
  SHORT count = 0;
  LONG total = 0;
  FLOAT ratio = 1.0f;
  LONG serial = 4711;
};

const ZunDispatchMember* memberOf(DISPID id) {
  for (const ZunDispatchMember& m : ComTestLib::DWidget::kMembers) {
    // Table entries without a name are passed over, even if their number would match.
    if (m.name && m.dispid == id) return &m;
  }
  return nullptr;
}

// The dispatch interface DWidget: names through the type library's type
// info, calls through the generated member table.
class Widget final : public IDispatch {
 public:
  // The widget starts with one reference, which belongs to whoever created it.
  Widget() {
    ++gObjects;
    ZunCreateConnectionPoints(this, &ComTestLib::DWidgetEvents::kIid, 1, &events_);
  }
  ~Widget() {
    ZunDestroyConnectionPoints(events_);
    SysFreeString(state_.caption);
    if (typeInfo_) typeInfo_->Release();
    // Counted down last, so that DllCanUnloadNow does not report the module as idle while this
    // destructor still has calls to make.
    --gObjects;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    const bool known = IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDispatch) ||
                       IsEqualGUID(riid, ComTestLib::DWidget::kIid);
    *ppv = known ? static_cast<IDispatch*>(this) : nullptr;
    // The container is a separate object, but the reference below is taken on the widget, since
    // the widget owns it and must live as long as it is in use.
    if (IsEqualGUID(riid, IID_IConnectionPointContainer)) *ppv = events_;
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The new count is kept in a local because refs_ is gone once the object is deleted.
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override {
    if (!pctinfo) return E_INVALIDARG;
    *pctinfo = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** ppTInfo) override {
    if (!ppTInfo) return E_INVALIDARG;
    *ppTInfo = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    if (HRESULT hr = loadTypeInfo(); FAILED(hr)) return hr;
    // The widget keeps its own reference for later calls, so the caller needs one more.
    typeInfo_->AddRef();
    *ppTInfo = typeInfo_;
    return S_OK;
  }
  // Any locale: the names are the same in all of them.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (HRESULT hr = loadTypeInfo(); FAILED(hr)) return hr;
    return DispGetIDsOfNames(typeInfo_, names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                                   UINT* argError) override {
    const ZunDispatchMember* m = memberOf(id);
    // An unknown member is reported before missing parameters are.
    if (!m || !params) return m ? E_INVALIDARG : DISP_E_MEMBERNOTFOUND;
    // Callers may combine the method and property-get flags. The member's kind settles which is
    // meant: a method is called here, and a property goes on to the read below.
    if (m->kind == INVOKE_FUNC && (flags & DISPATCH_METHOD)) return call(*m, *params, result, argError);
    if ((flags & DISPATCH_PROPERTYGET) && (m->kind & INVOKE_PROPERTYGET)) {
      if (params->cNamedArgs) return DISP_E_NONAMEDARGS;
      if (params->cArgs) return DISP_E_BADPARAMCOUNT;
      // A read without a place for the result succeeds and does nothing.
      return result ? get(id, *result) : S_OK;
    }
    if (flags & DISPATCH_PROPERTYPUT) {
      if (!(m->kind & INVOKE_PROPERTYPUT)) return DISP_E_MEMBERNOTFOUND;
      // By the IDispatch convention the new value of a property travels as a named argument with
      // the number DISPID_PROPERTYPUT.
      if (params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) return DISP_E_PARAMNOTFOUND;
      if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
      VARIANT value;
      // The comma expression initialises value first, because VariantChangeType clears its
      // destination before writing. The target type comes from the member table, so put can read
      // the matching field without checking.
      HRESULT hr = VariantChangeType((VariantInit(&value), &value), &params->rgvarg[0], 0, m->result);
      if (FAILED(hr)) {
        if (argError) *argError = 0;
        return hr;
      }
      put(id, value);
      return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  HRESULT loadTypeInfo() {
    // Loaded on first need and kept for the widget's lifetime. A failed load is tried again on the
    // next call.
    if (typeInfo_) return S_OK;
    char path[MAX_PATH];
    // The path is that of the server's own module, as the type library is one of its resources.
    if (!GetModuleFileNameA(GetModuleHandleA("ComTestServer.dll"), path, sizeof path)) return E_FAIL;
    BSTR widePath = ZunBstrFromCp932(path, -1);
    ITypeLib* lib = nullptr;
    HRESULT hr = LoadTypeLib(widePath, &lib);
    SysFreeString(widePath);
    if (FAILED(hr)) return hr;
    hr = lib->GetTypeInfoOfGuid(ComTestLib::DWidget::kIid, &typeInfo_);
    lib->Release();
    return hr;
  }

  HRESULT get(DISPID id, VARIANT& out) {
    using namespace ComTestLib::DWidget;
    // Initialised and not cleared, because a result variant comes in without meaningful content.
    VariantInit(&out);
    switch (id) {
      case DISPID_Caption:
        // The caller gets its own copy. Passing the length keeps embedded nulls, and a null
        // caption has length 0 and comes out as an empty string.
        out.vt = VT_BSTR, out.bstrVal = SysAllocStringLen(state_.caption, SysStringLen(state_.caption));
        break;
      case DISPID_Enabled:
        out.vt = VT_BOOL, out.boolVal = state_.enabled;
        break;
      case DISPID_Count:
        out.vt = VT_I2, out.iVal = state_.count;
        break;
      case DISPID_Total:
        out.vt = VT_I4, out.lVal = state_.total;
        break;
      case DISPID_Ratio:
        out.vt = VT_R4, out.fltVal = state_.ratio;
        break;
      case DISPID_Serial:
        out.vt = VT_I4, out.lVal = state_.serial;
        break;
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
    return S_OK;
  }

  // value has the property's type already.
  void put(DISPID id, VARIANT& value) {
    using namespace ComTestLib::DWidget;
    switch (id) {
      case DISPID_Caption:
        // The swap hands the new string to the state and the old one to value, where the
        // VariantClear at the end frees it.
        std::swap(state_.caption, value.bstrVal);
        break;
      case DISPID_Enabled:
        state_.enabled = value.boolVal;
        break;
      case DISPID_Count:
        state_.count = value.iVal;
        break;
      case DISPID_Total:
        state_.total = value.lVal;
        break;
      case DISPID_Ratio:
        state_.ratio = value.fltVal;
        break;
      default:
        break;
    }
    VariantClear(&value);
  }

  HRESULT call(const ZunDispatchMember& m, DISPPARAMS& params, VARIANT* result, UINT* argError) {
    using namespace ComTestLib::DWidget;
    if (params.cNamedArgs) return DISP_E_NONAMEDARGS;
    // The count must match exactly. There are no optional arguments.
    if (params.cArgs != m.argumentCount) return DISP_E_BADPARAMCOUNT;
    VARIANT args[ZUN_MAX_DISPATCH_ARGUMENTS];
    UINT converted = 0;
    HRESULT hr = S_OK;
    for (; converted < m.argumentCount && SUCCEEDED(hr); ++converted) {
      // DispGetParam counts positions from the first declared argument, while the caller's array
      // is stored last first. From here on args[0] is the first argument, already in its declared
      // type.
      hr = DispGetParam(&params, converted, m.arguments[converted], &args[converted], argError);
    }
    VARIANT out;
    VariantInit(&out);
    if (SUCCEEDED(hr)) {
      switch (m.dispid) {
        case DISPID_Add:
          out.vt = VT_I4, out.lVal = args[0].lVal + args[1].lVal;
          break;
        case DISPID_Join: {
          std::u16string joined;
          // The text "ab" with a count of 3 gives "ababab". A count of zero or less leaves the
          // result empty.
          for (SHORT i = 0; i < args[1].iVal; ++i) joined.append(args[0].bstrVal, SysStringLen(args[0].bstrVal));
          out.vt = VT_BSTR;
          out.bstrVal = SysAllocStringLen(joined.data(), UINT(joined.size()));
          break;
        }
        case DISPID_Scale:
          out.vt = VT_R4;
          // With the initial ratio of 1.0, an argument of 2.5 gives 2.5, or -2.5 when the flag is
          // set.
          out.fltVal = state_.ratio * args[0].fltVal * (args[1].boolVal ? -1.0f : 1.0f);
          break;
        case DISPID_Fire: {
          // These are plain copies that share the string with args. Only args is cleared below, so
          // the string is freed once, after the sinks have returned.
          VARIANT eventArgs[2] = {args[1], args[0]};  // last first
          DISPPARAMS event = {eventArgs, nullptr, 2, 0};
          // A failure told by the event call becomes the result of the method itself.
          hr = ZunFireEvent(events_, ComTestLib::DWidgetEvents::kIid, ComTestLib::DWidgetEvents::DISPID_StatusInfo,
                            &event);
          break;
        }
        default:
          hr = DISP_E_MEMBERNOTFOUND;
          break;
      }
    }
    for (UINT i = 0; i < converted; ++i) VariantClear(&args[i]);
    // Ownership of a string result passes to the caller here. Without a result pointer it must be
    // freed instead. After a failure out is still empty.
    if (result) {
      *result = out;
    } else {
      VariantClear(&out);
    }
    return hr;
  }

  std::atomic<ULONG> refs_{1};
  WidgetState state_;
  ITypeInfo* typeInfo_ = nullptr;
  IConnectionPointContainer* events_ = nullptr;
};

class WidgetFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    bool known = IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IClassFactory);
    *ppv = known ? static_cast<IClassFactory*>(this) : nullptr;
    return known ? S_OK : E_NOINTERFACE;
  }
  // The factory is never destroyed, so the counts are constants and QueryInterface need not call
  // AddRef.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // one static object
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    Widget* widget = new Widget;
    HRESULT hr = widget->QueryInterface(riid, ppv);
    // Gives up the creator's reference. After a successful query the caller's is the only one
    // left, and after a failed one this deletes the widget.
    widget->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    gLocks += lock ? 1 : -1;
    return S_OK;
  }
};

WidgetFactory gFactory;

// LoadTypeLib looks for a TYPELIB resource when it is given a module's path, which is how both
// loadTypeInfo and DllRegisterServer reach the library.
const ZunDataResource kResources[] = {
    {"TYPELIB", MAKEINTRESOURCEA(1), 0, ComTestLib::kTypeLibrary, sizeof ComTestLib::kTypeLibrary},
};

// Creates the key if needed and sets its default value, the one without a name. The stored size
// includes the terminating null, so "ZunTest.Widget" takes 15 bytes.
bool setValue(const std::string& path, const std::string& value) {
  HKEY key;
  if (RegCreateKeyA(HKEY_CLASSES_ROOT, path.c_str(), &key) != ERROR_SUCCESS) return false;
  LONG r = RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

// Registers (or removes) the class's categories through the category manager.
HRESULT registerCategories(bool add) {
  ICatRegister* manager = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ICatRegister,
                                reinterpret_cast<void**>(&manager));
  if (FAILED(hr)) return hr;
  constexpr ULONG kCount = sizeof kWidgetCategories / sizeof kWidgetCategories[0];
  CATID catids[kCount];
  CATEGORYINFO infos[kCount] = {};
  for (ULONG i = 0; i < kCount; ++i) {
    catids[i] = kWidgetCategories[i];
    infos[i].catid = kWidgetCategories[i];
    infos[i].lcid = 0x409;
    // Copies the characters without their null. The terminator comes from infos being zeroed, so a
    // description has to be shorter than the field.
    std::char_traits<char16_t>::copy(infos[i].szDescription, kWidgetCategoryNames[i],
                                     std::char_traits<char16_t>::length(kWidgetCategoryNames[i]));
  }
  // On removal the categories themselves stay, since other classes may belong to them. Only this
  // class's membership is taken back.
  hr = add ? manager->RegisterCategories(kCount, infos) : S_OK;
  if (SUCCEEDED(hr)) {
    hr = add ? manager->RegisterClassImplCategories(CLSID_ComTestWidget, kCount, catids)
             : manager->UnRegisterClassImplCategories(CLSID_ComTestWidget, kCount, catids);
  }
  manager->Release();
  return hr;
}

}  // namespace

ZUN_MODULE_RESOURCES(nullptr, 0, kResources, 1)

extern "C" HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGUID(rclsid, CLSID_ComTestWidget)) return CLASS_E_CLASSNOTAVAILABLE;
  return gFactory.QueryInterface(riid, ppv);
}

// Creating or releasing a widget and LockServer are what change this answer.
extern "C" HRESULT DllCanUnloadNow() { return gObjects == 0 && gLocks == 0 ? S_OK : S_FALSE; }

extern "C" HRESULT DllRegisterServer() {
  char path[MAX_PATH];
  if (!GetModuleFileNameA(GetModuleHandleA("ComTestServer.dll"), path, sizeof path)) return SELFREG_E_CLASS;
  const std::string clsidKey = "CLSID\\" + guidText(CLSID_ComTestWidget);
  // The chain stops at the first write that fails, and keys written before that are left in place.
  bool ok = setValue(clsidKey, "test widget") && setValue(clsidKey + "\\InprocServer32", path) &&
            setValue(clsidKey + "\\ProgID", kWidgetProgId) &&
            setValue(clsidKey + "\\VersionIndependentProgID", kWidgetIndependentProgId);
  for (const char* progId : {kWidgetProgId, kWidgetIndependentProgId}) {
    ok = ok && setValue(progId, "test widget") &&
         setValue(std::string(progId) + "\\CLSID", guidText(CLSID_ComTestWidget));
  }
  if (!ok || FAILED(registerCategories(true))) return SELFREG_E_CLASS;
  BSTR widePath = ZunBstrFromCp932(path, -1);
  ITypeLib* lib = nullptr;
  HRESULT hr = LoadTypeLib(widePath, &lib);
  if (SUCCEEDED(hr)) {
    // Registers the module's own path as the library's file, the same path that InprocServer32 was
    // given.
    hr = RegisterTypeLib(lib, widePath, nullptr);
    lib->Release();
  }
  SysFreeString(widePath);
  return SUCCEEDED(hr) ? S_OK : SELFREG_E_TYPELIB;
}

// Removes the library as the control's unregistration does: with locale 0,
// whatever locale it was registered under.
extern "C" HRESULT DllUnregisterServer() {
  if (FAILED(UnRegisterTypeLib(ComTestLib::kLibraryId, ComTestLib::kMajorVersion, ComTestLib::kMinorVersion, 0,
                               SYS_WIN32))) {
    return SELFREG_E_TYPELIB;
  }
  // Done while the class key still exists, because the membership is recorded beneath it.
  if (FAILED(registerCategories(false))) return SELFREG_E_CLASS;
  const std::string clsidKey = "CLSID\\" + guidText(CLSID_ComTestWidget);
  // Subkeys come before their parents, since RegDeleteKeyA does not delete a key that still has
  // subkeys.
  for (const std::string& key :
       {clsidKey + "\\InprocServer32", clsidKey + "\\ProgID", clsidKey + "\\VersionIndependentProgID", clsidKey,
        std::string(kWidgetProgId) + "\\CLSID", std::string(kWidgetProgId),
        std::string(kWidgetIndependentProgId) + "\\CLSID", std::string(kWidgetIndependentProgId)}) {
    // The result is ignored, so a key that is already absent does not make unregistration fail.
    RegDeleteKeyA(HKEY_CLASSES_ROOT, key.c_str());
  }
  return S_OK;
}
